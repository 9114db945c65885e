// Tests of the exception reports, message boxes and passing errors on.
#include "engine/diagnostics/reports.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

// A fresh engine bound to a fake desktop console, with a recording message box.
struct Fixture {
  qocomp engine;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  std::vector<Text> boxes;
  EngineState& st;
  // Members are built in declaration order, so `engine` has already (re)initialised the thread's
  // engine state when `st` binds to it. The console lists are cleared after binding so that a test
  // sees only its own writes. The hook appends each box text to `boxes`.
  Fixture() : st(thread_engine_state()) {
    engine.give_write_method(console, u"D");
    console->calls.clear();
    console->all.clear();
    set_message_box_hook([this](const std::u16string& t) { boxes.push_back(t); });
  }
  // The message-box hook belongs to the thread and captures `this`. It is removed here so that a
  // later fixture on the same thread never pushes into a destroyed vector.
  ~Fixture() { set_message_box_hook(nullptr); }
};

// Worked cases, where start = max(1, pos-150). Position 6 in "abcde": 5 characters is not less
// than 6-1, so the fragment is characters 1..5 with nothing after. Position 10: 5 < 10-1, so it is
// far beyond the end. Position 2: "ab" comes before the marker and substr(2,150) gives "cde" after
// it.
TEST(ReportsTest, PositionFragmentCases) {
  struct Case {
    int32_t position;
    const char16_t* text;
    const char16_t* want;  // the position part of the report
  } cases[] = {
      {6, u"abcde",
       u"P o s i t i o n :     in text: 6\r\nL o c a t i o n : \r\n\r\n"
       u"======== text fragment is =============\r\nabcde<<< LOCATION <<<<\r\n"
       u"======== end of text fragment =========\r\n\r\n"},
      {10, u"abcde", u"P o s i t i o n :     in text: 10 is far beyond text end.\r\n"},
      {0, u"abcde", u"P o s i t i o n :     in text: 0 is undefined. \r\n"},
      {-3, u"abcde", u"P o s i t i o n :     in text: -3 is undefined. \r\n"},
      {2, u"abcde",
       u"P o s i t i o n :     in text: 2\r\nL o c a t i o n : \r\n\r\n"
       u"======== text fragment is =============\r\nab<<< LOCATION <<<<cde\r\n"
       u"======== end of text fragment =========\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    // A new fixture for each case, so every case starts from freshly initialised state.
    Fixture f;
    f.st.conv.current_text = c.text;
    f.st.conv.position = c.position;
    Text r = context_report(f.st);
    EXPECT_NE(r.find(c.want), Text::npos) << to_utf8(r);
  }
}

// With position 200, start is 50, so indices 49..199 give 150 'x's and then 'M'. The part after
// the marker starts at index 200, the NUL, which is expected in its "\z" form, followed by 149
// more 'x's.
TEST(ReportsTest, FragmentIsCutTo150OnEachSideAndShowsNul) {
  Fixture f;
  Text text(400, u'x');
  text[199] = u'M';  // position 200
  text[200] = u'\0';
  f.st.conv.current_text = text;
  f.st.conv.position = 200;
  Text r = context_report(f.st);
  Text want = u"=============\r\n" + Text(150, u'x') + u"M<<< LOCATION <<<<\\z" + Text(149, u'x') + u"\r\n==";
  EXPECT_NE(r.find(want), Text::npos) << to_utf8(r);
}

// The 300-character token is cut by first_chars to 200 characters before the truncation note and
// the ".type" suffix. The check for a run of 201 'x's proves nothing more of the token leaks
// through.
TEST(ReportsTest, LongTokenIsTruncated) {
  Fixture f;
  f.st.conv.token.token = Text(300, u't');
  f.st.conv.token.type = u"w";
  Text r = context_report(f.st);
  Text want = u"E v e n t :           " + Text(200, u't') + u"...(token truncated).w\r\n";
  EXPECT_NE(r.find(want), Text::npos);
  EXPECT_EQ(r.find(Text(201, u't')), Text::npos);

  // token_form shows a CRLF token as "\l", so the event line stays on one line.
  f.st.conv.token.token = u"\r\n";
  f.st.conv.token.type = u"s";
  EXPECT_NE(context_report(f.st).find(u"E v e n t :           \\l.s\r\n"), Text::npos);
}

// Each caption is searched from where the previous one was found, so the test fails if the
// report's sections change order.
TEST(ReportsTest, ReportLinesInOrder) {
  Fixture f;
  f.st.conv.current_text = u"abc";
  f.st.conv.position = 1;
  Text r = context_report(f.st);
  const char16_t* captions[] = {u"N e s t :             ", u"E v e n t :           ",
                                u"P o s i t i o n :     in text: 1", u"G l o b a l  Q u e u e : ",
                                u"P r o c e s s i n g  file: "};
  size_t at = 0;
  for (const char16_t* c : captions) {
    size_t found = r.find(c, at);
    ASSERT_NE(found, Text::npos) << to_utf8(c);
    at = found;
  }
  EXPECT_EQ(r.substr(r.size() - 2), u"\r\n");
}

// print_block puts a CRLF before the report, so the single console call starts with "\r\n".
// writeln adds another CRLF after the detail line, which already ends with one.
TEST(ReportsTest, TextErrorEndsTheTextOnly) {
  Fixture f;
  report_error(f.st, kTextError, u"Queue is full.", u"the detail", u"proc_Queue");
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_FALSE(f.st.host.control.projects_stopped);
  EXPECT_TRUE(f.boxes.empty());
  ASSERT_EQ(f.console->calls.size(), 1u);
  const Text& out = f.console->calls[0];
  EXPECT_EQ(out.rfind(u"\r\nE x c e p t i o n :   2048 Queue is full.\r\nN e s t :", 0), 0u);
  EXPECT_NE(out.find(u"L o c a t i o n :      in catching procedure \"proc_Queue is: \r\nthe detail\r\n\r\n"),
            Text::npos);
}

// The box gets first_chars(report, 1000), so it is exactly 1000 characters here because the text
// holds no surrogates.
TEST(ReportsTest, EngineErrorStopsTheRunAndShowsAtMost1000Characters) {
  Fixture f;
  report_error(f.st, kEngineError, Text(3000, u'e'), u"d", u"proc_Schema");
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].size(), 1000u);
  EXPECT_EQ(f.boxes[0].rfind(u"E x c e p t i o n :   2064 eee", 0), 0u);
}

