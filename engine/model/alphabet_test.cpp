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
      {u"SALPH_StateEsc", &SchemaAlphabet::SALPH_StateEsc},
      {u"SALPH_ShiftUp", &SchemaAlphabet::SALPH_ShiftUp},
      {u"SALPH_ShiftDown", &SchemaAlphabet::SALPH_ShiftDown},
      {u"SALPH_Event", &SchemaAlphabet::SALPH_Event},
      {u"SALPH_Late_Event", &SchemaAlphabet::SALPH_Late_Event},
      {u"SALPH_Immidiate", &SchemaAlphabet::SALPH_Immidiate},
      {u"SALPH_Action", &SchemaAlphabet::SALPH_Action},
      {u"SALPH_Comment", &SchemaAlphabet::SALPH_Comment},
      {u"ALPH_Variable", &SchemaAlphabet::ALPH_Variable},
      {u"ALPH_EscInText", &SchemaAlphabet::ALPH_EscInText},
      {u"ALPH_TextStringEsc", &SchemaAlphabet::ALPH_TextStringEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    EngineState st;
    EXPECT_TRUE(SetAlphabetEntry(st, c.name, u" ab "));
    EXPECT_EQ(st.alphabet.*(c.field), u" ab ");
    EXPECT_TRUE(SetAlphabetEntry(st, c.name, u""));
    EXPECT_EQ(st.alphabet.*(c.field), u"");
  }
}

TEST(Alphabet, RefusesOtherNames) {
  const char16_t* names[] = {u"SALPH_ClusterSeparator", u"salph_comment", u"SALPH_Comment ", u"", u"indent"};
  for (const char16_t* name : names) {
    EngineState st;
    EXPECT_FALSE(SetAlphabetEntry(st, name, u"#")) << to_utf8(name);
    EXPECT_EQ(st.alphabet.SALPH_ClusterSeparator, u".");
    EXPECT_EQ(st.alphabet.SALPH_Comment, u"'");
  }
}

TEST(Alphabet, BootstrapSchemaText) {
  EngineState st;
  InitSchemaTables(st);
  EXPECT_EQ(BootstrapSchemaText(st), u"-schema \\\\.s.l .compile_schema\r\n .");
}

}  // namespace
}  // namespace morvane
