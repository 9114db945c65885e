// The result root held open, and lookups that the kernel keeps beneath a
// folder (openat2 with RESOLVE_BENEATH). Where the kernel lacks openat2, each
// step is opened on its own without following links, so a link anywhere on
// the way refuses the write instead of leading it away. Tested in
// result_root_test.cpp and, with real escapes and races, in
// tests/containment_test.cpp.
#include "files/result_root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "engine/base/codec.h"
#include "files/paths.h"

namespace morvane {

namespace {

std::atomic<bool> g_no_openat2{false};

long call_openat2(int dir_fd, const char* path, int flags, mode_t mode) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  // The kernel refuses a mode without O_CREAT or O_TMPFILE.
  how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return ::syscall(SYS_openat2, dir_fd, path, &how, sizeof how);
}

/// One step at a time, following no link: the fallback without openat2.
int open_step_by_step(int dir_fd, const std::string& path, int flags, mode_t mode) {
  if (path.empty()) {
    const int fd = ::openat(dir_fd, ".", flags | O_CLOEXEC, mode);
    return fd >= 0 ? fd : -errno;
  }
  int cur = dir_fd;
  size_t from = 0;
  for (;;) {
    const size_t slash = path.find('/', from);
    const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (step == "..") {
      if (cur != dir_fd) ::close(cur);
      return -EXDEV;
    }
    int next;
    if (slash == std::string::npos) {
      next = ::openat(cur, step.empty() ? "." : step.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } else {
      next = ::openat(cur, step.empty() ? "." : step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int err = errno;
    if (next < 0 && (err == ENOTDIR || err == ELOOP)) {
      // A link on the way is refused as a way out, whatever it points to.
      struct stat sb;
      if (::fstatat(cur, step.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(sb.st_mode)) err = ELOOP;
    }
    if (cur != dir_fd) ::close(cur);
    if (next < 0) return -err;
    if (slash == std::string::npos) return next;
    cur = next;
    from = slash + 1;
  }
}

}  // namespace

int open_beneath(int dir_fd, const std::string& path, int flags, mode_t mode) {
  const char* p = path.empty() ? "." : path.c_str();
  if (!g_no_openat2.load(std::memory_order_relaxed)) {
    for (int attempt = 0; attempt < 64; ++attempt) {
      const long fd = call_openat2(dir_fd, p, flags | O_CLOEXEC, mode);
      if (fd >= 0) return static_cast<int>(fd);
      // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
      if (errno == EAGAIN) continue;
      if (errno == ENOSYS) break;
      return -errno;
    }
    if (errno == EAGAIN) return -EAGAIN;
    g_no_openat2.store(true, std::memory_order_relaxed);
  }
  // A path with an escaped file name can hold no ".." that the kernel would
  // see differently, so the text is walked as it stands.
  return open_step_by_step(dir_fd, path, flags, mode);
}

void set_step_by_step_lookups(bool on) { g_no_openat2.store(on, std::memory_order_relaxed); }

bool is_escape_error(int err) { return err == EXDEV || err == ELOOP; }

ResultRoot::~ResultRoot() { close(); }

void ResultRoot::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  resolved_.clear();
}

int ResultRoot::open(const Text& root) {
  close();
  const std::string p = encode(root, Codec::utf8);
  if (p.empty() || p.find('\0') != std::string::npos) return EINVAL;
  // O_NOFOLLOW with O_PATH opens a link itself: O_DIRECTORY then refuses it.
  const int fd = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat sb;
    if (::lstat(p.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) return ELOOP;
    return err;
  }
  struct stat sb;
  if (::fstat(fd, &sb) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  fd_ = fd;
  dev_ = sb.st_dev;
  ino_ = sb.st_ino;
  path_ = root;
  resolved_ = ResolveName(root);
  return 0;
}

bool ResultRoot::relative(const Text& unit, std::string& rel) const {
  const Text& root = resolved_;
  const Text resolved = ResolveName(unit);
  if (root.empty() || resolved.empty()) return false;
  if (resolved == root) {
    rel.clear();
    return true;
  }
  const size_t n = root == u"/" ? 0 : root.size();
  if (resolved.size() <= n + 1 || resolved.compare(0, n, root) != 0 || resolved[n] != u'/') return false;
  rel = encode(TextView(resolved).substr(n + 1), Codec::utf8);
  return true;
}

int ResultRoot::open_beneath(const std::string& rel, int flags, mode_t mode) const {
  if (fd_ < 0) return -EBADF;
  return morvane::open_beneath(fd_, rel, flags, mode);
}

int ResultRoot::open_parent(const std::string& rel, std::string& name) const {
  const size_t slash = rel.rfind('/');
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return open_beneath(slash == std::string::npos ? std::string() : rel.substr(0, slash), O_PATH | O_DIRECTORY);
}

}  // namespace morvane
