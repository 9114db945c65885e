// Command-line cases: every directory tests/cases/cli_* is also run through the
// built command-line tool, the way a user runs it:
//   morvane [ARGS] schema.txt - < input.txt      (a case without source/)
//   morvane [ARGS] schema.txt UNIT               (a case with source/)
// in a scratch folder that holds a copy of the case.
//
// Files read here besides those of the common case format (e2e_test.cpp):
//   args.txt              extra tool arguments, one per line
//   codec.txt             "latin1" adds --encoding latin1
//   exit_code.txt         the expected exit status (default 0); "any" skips it
//   console_contains.txt  texts that must occur in standard error, in this
//                         order (one per line; "\r" and "\n" stand for CR, LF)
//   console_lacks.txt     texts that must not occur in standard error
//   no_source.txt         run "morvane [ARGS] schema.txt" without SOURCE: the
//                         schema file itself is converted after its mark
// Without source/: standard output must be exactly expected.txt.
// With source/: the tree under RESULT_FILES must hold exactly the files of
// expected_tree/ (and the folders of expected_folders.txt), the source copy
// stays untouched and nothing else appears beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/codec.h"
#include "files/tree_top.h"
#include "tests/support/case_format.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;
using namespace morvane::test_support;

std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "\r" and "\n" written in a check file stand for the control characters.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
      out += s[i + 1] == 'r' ? '\r' : '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> tool_args(const fs::path& dir) {
  std::vector<std::string> args;
  std::string text;
  if (read_bytes(dir / "codec.txt", text) && text.rfind("latin1", 0) == 0) {
    args.push_back("--encoding");
    args.push_back("latin1");
  }
  if (read_bytes(dir / "args.txt", text))
    for (const std::string& line : lines_in(text))
      if (!line.empty()) args.push_back(line);
  return args;
}

void check_exit(const fs::path& dir, const ToolRun& run) {
  std::string text = "0";
  read_bytes(dir / "exit_code.txt", text);
  text.erase(text.find_last_not_of("\r\n ") + 1);
  if (text == "any") return;
  EXPECT_EQ(run.status, std::stoi(text)) << "standard error:\n" << run.err;
}

void check_console(const fs::path& dir, const std::string& err) {
  std::string text;
  if (read_bytes(dir / "console.txt", text)) {
    const std::vector<std::string> have = lines_in(err);
    size_t next = 0;
    for (const std::string& line : lines_in(text)) {
      if (line.empty()) continue;
      auto it = std::find(have.begin() + static_cast<long>(next), have.end(), line);
      EXPECT_NE(it, have.end()) << "console line not found in order: " << line << "\nstandard error:\n" << err;
      if (it == have.end()) break;
      next = static_cast<size_t>(it - have.begin()) + 1;
    }
  }
  if (read_bytes(dir / "absent.txt", text)) {
    const std::vector<std::string> have = lines_in(err);
    for (const std::string& line : lines_in(text)) {
      if (line.empty()) continue;
      EXPECT_EQ(std::find(have.begin(), have.end(), line), have.end()) << "console line present: " << line;
    }
  }
  if (read_bytes(dir / "console_contains.txt", text)) {
    size_t from = 0;
    for (const std::string& line : lines_in(text)) {
      if (line.empty()) continue;
      const std::string wanted = unescape(line);
      size_t at = err.find(wanted, from);
      EXPECT_NE(at, std::string::npos) << "console text not found in order: " << line << "\nstandard error:\n" << err;
      if (at == std::string::npos) break;
      from = at + wanted.size();
    }
  }
  if (read_bytes(dir / "console_lacks.txt", text)) {
    for (const std::string& line : lines_in(text)) {
      if (line.empty()) continue;
      EXPECT_EQ(err.find(unescape(line)), std::string::npos) << "console text present: " << line;
    }
  }
}

class CliCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCase, StandardInputToStandardOutput) {
  const fs::path dir = cases_root() / GetParam();
  TempFolder tmp;
  ASSERT_FALSE(tmp.path().empty());
  fs::copy_file(dir / "schema.txt", fs::path(tmp.path()) / "schema.txt");
  std::string input, expected;
  read_bytes(dir / "input.txt", input);
  ASSERT_TRUE(read_bytes(dir / "expected.txt", expected)) << "no expected.txt";
  std::vector<std::string> args = tool_args(dir);
  args.push_back("schema.txt");
  if (!fs::exists(dir / "no_source.txt")) args.push_back("-");
  ToolRun run = run_tool(tmp.path(), args, input);
  EXPECT_EQ(run.out, expected) << "standard error:\n" << run.err;
  check_exit(dir, run);
  check_console(dir, run.err);
  // A standard-input run writes nothing to disk.
  EXPECT_FALSE(fs::exists(fs::path(tmp.path()) / "RESULT_FILES"));
}

class CliCaseDisk : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCaseDisk, ResultTree) {
  const fs::path dir = cases_root() / GetParam();
  TempFolder tmp;
  ASSERT_FALSE(tmp.path().empty());
  const fs::path scratch = tmp.path();
  std::string unit = "S";
  if (read_bytes(dir / "unit.txt", unit)) unit.erase(unit.find_last_not_of("\r\n") + 1);
  fs::copy(dir / "source", scratch, fs::copy_options::recursive);
  fs::copy_file(dir / "schema.txt", scratch / "schema.txt");
  std::map<std::string, std::string> before, after;
  std::set<std::string> folders_before, folders_after;
  snapshot(scratch, before, folders_before);

  std::vector<std::string> args = tool_args(dir);
  args.push_back("schema.txt");
  args.push_back(unit);
  ToolRun run = run_tool(scratch.string(), args);

  std::map<std::string, std::string> results, expected_files;
  std::set<std::string> result_folders, expected_folders, ignored;
  snapshot(scratch / "RESULT_FILES", results, result_folders);
  snapshot(dir / "expected_tree", expected_files, ignored);
  EXPECT_EQ(results, expected_files) << "standard error:\n" << run.err;
  std::string folder_list;
  if (read_bytes(dir / "expected_folders.txt", folder_list)) {
    for (const std::string& line : lines_in(folder_list))
      if (!line.empty()) expected_folders.insert(line);
    EXPECT_EQ(result_folders, expected_folders);
  }
  fs::remove_all(scratch / "RESULT_FILES");
  snapshot(scratch, after, folders_after);
  EXPECT_EQ(after, before) << "the source tree changed or something was written beside it";
  EXPECT_EQ(folders_after, folders_before);
  check_exit(dir, run);
  check_console(dir, run.err);
}

// Situations a case folder cannot hold: result paths blocked before the run,
// and a very long single line.
class CliCaseSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    root_ = tmp_.path();
    put_file((root_ / "schema.txt").string(),
             "\\\\\n|output_text_to_console.N\n-r\n  .w :\"<\" :.& :\">\"\n  .eot :.end\n");
    fs::create_directories(root_ / "S" / "sub");
    put_file((root_ / "S" / "a.txt").string(), "a");
    put_file((root_ / "S" / "sub" / "b.txt").string(), "b");
  }
  ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_tool(root_.string(), args, input);
  }
  void expect_source_untouched() {
    EXPECT_EQ(file_text((root_ / "S" / "a.txt").string()), "a");
    EXPECT_EQ(file_text((root_ / "S" / "sub" / "b.txt").string()), "b");
  }
  // A schema loops forever on the second of three texts, whose earlier run
  // left a whole result; a stop from outside ends the run there: the first
  // text's result is written, the cut-short text keeps its earlier result,
  // the third is never reached and nothing is left beside the results.
  void interrupt_a_loop_and_check_the_earlier_result() {
    put_file((root_ / "loop.schema").string(),
             "\\\\\n|output_text_to_console.N\n-r\n  loop.w :\"ab\" :.<\n  .w :.&\n  .eot :.end\n");
    fs::create_directories(root_ / "L");
    put_file((root_ / "L" / "a.txt").string(), "done");
    put_file((root_ / "L" / "b.txt").string(), "loop");
    put_file((root_ / "L" / "c.txt").string(), "never");
    // An earlier run's complete result of the text that the stop will cut short.
    fs::create_directories(root_ / "RESULT_FILES" / "L");
    put_file((root_ / "RESULT_FILES" / "L" / "b.txt").string(), "earlier");
    const std::string console = (root_ / "console.log").string();
    pid_t pid = start_tool(root_.string(), {"--console", console, "loop.schema", "L"}, "");
    bool looping = false;
    for (int i = 0; i < 400 && !looping; ++i) {
      looping = file_text(console).find("PROCESSING FILE: b.txt") != std::string::npos;
      if (!looping) ::usleep(50 * 1000);
    }
    ASSERT_TRUE(looping) << file_text(console);
    ::usleep(200 * 1000);
    ::kill(pid, SIGINT);
    ToolRun r = finish_tool(root_.string(), pid);
    EXPECT_EQ(r.status, 130) << r.err;
    const std::string log = file_text(console);
    EXPECT_NE(log.find("PROJECTS STOPPED"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("  Maximum nest reached = "), std::string::npos);
    EXPECT_EQ(log.find("PROCESSING FILE: c.txt"), std::string::npos);
    EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "L" / "a.txt").string()), "done");
    // The text cut short by the stop is not written: the earlier result stays whole.
    EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "L" / "b.txt").string()), "earlier");
    EXPECT_NE(log.find("NOT WRITTEN TO DISK (the run was stopped): "), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "RESULT_FILES" / "L" / "c.txt"));
    for (const auto& e : fs::directory_iterator(root_ / "RESULT_FILES" / "L"))
      EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
  }
  TempFolder tmp_;
  fs::path root_;
};

