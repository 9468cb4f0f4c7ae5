// What stands at input.txt.gz when it is no readable regular file.
#include <filesystem>
#include <system_error>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fs = std::filesystem;
namespace fx = gzpeek::fixtures;

class InputFile : public InCaseDirectory<::testing::Test> {};

TEST_F(InputFile, DirectoryOfThatNameShowsEmptyData) {
  fs::create_directory(input());
  expectDataLine("");
}

TEST_F(InputFile, SymbolicLinkIsFollowed) {
  writeFile(workDir_ / "real.gz", fx::gzipMember("through a link"));
  std::error_code error;
  // The relative target resolves from the link's own folder, workDir_, where real.gz was just
  // written.
  fs::create_symlink("real.gz", input(), error);
  // Only Windows may skip here; on POSIX a failed link fails the case at the assertion below.
  if (error && kWindows) {
    GTEST_SKIP() << "no symbolic links here (Wine has none): " << error.message();
  }
  ASSERT_FALSE(error) << error.message();
  expectDataLine("through a link");
}

TEST_F(InputFile, IsFoundInAFolderWhoseNameIsNotAscii) {
  // "Données-日本語", in UTF-8: on Windows the working directory is then a wide path.
  const fs::path folder = workDir_ / fs::u8path(
                                         "Donn\xc3\xa9"
                                         "es-\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
  fs::create_directory(folder);
  writeFile(folder / "input.txt.gz", fx::gzipMember("found"));
  // expectDataLine always runs in workDir_, so this case runs gzpeek in folder itself. The
  // captured output then lands in folder's parent, workDir_.
  const RunResult result = runGzpeek(folder);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
  EXPECT_TRUE(sameBytes(result.out, expectedLine("found")));
  EXPECT_EQ(result.err, "");
}

TEST_F(InputFile, UnreadableFileShowsEmptyData) {
  // A valid member with data in it, so an empty line can only mean that gzpeek did not get to read
  // it.
  writeFile(input(), fx::gzipMember("secret"));
  RunOptions run;
  // Must follow the write, and run must reach expectDataLine: for root on POSIX it now names
  // another user and a copy of gzpeek.
  makeUnreadableToGzpeek(input(), run);
  expectDataLine("", run);
}

}  // namespace
