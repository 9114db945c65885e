// Incremental runs through the command-line tool: --changed converts only the
// files whose result is missing or older than the file, the schema or a file
// the schema included while compiling; the others are skipped and counted.
// Every time is set by hand (an hour apart), so that no outcome depends on
// how fast the runs go or on the clock's steps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

const fs::file_time_type kLongAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);

/// Sets the time of last change of `path` to `hours` after kLongAgo.
void set_time(const std::string& path, int hours) { fs::last_write_time(path, kLongAgo + std::chrono::hours(hours)); }

/// The result files a run wrote, by their path below the result folder.
std::set<std::string> written(const std::string& console, const std::string& out) {
  static const std::regex line("WRITING TO DISK: ([^\r\n]*)");
  std::set<std::string> files;
  for (auto it = std::sregex_iterator(console.begin(), console.end(), line); it != std::sregex_iterator(); ++it)
    files.insert(fs::relative((*it)[1].str(), out).string());
  return files;
}

/// A tree of six Pascal files in three folders, and a copy of a schema, all
/// changed long ago.
struct Project {
  TempFolder tmp;
  std::string schema = tmp.path() + "/schema.txt";
  std::vector<std::string> files = {"src/a.pas",   "src/b.pas",     "src/d/c.pas",
                                    "src/d/e.pas", "src/d/f/g.pas", "src/h.pas"};

  explicit Project(const std::string& schema_text = file_text(example("pascal_keywords/schema.txt"))) {
    put_file(schema, schema_text);
    set_time(schema, 0);
    for (size_t i = 0; i < files.size(); ++i) {
      fs::create_directories(fs::path(tmp.path() + "/" + files[i]).parent_path());
      put_file(tmp.path() + "/" + files[i], "begin x := " + std::to_string(i) + "; end;\n");
      set_time(tmp.path() + "/" + files[i], 0);
    }
  }
  /// Runs `morvane --changed [-j N] -o out schema src`.
  ToolRun run(const std::string& jobs) {
    std::vector<std::string> args = {"--changed", "-o", "out", schema, "src"};
    if (!jobs.empty()) args.insert(args.begin(), {"-j", jobs});
    return run_tool(tmp.path(), args);
  }
  /// Every result, set to `hours` after long ago.
  void age_results(int hours) {
    for (const std::string& f : files) set_time(tmp.path() + "/out/" + f, hours);
  }
};

std::string skipped_line(size_t n) {
  return "morvane: " + std::to_string(n) + (n == 1 ? " file" : " files") + " unchanged, skipped\n";
}

TEST(Incremental, ChangedConvertsOnlyWhatChangedSinceItsResult) {
  // Each case: what changes after a first run (whose results are all made an
  // hour after the sources and the schema), and which files a second run
  // must convert.
  struct Case {
    std::string name;
    std::function<void(Project&)> change;
    std::set<std::string> converted;
    bool all = false;  ///< every file
  } cases[] = {
      {"nothing changed", [](Project&) {}, {}},
      {"one source touched", [](Project& p) { set_time(p.tmp.path() + "/src/d/e.pas", 2); }, {"src/d/e.pas"}},
      {"a source as old as its result", [](Project& p) { set_time(p.tmp.path() + "/src/h.pas", 1); }, {"src/h.pas"}},
      {"a result missing", [](Project& p) { fs::remove(p.tmp.path() + "/out/src/b.pas"); }, {"src/b.pas"}},
      {"the schema touched", [](Project& p) { set_time(p.schema, 2); }, {}, true},
  };
  for (const std::string jobs : {"", "2"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (jobs.empty() ? "" : ", -j" + jobs));
      Project p;
      ToolRun first = p.run(jobs);
      ASSERT_EQ(first.status, 0) << first.err;
      EXPECT_EQ(written(first.err, p.tmp.path() + "/out").size(), p.files.size());
      EXPECT_NE(first.err.find(skipped_line(0)), std::string::npos) << first.err;
      const std::string kept = file_text(p.tmp.path() + "/out/src/d/c.pas");
      ASSERT_FALSE(kept.empty());
      p.age_results(1);
      c.change(p);

      ToolRun second = p.run(jobs);
      EXPECT_EQ(second.status, 0) << second.err;
      const std::set<std::string> expected =
          c.all ? std::set<std::string>(p.files.begin(), p.files.end()) : c.converted;
      EXPECT_EQ(written(second.err, p.tmp.path() + "/out"), expected) << second.err;
      EXPECT_NE(second.err.find(skipped_line(p.files.size() - expected.size())), std::string::npos) << second.err;
      EXPECT_EQ(file_text(p.tmp.path() + "/out/src/d/c.pas"), kept);
    }
  }
}

