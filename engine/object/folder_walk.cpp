// The folder walk: converts every file of a source folder tree, depth first
// (a folder's files before its subfolders), raising the folder events "bof"
// and "eof" for the schema and mirroring every folder under the result root
// "RESULT_FILES" beside the source. Listings are sorted so that results are
// the same on every machine; hidden entries, links to folders and anything
// that is neither a file nor a folder are left out, and the run's own result
// tree is never walked as source. Tested in folder_walk_test.cpp.
#include "engine/object/folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/object/run_driver.h"
#include "engine/object/run_setup.h"
#include "engine/runtime/dialog.h"
#include "engine/runtime/recognition.h"
#include "files/file_ops.h"
#include "files/paths.h"
#include "files/confined_files.h"
#include "files/fd.h"
#include "engine/model/run_result_root.h"
#include "files/temp_names.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

fs::path to_path(const Text& text) { return fs::path(to_utf8(text)); }

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// ASCII case folded order, ties broken by the exact names.
bool name_before(const Text& a, const Text& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The names of the current folder level, as the schema sees them.
void set_level_names(EngineState& st, const Text& name) {
  RunParameters& run = st.conv.run;
  run.current_source_folder = JoinPath(run.umbrella, run.sub_path);
  run.current_result_folder = JoinPath(run.destination, run.sub_path);
  run.file_name = name;
  SplitFileName(name, run.base_name, run.extension);
  st.host.progress_label = run.file_name;
  run.result_base = run.base_name;
  run.result_extension = run.extension;
  run.result_file = run.file_name;
}

bool saving(const EngineState& st) { return st.conv.run.save_to_disk == u"Y" && st.conv.run.save_file_mode; }

// The mirror folder of the current level, made beneath the open result root
// when missing; a file (or a link) in its place is deleted first. Stale
// temporary files of writers that are gone are removed from it.
void make_result_folder(EngineState& st, const Text& result_dir) {
  const ResultRoot* root = open_result_root(st);
  std::string rel, name;
  if (!root || !root->relative(result_dir, rel)) raise_engine_error(scope_message(st.conv.run.destination, result_dir));
  int parent = root->open_parent(rel, name);
  if (parent == -ENOENT) {
    const Text m = MakeFolderBeneath(*root, ParentFolder(result_dir));
    if (!m.empty()) raise_engine_error(m);
    parent = root->open_parent(rel, name);
  }
  if (parent < 0) {
    if (is_escape_error(-parent)) raise_engine_error(scope_message(st.conv.run.destination, result_dir));
    const EngineError e = error_from_errno(-parent, result_dir);
    raise_engine_error(u"Exception " + num(e.number()) + u" " + e.description() + CRLF + u"when creating a folder: " +
                       result_dir);
  }
  Fd closer(parent);
  struct stat sb;
  const bool exists = ::fstatat(parent, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists || !S_ISDIR(sb.st_mode)) {
    // A file or a link in the folder's place is deleted (a link is never followed).
    if (exists && ::unlinkat(parent, name.c_str(), 0) != 0) {
      raise_engine_error(u"File " + result_dir + u" must be a folder." + CRLF + u"Cannot delete it." + CRLF +
                         u"Perhaps former source project tree " + CRLF +
                         u"is read-only and is non-compatible with the new.");
    }
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const EngineError e = error_from_errno(errno, result_dir);
      raise_engine_error(u"Exception " + num(e.number()) + u" " + e.description() + CRLF + u"when creating a folder: " +
                         result_dir);
    }
  }
  const int fd = open_beneath(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) raise_engine_error(scope_message(st.conv.run.destination, result_dir));
  remove_stale_temporaries(fd);
  ::close(fd);
}

/// The identity of the run's result root on disk, to know it wherever the walk meets it.
struct RootIdentity {
  bool known = false;
  struct stat sb {};
};
RootIdentity root_identity(const EngineState& st) {
  RootIdentity id;
  if (!st.conv.run.destination.empty())
    id.known = ::stat(encode(st.conv.run.destination, Codec::utf8).c_str(), &id.sb) == 0 && S_ISDIR(id.sb.st_mode);
  return id;
}

