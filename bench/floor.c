/* The benchmark's floor: a static C program that only writes one constant line. */
#include <stdio.h>

int main(void) {
  fputs("Data: \"abc\"\n", stdout);
  return 0;
}
