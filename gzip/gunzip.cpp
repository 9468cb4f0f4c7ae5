#include "gzip/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace gzpeek {

bool inflateGzipBuffer(const unsigned char* input, std::uint32_t inputLength, unsigned char* output,
                       std::uint32_t outputCapacity, std::uint32_t& producedCount) {
  if (input == nullptr || output == nullptr) {
    return false;
  }

  z_stream stream{};
  stream.zalloc = Z_NULL;  // zlib's own malloc and free
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  stream.next_in = input;  // const with ZLIB_CONST: zlib never writes through next_in
  stream.avail_in = 0;
  stream.next_out = output;

  // 15 + 16: a 32 KiB window, and the gzip wrapper only (no zlib header, no raw deflate).
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    return false;
  }

  for (;;) {
    // Stop when the output area is full, then when every input byte has been handed over.
    if (stream.total_out >= outputCapacity) {
      break;
    }
    if (stream.total_in >= inputLength) {
      break;
    }

    // One byte each way, which decides what a file cut short shows: what zlib had
    // produced when it took the last byte (the rest of a match, or codes still in its
    // bit buffer, are not drawn out). The checks above keep each call within both areas.
    stream.avail_in = 1;
    stream.avail_out = 1;

    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      break;
    }
    if (status != Z_OK) {
      // The result is false whatever inflateEnd says: it only frees the state here.
      static_cast<void>(inflateEnd(&stream));
      return false;
    }
  }

  producedCount = static_cast<std::uint32_t>(stream.total_out);
  return inflateEnd(&stream) == Z_OK;
}

bool gunzipString(const std::string& compressed, std::string& decoded) {
  unsigned char compressedArea[kGunzipAreaSize];
  unsigned char decodedArea[kGunzipAreaSize] = {};
  std::uint32_t decodedCount = 0;

  // Lengths are 32-bit: a longer string is taken as its first 4 GiB - 1 bytes.
  const auto inputLength = static_cast<std::uint32_t>(
      std::min<std::size_t>(compressed.size(), std::numeric_limits<std::uint32_t>::max()));

  // Small input is staged; larger input is decoded in place, so that a big file
  // still shows its first bytes instead of failing on a cut-off copy.
  const unsigned char* input = compressedArea;
  if (inputLength <= sizeof compressedArea) {
    std::copy_n(compressed.data(), inputLength, compressedArea);
  } else {
    input = reinterpret_cast<const unsigned char*>(compressed.data());
  }

  if (!inflateGzipBuffer(input, inputLength, decodedArea, sizeof decodedArea, decodedCount)) {
    return false;
  }
  decoded.append(reinterpret_cast<const char*>(decodedArea), decodedCount);
  return true;
}

}  // namespace gzpeek
