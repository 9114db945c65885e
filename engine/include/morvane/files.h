// Public header of libmorvane: the engine's file primitives for a host.
// Whole text files are read and written through the engine's UTF-8 file codec
// (invalid bytes survive a round trip), writes are atomic, and failures come
// back as the engine's numbered file errors instead of exceptions.
#pragma once

#include <string>
#include <string_view>

#include "morvane/host.h"

namespace morvane {

/// A failed file operation: the engine's error number (53 file not found,
/// 70 permission denied, 75 path/file access error, 76 path not found, ...)
/// and its description, whose later lines name the file and the step.
struct FileFailure {
  int number = 0;
  std::u16string description;
};

/// Reads the whole file into `text`; false (text emptied) with `failure` set
/// when it cannot be read. An empty file reads as the empty text.
MORVANE_API bool ReadTextFile(const std::u16string& path, std::u16string& text, FileFailure& failure);
/// The whole file, or the empty text when it is missing, empty or unreadable.
MORVANE_API std::u16string ReadTextFileIfExists(const std::u16string& path);
/// Writes `text` as the whole file, atomically (a reader sees the old file or
/// the new one, never half of it); an empty text leaves an empty file.
/// False with `failure` set when the file cannot be written.
MORVANE_API bool WriteTextFile(const std::u16string& path, const std::u16string& text, FileFailure& failure);
/// Appends `text` to the file, creating it when missing.
MORVANE_API bool AppendTextFile(const std::u16string& path, const std::u16string& text, FileFailure& failure);
/// The engine's numbered error for the system error `err` met on `path`.
MORVANE_API FileFailure FileFailureFromSystemError(int err, const std::u16string& path);
/// Text as the file codec writes it (UTF-8; U+DC80..U+DCFF outside a pair become the byte again).
MORVANE_API std::string EncodeFileText(std::u16string_view text);

/// `path` with its "/../" steps resolved; empty when a step climbs above its start.
MORVANE_API std::u16string ResolveParentSteps(std::u16string_view path);
/// The folder part of `path` ("/" for an entry at the root; empty without a "/").
MORVANE_API std::u16string FolderOfPath(std::u16string_view path);
/// `target` as seen from the folder holding `base`, with "../" steps; `target`
/// itself when `base` is not a full path.
MORVANE_API std::u16string PathRelativeTo(std::u16string_view base, std::u16string_view target);

}  // namespace morvane
