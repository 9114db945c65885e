/*
 * Table-driven tests of the path text functions, each looping over a case table under SCOPED_TRACE
 * so that a failing row names its input. They pin down the root cases ("/x" splits into "/" and
 * "x"; "/a/.." compresses to "/"), the refusals that return empty text, and the exact refusal
 * messages of the scope check. A final randomized test compares CheckUnitInScope with the standard
 * library's lexical normalisation over thousands of generated units.
 */
#include "files/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace morvane {
namespace {

TEST(Paths, JoinPathAndFolderPrefix) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    const char16_t* join;
    const char16_t* prefix;
  } cases[] = {
      {u"", u"x", u"", u""},       {u"/u", u"", u"/u", u"/u/"},         {u"/u", u"S/a", u"/u/S/a", u"/u/S/a/"},
      {u"/", u"x", u"/x", u"/x/"}, {u"rel", u"x", u"rel/x", u"rel/x/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.a) + " | " + to_utf8(c.b));
    EXPECT_EQ(JoinPath(c.a, c.b), c.join);
    EXPECT_EQ(FolderPrefix(c.a, c.b), c.prefix);
  }
  EXPECT_EQ(JoinFileName(u"a", u"txt"), u"a.txt");
  EXPECT_EQ(JoinFileName(u"a", u""), u"a");
}

TEST(Paths, SplitPathAndParentFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* parent;
  } cases[] = {
      {u"", u"", u"", u""},
      {u"/u/S", u"/u", u"S", u"/u"},
      {u"file.txt", u"", u"file.txt", u""},
      {u"/x", u"/", u"x", u"/"},
      {u"/u/S/", u"/u/S", u"", u"/u/S"},
      {u"C:", u"", u"C:", u""},  // ":" is an ordinary character
      {u"a/b:c", u"a", u"b:c", u"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.path));
    // The outputs start as "junk", so any case where SplitPath fails to clear them (the empty
    // path, for instance) shows up as a failure.
    Text folder = u"junk", name = u"junk";
    SplitPath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
  }
}

TEST(Paths, SplitFileName) {
  struct Case {
    const char16_t* path;
    const char16_t* basic;
    const char16_t* ext;
  } cases[] = {
      {u"a.b.txt", u"a.b", u"txt"},
      {u"/u/noext", u"noext", u""},
      {u"/u/.hidden", u"", u"hidden"},
      {u"/u.d/name", u"name", u""},  // a dot in the folder is not an extension
      {u"trail.", u"trail", u""},
      {u"", u"", u""},
      {u"/u/", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.path));
    // Seeded with "junk" for the same reason: SplitFileName must clear both outputs, even when the
    // name is empty.
    Text basic = u"junk", ext = u"junk";
    SplitFileName(c.path, basic, ext);
    EXPECT_EQ(basic, c.basic);
    EXPECT_EQ(ext, c.ext);
  }
}

TEST(Paths, CompressName) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"/a/b/../c", u"/a/c"},
      {u"/a/b/..", u"/a"},
      {u"/a/..", u"/"},
      {u"/a/b/../../c", u"/c"},
      {u"/a/b/c/../../d/../e", u"/a/e"},
      {u"a/../b", u""},
      {u"/..", u""},
      {u"/../x", u""},
      {u"..", u".."},
      {u"/a/b/c.txt", u"/a/b/c.txt"},
      {u"/a/./b", u"/a/./b"},  // single-dot steps stay
      {u"/a/..b/c", u"/a/..b/c"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.in));
    EXPECT_EQ(CompressName(c.in), c.out);
  }
}

