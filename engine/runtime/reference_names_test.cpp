// The reference in docs/reference/ names everything a schema can write: every
// command and option name (and alias) the compiler knows, every action code the
// convert-time actions run, and every escape of quoted texts. The names are
// taken from the engine itself (its tables, or by asking it character by
// character), so a new name without a reference entry fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/base/errors.h"
#include "engine/base/limits.h"
#include "engine/compiler/commands.h"
#include "engine/compiler/schema_warnings.h"
#include "engine/model/cluster.h"
#include "engine/model/engine_state.h"
#include "engine/program/operands.h"
#include "engine/program/variables.h"
#include "engine/runtime/actions.h"
#include "tests/support/fake_console.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string reference_file(const std::string& name) {
  std::ifstream in(fs::path(MORVANE_SOURCE_DIR) / "docs" / "reference" / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Whether `doc` shows `name` at the start of a code span (in a table, a
/// vertical bar is written `\|`).
bool names(const std::string& doc, const Text& name) {
  std::string in_table;
  for (char c : to_utf8(name)) in_table += c == '|' ? std::string("\\|") : std::string(1, c);
  return doc.find("`" + to_utf8(name)) != std::string::npos || doc.find("`" + in_table) != std::string::npos;
}

TEST(ReferenceNames, EveryCommandOptionAndAliasIsInTheOptionsReference) {
  const std::string doc = reference_file("options.md");
  ASSERT_FALSE(doc.empty());
  const std::vector<CommandName> all = CommandNames();
  EXPECT_GT(all.size(), 50u);
  for (const CommandName& c : all) {
    SCOPED_TRACE(to_utf8(c.name));
    EXPECT_TRUE(names(doc, c.name));
  }
}

/// Runs the action `code` on a small text; true unless the engine reports the code unknown.
bool runtime_knows(const Text& code) {
  EngineState st;
  auto console = std::make_shared<FakeConsole>();
  st.host.output.desktop_mode = true;
  st.host.output.console = console;
  st.schema.edit_options().output_text_to_console = false;
  st.conv.nest.depth = 1;
  st.conv.nest.slots[1] = kStateRoot;
  InitVariables(st);
  st.conv.current_text = u"abcdefgh";
  st.conv.position = 1;
  st.conv.token.token = u"65";
  ActionRecord r;
  r.op = st.schema.alphabet().action_mark;
  r.part1 = u"x";
  r.part2 = code;
  r.qual1 = u"p";
  try {
    run_action(st, r);
  } catch (const std::exception&) {
    // Failing on this small text is fine: only an unknown code matters here.
  }
  return console->all.find(u"Unknown action type") == Text::npos;
}

TEST(ReferenceNames, EveryActionCodeRunsAndIsInTheActionsReference) {
  const std::string doc = reference_file("actions.md");
  ASSERT_FALSE(doc.empty());
  EXPECT_FALSE(runtime_knows(u"upcase"));  // the probe can tell an unknown code
  for (const ActionCodeForm& f : ActionCodeForms()) {
    SCOPED_TRACE(to_utf8(f.code));
    const Text example = f.needs_more ? f.code + u"4" : f.code;
    EXPECT_TRUE(known_action_code(example));
    EXPECT_TRUE(runtime_knows(example));
    EXPECT_TRUE(names(doc, f.code));
  }
}

/// The characters that mean something after the escape character in a quoted
/// text of a schema (read when the schema is compiled): "a\Xb" does not read as "aXb".
std::set<char16_t> read_time_escapes() {
  std::set<char16_t> found;
  EngineState st;
  const SchemaAlphabet& a = st.schema.alphabet();
  for (char16_t c = 0x21; c < 0x7F; ++c) {
    if (c >= u'0' && c <= u'9') continue;  // \DDD, a character code
    const Text text = u"a" + a.text_escape + Text(1, c) + u"b" + a.string_quote;
    int32_t end = 0;
    bool evaluated = false;
    Text value;
    try {
      value = ParseQuotedText(st, 1, text, a.text_escape, a.variable_mark, a.string_quote, end, evaluated);
    } catch (const std::exception&) {
      found.insert(c);
      continue;
    }
    if (value != u"a" + Text(1, c) + u"b" || evaluated) found.insert(c);
  }
  return found;
}

/// The characters that mean something after the escape character when a text
/// is evaluated: every other one is refused with "Unexpected character".
std::set<char16_t> evaluated_escapes() {
  std::set<char16_t> found;
  for (char16_t c = 0x21; c < 0x7F; ++c) {
    EngineState st;
    InitVariables(st);
    const Text text = st.schema.alphabet().text_escape + Text(1, c) + u"x";
    try {
      EvaluateOperand(st, text);
    } catch (const EngineError& e) {
      if (e.description().find(u"Unexpected character") != Text::npos) continue;
    } catch (const std::exception&) {}
    found.insert(c);
  }
  return found;
}

TEST(ReferenceNames, EveryEscapeIsInTheEscapesReference) {
  const std::string doc = reference_file("escapes.md");
  ASSERT_FALSE(doc.empty());
  const std::set<char16_t> read = read_time_escapes();
  const std::set<char16_t> evaluated = evaluated_escapes();
  EXPECT_TRUE(read.count(u'n') && read.count(u'U'));  // the probes find escapes
  EXPECT_FALSE(read.count(u'q') || evaluated.count(u'q'));
  EXPECT_TRUE(evaluated.count(u'R') && evaluated.count(u'?'));
  std::set<char16_t> all = read;
  all.insert(evaluated.begin(), evaluated.end());
  for (char16_t c : all) {
    const Text escape = u"\\" + Text(1, c);
    SCOPED_TRACE(to_utf8(escape));
    EXPECT_TRUE(names(doc, escape));
  }
  EXPECT_TRUE(names(doc, u"\\DDD"));
}

}  // namespace
}  // namespace morvane
