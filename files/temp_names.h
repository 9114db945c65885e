// Internal header of the morvane engine.
// Named temporary files that say who made them. A whole-file write goes
// through an unnamed file where the file system has them; where a name is
// needed (replacing an existing file, or a file system without unnamed
// files), the name carries the maker's boot and process, so that a later run
// removes only the leftovers of a maker that is gone and never those of a run
// still writing beside it, in this process, another one, or (in a shared
// folder) on another machine.
#pragma once

#include <string>

namespace morvane {

/// A fresh temporary name for a file that will be named `name` (bytes of one
/// step): ".", the name cut to 32 bytes, ".tmp-", this boot and process, "-",
/// sixteen random hex digits.
std::string temporary_name(const std::string& name);

/// Who made a temporary name: not a name of this form; a process of this boot
/// that still runs (this one included); one that is gone; or a process of
/// another boot id, which is an earlier boot of this machine or another
/// machine writing into the same shared folder (a cluster's jobs on NFS).
enum class TempMaker { not_ours, running, gone, other_boot };
TempMaker temporary_maker(const std::string& entry);

/// How long a temporary file of another boot must have been left untouched
/// before it counts as a leftover: a live writer on another machine finishes
/// a whole-file write long before that.
constexpr long kOtherBootGraceSeconds = 3600;

/// Whether `entry` is a temporary name whose maker is gone: a process of this
/// boot that no longer runs, or a process of another boot when the file was
/// last modified `age_seconds` ago, more than the grace period. A name of
/// another form, or of a maker that still runs, is not stale.
bool is_stale_temporary(const std::string& entry, long age_seconds);

/// Removes the stale temporary files of the folder open as `dir_fd`; returns
/// how many went. Failures are ignored: a leftover is tried again next time.
int remove_stale_temporaries(int dir_fd);

}  // namespace morvane
