// Tests of the tokenizer: hand-written cases of separators, words, strings and
// read-ahead, and agreement with the plain reference tokenizer (tests/support/reference_runtime.h) on generated schemas
// and texts.
#include "engine/runtime/tokenizer.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/runtime/recognition.h"
#include "tests/support/reference_runtime.h"

namespace morvane {
namespace {

using reference::Bench;

// Holds the token text and type the tests compare; the defaulted equality compares both, so a
// right text with a wrong type still fails.
struct Tok {
  Text token;
  Text type;
  bool operator==(const Tok&) const = default;
};

// Lets gtest print a mismatched Tok as (token, type) in UTF-8 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "(" << to_utf8(t.token) << ", " << to_utf8(t.type) << ")";
}

// Tokens up to and including the first "eot".
std::vector<Tok> tokens(EngineState& st, int limit = 100) {
  std::vector<Tok> out;
  // The limit caps the loop when no "eot" ever comes, for example when an "exc" token is produced
  // instead.
  for (int i = 0; i < limit; ++i) {
    FindToken(st, Text(), false);
    out.push_back({st.conv.token.token, st.conv.token.type});
    if (st.conv.token.type == u"eot") break;
  }
  return out;
}

// The two spaces are native separators (codes below 33); find_token_body moves the position past
// each one by its length of 1 and scans again, so they yield no token.
TEST(TokenizerTest, NativeSeparatorsAreSkipped) {
  Bench b;
  b.text(u"ab  cd");
  std::vector<Tok> want = {{u"ab", u"w"}, {u"cd", u"w"}, {u"", u"eot"}};
  EXPECT_EQ(tokens(b.st), want);
}

// At "a==b" the scan stops at index 1; with "=" listed first it matches there and "==" becomes two
// "=" tokens, while with "==" listed first the whole pair is one token.
TEST(TokenizerTest, FirstSeparatorInStatementOrderWins) {
  struct Case {
    std::vector<Text> separators;
    std::vector<Tok> want;
  } cases[] = {
      {{u"=", u"=="}, {{u"a", u"w"}, {u"=", u"s"}, {u"=", u"s"}, {u"b", u"w"}, {u"", u"eot"}}},
      {{u"==", u"="}, {{u"a", u"w"}, {u"==", u"s"}, {u"b", u"w"}, {u"", u"eot"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.separators[0]));
    Bench b;
    for (const Text& s : c.separators) b.statement({u"-"}, s, u"s");
    b.text(u"a==b");
    EXPECT_EQ(tokens(b.st), c.want);
  }
}

// Each row says whether the ";" of a statement under nest x is active for the given scope code,
// global option and nest; when it is not active, "a;b" comes back as one word.
TEST(TokenizerTest, SeparatorScopeFollowsTheNest) {
  struct Case {
    Text scope;
    bool global_option;
    std::vector<Text> nest;
    bool active;
  } cases[] = {
      {u"l", true, {u"x"}, true},        {u"l", true, {u"y"}, false}, {u"l", true, {u"x", u"y"}, false},
      {u"g", false, {u"y"}, true},       {u"u", true, {u"y"}, true},  {u"u", false, {u"y"}, false},
      {u"u", false, {u"y", u"x"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.scope) + " " + std::to_string(c.nest.size()));
    Bench b;
    b.state(u"y");
    // Arguments are the statement's nest, its separator pattern, its token type and its scope
    // code.
    b.statement({u"x"}, u";", u"s", c.scope);
    b.st.schema.edit_options().separators_are_global = c.global_option;
    b.nest(c.nest);
    b.text(u"a;b");
    FindToken(b.st, Text(), false);
    EXPECT_EQ(b.st.conv.token.token, c.active ? u"a" : u"a;b");
  }
}

TEST(TokenizerTest, SeparatorTokenKeepsTheTextAndFolds) {
  Bench b;
  b.statement({u"-"}, u"ab", u"s");
  b.st.schema.edit_options().separator_case_sensitive = false;
  b.st.schema.edit_options().tz_separator_case = u"U";
  b.text(u"xAbY");
  std::vector<Tok> want = {{u"x", u"w"}, {u"AB", u"s"}, {u"Y", u"w"}, {u"", u"eot"}};
  b.st.conv.position = 1;
  FindToken(b.st, Text(), false);
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.separator, u"Ab");
  b.text(u"xAbY");
  EXPECT_EQ(tokens(b.st), want);
  b.st.schema.edit_options().separator_case_sensitive = true;
  b.text(u"xAbY");
  std::vector<Tok> exact = {{u"xAbY", u"w"}, {u"", u"eot"}};
  EXPECT_EQ(tokens(b.st), exact);
}

// Doubled quotes stay inside the string; an unterminated string runs to the end of the text and is
// still wrapped in quotes unless they are stripped; with conversion "P", content a\b""c$ becomes
// a\\b\"c\$ because the backslash is doubled, the quote pair turns into \" and $ is escaped.
TEST(TokenizerTest, Strings) {
  struct Case {
    const char16_t* text;
    bool strip;
    Text conv;
    std::vector<Tok> want;
  } cases[] = {
      {u"say \"a\"\"b\"", false, u"", {{u"say", u"w"}, {u"\"a\"\"b\"", u"str"}, {u"", u"eot"}}},
      {u"say \"a\"\"b\"", true, u"", {{u"say", u"w"}, {u"a\"\"b", u"str"}, {u"", u"eot"}}},
      {u"\"open end", false, u"", {{u"\"open end\"", u"str"}, {u"", u"eot"}}},
      {u"x\"y\"z", false, u"", {{u"x", u"w"}, {u"\"y\"", u"str"}, {u"z", u"w"}, {u"", u"eot"}}},
      {u"\"a\\b\"\"c$\"", true, u"P", {{u"a\\\\b\\\"c\\$", u"str"}, {u"", u"eot"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    Bench b;
    b.st.schema.edit_options().recognize_strings = true;
    b.st.schema.edit_options().tz_strip_qmarks = c.strip;
    b.st.schema.edit_options().tz_conv_str = c.conv;
    b.text(c.text);
    EXPECT_EQ(tokens(b.st), c.want);
  }
}

// Rows cover number and identifier typing, whether keyword matching follows case, and folding:
// keywords go upper ("U"), identifiers lower ("L"), and plain words "w" keep their case.
TEST(TokenizerTest, NumbersIdentifiersKeywordsAndFolding) {
  struct Case {
    bool numbers;
    bool keyword_exact;
    Text text;
    std::vector<Tok> want;
  } cases[] = {
      {true, true, u"12ab ab12", {{u"12ab", u"n"}, {u"ab12", u"id"}, {u"", u"eot"}}},
      {false, true, u"12ab Begin begin", {{u"12ab", u"w"}, {u"Begin", u"w"}, {u"BEGIN", u"k"}, {u"", u"eot"}}},
      {false, false, u"Begin", {{u"BEGIN", u"k"}, {u"", u"eot"}}},
      {true, true, u"begin Ab", {{u"BEGIN", u"k"}, {u"ab", u"id"}, {u"", u"eot"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    Bench b;
    b.statement({u"x"}, u"begin", u"k");  // keywords ignore the nest
    b.st.schema.edit_options().recognize_numbers = c.numbers;
    b.st.schema.edit_options().keyword_case_sensitive = c.keyword_exact;
    b.st.schema.edit_options().tz_keyword_case = u"U";
    b.st.schema.edit_options().tz_id_case = u"L";
    b.text(c.text);
    EXPECT_EQ(tokens(b.st), c.want);
  }
}

// The terminator is not consumed: position 4 is the 1-based index of "*"; when it never occurs,
// the token takes the rest and the position becomes length + 1, which is also 4.
TEST(TokenizerTest, UpToModeLeavesTheTerminator) {
  Bench b;
  b.text(u"abc*/d");
  FindToken(b.st, u"*/", false);
  EXPECT_EQ(b.st.conv.token.token, u"abc");
  EXPECT_EQ(b.st.conv.token.type, u"");
  EXPECT_EQ(b.st.conv.position, 4);
  b.text(u"abc");
  FindToken(b.st, u"*/", false);
  EXPECT_EQ(b.st.conv.token.token, u"abc");
  EXPECT_EQ(b.st.conv.position, 4);
}

// Only the pattern ";" is skipped; the native space after "b" still ends the word.
TEST(TokenizerTest, NoSeparatorsIgnoresPatterns) {
  Bench b;
  b.statement({u"-"}, u";", u"s");
  b.text(u"a;b c");
  FindToken(b.st, Text(), true);
  EXPECT_EQ(b.st.conv.token.token, u"a;b");
}

// Starting from a count of 0, calls 1 to 11 each see a count of at most 10 and raise it; the 12th
// sees 11, yields "exc" and resets the count, so the 13th call is "eot" again.
TEST(TokenizerTest, TwelfthCallAtTheEndIsAnException) {
  Bench b;
  b.text(u"");
  for (int i = 1; i <= 11; ++i) {
    FindToken(b.st, Text(), false);
    ASSERT_EQ(b.st.conv.token.type, u"eot") << i;
  }
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.type, u"exc");
  EXPECT_EQ(b.st.conv.token.token.rfind(u"End of text has been met 10 times, \r\n", 0), 0u);
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.type, u"eot");
}

// Each character becomes its own "s" token, folded by tz_separator_case, with no pattern matching
// at all.
TEST(TokenizerTest, EachCharacterIsASeparator) {
  Bench b;
  b.st.schema.edit_options().each_char_is_separator = true;
  b.st.schema.edit_options().tz_separator_case = u"U";
  b.text(u"ab");
  std::vector<Tok> want = {{u"A", u"s"}, {u"B", u"s"}, {u"", u"eot"}};
  EXPECT_EQ(tokens(b.st), want);
}

// FindToken returns before touching anything, so the position and the empty type are what the
// bench set.
TEST(TokenizerTest, TerminatedTextChangesNothing) {
  Bench b;
  b.text(u"abc");
  b.st.host.control.text_terminated = true;
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.position, 1);
  EXPECT_EQ(b.st.conv.token.type, u"");
}

// start is recorded before leading native separators are skipped: the first word begins at 3 but
// its start is 1, and the second call starts at 5, the space after "ab".
TEST(TokenizerTest, TokenStartIsTheCallsPosition) {
  Bench b;
  b.text(u"  ab cd");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.start, 1);
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.start, 5);
}

// Each step changes one input of the cached nest view (the nest, an appended statement, an option,
// an in-place pattern edit) and checks that the next token reflects it at once.
TEST(TokenizerTest, CachesFollowNestOptionsAndNewStatements) {
  Bench b;
  b.statement({u"x"}, u";", u"s", u"l");
  b.nest({u"y"});
  b.text(u"a;b");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.token, u"a;b");
  b.nest({u"x"});
  b.text(u"a;b");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.token, u"a");
  b.statement({u"-"}, u"a", u"s", u"g");  // appended mid-run
  b.text(u"a;b");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.type, u"s");
  b.st.schema.edit_options().native_separators = false;
  b.text(u"b c;");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.token, u"b c");
  // A statement changed in place through the editing interface is seen at once.
  b.st.schema.edit_tables().events[1].pattern_text = u" ";
  b.text(u"b c;");
  FindToken(b.st, Text(), false);
  EXPECT_EQ(b.st.conv.token.token, u"b");
}

