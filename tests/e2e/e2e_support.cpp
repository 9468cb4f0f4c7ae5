/*
 * Builds the line gzpeek is expected to print, takes a printed line apart again, and compares byte
 * strings with a readable report. expectedLine and dataPartOf share the same two frame constants
 * and pass them through asWritten, so both follow the platform's newline form. Escaping serves
 * failure messages alone; comparisons work on the raw bytes.
 */
#include "e2e_support.h"

#include <algorithm>

namespace gzpeek::e2e {

namespace {

// What frames the decoded bytes in the data line.
constexpr const char* kLineLabel = "Data: \"";
constexpr const char* kLineClose = "\"\n";

// Bytes as C escapes, printable ASCII as it is.
std::string escaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    // Where char is signed, 0xff would be -1 and index before kDigits; as 255 it gives \xff.
    const auto value = static_cast<unsigned char>(byte);
    if (value == '\\' || value == '"') {
      text += '\\';
      text += byte;
    } else if (value >= 0x20 && value < 0x7f) {
      text += byte;
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      text += "\\x";
      text += kDigits[value >> 4];
      text += kDigits[value & 0xf];
    }
  }
  return text;
}

}  // namespace

std::string asWritten(const std::string& text) {
  if (!kTextModeNewlines) {
    return text;
  }
  std::string translated;
  for (const char byte : text) {
    if (byte == '\n') {
      // A CR already in the text stays, so CR LF becomes CR CR LF.
      translated += '\r';
    }
    translated += byte;
  }
  return translated;
}

std::string expectedLine(const std::string& data) {
  return asWritten(std::string(kLineLabel) + data + kLineClose);
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  // Stops at the shorter string's end, so a bare prefix differs at its own length.
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto offset = static_cast<std::size_t>(differ.first - actual.begin());
  const std::size_t from = offset < 16 ? 0 : offset - 16;
  const auto around = [&](const std::string& bytes) {
    return "\"" + escaped(bytes.substr(std::min(from, bytes.size()), 32)) + "\"";
  };
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected; first "
         << "difference at offset " << offset << "\n  got      from " << from << ": "
         << around(actual) << "\n  expected from " << from << ": " << around(expected);
}

::testing::AssertionResult dataPartOf(const std::string& out, std::string& data) {
  const std::string head = asWritten(kLineLabel);
  const std::string tail = asWritten(kLineClose);  // "\n, or "\r\n in text mode
  // The length test comes first: it keeps the subtraction from wrapping, and rejects Data: "\n,
  // whose single quote would otherwise match both head and tail.
  if (out.size() < head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
    return ::testing::AssertionFailure() << "not a data line: \"" << escaped(out) << "\"";
  }
  const std::string shown = out.substr(head.size(), out.size() - head.size() - tail.size());
  data.clear();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (kTextModeNewlines && shown[i] == '\n') {
      // Text mode puts a CR before every LF: each LF must have one, and it goes again.
      if (data.empty() || data.back() != '\r') {
        return ::testing::AssertionFailure()
               << "LF without CR at offset " << head.size() + i << " of \"" << escaped(out) << "\"";
      }
      // Drops one CR only, so CR CR LF comes back as the data's own CR LF.
      data.pop_back();
    }
    data += shown[i];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace gzpeek::e2e
