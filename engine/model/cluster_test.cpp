#include "engine/model/cluster.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"

namespace morvane {
namespace {

// One table row: the text read from `start` with `separator`, the expected parts 1..count with one
// kind letter each, and the 1-based position ParseCluster must leave.
struct Case {
  const char* name;
  const char16_t* text;
  int32_t start;
  const char16_t* separator;
  std::vector<Text> parts;  // parts 1..count
  const char16_t* kinds;    // one letter per part
  int32_t end_position;
};

Cluster parse(EngineState& st, const Case& c, int32_t& pos) {
  pos = c.start;
  // Quote, escape and index are fixed so that rows differ only in text, start and separator.
  return ParseCluster(st, pos, c.text, c.separator, u"\"", u"\\", u"$");
}

TEST(Cluster, ParsesEveryForm) {
  // Positions are 1-based: in "x""y".z the quoted part closes at 6, the separator at 7 is skipped
  // and z ends past the text at 9; in "a." the separator at the end leaves p at 3, past both
  // characters, which adds an empty part.
  const Case cases[] = {
      {"three bare parts stop on the blank", u"a.b.c d", 1, u".", {u"a", u"b", u"c"}, u"ppp", 6},
      {"separator at the very end adds an empty part", u"a.", 1, u".", {u"a", u""}, u"pp", 3},
      {"doubled quote inside a quoted part", u"\"x\"\"y\".z", 1, u".", {u"x\"y", u"z"}, u"Pp", 9},
      {"variable reference needs evaluation", u"\"say $who\"", 1, u".", {u"say \\$who "}, u"V", 11},
      {"doubled escape collapses when nothing is evaluated", u"\"a\\\\b\"", 1, u".", {u"a\\b"}, u"P", 7},
      {"doubled escape kept when something is evaluated", u"\"a\\\\b\\Uc\"", 1, u".", {u"a\\\\b\\Uc"}, u"V", 10},
      {"digit escapes", u"\"\\065\\066\"", 1, u".", {u"AB"}, u"P", 11},
      {"white space at the start gives no parts", u" a", 1, u".", {}, u"", 1},
      {"line feed at the start gives no parts", u"\na", 1, u".", {}, u"", 1},
      {"past the end gives no parts", u"ab", 3, u".", {}, u"", 3},
      {"empty text", u"", 1, u".", {}, u"", 1},
      {"quoted part not followed by the separator ends the cluster", u"\"ab\"c", 1, u".", {u"ab"}, u"P", 5},
      {"unterminated quoted part runs to the end", u"\"ab", 1, u".", {u"ab"}, u"P", 4},
      {"lone quote at the end", u"\"", 1, u".", {u""}, u"P", 2},
      {"quoted part then separator", u"\"a\".b c", 1, u".", {u"a", u"b"}, u"Pp", 6},
      {"list cluster", u"a,b c", 1, u",", {u"a", u"b"}, u"pp", 4},
      {"list with an empty name", u"a,,b", 1, u",", {u"a", u"", u"b"}, u"ppp", 5},
      {"full stops are text in a list", u"a.b,c", 1, u",", {u"a.b", u"c"}, u"pp", 6},
      {"five parts", u"a.b.c.d.e", 1, u".", {u"a", u"b", u"c", u"d", u"e"}, u"ppppp", 10},
      {"starting inside the text", u"xx a.b", 4, u".", {u"a", u"b"}, u"pp", 7},
      {"separator followed by a blank", u"a. b", 1, u".", {u"a", u""}, u"pp", 3},
      {"cluster ends at a tab", u"a.b\tc", 1, u".", {u"a", u"b"}, u"pp", 4},
      {"cluster ends at a carriage return", u"ab\r\n", 1, u".", {u"ab"}, u"p", 3},
      {"blanks inside quotes", u"\"a b.c\".d", 1, u".", {u"a b.c", u"d"}, u"Pp", 10},
      {"variable name ends at the quote", u"\"$x\"", 1, u".", {u"\\$x "}, u"V", 5},
      {"blank after a variable name is consumed", u"\"$x y\"", 1, u".", {u"\\$x y"}, u"V", 7},
      {"lone index character names the empty variable", u"\"$\"", 1, u".", {u"\\$ "}, u"V", 4},
      {"escaped index character", u"\"\\$x\"", 1, u".", {u"$x"}, u"P", 6},
      {"empty quoted part then separator", u"\"\".x", 1, u".", {u"", u"x"}, u"Pp", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState st;
    int32_t pos = 0;
    Cluster cl = parse(st, c, pos);
    // Even with no parts the vectors keep their five slots; the five-part row grows them past
    // that.
    ASSERT_EQ(cl.count, static_cast<int32_t>(c.parts.size()));
    ASSERT_GE(cl.parts.size(), 5u);
    ASSERT_GE(cl.kinds.size(), 5u);
    for (size_t k = 0; k < c.parts.size(); ++k) {
      EXPECT_EQ(to_utf8(cl.parts[k + 1]), to_utf8(c.parts[k])) << "part " << k + 1;
      EXPECT_EQ(cl.kinds[k + 1], Text(1, c.kinds[k])) << "kind " << k + 1;
    }
    // Slots past count must still be empty texts of kind "p".
    for (size_t k = c.parts.size() + 1; k < cl.parts.size(); ++k) {
      EXPECT_TRUE(cl.parts[k].empty());
      EXPECT_EQ(cl.kinds[k], u"p");
    }
    EXPECT_EQ(pos, c.end_position);
  }
}

// Each written escape sits between quotes and is read from 2, so `end` must be the closing quote,
// the last character.
TEST(Cluster, QuotedTextEscapes) {
  struct Escape {
    const char16_t* written;  // between the quotes
    Text value;
    bool evaluate;
  } cases[] = {
      {u"\\_", u"&nbsp;", false},     {u"\\>", u"&gt;", false},      {u"\\<", u"&lt;", false},
      {u"\\\"", u"&#34;", false},     {u"\\&", u"&amp;", false},     {u"\\|", u"<br />", false},
      {u"\\/", u"<br />\r\n", false}, {u"\\l", u"\r\n", false},      {u"\\r", u"\r", false},
      {u"\\n", u"\n", false},         {u"\\t", u"\t", false},        {u"\\z", Text(1, u'\0'), false},
      {u"\\N", u"\n\n", false},       {u"\\q", u"q", false},         {u"\\$", u"$", false},
      {u"\\\\", u"\\", false},        {u"\\\\\\\\", u"\\\\", false}, {u"\\S\\\\", u"\\S\\\\", true},
      {u"x\\?y", u"x\\?y", true},     {u"\\#", u"\\#", true},        {u"\\092\\\\", u"\\\\", false},
  };
  // The same letters is_evaluated_escape accepts: each must come back as written and set the
  // evaluation flag.
  const char16_t evaluated[] = u"LUBEMSPIRwWfFgGcspHTDdhZe?#";
  EngineState st;
  for (const Escape& c : cases) {
    SCOPED_TRACE(to_utf8(c.written));
    Text text = Text(u"\"") + c.written + u"\"";
    int32_t end = 0;
    bool evaluate = true;
    Text value = ParseQuotedText(st, 2, text, u"\\", u"$", u"\"", end, evaluate);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(evaluate, c.evaluate);
    EXPECT_EQ(end, static_cast<int32_t>(text.size()));
  }
  for (const char16_t* x = evaluated; *x; ++x) {
    // No quotes here: read from 1, the text runs to its end without a closing quote.
    Text text = Text(u"\\") + *x;
    int32_t end = 0;
    bool evaluate = false;
    EXPECT_EQ(ParseQuotedText(st, 1, text, u"\\", u"$", u"\"", end, evaluate), text);
    EXPECT_TRUE(evaluate) << to_utf8(text);
  }
}

TEST(Cluster, QuotedTextOutsideTheTextIsEmpty) {
  EngineState st;
  int32_t end = -1;
  bool evaluate = true;
  // Start 0 lies before the text: the result is empty, and end (the length, 3) and the cleared
  // flag are set before the range check.
  EXPECT_EQ(ParseQuotedText(st, 0, u"abc", u"\\", u"$", u"\"", end, evaluate), u"");
  EXPECT_EQ(end, 3);
  EXPECT_FALSE(evaluate);
  EXPECT_EQ(ParseQuotedText(st, 4, u"abc", u"\\", u"$", u"\"", end, evaluate), u"");
  // A lone escape character at the end of the text is dropped.
  EXPECT_EQ(ParseQuotedText(st, 1, u"a\\", u"\\", u"$", u"\"", end, evaluate), u"a");
  EXPECT_EQ(end, 2);
}

TEST(Cluster, BadDigitEscapesRaiseWithTheClusterLine) {
  struct Bad {
    const char16_t* text;
    int number;
    Text description;
  } cases[] = {
      {u"\"\\0a1\"", kErrTypeMismatch, u"Type mismatch\r\nwhen parsing Cluster."},
      {u"\"\\300\"", kErrInvalidCall, u"Invalid procedure call or argument\r\nwhen parsing Cluster."},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    EngineState st;
    int32_t pos = 1;
    try {
      // "0a1" does not read as a number and 300 exceeds 255; ParseCluster appends the cluster line
      // and keeps number and description in st.conv before raising again.
      ParseCluster(st, pos, c.text, u".", u"\"", u"\\", u"$");
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.description);
      EXPECT_EQ(st.conv.kept_error_number, c.number);
      EXPECT_EQ(st.conv.kept_error_description, c.description);
    }
  }
}

TEST(Cluster, ConfiguredCharactersLongerThanOneNeverMatch) {
  EngineState st;
  int32_t pos = 1;
  // A two-character quote never matches, so "x" with its quotes is read as a bare part of kind
  // "p".
  Cluster cl = ParseCluster(st, pos, u"\"x\".y", u".", u"\"\"", u"\\", u"$");
  ASSERT_EQ(cl.count, 2);
  EXPECT_EQ(cl.parts[1], u"\"x\"");
  EXPECT_EQ(cl.kinds[1], u"p");
  // An empty separator never splits.
  pos = 1;
  cl = ParseCluster(st, pos, u"a.b c", u"", u"\"", u"\\", u"$");
  ASSERT_EQ(cl.count, 1);
  EXPECT_EQ(cl.parts[1], u"a.b");
  // With no separator the part runs to the blank at 4, which becomes the position.
  EXPECT_EQ(pos, 4);
}

TEST(Cluster, ReadClusterUsesTheCurrentTextAndAlphabet) {
  EngineState st;
  st.conv.current_text = u"x 'a'.b:c d";
  st.conv.position = 3;
  st.schema.edit_alphabet().string_quote = u"'";
  // Reading starts at the quote at 3; the colon stays bare text because only "." separates, and
  // the blank at 10 ends the cluster.
  Cluster cl = ReadCluster(st);
  ASSERT_EQ(cl.count, 2);
  EXPECT_EQ(cl.parts[1], u"a");
  EXPECT_EQ(cl.kinds[1], u"P");
  EXPECT_EQ(cl.parts[2], u"b:c");
  EXPECT_EQ(st.conv.position, 10);
}

}  // namespace
}  // namespace morvane
