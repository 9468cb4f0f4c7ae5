#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gzip/gunzip.h"
#include "gzip_fixtures.h"
#include "test_support.h"

namespace {

using gzpeek::gunzipString;
using gzpeek::inflateGzipBuffer;
using gzpeek::kGunzipAreaSize;
namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

// Bytes that gunzipString must leave in place in front of whatever it appends.
constexpr const char* kEarlierBytes = "earlier|";

struct DecodeCase {
  std::string name;
  std::string compressed;
  bool succeeds;
  std::string appended;  // what follows kEarlierBytes afterwards
};

std::string firstBytes(const std::string& data, std::size_t count = kGunzipAreaSize) {
  return data.substr(0, count);
}

std::vector<DecodeCase> acceptedInputs() {
  const std::string special = fx::bytesOf("quote\" newline\n crlf\r\n nul\0 ctrl-z\x1a ff\xff end");
  const std::string extraField(
      "XY\x04\x00"
      "data",
      8);  // subfield "XY", 4 bytes long
  const std::string text511 = fx::textOfLength(511);
  const std::string text512 = fx::textOfLength(512);
  const std::string text513 = fx::textOfLength(513);
  const std::string longText = fx::textOfLength(100000);
  const std::string noise64k = fx::incompressibleBytes(std::size_t{64} * 1024);
  // Level 0 stores: a 10-byte header, a 5-byte block header and an 8-byte trailer, so
  // 489 data bytes make a 512-byte file and 490 bytes a 513-byte one.
  const std::string noise489 = fx::incompressibleBytes(489, 7);
  const std::string noise490 = fx::incompressibleBytes(490, 7);
  const std::string stored300 = fx::incompressibleBytes(300, 3);
  const std::string stored300Member = fx::gzipMember(stored300, 0);
  const std::string abcMember = fx::gzipMember("abc");
  const std::string longMember = fx::gzipMember(fx::textOfLength(2000));
  const std::string longMemberBadCrc =
      fx::withBitFlipped(longMember, longMember.size() - fx::kGzipTrailerSize);
  const std::string member512 = fx::gzipMember(text512);
  const std::string member512BadCrc =
      fx::withBitFlipped(member512, member512.size() - fx::kGzipTrailerSize);

  return {
      {"EmptyInput", "", true, ""},
      {"EmptyMember", fx::gzipMember(""), true, ""},
      {"ThreeLetters", abcMember, true, "abc"},
      {"QuotesNewlinesAndControlBytesStayRaw", fx::gzipMember(special), true, special},
      {"Decoded511Bytes", fx::gzipMember(text511), true, text511},
      {"Decoded512Bytes", fx::gzipMember(text512), true, text512},
      {"Decoded513BytesShowsFirst512", fx::gzipMember(text513), true, firstBytes(text513)},
      {"LongTextShowsFirst512", fx::gzipMember(longText), true, firstBytes(longText)},
      {"CompressedFarOver512ShowsFirst512", fx::gzipMember(noise64k), true, firstBytes(noise64k)},
      {"CompressedExactly512Bytes", fx::gzipMember(noise489, 0), true, noise489},
      {"Compressed513Bytes", fx::gzipMember(noise490, 0), true, noise490},
      {"ExtraField", fx::gzipMemberWithHeader("abc", extraField, "", "", false), true, "abc"},
      {"FileName", fx::gzipMemberWithHeader("abc", "", "input.txt", "", false), true, "abc"},
      {"Comment", fx::gzipMemberWithHeader("abc", "", "", "a comment", false), true, "abc"},
      {"HeaderCrc", fx::gzipMemberWithHeader("abc", "", "", "", true), true, "abc"},
      {"AllHeaderFields", fx::gzipMemberWithHeader("abc", extraField, "n", "c", true), true, "abc"},
      {"SecondMemberIsIgnored", abcMember + fx::gzipMember("second"), true, "abc"},
      {"TrailingGarbageIsIgnored", abcMember + "trailing garbage", true, "abc"},
      {"BadCrcBeyondFirst512BytesGoesUnnoticed", longMemberBadCrc, true,
       firstBytes(fx::textOfLength(2000))},
      // The 512th byte fills the area, and decoding stops before the trailer.
      {"BadCrcAfterExactly512BytesGoesUnnoticed", member512BadCrc, true, text512},
      {"MissingTrailerIsNotChecked", abcMember.substr(0, abcMember.size() - 8), true, "abc"},
      // Stored data comes out one byte per byte read: the cut shows exactly 100 bytes.
      {"TruncatedStoredMemberShowsBytesBeforeCut",
       stored300Member.substr(0, fx::kGzipHeaderSize + 5 + 100), true, firstBytes(stored300, 100)},
      {"SingleByte", "\x1f", true, ""},
      {"HeaderCutShort", abcMember.substr(0, 6), true, ""},
  };
}

std::vector<DecodeCase> rejectedInputs() {
  const std::string abcMember = fx::gzipMember("abc");
  const std::string abcWithHeaderCrc = fx::gzipMemberWithHeader("abc", "", "", "", true);
  std::string wrongMethod = abcMember;
  wrongMethod[2] = 7;  // CM: only 8 (deflate) is defined
  std::string reservedBlockType = abcMember;
  reservedBlockType[fx::kGzipHeaderSize] |= 0x06;  // BTYPE 11 is reserved
  std::string reservedFlags = abcMember;
  reservedFlags[3] = static_cast<char>(0xE0);  // FLG bits 5 to 7 must be zero
  // One byte short of the area: zlib reaches the trailer and checks it.
  const std::string member511 = fx::gzipMember(fx::textOfLength(511));
  const std::string member511BadCrc =
      fx::withBitFlipped(member511, member511.size() - fx::kGzipTrailerSize);

  return {
      {"NotGzip", "hello, world\n", false, ""},
      {"ZlibWrapped", fx::deflateWithZlib("abc", fx::kZlibWindowBits), false, ""},
      {"RawDeflate", fx::deflateWithZlib("abc", fx::kRawWindowBits), false, ""},
      {"WrongCompressionMethod", wrongMethod, false, ""},
      {"ReservedFlagBits", reservedFlags, false, ""},
      {"ReservedBlockType", reservedBlockType, false, ""},
      {"BadCrc", fx::withBitFlipped(abcMember, abcMember.size() - 8), false, ""},
      {"BadCrcAfter511Bytes", member511BadCrc, false, ""},
      {"BadLength", fx::withBitFlipped(abcMember, abcMember.size() - 4), false, ""},
      {"BadHeaderCrc", fx::withBitFlipped(abcWithHeaderCrc, fx::kGzipHeaderSize), false, ""},
  };
}

class GzipDecoder : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(GzipDecoder, AppendsDecodedBytesAfterEarlierContents) {
  const DecodeCase& c = GetParam();
  std::string decoded = kEarlierBytes;
  EXPECT_EQ(gunzipString(c.compressed, decoded), c.succeeds);
  EXPECT_EQ(decoded, kEarlierBytes + c.appended);
}

INSTANTIATE_TEST_SUITE_P(Accepted, GzipDecoder, ::testing::ValuesIn(acceptedInputs()),
                         fx::CaseName());
INSTANTIATE_TEST_SUITE_P(Rejected, GzipDecoder, ::testing::ValuesIn(rejectedInputs()),
                         fx::CaseName());

TEST(GzipDecoderFixtures, StoredMembersHaveTheBoundarySizes) {
  EXPECT_EQ(fx::gzipMember(fx::incompressibleBytes(489, 7), 0).size(), 512u);
  EXPECT_EQ(fx::gzipMember(fx::incompressibleBytes(490, 7), 0).size(), 513u);
  EXPECT_GT(fx::gzipMember(fx::incompressibleBytes(std::size_t{64} * 1024)).size(), 60000u);
}

TEST(GzipDecoderTruncation, EveryCutShowsAGrowingPrefix) {
  const std::string data = fx::textOfLength(700);
  for (int level : {0, 1, 6, 9}) {
    const std::string member = fx::gzipMember(data, level);
    std::size_t previous = 0;
    for (std::size_t cut = 0; cut < member.size(); ++cut) {
      SCOPED_TRACE("level " + std::to_string(level) + ", cut at " + std::to_string(cut));
      std::string decoded;
      ASSERT_TRUE(gunzipString(member.substr(0, cut), decoded));
      ASSERT_LE(decoded.size(), kGunzipAreaSize);
      ASSERT_EQ(decoded, data.substr(0, decoded.size()));
      ASSERT_GE(decoded.size(), previous);
      previous = decoded.size();
    }
    EXPECT_EQ(previous, kGunzipAreaSize) << "level " << level;
  }
}

TEST(GzipDecoderTruncation, EveryCompressionLevelShowsTheSameFirstBytes) {
  const std::string data = fx::textOfLength(5000);
  for (int level = 0; level <= 9; ++level) {
    std::string decoded;
    EXPECT_TRUE(gunzipString(fx::gzipMember(data, level), decoded)) << "level " << level;
    EXPECT_EQ(decoded, firstBytes(data)) << "level " << level;
  }
}

// Output area with guard bytes on both sides, to catch a write out of bounds.
constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardSize = 16;

TEST(GzipBufferInflater, WritesAtMostTheCapacity) {
  const std::string data = fx::textOfLength(1000);
  const std::string member = fx::gzipMember(data);
  const auto* input = reinterpret_cast<const unsigned char*>(member.data());
  for (std::uint32_t capacity : {0u, 1u, 2u, 100u, 511u, 512u, 999u, 1000u, 1001u, 4096u}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    std::vector<unsigned char> area(capacity + 2 * kGuardSize, kGuard);
    std::uint32_t produced = 0xDEADBEEF;
    ASSERT_TRUE(inflateGzipBuffer(input, static_cast<std::uint32_t>(member.size()),
                                  area.data() + kGuardSize, capacity, produced));
    const std::size_t expected = std::min<std::size_t>(capacity, data.size());
    ASSERT_EQ(produced, expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + kGuardSize), expected),
              data.substr(0, expected));
    for (std::size_t i = 0; i < kGuardSize; ++i) {
      EXPECT_EQ(area[i], kGuard) << "before the area, at " << i;
      EXPECT_EQ(area[kGuardSize + capacity + i], kGuard) << "after the area, at " << i;
    }
    for (std::size_t i = kGuardSize + expected; i < kGuardSize + capacity; ++i) {
      ASSERT_EQ(area[i], kGuard) << "unproduced byte written at " << i - kGuardSize;
    }
  }
}

