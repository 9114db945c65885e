// File and folder primitives over POSIX calls. Paths are engine texts; their
// bytes on disk are the UTF-8 form with escaped bytes restored, so any file name
// round-trips. Whole-file writes go to a temporary file in the same folder and
// are renamed over the target, so a reader never sees half a file and an
// interrupted write keeps the old one. Sources are only ever opened read-only.
// Failures become the classic numbered errors. Tested in file_ops_test.cpp.
#include "files/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <memory>

#include "files/fd.h"
#include "files/paths.h"
#include "files/temp_names.h"

namespace morvane {

namespace {

/// The bytes the system gets for a path. A path that cannot name a file as it
/// stands (a U+0000 would cut it short) raises "Bad file name" instead.
std::string os_path(const Text& path) {
  if (!usable_as_path(path, Codec::utf8)) throw EngineError(kErrBadFileName, u"Bad file name or number");
  return encode(path, Codec::utf8);
}

Text error_text(const EngineError& e) { return num(e.number()) + u" " + e.description(); }

bool is_folder(const std::string& p) {
  struct stat sb;
  return ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  return true;
}

enum class ReadStage { open, read };

/// Opens a file to read it whole and gives its descriptor and status, with
/// `stage` at read; on failure sets `stage` and raises the classic error.
int open_to_read(const Text& path, ReadStage& stage, struct stat& sb) {
  stage = ReadStage::open;
  const std::string p = os_path(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw error_from_errno(errno, path);
  Fd guard(fd);
  if (::fstat(fd, &sb) != 0) throw error_from_errno(errno, path);
  if (S_ISDIR(sb.st_mode)) throw error_from_errno(EISDIR, path);
  stage = ReadStage::read;
  return guard.release();
}

/// Reads a whole file; on failure sets `stage` and raises the classic error.
std::string read_bytes(const Text& path, ReadStage& stage) {
  struct stat sb;
  const int fd = open_to_read(path, stage, sb);
  Fd guard(fd);
  // Room for the whole file and one byte more, so the read that meets the end needs
  // no growth; reading goes on to the end whatever the size said, so a file that
  // grows or a special file whose size reads 0 is still read whole.
  std::string out;
  size_t expected = S_ISREG(sb.st_mode) && sb.st_size > 0 ? static_cast<size_t>(sb.st_size) : 0;
  out.resize(expected > 0 ? expected + 1 : 65536);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t r = ::read(fd, out.data() + used, out.size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw error_from_errno(errno, path);
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  out.resize(used);
  return out;
}

/// Reads a whole file as text, a block at a time, each block decoded into the
/// text as it comes: the file's bytes are never held whole beside their text.
/// On failure sets `stage` and raises the classic error, as read_bytes.
Text read_text(const Text& path, Codec codec, ReadStage& stage) {
  struct stat sb;
  const int fd = open_to_read(path, stage, sb);
  Fd guard(fd);
  // Room for the whole text when the size is known (a byte gives at most one
  // unit); reading goes on to the end whatever the size said.
  constexpr size_t kBlock = size_t{1} << 20;
  const size_t expected = S_ISREG(sb.st_mode) && sb.st_size > 0 ? static_cast<size_t>(sb.st_size) : 0;
  Text out;
  if (expected > 0) out.reserve(expected);
  const size_t block_size = expected > 0 ? std::min(expected + 1, kBlock) : size_t{65536};
  decode_blocks(codec, block_size, out, [&](char* into, size_t room) -> size_t {
    for (;;) {
      const ssize_t r = ::read(fd, into, room);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw error_from_errno(errno, path);
    }
  });
  return out;
}

/// Where the system takes a full path: its longest existing beginning with the links
/// resolved (".." included, as the system resolves it after a link), then the rest
/// added and resolved as text.
Text resolve_on_disk(const Text& full) {
  Text rest;
  Text head = full;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(os_path(head).c_str(), buf) != nullptr) {
      Text real = decode(buf, Codec::utf8);
      return rest.empty() ? real : ResolveName(JoinPath(real, rest));
    }
    if (head == u"/" || head.empty()) return ResolveName(full);
    Text folder, name;
    SplitPath(head, folder, name);
    rest = rest.empty() ? name : JoinPath(name, rest);
    head = folder;
  }
}

const Text kWriteModule = u"in \"write_f\" module.";

}  // namespace

EngineError error_from_errno(int err, const Text& path) {
  switch (err) {
    case ENOENT: {
      Text parent = ParentFolder(path);
      if (parent.empty() || is_folder(encode(parent, Codec::utf8)))
        return EngineError(kErrFileNotFound, u"File not found");
      return EngineError(kErrPathNotFound, u"Path not found");
    }
    case ENOTDIR: return EngineError(kErrPathNotFound, u"Path not found");
    case EACCES:
    case EPERM:
    case EROFS: return EngineError(kErrPermissionDenied, u"Permission denied");
    case ENAMETOOLONG:
    case EILSEQ: return EngineError(kErrBadFileName, u"Bad file name or number");
    default: return EngineError(kErrPathFileAccess, u"Path/File access error (" + u(std::strerror(err)) + u")");
  }
}

void pass_file_error_on(int number, const Text& description, const Text& location) {
  throw EngineError(number, description + CRLF + location);
}

std::string read_file_bytes(const Text& path) {
  ReadStage stage;
  return read_bytes(path, stage);
}

Text ReadFileIfExists(const Text& path, Codec codec) {
  if (path.empty()) return Text();
  try {
    ReadStage stage;
    return read_text(path, codec, stage);
  } catch (...) {
    return Text();
  }
}

Text read_f(const Text& path, Codec codec) {
  ReadStage stage = ReadStage::open;
  try {
    return read_text(path, codec, stage);
  } catch (const EngineError& e) {
    Text where = stage == ReadStage::open ? u"when opening a file `" : u"when reading a file `";
    pass_file_error_on(e.number(), e.description(), where + path + u"` in `read_f` module");
  } catch (const std::bad_alloc&) {
    pass_file_error_on(kErrOutOfMemory, u"Out of memory", u"when reading a file `" + path + u"` in `read_f` module");
  }
}

namespace {

std::atomic<bool> g_no_unnamed_files{false};

/// Gives the unnamed file open as `fd` the name `name` in `dir_fd`: 0 or errno.
int link_unnamed(int fd, int dir_fd, const std::string& name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int err = errno;
  if (err == ENOENT) {  // no /proc: the empty path needs a capability, but try it
    if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    err = errno;
    if (err == ENOENT) err = ENOTSUP;
  }
  return err;
}

}  // namespace

WriteFailure write_whole_file_at(int dir_fd, const std::string& name, const Text& text, Codec codec,
                                 const std::function<int()>& fresh_dir) {
  return write_whole_file_at(
      dir_fd, name, [&text](const std::function<bool(TextView)>& piece) { return piece(text); }, codec, fresh_dir);
}

WriteFailure write_whole_file_at(int dir_fd, const std::string& name, const TextPieces& text, Codec codec,
                                 const std::function<int()>& fresh_dir) {
  struct stat old;
  const bool existed = ::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISDIR(old.st_mode)) return {WriteFailure::deleting, EISDIR};

