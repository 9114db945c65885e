/*
 * Zeroes a local array of buf_len bytes and returns the final count, 64.
 */
#include "util/buf.h"

int main(void) {
  int cnt = 0;
  char buf[buf_len];
  for (cnt = 0; cnt < buf_len; cnt++) buf[cnt] = 0;
  return cnt;
}
