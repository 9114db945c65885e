// Internal header of the morvane engine.
// Schema variables: the predefined variables mapped onto the engine state, and
// user variables created on first write.
#pragma once

#include "engine/base/text.h"
#include "engine/model/variable_store.h"

namespace morvane {

struct EngineState;

/// Builds the directory with the 27 predefined variables and drops every user variable.
void InitVariables(EngineState& st);
/// Resolves the index character in `name` (and the empty, long and blank-holding forms).
Text NormalizeVariableName(EngineState& st, const Text& name);
/// Slot of an already normalized name; 0 when there is none.
int32_t VarIndexNotCreate(EngineState& st, const Text& name);
/// Slot of an already normalized name, appending a new empty variable when absent.
int32_t VarIndexMayCreate(EngineState& st, const Text& name);
/// Slot of `name` after resolution, without creating it; 0 when there is none.
/// Plain names are answered from the name cache when they were seen before.
int32_t ResolvedVariableIndex(EngineState& st, TextView name);
/// Slot of `name` when it is a plain name that exists (through the name cache); 0
/// otherwise, also when resolving it would need the index character. Never has
/// side effects, so a caller may take a general path afterwards.
int32_t PlainVariableIndex(EngineState& st, TextView name);
/// PlainVariableIndex, telling apart a plain name that does not exist
/// (kNameAbsent; reading it gives the empty text) from a name that is not plain (0).
int32_t PlainVariableIndexOrAbsent(EngineState& st, TextView name);
/// Value of the variable `name`; the empty text for an unknown one (nothing is created).
Text GetVariable(EngineState& st, const Text& name);
/// Appends the value of the variable `name` to `out` (GetVariable without a copy).
void AppendVariable(EngineState& st, TextView name, Text& out);
/// The stored text of slot `index` when reading it is reading a stored text
/// (user variables, token, type, in, out, a written "@", p_file_for_GUI);
/// nullptr for the others. Changes nothing; valid until the next write of a variable.
const Text* StoredVariableText(EngineState& st, int32_t index);
/// Value of the variable with slot `index`; the empty text for an unknown slot.
Text GetVariableByIndex(EngineState& st, int32_t index);
/// Writes the variable `name`, creating a user variable on first write.
void SetVariable(EngineState& st, const Text& name, const Text& value);
/// Writes by slot: user variables store the value, predefined ones follow their write rule.
void SetVariableByIndex(EngineState& st, int32_t index, const Text& value);
/// Slot for an output stream on `name` (created when absent); raises for "@".
int32_t VariableIndexForStream(EngineState& st, const Text& name);
/// The name of slot `index` padded with blanks to 32 characters; empty past the last slot.
Text VariableNameByIndex(EngineState& st, int32_t index);
/// The text that holds the value of slot `index` when writing it is a plain store
/// (user variables, token, type, out, @, p_file_for_GUI); nullptr for the others.
/// Valid until the next variable is created; counts as a write of the variable.
Text* VariableTextSlot(EngineState& st, int32_t index);
/// Appends `text` to every open stream that is a user variable.
void AppendToStreams(EngineState& st, const Text& text);

}  // namespace morvane
