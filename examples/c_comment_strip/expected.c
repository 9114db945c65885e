
/*
 * Prints two strings, keeping their comment-like text because it lies inside literals.
 */
#include <stdio.h>

int main(void) {
  const char *s = "not /* a comment */ here"; 
  char q = '"';   
  puts(s);  puts("\"// still a string\"");
  return 0;
}
