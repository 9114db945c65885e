// Internal header of the morvane engine.
// A file descriptor closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace morvane {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  /// Gives the descriptor up without closing it.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace morvane
