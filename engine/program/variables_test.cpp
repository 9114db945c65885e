/*
 * Tests the variable store: predefined slots in table order, resolution of the index character,
 * the write rule of each predefined variable, level values, path variables, padded names and
 * stream slots. A fixture gives each test a fresh state with a small schema and a nest four levels
 * deep. Two randomized checks with fixed seeds close the file: one holds the hash index to a
 * reference directory searched slot by slot; the other runs two engines, one with quick paths off,
 * through the same reads and writes and compares every result, so the name cache must never change
 * an answer.
 */
#include "engine/program/variables.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/base/errors.h"
#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"

namespace morvane {
namespace {

// A store with the predefined variables and a small schema: states "-", "*",
// "-r", "-schema", "-s", "-n", "body"; nest -r, -s, body, -s (depth 4).
class VariablesTest : public ::testing::Test {
 protected:
  // InitVariables runs first so the directory exists before any lookup. State names start with an
  // empty entry, so the nest slots index them directly: 3 is "-r", 5 is "-s", 7 is "body".
  void SetUp() override {
    InitVariables(st);
    st.schema.edit_tables().state_names = {u"", u"-", u"*", u"-r", u"-schema", u"-s", u"-n", u"body"};
    st.schema.edit_tables().state_count = 7;
    // Level 0 stays 0; levels 1 to 4 hold the nest that the indent, "@state" and "@nest" cases
    // read.
    st.conv.nest.slots.assign(1001, 0);
    st.conv.nest.slots[1] = 3;
    st.conv.nest.slots[2] = 5;
    st.conv.nest.slots[3] = 7;
    st.conv.nest.slots[4] = 5;
    st.conv.nest.depth = 4;
  }
  // Each test gets its own fixture and so its own EngineState; no variable carries over between
  // tests.
  EngineState st;
};

// Names by slot minus one; the nullptr marks the slot that no name reaches. The reference
// directory below builds its predefined slots from this same table.
const char16_t* const kPredefined[] = {u"token",
                                       u"type",
                                       u"indent",
                                       u"p_version",
                                       nullptr,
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

TEST_F(VariablesTest, PredefinedIndexesFollowTheTableOrder) {
  // Slot i must hold kPredefined[i - 1]; the unreachable entry is skipped because InitVariables
  // leaves it out of the hash index.
  for (int32_t i = 1; i <= 27; ++i) {
    const char16_t* name = kPredefined[i - 1];
    if (!name) continue;
    SCOPED_TRACE(to_utf8(name));
    EXPECT_EQ(VarIndexNotCreate(st, name), i);
  }
  // Slot 5 holds a line feed: no name reaches it, and its padded name shows that.
  EXPECT_EQ(VarIndexNotCreate(st, u"\n"), 0);
  // The padded name of that slot is its line feed followed by 31 blanks.
  EXPECT_EQ(VariableNameByIndex(st, 5), Text(1, LF) + Text(31, u' '));
  EXPECT_EQ(GetVariableByIndex(st, 5), u"");
  // The first user variable of a fresh store is 28.
  EXPECT_EQ(VarIndexMayCreate(st, u"first"), 28);
  EXPECT_EQ(VarIndexMayCreate(st, u"second"), 29);
  EXPECT_EQ(VarIndexMayCreate(st, u"first"), 28);
}

TEST_F(VariablesTest, NameResolution) {
  // These cases rely on the default index character being "$". "k" holds a name with the index
  // character in it, which is resolved again once it lands in the name.
  SetVariable(st, u"i", u"5");
  SetVariable(st, u"c", u"5");
  SetVariable(st, u"b5", u"X");
  SetVariable(st, u"k", u"$i");  // a value that holds the index character
  st.conv.token.token = u"tok";
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
      {u"", u"token"},
      {u"my var", u"token"},
      {u"a\nb", u"token"},
      {u"a\rb", u"token"},
      {u"plain", u"plain"},
      {u"X", u"X"},
      {u"line$i", u"line5"},
      {u"a$", u"atok"},        // the empty name after "$" is token
      {u"a$b$c", u"aX"},       // b$c names b5, whose value follows a
      {u"n$k", u"n5"},         // "$i" arriving in a value resolves in turn
      {u"$nosuch", u"token"},  // resolves to the empty name
      {u"abcdefghijklmnopqrstuvwxyz0123456789", u"abcdefghijklmnopqrstuvwxyz012345"},
      {u"abcdefghijklmnopqrstuvwxyz012345$i", u"abcdefghijklmnopqrstuvwxyz012345"},
      {u"abcdefghijklmnopqrstuvwxyz01234$i", u"abcdefghijklmnopqrstuvwxyz01234t"},  // cut, then "$" + token, cut again
  };
  // Example "a$b$c": the text after the first "$" is "b$c", which resolves to "b5"; its value "X"
  // follows "a". Example "$nosuch": nothing is appended, the name is empty, and the next round
  // turns it into "token".
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    EXPECT_EQ(NormalizeVariableName(st, c.name), c.expected);
  }
}

TEST_F(VariablesTest, IndexCharacterFollowsTheAlphabet) {
  SetVariable(st, u"i", u"5");
  st.schema.edit_alphabet().variable_mark = u"%";
  // Only the current index character is resolved; "$" is now an ordinary unit.
  EXPECT_EQ(NormalizeVariableName(st, u"line%i"), u"line5");
  EXPECT_EQ(NormalizeVariableName(st, u"line$i"), u"line$i");
  // A name with a blank becomes token, which is resolved in turn.
  st.schema.edit_alphabet().variable_mark = u"k";
  // "my var" becomes "token"; "k" splits it into "to" and "en", and the value of "en" gives
  // "toad".
  SetVariable(st, u"en", u"ad");
  EXPECT_EQ(NormalizeVariableName(st, u"my var"), u"toad");
  st.schema.edit_alphabet().variable_mark = u"";
  // With no index character, no name is resolved at all.
  EXPECT_EQ(NormalizeVariableName(st, u"line%i"), u"line%i");
}

TEST_F(VariablesTest, EndlessResolutionStopsWithAnError) {
  struct Case {
    const char16_t* var;
    const char16_t* value;
    const char16_t* name;
  } cases[] = {
      {u"x", u"$x", u"a$x"},   // reproduces the index character in place
      {u"y", u"$y$y", u"$y"},  // grows inside nested resolutions
  };
  // Case x puts "$x" back in place every round. Case y nests: its inner resolutions draw on the
  // same budget, because only the outermost ResolutionScope refills it.
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    SetVariable(st, c.var, Text());
    VarIndexMayCreate(st, c.var);
    // Values are indexed by slot, so the slot from VarIndexNotCreate addresses the stored text
    // directly.
    st.conv.vars.values[VarIndexNotCreate(st, c.var)] = c.value;
    try {
      NormalizeVariableName(st, c.name);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      EXPECT_NE(e.description().find(u"is not resolved after 1000 rounds"), Text::npos);
    }
    // ResolutionScope's destructor runs while the error unwinds, so the depth returns to 0 and the
    // next name gets a fresh budget.
    EXPECT_EQ(st.conv.vars.resolution_depth, 0);
    // A good name resolves again afterwards.
    EXPECT_EQ(NormalizeVariableName(st, u"ok$nothing"), u"ok");
  }
}

