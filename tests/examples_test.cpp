// Every shipped example runs through the command-line tool and gives exactly its
// expected result, so the examples always work as documented.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

// Each case names an example folder, options placed before the standard arguments, and the input
// and expected-output file names inside that folder; the input goes in on standard input and
// standard output must equal the expected file byte for byte.
TEST(Examples, TextFiltersGiveTheirExpectedResults) {
  struct Case {
    std::string dir;
    std::vector<std::string> options;
    std::string input;
    std::string expected;
  } cases[] = {
      {"word_list", {}, "source.txt", "expected.txt"},
      {"html_escape", {}, "source.txt", "expected.txt"},
      {"pascal_keywords", {}, "source.pas", "expected.pas"},
      {"binary_dump", {"--encoding", "latin1"}, "source.bin", "expected.txt"},
      {"c_comment_strip", {}, "source.c", "expected.c"},
      {"csv_to_tsv", {}, "source.csv", "expected.tsv"},
      {"ini_to_json", {}, "source.ini", "expected.json"},
      {"markdown_to_html", {}, "source.md", "expected.html"},
      {"log_summary", {}, "source.log", "expected.txt"},
      {"template_filler", {}, "source.txt", "expected.txt"},
      {"line_numbers", {}, "source.txt", "expected.txt"},
      {"long_words", {}, "source.txt", "expected.txt"},
  };
  // Every case gets its own temporary working folder, and SCOPED_TRACE tags any failure with the
  // example's folder name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    TempFolder tmp;
    std::vector<std::string> args = c.options;
    // The case's options come first, then --quiet, the schema and "-" for standard input; for
    // binary_dump the arguments become --encoding latin1 --quiet .../binary_dump/schema.txt -.
    args.insert(args.end(), {"--quiet", example(c.dir + "/schema.txt"), "-"});
    ToolRun r = run_tool(tmp.path(), args, file_text(example(c.dir + "/" + c.input)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, file_text(example(c.dir + "/" + c.expected)));
    // Fails if an empty expected file would let the comparison above pass against empty output.
    EXPECT_FALSE(r.out.empty());
  }
}