bool is_root_folder(const RootIdentity& id, const Text& path) {
  if (!id.known) return false;
  struct stat sb;
  return ::stat(encode(path, Codec::utf8).c_str(), &sb) == 0 && sb.st_dev == id.sb.st_dev && sb.st_ino == id.sb.st_ino;
}

int64_t nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// With --changed: whether the current file's result under its own name is
// newer than the file (and its link), and than everything else the results
// depend on. The result is looked at beneath the open result root only, never
// through a link; anything unusual (no root, no result, a name that leaves the
// root, a time that cannot be read) means "convert it".
bool result_is_current(EngineState& st) {
  const int64_t since = changed_only_since();
  if (since < 0 || !saving(st)) return false;
  const RunParameters& run = st.conv.run;
  if (run.destination.empty()) return false;
  const ResultRoot* root = open_result_root(st);
  std::string rel, name;
  if (!root || !root->relative(FolderPrefix(run.destination, run.sub_path) + run.file_name, rel)) return false;
  const int parent = root->open_parent(rel, name);
  if (parent < 0) return false;
  Fd closer(parent);
  struct stat result;
  if (::fstatat(parent, name.c_str(), &result, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(result.st_mode)) return false;
  const int64_t made = nanoseconds(result.st_mtim);
  if (made <= since) return false;
  const std::string source = encode(FolderPrefix(run.umbrella, run.sub_path) + run.file_name, Codec::utf8);
  struct stat own, target;
  if (::lstat(source.c_str(), &own) != 0 || ::stat(source.c_str(), &target) != 0) return false;
  return made > nanoseconds(own.st_mtim) && made > nanoseconds(target.st_mtim);
}

}  // namespace

bool EntryExists(const Text& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::file_status s = fs::symlink_status(to_path(path), ec);
  return !ec && fs::exists(s);
}

bool IsFolder(const Text& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(to_path(path), ec);
}

FolderListing ListFolder(const Text& folder, const std::function<void()>& per_entry) {
  FolderListing listing;
  std::error_code ec;
  fs::directory_iterator it(to_path(folder), ec);
  const auto fail = [&folder](int err) {
    const EngineError e = error_from_errno(err, folder);
    throw EngineError(e.number(), e.description() + CRLF + u"when listing the folder " + folder);
  };
  if (ec) fail(ec.value());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (per_entry) per_entry();
    Text name = u(it->path().filename().string());
    if (name.empty() || name[0] == u'.') continue;
    // The entry's own type as the listing read it (no look at the entry
    // itself where the file system tells it there): a folder, a file, or a
    // link or something else whose target is looked at.
    std::error_code ec2;
    const bool link = it->is_symlink(ec2);
    if (!link && it->is_directory(ec2)) {
      listing.folders.push_back(std::move(name));
    } else if (!link && it->is_regular_file(ec2)) {
      listing.files.push_back(std::move(name));  // no link: its own type is its target's, no second look
    } else if (const fs::file_status target = it->status(ec2); fs::is_regular_file(target)) {
      listing.files.push_back(std::move(name));  // a file, or a link to one
    } else if (fs::is_fifo(target) || fs::is_socket(target) || fs::is_block_file(target) ||
               fs::is_character_file(target)) {
      listing.others.push_back(std::move(name));
    }
  }
  if (ec) fail(ec.value());
  std::sort(listing.folders.begin(), listing.folders.end(), name_before);
  std::sort(listing.files.begin(), listing.files.end(), name_before);
  std::sort(listing.others.begin(), listing.others.end(), name_before);
  return listing;
}

