// End-to-end cases: every directory under tests/cases/ is one case, run
// through a fresh qocomp exactly as a caller would: the schema text is given
// to Go as a screen text (a fresh engine compiles it), then the input is
// converted as the screen text "stdin", and the result must be exact.
//
// Files of a case directory:
//   schema.txt    the schema text (with the two backslashes before the schema)
//   input.txt     the text to convert (may be missing: an empty text)
//   expected.txt  the exact result text
//   first_expected.txt  optional: the exact result of the schema text itself
//                 (what follows an end-of-schema mark is converted at once)
//   console.txt   optional: lines that must appear in the console output, in
//                 this order (other lines may come between them)
//   absent.txt    optional: lines that must not appear in the console output
//   codec.txt     optional: "latin1" to read the files byte for byte
// Texts are read as bytes and decoded with the case's codec.
//
// A case with a folder source/ converts from disk instead: source/ is copied
// to a scratch folder, the unit named in unit.txt (default "S"; a folder or a
// file inside source/) is converted with Go(path, "", "Y", "Y"), and the tree
// under RESULT_FILES must hold exactly the files of expected_tree/ (and the
// folders listed in expected_folders.txt, one per line). expected.txt, when
// present, is the last result; console.txt and absent.txt work as above. The
// source copy must be left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/case_format.h"
#include "tests/support/fake_console.h"
#include "engine/base/codec.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

std::vector<Text> lines_of(const Text& text) {
  std::vector<Text> lines;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find(u'\n', from);
    Text line = text.substr(from, at == Text::npos ? Text::npos : at - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    if (at == Text::npos) break;
    from = at + 1;
  }
  return lines;
}

struct CaseRun {
  Text first_result;
  Text result;
  Text console;
};

CaseRun run_case(const fs::path& dir, Codec codec, const char* codec_name) {
  std::string schema, input;
  read_bytes(dir / "schema.txt", schema);
  read_bytes(dir / "input.txt", input);
  qocomp engine;
  engine.SetCodec(codec_name);
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  engine.Go(u"schema", decode(schema, codec), u"N", u"N");
  Text first = engine.GetResultText();
  engine.Go(u"stdin", decode(input, codec), u"N", u"N");
  return {first, engine.GetResultText(), console->all};
}

Codec case_codec(const fs::path& dir, const char*& codec_name) {
  std::string codec_text;
  codec_name = "utf8";
  if (read_bytes(dir / "codec.txt", codec_text) && codec_text.rfind("latin1", 0) == 0) {
    codec_name = "latin1";
    return Codec::latin1;
  }
  return Codec::utf8;
}

// Lines of console.txt must appear in order; lines of absent.txt must not appear.
void check_console(const fs::path& dir, const Text& console, Codec codec) {
  const std::vector<Text> console_lines = lines_of(console);
  std::string wanted;
  if (read_bytes(dir / "console.txt", wanted)) {
    size_t next = 0;
    for (const Text& line : lines_of(decode(wanted, codec))) {
      if (line.empty()) continue;
      auto it = std::find(console_lines.begin() + static_cast<long>(next), console_lines.end(), line);
      EXPECT_NE(it, console_lines.end()) << "console line not found in order: " << to_utf8(line) << "\nconsole:\n"
                                         << to_utf8(console);
      if (it == console_lines.end()) break;
      next = static_cast<size_t>(it - console_lines.begin()) + 1;
    }
  }
  std::string unwanted;
  if (read_bytes(dir / "absent.txt", unwanted)) {
    for (const Text& line : lines_of(decode(unwanted, codec))) {
      if (line.empty()) continue;
      EXPECT_EQ(std::find(console_lines.begin(), console_lines.end(), line), console_lines.end())
          << "console line present: " << to_utf8(line);
    }
  }
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, ResultAndConsole) {
  const fs::path dir = cases_root() / GetParam();
  const char* codec_name = nullptr;
  const Codec codec = case_codec(dir, codec_name);
  std::string expected;
  ASSERT_TRUE(read_bytes(dir / "expected.txt", expected)) << "no expected.txt";
  CaseRun run = run_case(dir, codec, codec_name);
  EXPECT_EQ(to_utf8(run.result), to_utf8(decode(expected, codec))) << "console:\n" << to_utf8(run.console);
  std::string first_expected;
  if (read_bytes(dir / "first_expected.txt", first_expected)) {
    EXPECT_EQ(to_utf8(run.first_result), to_utf8(decode(first_expected, codec)));
  }
  check_console(dir, run.console, codec);
}

class EndToEndDisk : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    if (!scratch.empty()) fs::remove_all(scratch);
  }
  fs::path scratch;
};

TEST_P(EndToEndDisk, ResultTreeAndConsole) {
  const fs::path dir = cases_root() / GetParam();
  const char* codec_name = nullptr;
  const Codec codec = case_codec(dir, codec_name);
  std::string unit = "S";
  if (read_bytes(dir / "unit.txt", unit)) unit.erase(unit.find_last_not_of("\r\n") + 1);

  scratch = fs::temp_directory_path() / ("morvane_e2e_" + std::to_string(::getpid()) + "_" + GetParam());
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  fs::copy(dir / "source", scratch, fs::copy_options::recursive);
  std::map<std::string, std::string> source_before, source_after;
  std::set<std::string> source_folders_before, source_folders_after;
  snapshot(scratch, source_before, source_folders_before);

  std::string schema;
  read_bytes(dir / "schema.txt", schema);
  qocomp engine;
  engine.SetCodec(codec_name);
  auto console = std::make_shared<FakeConsole>();
  engine.give_write_method(console, u"D");
  engine.Go(u"schema", decode(schema, codec), u"N", u"N");
  engine.Go(u((scratch / unit).string()), u"", u"Y", u"Y");

  std::map<std::string, std::string> results, expected_files;
  std::set<std::string> result_folders, expected_folders, ignored;
  snapshot(scratch / "RESULT_FILES", results, result_folders);
  snapshot(dir / "expected_tree", expected_files, ignored);
  EXPECT_EQ(results, expected_files) << "console:\n" << to_utf8(console->all);
  std::string folder_list;
  if (read_bytes(dir / "expected_folders.txt", folder_list)) {
    for (const Text& line : lines_of(u(folder_list)))
      if (!line.empty()) expected_folders.insert(to_utf8(line));
    EXPECT_EQ(result_folders, expected_folders);
  }

  // The source tree is left as it was (the result root lies beside it).
  fs::remove_all(scratch / "RESULT_FILES");
  snapshot(scratch, source_after, source_folders_after);
  EXPECT_EQ(source_after, source_before);
  EXPECT_EQ(source_folders_after, source_folders_before);

  std::string expected;
  if (read_bytes(dir / "expected.txt", expected)) {
    EXPECT_EQ(to_utf8(engine.GetResultText()), to_utf8(decode(expected, codec)));
  }
  check_console(dir, console->all, codec);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(case_names(false)), case_test_name);
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndDisk, ::testing::ValuesIn(case_names(true)), case_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEndDisk);

TEST(EndToEndDriver, CaseDirectoryHoldsCases) {
  EXPECT_FALSE(case_names(false).empty());
  EXPECT_FALSE(case_names(true).empty());
}

}  // namespace
}  // namespace morvane
