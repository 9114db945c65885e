// A long result written out in pieces to an unnamed temporary file and read
// back whole on demand. The file is made relative to the folder handle it is
// given (the open result root of a text whose results go to disk), else in
// $TMPDIR, else /tmp: O_TMPFILE where the file system has it, else a
// temporary name that says who made it (so that a later run removes it should
// this one die in between), unlinked at once. The file holds the units as they
// are, two bytes each, so that reading them back gives exactly the result,
// whatever the codec could or could not encode. MORVANE_SPILL_UNITS=N in the
// environment writes out every text's result in pieces of N units (a knob for
// tests). Tested in result_spill_test.cpp, the dialog's tests and its
// agreement test.
#include "files/result_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "files/temp_names.h"

namespace morvane {

namespace {

constexpr size_t kSpillFrom = size_t{1} << 23;  // 16 MB of text
constexpr size_t kPiece = size_t{1} << 21;      // 4 MB of result
constexpr size_t kReadUnits = size_t{1} << 18;

size_t units_from_environment() {
  const char* env = std::getenv("MORVANE_SPILL_UNITS");
  if (!env || !*env) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(env, &end, 10);
  return end && *end == '\0' ? static_cast<size_t>(n) : 0;
}

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::atomic<bool> g_unnamed_files{true};

/// A file for the written-out units beneath the folder open as `dir_fd`, with
/// no name left in it: a descriptor, or -1 (errno tells).
int open_unnamed_at(int dir_fd) {
  if (g_unnamed_files.load(std::memory_order_relaxed)) {
    const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporary_name("result");
    const int fd = ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::unlinkat(dir_fd, name.c_str(), 0);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return -1;
}

/// The same in $TMPDIR, else /tmp.
int open_unnamed_in_temporary_folder() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
  const int dir_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return -1;
  const int fd = open_unnamed_at(dir_fd);
  const int err = errno;
  ::close(dir_fd);
  errno = err;
  return fd;
}

bool read_at(int fd, char* to, size_t bytes, off_t at) {
  while (bytes > 0) {
    const ssize_t r = ::pread(fd, to, bytes, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    to += r;
    bytes -= static_cast<size_t>(r);
    at += r;
  }
  return true;
}

}  // namespace

ResultSpill::ResultSpill() : spill_from(kSpillFrom), piece(kPiece) {
  static const size_t forced = units_from_environment();
  if (forced > 0) spill_from = piece = forced;
}

ResultSpill::~ResultSpill() { close_file(); }

ResultSpill::ResultSpill(ResultSpill&& other) noexcept
    : spill_from(other.spill_from),
      piece(other.piece),
      fd_(std::exchange(other.fd_, -1)),
      units_(std::exchange(other.units_, 0)),
      allowed_(std::exchange(other.allowed_, false)) {}

ResultSpill& ResultSpill::operator=(ResultSpill&& other) noexcept {
  if (this != &other) {
    close_file();
    spill_from = other.spill_from;
    piece = other.piece;
    fd_ = std::exchange(other.fd_, -1);
    units_ = std::exchange(other.units_, 0);
    allowed_ = std::exchange(other.allowed_, false);
  }
  return *this;
}

void ResultSpill::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  units_ = 0;
}

void set_unnamed_spill_files(bool on) { g_unnamed_files.store(on, std::memory_order_relaxed); }

bool ResultSpill::begin(Text& result, size_t text_units, int folder_fd) {
  drop();
  if (!may_write_out(text_units)) return false;
  fd_ = folder_fd >= 0 ? open_unnamed_at(folder_fd) : open_unnamed_in_temporary_folder();
  if (fd_ < 0) return false;
  allowed_ = true;
  // The room of an earlier, longer result would stay resident: start small.
  if (result.capacity() > 2 * piece) Text().swap(result);
  result.reserve(piece);
  return true;
}

bool ResultSpill::write_out(TextView units) {
  if (fd_ < 0) return false;
  const char* from = reinterpret_cast<const char*>(units.data());
  size_t left = units.size() * sizeof(char16_t);
  off_t at = static_cast<off_t>(units_ * sizeof(char16_t));
  while (left > 0) {
    const ssize_t w = ::pwrite(fd_, from, left, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    from += w;
    left -= static_cast<size_t>(w);
    at += w;
  }
  units_ += units.size();
  return true;
}

void ResultSpill::make_room(Text& result, size_t more) {
  (void)more;
  if (!allowed_ || result.empty()) return;
  if (write_out(result)) {
    result.clear();
  } else {
    allowed_ = false;  // the units written so far stay good; the rest stays in memory
  }
}

Text& ResultSpill::whole(Text& result) {
  allowed_ = false;
  if (units_ == 0) {
    close_file();
    return result;
  }
  Text all;
  all.reserve(units_ + result.size());
  all.resize(units_);
  if (!read_at(fd_, reinterpret_cast<char*>(all.data()), units_ * sizeof(char16_t), 0))
    throw std::runtime_error("the result written out could not be read back");
  all.append(result);
  result.swap(all);
  close_file();
  return result;
}

void ResultSpill::drop() {
  close_file();
  allowed_ = false;
}

bool ResultSpill::for_each_piece(const Text& result, const std::function<bool(TextView)>& piece_of) const {
  char16_t carry = 0;
  bool carrying = false;
  // Each view goes on without a high surrogate at its end, which waits for
  // the view after it.
  auto feed = [&](TextView v) {
    if (v.empty()) return true;
    if (carrying) {
      carrying = false;
      if (is_low(v[0])) {
        const char16_t pair[2] = {carry, v[0]};
        if (!piece_of(TextView(pair, 2))) return false;
        v.remove_prefix(1);
      } else if (!piece_of(TextView(&carry, 1))) {
        return false;
      }
    }
    if (!v.empty() && is_high(v.back())) {
      carry = v.back();
      carrying = true;
      v.remove_suffix(1);
    }
    return v.empty() || piece_of(v);
  };
  if (units_ > 0) {
    Text block(std::min(units_, kReadUnits), u'\0');
    for (size_t at = 0; at < units_;) {
      const size_t n = std::min(kReadUnits, units_ - at);
      if (!read_at(fd_, reinterpret_cast<char*>(block.data()), n * sizeof(char16_t),
                   static_cast<off_t>(at * sizeof(char16_t))))
        return false;
      if (!feed(TextView(block.data(), n))) return false;
      at += n;
    }
  }
  if (!feed(result)) return false;
  return !carrying || piece_of(TextView(&carry, 1));
}

}  // namespace morvane
