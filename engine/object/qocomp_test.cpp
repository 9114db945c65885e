// Tests of the engine object: creation, control flags, output binding,
// progress, version and the result text in both modes.
#include "morvane/qocomp.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/disk_variables.h"

namespace morvane {
namespace {

// A fresh engine starts with debug off. ToggleDebug returns the flag's new value, so two toggles
// give true and then false, and SetDebugOn and SetDebugOff overwrite it whatever it was.
TEST(QocompTest, ToggleDebugFlipsAndIsDebugOnFollows) {
  qocomp engine;
  EXPECT_FALSE(engine.IsDebugOn());
  EXPECT_TRUE(engine.ToggleDebug());
  EXPECT_TRUE(engine.IsDebugOn());
  EXPECT_FALSE(engine.ToggleDebug());
  EXPECT_FALSE(engine.IsDebugOn());
  engine.SetDebugOn();
  EXPECT_TRUE(engine.IsDebugOn());
  engine.SetDebugOff();
  EXPECT_FALSE(engine.IsDebugOn());
}

// ToggleSuspendUnsuspend returns the new suspend flag. AllowToDoStep has no getter, so its
// step_allowed flag is read from the thread's engine state directly.
TEST(QocompTest, SuspendControls) {
  qocomp engine;
  EXPECT_FALSE(engine.IsSuspended());
  EXPECT_TRUE(engine.ToggleSuspendUnsuspend());
  EXPECT_TRUE(engine.IsSuspended());
  EXPECT_FALSE(engine.ToggleSuspendUnsuspend());
  engine.Suspend_State(true);
  EXPECT_TRUE(engine.IsSuspended());
  engine.AllowToDoStep();
  EXPECT_TRUE(thread_engine_state().host.control.step_allowed);
}

// The constructor resets the thread's record and runs InitEngineState, so these are the values any
// host sees right after creation: two nest levels, the compiled bootstrap schema, disk variables
// present, and web mode until a writer is bound.
TEST(QocompTest, FreshStateAfterCreation) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  EXPECT_EQ(st.conv.nest.depth, 2);
  EXPECT_EQ(st.conv.nest.slots[1], kStateRoot);
  EXPECT_EQ(st.conv.nest.slots[2], kStateSchema);
  EXPECT_EQ(st.conv.nest.capacity, 1000);
  EXPECT_EQ(st.conv.counters.max_nest, 2);
  EXPECT_EQ(st.conv.counters.dialog_number, 0);
  EXPECT_FALSE(st.host.control.text_terminated);
  EXPECT_GE(st.schema.tables().event_count, 2);  // the bootstrap schema is compiled
  EXPECT_EQ(st.conv.run.result_folder_name, u"RESULT_FILES");
  EXPECT_FALSE(st.conv.run.project_events);
  EXPECT_FALSE(st.conv.run.skip_project);
  EXPECT_FALSE(st.conv.run.block_html_encoding);
  EXPECT_EQ(st.schema.indent(), u"   ");
  EXPECT_NE(st.host.disk, nullptr);
  EXPECT_FALSE(st.host.output.desktop_mode);
}

// Both objects share the thread's one record, and the second constructor resets it. The debug flag
// set through the first object and the stop flags from command_stop are gone.
TEST(QocompTest, CreatingAnotherObjectReinitialisesTheSharedState) {
  qocomp first;
  first.SetDebugOn();
  first.command_stop();
  qocomp second;
  EXPECT_FALSE(first.IsDebugOn());  // both see the thread's one state
  EXPECT_FALSE(thread_engine_state().host.control.projects_stopped);
}

// The first destructor only resets the disk variables of the record it created. The second object
// replaced that record, so the current record keeps its disk variables.
TEST(QocompTest, ReleasingTheFirstObjectKeepsTheSecondsDiskVariables) {
  auto first = std::make_unique<qocomp>();
  qocomp second;
  first.reset();
  EXPECT_NE(thread_engine_state().host.disk, nullptr);
}

// Before any Go, current_text still holds the bootstrap schema text that initialisation left. The
// size out-parameter is that text's length, the label is the initial progress label, and the
// return value is conv.position.
TEST(QocompTest, ProgressBeforeAnyGo) {
  qocomp engine;
  int32_t size = -1;
  std::u16string label;
  const Text bootstrap = u"-schema \\\\.s.l .compile_schema\r\n .";
  EXPECT_EQ(engine.GetProgress(size, label), thread_engine_state().conv.position);
  EXPECT_EQ(size, static_cast<int32_t>(bootstrap.size()));
  EXPECT_EQ(thread_engine_state().conv.current_text, bootstrap);
  EXPECT_EQ(label, u"Sleeping ... ");
}

// upper() lets "d" match "D". FlushOnReturn hands the console the ready line before
// give_write_method returns, and print_block frames the line with CRLF on each side.
TEST(QocompTest, DesktopBindingIsCaseInsensitiveAndWritesTheReadyLine) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"d");
  EngineState& st = thread_engine_state();
  EXPECT_TRUE(st.host.output.desktop_mode);
  EXPECT_TRUE(st.host.output.message_boxes_allowed);
  ASSERT_EQ(console->calls.size(), 1u);
  EXPECT_EQ(console->calls[0], u"\r\nTolvo is ready for console output.\r\n");

  auto other = std::make_shared<FakeConsole>();
  // "X" matches neither branch. Only message_boxes_allowed is reassigned, from a desktop_mode that
  // stays true, so the first console stays bound.
  engine.give_write_method(other, u"X");  // changes nothing
  EXPECT_TRUE(st.host.output.desktop_mode);
  EXPECT_EQ(st.host.output.console, console);
  EXPECT_TRUE(other->calls.empty());
}

