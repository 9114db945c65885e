// The schema editor: highlighting of schema lines, located reports marked in
// the gutter and reached by a click on their console line, "Go to Position",
// and the LINE:COLUMN of the status bar, with the real window offscreen.
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "code_edit.h"
#include "main_window.h"
#include "quor_tests.h"
#include "schema_highlighter.h"
#include "text_box_buffer.h"
#include "text_position.h"
#include "window_bench.h"

using quor::SchemaLineState;
using quor_tests::Bench;

// Declaring the metatype lets SchemaLineState be a QTest column type and a QFETCH target.
Q_DECLARE_METATYPE(quor::SchemaLineState)

namespace {

// The stretches of a line as text: part(text) part(text) ...
QString Dump(const QString& line, SchemaLineState& state) {
  // ClassifySchemaLine advances state to the state the next line begins in. A quoted span can lie
  // inside an action span, and in the expected dumps the quoted spans come after all the others.
  // An empty line gives an empty string.
  QStringList out;
  for (const quor::SchemaSpan& s : quor::ClassifySchemaLine(line, state))
    out << QString::fromLatin1(quor::SchemaPartName(s.part)) + u'(' + line.mid(s.start, s.length) + u')';
  return out.join(u' ');
}

// The foreground drawn at a character of a block of the box's document.
QColor DrawnAt(QPlainTextEdit* box, int block, int column) {
  // The highlighter's results are read back from the block layout's format ranges; the first range
  // covering the column gives the colour, and an invalid QColor means nothing covers it.
  const QTextBlock b = box->document()->findBlockByNumber(block);
  for (const QTextLayout::FormatRange& r : b.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format.foreground().color();
  return QColor();
}

// Comparing against the highlighter's own format for a part keeps the checks independent of the
// actual colours.
QColor Colour(quor::SchemaPart part) { return quor::SchemaHighlighter::format_of(part).foreground().color(); }

// Clicks the console line that reads `text`.
bool ClickConsoleLine(quor::MainWindow& w, const QString& text) {
  // Only an exact block text matches. The cursor is moved and scrolled into view first so
  // cursorRect lies inside the viewport, and the click lands 4 pixels right of the cursor, on the
  // line's text. Returns false without clicking when no line matches.
  QPlainTextEdit* console = w.consoleEdit;
  for (QTextBlock b = console->document()->begin(); b.isValid(); b = b.next()) {
    if (b.text() != text) continue;
    QTextCursor c(b);
    console->setTextCursor(c);
    console->ensureCursorVisible();
    QTest::mouseClick(console->viewport(), Qt::LeftButton, {}, console->cursorRect(c).center() + QPoint(4, 0));
    return true;
  }
  return false;
}

// The source text run in the located-report cases.
const QString kSource = QStringLiteral("one two three");

}  // namespace

class SchemaEditorTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function, so settings left by one test do not reach the next.
  void init() { quor_tests::ForgetSettings(); }

