// Confined file primitives over the open result root. Tested in
// confined_files_test.cpp and tests/containment_test.cpp.
#include "files/confined_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/errors.h"
#include "files/fd.h"
#include "files/paths.h"

namespace morvane {

namespace {

// Gives the classic number, a blank and the description; ENOENT in an existing folder, for
// example, gives "53 File not found".
Text error_text(int err, const Text& path) {
  const EngineError e = error_from_errno(err, path);
  return num(e.number()) + u" " + e.description();
}

/// MakeFolder over a resolved full path beneath the root.
Text make_folder(const ResultRoot& root, const Text& path) {
  std::string rel;
  // A path that the root cannot express as a relative path lies outside it; an empty relative path
  // is the root, which already exists.
  if (!root.relative(path, rel)) return scope_message(root.path(), path);
  if (rel.empty()) return Text();  // the root itself
  std::string name;
  int parent = root.open_parent(rel, name);
  // -ENOENT means a parent is missing: that parent is made first by recursion, which climbs toward
  // the root where rel turns empty, and then the parent is opened again.
  if (parent == -ENOENT) {
    Text m = make_folder(root, ParentFolder(path));
    if (!m.empty()) return m;
    parent = root.open_parent(rel, name);
  }
  if (parent < 0) {
    if (is_escape_error(-parent)) return scope_message(root.path(), path);
    return u"Exception " + error_text(-parent, path) + CRLF + u"when checking directory: " + path;
  }
  // Closes the parent descriptor on every return below.
  Fd guard(parent);
  struct stat sb;
  // AT_SYMLINK_NOFOLLOW reports the entry itself, so a link is seen as a link and not as what it
  // points to.
  if (::fstatat(parent, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(sb.st_mode)) return Text();
    if (S_ISLNK(sb.st_mode)) {
      // A link to a folder inside the root will do; one that leads out refuses.
      const int f = root.open_beneath(rel, O_PATH | O_DIRECTORY);
      if (f >= 0) {
        ::close(f);
        return Text();
      }
      if (is_escape_error(-f)) return scope_message(root.path(), path);
    }
    // A file (or a link to none) stands where the folder should be: it goes; the folder
    // comes with the next call.
    if (::unlinkat(parent, name.c_str(), 0) != 0) {
      return path + u"is a file and I cannot delete it" + CRLF + u"when making it a folder:" + CRLF + u"Exception " +
             error_text(errno, path);
    }
    return Text();
  }
  // fstatat failed for some reason other than a missing entry, so nothing is created.
  if (errno != ENOENT) {
    return u"Exception " + error_text(errno, path) + CRLF + u"when checking directory: " + path;
  }
  // EEXIST counts as success, since another creator may have made the entry between fstatat and
  // mkdirat.
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    return u"Exception " + error_text(errno, path) + CRLF + u"when creating a folder: " + path;
  }
  return Text();
}

}  // namespace

Text scope_message(const Text& scope, const Text& unit) {
  return u"Attempt to work with unit " + unit + CRLF + u"outside of folder" + CRLF + scope;
}

// Checks the text only; links on disk are judged later, when lookups are made beneath the root.
Text CheckUnitBeneath(const ResultRoot& root, const Text& unit, Codec codec) {
  if (!usable_as_path(unit, codec)) return scope_message(root.path(), unit);
  return CheckUnitInScope(root.path(), unit);
}

Text MakeFolderBeneath(const ResultRoot& root, const Text& folder) {
  // The text check comes first, so a refusal carries CheckUnitInScope's own message; only then is
  // the name tested, and the resolved folder made.
  Text m = CheckUnitInScope(root.path(), folder);
  if (!m.empty()) return m;
  if (!usable_as_path(folder, Codec::utf8)) return scope_message(root.path(), folder);
  return make_folder(root, ResolveName(folder));
}

BeneathWrite WriteFileBeneath(const ResultRoot& root, const Text& path, const Text& text, Codec codec) {
  // An empty text returns the default outcome (not escaped, no failure) without touching the disk,
  // because the pieces overload needs a non-empty text.
  if (text.empty()) return {};
  return WriteFileBeneath(
      root, path, [&text](const std::function<bool(TextView)>& piece) { return piece(text); }, codec);
}

BeneathWrite WriteFileBeneath(const ResultRoot& root, const Text& path, const TextPieces& text, Codec codec) {
  BeneathWrite out;
  std::string rel;
  // An empty relative path names the root itself, which cannot be a file, so it counts as an
  // escape.
  if (!usable_as_path(path, Codec::utf8) || !root.relative(path, rel) || rel.empty()) {
    out.escaped = true;
    return out;
  }
  std::string name;
  const int parent = root.open_parent(rel, name);
  if (parent < 0) {
    if (is_escape_error(-parent))
      out.escaped = true;
    else
      out.failure = {WriteFailure::opening, -parent};
    return out;
  }
  Fd guard(parent);
  // The callback opens the parent beneath the root again after the text is written, so the folder
  // that receives the name is looked up afresh; write_whole_file_at closes that descriptor.
  out.failure = write_whole_file_at(parent, name, text, codec, [&root, &rel] {
    std::string n;
    return root.open_parent(rel, n);
  });
  // An escape met while reopening comes back as an opening failure; it becomes escaped with no
  // failure, so the caller reports the scope message.
  if (out.failure.step == WriteFailure::opening && is_escape_error(out.failure.err)) {
    out.escaped = true;
    out.failure = {};
  }
  return out;
}

Text SaveFileBeneath(const ResultRoot& root, const Text& path, const Text& text, Codec codec) {
  // The folder is checked first, so that a refusal names the folder the file
  // would go to; the whole path then catches a name that climbs by itself.
  Text folder, name;
  SplitPath(path, folder, name);
  Text m = CheckUnitBeneath(root, folder, codec);
  if (m.empty()) m = CheckUnitBeneath(root, path, codec);
  if (!m.empty()) return m;
  m = MakeFolderBeneath(root, folder);
  if (!m.empty()) return m;
  // The folder is resolved as text, so a ".." in it is never taken by the system after a link.
  const BeneathWrite w = WriteFileBeneath(root, JoinPath(ResolveName(folder), name), text, codec);
  if (w.escaped) return scope_message(root.path(), path);
  if (w.failure.step != WriteFailure::none) {
    return u"Exception " + error_text(w.failure.err, path) + CRLF + u"when saving file with name: " + CRLF + path;
  }
  return Text();
}

bool RemoveFileBeneath(const ResultRoot& root, const Text& path) {
  std::string rel, name;
  // Returns false for an unusable path, a path outside the root, the root itself, a missing
  // parent, a missing entry or a folder; a link is removed itself, never its target.
  if (!usable_as_path(path, Codec::utf8) || !root.relative(path, rel) || rel.empty()) return false;
  const int parent = root.open_parent(rel, name);
  if (parent < 0) return false;
  Fd guard(parent);
  struct stat sb;
  if (::fstatat(parent, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(sb.st_mode)) return false;
  return ::unlinkat(parent, name.c_str(), 0) == 0;
}

int OpenFileBeneath(const ResultRoot& root, const Text& path, int flags) {
  std::string rel;
  // Every path that names no entry beneath the root gets -EXDEV; O_NOCTTY is always added, and
  // 0666 applies only when flags create the file.
  if (!usable_as_path(path, Codec::utf8) || !root.relative(path, rel) || rel.empty()) return -EXDEV;
  return root.open_beneath(rel, flags | O_NOCTTY, 0666);
}

}  // namespace morvane
