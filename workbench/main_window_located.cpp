// The main window's located reports and positions: every error report and
// schema warning the engine gives gets a line FILE:LINE:COL: error: MESSAGE on
// the console (as the command-line tool prints it) and a mark on its line in
// the schema or source box; a click on such a console line, or "Go to
// Position", shows the element with the cursor there. Tested in
// tests/schema_editor_qttest.cpp.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <climits>

#include "code_edit.h"
#include "main_window.h"
#include "morvane/diagnostic.h"
#include "qtext.h"
#include "text_box_buffer.h"
#include "text_position.h"

namespace quor {

QString MainWindow::element_of_file(const QString& file) const {
  if (!screen_element_.isEmpty()) return screen_element_;  // a screen text: the box's own text
  if (file.isEmpty()) return QString();
  const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  if (path == schema_path_) return QStringLiteral("SCHEMA");
  if (path == source_path_) return QStringLiteral("SOURCE");
  return QString();
}

void MainWindow::take_diagnostic(const morvane::Diagnostic& d) {
  Located l;
  l.file = Q(d.file);
  // A screen text is named by its file's name; the console shows the whole path.
  const QString screen_path = screen_element_.isEmpty() ? QString() : path_of(screen_element_);
  if (!screen_path.isEmpty() && QFileInfo(screen_path).fileName() == l.file) l.file = screen_path;
  l.line = d.line;
  l.column = d.column;
  l.error = d.severity == morvane::Severity::error;
  l.message = Q(d.message);
  l.element = l.line > 0 ? element_of_file(l.file) : QString();
  QString where = (l.file.isEmpty() ? QStringLiteral("quor") : l.file) + u':';
  if (l.line > 0) where += QStringLiteral("%1:%2:").arg(l.line).arg(l.column);
  l.console_line = where + (l.error ? QStringLiteral(" error: ") : QStringLiteral(" warning: ")) + l.message;
  line(l.console_line);
  located_.append(l);
  clickable_.append(l);
  if (clickable_.size() > kClickableLines) clickable_.remove(0, clickable_.size() - kClickableLines);
  show_marks();
}

void MainWindow::forget_located() {
  located_.clear();
  show_marks();
}

void MainWindow::show_marks() {
  QMap<int, CodeEdit::Mark> schema_marks, source_marks;
  for (const Located& l : located_) {
    QMap<int, CodeEdit::Mark>& marks = l.element == u"SCHEMA" ? schema_marks : source_marks;
    if (l.element.isEmpty()) continue;
    CodeEdit::Mark& m = marks[l.line];  // an error outranks a warning on the same line
    m.error = m.text.isEmpty() ? l.error : m.error || l.error;
    m.text += (m.text.isEmpty() ? QString() : QStringLiteral("\n")) + l.console_line;
  }
  schemaEdit->set_marks(schema_marks);
  sourceEdit->set_marks(source_marks);
}

bool MainWindow::jump_to_located_line(const QString& console_line) {
  QString text = console_line;
  while (text.endsWith(u'\r') || text.endsWith(u'\n')) text.chop(1);
  for (auto it = clickable_.crbegin(); it != clickable_.crend(); ++it) {
    if (it->console_line != text || it->element.isEmpty()) continue;
    set_mode(QString(), QStringLiteral("NOHELP"));
    show_element(it->element);
    ElementBox* box = box_of(it->element);
    box->show_around(PositionOfLineColumn(box->take_text(), it->line, it->column));
    box->box()->setFocus();
    update_positions();
    return true;
  }
  return false;
}

bool MainWindow::go_to_position(const QString& where) {
  const QString w = where.trimmed();
  bool line_ok = false, column_ok = true;
  const int colon = int(w.indexOf(u':'));
  const qlonglong first = (colon < 0 ? w : w.left(colon)).toLongLong(&line_ok);
  const qlonglong column = colon < 0 ? 1 : w.mid(colon + 1).toLongLong(&column_ok);
  if (!line_ok || !column_ok || first < 1 || column < 1) return false;
  if (current_element_ == u"CONSOLE") {
    const QTextBlock block = consoleEdit->document()->findBlockByNumber(int(std::min<qlonglong>(first, INT_MAX) - 1));
    if (!block.isValid() || colon < 0) return false;
    QTextCursor c(block);
    c.setPosition(block.position() + int(std::min<qlonglong>(column - 1, block.length() - 1)));
    consoleEdit->setTextCursor(c);
    return true;
  }
  ElementBox* box = box_of(current_element_);
  const QString& text = box->take_text();
  const qsizetype pos = colon < 0 ? std::min<qlonglong>(first - 1, text.size())
                                  : PositionOfLineColumn(text, int(std::min<qlonglong>(first, INT_MAX)),
                                                         int(std::min<qlonglong>(column, INT_MAX)));
  box->show_around(pos);
  box->box()->setFocus();
  update_positions();
  return true;
}

void MainWindow::ask_position() {
  const QString answer =
      input_box(QStringLiteral("Go to Position"), QStringLiteral("LINE:COLUMN, or the number of a character:"),
                cursorPositionLabel->text());
  if (answer.trimmed().isEmpty()) return;
  if (!go_to_position(answer)) notify(QStringLiteral("Not a position: ") + answer);
}

}  // namespace quor
