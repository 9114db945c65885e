// Marking a result folder as the top of a tree. Tested by files/tree_top_test.cpp.
#include "files/tree_top.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "engine/base/codec.h"
#include "files/fd.h"

namespace morvane {
namespace {

/// The folder opened for its attributes (no link followed), or -1.
int open_folder(const Text& folder) {
  const std::string p = encode(folder, Codec::utf8);
  if (p.empty() || p.find('\0') != std::string::npos) return -1;
  return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool has_mark(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_TOPDIR_FL) != 0;
}

}  // namespace

bool MarkTreeTop(const Text& folder) {
  const int fd = open_folder(folder);
  if (fd < 0) return false;
  Fd closer(fd);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  if (flags & FS_TOPDIR_FL) return true;
  flags |= FS_TOPDIR_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) return false;
  return has_mark(fd);
}

bool IsTreeTop(const Text& folder) {
  const int fd = open_folder(folder);
  if (fd < 0) return false;
  Fd closer(fd);
  return has_mark(fd);
}

}  // namespace morvane
