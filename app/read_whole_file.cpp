#include "app/read_whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace gzpeek {

namespace {

// The size of an open regular file, or 0 when it is not one or its size cannot be had
// (a pipe, a device, a directory).
std::uint64_t regularFileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status {};
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return 0;
  }
#else
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
#endif
  return status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& contents) {
  // "b": no CR LF folding and no stop at a 0x1A byte on Windows.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (file == nullptr) {
    return false;
  }

  contents.clear();
  // Room for the whole file up front: the string then holds one copy of it instead of
  // growing by doubling to up to twice its size, and a file larger than a string can
  // hold fails here rather than after reading. The size is only a hint: a file that
  // grows or shrinks meanwhile is still read to its end.
  const std::uint64_t size = regularFileSize(file.get());
  contents.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::size_t>::max())));

  // Compare with EOF before narrowing, so that a 0xFF byte is data.
  for (int byte = std::fgetc(file.get()); byte != EOF; byte = std::fgetc(file.get())) {
    contents.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return true;
}

}  // namespace gzpeek
