// Internal header of the morvane engine.
// The schema alphabet: the configurable structure characters of schema text.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct SchemaAlphabet {
  Text state_escape = u"=";
  Text shift_up = u">";
  Text shift_down = u"<";
  Text event_mark = u"+";
  Text late_event_mark = u"*";
  Text immediate_mark = u"|";
  Text action_mark = u":";
  Text comment_mark = u"'";
  Text cluster_separator = u".";  ///< fixed
  Text variable_mark = u"$";
  Text text_escape = u"\\";
  Text string_quote = u"\"";
};

inline const Text kListSeparator = u",";
inline const Text kAbsoluteStateOp = u"A";

struct EngineState;

/// Sets the alphabet entry named by one of the eleven command names
/// (`SALPH_StateEsc` ... `ALPH_TextStringEsc`) to `text`, unchanged.
/// Returns false, changing nothing, for any other name.
bool SetAlphabetEntry(EngineState& st, const Text& name, const Text& text);

/// The bootstrap schema text built from the current alphabet: a nest line for
/// "-schema" whose separator statement on two backslashes runs compile_schema,
/// and a second statement that takes every other token.
Text BootstrapSchemaText(EngineState& st);

}  // namespace morvane