// On a fresh engine an unknown mode binds nothing, and desktop_mode keeps the false that
// initialisation set.
TEST(QocompTest, UnknownModeOnFreshEngineChangesNothing) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"X");
  EngineState& st = thread_engine_state();
  EXPECT_FALSE(st.host.output.desktop_mode);
  EXPECT_EQ(st.host.output.console, nullptr);
  EXPECT_EQ(st.host.output.web_writer, nullptr);
  EXPECT_TRUE(console->calls.empty());
}

// This fake offers a Write method. Web binding stores the writer, invokes Write once with the
// ready notice, and clears message_boxes_allowed because desktop_mode is false.
TEST(QocompTest, WebBindingWritesTheNoticeAndEncodesOutput) {
  qocomp engine;
  auto writer = std::make_shared<FakeConsole>(u"Write");
  engine.give_write_method(writer, u"w");
  EngineState& st = thread_engine_state();
  EXPECT_FALSE(st.host.output.desktop_mode);
  EXPECT_FALSE(st.host.output.message_boxes_allowed);
  ASSERT_EQ(writer->calls.size(), 1u);
  const Text& notice = writer->calls[0];
  EXPECT_EQ(notice.rfind(u"<br><br>", 0), 0u);
  EXPECT_NE(notice.find(u">Tolvo</a> is ready for console output."), Text::npos);
  EXPECT_NE(notice.find(u"<br><br></font>"), Text::npos);
}

// A web result is the credit line, CRLF, then the body. An empty result leaves exactly credit line
// plus CRLF, so dropping the last two characters yields the credit line for the later comparisons.
TEST(QocompTest, WebResultHasCreditLineEvenWhenEmpty) {
  qocomp engine;
  engine.give_write_method(std::make_shared<FakeConsole>(u"Write"), u"W");
  EngineState& st = thread_engine_state();
  std::u16string empty = engine.GetResultText();
  ASSERT_GE(empty.size(), 2u);
  EXPECT_EQ(empty.substr(empty.size() - 2), u"\r\n");
  EXPECT_EQ(empty.rfind(u"<br><br>", 0), 0u);
  Text credit = empty.substr(0, empty.size() - 2);
  EXPECT_EQ(credit.substr(credit.size() - 8), u"<br><br>");

  st.conv.result = u"a<b  c";
  // html() writes "<" as "&#60;" and the second of two spaces as "&nbsp;", so "a<b  c" becomes
  // "a&#60;b &nbsp;c".
  EXPECT_EQ(engine.GetResultText(), credit + u"\r\na&#60;b &nbsp;c");
  st.conv.run.block_html_encoding = true;
  // block_html_encoding makes GetResultText use the result unencoded, while the credit line is
  // still added.
  EXPECT_EQ(engine.GetResultText(), credit + u"\r\na<b  c");
  EXPECT_EQ(st.conv.result, u"a<b  c");  // reading does not clear it
}

// In desktop mode both GetResultText and GetResultTextUtf8 return the result as it is, with no
// credit line and no encoding.
TEST(QocompTest, DesktopResultIsUnchanged) {
  qocomp engine;
  engine.give_write_method(std::make_shared<FakeConsole>(), u"D");
  thread_engine_state().conv.result = u"a<b";
  EXPECT_EQ(engine.GetResultText(), u"a<b");
  EXPECT_EQ(engine.GetResultTextUtf8(), "a<b");
}

// This fake offers only Write, so desktop binding fails at the ready-line write and the exception
// leaves give_write_method. FlushOnReturn swallows only its own failure.
TEST(QocompTest, ConsoleWithoutWritesMethodFails) {
  qocomp engine;
  auto wrong = std::make_shared<FakeConsole>(u"Write");
  EXPECT_THROW(engine.give_write_method(wrong, u"D"), std::exception);
}