// Three hundred nests each have their own local separator, alternating with a nest where none
// applies; the second round revisits every nest after all the others have been used.
TEST(TokenizerTest, ManyNestsOutgrowTheRememberedViews) {
  Bench b;
  // i % 7 gives patterns ";0" to ";6", so, for example, statement 10 has ";3".
  for (int i = 0; i < 300; ++i) b.statement({u"s" + num(i)}, u";" + num(i % 7), u"s", u"l");
  b.state(u"other");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      SCOPED_TRACE(i);
      b.nest({u"-r", u"s" + num(i)});
      b.text(u"a;" + num(i % 7) + u"b");
      FindToken(b.st, Text(), false);
      ASSERT_EQ(b.st.conv.token.token, u"a");
      FindToken(b.st, Text(), false);
      ASSERT_EQ(b.st.conv.token.token, u";" + num(i % 7));
      b.nest({u"-r", u"other"});
      b.text(u"a;" + num(i % 7) + u"b");
      FindToken(b.st, Text(), false);
      ASSERT_EQ(b.st.conv.token.token, u"a;" + num(i % 7) + u"b");
    }
  }
}

TEST(TokenizerTest, DebugTraces) {
  Bench b;
  b.statement({u"-"}, u"==", u"s");
  b.statement({u"-"}, u"begin", u"k");
  b.st.host.control.debug = true;
  b.text(u"begin==x==");
  tokens(b.st);
  const Text& all = b.console->all;
  for (const char16_t* want :
       {u"TZ: POSITION: 1 ", u"TZ: WORD=`begin`", u"TZ: KEYWORD=`begin`", u"TZ: SEP=`== ...`(61 ...); event =1",
        u"TZ: SEP=`== ...`(61 ...)\r", u"TZ: end of text found ... "}) {
    EXPECT_NE(all.find(want), Text::npos) << to_utf8(want);
  }
}

