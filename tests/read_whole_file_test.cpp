#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/read_whole_file.h"
#include "gzip_fixtures.h"
#include "test_support.h"

namespace {

using gzpeek::readWholeFile;
using gzpeek::fixtures::bytesOf;
using gzpeek::fixtures::InScratchDirectory;
using gzpeek::fixtures::readFile;
using gzpeek::fixtures::writeFile;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

struct LoadCase {
  std::string name;
  std::string bytes;
};

class WholeFileLoader : public InScratchDirectory<::testing::TestWithParam<LoadCase>> {};
class WholeFileLoaderErrors : public InScratchDirectory<::testing::Test> {};

TEST_P(WholeFileLoader, ReplacesContentsWithEveryByteUnchanged) {
  const std::filesystem::path path = scratchDir_ / "file.bin";
  writeFile(path, GetParam().bytes);

  std::string contents = "earlier contents";
  EXPECT_TRUE(readWholeFile(path.string(), contents));
  EXPECT_EQ(contents, GetParam().bytes);
}

// Text-mode reading on Windows would fold CR LF, stop at 0x1A, and a narrowed
// comparison with EOF would stop at 0xFF.
INSTANTIATE_TEST_SUITE_P(Files, WholeFileLoader,
                         ::testing::Values(LoadCase{"Empty", ""},
                                           LoadCase{"ControlBytes", bytesOf("a\0b\x1a"
                                                                            "c\xff"
                                                                            "d\r\ne\nf\r")},
                                           LoadCase{"CtrlZFirst", bytesOf("\x1a\r\n\xff\0")},
                                           LoadCase{"AllByteValues",
                                                    [] {
                                                      std::string all;
                                                      for (int b = 0; b < 256; ++b) {
                                                        all += static_cast<char>(b);
                                                      }
                                                      return all + all;
                                                    }()},
                                           LoadCase{"HundredKilobytes",
                                                    gzpeek::fixtures::incompressibleBytes(100000)}),
                         gzpeek::fixtures::CaseName());

TEST_F(WholeFileLoaderErrors, MissingFileKeepsEarlierContents) {
  std::string contents = bytesOf("earlier\0bytes");
  EXPECT_FALSE(readWholeFile((scratchDir_ / "missing.gz").string(), contents));
  EXPECT_EQ(contents, bytesOf("earlier\0bytes"));
}

#ifdef __linux__
// Room for the file is taken from its size before reading; a size that is wrong must
// change nothing but memory. /proc files report a size of 0 and hold more.
TEST_F(WholeFileLoaderErrors, FileLargerThanItsReportedSizeIsReadToItsEnd) {
  const std::string path = "/proc/self/cmdline";  // this test's own command line
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no /proc here (a bare build root may not mount it)";
  }
  const std::string expected = readFile(path);
  ASSERT_EQ(std::filesystem::file_size(path), 0u);
  ASSERT_FALSE(expected.empty());

  std::string contents;
  EXPECT_TRUE(readWholeFile(path, contents));
  EXPECT_EQ(contents, expected);
}
#endif

}  // namespace
