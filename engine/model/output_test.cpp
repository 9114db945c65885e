// Tests of the console output primitives, the trace line and the visible forms.
#include "engine/model/output.h"

#include <gtest/gtest.h>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"

namespace morvane {
namespace {

// Binds a FakeConsole to a fresh engine state: desktop mode sets desktop_mode and the console
// slot, otherwise a console built with u"Write" becomes the web writer, so the tests of both paths
// read the console through the same member.
struct Bound {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  explicit Bound(bool desktop = true) {
    if (desktop) {
      st.host.output.desktop_mode = true;
      st.host.output.console = console;
    } else {
      // Replaces the console made by the member initializer, so b.console is always the object
      // actually bound.
      console = std::make_shared<FakeConsole>(u"Write");
      st.host.output.web_writer = console;
    }
  }
};

TEST(OutputTest, EmptyWriteMakesNoCall) {
  Bound b;
  // An empty text makes no console call; the later one-character write shows the console is bound,
  // so the empty check cannot pass just because nothing is attached.
  write(b.st, u"");
  EXPECT_TRUE(b.console->calls.empty());
  write(b.st, u"x");
  ASSERT_EQ(b.console->calls.size(), 1u);
}

TEST(OutputTest, LineAndBlockForms) {
  Bound b;
  writeln(b.st, u"a");
  print_block(b.st, u"b");
  // Debug is still off here, so neither debug form writes; want holds only the four texts written
  // before and after the switch.
  debug_line(b.st, u"hidden");
  debug_block(b.st, u"hidden");
  b.st.host.control.debug = true;
  debug_line(b.st, u"c");
  debug_block(b.st, u"d");
  // Line forms append CRLF; block forms also put one CRLF before the text, e.g. "b" becomes
  // "\r\nb\r\n".
  std::vector<std::u16string> want = {u"a\r\n", u"\r\nb\r\n", u"c\r\n", u"\r\nd\r\n"};
  EXPECT_EQ(b.console->calls, want);
}

TEST(OutputTest, NothingBoundDropsText) {
  EngineState st;
  // With no output object bound, writes are dropped in web mode and in desktop mode alike.
  writeln(st, u"dropped");  // no object: no error
  st.host.output.desktop_mode = true;
  writeln(st, u"dropped too");
  SUCCEED();
}

TEST(OutputTest, ObjectWithoutMethodRaises) {
  EngineState st;
  st.host.output.desktop_mode = true;
  st.host.output.console = std::make_shared<FakeConsole>(u"Write");  // has no "writes"
  try {
    write(st, u"x");
    // Reached only if write returns instead of throwing.
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kErrNoMethod);
  }
}

TEST(OutputTest, BatchingConsoleGetsWritesJoinedInOrder) {
  EngineState st;
  st.host.output.desktop_mode = true;
  // A console that takes writes in batches, bound through bind_console so that the engine batches
  // for it.
  auto console = std::make_shared<FakeConsole>(u"writes", true);
  bind_console(st, console);
  std::u16string want;
  for (int i = 0; i < 20000; ++i) {
    // Every piece is two units long: "\r\n" when i is a multiple of 7, else 'w' and a letter, so
    // want grows to 40000 units.
    const std::u16string piece = i % 7 == 0 ? u"\r\n" : u"w" + std::u16string(1, char16_t(u'a' + i % 26));
    write(st, piece);
    want += piece;
  }
  // Full batches went out on their own; the rest waits for the flush.
  EXPECT_EQ(console->calls.size(), want.size() / kConsoleBatch);
  for (const auto& call : console->calls) EXPECT_GE(call.size(), kConsoleBatch);
  flush_console(st);
  // all joins every call in order, so equality proves that batching neither drops nor reorders
  // text.
  EXPECT_EQ(console->all, want);
  const size_t calls = console->calls.size();
  flush_console(st);  // nothing waits: no call
  EXPECT_EQ(console->calls.size(), calls);
}

TEST(OutputTest, RebindingHandsTheOldConsoleItsBatch) {
  EngineState st;
  st.host.output.desktop_mode = true;
  auto first = std::make_shared<FakeConsole>(u"writes", true);
  auto second = std::make_shared<FakeConsole>();  // one call per write
  bind_console(st, first);
  write(st, u"a");
  write(st, u"b");
  EXPECT_TRUE(first->calls.empty());
  // Binding another console first hands the batch still held ("ab") to the old one as a single
  // call.
  bind_console(st, second);
  EXPECT_EQ(first->calls, (std::vector<std::u16string>{u"ab"}));
  write(st, u"c");
  write(st, u"d");
  // The second console does not batch, so each write reaches it as its own call.
  EXPECT_EQ(second->calls, (std::vector<std::u16string>{u"c", u"d"}));
}

TEST(OutputTest, WebModeEncodesUnlessBlocked) {
  Bound b(false);
  write(b.st, u"a<b");
  b.st.conv.run.block_html_encoding = true;
  write(b.st, u"a<b");
  // In web mode '<' is encoded as "&#60;"; with block_html_encoding set the text goes out
  // unchanged.
  std::vector<std::u16string> want = {u"a&#60;b", u"a<b"};
  EXPECT_EQ(b.console->calls, want);
}

TEST(OutputTest, TraceAtDepthThree) {
  Bound b;
  b.st.conv.nest.depth = 3;
  trace(b.st, u"a\r\nb");
  ASSERT_EQ(b.console->calls.size(), 1u);
  // The prefix is CRLF, three tabs, '.', then 2*depth+1 spaces: 7 at depth 3, 3 at depth 1, 1 at
  // depth 0; every embedded CRLF starts a new prefixed line.
  EXPECT_EQ(b.console->calls[0], u"\r\n\t\t\t.       a\r\n\t\t\t.       b");
}

TEST(OutputTest, TraceCases) {
  struct Case {
    const char16_t* text;
    int32_t depth;
    bool leading_break;
    const char16_t* want;
  } cases[] = {
      {u"x\ny", 1, true, u"\r\n\t\t\t.   x^ny"},                              // a lone LF stays visible
      {u"x\ry", 0, true, u"\r\n\t\t\t. x^ry"},   {u"rec", 2, false, u"rec"},  // no leading break
      {u"a\r\n", 1, false, u"a\r\n\t\t\t.   "},  {u"", 0, true, u"\r\n\t\t\t. "},
  };
  // A trailing CRLF still leaves an empty prefixed line, an empty text still writes its prefix,
  // and without the leading break "rec" is written bare.
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    Bound b;
    b.st.conv.nest.depth = c.depth;
    trace(b.st, c.text, c.leading_break);
    EXPECT_EQ(b.console->all, c.want);
  }
}

