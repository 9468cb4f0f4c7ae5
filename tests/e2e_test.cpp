// End-to-end tests: each case runs the built gzpeek as a process of its own, in a fresh
// working directory, and checks the exact bytes of standard output, standard error and
// the exit status together.
//
//   gzpeek_e2e_tests --gzpeek=PATH [--launcher=WORD]...
//                    [--no-address-space-limit=REASON] [GoogleTest flags]
//
// --launcher words go before PATH on the command line (valgrind and its flags, or an
// emulator and its own). --no-address-space-limit skips the cases that bound gzpeek's
// address space, giving the reason.
//
// Built for Windows, the driver starts gzpeek.exe itself with CreateProcessW and
// expects every newline byte on standard output as CR LF, as the C runtime's text
// mode writes it.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gzip_fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace fx = gzpeek::fixtures;

#ifdef _WIN32
constexpr bool kTextModeNewlines = true;  // the C runtime writes LF as CR LF
#else
constexpr bool kTextModeNewlines = false;
#endif

struct DriverOptions {
  std::string gzpeek;
  std::vector<std::string> launcher;
  std::string noAddressSpaceLimitReason;
};

DriverOptions& driverOptions() {
  static DriverOptions options;
  return options;
}

struct RunResult {
  int exitCode = -1;    // valid when exited
  bool exited = false;  // false: ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

std::ostream& operator<<(std::ostream& os, const RunResult& r) {
  if (r.exited) {
    return os << "exit code " << r.exitCode;
  }
  return os << "signal " << r.signal;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Where gzpeek's standard output goes.
enum class Output {
  File,                     // a file, captured
  FullDevice,               // /dev/full: every write fails with ENOSPC
  Closed,                   // no standard output at all
  BrokenPipe,               // a pipe whose reader has gone, with SIGPIPE ignored
  BrokenPipeDefaultSignal,  // the same, SIGPIPE left as it is (POSIX only)
};

struct RunOptions {
  std::vector<std::string> args;
  Output output = Output::File;
  // Bounds the address space gzpeek may still take: RLIMIT_AS on POSIX; on Windows,
  // all but this much of the new process's free address space is reserved before it
  // starts. 0 sets no bound.
  std::uint64_t addressSpaceLimit = 0;
  std::optional<unsigned> user;     // POSIX: run as this user and group id
  std::optional<fs::path> program;  // instead of --gzpeek
};

[[noreturn]] void throwSystemError(const std::string& what) {
#ifdef _WIN32
  throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
#else
  throw std::runtime_error(what + ": " + std::strerror(errno));
#endif
}

#ifdef _WIN32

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
  return HandleCloser(handle == INVALID_HANDLE_VALUE ? nullptr : handle, &CloseHandle);
}

// Reserves every free region of a suspended process's address space except the first
// keep bytes, so that its allocations can take no more than that.
void reserveAddressSpaceBut(HANDLE process, std::uint64_t keep) {
  constexpr std::uintptr_t kGranularity = 64 * 1024;  // VirtualAllocEx's alignment
  MEMORY_BASIC_INFORMATION region;
  std::uintptr_t address = kGranularity;
  while (VirtualQueryEx(process, reinterpret_cast<void*>(address), &region, sizeof region) ==
         sizeof region) {
    const auto regionStart = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
    const std::uintptr_t regionEnd = regionStart + region.RegionSize;
    if (regionEnd <= address) {
      break;
    }
    if (region.State == MEM_FREE) {
      std::uintptr_t start = (regionStart + kGranularity - 1) & ~(kGranularity - 1);
      const std::uint64_t kept =
          std::min<std::uint64_t>(keep, regionEnd > start ? regionEnd - start : 0);
      start += static_cast<std::uintptr_t>(kept);
      keep -= kept;
      const std::uintptr_t end = regionEnd & ~(kGranularity - 1);
      if (end > start) {
        VirtualAllocEx(process, reinterpret_cast<void*>(start), end - start, MEM_RESERVE,
                       PAGE_NOACCESS);
      }
    }
    address = regionEnd;
  }
}

// Whether this driver runs under Wine, which maps the Unix file system to drive Z:.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

RunResult runProcess(const std::vector<std::string>& words, const fs::path& workDir,
                     const fs::path& outPath, const fs::path& errPath, const RunOptions& run) {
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
    case Output::Closed:
      break;
    case Output::BrokenPipe:
    case Output::BrokenPipeDefaultSignal: {
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (!CreatePipe(&reader, &writer, &inheritable, 0)) {
        throwSystemError("CreatePipe");
      }
      CloseHandle(reader);  // gone before gzpeek starts, so its first write fails
      out = ownHandle(writer);
      break;
    }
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
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED, nullptr, directory.c_str(), &startup, &child)) {
    throwSystemError("CreateProcessW " + words.front());
  }
  const HandleCloser process = ownHandle(child.hProcess);
  const HandleCloser thread = ownHandle(child.hThread);
  if (run.addressSpaceLimit != 0) {
    reserveAddressSpaceBut(child.hProcess, run.addressSpaceLimit);
  }
  DWORD exitCode = 0;
  if (ResumeThread(child.hThread) == static_cast<DWORD>(-1) ||
      WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.hProcess, &exitCode)) {
    TerminateProcess(child.hProcess, 125);
    throwSystemError("running " + words.front());
  }
  RunResult result;
  result.exited = true;
  result.exitCode = static_cast<int>(exitCode);
  return result;
}

