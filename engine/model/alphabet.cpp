// The schema alphabet: entries set by name, and the bootstrap schema text
// built from it. Tested in alphabet_test.cpp.
#include "engine/model/alphabet.h"

#include "engine/model/engine_state.h"

namespace morvane {

namespace {

// The field an alphabet entry's name stands for; null for an unknown name.
Text SchemaAlphabet::*alphabet_field(const Text& name) {
  struct Entry {
    const char16_t* name;
    Text SchemaAlphabet::*field;
  };
  static constexpr Entry kEntries[] = {
      {u"SALPH_StateEsc", &SchemaAlphabet::state_escape},      {u"SALPH_ShiftUp", &SchemaAlphabet::shift_up},
      {u"SALPH_ShiftDown", &SchemaAlphabet::shift_down},       {u"SALPH_Event", &SchemaAlphabet::event_mark},
      {u"SALPH_Late_Event", &SchemaAlphabet::late_event_mark}, {u"SALPH_Immidiate", &SchemaAlphabet::immediate_mark},
      {u"SALPH_Action", &SchemaAlphabet::action_mark},         {u"SALPH_Comment", &SchemaAlphabet::comment_mark},
      {u"ALPH_Variable", &SchemaAlphabet::variable_mark},      {u"ALPH_EscInText", &SchemaAlphabet::text_escape},
      {u"ALPH_TextStringEsc", &SchemaAlphabet::string_quote},
  };
  for (const Entry& e : kEntries)
    if (name == e.name) return e.field;
  return nullptr;
}

}  // namespace

bool SetAlphabetEntry(EngineState& st, const Text& name, const Text& text) {
  Text SchemaAlphabet::*field = alphabet_field(name);
  if (!field) return false;
  // Only a change moves the schema to a new version.
  if (st.schema.alphabet().*field != text) st.schema.edit_alphabet().*field = text;
  return true;
}

Text BootstrapSchemaText(EngineState& st) {
  const Text& dot = st.schema.alphabet().cluster_separator;
  const auto& names = st.schema.tables().state_names;
  const Text schema_state =
      st.schema.tables().state_count >= kStateSchema && static_cast<int32_t>(names.size()) > kStateSchema
          ? names[kStateSchema]
          : Text(u"-schema");
  return schema_state + u" \\\\" + dot + u"s" + dot + u"l " + dot + u"compile_schema" + CRLF + u" " + dot;
}

}  // namespace morvane
