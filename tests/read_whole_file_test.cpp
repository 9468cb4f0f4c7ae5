#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/read_whole_file.h"
#include "gzip_fixtures.h"

namespace {

using gzpeek::readWholeFile;
using gzpeek::fixtures::bytesOf;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

struct LoadCase {
  std::string name;
  std::string bytes;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<LoadCase>& param) {
  return param.param.name;
}

// Each test gets a directory of its own, removed afterwards.
template <typename Base>
class InScratchDirectory : public Base {
 protected:
  void SetUp() override {
    dir_ = gzpeek::fixtures::makeScratchDirectory();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

class WholeFileLoader : public InScratchDirectory<::testing::TestWithParam<LoadCase>> {};
class WholeFileLoaderErrors : public InScratchDirectory<::testing::Test> {};

TEST_P(WholeFileLoader, ReplacesContentsWithEveryByteUnchanged) {
  const std::filesystem::path path = dir_ / "file.bin";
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
                         caseName);

TEST_F(WholeFileLoaderErrors, MissingFileKeepsEarlierContents) {
  std::string contents = bytesOf("earlier\0bytes");
  EXPECT_FALSE(readWholeFile((dir_ / "missing.gz").string(), contents));
  EXPECT_EQ(contents, bytesOf("earlier\0bytes"));
}

#ifdef __linux__
// Room for the file is taken from its size before reading; a size that is wrong must
// change nothing but memory. /proc files report a size of 0 and hold more.
TEST_F(WholeFileLoaderErrors, FileLargerThanItsReportedSizeIsReadToItsEnd) {
  const std::string path = "/proc/self/cmdline";  // this test's own command line
  std::ifstream in(path, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_EQ(std::filesystem::file_size(path), 0u);
  ASSERT_FALSE(expected.empty());

  std::string contents;
  EXPECT_TRUE(readWholeFile(path, contents));
  EXPECT_EQ(contents, expected);
}
#endif

}  // namespace