#else

RunResult runProcess(std::vector<std::string> words, const fs::path& workDir,
                     const fs::path& outPath, const fs::path& errPath, const RunOptions& run) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  const bool toPipe =
      run.output == Output::BrokenPipe || run.output == Output::BrokenPipeDefaultSignal;
  int pipeEnds[2] = {-1, -1};
  if (toPipe) {
    // The reader is gone before gzpeek starts, so its first write meets EPIPE.
    if (pipe(pipeEnds) != 0) {
      throwSystemError("pipe");
    }
    close(pipeEnds[0]);
  }

  const pid_t child = fork();
  if (child < 0) {
    throwSystemError("fork");
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on; report failures through the status.
    const int in = open("/dev/null", O_RDONLY);
    int out = -1;
    switch (run.output) {
      case Output::File:
        out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        break;
      case Output::FullDevice:
        out = open("/dev/full", O_WRONLY);
        break;
      case Output::Closed:
        break;
      case Output::BrokenPipe:
      case Output::BrokenPipeDefaultSignal:
        out = pipeEnds[1];
        break;
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) {
      _exit(126);
    }
    if (run.output == Output::Closed ? close(1) != 0 : out < 0 || dup2(out, 1) < 0) {
      _exit(126);
    }
    // An ignored signal stays ignored across exec; a default one is reset to default.
    if (signal(SIGPIPE, run.output == Output::BrokenPipe ? SIG_IGN : SIG_DFL) == SIG_ERR) {
      _exit(126);
    }
    if (run.addressSpaceLimit != 0) {
      const rlimit limit{run.addressSpaceLimit, run.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(126);
      }
    }
    if (run.user &&
        (setgroups(0, nullptr) != 0 || setgid(*run.user) != 0 || setuid(*run.user) != 0)) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }

  if (toPipe) {
    close(pipeEnds[1]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throwSystemError("waitpid");
    }
  }
  RunResult result;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

#endif

