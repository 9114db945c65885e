// A file-size limit for one scope: a write past it fails with EFBIG, as a
// full disk would make it fail (SIGXFSZ ignored meanwhile); both are put back
// as they were when the scope ends.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace morvane::test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  /// Whether the limit is in force.
  bool ok() const { return ok_; }

 private:
  struct rlimit saved_ {};
  sighandler_t handler_ = SIG_DFL;
  bool ok_ = false;
};

}  // namespace morvane::test_support