  // An unnamed file first: killed at any moment, the write leaves nothing behind.
  bool unnamed = false;
  std::string temp;
  int fd = -1;
  if (!g_no_unnamed_files.load(std::memory_order_relaxed)) {
    fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      unnamed = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {WriteFailure::opening, errno};
    }
  }
  if (fd < 0) {
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temp = temporary_name(name);
      fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {WriteFailure::opening, errno};
  }
  Fd guard(fd);
  const auto drop_temp = [&] {
    if (!temp.empty()) ::unlinkat(dir_fd, temp.c_str(), 0);
  };
  if (existed && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  // Encoded a piece at a time, so a big text is not held a second time as bytes.
  constexpr size_t kPieceUnits = size_t{1} << 18;
  const auto write_piece = [&](TextView piece) {
    return encode_in_pieces(piece, codec, kPieceUnits, [&](const std::string& bytes) { return write_all(fd, bytes); });
  };
  if (!text(write_piece)) {
    const int err = errno;
    drop_temp();
    return {WriteFailure::writing, err};
  }

  // The folder that receives the name is looked up again now, so a folder
  // swapped while the text was written is not trusted.
  int link_dir = dir_fd;
  std::unique_ptr<Fd> fresh;
  if (fresh_dir) {
    const int f = fresh_dir();
    if (f < 0) {
      drop_temp();
      return {WriteFailure::opening, -f};
    }
    fresh = std::make_unique<Fd>(f);
    link_dir = f;
  }

  if (unnamed) {
    int err = link_unnamed(fd, link_dir, name);
    if (err == EEXIST) {
      // Replacing a file: a named link first, then a rename over the old one.
      for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
        temp = temporary_name(name);
        err = link_unnamed(fd, link_dir, temp);
      }
      if (err == 0 && ::renameat(link_dir, temp.c_str(), link_dir, name.c_str()) != 0) {
        err = errno;
        ::unlinkat(link_dir, temp.c_str(), 0);
        return {existed ? WriteFailure::deleting : WriteFailure::writing, err};
      }
    }
    if (err == ENOTSUP || err == EPERM) {
      // Unnamed files cannot be named here: write through a named one from now on.
      g_no_unnamed_files.store(true, std::memory_order_relaxed);
      guard.release();
      ::close(fd);
      return write_whole_file_at(dir_fd, name, text, codec, fresh_dir);
    }
    if (err != 0) return {WriteFailure::writing, err};
    if (::close(guard.release()) != 0) return {WriteFailure::writing, errno};
    return {};
  }

  if (::close(guard.release()) != 0) {
    const int err = errno;
    drop_temp();
    return {WriteFailure::writing, err};
  }
  if (::renameat(dir_fd, temp.c_str(), link_dir, name.c_str()) != 0) {
    const int err = errno;
    drop_temp();
    return {existed ? WriteFailure::deleting : WriteFailure::writing, err};
  }
  return {};
}