TEST(Incremental, AFileTheSchemaIncludedCountsLikeTheSchema) {
  // The keywords come from an included file; changing it, or deleting it (its
  // folder changes then), makes every result old.
  const std::string schema = "\\\\\n|output_text_to_console.N\n-a\n|INCL.\"words.txt\"\n  .w :.&\n  .eot :.end\n";
  struct Case {
    std::string name;
    std::function<void(Project&)> change;
    size_t converted;
  } cases[] = {
      {"unchanged", [](Project& p) { set_time(p.tmp.path() + "/words.txt", 0); }, 0},
      {"touched", [](Project& p) { set_time(p.tmp.path() + "/words.txt", 2); }, 6},
      {"deleted",
       [](Project& p) {
         fs::remove(p.tmp.path() + "/words.txt");
         set_time(p.tmp.path(), 2);
       },
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p(schema);
    put_file(p.tmp.path() + "/words.txt", "  begin.w :BEGIN\n");
    set_time(p.tmp.path() + "/words.txt", 0);
    set_time(p.tmp.path(), 0);
    ToolRun first = p.run("");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(file_text(p.tmp.path() + "/out/src/a.pas"), "BEGINx:=0;end;");
    p.age_results(1);
    set_time(p.tmp.path(), 0);  // the results' folder was made in it
    c.change(p);
    ToolRun second = p.run("");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(written(second.err, p.tmp.path() + "/out").size(), c.converted) << second.err;
    EXPECT_NE(second.err.find(skipped_line(6 - c.converted)), std::string::npos) << second.err;
  }
}

TEST(Incremental, RenamedResultsAreAlwaysConverted) {
  // notes_site renames each .txt page to .html while converting it: no result
  // of the page's own name exists, so --changed converts every page again; the
  // files it copies under their own names are skipped.
  TempFolder tmp;
  fs::copy(example("notes_site/notes"), tmp.path() + "/notes", fs::copy_options::recursive);
  std::vector<std::string> sources;
  for (auto& e : fs::recursive_directory_iterator(tmp.path() + "/notes")) {
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') {
      sources.push_back(e.path().string());
      fs::last_write_time(e.path(), kLongAgo);
    }
  }
  const std::string schema = tmp.path() + "/schema.txt";
  put_file(schema, file_text(example("notes_site/schema.txt")));
  set_time(schema, 0);
  const std::vector<std::string> args = {"--changed", "-o", "out", schema, "notes"};
  ToolRun first = run_tool(tmp.path(), args);
  ASSERT_EQ(first.status, 0) << first.err;
  size_t pages = 0;
  for (auto& e : fs::recursive_directory_iterator(tmp.path() + "/out")) {
    if (e.is_regular_file()) fs::last_write_time(e.path(), kLongAgo + std::chrono::hours(1));
  }
  for (const std::string& s : sources) pages += fs::path(s).extension() == ".txt";
  ASSERT_GT(pages, 0u);
  ASSERT_LT(pages, sources.size());

  ToolRun second = run_tool(tmp.path(), args);
  EXPECT_EQ(second.status, 0) << second.err;
  const std::set<std::string> again = written(second.err, tmp.path() + "/out");
  size_t html = 0;
  for (const std::string& f : again) html += fs::path(f).extension() == ".html" && f != "index.html";
  EXPECT_EQ(html, pages) << second.err;
  EXPECT_NE(second.err.find(skipped_line(sources.size() - pages)), std::string::npos) << second.err;
  auto expected = file_text(example("notes_site/expected/index.html"));
  EXPECT_EQ(file_text(tmp.path() + "/out/index.html"), expected);
}

TEST(Incremental, AFileSourceIsSkippedLikeTheFilesOfAFolder) {
  // A file given as SOURCE, its result beside it under RESULT_FILES.
  Project p;
  const std::vector<std::string> args = {"--changed", p.schema, "src/d/c.pas"};
  ToolRun first = run_tool(p.tmp.path(), args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find(skipped_line(0)), std::string::npos) << first.err;
  set_time(p.tmp.path() + "/src/d/RESULT_FILES/c.pas", 1);
  ToolRun second = run_tool(p.tmp.path(), args);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("WRITING TO DISK"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find(skipped_line(1)), std::string::npos) << second.err;
}

TEST(Incremental, ChangedWithNoSaveIsAUsageErrorAndQuietRunsSayNothing) {
  Project p;
  ToolRun r = run_tool(p.tmp.path(), {"--changed", "--no-save", p.schema, "src"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "morvane: --changed needs results on disk: it cannot go with --no-save\nTry 'morvane --help'.\n");
  for (const std::string jobs : {"1", "2"}) {
    ToolRun q = run_tool(p.tmp.path(), {"-q", "-j", jobs, "--changed", "-o", "out", p.schema, "src"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.err, "");
  }
}

}  // namespace