// The version text is "Morvane Version " followed by the three version macros joined by dots, a
// dot, a space and at least one non-blank character.
TEST(QocompTest, VersionText) {
  qocomp engine;
  std::string v = to_utf8(engine.MyVersion());
  EXPECT_TRUE(std::regex_match(v, std::regex(R"(Morvane Version \d+\.\d+\.\d+\. \S.*)"))) << v;
  std::string numbers = std::to_string(MORVANE_VERSION_MAJOR) + "." + std::to_string(MORVANE_VERSION_MINOR) + "." +
                        std::to_string(MORVANE_VERSION_PATCH) + ". ";
  EXPECT_EQ(v.find(numbers), std::string("Morvane Version ").size());
}

// A codec name SetCodec does not know returns false and leaves the codec that was set before, here
// utf8. Latin-1 maps the byte to the code unit of the same value; UTF-8 needs two bytes for the
// same letter.
TEST(QocompTest, CodecSelection) {
  qocomp engine;
  EXPECT_TRUE(engine.SetCodec("latin1"));
  EXPECT_EQ(engine.DecodeText("\xe9"), std::u16string(1, u'\xe9'));
  EXPECT_EQ(engine.EncodeText(std::u16string(1, u'\xe9')), "\xe9");
  EXPECT_TRUE(engine.SetCodec("utf8"));
  EXPECT_EQ(engine.DecodeText("\xc3\xa9"), std::u16string(1, u'\xe9'));
  EXPECT_FALSE(engine.SetCodec("ebcdic"));
  EXPECT_EQ(thread_engine_state().host.codec, Codec::utf8);
}

TEST(QocompTest, DecodeTextAppendKeepsWhatWasThereAndDecodesAsDecodeText) {
  // Both codecs, with text already in front and bytes a whole decode would read:
  // ASCII, a two-byte letter, a four-byte sign and an invalid byte.
  const std::string bytes = "ab\xc3\xa9 \xf0\x9f\x98\x80\xff z";
  // Each constructor resets the thread's record, so each codec is tried on a new engine. The
  // append form must keep what the string already held and add exactly what DecodeText gives,
  // invalid bytes included.
  for (const char* codec : {"utf8", "latin1"}) {
    qocomp engine;
    ASSERT_TRUE(engine.SetCodec(codec));
    std::u16string text = u"front ";
    engine.DecodeTextAppend(bytes, text);
    EXPECT_EQ(text, u"front " + engine.DecodeText(bytes)) << codec;
  }
}

TEST(QocompTest, StoppedEngineIgnoresGo) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  // Clearing the ready line leaves anything found later to Go alone. Go returns at once while
  // projects_stopped is set, so the console gets nothing.
  console->calls.clear();
  engine.command_stop();
  EngineState& st = thread_engine_state();
  EXPECT_TRUE(st.host.control.projects_stopped);
  EXPECT_TRUE(st.host.control.text_terminated);
  engine.Go(u"x", u"some text \\\\ .", u"N", u"N");
  EXPECT_TRUE(console->calls.empty());
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Sets the yield hook for one scope and clears it on exit, so a hook that captures a test's locals
// never runs after that test ends.
struct HookScope {
  explicit HookScope(std::function<void()> hook) { set_yield_hook(std::move(hook)); }
  ~HookScope() { set_yield_hook(nullptr); }
};

// The schema the run tests compile. Tests show that with it the converted words reach the result
// with no separator, so "one two" gives "onetwo".
const Text kCopyWords = u"\\\\\n-r\n  .w :.&\n  .eot :.end\n";

// On a fresh engine p_shield holds the result folder name, p_file_for_GUI holds the progress
// label, and p_version holds MyVersion's text.
TEST(QocompRunTest, FreshVariables) {
  qocomp engine;
  EXPECT_EQ(engine.GetVariableByName(u"p_shield"), u"RESULT_FILES");
  EXPECT_EQ(engine.GetVariableByName(u"p_file_for_GUI"), u"Sleeping ... ");
  EXPECT_EQ(engine.GetVariableByName(u"p_version"), engine.MyVersion());
}

// Both calls pass non-empty text with take "N", so each runs from screen: the first under entry
// "schema", the second converts under entry "stdin".
TEST(QocompRunTest, CompileThenConvertAScreenText) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  engine.Go(u"schema", u"title text " + kCopyWords, u"N", u"N");
  engine.Go(u"stdin", u"one two", u"N", u"N");
  EXPECT_EQ(engine.GetResultText(), u"onetwo");
}