// Runs gzpeek in workDir, standard input from the null device and both output
// streams captured in files beside workDir.
RunResult runGzpeek(const fs::path& workDir, const RunOptions& run = {}) {
  const fs::path outPath = workDir.parent_path() / "stdout";
  const fs::path errPath = workDir.parent_path() / "stderr";
  std::vector<std::string> words = driverOptions().launcher;
  words.push_back(run.program ? run.program->string() : driverOptions().gzpeek);
  words.insert(words.end(), run.args.begin(), run.args.end());

  writeFile(outPath, "");
  RunResult result = runProcess(words, workDir, outPath, errPath, run);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

// Text as it reaches a text-mode stream: on Windows each LF as CR LF.
std::string asWritten(const std::string& text) {
  if (!kTextModeNewlines) {
    return text;
  }
  std::string translated;
  for (char byte : text) {
    if (byte == '\n') {
      translated += '\r';
    }
    translated += byte;
  }
  return translated;
}

// The data line for the given decoded bytes, as it reaches standard output.
std::string expectedLine(const std::string& data) {
  return asWritten("Data: \"" + data + "\"\n");
}

// Each case gets a directory holding the working directory "work" and the captured
// output files; it is removed afterwards.
template <typename Base>
class InCaseDirectory : public Base {
 protected:
  void SetUp() override {
    ASSERT_FALSE(driverOptions().gzpeek.empty()) << "pass --gzpeek=PATH";
    caseDir_ = fx::makeScratchDirectory();
    workDir_ = caseDir_ / "work";
    fs::create_directory(workDir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(workDir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(caseDir_, ignored);
  }
  fs::path input() const {
    return workDir_ / "input.txt.gz";
  }

  // Runs gzpeek and expects the data line for data, status 0 and nothing on stderr.
  void expectDataLine(const std::string& data, const RunOptions& run = {}) {
    const RunResult result = runGzpeek(workDir_, run);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
    EXPECT_EQ(result.out, expectedLine(data));
    EXPECT_EQ(result.err, "");
  }

  // Runs gzpeek on fileBytes and returns the data part of its line, after checking
  // the label, the closing quote and newline, status 0 and an empty stderr.
  std::string shownFor(const std::string& fileBytes) {
    writeFile(input(), fileBytes);
    const RunResult result = runGzpeek(workDir_);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
    EXPECT_EQ(result.err, "");
    const std::string head = expectedLine("").substr(0, 7);  // Data: "
    const std::string tail = expectedLine("").substr(7);     // "\n or "\r\n
    if (result.out.size() < head.size() + tail.size() || result.out.rfind(head, 0) != 0 ||
        result.out.compare(result.out.size() - tail.size(), tail.size(), tail) != 0) {
      ADD_FAILURE() << "not a data line: " << ::testing::PrintToString(result.out);
      return "";
    }
    std::string shown =
        result.out.substr(head.size(), result.out.size() - head.size() - tail.size());
    if (kTextModeNewlines) {
      // Text mode puts a CR before every LF: each LF must have one, and it goes again.
      std::string folded;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\n') {
          if (folded.empty() || folded.back() != '\r') {
            ADD_FAILURE() << "LF without CR at " << i;
          } else {
            folded.pop_back();
          }
        }
        folded += shown[i];
      }
      shown = folded;
    }
    return shown;
  }

  fs::path caseDir_;
  fs::path workDir_;
};

struct LineCase {
  std::string name;
  std::optional<std::string> inputFile;  // no file at all when empty
  std::string shown;                     // the data part of the line
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

// The member with FLG (byte 3) bits added.
std::string withFlagBits(std::string member, int bits) {
  member[3] = static_cast<char>(member[3] | bits);
  return member;
}

std::string first512(const std::string& data) {
  return data.substr(0, 512);
}

std::vector<LineCase> lineCases() {
  const std::string special = fx::bytesOf("\"quoted\"\nline 2\r\nnul \0 ctrl-z \x1a ff \xff end\n");
  const std::string abc = fx::gzipMember("abc");
  const std::string long2000 = fx::textOfLength(2000);
  const std::string longMember = fx::gzipMember(long2000);
  const std::string noise = fx::incompressibleBytes(64 * 1024);
  const std::string stored300 = fx::incompressibleBytes(300, 3);
  const std::string extraField = fx::bytesOf(
      "XY\x04\x00"
      "data");
  // Stored blocks copy the data as it is: the compressed file holds these bytes raw,
  // so reading it in text mode would fold the CR LF and stop at the 0x1A.
  const std::string rawInFile = fx::bytesOf("crlf\r\n ctrl-z\x1a ff\xff nul\0 cr\r end");

  const std::string withHeaderCrc = fx::gzipMemberWithHeader("abc", "", "", "", true);
  // XLEN (bytes 10 and 11) claims 65535 bytes of extra field; the file has far fewer.
  std::string extraPastEnd = fx::gzipMemberWithHeader("abc", extraField, "", "", false);
  extraPastEnd[10] = extraPastEnd[11] = '\xff';
  // Every zero byte after the fixed header, the name's terminator first, becomes a
  // letter: the name runs to the end of the file.
  std::string nameWithoutEnd = fx::gzipMemberWithHeader("abc", "", "name", "", false);
  for (std::size_t i = fx::kGzipHeaderSize; i < nameWithoutEnd.size(); ++i) {
    if (nameWithoutEnd[i] == '\0') {
      nameWithoutEnd[i] = 'z';
    }
  }

  std::vector<LineCase> cases = {
      {"NoInputFile", std::nullopt, ""},
      {"EmptyFile", "", ""},
      {"ThreeLetters", abc, "abc"},
      {"EmptyMember", fx::gzipMember(""), ""},
      {"QuotesNewlinesAndControlBytesGoOutRaw", fx::gzipMember(special), special},
      {"CompressedFileHoldsCrLfAndCtrlZ", fx::gzipMember(rawInFile, 0), rawInFile},
      {"IncompressibleFileFarOver512Bytes", fx::gzipMember(noise), first512(noise)},
      {"TruncatedStreamShowsBytesBeforeCut",
       fx::gzipMember(stored300, 0).substr(0, fx::kGzipHeaderSize + 5 + 100),
       stored300.substr(0, 100)},
      {"NotGzip", "plain text, not gzip\n", ""},
      {"ZlibWrapped", fx::deflateWithZlib("abc", fx::kZlibWindowBits), ""},
      {"RawDeflate", fx::deflateWithZlib("abc", fx::kRawWindowBits), ""},
      {"BadCrc", fx::withBitFlipped(abc, abc.size() - 8), ""},
      {"BadLength", fx::withBitFlipped(abc, abc.size() - 4), ""},
      {"BadCrcBeyondFirst512Bytes", fx::withBitFlipped(longMember, longMember.size() - 8),
       first512(long2000)},
      {"ExtraField", fx::gzipMemberWithHeader("abc", extraField, "", "", false), "abc"},
      {"FileName", fx::gzipMemberWithHeader("abc", "", "input.txt", "", false), "abc"},
      {"Comment", fx::gzipMemberWithHeader("abc", "", "", "made by a test", false), "abc"},
      {"HeaderCrc", fx::gzipMemberWithHeader("abc", "", "", "", true), "abc"},
      {"SecondMemberIsIgnored", abc + fx::gzipMember("second"), "abc"},
      {"ReservedFlagBit5", withFlagBits(abc, 0x20), ""},
      {"ReservedFlagBit6", withFlagBits(abc, 0x40), ""},
      {"ReservedFlagBit7", withFlagBits(abc, 0x80), ""},
      {"WrongHeaderCrc", fx::withBitFlipped(withHeaderCrc, fx::kGzipHeaderSize + 1), ""},
      {"ExtraFieldLengthRunsPastEnd", extraPastEnd, ""},
      {"FileNameWithoutTerminator", nameWithoutEnd, ""},
      {"MegabytesLongFileName",
       fx::gzipMemberWithHeader("behind a long name", "", std::string(3 << 20, 'n'), "", false),
       "behind a long name"},
      {"TrailingGarbageIsIgnored", abc + fx::bytesOf("\0\0garbage"), "abc"},
  };
  for (std::size_t length : {511u, 512u, 513u, 100000u}) {
    const std::string text = fx::textOfLength(length);
    cases.push_back(
        {"Decoded" + std::to_string(length) + "Bytes", fx::gzipMember(text), first512(text)});
  }
  return cases;
}

class DataLine : public InCaseDirectory<::testing::TestWithParam<LineCase>> {};

TEST_P(DataLine, ShowsDecodedBytesWithStatusZero) {
  const LineCase& c = GetParam();
  if (c.inputFile) {
    writeFile(input(), *c.inputFile);
  }
  expectDataLine(c.shown);
}

std::string caseName(const ::testing::TestParamInfo<LineCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, DataLine, ::testing::ValuesIn(lineCases()), caseName);

class CommandLine : public InCaseDirectory<::testing::Test> {};

TEST_F(CommandLine, ArgumentsAreIgnored) {
  writeFile(input(), fx::gzipMember("abc"));
  writeFile(workDir_ / "other.gz", fx::gzipMember("other"));
  RunOptions run;
  run.args = {"--help", "-v", "other.gz", ""};
  expectDataLine("abc", run);
}

class InputFile : public InCaseDirectory<::testing::Test> {};

TEST_F(InputFile, DirectoryOfThatNameShowsEmptyData) {
  fs::create_directory(input());
  expectDataLine("");
}

TEST_F(InputFile, SymbolicLinkIsFollowed) {
  writeFile(workDir_ / "real.gz", fx::gzipMember("through a link"));
#ifdef _WIN32
  try {
    fs::create_symlink("real.gz", input());
  } catch (const fs::filesystem_error& error) {
    GTEST_SKIP() << "no symbolic links here (Wine has none): " << error.what();
  }
#else
  fs::create_symlink("real.gz", input());
#endif
  expectDataLine("through a link");
}

TEST_F(InputFile, UnreadableFileShowsEmptyData) {
  writeFile(input(), fx::gzipMember("secret"));
  RunOptions run;
#ifdef _WIN32
  // Held open with no sharing allowed, as a program that locks it would: fopen fails.
  const HandleCloser lock = ownHandle(
      CreateFileW(input().wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock) << "cannot lock " << input();
#else
  fs::permissions(input(), fs::perms::none);
  if (geteuid() == 0) {
    // root reads any file: run a copy of gzpeek as nobody instead.
    const fs::path copy = caseDir_ / "gzpeek";
    fs::copy_file(driverOptions().gzpeek, copy);
    fs::permissions(caseDir_,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    run.user = 65534;
    run.program = copy;
  }
#endif
  expectDataLine("", run);
}

class BadInput : public InCaseDirectory<::testing::Test> {};

TEST_F(BadInput, EveryTruncationShowsAPrefix) {
  const std::string data = "Cut anywhere, gzpeek shows what came before the cut.\n";
  const std::string member = fx::gzipMember(data);
  for (std::size_t cut = 0; cut <= member.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(member.size()));
    const std::string shown = shownFor(member.substr(0, cut));
    ASSERT_EQ(shown, data.substr(0, shown.size()));
  }
  EXPECT_EQ(shownFor(member), data);
}

TEST_F(BadInput, SampledBitFlipsShowWhatZlibMakesOfThem) {
  const std::string data = fx::textOfLength(600);
  const std::string member = fx::gzipMember(data, 9);
  std::uint32_t state = 2026;  // the same sample on every run
  for (int sample = 0; sample < 96; ++sample) {
    fx::nextXorshift32(state);
    const std::size_t offset = state % member.size();
    const int bit = static_cast<int>((state >> 16) % 8);
    SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(offset));
    const std::string damaged = fx::withBitFlipped(member, offset, bit);

    bool complete = false;
    const std::string zlibOutput = fx::inflateWholeMember(damaged, &complete);
    const std::string shown = shownFor(damaged);
    ASSERT_LE(shown.size(), 512u);
    if (complete) {
      ASSERT_EQ(shown, first512(zlibOutput));
    } else {
      ASSERT_EQ(shown, zlibOutput.substr(0, shown.size()));
    }
  }
}

struct OutputCase {
  std::string name;
  Output output;
  std::string cause;  // the C runtime's text for the failing write's errno
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

#ifdef _WIN32
// msvcrt maps a write to a pipe whose reader has gone (ERROR_NO_DATA) to EINVAL.
constexpr int kPipeWithoutReaderErrno = EINVAL;
#else
constexpr int kPipeWithoutReaderErrno = EPIPE;
#endif

class UnwritableOutput : public InCaseDirectory<::testing::TestWithParam<OutputCase>> {};

TEST_P(UnwritableOutput, SaysSoOnStderrWithStatusOne) {
#ifdef _WIN32
  if (GetParam().output == Output::FullDevice && !underWine()) {
    GTEST_SKIP() << "Windows has no device that is always full";
  }
#endif
  writeFile(input(), fx::gzipMember("abc"));
  RunOptions run;
  run.output = GetParam().output;
  const RunResult result = runGzpeek(workDir_, run);
  EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            asWritten("gzpeek: cannot write to standard output: " + GetParam().cause + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(OutputCase{"FullDevice", Output::FullDevice, std::strerror(ENOSPC)},
                      OutputCase{"Closed", Output::Closed, std::strerror(EBADF)},
                      OutputCase{"PipeWithoutReader", Output::BrokenPipe,
                                 std::strerror(kPipeWithoutReaderErrno)}),
    [](const ::testing::TestParamInfo<OutputCase>& param) { return param.param.name; });

class StandardOutput : public InCaseDirectory<::testing::Test> {};

TEST_F(StandardOutput, PipeWithoutReaderEndsBySigpipeAsUsual) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no SIGPIPE: there the write fails, as PipeWithoutReader checks";
#else
  writeFile(input(), fx::gzipMember("abc"));
  RunOptions run;
  run.output = Output::BrokenPipeDefaultSignal;
  const RunResult result = runGzpeek(workDir_, run);
  EXPECT_TRUE(!result.exited && result.signal == SIGPIPE) << result;
  EXPECT_EQ(result.err, "");
#endif
}

// A sparse file of size bytes named input.txt.gz.
void makeSparseInput(const fs::path& path, std::uintmax_t size) {
  { std::ofstream create(path, std::ios::binary); }
  fs::resize_file(path, size);
}

class OutOfMemory : public InCaseDirectory<::testing::Test> {};

TEST_F(OutOfMemory, SaysSoOnStderrAndWritesNothingToStdout) {
  if (!driverOptions().noAddressSpaceLimitReason.empty()) {
    GTEST_SKIP() << driverOptions().noAddressSpaceLimitReason;
  }
  // A sparse file of 1 GiB, or the most a string holds where that is less, cannot be
  // loaded into 64 MiB of address space.
  makeSparseInput(input(),
                  std::min<std::uintmax_t>(std::uintmax_t{1} << 30, std::string().max_size()));
  RunOptions run;
  run.addressSpaceLimit = std::uint64_t{64} << 20;
  const RunResult result = runGzpeek(workDir_, run);
  EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, asWritten("gzpeek: out of memory\n"));
}

TEST_F(OutOfMemory, FileLargerThanAStringHoldsIsTooLarge) {
  // The driver is built with gzpeek's own C++ runtime, so their strings agree.
  const std::uintmax_t largest = std::string().max_size();
  if (largest >= std::uintmax_t{1} << 40) {
    GTEST_SKIP() << "a string here holds " << largest << " bytes, more than a test file";
  }
  makeSparseInput(input(), largest + 1);
  const RunResult result = runGzpeek(workDir_);
  EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, asWritten("gzpeek: input too large\n"));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  DriverOptions& options = driverOptions();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto valueOf = [&](std::string_view flag) -> std::optional<std::string> {
      if (arg.substr(0, flag.size()) == flag) {
        return std::string(arg.substr(flag.size()));
      }
      return std::nullopt;
    };
    if (auto path = valueOf("--gzpeek=")) {
      options.gzpeek = fs::absolute(*path).string();
    } else if (auto word = valueOf("--launcher=")) {
      options.launcher.push_back(*word);
    } else if (auto reason = valueOf("--no-address-space-limit=")) {
      options.noAddressSpaceLimitReason = *reason;
    } else {
      std::fprintf(stderr, "gzpeek_e2e_tests: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
