// The real main window, offscreen, with the real engine: start-up with the
// preferred project, Run on screen, Go from disk, suspend and step, stop, the
// listings, the command line, exit during a run, and bad input.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFontDatabase>
#include <QProgressBar>
#include <QTimer>

#include <functional>

#include "app_folder.h"
#include "escape_dialog.h"
#include "morvane/qocomp.h"
#include "path_dialog.h"
#include "main_window.h"
#include "quor_tests.h"
#include "text_box_buffer.h"
#include "window_bench.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing result file and an empty one
// compare the same; the tests compare against expected bytes or prefixes.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so tests can name nested paths such as "k/data/in.txt" in one
// call. A failed open is recorded by QVERIFY, which returns from this helper only; the write is
// then skipped and the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

using quor_tests::Bench;

// Builds n words, each followed by one space, with the number wrapping at 1000. For example,
// Words(3) is "w0 w1 w2 ". The longest word is "w999 " at five characters, so n * 7 reserves
// enough.
QString Words(int n) {
  QString s;
  s.reserve(n * 7);
  for (int i = 0; i < n; ++i) s += QStringLiteral("w%1 ").arg(i % 1000);
  return s;
}

// What the word-per-line schema makes of Words(n) when the run goes to the end: a stopped
// run shows less than this, however far it got.
QString WordsPerLine(const QString& words) {
  QString full = words;
  // Each space becomes CRLF, including the trailing one. For example, "w0 w1 " becomes
  // "w0\r\nw1\r\n", the same form the runs below store in the result box.
  full.replace(QLatin1Char(' '), QStringLiteral("\r\n"));
  return full;
}

// A schema written to s.txt by the command-line tests. Those tests show it turning each
// space-separated word into a line ending in CRLF: "one two" gives "one\r\ntwo\r\n".
const QString kWordPerLine = "\\\\\r\n-r\r\n  .w :.& :\"\\l\"\r\n  .eot :.end\r\n";

// A source text that takes the word-per-line schema long enough to be stopped midway.
const QString& BigText() {
  static const QString big = Words(600000);
  return big;
}

// Runs BigText() on screen; `stop` is called once, from inside the engine's
// yields, as soon as the run is under way on that text, and must stop or end
// the run. Whether it was called. The look comes at every yield (the engine
// yields at most every 10 ms of work): the whole run takes a few of them.
bool RunTheBigTextAndStopIt(Bench& b, const std::function<void()>& stop) {
  // The text goes into the SOURCE box before Run, so Run from screen converts it without reading
  // any file.
  b.w->source_box().set_text(BigText());
  // Set only inside the look and read after the run returns. It tells the caller whether `stop`
  // ran at all.
  bool called = false;
  QTimer* timer = b.drive(
      [&](QTimer* t) {
        // The engine may be absent, and the mode may not yet be PROCESSING, on early looks; those
        // looks do nothing.
        morvane::qocomp* e = b.w->engine();
        if (b.w->mode() != u"PROCESSING" || !e) return;
        int32_t size = 0;
        std::u16string label;
        // GetProgress returns the position and fills in the size. Requiring a position past 1 and
        // a size equal to BigText's length means the engine is working on this text and has
        // started, not on an earlier or empty one.
        if (e->GetProgress(size, label) > 1 && size == BigText().size()) {
          stop();
          called = true;
          // Stopping the timer here is what keeps `stop` to a single call.
          t->stop();
        }
      },
      1);
  // The trigger returns only when the run has ended, so the lines after it see the finished state.
  b.act("actionRunFromScreen")->trigger();
  timer->stop();  // it must not look at this call's locals once the run is over
  return called;
}

