// The files this process holds open beneath a folder, as /proc/self/fd shows
// them: a file unlinked while open ends in " (deleted)", and an unnamed one
// (O_TMPFILE) is "FOLDER/#INODE (deleted)".
#pragma once

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::test_support {

inline std::vector<std::string> open_files_beneath(const std::filesystem::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(e.path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string t(target, static_cast<size_t>(n));
    if (t.rfind(prefix, 0) == 0) found.push_back(t);
  }
  return found;
}

}  // namespace morvane::test_support
