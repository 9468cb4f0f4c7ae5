// What the end-to-end cases share: their working directories, the files they write
// and read, and the data line they expect.
#ifndef GZPEEK_TESTS_E2E_E2E_SUPPORT_H
#define GZPEEK_TESTS_E2E_E2E_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gzip_fixtures.h"
#include "gzpeek_process.h"

namespace gzpeek::e2e {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Text as it reaches a text-mode stream: on Windows each LF as CR LF.
std::string asWritten(const std::string& text);

// The data line for the given decoded bytes, as it reaches standard output.
std::string expectedLine(const std::string& data);

// Equal bytes, or a message that names the first offset where they differ and the
// bytes around it on both sides, escaped: a lost CR or a stray byte shows at once.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

// The data part of a data line written by gzpeek, with text mode's CRs taken out
// again; a failure if out is no data line, or an LF lacks its CR.
::testing::AssertionResult dataPartOf(const std::string& out, std::string& data);

// Each case gets a directory holding the working directory "work" and the captured
// output files; it is removed afterwards.
template <typename Base>
class InCaseDirectory : public Base {
 protected:
  void SetUp() override {
    ASSERT_FALSE(driverOptions().gzpeek.empty()) << "pass --gzpeek=PATH";
    caseDir_ = fixtures::makeScratchDirectory();
    workDir_ = caseDir_ / "work";
    std::filesystem::create_directory(workDir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(workDir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(caseDir_, ignored);
  }
  std::filesystem::path input() const {
    return workDir_ / "input.txt.gz";
  }

  // Runs gzpeek and expects the data line for data, status 0 and nothing on stderr.
  void expectDataLine(const std::string& data, const RunOptions& run = {}) {
    const RunResult result = runGzpeek(workDir_, run);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
    EXPECT_TRUE(sameBytes(result.out, expectedLine(data)));
    EXPECT_EQ(result.err, "");
  }

  // Runs gzpeek on fileBytes and returns the data part of its line, after checking
  // the line's form, status 0 and an empty stderr.
  std::string shownFor(const std::string& fileBytes) {
    writeFile(input(), fileBytes);
    const RunResult result = runGzpeek(workDir_);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
    EXPECT_EQ(result.err, "");
    std::string shown;
    EXPECT_TRUE(dataPartOf(result.out, shown));
    return shown;
  }

  std::filesystem::path caseDir_;
  std::filesystem::path workDir_;
};

}  // namespace gzpeek::e2e

#endif  // GZPEEK_TESTS_E2E_E2E_SUPPORT_H
