/*
 * Tests EvaluateOperand and UnescapeText through tables of cases, each run with SCOPED_TRACE so a
 * failing entry names its operand. The fixture gives every test a fresh EngineState and seeds
 * variables that the operands reach through variable escapes. Tests that expect errors catch
 * EngineError and compare its number and, where given, its description. They also check that
 * operand_depth is back to 0 after every call, even a throwing one. The disk test instead resets
 * the thread's engine state and reads from a temporary file that it removes at the end.
 */
#include "engine/program/operands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "morvane/disk_variables.h"

namespace morvane {
namespace {

class OperandsTest : public ::testing::Test {
 protected:
  // The token is set to "tok" so that an empty variable name visibly reads it. y holds an
  // unevaluated escape, which shows that a value is not evaluated again while a double evaluation
  // turns it into 5. raw and shown are mirror texts for the encode and decode operators.
  void SetUp() override {
    InitVariables(st);
    st.conv.token.token = u"tok";
    SetVariable(st, u"x", u"5");
    SetVariable(st, u"y", u"\\$x ");
    SetVariable(st, u"ws", u" \t\r\n mid \t\r\n");
    SetVariable(st, u"br", u"\t\r\n \n");
    SetVariable(st, u"raw", Text(u"a\r\nb\rc\nd\\e") + char16_t{0});
    SetVariable(st, u"shown", u"a\\lb\\zc\\\\d\\qe\\r\\n");
    SetVariable(st, u"nul", Text(u"a") + char16_t{0} + u"b");
    SetVariable(st, u"q", u"a\"b<c>&lt;");
  }
  EngineState st;
};

// The operand is a raw char16_t pointer and converts to Text at the call. Cases that must hold a
// NUL keep it in the Text of the expected value.
struct Case {
  const char16_t* operand;
  Text expected;
};

TEST_F(OperandsTest, InlineEscapes) {
  const Case cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"ab\\sc", u"ab c"},
      {u"a\\\\b", u"a\\b"},
      {u"abc\\", u"abc"},          // a lone escape at the end is dropped
      {u"n=\\$x and", u"n=5and"},  // the blank ending the name is consumed
      {u"\\$x", u"5"},             // the name may run to the end
      {u"[\\$ ]", u"[tok]"},       // the empty name reads token
      {u"[\\$nosuch ]", u"[]"},    // an unknown variable reads empty
      {u"\\$y", u"\\$x "},         // a value is not evaluated again
      {u"a\\cb\\sc\\pd", u"a,b c.d"},
      {u"\\Txxdv rest", u"rest"},  // no disk variable open: empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operand));
    EXPECT_EQ(EvaluateOperand(st, c.operand), c.expected);
  }
}