TEST(Paths, RelativePath) {
  struct Case {
    const char16_t* base;
    const char16_t* target;
    const char16_t* out;
  } cases[] = {
      {u"/a/b/f.txt", u"/a/c/d.txt", u"../c/d.txt"},
      {u"/a/b/f.txt", u"/a/b/g.txt", u"g.txt"},
      {u"/a/f.txt", u"/a/b/c/g.txt", u"b/c/g.txt"},
      {u"/a/b/c/f", u"/x", u"../../../x"},
      {u"/a/bc/f", u"/a/bd/x", u"../bd/x"},
      {u"/A/b/f", u"/a/b/g", u"../../a/b/g"},  // names are case-sensitive
      {u"rel/f", u"/a/x", u"/a/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.base) + " -> " + to_utf8(c.target));
    EXPECT_EQ(RelativePath(c.base, c.target), c.out);
  }
}

TEST(Paths, CheckUnitInScope) {
  const Text scope = u"/u/RESULT_FILES";
  auto outside = [&](const Text& unit) {
    // The refusal is the three lines unit, "outside of folder" and scope, joined by "\r\n".
    return u"Attempt to work with unit " + unit + u"\r\noutside of folder\r\n" + scope;
  };
  struct Case {
    const char16_t* unit;
    Text message;
  } cases[] = {
      {u"/u/RESULT_FILES/S/../S/x.txt", u""},
      {u"/u/RESULT_FILES", u""},
      {u"/u/RESULT_FILES/", u""},
      {u"/u/RESULT_FILES/a/b/c", u""},
      {u"/u/RESULT_FILES/./x", u""},
      {u"/other/x.txt", outside(u"/other/x.txt")},
      {u"/u/RESULT_FILES/../x", outside(u"/u/RESULT_FILES/../x")},
      {u"/u/x.txt", outside(u"/u/x.txt")},  // the umbrella
      {u"/u", outside(u"/u")},
      {u"/u/SIBLING/x", outside(u"/u/SIBLING/x")},                // a sibling
      {u"/u/RESULT_FILES_2/x", outside(u"/u/RESULT_FILES_2/x")},  // same beginning, other folder
      {u"/u/result_files/x", outside(u"/u/result_files/x")},      // other case, other folder
      {u"/u/RESULT_FILES/s/./../../x", outside(u"/u/RESULT_FILES/s/./../../x")},
      {u"/u/RESULT_FILES/s//../../x", outside(u"/u/RESULT_FILES/s//../../x")},
      {u"/..", u"Exceptions when compressing name: \r\n/.."},
      {u"x.txt", u"Missed \"/\" in scope name(s):\r\n/u/RESULT_FILES or in \r\nx.txt"},
      {u"", u"Missed \"/\" in scope name(s):\r\n/u/RESULT_FILES or in \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.unit));
    EXPECT_EQ(CheckUnitInScope(scope, c.unit), c.message);
  }
  // A relative scope is refused before the unit is examined.
  EXPECT_EQ(CheckUnitInScope(u"rel", u"/u/x"), u"Missed \"/\" in scope name(s):\r\nrel or in \r\n/u/x");
  // The scope is resolved too, so "/u/R/../R" acts as "/u/R".
  EXPECT_EQ(CheckUnitInScope(u"/u/R/../R", u"/u/R/x"), u"");
  EXPECT_EQ(CheckUnitInScope(u"/", u"/anything"), u"");
}

// Random units against the standard library's lexical normalisation: a unit is
// accepted exactly when its normal form is the scope or lies beneath it (units
// that climb above the root are refused outright).
TEST(Paths, ScopeCheckAgreesWithLexicalNormalisation) {
  namespace fs = std::filesystem;
  // Empty steps give "//", "." and ".." exercise resolving, and "R2" shares its beginning with the
  // scope "R".
  const char* steps[] = {"u", "R", "x", "..", ".", "", "R2"};
  const std::string scope = "/u/R";
  // A fixed seed makes every run draw the same 3000 units.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string unit;
    int n = 1 + static_cast<int>(rng() % 7);
    bool above_root = false;
    int depth = 0;
    for (int k = 0; k < n; ++k) {
      std::string step = steps[rng() % 7];
      unit += "/" + step;
      // above_root records any ".." taken at depth 0. CompressName refuses such units, while
      // lexical normalisation keeps them at the root, so only refusal is checked for them.
      if (step == "..")
        above_root |= --depth < 0;
      else if (!step.empty() && step != ".")
        ++depth;
    }
    SCOPED_TRACE(unit);
    std::string normal = fs::path(unit).lexically_normal().string();
    // The normal form can end in "/", for example after a final "." or empty step. That "/" is
    // dropped, except from the root itself, so the text compares with the scope.
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    // rfind with position 0 is a starts-with test. Adding the "/" keeps "/u/R2" from counting as
    // inside "/u/R".
    bool inside = normal == scope || normal.rfind(scope + "/", 0) == 0;
    Text m = CheckUnitInScope(u(scope), u(unit));
    if (above_root)
      EXPECT_FALSE(m.empty());
    else
      EXPECT_EQ(m.empty(), inside) << to_utf8(m);
  }
}

TEST(Paths, FindCharacter) {
  struct Case {
    const char16_t* ch;
    const char16_t* text;
    int32_t start;
    bool backward;
    int32_t count;
    int32_t pos;
  } cases[] = {
      {u"/", u"/a/b/c", 1, false, 1, 1}, {u"/", u"/a/b/c", 2, false, 1, 3}, {u"/", u"/a/b/c", 0, false, 3, 5},
      {u"/", u"/a/b/c", 1, false, 4, 0}, {u"/", u"/a/b/c", 0, true, 1, 5},  {u"/", u"/a/b/c", 4, true, 1, 3},
      {u"/", u"/a/b/c", 99, true, 2, 3}, {u"/", u"/a/b/c", 0, true, 3, 1},  {u"x", u"/a/b/c", 1, false, 1, 0},
      {u"", u"abc", 1, false, 1, 0},     {u"a", u"", 1, false, 1, 0},       {u"c", u"abc", 9, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text) + " start " + std::to_string(c.start));
    EXPECT_EQ(FindCharacter(c.ch, c.text, c.start, c.backward, c.count), c.pos);
  }
}

