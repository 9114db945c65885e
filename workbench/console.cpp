// Console writing: pending output is batched (flushed by the window's 0.1 s
// timer, or at once when a megacharacter waits or the piece ends a quiet spell), appended whole to the console file,
// and shown in the box, which is cut to its last 10000 characters behind a header once it would pass 20000. A batch
// longer than the box can hold reaches the box only as its tail, so a run that writes a lot costs one file append and
// one small box update per tenth of a second. Tested in tests/console_qttest.cpp.
#include "console.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <ctime>

#include "morvane/files.h"

namespace quor {

Console::Console(QString file_path) : file_path_(std::move(file_path)) {}

Console::~Console() {
  box_ = nullptr;  // the widget may already be gone; the file still gets the rest
  flush();
}

double Console::now() const {
  if (clock_) return clock_();
  // Asked at every write of a run: the coarse clock is cheap and its few
  // milliseconds of resolution are plenty for batches a tenth of a second apart.
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString Console::cut_header() const {
  const QString crlf = QStringLiteral("\r\n");
  return crlf + QStringLiteral("Upper part of console has been cut,") + crlf +
         QStringLiteral("but all output is saved in file:") + crlf + file_path_ + crlf +
         QStringLiteral("independently on what is displayed on console.") + crlf + crlf;
}

void Console::append(QStringView s) {
  if (s.isEmpty()) return;
  at_line_start_ = s.back() == u'\n';
  // The size test counts what is waiting together with the new piece, so one big
  // piece is never held back until some later output arrives. The clock is
  // asked only for the first piece of a batch (a piece after a quiet spell goes
  // out at once); the window's timer flushes the rest of a batch when it is due.
  if (pending_.size() + s.size() > kFlushSize || (pending_.isEmpty() && now() > next_flush_))
    flush_with(s);
  else
    pending_.append(s);
}

void Console::flush_if_due() {
  if (!pending_.isEmpty() && now() > next_flush_) flush_with({});
}

void Console::flush() {
  if (!pending_.isEmpty()) flush_with({});
}

void Console::flush_with(QStringView s) {
  pending_.append(s);
  if (pending_.isEmpty() || flushing_) return;  // a report during a flush goes out with the next one
  // The batch moves to its own buffer, so that output written while it is saved
  // waits behind it; both buffers keep their capacity from batch to batch.
  flushing_ = true;
  std::swap(pending_, batch_);
  const QString& text = batch_;
  if (!file_path_.isEmpty()) {
    QFile f(file_path_);
    const std::string bytes = morvane::EncodeFileText(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) ok = f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    if (mirror_) {
      std::fwrite(bytes.data(), 1, bytes.size(), mirror_);
      std::fflush(mirror_);
    }
    if (ok) {
      ++file_appends_;
      failure_reported_ = false;
    } else if (!failure_reported_ && report_) {
      // Reported once until the file can be written again; the box is still updated.
      failure_reported_ = true;
      report_(QStringLiteral("when saving console "), f.errorString() + QStringLiteral("\r\n") + file_path_);
    }
  }
  append_to_box(text);
  batch_.truncate(0);
  flushing_ = false;
  next_flush_ = now() + kFlushDelay;
}

void Console::append_to_box(const QString& n) {
  if (n.size() > kLimit || shown_.size() + n.size() > kLimit) {
    constexpr qsizetype keep = kLimit / 2;
    QString tail;
    if (n.size() <= kLimit) {
      const qsizetype from_shown = keep - n.size();  // characters still taken from the box
      tail = from_shown > 0 ? shown_.right(from_shown) + n : n.right(keep);
    } else {
      tail = n.right(keep);
    }
    shown_ = cut_header() + tail;
    ++box_updates_;
    if (box_) {
      box_->setPlainText(shown_);
      box_->moveCursor(QTextCursor::End);
      box_->ensureCursorVisible();
    }
    return;
  }
  shown_ += n;
  ++box_updates_;
  if (box_) {
    box_->moveCursor(QTextCursor::End);
    box_->insertPlainText(n);
    box_->ensureCursorVisible();
  }
}

void Console::clear_box() {
  flush();  // what is waiting belongs to the file and to the box being cleared
  shown_.clear();
  if (box_) box_->clear();
}

ConsoleWriter::ConsoleWriter(Console& console, std::function<bool(const QString&)> ask_continue,
                             std::function<void()> end_program)
    : console_(console), ask_continue_(std::move(ask_continue)), end_program_(std::move(end_program)) {}

bool ConsoleWriter::invoke(std::u16string_view method, const std::u16string& argument) {
  if (method == u"writes") {
    // An engine error report opens with this block heading.
    static constexpr std::u16string_view kReportHeading = u"\r\nE x c e p t i o n :";
    if (std::u16string_view(argument).substr(0, kReportHeading.size()) == kReportHeading) saw_error_report_ = true;
    writes(QStringView(argument.data(), qsizetype(argument.size())));  // no copy: the console keeps its own
    return true;
  }
  if (method == u"GiveTextAroundPosition") {
    GiveTextAroundPosition(0, QString::fromUtf16(argument.data(), qsizetype(argument.size())));
    return true;
  }
  return false;
}

void ConsoleWriter::writes(QStringView s) {
  try {
    console_.append(s);
  } catch (const std::exception& e) {
    const QString question = QStringLiteral("exception in writes procedure") + QStringLiteral("\r\n") +
                             QString::fromUtf8(e.what()) + QStringLiteral("\r\n") +
                             QStringLiteral("would you like to continue?...");
    if (ask_continue_ && !ask_continue_(question) && end_program_) end_program_();
  }
}

void ConsoleWriter::GiveTextAroundPosition(int32_t, const QString&) {}

QStringList SplitWords(const QString& line) {
  QStringList words;
  QString word;
  for (const QChar c : line) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) words << word;
  return words;
}

}  // namespace quor
