/*
 * Checks SetAlphabetEntry and BootstrapSchemaText on fresh EngineState objects: each of the eleven
 * command names must write its text into the matching SchemaAlphabet field, other names must leave
 * the defaults alone, and the bootstrap text must match the default alphabet.
 */
#include "engine/model/alphabet.h"

#include <gtest/gtest.h>

#include "engine/model/engine_state.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

TEST(Alphabet, SetsEveryNamedEntryUnchanged) {
  struct Case {
    const char16_t* name;
    Text SchemaAlphabet::*field;
  } cases[] = {
      {u"SALPH_StateEsc", &SchemaAlphabet::state_escape},      {u"SALPH_ShiftUp", &SchemaAlphabet::shift_up},
      {u"SALPH_ShiftDown", &SchemaAlphabet::shift_down},       {u"SALPH_Event", &SchemaAlphabet::event_mark},
      {u"SALPH_Late_Event", &SchemaAlphabet::late_event_mark}, {u"SALPH_Immidiate", &SchemaAlphabet::immediate_mark},
      {u"SALPH_Action", &SchemaAlphabet::action_mark},         {u"SALPH_Comment", &SchemaAlphabet::comment_mark},
      {u"ALPH_Variable", &SchemaAlphabet::variable_mark},      {u"ALPH_EscInText", &SchemaAlphabet::text_escape},
      {u"ALPH_TextStringEsc", &SchemaAlphabet::string_quote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    // A fresh state per name, so one name's write cannot make another name's check pass.
    EngineState st;
    EXPECT_TRUE(SetAlphabetEntry(st, c.name, u" ab "));
    EXPECT_EQ(st.schema.alphabet().*(c.field), u" ab ");
    // The empty text is stored as given, not taken as a reset to the default.
    EXPECT_TRUE(SetAlphabetEntry(st, c.name, u""));
    EXPECT_EQ(st.schema.alphabet().*(c.field), u"");
  }
}

TEST(Alphabet, RefusesOtherNames) {
  // Refused: the fixed separator's name, a lower-case name, a trailing blank and the empty name.
  const char16_t* names[] = {u"SALPH_ClusterSeparator", u"salph_comment", u"SALPH_Comment ", u"", u"indent"};
  for (const char16_t* name : names) {
    EngineState st;
    EXPECT_FALSE(SetAlphabetEntry(st, name, u"#")) << to_utf8(name);
    EXPECT_EQ(st.schema.alphabet().cluster_separator, u".");
    EXPECT_EQ(st.schema.alphabet().comment_mark, u"'");
  }
}

TEST(Alphabet, BootstrapSchemaText) {
  EngineState st;
  // The tables are filled first because the bootstrap text reads the state names from them.
  InitSchemaTables(st);
  EXPECT_EQ(BootstrapSchemaText(st), u"-schema \\\\.s.l .compile_schema\r\n .");
}

}  // namespace
}  // namespace morvane
