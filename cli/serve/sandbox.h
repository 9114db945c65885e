// The confinement of a conversion child: resource limits set before it runs
// the engine, and a file-system view (Landlock) that lets it read only the
// examples folder and its own request folder, and write only the latter.
#pragma once

#include <string>

#include "serve_limits.h"

namespace morvane::serve {

/// Sets the CPU-time, address-space, file-size, core and descriptor limits
/// of the calling process. Only system calls: safe between fork and exec.
void apply_resource_limits(const Limits& limits);

/// Whether this kernel can confine a process's file access (Landlock); when
/// not, `why` says so.
bool confinement_available(std::string& why);

/// Confines the calling process for good: from now on it may read and write
/// beneath `root` and only read beneath `readable` (when not empty); every
/// other path is refused, TCP is refused, and no signal reaches a process
/// outside. Returns the empty text on success, else what failed.
std::string confine_files(const std::string& root, const std::string& readable);

}  // namespace morvane::serve
