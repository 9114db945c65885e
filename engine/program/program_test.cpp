/*
 * Runs program statements through proc_Program and the embedded programs through
 * RunEmbeddedProgram, then checks the variables, the queue mode, the kept error number and the
 * console output. Most tests are tables: each row gives an operation, a second operand and a kind,
 * and a loop runs the row and compares what it left. Randomized tests compare lists against a
 * reference membership rule written here, and compare an engine with quick_paths on against one
 * with it off. End-to-end cases give a qocomp engine a schema and then an input text. The
 * fixture's SetUp fills the shared EngineState, so tables that change variables call it again
 * before each row.
 */
#include "engine/program/program.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/program/variables.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

// A console that keeps what it is given.
class Console : public Dispatch {
 public:
  // Only the "writes" method is accepted. Any other method name returns false and adds nothing, so
  // text holds exactly what was written to the console.
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    text += argument;
    return true;
  }
  // Grows with every write. Tests clear it before a case when they need to see only that case's
  // output.
  Text text;
};

// Gives each test an EngineState with a fresh variable store, a few known values and a Console
// that records output.
class ProgramTest : public ::testing::Test {
 protected:
  // InitVariables comes before the SetVariable calls, so the values land in a fresh store. The
  // token "tok" is what an empty operand of kind "p" yields, as the row "=x" with "" shows. The
  // variables q = 7, qm = -7 and x25 = 2.5 are the starting points for the arithmetic rows.
  void SetUp() override {
    InitVariables(st);
    st.conv.nest.depth = 1;
    st.conv.token.token = u"tok";
    SetVariable(st, u"y", u"yv");
    SetVariable(st, u"q", u"7");
    SetVariable(st, u"qm", u"-7");
    SetVariable(st, u"x25", u"2.5");
    SetVariable(st, u"s", u"abc");
    SetVariable(st, u"word", u"word");
    console = std::make_shared<Console>();
    // Desktop mode plus the Console let the debug traces and the "hello" program be read back from
    // console->text.
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  EngineState st;
  std::shared_ptr<Console> console;
};

// Each int becomes one UTF-16 unit, so codes({1, 2}) is a two-unit text. The packing and unpacking
// rows use it to spell exact code values.
Text codes(std::initializer_list<int> list) {
  Text t;
  for (int c : list) t += static_cast<char16_t>(c);
  return t;
}

// One table row: the statement to run and the variable whose value it must leave.
struct Case {
  const char16_t* operation;
  Text operand2;
  const char16_t* kind;
  const char16_t* variable;  // the variable to look at afterwards
  Text expected;
};

TEST_F(ProgramTest, Assignments) {
  const Case cases[] = {
      // Operand 2 by kind.
      {u"=x", u"5", u"p", u"x", u"5"},
      {u"=x", u"y", u"p", u"x", u"yv"},
      {u"=x", u"", u"p", u"x", u"tok"},
      {u"=x", u"7abc", u"p", u"x", u"7abc"},  // a digit first: taken as written
      {u"=x", u"y", u"P", u"x", u"y"},
      {u"=x", u"y", u"V", u"x", u"y"},
      {u"=", u"5", u"p", u"token", u"5"},  // the empty target is token
      // Text operators.
      {u"&s", u"def", u"P", u"s", u"abcdef"},
      {u"@s", u"def", u"P", u"s", u"defabc"},
      {u"]r", u"abc", u"P", u"r", u"cba"},
      {u"&new", u"one", u"P", u"new", u"one"},
      {u"&out", u"more", u"P", u"out", u"more"},
      {u"&p_basic", u"more", u"P", u"p_basic", u""},  // read-only: ignored
      // Arithmetic.
      {u"+n", u"1", u"p", u"n", u"1"},  // an empty value counts as 0
      {u"/q", u"2", u"p", u"q", u"3.5"},
      {u"\\q", u"2", u"p", u"q", u"3"},
      {u"%qm", u"2", u"p", u"qm", u"-1"},
      {u"\\qm", u"2", u"p", u"qm", u"-3"},
      {u"+x25", u"0", u"p", u"x25", u"2"},  // halves round to even
      {u"/x25", u"1", u"p", u"x25", u"2.5"},
      {u"+q", u"2.5", u"p", u"q", u"9"},
      {u"+q", u"3.5", u"p", u"q", u"11"},
      {u"-q", u"10", u"p", u"q", u"-3"},
      {u"*q", u"3", u"p", u"q", u"21"},
      {u":q", u"3", u"p", u"q", u"3"},
      {u"|q", u"8", u"p", u"q", u"15"},
      {u"^q", u"5", u"p", u"q", u"2"},
      {u"!q", u"0", u"p", u"q", u"-1"},
      {u"+q", u"q", u"p", u"q", u"14"},  // operand 2 as a variable
      {u"+q", u"3", u"V", u"q", u"10"},
      {u"/q", u"4", u"p", u"q", u"1.75"},
      {u"+q", u"+3", u"p", u"q", u"10"},
      {u"+q", u"-0", u"p", u"q", u"7"},
      {u"+q", u"0005", u"p", u"q", u"12"},
      {u"+q", u" 5 ", u"P", u"q", u"12"},
      {u"+q", u"1234567890", u"p", u"q", u"1234567897"},
      {u"+q", u"1e3", u"p", u"q", u"1007"},
      {u"-q", u"", u"P", u"q", u"7"},  // an empty text operand counts as 0
      {u"+pos", u"2", u"p", u"pos", u"3"},
      // Unpacking.
      {u"#v", codes({1, 2}), u"P", u"v", u"258"},
      {u"[v", codes({1, 2}), u"P", u"v", u"513"},
      {u"#v", codes({65}), u"P", u"v", u"65"},
      {u"#v", codes({128, 0, 0, 1}), u"P", u"v", u"-1"},
      {u"[v", codes({1, 0, 0, 128}), u"P", u"v", u"-1"},
      {u"#v", codes({0, 0, 1, 0}), u"P", u"v", u"256"},
      {u"#v", codes({0xDC81}), u"P", u"v", u"129"},  // an escaped byte counts as the byte
      {u"#s", u"abc", u"P", u"s", u"abc"},           // three characters: unchanged
      // Packing.
      {u"1v", u"65", u"p", u"v", u"A"},
      {u"1v", u"0", u"p", u"v", codes({0})},
      {u"2v", u"-5", u"p", u"v", codes({0, 5})},  // the sign is lost
      {u"2v", u"258", u"p", u"v", codes({1, 2})},
      {u"6v", u"258", u"p", u"v", codes({2, 1})},
      {u"4v", u"-1", u"p", u"v", codes({128, 0, 0, 1})},
      {u"4v", u"65538", u"p", u"v", codes({0, 1, 0, 2})},
      {u"8v", u"-1", u"p", u"v", codes({1, 0, 0, 128})},
  };
  // Each row starts from the same state, because rows such as "+q" and "&s" change the shared
  // variables.
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operation) + " with " + to_utf8(c.operand2) + " kind " + to_utf8(c.kind));
    // SetUp runs again here. Without it, a change made by one row would carry into the next row's
    // starting value.
    SetUp();
    // Position 1 makes "+pos" with 2 give 3. The Errors test also relies on position staying 1.
    st.conv.position = 1;
    st.conv.result.clear();
    EXPECT_TRUE(proc_Program(st, c.operation, c.operand2, c.kind));
    EXPECT_EQ(GetVariable(st, c.variable), c.expected);
  }
}

