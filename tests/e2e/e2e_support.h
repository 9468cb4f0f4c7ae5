// What the end-to-end cases share: their working directories, the files they write
// and read, and the data line they expect.
#ifndef GZPEEK_TESTS_E2E_E2E_SUPPORT_H
#define GZPEEK_TESTS_E2E_E2E_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gzip_fixtures.h"
#include "gzpeek_process.h"
#include "test_support.h"

namespace gzpeek::e2e {

using fixtures::readFile;
using fixtures::writeFile;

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

// Each case gets a folder of its own (scratchDir_) that holds gzpeek's working
// directory, workDir_, and the captured output files; it is removed afterwards.
template <typename Base>
class InCaseDirectory : public fixtures::InScratchDirectory<Base> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(driverOptions().gzpeek.empty()) << "pass --gzpeek=PATH";
    fixtures::InScratchDirectory<Base>::SetUp();
    workDir_ = this->scratchDir_ / "work";
    std::filesystem::create_directory(workDir_);
  }
  void TearDown() override {
    for (const auto& restore : restoreAfterCase_) {
      restore();
    }
    fixtures::InScratchDirectory<Base>::TearDown();
  }
  std::filesystem::path input() const {
    return workDir_ / "input.txt.gz";
  }

  // Makes file unreadable to this case's runs of gzpeek, adjusting run where that takes
  // running gzpeek differently; it is readable again after the case.
  void makeUnreadableToGzpeek(const std::filesystem::path& file, RunOptions& run) {
    restoreAfterCase_.push_back(makeUnreadable(file, this->scratchDir_, run));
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
  std::string shownFor(const std::string& fileBytes, const RunOptions& run = {}) {
    writeFile(input(), fileBytes);
    const RunResult result = runGzpeek(workDir_, run);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result;
    EXPECT_EQ(result.err, "");
    std::string shown;
    EXPECT_TRUE(dataPartOf(result.out, shown));
    return shown;
  }

  std::filesystem::path workDir_;

 private:
  std::vector<std::function<void()>> restoreAfterCase_;
};

}  // namespace gzpeek::e2e

#endif  // GZPEEK_TESTS_E2E_E2E_SUPPORT_H
