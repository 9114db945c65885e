// The dialog "Tune up hexadecimal text view" (escapeDialog): chooses the
// escape character and the escape set of the current element.
#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

namespace quor {

class EscapeDialog : public QDialog {
  Q_OBJECT

 public:
  EscapeDialog(const QString& escape_char, const QString& escape_set, QWidget* parent = nullptr);

  /// The chosen escape character (never empty) and set, read after "&Apply".
  QString escape_char() const;
  const QString& escape_set() const { return set_; }

  /// The palette row: control characters 7 to 13, then space to "~".
  static QString Palette();
  /// The ruler under the palette: a digit under every printable character.
  static QString Ruler();
  /// The set as the set box shows it: every member escaped, on one line.
  static QString SetView(const QString& set, const QString& escape_char);

  QLineEdit* escapeCharEdit;
  QLineEdit* paletteEdit;
  QLabel* rulerLabel;
  QLineEdit* setEdit;
  QPushButton* addButton;
  QPushButton* applyButton;
  QPushButton* cancelButton;

  /// "add": the palette's selected characters join the set.
  void add_selection();

 private:
  void selected_edited();
  void escape_char_edited();
  void render_set();
  void palette_selection_changed();

  QString set_;
  // The palette's last selection: a line edit drops its selection when it loses
  // the focus, as it does when "add" is clicked.
  int picked_start_ = -1;
  int picked_length_ = 0;
};

}  // namespace quor
