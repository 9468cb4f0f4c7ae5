// The expectations that every end-to-end case relies on, tried on a stand-in for
// gzpeek (stand_in.cpp) that is right, or wrong in one way: each must catch the fault
// it exists for, or every case that leans on it would pass blind.
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

struct StandInCase {
  std::string name;
  std::string fault;  // the stand-in's argument: right, or what it gets wrong
};

std::vector<StandInCase> standInCases() {
  return {
      {"LabelOffByASpace", "label-space"},        {"NoClosingQuote", "no-close"},
      {"OtherPlatformsNewline", "other-newline"}, {"OneByteTooMany", "extra-byte"},
      {"AByteOnStandardError", "stderr"},         {"StatusThree", "status"},
  };
}

class Expectations : public InCaseDirectory<::testing::TestWithParam<StandInCase>> {
 protected:
  void SetUp() override {
    InCaseDirectory::SetUp();
    if (driverOptions().standIn.empty()) {
      GTEST_SKIP() << "no --stand-in=PATH given";
    }
  }
  static RunOptions standIn(const std::string& fault) {
    RunOptions run;
    run.program = driverOptions().standIn;
    run.args = {fault};
    return run;
  }
};

// The failures that body reports, kept from the test's own result.
template <typename Body>
int failuresOf(Body body) {
  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    body();
  }
  return failures.size();
}

TEST_F(Expectations, PassTheRightLine) {
  EXPECT_EQ(failuresOf([&] { expectDataLine("abc", standIn("right")); }), 0);
  std::string shown;
  EXPECT_EQ(failuresOf([&] { shown = shownFor("", standIn("right")); }), 0);
  EXPECT_EQ(shown, "abc");
}

TEST_P(Expectations, CatchAWrongOne) {
  const std::string& fault = GetParam().fault;
  EXPECT_GE(failuresOf([&] { expectDataLine("abc", standIn(fault)); }), 1)
      << "expectDataLine passed a stand-in whose fault is " << fault;
  EXPECT_GE(failuresOf([&] { static_cast<void>(shownFor("", standIn(fault))); }), 1)
      << "shownFor passed a stand-in whose fault is " << fault;
}

INSTANTIATE_TEST_SUITE_P(StandIns, Expectations, ::testing::ValuesIn(standInCases()),
                         gzpeek::fixtures::CaseName());

}  // namespace
