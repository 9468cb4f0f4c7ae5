// Files that take gzpeek's memory. It holds one copy of the file, taken in one piece
// before reading, so a file larger than memory or than a string allows ends it at once.
#include <cstdint>
#include <filesystem>
#include <memory>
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

class Memory : public InCaseDirectory<::testing::Test> {
 protected:
  // Runs gzpeek in workDir and expects it to end with "gzpeek: " and message on
  // standard error, status 1 and nothing on standard output.
  static void expectFailure(const fs::path& workDir, const RunOptions& run,
                            const std::string& message) {
    const RunResult result = runGzpeek(workDir, run);
    EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(sameBytes(result.err, asWritten("gzpeek: " + message + "\n")));
  }

  // A bound on the address space, or none where the driver was told it cannot set one.
  static RunOptions limitedTo(std::uint64_t bytes) {
    RunOptions run;
    if (driverOptions().noAddressSpaceLimitReason.empty()) {
      run.addressSpaceLimit = bytes;
    }
    return run;
  }
};

class OutOfMemory : public Memory {
 protected:
  void SetUp() override {
    Memory::SetUp();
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
  expectFailure(workDir_, limitedTo(64 * kMiB), "out of memory");
}

TEST_F(OutOfMemory, FileThatFitsOnceIsShown) {
  // 64 MiB fit into 64 MiB more than gzpeek needs without the file. A string grown by
  // doubling as it reads would hold 60 MiB and ask for 120 MiB more.
  ASSERT_TRUE(makeSparseFile(input(), 64 * kMiB, fx::gzipMember("abc")));
  expectDataLine("abc", limitedTo(128 * kMiB));
}

// A string holds at most max_size() bytes (the driver is built with gzpeek's own C++
// runtime, so theirs agree). A sparse file one byte larger must end gzpeek before it
// reads a byte: reading first would run out of memory under the bound instead.
TEST_F(Memory, FileLargerThanAStringHoldsEndsBeforeReading) {
  const std::uintmax_t tooLarge = std::uintmax_t{std::string().max_size()} + 1;
  if (makeSparseFile(input(), tooLarge)) {
    expectFailure(workDir_, limitedTo(64 * kMiB), "input too large");
    return;
  }
  // Disk file systems cap a file far below a 64-bit string's limit; tmpfs does not.
  if (kWindows || !fs::is_directory("/dev/shm")) {
    GTEST_SKIP() << "no file system here takes a file of " << tooLarge << " bytes";
  }
  const fs::path caseDir = fx::makeScratchDirectory("/dev/shm");
  const std::shared_ptr<void> removeCaseDir(nullptr, [&](void*) {
    std::error_code ignored;
    fs::remove_all(caseDir, ignored);
  });
  const fs::path workDir = caseDir / "work";
  fs::create_directory(workDir);
  ASSERT_TRUE(makeSparseFile(workDir / "input.txt.gz", tooLarge)) << "on tmpfs";
  expectFailure(workDir, limitedTo(64 * kMiB), "input too large");
}

}  // namespace
