/*
 * Builds compressed test inputs with zlib and decodes them again as a reference. Bytes from the
 * deterministic generators can go through deflateWithZlib, directly or by way of the gzip helpers,
 * and then have one bit flipped. Setup and compression failures are thrown as std::runtime_error,
 * while inflateWholeMember keeps whatever it decoded before an error.
 */
#include "gzip_fixtures.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gzpeek::fixtures {

std::string deflateWithZlib(const std::string& data, int windowBits, int level, gz_header* header) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // zlib accepts a header only for a gzip stream, so other window bits end in this throw. The
  // stream is already initialised and must be freed first.
  if (header != nullptr && deflateSetHeader(&stream, header) != Z_OK) {
    deflateEnd(&stream);
    throw std::runtime_error("deflateSetHeader failed");
  }

  // deflateBound covers the data and a plain header; add the optional fields.
  std::size_t headerFields = 0;
  if (header != nullptr) {
    // A 2-byte length precedes the extra field, while name and comment each end in a zero byte. A
    // 4-byte extra field thus needs 6 bytes, and a 5-letter name also 6.
    headerFields += header->extra == Z_NULL ? 0 : 2 + header->extra_len;
    headerFields +=
        header->name == Z_NULL ? 0 : std::strlen(reinterpret_cast<char*>(header->name)) + 1;
    headerFields +=
        header->comment == Z_NULL ? 0 : std::strlen(reinterpret_cast<char*>(header->comment)) + 1;
    headerFields += 2;  // header CRC
  }
  std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(data.size())) +
                                 headerFields);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // A single Z_FINISH call reaches Z_STREAM_END only if all output fits, so the buffer size must
  // be an upper bound.
  const int status = deflate(&stream, Z_FINISH);
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) {
    throw std::runtime_error("deflate did not finish");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), written);
}

std::string gzipMember(const std::string& data, int level) {
  return deflateWithZlib(data, kGzipWindowBits, level);
}

// The strings are copies because gz_header takes non-const pointers; it points into them until the
// compression returns.
std::string gzipMemberWithHeader(const std::string& data, std::string extra, std::string name,
                                 std::string comment, bool headerCrc) {
  gz_header header{};
  header.os = 3;  // Unix
  if (!extra.empty()) {
    header.extra = reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = static_cast<uInt>(extra.size());
  }
  if (!name.empty()) {
    header.name = reinterpret_cast<Bytef*>(name.data());
  }
  if (!comment.empty()) {
    header.comment = reinterpret_cast<Bytef*>(comment.data());
  }
  header.hcrc = headerCrc ? 1 : 0;
  return deflateWithZlib(data, kGzipWindowBits, Z_DEFAULT_COMPRESSION, &header);
}

std::string inflateWholeMember(const std::string& compressed, bool* complete) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    throw std::runtime_error("inflateInit2 failed");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());

  std::string decoded;
  unsigned char chunk[16384];
  int status = Z_OK;
  // 20,000 decoded bytes arrive as 16,384 and then 3,616. Cut input ends the loop with Z_BUF_ERROR
  // once no progress is possible. Z_STREAM_END stops it at the first member's end, so bytes behind
  // that are ignored.
  do {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    decoded.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
  } while (status == Z_OK);
  inflateEnd(&stream);
  if (complete != nullptr) {
    *complete = status == Z_STREAM_END;
  }
  return decoded;
}

// Seed 0 is replaced because xorshift maps 0 to itself and would yield only zero bytes.
std::string incompressibleBytes(std::size_t length, std::uint32_t seed) {
  // xorshift32: fixed, portable and good enough to defeat deflate.
  std::uint32_t state = seed == 0 ? 0x9E3779B9u : seed;
  std::string bytes(length, '\0');
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string textOfLength(std::size_t length) {
  static const std::string kLine = "The quick brown fox jumps over the lazy dog 0123456789.\n";
  std::string text;
  text.reserve(length);
  // The last line may overshoot and is cut by resize: for 100 bytes, two lines of 59 make 118.
  for (std::size_t line = 0; text.size() < length; ++line) {
    text += std::to_string(line) + ": " + kLine;
  }
  text.resize(length);
  return text;
}

std::string withBitFlipped(std::string member, std::size_t offset, int bit) {
  // at() throws std::out_of_range for an offset past the end; bit must be 0 to 7 to change the
  // byte.
  member.at(offset) = static_cast<char>(member.at(offset) ^ (1 << bit));
  return member;
}

std::filesystem::path makeScratchDirectory() {
  static std::uint32_t counter = 0;
  const auto base = std::filesystem::temp_directory_path();
  const auto stamp =
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // create_directory is false when the name exists already: try the next one.
  for (std::uint32_t attempt = 0; attempt < 1000; ++attempt) {
    // The counter outlives the call, so names differ within a process even if the stamp repeats.
    const auto candidate =
        base / ("gzpeek-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(candidate)) {
      return candidate;
    }
  }
  throw std::runtime_error("cannot create a scratch directory in " + base.string());
}

}  // namespace gzpeek::fixtures
