// Internal header of the morvane engine.
// The file primitives of confined writes: the same results and messages as
// their free counterparts (MakeFolder, SaveFile, write_f), but every lookup is
// made beneath the open result root, so a write that a link would lead out
// is refused with the scope message instead.
#pragma once

#include "engine/base/text.h"
#include "engine/base/codec.h"
#include "files/file_ops.h"
#include "files/result_root.h"

namespace morvane {

/// "Attempt to work with unit ", unit, CRLF, "outside of folder", CRLF, scope.
Text scope_message(const Text& scope, const Text& unit);

/// The textual scope check of a unit beneath the root, with paths that cannot
/// name a file as they stand (see usable_as_path) refused the same way.
Text CheckUnitBeneath(const ResultRoot& root, const Text& unit, Codec codec);

/// MakeFolder beneath the root: the folder (resolved as text) and its missing
/// parents; a file or a link of that name inside the root goes as MakeFolder's
/// file does. The scope message when a step would leave the root.
Text MakeFolderBeneath(const ResultRoot& root, const Text& folder);

/// The outcome of a whole-file write beneath the root.
struct BeneathWrite {
  bool escaped = false;  ///< a step would have left the root: nothing written
  WriteFailure failure;  ///< otherwise the write's own failure, if any
};
/// write_f beneath the root (no write for an empty text).
BeneathWrite WriteFileBeneath(const ResultRoot& root, const Text& path, const Text& text, Codec codec);
/// WriteFileBeneath for a text in pieces, which must not be empty.
BeneathWrite WriteFileBeneath(const ResultRoot& root, const Text& path, const TextPieces& text, Codec codec);

/// SaveFile beneath the root: the folder made, then the file written; the empty
/// text or the message (the scope message for an escape).
Text SaveFileBeneath(const ResultRoot& root, const Text& path, const Text& text, Codec codec);

/// Removes the file (or link) `path` beneath the root; true when one was removed.
/// A folder of that name stays.
bool RemoveFileBeneath(const ResultRoot& root, const Text& path);

/// Opens the file `path` beneath the root with `flags` (creating it with O_CREAT):
/// a descriptor or minus the system error, -EXDEV when it would leave the root.
int OpenFileBeneath(const ResultRoot& root, const Text& path, int flags);

}  // namespace morvane
