// Internal header of the morvane engine.
// Schema variables: the predefined variables mapped onto the engine state, and
// user variables created on first write.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/object/text.h"

namespace morvane {

struct EngineState;

// Indexes of the predefined variables (fixed: the directory is built in this order).
inline constexpr int32_t kVarToken = 1;
inline constexpr int32_t kVarType = 2;
inline constexpr int32_t kVarIndent = 3;
inline constexpr int32_t kVarVersion = 4;        ///< p_version
inline constexpr int32_t kVarUnreachable = 5;    ///< a slot no name can reach
inline constexpr int32_t kVarIn = 6;
inline constexpr int32_t kVarOut = 7;
inline constexpr int32_t kVarPos = 8;
inline constexpr int32_t kVarBasic = 9;          ///< p_basic
inline constexpr int32_t kVarExtension = 10;     ///< p_extension
inline constexpr int32_t kVarRBasic = 11;        ///< p_rbasic
inline constexpr int32_t kVarRExtension = 12;    ///< p_rextension
inline constexpr int32_t kVarLocalPath = 13;     ///< p_local_path
inline constexpr int32_t kVarDepth = 14;         ///< #
inline constexpr int32_t kVarLevelValue = 15;    ///< @
inline constexpr int32_t kVarLevelState = 16;    ///< @state
inline constexpr int32_t kVarLevelNest = 17;     ///< @nest
inline constexpr int32_t kVarUmbrella = 18;      ///< p_umbrella
inline constexpr int32_t kVarShield = 19;        ///< p_shield
inline constexpr int32_t kVarParent = 20;        ///< p_parent
inline constexpr int32_t kVarRParent = 21;       ///< p_rparent
inline constexpr int32_t kVarProcessedFiles = 22;
inline constexpr int32_t kVarFile = 23;          ///< p_file
inline constexpr int32_t kVarRFile = 24;         ///< p_rfile
inline constexpr int32_t kVarFileForGui = 25;    ///< p_file_for_GUI
inline constexpr int32_t kVarSource = 26;        ///< p_source
inline constexpr int32_t kVarRound = 27;         ///< p_round

/// Hash of names that also accepts views, so lookups need no temporary text.
struct VariableNameHash {
  using is_transparent = void;
  size_t operator()(TextView name) const noexcept { return std::hash<TextView>{}(name); }
};

/// Lines of a list held in a user variable, for membership tests without a scan.
/// A set is current while its version equals the variable's write count.
struct ListLines {
  std::unordered_set<Text, VariableNameHash, std::equal_to<>> exact;
  std::unordered_set<Text, VariableNameHash, std::equal_to<>> folded;  ///< upper-cased lines
  uint64_t exact_version = 0;
  uint64_t folded_version = 0;
};

/// A name seen before and its slot. The slot of a plain name (one without the
/// index character) never changes once the name exists, so the entry stays
/// right while the index character is the one the cache was filled under.
struct NameCacheEntry {
  Text name;
  int32_t slot = 0;
};

/// The variable store. Indexes are slot numbers in order of first creation;
/// slot 0 is never used, slots 1..27 are the predefined variables.
struct VariableStore {
  std::vector<Text> names;   ///< name of each slot; empty for slot 0 and the unreachable slot 5
  std::vector<Text> values;  ///< user values by index; entries 0..27 exist but stay unused
  /// Name -> slot, for every reachable slot (an O(1) stand-in for the 33-character directory).
  std::unordered_map<Text, int32_t, VariableNameHash, std::equal_to<>> slot_of;
  std::vector<uint64_t> write_counts;  ///< per user variable: bumped by every write (1 at creation)
  std::unordered_map<int32_t, ListLines> list_lines;  ///< membership sets of list variables
  std::vector<Text> level_values;  ///< the "@" value of each nest level; never cleared
  int32_t resolution_rounds_left = 0;  ///< rounds left to the name resolution in progress
  int32_t resolution_depth = 0;        ///< nesting of name resolutions (a name inside a name)
  int32_t operand_depth = 0;           ///< nesting of string-operand evaluations
  /// Recently looked-up plain names, so a statement run again does not hash its name again.
  std::array<NameCacheEntry, 8> name_cache;
  uint32_t name_cache_next = 0;        ///< the entry replaced next
  Text name_cache_index_char;          ///< the index character the entries were found under
  /// Off: every lookup and statement takes the plain path (the reference of the tests).
  bool quick_paths = true;
};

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
/// Value of the variable `name`; the empty text for an unknown one (nothing is created).
Text GetVariable(EngineState& st, const Text& name);
/// Appends the value of the variable `name` to `out` (GetVariable without a copy).
void AppendVariable(EngineState& st, TextView name, Text& out);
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
