// zlib's initialisation failing, through a seam of this test program's own: its link
// wraps inflateInit2_ (GNU ld's --wrap), so the decoder's call reaches
// __wrap_inflateInit2_ below, which fails when a case asks it to and otherwise hands
// the call on to zlib. The decoder and its link are the ones gzpeek ships.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "gzip/gunzip.h"
#include "gzip_fixtures.h"
#include "test_support.h"

namespace {

// What the stand-in returns (Z_OK: hand the call on to zlib), and how often it ran.
struct InitSeam {
  int forcedResult = Z_OK;
  int calls = 0;
};

InitSeam& initSeam() {
  static InitSeam seam;
  return seam;
}

}  // namespace

// The names are the linker's: --wrap=inflateInit2_ resolves the decoder's
// inflateInit2_ to __wrap_inflateInit2_, and __real_inflateInit2_ to zlib's.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" int __real_inflateInit2_(z_streamp stream, int windowBits, const char* version,
                                    int streamSize);
extern "C" int __wrap_inflateInit2_(z_streamp stream, int windowBits, const char* version,
                                    int streamSize) {
  InitSeam& seam = initSeam();
  ++seam.calls;
  if (seam.forcedResult != Z_OK) {
    return seam.forcedResult;
  }
  return __real_inflateInit2_(stream, windowBits, version, streamSize);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)

namespace {

namespace fx = gzpeek::fixtures;
// GoogleTest's printer finds it by argument-dependent lookup, which clang-tidy does not see.
using gzpeek::fixtures::operator<<;  // NOLINT(misc-unused-using-decls)

struct InitFailure {
  const char* name;
  int result;
};

class GzipDecoderInitFailure : public ::testing::TestWithParam<InitFailure> {
 protected:
  void SetUp() override {
    initSeam() = InitSeam{GetParam().result, 0};
  }
  void TearDown() override {
    initSeam() = InitSeam{};
  }

  // A good member: only the failed initialisation can make decoding fail.
  const std::string member = fx::gzipMember("abc");
};

TEST_P(GzipDecoderInitFailure, BufferInflaterFailsWithProducedCountUnwritten) {
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  unsigned char output[16];
  std::uint32_t produced = kUntouched;
  EXPECT_FALSE(gzpeek::inflateGzipBuffer(reinterpret_cast<const unsigned char*>(member.data()),
                                         static_cast<std::uint32_t>(member.size()), output,
                                         sizeof output, produced));
  EXPECT_EQ(produced, kUntouched);
  EXPECT_EQ(initSeam().calls, 1);
}

TEST_P(GzipDecoderInitFailure, StringDecoderFailsAndAppendsNothing) {
  std::string decoded = "earlier|";
  EXPECT_FALSE(gzpeek::gunzipString(member, decoded));
  EXPECT_EQ(decoded, "earlier|");
  EXPECT_EQ(initSeam().calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Zlib, GzipDecoderInitFailure,
                         ::testing::Values(InitFailure{"OutOfMemory", Z_MEM_ERROR},
                                           InitFailure{"VersionMismatch", Z_VERSION_ERROR}),
                         fx::CaseName());

TEST(GzipDecoderInitSeam, HandsTheCallOnToZlibWhenNoFailureIsAsked) {
  initSeam() = InitSeam{};
  std::string decoded;
  EXPECT_TRUE(gzpeek::gunzipString(fx::gzipMember("abc"), decoded));
  EXPECT_EQ(decoded, "abc");
  EXPECT_EQ(initSeam().calls, 1);
}

}  // namespace
