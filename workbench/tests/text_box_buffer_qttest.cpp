// The windowed element boxes: the beginning is shown, the box stays near the
// limit, edits are merged back exactly, escaped views round-trip.
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "quor_tests.h"
#include "text_box_buffer.h"

namespace {

// The text is built from UTF-16 units as they stand, so a lone surrogate such as a lone low unit
// stays a single unit.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

QString Numbered(int lines, const QString& eol) {
  QString t;
  for (int i = 1; i <= lines; ++i) t += QStringLiteral("line %1").arg(i) + eol;
  return t;
}

class TextBoxBufferTest : public QObject {
  Q_OBJECT

 private slots:
  // The windowed row shows only part of its 3000 lines. The binary row holds a NUL and lone low
  // surrogates.
  void unedited_text_comes_back_unchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::newRow("crlf lines") << Numbered(50, "\r\n") << 15000;
    QTest::newRow("lf lines, windowed") << Numbered(3000, "\n") << 100;
    QTest::newRow("mixed line ends") << S(u"a\r\nb\nc\rd") << 15000;
    QTest::newRow("binary with NUL") << QString(QStringLiteral("PK") + QChar(0) + QChar(3) + S(u"\xdc9f\xdcff"))
                                     << 15000;
    QTest::newRow("empty") << QString() << 15000;
  }
  void unedited_text_comes_back_unchanged() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    box.set_limit(limit);
    box.set_text(text);
    QCOMPARE(box.window_start(), qsizetype(0));
    // The end may pass the limit by one unit, because show_window widens an edge to keep a CR LF
    // pair or a surrogate pair whole.
    QVERIFY(box.window_end() <= std::min<qsizetype>(text.size(), limit + 1));
    // An unmodified box is never merged, so the stored text comes back untouched even after paging
    // through every window.
    QCOMPARE(box.take_text(), text);
    while (box.page_forward()) {}
    QCOMPARE(box.take_text(), text);
  }

  // Ctrl+End and Ctrl+Home reach the true end and start of a long text in one press.
  void ctrl_end_and_home_reach_the_whole_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("escaped");
    QTest::newRow("crlf lines") << Numbered(20000, "\r\n") << false;
    QTest::newRow("lf lines") << Numbered(20000, "\n") << false;
    QTest::newRow("escaped view") << Numbered(20000, "\r\n") << true;
  }
  void ctrl_end_and_home_reach_the_whole_text() {
    QFETCH(QString, text);
    QFETCH(bool, escaped);
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    // 20000 lines are far beyond a limit of 1000, so Ctrl+End must move the window and not only
    // the cursor.
    box.set_limit(1000);
    box.set_text(text);
    // With CR and LF in the set, the line ends are shown as escapes.
    if (escaped) box.set_markers("^", "\r\n");
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(box.window_end(), text.size());
    QCOMPARE(box.absolute_cursor(), text.size());
    QVERIFY(edit.textCursor().atEnd());
    QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(box.window_start(), qsizetype(0));
    QCOMPARE(box.absolute_cursor(), qsizetype(0));
    // Typing at the end lands at the end of the whole text.
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&edit, "Z");
    QCOMPARE(box.take_text(), text + "Z");
  }

  // A stretch never starts or ends inside a surrogate pair.
  void stretch_edges_keep_surrogate_pairs_whole() {
    QString text;
    // With the odd limits 999 and 1001, a stretch would end inside a pair unless it were widened.
    // For position 1501 and limit 1000, the start is 1501 - 500 = 1001, which is odd, so it moves
    // back to 1000.
    for (int i = 0; i < 3000; ++i) text += S(u"\U0001F600");  // two units each
    for (int limit : {999, 1000, 1001}) {
      QPlainTextEdit edit;
      quor::ElementBox box(&edit);
      box.set_limit(limit);
      box.set_text(text);
      do {
        QVERIFY(box.window_start() % 2 == 0);
        QVERIFY(box.window_end() % 2 == 0);
      } while (box.page_forward());
      box.show_around(1501);
      QVERIFY(box.window_start() % 2 == 0);
      QVERIFY(box.window_end() % 2 == 0);
      QCOMPARE(box.take_text(), text);
    }
  }

  void long_text_box_holds_about_the_limit() {
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    box.set_limit(1000);
    const QString text = Numbered(5000, "\r\n");
    box.set_text(text);
    // The count is at most 1001 units of stretch plus the document's closing paragraph separator.
    QVERIFY(edit.document()->characterCount() <= 1002);
    // CR LF is shown as a single line break in the box.
    QVERIFY(edit.toPlainText().startsWith("line 1\nline 2"));
    QVERIFY(box.page_forward());
    QVERIFY(box.window_start() > 0);
    QVERIFY(edit.document()->characterCount() <= 1002);
  }

  void edits_are_merged_at_the_window_data() {
    QTest::addColumn<QString>("eol");
    QTest::newRow("crlf") << "\r\n";
    QTest::newRow("lf") << "\n";
  }
  void edits_are_merged_at_the_window() {
    QFETCH(QString, eol);
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    box.set_limit(200);
    const QString text = Numbered(400, eol);
    box.set_text(text);
    box.show_around(text.indexOf("line 200"));
    // Type a new line before "line 200" in the box.
    QTextCursor c = edit.document()->find("line 200");
    c.setPosition(c.selectionStart());
    edit.setTextCursor(c);
    QTest::keyClicks(&edit, "NEW");
    QTest::keyClick(&edit, Qt::Key_Return);
    QString expected = text;
    // The typed break comes back as the same line end as the text, because box_string restores CR
    // LF when the view was shown with it.
    expected.insert(text.indexOf("line 200"), "NEW" + eol);
    QCOMPARE(box.take_text(), expected);
    // Moving on and back keeps the edit.
    while (box.page_forward()) {}
    while (box.page_back()) {}
    QCOMPARE(box.take_text(), expected);
  }

  void escaped_view_round_trip() {
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    const QString text = S(u"a\tb\r\nc");
    box.set_text(text);
    box.set_markers("^", S(u"\t\r\n"));
    // The tab, CR and LF each become the escape character plus a letter. A real line break follows
    // the escaped pair.
    QCOMPARE(edit.toPlainText(), S(u"a^tb^r^n\nc"));
    edit.moveCursor(QTextCursor::End);
    // The typed escape sequence is turned back into a single character when take_text merges the
    // box.
    QTest::keyClicks(&edit, "^7a");
    QCOMPARE(box.take_text(), S(u"a\tb\r\ncz"));
  }

  void NUL_is_shown_escaped_and_kept() {
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    const QString text = QString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"));
    box.set_text(text);
    // No escape set is given, yet NUL is shown escaped, because the set the view uses is derived
    // from the stretch as well as from the markers.
    QCOMPARE(edit.toPlainText(), QString("x^zy"));
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "!");
    QCOMPARE(box.take_text(), text + "!");
  }

  void markers_keep_the_cursor_character() {
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    box.set_text(S(u"ab\tcd"));
    QTextCursor c = edit.textCursor();
    c.setPosition(4);  // before "d"
    edit.setTextCursor(c);
    QCOMPARE(box.absolute_cursor(), qsizetype(4));
    // Escaping the tab turns it into two characters, which moves the box position of "d" from 4 to
    // 5, but the element position stays 4.
    box.set_markers("^", S(u"\t"));
    QCOMPARE(box.absolute_cursor(), qsizetype(4));
    QCOMPARE(edit.toPlainText().mid(edit.textCursor().position(), 1), QString("d"));
  }

  void page_keys_move_the_window() {
    QPlainTextEdit edit;
    quor::ElementBox box(&edit);
    box.set_limit(50);
    box.set_text(Numbered(100, "\n"));
    edit.moveCursor(QTextCursor::End);
    // PageDown with the cursor at the end of the box reaches page_forward through the event
    // filter; PageUp at the start reaches page_back.
    QTest::keyClick(&edit, Qt::Key_PageDown);
    QVERIFY(box.window_start() > 0);
    edit.moveCursor(QTextCursor::Start);
    const qsizetype before = box.window_start();
    QTest::keyClick(&edit, Qt::Key_PageUp);
    QVERIFY(box.window_start() < before);
  }
};

quor_tests::Register reg([] { return std::make_unique<TextBoxBufferTest>(); });

}  // namespace

#include "text_box_buffer_qttest.moc"