TEST_F(CliCaseSetup, AFileWhereAResultFolderMustGoIsReplaced) {
  fs::create_directories(root_ / "RESULT_FILES" / "S");
  put_file((root_ / "RESULT_FILES" / "S" / "sub").string(), "in the way");
  ToolRun r = run({"schema.txt", "S"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::is_directory(root_ / "RESULT_FILES" / "S" / "sub")) << r.err;
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "sub" / "b.txt").string()), "<b>");
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "a.txt").string()), "<a>");
  expect_source_untouched();
}

// The result folder a run makes is marked as the top of the trees written into
// it, so that the file system gives each mirror a place of its own; one that
// was there before keeps its attributes.
TEST_F(CliCaseSetup, AResultRootTheRunMakesIsMarkedAsATreeTop) {
  fs::create_directories(root_ / "probe");
  if (!morvane::MarkTreeTop(morvane::decode((root_ / "probe").string(), morvane::Codec::utf8)))
    GTEST_SKIP() << "this file system has no top-of-tree mark";
  const morvane::Text results = morvane::decode((root_ / "RESULT_FILES").string(), morvane::Codec::utf8);
  ToolRun r = run({"schema.txt", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(morvane::IsTreeTop(results));
  EXPECT_FALSE(morvane::IsTreeTop(morvane::decode((root_ / "RESULT_FILES" / "S").string(), morvane::Codec::utf8)));
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "sub" / "b.txt").string()), "<b>");
  fs::remove_all(root_ / "RESULT_FILES");
  fs::create_directories(root_ / "RESULT_FILES");
  r = run({"schema.txt", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(morvane::IsTreeTop(results));
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "a.txt").string()), "<a>");
}

TEST_F(CliCaseSetup, AFileNamedLikeTheResultRootIsReplaced) {
  put_file((root_ / "RESULT_FILES").string(), "in the way");
  ToolRun r = run({"schema.txt", "S"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("has been successfully created ..."), std::string::npos) << r.err;
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "a.txt").string()), "<a>");
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "sub" / "b.txt").string()), "<b>");
  expect_source_untouched();
}

