// Tests of the structured reports: positions in lines and columns, and the
// records a host's hook gets for errors and warnings.
#include "engine/diagnostics/diagnostic_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/fake_console.h"
#include "morvane/diagnostic.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

TEST(DiagnosticSinkTest, LineAndColumnCountCharacters) {
  const Text pair = u"\U0001F600";  // one character, two units
  struct Case {
    Text text;
    int32_t pos;
    int32_t line;
    int32_t column;
  } cases[] = {
      {u"abc", 1, 1, 1},      {u"abc", 3, 1, 3},   {u"ab\ncd", 4, 2, 1},
      {u"ab\ncd", 5, 2, 2},   {u"\t\tx", 3, 1, 3},  // a tab is one column
      {u"a\r\nb", 4, 2, 1},                         // a carriage return is a character of the line
      {pair + u"x", 3, 1, 2},                       // a pair of surrogates is one character
      {u"ab", 9, 1, 3},                             // past the end: the end
      {u"ab", 0, 0, 0},                             // no position
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text) + " @" + std::to_string(c.pos));
    const LineColumn lc = line_column_of(c.text, c.pos);
    EXPECT_EQ(lc.line, c.line);
    EXPECT_EQ(lc.column, c.column);
  }
}

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_diagnostic_hook([this](const Diagnostic& d) { seen.push_back(d); });
  }
  void TearDown() override { set_diagnostic_hook(nullptr); }
  /// Converts `text` as a screen text named mem.txt on a fresh engine: its
  /// schema is compiled, the rest after the end-of-schema mark converted.
  void go(const std::u16string& text) {
    engine = std::make_unique<qocomp>();
    console = std::make_shared<FakeConsole>();
    engine->give_write_method(console, u"D");
    engine->Go(u"mem.txt", text, u"N", u"N");
  }
  std::vector<Diagnostic> seen;
  std::unique_ptr<qocomp> engine;
  std::shared_ptr<FakeConsole> console;
};

TEST_F(HookTest, RecordsOfErrorsAndWarnings) {
  struct Case {
    const char* what;
    std::u16string text;
    Severity severity;
    int32_t number;
    std::u16string message;
    int32_t line, column;
  } cases[] = {
      {"compile error", u"\\\\\n-r\n  a.w.g.x :.&\n", Severity::error, 2064,
       u"Event pattern cannot have more than 3 parts.", 3, 3},
      {"unknown command", u"\\\\\n-r\n  .eot :.end\n\t|bogus_switch\n  .a :.&\n|\n", Severity::warning, 0,
       u"unknown option or command `bogus_switch`", 4, 2},
      {"unrecognised word", u"\\\\\n-r\n  a.w :.&\n  .eot :.end\n|\na\n b\n", Severity::error, 2056,
       u"UNRECOGNIZED EVENT", 7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    go(c.text);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].severity, c.severity);
    EXPECT_EQ(seen[0].number, c.number);
    EXPECT_EQ(seen[0].message, c.message);
    EXPECT_EQ(seen[0].file, u"mem.txt");
    EXPECT_EQ(seen[0].line, c.line);
    EXPECT_EQ(seen[0].column, c.column);
    // An error's report block went to the console before the record.
    const bool reported = console->all.find(u"E x c e p t i o n :") != std::u16string::npos;
    EXPECT_EQ(reported, c.severity == Severity::error);
  }
}

TEST_F(HookTest, ACleanRunSendsNothing) {
  go(u"\\\\\n-r\n  .eot :.end\n  .w :.&\n|\nsome words\n");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(engine->GetResultTextUtf8(), "somewords");
}

}  // namespace
}  // namespace morvane