// ---------------------------------------------------------------------------
// Agreement with the reference on generated schemas and texts.

using Generated = reference::Random;

const std::vector<Text> kStates = {u"-", u"-r", u"A", u"B", u"C"};
const std::vector<Text> kTexts = {u"=", u"==", u";", u"a", u"ab", u"B", u"+", u"", u"x y", u"Ab", u"\"", u"1"};
// "s" appears three times so that separator statements are drawn more often.
const std::vector<Text> kTypes = {u"s", u"s", u"s", u"w", u"k", u"k", u"a", u"n", u"id", u"str", u"eot", u"l"};
// The pieces include non-ASCII characters and control characters, so the generated texts contain
// both kinds.
const std::vector<Text> kPieces = {u"a",         u"b", u"A", u"B",  u"=", u"==", u";",  u" ",         u"\r\n",
                                   u"\"",        u"1", u"+", u"ab", u"x", u"\t", u"Ab", u"caf\u00e9", u"\u4e2d\u6587",
                                   u"abcdefghij"};

// Each statement gets one to three nest states; "l" statements get "lst" or "none" as their
// pattern, and one in five of the others gets an evaluated pattern with value_flag cleared.
void generate_schema(Generated& g, Bench& b, int statements) {
  for (int i = 0; i < statements; ++i) {
    std::vector<Text> nest;
    int k = 1 + g.pick(3);
    for (int j = 0; j < k; ++j) nest.push_back(g.one(kStates));
    const Text type = g.one(kTypes);
    Text pattern = g.one(kTexts);
    bool value_flag = true;
    if (type == u"l") {
      pattern = g.chance(80) ? u"lst" : u"none";
    } else if (g.chance(20)) {
      pattern = g.one(std::vector<Text>{u"\\$v1 ", u"\\$v2 ", u"=\\$v1 "});
      value_flag = false;
    }
    b.statement(nest, pattern, type, g.one(std::vector<Text>{u"g", u"l", u"u"}), value_flag);
  }
}

