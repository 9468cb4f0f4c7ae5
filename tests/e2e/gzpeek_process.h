// Starting gzpeek as a process of its own, under the conditions a case asks for, and
// collecting what it wrote and how it ended. The cases use only this interface; the
// POSIX and Windows ways of doing it live in gzpeek_process_posix.cpp and
// gzpeek_process_windows.cpp.
#ifndef GZPEEK_TESTS_E2E_GZPEEK_PROCESS_H
#define GZPEEK_TESTS_E2E_GZPEEK_PROCESS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gzpeek::e2e {

// What the driver was told on its command line.
struct DriverOptions {
  std::string gzpeek;                     // --gzpeek=PATH
  std::vector<std::string> launcher;      // --launcher=WORD, put before gzpeek's path
  std::string noAddressSpaceLimitReason;  // --no-address-space-limit=REASON
  std::string standIn;                    // --stand-in=PATH: expectations_test.cpp's
};
DriverOptions& driverOptions();

// Where gzpeek's standard output goes.
enum class Output {
  File,                     // a file, captured
  FullDevice,               // /dev/full: every write fails with ENOSPC
  Closed,                   // no standard output at all
  BrokenPipe,               // a pipe whose reader has gone, with SIGPIPE ignored
  BrokenPipeDefaultSignal,  // the same, SIGPIPE left as it is
  HungUpTerminal,           // a terminal whose other side has closed: writes give EIO
};

// Why this platform cannot give gzpeek that standard output, or nothing if it can.
std::optional<std::string> outputUnavailable(Output output);

struct RunOptions {
  std::vector<std::string> args;
  Output output = Output::File;
  // Bounds the address space gzpeek may still take: RLIMIT_AS on POSIX; on Windows,
  // all but this much of the new process's free address space is reserved before it
  // starts. 0 sets no bound.
  std::uint64_t addressSpaceLimit = 0;
  std::optional<unsigned> user;                  // POSIX: run as this user and group id
  std::optional<std::filesystem::path> program;  // instead of --gzpeek
};

struct RunResult {
  int exitCode = -1;    // valid when exited
  bool exited = false;  // false: ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
  // Why gzpeek did not run: the platform could not set up what the case asked for
  // (Windows: the address space could not be bounded). Empty when it ran.
  std::string unavailable;
};
std::ostream& operator<<(std::ostream& os, const RunResult& result);

// Runs gzpeek in workDir with standard input from the null device, and standard error
// (and standard output, for Output::File) captured in files beside workDir. Throws
// std::runtime_error when the process cannot be started; sets unavailable when a
// condition of the run cannot be had here.
RunResult runGzpeek(const std::filesystem::path& workDir, const RunOptions& run = {});

// Makes file unreadable to the next runs of gzpeek, adjusting run where that takes
// running gzpeek differently; returns what makes it readable again. scratchDir is a
// folder of the case's own, beside the work directory.
std::function<void()> makeUnreadable(const std::filesystem::path& file,
                                     const std::filesystem::path& scratchDir, RunOptions& run);

namespace detail {
// The platform's part of runGzpeek: starts words[0] with the rest as its arguments and
// waits for it. Standard output and error go to outPath and errPath.
RunResult runProcess(std::vector<std::string> words, const std::filesystem::path& workDir,
                     const std::filesystem::path& outPath, const std::filesystem::path& errPath,
                     const RunOptions& run);
}  // namespace detail

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Where the C runtime's text mode writes each LF as CR LF.
inline constexpr bool kTextModeNewlines = kWindows;

// The errno with which a write to a pipe whose reader has gone fails, SIGPIPE ignored.
int pipeWithoutReaderErrno();

}  // namespace gzpeek::e2e

#endif  // GZPEEK_TESTS_E2E_GZPEEK_PROCESS_H
