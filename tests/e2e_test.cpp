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
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/object/fake_console.h"
#include "files/codec.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

fs::path cases_root() { return fs::path(MORVANE_SOURCE_DIR) / "tests" / "cases"; }

bool read_bytes(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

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

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (!fs::is_directory(cases_root())) return names;
  for (const auto& entry : fs::directory_iterator(cases_root()))
    if (entry.is_directory() && fs::exists(entry.path() / "schema.txt"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, ResultAndConsole) {
  const fs::path dir = cases_root() / GetParam();
  std::string codec_text;
  Codec codec = Codec::utf8;
  const char* codec_name = "utf8";
  if (read_bytes(dir / "codec.txt", codec_text) && codec_text.rfind("latin1", 0) == 0) {
    codec = Codec::latin1;
    codec_name = "latin1";
  }
  std::string expected;
  ASSERT_TRUE(read_bytes(dir / "expected.txt", expected)) << "no expected.txt";
  CaseRun run = run_case(dir, codec, codec_name);
  EXPECT_EQ(to_utf8(run.result), to_utf8(decode(expected, codec)))
      << "console:\n" << to_utf8(run.console);

  std::string first_expected;
  if (read_bytes(dir / "first_expected.txt", first_expected))
    EXPECT_EQ(to_utf8(run.first_result), to_utf8(decode(first_expected, codec)));

  const std::vector<Text> console_lines = lines_of(run.console);
  std::string wanted;
  if (read_bytes(dir / "console.txt", wanted)) {
    size_t next = 0;
    for (const Text& line : lines_of(decode(wanted, codec))) {
      if (line.empty()) continue;
      auto it = std::find(console_lines.begin() + static_cast<long>(next), console_lines.end(), line);
      EXPECT_NE(it, console_lines.end()) << "console line not found in order: " << to_utf8(line)
                                         << "\nconsole:\n" << to_utf8(run.console);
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

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

TEST(EndToEndDriver, CaseDirectoryHoldsCases) { EXPECT_FALSE(case_names().empty()); }

}  // namespace
}  // namespace morvane
