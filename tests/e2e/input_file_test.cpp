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
  fs::create_symlink("real.gz", input(), error);
  if (error && kWindows) {
    GTEST_SKIP() << "no symbolic links here (Wine has none): " << error.message();
  }
  ASSERT_FALSE(error) << error.message();
  expectDataLine("through a link");
}

TEST_F(InputFile, UnreadableFileShowsEmptyData) {
  writeFile(input(), fx::gzipMember("secret"));
  RunOptions run;
  const auto unreadable = makeUnreadableToGzpeek(input(), caseDir_, run);
  expectDataLine("", run);
}

}  // namespace