void raise_write_failure(const WriteFailure& failure, const Text& path) {
  EngineError e = error_from_errno(failure.err, path);
  switch (failure.step) {
    case WriteFailure::deleting:
      pass_file_error_on(e.number(), e.description(),
                         u"when deleting before writing to file " + CRLF + path + CRLF + kWriteModule);
    case WriteFailure::opening:
      pass_file_error_on(e.number(), e.description(),
                         u"when opening a file " + CRLF + path + CRLF + u" " + kWriteModule);
    default:
      pass_file_error_on(e.number(), e.description(), u"when writing a file " + CRLF + path + CRLF + kWriteModule);
  }
}

void write_f(const Text& path, const Text& text, Codec codec) {
  if (path.empty() || text.empty()) return;
  Text folder, name;
  SplitPath(path, folder, name);
  if (folder.empty()) folder = u".";
  std::string os_folder, os_name;
  try {
    os_folder = os_path(folder);
    os_name = os_path(name);
  } catch (const EngineError&) {
    raise_write_failure({WriteFailure::opening, EINVAL}, path);
  }
  const int dir = ::open(os_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) raise_write_failure({WriteFailure::opening, errno == ENOTDIR ? ENOENT : errno}, path);
  Fd guard(dir);
  const WriteFailure failure = write_whole_file_at(dir, os_name, text, codec);
  if (failure.step != WriteFailure::none) raise_write_failure(failure, path);
}

void OpenAndAppendToFile(const Text& path, const Text& text, Codec codec) {
  if (path.empty() || text.empty()) return;
  const std::string p = os_path(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    EngineError e = error_from_errno(errno, path);
    pass_file_error_on(e.number(), e.description(), u"in OpenAndAppendToFile when opening file " + CRLF + path);
  }
  Fd guard(fd);
  if (!write_all(fd, encode(text, codec)) || ::close(guard.release()) != 0) {
    EngineError e = error_from_errno(errno, path);
    pass_file_error_on(e.number(), e.description(), u"in OpenAndAppendToFile when writing to file " + CRLF + path);
  }
}

