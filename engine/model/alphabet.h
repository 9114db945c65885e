// Internal header of the morvane engine.
// The schema alphabet: the configurable structure characters of schema text.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct SchemaAlphabet {
  Text SALPH_StateEsc = u"=";
  Text SALPH_ShiftUp = u">";
  Text SALPH_ShiftDown = u"<";
  Text SALPH_Event = u"+";
  Text SALPH_Late_Event = u"*";
  Text SALPH_Immidiate = u"|";
  Text SALPH_Action = u":";
  Text SALPH_Comment = u"'";
  Text SALPH_ClusterSeparator = u".";  ///< fixed
  Text ALPH_Variable = u"$";
  Text ALPH_EscInText = u"\\";
  Text ALPH_TextStringEsc = u"\"";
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
