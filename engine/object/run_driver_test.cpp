// Tests of Go: sources, banner, rounds, project events, restart, skip, stop
// and statistics, through a fresh engine and a fake console.
#include "engine/object/run_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A fresh engine per test whose writes land in a fake console, so each test sees only its own
// output in console->all.
struct Engine {
  qocomp engine;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() { engine.give_write_method(console, u"D"); }
  void compile(const Text& schema) {
    // The schema goes through an ordinary Go, after a fixed prefix line, with disk off for both
    // reading and saving.
    engine.Go(u"schema", u"\\\\\n" + schema, u"N", u"N");
    // ASSERT inside a void helper returns only from compile, not from the test; a stopped project
    // still fails the test and prints what the console got.
    ASSERT_FALSE(thread_engine_state().host.control.projects_stopped) << to_utf8(console->all);
    // Clearing here leaves only the output of the Go under test, so order checks start at its
    // banner.
    console->all.clear();
  }
  std::string out() const { return to_utf8(console->all); }
};

// Whether `parts` appear in `text` in this order.
bool in_order(const Text& text, std::initializer_list<Text> parts) {
  // Each part is searched from just past the previous match, so parts may not overlap: in "abcx",
  // {"abc", "ab"} gives false because the search for "ab" starts at 3.
  size_t at = 0;
  for (const Text& p : parts) {
    size_t found = text.find(p, at);
    if (found == Text::npos) return false;
    at = found + p.size();
  }
  return true;
}

// The tests rely on this schema writing BOP at a project's start and EOP at its end, and on
// turning "a b" into the result "ab".
const Text kEventsSchema =
    u"-r\n"
    u"  .bop :\"BOP\".~\n"
    u"  .eop :\"EOP\".~\n"
    u"  .w :.&\n"
    u"  .eot :.end\n";

TEST(RunDriverTest, ScreenTextBannerAndStatistics) {
  Engine e;
  e.compile(kEventsSchema);
  e.engine.Go(u"name", u"a b", u"N", u"N");
  EXPECT_EQ(e.engine.GetResultText(), u"ab");
  const Text& c = e.console->all;
  // "Files processed = 1" holds for screen text too, and the byte total 3 is the three characters
  // of "a b".
  EXPECT_TRUE(
      in_order(c, {u"STARTING PROJECT-UNIT name  ", u"\r\nRESULT NAME: \r\n", u"\r\nprocessing from screen\r\n",
                   u"Dialog number = ", u"\r\nPROCESSING FILE: name\r\n", u"\r\nTERMINATING PROJECT-UNIT name\r\n",
                   u"  Maximum nest reached = ", u"\r\n  Maximum queue reached = ", u"\r\n  Dialog number = ",
                   u"\r\n  Files processed = 1\r\n", u"  Total bytes in encountered files in one project round= 3\r\n",
                   u"  Millisecond(s) elapsed = "}))
      << e.out();
  // The start banner carries the date and time after two spaces.
  EXPECT_TRUE(std::regex_search(
      e.out(), std::regex("STARTING PROJECT-UNIT name  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n")));
  // The elapsed count may hold thousands commas, and the output ends with a closing time stamp.
  EXPECT_TRUE(
      std::regex_search(e.out(), std::regex("elapsed = [0-9,]+\r\n  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n$")))
      << e.out();
  int32_t size = 0;
  std::u16string label;
  e.engine.GetProgress(size, label);
  EXPECT_EQ(label, u"Tolvo's job done.");
}

// The compile is the engine's first Go and raises no project events; project_events is only set
// once it has run.
TEST(RunDriverTest, FirstGoRaisesNoProjectEventsLaterOnesDo) {
  Engine e;
  EXPECT_FALSE(thread_engine_state().conv.run.project_events);
  e.compile(kEventsSchema);  // the first Go: no "bop", no "eop"
  EXPECT_TRUE(thread_engine_state().conv.run.project_events);
  e.engine.Go(u"t", u"x", u"N", u"N");
  EXPECT_TRUE(in_order(e.console->all, {u"BOP", u"PROCESSING FILE: t", u"EOP", u"TERMINATING PROJECT-UNIT t"}))
      << e.out();
}

TEST(RunDriverTest, RestartFromEndOfProjectGivesASecondRound) {
  Engine e;
  e.compile(
      u"-r\n"
      u"  .eop :\"EOP\".~ |program\n"
      u"      +r.1\n"
      u"      ?r.1\n"
      u"      restart_project\n"
      u"      =other.1\n"
      u"    end_program\n"
      u"  .w :.&\n"
      u"  .eot :.end\n");
  e.engine.Go(u"t", u"x", u"N", u"N");
  const Text& c = e.console->all;
  EXPECT_TRUE(in_order(c, {u"PROCESSING FILE: t", u"EOP", u"RESTARTING PROJECT-UNIT t\r\n", u"PROCESSING FILE: t",
                           u"EOP", u"TERMINATING PROJECT-UNIT t"}))
      << e.out();
  EXPECT_EQ(c.find(u"RESTARTING", c.find(u"RESTARTING") + 1), Text::npos);
  EXPECT_EQ(thread_engine_state().conv.counters.round, 2);
}

