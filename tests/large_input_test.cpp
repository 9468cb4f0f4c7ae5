// Input past 4 GiB, whose length the decoder's 32-bit lengths must not take modulo
// 2^32. The case fills a 4 GiB string: it carries the label large-memory, runs alone
// (one leg of the test command), and skips where that much memory is not free.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "gzip/gunzip.h"
#include "gzip_fixtures.h"

namespace {

namespace fx = gzpeek::fixtures;

// Only a 64-bit program can hold such a string.
#if SIZE_MAX > UINT32_MAX

// Bytes of memory the system could give this process now without swapping, if it
// says: MemAvailable on Linux, the available physical memory on Windows.
std::optional<std::uint64_t> availableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != FALSE) {
    return status.ullAvailPhys;
  }
#else
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  std::string unit;
  while (meminfo >> key >> kibibytes >> unit) {
    if (key == "MemAvailable:") {
      return kibibytes * 1024;
    }
  }
#endif
  return std::nullopt;
}

TEST(GzipDecoderLimits, InputPastFourGiBIsTakenAsItsFirstFourGiB) {
  constexpr std::size_t kLength = (std::size_t{1} << 32) + 5;
  // Under overcommit the allocation succeeds and filling it brings the OOM killer, so
  // ask first; the margin is for the rest of the machine.
  constexpr std::uint64_t kNeeded = kLength + (std::uint64_t{512} << 20);
  const std::optional<std::uint64_t> available = availableMemory();
  if (available && *available < kNeeded) {
    GTEST_SKIP() << "needs " << (kNeeded >> 20) << " MiB of free memory, " << (*available >> 20)
                 << " MiB are available";
  }
  // A length taken modulo 2^32 would see only the first 5 bytes: a cut header.
  std::string compressed;
  try {
    compressed.assign(kLength, '\0');
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "cannot allocate 4 GiB here";
  }
  const std::string member = fx::gzipMember("abc");
  compressed.replace(0, member.size(), member);
  std::string decoded;
  EXPECT_TRUE(gzpeek::gunzipString(compressed, decoded));
  EXPECT_EQ(decoded, "abc");
}
#endif

}  // namespace
