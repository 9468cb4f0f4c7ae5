// Gzip decoding through zlib, one byte at a time, of a member's first decoded bytes;
// the input may be of any size.
#ifndef GZPEEK_GZIP_GUNZIP_H
#define GZPEEK_GZIP_GUNZIP_H

#include <cstdint>
#include <string>

namespace gzpeek {

// Size of each work area of gunzipString, and so the most it decodes.
inline constexpr std::uint32_t kGunzipAreaSize = 512;

// Inflates the gzip member at input[0, inputLength) into output[0, outputCapacity),
// handing zlib one input byte and one output byte per inflate() call.
//
// Stops at whichever comes first: outputCapacity bytes produced, inputLength bytes
// consumed, or the end of the member. Only the last has checked the gzip trailer;
// anything after the member is never read.
//
// Returns true, with producedCount set to the bytes written, when it stops on one of
// those. Returns false when input or output is null, zlib cannot be initialised, or
// inflate() reports an error (not gzip, damaged data, CRC or length mismatch); then
// producedCount is left unwritten. If inflateEnd() fails the result is false too, but
// producedCount has already been written.
bool inflateGzipBuffer(const unsigned char* input, std::uint32_t inputLength, unsigned char* output,
                       std::uint32_t outputCapacity, std::uint32_t& producedCount);

// Decodes the first kGunzipAreaSize bytes of the gzip member in compressed and
// appends them to decoded, after what it already holds. A member that is cut short
// yields what zlib produced from the bytes present.
//
// Returns true on success. Returns false, leaving decoded unchanged, when
// inflateGzipBuffer fails. May throw std::bad_alloc or std::length_error while
// growing decoded.
bool gunzipString(const std::string& compressed, std::string& decoded);

}  // namespace gzpeek

#endif  // GZPEEK_GZIP_GUNZIP_H
