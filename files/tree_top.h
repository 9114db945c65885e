// Internal header of the morvane engine.
// A result folder marked as the top of a tree of folders. A run that makes
// its result folder marks it so (the `T` attribute that chattr(1) sets), where
// the file system has such a mark (ext2, ext3, ext4). The file system then
// places each folder made directly in it, such as the mirror of a source tree,
// in a group of the disk with few folders, as it does home folders, and the
// folders and files beneath follow it there. Without the mark a mirror goes
// beside the result folder's parent, where the files of a tree removed a
// moment ago still count as recently deleted: on a file system without a
// journal every new file is then found a place only after looking at each of
// them, and a tree of 18,000 files took ten times as long to write.
#pragma once

#include "engine/base/text.h"

namespace morvane {

/// Marks `folder` (never followed if it is a link) as the top of a tree.
/// Gives whether it carries the mark afterwards; a file system without the
/// mark, or a folder the caller may not change, leaves it unmarked and is no
/// error.
bool MarkTreeTop(const Text& folder);

/// Whether `folder` carries the mark (false where the file system has none).
bool IsTreeTop(const Text& folder);

}  // namespace morvane
