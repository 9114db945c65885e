// Every way of editing a compiled schema moves it to a new version, so that the
// runtime's indexes built before the edit are not used after it. Each case edits
// the schema between two tokenizations of the same text ("mid-run", with the
// indexes warm) and compares what follows with a fresh engine that had the
// edited schema from the start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiler/commands.h"
#include "engine/model/alphabet.h"
#include "engine/model/percept.h"
#include "engine/model/schema_tables.h"
#include "engine/runtime/tokenizer.h"
#include "tests/support/reference_runtime.h"

namespace morvane {
namespace {

using reference::Bench;

// The tokens of `text` and their types, read with the live indexes.
std::vector<std::pair<Text, Text>> tokens_of(Bench& b, const Text& text) {
  b.text(text);
  std::vector<std::pair<Text, Text>> out;
  for (int guard = 0; guard < 100; ++guard) {
    FindToken(b.st, Text(), false);
    out.emplace_back(b.st.conv.token.token, b.st.conv.token.type);
    if (b.st.conv.token.type == u"eot") break;
  }
  return out;
}

void keyword_statements(Bench& b) {
  b.statement({u"-"}, u"begin", u"k");
  b.statement({u"-"}, u";", u"s", u"g");
}

struct EditCase {
  const char* entry_point;
  std::function<void(Bench&)> setup;
  std::function<void(EngineState&)> edit;
  Text text;
};

TEST(SchemaVersionTest, EveryEditingEntryPointIsSeenByTheNextToken) {
  const std::vector<EditCase> cases = {
      {"RunCommand: an option", keyword_statements,
       [](EngineState& st) { RunCommand(st, u"keyword_case_sensitive", u"F", u"p"); }, u"Begin;BEGIN;x"},
      {"RunCommand: a percept", keyword_statements, [](EngineState& st) { RunCommand(st, u"percept", u"HTML", u"p"); },
       u"a b;Begin"},
      {"ApplyPercept", keyword_statements, [](EngineState& st) { ApplyPercept(st, u"VBSCRIPT"); }, u"Begin 12;x"},
      {"InitOptions",
       [](Bench& b) {
         keyword_statements(b);
         RunCommand(b.st, u"native_separators", u"F", u"p");
       },
       [](EngineState& st) { InitOptions(st); }, u"a b;c"},
      {"edit_options", keyword_statements, [](EngineState& st) { st.schema.edit_options().native_separators = false; },
       u"a;b c"},
      {"NewEventStatement", keyword_statements,
       [](EngineState& st) {
         NewEventStatement(st);
         SchemaTables& t = st.schema.edit_tables();
         EventStatement& e = t.events[t.event_count];
         e.nest_length = 1;
         e.nest[1] = kStateAny;
         e.pattern_text = u"end";
         e.pattern_type = u"k";
       },
       u"begin end;x"},
      {"edit_tables: a statement changed in place", keyword_statements,
       [](EngineState& st) { st.schema.edit_tables().events[2].pattern_text = u" "; }, u"a b;c"},
      {"InitSchemaTables", keyword_statements, [](EngineState& st) { InitSchemaTables(st); }, u"begin;x"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.entry_point);
    Bench live;
    c.setup(live);
    const auto before = tokens_of(live, c.text);
    const uint64_t version = live.st.schema.version();
    c.edit(live.st);
    EXPECT_GT(live.st.schema.version(), version);
    const auto after = tokens_of(live, c.text);

    Bench fresh;
    c.setup(fresh);
    c.edit(fresh.st);
    const auto expected = tokens_of(fresh, c.text);
    EXPECT_EQ(after, expected);
    EXPECT_NE(before, expected) << "the edit must change how the text is read";
  }
}

// Edits whose effect the tokenizer does not show (the plans of direct runs
// read the action records and the alphabet): the version must still move.
TEST(SchemaVersionTest, EditsOfActionsAlphabetAndIndentMoveTheVersion) {
  const std::vector<std::pair<const char*, std::function<void(EngineState&)>>> cases = {
      {"AppendActionRecord",
       [](EngineState& st) {
         Cluster c;
         c.parts[1] = u"x";
         c.count = 2;
         AppendActionRecord(st, u".", c, 2, 0);
       }},
      {"RegisterState", [](EngineState& st) { RegisterState(st, u"brand_new_state"); }},
      {"IndexStates", [](EngineState& st) { IndexStates(st); }},
      {"SetAlphabetEntry", [](EngineState& st) { EXPECT_TRUE(SetAlphabetEntry(st, u"ALPH_Variable", u"%")); }},
      {"RunCommand: an alphabet entry", [](EngineState& st) { RunCommand(st, u"ALPH_Variable", u"%", u"p"); }},
      {"RunCommand: indent", [](EngineState& st) { RunCommand(st, u"indent", u"--", u"p"); }},
  };
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    Bench b;
    keyword_statements(b);
    tokens_of(b, u"begin;x");
    const uint64_t version = b.st.schema.version();
    edit(b.st);
    EXPECT_GT(b.st.schema.version(), version);
  }
}

// Setting what is already set changes nothing: the indexes stay, so a schema
// that repeats an option on every token does not rebuild them each time.
TEST(SchemaVersionTest, SettingTheSameValueKeepsTheVersion) {
  Bench b;
  keyword_statements(b);
  RunCommand(b.st, u"keyword_case_sensitive", u"F", u"p");
  RunCommand(b.st, u"ALPH_Variable", u"%", u"p");
  RunCommand(b.st, u"indent", u"--", u"p");
  tokens_of(b, u"begin;x");
  const uint64_t version = b.st.schema.version();
  RunCommand(b.st, u"keyword_case_sensitive", u"F", u"p");
  RunCommand(b.st, u"ALPH_Variable", u"%", u"p");
  RunCommand(b.st, u"indent", u"--", u"p");
  EXPECT_EQ(b.st.schema.version(), version);
}

}  // namespace
}  // namespace morvane