// Variables read by evaluated patterns and list patterns.
void random_variables(Generated& g, Bench& b) {
  SetVariable(b.st, u"v1", g.one(kTexts));
  SetVariable(b.st, u"v2", g.one(kTexts));
  Text list;
  // A newline-separated list of zero to three entries.
  for (int i = g.pick(4); i > 0; --i) list += g.one(kTexts) + u"\n";
  SetVariable(b.st, u"lst", list);
}

void random_nest(Generated& g, Bench& b) {
  std::vector<Text> nest;
  int d = 1 + g.pick(4);
  // "D" is never used by a generated statement, so some nests match nothing.
  for (int j = 0; j < d; ++j) nest.push_back(g.one(std::vector<Text>{u"-r", u"A", u"B", u"C", u"D"}));
  b.nest(nest);
}

// The hand-written equality compares only these token fields, the position, the console output and
// termination; any other TokenRecord field may differ.
struct Snapshot {
  TokenRecord token;
  int32_t position;
  Text console;
  bool terminated;
  bool operator==(const Snapshot& o) const {
    return token.token == o.token.token && token.type == o.token.type && token.separator == o.token.separator &&
           token.start == o.token.start && token.eot_count == o.token.eot_count && position == o.position &&
           console == o.console && terminated == o.terminated;
  }
};

