// A plain text box with a gutter (CodeEdit): line numbers counted from the
// line the box starts at (a windowed box shows a stretch from inside its text),
// and marks on the lines a compile error or warning points at, with the line
// itself tinted and the report as the mark's tool tip.
#pragma once

#include <QMap>
#include <QPlainTextEdit>

namespace quor {

class CodeEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  /// A marked line: an error or a warning, with its text.
  struct Mark {
    bool error = true;
    QString text;
  };

  explicit CodeEdit(QWidget* parent = nullptr);

  /// Whether the gutter is shown (off for the console and the help text).
  void set_gutter_visible(bool visible);
  bool gutter_visible() const { return gutter_visible_; }
  /// The number of the box's first line in the whole text (1 for a text shown whole).
  void set_first_line(int line);
  int first_line() const { return first_line_; }
  /// Marks by line number of the whole text; lines outside the box are kept for later.
  void set_marks(QMap<int, Mark> marks);
  const QMap<int, Mark>& marks() const { return marks_; }
  /// The marks shown: 0-based block numbers of this box's document.
  QList<int> marked_blocks() const;

  /// The gutter's width in pixels (0 when hidden).
  int gutter_width() const;
  /// The report of the mark at a point of the gutter; empty when none is there.
  QString mark_text_at(const QPoint& gutter_point) const;

  QWidget* gutter() const { return gutter_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class Gutter;
  void paint_gutter(QPaintEvent* event);
  void update_margins();
  void update_line_tints();
  int block_at_y(int y) const;

  QWidget* gutter_;
  bool gutter_visible_ = true;
  int first_line_ = 1;
  QMap<int, Mark> marks_;
};

}  // namespace quor
