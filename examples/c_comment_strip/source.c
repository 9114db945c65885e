/* greet.c: prints a greeting */
#include <stdio.h>

int main(void) {
  const char *s = "not /* a comment */ here"; // the message
  char q = '"';   /* a quote character */
  puts(s); /* one
              two */ puts("\"// still a string\"");
  return 0;
}