  void classifies_schema_lines_data() {
    QTest::addColumn<SchemaLineState>("in");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<SchemaLineState>("out");
    const auto notes = SchemaLineState::notes, schema = SchemaLineState::schema, program = SchemaLineState::program,
               converted = SchemaLineState::converted, quoted = SchemaLineState::quoted;
    // Each row gives the state a line starts in, the line, its expected dump, and the state the
    // next line starts in.
    QTest::newRow("notes") << notes << "Joins the words"
                           << "notes(Joins the words)" << notes;
    // The C++ literal is two backslashes, the start mark that ends the notes.
    QTest::newRow("start mark") << notes << "\\\\"
                                << "start_mark(\\\\)" << schema;
    QTest::newRow("notes then start mark") << notes << "Title \\\\"
                                           << "notes(Title ) start_mark(\\\\)" << schema;
    // A line without a leading blank begins with its nest line; the quoted text of the last action
    // is reported again as a quoted span.
    QTest::newRow("nest line with a statement")
        << schema << "-a  .w :.U :.& :\"\\n\""
        << "nest_line(-a) pattern(.w) action(:.U) action(:.&) action(:\"\\n\") quoted(\"\\n\")" << schema;
    QTest::newRow("nest line of two states") << schema << "main,body"
                                             << "nest_line(main,body)" << schema;
    QTest::newRow("statement") << schema << "  .eot :.end"
                               << "pattern(.eot) action(:.end)" << schema;
    QTest::newRow("bare quoted action and push")
        << schema << "  x.w \"X\" >inner"
        << "pattern(x.w) action(\"X\") state_operation(>inner) quoted(\"X\")" << schema;
    QTest::newRow("pop and set") << schema << "  end.w < =2,x"
                                 << "pattern(end.w) state_operation(<) "
                                    "state_operation(=2,x)"
                                 << schema;
    // A lone "." or ".." is an event, while in the next row "..+n.1" is an action.
    QTest::newRow("events and late-event shorthands")
        << schema << "  .w +plus.w *.w . .."
        << "pattern(.w) event(+plus.w) event(*.w) event(.) event(..)" << schema;
    QTest::newRow("program statement as an action") << schema << "  .w ..+n.1"
                                                    << "pattern(.w) action(..+n.1)" << schema;
    QTest::newRow("comment after the actions") << schema << "  .w :.& ' copy words"
                                               << "pattern(.w) action(:.&) comment(' copy words)" << schema;
    QTest::newRow("comment line") << schema << "' a note"
                                  << "comment(' a note)" << schema;
    // An apostrophe inside a word does not start a comment, unlike the ones at a word's start in
    // the rows above.
    QTest::newRow("comment character inside a cluster") << schema << "  don't.w :.&"
                                                        << "pattern(don't.w) action(:.&)" << schema;
    QTest::newRow("immediate command") << schema << "|output_text_to_console.N"
                                       << "immediate(|output_text_to_console.N)" << schema;
    QTest::newRow("immediate with a quoted text") << schema << "|=greeting.\"Hello\""
                                                  << "immediate(|=greeting.\"Hello\") quoted(\"Hello\")" << schema;
    QTest::newRow("quoted pattern with blanks") << schema << "  \"# \".s :.&"
                                                << "pattern(\"# \".s) action(:.&) quoted(\"# \")" << schema;
    QTest::newRow("escaped quote inside a quoted text")
        << schema << "  \"it\\\"s\" :.&"
        << "pattern(\"it\\\"s\") action(:.&) quoted(\"it\\\"s\")" << schema;
    // "|program" ends the line as an immediate and switches the following lines to program state;
    // each program line is a single span, indentation included, until "end_program" returns to
    // schema.
    QTest::newRow("program block opens") << schema << "  .w :.& |program"
                                         << "pattern(.w) action(:.&) immediate(|program)" << program;
    QTest::newRow("inside a program block") << program << "    +count.1"
                                            << "program(    +count.1)" << program;
    QTest::newRow("program block ends") << program << "  end_program"
                                        << "program(  end_program)" << schema;
    // A lone "|" ends the schema; the rest of its line and every later line are converted text.
    QTest::newRow("end of the schema") << schema << "|"
                                       << "end_mark(|)" << converted;
    QTest::newRow("end of the schema, text after it") << schema << "| Ann Bob"
                                                      << "end_mark(|) converted( Ann Bob)" << converted;
    QTest::newRow("converted text") << converted << "-a .w :.&"
                                    << "converted(-a .w :.&)" << converted;
    // The compiler reads a quoted text on across line ends up to its closing quote.
    QTest::newRow("quoted text left open") << schema << "-a  .w :\"<ab"
                                           << "nest_line(-a) pattern(.w) action(:\"<ab) quoted(\"<ab)" << quoted;
    // While a quoted text is open, the whole line is quoted and an apostrophe is not a comment;
    // the closing quote in the next row returns to schema for the rest of the line.
    QTest::newRow("open quoted text runs on") << quoted << "  more ' not a comment"
                                              << "quoted(  more ' not a comment)" << quoted;
    QTest::newRow("open quoted text closes") << quoted << "  cd>\" :.& ' note"
                                             << "quoted(  cd>\") action(:.&) comment(' note)" << schema;
    // A backslash before a quote keeps the quoted text open.
    QTest::newRow("escaped quote keeps it open") << quoted << "x\\\"y"
                                                 << "quoted(x\\\"y)" << quoted;
    QTest::newRow("empty line") << schema << ""
                                << "" << schema;
  }

  void classifies_schema_lines() {
    QFETCH(SchemaLineState, in);
    QFETCH(QString, line);
    QFETCH(QString, parts);
    QFETCH(SchemaLineState, out);
    // A copy is needed because Dump takes the state by reference and changes it.
    SchemaLineState state = in;
    QCOMPARE(Dump(line, state), parts);
    QCOMPARE(state, out);
  }

