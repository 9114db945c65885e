// The schema alphabet: entries set by name, and the bootstrap schema text
// built from it. Tested in alphabet_test.cpp.
#include "engine/model/alphabet.h"

#include "engine/model/engine_state.h"
#include "engine/model/schema_version.h"

namespace morvane {

namespace {

Text* alphabet_entry(SchemaAlphabet& a, const Text& name) {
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
    if (name == e.name) return &(a.*(e.field));
  return nullptr;
}

}  // namespace

bool SetAlphabetEntry(EngineState& st, const Text& name, const Text& text) {
  Text* entry = alphabet_entry(st.alphabet, name);
  if (!entry) return false;
  *entry = text;
  // How queued records run is read from the alphabet: the runtime's plans go.
  schema_changed(st);
  return true;
}

Text BootstrapSchemaText(EngineState& st) {
  const Text& dot = st.alphabet.cluster_separator;
  const auto& names = st.tables.state_names;
  const Text schema_state = st.tables.state_count >= kStateSchema && static_cast<int32_t>(names.size()) > kStateSchema
                                ? names[kStateSchema]
                                : Text(u"-schema");
  return schema_state + u" \\\\" + dot + u"s" + dot + u"l " + dot + u"compile_schema" + CRLF + u" " + dot;
}

}  // namespace morvane
