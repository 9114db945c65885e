// The path of the running program, as the kernel knows it.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

namespace morvane::serve {

/// The running program's own path; empty when the kernel does not tell it.
inline std::string own_program_path() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace morvane::serve
