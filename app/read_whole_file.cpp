#include "app/read_whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace gzpeek {

namespace {

// The stream's buffer: 64 KiB a refill where the runtime's default takes 4 KiB (glibc:
// the file's block size; msvcrt: 4096), so a sixteenth of the read calls, which cost
// most under Wine. glibc takes a size only with a buffer of the caller's.
constexpr std::size_t kReadBufferSize = std::size_t{64} << 10;

// The size of an open regular file, or 0 when it is not one or its size cannot be had
// (a pipe, a device, a directory).
std::uint64_t regularFileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status = {};
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return 0;
  }
#else
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
#endif
  return status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The next byte of file, or EOF, from its buffer, without taking the stream's lock:
// with locking, fgetc spent most of a large file's reading on the lock, 90% of it on
// Windows. Only for a stream that no other thread can reach.
int nextByteOf(std::FILE* file) {
#ifdef _WIN32
  return _fgetc_nolock(file);
#else
  return getc_unlocked(file);  // NOLINT(concurrency-mt-unsafe): no other thread has the stream
#endif
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& contents) {
  // Declared before the stream, so that it outlives it.
  std::unique_ptr<char[]> buffer;
  // "b": no CR LF folding and no stop at a 0x1A byte on Windows.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (file == nullptr) {
    return false;
  }
  // Taken once the file is open, and left unset: make_unique would zero its 64 KiB,
  // a third of a small file's run. Should setvbuf refuse, the runtime's own serves.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,modernize-make-unique): the same, not zeroed
  buffer.reset(new char[kReadBufferSize]);
  static_cast<void>(std::setvbuf(file.get(), buffer.get(), _IOFBF, kReadBufferSize));

  contents.clear();
  // Room for the whole file up front: the string then holds one copy of it instead of
  // growing by doubling to up to twice its size, and a file larger than a string can
  // hold fails here rather than after reading. The size is only a hint: a file that
  // grows or shrinks meanwhile is still read to its end.
  const std::uint64_t size = regularFileSize(file.get());
  contents.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::size_t>::max())));

  // The stream is this call's own, so it is read unlocked. Compare with EOF before
  // narrowing, so that a 0xFF byte is data.
  for (int byte = nextByteOf(file.get()); byte != EOF; byte = nextByteOf(file.get())) {
    contents.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return true;
}

}  // namespace gzpeek