TEST(GzipBufferInflater, ReadsNoFurtherThanInputLength) {
  // The trailer of this member is broken: only a call that reads it can fail.
  const std::string good = fx::gzipMember("abc");
  const std::string member = fx::withBitFlipped(good, good.size() - fx::kGzipTrailerSize);
  const auto* input = reinterpret_cast<const unsigned char*>(member.data());
  const auto length = static_cast<std::uint32_t>(member.size());
  unsigned char output[16];
  std::uint32_t produced = 0;
  EXPECT_FALSE(inflateGzipBuffer(input, length, output, sizeof output, produced));
  EXPECT_TRUE(inflateGzipBuffer(input, length - std::uint32_t{fx::kGzipTrailerSize}, output,
                                sizeof output, produced));
  EXPECT_TRUE(inflateGzipBuffer(input, 0, output, sizeof output, produced));
  EXPECT_EQ(produced, 0u);
}

TEST(GzipBufferInflater, ZeroCapacityNeverCallsInflate) {
  // Not gzip at all: any inflate call would report an error.
  const unsigned char garbage[] = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  unsigned char output[1] = {kGuard};
  std::uint32_t produced = 0xDEADBEEF;
  EXPECT_TRUE(inflateGzipBuffer(garbage, sizeof garbage, output, 0, produced));
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(output[0], kGuard);
  EXPECT_FALSE(inflateGzipBuffer(garbage, sizeof garbage, output, sizeof output, produced));
}

