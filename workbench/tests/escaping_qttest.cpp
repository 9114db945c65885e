// Escape / Unescape: codes, modes, cursor carrying and round trips.
#include <QTest>

#include "escaping.h"
#include "quor_tests.h"

using quor::Escape;
using quor::Unescape;

namespace {

// Builds a QString from a UTF-16 literal, so control characters and non-Latin letters can be
// written directly.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

class EscapingTest : public QObject {
  Q_OBJECT

 private slots:
  void escapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    QTest::newRow("empty set leaves the text") << "a^b"
                                               << ""
                                               << "A"
                                               << "a^b" << 0;
    // The escape character in the text is doubled, and "b" becomes "^62". That makes two escapes,
    // so the counter is 2.
    QTest::newRow("b in the set, escape doubled") << "a^b"
                                                  << "b"
                                                  << "A"
                                                  << "a^^^62" << 2;
    QTest::newRow("vertical tab") << S(u"x\vy") << S(u"\v") << "A"
                                  << "x^0by" << 1;
    QTest::newRow("tab") << S(u"a\tb") << S(u"\t") << "A"
                         << "a^tb" << 1;
    // In mode A, an escaped line end is followed by an inserted CRLF so the escaped text keeps its
    // lines.
    QTest::newRow("crlf mode A") << S(u"a\r\nb") << S(u"\r\n") << "A" << S(u"a^r^n\r\nb") << 2;
    QTest::newRow("lone cr mode A") << S(u"a\rb") << S(u"\r") << "A" << S(u"a^r\r\nb") << 1;
    // Mode L inserts no break after a lone CR; below, it inserts one after an LF.
    QTest::newRow("lone cr mode L") << S(u"a\rb") << S(u"\r") << "L" << S(u"a^rb") << 1;
    QTest::newRow("lf mode L") << S(u"a\nb") << S(u"\n") << "L" << S(u"a^n\r\nb") << 1;
    QTest::newRow("crlf mode R") << S(u"a\r\nb") << S(u"\r\n") << "R" << S(u"a^r^n\r\nb") << 2;
    QTest::newRow("lone cr mode R") << S(u"a\rb") << S(u"\r") << "R" << S(u"a^r\r\nb") << 1;
    // In RL the CRLF pair gets an inserted break, while the lone LF is only escaped. That makes
    // three escapes: r, n and n.
    QTest::newRow("crlf mode RL") << S(u"a\r\nb\nc") << S(u"\r\n") << "RL" << S(u"a^r^n\r\nb^nc") << 3;
    // NUL is escaped as "^z" even when the set is empty.
    QTest::newRow("NUL joins the set") << QString(QStringLiteral("a") + QChar(0) + "b") << ""
                                       << "A"
                                       << "a^zb" << 1;
    // "Ж" stays as it is though it is in the set; only "b" is escaped.
    QTest::newRow("characters above 255 stay") << S(u"a\u0416b") << S(u"\u0416b") << "A"
                                               << "a\u0416^62" << 1;
  }
  void escapes() {
    QFETCH(QString, text);
    QFETCH(QString, set);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    QFETCH(int, count);
    qsizetype cursor = 0;
    // Starts at -1 so the comparison shows that Escape wrote the count.
    int counter = -1;
    QCOMPARE(Escape(text, "^", set, mode, cursor, &counter), expected);
    QCOMPARE(counter, count);
  }

