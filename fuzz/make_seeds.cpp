// Writes the fuzzers' seed corpora, the same files on every run:
//
//   gzpeek_make_fuzz_seeds GUNZIP_STRING_DIR INFLATE_BUFFER_DIR
//
// Valid members with each header field and at every compression level, empty and long
// data, data of 511, 512 and 513 bytes, other wrappers, several members, and
// truncations and bit flips of a member. The inflate-buffer seeds carry the two
// leading bytes of output capacity that target reads first.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gzip_fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace fx = gzpeek::fixtures;

std::vector<std::string> seedInputs() {
  const std::string text = fx::textOfLength(600);
  const std::string member = fx::gzipMember(text);
  const std::string extra = fx::bytesOf(
      "XY\x04\x00"
      "data");
  std::vector<std::string> seeds = {
      fx::gzipMember(""),
      fx::gzipMember("abc"),
      fx::gzipMember(fx::bytesOf("quote\" newline\n crlf\r\n nul\0 ctrl-z\x1a ff\xff")),
      fx::gzipMember(fx::textOfLength(511)),
      fx::gzipMember(fx::textOfLength(512)),  // ends exactly where gunzipString's area does
      fx::gzipMember(fx::textOfLength(513)),
      fx::gzipMember(fx::textOfLength(20000)),
      fx::gzipMember(fx::incompressibleBytes(300)),
      fx::gzipMember(fx::incompressibleBytes(2000)),
      fx::gzipMemberWithHeader("abc", extra, "", "", false),
      fx::gzipMemberWithHeader("abc", "", "input.txt", "", false),
      fx::gzipMemberWithHeader("abc", "", "", "a comment", false),
      fx::gzipMemberWithHeader("abc", "", "", "", true),
      fx::gzipMemberWithHeader(text, extra, "name", "comment", true),
      fx::deflateWithZlib("abc", fx::kZlibWindowBits),
      fx::deflateWithZlib("abc", fx::kRawWindowBits),
      fx::gzipMember("first") + fx::gzipMember("second"),
      fx::gzipMember("abc") + "trailing garbage",
  };
  for (int level = 0; level <= 9; ++level) {
    seeds.push_back(fx::gzipMember(text, level));
  }
  for (std::size_t cut = 1; cut < member.size(); cut += 13) {
    seeds.push_back(member.substr(0, cut));
  }
  std::uint32_t state = 1952;  // fixed seed: the same corpus on every run
  for (int flip = 0; flip < 24; ++flip) {
    fx::nextXorshift32(state);
    seeds.push_back(
        fx::withBitFlipped(member, state % member.size(), static_cast<int>((state >> 16) % 8)));
  }
  return seeds;
}

void writeSeed(const fs::path& dir, std::size_t index, const std::string& bytes) {
  char name[32];
  static_cast<void>(std::snprintf(name, sizeof name, "seed-%03zu", index));  // fits: 32 bytes
  fx::writeFile(dir / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    static_cast<void>(
        std::fprintf(stderr, "usage: %s GUNZIP_STRING_DIR INFLATE_BUFFER_DIR\n", argv[0]));
    return 2;
  }
  const fs::path gunzipDir = argv[1];
  const fs::path inflateDir = argv[2];
  fs::create_directories(gunzipDir);
  fs::create_directories(inflateDir);

  const std::uint32_t capacities[] = {0, 1, 100, 511, 512, 513, 1099};
  const std::vector<std::string> seeds = seedInputs();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    writeSeed(gunzipDir, i, seeds[i]);
    const std::uint32_t capacity = capacities[i % std::size(capacities)];
    const std::string prefix{static_cast<char>(capacity & 0xFF), static_cast<char>(capacity >> 8)};
    writeSeed(inflateDir, i, prefix + seeds[i]);
  }
  std::printf("%zu seeds each in %s and %s\n", seeds.size(), argv[1], argv[2]);
  return 0;
}
