// Internal header shared by the engine and the workbench.
// File names and paths: pure text operations on POSIX paths ("/" is the only
// separator, a full path starts with "/"), and the scope check for writes.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/text.h"

namespace morvane {

/// Empty when a is empty; a when b is empty; otherwise a, "/", b (no doubled "/" after a root).
Text JoinPath(TextView a, TextView b);
/// Empty when a is empty; a and "/" when b is empty; otherwise a, "/", b, "/".
Text FolderPrefix(TextView a, TextView b);
/// basic, ".", extension; basic alone when extension is empty.
Text JoinFileName(TextView basic, TextView extension);
/// Splits at the last "/": folder before it ("/" for a name at the root), name after it.
/// Without a "/", folder is empty and name is the whole path.
void SplitPath(TextView path, Text& folder, Text& name);
/// The name of `path` split at its last "."; a name whose only dot leads has an empty basic.
void SplitFileName(TextView path, Text& basic, Text& extension);
/// The text before the last "/" ("/" for an entry at the root); empty without a "/".
Text ParentFolder(TextView path);
/// Resolves "/../" steps and a trailing "/.."; the empty text when a step climbs above
/// the start of the path. Single-dot steps are left as they are.
Text CompressName(TextView path);
/// CompressName after dropping the empty and "." steps of a full path ("/a//./b/.." is "/a");
/// the empty text when a step climbs above the root.
Text ResolveName(TextView path);
/// The path of `target` seen from the folder that holds `base`, with "../" steps;
/// `target` unchanged when base is not a full path.
Text RelativePath(TextView base, TextView target);
/// The empty text when `unit`, after resolving "." and "..", is the folder `scope` or lies
/// beneath it; otherwise the message that refuses it. Text only: links are checked by
/// the file primitives.
Text CheckUnitInScope(TextView scope, TextView unit);
/// 1-based position of the count-th occurrence of the one-character text `ch`, scanning
/// forwards from `start` (below 1: 1) or backwards (below 1: the last character); 0 when absent.
int32_t FindCharacter(TextView ch, TextView text, int32_t start, bool backward, int32_t count);
/// The longest common beginning of a and b, taken from a; `length` receives its length.
Text CommonPrefix(TextView a, TextView b, bool case_sensitive, int32_t& length);
/// Replaces every occurrence of `find` left to right; `count` receives the number of
/// replacements. When `yield` is set, `yield_hook` (if any) runs at each match.
Text ReplaceCounting(TextView text, TextView find, TextView replacement, bool yield, int32_t& count,
                     const std::function<void()>& yield_hook = {});
/// `text` repeated n times; empty when n is below 1.
Text RepeatText(int32_t n, TextView text);

}  // namespace morvane