TEST(GzipBufferInflater, UsesTheWhole32KiBWindow) {
  // 20,000 bytes that deflate cannot shrink, twice: the second copy is made of matches
  // that reach 20,000 bytes back, past a 16 KiB window.
  const std::string half = fx::incompressibleBytes(20000, 5);
  const std::string data = half + half;
  const std::string member = fx::gzipMember(data, 9);
  ASSERT_LT(member.size(), 25000u) << "the second copy was not made of matches";
  std::vector<unsigned char> output(data.size());
  std::uint32_t produced = 0;
  ASSERT_TRUE(inflateGzipBuffer(reinterpret_cast<const unsigned char*>(member.data()),
                                static_cast<std::uint32_t>(member.size()), output.data(),
                                static_cast<std::uint32_t>(output.size()), produced));
  ASSERT_EQ(produced, data.size());
  EXPECT_TRUE(std::equal(output.begin(), output.end(), data.begin(), [](unsigned char a, char b) {
    return a == static_cast<unsigned char>(b);
  }));
}

TEST(GzipBufferInflater, NullAreasFailEvenWhenNothingIsToBeMoved) {
  // With zero lengths zlib would never look at the areas: only the null check sees them.
  unsigned char input[1] = {0x1f};
  unsigned char output[1];
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  struct NullCase {
    const char* name;
    const unsigned char* input;
    unsigned char* output;
  };
  for (const NullCase& c : {NullCase{"input", nullptr, output}, NullCase{"output", input, nullptr},
                            NullCase{"both", nullptr, nullptr}}) {
    SCOPED_TRACE(std::string("null ") + c.name);
    std::uint32_t produced = kUntouched;
    EXPECT_FALSE(inflateGzipBuffer(c.input, 0, c.output, 0, produced));
    EXPECT_EQ(produced, kUntouched);
  }
}

TEST(GzipBufferInflater, FailureLeavesProducedCountUnwritten) {
  const std::string member = fx::gzipMember("abc");
  const auto* input = reinterpret_cast<const unsigned char*>(member.data());
  const unsigned char notGzip[] = {'h', 'e', 'l', 'l', 'o'};
  unsigned char output[16];
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;

  std::uint32_t produced = kUntouched;
  EXPECT_FALSE(inflateGzipBuffer(nullptr, 23, output, sizeof output, produced));
  EXPECT_EQ(produced, kUntouched);
  EXPECT_FALSE(inflateGzipBuffer(input, 23, nullptr, sizeof output, produced));
  EXPECT_EQ(produced, kUntouched);
  EXPECT_FALSE(inflateGzipBuffer(notGzip, sizeof notGzip, output, sizeof output, produced));
  EXPECT_EQ(produced, kUntouched);
}

}  // namespace
