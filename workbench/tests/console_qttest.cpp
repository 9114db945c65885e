// The console: cut at the limit, batching, the console file, the output object
// and the command-line split.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "console.h"
#include "quor_tests.h"

namespace {

// Gives an empty array when the file cannot be opened, so a missing console file reads as size 0.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConsoleTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Stands in for real time through set_clock, so each test moves time by hand to decide when a
  // batch is due.
  double clock_ = 0;

  QString file() const { return dir_.filePath("console.txt"); }

 private slots:
  // Runs before each test: removing the console file makes every file-size check start from
  // nothing.
  void init() {
    QFile::remove(file());
    clock_ = 0;
  }

  // 25000 characters at once: the box keeps only the last 10000 behind cut_header, which names the
  // console file, while the file gets all 25000 bytes.
  void cut_at_25000() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    QPlainTextEdit box;
    c.set_box(&box);
    QString big;
    // Cycling through a..z makes the kept tail differ from any other stretch of the text.
    for (int i = 0; i < 25000; ++i) big += QChar(u'a' + i % 26);
    c.append(big);
    QVERIFY(c.box_text().startsWith(c.cut_header()));
    QCOMPARE(c.box_text().mid(c.cut_header().size()), big.right(10000));
    QVERIFY(c.cut_header().contains(file()));
    QCOMPARE(ReadAll(file()).size(), 25000);
    QCOMPARE(box.toPlainText().right(10000), big.right(10000));
  }

  // Rows show that a box totalling 20000 characters stays whole, while 20001 or more is cut to the
  // last 10000 of box plus new text. For example, 19999 + 2 is cut.
  void cut_keeps_tail_of_box_and_new_text_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("cut");
    QTest::newRow("fits exactly") << 15000 << 5000 << false;
    QTest::newRow("one over") << 15000 << 5001 << true;
    QTest::newRow("small into full box") << 19999 << 2 << true;
    QTest::newRow("exactly the limit at once") << 0 << 20000 << false;
  }
  void cut_keeps_tail_of_box_and_new_text() {
    QFETCH(int, before);
    QFETCH(int, added);
    QFETCH(bool, cut);
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append(QString(before, u'x'));
    // A second passes before the second append, so its text is in the box when the checks below
    // run, without an explicit flush.
    clock_ += 1;
    const QString n = QString(added, u'y');
    c.append(n);
    if (!cut) {
      QCOMPARE(c.box_text(), QString(before, u'x') + n);
      return;
    }
    const QString whole = QString(before, u'x') + n;
    QCOMPARE(c.box_text(), c.cut_header() + whole.right(10000));
  }

  // The first write goes out at once. The fifty one-character writes within 0.05 s only wait in
  // pending. Even after 0.2 s, a new write waits for flush_if_due, which then sends all of it as
  // one file append.
  void short_writes_are_batched() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append("first ");  // the first write goes out at once
    QCOMPARE(c.file_appends(), 1);
    for (int i = 0; i < 50; ++i) {
      clock_ += 0.001;
      c.append("x");
    }
    QCOMPARE(c.file_appends(), 1);
    QCOMPARE(c.pending().size(), 50);
    QCOMPARE(c.box_text(), QString("first "));
    clock_ += 0.2;
    c.append("y");
    QCOMPARE(c.file_appends(), 1);  // a batch waits for the timer, not for the next write
    c.flush_if_due();
    QCOMPARE(c.file_appends(), 2);
    QCOMPARE(c.box_text(), "first " + QString(50, u'x') + "y");
    QCOMPARE(ReadAll(file()), ("first " + QString(50, u'x') + "y").toUtf8());
  }

  void large_pending_flushes_at_once() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    // Each half is one over half the flush size, so together they exceed it. The second append
    // flushes at once, without any time passing.
    constexpr qsizetype half = quor::Console::kFlushSize / 2 + 1;
    c.append("a");
    c.append(QString(half, u'b'));
    QCOMPARE(c.file_appends(), 1);
    c.append(QString(half, u'c'));  // more than the flush size waiting: out at once
    QCOMPARE(c.file_appends(), 2);
    QVERIFY(c.pending().isEmpty());
  }

  void timer_flushes_what_is_left() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append("a");
    c.line("last line");
    // Called right after the appends, flush_if_due sends nothing. line() has put a line end before
    // its text because "a" left the line open. After 0.15 s the same call flushes.
    c.flush_if_due();
    QCOMPARE(c.pending(), QString("\r\nlast line\r\n"));
    clock_ += 0.15;
    c.flush_if_due();
    QVERIFY(c.pending().isEmpty());
    QCOMPARE(c.box_text(), QString("a\r\nlast line\r\n"));
  }

  // A workbench line never continues engine output that stopped mid-line
  // (a trace such as "TYPE :w" has no line end).
  void lines_start_on_their_own_line_data() {
    // line() adds a leading CRLF only when the text so far ends mid-line. A bare line feed counts
    // as a line end, and an empty console needs none.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after a trace without line end") << "\r\n\t\t\t. TYPE :w"
                                                    << "\r\n\t\t\t. TYPE :w\r\nVARIABLE\r\n";
    QTest::newRow("after a line end") << "done\r\n"
                                      << "done\r\nVARIABLE\r\n";
    QTest::newRow("at the very start") << ""
                                       << "VARIABLE\r\n";
    QTest::newRow("after a bare line feed") << "x\n"
                                            << "x\nVARIABLE\r\n";
  }
  void lines_start_on_their_own_line() {
    QFETCH(QString, before);
    QFETCH(QString, expected);
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append(before);
    c.line("VARIABLE");
    c.flush();
    QCOMPARE(c.box_text(), expected);
  }

  // A run that writes a lot in small pieces: one file append and one box update
  // per batch, the box never over its limit, the file complete.
  void many_small_writes_make_few_batches() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    QPlainTextEdit box;
    c.set_box(&box);
    const QString piece = QStringLiteral("line of output number 12345\r\n");
    // Each piece is 29 characters. The clock moves 0.2 s every 20000 pieces, ten times in all.
    // That allows about one batch per step plus size-driven flushes, hence the bound of 20.
    const int pieces = 200000;  // about 5.8 million characters
    for (int i = 0; i < pieces; ++i) {
      if (i % 20000 == 0) clock_ += 0.2;  // ten tenths of a second pass during the run
      c.append(piece);
    }
    c.flush();
    QVERIFY2(c.file_appends() <= 10 + 10, qPrintable(QString::number(c.file_appends())));
    // Each batch updates the box once and appends to the file once, so the two counters match.
    QCOMPARE(c.box_updates(), c.file_appends());
    QVERIFY(c.box_text().size() <= quor::Console::kLimit + c.cut_header().size());
    // QPlainTextEdit holds the text without carriage returns, so the sizes are compared after
    // removing them.
    QCOMPARE(box.toPlainText().size(), QString(c.box_text()).remove(u'\r').size());
    QCOMPARE(ReadAll(file()).size(), qsizetype(piece.size()) * pieces);
    QVERIFY(c.box_text().endsWith(piece));
  }

  void stderr_mirror_gets_every_flush() {
    QFile mirror_file(dir_.filePath("mirror.txt"));
    QVERIFY(mirror_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mirror_file.close();
    std::FILE* mirror = std::fopen(qPrintable(mirror_file.fileName()), "wb");
    QVERIFY(mirror);
    {
      quor::Console c(file());
      c.set_clock([this] { return clock_; });
      c.set_mirror(mirror);
      c.line("one");
      c.append("caf\u00e9");
      clock_ += 1;
      c.line("two");
    }
    std::fclose(mirror);
    QCOMPARE(ReadAll(mirror_file.fileName()), ReadAll(file()));
    // "café" is written as UTF-8 (c3 a9). line("two") adds a line end first because "café" left
    // the line open.
    QCOMPARE(ReadAll(file()), QByteArray("one\r\ncaf\xc3\xa9\r\ntwo\r\n"));
  }

  void many_small_writes_reach_box_file_and_mirror_in_order() {
    // Pieces as the engine writes them (words, line ends, a non-ASCII letter),
    // some one at a time and some joined as a batching engine hands them over.
    const QString mirror_path = dir_.filePath("mirror_many.txt");
    std::FILE* mirror = std::fopen(qPrintable(mirror_path), "wb");
    QVERIFY(mirror);
    QString all;
    {
      quor::Console c(file());
      c.set_clock([this] { return clock_; });
      c.set_mirror(mirror);
      QPlainTextEdit box;
      c.set_box(&box);
      quor::ConsoleWriter out(c, {}, {});
      std::u16string batch;
      for (int i = 0; i < 300000; ++i) {
        // Every fifth piece is a CRLF and every thousandth gets "é". A third of the pieces go
        // singly; the rest are joined in pairs before being written. `all` is the exact stream
        // expected.
        std::u16string piece = i % 5 == 4 ? u"\r\n" : u"w" + QString::number(i).toStdU16String();
        if (i % 1000 == 0) piece += u"\u00e9";
        all += QString::fromStdU16String(piece);
        if (i % 3 == 0) {
          QVERIFY(out.invoke(u"writes", piece));
        } else {
          batch += piece;
          if (i % 3 == 2) {
            QVERIFY(out.invoke(u"writes", batch));
            batch.clear();
          }
        }
        if (i % 50000 == 0) clock_ += 0.2;
      }
      c.flush();
      const QString header = c.cut_header();
      QVERIFY(c.box_text().startsWith(header));
      QVERIFY(c.box_text().size() <= quor::Console::kLimit + header.size());
      // After the cut header, the box holds exactly the tail of the whole stream of the same
      // length.
      QCOMPARE(c.box_text().mid(header.size()), all.right(c.box_text().size() - header.size()));
      QCOMPARE(box.toPlainText(), QString(c.box_text()).remove(u'\r'));
    }
    std::fclose(mirror);
    QCOMPARE(ReadAll(file()), all.toUtf8());
    QCOMPARE(ReadAll(mirror_path), all.toUtf8());
  }

  void error_report_is_noticed() {
    quor::Console c(file());
    quor::ConsoleWriter out(c, {}, {});
    QVERIFY(out.invoke(u"writes", u"\r\nnot E x c e p t i o n :"));
    QVERIFY(!out.saw_error_report());
    // Only the spaced-out word at the start of a line counts as an error report; the "not " prefix
    // above does not trigger it.
    QVERIFY(out.invoke(u"writes", u"\r\nE x c e p t i o n : 2048"));
    QVERIFY(out.saw_error_report());
  }

  void clear_keeps_the_file() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.block("hello");
    c.clear_box();
    QCOMPARE(c.box_text(), QString());
    // clear_box empties only the box. The file keeps what block() wrote, with a CRLF before and
    // after the text.
    QCOMPARE(ReadAll(file()), QByteArray("\r\nhello\r\n"));
  }

  void file_failure_reported_once_box_still_updated() {
    // The folder does not exist, so each file write fails. The report arrives once for both
    // appends, and the box still gets both texts.
    quor::Console c(dir_.filePath("no/such/folder/console.txt"));
    c.set_clock([this] { return clock_; });
    QStringList reports;
    c.set_failure_report([&](const QString& where, const QString&) { reports << where; });
    c.append("one");
    clock_ += 1;
    c.append("two");
    QCOMPARE(reports, QStringList{"when saving console "});
    QCOMPARE(c.box_text(), QString("onetwo"));
  }

  void console_writer_dispatches_by_name() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    quor::ConsoleWriter out(c, {}, {});
    QVERIFY(out.invoke(u"writes", u"engine says hi"));
    // invoke returns true for names the writer handles, even when nothing is shown, and false for
    // a name it does not handle.
    QVERIFY(out.invoke(u"GiveTextAroundPosition", u""));
    QVERIFY(!out.invoke(u"Write", u"web only"));
    QCOMPARE(c.box_text(), QString("engine says hi"));
  }

  // SplitWords splits on any whitespace and drops empty words; quotes do not group words.
  void split_by_soft_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("two words") << "schema.txt source.txt" << QStringList{"schema.txt", "source.txt"};
    QTest::newRow("blank in a path cuts it") << "/my dir/s.txt" << QStringList{"/my", "dir/s.txt"};
    QTest::newRow("quotes mean nothing") << "\"a b\"" << QStringList{"\"a", "b\""};
    QTest::newRow("tabs and line ends") << " a\tb\r\nc " << QStringList{"a", "b", "c"};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void split_by_soft() {
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(quor::SplitWords(line), words);
  }
};

quor_tests::Register reg([] { return std::make_unique<ConsoleTest>(); });

}  // namespace

#include "console_qttest.moc"
