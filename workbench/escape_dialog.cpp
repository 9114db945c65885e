// The escape dialog: a palette to pick characters from, the escape character and
// the set, shown escaped. Tested in tests/dialogs_qttest.cpp.
#include "escape_dialog.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "escaping.h"

namespace quor {

EscapeDialog::EscapeDialog(const QString& escape_char, const QString& escape_set, QWidget* parent)
    : QDialog(parent), set_(escape_set) {
  setObjectName("escapeDialog");
  setWindowTitle(QStringLiteral("Tune up hexadecimal text view"));
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  escapeCharEdit = new QLineEdit(escape_char.isEmpty() ? QStringLiteral("^") : escape_char.left(1));
  escapeCharEdit->setObjectName("escapeCharEdit");
  escapeCharEdit->setMaxLength(1);
  escapeCharEdit->setFont(mono);
  escapeCharEdit->setFixedWidth(escapeCharEdit->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + 12);

  // One row to pick from, with a ruler of digits under the printable characters.
  // Control characters are drawn as their control pictures (a middle dot where the
  // font has none) so the row keeps its columns; "add" reads the row by position.
  QString shown = Palette();
  const QFontMetrics metrics(mono);
  for (QChar& c : shown) {
    if (c.unicode() >= 32) continue;
    const QChar picture(char16_t(0x2400 + c.unicode()));
    c = metrics.inFont(picture) ? picture : QChar(0x00B7);
  }
  paletteEdit = new QLineEdit(shown);
  paletteEdit->setObjectName("paletteEdit");
  paletteEdit->setReadOnly(true);
  paletteEdit->setFont(mono);
  paletteEdit->setCursorPosition(0);
  paletteEdit->setToolTip(
      QStringLiteral("The first seven are the control characters 7 to 13: bell, backspace, tab, line feed, "
                     "vertical tab, form feed, carriage return."));
  rulerLabel = new QLabel(Ruler());
  rulerLabel->setObjectName("rulerLabel");
  rulerLabel->setFont(mono);
  rulerLabel->setContentsMargins(paletteEdit->textMargins().left() + 3, 0, 0, 0);

  setEdit = new QLineEdit;
  setEdit->setObjectName("setEdit");
  setEdit->setFont(mono);

  addButton = new QPushButton(QStringLiteral("add"));
  addButton->setObjectName("addButton");
  applyButton = new QPushButton(QStringLiteral("&Apply"));
  applyButton->setObjectName("applyButton");
  applyButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("&Cancel"));
  cancelButton->setObjectName("cancelButton");

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Escape character:")));
  top->addWidget(escapeCharEdit);
  top->addStretch();

  auto* pick = new QHBoxLayout;
  auto* hint = new QLabel(QStringLiteral("Select characters from  the first row and"));
  pick->addWidget(hint);
  pick->addWidget(addButton);
  pick->addWidget(new QLabel(QStringLiteral("to upper text box.")));
  pick->addStretch();

  auto* note =
      new QLabel(QStringLiteral("This characters will  be escaped.  (Zero and single CR are always if in text .) "
                                "Characters can be pasted here from text."));
  note->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(applyButton);
  buttons->addWidget(cancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(setEdit);
  layout->addWidget(note);
  layout->addLayout(pick);
  auto* palette = new QVBoxLayout;
  palette->setSpacing(0);
  palette->addWidget(paletteEdit);
  palette->addWidget(rulerLabel);
  layout->addLayout(palette);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(760, sizeHint().height());

  render_set();
  connect(addButton, &QPushButton::clicked, this, &EscapeDialog::add_selection);
  connect(paletteEdit, &QLineEdit::selectionChanged, this, &EscapeDialog::palette_selection_changed);
  connect(setEdit, &QLineEdit::textEdited, this, &EscapeDialog::selected_edited);
  connect(setEdit, &QLineEdit::editingFinished, this, &EscapeDialog::render_set);
  connect(escapeCharEdit, &QLineEdit::textEdited, this, &EscapeDialog::escape_char_edited);
  connect(applyButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString EscapeDialog::escape_char() const {
  const QString e = escapeCharEdit->text();
  return e.isEmpty() ? QStringLiteral("^") : e.left(1);
}

QString EscapeDialog::Palette() {
  QString p;
  for (char16_t c = 7; c <= 13; ++c) p += QChar(c);
  for (char16_t c = 32; c <= 126; ++c) p += QChar(c);
  return p;
}

QString EscapeDialog::Ruler() {
  QString r(7, u' ');  // under the control characters
  for (int i = 0; i < 95; ++i) r += QChar(u'0' + (i + 1) % 10);
  return r;
}

QString EscapeDialog::SetView(const QString& set, const QString& escape_char) {
  qsizetype cursor = 0;
  QString view = Escape(set, escape_char, set, QStringLiteral("A"), cursor);
  view.remove(u'\r');
  view.remove(u'\n');
  return view;
}

void EscapeDialog::render_set() {
  const int pos = setEdit->cursorPosition();
  setEdit->setText(SetView(set_, escape_char()));
  setEdit->setCursorPosition(std::min<int>(pos, int(setEdit->text().size())));
}

void EscapeDialog::palette_selection_changed() {
  if (paletteEdit->hasSelectedText()) {
    picked_start_ = paletteEdit->selectionStart();
    picked_length_ = int(paletteEdit->selectedText().size());
  } else if (paletteEdit->hasFocus()) {
    picked_start_ = -1;  // the user cleared it in the palette itself
    picked_length_ = 0;
  }
}

void EscapeDialog::add_selection() {
  palette_selection_changed();
  const int start = picked_start_;
  const int length = picked_length_;
  if (start < 0 || length == 0 || length >= 256) return;
  // The row shows the palette with stand-ins for the control characters: read it
  // by position. Line feed and carriage return are palette entries like the rest.
  const QString picked = Palette().mid(start, length);
  for (const QChar c : picked)
    if (!set_.contains(c)) set_ += c;
  picked_start_ = -1;  // a pick is added once
  picked_length_ = 0;
  render_set();
}

void EscapeDialog::selected_edited() {
  QString typed = setEdit->text();
  typed.remove(u' ');
  typed.remove(u'\t');
  typed.remove(u'\r');
  typed.remove(u'\n');
  qsizetype cursor = 0;
  const QString plain = Unescape(typed, escape_char(), QString(), cursor);
  QString unique;
  for (const QChar c : plain)
    if (!unique.contains(c)) unique += c;
  set_ = unique;  // shown escaped again when the editing ends, so codes can be typed
}

void EscapeDialog::escape_char_edited() { render_set(); }

}  // namespace quor
