// Files that take gzpeek's memory. It holds one copy of the file, taken in one piece
// before reading, so a file larger than memory or than a string allows ends it at once.
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fs = std::filesystem;
namespace fx = gzpeek::fixtures;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Makes path a sparse file of size bytes that starts with head; false where the file
// system does not take a file that large.
bool makeSparseFile(const fs::path& path, std::uintmax_t size, const std::string& head = "") {
  writeFile(path, head);
  std::error_code error;
  fs::resize_file(path, size, error);
  return !error;
}

// Whether path lies on tmpfs; never so off Linux.
bool onTmpfs(const char* path) {
#ifdef __linux__
  struct statfs info = {};
  return statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
#else
  (void)path;
  return false;
#endif
}

// A bound on the address space, or none where the driver was told it cannot set one.
RunOptions limitedTo(std::uint64_t bytes) {
  RunOptions run;
  if (driverOptions().noAddressSpaceLimitReason.empty()) {
    run.addressSpaceLimit = bytes;
  }
  return run;
}

// Expects gzpeek to have ended with "gzpeek: " and message on standard error, status 1
// and nothing on standard output.
void expectFailure(const RunResult& result, const std::string& message) {
  EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(sameBytes(result.err, asWritten("gzpeek: " + message + "\n")));
}

class OutOfMemory : public InCaseDirectory<::testing::Test> {
 protected:
  void SetUp() override {
    InCaseDirectory::SetUp();
    if (!driverOptions().noAddressSpaceLimitReason.empty()) {
      GTEST_SKIP() << driverOptions().noAddressSpaceLimitReason;
    }
  }
};

TEST_F(OutOfMemory, SaysSoOnStderrAndWritesNothingToStdout) {
  // A sparse file of 1 GiB, or the most a string holds where that is less, cannot be
  // loaded into 64 MiB of address space.
  ASSERT_TRUE(makeSparseFile(
      input(), std::min<std::uintmax_t>(std::uintmax_t{1} << 30, std::string().max_size())));
  const RunResult result = runGzpeek(workDir_, limitedTo(64 * kMiB));
  if (!result.unavailable.empty()) {
    GTEST_SKIP() << result.unavailable;
  }
  expectFailure(result, "out of memory");
}

TEST_F(OutOfMemory, FileThatFitsOnceIsShown) {
  // 64 MiB fit into 64 MiB more than gzpeek needs without the file. A string grown by
  // doubling as it reads would hold 60 MiB and ask for 120 MiB more.
  ASSERT_TRUE(makeSparseFile(input(), 64 * kMiB, fx::gzipMember("abc")));
  const RunResult result = runGzpeek(workDir_, limitedTo(128 * kMiB));
  if (!result.unavailable.empty()) {
    GTEST_SKIP() << result.unavailable;
  }
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
  EXPECT_TRUE(sameBytes(result.out, expectedLine("abc")));
  EXPECT_EQ(result.err, "");
}

// A string holds at most max_size() bytes (the driver is built with gzpeek's own C++
// runtime, so theirs agree). A sparse file one byte larger must end gzpeek before it
// reads a byte: under a bound, where one can be had, reading first would run out of
// memory instead.
class TooLarge : public InCaseDirectory<::testing::Test> {
 protected:
  static void expectTooLarge(const fs::path& workDir) {
    RunResult result = runGzpeek(workDir, limitedTo(64 * kMiB));
    if (!result.unavailable.empty()) {
      result = runGzpeek(workDir);
    }
    expectFailure(result, "input too large");
  }
};

TEST_F(TooLarge, FileLargerThanAStringHoldsEndsBeforeReading) {
  const std::uintmax_t tooLarge = std::uintmax_t{std::string().max_size()} + 1;
  if (makeSparseFile(input(), tooLarge)) {
    expectTooLarge(workDir_);
    return;
  }
  // Disk file systems cap a file far below a 64-bit string's limit; tmpfs does not, but
  // a bare build root has a plain folder at /dev/shm.
  if (!onTmpfs("/dev/shm")) {
    GTEST_SKIP() << "a string holds " << tooLarge - 1
                 << " bytes here, and no file system at hand takes a file that large"
                 << " (/dev/shm is not tmpfs here)";
  }
  const fs::path workDir = scratchDirectoryIn("/dev/shm") / "work";
  fs::create_directory(workDir);
  ASSERT_TRUE(makeSparseFile(workDir / "input.txt.gz", tooLarge)) << "on tmpfs";
  expectTooLarge(workDir);
}

}  // namespace
