// The size-limited element boxes: an element's whole
// text lives here; its box shows a stretch of it, at most about the size limit
// long, escaped when the element's escape set (or the stretch) asks for it. Edits
// made in the box are merged back before the text is used.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPlainTextEdit;

namespace quor {

class ElementBox : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kDefaultLimit = 15000;
  static constexpr qsizetype kMinimumLimit = 10;

  explicit ElementBox(QPlainTextEdit* box, QObject* parent = nullptr);

  QPlainTextEdit* box() const { return box_; }

  /// Stores `text` and shows its beginning.
  void set_text(const QString& text);
  /// Merges the box's edits into the element text and returns the whole text.
  QString take_text();
  /// The element text as last merged (without looking at the box).
  const QString& stored_text() const { return text_; }

  /// Characters shown at once; at least 10. Re-shows the window.
  void set_limit(qsizetype limit);
  qsizetype limit() const { return limit_; }

  /// The escape character and the escape set (the element's marker strings).
  const QString& escape_char() const { return escape_char_; }
  const QString& escape_set() const { return escape_set_; }
  /// Takes the text back with the old markers and shows it with the new ones,
  /// keeping the cursor at the same character.
  void set_markers(const QString& escape_char, const QString& escape_set);

  /// First and one-past-last character of the element text shown in the box (0-based).
  qsizetype window_start() const { return start_; }
  qsizetype window_end() const { return end_; }
  /// The line of the element text the box's first line is (1-based).
  int first_line() const { return first_line_; }
  /// The set the shown stretch is escaped with (empty: shown as it is).
  const QString& view_set() const { return view_set_; }
  /// Number of characters escaped in the shown stretch.
  int escaped_count() const { return escaped_count_; }
  /// The window state: start:cursor:length:escaped:modified, 1-based start.
  QString tag() const;

  /// 0-based position of the box's cursor in the element text (edits merged first).
  qsizetype absolute_cursor();
  /// Shows the stretch around `position` (0-based in the element text), cursor there.
  void show_around(qsizetype position);
  /// Moves the window one step forward / back when there is more text that way.
  bool page_forward();
  bool page_back();
  /// Receives notes of the unescaping (bad codes typed into the box).
  void set_note(std::function<void(const QString&)> note) { note_ = std::move(note); }

 signals:
  void window_moved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_window(qsizetype start, qsizetype end, qsizetype cursor);
  QString box_string() const;  // the box text with the line ends the view was shown with
  qsizetype box_cursor_to_stretch(const QString& shown, qsizetype doc_pos) const;

  QPlainTextEdit* box_;
  QString text_;
  qsizetype limit_ = kDefaultLimit;
  QString escape_char_ = QStringLiteral("^");
  QString escape_set_;
  qsizetype start_ = 0, end_ = 0;
  int first_line_ = 1;
  QString view_set_;
  bool crlf_view_ = false;
  int escaped_count_ = 0;
  std::function<void(const QString&)> note_;
};

}  // namespace quor
