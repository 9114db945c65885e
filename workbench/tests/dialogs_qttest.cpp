// The escape dialog and the path dialog.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "escape_dialog.h"
#include "path_dialog.h"
#include "quor_tests.h"

namespace {

class DialogsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Creates the folders on the path, then an empty file, so the dialog has something to list.
  void touch(const QString& rel) {
    QDir().mkpath(QFileInfo(dir_.filePath(rel)).path());
    QFile f(dir_.filePath(rel));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

 private slots:
  // The set is shown escaped: a tab as "^t", a blank as its hexadecimal code "^20".
  void escape_dialog_shows_set_escaped() {
    quor::EscapeDialog d("^", QStringLiteral("\t "));
    QCOMPARE(d.windowTitle(), QString("Tune up hexadecimal text view"));
    QCOMPARE(d.setEdit->text(), QString("^t^20"));
    QCOMPARE(d.escapeCharEdit->text(), QString("^"));
  }

  void escape_dialog_add_from_palette() {
    quor::EscapeDialog d("^", "a");
    const QString palette = d.paletteEdit->text();
    d.paletteEdit->setSelection(int(palette.indexOf(u'A')), 3);  // "ABC"
    d.add_selection();
    QCOMPARE(d.escape_set(), QString("aABC"));
    // Picked letters join the end of the set and are shown as hexadecimal codes after the escape
    // character.
    QCOMPARE(d.setEdit->text(), QString("^61^41^42^43"));
    d.paletteEdit->setSelection(0, 8);  // control characters, line feed and carriage return among them
    d.add_selection();
    QCOMPARE(d.escape_set(), QString("aABC\a\b\t\n\v\f\r "));
    // Tab, line feed and carriage return show as letter codes; the other picked control characters
    // and the blank show as two hex digits.
    QCOMPARE(d.setEdit->text(), QString("^61^41^42^43^07^08^t^n^0b^0c^r^20"));
  }

  // As a user does it: select in the palette, click "add" (which takes the
  // focus, and the line edit then drops its selection).
  void escape_dialog_add_with_real_clicks_data() {
    QTest::addColumn<QChar>("first");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("set");
    QTest::newRow("letters") << QChar(u'x') << 3 << "xyz";
    QTest::newRow("line feed to carriage return") << QChar(u'\n') << 4 << "\n\v\f\r";
    QTest::newRow("one blank") << QChar(u' ') << 1 << " ";
  }
  void escape_dialog_add_with_real_clicks() {
    QFETCH(QChar, first);
    QFETCH(int, length);
    QFETCH(QString, set);
    quor::EscapeDialog d("^", "");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    d.paletteEdit->setFocus();
    d.paletteEdit->setSelection(int(quor::EscapeDialog::Palette().indexOf(first)), length);
    QVERIFY(d.paletteEdit->hasSelectedText());
    // The click moves focus to the button and the palette edit drops its selection, so "add" must
    // use the pick made before the click.
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    QCOMPARE(d.escape_set(), set);
    // A pick is used up by its "add": after the set is typed anew, a second
    // click adds nothing.
    d.setEdit->setFocus();
    d.setEdit->clear();
    QTest::keyClicks(d.setEdit, "q");
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    QCOMPARE(d.escape_set(), QString("q"));
  }

  void escape_dialog_typed_set_and_char() {
    quor::EscapeDialog d("^", "");
    // "^7c" is '|' in hexadecimal. The blank between codes is skipped and the second "^7c" adds
    // nothing.
    QTest::keyClicks(d.setEdit, "^n ^7c^7c");  // a blank is ignored, duplicates dropped
    QCOMPARE(d.escape_set(), QString("\n|"));
    // Return rewrites the set text in its own form, without the blank and the duplicate.
    QTest::keyClick(d.setEdit, Qt::Key_Return);
    QCOMPARE(d.setEdit->text(), QString("^n^7c"));
    d.escapeCharEdit->clear();
    QTest::keyClicks(d.escapeCharEdit, "%");
    QCOMPARE(d.escape_char(), QString("%"));
    // A new escape character shows the same set with "%" in front of each code.
    QCOMPARE(d.setEdit->text(), QString("%n%7c"));
    d.escapeCharEdit->clear();
    // An emptied escape-character box falls back to "^".
    QCOMPARE(d.escape_char(), QString("^"));
  }

  void path_dialog_nearest_existing_parent() {
    touch("a/b/file.txt");
    quor::PathDialog d(dir_.path());
    // The path does not exist below a/b, so the dialog opens on the nearest existing folder and
    // moves the last name into the pattern.
    d.set_values(dir_.filePath("a/b/gone/deeper/x.sch"), "");
    QCOMPARE(d.selected_folder(), QDir::cleanPath(dir_.filePath("a/b")));
    QCOMPARE(d.patternEdit->text(), QString("x.sch"));
    d.set_values(dir_.filePath("a/b"), "");
    QCOMPARE(d.selected_folder(), QDir::cleanPath(dir_.filePath("a/b")));
    // Opened on a folder with an empty pattern, the dialog lists that folder's one file.
    QCOMPARE(d.fileList->count(), 1);
  }

  void path_dialog_pattern_moves_folder() {
    touch("p/one.txt");
    touch("p/two.sch");
    quor::PathDialog d(dir_.path());
    d.set_values(dir_.path(), "*.*");
    // A pattern with a folder in front moves the dialog to that folder and filters by the rest, so
    // only two.sch is listed.
    d.pattern_edited(dir_.filePath("p") + "/*.sch");
    QCOMPARE(d.selected_folder(), QDir::cleanPath(dir_.filePath("p")));
    QCOMPARE(d.fileList->count(), 1);
    QCOMPARE(d.fileList->item(0)->text(), QString("two.sch"));
    d.pattern_edited("");
    QCOMPARE(d.fileList->count(), 2);
    // An empty pattern lists every file. A bare "/" goes to the file-system root and selects it in
    // the drive list.
    d.pattern_edited("/");  // a bare root moves to the root of the file system
    QCOMPARE(d.selected_folder(), QString("/"));
    QCOMPARE(d.driveList->currentText(), QString("/"));
  }

  void path_dialog_apply_and_cancel() {
    touch("q/f.txt");
    quor::PathDialog d(dir_.path());
    d.set_values(dir_.filePath("q/f.txt"), "");
    d.fileList->setCurrentRow(0);
    // Apply marks the selection done and gives the chosen name without its folder; cancel leaves
    // it not done.
    d.applyButton->click();
    QVERIFY(d.selection_done());
    QCOMPARE(d.selected_file(), QString("f.txt"));
    quor::PathDialog c(dir_.path());
    c.set_values(dir_.filePath("q/f.txt"), "");
    c.cancelButton->click();
    QVERIFY(!c.selection_done());
  }

  // Opened on a file, the dialog has it chosen: "apply" keeps the file and does
  // not turn the name into its folder.
  void path_dialog_preselects_the_current_file() {
    touch("r/one.txt");
    touch("r/two.txt");
    quor::PathDialog d(dir_.path());
    d.set_values(dir_.filePath("r/two.txt"), "*.txt");
    QVERIFY(d.fileList->currentItem() && d.fileList->currentItem()->isSelected());
    QCOMPARE(d.fileList->currentItem()->text(), QString("two.txt"));
    d.applyButton->click();
    QCOMPARE(d.selected_file(), QString("two.txt"));
    quor::PathDialog f(dir_.path());
    f.set_values(dir_.filePath("r"), "");  // opened on a folder: nothing chosen, the folder is the answer
    f.applyButton->click();
    QCOMPARE(f.selected_file(), QString());
    QCOMPARE(f.selected_folder(), QDir::cleanPath(dir_.filePath("r")));
  }

  void path_dialog_enter_in_pattern_selects_the_first_file() {
    touch("e/b.txt");
    // a.txt is created after b.txt, so the first file here is the first in the listing order, not
    // the first created.
    touch("e/a.txt");
    quor::PathDialog d(dir_.path());
    d.set_values(dir_.filePath("e/a.txt"), "*.txt");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.patternEdit->setFocus();
    // Enter in the pattern chooses the first listed file but leaves the dialog open, and the
    // selection is not yet done.
    QTest::keyClick(d.patternEdit, Qt::Key_Return);
    QVERIFY(d.isVisible());  // Enter chooses, it does not close
    QVERIFY(!d.selection_done());
    QVERIFY(d.fileList->currentItem() && d.fileList->currentItem()->isSelected());
    QCOMPARE(d.fileList->currentItem()->text(), QString("a.txt"));
    d.applyButton->click();
    QCOMPARE(d.selected_file(), QString("a.txt"));
    QCOMPARE(d.selected_folder(), QDir::cleanPath(dir_.filePath("e")));
  }

  void path_dialog_drives_are_mount_points() {
    quor::PathDialog d(dir_.path());
    QVERIFY(d.driveList->count() >= 1);
    // The drive list is filled from mount points, and the root "/" is always one of them.
    QVERIFY(d.driveList->findText("/") >= 0);
  }
};

quor_tests::Register reg([] { return std::make_unique<DialogsTest>(); });

}  // namespace

#include "dialogs_qttest.moc"
