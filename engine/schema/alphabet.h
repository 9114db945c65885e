// Internal header of the morvane engine.
// The schema alphabet: the configurable structure characters of schema text.
#pragma once

#include "engine/object/text.h"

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

}  // namespace morvane
