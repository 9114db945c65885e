/* Sets the length to 64 and declares the shared array buf of that size. */
#define buf_len 64
extern char buf[buf_len];