TEST(OutputTest, TraceShowsNulAndDebugTraceFollowsSwitch) {
  Bound b;
  b.st.conv.nest.depth = 0;
  Text text = u"a";
  text.push_back(u'\0');
  text += u"b";
  // Debug is off, so debug_trace writes nothing until the switch is set; NUL then shows as ^z.
  debug_trace(b.st, text);
  EXPECT_TRUE(b.console->calls.empty());
  b.st.host.control.debug = true;
  debug_trace(b.st, text);
  EXPECT_EQ(b.console->all, u"\r\n\t\t\t. a^zb");
}

TEST(OutputTest, VisibleForms) {
  Text nul(1, u'\0');
  struct Case {
    Text text, caret, escape, token;
  } cases[] = {
      {u"\r\n", u"^r^n", u"\\r\\n", u"\\l"},
      {u"\n", u"^n", u"\\n", u"\\n"},
      {u"\r", u"^r", u"\\r", u"\\r"},
      {u"", u"", u"", u""},
      {Text(1, u'\a'), Text(1, u'\a'), Text(1, u'\a'), u"\\007"},
      {u"\tx", u"\tx", u"\tx", u"\\009x"},
      {nul, u"^z", u"\\z", u"\\000"},
      {u"a" + nul + u"b", u"a^zb", u"a\\zb", u"a\\zb"},
      {u"\r\nx", u"^r^nx", u"\\r\\nx", u"\\013\nx"},
      {u"word", u"word", u"word", u"word"},
      {Text(1, u'\x1f') + u"\r", Text(1, u'\x1f') + u"^r", Text(1, u'\x1f') + u"\\r", u"\\031\r"},
  };
  for (const auto& c : cases) {
    // Caret and escape forms change only CR, LF and NUL; tab, bell and 0x1F pass through. In token
    // form a whole CRLF, LF or CR text gives \l, \n or \r; a leading control unit becomes a
    // backslash and three decimal digits (bell \007, tab \009, 0x1F \031), and the rest stays
    // literal.
    SCOPED_TRACE(to_utf8(escape_form(c.text)));
    EXPECT_EQ(caret_form(c.text), c.caret);
    EXPECT_EQ(escape_form(c.text), c.escape);
    EXPECT_EQ(token_form(c.text), c.token);
  }
  // nul_form turns only NUL into \z; CR and LF stay as they are.
  EXPECT_EQ(nul_form(u"a" + nul + u"\r\n"), u"a\\z\r\n");
}

}  // namespace
}  // namespace morvane

#include "engine/model/listings.h"

namespace morvane {
namespace {

TEST(OutputTest, TraceRecordHasNoLeadingBreak) {
  Bound b;
  b.st.conv.nest.depth = 1;
  ActionRecord rec;
  rec.op = u":";
  rec.part1 = u"output";
  rec.part2 = u"a";
  Text text = record_text(b.st, rec);
  // The record text has no CRLF, so trace_record's output can be compared with caret_form of the
  // text alone.
  ASSERT_EQ(text.find(u"\r\n"), Text::npos);
  trace_record(b.st, rec);
  EXPECT_EQ(b.console->all, caret_form(text));
  // rfind with position 0 tests whether the output starts with this text.
  EXPECT_EQ(b.console->all.rfind(u"  :   output.a.", 0), 0u);
}

}  // namespace
}  // namespace morvane