  void round_trips_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<QString>("set");
    QTest::newRow("crlf pairs") << S(u"line 1\r\nline 2\r\n") << "^" << S(u"\r\n");
    QTest::newRow("lone cr and lf") << S(u"a\rb\nc\r\n") << "^" << S(u"\r\n");
    QTest::newRow("escape char in text") << "^^a^b^"
                                         << "^"
                                         << "ab";
    QTest::newRow("other escape char") << S(u"50% of\t%d") << "%" << S(u"\t");
    QTest::newRow("NUL bytes") << QString(QStringLiteral("x") + QChar(0) + QChar(0) + "y") << "^"
                               << "";
    QTest::newRow("control characters") << S(u"\x01\x02\x1f\x7f\xff") << "^" << S(u"\x01\x02\x1f\x7f\xff");
  }
  void round_trips() {
    QFETCH(QString, text);
    QFETCH(QString, escape);
    QFETCH(QString, set);
    qsizetype cursor = 0;
    const QString escaped = Escape(text, escape, set, "A", cursor);
    QString full_set = set;
    // NUL is escaped even when it is not in the set, so the unescaping set must include it for the
    // text to come back.
    if (text.contains(QChar(0))) full_set += QChar(0);
    qsizetype back_cursor = 0;
    QCOMPARE(Unescape(escaped, escape, full_set, back_cursor), text);
  }

  void unescapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("expected");
    QTest::newRow("escape at the very end stays") << "ab^"
                                                  << ""
                                                  << "ab^";
    // Letter codes and "^41" (upper-case A) are decoded, and "^^" gives one escape character.
    QTest::newRow("codes") << "^r^n^t^z^41^^"
                           << "" << QString(QStringLiteral("\r\n\t") + QChar(0) + "A^");
    // With CRLF in the set, the break inserted after "^r^n" is dropped; when CRLF is not in the
    // set, a real line end is kept.
    QTest::newRow("inserted line break dropped") << S(u"a^r^n\r\nb") << S(u"\r\n") << S(u"a\r\nb");
    QTest::newRow("real line end kept when not in set") << S(u"a\r\nb^t") << S(u"\t") << S(u"a\r\nb\t");
    QTest::newRow("unknown code kept") << "^q^"
                                       << ""
                                       << "^q^";
    QTest::newRow("upper-case hex after a lower digit") << "^4A"
                                                        << ""
                                                        << "J";
    // "^N" followed by two hex digits: "ff" gives U+DCFF, while "41" gives a plain "A".
    QTest::newRow("raw file byte") << "^Nff^N41"
                                   << "" << S(u"\xdcff") + "A";
  }
  void unescapes() {
    QFETCH(QString, text);
    QFETCH(QString, set);
    QFETCH(QString, expected);
    qsizetype cursor = 0;
    QCOMPARE(Unescape(text, "^", set, cursor), expected);
  }

  void bad_hex_is_reported_and_kept() {
    QStringList notes;
    qsizetype cursor = 0;
    // Bad hex after the escape is left in the output unchanged, and the note quotes the offending
    // text.
    const QString out = Unescape("a^3x", "^", "", cursor, [&](const QString& n) { notes << n; });
    QCOMPARE(out, QString("a^3x"));
    QCOMPARE(notes, QStringList{"invalid hexadecimal value: ^3x"});
  }

  void cursor_follows_the_character() {
    // The cursor before "b" in a\r\nb stays before "b" after escaping and back.
    const QString text = S(u"a\r\nb");
    // Cursor 3 is before "b". In "a^r^n\r\nb" that is position 7, and unescaping brings it back to
    // 3.
    qsizetype cursor = 3;
    const QString escaped = Escape(text, "^", S(u"\r\n"), "A", cursor);
    QCOMPARE(escaped.mid(cursor, 1), QString("b"));
    Unescape(escaped, "^", S(u"\r\n"), cursor);
    QCOMPARE(cursor, qsizetype(3));
  }

  void bad_cursor_is_noted() {
    QStringList notes;
    qsizetype cursor = 99;
    // A cursor past the text's end, or below zero, each produces its own note through the
    // callback.
    Escape("abc", "^", "b", "A", cursor, nullptr, [&](const QString& n) { notes << n; });
    QCOMPARE(notes, QStringList{"Unexpected: escaping with cursor > len "});
    cursor = -1;
    Escape("abc", "^", "b", "A", cursor, nullptr, [&](const QString& n) { notes << n; });
    QCOMPARE(notes.last(), QString("Unexpected: escaping with cursor < 0 "));
  }

  void effective_set_data() {
    QTest::addColumn<QString>("stretch");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("expected");
    // A plain text, or one that uses only CRLF or only LF, adds nothing to the set. A lone CR or
    // mixed line ends add CR and LF. An escaped LF with CRLF present adds CR. NUL is always added.
    QTest::newRow("plain text") << "abc"
                                << ""
                                << "";
    QTest::newRow("crlf only") << S(u"a\r\nb") << ""
                               << "";
    QTest::newRow("lf only") << S(u"a\nb") << ""
                             << "";
    QTest::newRow("lone cr") << S(u"a\rb") << "" << S(u"\r\n");
    QTest::newRow("mixed line ends") << S(u"a\r\nb\nc") << "" << S(u"\r\n");
    QTest::newRow("lf escaped, crlf present") << S(u"a\r\nb") << S(u"\n") << S(u"\n\r");
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0)) << "x" << QString(QStringLiteral("x") + QChar(0));
  }
  void effective_set() {
    QFETCH(QString, stretch);
    QFETCH(QString, set);
    QFETCH(QString, expected);
    QCOMPARE(quor::EffectiveSet(stretch, set), expected);
  }
};

quor_tests::Register reg([] { return std::make_unique<EscapingTest>(); });

}  // namespace

#include "escaping_qttest.moc"
