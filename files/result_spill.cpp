// A long result written out in pieces to an unnamed temporary file and read
// back whole on demand. The file is made relative to the folder handle it is
// given (the open result root of a text whose results go to disk), else in
// $TMPDIR, else /tmp: O_TMPFILE where the file system has it, else a
// temporary name that says who made it (so that a later run removes it should
// this one die in between), unlinked at once. The file holds every unit so
// that reading it back gives exactly the result, whatever the codec could or
// could not encode: as UTF-8 while the units written out have no surrogate
// (UTF-8 gives such units back exactly, and it is what the output is, so that
// the file can be copied out as it stands), and from the first piece with a
// surrogate on packed: a unit below 0x80 as its byte, any other as the byte
// 0xFF and its two bytes (low first). A result of mostly ASCII text thus
// costs a byte a unit to write out and to read back. MORVANE_SPILL_UNITS=N in the
// environment writes out every text's result in pieces of N units (a knob for
// tests). Tested in result_spill_test.cpp, the dialog's tests and its
// agreement test.
#include "files/result_spill.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/base/ascii_copy.h"
#include "engine/base/codec.h"
#include "files/temp_names.h"

namespace morvane {

namespace {

constexpr size_t kSpillFrom = size_t{1} << 23;        // 16 MB of text
constexpr size_t kPiece = size_t{1} << 21;            // 4 MB of result
constexpr size_t kReadBlock = size_t{1} << 19;        // bytes read back at a time
constexpr size_t kWriteBehindFrom = size_t{1} << 16;  // units of a piece written on a second thread
constexpr size_t kPackUnits = size_t{1} << 16;        // units packed at a time
constexpr unsigned char kWide = 0xFF;                 // a unit from 0x80 on follows in two bytes

size_t units_from_environment() {
  const char* env = std::getenv("MORVANE_SPILL_UNITS");
  if (!env || !*env) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(env, &end, 10);
  return end && *end == '\0' ? static_cast<size_t>(n) : 0;
}

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// Narrows the units of `units` into `out`: ASCII runs a block at a time, and
/// every other unit by wide(c, o), which writes its bytes at o and moves o on,
/// or returns false to give up (narrow_units then returns 0). The bytes.
template <class Wide>
size_t narrow_units(TextView units, char* out, Wide&& wide) {
  char* o = out;
  const size_t n = units.size();
  for (size_t i = 0; i < n;) {
    const size_t run = narrow_ascii(units.data() + i, n - i, o);
    o += run;
    i += run;
    if (i >= n) break;
    if (!wide(units[i++], o)) return 0;
  }
  return static_cast<size_t>(o - out);
}

/// UTF-8 of `units` into `out` (room for three bytes a unit); the bytes, or
/// 0 with `surrogate` set at the first surrogate (a half of a pair, or an
/// escaped byte), which UTF-8 would not give back as it is.
size_t utf8_of_plain(TextView units, char* out, bool& surrogate) {
  return narrow_units(units, out, [&surrogate](char16_t c, char*& o) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      surrogate = true;
      return false;
    }
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
    return true;
  });
}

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

// Packs units into `out` (room for three bytes a unit); returns the bytes.
size_t pack(TextView units, char* out) {
  return narrow_units(units, out, [](char16_t c, char*& o) {
    *o++ = static_cast<char>(kWide);
    *o++ = static_cast<char>(c & 0xFF);
    *o++ = static_cast<char>(c >> 8);
    return true;
  });
}

