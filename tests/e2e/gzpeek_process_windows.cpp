// Runs gzpeek.exe with CreateProcessW; the conditions of a case are set up before the
// new process is resumed. The Windows forms of the harder cases: the unreadable file is
// held open with no sharing allowed, as a program that locks it would; the
// out-of-memory cases reserve all but the room they allow of the new process's free
// address space before it starts. What Windows or Wine lacks skips with its reason:
// Windows has no SIGPIPE and no terminal that hangs up, and 64-bit Wine refuses to
// reserve parts of the address space it reports as free. (Splitting the refused
// regions does not help: Wine keeps a protection byte per page of every reservation,
// so reserving the 128 TiB above the program costs minutes per case; and Wine accepts a
// job object's process-memory limit without enforcing it.)
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "gzpeek_process.h"

namespace gzpeek::e2e {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwSystemError(const std::string& what) {
  throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// Quotes one argument so that the C runtime's command-line parser yields it again.
std::wstring quotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which itself gets one.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

// Closes a handle when it goes out of scope.
using HandleCloser = std::unique_ptr<void, decltype(&CloseHandle)>;
HandleCloser ownHandle(HANDLE handle) {
  return {handle == INVALID_HANDLE_VALUE ? nullptr : handle, &CloseHandle};
}

// Calls visit(start, end) for every free region of a process's address space, both
// ends rounded inwards to VirtualAllocEx's 64 KiB granularity.
template <typename Visit>
void forEachFreeRegion(HANDLE process, Visit visit) {
  constexpr std::uintptr_t kGranularity = std::uintptr_t{64} * 1024;
  MEMORY_BASIC_INFORMATION region;
  std::uintptr_t address = kGranularity;
  // The addresses are the other process's, never used as pointers here.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  while (VirtualQueryEx(process, reinterpret_cast<void*>(address), &region, sizeof region) ==
         sizeof region) {
    const auto regionStart = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
    const std::uintptr_t regionEnd = regionStart + region.RegionSize;
    if (regionEnd <= address) {
      break;
    }
    const std::uintptr_t start = (regionStart + kGranularity - 1) & ~(kGranularity - 1);
    const std::uintptr_t end = regionEnd & ~(kGranularity - 1);
    if (region.State == MEM_FREE && end > start) {
      visit(start, end);
    }
    address = regionEnd;
  }
}

// Reserves every free region of a suspended process's address space but the first
// keep bytes of the largest, so that its allocations can take no more than that, and
// in one piece. False when a region could not be reserved, or when a block of 1 GiB
// (or twice keep) can still be reserved afterwards: the bound would not hold. Wine
// keeps space of its own aside: Wine 8 leaves a few hundred MiB of it reservable,
// where the cases' 1 GiB loads do not fit; the WoW64 of Wine 9 and later gives the
// process those loads.
bool reserveAddressSpaceBut(HANDLE process, std::uint64_t keep) {
  std::uintptr_t largestStart = 0;
  std::uintptr_t largestSize = 0;
  forEachFreeRegion(process, [&](std::uintptr_t start, std::uintptr_t end) {
    if (end - start > largestSize) {
      largestStart = start;
      largestSize = end - start;
    }
  });
  bool reserved = true;
  forEachFreeRegion(process, [&](std::uintptr_t start, std::uintptr_t end) {
    if (start == largestStart) {
      start += static_cast<std::uintptr_t>(std::min<std::uint64_t>(keep, end - start));
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the other process
    if (end > start && VirtualAllocEx(process, reinterpret_cast<void*>(start), end - start,
                                      MEM_RESERVE, PAGE_NOACCESS) == nullptr) {
      reserved = false;
    }
  });
  if (!reserved) {
    return false;
  }
  const std::uint64_t beyondSize = std::max<std::uint64_t>(2 * keep, std::uint64_t{1} << 30);
  void* beyond =
      VirtualAllocEx(process, nullptr, static_cast<SIZE_T>(beyondSize), MEM_RESERVE, PAGE_NOACCESS);
  if (beyond != nullptr) {
    VirtualFreeEx(process, beyond, 0, MEM_RELEASE);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

// Whether this driver runs under Wine, which maps the Unix file system to drive Z:.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::optional<std::string> outputUnavailable(Output output) {
  switch (output) {
    case Output::FullDevice:
      if (!underWine()) {
        return "Windows has no device that is always full";
      }
      break;
    case Output::BrokenPipeDefaultSignal:
      return "Windows has no SIGPIPE: there the write fails, as PipeWithoutReader checks";
    case Output::HungUpTerminal:
      return "Windows consoles do not hang up as pseudo-terminals do";
    case Output::File:
    case Output::Closed:
    case Output::BrokenPipe:
      break;
  }
  return std::nullopt;
}

int pipeWithoutReaderErrno() {
  return EINVAL;  // msvcrt maps the write's ERROR_NO_DATA to EINVAL
}

std::function<void()> makeUnreadable(const fs::path& file, const fs::path& /*scratchDir*/,
                                     RunOptions& /*run*/) {
  // Held open with no sharing allowed, as a program that locks it would: fopen fails.
  HANDLE lock =
      CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (lock == INVALID_HANDLE_VALUE) {
    throwSystemError("locking " + file.string());
  }
  return [lock] { CloseHandle(lock); };
}

namespace detail {

RunResult runProcess(std::vector<std::string> words, const fs::path& workDir,
                     const fs::path& outPath, const fs::path& errPath, const RunOptions& run) {
  if (const auto why = outputUnavailable(run.output)) {
    throw std::runtime_error(*why);
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const auto openForChild = [&](const std::wstring& path, DWORD access, DWORD creation) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HandleCloser in = ownHandle(openForChild(L"NUL", GENERIC_READ, OPEN_EXISTING));
  const HandleCloser err = ownHandle(openForChild(errPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
  HandleCloser out = ownHandle(nullptr);
  switch (run.output) {
    case Output::File:
      out = ownHandle(openForChild(outPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
      break;
    case Output::FullDevice:
      out = ownHandle(openForChild(L"Z:\\dev\\full", GENERIC_WRITE, OPEN_EXISTING));
      break;
    case Output::BrokenPipe: {
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (CreatePipe(&reader, &writer, &inheritable, 0) == FALSE) {
        throwSystemError("CreatePipe");
      }
      CloseHandle(reader);  // gone before gzpeek starts, so its first write fails
      out = ownHandle(writer);
      break;
    }
    case Output::Closed:
    case Output::BrokenPipeDefaultSignal:
    case Output::HungUpTerminal:
      break;
  }
  if (!in || !err || (run.output != Output::Closed && !out)) {
    throwSystemError("opening the standard streams of gzpeek");
  }

  std::wstring commandLine;
  for (const std::string& word : words) {
    commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument(fs::path(word).wstring());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out ? out.get() : INVALID_HANDLE_VALUE;
  startup.hStdError = err.get();
  PROCESS_INFORMATION child{};
  const std::wstring application = fs::path(words.front()).wstring();
  const std::wstring directory = workDir.wstring();
  if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED, nullptr, directory.c_str(), &startup, &child) == FALSE) {
    throwSystemError("CreateProcessW " + words.front());
  }
  const HandleCloser process = ownHandle(child.hProcess);
  const HandleCloser thread = ownHandle(child.hThread);
  if (run.addressSpaceLimit != 0 &&
      !reserveAddressSpaceBut(child.hProcess, run.addressSpaceLimit)) {
    const DWORD error = GetLastError();
    TerminateProcess(child.hProcess, 125);
    WaitForSingleObject(child.hProcess, INFINITE);
    // 64-bit Wine refuses to reserve regions that overlap its own mappings, and Wine's
    // WoW64 from version 9 on still finds room beyond the bound.
    const std::string why = error == ERROR_NOT_ENOUGH_MEMORY
                                ? std::string("room beyond the bound is still reserved after it")
                                : "VirtualAllocEx failed with error " + std::to_string(error);
    RunResult notRun;
    notRun.unavailable = "the address space of a new process cannot be bounded here: " + why;
    return notRun;
  }
  DWORD exitCode = 0;
  if (ResumeThread(child.hThread) == static_cast<DWORD>(-1) ||
      WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(child.hProcess, &exitCode) == FALSE) {
    TerminateProcess(child.hProcess, 125);
    throwSystemError("running " + words.front());
  }
  RunResult result;
  result.exited = true;
  result.exitCode = static_cast<int>(exitCode);
  return result;
}

}  // namespace detail

}  // namespace gzpeek::e2e
