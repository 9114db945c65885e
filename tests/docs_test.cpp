// Every schema shown in the documentation runs through the command-line tool
// and gives the result printed beside it, so the guide and the reference never
// drift from what the tool does.
//
// Markdown files mark their fenced blocks with a small convention (the word
// after the opening backticks; fences start in the first column):
//
//   ```schema [args="--encoding latin1"] [status=1] [source=PATH|none]
//                    a complete schema; it is run with the blocks that follow it,
//                    as `morvane ARGS schema.txt -` (or with PATH as the source, or
//                    with no source at all: the schema file converts its own rest)
//   ```input         standard input of the schema above (none: empty input)
//   ```expected      the exact standard output of the run
//   ```console       lines that must appear in the console output, in this order
//   ```file PATH     a file made in the run folder before the run
//   ```result PATH   a file the run must leave, with exactly this content
//   ```fragment      a piece of schema shown for reading, never run (a table row
//                    that starts with a code span counts as one fragment too)
//   ```sh, ```text   commands and plain text, never run
//
// `input` and `expected` take `noeol` when their text has no final line end.
// A schema that checks nothing (no expected, console or result block) is an
// error, and so is an unmarked block. Tested here: the whole of docs/, the
// README, examples/README.md, and the convention itself on small texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

/// One fenced block: its kind, the rest of its opening line split in words, and its text.
struct Block {
  std::string kind;
  std::vector<std::string> words;            ///< positional words after the kind
  std::map<std::string, std::string> attrs;  ///< key=value words after the kind
  std::string text;
  int line = 0;  ///< line of the opening fence
};

/// A complete schema with the blocks that belong to it.
struct Snippet {
  std::string where;  ///< file:line of the schema block
  Block schema;
  std::vector<Block> attached;
};

struct Extraction {
  std::vector<Snippet> snippets;
  int fragments = 0;
  std::vector<std::string> problems;
};

