// A stand-in for gzpeek, for the cases that try the end-to-end expectations themselves:
// it writes the data line for "abc" as gzpeek would, or wrong in the one way that its
// argument names, so that each expectation is seen to catch what it exists for.
//
//   gzpeek_stand_in [right|label-space|no-close|other-newline|extra-byte|stderr|status]
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "right";
  const auto is = [fault](const char* name) { return std::strcmp(fault, name) == 0; };
  const char* close = "\"\n";
  if (is("other-newline")) {
#ifdef _WIN32
    // Binary mode: the LF goes out without the CR that text mode adds.
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
#else
    close = "\"\r\n";
#endif
  } else if (is("no-close")) {
    close = "\n";
  }
  static_cast<void>(std::fputs(is("label-space") ? "Data:  \"" : "Data: \"", stdout));
  static_cast<void>(std::fputs("abc", stdout));
  static_cast<void>(std::fputs(close, stdout));
  if (is("extra-byte")) {
    static_cast<void>(std::fputc('x', stdout));
  }
  if (is("stderr")) {
    static_cast<void>(std::fputc('x', stderr));
  }
  return is("status") ? 3 : 0;
}
