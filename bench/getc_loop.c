/* The loader's yardstick: a static C program that reads input.txt.gz with fgetc, byte
   by byte, and writes one constant line. */
#include <stdio.h>

int main(void) {
  FILE* file = fopen("input.txt.gz", "rb");
  unsigned long count = 0;
  if (file != NULL) {
    while (fgetc(file) != EOF) {
      ++count;
    }
    fclose(file);
  }
  fputs(count > 0 ? "Data: \"abc\"\n" : "Data: \"\"\n", stdout);
  return 0;
}
