// The console of the workbench and the output object
// `ConsoleWriter` that the engine writes through. The box keeps only the recent output;
// the console file keeps all of it.
#pragma once

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>

#include "morvane/host.h"

class QPlainTextEdit;

namespace quor {

class Console {
 public:
  static constexpr qsizetype kLimit = 20000;  ///< characters the box holds at most (besides the cut header)
  /// Pending characters that force a flush before its time: large, so that a run
  /// writing a lot pays one file append and one box update per batch, not per line.
  static constexpr qsizetype kFlushSize = qsizetype(1) << 22;
  static constexpr double kFlushDelay = 0.1;  ///< seconds output may wait

  explicit Console(QString file_path);
  ~Console();

  /// The box that shows the console (read-only for the user); may be null in tests.
  void set_box(QPlainTextEdit* box) { box_ = box; }
  /// Seconds of a monotonic clock; replaced by tests.
  void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }
  /// Reports a failure with its location ("when saving console ").
  void set_failure_report(std::function<void(const QString& location, const QString& what)> r) {
    report_ = std::move(r);
  }
  const QString& file_path() const { return file_path_; }
  /// Every flushed piece also goes to this stream (standard error for a
  /// command-line run), encoded as the console file is; null for none.
  void set_mirror(std::FILE* mirror) { mirror_ = mirror; }

  /// Appends `s` to the console: batched by size and time.
  void append(QStringView s);
  void append(const QString& s) { append(QStringView(s)); }
  /// The workbench's own output: as it is, as a line, as a block (CRLF around it).
  void write(const QString& s) { append(s); }
  /// A line starts on a line of its own: engine output that stopped mid-line
  /// (a trace line has no line end) is ended first.
  void line(const QString& s) { append(fresh_line() + s + QStringLiteral("\r\n")); }
  void block(const QString& s) { append(QStringLiteral("\r\n") + s + QStringLiteral("\r\n")); }
  /// Flushes pending output when its time has come (the window's timer calls it).
  void flush_if_due();
  /// Flushes pending output now.
  void flush();
  /// Empties the box; the console file keeps everything.
  void clear_box();

  /// The text the box shows (line ends as written).
  const QString& box_text() const { return shown_; }
  const QString& pending() const { return pending_; }
  /// How many times output was appended to the console file.
  int file_appends() const { return file_appends_; }
  /// The cut header put before the kept tail.
  QString cut_header() const;
  /// How many times the box's text was replaced or appended to.
  int box_updates() const { return box_updates_; }

 private:
  QString fresh_line() const { return at_line_start_ ? QString() : QStringLiteral("\r\n"); }
  void flush_with(QStringView s);
  void append_to_box(const QString& n);
  double now() const;

  QString file_path_;
  QPlainTextEdit* box_ = nullptr;
  QString shown_;
  QString pending_;
  QString batch_;           // the batch being flushed
  bool flushing_ = false;   // inside flush_with
  double next_flush_ = -1;  // the first output goes out at once
  int file_appends_ = 0;
  int box_updates_ = 0;
  bool at_line_start_ = true;
  std::FILE* mirror_ = nullptr;
  bool failure_reported_ = false;
  std::function<double()> clock_;
  std::function<void(const QString&, const QString&)> report_;
};

/// The output object handed to the engine: `writes(S)` appends S to the console;
/// `GiveTextAroundPosition(pos, TextName)` is part of the interface and does nothing.
class ConsoleWriter : public morvane::Dispatch {
 public:
  /// `ask_continue` is asked after a failure inside writes; false ends the program.
  ConsoleWriter(Console& console, std::function<bool(const QString&)> ask_continue, std::function<void()> end_program);
  bool invoke(std::u16string_view method, const std::u16string& argument) override;
  /// The console batches anyway: the engine may hand over many writes at once.
  bool takes_batches() const override { return true; }
  void writes(QStringView s);
  /// Whether the engine wrote an error report (an exception block) since the start.
  bool saw_error_report() const { return saw_error_report_; }
  void GiveTextAroundPosition(int32_t pos, const QString& TextName);

 private:
  Console& console_;
  std::function<bool(const QString&)> ask_continue_;
  std::function<void()> end_program_;
  bool saw_error_report_ = false;
};

/// Cuts a command line into words at blanks, tabs, carriage returns and line feeds.
QStringList SplitWords(const QString& line);

}  // namespace quor