// Unpacks the whole units of `bytes` into `out` (room for a unit a byte);
// returns the units; `used` gets the bytes they took (a unit cut by the end
// of `bytes` is left for the next call).
size_t unpack(const unsigned char* bytes, size_t n, char16_t* out, size_t& used) {
  size_t i = 0, u = 0;
  while (i < n) {
    const size_t run = widen_ascii(bytes + i, n - i, out + u);
    i += run;
    u += run;
    if (i >= n || n - i < 3) break;
    out[u++] = static_cast<char16_t>(bytes[i + 1] | (bytes[i + 2] << 8));
    i += 3;
  }
  used = i;
  return u;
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

ResultSpill::ResultSpill()
    : spill_from(kSpillFrom), piece(kPiece), write_behind_from(kWriteBehindFrom), read_block(kReadBlock) {
  static const size_t forced = units_from_environment();
  if (forced > 0) spill_from = piece = forced;
}

ResultSpill::~ResultSpill() { close_file(); }

ResultSpill::ResultSpill(ResultSpill&& other) noexcept
    : spill_from((other.settle(), other.spill_from)),
      piece(other.piece),
      write_behind_from(other.write_behind_from),
      read_block(other.read_block),
      held_back_(std::move(other.held_back_)),
      fd_(std::exchange(other.fd_, -1)),
      units_(std::exchange(other.units_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      utf8_bytes_(std::exchange(other.utf8_bytes_, 0)),
      packed_(std::exchange(other.packed_, false)),
      allowed_(std::exchange(other.allowed_, false)) {}

ResultSpill& ResultSpill::operator=(ResultSpill&& other) noexcept {
  if (this != &other) {
    close_file();
    other.settle();
    spill_from = other.spill_from;
    piece = other.piece;
    write_behind_from = other.write_behind_from;
    read_block = other.read_block;
    held_back_ = std::move(other.held_back_);
    other.held_back_.clear();
    fd_ = std::exchange(other.fd_, -1);
    units_ = std::exchange(other.units_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
    utf8_bytes_ = std::exchange(other.utf8_bytes_, 0);
    packed_ = std::exchange(other.packed_, false);
    allowed_ = std::exchange(other.allowed_, false);
  }
  return *this;
}

void ResultSpill::close_file() {
  settle();
  held_back_.clear();
  Text().swap(in_flight_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  units_ = 0;
  bytes_ = 0;
  utf8_bytes_ = 0;
  packed_ = false;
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
  std::string buffer(std::min(units.size(), kPackUnits) * 3, '\0');
  size_t bytes = bytes_;
  // UTF-8 until the first piece with a surrogate; packed from it on.
  bool packing = packed_;
  size_t utf8_end = utf8_bytes_;
  for (size_t i = 0; i < units.size();) {
    const size_t n = std::min(kPackUnits, units.size() - i);
    size_t left = 0;
    if (!packing) left = utf8_of_plain(units.substr(i, n), buffer.data(), packing);
    if (packing) left = pack(units.substr(i, n), buffer.data());
    const char* from = buffer.data();
    while (left > 0) {
      const ssize_t w = ::pwrite(fd_, from, left, static_cast<off_t>(bytes));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;  // the units before these stay good
      from += w;
      left -= static_cast<size_t>(w);
      bytes += static_cast<size_t>(w);
    }
    if (!packing) utf8_end = bytes;
    i += n;
  }
  bytes_ = bytes;
  utf8_bytes_ = utf8_end;
  packed_ = packing;
  units_ += units.size();
  return true;
}

// Hands the written-out units to sink(TextView) in order, a block at a
// time; false as soon as the sink says so or the file cannot be read
// (errno tells; EIO when it does not hold what was written).
template <class Sink>
bool ResultSpill::read_back(Sink&& sink) const {
  const size_t block = std::max<size_t>(read_block, 1);
  std::string bytes(block + 3, '\0');
  size_t held = 0, read = 0, given = 0;
  // The UTF-8 at the start, a block at a time; a sequence a block cuts
  // waits for the rest.
  Text decoded;
  while (read < utf8_bytes_) {
    const size_t n = std::min(block, utf8_bytes_ - read);
    if (!read_at(fd_, bytes.data() + held, n, static_cast<off_t>(read))) return false;
    read += n;
    held += n;
    const std::string_view got(bytes.data(), held);
    const size_t cut = read < utf8_bytes_ ? cut_sequence(got, Codec::utf8) : 0;
    decoded.clear();
    decode_append(got.substr(0, held - cut), Codec::utf8, decoded);
    given += decoded.size();
    if (!decoded.empty() && !sink(TextView(decoded))) return false;
    std::memmove(bytes.data(), bytes.data() + held - cut, cut);
    held = cut;
  }
  Text units(block + 2, u'\0');
  while (read < bytes_) {
    const size_t n = std::min(block, bytes_ - read);
    if (!read_at(fd_, bytes.data() + held, n, static_cast<off_t>(read))) return false;
    read += n;
    held += n;
    size_t used = 0;
    const size_t u = unpack(reinterpret_cast<const unsigned char*>(bytes.data()), held, units.data(), used);
    given += u;
    if (u > 0 && !sink(TextView(units.data(), u))) return false;
    std::memmove(bytes.data(), bytes.data() + used, held - used);
    held -= used;
  }
  if (held != 0 || given != units_) {
    errno = EIO;
    return false;
  }
  return true;
}

void ResultSpill::settle() const {
  if (!writer_.joinable()) return;
  writer_.join();
  if (in_flight_failed_) {
    // The units written before it stay good; this piece waits in memory.
    held_back_.swap(in_flight_);
    in_flight_failed_ = false;
    allowed_ = false;
  }
  in_flight_.clear();
}

bool ResultSpill::write_behind() {
  // The thread takes no signal: they are the caller's threads' to handle
  // (a write past a file-size limit fails with EFBIG there instead).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    writer_ = std::thread([this] { in_flight_failed_ = !write_out(in_flight_); });
  } catch (...) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void ResultSpill::make_room(Text& result, size_t more) {
  (void)more;
  settle();
  if (!allowed_ || result.empty()) return;
  if (result.size() >= write_behind_from) {
    // The piece goes to the second thread, and the caller fills the room of
    // the piece before it.
    in_flight_.swap(result);
    if (result.capacity() < in_flight_.capacity()) result.reserve(in_flight_.capacity());
    if (write_behind()) return;
    result.swap(in_flight_);  // no thread: written here
  }
  if (write_out(result)) {
    result.clear();
  } else {
    allowed_ = false;  // the units written so far stay good; the rest stays in memory
  }
}

Text& ResultSpill::whole(Text& result) {
  settle();
  allowed_ = false;
  if (units_ == 0 && held_back_.empty()) {
    close_file();
    return result;
  }
  Text all;
  all.reserve(units_ + held_back_.size() + result.size());
  if (!read_back([&](TextView v) {
        all.append(v);
        return true;
      }))
    throw std::runtime_error("the result written out could not be read back");
  all.append(held_back_);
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
  return pieces(result, true, piece_of);
}

bool ResultSpill::pieces(const Text& result, bool with_file, const std::function<bool(TextView)>& piece_of) const {
  settle();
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
  if (with_file && units_ > 0) {
    if (!read_back(feed)) return false;
  }
  if (!feed(held_back_) || !feed(result)) return false;
  return !carrying || piece_of(TextView(&carry, 1));
}

bool ResultSpill::write_encoded(const Text& result, Codec codec, int out_fd,
                                const std::function<bool(std::string_view)>& write, bool& reading) const {
  settle();
  reading = false;
  constexpr size_t kUnits = size_t{1} << 18;  // units encoded at a time
  if (units_ == 0 || codec != Codec::utf8 || packed_) {
    // Units handed over a piece at a time, no piece ending inside a pair.
    bool wrote = true;
    const bool all = for_each_piece(result, [&](TextView v) {
      wrote = encode_in_pieces(v, codec, kUnits, [&](const std::string& b) { return write(b); });
      return wrote;
    });
    if (!all && wrote) reading = true;  // the file could not be read back
    return all;
  }
  // The file is the output as it stands: the kernel copies it to a regular
  // file, as far as it can. A pipe or a terminal may wait for its reader,
  // and `write` knows how long to wait (an interrupt ends it), so they get
  // the bytes through `write`.
  off_t at = 0;
  const off_t end = static_cast<off_t>(utf8_bytes_);
  struct stat sb {};
  const bool regular = out_fd >= 0 && ::fstat(out_fd, &sb) == 0 && S_ISREG(sb.st_mode);
  while (regular && at < end) {
    const ssize_t n = ::sendfile(out_fd, fd_, &at, static_cast<size_t>(end - at));
    if (n > 0) continue;
    if (n < 0 && errno == EPIPE) return false;  // nobody reads what follows
    break;                                      // anything else: the rest goes through `write`
  }
  if (at < end) {
    const size_t block = std::max<size_t>(read_block, 1);
    std::string bytes(block, '\0');
    while (at < end) {
      const size_t n = std::min(block, static_cast<size_t>(end - at));
      if (!read_at(fd_, bytes.data(), n, at)) {
        reading = true;
        return false;
      }
      if (!write(std::string_view(bytes.data(), n))) return false;
      at += static_cast<off_t>(n);
    }
  }
  // Then the units still in memory: no pair is cut at the file's end, as no
  // unit written out as UTF-8 is a surrogate.
  bool wrote = true;
  pieces(result, false, [&](TextView v) {
    wrote = encode_in_pieces(v, codec, kUnits, [&](const std::string& b) { return write(b); });
    return wrote;
  });
  return wrote;
}

}  // namespace morvane
