/*
 * Pins down what gunzipString and inflateGzipBuffer promise their callers. A table of cases runs
 * through the string function, whose output must follow the bytes already there. The truncation
 * tests hold it to the rule that a cut member still succeeds, showing at most 512 bytes. The
 * buffer tests cover capacity, input length and null pointers, and a count that is written on
 * success but left alone on failure.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder_cases.h"
#include "gzip/gunzip.h"
#include "gzip_fixtures.h"
#include "test_support.h"

namespace {

using gzpeek::gunzipString;
using gzpeek::inflateGzipBuffer;
namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

// Bytes that gunzipString must leave in place in front of whatever it appends.
constexpr const char* kEarlierBytes = "earlier|";

class GzipDecoder : public ::testing::TestWithParam<fx::DecoderCase> {};

TEST_P(GzipDecoder, AppendsDecodedBytesAfterEarlierContents) {
  const fx::DecoderCase& c = GetParam();
  std::string decoded = kEarlierBytes;
  EXPECT_EQ(gunzipString(c.file, decoded), c.accepted);
  // Checked for rejected inputs too: whatever the return value, the earlier bytes stay and c.shown
  // follows them.
  EXPECT_EQ(decoded, kEarlierBytes + c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, GzipDecoder, ::testing::ValuesIn(fx::decoderCases()),
                         fx::CaseName());

TEST(GzipDecoderFixtures, StoredMembersHaveTheBoundarySizes) {
  // Level 0 stores the data as it is: 10 bytes of gzip header, 5 of stored-block header, 489 of
  // data and 8 of trailer make 512. One more data byte gives 513, just past the boundary.
  EXPECT_EQ(fx::gzipMember(fx::incompressibleBytes(489, 7), 0).size(), 512u);
  EXPECT_EQ(fx::gzipMember(fx::incompressibleBytes(490, 7), 0).size(), 513u);
  EXPECT_GT(fx::gzipMember(fx::incompressibleBytes(std::size_t{64} * 1024)).size(), 60000u);
}

TEST(GzipDecoderTruncation, EveryCutShowsAGrowingPrefix) {
  const std::string data = fx::textOfLength(700);
  for (int level : {0, 1, 6, 9}) {
    const std::string member = fx::gzipMember(data, level);
    std::size_t previous = 0;
    // The loop stops before the whole member, so every input lacks at least one trailer byte. Cut
    // 0 is the empty string, which must succeed too.
    for (std::size_t cut = 0; cut < member.size(); ++cut) {
      SCOPED_TRACE("level " + std::to_string(level) + ", cut at " + std::to_string(cut));
      std::string decoded;
      ASSERT_TRUE(gunzipString(member.substr(0, cut), decoded));
      ASSERT_LE(decoded.size(), 512u);
      ASSERT_EQ(decoded, data.substr(0, decoded.size()));
      // Equal sizes are fine, since a cut inside the header or trailer adds no output.
      ASSERT_GE(decoded.size(), previous);
      previous = decoded.size();
    }
    // The last cut drops only one trailer byte, so all 700 data bytes are decodable and just the
    // cap limits the result.
    EXPECT_EQ(previous, 512u) << "level " << level;
  }
}

TEST(GzipDecoderTruncation, EveryCompressionLevelShowsTheSameFirstBytes) {
  const std::string data = fx::textOfLength(5000);
  for (int level = 0; level <= 9; ++level) {
    std::string decoded;
    EXPECT_TRUE(gunzipString(fx::gzipMember(data, level), decoded)) << "level " << level;
    EXPECT_EQ(decoded, data.substr(0, 512)) << "level " << level;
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
    // The output area starts at index 16, between the guards. Capacity 100 gives 132 bytes, with
    // guards at 0 to 15 and 116 to 131.
    std::vector<unsigned char> area(capacity + 2 * kGuardSize, kGuard);
    std::uint32_t produced = 0xDEADBEEF;
    ASSERT_TRUE(inflateGzipBuffer(input, static_cast<std::uint32_t>(member.size()),
                                  area.data() + kGuardSize, capacity, produced));
    // A full buffer is success, not an error: capacity 999 yields 999 bytes, and 1001 yields the
    // 1000 that exist.
    const std::size_t expected = std::min<std::size_t>(capacity, data.size());
    ASSERT_EQ(produced, expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + kGuardSize), expected),
              data.substr(0, expected));
    for (std::size_t i = 0; i < kGuardSize; ++i) {
      EXPECT_EQ(area[i], kGuard) << "before the area, at " << i;
      EXPECT_EQ(area[kGuardSize + capacity + i], kGuard) << "after the area, at " << i;
    }
    // Room past the decoded data must stay untouched. Capacity 1001 checks the single byte at
    // index 1016; up to 1000 the loop has nothing to check.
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
  // Without its last 8 bytes the member is merely cut short, which counts as success. The broken
  // CRC lies just past the given length, so reading on into it would fail.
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
  // The same bytes are rejected once there is room for output, so the success above comes from the
  // zero capacity alone.
  EXPECT_FALSE(inflateGzipBuffer(garbage, sizeof garbage, output, sizeof output, produced));
}

TEST(GzipBufferInflater, UsesTheWhole32KiBWindow) {
  // 20,000 bytes that deflate cannot shrink, twice: the second copy is made of matches
  // that reach 20,000 bytes back, past a 16 KiB window.
  const std::string half = fx::incompressibleBytes(20000, 5);
  const std::string data = half + half;
  const std::string member = fx::gzipMember(data, 9);
  // The first copy takes about 20,000 bytes. Without matches the second would cost as much again,
  // and the test would prove nothing about the window.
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
    // Zero input or zero capacity succeeds with valid pointers in the tests above, so only the
    // null pointers can cause this failure.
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
  // Here the pointers are valid and the data is at fault, yet the count must still stay unwritten.
  EXPECT_FALSE(inflateGzipBuffer(notGzip, sizeof notGzip, output, sizeof output, produced));
  EXPECT_EQ(produced, kUntouched);
}

}  // namespace