TEST(Paths, CommonPrefixReplaceCountingRepeatText) {
  int32_t len = -1;
  // Without case sensitivity "b" matches "b" and "c" stops the scan, so the length is 3.
  EXPECT_EQ(CommonPrefix(u"/Abc/d", u"/abX", false, len), u"/Ab");
  EXPECT_EQ(len, 3);
  EXPECT_EQ(CommonPrefix(u"/Abc/d", u"/abX", true, len), u"/");
  EXPECT_EQ(len, 1);
  EXPECT_EQ(CommonPrefix(u"", u"/abX", true, len), u"");
  EXPECT_EQ(len, 0);

  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* rep;
    const char16_t* out;
    int32_t count;
  } cases[] = {
      {u"aaaa", u"aa", u"b", u"bb", 2}, {u"a.b.c", u".", u"::", u"a::b::c", 2}, {u"abc", u"x", u"y", u"abc", 0},
      {u"abc", u"", u"y", u"abc", 0},   {u"aXa", u"a", u"aa", u"aaXaa", 2},  // goes on after the replacement
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    int32_t count = -1;
    EXPECT_EQ(ReplaceCounting(c.text, c.find, c.rep, false, count), c.out);
    EXPECT_EQ(count, c.count);
  }
  int yields = 0, count = 0;
  // The hook runs once per match, and "a,b,c" has two commas.
  ReplaceCounting(u"a,b,c", u",", u";", true, count, [&] { ++yields; });
  EXPECT_EQ(yields, 2);

  EXPECT_EQ(RepeatText(3, u"../"), u"../../../");
  EXPECT_EQ(RepeatText(0, u"x"), u"");
  EXPECT_EQ(RepeatText(-2, u"x"), u"");
}

}  // namespace
}  // namespace morvane
