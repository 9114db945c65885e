// Internal header shared by the engine and the workbench.
// File and folder primitives: whole-file reading and writing through the file
// codec, appending, deleting, making folders, and saving inside a scope.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/text.h"
#include "engine/base/codec.h"

namespace morvane {

/// The whole file decoded, or the empty text when it is missing, empty or unreadable.
/// Never raises.
Text ReadFileIfExists(const Text& path, Codec codec);
/// The whole file decoded; the empty text for an empty file. Failures raise the classic
/// error (53, 70, 75, 76, ...) with a location line naming `read_f`.
Text read_f(const Text& path, Codec codec);
/// Writes `text` as the whole file, atomically: a temporary file in the same folder is
/// written and then renamed over the old one, so an interrupted write leaves the old file.
/// A symbolic link of that name is replaced, never followed. Nothing happens when path or
/// text is empty. Failures raise with a location line naming `write_f`.
void write_f(const Text& path, const Text& text, Codec codec);
/// How a whole-file write failed: the step (none on success) and the system error.
struct WriteFailure {
  enum Step { none, deleting, opening, writing } step = none;
  int err = 0;
};
/// Writes `text` as the whole file `name` (one step, bytes) of the folder open
/// as `dir_fd` (an O_PATH handle will do): through an unnamed file linked into
/// place when it is whole (a named temporary file where the file system has no
/// unnamed ones, or to replace an existing file by a rename), so a reader never
/// sees half a file, a failed or killed write keeps the old one, and nothing is
/// left behind. A link of that name is replaced, never followed. `fresh_dir`,
/// when set, gives the folder that receives the name again once the text is
/// written (a descriptor, or minus the system error); it is closed here.
WriteFailure write_whole_file_at(int dir_fd, const std::string& name, const Text& text, Codec codec,
                                 const std::function<int()>& fresh_dir = {});
/// A text handed over in pieces: calls `piece` with each in order (no piece
/// ends inside a surrogate pair unless the text does); false when `piece`
/// returned false or the pieces could not be had (errno tells). It may be
/// called more than once, and hands over the same text each time.
using TextPieces = std::function<bool(const std::function<bool(TextView)>& piece)>;
/// write_whole_file_at for a text in pieces, which must not be empty.
WriteFailure write_whole_file_at(int dir_fd, const std::string& name, const TextPieces& text, Codec codec,
                                 const std::function<int()>& fresh_dir = {});
/// Raises a write failure of `path` as write_f does, with its location line.
[[noreturn]] void raise_write_failure(const WriteFailure& failure, const Text& path);
/// Appends `text` to the file, creating it when missing; nothing when path or text is empty.
void OpenAndAppendToFile(const Text& path, const Text& text, Codec codec);
/// Deletes the file: the empty text, or the error number, a blank and the description.
Text DeleteFile(const Text& path);
/// Makes the folder and its missing parents: the empty text (also when it exists), or a message.
Text MakeFolder(const Text& path);
/// With `check` and a scope: refuses a folder outside the scope (also through a symbolic
/// link that leaves it), then makes the resolved folder. Otherwise MakeFolder(folder).
Text MakeFolderInScope(const Text& folder, const Text& scope, bool check);
/// Makes the file's folder inside the scope and writes the file: the empty text or a message.
Text SaveFile(const Text& path, const Text& text, const Text& scope, bool check, Codec codec);
/// The on-disk side of the scope check: the empty text when `unit` lies in `scope` after
/// resolving ".." and the symbolic links of the parts that exist; otherwise the scope message.
Text CheckUnitInScopeOnDisk(const Text& scope, const Text& unit);
/// Grows a list whose slot 0 is an empty placeholder by one slot holding `name`.
void AppendToList(std::vector<Text>& list, const Text& name);
/// Raises again an error kept by a handler: the same number, the description followed by
/// CRLF and `location`.
[[noreturn]] void pass_file_error_on(int number, const Text& description, const Text& location);
/// The classic error for the system error code `err` on `path` (53 file not found,
/// 76 path not found, 70 permission denied, 75 path/file access error, 52 bad file name).
EngineError error_from_errno(int err, const Text& path);
/// Whole bytes of a file (no decoding); raises as read_f does, without a location line.
std::string read_file_bytes(const Text& path);

}  // namespace morvane
