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

  void touch(const QString& rel) {
    QDir().mkpath(QFileInfo(dir_.filePath(rel)).path());
    QFile f(dir_.filePath(rel));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

 private slots:
  void escape_dialog_shows_set_escaped() {
    quor::EscapeDialog d("^", QStringLiteral("\t "));
    QCOMPARE(d.windowTitle(), QString("Tune up hexadecimal text view"));
    QCOMPARE(d.txtSelected->text(), QString("^t^20"));
    QCOMPARE(d.txtEscapeChar->text(), QString("^"));
  }

  void escape_dialog_add_from_palette() {
    quor::EscapeDialog d("^", "a");
    const QString palette = d.txtCharsToCopyAndPaste->text();
    d.txtCharsToCopyAndPaste->setSelection(int(palette.indexOf(u'A')), 3);  // "ABC"
    d.add_selection();
    QCOMPARE(d.escape_set(), QString("aABC"));
    QCOMPARE(d.txtSelected->text(), QString("^61^41^42^43"));
    d.txtCharsToCopyAndPaste->setSelection(0, 8);  // control characters; the line ends are skipped
    d.add_selection();
    QCOMPARE(d.escape_set(), QString("aABC\a\b\t\v\f "));
    QCOMPARE(d.txtSelected->text(), QString("^61^41^42^43^07^08^t^0b^0c^20"));
  }

  void escape_dialog_typed_set_and_char() {
    quor::EscapeDialog d("^", "");
    QTest::keyClicks(d.txtSelected, "^n ^7c^7c");  // a blank is ignored, duplicates dropped
    QCOMPARE(d.escape_set(), QString("\n|"));
    QTest::keyClick(d.txtSelected, Qt::Key_Return);
    QCOMPARE(d.txtSelected->text(), QString("^n^7c"));
    d.txtEscapeChar->clear();
    QTest::keyClicks(d.txtEscapeChar, "%");
    QCOMPARE(d.escape_char(), QString("%"));
    QCOMPARE(d.txtSelected->text(), QString("%n%7c"));
    d.txtEscapeChar->clear();
    QCOMPARE(d.escape_char(), QString("^"));
  }

  void path_dialog_nearest_existing_parent() {
    touch("a/b/file.txt");
    quor::PathDialog d(dir_.path());
    d.SetValues(dir_.filePath("a/b/gone/deeper/x.sch"), "");
    QCOMPARE(d.PathSelected(), QDir::cleanPath(dir_.filePath("a/b")));
    QCOMPARE(d.txtPattern->text(), QString("x.sch"));
    d.SetValues(dir_.filePath("a/b"), "");
    QCOMPARE(d.PathSelected(), QDir::cleanPath(dir_.filePath("a/b")));
    QCOMPARE(d.File1->count(), 1);
  }

  void path_dialog_pattern_moves_folder() {
    touch("p/one.txt");
    touch("p/two.sch");
    quor::PathDialog d(dir_.path());
    d.SetValues(dir_.path(), "*.*");
    d.pattern_edited(dir_.filePath("p") + "/*.sch");
    QCOMPARE(d.PathSelected(), QDir::cleanPath(dir_.filePath("p")));
    QCOMPARE(d.File1->count(), 1);
    QCOMPARE(d.File1->item(0)->text(), QString("two.sch"));
    d.pattern_edited("");
    QCOMPARE(d.File1->count(), 2);
    d.pattern_edited("/");  // a bare root moves to the root of the file system
    QCOMPARE(d.PathSelected(), QString("/"));
    QCOMPARE(d.Drive1->currentText(), QString("/"));
  }

  void path_dialog_apply_and_cancel() {
    touch("q/f.txt");
    quor::PathDialog d(dir_.path());
    d.SetValues(dir_.filePath("q/f.txt"), "");
    d.File1->setCurrentRow(0);
    d.cmdEnd->click();
    QVERIFY(d.SelectionIsDone());
    QCOMPARE(d.FileSelected(), QString("f.txt"));
    quor::PathDialog c(dir_.path());
    c.SetValues(dir_.filePath("q/f.txt"), "");
    c.cmdCancel->click();
    QVERIFY(!c.SelectionIsDone());
  }

  void path_dialog_enter_in_pattern_selects_the_first_file() {
    touch("e/b.txt");
    touch("e/a.txt");
    quor::PathDialog d(dir_.path());
    d.SetValues(dir_.filePath("e/a.txt"), "*.txt");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.txtPattern->setFocus();
    QTest::keyClick(d.txtPattern, Qt::Key_Return);
    QVERIFY(d.isVisible());  // Enter chooses, it does not close
    QVERIFY(!d.SelectionIsDone());
    QVERIFY(d.File1->currentItem() && d.File1->currentItem()->isSelected());
    QCOMPARE(d.File1->currentItem()->text(), QString("a.txt"));
    d.cmdEnd->click();
    QCOMPARE(d.FileSelected(), QString("a.txt"));
    QCOMPARE(d.PathSelected(), QDir::cleanPath(dir_.filePath("e")));
  }

  void path_dialog_drives_are_mount_points() {
    quor::PathDialog d(dir_.path());
    QVERIFY(d.Drive1->count() >= 1);
    QVERIFY(d.Drive1->findText("/") >= 0);
  }
};

quor_tests::Register reg([] { return std::make_unique<DialogsTest>(); });

}  // namespace

#include "dialogs_qttest.moc"
