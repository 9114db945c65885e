// The progress line: files started, characters converted, the file in
// progress and the rate, drawn with a carriage return and an erase to the end
// of the line, so that it rewrites itself and leaves nothing when cleared.
#include "progress.h"

#include <cstdio>

#include "console.h"
#include "morvane/qocomp.h"

namespace morvane::cli {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr char kErase[] = "\r\033[K";

std::string amount(double n) {
  char text[32];
  if (n >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.1f MiB", n / (1024.0 * 1024.0));
  else if (n >= 1024.0)
    std::snprintf(text, sizeof text, "%.1f KiB", n / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.0f B", n);
  return text;
}

}  // namespace

void Progress::update(qocomp& engine) {
  int32_t size = 0;
  std::u16string label;
  const int32_t position = engine.GetProgress(size, label);
  if (label != file_) {
    if (!file_.empty()) done_bytes_ += file_size_;
    file_ = label;
    ++files_;
  }
  file_size_ = size;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_draw_ < kRedraw) return;
  last_draw_ = now;
  const double bytes = static_cast<double>(done_bytes_) + std::max(0, std::min(position, size));
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = kErase;
  line += "morvane: " + std::to_string(files_) + (files_ == 1 ? " file, " : " files, ") + amount(bytes);
  if (seconds > 0.05) line += " (" + amount(bytes / seconds) + "/s)";
  line += ", " + utf8_of(file_);
  if (line.size() > 150) line.resize(150);  // one line of a usual terminal, mostly
  shown_ = write_all(fd_, line);
}

void Progress::clear() {
  if (!shown_) return;
  shown_ = false;
  write_all(fd_, kErase);
}

}  // namespace morvane::cli