Text DeleteFile(const Text& path) {
  try {
    if (::unlink(os_path(path).c_str()) == 0) return Text();
    return error_text(error_from_errno(errno, path));
  } catch (const EngineError& e) {
    return error_text(e);
  }
}

Text MakeFolder(const Text& path) {
  if (path.empty() || path[0] != u'/') return u"Missed \"/\" when creating folder with name:" + CRLF + path;
  if (!usable_as_path(path, Codec::utf8))
    return u"Exception " + error_text(EngineError(kErrBadFileName, u"Bad file name or number")) + CRLF +
           u"when creating a folder: " + path;
  const std::string p = os_path(path);
  struct stat sb;
  if (::lstat(p.c_str(), &sb) == 0) {
    if (S_ISDIR(sb.st_mode) || is_folder(p)) return Text();
    // A file stands where the folder should be: it goes; the folder comes with the next call.
    if (::unlink(p.c_str()) != 0) {
      return path + u"is a file and I cannot delete it" + CRLF + u"when making it a folder:" + CRLF + u"Exception " +
             error_text(error_from_errno(errno, path));
    }
    return Text();
  }
  if (errno != ENOENT) {
    return u"Exception " + error_text(error_from_errno(errno, path)) + CRLF + u"when checking directory: " + path;
  }
  if (path == u"/") return u"Drive " + path + u" does not exist.";
  Text m = MakeFolder(ParentFolder(path));
  if (!m.empty()) return m;
  if (::mkdir(p.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(p))) {
    return u"Exception " + error_text(error_from_errno(errno, path)) + CRLF + u"when creating a folder: " + path;
  }
  return Text();
}

Text CheckUnitInScopeOnDisk(const Text& scope, const Text& unit) {
  Text m = CheckUnitInScope(scope, unit);
  if (!m.empty()) return m;
  // The text is inside; now make sure no link on the way leads out of the scope, both
  // for the name as given (what the system opens) and for its resolved text (what the
  // scoped primitives write to).
  Text real_scope = resolve_on_disk(ResolveName(scope));
  const Text resolved = ResolveName(unit);
  if (!CheckUnitInScope(real_scope, resolve_on_disk(unit)).empty() ||
      (resolved != unit && !CheckUnitInScope(real_scope, resolve_on_disk(resolved)).empty())) {
    return u"Attempt to work with unit " + unit + CRLF + u"outside of folder" + CRLF + scope;
  }
  return Text();
}

Text MakeFolderInScope(const Text& folder, const Text& scope, bool check) {
  if (check && !scope.empty()) {
    Text m = CheckUnitInScopeOnDisk(scope, folder);
    if (!m.empty()) return m;
    return MakeFolder(ResolveName(folder));
  }
  return MakeFolder(folder);
}

Text SaveFile(const Text& path, const Text& text, const Text& scope, bool check, Codec codec) {
  Text folder, name;
  SplitPath(path, folder, name);
  Text target = path;
  if (check && !scope.empty()) {
    // The folder first: a refusal names the folder the file would go to.
    Text m = CheckUnitInScope(scope, folder);
    if (m.empty()) m = CheckUnitInScope(scope, path);
    if (!m.empty()) return m;
    // Write to the resolved name, so that the system never resolves ".." through a link.
    target = JoinPath(ResolveName(folder), name);
  }
  Text m = MakeFolderInScope(folder, scope, check);
  if (!m.empty()) return m;
  try {
    write_f(target, text, codec);
  } catch (const EngineError& e) {
    return u"Exception " + error_text(e) + CRLF + u"when saving file with name: " + CRLF + path;
  }
  return Text();
}

void AppendToList(std::vector<Text>& list, const Text& name) {
  if (list.empty()) list.emplace_back();  // slot 0: the empty placeholder
  list.push_back(name);
}

}  // namespace morvane