void ConvertFileOfShard(EngineState& st) {
  int64_t position = 0;
  if (!shard_takes_next_file(position)) return;
  if (result_is_current(st)) {
    // Unchanged since its result was written: an empty stretch of console.
    count_unchanged_file();
    mark_file(position, true);
    mark_file(position, false);
    return;
  }
  // The end is told however the conversion ends, an error passed on included.
  struct Ends {
    int64_t position;
    ~Ends() { mark_file(position, false); }
  } ends{position};
  mark_file(position, true);
  proc_Dialog_with_Text(st);
}

void NameUnit(EngineState& st, const Text& source_path) {
  RunParameters& run = st.conv.run;
  run.sub_path.clear();
  SplitPath(source_path, run.umbrella, run.unit_name);
  if (!source_path.empty() && !host_result_folder().empty()) {
    run.destination = host_result_folder();
    run.result_name = JoinPath(run.destination, run.unit_name);
  } else if (!source_path.empty() && !run.umbrella.empty()) {
    run.destination = JoinPath(run.umbrella, run.result_folder_name);
    run.result_name = JoinPath(run.destination, run.unit_name);
  } else {
    // Without an umbrella there is no place for results: nothing is written.
    run.destination.clear();
    run.result_name.clear();
  }
  run.current_result_folder = run.destination;
  run.current_source_folder = run.umbrella;
}

void ProcessFolder(EngineState& st, const Text& folder_name) {
  RunParameters& run = st.conv.run;
  if (st.host.control.projects_stopped) return;
  if (run.project_events) insert_event_at_bottom(st, folder_name, u"bof");

  ++run.folder_depth;
  const Text kept = run.sub_path;
  run.sub_path = kept.empty() ? folder_name : JoinPath(kept, folder_name);
  set_level_names(st, folder_name);
  run_queue(st);
  if (st.host.control.text_terminated) {  // the schema ended the text on "bof": skip the folder
    run.sub_path = kept;
    --run.folder_depth;
    return;
  }

  try {
    const Text source_dir = JoinPath(run.umbrella, run.sub_path);
    const Text root = run.destination;
    run.current_result_folder = root;
    Text result_dir;
    if (saving(st) && !root.empty()) {
      result_dir = JoinPath(root, run.sub_path);
      make_result_folder(st, result_dir);
    }

    FolderListing listing = ListFolder(source_dir, [&st] { yield_to_host(st); });
    // The run's own results are never walked as source, however the walk
    // reaches them (a source that links to its own folder, say): a folder is
    // known by its device and inode, not by its name.
    const RootIdentity root_id = root_identity(st);
    const Text own_result_dir = JoinPath(root, run.sub_path);
    auto is_result_tree = [&](const Text& name) {
      Text path = JoinPath(source_dir, name);
      return (!root.empty() && path == root) || path == own_result_dir || is_root_folder(root_id, path);
    };
    for (const Text& name : listing.others) {
      writeln(st, u"SKIPPED (not a regular file or a folder): " + JoinPath(source_dir, name));
    }

    bool stopped = false;
    // The host may choose files by their path below the unit's folder.
    const size_t unit_end = run.sub_path.find(u'/');
    const Text below = unit_end == Text::npos ? Text() : run.sub_path.substr(unit_end + 1);
    for (const Text& name : listing.files) {
      yield_to_host(st);
      if (!host_keeps_source(below.empty() ? name : JoinPath(below, name))) continue;
      run.file_name = name;
      ConvertFileOfShard(st);
      if (st.host.control.projects_stopped) {
        stopped = true;
        break;
      }
    }
    if (!stopped) {
      for (const Text& name : listing.folders) {
        if (is_result_tree(name)) continue;
        yield_to_host(st);
        ProcessFolder(st, name);
        if (st.host.control.projects_stopped) break;
      }
    }

    // Leaving: back at the parent's level, with this folder's name.
    run.sub_path = kept;
    --run.folder_depth;
    set_level_names(st, folder_name);
    if (run.project_events) insert_event_at_bottom(st, folder_name, u"eof");
    run_queue(st);
  } catch (...) {
    --run.folder_depth;
    keep_error(st, current_error());
    pass_error_on(st, u"in ProcessFolder");
  }
}

}  // namespace morvane
