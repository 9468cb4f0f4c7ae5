// gunzipString on arbitrary bytes: at most 512 bytes appended after what decoded held,
// nothing changed on failure, and both the result and the bytes appended agree with
// zlib's own reading of the input (fuzz_support.h says which outcomes each allows).
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gzip/gunzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes live on the heap (never in the string's own small buffer), and all
  // past the input, the terminator included, is poisoned: a read one byte too far
  // is reported.
  std::string compressed;
  compressed.reserve(std::max<std::size_t>(size, 32));
  compressed.assign(reinterpret_cast<const char*>(data), size);
  char* const past = compressed.data() + size;
  const std::size_t spare = compressed.capacity() + 1 - size;
  ASAN_POISON_MEMORY_REGION(past, spare);

  const std::string earlier = "earlier bytes";
  std::string decoded = earlier;
  const bool ok = gzpeek::gunzipString(compressed, decoded);
  ASAN_UNPOISON_MEMORY_REGION(past, spare);

  if (decoded.compare(0, earlier.size(), earlier) != 0) {
    gzpeek::fuzz::fail("earlier bytes of decoded changed");
  }
  const std::string appended = decoded.substr(earlier.size());
  if (!ok && !appended.empty()) {
    gzpeek::fuzz::fail("bytes appended on failure");
  }
  // The judge's own count, not the decoder's: a decoder that took more would pass.
  constexpr std::uint32_t kShownAtMost = 512;
  if (appended.size() > kShownAtMost) {
    gzpeek::fuzz::fail("more than 512 bytes appended");
  }
  gzpeek::fuzz::checkAgainstZlib(data, size, kShownAtMost, ok, appended);
  return 0;
}
