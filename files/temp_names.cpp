// Temporary names with their maker: ".NAME.tmp-BBBBBBBB-PID-RRRRRRRRRRRRRRRR",
// where B is the start of this boot's id and R sixteen random hex digits.
// Tested in temp_names_test.cpp.
#include "files/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

namespace morvane {

namespace {

constexpr char kMark[] = ".tmp-";
// The name is cut by bytes with substr, so a name of 32 bytes or fewer is kept whole.
constexpr size_t kNameCut = 32;

/// The first eight hex digits of this boot's id ("00000000" when unknown).
const std::string& boot_tag() {
  // Computed once, on the first call. Only lowercase hex digits are kept, so the id's dashes are
  // skipped. A missing file or fewer than eight digits gives the all-zero tag.
  static const std::string tag = [] {
    std::string id;
    if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
      char buf[64] = {};
      if (std::fgets(buf, sizeof buf, f)) id = buf;
      std::fclose(f);
    }
    std::string t;
    for (char c : id) {
      if (t.size() == 8) break;
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) t.push_back(c);
    }
    return t.size() == 8 ? t : std::string("00000000");
  }();
  return tag;
}

std::string random_hex() {
  uint64_t r = 0;
  // With GRND_NONBLOCK the call fails instead of waiting for the kernel's pool. Two 32-bit draws
  // from random_device then fill the 64 bits.
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    std::random_device rd;
    r = (uint64_t{rd()} << 32) | rd();
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  // The low nibble is written first, so sixteen digits use all 64 bits, least significant first.
  for (char& c : s) {
    c = digits[r & 15];
    r >>= 4;
  }
  return s;
}

bool all_hex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  // An empty string does not count as hex.
  return !s.empty();
}

}  // namespace

std::string temporary_name(const std::string& name) {
  std::string cut = name.substr(0, kNameCut);
  // For example, "a.txt" becomes ".a.txt.tmp-" followed by the eight-digit boot tag, "-", the
  // decimal pid, "-" and sixteen hex digits.
  return "." + cut + kMark + boot_tag() + "-" + std::to_string(::getpid()) + "-" + random_hex();
}

TempMaker temporary_maker(const std::string& entry) {
  if (entry.empty() || entry[0] != '.') return TempMaker::not_ours;
  // The last mark is used, so a name that itself contains ".tmp-" still parses from its final
  // mark.
  const size_t mark = entry.rfind(kMark);
  if (mark == std::string::npos) return TempMaker::not_ours;
  // BBBBBBBB-PID-RRRRRRRRRRRRRRRR after the mark.
  const std::string tail = entry.substr(mark + sizeof kMark - 1);
  const size_t d1 = tail.find('-');
  const size_t d2 = d1 == std::string::npos ? d1 : tail.find('-', d1 + 1);
  if (d2 == std::string::npos) return TempMaker::not_ours;
  const std::string boot = tail.substr(0, d1);
  const std::string pid_text = tail.substr(d1 + 1, d2 - d1 - 1);
  const std::string random = tail.substr(d2 + 1);
  // A third dash makes `random` contain '-', so the name is rejected.
  if (boot.size() != 8 || !all_hex(boot) || random.size() != 16 || !all_hex(random)) return TempMaker::not_ours;
  // At most nine digits keeps the pid within the range of stol and pid_t.
  if (pid_text.empty() || pid_text.size() > 9) return TempMaker::not_ours;
  for (char c : pid_text)
    if (c < '0' || c > '9') return TempMaker::not_ours;
  // The boot is checked before the pid, since a pid from another boot says nothing about the
  // processes running here.
  if (boot != boot_tag()) return TempMaker::other_boot;
  const long pid = std::stol(pid_text);
  // A pid of zero or less would make kill address a process group instead of one process. EPERM
  // counts as running, because only ESRCH means no such process.
  if (pid <= 0) return TempMaker::not_ours;
  // A process that still runs may be writing it (this one included).
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? TempMaker::gone : TempMaker::running;
}

bool is_stale_temporary(const std::string& entry, long age_seconds) {
  switch (temporary_maker(entry)) {
    case TempMaker::gone: return true;
    case TempMaker::other_boot: return age_seconds > kOtherBootGraceSeconds;
    default: return false;
  }
}

int remove_stale_temporaries(int dir_fd) {
  // Reopening "." gives fdopendir a descriptor of its own for closedir to close, and the caller's
  // dir_fd stays open.
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    // DT_UNKNOWN is kept because some file systems report no type. Folders and links are skipped.
    if (e->d_name[0] != '.' || (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)) continue;
    const TempMaker maker = temporary_maker(e->d_name);
    if (maker != TempMaker::gone && maker != TempMaker::other_boot) continue;
    long age = 0;
    if (maker == TempMaker::other_boot) {
      // The boot id alone cannot tell an earlier boot from another machine.
      struct stat sb;
      // The entry is skipped when it cannot be examined, and the link itself is examined, never
      // its target.
      if (::fstatat(fd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
      age = static_cast<long>(::time(nullptr) - sb.st_mtime);
    }
    // The age stays 0 for a gone maker. Only another boot's file must be older than the grace
    // period, strictly.
    const bool stale = maker == TempMaker::gone || age > kOtherBootGraceSeconds;
    // Only successful unlinks are counted.
    if (stale && ::unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace morvane
