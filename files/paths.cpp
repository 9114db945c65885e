// File names and paths. Pure text operations: no file-system access here. A full
// path starts with "/"; the root "/" plays the part of a drive root, so a name at
// the root splits into the folder "/" and the name, and "/a/.." compresses to "/".
// Tested in paths_test.cpp.
#include "files/paths.h"

namespace morvane {

namespace {

constexpr char16_t kSep = u'/';

bool ends_with_sep(TextView a) { return !a.empty() && a.back() == kSep; }

/// Drops empty and "." steps of a full path ("/a//./b/" becomes "/a/b"), so that
/// resolving ".." afterwards sees only real steps.
Text drop_empty_and_dot_steps(TextView path) {
  Text out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find(kSep, i);
    if (j == TextView::npos) j = path.size();
    TextView step = path.substr(i, j - i);
    if (!step.empty() && step != u".") {
      out.push_back(kSep);
      out.append(step);
    }
    i = j + 1;
  }
  if (out.empty()) out.push_back(kSep);
  return out;
}

Text scope_message(TextView scope, TextView unit) {
  Text m = u"Attempt to work with unit ";
  m.append(unit).append(CRLF).append(u"outside of folder").append(CRLF).append(scope);
  return m;
}

}  // namespace

// Copies a and adds a "/" only when a does not already end in one, so "/" and "x" give "/x" rather
// than "//x"; a relative a such as "rel" is joined the same way.
Text JoinPath(TextView a, TextView b) {
  if (a.empty()) return Text();
  Text out(a);
  if (b.empty()) return out;
  if (!ends_with_sep(a)) out.push_back(kSep);
  out.append(b);
  return out;
}

// Unlike JoinPath, a trailing "/" is added to a even when b is empty, so "/u" and "" give "/u/"; a
// non-empty b is then closed with its own "/", as in "/u/S/a/".
Text FolderPrefix(TextView a, TextView b) {
  if (a.empty()) return Text();
  Text out(a);
  if (!ends_with_sep(a)) out.push_back(kSep);
  if (b.empty()) return out;
  out.append(b);
  out.push_back(kSep);
  return out;
}

Text JoinFileName(TextView basic, TextView extension) {
  Text out(basic);
  if (!extension.empty()) {
    out.push_back(u'.');
    out.append(extension);
  }
  return out;
}

void SplitPath(TextView path, Text& folder, Text& name) {
  folder.clear();
  name.clear();
  if (path.empty()) return;
  size_t p = path.rfind(kSep);
  if (p == TextView::npos) {
    name.assign(path);
    return;
  }
  // A separator at position 0 means the name sits at the root, so the folder is "/" rather than
  // empty. A trailing "/" gives an empty name: "/u/S/" splits into "/u/S" and "".
  folder.assign(p == 0 ? TextView(u"/") : path.substr(0, p));
  name.assign(path.substr(p + 1));
}

void SplitFileName(TextView path, Text& basic, Text& extension) {
  Text folder, name;
  // Only the name part is searched for a dot, so a dot in a folder ("/u.d/name") never becomes an
  // extension.
  SplitPath(path, folder, name);
  basic.clear();
  extension.clear();
  if (name.empty()) return;
  // The last dot wins: "a.b.txt" gives "a.b" and "txt", ".hidden" gives "" and "hidden", and
  // "trail." gives "trail" and "".
  size_t d = name.rfind(u'.');
  if (d == Text::npos) {
    basic = name;
    return;
  }
  extension = name.substr(d + 1);
  basic = name.substr(0, d);
}

Text ParentFolder(TextView path) {
  size_t p = path.rfind(kSep);
  if (p == TextView::npos) return Text();
  if (p == 0) return Text(u"/");
  return Text(path.substr(0, p));
}

Text CompressName(TextView path) {
  Text s(path);
  static constexpr TextView kUp = u"/../";
  for (;;) {
    // Each pass removes the first "/../" together with the step before it. In "/a/b/../c", p is 4
    // and the previous "/" is at 2, so "b/../" is erased, leaving "/a/c".
    size_t p = s.find(kUp);
    if (p == Text::npos) break;
    // A "/../" at the very start would climb above the root, so the whole name is refused with the
    // empty text.
    if (p == 0) return Text();
    size_t q = s.rfind(kSep, p - 1);
    // A relative path such as "a/../b" has no separator before the "/../", so it is refused in the
    // same way.
    if (q == Text::npos) return Text();
    // The separator at q is kept so the remaining steps still start after a "/".
    s.erase(q + 1, p + kUp.size() - (q + 1));
  }
  // The loop has left no "/../", so only a final "/.." can remain. In "/a/b/..", n is 4 and q is
  // 2, which gives "/a". A bare ".." is shorter than three characters and is returned unchanged.
  if (s.size() >= 3 && TextView(s).substr(s.size() - 3) == u"/..") {
    size_t n = s.size() - 3;  // characters before the final "/.."
    // "/.." has nothing before it, so it climbs above the root.
    if (n < 1) return Text();
    size_t q = s.rfind(kSep, n - 1);
    if (q == Text::npos) return Text();
    if (q == 0) return Text(u"/");  // the parent of a step at the root is the root
    return s.substr(0, q);
  }
  return s;
}

