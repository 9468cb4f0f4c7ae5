// What both fuzzers compare against, and how they stop on a broken promise.
//
// The oracle is zlib itself, given all of the input and the same output limit in a
// single inflate() call. Its reading decides what the function under test must do:
//
//   - zlib reaches the member's end with a good trailer: the function must succeed
//     with exactly zlib's bytes. It reads the same member under the same limit, so
//     nothing lets it stop short or fail.
//   - zlib reports an error with output to spare and input left after the bytes it
//     consumed: the damage lies inside what the function reads, so it must fail.
//   - zlib reports an error in the last input bytes or once the output is full: the
//     function may fail, or succeed with a prefix of zlib's bytes. Fed one byte at a
//     time, it stops when the input runs out or the output is full, and so may never
//     hand zlib the bits that show the damage.
//   - zlib finds no error (input cut short, or output full): the function must
//     succeed with a prefix of zlib's bytes; it may stop earlier, never say more.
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

// What zlib makes of the bytes in one inflate() call with window-bits 15 + 16 (gzip
// only) and an output area of outputCapacity bytes.
struct ZlibReading {
  std::string output;
  int status;            // of that inflate() call
  std::size_t consumed;  // input bytes it took, up to and including any damage
};

inline ZlibReading readWithZlib(const std::uint8_t* data, std::size_t size,
                                std::uint32_t outputCapacity) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    fail("inflateInit2 failed");
  }
  ZlibReading reading{std::string(outputCapacity, '\0'), Z_OK, 0};
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  // Never null, even for an empty area: zlib rejects a null next_out outright.
  stream.next_out = reinterpret_cast<Bytef*>(reading.output.data());
  stream.avail_out = outputCapacity;
  reading.status = inflate(&stream, Z_NO_FLUSH);
  if (reading.status == Z_MEM_ERROR || reading.status == Z_STREAM_ERROR) {
    fail("zlib could not read the input at all");
  }
  reading.output.resize(stream.total_out);
  reading.consumed = stream.total_in;
  inflateEnd(&stream);
  return reading;
}

// Checks the function's result ok and its bytes produced against zlib's reading of
// the same input under the same output limit, by the rules at the top of this file.
inline void checkAgainstZlib(const std::uint8_t* data, std::size_t size,
                             std::uint32_t outputCapacity, bool ok, const std::string& produced) {
  const ZlibReading zlib = readWithZlib(data, size, outputCapacity);
  if (zlib.status == Z_STREAM_END) {
    if (!ok) {
      fail("failed on a member that zlib reads to its end");
    }
    if (produced != zlib.output) {
      fail("output differs from zlib's on a complete member");
    }
    return;
  }
  const bool damaged = zlib.status != Z_OK && zlib.status != Z_BUF_ERROR;
  if (!ok) {
    if (!damaged) {
      fail("failed where zlib finds no error");
    }
    return;
  }
  if (damaged && zlib.output.size() < outputCapacity && zlib.consumed < size) {
    fail("succeeded on damage that zlib finds within the bytes read");
  }
  if (produced.size() > zlib.output.size() ||
      zlib.output.compare(0, produced.size(), produced) != 0) {
    fail("output is not a prefix of zlib's");
  }
}

}  // namespace gzpeek::fuzz

#endif  // GZPEEK_FUZZ_FUZZ_SUPPORT_H