// Syntax faults of the replace operator come back as text, after whatever preceded the operator,
// rather than being raised. Parameters such as B, E and M counts may themselves be variable
// escapes, for example a count of 5 read from x.
TEST_F(OperandsTest, Operators) {
  const Case cases[] = {
      // Replace.
      {u"\\Rab.X,aXbab", u"aXbX"},
      {u"\\R\\$x .Y,a5b5", u"aYbY"},  // the searchee is evaluated when it holds an escape
      {u"\\Ra.\\s,banana", u"b n n "},
      {u"\\Ra.,banana", u"bnn"},
      {u"pre\\Rab,abc", u"preIncorrect operator \\R syntax: \r\n\\Rab,abc"},
      {u"\\Rabc", u"Incorrect operator \\R syntax: \r\n\\Rabc"},
      {u"\\R.X,abc", u"Incorrect operator \\R syntax: \r\nEmpty searchee:\r\n\\R.X,abc"},
      // Compare and choose.
      {u"\\?a,a,yes,no", u"yes"},
      {u"\\?a,b,yes,no,!", u"no!"},
      {u"\\?\\$x,5,five,other", u"five"},
      {u"\\?A,a,yes,no", u"no"},
      {u"\\?a,a,yes,no,\\sand \\$x", u"yes and 5"},
      // Twice evaluated.
      {u"\\#\\$y", u"5"},
      {u"\\#\\$y,\\sok", u"5 ok"},
      // Length, encodings.
      {u"\\Sabc", u"3"},
      {u"\\S", u"0"},
      {u"\\S\\$x", u"1"},
      {u"\\D\\$raw", u"a\\lb\\rc\\nd\\\\e\\z"},
      {u"\\d\\$shown", Text(u"a\r\nb") + char16_t{0} + u"c\\de\r\n"},
      {u"\\h\\$q", u"a&#34;b&lt;c&gt;&amp;lt;"},
      {u"\\Z\\$nul", u"a\\zb"},
      // Trimming.
      {u"[\\f\\$ws", u"[\r\n mid \t\r\n"},
      {u"[\\F\\$ws", u"[mid \t\r\n"},
      {u"\\g\\$ws", u" \t\r\n mid \t\r\n"},
      {u"\\G\\$ws", u" \t\r\n mid"},
      {u"\\w\\$ws", u"\r\n mid \t\r\n"},
      {u"\\W\\$ws", u"mid"},
      {u"[\\W\\$br", u"["},
      // Substrings.
      {u"\\M2.3,abcdef", u"bcd"},
      {u"\\M4,abcdef", u"def"},
      {u"\\M9,abc", u""},
      {u"\\M2.0,abc", u""},
      {u"\\B2,abc", u"ab"},
      {u"\\B9,abc", u"abc"},
      {u"\\B0,abc", u""},
      {u"\\E2,abc", u"bc"},
      {u"\\E9,abc", u"abc"},
      {u"\\B2", u""},  // no comma: nothing
      {u"\\B\\$x,abcdefgh", u"abcde"},
      {u"\\E2,\\$y", u"x "},
      // Padding.
      {u"\\e3.0,7", u"0007"},
      {u"\\e2,x", u"  x"},
      {u"\\e0,x", u"x"},
      {u"\\e3", u"   "},  // no comma: all parameters, empty subject
      {u"\\e2.ab", u"abab"},
      {u"\\e2.\\s,x", u"  x"},
      // Case, reverse.
      {u"\\Labc DEF", u"abc def"},
      {u"\\UabC\\sd", u"ABC D"},
      {u"\\Habc", u"cba"},
      {u"\\H\xD83D\xDE00x", u"x\xD83D\xDE00"},  // a pair outside the BMP survives
      // Positions.
      {u"\\Pb,abcb", u"2"},
      {u"\\Ib,abcb", u"4"},
      {u"\\Pz,abc", u"0"},
      {u"\\P\\$x,12345", u"5"},
      // An operator ends the scan: what follows belongs to it.
      {u"x\\Uab\\sc", u"xAB C"},
      {u"a\\Sb\\\\c", u"a3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operand));
    EXPECT_EQ(EvaluateOperand(st, c.operand), c.expected);
  }
}

// The operand is a Text rather than a pointer because some cases are built by concatenation with a
// long tail.
struct ErrorCase {
  Text operand;
  int number;
  Text message;  // empty: only the number is checked
};

// The 300-character tail shows how messages clip the quoted operand. The comma error for the
// compare operator keeps 200 characters: the two-character operator plus 198 'z'. The error for
// the position operator keeps 100 characters of what follows it.
TEST_F(OperandsTest, RaisedErrors) {
  const Text long_tail(300, u'z');
  const ErrorCase cases[] = {
      {u"ab\\Q", kTextError, u"Unexpected character 'Q' after escape character \\"},
      {u"\\!a,b,c,d", kTextError, u"Unexpected character '!' after escape character \\"},
      {u"\\?a", kTextError, u"Incorrect operators \\? \\! syntax: missed first comma \r\n\\?a"},
      {u"x\\?a,b", kTextError, u"Incorrect operators \\? \\! syntax: missed second comma \r\n,b"},
      {u"\\?a,b,c", kTextError, u"Incorrect operators \\? \\! syntax: missed third comma \r\n,c"},
      {u"\\?" + long_tail, kTextError,
       u"Incorrect operators \\? \\! syntax: missed first comma \r\n\\?" + Text(198, u'z')},
      {u"\\P,abc", kTextError, u"No comma after \\P shortcut or parameter to search is empty: \r\n,abc"},
      {u"\\Iabc", kTextError, u"No comma after \\P shortcut or parameter to search is empty: \r\nabc"},
      {u"\\P" + long_tail, kTextError,
       u"No comma after \\P shortcut or parameter to search is empty: \r\n" + Text(100, u'z')},
      {u"\\Bx,abc", kErrTypeMismatch, u""},
      {u"\\B,abc", kErrTypeMismatch, u""},
      {u"\\M2.y,abc", kErrTypeMismatch, u""},
      {u"\\e-1,x", kErrInvalidCall, u""},
      {u"\\B-1,x", kErrInvalidCall, u""},
      {u"\\M0,abc", kErrInvalidCall, u""},
      {u"\\e2000000000.ab,x", kErrInvalidCall, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operand));
    try {
      EvaluateOperand(st, c.operand);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number);
      if (!c.message.empty()) {
        EXPECT_EQ(e.description(), c.message);
      }
    }
    // The depth counter must be restored on the error path as well. Otherwise the next evaluation
    // in the same state would start deeper and reach the nesting limit sooner.
    EXPECT_EQ(st.conv.vars.operand_depth, 0);
  }
}