// Empty and "." steps are dropped only from full paths. A relative path goes to CompressName as it
// stands, so its "." steps stay.
Text ResolveName(TextView path) {
  if (!path.empty() && path[0] == kSep) return CompressName(drop_empty_and_dot_steps(path));
  return CompressName(path);
}

Text RelativePath(TextView base, TextView target) {
  if (base.empty() || base[0] != kSep || target.empty() || target[0] != kSep) return Text(target);
  // File names are case-sensitive here, so the common part is compared exactly.
  int32_t length = 0;
  // The comparison is exact, so "/A" and "/a" share only the "/".
  CommonPrefix(base, target, true, length);
  // Steps back to the last "/" inside the common part, so the shared part ends at a whole folder.
  // "/a/bc/f" and "/a/bd/x" share "/a/b" (length 4), and q becomes 2.
  size_t q = base.rfind(kSep, static_cast<size_t>(length) - 1);  // length >= 1: both start with "/"
  int32_t n = 0;
  // Each "/" in base after q is one folder to climb out of. Base's own file name adds none, so
  // "bc/f" gives one "../", and the result is "../bd/x".
  for (size_t i = q + 1; i < base.size(); ++i)
    if (base[i] == kSep) ++n;
  Text out = RepeatText(n, u"../");
  out.append(target.substr(q + 1));
  return out;
}

Text CheckUnitInScope(TextView scope, TextView unit) {
  // Both names must be full paths. Relative ones are refused before any resolving.
  if (scope.empty() || scope[0] != kSep || unit.empty() || unit[0] != kSep) {
    Text m = u"Missed \"/\" in scope name(s):";
    m.append(CRLF).append(scope).append(u" or in ").append(CRLF).append(unit);
    return m;
  }
  Text c = ResolveName(unit);
  if (c.empty()) {
    Text m = u"Exceptions when compressing name: ";
    m.append(CRLF).append(unit);
    return m;
  }
  Text s = ResolveName(scope);
  if (s.empty()) {
    Text m = u"Exceptions when compressing name: ";
    m.append(CRLF).append(scope);
    return m;
  }
  // Inside means the scope folder itself or anything beneath it; the umbrella,
  // siblings and other trees are refused.
  if (s == u"/" || c == s) return Text();
  // The character right after the scope must be "/". That keeps "/u/R2/x" and "/u/R_x" out of the
  // scope "/u/R". The comparison is case-sensitive.
  if (c.size() > s.size() && c.compare(0, s.size(), s) == 0 && c[s.size()] == kSep) return Text();
  return scope_message(scope, unit);
}

int32_t FindCharacter(TextView ch, TextView text, int32_t start, bool backward, int32_t count) {
  if (ch.empty() || text.empty()) return 0;
  // Only the first character of ch is looked for.
  const char16_t c = ch[0];
  const int32_t len = static_cast<int32_t>(text.size());
  if (count < 1) count = 1;
  if (!backward) {
    // A forward start past the end of text skips the loop and gives 0.
    if (start < 1) start = 1;
    for (int32_t i = start; i <= len; ++i)
      if (text[i - 1] == c && --count == 0) return i;
  } else {
    // Backward, a start outside 1..len falls back to the last character. For "/a/b/c" from 99 with
    // count 2, the matches are found at 5 and then at 3.
    if (start < 1 || start > len) start = len;
    for (int32_t i = start; i >= 1; --i)
      if (text[i - 1] == c && --count == 0) return i;
  }
  return 0;
}

Text CommonPrefix(TextView a, TextView b, bool case_sensitive, int32_t& length) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  if (case_sensitive) {
    while (i < n && a[i] == b[i]) ++i;
  } else {
    while (i < n && upper_char(a[i]) == upper_char(b[i])) ++i;
  }
  length = static_cast<int32_t>(i);
  // The prefix is cut from a, so it keeps a's case: "/Abc/d" against "/abX" without case
  // sensitivity gives "/Ab".
  return Text(a.substr(0, i));
}

Text ReplaceCounting(TextView text, TextView find, TextView replacement, bool yield, int32_t& count,
                     const std::function<void()>& yield_hook) {
  count = 0;
  // An empty find would match at every position without advancing. The text is therefore returned
  // unchanged with count 0.
  if (find.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  size_t i = 0;
  for (;;) {
    size_t p = text.find(find, i);
    if (p == TextView::npos) break;
    out.append(text.substr(i, p - i));
    out.append(replacement);
    ++count;
    // The search resumes after the match, so inserted text is never rescanned and matches do not
    // overlap. "aXa" with "a" replaced by "aa" gives "aaXaa", and "aaaa" with "aa" replaced gives
    // two replacements.
    i = p + find.size();
    if (yield && yield_hook) yield_hook();
  }
  out.append(text.substr(i));
  return out;
}

Text RepeatText(int32_t n, TextView text) {
  Text out;
  // A negative n is refused here, before it can reach the size_t cast in the reserve.
  if (n < 1 || text.empty()) return out;
  out.reserve(static_cast<size_t>(n) * text.size());
  for (int32_t k = 0; k < n; ++k) out.append(text);
  return out;
}

}  // namespace morvane
