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
inline constexpr char16_t kAbsoluteStateChar = u'A';
inline const Text kAbsoluteStateOp(1, kAbsoluteStateChar);
/// Whether `op` is kAbsoluteStateOp, compared in place (nest moves are many).
inline bool is_absolute_state_op(TextView op) { return op.size() == 1 && op[0] == kAbsoluteStateChar; }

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
