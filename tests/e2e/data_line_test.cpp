// The data line for every kind of input file, and the command line gzpeek ignores.
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

struct LineCase {
  std::string name;
  std::optional<std::string> inputFile;  // no file at all when empty
  std::string shown;                     // the data part of the line
};

// The member with FLG (byte 3) bits added.
std::string withFlagBits(std::string member, int bits) {
  member[3] = static_cast<char>(member[3] | bits);
  return member;
}

std::string first512(const std::string& data) {
  return data.substr(0, 512);
}

std::vector<LineCase> lineCases() {
  const std::string special = fx::bytesOf("\"quoted\"\nline 2\r\nnul \0 ctrl-z \x1a ff \xff end\n");
  const std::string abc = fx::gzipMember("abc");
  const std::string long2000 = fx::textOfLength(2000);
  const std::string longMember = fx::gzipMember(long2000);
  const std::string noise = fx::incompressibleBytes(std::size_t{64} * 1024);
  const std::string stored300 = fx::incompressibleBytes(300, 3);
  const std::string extraField = fx::bytesOf(
      "XY\x04\x00"
      "data");
  // Stored blocks copy the data as it is: the compressed file holds these bytes raw,
  // so reading it in text mode would fold the CR LF and stop at the 0x1A.
  const std::string rawInFile = fx::bytesOf("crlf\r\n ctrl-z\x1a ff\xff nul\0 cr\r end");

  const std::string withHeaderCrc = fx::gzipMemberWithHeader("abc", "", "", "", true);
  // XLEN (bytes 10 and 11) claims 65535 bytes of extra field; the file has far fewer.
  std::string extraPastEnd = fx::gzipMemberWithHeader("abc", extraField, "", "", false);
  extraPastEnd[10] = extraPastEnd[11] = '\xff';
  // Every zero byte after the fixed header, the name's terminator first, becomes a
  // letter: the name runs to the end of the file.
  std::string nameWithoutEnd = fx::gzipMemberWithHeader("abc", "", "name", "", false);
  for (std::size_t i = fx::kGzipHeaderSize; i < nameWithoutEnd.size(); ++i) {
    if (nameWithoutEnd[i] == '\0') {
      nameWithoutEnd[i] = 'z';
    }
  }

  std::vector<LineCase> cases = {
      {"NoInputFile", std::nullopt, ""},
      {"EmptyFile", "", ""},
      {"ThreeLetters", abc, "abc"},
      {"EmptyMember", fx::gzipMember(""), ""},
      {"QuotesNewlinesAndControlBytesGoOutRaw", fx::gzipMember(special), special},
      {"CompressedFileHoldsCrLfAndCtrlZ", fx::gzipMember(rawInFile, 0), rawInFile},
      {"IncompressibleFileFarOver512Bytes", fx::gzipMember(noise), first512(noise)},
      {"TruncatedStreamShowsBytesBeforeCut",
       fx::gzipMember(stored300, 0).substr(0, fx::kGzipHeaderSize + 5 + 100),
       stored300.substr(0, 100)},
      {"NotGzip", "plain text, not gzip\n", ""},
      {"ZlibWrapped", fx::deflateWithZlib("abc", fx::kZlibWindowBits), ""},
      {"RawDeflate", fx::deflateWithZlib("abc", fx::kRawWindowBits), ""},
      {"BadCrc", fx::withBitFlipped(abc, abc.size() - 8), ""},
      {"BadLength", fx::withBitFlipped(abc, abc.size() - 4), ""},
      {"BadCrcBeyondFirst512Bytes", fx::withBitFlipped(longMember, longMember.size() - 8),
       first512(long2000)},
      {"ExtraField", fx::gzipMemberWithHeader("abc", extraField, "", "", false), "abc"},
      {"FileName", fx::gzipMemberWithHeader("abc", "", "input.txt", "", false), "abc"},
      {"Comment", fx::gzipMemberWithHeader("abc", "", "", "made by a test", false), "abc"},
      {"HeaderCrc", fx::gzipMemberWithHeader("abc", "", "", "", true), "abc"},
      {"SecondMemberIsIgnored", abc + fx::gzipMember("second"), "abc"},
      {"ReservedFlagBit5", withFlagBits(abc, 0x20), ""},
      {"ReservedFlagBit6", withFlagBits(abc, 0x40), ""},
      {"ReservedFlagBit7", withFlagBits(abc, 0x80), ""},
      {"WrongHeaderCrc", fx::withBitFlipped(withHeaderCrc, fx::kGzipHeaderSize + 1), ""},
      {"ExtraFieldLengthRunsPastEnd", extraPastEnd, ""},
      {"FileNameWithoutTerminator", nameWithoutEnd, ""},
      {"MegabytesLongFileName",
       fx::gzipMemberWithHeader("behind a long name", "", std::string(3 << 20, 'n'), "", false),
       "behind a long name"},
      {"TrailingGarbageIsIgnored", abc + fx::bytesOf("\0\0garbage"), "abc"},
  };
  for (std::size_t length : {511u, 512u, 513u, 100000u}) {
    const std::string text = fx::textOfLength(length);
    cases.push_back(
        {"Decoded" + std::to_string(length) + "Bytes", fx::gzipMember(text), first512(text)});
  }
  return cases;
}

class DataLine : public InCaseDirectory<::testing::TestWithParam<LineCase>> {};

TEST_P(DataLine, ShowsDecodedBytesWithStatusZero) {
  const LineCase& c = GetParam();
  if (c.inputFile) {
    writeFile(input(), *c.inputFile);
  }
  expectDataLine(c.shown);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DataLine, ::testing::ValuesIn(lineCases()), fx::CaseName());

class CommandLine : public InCaseDirectory<::testing::Test> {};

TEST_F(CommandLine, ArgumentsAreIgnored) {
  writeFile(input(), fx::gzipMember("abc"));
  writeFile(workDir_ / "other.gz", fx::gzipMember("other"));
  RunOptions run;
  run.args = {"--help", "-v", "other.gz", ""};
  expectDataLine("abc", run);
}

}  // namespace
