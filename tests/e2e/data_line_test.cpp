// The data line for every decoder case, for the cases that only a process has (no file,
// a file that text mode would change), and the command line gzpeek ignores.
#include <optional>
#include <string>
#include <vector>

#include "decoder_cases.h"
#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

class DataLine : public InCaseDirectory<::testing::TestWithParam<fx::DecoderCase>> {};

TEST_P(DataLine, ShowsDecodedBytesWithStatusZero) {
  const fx::DecoderCase& c = GetParam();
  writeFile(input(), c.file);
  expectDataLine(c.shown);
}

INSTANTIATE_TEST_SUITE_P(DecoderCases, DataLine, ::testing::ValuesIn(fx::decoderCases()),
                         fx::CaseName());

struct ProcessCase {
  std::string name;
  std::optional<std::string> inputFile;  // no file at all when empty
  std::string shown;                     // the data part of the line
};

std::vector<ProcessCase> processCases() {
  // Stored blocks copy the data as it is: the compressed file holds these bytes raw,
  // so reading it in text mode would fold the CR LF and stop at the 0x1A.
  const std::string rawInFile = fx::bytesOf("crlf\r\n ctrl-z\x1a ff\xff nul\0 cr\r end");
  return {
      {"NoInputFile", std::nullopt, ""},
      {"CompressedFileHoldsCrLfAndCtrlZ", fx::gzipMember(rawInFile, 0), rawInFile},
  };
}

class ProcessLine : public InCaseDirectory<::testing::TestWithParam<ProcessCase>> {};

TEST_P(ProcessLine, ShowsDecodedBytesWithStatusZero) {
  const ProcessCase& c = GetParam();
  if (c.inputFile) {
    writeFile(input(), *c.inputFile);
  }
  expectDataLine(c.shown);
}

INSTANTIATE_TEST_SUITE_P(Process, ProcessLine, ::testing::ValuesIn(processCases()), fx::CaseName());

class CommandLine : public InCaseDirectory<::testing::Test> {};

TEST_F(CommandLine, ArgumentsAreIgnored) {
  writeFile(input(), fx::gzipMember("abc"));
  writeFile(workDir_ / "other.gz", fx::gzipMember("other"));
  RunOptions run;
  run.args = {"--help", "-v", "other.gz", ""};
  expectDataLine("abc", run);
}

}  // namespace
