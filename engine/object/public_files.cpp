// The file primitives of the public files.h: thin wrappers over the internal
// ones that turn their numbered errors into FileFailure values, always with
// the UTF-8 file codec.
#include "morvane/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/errors.h"
#include "engine/base/codec.h"
#include "files/file_ops.h"
#include "files/paths.h"

namespace morvane {

namespace {

FileFailure failure_of(const EngineError& e) { return {e.number(), e.description()}; }

// The whole-file write for an empty text, which write_f leaves alone: the same
// atomic replacement with no bytes.
void write_empty_file(const Text& path) {
  Text folder, name;
  SplitPath(path, folder, name);
  // A bare file name is written in the current folder.
  if (folder.empty()) folder = u".";
  if (!usable_as_path(folder, Codec::utf8) || !usable_as_path(name, Codec::utf8))
    raise_write_failure({WriteFailure::opening, EINVAL}, path);
  const std::string os_folder = encode(folder, Codec::utf8);
  const int dir = ::open(os_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // ENOTDIR, a step of the folder path that is a file, is reported as ENOENT, like a folder that
  // does not exist.
  if (dir < 0) raise_write_failure({WriteFailure::opening, errno == ENOTDIR ? ENOENT : errno}, path);
  // The empty text goes through the same whole-file write beneath the folder handle; the handle is
  // closed before any error is raised.
  const WriteFailure failure = write_whole_file_at(dir, encode(name, Codec::utf8), Text(), Codec::utf8);
  ::close(dir);
  if (failure.step != WriteFailure::none) raise_write_failure(failure, path);
}

}  // namespace

bool ReadTextFile(const std::u16string& path, std::u16string& text, FileFailure& failure) {
  try {
    text = read_f(path, Codec::utf8);
    return true;
  } catch (const EngineError& e) {
    // On failure the caller's text is emptied, so it never holds a partial or stale read.
    text.clear();
    failure = failure_of(e);
    return false;
  }
}

std::u16string ReadTextFileIfExists(const std::u16string& path) { return ReadFileIfExists(path, Codec::utf8); }

bool WriteTextFile(const std::u16string& path, const std::u16string& text, FileFailure& failure) {
  try {
    // An empty text takes its own path, so writing it still leaves an empty file.
    if (text.empty())
      write_empty_file(path);
    else
      write_f(path, text, Codec::utf8);
    return true;
  } catch (const EngineError& e) {
    failure = failure_of(e);
    return false;
  }
}

bool AppendTextFile(const std::u16string& path, const std::u16string& text, FileFailure& failure) {
  try {
    OpenAndAppendToFile(path, text, Codec::utf8);
    return true;
  } catch (const EngineError& e) {
    failure = failure_of(e);
    return false;
  }
}

FileFailure FileFailureFromSystemError(int err, const std::u16string& path) {
  return failure_of(error_from_errno(err, path));
}

std::string EncodeFileText(std::u16string_view text) { return encode(text, Codec::utf8); }

std::u16string ResolveParentSteps(std::u16string_view path) { return CompressName(path); }
std::u16string FolderOfPath(std::u16string_view path) { return ParentFolder(path); }
std::u16string PathRelativeTo(std::u16string_view base, std::u16string_view target) {
  return RelativePath(base, target);
}

}  // namespace morvane
