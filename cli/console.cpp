// The tool's console. Output is gathered into a buffer and written in large
// pieces: when 64 KiB are waiting, when a quarter of a second has passed since
// the last write (checked at each write and at the engine's yields, so a long
// quiet stretch still shows the last lines), and at the end.
//
// No write of the tool blocks for good: a descriptor that can block (a pipe, a
// socket, a terminal) is polled in short slices before each write and handed at
// most what it takes at once, so an interrupt that arrives while nobody reads
// the other end ends the wait instead of hanging in write().
#include "console.h"

#include "job_stream.h"
#include "morvane/files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace morvane::cli {

namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(250);

/// An exception report reaches the console as one block that starts on a new line
/// with this caption (kept as it is by the HTML form of web mode). A schema that
/// handles an exception itself and writes its text does not start a block so.
constexpr std::u16string_view kReportBlock = u"\r\nE x c e p t i o n :";
/// The run driver's line for an entry that does not exist.
constexpr std::u16string_view kMissingEntry = u"File of folder ";
/// The run driver's own failure lines.
constexpr std::u16string_view kDriverFailures[] = {
    u"Problems when creating destination folder: ",
    u" must be a folder.\r\nCannot delete it.",
};
constexpr size_t kBoxProbe = 200;  // characters of a box text looked for in the console
constexpr size_t kSinceBoxLimit = 1 << 20;

constexpr int kPollSliceMs = 100;

/// Waits for `events` on `fd` in slices, checking the interrupt flag before each;
/// once it is set, only a descriptor that is ready at once counts. True when ready
/// (or broken: the read or write that follows reports that).
bool wait_for(int fd, short events) {
  for (;;) {
    const bool stopping = g_interrupted != 0;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, stopping ? 0 : kPollSliceMs);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;
    if (stopping) {
      errno = EINTR;
      return false;
    }
  }
}

/// How a descriptor is written: straight (it never waits for a reader) or polled.
enum class Sink { straight, pipe, polled };

Sink sink_of(int fd) {
  struct stat sb;
  if (::fstat(fd, &sb) != 0) return Sink::polled;  // the write reports what is wrong
  if (S_ISREG(sb.st_mode) || S_ISBLK(sb.st_mode)) return Sink::straight;
  if (S_ISFIFO(sb.st_mode)) return Sink::pipe;
  if (S_ISCHR(sb.st_mode) && !::isatty(fd)) return Sink::straight;  // /dev/null and the like
  return Sink::polled;
}

/// How many bytes one write to a writable `fd` may carry without blocking. A pipe
/// that polls writable has a free page, so PIPE_BUF bytes always fit; an empty
/// pipe takes its whole capacity. Sockets and terminals that poll writable have
/// room for PIPE_BUF bytes as well.
size_t room_of(int fd, Sink sink) {
  if (sink == Sink::pipe) {
    int unread = 0;
    int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    if (capacity > 0 && ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) return static_cast<size_t>(capacity);
  }
  return PIPE_BUF;
}

}  // namespace

volatile std::sig_atomic_t g_interrupted = 0;

bool wait_readable(int fd) { return wait_for(fd, POLLIN); }

std::string utf8_of(std::u16string_view t) { return morvane::EncodeFileText(t); }