// show_message returns early only when message_boxes_allowed is false. The test therefore relies
// on binding a web writer leaving that flag false, while the run is still stopped.
TEST(ReportsTest, RunTimeErrorInWebModeShowsNoBox) {
  Fixture f;
  f.engine.give_write_method(std::make_shared<FakeConsole>(u"Write"), u"W");
  report_error(f.st, kErrSubscript, u"Subscript out of range", u"d", u"Find Token");
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  EXPECT_TRUE(f.boxes.empty());
}

// report_caught_error inserts the exception line at the front, so the output starts the same way
// as in report_error. Only the location caption differs.
TEST(ReportsTest, CaughtErrorHasLocationCaptionAndFlags) {
  Fixture f;
  report_caught_error(f.st, kErrDivisionByZero, u"Division by zero", u"step", u"proc_Instruction");
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  EXPECT_EQ(f.boxes.size(), 1u);
  ASSERT_EQ(f.console->calls.size(), 1u);
  const Text& out = f.console->calls[0];
  EXPECT_EQ(out.rfind(u"\r\nE x c e p t i o n :   11 Division by zero\r\nN e s t :", 0), 0u);
  EXPECT_NE(out.find(u"L o c a t i o n   in catching procedure: \"proc_Instruction is: \r\nstep\r\n"), Text::npos);
}

TEST(ReportsTest, CaughtTextErrorShowsNoBox) {
  Fixture f;
  report_caught_error(f.st, kTextError, u"t", u"step", u"proc_Queue");
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_FALSE(f.st.host.control.projects_stopped);
  EXPECT_TRUE(f.boxes.empty());
  EXPECT_EQ(f.console->calls.size(), 1u);
}