TEST_F(VariablesTest, UserVariables) {
  // A read of an unknown name returns empty through AppendVariable and leaves the directory
  // unchanged.
  EXPECT_EQ(GetVariable(st, u"never"), u"");
  EXPECT_EQ(VarIndexNotCreate(st, u"never"), 0);  // reading created nothing
  SetVariable(st, u"never", u"now");
  EXPECT_EQ(VarIndexNotCreate(st, u"never"), 28);
  EXPECT_EQ(GetVariable(st, u"never"), u"now");
  // Case-sensitive names.
  SetVariable(st, u"X", u"upper");
  SetVariable(st, u"x", u"lower");
  EXPECT_EQ(GetVariable(st, u"X"), u"upper");
  EXPECT_EQ(GetVariable(st, u"x"), u"lower");
  // Names that agree in their first 32 characters are one variable.
  SetVariable(st, u"abcdefghijklmnopqrstuvwxyz012345AAA", u"one");
  EXPECT_EQ(GetVariable(st, u"abcdefghijklmnopqrstuvwxyz012345BBB"), u"one");
  EXPECT_EQ(GetVariable(st, u"abcdefghijklmnopqrstuvwxyz012345"), u"one");
  // A name is never matched as a prefix or part of another one.
  EXPECT_EQ(GetVariable(st, u"neve"), u"");
  EXPECT_EQ(GetVariable(st, u"nevers"), u"");
  // Blank and empty names address token.
  SetVariable(st, u"my var", u"T1");
  EXPECT_EQ(st.conv.token.token, u"T1");
  SetVariable(st, u"", u"T2");
  EXPECT_EQ(GetVariable(st, u""), u"T2");
  EXPECT_EQ(GetVariable(st, u"my var"), u"T2");
  // By index.
  SetVariableByIndex(st, 28, u"by index");
  EXPECT_EQ(GetVariableByIndex(st, 28), u"by index");
  // SetVariableByIndex ignores slots past the end, and GetVariableByIndex reads them as empty.
  SetVariableByIndex(st, 9999, u"nowhere");  // past the last slot: nothing
  EXPECT_EQ(GetVariableByIndex(st, 9999), u"");
}

