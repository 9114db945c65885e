// The web host as a module the tool loads for `morvane serve` only: its one
// entry takes the arguments after "serve" and returns the exit status.
#include <string>
#include <vector>

#include "serve_main.h"

extern "C" __attribute__((visibility("default"))) int morvane_serve_entry(int argc, const char* const* argv) {
  return morvane::serve::serve_main(std::vector<std::string>(argv, argv + argc));
}
