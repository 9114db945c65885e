// Resource limits and Landlock confinement of the conversion child. The
// child calls confine_files once its libraries are loaded and before it
// reads the schema; from then on the kernel refuses every path outside the
// request folder (read and write) and the examples folder (read only), so a
// schema that switches the engine's own write confinement off, or reads
// with an absolute path, meets a refusal whatever the engine does.
// Tested in tests/serve_test.cpp.
#include "sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace morvane::serve {

namespace {

// Access rights newer than the system headers of Debian 12 (the kernel's ABI numbers).
constexpr uint64_t kFsTruncate = 1ULL << 14;  // LANDLOCK_ACCESS_FS_TRUNCATE, ABI 3
constexpr uint64_t kFsIoctlDev = 1ULL << 15;  // LANDLOCK_ACCESS_FS_IOCTL_DEV, ABI 5
constexpr uint64_t kNetBindTcp = 1ULL << 0;   // LANDLOCK_ACCESS_NET_BIND_TCP, ABI 4
constexpr uint64_t kNetConnectTcp = 1ULL << 1;
constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;  // LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET, ABI 6
constexpr uint64_t kScopeSignal = 1ULL << 1;        // LANDLOCK_SCOPE_SIGNAL, ABI 6

constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t kWrite = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                            LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG;
constexpr uint64_t kAbi1 = LANDLOCK_ACCESS_FS_EXECUTE | kRead | kWrite | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                           LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                           LANDLOCK_ACCESS_FS_MAKE_SYM;

/// The ruleset attribute as the kernel reads it; its size tells the kernel which fields there are.
struct RulesetAttr {
  uint64_t handled_access_fs = 0;
  uint64_t handled_access_net = 0;
  uint64_t scoped = 0;
};

long landlock_abi() { return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION); }

void limit(int resource, rlim_t value) {
  struct rlimit r;
  r.rlim_cur = value;
  r.rlim_max = value;
  ::setrlimit(resource, &r);
}

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

/// Allows `access` beneath `path`; empty on success.
std::string allow(int ruleset, const std::string& path, uint64_t access) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(("cannot open " + path).c_str());
  struct landlock_path_beneath_attr rule;
  std::memset(&rule, 0, sizeof rule);
  rule.allowed_access = access;
  rule.parent_fd = fd;
  const long r = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  const int err = errno;
  ::close(fd);
  errno = err;
  return r == 0 ? std::string() : failed(("cannot allow " + path).c_str());
}

}  // namespace

void apply_resource_limits(const Limits& limits) {
  // The soft CPU limit sends SIGXCPU, which ends the child; the hard one a
  // second later is SIGKILL.
  struct rlimit cpu;
  cpu.rlim_cur = limits.cpu_seconds;
  cpu.rlim_max = limits.cpu_seconds + 1;
  ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow: its
  // builds rely on the host's watch of the resident size alone.
  limit(RLIMIT_AS, limits.memory_bytes);
#endif
  limit(RLIMIT_FSIZE, limits.max_file_bytes);
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_NOFILE, 64);
}

bool confinement_available(std::string& why) {
  const long abi = landlock_abi();
  if (abi >= 1) return true;
  why = errno == ENOSYS || errno == EOPNOTSUPP
            ? "this kernel has no Landlock, which confines each conversion to its own folder"
            : failed("Landlock is not usable");
  return false;
}

std::string confine_files(const std::string& root, const std::string& readable) {
  const long abi = landlock_abi();
  if (abi < 1) return failed("Landlock is not available");
  RulesetAttr attr;
  attr.handled_access_fs = kAbi1;
  size_t size = sizeof attr.handled_access_fs;
  if (abi >= 2) attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attr.handled_access_fs |= kFsTruncate;
  if (abi >= 4) {
    attr.handled_access_net = kNetBindTcp | kNetConnectTcp;
    size = 2 * sizeof(uint64_t);
  }
  if (abi >= 5) attr.handled_access_fs |= kFsIoctlDev;
  if (abi >= 6) {
    attr.scoped = kScopeAbstractUnix | kScopeSignal;
    size = sizeof attr;
  }
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return failed("cannot make a Landlock ruleset");
  uint64_t own = kRead | kWrite;
  if (abi >= 2) own |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) own |= kFsTruncate;
  std::string error = allow(ruleset, root, own);
  if (error.empty() && !readable.empty()) error = allow(ruleset, readable, kRead);
  if (error.empty() && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) error = failed("cannot set no_new_privs");
  if (error.empty() && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    error = failed("cannot confine the process");
  ::close(ruleset);
  return error;
}

}  // namespace morvane::serve