// A failing parse of the substring parameters replaces step_text with a description of those
// parameters. That is why the step text is read after the throw.
TEST_F(OperandsTest, SubstringParametersNameTheStep) {
  st.conv.step_text = u"before";
  EXPECT_THROW(EvaluateOperand(st, u"\\Mx.2,abc"), EngineError);
  EXPECT_EQ(st.conv.step_text, u"parsing substrings parameters: x.2");
}

// Two routes past the nesting limit: a variable whose value evaluates itself twice over without
// end, and a literal prefix of 3000 double-evaluation operators. Both must raise the same text
// error and leave the depth at 0.
TEST_F(OperandsTest, EndlessNestingEndsInAnError) {
  SetVariable(st, u"r", u"\\#\\$r ");
  Text deep;
  for (int i = 0; i < 3000; ++i) deep += u"\\#";
  for (const Text& operand : {Text(u"\\#\\$r "), deep}) {
    try {
      EvaluateOperand(st, operand);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      EXPECT_EQ(e.description(), u"String operand nested deeper than 1000 levels.");
    }
    EXPECT_EQ(st.conv.vars.operand_depth, 0);
  }
}

// The escape and the variable mark come from the schema alphabet, so with '~' as escape a
// backslash is plain text. In the second operand "~~" gives one '~', then ~U uppercases the rest,
// where ~s is a blank: "A B". An empty escape switches escapes off, so the text passes unchanged.
TEST_F(OperandsTest, EscapeAndIndexFollowTheAlphabet) {
  st.schema.edit_alphabet().text_escape = u"~";
  st.schema.edit_alphabet().variable_mark = u"%";
  EXPECT_EQ(EvaluateOperand(st, u"a~sb\\s~%x c"), u"a b\\s5c");
  EXPECT_EQ(EvaluateOperand(st, u"~~~Ua~sb"), u"~A B");
  try {
    EvaluateOperand(st, u"~q");
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.description(), u"Unexpected character 'q' after escape character ~");
  }
  st.schema.edit_alphabet().text_escape = u"";
  EXPECT_EQ(EvaluateOperand(st, u"a~sb"), u"a~sb");
}