Snapshot snap(Bench& b) {
  Snapshot s{b.st.conv.token, b.st.conv.position, b.console->all, b.st.host.control.text_terminated};
  // Clearing the console means the next snapshot sees only the output of its own call.
  b.console->all.clear();
  return s;
}

// At each step the reference tokenizer runs first, its result is captured, then the token and
// position are restored and the engine reads from the same state; both the token snapshot and the
// recognized statement must agree.
void run_agreement(uint32_t seed) {
  Generated g(seed);
  Bench b;
  generate_schema(g, b, 1 + g.pick(30));
  Text text;
  int pieces = g.pick(40);
  for (int i = 0; i < pieces; ++i) text += g.one(kPieces);
  b.text(text);
  reference::random_options(g, b.st.schema.edit_options());
  b.st.host.control.debug = g.chance(20);
  b.st.host.control.ddebug = b.st.host.control.debug && g.chance(30);
  random_variables(g, b);
  reference::Tokenizer ref(b.st);
  for (int step = 0; step < 60; ++step) {
    if (g.chance(15)) random_nest(g, b);
    if (g.chance(5)) reference::random_options(g, b.st.schema.edit_options());
    // A schema compiled mid-run appends, so the indexes must pick up statements added after
    // earlier reads.
    if (g.chance(3)) generate_schema(g, b, 1);  // a schema compiled mid-run appends
    if (g.chance(10)) random_variables(g, b);
    const bool no_sep = g.chance(10);
    const Text upto = g.chance(5) ? g.one(kPieces) : Text();
    const TokenRecord before = b.st.conv.token;
    const int32_t pos = b.st.conv.position;
    b.console->all.clear();
    ref.find_token(upto, no_sep);
    Snapshot want = snap(b);
    const int32_t want_statement = reference::recognize(b.st);
    // Only the token and position are restored; variables and the schema are not changed by a
    // token read, and snap has already emptied the console.
    b.st.conv.token = before;
    b.st.conv.position = pos;
    // The dialog's plain reader must read what the tokenizer reads, or leave
    // everything as it was for it.
    const bool plain = upto.empty() && !no_sep && g.chance(50) && read_plain_token(b.st);
    if (!plain) FindToken(b.st, upto, no_sep);
    Snapshot got = snap(b);
    ASSERT_TRUE(got == want) << "seed " << seed << " step " << step << " token `" << to_utf8(got.token.token) << "`/"
                             << to_utf8(got.token.type) << " want `" << to_utf8(want.token.token) << "`/"
                             << to_utf8(want.token.type) << " pos " << got.position << "/" << want.position;
    ASSERT_EQ(recognize_statement(b.st), want_statement) << "seed " << seed << " step " << step;
  }
}

TEST(TokenizerAgreementTest, IndexedTokenizerAndRecognitionMatchTheReference) {
  int cases = 300;
  // MORVANE_AGREEMENT_CASES overrides the 300 seeds; the loop stops at the first fatal failure so
  // that only one failing seed is reported.
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  for (int seed = 1; seed <= cases; ++seed) {
    run_agreement(static_cast<uint32_t>(seed));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace morvane
