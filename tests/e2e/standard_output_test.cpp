// A standard output that cannot take the line: said on standard error, with status 1.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

struct OutputCase {
  std::string name;
  Output output;
  int cause;  // the failing write's errno
};

class UnwritableOutput : public InCaseDirectory<::testing::TestWithParam<OutputCase>> {};

TEST_P(UnwritableOutput, SaysSoOnStderrWithStatusOne) {
  if (const auto why = outputUnavailable(GetParam().output)) {
    GTEST_SKIP() << *why;
  }
  writeFile(input(), fx::gzipMember("abc"));
  RunOptions run;
  run.output = GetParam().output;
  const RunResult result = runGzpeek(workDir_, run);
  EXPECT_TRUE(result.exited && result.exitCode == 1) << result;
  EXPECT_EQ(result.out, "");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the driver runs its cases on one thread
  const std::string cause = std::strerror(GetParam().cause);
  EXPECT_TRUE(
      sameBytes(result.err, asWritten("gzpeek: cannot write to standard output: " + cause + "\n")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(OutputCase{"FullDevice", Output::FullDevice, ENOSPC},
                      OutputCase{"Closed", Output::Closed, EBADF},
                      OutputCase{"PipeWithoutReader", Output::BrokenPipe, pipeWithoutReaderErrno()},
                      // Line-buffered: the line has gone out, and failed, at its newline,
                      // so only the stream's error flag still knows.
                      OutputCase{"HungUpTerminal", Output::HungUpTerminal, EIO}),
    fx::CaseName());

class StandardOutput : public InCaseDirectory<::testing::Test> {};

TEST_F(StandardOutput, PipeWithoutReaderEndsBySigpipeAsUsual) {
  if (const auto why = outputUnavailable(Output::BrokenPipeDefaultSignal)) {
    GTEST_SKIP() << *why;
  }
  writeFile(input(), fx::gzipMember("abc"));
  RunOptions run;
  run.output = Output::BrokenPipeDefaultSignal;
  const RunResult result = runGzpeek(workDir_, run);
#ifdef SIGPIPE
  EXPECT_TRUE(!result.exited && result.signal == SIGPIPE) << result;
#endif
  EXPECT_EQ(result.err, "");
}

}  // namespace