  // The schema box draws what the lines are; a stretch shown from inside a
  // long schema is drawn as schema, not as notes.
  void the_schema_box_is_highlighted() {
    // Every test that uses the window checks ready() before touching it.
    Bench b;
    QVERIFY(b.ready());
    // Block 3 is "  .w :.& ' copy": column 2 is in the pattern, column 5 starts the action and
    // column 10 lies in the comment that begins at 9.
    QString schema = "Notes about it\n\\\\\n-a\n  .w :.& ' copy\n";
    b.w->schema_box().set_text(schema);
    QPlainTextEdit* box = b.w->schemaEdit;
    QCOMPARE(DrawnAt(box, 0, 0), Colour(quor::SchemaPart::notes));
    QCOMPARE(DrawnAt(box, 2, 0), Colour(quor::SchemaPart::nest_line));
    QCOMPARE(DrawnAt(box, 3, 2), Colour(quor::SchemaPart::pattern));
    QCOMPARE(DrawnAt(box, 3, 5), Colour(quor::SchemaPart::action));
    QCOMPARE(DrawnAt(box, 3, 10), Colour(quor::SchemaPart::comment));

    // With 400 more statements and a limit of 200, show_around near the end puts the box's first
    // block well past the notes, so this checks that block is still drawn as schema.
    for (int k = 0; k < 400; ++k) schema += QStringLiteral("  w%1.w :.&\n").arg(k);
    b.w->schema_box().set_limit(200);
    b.w->schema_box().set_text(schema);
    b.w->schema_box().show_around(schema.size() - 50);
    QVERIFY(b.w->schema_box().window_start() > 0);
    // Block 0 may hold only part of a line, so block 1 is checked; column 2 is where its pattern
    // "w<k>.w" begins.
    const int line = b.w->schema_box().window_start() > 0 ? 1 : 0;  // the first line may be cut
    QCOMPARE(DrawnAt(box, line, 2), Colour(quor::SchemaPart::pattern));
  }

  // A compile error or warning, from the screen or from disk, gets its located
  // line on the console, marks its line in the schema box, and a click on the
  // console line shows the schema with the cursor at the reported position.
  void located_reports_mark_and_jump_data() {
    QTest::addColumn<bool>("from_disk");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("message");
    const QString four_parts = "\\\\\n-r\n  .w :.&\n  a.b.c.d :.&\n  .eot :.end\n";
    const QString unknown_code = "\\\\\n-r\n  never.w :.zz\n  .w :.&\n  .eot :.end\n";
    QTest::newRow("error, on screen") << false << four_parts << 4 << true
                                      << "Event pattern cannot have more than 3 parts.";
    QTest::newRow("error, from disk") << true << four_parts << 4 << true
                                      << "Event pattern cannot have more than 3 parts.";
    QTest::newRow("warning, on screen") << false << unknown_code << 3 << false << "unknown action code `zz`";
  }