TEST(Examples, TextFiltersEndTheirTextsWithoutAnEndOfTextReport) {
  // A schema that never ends its text is stopped by the tokenizer's report after
  // repeated ends of text; every shipped filter ends its texts itself.
  for (const char* dir : {"word_list", "html_escape", "pascal_keywords", "c_comment_strip", "csv_to_tsv", "ini_to_json",
                          "markdown_to_html", "log_summary", "template_filler"}) {
    SCOPED_TRACE(dir);
    TempFolder tmp;
    // The same short input goes to every filter, and without --quiet the tool's reports reach
    // standard error, which both checks below search.
    ToolRun r = run_tool(tmp.path(), {example(std::string(dir) + "/schema.txt"), "-"}, "begin x end\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("End of text has been met"), std::string::npos) << r.err;
    // Shows the run reached the normal end of the stdin project rather than stopping part way.
    EXPECT_NE(r.err.find("TERMINATING PROJECT-UNIT stdin"), std::string::npos) << r.err;
  }
}

TEST(Examples, WordListCountsOnTheConsole) {
  TempFolder tmp;
  // Without --quiet the words go to standard output one per line with the punctuation dropped,
  // while the count is reported on standard error.
  ToolRun r = run_tool(tmp.path(), {example("word_list/schema.txt"), "-"}, "one two, three.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "one\ntwo\nthree\n");
  EXPECT_NE(r.err.find("words: 3\n"), std::string::npos) << r.err;
}

TEST(Examples, PascalKeywordsConvertsAFolderFileByFile) {
  // A comment left open at the end of one file does not leak into the next.
  TempFolder tmp;
  fs::create_directories(tmp.path() + "/src");
  put_file(tmp.path() + "/src/a.pas", "begin { open comment end\n");
  put_file(tmp.path() + "/src/b.pas", "if x then y\n");
  // The source is a folder relative to the temporary folder, so each result lands under
  // RESULT_FILES/src with the source's own relative path.
  ToolRun r = run_tool(tmp.path(), {"--quiet", example("pascal_keywords/schema.txt"), "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the keyword before the open brace is upper-cased in a.pas, while every keyword in b.pas
  // is, so the comment state did not carry over from a.pas.
  EXPECT_EQ(file_text(tmp.path() + "/RESULT_FILES/src/a.pas"), "BEGIN { open comment end\n");
  EXPECT_EQ(file_text(tmp.path() + "/RESULT_FILES/src/b.pas"), "IF x THEN y\n");
}

TEST(Examples, NotesSiteMirrorsTheTreeRenamesPagesAndWritesAnIndex) {
  TempFolder tmp;
  // The run works on a copy, so the shipped sources stay untouched and the copy can be compared
  // with them at the end.
  fs::copy(example("notes_site/notes"), tmp.path() + "/notes", fs::copy_options::recursive);
  ToolRun r = run_tool(tmp.path(), {example("notes_site/schema.txt"), "notes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree(tmp.path() + "/RESULT_FILES", KeepFiles::left_out),
            tree(example("notes_site/expected"), KeepFiles::left_out));
  // Folder events reach the console in walk order: files first, then subfolders.
  size_t enter_notes = r.err.find("entering notes\n");
  size_t enter_empty = r.err.find("entering notes/empty\n");
  size_t leave_empty = r.err.find("leaving empty\n");
  size_t enter_trips = r.err.find("entering notes/trips\n");
  size_t leave_notes = r.err.find("leaving notes\n");
  // A missing marker is npos, larger than any position, so it breaks the ordered checks below;
  // only a missing leave_notes would slip past them, since enter_trips < npos holds, hence the
  // ASSERT.
  ASSERT_NE(leave_notes, std::string::npos) << r.err;
  EXPECT_LT(enter_notes, enter_empty);
  EXPECT_LT(enter_empty, leave_empty);
  EXPECT_LT(leave_empty, enter_trips);
  EXPECT_LT(enter_trips, leave_notes);
  // The source tree is left as it was.
  EXPECT_EQ(tree(tmp.path() + "/notes", KeepFiles::left_out), tree(example("notes_site/notes"), KeepFiles::left_out));
}

TEST(Examples, RenameIdentifiersRenamesInCodeFilesOnlyAndCountsPerFile) {
  TempFolder tmp;
  fs::copy(example("rename_identifiers/src"), tmp.path() + "/src", fs::copy_options::recursive);
  ToolRun r = run_tool(tmp.path(), {example("rename_identifiers/schema.txt"), "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree(tmp.path() + "/RESULT_FILES", KeepFiles::left_out),
            tree(example("rename_identifiers/expected"), KeepFiles::left_out));
  // Each file reports its own count, and the text file's count of 0 shows that only code files are
  // renamed.
  for (const char* line : {"src/main.c: 10 renamed\n", "src/util/buf.h: 3 renamed\n", "src/NOTES.txt: 0 renamed\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  // The copied source tree must still match the shipped one after the run.
  EXPECT_EQ(tree(tmp.path() + "/src", KeepFiles::left_out),
            tree(example("rename_identifiers/src"), KeepFiles::left_out));
}

TEST(Examples, SmallCasesOfTheNewFilters) {
  // Edge cases beside the shipped sources: each is one behaviour the guide explains.
  struct Case {
    // For instance, csv_to_tsv turns the quoted field """" into one quote character, ini_to_json
    // trims the value "v w " to "v w", and template_filler leaves {{y}} as it is because y is
    // never set.
    const char* dir;
    std::string input;
    std::string expected;
  } cases[] = {
      {"c_comment_strip", "a/*x*/b // c\n", "ab \n"},
      {"c_comment_strip", "s = \"/*\\\"*/\";\n", "s = \"/*\\\"*/\";\n"},
      {"c_comment_strip", "c = '\\'';/* q */\n", "c = '\\'';\n"},
      {"csv_to_tsv", "a,\"\"\"\",b\n", "a\t\"\tb\n"},
      {"csv_to_tsv", ",,\n", "\t\t\n"},
      {"ini_to_json", "; nothing\n", "{\n}\n"},
      {"ini_to_json", "[a]\nk = v w \n", "{\n  \"a\": {\n    \"k\": \"v w\"\n  }\n}\n"},
      {"markdown_to_html", "- a\n\ntext *b*\n", "<ul>\n<li>a</li>\n</ul>\n<p>text <em>b</em></p>\n"},
      {"log_summary", "d t FATAL x\n", "INFO   0\nWARN   0\nERROR  0\nother  1\nerrors:\n"},
      {"template_filler", "x = 1\n---\n{{x}}{{y}}\n", "1{{y}}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + ": " + c.input);
    TempFolder tmp;
    // Inputs are inline strings, so each case compares standard output directly with its expected
    // text.
    ToolRun r = run_tool(tmp.path(), {"--quiet", example(std::string(c.dir) + "/schema.txt"), "-"}, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(Examples, BinaryDumpNeedsAWholeHeader) {
  TempFolder tmp;
  // Only two bytes are given, fewer than the schema's header needs.
  ToolRun r = run_tool(tmp.path(), {"--encoding", "latin1", example("binary_dump/schema.txt"), "-"},
                       std::string("\x01\x02", 2));
  // Exit status 1 and the "beyond text end" report show that the run stops on the short header
  // instead of ending normally.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Action takes bytes from position beyond text end."), std::string::npos) << r.err;
}

}  // namespace