/// Splits an info string into words; a value may be quoted: key="a b".
std::vector<std::string> info_words(const std::string& info) {
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false;
  for (char c : info) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ' ' && !quoted) {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else
      cur += c;
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

std::vector<std::string> split_blanks(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

/// Reads the fenced blocks of one markdown text and groups them into snippets.
Extraction extract(const std::string& markdown, const std::string& name) {
  Extraction ex;
  std::istringstream in(markdown);
  std::string line;
  int n = 0;
  Snippet* current = nullptr;
  while (std::getline(in, line)) {
    ++n;
    if (line.rfind("| `", 0) == 0) ++ex.fragments;  // a table entry shows a fragment, never run
    if (line.rfind("```", 0) != 0) continue;
    size_t ticks = line.find_first_not_of('`');
    std::string fence = line.substr(0, ticks == std::string::npos ? line.size() : ticks);
    Block b;
    b.line = n;
    std::vector<std::string> words = info_words(line.substr(fence.size()));
    if (!words.empty()) b.kind = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
      size_t eq = words[i].find('=');
      if (eq == std::string::npos)
        b.words.push_back(words[i]);
      else
        b.attrs[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    bool closed = false;
    while (std::getline(in, line)) {
      ++n;
      if (line.rfind(fence, 0) == 0 && line.find_first_not_of('`') == std::string::npos) {
        closed = true;
        break;
      }
      b.text += line + "\n";
    }
    std::string at = name + ":" + std::to_string(b.line);
    if (!closed) ex.problems.push_back(at + ": block not closed");
    for (auto w = b.words.begin(); w != b.words.end(); ++w) {
      if (*w != "noeol") continue;
      if (!b.text.empty()) b.text.pop_back();
      b.words.erase(w);
      break;
    }
    if (b.kind == "schema") {
      ex.snippets.push_back({at, b, {}});
      current = &ex.snippets.back();
    } else if (b.kind == "fragment") {
      ++ex.fragments;
    } else if (b.kind == "sh" || b.kind == "text") {
    } else if (b.kind == "input" || b.kind == "expected" || b.kind == "console" || b.kind == "file" ||
               b.kind == "result") {
      if (current == nullptr)
        ex.problems.push_back(at + ": ```" + b.kind + " block with no schema before it");
      else
        current->attached.push_back(b);
    } else {
      ex.problems.push_back(at + ": unmarked block (```" + b.kind +
                            "); mark it schema, input, expected, console, file, result, fragment, sh or text");
    }
  }
  for (const Snippet& s : ex.snippets) {
    bool checks = false;
    for (const Block& b : s.attached) checks |= b.kind == "expected" || b.kind == "console" || b.kind == "result";
    if (!checks) ex.problems.push_back(s.where + ": schema checks nothing (add expected, console or result)");
  }
  return ex;
}

/// Runs one snippet through the tool; returns what went wrong, empty when it gives what it shows.
std::string run_snippet(const Snippet& s) {
  TempFolder tmp;
  put_file(tmp.path() + "/schema.txt", s.schema.text);
  std::string input;
  for (const Block& b : s.attached) {
    if (b.kind == "input") input = b.text;
    if (b.kind == "file" && !b.words.empty()) {
      fs::path p = fs::path(tmp.path()) / b.words[0];
      fs::create_directories(p.parent_path());
      put_file(p.string(), b.text);
    }
  }
  std::vector<std::string> args;
  if (auto a = s.schema.attrs.find("args"); a != s.schema.attrs.end()) args = split_blanks(a->second);
  args.push_back("schema.txt");
  auto src = s.schema.attrs.find("source");
  if (src == s.schema.attrs.end())
    args.push_back("-");
  else if (src->second != "none")
    args.push_back(src->second);
  ToolRun r = run_tool(tmp.path(), args, input);

  std::ostringstream why;
  int status = 0;
  if (auto st = s.schema.attrs.find("status"); st != s.schema.attrs.end()) status = std::stoi(st->second);
  if (r.status != status) why << "exit status " << r.status << ", shown " << status << "\n";
  for (const Block& b : s.attached) {
    if (b.kind == "expected" && r.out != b.text)
      why << "standard output differs from the ```expected block at line " << b.line << ":\n--- shown\n"
          << b.text << "--- got\n"
          << r.out << "---\n";
    if (b.kind == "console") {
      size_t from = 0;
      std::istringstream lines(b.text);
      for (std::string l; std::getline(lines, l);) {
        size_t at = r.err.find(l, from);
        if (at == std::string::npos) {
          why << "console line not found (in order): \"" << l << "\"\n--- console\n" << r.err << "---\n";
          break;
        }
        from = at + l.size();
      }
    }
    if (b.kind == "result") {
      std::string path = tmp.path() + "/" + (b.words.empty() ? "" : b.words[0]);
      if (!fs::is_regular_file(path))
        why << "no result file " << (b.words.empty() ? "" : b.words[0]) << "\n";
      else if (file_text(path) != b.text)
        why << "result file " << b.words[0] << " differs:\n--- shown\n"
            << b.text << "--- got\n"
            << file_text(path) << "---\n";
    }
  }
  if (!why.str().empty()) return s.where + ": " + why.str() + "--- console\n" + r.err.substr(0, 3000);
  return "";
}

std::string source_dir() { return MORVANE_SOURCE_DIR; }

/// The markdown files whose blocks are checked: all of docs/, the README and the examples' README.
std::vector<std::string> markdown_files() {
  std::vector<std::string> files{source_dir() + "/README.md", source_dir() + "/examples/README.md"};
  for (auto& e : fs::recursive_directory_iterator(source_dir() + "/docs"))
    if (e.path().extension() == ".md") files.push_back(e.path().string());
  std::sort(files.begin() + 2, files.end());
  return files;
}

std::string rel(const std::string& path) { return fs::relative(path, source_dir()).string(); }

TEST(Docs, EverySchemaRunsAndGivesWhatItShows) {
  int schemas = 0, fragments = 0;
  for (const std::string& file : markdown_files()) {
    Extraction ex = extract(file_text(file), rel(file));
    for (const std::string& p : ex.problems) ADD_FAILURE() << p;
    for (const Snippet& s : ex.snippets) {
      std::string why = run_snippet(s);
      EXPECT_EQ(why, "");
    }
    schemas += static_cast<int>(ex.snippets.size());
    fragments += ex.fragments;
  }
  std::cout << "[ docs     ] " << schemas << " runnable schemas checked, " << fragments << " fragments shown\n";
  EXPECT_GT(schemas, 0);
}

TEST(Docs, EveryGuideChapterHasARunnableSchema) {
  int chapters = 0;
  for (auto& e : fs::directory_iterator(source_dir() + "/docs/guide")) {
    if (e.path().extension() != ".md" || e.path().filename() == "README.md") continue;
    ++chapters;
    SCOPED_TRACE(rel(e.path().string()));
    EXPECT_FALSE(extract(file_text(e.path().string()), "chapter").snippets.empty());
  }
  EXPECT_GT(chapters, 0);
}

TEST(Docs, TheConventionCatchesWrongSnippets) {
  const std::string upper = "```schema\n\\\\\n|output_text_to_console.N\n-r\n  .eot :.end\n  .w :.U :.&\n```\n";
  struct Case {
    const char* name;
    std::string markdown;
    bool extracts_cleanly;
    bool runs_as_shown;
  } cases[] = {
      {"a right snippet", upper + "```input\nab cd\n```\n```expected noeol\nABCD\n```\n", true, true},
      {"blanks are not kept here", upper + "```input\nab cd\n```\n```expected\nAB CD\n```\n", true, false},
      {"noeol input", upper + "```input noeol\nab\n```\n```expected noeol\nAB\n```\n", true, true},
      {"wrong expected output", upper + "```input noeol\nab\n```\n```expected noeol\nab\n```\n", true, false},
      {"console checked in order",
       "```schema\n\\\\\n-r\n  .bot :\"first-word\\n\".~ :\"second-word\\n\".~\n  .eot :.end\n  "
       ".w\n```\n```input\nx\n```\n```console\nfirst-word\nsecond-word\n```\n",
       true, true},
      {"console out of order",
       "```schema\n\\\\\n-r\n  .bot :\"first-word\\n\".~ :\"second-word\\n\".~\n  .eot :.end\n  "
       ".w\n```\n```input\nx\n```\n```console\nsecond-word\nfirst-word\n```\n",
       true, false},
      {"wrong exit status", "```schema status=1\n\\\\\n-r\n  .eot :.end\n```\n```expected noeol\n```\n", true, false},
      {"schema checking nothing", upper, false, true},
      {"unmarked block", "```\nplain\n```\n", false, true},
      {"expected without schema", "```expected\nx\n```\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction ex = extract(c.markdown, "case");
    EXPECT_EQ(ex.problems.empty(), c.extracts_cleanly);
    std::string why;
    for (const Snippet& s : ex.snippets) why += run_snippet(s);
    bool all_ok = why.empty();
    if (c.extracts_cleanly) {
      EXPECT_EQ(all_ok, c.runs_as_shown) << why;
    }
  }
}

/// The option and switch names that the run-time help lists, read from the tool itself.
std::vector<std::string> help_names() {
  TempFolder tmp;
  put_file(tmp.path() + "/schema.txt", "\\\\\n|help\n-r\n  .eot :.end\n");
  ToolRun r = run_tool(tmp.path(), {"schema.txt", "-"});
  std::vector<std::string> names;
  size_t begin = r.err.find("HELP. RUN-TIME"), end = r.err.find("END OF HELP");
  if (begin == std::string::npos || end == std::string::npos) return names;
  std::istringstream lines(r.err.substr(begin, end - begin));
  std::string l;
  std::getline(lines, l);  // the title
  while (std::getline(lines, l)) {
    size_t n = l.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    std::string name = l.substr(0, n);
    if (name.empty() || n == std::string::npos) continue;
    bool lower = name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    if (l[n] == '.' || (l[n] == ' ' && lower)) names.push_back(name);
  }
  return names;
}

TEST(Docs, TheReferenceNamesEveryOptionOfTheRunTimeHelp) {
  std::string reference;
  for (auto& e : fs::directory_iterator(source_dir() + "/docs/reference"))
    if (e.path().extension() == ".md") reference += file_text(e.path().string());
  std::vector<std::string> names = help_names();
  EXPECT_GT(names.size(), 30u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(reference.find("`" + name), std::string::npos);
  }
}

/// The one-line example (the last cell, a code span) of each table row of a reference page.
std::vector<std::string> row_examples(const std::string& page) {
  std::vector<std::string> examples;
  std::istringstream lines(file_text(source_dir() + "/docs/reference/" + page));
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("| `", 0) != 0 || l.size() < 4 || l.compare(l.size() - 3, 3, "` |") != 0) continue;
    size_t open = l.rfind(" `", l.size() - 3);
    if (open == std::string::npos) continue;
    std::string example = l.substr(open + 2, l.size() - 3 - (open + 2));
    for (size_t at; (at = example.find("\\|")) != std::string::npos;) example.replace(at, 2, "|");
    examples.push_back(example);
  }
  return examples;
}

// Each example in the tables of options and actions compiles without error or
// warning when written where it belongs: an immediate action on a line of its
// own, anything else as the action of a statement.
TEST(Docs, EveryOptionAndActionExampleCompilesCleanly) {
  int checked = 0;
  for (const char* page : {"options.md", "actions.md"}) {
    for (const std::string& example : row_examples(page)) {
      SCOPED_TRACE(std::string(page) + ": " + example);
      const std::string body =
          example[0] == '|' ? example + "\n-a\n  .eot :.end\n" : "-a\n  .eot :.end\n-r\n  .w " + example + "\n";
      TempFolder tmp;
      put_file(tmp.path() + "/schema.txt", "\\\\\n" + body);
      ToolRun r = run_tool(tmp.path(), {"--check", "schema.txt"});
      EXPECT_EQ(r.status, 0) << r.err;
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
  // A misspelt example is caught.
  TempFolder tmp;
  put_file(tmp.path() + "/schema.txt", "\\\\\n-a\n  .eot :.end\n-r\n  .w :.uper\n");
  EXPECT_EQ(run_tool(tmp.path(), {"--check", "schema.txt"}).status, 3);
}

}  // namespace