// Each slot builds its own Bench, so the window, the engine and the example files are fresh for
// every test. Settings are cleared in init().
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Set once in the process environment before any test. Every window built here, and every child
  // process started later from the system environment, inherits it.
  void initTestCase() { qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8()); }
  // Clears remembered settings before each test function, so a limit or font saved by one test, as
  // in limit_and_fonts_are_remembered, does not leak into the next.
  void init() { quor_tests::ForgetSettings(); }

  void startup_opens_the_preferred_project() {
    Bench b;
    // ready() builds the window and reports whether start-up succeeded. Every test that needs the
    // window checks it first.
    QVERIFY(b.ready());
    const QString prj = b.examples() + "/word_per_line/word_per_line.prj";
    QCOMPARE(b.w->project_file(), prj);
    QCOMPARE(b.w->schema_path(), b.examples() + "/word_per_line/schema.txt");
    QCOMPARE(b.w->schemaNameBox->text(), QString("schema.txt"));
    QCOMPARE(b.w->umbrellaNameBox->text(), b.examples() + "/word_per_line");
    QVERIFY(b.w->schema_box().stored_text().contains("\\\\"));
    const QString c = b.console();
    // The preferences name the project relative to the examples folder; the window resolves it to
    // the full path compared above.
    QVERIFY(c.contains("Preferences Text: project=word_per_line/word_per_line.prj"));
    QVERIFY(c.contains("Project Name: " + prj));
    QVERIFY(c.contains("Loading SOURCE from file: " + b.examples() + "/word_per_line/source.txt ... "));
    QVERIFY(c.contains("Resetting compiler ... "));
    QVERIFY(c.contains("HAS BEEN SAVED IN PROJECT FILE: \r\n" + prj));
    QVERIFY(b.w->has_engine());
    QVERIFY(b.messages.isEmpty());
    // Start-up writes console.txt into the application folder.
    QVERIFY(QFile::exists(b.app + "/console.txt"));
  }

  void startup_rewrites_a_project_read_with_keys_without_blank() {
    // "schema=" names are taken in the application folder; the start-up save writes
    // them back in the "schema =" form, relative to the project file.
    Bench b;
    WriteAll(b.examples() + "/k/s.txt", kWordPerLine.toUtf8());
    WriteAll(b.examples() + "/k/data/in.txt", "alpha beta");
    WriteAll(b.examples() + "/k/k.prj",
             "schema=Examples/k/s.txt\r\nsource=/" + b.examples().mid(1).toUtf8() + "/k/data/in.txt\r\n");
    // Written before ready(), so the start-up inside ready() picks k/k.prj instead of the shipped
    // preferred project.
    WriteAll(b.examples() + "/preferences.txt", "project=k/k.prj");
    QVERIFY(b.ready());
    QCOMPARE(b.w->project_file(), b.examples() + "/k/k.prj");
    QCOMPARE(b.w->schema_path(), b.examples() + "/k/s.txt");
    QCOMPARE(b.w->source_path(), b.examples() + "/k/data/in.txt");
    // After the start-up save, both names are relative to the project folder, keys carry "key ="
    // with a blank, and no CRLF follows the last line.
    QCOMPARE(ReadAll(b.examples() + "/k/k.prj"), QByteArray("schema =s.txt\r\nsource =data/in.txt"));
    QCOMPARE(b.w->sourceNameBox->text(), QString("data/in.txt"));
    QCOMPARE(b.w->projectNameBox->text(), QString("k.prj"));
    b.act("actionRunFromScreen")->trigger();
    // The rewritten project still runs: the two words from data/in.txt come out one per line.
    QCOMPARE(b.w->result_box().stored_text(), QString("alpha\r\nbeta\r\n"));
  }

  void run_shows_the_result() {
    Bench b;
    QVERIFY(b.ready());
    b.act("actionRunFromScreen")->trigger();
    QCOMPARE(b.w->mode(), QString("EDIT"));
    QCOMPARE(b.w->current_element(), QString("RESULT"));
    // Tab index 2 is the RESULT element, which the run switches to when it ends.
    QCOMPARE(b.w->elementTabs->currentIndex(), 2);
    QCOMPARE(b.w->result_box().stored_text(),
             QString("The\r\nquick\r\nbrown\r\nfox\r\njumps\r\nover\r\nthe\r\nlazy\r\ndog.\r\n"));
    // The edit widget shows plain "\n" line breaks, while the stored text keeps "\r\n".
    QCOMPARE(b.w->resultEdit->toPlainText().left(10), QString("The\nquick\n"));
    const QString c = b.console();
    QVERIFY(c.contains("Starting SCHEMA compilation ... \r\n"));
    QVERIFY(c.contains("SCHEMA compilation terminated ... \r\n"));
    QVERIFY(c.contains("SOURCE compilation terminated ... \r\n"));
    // Run from screen writes no RESULT_FILES folder; only Go writes results to disk.
    QVERIFY(!QFileInfo::exists(b.examples() + "/word_per_line/RESULT_FILES"));
  }

  void every_shipped_example_runs_from_disk_data() {
    // Each row names a project relative to the examples folder, the result file Go should write,
    // and the bytes that file must start with.
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("expected_start");
    QTest::newRow("word_per_line") << "word_per_line/word_per_line.prj"
                                   << "word_per_line/RESULT_FILES/source.txt" << QByteArray("The\r\nquick\r\n");
    QTest::newRow("upper_words") << "upper_words/upper_words.prj"
                                 << "upper_words/RESULT_FILES/texts/first.txt" << QByteArray("FIRST FILE");
    QTest::newRow("count_words") << "count_words/count_words.prj"
                                 << "count_words/RESULT_FILES/source.txt" << QByteArray("1: one\r\n2: two");
  }
  void every_shipped_example_runs_from_disk() {
    QFETCH(QString, project);
    QFETCH(QString, result);
    QFETCH(QByteArray, expected_start);
    Bench b;
    QVERIFY(b.ready());
    // The project file is set first and then loaded; load_project reads whatever name is set.
    b.w->set_project_file(b.examples() + "/" + project);
    b.w->load_project();
    b.act("actionGo")->trigger();
    // Only the start of each result is pinned, so longer shipped sources still pass.
    QVERIFY(ReadAll(b.examples() + "/" + result).startsWith(expected_start));
    QVERIFY(b.messages.isEmpty());
  }

  void run_uses_the_edited_boxes() {
    Bench b;
    QVERIFY(b.ready());
    b.w->source_box().set_text("edited text");
    // The cursor moves to the end so the typed keys append to the set text instead of landing at
    // the start.
    b.w->sourceEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(b.w->sourceEdit, " here");
    b.act("actionRunFromScreen")->trigger();
    // The result holds both the set text and the typed words. This shows Run reads the box's
    // current content, not the source file.
    QCOMPARE(b.w->result_box().stored_text(), QString("edited\r\ntext\r\nhere\r\n"));
  }

  void empty_schema_is_refused() {
    Bench b;
    QVERIFY(b.ready());
    b.w->schema_box().set_text(QString());
    // An empty schema box stops the run before compiling, and the window returns to EDIT.
    b.act("actionRunFromScreen")->trigger();
    QVERIFY(b.console().contains("Empty SCHEMA text. Compilation terminated ... "));
    QCOMPARE(b.w->mode(), QString("EDIT"));
  }

  void go_writes_the_result_tree() {
    Bench b;
    QVERIFY(b.ready());
    b.w->set_project_file(b.examples() + "/upper_words/upper_words.prj");
    b.w->load_project();
    // When the project's source is a folder, load_project keeps the folder path and says so on the
    // console.
    QCOMPARE(b.w->source_path(), b.examples() + "/upper_words/texts");
    QVERIFY(b.console().contains(b.examples() + "/upper_words/texts is a folder ... "));
    b.act("actionGo")->trigger();
    QCOMPARE(b.w->mode(), QString("EDIT"));
    const QString results = b.examples() + "/upper_words/RESULT_FILES/texts";
    // Go mirrors the source tree under RESULT_FILES/texts, subfolders included. Each file is
    // converted on its own.
    QCOMPARE(ReadAll(results + "/first.txt"), QByteArray("FIRST FILE\r\nHAS TWO LINES\r\n"));
    QCOMPARE(ReadAll(results + "/sub/second.txt"), QByteArray("A FILE IN A SUB FOLDER\r\n"));
    QVERIFY(b.console().contains("project-unit terminated ..."));
    // With a source present, the schema's own result is not saved.
    QVERIFY(!QFileInfo::exists(b.examples() + "/upper_words/RESULT_FILES/schema.txt"));
  }

  void go_without_source_saves_the_schema_result() {
    // The text behind the end-of-schema mark is converted with the schema just compiled.
    const QByteArray schema = "\\\\\r\n-r\r\n  .w :.& :\"\\l\"\r\n  .eot :.end\r\n|\r\nhello world";
    Bench b;
    QVERIFY(b.ready());
    WriteAll(b.dir.filePath("g/s.txt"), schema);
    WriteAll(b.dir.filePath("g/in.txt"), "x");
    // The project names no source. Go then converts the text after the schema's end mark and saves
    // it under the schema's file name.
    WriteAll(b.dir.filePath("g/g.prj"), "schema =s.txt\r\nsource =");
    b.w->set_project_file(b.dir.filePath("g/g.prj"));
    b.w->load_project();
    b.act("actionGo")->trigger();
    QCOMPARE(ReadAll(b.dir.filePath("g/RESULT_FILES/s.txt")), QByteArray("hello\r\nworld\r\n"));
    // The result folder is removed, so the next check sees only what the second Go writes.
    QDir(b.dir.filePath("g/RESULT_FILES")).removeRecursively();
    WriteAll(b.dir.filePath("g/g.prj"), "schema =s.txt\r\nsource =in.txt");
    // Reloads the same project file, which was just rewritten to name in.txt as the source.
    b.w->load_project();
    b.act("actionGo")->trigger();
    // With a source named, the schema trailer is not saved; only in.txt's result is.
    QVERIFY(!QFileInfo::exists(b.dir.filePath("g/RESULT_FILES/s.txt")));
    QCOMPARE(ReadAll(b.dir.filePath("g/RESULT_FILES/in.txt")), QByteArray("x\r\n"));
  }

  void suspend_before_run_waits_for_steps() {
    Bench b;
    QVERIFY(b.ready());
    b.w->source_box().set_text("a b c d e f g h");
    b.act("actionSuspend")->trigger();
    // While suspended, the Suspend action's text turns into the resume label that the lambda below
    // checks.
    QCOMPARE(b.act("actionSuspend")->text(), QString("R&esume"));
    QVERIFY(!b.act("actionStep")->isEnabled() || b.w->engine()->IsSuspended());

    // These locals are shared with the timer lambda across looks and read only after the run
    // returns.
    int tick = 0, steps = 0;
    int32_t held_pos = -1;
    bool waited = false, stepping_moved = false, finished_while_stepping = false, step_enabled = false;
    QString out_before;
    b.drive([&](QTimer* t) {
      // Counts every look, including those before the run reaches PROCESSING.
      ++tick;
      morvane::qocomp* e = b.w->engine();
      if (b.w->mode() != u"PROCESSING" || !e) return;
      int32_t size = 0;
      std::u16string label;
      const int32_t pos = e->GetProgress(size, label);
      // The position at the third look is the baseline; the twelfth look compares against it.
      if (tick == 3) held_pos = pos;
      if (tick == 12) {
        // Ten ticks without a step: the run has not moved.
        waited = pos == held_pos && e->IsSuspended();
        // Refreshes the run-control state so the Step action's enabled flag is current before it
        // is read.
        b.w->refresh_run_control();
        step_enabled = b.act("actionStep")->isEnabled();
        // The engine variable "out" is recorded so that later steps can be detected by a change in
        // it as well as in position.
        out_before = QString::fromStdU16String(e->GetVariableByName(u"out"));
      }
      // After the twelfth look, one Step is sent per look, forty in all.
      if (tick > 12 && steps < 40) {
        b.act("actionStep")->trigger();
        ++steps;
        if (QString::fromStdU16String(e->GetVariableByName(u"out")) != out_before || pos != held_pos)
          stepping_moved = true;
      } else if (steps >= 40 && b.act("actionSuspend")->text() == u"R&esume") {
        finished_while_stepping = b.w->mode() != u"PROCESSING";
        b.act("actionSuspend")->trigger();  // resume: the run finishes by itself
        t->stop();
      }
    });
    b.act("actionRunFromScreen")->trigger();
    QVERIFY(waited);
    QVERIFY(step_enabled);
    QVERIFY(stepping_moved);
    QVERIFY(!finished_while_stepping);
    QCOMPARE(steps, 40);
    QCOMPARE(b.w->mode(), QString("EDIT"));
    // Stepping and resuming still convert every word, one per line.
    QCOMPARE(b.w->result_box().stored_text(), QString("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n"));
  }

  void stop_ends_a_long_conversion() {
    Bench b;
    QVERIFY(b.ready());
    bool stop_enabled = false, go_disabled = false;
    const bool stopped = RunTheBigTextAndStopIt(b, [&] {
      stop_enabled = b.act("actionStop")->isEnabled();
      // During a run, both Go and Run from screen are disabled, while Stop is enabled.
      go_disabled = !b.act("actionGo")->isEnabled() && !b.act("actionRunFromScreen")->isEnabled();
      b.act("actionStop")->trigger();
    });
    QVERIFY(stopped);
    QVERIFY(stop_enabled);
    QVERIFY(go_disabled);
    QCOMPARE(b.w->mode(), QString("EDIT"));
    QVERIFY(!b.act("actionStop")->isEnabled());
    QVERIFY(b.act("actionGo")->isEnabled());
    // Shorter than the full word-per-line text, so the run did stop midway rather than finishing.
    QVERIFY(b.w->result_box().stored_text().size() < WordsPerLine(BigText()).size());
    // A new Run works again with a fresh engine.
    b.w->source_box().set_text("x y");
    b.act("actionRunFromScreen")->trigger();
    QCOMPARE(b.w->result_box().stored_text(), QString("x\r\ny\r\n"));
  }

  void end_during_a_run_stops_and_ends() {
    Bench b;
    QVERIFY(b.ready());
    // The End button is clicked from inside the run. The window first stops the run and then asks
    // to end the program.
    RunTheBigTextAndStopIt(b, [&] { b.w->endButton->click(); });
    QVERIFY(b.w->exit_requested());
    // Ending happens after the run unwinds, so the count is polled for up to 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 3000);
    QVERIFY(!b.ended_in_run);
    QVERIFY(b.w->result_box().stored_text().size() < WordsPerLine(BigText()).size());
  }

  void end_during_a_long_folder_run_from_the_command_line() {
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    // Forty files of 20000 words each keep the folder run going long after the first result
    // appears.
    const QByteArray body = Words(20000).toUtf8();
    for (int i = 0; i < 40; ++i)
      WriteAll(work.filePath(QStringLiteral("src/f%1.txt").arg(i, 2, 10, QChar(u'0'))), body);
    // Passing the schema and the source folder to Bench starts a command-line run; no ready() is
    // needed.
    Bench b({work.filePath("s.txt"), work.filePath("src")});
    bool pressed = false;
    b.drive([&](QTimer* t) {
      // The first result file existing while still PROCESSING means the run is partway through the
      // folder.
      if (b.w->mode() == u"PROCESSING" && QFileInfo::exists(work.filePath("RESULT_FILES/src/f00.txt"))) {
        QTest::keyClick(b.w.get(), Qt::Key_End);  // the End key during a run ends the program
        pressed = true;
        t->stop();
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 30000);
    QVERIFY(pressed);
    QVERIFY(!b.ended_in_run);
    // The run stopped early: not every file has its result.
    QVERIFY(QDir(work.filePath("RESULT_FILES/src")).entryList(QDir::Files).size() < 40);
  }

  void closing_the_window_ends_the_program() {
    Bench b;
    QVERIFY(b.ready());
    // Closing the window sets the exit request; the end itself comes later, so it is polled for.
    b.w->close();
    QVERIFY(b.w->exit_requested());
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 3000);
  }

  void views_put_listings_on_the_console() {
    Bench b;
    QVERIFY(b.ready());
    b.act("actionRunFromScreen")->trigger();
    // The console is cleared, so each following check sees only that listing's output.
    b.act("actionClearConsole")->trigger();
    QCOMPARE(b.console(), QString());
    // Viewing the compiled schema switches the current element to CONSOLE.
    b.act("actionViewCompiledSchema")->trigger();
    QCOMPARE(b.w->current_element(), QString("CONSOLE"));
    QVERIFY(b.console().contains("EVENT-STATEMENT 3"));
    b.act("actionClearConsole")->trigger();
    b.act("actionViewRunTimeHelp")->trigger();
    QVERIFY(b.console().size() > 100);
    // Answers are queued for the input box. The blanks around the name are not kept, since the
    // listing names "p_version" plain.
    b.answers << " p_version ";
    b.act("actionViewVariable")->trigger();
    const QString c = b.console();
    QVERIFY(c.contains("VARIABLE \"p_version\" = \r\nMorvane Version "));
    QVERIFY(c.contains("END OF VARIABLE \"p_version\"\r\n"));
  }

  void command_line_runs_once_and_ends() {
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    WriteAll(work.filePath("in/a.txt"), "one two");
    Bench b({work.filePath("s.txt"), work.filePath("in")});
    // The command-line run starts and ends by itself; the test only waits for the end, up to 5
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 5000);
    QVERIFY(!b.ended_in_run);
    QCOMPARE(ReadAll(work.filePath("RESULT_FILES/in/a.txt")), QByteArray("one\r\ntwo\r\n"));
    // No message box is shown on a successful command-line run.
    QVERIFY(b.messages.isEmpty());
  }

  void command_line_schema_only_compiles_and_ends() {
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    Bench b({work.filePath("s.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 5000);
    QVERIFY(b.console().contains("project-unit terminated ..."));
  }

  void command_line_never_waits_for_a_user() {
    QTemporaryDir work;
    // Neither file exists. The program still ends, with the schema's name on the console and no
    // message box to wait on.
    Bench b({work.filePath("no_such_schema.txt"), work.filePath("no_such_source")});
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 5000);
    QVERIFY(b.messages.isEmpty());
    QVERIFY(b.console().contains("no_such_schema.txt"));
  }

  // Suspended, the run sleeps between wake-ups instead of spinning the event loop.
  void a_suspended_run_sleeps() {
    Bench b;
    QVERIFY(b.ready());
    // 2000 words is enough for the run to stay in progress while it is held suspended.
    b.w->source_box().set_text(Words(2000));
    b.act("actionSuspend")->trigger();
    int waits_at_start = -1, waits_after_a_second = -1;
    bool stopped = false;
    // The first count is read after 500 ms; the second, nested timer reads again one second later,
    // then stops the run.
    QTimer::singleShot(500, b.w.get(), [&] {
      waits_at_start = b.w->suspended_waits();
      QTimer::singleShot(1000, b.w.get(), [&] {
        waits_after_a_second = b.w->suspended_waits();
        stopped = b.w->mode() == u"PROCESSING" && b.w->engine()->IsSuspended();
        b.act("actionStop")->trigger();
      });
    });
    b.act("actionRunFromScreen")->trigger();
    QVERIFY(stopped);
    QVERIFY(waits_at_start >= 1);
    const int waits = waits_after_a_second - waits_at_start;
    // Allows 1 to 20 wake-ups in that second. A run that spun the event loop would wait far more
    // often, and the failure message prints the count.
    QVERIFY2(waits >= 1 && waits <= 20, qPrintable(QString::number(waits)));
    b.act("actionSuspend")->trigger();
  }

  // Stop reaches the engine, which returns from every later Go at once: the
  // next "Run without Reset" takes a fresh engine and says so.
  void run_without_reset_after_stop_runs_again() {
    Bench b;
    QVERIFY(b.ready());
    // The stop happens from inside the run. The run-without-reset below then has to replace the
    // stopped engine.
    RunTheBigTextAndStopIt(b, [&] { b.act("actionStop")->trigger(); });
    QVERIFY(b.w->result_box().stored_text().size() < WordsPerLine(BigText()).size());
    b.w->source_box().set_text("x y");
    b.act("actionRunWithoutReset")->trigger();
    QCOMPARE(b.w->result_box().stored_text(), QString("x\r\ny\r\n"));
    // The console notes that the next run took a fresh engine.
    QVERIFY(b.console().contains("The last run was stopped; a fresh engine takes the next one ... "));
  }

  // While a help text is shown, a run can still be stopped and controlled.
  void stop_and_control_work_while_help_is_shown() {
    Bench b;
    QVERIFY(b.ready());
    // Help is asked for at the first look at the run, before it need have got
    // anywhere: not through RunTheBigTextAndStopIt, which waits for progress.
    b.w->source_box().set_text(BigText());
    bool help_shown = false, stop_enabled = false, control_enabled = false;
    b.drive([&](QTimer* t) {
      if (b.w->mode() != u"PROCESSING" || !b.w->engine()) return;
      // The help file name is queued before Help is triggered, so Help's prompt gets this answer.
      b.answers << b.examples() + "/help/help_about_help.txt";
      b.act("actionHelp")->trigger();
      help_shown = b.w->sub_mode() == u"HELP";
      stop_enabled = b.act("actionStop")->isEnabled();
      // The Control menu is judged by its menu action, the same test the enable rules use.
      control_enabled = b.w->findChild<QMenu*>("menuControl")->menuAction()->isEnabled();
      // Stopping here ends the run at once instead of waiting for the big text to finish.
      b.act("actionStop")->trigger();
      t->stop();
    });
    b.act("actionRunFromScreen")->trigger();
    QVERIFY(help_shown);
    QVERIFY(stop_enabled);
    QVERIFY(control_enabled);
    QVERIFY(b.w->result_box().stored_text().size() < WordsPerLine(BigText()).size());
  }

  void no_percentage_before_a_run() {
    Bench b;
    QVERIFY(b.ready());
    b.w->refresh_run_control();
    QVERIFY(b.w->has_engine());
    QCOMPARE(b.w->progressBar->text(), QString());
    // The bar is in Qt's reset state: value() reports minimum() - 1 and no text is shown.
    QCOMPARE(b.w->progressBar->value(), b.w->progressBar->minimum() - 1);
  }

  void no_percentage_beside_idle_after_a_compile_error() {
    Bench b;
    QVERIFY(b.ready());
    // The second rule's pattern a.b.c.d has four parts, which makes the schema compile fail.
    b.w->schema_box().set_text("\\\\\n-r\n  .w :.&\n  a.b.c.d :.&\n  .eot :.end\n");
    b.act("actionRunFromScreen")->trigger();
    // Polled, since the window returns to EDIT only after the compile error is handled.
    QTRY_VERIFY(b.w->mode() == u"EDIT");
    QVERIFY(b.console().contains("Event pattern cannot have more than 3 parts."));
    b.w->refresh_run_control();
    // After a failed compile, the busy label reads "idle" and the bar shows no percentage.
    QCOMPARE(b.w->busyLabel->text(), QString("idle"));
    QCOMPARE(b.w->progressBar->text(), QString());
  }

  // `quor SCHEMA [SOURCE]` ends with the command-line statuses.
  void command_line_exit_statuses_data() {
    // Each row gives the schema and source names relative to the work folder, the expected exit
    // status, and text the console must contain.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("source");  // "" for none; files are made in the work folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("a normal run") << "s.txt"
                                  << "in" << 0 << "project-unit terminated ...";
    QTest::newRow("schema only") << "s.txt"
                                 << "" << 0 << "project-unit terminated ...";
    QTest::newRow("missing schema") << "none.txt"
                                    << "in" << 1 << "schema file not found: ";
    QTest::newRow("schema is a folder") << "in"
                                        << "" << 1 << "schema is not a regular file: ";
    QTest::newRow("missing source") << "s.txt"
                                    << "nothing_here" << 1 << "source not found: ";
    // The console spells the exception heading with spaces between its letters, and the row
    // expects that exact form.
    QTest::newRow("an error report") << "bad.txt"
                                     << "in" << 1 << "E x c e p t i o n";
    // The refused save still lets the run reach its end message, yet the exit status is 1.
    QTest::newRow("a refused write") << "saves.txt"
                                     << "in" << 1 << "project-unit terminated ...";
  }
  void command_line_exit_statuses() {
    QFETCH(QString, schema);
    QFETCH(QString, source);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    // A program block without its end: an error report.
    WriteAll(work.filePath("bad.txt"), "\\\\\n-r\n  x.w :\"a\" |program\n         &out.\"1\"\n");
    // A save outside the result folder: refused, and counted.
    WriteAll(work.filePath("saves.txt"),
             "\\\\\n-r\n  save.w ..SAVE$out.\"../../escape.txt\"\n  .w :\"<\" :.& :\">\"\n  .eot :.end\n");
    // a.txt is the single source file that every row naming "in" converts.
    WriteAll(work.filePath("in/a.txt"), "x save y");
    QStringList words{work.filePath(schema)};
    // An empty source column starts the program with the schema alone.
    if (!source.isEmpty()) words << work.filePath(source);
    Bench b(words);
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 10000);
    // On failure, the last 600 characters of the console are printed for diagnosis.
    QVERIFY2(b.console().contains(said), qPrintable(b.console().right(600)));
    QCOMPARE(b.w->exit_status(), status);
  }

  void command_line_stopped_run_ends_with_130() {
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    // 400000 words keep the run going long enough for the close below to happen mid-run.
    WriteAll(work.filePath("big.txt"), Words(400000).toUtf8());
    Bench b({work.filePath("s.txt"), work.filePath("big.txt")});
    b.drive([&](QTimer* t) {
      morvane::qocomp* e = b.w->engine();
      if (b.w->mode() != u"PROCESSING" || !e) return;
      int32_t size = 0;
      std::u16string label;
      // A position past 1 with a size above 1000 means the engine has started on big.txt.
      if (e->GetProgress(size, label) > 1 && size > 1000) {
        b.w->close();  // closing the window during the run stops it
        t->stop();
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(b.ended, 1, 30000);
    // A command-line run stopped by closing the window ends with status 130.
    QCOMPARE(b.w->exit_status(), 130);
  }

  // The program itself without a display: the one-shot command line runs
  // offscreen and shows its console on standard error; the interactive
  // workbench says why it cannot start, in one line, with status 2.
  void the_program_without_a_display() {
    QTemporaryDir work;
    WriteAll(work.filePath("s.txt"), kWordPerLine.toUtf8());
    WriteAll(work.filePath("in/a.txt"), "one two");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, the started program finds no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", work.path());
    // The child process stores its remembered settings under the work folder.
    env.insert("XDG_CONFIG_HOME", work.filePath("config"));  // remembered settings stay in the test's folder
    // QUOR_HOME gives the child its application folder inside the work folder.
    env.insert("QUOR_HOME", work.filePath("app"));
    struct Case {
      QStringList words;
      int status;
      QString said;
    } cases[] = {
        {{work.filePath("s.txt"), work.filePath("in")}, 0, "project-unit terminated ..."},
        {{work.filePath("none.txt")}, 1, "schema file not found: "},
        {{}, 2, "quor: no display to open"},
    };
    for (const Case& c : cases) {
      QProcess p;
      p.setProcessEnvironment(env);
      // Starts the program named by QUOR_PROGRAM with the case's words. The empty list is the
      // interactive start, which needs a display.
      p.start(QStringLiteral(QUOR_PROGRAM), c.words);
      QVERIFY(p.waitForFinished(30000));
      const QString err = QString::fromUtf8(p.readAllStandardError());
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      QVERIFY2(p.exitCode() == c.status, qPrintable(QString::number(p.exitCode()) + " " + err.right(400)));
      QVERIFY2(err.contains(c.said), qPrintable(err.right(400)));
      // For the status-2 case, the reason must take exactly one line of standard error.
      if (c.status == 2) QCOMPARE(err.count(u'\n'), 1);
    }
    // The first case wrote its result under the work folder; this checks the actual bytes.
    QCOMPARE(ReadAll(work.filePath("RESULT_FILES/in/a.txt")), QByteArray("one\r\ntwo\r\n"));
  }

  // The text-box limit and each box's font outlive the window.
  void limit_and_fonts_are_remembered() {
    QFont chosen = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Five points above the fixed system font, so the chosen font differs from any default.
    chosen.setPointSize(chosen.pointSize() + 5);
    QString app;
    // Lives beyond the Bench below, so the copied application folder survives the Bench's end.
    QTemporaryDir keep;
    {
      Bench b;
      QVERIFY(b.ready());
      app = keep.filePath("app");
      // Copies the Bench's application folder out before the Bench is destroyed at the closing
      // brace.
      quor::CopyTreeKeeping(b.app, app);
    }
    {
      // Builds the window directly on the copied folder. Every hook that would open a dialog or
      // end the program is replaced on the next lines, so nothing blocks.
      auto w = std::make_unique<quor::MainWindow>(quor::MainWindow::Options{app, {}});
      w->message_box = [](const QString&) {};
      // Every input prompt is answered with "2345", which the size-limit command takes as the new
      // limit.
      w->input_box = [](const QString&, const QString&, const QString&) { return QString("2345"); };
      w->pick_font = [&](const QFont&) { return std::optional<QFont>(chosen); };
      w->end_program = [](bool) {};
      w->action("actionTextBoxSizeLimit")->trigger();
      QCOMPARE(w->schema_box().limit(), qsizetype(2345));
      w->elementTabs->setCurrentIndex(1);
      // Emits the tab signal, as a click would, so SOURCE becomes the current element that Font
      // applies to.
      w->elementTabs->tabBarClicked(1);  // SOURCE
      w->action("actionFont")->trigger();
      QCOMPARE(w->sourceEdit->font(), chosen);
    }
    // A second window on the same folder. Its limit and font can come only from what the first
    // window remembered.
    quor::MainWindow again(quor::MainWindow::Options{app, {}});
    again.message_box = [](const QString&) {};
    again.end_program = [](bool) {};
    // The size limit is shared by all three boxes.
    for (quor::ElementBox* box : {&again.schema_box(), &again.source_box(), &again.result_box()})
      QCOMPARE(box->limit(), qsizetype(2345));
    QCOMPARE(again.sourceEdit->font(), chosen);
    // The font was set for SOURCE only, so the schema box keeps its own.
    QVERIFY(again.schemaEdit->font() != chosen);
  }

  void enable_rules_follow_the_modes() {
    // What each mode leaves usable: EDIT everything but Stop; PROCESSING only run
    // control; HELP shuts off run, project, schema and source commands but keeps
    // run control (Stop during a run, the Control menu) reachable.
    struct Case {
      const char* name;  // an action, or a menu by its object name
      bool edit, processing, help;
    };
    const Case cases[] = {
        {"actionRunFromScreen", true, false, false},
        {"actionRunWithoutReset", true, false, false},
        {"actionGo", true, false, false},
        {"actionResetCompiler", true, false, false},
        {"menuProject", true, false, false},
        {"menuSchema", true, false, false},
        {"menuSource", true, false, false},
        {"menuControl", true, true, true},
        {"actionStop", false, true, false},
        {"actionCloseHelp", false, false, true},
        {"menuHelp", true, true, true},
    };
    Bench b;
    QVERIFY(b.ready());
    // Checks an action by name, or, when there is no action of that name, a menu by its object
    // name.
    auto enabled = [&](const char* name) {
      if (QAction* a = b.act(name)) {
        // An item counts as usable when it and the menu holding it are enabled.
        for (QMenu* m : b.w->findChildren<QMenu*>())
          if (m->actions().contains(a) && !m->menuAction()->isEnabled()) return false;
        return a->isEnabled();
      }
      // A name matching no menu counts as not usable.
      auto* m = b.w->findChild<QMenu*>(QString::fromLatin1(name));
      return m && m->menuAction()->isEnabled();
    };
    for (const Case& c : cases) {
      QVERIFY2(enabled(c.name) == c.edit, c.name);
    }
    // The browser button is usable in EDIT; during the run it must be disabled.
    QVERIFY(b.w->browserButton->isEnabled());

    // 300000 words keep the run in PROCESSING for the one look this test takes.
    b.w->source_box().set_text(Words(300000));
    QStringList wrong;
    bool seen = false, console_shown = false, browser_disabled = false;
    b.drive([&](QTimer* t) {
      if (b.w->mode() != u"PROCESSING") return;
      seen = true;
      for (const Case& c : cases)
        if (enabled(c.name) != c.processing) wrong << c.name;
      // Index 3 is the CONSOLE tab, which a run shows.
      console_shown = b.w->elementTabs->currentIndex() == 3;
      browser_disabled = !b.w->browserButton->isEnabled();
      // Stopping after the single look ends the long run at once.
      b.act("actionStop")->trigger();
      t->stop();
    });
    b.act("actionRunFromScreen")->trigger();
    QVERIFY(seen);
    QCOMPARE(wrong, QStringList());
    QVERIFY(console_shown);
    QVERIFY(browser_disabled);

    QCOMPARE(b.w->mode(), QString("EDIT"));
    for (const Case& c : cases) {
      QVERIFY2(enabled(c.name) == c.edit, c.name);
    }
    b.answers << b.examples() + "/help/help_about_help.txt";
    // Help opens the queued file and enters the HELP sub-mode, where the third column of rules
    // applies.
    b.act("actionHelp")->trigger();
    QCOMPARE(b.w->sub_mode(), QString("HELP"));
    QVERIFY(b.w->helpEdit->isVisible());
    for (const Case& c : cases) {
      QVERIFY2(enabled(c.name) == c.help, c.name);
    }
    // Closing help restores the EDIT rules for every item.
    b.act("actionCloseHelp")->trigger();
    QVERIFY(!b.w->helpEdit->isVisible());
    for (const Case& c : cases) {
      QVERIFY2(enabled(c.name) == c.edit, c.name);
    }
  }

  void a_step_releases_one_step_and_the_run_waits_again() {
    // Suspended before Run: after each Step the run moves at most one step and then
    // holds still until the next Step.
    Bench b;
    QVERIFY(b.ready());
    // Ten words give the 30 steps below something to move through.
    b.w->source_box().set_text("one two three four five six seven eight nine ten");
    b.act("actionSuspend")->trigger();
    struct Snapshot {
      int32_t pos;
      QString out;
      bool operator==(const Snapshot& o) const { return pos == o.pos && out == o.out; }
    };
    // A snapshot is the engine's position together with its "out" variable; two snapshots are
    // equal only when both match.
    auto snap = [&] {
      int32_t size = 0;
      std::u16string label;
      morvane::qocomp* e = b.w->engine();
      return Snapshot{e->GetProgress(size, label), QString::fromStdU16String(e->GetVariableByName(u"out"))};
    };
    // Looks are taken only while the run rests at its gate (asleep in the
    // window's wait), never in the middle of a step, however slow the step is.
    enum class Phase { step, settle, hold } phase = Phase::step;
    // ticks counts looks during the run, steps the Steps sent, held the holds without change, and
    // moved the settles that saw a change.
    int ticks = 0, steps = 0, held = 0, moved = 0;
    Snapshot settled{};
    bool moved_without_step = false;
    b.drive([&](QTimer* t) {
      if (b.w->mode() != u"PROCESSING" || !b.w->engine()) return;
      if (++ticks > 3000) {  // a minute without 30 steps: give up rather than hang
        b.act("actionSuspend")->trigger();
        t->stop();
        return;
      }
      // A look taken in the middle of a step is skipped, so every snapshot below comes from a
      // resting run.
      if (!b.w->resting_at_gate()) return;
      switch (phase) {
        case Phase::step:  // let one step pass
          settled = snap();
          b.act("actionStep")->trigger();
          ++steps;
          phase = Phase::settle;
          break;
        case Phase::settle:  // the step has been taken and the run waits again
          // A change since the pre-step snapshot counts as a step taken. No change is allowed,
          // since one step need not alter position or "out".
          if (!(snap() == settled)) ++moved;
          settled = snap();
          phase = Phase::hold;
          break;
        case Phase::hold:  // no Step since the last look: nothing moved
          // Without a Step since the settle, the run must look the same; any difference is
          // recorded as movement without a step.
          if (snap() == settled)
            ++held;
          else
            moved_without_step = true;
          phase = Phase::step;
          // After the 30th step's hold, Suspend is triggered again to resume, and the looks end.
          if (steps >= 30) {
            b.act("actionSuspend")->trigger();  // resume: the run finishes by itself
            t->stop();
          }
          break;
      }
    });
    b.act("actionRunFromScreen")->trigger();
    // Exactly 30 Steps were sent, which also shows the run never left PROCESSING before then.
    QCOMPARE(steps, 30);
    QVERIFY(!moved_without_step);
    QVERIFY(held >= 29);
    QVERIFY(moved > 0);
    // After the stepping and the resume, all ten words come out one per line.
    QCOMPARE(b.w->result_box().stored_text(),
             QString("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\nten\r\n"));
  }

  void project_naming_missing_files() {
    Bench b;
    QVERIFY(b.ready());
    const QString prj = b.dir.filePath("p/missing.prj");
    // Both names point into a folder that does not exist, relative to the project's folder p/.
    WriteAll(prj, "schema =gone/schema.txt\r\nsource =gone/source.txt");
    b.w->set_project_file(prj);
    b.w->load_project();
    const QString c = b.console();
    QVERIFY(c.contains("File not found: " + b.dir.filePath("p/gone/schema.txt")));
    QVERIFY(c.contains("File not found: " + b.dir.filePath("p/gone/source.txt")));
    // The missing schema's full name stays set, while its box stays empty.
    QCOMPARE(b.w->schema_path(), b.dir.filePath("p/gone/schema.txt"));  // the name is kept
    QCOMPARE(b.w->schema_box().stored_text(), QString());
    // Go with missing files returns to EDIT instead of failing.
    b.act("actionGo")->trigger();  // the engine reports the missing files; nothing crashes
    QCOMPARE(b.w->mode(), QString("EDIT"));
  }

  void name_that_cannot_be_looked_up_becomes_empty() {
    Bench b;
    QVERIFY(b.ready());
    const QString prj = b.dir.filePath("n/long.prj");
    // A 300-character file name, which the lookup in load_project fails on.
    WriteAll(prj, "schema =" + QByteArray(300, 'a') + "\r\nsource =");
    b.w->set_project_file(prj);
    b.w->load_project();
    QVERIFY(b.console().contains("when opening project element: \r\n" + b.dir.filePath("n/" + QString(300, u'a'))));
    QVERIFY(b.console().contains("This name will be set to empty string."));
    // After that failure, the schema name is emptied, as the console says.
    QCOMPARE(b.w->schema_path(), QString());
    // The failure also shows exactly one message box, which both begins with the exception heading
    // and ends pointing at the console.
    QCOMPARE(b.messages.size(), 1);
    QVERIFY(b.messages[0].startsWith("Exception "));
    QVERIFY(b.messages[0].endsWith(
        "This name will be set to empty string.\r\n\r\nText of this message is saved in console."));
  }

  void folder_as_schema_and_unreadable_file() {
    Bench b;
    QVERIFY(b.ready());
    const QString prj = b.dir.filePath("q/odd.prj");
    QDir().mkpath(b.dir.filePath("q/folder"));
    // The schema names a folder, and the source is a file the program cannot read.
    WriteAll(prj, "schema =folder\r\nsource =/proc/self/mem");
    b.w->set_project_file(prj);
    b.w->load_project();
    const QString c = b.console();
    QVERIFY(c.contains(b.dir.filePath("q/folder") + " is a folder ... "));
    QVERIFY(c.contains("Cannot read file: /proc/self/mem"));
    b.act("actionRunFromScreen")->trigger();
    // A folder gives no schema text, so Run stops with the empty-schema message.
    QVERIFY(b.console().contains("Empty SCHEMA text. Compilation terminated ... "));
    b.act("actionSchemaSave")->trigger();
    // Saving is not done for a folder; the console says so.
    QVERIFY(b.console().contains("Saving folder is NOT IMPLEMENTED yet."));
  }

  void binary_source_shown_escaped_and_saved_unchanged() {
    Bench b;
    QVERIFY(b.ready());
    static const char raw[] =
        "PK\x03\x04\x00\x00\xff\xfe text\r\n\x00"
        "end";
    // sizeof - 1 drops only the NUL that the literal adds at its end; the embedded zero byte stays
    // in the data.
    const QByteArray bytes(raw, sizeof raw - 1);
    const QString src = b.dir.filePath("bin/data.bin");
    WriteAll(src, bytes);
    WriteAll(b.dir.filePath("bin/bin.prj"), "schema =../none.txt\r\nsource =data.bin");
    b.w->set_project_file(b.dir.filePath("bin/bin.prj"));
    b.w->load_project();
    // The editor shows the bytes in escaped form, with "^z" sequences among them.
    QVERIFY(b.w->sourceEdit->toPlainText().contains("^z^z"));
    // The box's view set holds QChar(0), which the escaped view relies on.
    QVERIFY(b.w->source_box().view_set().contains(QChar(0)));
    b.act("actionSourceSave")->trigger();
    QVERIFY(b.console().contains("SAVING FILE: " + src + " ... "));
    // Saving without an edit writes back exactly the bytes that were read.
    QCOMPARE(ReadAll(src), bytes);
    // An edit through the escaped view keeps every other byte.
    b.w->sourceEdit->moveCursor(QTextCursor::End);
    // Typing "^z!" at the end saves as a zero byte followed by "!", so ^z in the view stands for a
    // zero byte.
    QTest::keyClicks(b.w->sourceEdit, "^z!");
    b.act("actionSourceSave")->trigger();
    QCOMPARE(ReadAll(src), bytes + QByteArray("\x00!", 2));
  }

  void size_limit_answers() {
    Bench b;
    QVERIFY(b.ready());
    b.answers << "9";
    b.act("actionTextBoxSizeLimit")->trigger();
    // Limits below 10 are refused, with the refused value in the message.
    QCOMPARE(b.messages.value(0), QString("Size limit is less than 10: 9"));
    b.answers << "abc";
    b.act("actionTextBoxSizeLimit")->trigger();
    // Text that is not a number is refused as well.
    QVERIFY(b.messages.value(1).startsWith("Cannot interpret size limit: abc\r\n"));
    b.answers << "20";
    b.act("actionTextBoxSizeLimit")->trigger();
    // 20 is accepted and applied to the SOURCE box.
    QCOMPARE(b.w->source_box().limit(), qsizetype(20));
    // The editor then shows at most 22 characters, while take_text still returns the whole text.
    // The limit caps only the view.
    QVERIFY(b.w->sourceEdit->toPlainText().size() <= 22);
    QCOMPARE(b.w->source_box().take_text(), QString("The quick brown fox\r\njumps over   the lazy dog.\r\n"));
  }

  void hex_dialog_applies_to_the_current_element() {
    Bench b;
    QVERIFY(b.ready());
    b.w->source_box().set_text("a\tb");
    b.w->elementTabs->setCurrentIndex(1);
    // Emitting the tab signal makes SOURCE the current element, so the escape dialog applies to
    // it.
    emit b.w->elementTabs->tabBarClicked(1);
    QCOMPARE(b.w->current_element(), QString("SOURCE"));
    // The dialog stub types "^t" into the set field and returns true, so the dialog counts as
    // accepted.
    b.w->run_escape_dialog = [](quor::EscapeDialog& d) {
      QTest::keyClicks(d.setEdit, "^t");
      return true;
    };
    b.w->hexButton->click();
    // The tab is now shown as "^t", while the stored text keeps the real tab character.
    QCOMPARE(b.w->sourceEdit->toPlainText(), QString("a^tb"));
    QCOMPARE(b.w->source_box().take_text(), QString("a\tb"));
  }

  void modes_and_help() {
    Bench b;
    QVERIFY(b.ready());
    QVERIFY(!b.act("actionStop")->isEnabled());
    QVERIFY(!b.act("actionCloseHelp")->isEnabled());
    // Wrap exists in the window but is disabled at start-up.
    QVERIFY(b.act("actionWrap") && !b.act("actionWrap")->isEnabled());
    b.answers << b.examples() + "/help/schema_basics_help.txt";
    b.act("actionHelp")->trigger();
    QCOMPARE(b.w->sub_mode(), QString("HELP"));
    QVERIFY(b.w->helpEdit->toPlainText().contains("SCHEMA BASICS"));
    QVERIFY(!b.act("actionRunFromScreen")->isEnabled());
    QVERIFY(!b.act("actionGo")->isEnabled());
    QVERIFY(b.act("actionCloseHelp")->isEnabled());
    b.w->helpEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(b.w->helpEdit, "my note");
    b.act("actionSaveHelpText")->trigger();
    // Saving help writes the edited text back into the help file in the examples folder.
    QVERIFY(ReadAll(b.examples() + "/help/schema_basics_help.txt").endsWith("my note"));
    b.act("actionCloseHelp")->trigger();
    // Closing help returns the sub-mode to NOHELP and the run actions to usable.
    QCOMPARE(b.w->sub_mode(), QString("NOHELP"));
    QVERIFY(b.act("actionRunFromScreen")->isEnabled());
  }

  void debug_is_sent_to_every_new_engine() {
    Bench b;
    QVERIFY(b.ready());
    b.act("actionDebug")->trigger();
    // The Debug action's text flips to show the next press turns debug off.
    QCOMPARE(b.act("actionDebug")->text(), QString("Stop &Debug"));
    QVERIFY(b.w->engine()->IsDebugOn());
    // The run replaces the engine, and the new one still has debug on.
    b.act("actionRunFromScreen")->trigger();  // a new engine gets the setting too
    QVERIFY(b.w->engine()->IsDebugOn());
    QCOMPARE(b.w->debugLabel->text(), QString("Debug"));
    b.act("actionDebug")->trigger();
    QCOMPARE(b.act("actionDebug")->text(), QString("&Debug"));
    QVERIFY(!b.w->engine()->IsDebugOn());
  }

  void browser_view_readme_and_about() {
    Bench b;
    QVERIFY(b.ready());
    QStringList opened;
    // The stub records each path instead of opening a browser, and reports success.
    b.w->open_document = [&](const QString& p) {
      opened << p;
      return true;
    };
    b.w->elementTabs->setCurrentIndex(3);
    emit b.w->elementTabs->tabBarClicked(3);
    b.w->browserButton->click();
    // From the CONSOLE tab, the browser view is refused with a message.
    QCOMPARE(b.messages.value(0), QString("Console view is not available. View Schema, Source, or Result"));
    b.act("actionRunFromScreen")->trigger();
    b.w->browserButton->click();
    // The browser view writes the result text into Temp under the application folder, then opens
    // that file.
    const QString view = b.app + "/Temp/View_in_Browser.htm";
    QCOMPARE(opened, QStringList{view});
    QCOMPARE(ReadAll(view), b.w->result_box().stored_text().toUtf8());
    b.act("actionReadMe")->trigger();
    // The readme file is missing from the test's application folder, so a message names the
    // missing path.
    QCOMPARE(b.messages.value(1), "Missed file: \r\n" + b.app + "/readme_and_license.htm");
    b.act("actionAbout")->trigger();
    QVERIFY(b.messages.value(2).startsWith("Dll: Morvane Version "));
    // The About message carries both the engine's version and the interface version.
    QVERIFY(b.messages.value(2).contains("\r\nInterface Version 0.1.0"));
  }

  void project_commands_and_messages() {
    Bench b;
    QVERIFY(b.ready());
    b.act("actionProjectNew")->trigger();
    QString c = b.console();
    QVERIFY(c.contains("SETTING NEW PROJECT: " + b.examples() + "/New_Project.prj ... "));
    QVERIFY(c.contains("New SCHEMA file name is " + b.app + "/New_SCHEMA.txt"));
    // A new project is only opened, not saved; the saves below write it.
    QVERIFY(c.contains("OPENED BUT  N O T   S A V E D   NEW PROJECT AND SCHEMA."));
    QCOMPARE(b.w->source_path(), QString());
    // Save the new schema under a chosen name, then the project.
    b.w->schema_box().set_text(kWordPerLine);
    b.answers << b.dir.filePath("mine/s.txt");
    QDir().mkpath(b.dir.filePath("mine"));
    b.act("actionSchemaSaveAs")->trigger();
    QCOMPARE(ReadAll(b.dir.filePath("mine/s.txt")), kWordPerLine.toUtf8());
    b.answers << b.dir.filePath("mine/p.prj");
    b.act("actionProjectSaveAs")->trigger();
    // The project is saved with the schema relative to its own folder and an empty source.
    QCOMPARE(ReadAll(b.dir.filePath("mine/p.prj")), QByteArray("schema =s.txt\r\nsource ="));
    // preferences.txt in the examples folder now names the saved project by a relative path.
    QCOMPARE(ReadAll(b.examples() + "/preferences.txt"), QByteArray("project=../../mine/p.prj"));
    b.act("actionSchemaExclude")->trigger();
    QVERIFY(b.console().contains("SCHEMA has been excluded from the project."));
    // Excluding the schema rewrites the project file with an empty schema name.
    QCOMPARE(ReadAll(b.dir.filePath("mine/p.prj")), QByteArray("schema =\r\nsource ="));
    b.act("actionWithoutProject")->trigger();
    c = b.console();
    QVERIFY(c.contains("WORK WITHOUT PROJECT\r\nYOU CAN CHOSE PROJECT NAME AT ANY TIME\r\n"));
    // Working without a project empties the project entry in preferences.txt.
    QCOMPARE(ReadAll(b.examples() + "/preferences.txt"), QByteArray("project="));
    // Saving a project while none is set writes nothing and shows nothing.
    b.act("actionClearConsole")->trigger();
    const QStringList before = QDir(b.dir.filePath("mine")).entryList(QDir::Files);
    // With no project set, save_project neither writes a file nor prints to the console.
    b.w->save_project();
    QCOMPARE(b.console(), QString());
    QCOMPARE(QDir(b.dir.filePath("mine")).entryList(QDir::Files), before);
  }

  void open_source_with_the_path_dialog() {
    Bench b;
    QVERIFY(b.ready());
    const QString folder = b.examples() + "/count_words";
    // The dialog stub sets the folder, selects source.txt and applies. A failed QVERIFY here
    // returns from this lambda only.
    b.w->run_path_dialog = [&](quor::PathDialog& d) {
      d.set_folder(folder);
      const QList<QListWidgetItem*> found = d.fileList->findItems("source.txt", Qt::MatchExactly);
      QVERIFY(!found.isEmpty());
      d.fileList->setCurrentItem(found.first());
      d.applyButton->click();
    };
    b.act("actionSourceOpen")->trigger();
    QCOMPARE(b.w->source_path(), folder + "/source.txt");
    QCOMPARE(b.w->source_box().stored_text(), QString("one two three\r\nfour five\r\n"));
    // A cancelled dialog leaves the source path as it was.
    b.w->run_path_dialog = [](quor::PathDialog& d) { d.cancelButton->click(); };
    b.act("actionSourceOpen")->trigger();
    QCOMPARE(b.w->source_path(), folder + "/source.txt");
  }
};

// Registers this suite's factory. main() makes the suite and matches the class name after its last
// ':' against the first argument, so "MainWindowTest" runs just this suite.
quor_tests::Register reg([] { return std::make_unique<MainWindowTest>(); });

}  // namespace

#include "main_window_qttest.moc"
