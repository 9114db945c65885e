// The text box with a gutter: the gutter is a child widget in the viewport's
// left margin, painted from the visible blocks as the box scrolls. Marks are
// kept by line of the whole text, so a windowed box that moves its stretch
// shows those that fall inside it. Tested in tests/schema_editor_qttest.cpp.
#include "code_edit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>

namespace quor {

// Draws nothing itself: painting goes to CodeEdit::paint_gutter and its width comes from
// gutter_width, so the edit holds all gutter logic.
class Gutter : public QWidget {
 public:
  explicit Gutter(CodeEdit* edit) : QWidget(edit), edit_(edit) { setObjectName(QStringLiteral("gutter")); }
  QSize sizeHint() const override { return QSize(edit_->gutter_width(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { edit_->paint_gutter(event); }
  bool event(QEvent* event) override {
    // Shows the text of the mark on the line under the pointer and hides the tooltip over unmarked
    // lines. Returning true keeps the default tooltip handling out.
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString text = edit_->mark_text_at(help->pos());
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), text, this);
      return true;
    }
    return QWidget::event(event);
  }

 private:
  CodeEdit* edit_;
};

namespace {
const QColor kErrorColour(0xd0, 0x30, 0x30);
const QColor kWarningColour(0xe0, 0xa0, 0x20);
}  // namespace

CodeEdit::CodeEdit(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
  // A new block count can add a digit to the widest number and changes which marks fall inside the
  // text.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
    update_margins();
    update_line_tints();
  });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // While scrolling, the gutter is shifted along with the text; otherwise only the strip that
    // changed is repainted.
    if (dy != 0)
      gutter_->scroll(0, dy);
    else
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  update_margins();
}

void CodeEdit::set_gutter_visible(bool visible) {
  gutter_visible_ = visible;
  gutter_->setVisible(visible);
  update_margins();
}

// first_line_ is the whole-text line number of block 0, at least 1. The numbers, the margin width
// and the tints all depend on it, so each is redone.
void CodeEdit::set_first_line(int line) {
  if (line == first_line_) return;
  first_line_ = std::max(1, line);
  update_margins();
  update_line_tints();
  gutter_->update();
}

void CodeEdit::set_marks(QMap<int, Mark> marks) {
  marks_ = std::move(marks);
  update_line_tints();
  gutter_->update();
}

QList<int> CodeEdit::marked_blocks() const {
  QList<int> blocks;
  const int count = document()->blockCount();
  for (auto it = marks_.cbegin(); it != marks_.cend(); ++it) {
    const int block = it.key() - first_line_;
    if (block >= 0 && block < count) blocks.append(block);
  }
  return blocks;
}

int CodeEdit::gutter_width() const {
  if (!gutter_visible_) return 0;
  int digits = 1;
  // Leaves room for the last line's digits, never fewer than three: first_line_ 100 with 950
  // blocks ends at 1049, which is four digits. The mark circle takes one line height, plus 6
  // pixels of padding.
  for (int last = std::max(1, first_line_ + blockCount() - 1); last >= 10; last /= 10) ++digits;
  const int mark = fontMetrics().height();
  return 6 + mark + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

QString CodeEdit::mark_text_at(const QPoint& gutter_point) const {
  const int block = block_at_y(gutter_point.y());
  const auto it = marks_.find(first_line_ + block);
  // A point outside every block gives -1, which yields no text.
  return block < 0 || it == marks_.end() ? QString() : it->text;
}

void CodeEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  gutter_->setGeometry(QRect(r.left(), r.top(), gutter_width(), r.height()));
}

void CodeEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) update_margins();  // the numbers' width follows the font
}

void CodeEdit::update_margins() {
  // The left viewport margin makes room for the gutter, which is then placed in that margin at
  // full height.
  setViewportMargins(gutter_width(), 0, 0, 0);
  const QRect r = contentsRect();
  gutter_->setGeometry(QRect(r.left(), r.top(), gutter_width(), r.height()));
}

void CodeEdit::update_line_tints() {
  QList<QTextEdit::ExtraSelection> tints;
  for (int block : marked_blocks()) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(document()->findBlockByNumber(block));
    QColor c = marks_.value(first_line_ + block).error ? kErrorColour : kWarningColour;
    // Marked lines get a faint full-width background in the mark's colour.
    c.setAlpha(48);
    s.format.setBackground(c);
    s.format.setProperty(QTextFormat::FullWidthSelection, true);
    tints.append(s);
  }
  setExtraSelections(tints);
}

int CodeEdit::block_at_y(int y) const {
  QTextBlock block = firstVisibleBlock();
  // Block tops are in viewport coordinates. The gutter shares the viewport's top, so gutter y
  // values compare directly. The walk stops once it has passed y.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (y >= top && y < bottom) return block.blockNumber();
    if (top > y) break;
    block = block.next();
    top = bottom;
  }
  return -1;
}

void CodeEdit::paint_gutter(QPaintEvent* event) {
  QPainter p(gutter_);
  p.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
  const int mark_size = fontMetrics().height() - 4;
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  // Only blocks overlapping the damaged rectangle are painted, starting from the first visible
  // one. Each gets its mark circle, 4 pixels shorter than a line, and its right-aligned whole-text
  // line number.
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      const int line = first_line_ + block.blockNumber();
      const auto mark = marks_.find(line);
      if (mark != marks_.end()) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark->error ? kErrorColour : kWarningColour);
        p.drawEllipse(3, top + 2, mark_size, mark_size);
      }
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(0, top, gutter_->width() - 4, fontMetrics().height(), Qt::AlignRight, QString::number(line));
    }
    top += height;
    block = block.next();
  }
}

}  // namespace quor
