/* gzpeek's job written in C, the limit for the .deb's gzpeek: the same byte-by-byte
   read into a growing buffer, the same one-byte inflate loop into a 512-byte area and
   the same three writes, against the same shared zlib. Only what the C++ program adds
   (its runtime, std::string) is missing. */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

enum { kAreaSize = 512 };

int main(void) {
  unsigned char* compressed = NULL;
  size_t length = 0;
  size_t capacity = 0;
  FILE* file = fopen("input.txt.gz", "rb");
  if (file != NULL) {
    int c;
    while ((c = fgetc(file)) != EOF) {
      if (length == capacity) {
        capacity = capacity == 0 ? 16 : 2 * capacity;
        unsigned char* grown = realloc(compressed, capacity);
        if (grown == NULL) {
          fputs("out of memory\n", stderr);
          return 1;
        }
        compressed = grown;
      }
      compressed[length++] = (unsigned char)c;
    }
    fclose(file);
  }

  unsigned char decoded[kAreaSize];
  unsigned long produced = 0;
  z_stream stream = {0};
  stream.next_in = compressed; /* NULL only when empty: inflate is then never called */
  stream.next_out = decoded;
  if (inflateInit2(&stream, 15 + 16) == Z_OK) { /* gzip wrapper only */
    int status = Z_OK;
    while (stream.total_out < kAreaSize && stream.total_in < length) {
      stream.avail_in = 1;
      stream.avail_out = 1;
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK) {
        break;
      }
    }
    if (status == Z_OK || status == Z_STREAM_END) {
      produced = stream.total_out;
    }
    inflateEnd(&stream);
  }

  printf("Data: \"");
  for (unsigned long i = 0; i < produced; ++i) {
    putchar(decoded[i]);
  }
  puts("\"");
  free(compressed);
  return 0;
}