// kExcError returns before flush_console and print_block. The report goes to the queue as an "exc"
// event instead, so the console stays empty and neither stop flag is set.
TEST(ReportsTest, UnrecognisedEventIsNotFatalAndPrintsNothing) {
  Fixture f;
  f.st.conv.queue.count = 0;
  report_caught_error(f.st, kExcError, u"Event is not recognized", u"step", u"proc_Instruction");
  EXPECT_FALSE(f.st.host.control.text_terminated);
  EXPECT_FALSE(f.st.host.control.projects_stopped);
  EXPECT_TRUE(f.console->calls.empty());
  EXPECT_TRUE(f.boxes.empty());
}

// show_message writes nothing to the console itself. Clearing the flag suppresses the second box.
TEST(ReportsTest, ShowMessageOnlyWhenAllowed) {
  Fixture f;
  show_message(f.st, u"hello");
  f.st.host.output.message_boxes_allowed = false;
  show_message(f.st, u"hidden");
  EXPECT_EQ(f.boxes, std::vector<Text>{u"hello"});
  EXPECT_TRUE(f.console->calls.empty());
}

// The box gets the text as it is. writeln then adds CRLF, which is what `all`, the concatenation
// of every write, shows.
TEST(ReportsTest, ReportAndShowWritesALine) {
  Fixture f;
  report_and_show(f.st, u"File /u/RESULT_FILES must be a folder.");
  EXPECT_EQ(f.boxes, std::vector<Text>{u"File /u/RESULT_FILES must be a folder."});
  EXPECT_EQ(f.console->all, u"File /u/RESULT_FILES must be a folder.\r\n");
}

// The three parts are joined with CRLF. The second call checks that a 5000-character description
// makes the box exactly 2000 characters.
TEST(ReportsTest, ShowKeptError) {
  Fixture f;
  keep_error(f.st, {53, u"File not found"});
  f.st.conv.step_text = u"the step";
  show_kept_error(f.st, u"in \"Tolvo's FILE/FOLDER-PROJECT-UNIT\" command ... ");
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0],
            u"Exception 53 File not found\r\nin: the step\r\nin \"Tolvo's FILE/FOLDER-PROJECT-UNIT\" command ... ");
  EXPECT_TRUE(f.console->calls.empty());

  keep_error(f.st, {5, Text(5000, u'x')});
  show_kept_error(f.st, u"loc");
  EXPECT_EQ(f.boxes.back().size(), 2000u);
}

// Each level keeps current_error() and then calls pass_error_on, which raises the same number with
// CRLF and its location added. Two levels therefore give two added lines.
TEST(ReportsTest, PassErrorOnKeepsTheNumberAndAddsOneLinePerLevel) {
  Fixture f;
  try {
    try {
      raise_text_error(u"bad");
    } catch (...) {
      keep_error(f.st, current_error());
      pass_error_on(f.st, u"in ProcessFolder");
    }
  } catch (...) {
    keep_error(f.st, current_error());
    try {
      pass_error_on(f.st, u"in ProcessFolder");
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      EXPECT_EQ(e.description(), u"bad\r\nin ProcessFolder\r\nin ProcessFolder");
      return;
    }
  }
  FAIL() << "nothing passed on";
}

// current_error maps std::out_of_range to the subscript error and std::bad_alloc to out of memory.
// Any other exception, even one not derived from std::exception, maps to invalid call.
TEST(ReportsTest, CurrentErrorNumbers) {
  struct Case {
    std::function<void()> raise;
    int number;
  } cases[] = {
      {[] { raise_engine_error(u"x"); }, kEngineError},
      {[] { throw std::out_of_range("index"); }, kErrSubscript},
      {[] { throw std::bad_alloc(); }, kErrOutOfMemory},
      {[] { throw std::runtime_error("other"); }, kErrInvalidCall},
      {[] { throw 42; }, kErrInvalidCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    try {
      c.raise();
    } catch (...) {
      EXPECT_EQ(current_error().number, c.number);
    }
  }
}

}  // namespace
}  // namespace morvane