TEST_F(CliCaseSetup, AFolderWhereAResultFileMustGoStaysWhole) {
  fs::create_directories(root_ / "RESULT_FILES" / "S" / "a.txt");
  put_file((root_ / "RESULT_FILES" / "S" / "a.txt" / "keep.txt").string(), "kept");
  ToolRun r = run({"schema.txt", "S"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("E x c e p t i o n :"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("write_f"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("L o c a t i o n :      in catching procedure \"proc_Dialog_with_Text is: \r\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "S" / "a.txt" / "keep.txt").string()), "kept");
  expect_source_untouched();
}

TEST_F(CliCaseSetup, AnEmptyFileGivesNoResultFile) {
  put_file((root_ / "empty.txt").string(), "");
  ToolRun r = run({"schema.txt", "empty.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("WRITING TO DISK: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(root_ / "RESULT_FILES" / "empty.txt"));
}

TEST_F(CliCaseSetup, AFiftyMegabyteLineRoundTrips) {
  put_file((root_ / "copy.txt").string(), "\\\\\n|output_text_to_console.N\n-r\n  .w :.&\n  .eot :.end\n");
  std::string line(50u * 1000u * 1000u, 'x');
  for (size_t i = 0; i < line.size(); i += 1000) line[i] = static_cast<char>('a' + (i / 1000) % 26);
  ToolRun r = run({"copy.txt", "-"}, line);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(r.out == line) << "output of " << r.out.size() << " bytes differs";
}

// Standard input from a pipe is decoded a block at a time: characters of
// two, three and four bytes and invalid bytes cut by every block's end come
// through as they went in (one long word, copied whole).
TEST_F(CliCaseSetup, MultibyteCharactersCutByTheBlocksOfAPipedInputRoundTrip) {
  put_file((root_ / "copy.txt").string(), "\\\\\n|output_text_to_console.N\n-r\n  .w :.&\n  .eot :.end\n");
  const std::vector<std::string> pieces = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff", "\xe2\x82"};
  std::mt19937 g(5);
  std::string text;
  while (text.size() < 3u * 1000u * 1000u) text += pieces[g() % pieces.size()];
  put_file((root_ / "in.txt").string(), text);
  const std::string command =
      "cd '" + root_.string() + "' && cat in.txt | '" + tool_path() + "' --quiet copy.txt - > out.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string out = file_text((root_ / "out.txt").string());
  EXPECT_TRUE(out == text) << "output of " << out.size() << " bytes differs";
  // The same bytes mapped from a regular file give the same text.
  ToolRun r = run({"copy.txt", "-"}, text);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(r.out == text) << "output of " << r.out.size() << " bytes differs";
}

TEST_F(CliCaseSetup, AStreamOpenedForWritingWhileNothingIsSavedDropsItsWrites) {
  const std::string log = (root_ / "log.txt").string();
  put_file((root_ / "log.txt.schema").string(), "\\\\\n|output_text_to_console.N\n-r\n  .bot ..WOPEN$log.\"" + log +
                                                    "\"\n  .w ..PUT$log. :.&\n  .eot :.end\n");
  ToolRun r = run({"log.txt.schema", "-"}, "one two");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "onetwo");
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(CliCaseSetup, AScreenTextIsConvertedEvenWhenAFolderHasItsName) {
  fs::create_directories(root_ / "stdin");
  put_file((root_ / "stdin" / "f.txt").string(), "from disk");
  ToolRun r = run({"schema.txt", "-"}, "from screen");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<from><screen>");
  EXPECT_FALSE(fs::exists(root_ / "RESULT_FILES"));
}

TEST_F(CliCaseSetup, WithoutSavingTheWalkConvertsEveryFileAndCreatesNoFolder) {
  ToolRun r = run({"--no-save", "schema.txt", "S"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("PROCESSING FILE: a.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PROCESSING FILE: b.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("WRITING TO DISK: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "<b>");
  EXPECT_FALSE(fs::exists(root_ / "RESULT_FILES"));
  expect_source_untouched();
}

TEST_F(CliCaseSetup, WebModeGivesTheCreditLineAndTheEncodedResult) {
  put_file((root_ / "web.schema").string(), "\\\\\n|output_text_to_console.N\n-r\n  .bot :\"$in \" :.end\n");
  ToolRun r = run({"--web", "web.schema", "-"}, "<a&b>  c\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("<br><br>", 0), 0u) << r.out;
  const std::string tail = "<br><br>\r\n&#60;a&#38;b&#62; &nbsp;c&#34;";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

TEST_F(CliCaseSetup, InterruptingALoopKeepsTheEarlierResultOfTheCurrentText) {
  interrupt_a_loop_and_check_the_earlier_result();
}

// A long text's result is written out in pieces as it grows; the tool's
// MORVANE_SPILL_UNITS=N does it for every text in pieces of N units.
struct SpillUnits {
  explicit SpillUnits(const char* units) { ::setenv("MORVANE_SPILL_UNITS", units, 1); }
  ~SpillUnits() { ::unsetenv("MORVANE_SPILL_UNITS"); }
};

// The result written out in pieces is the result built whole, to standard
// output and to disk, on random texts (multibyte characters, pairs of
// surrogates cut by the pieces, invalid bytes) and schemas that emit, read the
// result back mid-run and at the end.
TEST_F(CliCaseSetup, AResultWrittenOutInPiecesAgreesWithTheWholeResult) {
  const std::vector<std::string> schemas = {
      "\\\\\n|output_text_to_console.N\n-r\n  .w :\"<\" :.& :\">\"\n  .eot :.end\n",
      "\\\\\n|output_text_to_console.N\n-a\n  if.k :\"$out\"\n  .w :.&\n  .32 :.&\n  .eot :.end\n",
      "\\\\\n|output_text_to_console.N\n-r\n  .w :.&\n  .eot :\"$out\" :.end\n",
      "\\\\\n|output_text_to_console.N\n-a\n  if.k :IF\n  .w :.&\n  .32 :.&\n  .10 :.&\n  .eot :.end\n",
  };
  const std::vector<std::string> pieces = {"ab",   " ",    "\n",   "if", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                           "\xff", "\xc3", "x\r\n"};
  std::mt19937 g(17);
  for (size_t k = 0; k < schemas.size(); ++k) {
    put_file((root_ / ("s" + std::to_string(k))).string(), schemas[k]);
    for (int t = 0; t < 4; ++t) {
      std::string text;
      for (int n = 1 + static_cast<int>(g() % 40); n > 0; --n) text += pieces[g() % pieces.size()];
      put_file((root_ / "src.txt").string(), text);
      SCOPED_TRACE("schema " + std::to_string(k) + ", text " + text);
      const std::string name = "s" + std::to_string(k);
      const ToolRun want = run({"--quiet", name, "-"}, text);
      ASSERT_EQ(want.status, 0) << want.err;
      ASSERT_EQ(run({"--quiet", name, "src.txt"}).status, 0);
      const std::string want_file = file_text((root_ / "RESULT_FILES" / "src.txt").string());
      EXPECT_EQ(want_file, want.out);
      for (const char* units : {"1", "2", "5"}) {
        SpillUnits spill(units);
        const ToolRun got = run({"--quiet", name, "-"}, text);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, want.out) << "pieces of " << units;
        fs::remove_all(root_ / "RESULT_FILES");
        EXPECT_EQ(run({"--quiet", name, "src.txt"}).status, 0);
        EXPECT_EQ(file_text((root_ / "RESULT_FILES" / "src.txt").string()), want_file) << "pieces of " << units;
      }
    }
  }
}

// A stop from outside ends a text whose result was being written out in
// pieces: the earlier result stays whole and nothing is left beside it.
TEST_F(CliCaseSetup, InterruptingALoopKeepsTheEarlierResultWhenTheResultIsWrittenOutInPieces) {
  SpillUnits spill("3");
  interrupt_a_loop_and_check_the_earlier_result();
}

// An empty standard input gives an empty result, not the conversion of a file
// that happens to be named "stdin".
TEST_F(CliCaseSetup, AnEmptyStandardInputIgnoresAFileNamedStdin) {
  put_file((root_ / "stdin").string(), "not the input");
  ToolRun r = run({"schema.txt", "-"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliCase, ::testing::ValuesIn(case_names(false, "cli_")), case_test_name);
INSTANTIATE_TEST_SUITE_P(Cases, CliCaseDisk, ::testing::ValuesIn(case_names(true, "cli_")), case_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CliCase);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CliCaseDisk);

}  // namespace
