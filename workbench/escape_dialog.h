// The dialog "Tune up hexadecimal text view" (frmSelectCharsToEscape): chooses the
// escape character and the escape set of the current element.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quor {

class EscapeDialog : public QDialog {
  Q_OBJECT

 public:
  EscapeDialog(const QString& escape_char, const QString& escape_set, QWidget* parent = nullptr);

  /// The chosen escape character (never empty) and set, read after "&Apply".
  QString escape_char() const;
  const QString& escape_set() const { return set_; }

  /// The palette: control characters 7 to 13, space to "~", a line end and a ruler.
  static QString Palette();
  /// The set as the set box shows it: every member escaped, on one line.
  static QString SetView(const QString& set, const QString& escape_char);

  QLineEdit* txtEscapeChar;
  QPlainTextEdit* txtCharsToCopyAndPaste;
  QLineEdit* txtSelected;
  QPushButton* cmdAddToEscapees;
  QPushButton* cmdClose;
  QPushButton* cmdCancel;

  /// "add": the palette's selected characters join the set.
  void add_selection();

 private:
  void selected_edited();
  void escape_char_edited();
  void render_set();

  QString set_;
};

}  // namespace quor
