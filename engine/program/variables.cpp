// The variable store: 27 predefined variables whose values are fields of the
// engine state, and user variables created on first write. Names are looked up
// through a hash index; slot numbers, the 32-character names and the padded
// name texts behave like the fixed-slot directory they stand for. Plain names
// seen before are answered by a small cache keyed by the name's units, which
// starts afresh whenever the index character changes or the store does.
// Tested in variables_test.cpp.
#include "engine/program/variables.h"

#include <algorithm>
#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/version.h"
#include "engine/model/engine_state.h"
#include "files/paths.h"

namespace morvane {

namespace {

// Slot names of the predefined variables, by index. Slot 5 holds a second line
// feed in place of a name, so no name reaches it.
constexpr const char16_t* kPredefinedNames[kPredefinedVariables + 1] = {u"",
                                                                        u"token",
                                                                        u"type",
                                                                        u"indent",
                                                                        u"p_version",
                                                                        u"\n",
                                                                        u"in",
                                                                        u"out",
                                                                        u"pos",
                                                                        u"p_basic",
                                                                        u"p_extension",
                                                                        u"p_rbasic",
                                                                        u"p_rextension",
                                                                        u"p_local_path",
                                                                        u"#",
                                                                        u"@",
                                                                        u"@state",
                                                                        u"@nest",
                                                                        u"p_umbrella",
                                                                        u"p_shield",
                                                                        u"p_parent",
                                                                        u"p_rparent",
                                                                        u"p_processed_files",
                                                                        u"p_file",
                                                                        u"p_rfile",
                                                                        u"p_file_for_GUI",
                                                                        u"p_source",
                                                                        u"p_round"};

constexpr size_t kLevelSlotsAtStart = 1001;  // "@" values of levels 0..1000

// A name that needs no resolution: not empty, at most 32 characters, no line
// break or blank, no index character.
bool is_plain_name(TextView name, TextView index_char) {
  if (name.empty() || name.size() > static_cast<size_t>(kVariableNameWidth)) return false;
  for (char16_t c : name)
    if (c == LF || c == CR || c == u' ') return false;
  return index_char.empty() || name.find(index_char) == TextView::npos;
}

void ensure_directory(EngineState& st) {
  if (st.conv.vars.names.empty()) InitVariables(st);
}

int32_t lookup(const VariableStore& vs, TextView name) {
  auto it = vs.slot_of.find(name);
  return it == vs.slot_of.end() ? 0 : it->second;
}

void clear_name_cache(VariableStore& vs) {
  for (auto& entry : vs.name_cache) entry.slot = 0;
}

// Slot of a plain name that the name cache does not answer for: kNameAbsent
// for a plain name that does not exist, 0 for a name that is not plain. The
// answer for a plain name is entered in the cache.
[[gnu::noinline]] int32_t plain_slot_uncached(EngineState& st, TextView name) {
  ensure_directory(st);
  auto& vs = st.conv.vars;
  const Text& index_char = st.schema.alphabet().variable_mark;
  if (!is_plain_name(name, index_char)) return 0;
  int32_t slot = lookup(vs, name);
  if (slot == 0) slot = kNameAbsent;
  if (!vs.quick_paths) return slot;
  if (!SameNameUnits(vs.name_cache_index_char, index_char)) {
    clear_name_cache(vs);
    vs.name_cache_index_char = index_char;
  }
  const NameKey key = NameKeyOf(name);
  const uint64_t h = NameKeyHash(key);
  NameCacheEntry& first = vs.name_cache[NameCacheFirstPosition(h)];
  NameCacheEntry& second = vs.name_cache[NameCacheSecondPosition(h)];
  auto same_name = [&](const NameCacheEntry& e) {
    return e.slot != 0 && SameNameKey(e.key, key) && (key.size <= 8 || SameNameUnits(e.name, name));
  };
  // The entry the name had (an answer gone stale); else a free position of the
  // two; when both are taken the name in the first one is dropped.
  NameCacheEntry* entry = &first;
  if (same_name(first))
    entry = &first;
  else if (same_name(second))
    entry = &second;
  else if (first.slot != 0 && second.slot == 0)
    entry = &second;
  entry->key = key;
  if (key.size > 8) entry->name.assign(name);
  entry->slot = slot;
  entry->slots_then = vs.names.size();
  return slot;
}

// Slot of a plain name, answered from the name cache when it was seen under the
// same index character (since the last creation, for a name that did not exist):
// kNameAbsent for a plain name that does not exist, 0 for a name that is not plain.
inline int32_t plain_slot_or_absent(EngineState& st, TextView name) {
  if (NameCacheCurrent(st.conv.vars, st.schema.alphabet().variable_mark))
    if (int32_t slot = NameCacheSlot(st.conv.vars, name)) return slot;
  return plain_slot_uncached(st, name);
}

// Slot of an existing plain name; 0 for a name that is not plain or not there.
inline int32_t plain_slot(EngineState& st, TextView name) {
  const int32_t slot = plain_slot_or_absent(st, name);
  return slot > 0 ? slot : 0;
}

// Slot of `name` after resolution, without creating it.
int32_t resolved_index(EngineState& st, TextView name) {
  const int32_t slot = plain_slot_or_absent(st, name);
  if (slot > 0) return slot;
  if (slot == kNameAbsent) return 0;  // plain, not there
  return lookup(st.conv.vars, NormalizeVariableName(st, Text(name)));
}

Text& level_value(EngineState& st) {
  auto& levels = st.conv.vars.level_values;
  // Levels deeper than 1000 get their slots on demand instead of failing.
  size_t level = static_cast<size_t>(st.conv.nest.depth < 0 ? 0 : st.conv.nest.depth);
  if (levels.size() <= level) levels.resize(std::max(level + 1, kLevelSlotsAtStart));
  return levels[level];
}

Text state_name(const EngineState& st, int32_t state) {
  const auto& names = st.schema.tables().state_names;
  if (state < 0 || state >= static_cast<int32_t>(names.size())) return Text();
  return names[state];
}

Text last_component(TextView path) {
  Text folder, name;
  SplitPath(path, folder, name);
  return name;
}

void append_indent(const EngineState& st, Text& out) {
  out += CRLF;
  for (int32_t level = 1; level <= st.conv.nest.depth; ++level)
    if (st.schema.options().make_indent_at_each_state || st.conv.nest.at(level) == kStateIndent)
      out += st.schema.indent();
}

void recompute_result_file(EngineState& st) {
  st.conv.run.result_file = JoinFileName(st.conv.run.result_base, st.conv.run.result_extension);
}

// The value of a whole-number variable written as text; a non-number is a type mismatch.
int32_t whole_number_of(const Text& value) {
  double d = 0;
  if (!reads_as_number(value, d)) raise_error(kErrTypeMismatch, u"Type mismatch");
  return to_whole_number(d);
}

void append_predefined(EngineState& st, int32_t index, Text& out) {
  switch (index) {
    case kVarToken: out += st.conv.token.token; break;
    case kVarType: out += st.conv.token.type; break;
    case kVarIndent: append_indent(st, out); break;
    case kVarVersion: out += VersionText(); break;
    case kVarUnreachable: break;
    case kVarIn: out += st.conv.current_text; break;
    case kVarOut: out += st.conv.result; break;
    case kVarPos: out += num(st.conv.position); break;
    case kVarBasic: out += st.conv.run.base_name; break;
    case kVarExtension: out += st.conv.run.extension; break;
    case kVarRBasic: out += st.conv.run.result_base; break;
    case kVarRExtension: out += st.conv.run.result_extension; break;
    case kVarLocalPath: out += st.conv.run.sub_path; break;
    case kVarDepth: out += num(st.conv.nest.depth); break;
    case kVarLevelValue: {
      const auto& levels = st.conv.vars.level_values;
      size_t level = static_cast<size_t>(st.conv.nest.depth < 0 ? 0 : st.conv.nest.depth);
      if (level < levels.size()) out += levels[level];  // a level never written reads empty
      break;
    }
    case kVarLevelState: out += state_name(st, st.conv.nest.top()); break;
    case kVarLevelNest:
      for (int32_t level = 1; level <= st.conv.nest.depth; ++level) {
        out += state_name(st, st.conv.nest.at(level));
        out += LF;
      }
      break;
    case kVarUmbrella: out += st.conv.run.umbrella; break;
    case kVarShield: out += st.conv.run.result_folder_name; break;
    case kVarParent: out += JoinPath(last_component(st.conv.run.umbrella), st.conv.run.sub_path); break;
    case kVarRParent: {
      Text shielded = last_component(st.conv.run.umbrella);
      shielded += u'/';
      shielded += st.conv.run.result_folder_name;
      out += JoinPath(shielded, st.conv.run.sub_path);
      break;
    }
    case kVarProcessedFiles: out += st.conv.run.processed_files; break;
    case kVarFile: out += st.conv.run.file_name; break;
    case kVarRFile: out += st.conv.run.result_file; break;
    case kVarFileForGui: out += st.host.progress_label; break;
    case kVarSource: out += st.conv.run.unit_name; break;
    case kVarRound: out += num(st.conv.counters.round); break;
    default: break;
  }
}

// Keeps the nesting count of name resolutions; the outermost one owns the round budget.
struct ResolutionScope {
  VariableStore& vs;
  explicit ResolutionScope(VariableStore& v) : vs(v) {
    if (vs.resolution_depth++ == 0) vs.resolution_rounds_left = kNameResolutionRounds;
  }
  ~ResolutionScope() { --vs.resolution_depth; }
};

}  // namespace

void InitVariables(EngineState& st) {
  auto& vs = st.conv.vars;
  vs.names.assign(kPredefinedNames, kPredefinedNames + kPredefinedVariables + 1);
  vs.values.assign(kPredefinedVariables + 1, Text());
  vs.write_counts.assign(kPredefinedVariables + 1, 0);
  vs.number_versions.assign(kPredefinedVariables + 1, 0);
  vs.list_lines.clear();
  vs.slot_of.clear();
  vs.slot_of.reserve(256);
  for (int32_t i = 1; i <= kPredefinedVariables; ++i)
    if (i != kVarUnreachable) vs.slot_of.emplace(vs.names[i], i);
  vs.level_values.assign(kLevelSlotsAtStart, Text());
  vs.resolution_rounds_left = 0;
  vs.resolution_depth = 0;
  vs.operand_depth = 0;
  clear_name_cache(vs);  // slots are numbered afresh
  ++vs.epoch;
}

Text NormalizeVariableName(EngineState& st, const Text& name) {
  const Text& index_char = st.schema.alphabet().variable_mark;
  if (is_plain_name(name, index_char)) return name;
  ResolutionScope scope(st.conv.vars);
  Text n = name;
  for (;;) {
    if (n.empty()) return u"token";
    if (n.size() > static_cast<size_t>(kVariableNameWidth)) n.resize(kVariableNameWidth);
    if (n.find_first_of(u"\r\n ") != Text::npos) n = u"token";
    size_t k = index_char.empty() ? Text::npos : n.find(index_char);
    if (k == Text::npos) return n;
    if (--st.conv.vars.resolution_rounds_left < 0)
      raise_text_error(u"Variable name \"" + name + u"\" is not resolved after " + num(kNameResolutionRounds) +
                       u" rounds of index characters.");
    // The part after the index character names a variable whose value takes its place.
    Text after = n.substr(k + index_char.size());
    n.resize(k);
    AppendVariable(st, after, n);
    yield_to_host(st);
  }
}

int32_t VarIndexNotCreate(EngineState& st, const Text& name) {
  ensure_directory(st);
  return lookup(st.conv.vars, name);
}

int32_t VarIndexMayCreate(EngineState& st, const Text& name) {
  ensure_directory(st);
  auto& vs = st.conv.vars;
  if (int32_t found = lookup(vs, name)) return found;
  // A name the directory cannot hold (empty, too long, holding a line break)
  // would never be found again; give it the slot of the name it reads as.
  if (name.empty() || name.size() > static_cast<size_t>(kVariableNameWidth) ||
      name.find_first_of(u"\r\n ") != Text::npos)
    return VarIndexMayCreate(st, NormalizeVariableName(st, name));
  int32_t index = static_cast<int32_t>(vs.names.size());
  vs.names.push_back(name);
  vs.values.emplace_back();
  vs.write_counts.push_back(1);
  vs.number_versions.push_back(0);
  vs.slot_of.emplace(name, index);
  return index;
}

void AppendVariable(EngineState& st, TextView name, Text& out) {
  int32_t index = resolved_index(st, name);
  if (index <= 0) return;  // unknown: empty, nothing created
  if (index > kPredefinedVariables)
    out += st.conv.vars.values[index];
  else
    append_predefined(st, index, out);
}

int32_t ResolvedVariableIndex(EngineState& st, TextView name) { return resolved_index(st, name); }

int32_t PlainVariableIndex(EngineState& st, TextView name) { return plain_slot(st, name); }

int32_t PlainVariableIndexOrAbsent(EngineState& st, TextView name) { return plain_slot_or_absent(st, name); }

Text GetVariable(EngineState& st, const Text& name) {
  Text out;
  AppendVariable(st, name, out);
  return out;
}

const Text* StoredVariableText(EngineState& st, int32_t index) {
  ensure_directory(st);
  auto& vs = st.conv.vars;
  if (index > kPredefinedVariables)
    return index < static_cast<int32_t>(vs.values.size()) ? &vs.values[static_cast<size_t>(index)] : nullptr;
  switch (index) {
    case kVarToken: return &st.conv.token.token;
    case kVarType: return &st.conv.token.type;
    case kVarIn: return &st.conv.current_text;
    case kVarOut: return &st.conv.result;
    case kVarLevelValue: {
      const auto& levels = vs.level_values;
      size_t level = static_cast<size_t>(st.conv.nest.depth < 0 ? 0 : st.conv.nest.depth);
      return level < levels.size() ? &levels[level] : nullptr;
    }
    case kVarFileForGui: return &st.host.progress_label;
    default: return nullptr;
  }
}

Text GetVariableByIndex(EngineState& st, int32_t index) {
  ensure_directory(st);
  Text out;
  if (index > kPredefinedVariables && index < static_cast<int32_t>(st.conv.vars.values.size()))
    out = st.conv.vars.values[index];
  else if (index >= 1 && index <= kPredefinedVariables)
    append_predefined(st, index, out);
  return out;
}

void SetVariable(EngineState& st, const Text& name, const Text& value) {
  if (name == u"@") {
    level_value(st) = value;
    return;
  }
  int32_t index = plain_slot(st, name);
  if (index == 0) {
    if (is_plain_name(name, st.schema.alphabet().variable_mark))
      index = VarIndexMayCreate(st, name);
    else
      index = VarIndexMayCreate(st, NormalizeVariableName(st, name));
  }
  SetVariableByIndex(st, index, value);
}

void SetVariableByIndex(EngineState& st, int32_t index, const Text& value) {
  ensure_directory(st);
  if (index > kPredefinedVariables) {
    if (index < static_cast<int32_t>(st.conv.vars.values.size())) {
      st.conv.vars.values[index] = value;
      ++st.conv.vars.write_counts[index];
    }
    return;
  }
  switch (index) {
    case kVarToken: st.conv.token.token = value; break;
    case kVarType: st.conv.token.type = value; break;
    case kVarIn:
      st.conv.current_text = value;
      st.conv.position = 1;
      break;
    case kVarOut: st.conv.result = value; break;
    case kVarPos: st.conv.position = whole_number_of(value); break;
    case kVarRBasic:
      st.conv.run.result_base = value;
      recompute_result_file(st);
      break;
    case kVarRExtension:
      st.conv.run.result_extension = value;
      recompute_result_file(st);
      break;
    case kVarLevelValue: level_value(st) = value; break;
    case kVarFileForGui: st.host.progress_label = value; break;
    case kVarRound: st.conv.counters.round = whole_number_of(value); break;
    default: break;  // read-only predefined variables ignore writes
  }
}

int32_t VariableIndexForStream(EngineState& st, const Text& name) {
  Text n = NormalizeVariableName(st, name);
  if (n == u"@") raise_text_error(u"Variable name starting with \"@\" " + CRLF + u"do not have an index.");
  return VarIndexMayCreate(st, n);
}

Text VariableNameByIndex(EngineState& st, int32_t index) {
  ensure_directory(st);
  const auto& names = st.conv.vars.names;
  if (index < 0 || index >= static_cast<int32_t>(names.size())) return Text();
  Text padded = names[index];
  padded.resize(kVariableNameWidth, u' ');
  return padded;
}

Text* VariableTextSlot(EngineState& st, int32_t index) {
  ensure_directory(st);
  if (index > kPredefinedVariables) {
    if (index >= static_cast<int32_t>(st.conv.vars.values.size())) return nullptr;
    ++st.conv.vars.write_counts[index];
    return &st.conv.vars.values[index];
  }
  switch (index) {
    case kVarToken: return &st.conv.token.token;
    case kVarType: return &st.conv.token.type;
    case kVarOut: return &st.conv.result;
    case kVarLevelValue: return &level_value(st);
    case kVarFileForGui: return &st.host.progress_label;
    default: return nullptr;
  }
}

void AppendToStreams(EngineState& st, const Text& text) {
  auto& values = st.conv.vars.values;
  for (int32_t index : st.conv.actions.streams)
    if (index > kPredefinedVariables && index < static_cast<int32_t>(values.size())) {
      values[index] += text;
      ++st.conv.vars.write_counts[index];
    }
}

}  // namespace morvane
