/* Sets the length to 64 and declares the shared array buffer of that size. */
#define buffer_length 64
extern char buffer[buffer_length];