TEST_F(VariablesTest, WritesOfPredefinedVariables) {
  st.conv.run.base_name = u"src";
  st.conv.run.extension = u"txt";
  st.conv.run.file_name = u"src.txt";
  st.conv.run.result_base = u"a";
  st.conv.run.result_file = u"a";
  st.conv.run.umbrella = u"/home/u";
  st.host.progress_label = u"Sleeping ... ";
  struct Case {
    const char16_t* name;
    const char16_t* value;
    const char16_t* read_back;  // value of `name` after the write
  } cases[] = {
      {u"token", u"tk", u"tk"},
      {u"type", u"w", u"w"},
      {u"out", u"result so far", u"result so far"},
      {u"pos", u"7", u"7"},
      {u"pos", u"2.5", u"2"},
      {u"pos", u"3.5", u"4"},
      {u"pos", u" 12 ", u"12"},
      {u"p_round", u"3", u"3"},
      {u"p_file_for_GUI", u"file.txt", u"file.txt"},
      {u"@", u"level value", u"level value"},
      {u"p_basic", u"changed", u"src"},
      {u"p_extension", u"changed", u"txt"},
      {u"p_file", u"changed", u"src.txt"},
      {u"p_umbrella", u"changed", u"/home/u"},
      {u"p_shield", u"changed", u"RESULT_FILES"},
      {u"p_rfile", u"changed", u"a"},
      {u"#", u"17", u"4"},
      {u"@state", u"x", u"-s"},
      {u"p_version", u"x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name) + " := " + to_utf8(c.value));
    SetVariable(st, c.name, c.value);
    Text expected = c.read_back ? Text(c.read_back) : VersionText();
    EXPECT_EQ(GetVariable(st, c.name), expected);
  }
  // No read-only write created a user variable.
  EXPECT_EQ(static_cast<int32_t>(st.conv.vars.names.size()), 28);
}

TEST_F(VariablesTest, WritingInMovesPosBack) {
  st.conv.position = 40;
  // Writing "in" also resets the position to 1 in the same step.
  SetVariable(st, u"in", u"new text");
  EXPECT_EQ(st.conv.current_text, u"new text");
  EXPECT_EQ(GetVariable(st, u"pos"), u"1");
}

TEST_F(VariablesTest, ResultFileFollowsBaseAndExtension) {
  SetVariable(st, u"p_rbasic", u"a");
  SetVariable(st, u"p_rextension", u"htm");
  EXPECT_EQ(GetVariable(st, u"p_rfile"), u"a.htm");
  // The result file is rebuilt on every write of either part; an empty extension leaves the bare
  // base with no dot.
  SetVariable(st, u"p_rextension", u"");
  EXPECT_EQ(GetVariable(st, u"p_rfile"), u"a");
  SetVariable(st, u"p_rbasic", u"b");
  SetVariable(st, u"p_rextension", u"x");
  EXPECT_EQ(GetVariable(st, u"p_rfile"), u"b.x");
}

TEST_F(VariablesTest, NonNumbersForWholeNumberVariablesKeepTheOldValue) {
  st.conv.position = 5;
  st.conv.counters.round = 2;
  struct Case {
    const char16_t* name;
    const char16_t* value;
    int error;
  } cases[] = {
      {u"pos", u"abc", kErrTypeMismatch},
      {u"pos", u"", kErrTypeMismatch},
      {u"p_round", u"1x", kErrTypeMismatch},
      {u"pos", u"3e10", kErrOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name) + " := " + to_utf8(c.value));
    try {
      SetVariable(st, c.name, c.value);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    // whole_number_of raises before the assignment, so a failed write leaves the old value in
    // place.
    EXPECT_EQ(st.conv.position, 5);
    EXPECT_EQ(st.conv.counters.round, 2);
  }
}

TEST_F(VariablesTest, IndentIsRebuiltOnEachRead) {
  st.schema.set_indent(u"__");
  // Two of the four levels hold "-s".
  EXPECT_EQ(GetVariable(st, u"indent"), u"\r\n____");
  EXPECT_EQ(GetVariable(st, u"indent"), u"\r\n____");
  st.schema.edit_options().make_indent_at_each_state = true;
  EXPECT_EQ(GetVariable(st, u"indent"), u"\r\n________");
  st.schema.edit_options().make_indent_at_each_state = false;
  st.conv.nest.depth = 1;
  // At depth 1 the only level holds "-r", so the indent is just the line break.
  EXPECT_EQ(GetVariable(st, u"indent"), u"\r\n");
}

TEST_F(VariablesTest, NestVariables) {
  EXPECT_EQ(GetVariable(st, u"#"), u"4");
  EXPECT_EQ(GetVariable(st, u"@state"), u"-s");
  // "@nest" writes each state name from level 1 up to the depth, each followed by a line feed.
  EXPECT_EQ(GetVariable(st, u"@nest"), u"-r\n-s\nbody\n-s\n");
  st.conv.nest.depth = 3;
  EXPECT_EQ(GetVariable(st, u"@state"), u"body");
}

// "@" is kept per depth in level_values; lowering the depth hides a value but does not clear it.
TEST_F(VariablesTest, LevelValuesSurviveTheNestShrinking) {
  st.conv.nest.depth = 3;
  SetVariable(st, u"@", u"three");
  st.conv.nest.depth = 1;
  EXPECT_EQ(GetVariable(st, u"@"), u"");
  SetVariable(st, u"@", u"one");
  st.conv.nest.depth = 3;
  EXPECT_EQ(GetVariable(st, u"@"), u"three");
  // A name that resolves to "@" reaches the same value.
  SetVariable(st, u"at", u"@");
  // "$at" resolves to "@", so reads and writes through it reach the value of the current depth.
  EXPECT_EQ(GetVariable(st, u"$at"), u"three");
  SetVariable(st, u"$at", u"via index");
  EXPECT_EQ(GetVariable(st, u"@"), u"via index");
  // Deeper than the 1000 levels kept at creation.
  st.conv.nest.depth = 5000;
  // The write grows level_values to depth + 1 entries, past the 1001 made at creation.
  SetVariable(st, u"@", u"deep");
  EXPECT_EQ(GetVariable(st, u"@"), u"deep");
  st.conv.nest.depth = 1;
  EXPECT_EQ(GetVariable(st, u"@"), u"one");
  // Reading a level never written costs no storage.
  size_t kept = st.conv.vars.level_values.size();
  st.conv.nest.depth = 900000;
  EXPECT_EQ(GetVariable(st, u"@"), u"");
  // A read past the end of level_values returns empty without resizing it.
  EXPECT_EQ(st.conv.vars.level_values.size(), kept);
}

TEST_F(VariablesTest, PathVariables) {
  st.conv.run.umbrella = u"/home/u";
  st.conv.run.result_folder_name = u"RESULT_FILES";
  st.conv.run.unit_name = u"S";
  st.conv.run.processed_files = u"A.TXT\nB.TXT\n";
  struct Case {
    const char16_t* local_path;
    const char16_t* parent;
    const char16_t* rparent;
  } cases[] = {
      {u"", u"u", u"u/RESULT_FILES"},
      {u"S/sub", u"u/S/sub", u"u/RESULT_FILES/S/sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.local_path));
    st.conv.run.sub_path = c.local_path;
    EXPECT_EQ(GetVariable(st, u"p_local_path"), c.local_path);
    // p_parent joins the last component of the umbrella ("u") with the local path; an empty local
    // path leaves just "u". p_rparent puts the result folder name in between.
    EXPECT_EQ(GetVariable(st, u"p_parent"), c.parent);
    EXPECT_EQ(GetVariable(st, u"p_rparent"), c.rparent);
  }
  EXPECT_EQ(GetVariable(st, u"p_source"), u"S");
  EXPECT_EQ(GetVariable(st, u"p_umbrella"), u"/home/u");
  EXPECT_EQ(GetVariable(st, u"p_processed_files"), u"A.TXT\nB.TXT\n");
  st.conv.run.umbrella = u"";
  // With no umbrella, p_parent reads empty even though the local path is still "S/sub".
  EXPECT_EQ(GetVariable(st, u"p_parent"), u"");
}

TEST_F(VariablesTest, PaddedNames) {
  VarIndexMayCreate(st, u"abc");
  VarIndexMayCreate(st, u"abcdefghijklmnopqrstuvwxyz012345");
  struct Case {
    int32_t index;
    Text expected;
  } cases[] = {
      {0, Text(32, u' ')},
      {1, u"token" + Text(27, u' ')},
      {28, u"abc" + Text(29, u' ')},
      {29, u"abcdefghijklmnopqrstuvwxyz012345"},
      {30, u""},
      {-1, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(VariableNameByIndex(st, c.index), c.expected);
  }
}

TEST_F(VariablesTest, StreamIndexes) {
  EXPECT_EQ(VariableIndexForStream(st, u"s1"), 28);
  EXPECT_EQ(VariableIndexForStream(st, u"s1"), 28);
  // A predefined name returns its own slot; nothing is created for it.
  EXPECT_EQ(VariableIndexForStream(st, u"token"), 1);
  SetVariable(st, u"at", u"@");
  // "$at" normalizes to "@" before the check, so it raises the same error as "@" itself.
  for (const char16_t* name : {u"@", u"$at"}) {
    SCOPED_TRACE(to_utf8(name));
    try {
      VariableIndexForStream(st, name);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      EXPECT_EQ(e.description(), u"Variable name starting with \"@\" \r\ndo not have an index.");
    }
  }
}

TEST_F(VariablesTest, StreamsReceiveOnlyIntoUserVariables) {
  int32_t a = VariableIndexForStream(st, u"a");
  int32_t b = VariableIndexForStream(st, u"b");
  st.conv.token.token = u"tok";
  st.conv.actions.streams = {kVarToken, a, b};
  AppendToStreams(st, u"x");
  AppendToStreams(st, u"y");
  EXPECT_EQ(GetVariable(st, u"a"), u"xy");
  EXPECT_EQ(GetVariable(st, u"b"), u"xy");
  // AppendToStreams skips slots up to kPredefinedVariables, so user variables receive the text and
  // "token" does not.
  EXPECT_EQ(st.conv.token.token, u"tok");  // a stream on a predefined variable drops its output
}

// The plain directory the hash index stands for: one text of 33-character
// slots (a line feed, the name, blanks), searched slot by slot.
class ReferenceDirectory {
 public:
  // Slot 0 is 33 blanks. The unreachable slot holds a second line feed, so its name reads as a
  // line feed plus 31 blanks, the same as VariableNameByIndex gives.
  ReferenceDirectory() {
    text_ = Text(33, u' ');
    for (const char16_t* name : kPredefined) append(name ? Text(name) : Text(1, LF));
  }
  // Whole 33-unit slots are compared, each led by a line feed, so no name can match part of
  // another; the search starts at slot 1.
  int32_t find(const Text& name) const {
    const Text slot = slot_text(name);
    for (size_t k = 1; k * 33 < text_.size(); ++k)
      if (text_.compare(k * 33, 33, slot) == 0) return static_cast<int32_t>(k);
    return 0;
  }
  int32_t find_or_append(const Text& name) {
    if (int32_t k = find(name)) return k;
    append(name);
    // After the append, size / 33 - 1 is the number of the slot just added.
    return static_cast<int32_t>(text_.size() / 33 - 1);
  }
  Text name_of(int32_t k) const {
    if (k < 0 || static_cast<size_t>(k + 1) * 33 > text_.size()) return Text();
    // The leading line feed is skipped; slot 0 gives 32 blanks, matching the padded empty name.
    return text_.substr(static_cast<size_t>(k) * 33 + 1, 32);
  }

 private:
  static Text slot_text(const Text& name) {
    Text slot = Text(1, LF) + name;
    slot.resize(33, u' ');
    return slot;
  }
  void append(const Text& name) { text_ += slot_text(name); }
  Text text_;
};

TEST_F(VariablesTest, HashIndexAgreesWithThePlainDirectory) {
  const Text pool[] = {u"a",
                       u"A",
                       u"ab",
                       u"abc",
                       u"b",
                       u"token",
                       u"Token",
                       u"p_file",
                       u"pos",
                       u"x1",
                       u"x10",
                       u"x100",
                       u"@",
                       u"#",
                       u"@state",
                       u"state",
                       u"abcdefghijklmnopqrstuvwxyz012345",
                       u"abcdefghijklmnopqrstuvwxyz01234",
                       u"bcdefghijklmnopqrstuvwxyz012345",
                       u"\t",
                       u"a\tb",
                       u"\u00e9t\u00e9"};
  ReferenceDirectory reference;
  std::mt19937 random(4242);
  std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
  for (int step = 0; step < 2000; ++step) {
    const Text& name = pool[pick(random)];
    SCOPED_TRACE(to_utf8(name));
    // Every third step creates, as find_or_append does in the reference. ASSERT stops at the first
    // difference, so the trace shows the name that caused it.
    if (step % 3 == 0) {
      ASSERT_EQ(VarIndexMayCreate(st, name), reference.find_or_append(name));
    } else {
      ASSERT_EQ(VarIndexNotCreate(st, name), reference.find(name));
    }
  }
  // The range runs from -1 to well past the last slot the pool can create, so the out-of-range
  // answers are compared too.
  for (int32_t k = -1; k < 60; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(VariableNameByIndex(st, k), reference.name_of(k));
  }
}

TEST_F(VariablesTest, InitDropsUserVariables) {
  SetVariable(st, u"u1", u"v");
  InitVariables(st);
  EXPECT_EQ(VarIndexNotCreate(st, u"u1"), 0);
  // User slots are numbered afresh from 28.
  EXPECT_EQ(VarIndexMayCreate(st, u"u2"), 28);
}

// Reads and writes through the name cache against the plain lookups, with the
// index character changing and the store starting afresh in between.
TEST(VariableNameCache, AgreesWithPlainLookups) {
  const std::vector<Text> names = {u"a",  u"b",  u"c$a", u"$b", u"token", u"ab", u"v1", u"v2",  u"v3",
                                   u"v4", u"v5", u"v6",  u"v7", u"v8",    u"v9", u"@",  u"a b", u""};
  const Text index_chars[] = {u"$", u"", u"b", u"v"};
  std::mt19937 rng(77);
  EngineState fast, plain;
  // With quick paths off, plain_slot_uncached returns before it touches the cache, so "plain"
  // answers every name by lookup.
  plain.conv.vars.quick_paths = false;
  for (EngineState* e : {&fast, &plain}) {
    InitVariables(*e);
    e->schema.edit_alphabet().variable_mark = u"$";
  }
  for (int i = 0; i < 5000; ++i) {
    SCOPED_TRACE(i);
    // Out of 40, 0 switches the index character, 1 starts the store afresh, 2 to 19 write, and the
    // rest only read; all of them change what a cached answer may rely on.
    unsigned what = rng() % 40;
    const Text& name = names[rng() % names.size()];
    Text value = num(static_cast<long long>(rng() % 4));  // values that name others: "v1"...
    // Values like "v1" name other variables, so resolution through "c$a" and "$b" depends on
    // earlier writes.
    if (rng() % 2) value = u"v" + value;
    const Text& index = index_chars[rng() % std::size(index_chars)];
    Text seen[2];
    EngineState* engines[2] = {&fast, &plain};
    for (int k = 0; k < 2; ++k) {
      EngineState& e = *engines[k];
      try {
        if (what == 0)
          e.schema.edit_alphabet().variable_mark = index;
        else if (what == 1)
          InitVariables(e);
        else if (what < 20)
          SetVariable(e, name, value);
        // Each step reads every name and the resolved slot; errors become text, so both engines
        // must raise the same error.
        for (const Text& n : names) seen[k] += GetVariable(e, n) + u"|";
        seen[k] += num(ResolvedVariableIndex(e, name));
      } catch (const EngineError& err) {
        seen[k] += u"error " + err.description();
      }
    }
    ASSERT_EQ(to_utf8(seen[0]), to_utf8(seen[1]));
  }
}

// Names that the name cache keys alike in part: the same first and last four
// units, the same length, lengths around four and eight units, one unit apart,
// one unit repeated.
// Each keeps its own value however the reads and writes follow each other.
TEST(VariableNameCache, KeepsNamesWithLikeKeysApart) {
  const std::vector<Text> names = {u"a",
                                   u"b",
                                   u"ab",
                                   u"ba",
                                   u"abc",
                                   u"abcd",
                                   u"abce",
                                   u"abcde",
                                   u"abcdf",
                                   u"bbcde",
                                   u"abcdefgh",
                                   u"abcdefgi",
                                   u"bbcdefgh",
                                   u"abcdefghi",
                                   u"abcdxfghi",
                                   u"abcd_x_wxyz",
                                   u"abcd_y_wxyz",
                                   u"abcd__wxyz",
                                   u"abcd___wxyz",
                                   u"abcdabcd",
                                   u"nnnn",
                                   u"nnnnn",
                                   u"nnnnnnnn",
                                   Text(32, u'n'),
                                   Text(31, u'n') + u"m",
                                   u"m" + Text(31, u'n'),
                                   Text(15, u'n') + u"m" + Text(16, u'n')};
  std::mt19937 rng(4711);
  EngineState fast, plain;
  plain.conv.vars.quick_paths = false;
  for (EngineState* e : {&fast, &plain}) {
    InitVariables(*e);
    e->schema.edit_alphabet().variable_mark = u"$";
  }
  for (int i = 0; i < 4000; ++i) {
    SCOPED_TRACE(i);
    const Text& name = names[rng() % names.size()];
    const bool write = rng() % 3 == 0;
    // Each value carries its name and step, so a read that reached another name's slot would show
    // a foreign value.
    const Text value = name + u"=" + num(i);
    Text seen[2];
    EngineState* engines[2] = {&fast, &plain};
    for (int k = 0; k < 2; ++k) {
      EngineState& e = *engines[k];
      if (write) SetVariable(e, name, value);
      seen[k] = GetVariable(e, name) + u"|" + num(ResolvedVariableIndex(e, name));
    }
    ASSERT_EQ(to_utf8(seen[0]), to_utf8(seen[1]));
    if (write) {
      EXPECT_EQ(to_utf8(GetVariable(fast, name)), to_utf8(value));
    }
  }
  // Every name ends with a value that names it: no two names shared a slot.
  for (const Text& name : names) {
    const Text value = GetVariable(fast, name);
    if (!value.empty()) {
      // A value beginning with its own name and "=" shows that no other name ever wrote this slot.
      EXPECT_EQ(to_utf8(value.substr(0, name.size() + 1)), to_utf8(name + u"="));
    }
  }
}

}  // namespace
}  // namespace morvane
