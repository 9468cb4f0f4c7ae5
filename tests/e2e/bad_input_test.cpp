// Damaged input: every cut of a member, and a fixed sample of bit flips.
#include <cstdint>
#include <string>

#include "e2e_support.h"

namespace {

using namespace gzpeek::e2e;
namespace fx = gzpeek::fixtures;

class BadInput : public InCaseDirectory<::testing::Test> {};

TEST_F(BadInput, EveryTruncationShowsAPrefix) {
  const std::string data = "Cut anywhere, gzpeek shows what came before the cut.\n";
  const std::string member = fx::gzipMember(data);
  // Both ends count: cut 0 gives an empty file, and the last cut is the whole member.
  for (std::size_t cut = 0; cut <= member.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(member.size()));
    const std::string shown = shownFor(member.substr(0, cut));
    // An empty result passes here at every cut; one longer than data fails, because substr stops
    // at the end of data.
    ASSERT_EQ(shown, data.substr(0, shown.size()));
  }
  EXPECT_EQ(shownFor(member), data);
}

TEST_F(BadInput, SampledBitFlipsShowWhatZlibMakesOfThem) {
  // Longer than the 512 bytes gzpeek shows, so damage may also lie beyond the point where it stops
  // reading.
  const std::string data = fx::textOfLength(600);
  const std::string member = fx::gzipMember(data, 9);
  std::uint32_t state = 2026;  // the same sample on every run
  for (int sample = 0; sample < 96; ++sample) {
    fx::nextXorshift32(state);
    const std::size_t offset = state % member.size();
    const int bit = static_cast<int>((state >> 16) % 8);
    SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(offset));
    const std::string damaged = fx::withBitFlipped(member, offset, bit);

    bool complete = false;
    const std::string zlibOutput = fx::inflateWholeMember(damaged, &complete);
    const std::string shown = shownFor(damaged);
    ASSERT_LE(shown.size(), 512u);
    if (complete) {
      ASSERT_EQ(shown, zlibOutput.substr(0, 512));
    } else {
      // Fewer bytes than zlib's are accepted, even none, since gzpeek shows nothing once its
      // decoder reports an error. More bytes fail, as substr cannot reach past zlibOutput.
      ASSERT_EQ(shown, zlibOutput.substr(0, shown.size()));
    }
  }
}

}  // namespace