  void located_reports_mark_and_jump() {
    QFETCH(bool, from_disk);
    QFETCH(QString, schema);
    QFETCH(int, line);
    QFETCH(bool, error);
    QFETCH(QString, message);
    Bench b;
    QVERIFY(b.ready());
    b.w->schema_box().set_text(schema);
    b.w->source_box().set_text(kSource);
    if (from_disk) {
      // The disk row reports from the saved file rather than from the boxes.
      b.w->action("actionSchemaSave")->trigger();  // Go runs the files
      b.w->action("actionGo")->trigger();
    } else {
      b.w->action("actionRunFromScreen")->trigger();
    }
    // QTRY_VERIFY polls until the window is back in EDIT mode, that is, until the run has ended.
    QTRY_VERIFY(b.w->mode() == u"EDIT");
    QStringList all;
    // The console lines of all reports are gathered only to be shown if the count is not one.
    for (const auto& each : b.w->located()) all << each.console_line;
    QVERIFY2(b.w->located().size() == 1, qPrintable(all.join(u'\n')));
    const quor::MainWindow::Located l = b.w->located().first();
    QCOMPARE(l.element, QString("SCHEMA"));
    QCOMPARE(l.line, line);
    QCOMPARE(l.error, error);
    QVERIFY2(l.message.contains(message), qPrintable(l.message));
    // The column is taken from the report itself, so the test checks that the console line, the
    // cursor and the status bar agree with it rather than checking a fixed column.
    const QString expected = QStringLiteral("%1:%2:%3: %4: %5")
                                 .arg(b.w->schema_path())
                                 .arg(line)
                                 .arg(l.column)
                                 .arg(error ? "error" : "warning", l.message);
    QCOMPARE(l.console_line, expected);
    QVERIFY(b.console().contains(expected));
    // marked_blocks gives zero-based block numbers, while marks() is keyed by the one-based line.
    QCOMPARE(b.w->schemaEdit->marked_blocks(), QList<int>{line - 1});
    QCOMPARE(b.w->schemaEdit->marks().value(line).error, error);

    // Tab 3 is the console; the tab is set and tabBarClicked emitted, as a user's click on the tab
    // would do both.
    b.w->elementTabs->setCurrentIndex(3);
    b.w->elementTabs->tabBarClicked(3);
    QCOMPARE(b.w->current_element(), QString("CONSOLE"));
    QVERIFY(ClickConsoleLine(*b.w, l.console_line));
    QCOMPARE(b.w->current_element(), QString("SCHEMA"));
    QCOMPARE(b.w->elementTabs->currentWidget(), b.w->schemaEdit);
    // blockNumber and positionInBlock are zero-based, hence the + 1 to compare with the one-based
    // line and column.
    const QTextCursor c = b.w->schemaEdit->textCursor();
    QCOMPARE(c.blockNumber() + 1, line);
    QCOMPARE(c.positionInBlock() + 1, l.column);
    QCOMPARE(b.w->cursorPositionLabel->text(), QStringLiteral("%1:%2").arg(line).arg(l.column));

    // The next run without the fault takes the mark away.
    b.w->schema_box().set_text("\\\\\n-r\n  .w :.&\n  .eot :.end\n");
    // The clean run is checked straight after the trigger, without polling.
    b.w->action("actionRunFromScreen")->trigger();
    QVERIFY(b.w->located().isEmpty());
    QVERIFY(b.w->schemaEdit->marked_blocks().isEmpty());
  }

  // A click on a console line that is not a located report stays in the console.
  void other_console_lines_do_not_jump() {
    Bench b;
    QVERIFY(b.ready());
    // The text has the form of a report but is written straight to the console, so it is not in
    // located() and the click must not leave CONSOLE; flush puts it into the console box before
    // the search.
    b.w->console().line("schema.txt:1:1: error: typed by hand");
    b.w->console().flush();
    b.w->elementTabs->setCurrentIndex(3);
    b.w->elementTabs->tabBarClicked(3);
    QVERIFY(ClickConsoleLine(*b.w, "schema.txt:1:1: error: typed by hand"));
    QCOMPARE(b.w->current_element(), QString("CONSOLE"));
  }

  // The status bar shows LINE:COLUMN in every box; in a windowed box the line
  // is the line of the whole text.
  void status_bar_shows_line_and_column_in_every_box() {
    Bench b;
    QVERIFY(b.ready());
    // For each box the cursor goes to the end of block 1 and the label must read "2:" plus the
    // column after the last character.
    struct Case {
      int tab;
      QPlainTextEdit* box;
    } cases[] = {{0, b.w->schemaEdit}, {1, b.w->sourceEdit}, {2, b.w->resultEdit}, {3, b.w->consoleEdit}};
    b.w->schema_box().set_text("ab\ncd\nefg");
    b.w->source_box().set_text("x\n\ty\U0001F600z");
    b.w->result_box().set_text("r1\nr2\nr3\nr4");
    b.w->console().line("first\r\nsecond line");
    b.w->console().flush();
    for (const Case& c : cases) {
      b.w->elementTabs->setCurrentIndex(c.tab);
      b.w->elementTabs->tabBarClicked(c.tab);
      QTextCursor at(c.box->document()->findBlockByNumber(1));
      at.movePosition(QTextCursor::EndOfBlock);
      c.box->setTextCursor(at);
      const QString text = at.block().text();
      // A surrogate pair counts as one column, so each high surrogate 0xD83D takes one off: "\ty"
      // + pair + "z" is five units and gives column 5.
      const int column = text.size() + 1 - int(text.count(QChar(0xD83D)));  // a pair is one character
      QCOMPARE(b.w->cursorPositionLabel->text(), QStringLiteral("2:%1").arg(column));
    }

    QString lines;
    for (int k = 1; k <= 500; ++k) lines += QStringLiteral("line %1\n").arg(k);
    b.w->source_box().set_limit(300);
    b.w->source_box().set_text(lines);
    b.w->elementTabs->setCurrentIndex(1);
    b.w->elementTabs->tabBarClicked(1);
    QVERIFY(b.w->go_to_position("400:3"));
    QVERIFY(b.w->source_box().window_start() > 0);
    QCOMPARE(b.w->cursorPositionLabel->text(), QString("400:3"));
    QCOMPARE(b.w->source_box().absolute_cursor(), quor::PositionOfLineColumn(lines, 400, 3));
  }

