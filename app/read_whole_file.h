// Loading a whole file into a byte string.
#ifndef GZPEEK_APP_READ_WHOLE_FILE_H
#define GZPEEK_APP_READ_WHOLE_FILE_H

#include <string>

namespace gzpeek {

// Replaces contents with every byte of the file at path (opened with fopen as given,
// so a relative path is taken from the working directory), in binary mode.
//
// Returns true once the file is open, whatever reading brings: a read error ends the
// reading and keeps the bytes read so far. Returns false, leaving contents as it was,
// when the file cannot be opened. May throw std::bad_alloc for the stream's 64 KiB
// buffer, and std::bad_alloc or std::length_error while growing contents; for a
// regular file that is already before its first byte is read, since room for all of
// it is taken at once.
bool readWholeFile(const std::string& path, std::string& contents);

}  // namespace gzpeek

#endif  // GZPEEK_APP_READ_WHOLE_FILE_H
