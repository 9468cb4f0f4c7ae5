/* The large-input limit: a static C program that reads input.txt.gz with one read()
   into one buffer of the file's size, and writes one constant line. No loader that
   holds the whole file can do less. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  long long got = 0;
  int fd = open("input.txt.gz", O_RDONLY);
  struct stat status;
  if (fd >= 0 && fstat(fd, &status) == 0 && status.st_size > 0) {
    char* buffer = malloc((size_t)status.st_size);
    /* One call takes up to 2 GiB on Linux; a short read is taken up again. */
    ssize_t step = 0;
    while (buffer != NULL && got < status.st_size &&
           (step = read(fd, buffer + got, (size_t)(status.st_size - got))) > 0) {
      got += step;
    }
    free(buffer);
  }
  if (fd >= 0) {
    close(fd);
  }
  fputs(got > 0 ? "Data: \"abc\"\n" : "Data: \"\"\n", stdout);
  return 0;
}