// The same statement from a text event leaves the run at one round and still terminates normally.
TEST(RunDriverTest, RestartFromATextEventDoesNotRestart) {
  Engine e;
  e.compile(
      u"-r\n"
      u"  .w :.& |program\n"
      u"      restart_project\n"
      u"    end_program\n"
      u"  .eot :.end\n");
  e.engine.Go(u"t", u"x", u"N", u"N");
  EXPECT_EQ(e.console->all.find(u"RESTARTING"), Text::npos) << e.out();
  EXPECT_NE(e.console->all.find(u"TERMINATING PROJECT-UNIT t"), Text::npos);
  EXPECT_EQ(thread_engine_state().conv.counters.round, 1);
}

// With skip_project on, BOP and EOP still appear but no file is processed.
TEST(RunDriverTest, SkipProjectRunsOnlyTheProjectEvents) {
  Engine e;
  e.compile(u"|skip_project.Y\n" + kEventsSchema);
  e.engine.Go(u"t", u"x", u"N", u"N");
  EXPECT_TRUE(in_order(e.console->all, {u"BOP", u"EOP", u"TERMINATING PROJECT-UNIT t"})) << e.out();
  EXPECT_EQ(e.console->all.find(u"PROCESSING FILE"), Text::npos);
}

// A stop after the first word leaves the result "x" and writes statistics without a TERMINATING
// banner; the stop outlasts the Go, since the next Go writes nothing.
TEST(RunDriverTest, StopWritesStatisticsAndLaterGoIsSilent) {
  Engine e;
  e.compile(
      u"-r\n"
      u"  .w :.& :.stop\n"
      u"  .eot :.end\n");
  e.engine.Go(u"t", u"x y", u"N", u"N");
  EXPECT_TRUE(in_order(e.console->all, {u"PROJECTS STOPPED", u"  Maximum nest reached = "})) << e.out();
  EXPECT_EQ(e.console->all.find(u"TERMINATING"), Text::npos);
  EXPECT_EQ(e.engine.GetResultText(), u"x");
  e.console->all.clear();
  e.engine.Go(u"t2", u"z", u"N", u"N");
  EXPECT_TRUE(e.console->all.empty());
}

