// Tests of the convert-time actions: output and indentation, the queue and run
// actions, the reading actions and number conversions, and their failures.
#include "engine/runtime/actions.h"

#include <gtest/gtest.h>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/program/variables.h"

namespace morvane {
namespace {

// Each test gets a fresh EngineState in desktop mode whose console is a fake that keeps everything
// written in `all`, with the result not echoed and a nest one slot deep holding the root state.
struct ActionFixture {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  ActionFixture() {
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
    st.schema.edit_options().output_text_to_console = false;
    // Nest slots are used from 1 up to depth, so slot 1 is the only one in use here.
    st.conv.nest.depth = 1;
    st.conv.nest.slots[1] = kStateRoot;
  }
};

// Builds a ":" record with part1 the operand, part2 the action code and qual1 the operand's kind:
// "p" by default, "P" where a test wants a quoted text.
ActionRecord action(const Text& x, const Text& code, const Text& qual1 = u"p") {
  ActionRecord r;
  r.op = u":";
  r.part1 = x;
  r.part2 = code;
  r.qual1 = qual1;
  return r;
}

Text chars(std::initializer_list<char16_t> codes) { return Text(codes); }

// An empty "p" operand of "&" emits the current token, but an empty "P" operand emits nothing, so
// the result is "word" then "" then "!".
TEST(ActionsTest, EmptyPlainOperandEmitsTheToken) {
  ActionFixture f;
  f.st.conv.token.token = u"word";
  run_action(f.st, action(u"", u"&"));
  run_action(f.st, action(u"", u"&", u"P"));  // an empty quoted text stays empty
  run_action(f.st, action(u"!", u"&"));
  EXPECT_EQ(f.st.conv.result, u"word!");
}

// Slots 2 and 4 hold the indent state and slot 3 another one, so "i" builds CRLF and two indent
// constants, which are the six spaces expected below.
TEST(ActionsTest, IndentPrefixGoesBeforeTheNextOutputOnly) {
  ActionFixture f;
  f.st.conv.nest.depth = 4;
  f.st.conv.nest.slots[2] = kStateIndent;
  f.st.conv.nest.slots[3] = 9;
  f.st.conv.nest.slots[4] = kStateIndent;
  // "i" only sets the pending prefix; nothing reaches the result yet.
  run_action(f.st, action(u"", u"i"));
  EXPECT_EQ(f.st.conv.result, u"");
  run_action(f.st, action(u"a", u"&"));
  // The first emit used up the prefix, so "b" follows "a" with nothing between.
  run_action(f.st, action(u"b", u"&"));
  EXPECT_EQ(f.st.conv.result, u"\r\n      ab");

  // With make_indent_at_each_state on, all four slots add an indent, so the "-" constant gives
  // CRLF and four dashes; unlike "i", "I" writes this out at once and its operand never appears.
  f.st.schema.edit_options().make_indent_at_each_state = true;
  f.st.schema.set_indent(u"-");
  run_action(f.st, action(u"ignored", u"I"));
  EXPECT_EQ(f.st.conv.result, u"\r\n      ab\r\n----");
}

// "~" writes its operand to the console only, and the pending prefix from "i" is gone afterwards,
// so "x" lands alone in the result.
TEST(ActionsTest, ConsoleWriteDropsThePrefixAndLeavesTheResult) {
  ActionFixture f;
  f.st.schema.edit_options().output_text_to_console = false;
  run_action(f.st, action(u"", u"i"));
  run_action(f.st, action(u"hello", u"~"));
  run_action(f.st, action(u"x", u"&"));
  EXPECT_EQ(f.console->all, u"hello");
  EXPECT_EQ(f.st.conv.result, u"x");
}

// With output_text_to_console on, each append to the result also goes to the console; with debug
// on the echo sits between line breaks, so "b" shows as "\r\nb\r\n".
TEST(ActionsTest, ResultIsEchoedToTheConsoleWhenAsked) {
  ActionFixture f;
  f.st.schema.edit_options().output_text_to_console = true;
  run_action(f.st, action(u"a", u"&"));
  EXPECT_EQ(f.console->all, u"a");
  f.st.host.control.debug = true;
  append_result(f.st, u"b");
  EXPECT_EQ(f.console->all, u"a\r\nb\r\n");
  EXPECT_EQ(f.st.conv.result, u"ab");
}

// U and L change the token's case, T trims blanks at both ends and = sets it; none of them writes
// to the result.
TEST(ActionsTest, CaseAndTrimGoToTheTokenOrAVariable) {
  struct Case {
    Text code;
    Text operand;
    Text token_after;
  };
  const Case cases[] = {
      {u"U", u"MiXed", u"MIXED"},
      {u"L", u"MiXed", u"mixed"},
      {u"T", u"  two words  ", u"two words"},
      {u"=", u"set", u"set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.code));
    ActionFixture f;
    f.st.conv.token.token = u"old";
    run_action(f.st, action(c.operand, c.code, u"P"));
    EXPECT_EQ(f.st.conv.token.token, c.token_after);
    EXPECT_EQ(f.st.conv.result, u"");
  }
}

// With part3 and part4 given, "=" stores part1 with each "-" replaced by "+", so "a-b-c" becomes
// "a+b+c".
TEST(ActionsTest, AssignmentReplacesPart3ByPart4) {
  ActionFixture f;
  ActionRecord r = action(u"a-b-c", u"=", u"P");
  r.part3 = u"-";
  r.part4 = u"+";
  run_action(f.st, r);
  EXPECT_EQ(f.st.conv.token.token, u"a+b+c");
}

// "0" sets the queue count back to 0 and clears its mode; "end" ends the text without stopping the
// projects, and "stop" then sets projects_stopped.
TEST(ActionsTest, RunFlagsAndQueueActions) {
  ActionFixture f;
  f.st.conv.queue.slots.resize(4);
  f.st.conv.queue.count = 3;
  f.st.conv.queue.mode = u"1";
  run_action(f.st, action(u"", u"0"));
  EXPECT_EQ(f.st.conv.queue.count, 0);
  EXPECT_EQ(f.st.conv.queue.mode, u"");

  run_action(f.st, action(u"", u"end"));
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_FALSE(f.st.host.control.projects_stopped);
  run_action(f.st, action(u"", u"stop"));
  EXPECT_TRUE(f.st.host.control.projects_stopped);
}

// "n" and "compile_project" write nothing to the result or the console and do not end the text.
TEST(ActionsTest, NothingActions) {
  ActionFixture f;
  run_action(f.st, action(u"x", u"n"));
  run_action(f.st, action(u"x", u"compile_project"));
  EXPECT_EQ(f.st.conv.result, u"");
  EXPECT_EQ(f.console->all, u"");
  EXPECT_FALSE(f.st.host.control.text_terminated);
}

// "<" sets the 1-based position back to the token's start, here from 8 to 5.
TEST(ActionsTest, PushBackReturnsToTheTokenStart) {
  ActionFixture f;
  f.st.conv.current_text = u"abc def";
  f.st.conv.position = 8;
  f.st.conv.token.start = 5;
  run_action(f.st, action(u"", u"<"));
  EXPECT_EQ(f.st.conv.position, 5);
}

// Each case reads from position 1, or from the position in x, and leaves the position just past
// what it read: "str3" from 2 in "abcdef" takes "bcd" and ends at 5.
TEST(ActionsTest, ReadingActions) {
  struct Case {
    const char* name;
    Text text;
    Text x;  // position operand
    Text code;
    Text token;
    int32_t position_after;
  };
  const Case cases[] = {
      {"char", u"abc", u"", u"char", u"a", 2},
      {"char at the last character", u"abc", u"3", u"char", u"c", 4},
      {"byte", u"A", u"", u"byte", u"65", 2},
      {"byte of an escaped byte", chars({0xDC9F}), u"", u"byte", u"159", 2},
      {"2chars", u"xyz", u"2", u"2chars", u"yz", 4},
      {"word", chars({1, 2}), u"", u"word", u"258", 3},
      {"bword", chars({1, 2}), u"", u"bword", u"513", 3},
      {"word unsigned", chars({0xDCFF, 0xDCFF}), u"", u"word", u"65535", 3},
      {"lword negative", chars({128, 0, 0, 5}), u"", u"lword", u"-5", 5},
      {"blword negative", chars({5, 0, 0, 128}), u"", u"blword", u"-5", 5},
      {"lword positive", chars({0, 1, 0, 0}), u"", u"lword", u"65536", 5},
      {"str3", u"abcdef", u"2", u"str3", u"bcd", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionFixture f;
    f.st.conv.current_text = c.text;
    f.st.conv.position = 1;
    run_action(f.st, action(c.x, c.code));
    EXPECT_EQ(f.st.conv.token.token, c.token);
    EXPECT_EQ(f.st.conv.position, c.position_after);
  }
}

// Every case must throw an EngineError on the text "abc" with token "zz": position 4 is past the
// end, "word" at 3 has one character left, and counts of 0 or "x" are refused.
TEST(ActionsTest, ReadingFailures) {
  struct Case {
    const char* name;
    Text x;
    Text code;
    int number;
    Text message;
  };
  const Case cases[] = {
      {"beyond the end", u"4", u"char", kTextError,
       u"Action takes bytes from position beyond text end.\r\nPosition is 4"},
      {"word past the end", u"3", u"word", kTextError,
       u"Action takes bytes from position beyond text end.\r\nPosition is 3"},
      {"zero count", u"", u"str0", kTextError, u"incorrect number of characters 0"},
      {"not a count", u"", u"strx", kTextError, u"incorrect number of characters x"},
      {"position not a number", u"abc", u"char", kTextError,
       u"Original exc. 13 Type mismatch\r\nin Tolvo's byte operations."},
      {"empty terminator", u"", u"upto", kTextError,
       u"Original exc. 5 Empty \"UpTo\" character or string.\r\nin Tolvo's byte operations."},
      {"unknown source form", u"", u"%xd", kEngineError, u""},
      {"not a number to convert", u"", u"%dd", kTextError,
       u"Original exc. 13 Type mismatch\r\nin Tolvo's byte operations."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionFixture f;
    f.st.conv.current_text = u"abc";
    f.st.conv.token.token = u"zz";
    try {
      run_action(f.st, action(c.x, c.code));
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number);
      // An empty expected message means only the error number is compared.
      if (!c.message.empty()) {
        EXPECT_EQ(e.description(), c.message);
      }
    }
  }
}

// Failed targets do not throw: "%dh", "%do" and "%dx" store a message in the token instead of a
// number.
TEST(ActionsTest, NumberConversions) {
  struct Case {
    Text code;
    Text token;
    Text stored;
  };
  const Case cases[] = {
      {u"%cd", u"A", u"65"},
      {u"%dc", u"66", u"B"},
      {u"%dc", u"-66", u"B"},
      {u"%dh", u"66", u"conversion to hexadecimal is not done"},
      {u"%do", u"66", u"conversion to octal is not done"},
      {u"%dx", u"66", u"this conversion is not done"},
      {u"%hd", u"1F", u"31"},
      {u"%hd", u"&H10", u"16"},
      {u"%od", u"17", u"15"},
      {u"%dd", u" 42 ", u"42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.code + u" " + c.token));
    ActionFixture f;
    f.st.conv.token.token = c.token;
    run_action(f.st, action(u"", c.code));
    EXPECT_EQ(f.st.conv.token.token, c.stored);
  }
}

// An unknown code is not thrown: it is reported on the console and ends the text.
TEST(ActionsTest, UnknownActionIsReported) {
  ActionFixture f;
  run_action(f.st, action(u"", u"frobnicate"));
  EXPECT_NE(f.console->all.find(u"Unknown action type: 'frobnicate'"), Text::npos);
  EXPECT_TRUE(f.st.host.control.text_terminated);
}

// part3 names the stream's variable; an empty name closes every stream in "-" and opens nothing in
// "+".
ActionRecord stream_action(const Text& code, const Text& name) {
  ActionRecord r = action(u"", code);
  r.part3 = name;
  return r;
}

// "+" opens a stream keeping the variable's value and "*" one that starts empty; while one is open
// "&" writes only to the open streams, and "&&" writes to the result as well, so "b" reaches all
// three.
TEST(ActionsTest, Streams) {
  ActionFixture f;
  InitVariables(f.st);
  f.st.conv.token.token = u"t";
  SetVariable(f.st, u"s", u"old ");
  run_action(f.st, stream_action(u"+", u"s"));  // open, keeping the value
  run_action(f.st, stream_action(u"+", u"s"));  // already open: nothing
  run_action(f.st, stream_action(u"*", u"e"));  // open and empty
  run_action(f.st, action(u"a", u"&"));
  run_action(f.st, action(u"b", u"&&"));
  EXPECT_EQ(f.st.conv.result, u"b");
  EXPECT_EQ(GetVariable(f.st, u"s"), u"old ab");
  EXPECT_EQ(GetVariable(f.st, u"e"), u"ab");
  // After "s" is closed only "e" still receives, so "c" goes to "e" alone.
  run_action(f.st, stream_action(u"-", u"s"));
  run_action(f.st, action(u"c", u"&"));
  EXPECT_EQ(GetVariable(f.st, u"s"), u"old ab");
  EXPECT_EQ(GetVariable(f.st, u"e"), u"abc");
  run_action(f.st, stream_action(u"-", u""));  // close all
  run_action(f.st, action(u"d", u"&"));
  EXPECT_EQ(f.st.conv.result, u"bd");
  EXPECT_TRUE(f.st.conv.actions.streams.empty());

  run_action(f.st, stream_action(u"+", u""));  // no name: nothing
  EXPECT_TRUE(f.st.conv.actions.streams.empty());
  run_action(f.st, stream_action(u"+", u"token"));  // a predefined variable receives nothing
  run_action(f.st, action(u"x", u"&"));
  EXPECT_EQ(f.st.conv.result, u"bd");
  EXPECT_EQ(f.st.conv.token.token, u"t");
}

// Opening a stream on "@" throws kTextError and leaves no stream open.
TEST(ActionsTest, StreamOnTheLevelValueIsRefused) {
  ActionFixture f;
  InitVariables(f.st);
  try {
    run_action(f.st, stream_action(u"+", u"@"));
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kTextError);
  }
  EXPECT_TRUE(f.st.conv.actions.streams.empty());
}

// With debug on, opening a stream, closing one and closing all each trace a line to the console.
TEST(ActionsTest, StreamTraces) {
  ActionFixture f;
  InitVariables(f.st);
  f.st.host.control.debug = true;
  run_action(f.st, stream_action(u"+", u"log"));
  run_action(f.st, stream_action(u"-", u"log"));
  run_action(f.st, stream_action(u"-", u""));
  EXPECT_NE(f.console->all.find(u"opening stream log"), Text::npos);
  EXPECT_NE(f.console->all.find(u"stream log closed;"), Text::npos);
  EXPECT_NE(f.console->all.find(u"all streams have been closed;"), Text::npos);
}

// U+DC80..U+DCFF map to the bytes 128..255; any other code, ASCII or not, comes back unchanged.
TEST(ActionsTest, ReadingCodeOfEscapedBytes) {
  EXPECT_EQ(reading_code(u'A'), 65);
  EXPECT_EQ(reading_code(static_cast<char16_t>(0xDC80)), 128);
  EXPECT_EQ(reading_code(static_cast<char16_t>(0xDCFF)), 255);
  EXPECT_EQ(reading_code(static_cast<char16_t>(0x4E2D)), 0x4E2D);
}

}  // namespace
}  // namespace morvane
