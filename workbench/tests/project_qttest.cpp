// Project and preferences texts: key lookup, both key forms, relative names,
// the size-limit answers, and the engine's file primitives as the project
// commands use them.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "project.h"
#include "qtext.h"
#include "quor_tests.h"

namespace {

// The application folder passed to every read; a name written without a blank before its equals
// sign is expected to resolve against it, as in the rows with kApp + "/a.sch".
const QString kApp = "/home/u/app";

// Each slot ending in _data fills a table, and QtTest runs the slot of the same name without the
// suffix once for each row, fetching the columns by name.
class ProjectTest : public QObject {
  Q_OBJECT

 private slots:
  // The key given to ValueOfKey carries its equals sign and, where the text has one, the blank
  // before it, so "schema =" and "schema=" are different keys.
  void key_lookup_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first line") << "schema ="
                                << "schema = a.sch\r\nsource =b"
                                << "a.sch";
    // The value " b " comes back as "b": blanks around the value are dropped, and the last line
    // needs no CR LF to end it.
    QTest::newRow("last line without line end") << "source ="
                                                << "schema =a\r\nsource = b "
                                                << "b";
    // "xschema =a" still matches "schema =": the key is found anywhere in a line, not only at its
    // start.
    QTest::newRow("inside a longer word") << "schema ="
                                          << "xschema =a"
                                          << "a";
    QTest::newRow("absent gives the fallback") << "source ="
                                               << "schema =a"
                                               << "<none>";
    QTest::newRow("case-sensitive") << "schema ="
                                    << "SCHEMA =a"
                                    << "<none>";
    // Every CR in the value is removed, not only the one before the LF, so "a\rb" reads as "ab".
    QTest::newRow("carriage returns removed") << "k="
                                              << "k=a\rb\r\n"
                                              << "ab";
    // An empty value gives an empty string, not the fallback, which is kept for a key that is
    // absent.
    QTest::newRow("empty value") << "k="
                                 << "k=\r\nz"
                                 << "";
  }
  void key_lookup() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(quor::ValueOfKey("<none>", key, text), expected);
  }

  // The project file is /p/q/x.prj, so the blank form resolves against /p/q and the other form
  // against kApp; a key that is absent gives an empty name.
  void project_names_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("source");
    QTest::newRow("no blank: application folder") << "schema=a.sch" << kApp + "/a.sch"
                                                  << "";
    QTest::newRow("blank: project folder") << "schema =a.sch"
                                           << "/p/q/a.sch"
                                           << "";
    // The blank form comes second in this text and is still the one used.
    QTest::newRow("both: the blank form wins") << "schema=x.sch\r\nschema =a.sch"
                                               << "/p/q/a.sch"
                                               << "";
    // From /p/q, "../s/a.sch" becomes /p/s/a.sch and "../../src" becomes /src, with each parent
    // step removed from the result.
    QTest::newRow("parent steps compressed") << "schema =../s/a.sch\r\nsource =../../src"
                                             << "/p/s/a.sch"
                                             << "/src";
    QTest::newRow("full paths kept") << "schema =/abs/a\r\nsource=/abs/src"
                                     << "/abs/a"
                                     << "/abs/src";
    // An empty blank-form value does not win; the plain "schema=a" is used instead and resolves
    // against kApp.
    QTest::newRow("empty blank form falls back") << "schema =\r\nschema=a" << kApp + "/a"
                                                 << "";
    QTest::newRow("source without blank") << "source=data/in.txt"
                                          << "" << kApp + "/data/in.txt";
  }
  void project_names() {
    QFETCH(QString, text);
    QFETCH(QString, schema);
    QFETCH(QString, source);
    const quor::ProjectNames n = quor::ReadProjectText(text, "/p/q/x.prj", kApp);
    QCOMPARE(n.schema, schema);
    QCOMPARE(n.source, source);
  }

  // Names are written in blank form, separated by CR LF, relative to the project folder /p:
  // /p/s/a.sch gives s/a.sch and /q/src gives ../q/src; empty names give empty values.
  void project_text_is_relative() {
    QCOMPARE(quor::ProjectText("/p/x.prj", {"/p/s/a.sch", "/q/src"}), QString("schema =s/a.sch\r\nsource =../q/src"));
    QCOMPARE(quor::ProjectText("/p/x.prj", {"", ""}), QString("schema =\r\nsource ="));
  }

  // The source sits outside the project folder /w/ex/hello, so it is written as ../../other/src
  // and must read back as the same full path.
  void project_text_round_trips() {
    const quor::ProjectNames names{"/w/ex/hello/schema.txt", "/w/other/src"};
    const QString text = quor::ProjectText("/w/ex/hello/hello.prj", names);
    const quor::ProjectNames back = quor::ReadProjectText(text, "/w/ex/hello/hello.prj", kApp);
    QCOMPARE(back.schema, names.schema);
    QCOMPARE(back.source, names.source);
  }

  // Preferences keep the project relative to the Examples folder and have no blank before the
  // equals sign; an empty value reads back as an empty QString.
  void preferences() {
    const QString ex = kApp + "/Examples";
    const QString text = quor::PreferencesText(ex, ex + "/hello/hello.prj");
    QCOMPARE(text, QString("project=hello/hello.prj"));
    QCOMPARE(quor::ReadPreferencesProject(text, ex), ex + "/hello/hello.prj");
    QCOMPARE(quor::ReadPreferencesProject("project=", ex), QString());
    QCOMPARE(quor::PreferencesText(ex, ""), QString("project="));
  }

  void default_names() {
    QCOMPARE(quor::NewProjectName(kApp + "/Examples"), kApp + "/Examples/New_Project.prj");
    QCOMPARE(quor::NewElementName("SCHEMA", kApp), kApp + "/New_SCHEMA.txt");
  }

  // change false means the current limit stays; message is empty for an accepted or empty answer,
  // and for an unreadable one it has a second line after CR LF with a number and a text.
  void size_limit_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty changes nothing") << "" << false << 0 << "";
    QTest::newRow("nine refused") << "9" << false << 0 << "Size limit is less than 10: 9";
    QTest::newRow("letters refused") << "abc" << false << 0 << "Cannot interpret size limit: abc\r\n13 Type mismatch";
    QTest::newRow("overflow refused") << "1e12" << false << 0 << "Cannot interpret size limit: 1e12\r\n6 Overflow";
    QTest::newRow("ten accepted") << "10" << true << 10 << "";
    QTest::newRow("blanks around") << " 2000 " << true << 2000 << "";
    // A leading tab, a plus sign and an exponent are all accepted: 1.5e3 gives 1500.
    QTest::newRow("tab, sign and exponent") << "\t+1.5e3" << true << 1500 << "";
    // 20.5 gives 20 rather than 21, so a half goes to the even neighbour.
    QTest::newRow("half rounds to even") << "20.5" << true << 20 << "";
    QTest::newRow("point alone refused") << "." << false << 0 << "Cannot interpret size limit: .\r\n13 Type mismatch";
    QTest::newRow("exponent without digits refused")
        << "12e" << false << 0 << "Cannot interpret size limit: 12e\r\n13 Type mismatch";
    QTest::newRow("inner blank refused") << "1 2" << false << 0
                                         << "Cannot interpret size limit: 1 2\r\n13 Type mismatch";
  }
  void size_limit() {
    QFETCH(QString, answer);
    QFETCH(bool, change);
    QFETCH(int, value);
    QFETCH(QString, message);
    const quor::SizeLimitAnswer a = quor::InterpretSizeLimit(answer);
    QCOMPARE(a.change, change);
    // value is only checked for accepted answers, because the refused rows give 0 as a
    // placeholder.
    if (change) QCOMPARE(a.value, qsizetype(value));
    QCOMPARE(a.message, message);
  }

  // The engine's file primitives as the workbench uses them: the codec keeps
  // bytes that are not UTF-8, an empty text empties the file, and a failure
  // comes back numbered instead of thrown.
  void engine_file_primitives() {
    // The folder and everything written in it are removed when dir goes out of scope at the end of
    // the test.
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.txt";
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The bytes are "caf", the two UTF-8 bytes of é, a blank, a lone 0xFF byte that is not valid
      // UTF-8, and " end".
      f.write("caf\xc3\xa9 \xff end");
    }
    std::u16string text;
    morvane::FileFailure failure;
    QVERIFY(morvane::ReadTextFile(quor::T(path), text, failure));
    QCOMPARE(quor::Q(text).left(5), QString::fromUtf8("caf\xc3\xa9 "));
    // The invalid byte 0xFF is kept as the unit 0xDCFF, and writing the text out restores the
    // original byte, as the comparison of b.txt shows.
    QCOMPARE(int(text[5]), 0xDCFF);
    quor::WriteFileOrRaise(dir.path() + "/b.txt", quor::Q(text));
    QFile b(dir.path() + "/b.txt");
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("caf\xc3\xa9 \xff end"));
    b.close();

    // Writing an empty QString leaves the file in place at size zero instead of removing it.
    quor::WriteFileOrRaise(path, QString());
    QCOMPARE(QFileInfo(path).size(), qint64(0));
    QVERIFY(QFileInfo(path).isFile());

    const QString missing = dir.path() + "/no/such/folder/c.txt";
    QVERIFY(!morvane::ReadTextFile(quor::T(missing), text, failure));
    // Either number is accepted for a read from a folder that does not exist.
    QVERIFY(failure.number == 53 || failure.number == 76);
    QVERIFY(quor::Q(failure.description).contains(missing));
    // WriteFileOrRaise reports failure by throwing NumberedError, so QFAIL is reached only if the
    // write succeeded.
    try {
      quor::WriteFileOrRaise(missing, "x");
      QFAIL("a write into a missing folder succeeded");
    } catch (const quor::NumberedError& e) {
      QCOMPARE(e.number(), 76);
      QVERIFY(e.description().contains(missing));
    }
  }
};

// Constructing reg adds this suite's maker to suites() during static initialisation, so the runner
// finds the suite without naming it.
quor_tests::Register reg([] { return std::make_unique<ProjectTest>(); });

}  // namespace

#include "project_qttest.moc"
