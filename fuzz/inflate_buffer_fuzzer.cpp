// inflateGzipBuffer with a fuzzer-chosen output capacity: nothing written outside the
// area (nor, on success, past producedCount), producedCount within the capacity and
// left unwritten on failure, and both the result and the output in agreement with
// zlib's own reading of the input (fuzz_support.h says which outcomes each allows).
//
// Input: two bytes of capacity (little-endian, taken modulo 1100), then the gzip bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gzip/gunzip.h"

namespace {
constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardSize = 64;
constexpr std::uint32_t kUnwritten = 0xFFFFFFFF;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::uint32_t capacity = (data[0] | std::uint32_t{data[1]} << 8) % 1100;
  const std::size_t inputLength = size - 2;

  // Exactly sized, so that AddressSanitizer reports any read past the input.
  const std::unique_ptr<unsigned char[]> input(new unsigned char[inputLength]);
  std::memcpy(input.get(), data + 2, inputLength);
  std::vector<unsigned char> area(kGuardSize + capacity + kGuardSize, kGuard);
  unsigned char* const output = area.data() + kGuardSize;

  std::uint32_t produced = kUnwritten;
  const bool ok = gzpeek::inflateGzipBuffer(input.get(), static_cast<std::uint32_t>(inputLength),
                                            output, capacity, produced);
  if (!ok && produced != kUnwritten) {
    gzpeek::fuzz::fail("producedCount written on failure");
  }
  if (ok && produced > capacity) {
    gzpeek::fuzz::fail("producedCount beyond the capacity");
  }
  // A failed call may have written part of the area before zlib saw the damage.
  const std::size_t writable = ok ? produced : capacity;
  for (std::size_t i = 0; i < area.size(); ++i) {
    if ((i < kGuardSize || i >= kGuardSize + writable) && area[i] != kGuard) {
      gzpeek::fuzz::fail(i < kGuardSize + capacity ? "byte written past producedCount"
                                                   : "byte written outside the area");
    }
  }
  const std::string producedBytes =
      ok ? std::string(reinterpret_cast<const char*>(output), produced) : std::string();
  gzpeek::fuzz::checkAgainstZlib(input.get(), inputLength, capacity, ok, producedBytes);
  return 0;
}
