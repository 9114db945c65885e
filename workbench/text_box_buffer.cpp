// The windowed element boxes. The box shows text_[start_, end_); a CR LF pair is
// never split at either edge. The shown stretch is escaped (mode "A") with the
// element's escape character and its effective set; the box's line breaks are
// all of one kind, so the text taken back from the widget maps exactly onto the
// stretch. An unmodified box is never merged, so nothing in the element text
// changes unless the user edits it. Tested in tests/text_box_buffer_qttest.cpp.
#include "text_box_buffer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "escaping.h"

namespace quor {

namespace {

qsizetype CountBreaks(const QString& s, qsizetype upto) {
  qsizetype n = 0;
  for (qsizetype k = 0; k < upto && k < s.size(); ++k)
    if (s[k] == QChar(0x2029) || s[k] == QChar(0x2028) || s[k] == u'\n') ++n;
  return n;
}

}  // namespace

ElementBox::ElementBox(QPlainTextEdit* box, QObject* parent) : QObject(parent), box_(box) {
  box_->installEventFilter(this);
}

QString ElementBox::tag() const {
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(start_ + 1)
      .arg(box_->textCursor().position())
      .arg(text_.size())
      .arg(escaped_count_)
      .arg(box_->document()->isModified() ? 1 : 0);
}

void ElementBox::set_text(const QString& text) {
  text_ = text;
  show_window(0, std::min<qsizetype>(text_.size(), limit_), 0);
}

void ElementBox::set_limit(qsizetype limit) {
  const qsizetype cursor = absolute_cursor();
  limit_ = std::max(limit, kMinimumLimit);
  show_around(cursor);
}

void ElementBox::set_markers(const QString& escape_char, const QString& escape_set) {
  const qsizetype cursor = absolute_cursor();
  if (!escape_char.isEmpty()) escape_char_ = escape_char.left(1);
  escape_set_ = escape_set;
  show_around(cursor);
}

void ElementBox::show_around(qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text_.size());
  const qsizetype last_start = std::max<qsizetype>(0, text_.size() - limit_);
  const qsizetype start = std::clamp<qsizetype>(position - limit_ / 2, 0, last_start);
  show_window(start, std::min<qsizetype>(text_.size(), start + limit_), position);
}

void ElementBox::show_window(qsizetype start, qsizetype end, qsizetype cursor) {
  // Never split a CR LF pair at either edge.
  if (start > 0 && start < text_.size() && text_[start] == u'\n' && text_[start - 1] == u'\r') --start;
  if (end > 0 && end < text_.size() && text_[end - 1] == u'\r' && text_[end] == u'\n') ++end;
  // Nor a character made of a surrogate pair.
  if (start > 0 && start < text_.size() && text_[start].isLowSurrogate() && text_[start - 1].isHighSurrogate()) --start;
  if (end > 0 && end < text_.size() && text_[end - 1].isHighSurrogate() && text_[end].isLowSurrogate()) ++end;
  start_ = start;
  end_ = end;
  first_line_ = int(QStringView(text_).left(start_).count(u'\n')) + 1;
  const QString stretch = text_.mid(start_, end_ - start_);
  view_set_ = EffectiveSet(stretch, escape_set_);
  qsizetype pos = std::clamp<qsizetype>(cursor - start_, 0, stretch.size());
  QString shown;
  escaped_count_ = 0;
  if (view_set_.isEmpty()) {
    shown = stretch;
  } else {
    shown = Escape(stretch, escape_char_, view_set_, QStringLiteral("A"), pos, &escaped_count_, note_);
  }
  if (view_set_.contains(u'\r') && view_set_.contains(u'\n')) {
    crlf_view_ = true;  // the only real line breaks are the ones Escape inserted
  } else if (stretch.contains(u'\n')) {
    crlf_view_ = stretch.contains(QStringLiteral("\r\n"));
  } else {
    crlf_view_ = text_.contains(QStringLiteral("\r\n"));  // typed lines follow the text
  }
  box_->setPlainText(shown);
  const qsizetype doc_pos = crlf_view_ ? pos - shown.left(pos).count(QStringLiteral("\r\n")) : pos;
  QTextCursor c = box_->textCursor();
  c.setPosition(int(std::clamp<qsizetype>(doc_pos, 0, box_->document()->characterCount() - 1)));
  box_->setTextCursor(c);
  box_->document()->setModified(false);
  box_->setProperty("Tag", tag());
  emit window_moved();
}

QString ElementBox::box_string() const {
  QString raw = box_->document()->toRawText();
  for (QChar& c : raw)
    if (c == QChar(0x2029) || c == QChar(0x2028)) c = u'\n';
  if (crlf_view_) raw.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return raw;
}

QString ElementBox::take_text() {
  if (!box_->document()->isModified()) return text_;
  QString shown = box_string();
  qsizetype cursor = 0;
  const QString plain = view_set_.isEmpty() ? shown : Unescape(shown, escape_char_, view_set_, cursor, note_);
  text_ = text_.left(start_) + plain + text_.mid(end_);
  end_ = start_ + plain.size();
  box_->document()->setModified(false);
  return text_;
}

qsizetype ElementBox::absolute_cursor() {
  take_text();
  const qsizetype doc_pos = box_->textCursor().position();
  const QString raw = box_->document()->toRawText();
  qsizetype pos = doc_pos + (crlf_view_ ? CountBreaks(raw, doc_pos) : 0);
  if (!view_set_.isEmpty()) {
    const QString shown = box_string();
    pos = std::clamp<qsizetype>(pos, 0, shown.size());
    Unescape(shown, escape_char_, view_set_, pos);
  }
  return start_ + pos;
}

bool ElementBox::page_forward() {
  take_text();
  if (end_ >= text_.size()) return false;
  show_around(end_);
  return true;
}

bool ElementBox::page_back() {
  take_text();
  if (start_ == 0) return false;
  show_around(start_);
  return true;
}

bool ElementBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::KeyPress) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    const QTextCursor c = box_->textCursor();
    // Ctrl+Home and Ctrl+End go to the start and the end of the whole text,
    // not of the stretch shown.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && press->modifiers() == Qt::ControlModifier) {
      take_text();
      const bool to_end = key == Qt::Key_End;
      if (to_end ? end_ < text_.size() : start_ > 0) show_around(to_end ? text_.size() : 0);
      box_->moveCursor(to_end ? QTextCursor::End : QTextCursor::Start);
      emit window_moved();
      return true;
    }
    if ((key == Qt::Key_PageDown || key == Qt::Key_Down || key == Qt::Key_Right) && c.atEnd() && !c.hasSelection()) {
      if (page_forward()) return true;
    } else if ((key == Qt::Key_PageUp || key == Qt::Key_Up || key == Qt::Key_Left) && c.atStart() &&
               !c.hasSelection()) {
      if (page_back()) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quor
