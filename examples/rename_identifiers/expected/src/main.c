/*
 * Zeroes a local array of buffer_length bytes and returns the final count, 64.
 */
#include "util/buf.h"

int main(void) {
  int count = 0;
  char buffer[buffer_length];
  for (count = 0; count < buffer_length; count++) buffer[count] = 0;
  return count;
}
