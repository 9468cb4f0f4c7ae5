// Test inputs built with zlib's own deflate, so that no binary blob needs explaining.
#ifndef GZPEEK_TESTS_GZIP_FIXTURES_H
#define GZPEEK_TESTS_GZIP_FIXTURES_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace gzpeek::fixtures {

// Every byte of a string literal, zeros included, without its terminator.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// Window-bits for deflateInit2: 15 + 16 gzip, 15 zlib (RFC 1950), -15 raw deflate.
inline constexpr int kGzipWindowBits = 15 + 16;
inline constexpr int kZlibWindowBits = 15;
inline constexpr int kRawWindowBits = -15;

// Compresses data in one deflate() call. header, if given, fills the gzip header's
// optional fields (windowBits must then be kGzipWindowBits).
std::string deflateWithZlib(const std::string& data, int windowBits,
                            int level = Z_DEFAULT_COMPRESSION, gz_header* header = nullptr);

// A complete gzip member of data, with zlib's default header.
std::string gzipMember(const std::string& data, int level = Z_DEFAULT_COMPRESSION);

// A gzip member of data whose header has the given optional fields: extra field,
// file name and comment (an empty string leaves that field out) and a header CRC.
std::string gzipMemberWithHeader(const std::string& data, std::string extra, std::string name,
                                 std::string comment, bool headerCrc);

// Everything zlib inflates from the first gzip member of compressed in one go, and
// whether it reached the member's end with a good trailer.
std::string inflateWholeMember(const std::string& compressed, bool* complete = nullptr);

// Deterministic bytes that deflate cannot shrink.
std::string incompressibleBytes(std::size_t length, std::uint32_t seed = 1);

// Deterministic printable text of exactly length bytes, with newlines.
std::string textOfLength(std::size_t length);

// Offsets inside a gzip member with the default 10-byte header.
inline constexpr std::size_t kGzipHeaderSize = 10;
inline constexpr std::size_t kGzipTrailerSize = 8;  // CRC-32, then length mod 2^32

// The member with one bit of the byte at offset (from its start) flipped.
std::string withBitFlipped(std::string member, std::size_t offset, int bit = 0);

// Creates a new, empty directory under the system's temporary directory.
std::filesystem::path makeScratchDirectory();

}  // namespace gzpeek::fixtures

#endif  // GZPEEK_TESTS_GZIP_FIXTURES_H
