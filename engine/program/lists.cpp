// Lists held in variables: encoding and membership. Tested in lists_test.cpp;
// program statements ("~", "{", "}") and list patterns of event statements
// both use these.
#include "engine/program/lists.h"

#include <unordered_set>

#include "engine/base/limits.h"
#include "engine/model/engine_state.h"
#include "engine/program/variables.h"

namespace morvane {

namespace {

using LineSet = std::unordered_set<Text, VariableNameHash, std::equal_to<>>;

// The lines of a list: every stretch that a line feed ends.
void fill_lines(TextView list, bool fold, LineSet& lines) {
  // Text after the last line feed is not a line and is left out; every encoded item ends in one,
  // so a well-formed list has none.
  size_t start = 0;
  for (size_t lf; (lf = list.find(LF, start)) != TextView::npos; start = lf + 1) {
    TextView line = list.substr(start, lf - start);
    lines.emplace(fold ? FoldListText(line) : Text(line));
  }
}

// Case folding maps one character to one, so texts of different lengths never match in either
// mode.
bool same_text(TextView a, TextView b, bool fold) {
  if (a.size() != b.size()) return false;
  if (!fold) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  return true;
}

}  // namespace

// Example: "a^b" becomes "a^^b" plus a line feed, and a line feed inside an item becomes "^\", so
// an encoded item holds no line feed before its last character.
Text EncodeListItem(TextView item) {
  Text out;
  out.reserve(item.size() + 2);
  for (char16_t c : item) {
    if (c == u'^')
      out += u"^^";
    else if (c == LF)
      out += u"^\\";
    else
      out += c;
  }
  out += LF;
  return out;
}

Text FoldListText(TextView text) {
  Text out(text);
  for (char16_t& c : out) c = lower_char(c);
  return out;
}

bool ListTextHas(TextView list, const Text& encoded, bool fold) {
  // encoded comes from EncodeListItem, so it ends in a line feed that the lines of the list lack;
  // dropping it lets each line be compared whole.
  TextView item = TextView(encoded).substr(0, encoded.size() - 1);
  size_t start = 0;
  for (size_t lf; (lf = list.find(LF, start)) != TextView::npos; start = lf + 1)
    if (same_text(list.substr(start, lf - start), item, fold)) return true;
  return false;
}

bool UserListHas(EngineState& st, int32_t index, const Text& encoded, bool fold) {
  auto& vs = st.conv.vars;
  ListLines& lists = vs.list_lines[index];
  LineSet& lines = fold ? lists.folded : lists.exact;
  uint64_t& version = fold ? lists.folded_version : lists.exact_version;
  // Each line set remembers the write count it was built at; a mismatch means the value changed,
  // and the set is rebuilt from the variable's text. The exact and folded sets are refreshed
  // apart.
  if (version != vs.write_counts[index]) {
    lines.clear();
    fill_lines(vs.values[index], fold, lines);
    version = vs.write_counts[index];
  }
  TextView item = TextView(encoded).substr(0, encoded.size() - 1);
  // The folded set holds folded lines, so the item is folded too; the exact set is searched with
  // the view directly, without making a Text.
  return fold ? lines.count(FoldListText(item)) != 0 : lines.find(item) != lines.end();
}

bool VariableListHas(EngineState& st, const Text& name, TextView item, bool fold) {
  const Text encoded = EncodeListItem(item);
  const int32_t index = VarIndexNotCreate(st, NormalizeVariableName(st, name));
  // Only indexes above the predefined ones have line sets; any other index is answered by scanning
  // the text GetVariable returns for the name.
  if (index > kPredefinedVariables) return UserListHas(st, index, encoded, fold);
  return ListTextHas(GetVariable(st, name), encoded, fold);
}

}  // namespace morvane