// Packing with width 4 and unpacking with "#", then packing with 8 and unpacking with "[", must
// both give back n. The values cover byte and word boundaries and both signs. The Errors table
// shows that -2147483648 overflows "4", so it is not in this list.
TEST_F(ProgramTest, PackingRoundTrips) {
  for (int32_t n : {0, 1, 255, 256, 65535, 65536, -65536, 2147483647, -2147483647}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(proc_Program(st, u"4v", num(n), u"p"));
    ASSERT_TRUE(proc_Program(st, u"#w", u"v", u"p"));
    EXPECT_EQ(GetVariable(st, u"w"), num(n));
    ASSERT_TRUE(proc_Program(st, u"8v", num(n), u"p"));
    ASSERT_TRUE(proc_Program(st, u"[w", u"v", u"p"));
    EXPECT_EQ(GetVariable(st, u"w"), num(n));
  }
}

// A comparison row: mode is the queue mode the statement must leave, "1" or "2".
struct TestCase {
  const char16_t* operation;
  Text operand2;
  const char16_t* kind;
  const char16_t* mode;
};

// The rows trace as follows. For ">q" with 5, 7 > 5 gives "1", and with 7 it gives "2". For "?s",
// "abc" equals s but "ABC" does not, so "?" compares with case. With kind "p", the operand "y"
// becomes its value "yv". Then "?y" against the operand "yv" (kind "p") reads the empty variable
// yv and gives "2". Kind "P" keeps "yv" literal, so it matches and gives "1".
TEST_F(ProgramTest, TestsSetTheQueueMode) {
  const TestCase cases[] = {
      {u">q", u"5", u"p", u"1"},      {u">q", u"7", u"p", u"2"},   {u"<q", u"8", u"p", u"1"},
      {u"<q", u"7", u"p", u"2"},      {u"?s", u"abc", u"P", u"1"}, {u"?s", u"ABC", u"P", u"2"},
      {u"?nothing", u"", u"P", u"1"}, {u"?y", u"y", u"p", u"1"},  // operand 2 is the value of y
      {u"?y", u"yv", u"p", u"2"},                                 // ... and yv names an empty variable
      {u"?y", u"yv", u"P", u"1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operation) + " with " + to_utf8(c.operand2));
    // Cleared before each row, so a row that set no mode would show up as the empty text.
    st.conv.queue.mode.clear();
    EXPECT_TRUE(proc_Program(st, c.operation, c.operand2, c.kind));
    EXPECT_EQ(st.conv.queue.mode, c.mode);
  }
  // Comparisons only read their target, so q still holds its starting value after all the rows.
  EXPECT_EQ(GetVariable(st, u"q"), u"7");  // tests leave the target alone
  // Comparing with a name that was never set does not create a variable for it.
  EXPECT_EQ(VarIndexNotCreate(st, u"nothing"), 0);
}

// "~" adds an item as one line-feed-terminated line and skips an item already present. "{" tests
// membership with case and "}" without case. Mode "1" means the item is in the list and "2" means
// it is not.
TEST_F(ProgramTest, Lists) {
  EXPECT_TRUE(proc_Program(st, u"~L", u"item", u"P"));
  EXPECT_TRUE(proc_Program(st, u"~L", u"item", u"P"));
  EXPECT_EQ(GetVariable(st, u"L"), u"item\n");
  EXPECT_TRUE(proc_Program(st, u"{L", u"item", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"1");
  EXPECT_TRUE(proc_Program(st, u"}L", u"ITEM", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"1");
  EXPECT_TRUE(proc_Program(st, u"{L", u"ITEM", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"2");
  // Only a whole line counts as a match, so "ite" does not match the stored line "item".
  EXPECT_TRUE(proc_Program(st, u"{L", u"ite", u"P"));  // no partial matches
  EXPECT_EQ(st.conv.queue.mode, u"2");
  // An empty item is not found here, because no empty line has been added yet.
  EXPECT_TRUE(proc_Program(st, u"{L", u"", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"2");

  // Items holding a line feed or a "^" survive the encoding.
  const Text odd = u"a^b\nc";
  EXPECT_TRUE(proc_Program(st, u"~L", odd, u"P"));
  // The item is stored encoded: "^" becomes "^^" and a line feed becomes "^\", so the item stays
  // on one line.
  EXPECT_EQ(GetVariable(st, u"L"), u"item\na^^b^\\c\n");
  EXPECT_TRUE(proc_Program(st, u"{L", odd, u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"1");
  EXPECT_TRUE(proc_Program(st, u"~L", odd, u"P"));
  EXPECT_EQ(GetVariable(st, u"L"), u"item\na^^b^\\c\n");
  // "c" is only a piece of the encoded line "a^^b^\c", so the test gives "2".
  EXPECT_TRUE(proc_Program(st, u"{L", u"c", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"2");
  // The empty item is an item of its own.
  EXPECT_TRUE(proc_Program(st, u"~L", u"", u"P"));
  EXPECT_TRUE(proc_Program(st, u"{L", u"", u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"1");
  // A list on a predefined target goes through the write rules.
  st.conv.token.token = u"";
  EXPECT_TRUE(proc_Program(st, u"~token", u"z", u"P"));
  EXPECT_EQ(st.conv.token.token, u"z\n");
}

// An operation whose first character is not an operator is rejected. This includes a leading
// blank, "$", "x" and the digits 0, 3, 5, 7 and 9, while 1, 2, 4, 6 and 8 are operators. A
// rejected statement returns false and sets no mode.
TEST_F(ProgramTest, NotAStatement) {
  for (const char16_t* operation : {u"x=1", u"a", u"3x", u"0", u"5", u"7", u"9", u" =x", u"$x"}) {
    SCOPED_TRACE(to_utf8(operation));
    st.conv.queue.mode.clear();
    EXPECT_FALSE(proc_Program(st, operation, u"1", u"p"));
    EXPECT_EQ(st.conv.queue.mode, u"");
  }
  // The name count is the one SetUp leaves, so none of the rejected statements created a variable.
  EXPECT_EQ(static_cast<int32_t>(st.conv.vars.names.size()), 28 + 6);  // nothing created
  EXPECT_TRUE(proc_Program(st, u"", u"1", u"p"));
}

// A failing row. An empty message means only the error numbers are checked.
struct ErrorCase {
  const char16_t* operation;
  Text operand2;
  const char16_t* kind;
  Text message;
  int kept;  // the kept error number for failures of the statement, 0 for operand errors
};

// Every failure surfaces as an EngineError numbered kTextError. Operand errors leave the kept
// number at 0. Statement failures keep a number and start their report with the proc_Program
// header. Example overflows: 7 + 2147483647 is past the 32-bit maximum, and 7 * 1000000000 is too.
// Width 1 accepts only 0 to 255, so 256 and -1 fail as invalid calls.
TEST_F(ProgramTest, Errors) {
  // Supplies the "Location:" line that statement failure reports include.
  st.conv.step_text = u"the step";
  const ErrorCase cases[] = {
      {u"+q", u"word", u"p",
       u" In operation: \"+q\",\r\n Operand 2: word\r\n has value: word\r\n which is not a long or double"
       u" number.\r\nOperand 2 is a variable or numeric constant.\r\n",
       0},
      {u"/q", u"abc", u"P",
       u" In operation: \"/q\",\r\n Operand 2: abc\r\n has value: abc\r\n which is not a long or double"
       u" number.\r\nOperand 2 came from the (unescaped)string.\r\n",
       0},
      {u"4q", u"1x", u"p",
       u" In operation: \"4q\",\r\n Operand 2: 1x\r\n has value: 1x\r\n which is not a long or double"
       u" number.\r\nOperand 2 is a variable or numeric constant.\r\n",
       0},
      {u"!s", u"0", u"p",
       u" In operation: !s,\r\n Operand 1: s\r\n has value: abc\r\n which is not a long or double number.", 0},
      {u"/q", u"0", u"p",
       u"In \"proc_Program\"\r\nLocation: the step\r\nOperation=/\r\noperand 1 `q` oper2=`0\r\n\r\n\r\n",
       kErrDivisionByZero},
      {u"\\q", u"0", u"p",
       u"In \"proc_Program\"\r\nLocation: the step\r\nOperation=\\\r\noperand 1 `q` oper2=`0\r\n\r\n\r\n",
       kErrDivisionByZero},
      {u"%q", u"0", u"p", u"", kErrDivisionByZero},
      {u"+q", u"2147483647", u"p", u"", kErrOverflow},
      {u"*q", u"1000000000", u"p", u"", kErrOverflow},
      {u"+q", u"3e10", u"p", u"", kErrOverflow},
      {u"1q", u"256", u"p", u"", kErrInvalidCall},
      {u"1q", u"-1", u"p", u"", kErrInvalidCall},
      {u"2q", u"65536", u"p", u"", kErrInvalidCall},
      {u"4q", u"-2147483648", u"p", u"", kErrOverflow},
      {u"#q", codes({128, 0}), u"P", u"", kErrOverflow},
      {u"[q", codes({0, 128}), u"P", u"", kErrOverflow},
      {u"=pos", u"abc", u"P", u"", kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operation) + " with " + to_utf8(c.operand2));
    // Reset for each row, so the check below sees only this row's kept number.
    st.conv.kept_error_number = 0;
    try {
      proc_Program(st, c.operation, c.operand2, c.kind);
      // Reached only if the statement returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      if (!c.message.empty()) {
        EXPECT_EQ(e.description(), c.message);
      }
      if (c.kept == 0) {
        EXPECT_EQ(st.conv.kept_error_number, 0);
      } else {
        EXPECT_EQ(st.conv.kept_error_number, c.kept);
        EXPECT_EQ(e.description().rfind(u"In \"proc_Program\"\r\nLocation: the step\r\n", 0), 0u);
      }
    }
    // The target keeps its old value.
    EXPECT_EQ(GetVariable(st, u"q"), u"7");
    EXPECT_EQ(GetVariable(st, u"s"), u"abc");
    EXPECT_EQ(st.conv.position, 1);
  }
}

// With pdebug on, statements that store a value write "name=value" to the console. Multi-unit
// packing and unpacking, lists and comparisons write nothing. The rows share x and q, so the
// values build up row by row: x goes 5, 56, 456, ba, and q goes 8, then 4.
TEST_F(ProgramTest, ProgramDebugTracesAssignmentsOnly) {
  st.host.control.pdebug = true;
  struct TraceCase {
    const char16_t* operation;
    Text operand2;
    const char16_t* traced;  // nullptr: nothing is written
  } cases[] = {
      {u"=x", u"5", u"x=5"},  {u"&x", u"6", u"x=56"}, {u"@x", u"4", u"x=456"}, {u"]x", u"ab", u"x=ba"},
      {u"1x", u"66", u"x=B"}, {u"#x", u"A", u"x=65"}, {u"[x", u"A", u"x=65"},  {u"+q", u"1", u"q=8"},
      {u"/q", u"2", u"q=4"},  {u"!q", u"0", u"q=-1"}, {u"#x", u"AB", nullptr}, {u"[x", u"AB", nullptr},
      {u"2x", u"1", nullptr}, {u"4x", u"1", nullptr}, {u"6x", u"1", nullptr},  {u"8x", u"1", nullptr},
      {u"~L", u"i", nullptr}, {u"?q", u"1", nullptr}, {u"{L", u"i", nullptr},  {u">q", u"1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.operation) + " with " + to_utf8(c.operand2));
    console->text.clear();
    // The trace for "@x" with 4 is "x=456", which shows that "@" puts the operand in front.
    EXPECT_TRUE(proc_Program(st, c.operation, c.operand2, u"P"));
    if (c.traced) {
      EXPECT_NE(console->text.find(c.traced), Text::npos) << to_utf8(console->text);
    } else {
      EXPECT_EQ(console->text, u"");
    }
  }
  // With pdebug off again, the same kind of assignment writes nothing.
  st.host.control.pdebug = false;
  console->text.clear();
  EXPECT_TRUE(proc_Program(st, u"=x", u"9", u"P"));
  EXPECT_EQ(console->text, u"");
}

// Random statements end in a result or a reported error, never in a crash.
TEST_F(ProgramTest, RandomStatementsNeverCrash) {
  // The final "a" is not an operator, so some random statements are rejected rather than run.
  const char16_t ops[] = u"=?&{}#@[]~12468+-*^\\!/|%:><a";
  const Text targets[] = {u"", u"q", u"s", u"x$q", u"pos", u"p_round", u"@", u"in", u"L", u"new"};
  const Text operands[] = {u"",
                           u"0",
                           u"1",
                           u"-1",
                           u"2.5",
                           u"65536",
                           u"2147483647",
                           u"abc",
                           u"q",
                           u"s",
                           u"\x80",
                           u"\x01\x02",
                           codes({128, 0, 0, 1}),
                           u"a^b\nc",
                           u"1e300"};
  const Text kinds[] = {u"p", u"P", u"V"};
  std::mt19937 random(777);
  // Returns a uniform index from 0 to n - 1.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  int errors = 0, done = 0;
  for (int round = 0; round < 4000; ++round) {
    // Subtracting 1 from the array size leaves out the terminating null character of the literal.
    // Each operation is one operator character followed by one target name.
    Text operation = Text(1, ops[pick(std::size(ops) - 1)]) + targets[pick(std::size(targets))];
    const Text& operand = operands[pick(std::size(operands))];
    const Text& kind = kinds[pick(std::size(kinds))];
    SCOPED_TRACE(to_utf8(operation) + " " + to_utf8(operand));
    try {
      proc_Program(st, operation, operand, kind);
      ++done;
    } catch (const EngineError& e) {
      // A reported failure must be a text error. Any other EngineError number stops the test.
      ASSERT_EQ(e.number(), kTextError);
      ++errors;
    }
    // Repeated appends to "in" could make it grow without limit, so it is reset once it passes
    // 100000 units.
    if (GetVariable(st, u"in").size() > 100000) SetVariable(st, u"in", u"");
  }
  // Both outcomes must occur, so the tables above do reach both the success path and the error
  // path.
  EXPECT_GT(errors, 0);
  EXPECT_GT(done, 0);
}

// Whole schemas with program statements, compiled and run by an engine object.
TEST(ProgramEndToEnd, SchemasWithProgramStatements) {
  // One schema run: its name, the schema text, the input, the expected result text and a piece of
  // console output to look for.
  struct E2eCase {
    const char* name;
    const char16_t* schema;  // after the two backslashes
    const char16_t* input;
    const char16_t* result;
    const char16_t* console;  // must appear in the console output (may be empty)
  } cases[] = {
      {"unique words through a list and a membership test",
       u"-r\n  .w :..{seen.token :\"\" :.& :..~seen.token\n  .eot :.end\n", u"a b a c b", u"abc", u""},
      {"a sum of numbers", u"-r\n  .w :..+sum.token\n  .eot :\"sum=\" :\"$sum \" :.end\n", u"1 2 30", u"sum=33", u""},
      {"packing and unpacking",
       u"-r\n  .w :..4v.\"-1\" :..#w.v :\"$w \" :..2v.\"258\" :..[w.v :\"/$w \"\n  .eot :.end\n", u"z", u"-1/513", u""},
      {"an operator in a quoted text", u"-r\n  .w :\"\\Rab.X,aXbab\"\n  .eot :.end\n", u"z", u"aXbX", u""},
      {"a comparison chooses the next record", u"-r\n  .w :..=n.token :..>n.\"5\" :\"+\" :\"-\"\n  .eot :.end\n",
       u"3 7 5 9", u"-+-+", u""},
      {"a division by zero ends the text with the statement report",
       u"-r\n  .w :.& :..=q.\"7\" :../q.\"0\" :\"never\"\n  .eot :.end\n", u"a b", u"a",
       u"Operation=/\r\noperand 1 `q` oper2=`0"},
      {"a target that is no number", u"-r\n  .w :..=q.token :..+q.\"1\"\n  .eot :.end\n", u"abc", u"",
       u" Operand 1: q\r\n has value: abc\r\n which is not a long or double number."},
      {"program debugging traces assignments", u"|pdebug.Y\n-r\n  .w :..=x.\"5\"\n  .eot :.end\n", u"z", u"", u"x=5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine and console for each case, so no variables or output carry over between
    // schemas.
    qocomp engine;
    auto console = std::make_shared<FakeConsole>();
    engine.give_write_method(console, u"D");
    // The schema is given first and the input text second, each through Go.
    engine.Go(u"schema", Text(u"\\\\\n") + c.schema, u"N", u"N");
    engine.Go(u"stdin", c.input, u"N", u"N");
    EXPECT_EQ(engine.GetResultText(), c.result) << to_utf8(console->all);
    // An empty console string means the console output is not checked.
    if (*c.console) {
      EXPECT_NE(console->all.find(c.console), Text::npos) << to_utf8(console->all);
    }
  }
}

// The plain membership rule: the list with a line feed put in front holds a
// line feed followed by the encoded item (compared without case for "}").
bool plain_member(const Text& list, const Text& item, bool fold) {
  // Encodes the item with the same scheme the Lists test shows: "^" becomes "^^" and a line feed
  // becomes "^\".
  Text encoded;
  for (char16_t c : item) {
    if (c == u'^')
      encoded += u"^^";
    else if (c == u'\n')
      encoded += u"^\\";
    else
      encoded += c;
  }
  // Putting a line feed in front of the list gives the first line a leading line feed too. The
  // needle has a line feed on both sides, so only whole lines match. For example, "\nb\n" is not
  // found in "\nab\n".
  Text haystack = u"\n" + list, needle = u"\n" + encoded + u"\n";
  // For "}" both sides are upper-cased, so comparisons ignore case.
  if (fold) {
    haystack = upper(haystack);
    needle = upper(needle);
  }
  return haystack.find(needle) != Text::npos;
}

// Lists kept with their line sets agree with the plain rule whatever writes them.
TEST_F(ProgramTest, ListMembershipAgreesWithThePlainRule) {
  // The items include the two encoded characters, a lone line feed, the empty item and pairs that
  // differ only in case.
  const Text items[] = {u"a", u"A", u"b", u"ab", u"", u"^", u"x^y", u"a\nb", u"\n", u"\u00e9", u"\u00c9"};
  std::mt19937 random(99);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  for (int step = 0; step < 6000; ++step) {
    const Text& item = items[pick(std::size(items))];
    SCOPED_TRACE(step);
    // pick(10) chooses an action, weighted as follows. 0 clears the list, 1 appends raw text and
    // may leave a line unfinished, and 2 replaces the whole list. 3 writes through a stream, 4 to
    // 6 add an item with "~", and 7 to 9 check membership.
    switch (pick(10)) {
      case 0: SetVariable(st, u"L", u""); break;
      case 1: ASSERT_TRUE(proc_Program(st, u"&L", item, u"P")); break;  // may leave a line open
      case 2: ASSERT_TRUE(proc_Program(st, u"=L", u"a\nb\n", u"P")); break;
      case 3: {
        // Points the output streams at L only for this one write and clears them afterwards, so
        // later statements are not also streamed into L.
        st.conv.actions.streams = {VarIndexMayCreate(st, u"L")};
        AppendToStreams(st, item + u"\n");
        st.conv.actions.streams.clear();
        break;
      }
      case 4:
      case 5:
      case 6: ASSERT_TRUE(proc_Program(st, u"~L", item, u"P")); break;
      default: {
        bool fold = pick(2) == 1;
        const Text list = GetVariable(st, u"L");
        ASSERT_TRUE(proc_Program(st, fold ? u"}L" : u"{L", item, u"P"));
        // The mode must agree with the reference rule applied to the list as it stood before the
        // test.
        EXPECT_EQ(st.conv.queue.mode, plain_member(list, item, fold) ? u"1" : u"2")
            << to_utf8(list) << " / " << to_utf8(item);
        // A membership test must leave the list text unchanged.
        EXPECT_EQ(GetVariable(st, u"L"), list);
      }
    }
  }
}

// "hello" writes its argument after "hello " and ends the line with CR LF.
TEST_F(ProgramTest, EmbeddedPrograms) {
  st.host.control.debug = false;
  EXPECT_TRUE(RunEmbeddedProgram(st, u"hello", u"world"));
  EXPECT_EQ(console->text, u"hello world\r\n");
  EXPECT_FALSE(st.host.control.debug);
  st.host.control.debug = true;
  EXPECT_TRUE(RunEmbeddedProgram(st, u"hello", u""));
  // Even when debug was on before the run, it is off afterwards.
  EXPECT_FALSE(st.host.control.debug);  // stays off afterwards
  // An unknown program name raises an error numbered kEngineError whose text names the command.
  try {
    RunEmbeddedProgram(st, u"nope", u"x");
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kEngineError);
    EXPECT_EQ(e.description(), u"Command `nope` does not exist ...");
  }
}

// 20000 appends of "ab" must give 40000 units.
TEST_F(ProgramTest, AppendingBuildsLongTextsInPlace) {
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(proc_Program(st, u"&acc", u"ab", u"P"));
  EXPECT_EQ(GetVariable(st, u"acc").size(), 40000u);
  // The long value is "abab...", so comparing it with 40000 copies of "a" gives "2".
  EXPECT_TRUE(proc_Program(st, u"?acc", Text(40000, u'a'), u"P"));
  EXPECT_EQ(st.conv.queue.mode, u"2");
}

// The quick statements (counters, comparisons) and the name cache against the
// plain path: the same random statements on two engines, one of them with the
// quick paths off, leave the same results, modes, errors and variables.
TEST(ProgramQuickPaths, AgreeWithThePlainPathOnRandomStatements) {
  // Two engines run the same random statements, one with quick_paths off. For every step the test
  // records the return value or error text, the mode, each listed variable and the store size,
  // then compares the two records. The names include the empty-target case, predefined names,
  // names using the variable mark and names that do not exist yet.
  const std::vector<Text> names = {u"a",   u"b", u"cnt", u"words", u"x$a",  u"y",    u"token",
                                   u"pos", u"@", u"$a",  u"lines", u"new1", u"new2", u"ay"};
  // The values cover signs, leading zeros and blanks, fractions, exponents, non-numbers, and
  // numbers near the overflow edges. For example, 46341 squared is 2147488281, which is past the
  // 32-bit maximum.
  const std::vector<Text> values = {
      u"",    u"0",  u"1",   u"-1", u"+7",   u"999999999", u"-999999999", u"2147483647", u"1.5",    u" 3",
      u"abc", u"a",  u"-",   u"+",  u"12e2", u"-0",        u"1000000000", u"46341",      u"-46341", u"007",
      u"9",   u"99", u"199", u"5",  u"8",    u"0",         u"999999998",  u"+0",         u"00"};
  const char16_t ops[] = {u'+', u'-', u'*', u'>', u'<', u'=', u'&', u'/', u'%', u'!'};
  const Text index_chars[] = {u"$", u"", u"y", u"a"};
  std::mt19937 rng(20261212);
  // Every random choice for a step is made once, before the loop over the two engines, so both
  // engines get exactly the same inputs.
  auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    EngineState fast, plain;
    // The engine with quick paths off is the reference. The other engine must match it.
    plain.conv.vars.quick_paths = false;
    for (EngineState* e : {&fast, &plain}) {
      InitVariables(*e);
      e->conv.nest.depth = 1;
      e->schema.edit_alphabet().variable_mark = u"$";
      e->conv.token.token = u"5";
      SetVariable(*e, u"a", u"3");
      SetVariable(*e, u"b", u"b");
      SetVariable(*e, u"cnt", u"0");
      SetVariable(*e, u"words", u"-2");
    }
    for (int i = 0; i < 400; ++i) {
      Text operation(1, ops[pick(std::size(ops))]);
      // About one operation in eight has no name, which makes the target token.
      if (pick(8) != 0) operation += names[pick(names.size())];
      Text operand2 = pick(2) ? values[pick(values.size())] : names[pick(names.size())];
      Text kind = pick(4) ? u"p" : u"P";
      Text new_index = index_chars[pick(std::size(index_chars))];
      // Rare events are mixed in: a change of variable mark (1 in 20), a fresh store (1 in 150)
      // and a direct SetVariable (1 in 5). These let the test check that cached state is dropped.
      bool change_index = pick(20) == 0;
      bool reset = pick(150) == 0;
      bool set_value = pick(5) == 0;
      Text set_name = names[pick(names.size())];
      Text set_to = values[pick(values.size())];
      Text outcome[2];
      EngineState* engines[2] = {&fast, &plain};
      for (int k = 0; k < 2; ++k) {
        EngineState& e = *engines[k];
        if (change_index) e.schema.edit_alphabet().variable_mark = new_index;
        // The store is reset after any change of mark and before the direct write, in the same
        // order on both engines.
        if (reset) InitVariables(e);
        try {
          if (set_value) SetVariable(e, set_name, set_to);
          outcome[k] = proc_Program(e, operation, operand2, kind) ? u"true" : u"false";
        } catch (const EngineError& err) {
          outcome[k] = num(err.number()) + u":" + err.description();
        }
        outcome[k] += u"|" + e.conv.queue.mode;
        for (const Text& name : names) {
          try {
            // Reading a name can throw. The error text goes into the record instead, so the two
            // engines must also fail the same way.
            outcome[k] += u"|" + GetVariable(e, name);
          } catch (const EngineError& err) {
            outcome[k] += u"|error " + err.description();
          }
        }
        outcome[k] += u"|" + num(static_cast<long long>(e.conv.vars.names.size()));
      }
      SCOPED_TRACE(to_utf8(operation + u" " + operand2 + u" " + kind));
      // Comparing as UTF-8 text makes a mismatch readable in the failure message.
      ASSERT_EQ(to_utf8(outcome[0]), to_utf8(outcome[1]));
    }
  }
}

// Counters of the quick path on a long run give the values the arithmetic gives.
TEST_F(ProgramTest, CountersStayExact) {
  // Traced values: -3 plus 1000 ones gives 997, minus q (7) gives 990, times -2 gives -1980. Then
  // -1980 > -1981 and -1980 < -7, so both comparisons set "1".
  SetVariable(st, u"n", u"-3");
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(proc_Program(st, u"+n", u"1", u"p"));
  EXPECT_EQ(GetVariable(st, u"n"), u"997");
  ASSERT_TRUE(proc_Program(st, u"-n", u"q", u"p"));  // q holds 7
  EXPECT_EQ(GetVariable(st, u"n"), u"990");
  ASSERT_TRUE(proc_Program(st, u"*n", u"-2", u"p"));
  EXPECT_EQ(GetVariable(st, u"n"), u"-1980");
  ASSERT_TRUE(proc_Program(st, u">n", u"-1981", u"p"));
  EXPECT_EQ(st.conv.queue.mode, u"1");
  ASSERT_TRUE(proc_Program(st, u"<n", u"qm", u"p"));  // qm holds -7
  EXPECT_EQ(st.conv.queue.mode, u"1");
  SetVariable(st, u"n", u"99999");
  // 99999 + 9 = 100008, which carries through every digit and adds one more.
  ASSERT_TRUE(proc_Program(st, u"+n", u"9", u"p"));
  EXPECT_EQ(GetVariable(st, u"n"), u"100008");
  SetVariable(st, u"n", u"007");
  ASSERT_TRUE(proc_Program(st, u"+n", u"1", u"p"));
  EXPECT_EQ(GetVariable(st, u"n"), u"8");  // written back as a number
  SetVariable(st, u"n", u"999999999");
  // 999999999 + 1 = 1000000000, which crosses from nine digits to ten.
  ASSERT_TRUE(proc_Program(st, u"+n", u"1", u"p"));
  EXPECT_EQ(GetVariable(st, u"n"), u"1000000000");
  SetVariable(st, u"n", u"2147483647");
  // 2147483647 + 1 overflows, so the statement throws and n keeps its value.
  EXPECT_THROW(proc_Program(st, u"+n", u"1", u"p"), EngineError);
  EXPECT_EQ(GetVariable(st, u"n"), u"2147483647");
}

// Runs of statements on two engines, one with the quick paths off: after every
// step both engines report the same result, mode, kept error, trace and
// variables, and the variable looked at ends with the value expected. The runs
// go through the places where a value stops being a number written back
// (appends, copies, streams, a fresh store) and through the edges of the
// counter (carries, nine and ten digits, overflow).
TEST(ProgramQuickPaths, RunsOfStatementsAgreeWithThePlainPath) {
  // One step: a statement, or, when action is set, a direct change to the engine instead of a
  // statement.
  struct Step {
    const char16_t* operation;  // empty: the action below instead
    Text operand2;
    const char16_t* kind;
    void (*action)(EngineState&) = nullptr;
  };
  struct Run {
    const char* what;
    Text start;  // the value of n before the run
    std::vector<Step> steps;
    const char16_t* variable;
    Text expected;
  };
  // Streams n and appends a blank through AppendToStreams, which changes n without going through a
  // statement. In "stream ends the number", 6 becomes "6 ", and the next "+n" with 1 gives 7.
  auto stream_n = [](EngineState& e) {
    e.conv.actions.streams.push_back(VarIndexNotCreate(e, u"n"));
    AppendToStreams(e, u" ");
  };
  auto fresh_store = [](EngineState& e) {
    InitVariables(e);
    SetVariable(e, u"m", u"1");  // takes the slot n had, with as many writes as n had
    SetVariable(e, u"m", u"x");
  };
  // Makes "n" the variable mark, so the cached name n has to be looked up again.
  auto dollar_to_n = [](EngineState& e) { e.schema.edit_alphabet().variable_mark = u"n"; };
  auto trace_on = [](EngineState& e) { e.host.control.pdebug = true; };
  auto set_n = [](EngineState& e) { SetVariable(e, u"n", u"41"); };
  // Some traces. "carries": 98, 99, 100, 109. "product overflow": the product fails and n stays
  // 46341. "append of digits": 6 then "69" then 70. "predefined targets": "=@" with q sets @ to 7,
  // "&@" with @ gives 77, "=out" with n gives 5, and "&out" with @ gives 577. "a fresh store
  // forgets names": m is x after the reset, so q becomes "xx".
  const Run runs[] = {
      {"carries", u"98", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}, {u"+n", u"9", u"p"}}, u"n", u"109"},
      {"nine digits to ten",
       u"999999998",
       {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}},
       u"n",
       u"1000000001"},
      {"overflow", u"2147483646", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"2147483647"},
      {"overflow below", u"-2147483647", {{u"-n", u"1", u"p"}, {u"-n", u"1", u"p"}}, u"n", u"-2147483648"},
      {"product overflow", u"46341", {{u"*n", u"46341", u"p"}}, u"n", u"46341"},
      {"append ends the number", u"5", {{u"+n", u"1", u"p"}, {u"&n", u"x", u"P"}, {u"+n", u"1", u"p"}}, u"n", u"6x"},
      {"append of digits", u"5", {{u"+n", u"1", u"p"}, {u"&n", u"9", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"70"},
      {"copy ends the number",
       u"5",
       {{u"+n", u"1", u"p"}, {u"=n", u"-3", u"p"}, {u"+n", u"1", u"p"}, {u"+n", u"2", u"p"}, {u"+n", u"1", u"p"}},
       u"n",
       u"1"},
      {"copy of a text", u"5", {{u"+n", u"1", u"p"}, {u"=n", u"y", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"yv"},
      {"stream ends the number",
       u"5",
       {{u"+n", u"1", u"p"}, {nullptr, u"", nullptr, +stream_n}, {u"+n", u"1", u"p"}},
       u"n",
       u"7"},
      {"set ends the number",
       u"5",
       {{u"+n", u"1", u"p"}, {nullptr, u"", nullptr, +set_n}, {u"+n", u"1", u"p"}},
       u"n",
       u"42"},
      {"fresh store",
       u"5",
       {{u"+n", u"1", u"p"}, {nullptr, u"", nullptr, +fresh_store}, {u"+m", u"1", u"p"}, {u"+n", u"1", u"p"}},
       u"m",
       u"x"},
      {"index character",
       u"5",
       {{u"+n", u"1", u"p"}, {nullptr, u"", nullptr, +dollar_to_n}, {u"+n", u"1", u"p"}, {u"+q", u"1", u"p"}},
       u"q",
       u"8"},
      {"traced",
       u"5",
       {{u"+n", u"1", u"p"},
        {nullptr, u"", nullptr, +trace_on},
        {u"+n", u"1", u"p"},
        {u"=n", u"y", u"p"},
        {u"&n", u"y", u"p"}},
       u"n",
       u"yvyv"},
      {"empty", u"", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"2"},
      {"minus zero", u"-0", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"2"},
      {"plus sign", u"+7", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"9"},
      {"leading zeros", u"007", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"9"},
      {"zero", u"0", {{u"+n", u"0", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"1"},
      {"blank before", u" 5", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"7"},
      {"blank after", u"5 ", {{u"+n", u"1", u"p"}}, u"n", u"6"},
      {"exponent", u"1e3", {{u"+n", u"1", u"p"}, {u"+n", u"1", u"p"}}, u"n", u"1002"},
      {"fraction", u"2.5", {{u"+n", u"1", u"p"}}, u"n", u"3"},
      {"no number", u"abc", {{u"+n", u"1", u"p"}}, u"n", u"abc"},
      {"ten digits", u"1234567890", {{u"+n", u"1", u"p"}, {u"-n", u"1", u"p"}}, u"n", u"1234567890"},
      {"operands",
       u"10",
       {{u"+n", u"q", u"p"},
        {u"-n", u"qm", u"p"},
        {u"+n", u"", u"p"},
        {u"+n", u"missing", u"p"},
        {u"*n", u"-2", u"p"},
        {u"+n", u"+3", u"p"},
        {u"+n", u"-0", u"p"},
        {u"+n", u"12", u"P"},
        {u"+n", u"#", u"p"},
        {u"-n", u"n", u"p"},
        {u"+n", u"1", u"P"}},
       u"n",
       u"1"},
      {"operands that are no numbers",
       u"10",
       {{u"+n", u"y", u"p"}, {u"+n", u"type", u"p"}, {u"+n", u"1x", u"p"}, {u"+n", u"x", u"P"}, {u"+n", u"1", u"V"}},
       u"n",
       u"11"},
      {"comparisons",
       u"5",
       {{u">n", u"4", u"p"},
        {u"<n", u"4", u"p"},
        {u">n", u"q", u"p"},
        {u"<n", u"qm", u"p"},
        {u">n", u"", u"p"},
        {u"<n", u"y", u"p"}},
       u"n",
       u"5"},
      {"copies",
       u"5",
       {{u"=n", u"y", u"p"},
        {u"=n", u"", u"p"},
        {u"=n", u"12", u"p"},
        {u"=n", u"y", u"P"},
        {u"=n", u"pos", u"p"},
        {u"=n", u"@", u"p"},
        {u"=n", u"n", u"p"},
        {u"=n", u"missing", u"p"}},
       u"n",
       u""},
      {"appends",
       u"5",
       {{u"&n", u"y", u"p"},
        {u"&n", u"", u"p"},
        {u"&n", u"12", u"p"},
        {u"&n", u"y", u"P"},
        {u"&n", u"n", u"p"},
        {u"&n", u"in", u"p"},
        {u"&n", u"#", u"p"}},
       u"n",
       u"5yvtok12y5yvtok12yin text1"},
      {"predefined targets",
       u"5",
       {{u"=token", u"y", u"p"},
        {u"&token", u"token", u"p"},
        {u"=@", u"q", u"p"},
        {u"&@", u"@", u"p"},
        {u"=out", u"n", u"p"},
        {u"&out", u"@", u"p"},
        {u"=pos", u"y", u"p"},
        {u"=in", u"y", u"p"},
        {u"&p_basic", u"y", u"p"},
        {u"+token", u"1", u"p"},
        {u"=type", u"in", u"p"}},
       u"out",
       u"577"},
      {"operands that come to exist",
       u"5",
       {{u"=n", u"later", u"p"},
        {u"&n", u"later", u"p"},
        {u"+q", u"later", u"p"},
        {u"=later", u"y", u"p"},
        {u"=n", u"later", u"p"},
        {u"&n", u"later", u"p"},
        {u"+q", u"later", u"p"},
        {u"=later2", u"q", u"p"},
        {u"+q", u"later", u"p"},
        {u"=later", u"8", u"p"},
        {u"+q", u"later", u"p"},
        {u"=n", u"later2", u"p"}},
       u"n",
       u"7"},
      {"a fresh store forgets names",
       u"5",
       {{u"=n", u"m", u"p"},
        {nullptr, u"", nullptr, +fresh_store},
        {u"=q", u"m", u"p"},
        {u"=n", u"m", u"p"},
        {u"&q", u"m", u"p"}},
       u"q",
       u"xx"},
      {"tests of a variable that does not exist",
       u"5",
       {{u">none", u"-1", u"p"},
        {u"<none", u"-1", u"p"},
        {u">none", u"0", u"p"},
        {u"<none", u"q", u"p"},
        {u">none", u"y", u"p"},
        {u"<none", u"", u"P"},
        {u"+none", u"1", u"p"},
        {u">none", u"0", u"p"}},
       u"none",
       u"1"},
      {"new variables",
       u"5",
       {{u"+new1", u"1", u"p"}, {u"=new2", u"n", u"p"}, {u"&new3", u"q", u"p"}, {u"+new1", u"1", u"p"}},
       u"new1",
       u"2"},
  };
  // Every one of these names is read after each step and added to the record.
  const std::vector<Text> names = {u"n",   u"m",  u"q",   u"y",    u"token", u"type", u"@",
                                   u"out", u"in", u"pos", u"new1", u"new2",  u"new3", u"none"};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    EngineState fast, plain;
    plain.conv.vars.quick_paths = false;
    // Each engine gets its own console, so the trace output is compared as well.
    std::shared_ptr<Console> consoles[2] = {std::make_shared<Console>(), std::make_shared<Console>()};
    EngineState* engines[2] = {&fast, &plain};
    for (int k = 0; k < 2; ++k) {
      EngineState& e = *engines[k];
      InitVariables(e);
      e.conv.nest.depth = 1;
      e.schema.edit_alphabet().variable_mark = u"$";
      e.conv.token.token = u"tok";
      e.conv.current_text = u"in text";
      e.conv.position = 1;
      e.host.output.desktop_mode = true;
      e.host.output.console = consoles[k];
      SetVariable(e, u"n", run.start);
      SetVariable(e, u"q", u"7");
      SetVariable(e, u"qm", u"-7");
      SetVariable(e, u"y", u"yv");
    }
    for (size_t i = 0; i < run.steps.size(); ++i) {
      const Step& step = run.steps[i];
      SCOPED_TRACE(i);
      Text outcome[2];
      for (int k = 0; k < 2; ++k) {
        EngineState& e = *engines[k];
        // Mode and kept error are cleared before every step, so the record shows only what this
        // step set.
        e.conv.queue.mode.clear();
        e.conv.kept_error_number = 0;
        try {
          if (step.action)
            step.action(e);
          else
            outcome[k] = proc_Program(e, step.operation, step.operand2, step.kind) ? u"true" : u"false";
        } catch (const EngineError& err) {
          outcome[k] = num(err.number()) + u":" + err.description();
        }
        // Console text is not cleared between steps, so it holds everything traced so far.
        outcome[k] += u"|" + e.conv.queue.mode + u"|" + num(e.conv.kept_error_number) + u"|" + consoles[k]->text;
        for (const Text& name : names) outcome[k] += u"|" + GetVariable(e, name);
        outcome[k] += u"|" + num(static_cast<long long>(e.conv.vars.names.size()));
      }
      // Any difference between the two engines stops the run at this step.
      ASSERT_EQ(to_utf8(outcome[0]), to_utf8(outcome[1]));
    }
    // Only the fast engine is checked, because every step already matched it against the plain
    // one.
    EXPECT_EQ(to_utf8(GetVariable(fast, run.variable)), to_utf8(run.expected));
  }
}

}  // namespace
}  // namespace morvane