// A null writer in desktop mode drops console output. Without leading backslashes the text leaves
// the event count unchanged, and the bootstrap schema ignores every token.
TEST(QocompRunTest, TextWithoutBackslashesLeavesTheBootstrapSchema) {
  qocomp engine;
  engine.give_write_method(nullptr, u"D");
  int32_t before = thread_engine_state().schema.tables().event_count;
  engine.Go(u"schema", u"-r\n  .w :.&\n", u"N", u"N");
  EXPECT_EQ(thread_engine_state().schema.tables().event_count, before);
  engine.Go(u"stdin", u"one two", u"N", u"N");
  EXPECT_EQ(engine.GetResultText(), u"");  // still ignoring every token
}

TEST(QocompRunTest, SuspendedRunWaitsForAllowedSteps) {
  qocomp engine;
  engine.Go(u"schema", kCopyWords, u"N", u"N");
  engine.Suspend_State(true);
  EngineState& st = thread_engine_state();
  int yields = 0;
  int allows = 0;
  Text result_at_stop;
  // Allows go out on yields 2, 4 and 6. After the third allow no step is allowed, and the run
  // keeps yielding until the hook stops it at yield 200, so the hook stops it exactly once.
  HookScope hook([&] {
    ++yields;
    if (allows < 3 && yields % 2 == 0) {
      engine.AllowToDoStep();
      ++allows;
    } else if (yields == 200) {  // a suspended run makes no progress without an allow
      result_at_stop = st.conv.result;
      engine.command_stop();
    }
  });
  engine.Go(u"stdin", u"a b c d e f g h", u"N", u"N");
  EXPECT_EQ(allows, 3);
  EXPECT_EQ(yields, 200);
  EXPECT_LE(result_at_stop.size(), 3u);  // at most one word per allowed step
  EXPECT_TRUE(st.host.control.projects_stopped);
}

// Turning suspend off at the fifth yield lets the run finish without any allowed step.
TEST(QocompRunTest, UnsuspendingLetsTheRunFinish) {
  qocomp engine;
  engine.give_write_method(nullptr, u"D");  // desktop mode without a console: output dropped
  engine.Go(u"schema", kCopyWords, u"N", u"N");
  engine.Suspend_State(true);
  int yields = 0;
  HookScope hook([&] {
    if (++yields == 5) engine.Suspend_State(false);
  });
  engine.Go(u"stdin", u"a b c", u"N", u"N");
  EXPECT_EQ(engine.GetResultText(), u"abc");
  EXPECT_GE(yields, 5);
}

// The hook allows every step and stops the run at its sixth yield. The console shows the stop
// notice followed by the elapsed-time statistics line, and the result has fewer than twelve words.
TEST(QocompRunTest, StopFromTheHostDuringARun) {
  qocomp engine;
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  engine.Go(u"schema", kCopyWords, u"N", u"N");
  engine.Suspend_State(true);  // every step yields, so the host gets its turn
  int yields = 0;
  HookScope hook([&] {
    engine.AllowToDoStep();
    if (++yields == 6) engine.command_stop();
  });
  engine.Go(u"stdin", u"a b c d e f g h i j k l", u"N", u"N");
  const Text& c = console->all;
  size_t stopped = c.find(u"PROJECTS STOPPED");
  ASSERT_NE(stopped, Text::npos);
  EXPECT_NE(c.find(u"  Millisecond(s) elapsed = ", stopped), Text::npos);
  EXPECT_LT(engine.GetResultText().size(), 12u);
  console->all.clear();
  // projects_stopped stays set after the run, so a later Go writes nothing.
  engine.Go(u"stdin", u"more", u"N", u"N");
  EXPECT_TRUE(console->all.empty());
}

// In web mode console writes are HTML-encoded too: the banner's "in<put" and the two spaces after
// it come out as "in&#60;put &nbsp;".
TEST(QocompRunTest, WebModeEncodesConsoleAndResult) {
  qocomp engine;
  auto writer = std::make_shared<FakeConsole>(u"Write");
  engine.give_write_method(writer, u"W");
  engine.Go(u"schema", kCopyWords, u"N", u"N");
  writer->all.clear();
  engine.Go(u"in<put", u"a<b", u"N", u"N");
  EXPECT_NE(writer->all.find(u"STARTING PROJECT-UNIT in&#60;put &nbsp;"), Text::npos) << to_utf8(writer->all);
  EXPECT_EQ(writer->all.find(u"in<put"), Text::npos);
  Text result = engine.GetResultText();
  // The last nine characters are CRLF plus "a&#60;b", the encoded result after the credit line.
  EXPECT_EQ(result.substr(result.size() - 9), u"\r\na&#60;b");
  EXPECT_EQ(result.rfind(u"<br><br>", 0), 0u);
}

}  // namespace
}  // namespace morvane