bool write_all(int fd, std::string_view bytes) {
  const Sink sink = bytes.empty() ? Sink::straight : sink_of(fd);
  while (!bytes.empty()) {
    size_t piece = bytes.size();
    if (sink != Sink::straight) {
      if (!wait_for(fd, POLLOUT)) return false;
      piece = std::min(piece, room_of(fd, sink));
    }
    ssize_t w = ::write(fd, bytes.data(), piece);
    if (w < 0) {
      // EAGAIN: a descriptor another process made non-blocking is full; wait for it.
      const bool again = errno == EAGAIN && sink != Sink::straight;
      if ((errno == EINTR || again) && !g_interrupted) continue;
      if (again) errno = EINTR;  // given up because of the interrupt
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

Console::Console(int fd, bool web, bool owns_fd)
    : fd_(fd), web_(web), owns_fd_(owns_fd), last_flush_(std::chrono::steady_clock::now()) {}

Console::~Console() {
  flush();
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

bool Console::invoke(std::u16string_view method, const std::u16string& argument) {
  if (method != (web_ ? u"Write" : u"writes")) return false;
  if (watcher_) watcher_(argument);
  bool failure = false;
  if (std::u16string_view(argument).substr(0, kReportBlock.size()) == kReportBlock) failure = true;
  for (auto mark : kDriverFailures)
    if (argument.find(mark) != std::u16string::npos) failure = true;
  if (failure) saw_error_ = true;
  if (!boxes_.empty() && since_box_.size() < kSinceBoxLimit) since_box_ += argument;
  if (failed_writes_) {
    settle_held();
    if (failure || argument.find(kMissingEntry) != std::u16string::npos) {
      put(argument);
      if (failure && framed_ && fd_ >= 0) buffer_ += frame(Frame::error, {});
    } else {
      held_ = argument;
      held_count_ = failed_writes_();
    }
    return true;
  }
  put(argument);
  if (failure && framed_ && fd_ >= 0) buffer_ += frame(Frame::error, {});
  return true;
}

void Console::mark(char type, std::string_view payload) {
  if (failed_writes_) settle_held();
  if (fd_ < 0 || write_failed_) return;
  buffer_ += frame(static_cast<Frame>(type), payload);
  if (buffer_.size() >= kFlushSize) flush();
}

void Console::direct(std::string_view text) {
  if (!framed_) {
    flush();
    write_all(2, text);
    return;
  }
  if (failed_writes_) settle_held();
  if (fd_ >= 0 && !write_failed_) {
    buffer_ += frame(Frame::direct, text);
    flush();
  } else {
    write_all(2, frame(Frame::direct, text));
  }
}

void Console::keep_failures_only(std::function<int32_t()> failed_writes) { failed_writes_ = std::move(failed_writes); }

void Console::settle_held() {
  if (held_.empty()) return;
  std::u16string held;
  held.swap(held_);
  if (failed_writes_() > held_count_) put(held);
}

void Console::put(const std::u16string& argument) {
  if (fd_ < 0 || write_failed_) return;
  if (framed_)
    buffer_ += frame(Frame::console, utf8_of(argument));
  else
    buffer_ += utf8_of(argument);
  auto now = std::chrono::steady_clock::now();
  if (buffer_.size() >= kFlushSize || now - last_flush_ >= kFlushInterval) flush();
}

void Console::message_box(const std::u16string& text) {
  saw_error_ = true;
  boxes_.push_back(text);
}

void Console::settle_messages() {
  std::vector<std::u16string> boxes;
  boxes.swap(boxes_);
  std::u16string seen;
  seen.swap(since_box_);
  if (failed_writes_) settle_held();
  for (const auto& box : boxes) {
    if (seen.find(std::u16string_view(box).substr(0, kBoxProbe)) != std::u16string::npos) continue;
    put(u"\r\n" + box + u"\r\n");  // a failure: shown in quiet mode too
    if (framed_ && fd_ >= 0) buffer_ += frame(Frame::error, {});
  }
}

void Console::tick() {
  if (failed_writes_) settle_held();
  if (!buffer_.empty() && std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) flush();
}

void Console::flush() {
  if (failed_writes_) settle_held();
  last_flush_ = std::chrono::steady_clock::now();
  if (fd_ < 0 || buffer_.empty()) return;
  if (before_write_) before_write_();
  // A console that cannot be written loses its text, not the run: the failure is
  // kept for the exit status and the text after it is dropped. Text given up
  // because of an interrupt is no failure of the console.
  if (!write_all(fd_, buffer_) && !g_interrupted) {
    write_failed_ = true;
    write_error_ = errno;
  }
  buffer_.clear();
}

}  // namespace morvane::cli
