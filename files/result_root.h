// Internal header of the morvane engine.
// The result root held open: while writes are confined, every write of a unit
// (its results, the walk's mirror folders, SAVE, MKDI, WOPEN and OPEN$) is a
// lookup relative to this folder handle that the system itself keeps beneath
// it. A link planted inside the tree, or a folder swapped for a link while the
// run writes into it, can then lead no write out, whatever the path's text
// said when it was checked.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "engine/base/text.h"

namespace morvane {

class ResultRoot {
 public:
  ResultRoot() = default;
  ~ResultRoot();
  ResultRoot(const ResultRoot&) = delete;
  ResultRoot& operator=(const ResultRoot&) = delete;

  /// Holds the folder `root` (a full path) open. Returns 0, or the system error:
  /// ELOOP when its last step is a symbolic link (never followed), ENOTDIR when
  /// it is not a folder. The folders above it are looked up as the system does.
  int open(const Text& root);
  void close();
  bool is_open() const { return fd_ >= 0; }
  /// The folder handle (O_PATH), -1 when closed.
  int fd() const { return fd_; }
  /// The text the root was opened for.
  const Text& path() const { return path_; }
  /// Whether `sb` (of a folder met anywhere) is this root itself, by device and inode.
  bool is_root(const struct stat& sb) const { return fd_ >= 0 && sb.st_dev == dev_ && sb.st_ino == ino_; }

  /// The steps of `unit` beneath the root as bytes ("" for the root itself),
  /// after resolving "." and ".." as text; false when the text leaves the root.
  bool relative(const Text& unit, std::string& rel) const;

  /// Opens `rel` beneath the root: a descriptor, or minus the system error
  /// (-EXDEV when a link or a ".." would lead out of the root).
  int open_beneath(const std::string& rel, int flags, mode_t mode = 0) const;
  /// The folder that holds `rel`, open for the *at calls (O_PATH): a
  /// descriptor or minus the system error; `name` receives the last step.
  int open_parent(const std::string& rel, std::string& name) const;

 private:
  int fd_ = -1;
  Text path_;
  Text resolved_;  ///< path_ with "." and ".." resolved as text, for relative()
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

/// Opens `path` relative to the folder `dir_fd` so that no step leaves that
/// folder (links are followed only while they stay beneath it; magic links
/// never): a descriptor or minus the system error, -EXDEV for an escape.
/// Without the kernel's own beneath lookup, links are not followed at all.
int open_beneath(int dir_fd, const std::string& path, int flags, mode_t mode = 0);

/// Makes open_beneath walk step by step as it does without openat2 (or back): tests
/// run both ways.
void set_step_by_step_lookups(bool on);

/// Whether a failure of a confined lookup means the path would have left its root.
bool is_escape_error(int err);

}  // namespace morvane