TEST(RunDriverTest, SourceDecisions) {
  // The process id in the folder name keeps parallel test processes apart.
  fs::path dir = fs::temp_directory_path() / ("morvane_rd_src_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Text folder = u(dir.string());
  struct Case {
    Text entry, text, take;
    const char16_t* expect;  // a console part, or empty for no output at all
  } cases[] = {
      {u"/no/such/entry", u"", u"Y", u"File of folder /no/such/entry\r\ndoes not exist.\r\n"},
      {u"/no/such/entry", u"", u"N", u""},
      {folder, u"word", u"n", u"processing from screen"},  // a text wins over the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.entry));
    Engine e;
    e.compile(kEventsSchema);
    e.engine.Go(c.entry, c.text, c.take, u"N");
    if (Text(c.expect).empty()) {
      EXPECT_TRUE(e.console->all.empty()) << e.out();
    } else {
      EXPECT_NE(e.console->all.find(c.expect), Text::npos) << e.out();
    }
    // STARTING must appear exactly when the expected part begins with "processing" (rfind at 0 is
    // a prefix test): absent for the missing entry with or without take, present for the screen
    // text.
    EXPECT_EQ(e.console->all.find(u"STARTING") == Text::npos, Text(c.expect).rfind(u"processing", 0) != 0);
  }
  fs::remove_all(dir);
}

// The sign is not counted among the digits: -1500 gives "-1,500".
TEST(RunDriverTest, ElapsedTimeHasThousandsSeparators) {
  struct Case {
    long long value;
    const char16_t* want;
  } cases[] = {{0, u"0"},
               {7, u"7"},
               {999, u"999"},
               {1000, u"1,000"},
               {1234567, u"1,234,567"},
               {123456789, u"123,456,789"},
               {1234567890, u"1,234,567,890"},
               {-1500, u"-1,500"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(with_thousands(c.value), c.want);
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(RunDriverTest, GoFromTheHostDuringARunIsIgnored) {
  Engine e;
  e.compile(kEventsSchema);
  // While suspended, each step yields to the hook unthrottled (step_gate), so the count advances
  // with the steps; the hook calls AllowToDoStep at every yield and lifts suspension at the tenth.
  e.engine.Suspend_State(true);
  int yields = 0;
  set_yield_hook([&] {
    ++yields;
    // A Go from the host while one is running leaves no trace: no "inner" output, and the result
    // is the outer run's.
    if (yields == 2) e.engine.Go(u"inner", u"inner words", u"N", u"N");
    e.engine.AllowToDoStep();
    if (yields == 10) e.engine.Suspend_State(false);
  });
  e.engine.Go(u"outer", u"x y", u"N", u"N");
  // The hook captures locals by reference and is thread_local, so it must be cleared before they
  // go out of scope.
  set_yield_hook(nullptr);
  EXPECT_EQ(e.console->all.find(u"inner"), Text::npos) << e.out();
  EXPECT_EQ(e.engine.GetResultText(), u"xy");
  EXPECT_FALSE(thread_engine_state().host.control.go_running);
}

TEST(RunDriverTest, TheTextIsNotTakenFromARunThatYields) {
  Engine e;
  e.compile(kEventsSchema);
  e.engine.Suspend_State(true);
  int yields = 0;
  std::u16string taken = u"not asked";
  set_yield_hook([&] {
    ++yields;
    if (yields == 2) taken = e.engine.TakeText();
    e.engine.AllowToDoStep();
    if (yields == 10) e.engine.Suspend_State(false);
  });
  e.engine.Go(u"outer", u"x y", u"N", u"N");
  set_yield_hook(nullptr);
  // TakeText asked mid-run gives an empty text, while after the run it gives the screen text "x
  // y".
  EXPECT_EQ(taken, u"");
  EXPECT_EQ(e.engine.GetResultText(), u"xy");
  EXPECT_EQ(e.engine.TakeText(), u"x y");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("morvane_rd_" + name + "_" + std::to_string(::getpid()));
  // Removing first keeps leftovers of an earlier run from changing what the test sees.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(RunDriverTest, ScreenTextWithoutFolderWritesNothing) {
  fs::path dir = scratch("nofolder");
  fs::path old = fs::current_path();
  fs::current_path(dir);
  Engine e;
  e.compile(kEventsSchema);
  e.engine.Go(u"name.txt", u"a b", u"N", u"Y");
  // Restored right after Go, before any check, so later tests run in the old folder.
  fs::current_path(old);
  EXPECT_EQ(e.engine.GetResultText(), u"ab");
  EXPECT_TRUE(fs::is_empty(dir)) << e.out();
  EXPECT_EQ(e.console->all.find(u"WRITING TO DISK"), Text::npos);
  fs::remove_all(dir);
}

TEST(RunDriverTest, ScreenTextWithAFolderIsSavedBesideIt) {
  fs::path dir = scratch("screenfolder");
  Engine e;
  e.compile(kEventsSchema);
  // An entry with a folder gets its result saved under RESULT_FILES beside it, with the entry's
  // file name.
  e.engine.Go(u((dir / "name.txt").string()), u"a b", u"N", u"Y");
  std::ifstream in(dir / "RESULT_FILES" / "name.txt");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "ab") << e.out();
  EXPECT_NE(e.console->all.find(u"processing from screen"), Text::npos);
  fs::remove_all(dir);
}

TEST(RunDriverTest, DestinationThatCannotBeMadeIsReportedWithoutStatistics) {
  fs::path dir = scratch("nodest");
  // An umbrella so long that its result folder's name is longer than the system allows.
  fs::path umbrella = dir;
  while (umbrella.string().size() + 201 < 3900) umbrella /= std::string(200, 'u');
  // The umbrella ends at exactly 4085 characters, so "f" inside it fits (4087) while its
  // RESULT_FILES path is 4098, past the usual 4096-byte path limit.
  umbrella /= std::string(4085 - umbrella.string().size() - 1, 'v');
  fs::create_directories(umbrella);
  std::ofstream(umbrella / "f") << "x";
  Engine e;
  e.compile(kEventsSchema);
  // The destination failure ends the run before any file is processed and before the statistics.
  e.engine.Go(u((umbrella / "f").string()), u"", u"Y", u"Y");
  const Text d = u((umbrella / "RESULT_FILES").string());
  EXPECT_NE(e.console->all.find(u"Problems when creating destination folder: \r\n" + d +
                                u"\r\nYou may need to create this folder(s) manually.\r\n"),
            Text::npos)
      << e.out();
  EXPECT_EQ(e.console->all.find(u"Maximum nest reached"), Text::npos);
  EXPECT_EQ(e.console->all.find(u"PROCESSING FILE"), Text::npos);
  fs::remove_all(dir);
}

TEST(RunDriverTest, SavingOffDeletesNothing) {
  fs::path dir = scratch("keepfile");
  std::ofstream(dir / "src.txt") << "a";
  // A regular file stands where the result folder would go; with saving off it stays a file and
  // the source is still converted.
  std::ofstream(dir / "RESULT_FILES") << "a file of that name";
  Engine e;
  e.compile(kEventsSchema);
  e.engine.Go(u((dir / "src.txt").string()), u"", u"Y", u"N");
  EXPECT_TRUE(fs::is_regular_file(dir / "RESULT_FILES")) << e.out();
  EXPECT_EQ(e.engine.GetResultText(), u"a");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvane
