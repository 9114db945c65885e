// The console: cut at the limit, batching, the console file, the output object
// and the command-line split.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "console.h"
#include "quor_tests.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConsoleTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  double clock_ = 0;

  QString file() const { return dir_.filePath("console.txt"); }

 private slots:
  void init() {
    QFile::remove(file());
    clock_ = 0;
  }

  void cut_at_25000() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    QPlainTextEdit box;
    c.set_box(&box);
    QString big;
    for (int i = 0; i < 25000; ++i) big += QChar(u'a' + i % 26);
    c.append(big);
    QVERIFY(c.box_text().startsWith(c.cut_header()));
    QCOMPARE(c.box_text().mid(c.cut_header().size()), big.right(10000));
    QVERIFY(c.cut_header().contains(file()));
    QCOMPARE(ReadAll(file()).size(), 25000);
    QCOMPARE(box.toPlainText().right(10000), big.right(10000));
  }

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
    QCOMPARE(c.file_appends(), 2);
    QCOMPARE(c.box_text(), "first " + QString(50, u'x') + "y");
    QCOMPARE(ReadAll(file()), ("first " + QString(50, u'x') + "y").toUtf8());
  }

  void large_pending_flushes_at_once() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append("a");
    c.append(QString(600, u'b'));
    QCOMPARE(c.file_appends(), 1);
    c.append(QString(600, u'c'));  // more than 1000 waiting: out at once
    QCOMPARE(c.file_appends(), 2);
    QVERIFY(c.pending().isEmpty());
  }

  void timer_flushes_what_is_left() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.append("a");
    c.line("last line");
    c.flush_if_due();
    QCOMPARE(c.pending(), QString("last line\r\n"));
    clock_ += 0.15;
    c.flush_if_due();
    QVERIFY(c.pending().isEmpty());
    QCOMPARE(c.box_text(), QString("alast line\r\n"));
  }

  void clear_keeps_the_file() {
    quor::Console c(file());
    c.set_clock([this] { return clock_; });
    c.block("hello");
    c.clear_box();
    QCOMPARE(c.box_text(), QString());
    QCOMPARE(ReadAll(file()), QByteArray("\r\nhello\r\n"));
  }

  void file_failure_reported_once_box_still_updated() {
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
    QVERIFY(out.invoke(u"GiveTextAroundPosition", u""));
    QVERIFY(!out.invoke(u"Write", u"web only"));
    QCOMPARE(c.box_text(), QString("engine says hi"));
  }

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
