// Scale-out through the command-line tool: --shard K/N splits the files of a
// run by walk position, -j N runs N shard processes, and shards writing into
// one result tree at the same time never spoil each other's files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "files/temp_names.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

size_t file_count(const std::map<std::string, std::string>& t) {
  size_t n = 0;
  for (const auto& [name, bytes] : t) n += name.back() != '/';
  return n;
}

/// A source tree of `files` copies of `text` (each a little different) spread
/// over nested folders, named with extension `ext`.
void make_tree(const std::string& root, int files, const std::string& text, const std::string& ext) {
  for (int i = 0; i < files; ++i) {
    const std::string dir = root + (i % 3 == 0 ? "" : "/d" + std::to_string(i % 4) + (i % 5 == 0 ? "/deep" : ""));
    fs::create_directories(dir);
    put_file(dir + "/f" + std::to_string(i) + ext, text + std::string(static_cast<size_t>(i % 7), '\n'));
  }
  fs::create_directories(root + "/empty");
}

/// The console without the statistics of each unit (a job counts its own
/// files) and without the banners' clock times.
std::string without_statistics(const std::string& console) {
  static const std::regex statistics("\n  (Maximum|Dialog|Files|Total|Millisecond|[0-9])[^\n]*");
  static const std::regex started("(STARTING PROJECT-UNIT [^ \r\n]*)  [^\r\n]*");
  return std::regex_replace(std::regex_replace(console, statistics, ""), started, "$1");
}

const std::string kPascal = "begin x := y; if a then b else c; end; { a comment } 'a string'\n";

TEST(Scaling, ShardsTogetherGiveTheSerialResultEachWithItsShareOfFiles) {
  TempFolder tmp;
  make_tree(tmp.path() + "/one", 40, kPascal, ".pas");
  make_tree(tmp.path() + "/two", 23, kPascal, ".pas");
  const std::string schema = example("pascal_keywords/schema.txt");
  ToolRun serial = run_tool(tmp.path(), {"-q", "-o", "serial", schema, "one", "two"});
  ASSERT_EQ(serial.status, 0) << serial.err;
  const auto whole = tree(tmp.path() + "/serial");
  ASSERT_EQ(file_count(whole), 63u);
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    std::map<std::string, std::string> together;
    for (int k = 0; k < n; ++k) {
      const std::string out = "shard" + std::to_string(k) + "of" + std::to_string(n);
      const std::string shard = std::to_string(k) + "/" + std::to_string(n);
      ToolRun r = run_tool(tmp.path(), {"-q", "--shard", shard, "-o", out, schema, "one", "two"});
      ASSERT_EQ(r.status, 0) << r.err;
      const auto part = tree(tmp.path() + "/" + out);
      // Positions counted across both SOURCEs: 63 files make shares of 63/N.
      const size_t share = file_count(part);
      EXPECT_GE(share, 63u / n);
      EXPECT_LE(share, (63u + n - 1) / n);
      for (const auto& [name, bytes] : part) {
        if (name.back() != '/') {
          EXPECT_EQ(together.count(name), 0u) << name << " written by two shards";
        }
        together[name] = bytes;
      }
    }
    EXPECT_EQ(together, whole);
  }
}

TEST(Scaling, ShippedExamplesWithoutStateAcrossFilesGiveTheSameTreeAndConsoleWithJobs) {
  struct Case {
    std::string dir;
    std::string source;
    std::vector<std::string> options;
    bool console_across_files = false;  ///< a count across files on the console (per job with -j)
  } cases[] = {
      {"word_list", "source.txt", {}, true},    {"html_escape", "source.txt", {}},
      {"pascal_keywords", "source.pas", {}},    {"binary_dump", "source.bin", {"--encoding", "latin1"}},
      {"c_comment_strip", "source.c", {}},      {"csv_to_tsv", "source.csv", {}},
      {"ini_to_json", "source.ini", {}},        {"markdown_to_html", "source.md", {}},
      {"log_summary", "source.log", {}},        {"template_filler", "source.txt", {}},
      {"rename_identifiers", "src/main.c", {}},
      // notes_site keeps an index across files: each shard saves its own (see docs/scaling.md).
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    TempFolder tmp;
    const std::string text = file_text(example(c.dir + "/" + c.source));
    ASSERT_FALSE(text.empty());
    // binary_dump needs its source whole: the copies differ in their names only.
    make_tree(tmp.path() + "/src", 17, text, fs::path(c.source).extension().string());
    if (c.dir == "binary_dump")
      for (auto& e : fs::recursive_directory_iterator(tmp.path() + "/src"))
        if (e.is_regular_file()) put_file(e.path().string(), text);
    std::map<std::string, std::string> first;
    std::string first_console;
    for (const char* jobs : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string("-j") + jobs);
      const std::string out = std::string("out") + jobs;
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-j", jobs, "-o", out, example(c.dir + "/schema.txt"), "src"});
      ToolRun r = run_tool(tmp.path(), args);
      EXPECT_EQ(r.status, 0) << r.err;
      const auto result = tree(tmp.path() + "/" + out);
      std::string console = without_statistics(r.err);
      // The result folder's name is part of every path on the console.
      for (size_t at; (at = console.find("/" + out + "/")) != std::string::npos;)
        console.replace(at, out.size() + 2, "/OUT/");
      if (first.empty()) {
        first = result;
        first_console = console;
        EXPECT_EQ(file_count(result), 17u);
      } else {
        EXPECT_EQ(result, first);
        if (!c.console_across_files) {
          EXPECT_EQ(console, first_console);
        }
      }
    }
  }
}

