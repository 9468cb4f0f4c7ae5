#include "app/read_whole_file.h"

#include <cstdio>

namespace gzpeek {

bool readWholeFile(const std::string& path, std::string& contents) {
  // "b": no CR LF folding and no stop at a 0x1A byte on Windows.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }

  contents.clear();
  // Compare with EOF before narrowing, so that a 0xFF byte is data.
  for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
    contents.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
  }

  std::fclose(file);
  return true;
}

}  // namespace gzpeek
