// What both fuzzers compare against, and how they stop on a broken promise.
#ifndef GZPEEK_FUZZ_FUZZ_SUPPORT_H
#define GZPEEK_FUZZ_FUZZ_SUPPORT_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gzpeek::fuzz {

// Reports a broken promise and aborts, which libFuzzer records as a crash.
[[noreturn]] inline void fail(const char* what) {
  static_cast<void>(std::fprintf(stderr, "gzpeek fuzz: %s\n", what));  // abort says it anyway
  std::abort();
}

// What zlib makes of the same bytes in a single inflate() call with window-bits
// 15 + 16 (gzip only) and an output area of outputCapacity bytes. streamEnded tells
// whether that call reached the member's end with a good trailer.
inline std::string inflateInOneCall(const std::uint8_t* data, std::size_t size,
                                    std::uint32_t outputCapacity, bool& streamEnded) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    fail("inflateInit2 failed");
  }
  std::string output(outputCapacity, '\0');
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = outputCapacity;
  streamEnded = inflate(&stream, Z_NO_FLUSH) == Z_STREAM_END;
  output.resize(stream.total_out);
  inflateEnd(&stream);
  return output;
}

// Checks that produced is what zlib's single call made: all of it when that call
// reached the member's end, a prefix of it otherwise.
inline void checkAgainstZlib(const std::uint8_t* data, std::size_t size,
                             std::uint32_t outputCapacity, const std::string& produced) {
  bool streamEnded = false;
  const std::string reference = inflateInOneCall(data, size, outputCapacity, streamEnded);
  if (streamEnded ? produced != reference : reference.compare(0, produced.size(), produced) != 0) {
    fail(streamEnded ? "output differs from zlib's" : "output is not a prefix of zlib's");
  }
}

}  // namespace gzpeek::fuzz

#endif  // GZPEEK_FUZZ_FUZZ_SUPPORT_H