  // "Go to Position" takes LINE:COLUMN or a character number, and says when
  // the answer is neither.
  void go_to_position_command_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qsizetype>("cursor");  // -1: refused
    QTest::newRow("line and column") << "2:3" << qsizetype(6);
    QTest::newRow("character number") << "5" << qsizetype(4);
    QTest::newRow("column past the line end") << "1:99" << qsizetype(3);
    QTest::newRow("line past the end") << "99:1" << qsizetype(11);
    QTest::newRow("not a number") << "two" << qsizetype(-1);
    QTest::newRow("zero") << "0:1" << qsizetype(-1);
  }

  void go_to_position_command() {
    QFETCH(QString, answer);
    QFETCH(qsizetype, cursor);
    Bench b;
    QVERIFY(b.ready());
    b.w->source_box().set_text("abc\nde\nfghi");
    b.w->elementTabs->setCurrentIndex(1);
    b.w->elementTabs->tabBarClicked(1);
    // The queued answer is the one the bench gives to the prompt that Go to Position opens; shown
    // messages collect in b.messages.
    b.answers << answer;
    b.w->action("actionGoToPosition")->trigger();
    if (cursor < 0) {
      QCOMPARE(b.messages, QStringList{"Not a position: " + answer});
      // A refused answer leaves the cursor at 0, where set_text put it.
      QCOMPARE(b.w->source_box().absolute_cursor(), qsizetype(0));
    } else {
      QVERIFY(b.messages.isEmpty());
      QCOMPARE(b.w->source_box().absolute_cursor(), cursor);
    }
  }

  void line_and_column_of_positions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("start") << "ab\ncd" << 0 << 1 << 1;
    QTest::newRow("line end") << "ab\ncd" << 2 << 1 << 3;
    QTest::newRow("second line") << "ab\ncd" << 4 << 2 << 2;
    QTest::newRow("CR LF: the CR ends the line's columns") << "ab\r\ncd" << 4 << 2 << 1;
    QTest::newRow("a tab is one column") << "\tx" << 1 << 1 << 2;
    QTest::newRow("a surrogate pair is one column") << "\U0001F600x" << 2 << 1 << 2;
    QTest::newRow("text end") << "a\n" << 2 << 2 << 1;
  }

  void line_and_column_of_positions() {
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, line);
    QFETCH(int, column);
    QCOMPARE(quor::LineColumnOf(text, position), (quor::LineColumn{line, column}));
    // Each row is checked in both directions.
    QCOMPARE(quor::PositionOfLineColumn(text, line, column), qsizetype(position));
  }

  // Every character boundary of random texts goes to its line and column and back.
  void line_and_column_round_trip_on_random_texts() {
    // The fixed seed gives the same 200 texts on every run; each 0xD83D drawn is followed by
    // 0xDE00, so the texts hold only whole surrogate pairs.
    QRandomGenerator random(16);
    const char16_t alphabet[] = {u'a', u'\n', u'\t', u'\r', 0xD83D, u' '};
    for (int round = 0; round < 200; ++round) {
      QString text;
      const int n = int(random.bounded(40));
      for (int k = 0; k < n; ++k) {
        const char16_t c = alphabet[random.bounded(int(std::size(alphabet)))];
        text += QChar(c);
        if (c == 0xD83D) text += QChar(0xDE00);
      }
      for (int p = 0; p <= text.size(); ++p) {
        // A position between the two halves of a pair has no column of its own and is skipped.
        if (p > 0 && p < text.size() && text[p].isLowSurrogate()) continue;
        const quor::LineColumn at = quor::LineColumnOf(text, p);
        QCOMPARE(quor::PositionOfLineColumn(text, at.line, at.column), qsizetype(p));
      }
    }
  }
};

// Registers the suite during static initialisation, like the other suite files.
static quor_tests::Register register_schema_editor([] { return std::make_unique<SchemaEditorTest>(); });

#include "schema_editor_qttest.moc"
