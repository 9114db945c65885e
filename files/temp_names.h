// Internal header of the morvane engine.
// Named temporary files that say who made them. A whole-file write goes
// through an unnamed file where the file system has them; where a name is
// needed (replacing an existing file, or a file system without unnamed
// files), the name carries the maker's boot and process, so that a later run
// removes only the leftovers of a maker that is gone and never those of a run
// still writing beside it.
#pragma once

#include <string>

namespace morvane {

/// A fresh temporary name for a file that will be named `name` (bytes of one
/// step): ".", the name cut to 32 bytes, ".tmp-", this boot and process, "-",
/// sixteen random hex digits.
std::string temporary_name(const std::string& name);

/// Whether `entry` is a temporary name whose maker is gone: made before this
/// boot, or by a process that no longer runs. A name of another form, or of a
/// maker that still runs (this process included), is not stale.
bool is_stale_temporary(const std::string& entry);

/// Removes the stale temporary files of the folder open as `dir_fd`; returns
/// how many went. Failures are ignored: a leftover is tried again next time.
int remove_stale_temporaries(int dir_fd);

}  // namespace morvane
