// Independent checks of the exception report's queue and token lines as a
// fresh engine writes them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/runtime/recognition.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

ActionRecord event(const Text& text) {
  ActionRecord r;
  r.op = u"+";
  r.part1 = text;
  r.part2 = u"w";
  r.qual1 = u"p";
  r.qual4 = u"p";
  return r;
}

// The queue line of the report: the listing (one "  +   text.w.." line per
// entry, in queue order) when it has at most 200 characters, else its first
// 200 characters and "...(queue truncated)".
TEST(ReportLayout, QueueLineOfTheReport) {
  struct Case {
    int entries;
    bool truncated;
  } cases[] = {{0, false}, {1, false}, {3, false}, {13, false}, {14, true}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    qocomp engine;
    EngineState& st = thread_engine_state();
    Text listing;
    for (int i = 0; i < c.entries; ++i) {
      Text word = u"e" + num(10 + i);  // three characters: each line is 15 long
      push_record(st, event(word));
      listing += u"  +   " + word + u".w..\r\n";
    }
    Text shown = listing.size() > 200 ? listing.substr(0, 200) + u"...(queue truncated)" : listing;
    EXPECT_EQ(listing.size() > 200, c.truncated);
    Text report = context_report(st);
    Text want = u"G l o b a l  Q u e u e : " + shown + u"\r\nP r o c e s s i n g  file: Sleeping ... \r\n";
    ASSERT_GE(report.size(), want.size());
    EXPECT_EQ(to_utf8(report.substr(report.size() - want.size())), to_utf8(want));
  }
}

// The token is shown in its visible form, and that form is what is cut.
TEST(ReportLayout, TokenLineOfTheReport) {
  const Text nul(1, u'\0');
  struct Case {
    Text token;
    Text type;
    Text shown;
  } cases[] = {
      {Text(300, u'a'), u"w", Text(200, u'a') + u"...(token truncated)"},
      {Text(200, u'a'), u"w", Text(200, u'a')},
      {Text(201, u'a'), u"w", Text(200, u'a') + u"...(token truncated)"},
      {u"\r\n", u"s", u"\\l"},
      {u"\t", u"s", u"\\009"},
      {Text(150, u'a') + Text(60, u'\0'), u"w",
       Text(150, u'a') + u"\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z\\z" +
           u"...(token truncated)"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token.size());
    qocomp engine;
    EngineState& st = thread_engine_state();
    st.conv.token.token = c.token;
    st.conv.token.type = c.type;
    Text report = context_report(st);
    Text want = u"\r\nE v e n t :           " + c.shown + u"." + c.type + u"\r\nP o s i t i o n :     in text: ";
    EXPECT_NE(report.find(want), Text::npos) << to_utf8(report);
  }
}

// A whole report as a fresh engine writes it for an engine error.
TEST(ReportLayout, WholeReportOfAFreshEngine) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  console->all.clear();
  set_message_box_hook([](const std::u16string&) {});
  EngineState& st = thread_engine_state();
  st.conv.current_text = u"abcde";
  st.conv.position = 3;
  st.conv.token.token = u"cd";
  st.conv.token.type = u"w";
  report_error(st, 2064, u"broken", u"the step", u"proc_Queue");
  set_message_box_hook(nullptr);
  EXPECT_EQ(to_utf8(console->all),
            to_utf8(u"\r\nE x c e p t i o n :   2064 broken\r\n"
                    u"N e s t :             -r -schema \r\n"
                    u"E v e n t :           cd.w\r\n"
                    u"P o s i t i o n :     in text: 3\r\nL o c a t i o n : \r\n\r\n"
                    u"======== text fragment is =============\r\nabc<<< LOCATION <<<<de\r\n"
                    u"======== end of text fragment =========\r\n\r\n"
                    u"G l o b a l  Q u e u e : \r\n"
                    u"P r o c e s s i n g  file: Sleeping ... \r\n"
                    u"L o c a t i o n :      in catching procedure \"proc_Queue is: \r\nthe step\r\n\r\n"));
  EXPECT_TRUE(st.host.control.text_terminated);
  EXPECT_TRUE(st.host.control.projects_stopped);
}

}  // namespace
}  // namespace morvane
