// gzpeek: shows the first 512 decoded bytes of ./input.txt.gz on one line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/read_whole_file.h"
#include "gzip/gunzip.h"

namespace {

// Nothing in gzpeek catches the byte strings' exceptions: they can only come while
// the input is loaded or decoded, before anything is written to standard output.
// Say what happened on standard error and end with a failure status, without the
// core dump that std::abort would leave.
[[noreturn]] void reportFatalErrorAndExit() {
  const char* reason = "unexpected error";
  try {
    if (const std::exception_ptr error = std::current_exception()) {
      std::rethrow_exception(error);
    }
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::length_error&) {
    reason = "input too large";
  } catch (...) {
  }
  // If standard error fails too, the status is all that is left to say it.
  static_cast<void>(std::fprintf(stderr, "gzpeek: %s\n", reason));
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main() {
  std::set_terminate(reportFatalErrorAndExit);

  // A missing or unreadable file leaves compressed empty, and bytes the decoder
  // rejects leave decoded empty: both show as an empty data part.
  std::string compressed;
  {
    const std::string fileName = "input.txt.gz";
    gzpeek::readWholeFile(fileName, compressed);
  }
  std::string decoded;
  gzpeek::gunzipString(compressed, decoded);

  // Raw bytes, zeros included; stdout stays in text mode, so on Windows each
  // newline goes out as CR LF.
  errno = 0;
  std::printf("Data: \"");
  for (const char byte : decoded) {
    static_cast<void>(std::putchar(static_cast<unsigned char>(byte)));  // ferror tells below
  }
  std::puts("\"");

  // A full disk or a closed stream must not pass for a shown line: push the line out
  // now, while a failure can still change the exit status. errno names the cause of
  // the failing write or flush, as C runtimes set it for both.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int cause = errno != 0 ? errno : EIO;
    // strerror's buffer is shared between threads; gzpeek has one. If standard error
    // fails too, the status still tells.
    static_cast<void>(std::fprintf(stderr, "gzpeek: cannot write to standard output: %s\n",
                                   std::strerror(cause)));  // NOLINT(concurrency-mt-unsafe)
    return EXIT_FAILURE;
  }
  return 0;
}
