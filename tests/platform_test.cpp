// The programs run on the machine their build claims: a big-endian claim that runs
// little-endian code would leave the byte-order checks of the suite unproven.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(Platform, WordsLieInMemoryInTheClaimedByteOrder) {
  const std::uint32_t word = 0x01020304;
  unsigned char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  const std::string claimed = GZPEEK_EXPECTED_BYTE_ORDER;
  const unsigned char big[] = {1, 2, 3, 4};
  const unsigned char little[] = {4, 3, 2, 1};
  ASSERT_TRUE(claimed == "big" || claimed == "little") << claimed;
  EXPECT_EQ(std::memcmp(bytes, claimed == "big" ? big : little, sizeof word), 0)
      << "bytes in memory: " << int{bytes[0]} << " " << int{bytes[1]} << " " << int{bytes[2]} << " "
      << int{bytes[3]} << "; claimed " << claimed << "-endian";
}

}  // namespace
