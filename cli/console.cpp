// The tool's console. Output is gathered into a buffer and written in large
// pieces: when 64 KiB are waiting, when a quarter of a second has passed since
// the last write (checked at each write and at the engine's yields, so a long
// quiet stretch still shows the last lines), and at the end.
#include "console.h"

#include <unistd.h>

#include <cerrno>

namespace morvane::cli {

namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(250);

/// An exception report reaches the console as one block that starts on a new line
/// with this caption (kept as it is by the HTML form of web mode). A schema that
/// handles an exception itself and writes its text does not start a block so.
constexpr std::u16string_view kReportBlock = u"\r\nE x c e p t i o n :";
/// The run driver's own failure lines.
constexpr std::u16string_view kDriverFailures[] = {
    u"Problems when creating destination folder: ",
    u" must be a folder.\r\nCannot delete it.",
};
constexpr size_t kBoxProbe = 200;        // characters of a box text looked for in the console
constexpr size_t kSinceBoxLimit = 1 << 20;

}  // namespace

std::string utf8_of(std::u16string_view t) {
  std::string out;
  out.reserve(t.size() + t.size() / 4);
  for (size_t i = 0; i < t.size(); ++i) {
    uint32_t c = t[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00u);
      ++i;
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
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
  if (std::u16string_view(argument).substr(0, kReportBlock.size()) == kReportBlock) saw_error_ = true;
  for (auto mark : kDriverFailures)
    if (argument.find(mark) != std::u16string::npos) saw_error_ = true;
  if (!boxes_.empty() && since_box_.size() < kSinceBoxLimit) since_box_ += argument;
  if (fd_ < 0) return true;
  buffer_ += utf8_of(argument);
  auto now = std::chrono::steady_clock::now();
  if (buffer_.size() >= kFlushSize || now - last_flush_ >= kFlushInterval) flush();
  return true;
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
  for (const auto& box : boxes) {
    if (seen.find(std::u16string_view(box).substr(0, kBoxProbe)) != std::u16string::npos) continue;
    invoke(web_ ? u"Write" : u"writes", u"\r\n" + box + u"\r\n");
  }
}

void Console::tick() {
  if (!buffer_.empty() && std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) flush();
}

void Console::flush() {
  last_flush_ = std::chrono::steady_clock::now();
  if (fd_ < 0 || buffer_.empty()) return;
  write_all(fd_, buffer_);  // a console that cannot be written loses its text, not the run
  buffer_.clear();
}

}  // namespace morvane::cli
