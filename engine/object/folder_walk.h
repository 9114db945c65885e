// Internal header of the morvane engine.
// Project units on disk: naming a unit (umbrella, source name, result root)
// and the walk over a source folder tree with its mirrored result tree.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Names the unit of `source_path`: the relative path becomes empty; the
/// umbrella and source name come from splitting the path; the result root
/// (umbrella/shield), the current folders and the result name follow (all
/// empty when the path or its umbrella is empty).
void NameUnit(EngineState& st, const Text& source_path);

/// Walks the folder `folder_name` inside the current relative path: queues
/// "bof", converts its files (sorted by name) and then walks its subfolders,
/// mirroring each folder under the result root when results are saved, and
/// queues "eof" on leaving. Failures are passed on with "in ProcessFolder".
void ProcessFolder(EngineState& st, const Text& folder_name);

/// Converts the current file (`p_file`) with the dialog when it falls to this
/// run's shard, telling the host where its console text begins and ends;
/// another shard's file is passed over. Used for each file of a walk and for
/// a file unit.
void ConvertFileOfShard(EngineState& st);

/// The listing of a folder: hidden entries (names starting with ".") left out,
/// real subfolders (not links) and regular files (links to files included)
/// separately, each sorted by name with ASCII case folded, ties in exact
/// order; pipes, devices and sockets are listed apart. `per_entry` (when set) runs before each entry is looked at.
/// Raises the classic file error when the folder cannot be listed.
struct FolderListing {
  std::vector<Text> folders;
  std::vector<Text> files;
  std::vector<Text> others;  ///< pipes, devices and sockets: never converted
};
FolderListing ListFolder(const Text& folder, const std::function<void()>& per_entry = {});

/// Whether a file or folder of that name exists (a link counts by itself).
bool EntryExists(const Text& path);
/// Whether the name is a folder (following links).
bool IsFolder(const Text& path);

}  // namespace morvane