TEST(Scaling, NotesSiteSavesAnIndexPerShardAndTheSamePages) {
  // A schema with state across files: the pages are the serial ones, and the
  // index saved at the end of the project is the one of whichever shard saved
  // last: each shard lists only its own pages.
  TempFolder tmp;
  fs::copy(example("notes_site/notes"), tmp.path() + "/notes", fs::copy_options::recursive);
  std::vector<std::string> shard_indexes;
  for (const char* shard : {"0/2", "1/2"}) {
    const std::string out = std::string("shard") + shard[0];
    ToolRun one = run_tool(tmp.path(), {"-q", "--shard", shard, "-o", out, example("notes_site/schema.txt"), "notes"});
    EXPECT_EQ(one.status, 0) << one.err;
    shard_indexes.push_back(tree(tmp.path() + "/" + out)["index.html"]);
  }
  EXPECT_NE(shard_indexes[0], shard_indexes[1]);
  ToolRun r = run_tool(tmp.path(), {"-q", "-j", "2", "-o", "out", example("notes_site/schema.txt"), "notes"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto result = tree(tmp.path() + "/out");
  auto expected = tree(example("notes_site/expected"));
  ASSERT_EQ(result.count("index.html"), 1u);
  EXPECT_TRUE(result["index.html"] == shard_indexes[0] || result["index.html"] == shard_indexes[1])
      << result["index.html"];
  result.erase("index.html");
  expected.erase("index.html");
  expected.erase("notes/empty/.keep");  // keeps the empty folder in git; hidden, so never walked
  EXPECT_EQ(result, expected);
}

TEST(Scaling, UsageErrorsOfShardsAndJobs) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--shard", "2/2", "s", "src"}, "option --shard needs K/N with 0 <= K < N: 2/2"},
      {{"--shard", "1", "s", "src"}, "option --shard needs K/N with 0 <= K < N: 1"},
      {{"--shard", "-1/2", "s", "src"}, "option --shard needs K/N with 0 <= K < N: -1/2"},
      {{"--shard", "0/0", "s", "src"}, "option --shard needs K/N with 0 <= K < N: 0/0"},
      {{"-j", "x", "s", "src"}, "option --jobs needs a number from 0 to 1024: x"},
      {{"-j", "1025", "s", "src"}, "option --jobs needs a number from 0 to 1024: 1025"},
      {{"--shard", "0/2", "s"}, "--shard needs a SOURCE file or folder"},
      {{"-j", "2", "s", "-"}, "standard input (-) cannot be split by --jobs"},
      {{"-j0", "--no-save", "s", "src"}, "--no-save cannot be split by --jobs"},
      {{"--shard"}, "option --shard needs K/N"},
  };
  for (const auto& c : cases) {
    TempFolder tmp;
    ToolRun r = run_tool(tmp.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "morvane: " + c.message + "\nTry 'morvane --help'.\n");
  }
}

