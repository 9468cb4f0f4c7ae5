// Input past 4 GiB, whose length the decoder's 32-bit lengths must not take modulo
// 2^32. The case fills a 4 GiB string: it carries the label large-memory, runs alone
// (one leg of the test command), and skips where that much memory is not free, or a
// cgroup or RLIMIT_AS would not let the process have it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "gzip/gunzip.h"
#include "gzip_fixtures.h"

namespace {

namespace fx = gzpeek::fixtures;

// Only a 64-bit program can hold such a string.
#if SIZE_MAX > UINT32_MAX

#ifndef _WIN32
// The first number in a file such as memory.max, if it holds one ("max" does not).
std::optional<std::uint64_t> numberIn(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t number = 0;
  if (file >> number) {
    return number;
  }
  return std::nullopt;
}

// The lesser of two bounds, either of which may be unknown.
std::optional<std::uint64_t> least(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a || !b) {
    return a ? a : b;
  }
  return std::min(*a, *b);
}

// The least room that the cgroup at PATH under BASE, and each one above it, leave
// below their limits (LIMIT less USAGE, files of each cgroup's folder).
std::optional<std::uint64_t> roomUpFrom(const std::string& base, std::string path,
                                        const std::string& limitFile,
                                        const std::string& usageFile) {
  std::optional<std::uint64_t> room;
  for (;; path = path.substr(0, path.rfind('/'))) {
    const std::string dir = base + (path == "/" ? "" : path);
    const std::optional<std::uint64_t> limit = numberIn(dir + limitFile);
    if (limit) {
      const std::uint64_t used = numberIn(dir + usageFile).value_or(0);
      room = least(room, *limit > used ? *limit - used : 0);
    }
    if (path.empty() || path == "/") {
      return room;
    }
  }
}

// What this process's memory cgroups leave below their limits: v2's memory.max less
// memory.current, or v1's memory.limit_in_bytes less memory.usage_in_bytes. A build
// chroot or a CI container bounds memory so, and MemAvailable does not see it.
std::optional<std::uint64_t> cgroupRoom() {
  std::ifstream cgroups("/proc/self/cgroup");
  std::optional<std::uint64_t> room;
  std::string line;
  while (std::getline(cgroups, line)) {
    // hierarchy:controllers:path, with no controllers on v2's one hierarchy.
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      continue;
    }
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (controllers == ",,") {
      room = least(room, roomUpFrom("/sys/fs/cgroup", path, "/memory.max", "/memory.current"));
    } else if (controllers.find(",memory,") != std::string::npos) {
      room = least(room, roomUpFrom("/sys/fs/cgroup/memory", path, "/memory.limit_in_bytes",
                                    "/memory.usage_in_bytes"));
    }
  }
  return room;
}

// What RLIMIT_AS leaves of address space beyond what the process maps now (VmSize).
std::optional<std::uint64_t> addressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    std::uint64_t kibibytes = 0;
    if (key == "VmSize:" && status >> kibibytes) {
      const std::uint64_t mapped = kibibytes * 1024;
      return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    }
  }
  return limit.rlim_cur;
}
#endif

// Bytes of memory this process could have now without swapping or being killed, and
// what bounds them, where the system says: on Linux the least of MemAvailable, the
// cgroups' room and RLIMIT_AS's; on Windows the available physical memory.
struct Room {
  std::uint64_t bytes;
  std::string boundBy;
};

std::optional<Room> availableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != FALSE) {
    return Room{status.ullAvailPhys, "available physical memory"};
  }
  return std::nullopt;
#else
  std::optional<Room> room;
  const auto bound = [&room](std::optional<std::uint64_t> bytes, const char* what) {
    if (bytes && (!room || *bytes < room->bytes)) {
      room = Room{*bytes, what};
    }
  };
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  std::string unit;
  while (meminfo >> key >> kibibytes >> unit) {
    if (key == "MemAvailable:") {
      bound(kibibytes * 1024, "MemAvailable");
    }
  }
  bound(cgroupRoom(), "the memory cgroup's limit");
  bound(addressSpaceRoom(), "RLIMIT_AS");
  return room;
#endif
}

TEST(GzipDecoderLimits, InputPastFourGiBIsTakenAsItsFirstFourGiB) {
  constexpr std::size_t kLength = (std::size_t{1} << 32) + 5;
  // Under overcommit the allocation succeeds and filling it brings the OOM killer, so
  // ask first; the margin is for the rest of the machine.
  constexpr std::uint64_t kNeeded = kLength + (std::uint64_t{512} << 20);
  const std::optional<Room> available = availableMemory();
  if (available && available->bytes < kNeeded) {
    GTEST_SKIP() << "needs " << (kNeeded >> 20) << " MiB of free memory, "
                 << (available->bytes >> 20) << " MiB are left by " << available->boundBy;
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