// The file holds the seven characters "abcdefg". Position 2 with length 3 reads "bcd", so
// positions count from 1. Position 8 is past the end and reads empty.
TEST(OperandsDisk, DiskVariablesAreReadByTheirFullNames) {
  // Disk variables work on the thread's engine state.
  EngineState& st = reset_thread_engine_state();
  InitVariables(st);
  st.host.disk = std::make_shared<Disk_variables>();
  auto path = std::filesystem::temp_directory_path() / "operands_test_disk.bin";
  {
    std::ofstream f(path, std::ios::binary);
    f << "abcdefg";
  }
  st.host.disk->OpenVariable(u"dv", u(path.string()), u"R");
  SetVariable(st, u"p", u"4");
  const Case cases[] = {
      {u"[\\Txxdv,2,3 ]", u"[bcd]"},
      {u"[\\T..dv,p,1 ]", u"[d]"},  // a position held in a schema variable
      {u"[\\Txxdv,8 ]", u"[]"},     // past the end
      {u"[\\Txxnosuch ]", u"[]"},   // no such disk variable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operand));
    EXPECT_EQ(EvaluateOperand(st, c.operand), c.expected);
  }
  // The disk variables are closed before the file is removed.
  st.host.disk->CloseAllVariables();
  st.host.disk.reset();
  std::filesystem::remove(path);
}

// Random and truncated operands end in a text or a reported error, never in a crash.
TEST_F(OperandsTest, RandomOperandsNeverCrash) {
  // The pieces mix valid operators with broken material: a lone escape, the unknown escape \Q,
  // CRLF, NUL, a negative number and an unpaired surrogate code unit.
  const Text pieces[] = {u"\\",
                         u"\\\\",
                         u"$",
                         u",",
                         u".",
                         u" ",
                         u"a",
                         u"x",
                         u"1",
                         u"12",
                         u"-3",
                         u"\\$x ",
                         u"\\$y",
                         u"\\R",
                         u"\\?",
                         u"\\#",
                         u"\\S",
                         u"\\D",
                         u"\\d",
                         u"\\f",
                         u"\\F",
                         u"\\g",
                         u"\\G",
                         u"\\w",
                         u"\\W",
                         u"\\B",
                         u"\\E",
                         u"\\M",
                         u"\\L",
                         u"\\U",
                         u"\\H",
                         u"\\e",
                         u"\\h",
                         u"\\Z",
                         u"\\P",
                         u"\\I",
                         u"\\T",
                         u"\\c",
                         u"\\s",
                         u"\\p",
                         u"\\Q",
                         u"\r\n",
                         Text(1, char16_t{0}),
                         u"\xDC80"};
  // A fixed seed makes every run produce the same 4000 operands, each of 0 to 12 pieces.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  int errors = 0, texts = 0;
  for (int round = 0; round < 4000; ++round) {
    Text operand;
    for (int n = length(random); n > 0; --n) operand += pieces[pick(random)];
    // Every prefix of the operand too: truncated operands.
    for (size_t cut : {operand.size(), operand.size() / 2}) {
      Text text = operand.substr(0, cut);
      SCOPED_TRACE(to_utf8(text));
      try {
        EvaluateOperand(st, text);
        ++texts;
      } catch (const EngineError&) {
        ++errors;
      }
      // Both the operand depth and the variable resolution depth must unwind after every
      // evaluation.
      ASSERT_EQ(st.conv.vars.operand_depth, 0);
      ASSERT_EQ(st.conv.vars.resolution_depth, 0);
    }
  }
  // Requiring both counts to be positive shows that the generator reaches both outcomes, so the
  // loop really tests something.
  EXPECT_GT(errors, 0);
  EXPECT_GT(texts, 0);
}

// The escape is passed explicitly here rather than taken from the alphabet. With '~' as escape,
// "\n" stays as it is. A trailing lone escape is dropped, and an empty escape returns the text
// unchanged.
TEST_F(OperandsTest, UnescapeText) {
  struct UCase {
    Text text;
    Text esc;
    Text expected;
  } cases[] = {
      {u"a\\\\b", u"\\", u"a\\b"},  {u"\\z", u"\\", Text(1, char16_t{0})},
      {u"a\\lb", u"\\", u"a\r\nb"}, {u"\\r\\n", u"\\", u"\r\n"},
      {u"a\\qb", u"\\", u"ab"},     {u"abc\\", u"\\", u"abc"},
      {u"~n~~", u"~", u"\n~"},      {u"\\n", u"~", u"\\n"},
      {u"plain", u"", u"plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    EXPECT_EQ(UnescapeText(st, c.text, c.esc), c.expected);
  }
}

}  // namespace
}  // namespace morvane