/// Waits until `root` holds at least `files` files (or `seconds` passed).
void wait_for_files(const std::string& root, size_t files, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      n += it->is_regular_file();
    if (n >= files) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

/// Every result file is whole (it is the serial result of its source), and
/// no temporary file is left where a result goes.
void expect_only_whole_results(const std::map<std::string, std::string>& part,
                               const std::map<std::string, std::string>& whole) {
  for (const auto& [name, bytes] : part) {
    if (name.back() == '/') continue;
    ASSERT_EQ(whole.count(name), 1u) << "not a result: " << name;
    EXPECT_EQ(bytes, whole.at(name)) << name << " is not whole";
  }
}

const std::string kLongPascal = [] {
  std::string t;
  for (int i = 0; i < 60; ++i) t += kPascal;
  return t;
}();

TEST(Scaling, CtrlCStopsEveryJobAndLeavesOnlyWholeResultsThatARerunCompletes) {
  TempFolder tmp;
  make_tree(tmp.path() + "/src", 1500, kLongPascal, ".pas");
  const std::string schema = example("pascal_keywords/schema.txt");
  ASSERT_EQ(run_tool(tmp.path(), {"-q", "-o", "serial", schema, "src"}).status, 0);
  const auto whole = tree(tmp.path() + "/serial");

  fs::create_directories(tmp.path() + "/run");
  const pid_t pid = start_tool(tmp.path() + "/run", {"-q", "-j", "2", "-o", "../out", schema, "../src"}, "");
  wait_for_files(tmp.path() + "/out", 20, 60);
  ::kill(pid, SIGINT);
  ToolRun r = finish_tool_within(tmp.path() + "/run", pid, 60);
  EXPECT_EQ(r.status, 130) << r.err;
  const auto part = tree(tmp.path() + "/out");
  EXPECT_LT(file_count(part), file_count(whole));  // stopped before the end
  expect_only_whole_results(part, whole);
  // The jobs ended with the tool: nothing is written after it returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tree(tmp.path() + "/out"), part);

  ToolRun again = run_tool(tmp.path(), {"-q", "-j", "2", "-o", "out", schema, "src"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(tree(tmp.path() + "/out"), whole);
}

TEST(Scaling, AShardKilledMidRunLeavesOnlyWholeResults) {
  TempFolder tmp;
  make_tree(tmp.path() + "/src", 1500, kLongPascal, ".pas");
  const std::string schema = example("pascal_keywords/schema.txt");
  ASSERT_EQ(run_tool(tmp.path(), {"-q", "-o", "serial", schema, "src"}).status, 0);
  const auto whole = tree(tmp.path() + "/serial");
  fs::create_directories(tmp.path() + "/a");
  fs::create_directories(tmp.path() + "/b");
  const pid_t a = start_tool(tmp.path() + "/a", {"-q", "--shard", "0/2", "-o", "../out", schema, "../src"}, "");
  const pid_t b = start_tool(tmp.path() + "/b", {"-q", "--shard", "1/2", "-o", "../out", schema, "../src"}, "");
  wait_for_files(tmp.path() + "/out", 40, 60);
  ::kill(a, SIGKILL);
  EXPECT_EQ(finish_tool_within(tmp.path() + "/a", a, 60).status, 128 + SIGKILL);
  EXPECT_EQ(finish_tool_within(tmp.path() + "/b", b, 120).status, 0);
  expect_only_whole_results(tree(tmp.path() + "/out"), whole);
  // The rerun of the killed shard completes the tree.
  ASSERT_EQ(run_tool(tmp.path(), {"-q", "--shard", "0/2", "-o", "out", schema, "src"}).status, 0);
  EXPECT_EQ(tree(tmp.path() + "/out"), whole);
}

TEST(Scaling, ConcurrentShardsKeepTheLiveTemporariesOfOtherProcesses) {
  // Two shards write disjoint files into one tree at once, over and over,
  // while temporary files of other makers lie in the result folders: one of a
  // process that still runs must stay, one of a process that is gone must go.
  TempFolder tmp;
  make_tree(tmp.path() + "/src", 120, kPascal, ".pas");
  const std::string schema = example("pascal_keywords/schema.txt");
  ASSERT_EQ(run_tool(tmp.path(), {"-q", "-o", "serial", schema, "src"}).status, 0);
  const auto whole = tree(tmp.path() + "/serial");

  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string mine = morvane::temporary_name("f0.pas");
  const std::string pid = "-" + std::to_string(::getpid()) + "-";
  std::string live_name = mine, dead_name = mine;
  live_name.replace(live_name.find(pid), pid.size(), "-" + std::to_string(live) + "-");
  dead_name.replace(dead_name.find(pid), pid.size(), "-" + std::to_string(dead) + "-");

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const char* dir : {"/out/src", "/out/src/d1"}) {
      fs::create_directories(tmp.path() + dir);
      put_file(tmp.path() + dir + "/" + live_name, "being written");
      put_file(tmp.path() + dir + "/" + dead_name, "left behind");
    }
    fs::create_directories(tmp.path() + "/a");
    fs::create_directories(tmp.path() + "/b");
    const pid_t a = start_tool(tmp.path() + "/a", {"-q", "--shard", "0/2", "-o", "../out", schema, "../src"}, "");
    const pid_t b = start_tool(tmp.path() + "/b", {"-q", "--shard", "1/2", "-o", "../out", schema, "../src"}, "");
    ToolRun ra = finish_tool_within(tmp.path() + "/a", a, 60);
    ToolRun rb = finish_tool_within(tmp.path() + "/b", b, 60);
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    auto result = tree(tmp.path() + "/out");
    for (const char* dir : {"src/", "src/d1/"}) {
      EXPECT_EQ(result.erase(dir + live_name), 1u) << dir << ": a live temporary was removed";
      EXPECT_EQ(result.count(dir + dead_name), 0u) << dir << ": a leftover stayed";
    }
    EXPECT_EQ(result, whole);
    fs::remove_all(tmp.path() + "/out");
  }
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

}  // namespace
