/*
 * Drives proc_Schema through a fixture that rebuilds the state an engine has after creation:
 * variables, options and tables are initialized, the bootstrap schema is compiled, the nest is
 * reset to "-r" "-schema", and a capturing console is bound. Each test then feeds schema text
 * through compile and checks the tables by rendering statements and records as strings with
 * record_dump and statement_dump. The bootstrap schema fills statements 1 and 2, so user
 * statements are read from index 3 on. Case tables cover action and pattern forms, text layout,
 * warnings, error reports, limits, stops and alphabet changes, and a randomized test checks table
 * invariants on arbitrary input.
 */
#include "engine/compiler/compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "morvane/host.h"
#include "engine/model/alphabet.h"
#include "engine/compiler/commands.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

// Accepts only the "writes" method and appends each argument to text, so warnings and error
// reports can be searched once a compile ends. It returns false for any other method.
struct Console : Dispatch {
  Text text;
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    text += argument;
    return true;
  }
};

// An engine state as creation leaves it: the bootstrap schema compiled, the
// nest standing in "-r" "-schema", a console bound.
struct Engine {
  EngineState st;
  // Held as a shared_ptr so one object is both bound into st.host.output.console and read by the
  // tests through e.console.
  std::shared_ptr<Console> console = std::make_shared<Console>();

  // Tables and variables exist before the bootstrap text is built from st and compiled from
  // position 1. The nest is entered before proc_Schema because compiling leaves "-schema" when it
  // is on top (the bootstrap test sees depth fall to 1). It is entered again afterwards so every
  // test starts in "-r" "-schema", as a fresh engine does.
  Engine() {
    InitVariables(st);
    InitOptions(st);
    InitSchemaTables(st);
    st.conv.current_text = BootstrapSchemaText(st);
    st.conv.position = 1;
    enter_schema_nest();
    proc_Schema(st);
    enter_schema_nest();
    // proc_Schema sets text_terminated when the bootstrap text runs out, so it is cleared again.
    // The console is bound only after the bootstrap compile, so console->text holds nothing but
    // what later compiles write.
    st.host.control.text_terminated = false;
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  // Nest slots are indexed from 1, and depth counts the filled slots.
  void enter_schema_nest() {
    st.conv.nest.slots[1] = kStateRoot;
    st.conv.nest.slots[2] = kStateSchema;
    st.conv.nest.depth = 2;
  }
  // Compiles `schema` as compile_schema would, from its first character.
  void compile(const Text& schema) {
    // text_terminated is cleared because an earlier compile leaves it set at the end of its text.
    // The nest is not reset, so a second compile starts from whatever nest the first one left.
    st.conv.current_text = schema;
    st.conv.position = 1;
    st.host.control.text_terminated = false;
    proc_Schema(st);
  }
};

// Adds no escaping, so a quote inside a field shows as is; the quoted-element case expects the
// field "a"b" for this reason.
Text q(const Text& t) { return u"\"" + t + u"\""; }

// One record, every field: op "part1" "part2" "part3" "part4" index shift qual1 qual4.
Text record_dump(const ActionRecord& r) {
  // For example, >inner in the worked example dumps as = "inner" "" "" "" 9 1 p p, with op "=",
  // part1 "inner", state index 9 and shift 1. The two qualifiers read p for plain parts. They read
  // P when part1 or part4 was quoted in the source, and V when the quoted text held $v.
  return r.op + u" " + q(r.part1) + u" " + q(r.part2) + u" " + q(r.part3) + u" " + q(r.part4) + u" " +
         num(r.state_index) + u" " + num(r.state_shift) + u" " + r.qual1 + u" " + r.qual4;
}

// Statement i: nest, pattern, scope, value flag, then its records.
Text statement_dump(const EngineState& st, int32_t i) {
  // Events are indexed from 1 up to event_count, and the nest of each statement is indexed from 1
  // up to nest_length.
  const EventStatement& e = st.schema.tables().events[i];
  Text out = u"(";
  for (int32_t k = 1; k <= e.nest_length; ++k) out += (k > 1 ? u"," : u"") + num(e.nest[k]);
  // The marker " /V" is added only when value_flag is false, which the cases show for quoted
  // patterns holding $v.
  out += u") " + q(e.pattern_text) + u" " + q(e.pattern_type) + u" " + q(e.scope) + (e.value_flag ? u"" : u" /V");
  // A first_action of 0 means the statement has no records. A nonzero last_action paired with it
  // prints as BROKEN RANGE, so a mismatched range can never compare equal to an expected dump.
  if (e.first_action == 0) {
    out += e.last_action == 0 ? u" no actions" : u" BROKEN RANGE";
    return out;
  }
  // The record range is inclusive, and each record goes on its own line indented by two blanks.
  for (int32_t r = e.first_action; r <= e.last_action; ++r) out += u"\n  " + record_dump(st.schema.tables().actions[r]);
  return out;
}

// Converted to UTF-8 so gtest can print mismatching statements. Callers pass 3 to skip the two
// bootstrap statements.
std::vector<std::string> statements_from(const EngineState& st, int32_t first) {
  std::vector<std::string> out;
  for (int32_t i = first; i <= st.schema.tables().event_count; ++i) out.push_back(to_utf8(statement_dump(st, i)));
  return out;
}

// Builds the state by hand, with no options and no console, and compiles only the bootstrap text.
// Both of its statements sit in nest (4), which the reserved-state case shows to be "-schema".
// Bootstrap compiling leaves six states, so user states are numbered from 7.
TEST(Compiler, BootstrapSchemaGivesStatementsOneAndTwo) {
  EngineState st;
  InitVariables(st);
  InitSchemaTables(st);
  st.conv.current_text = BootstrapSchemaText(st);
  st.conv.position = 1;
  st.conv.nest.slots[1] = kStateRoot;
  st.conv.nest.slots[2] = kStateSchema;
  st.conv.nest.depth = 2;
  proc_Schema(st);
  EXPECT_FALSE(st.host.control.projects_stopped);
  EXPECT_TRUE(st.host.control.text_terminated);
  EXPECT_EQ(st.schema.tables().state_count, 6);
  ASSERT_EQ(st.schema.tables().event_count, 2);
  EXPECT_EQ(statements_from(st, 1), (std::vector<std::string>{
                                        "(4) \"\\\\\" \"s\" \"l\"\n  : \"\" \"compile_schema\" \"\" \"\" 0 0 p p",
                                        "(4) \"\" \"a\" \"u\" no actions",
                                    }));
  // With index 0 outside every 1-based range, the four entries in actions are records 1 and 2,
  // checked here by their part2, plus the compile_schema record of the first statement.
  ASSERT_EQ(st.schema.tables().actions.size(), 4u);
  EXPECT_EQ(st.schema.tables().actions[1].part2, u"bot");
  EXPECT_EQ(st.schema.tables().actions[2].part2, u"bop");
  // The bootstrap state is left once the schema is compiled.
  EXPECT_EQ(st.conv.nest.depth, 1);
}

// Trace: "main,body" registers states 7 and 8 and forms the nest (7,8) for the two indented lines
// below it, and "inner" becomes state 9. A bare quoted "X" turns into a ':' record with qual1 P,
// and >inner into '=' with index 9 and shift 1. A bare < gives "-" with index 1 and shift -1. The
// eight action entries are the four from bootstrap plus the four new records.
TEST(Compiler, WorkedExample) {
  Engine e;
  e.compile(
      u"main,body\r\n"
      u"  ;.s.g :;\r\n"
      u"  x.w \"X\" >inner\r\n"
      u"inner\r\n"
      u"  end.w <\r\n");
  const auto& t = e.st.schema.tables();
  ASSERT_EQ(t.state_count, 9);
  EXPECT_EQ(t.state_names[7], u"main");
  EXPECT_EQ(t.state_names[8], u"body");
  EXPECT_EQ(t.state_names[9], u"inner");
  EXPECT_EQ(statements_from(e.st, 3), (std::vector<std::string>{
                                          "(7,8) \";\" \"s\" \"g\"\n  : \";\" \"&\" \"\" \"\" 0 0 p p",
                                          "(7,8) \"x\" \"w\" \"u\"\n  : \"X\" \"&\" \"\" \"\" 0 0 P p"
                                          "\n  = \"inner\" \"\" \"\" \"\" 9 1 p p",
                                          "(9) \"end\" \"w\" \"u\"\n  = \"-\" \"\" \"\" \"\" 1 -1 p p",
                                      }));
  EXPECT_EQ(t.actions.size(), 8u);
  EXPECT_TRUE(e.st.host.control.text_terminated);
  EXPECT_FALSE(e.st.host.control.projects_stopped);
  EXPECT_EQ(e.console->text, u"");     // no warnings
  EXPECT_EQ(e.st.conv.nest.depth, 1);  // "-schema" left
}

// Every normal form of an action element, compiled as the only element of a
// statement in the nest (n,a,b,c).
TEST(Compiler, NormalFormsOfActionElements) {
  struct Case {
    const char16_t* element;
    std::vector<std::string> records;
  } cases[] = {
      {u"+t", {"+ \"t\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+t.", {"+ \"t\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+t.y", {"+ \"t\" \"y\" \"\" \"\" 0 0 p p"}},
      {u"+t.y.z.w", {"+ \"t\" \"y\" \"z\" \"w\" 0 0 p p"}},
      {u"+t.y.z.\"w\"", {"+ \"t\" \"y\" \"z\" \"w\" 0 0 p P"}},
      {u"+.9", {"+ \"\t\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+.65.x", {"+ \"\" \"65\" \"x\" \"\" 0 0 p p"}},
      {u"+.300", {"+ \"\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+.-1", {"+ \"\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+.97", {"+ \"a\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+. 65.5", {"+ \"\" \"s\" \"\" \"\" 0 0 p p", ": \"65\" \"5\" \"\" \"\" 0 0 p p"}},
      {u"+.\"64.5\"", {"+ \"@\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+.\"65.5\"", {"+ \"B\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+.\" 66 \"", {"+ \"B\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"+x.9", {"+ \"x\" \"9\" \"\" \"\" 0 0 p p"}},
      {u"+", {"+ \"\" \"d\" \"\" \"\" 0 0 p p"}},
      {u"*t", {"* \"t\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"*t.w.l", {"* \"t\" \"w\" \"l\" \"\" 0 0 p p"}},
      {u"*.13", {"* \"\r\" \"s\" \"\" \"\" 0 0 p p"}},
      {u"*", {"* \"\" \"a\" \"\" \"\" 0 0 p p"}},
      {u".", {"* \"\" \"+\" \"\" \"\" 0 0 p p"}},
      {u"..", {"* \"\" \"-\" \"\" \"\" 0 0 p p"}},
      {u":x", {": \"x\" \"&\" \"\" \"\" 0 0 p p"}},
      {u"x", {": \"x\" \"&\" \"\" \"\" 0 0 p p"}},
      {u":x.", {": \"x\" \"&\" \"\" \"\" 0 0 p p"}},
      {u":.", {": \"\" \"n\" \"\" \"\" 0 0 p p"}},
      {u":\"\".", {": \"\" \"&\" \"\" \"\" 0 0 P p"}},
      {u":\"\"", {": \"\" \"&\" \"\" \"\" 0 0 P p"}},
      {u": :y", {": \"\" \"n\" \"\" \"\" 0 0 p p", ": \"y\" \"&\" \"\" \"\" 0 0 p p"}},
      {u":x.c", {": \"x\" \"c\" \"\" \"\" 0 0 p p"}},
      {u":x.c.d.e", {": \"x\" \"c\" \"d\" \"e\" 0 0 p p"}},
      {u":x.+c", {": \"x\" \"+\" \"c\" \"\" 0 0 p p"}},
      {u":x.-c.d.e", {": \"x\" \"-\" \"c\" \"e\" 0 0 p p"}},
      {u":x.*", {": \"x\" \"*\" \"\" \"\" 0 0 p p"}},
      {u"x.+", {": \"x\" \"+\" \"\" \"\" 0 0 p p"}},
      {u":..name", {": \"\" \"p\" \"name\" \"\" 0 0 p p"}},
      {u"..name", {": \"\" \"p\" \"name\" \"\" 0 0 p p"}},
      {u":..name.t", {": \"\" \"p\" \"name\" \"t\" 0 0 p p"}},
      {u":...t", {": \"\" \"p\" \"=\" \"t\" 0 0 p p"}},
      {u":...\"t\"", {": \"\" \"p\" \"=\" \"t\" 0 0 p P"}},
      {u":.\"\"..t", {": \"\" \"\" \"\" \"t\" 0 0 p p"}},
      {u":\"x\".c", {": \"x\" \"c\" \"\" \"\" 0 0 P p"}},
      {u":\"$v\"", {": \"\\$v \" \"&\" \"\" \"\" 0 0 V p"}},
      {u":a.b.c.d.e", {": \"a\" \"b\" \"c\" \"d\" 0 0 p p"}},
      {u"=a", {"= \"a\" \"\" \"\" \"\" 8 0 p p"}},
      {u">a", {"= \"a\" \"\" \"\" \"\" 8 1 p p"}},
      {u"<a", {"= \"a\" \"\" \"\" \"\" 8 -1 p p"}},
      {u">2,a", {"= \"a\" \"\" \"\" \"\" 8 2 p p"}},
      {u"<2,a", {"= \"a\" \"\" \"\" \"\" 8 -2 p p"}},
      {u"=2,a", {"A \"a\" \"\" \"\" \"\" 8 2 p p"}},
      {u"=0,a", {"A \"a\" \"\" \"\" \"\" 8 1 p p"}},
      {u">3", {"= \"-\" \"\" \"\" \"\" 1 3 p p"}},
      {u"<3", {"= \"-\" \"\" \"\" \"\" 1 -3 p p"}},
      {u"=4", {"A \"-\" \"\" \"\" \"\" 1 4 p p"}},
      {u"=0", {"A \"-\" \"\" \"\" \"\" 1 1 p p"}},
      {u"=2.6", {"A \"-\" \"\" \"\" \"\" 1 3 p p"}},
      {u">", {"= \"-\" \"\" \"\" \"\" 1 1 p p"}},
      {u"<", {"= \"-\" \"\" \"\" \"\" 1 -1 p p"}},
      {u"=", {"A \"-\" \"\" \"\" \"\" 1 1 p p"}},
      {u"=a,b,c",
       {"= \"a\" \"\" \"\" \"\" 8 0 p p", "= \"b\" \"\" \"\" \"\" 9 1 p p", "= \"c\" \"\" \"\" \"\" 10 1 p p"}},
      {u">a,b", {"= \"a\" \"\" \"\" \"\" 8 1 p p", "= \"b\" \"\" \"\" \"\" 9 1 p p"}},
      {u"<2,a,b", {"= \"a\" \"\" \"\" \"\" 8 -2 p p", "= \"b\" \"\" \"\" \"\" 9 1 p p"}},
      {u"=2,a,b", {"A \"a\" \"\" \"\" \"\" 8 2 p p", "= \"b\" \"\" \"\" \"\" 9 1 p p"}},
      {u"=-", {"= \"-\" \"\" \"\" \"\" 1 0 p p"}},
      {u">\"a\"", {"= \"a\" \"\" \"\" \"\" 8 1 p p"}},
      {u"=a :x", {"= \"a\" \"\" \"\" \"\" 8 0 p p", ": \"x\" \"&\" \"\" \"\" 0 0 p p"}},
      {u"\"X\">a", {": \"X\" \"&\" \"\" \"\" 0 0 P p", "= \"a\" \"\" \"\" \"\" 8 1 p p"}},
  };
  // Each case gets a fresh Engine so tables never carry over, and event_count 3 confirms that
  // exactly one user statement was added.
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.element));
    Engine e;
    e.compile(u"n,a,b,c\r\n  t " + Text(c.element) + u"\r\n");
    ASSERT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
    ASSERT_EQ(e.st.schema.tables().event_count, 3);
    const EventStatement& s = e.st.schema.tables().events[3];
    std::vector<std::string> records;
    // The r >= 1 guard turns an empty range (first_action 0) into no records instead of reading
    // entry 0.
    for (int32_t r = s.first_action; r >= 1 && r <= s.last_action; ++r)
      records.push_back(to_utf8(record_dump(e.st.schema.tables().actions[r])));
    EXPECT_EQ(records, c.records);
  }
}

// Patterns go into nest "n", which is state 7. A numeric second part replaces the text with a
// character, so x.9 drops x. A third numeric part becomes the scope, so x.64.5 has scope "5". A
// blank after the dot ends the pattern, which makes the 9 of "x. 9" an action.
TEST(Compiler, NormalFormsOfPatterns) {
  struct Case {
    const char16_t* pattern;
    std::string statement;
  } cases[] = {
      {u"b", "(7) \"b\" \"s\" \"u\" no actions"},
      {u"b.", "(7) \"b\" \"s\" \"u\" no actions"},
      {u".", "(7) \"\" \"a\" \"u\" no actions"},
      {u"x.w.g", "(7) \"x\" \"w\" \"g\" no actions"},
      {u".9", "(7) \"\t\" \"s\" \"u\" no actions"},
      {u"x.9", "(7) \"\t\" \"s\" \"u\" no actions"},
      {u".13", "(7) \"\r\" \"s\" \"u\" no actions"},
      {u"x.300", "(7) \"\" \"s\" \"u\" no actions"},
      {u"x.64.5", "(7) \"@\" \"s\" \"5\" no actions"},
      {u"x.65.5", "(7) \"A\" \"s\" \"5\" no actions"},
      {u"x. 9", "(7) \"x\" \"s\" \"u\"\n  : \"9\" \"&\" \"\" \"\" 0 0 p p"},
      {u"x.\"65.5\"", "(7) \"B\" \"s\" \"u\" no actions"},
      {u"\"a b\".w", "(7) \"a b\" \"w\" \"u\" no actions"},
      {u"\"$v\".w", "(7) \"\\$v \" \"w\" \"u\" /V no actions"},
      {u"..l", "(7) \"\" \"a\" \"l\" no actions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.pattern));
    Engine e;
    e.compile(u"n\r\n  " + Text(c.pattern) + u"\r\n");
    ASSERT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
    ASSERT_EQ(e.st.schema.tables().event_count, 3);
    EXPECT_EQ(to_utf8(statement_dump(e.st, 3)), c.statement);
  }
}

// Schemas and the statements they add after the bootstrap schema.
TEST(Compiler, SchemaTextForms) {
  // Layout rules shown by the cases: a nest line may carry its first statement after a blank. A
  // lone action character continues onto the next indented line, but is dropped before an
  // unindented one. A comment character starts a comment only at the start of a cluster. "-a"
  // names placeholder state 1, and state operations may name states declared further down.
  struct Case {
    const char* name;
    const char16_t* schema;
    std::vector<std::string> statements;
    bool text_terminated;
  } cases[] = {
      {"a nest line with its first statement", u"a b", {"(7) \"b\" \"s\" \"u\" no actions"}, true},
      {"statement line with blanks around the elements",
       u"n\n  x.w.g  :y",
       {"(7) \"x\" \"w\" \"g\"\n  : \"y\" \"&\" \"\" \"\" 0 0 p p"},
       true},
      {"a lone action character continues on the next indented line",
       u"n\n  x :a :\n     :b\n  y",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p\n  : \"b\" \"&\" \"\" \"\" 0 0 p p",
        "(7) \"y\" \"s\" \"u\" no actions"},
       true},
      {"continuation skips empty and comment lines",
       u"n\n  x :\r\n\r\n  ' note\r\n\t:b\r\n",
       {"(7) \"x\" \"s\" \"u\"\n  : \"b\" \"&\" \"\" \"\" 0 0 p p"},
       true},
      {"a lone action character before an unindented line ends the statement",
       u"n\n  x :a :\nm\n  y",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p", "(8) \"y\" \"s\" \"u\" no actions"},
       true},
      {"a lone action character at the end of the text",
       u"n\n  x :",
       {"(7) \"x\" \"s\" \"u\"\n  : \"\" \"n\" \"\" \"\" 0 0 p p"},
       true},
      {"comment on the last line without a line end",
       u"n\n  x\r\n' last +y :z",
       {"(7) \"x\" \"s\" \"u\" no actions"},
       true},
      {"comment after the elements",
       u"n\n  x :a 'c :b\n  y",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p", "(7) \"y\" \"s\" \"u\" no actions"},
       true},
      {"a comment character inside a cluster is text",
       u"n\n  x :a'b",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a'b\" \"&\" \"\" \"\" 0 0 p p"},
       true},
      {"comment lines and blank lines before the first nest line",
       u"' head\r\n\r\n   \r\n  n x",
       {"(7) \"x\" \"s\" \"u\" no actions"},
       true},
      {"a nest line naming a state twice", u"n,n\n  x", {"(7,7) \"x\" \"s\" \"u\" no actions"}, true},
      {"-a names the placeholder state", u"-a,n\n  x", {"(1,7) \"x\" \"s\" \"u\" no actions"}, true},
      {"reserved states are found, not registered", u"-r,-schema\n  x", {"(3,4) \"x\" \"s\" \"u\" no actions"}, true},
      {"state operations may name states declared further down",
       u"n\n  x >m\nm\n  y <",
       {"(7) \"x\" \"s\" \"u\"\n  = \"m\" \"\" \"\" \"\" 8 1 p p",
        "(8) \"y\" \"s\" \"u\"\n  = \"-\" \"\" \"\" \"\" 1 -1 p p"},
       true},
      {"ten states in a nest",
       u"a,b,c,d,e,f,g,h,i,j x",
       {"(7,8,9,10,11,12,13,14,15,16) \"x\" \"s\" \"u\" no actions"},
       true},
      {"empty text", u"", {}, true},
      {"only comments", u"' one\r\n' two", {}, true},
      {"a tab in the first column indents a statement", u"n\n\tx", {"(7) \"x\" \"s\" \"u\" no actions"}, true},
      {"CR LF line ends",
       u"n\r\n  x :a\r\n  y\r\n",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p", "(7) \"y\" \"s\" \"u\" no actions"},
       true},
      {"quoted element followed directly by the next",
       u"n\n  x \"a\"\"b\":c\"d\"+e",
       {"(7) \"x\" \"s\" \"u\"\n  : \"a\"b\" \"&\" \"\" \"\" 0 0 P p\n  : \"c\"d\"+e\" \"&\" \"\" \"\" 0 0 p p"},
       true},
  };
  // EXPECT rather than ASSERT, so every case reports its mismatches in one run. Every listed case
  // expects text_terminated, because none of the texts has an end-of-schema mark.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.compile(c.schema);
    EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
    EXPECT_EQ(statements_from(e.st, 3), c.statements);
    EXPECT_EQ(e.st.host.control.text_terminated.load(), c.text_terminated);
  }
}

// An unknown target state does not stop the run. Its record is replaced by "-n" with state index
// 6, and a warning naming the statement number, the element's place in the queue and the state is
// written to the console.
TEST(Compiler, UnknownStateBecomesMinusNWithAWarning) {
  Engine e;
  e.compile(u"n\n  x.w :a =ghost");
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"w\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p"
                                      "\n  = \"-n\" \"\" \"\" \"\" 6 0 p p"}));
  EXPECT_EQ(e.console->text,
            u"WARNING: in EVENT #3 x.w\r\n"
            u"Queue 2(th) element\r\nghost\r\n,which is state, does not have own explicit events ... \r\n"
            u"Replacing it with non-specified event -n\r\n\r\n");
  EXPECT_FALSE(e.st.host.control.projects_stopped);
}

// The second compile appends to the tables: "b" becomes state 8 because 7 is already "a", and "a"
// is found by name across the two compiles.
TEST(Compiler, SecondSchemaAppends) {
  Engine e;
  e.compile(u"a\n  x");
  e.compile(u"b,a\n  y >a");
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"s\" \"u\" no actions",
                                      "(8,7) \"y\" \"s\" \"u\"\n  = \"a\" \"\" \"\" \"\" 7 1 p p"}));
}

// Both texts are searched with find, so a report may contain further lines around them.
struct ErrorCase {
  const char* name;
  const char16_t* schema;
  Text description;  // the whole description line(s) of the report
  Text detail;       // the step text
};

// Pattern errors report Position=2 in the step text. Action errors add the parsed nest, the
// pattern with its default type filled in (x.s) and the position of the blank before the failing
// element. In "n\n  x >2x,a", the characters n, newline, two blanks and x take positions 1 to 5,
// so 6 is the blank before >2x,a.
TEST(Compiler, ErrorsStopTheRunWithAReport) {
  const ErrorCase cases[] = {
      {"eleven states in a nest", u"a,b,c,d,e,f,g,h,i,j,k x",
       u"2064 error in schema: states' nest is greater than 10\r\n", u"Parsing nest. Position=1"},
      {"eleven states after comment lines", u"' c\r\n\r\na,b,c,d,e,f,g,h,i,j,k x",
       u"2064 error in schema: states' nest is greater than 10\r\n", u"Parsing nest. Position=1"},
      {"pattern of four parts", u"n\n  a.b.c.d :x", u"2064 Event pattern cannot have more than 3 parts.\r\n",
       u"Parsing Event-Pattern. Position=2"},
      {"bad digit escape in a pattern", u"n\n  \"\\999\"",
       u"5 Invalid procedure call or argument\r\nwhen parsing Cluster.\r\n", u"Parsing Event-Pattern. Position=2"},
      {"pattern number too large", u"n\n  x.40000", u"6 Overflow\r\n", u"Parsing Event-Pattern. Position=2"},
      {"bad digit escape in an action", u"n,m\n  x.w :a \"\\0z9\"",
       u"13 Type mismatch\r\nwhen parsing Cluster.\r\nPARSED NEST: n,m,\r\nE v e n t -pattern:x.w\r\n"
       u"A p p r o x i m a t e positon in Schema: 13\r\n",
       u"Parsing actions from position 13"},
      {"shift count that is not a number", u"n\n  x >2x,a",
       u"13 Type mismatch\r\nPARSED NEST: n,\r\nE v e n t -pattern:x.s\r\n"
       u"A p p r o x i m a t e positon in Schema: 6\r\n",
       u"Parsing actions from position 6"},
      {"event number too large", u"n\n  x +.99999",
       u"6 Overflow\r\nPARSED NEST: n,\r\nE v e n t -pattern:x.s\r\n"
       u"A p p r o x i m a t e positon in Schema: 6\r\n",
       u"Parsing actions from position 6"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.compile(c.schema);
    // An error sets both the stop flag and text_terminated, so neither the compile nor its caller
    // reads further.
    EXPECT_TRUE(e.st.host.control.projects_stopped);
    EXPECT_TRUE(e.st.host.control.text_terminated);
    const Text& out = e.console->text;
    EXPECT_NE(out.find(u"E x c e p t i o n :   " + c.description), Text::npos) << to_utf8(out);
    EXPECT_NE(out.find(u"\"proc_Schema is: \r\n" + c.detail + u"\r\n"), Text::npos) << to_utf8(out);
  }
}

// The statements already parsed, and the failing one, stay in the tables. Record 4, the >n record
// that follows the four bootstrap entries, still has state index 0 because the states are not
// indexed after an error. The nest keeps "-schema", so depth stays 2.
TEST(Compiler, ErrorLeavesRecordsButSkipsIndexing) {
  Engine e;
  e.compile(u"n\n  x >n :a\n  a.b.c.d");
  ASSERT_EQ(e.st.schema.tables().event_count, 4);
  EXPECT_EQ(e.st.schema.tables().actions[4].part1, u"n");
  EXPECT_EQ(e.st.schema.tables().actions[4].state_index, 0);
  EXPECT_EQ(e.st.schema.tables().events[4].pattern_type, u"s");
  EXPECT_EQ(e.st.conv.nest.depth, 2);  // the bootstrap state is not left after an error
}

// Two bootstrap statements plus 997 user ones give 999 and compile. With 998, event_count reaches
// 1000, and the compile is refused with the array-limit message and a stop.
TEST(Compiler, TooManyStatementsAreRefused) {
  for (int user_statements : {997, 998}) {
    SCOPED_TRACE(user_statements);
    Text schema = u"n\r\n";
    for (int i = 0; i < user_statements; ++i) schema += u"  t" + num(i) + u" :a\r\n";
    Engine e;
    e.compile(schema);
    const bool refused = user_statements == 998;
    EXPECT_EQ(e.st.host.control.projects_stopped.load(), refused);
    EXPECT_EQ(e.console->text.find(u"attempted to go out of event array limit 1000") != Text::npos, refused);
    EXPECT_EQ(e.st.schema.tables().event_count, refused ? 1000 : 999);
  }
}

// 101 nest lines of ten new names ask for 1010 states on top of the six that exist. state_count
// stops at kMaxStates, and the overflow is reported while the nest is parsed.
TEST(Compiler, TooManyStatesStopTheRun) {
  Text schema;
  for (int line = 0; line < 101; ++line) {
    for (int k = 0; k < 10; ++k) schema += (k ? u"," : u"") + (u"s" + num(line * 10 + k));
    schema += u" x\r\n";
  }
  Engine e;
  e.compile(schema);
  EXPECT_TRUE(e.st.host.control.projects_stopped);
  EXPECT_EQ(e.st.schema.tables().state_count, kMaxStates);
  EXPECT_NE(e.console->text.find(u"E x c e p t i o n :   9 Subscript out of range\r\n"), Text::npos)
      << to_utf8(e.console->text.substr(0, 300));
  EXPECT_NE(e.console->text.find(u"\"proc_Schema is: \r\nParsing nest. Position="), Text::npos);
}

// proc_Schema is called directly because compile would clear text_terminated. With the run already
// stopped, nothing is added and the position stays at 1.
TEST(Compiler, StopEndsCompilationBetweenElements) {
  Engine e;
  e.st.host.control.projects_stopped = true;
  e.st.host.control.text_terminated = true;
  e.st.conv.current_text = u"n\n  x :a";
  e.st.conv.position = 1;
  proc_Schema(e.st);
  EXPECT_EQ(e.st.schema.tables().event_count, 2);
  EXPECT_EQ(e.st.conv.position, 1);
}

// Restores the thread's yield hook when a test ends.
struct YieldHook {
  explicit YieldHook(std::function<void()> hook) { set_yield_hook(std::move(hook)); }
  ~YieldHook() { set_yield_hook(nullptr); }
};

// While suspend is set, each step gate calls the hook. The hook grants one step at a time until
// actions holds six entries, the four bootstrap ones plus :a and :b, and then stops the run.
// Positions: n is 1, newline 2, blanks 3 and 4, x 5, :a spans 7 and 8, :b spans 10 and 11, so 12
// is the blank before :c. A stop prints no exception report.
TEST(Compiler, StopDuringASuspendedRunEndsBetweenElements) {
  Engine e;
  EngineState& st = e.st;
  int gates = 0;
  // While suspended every step gate asks the host; this host allows steps
  // until the statement holds two records, then stops the run.
  YieldHook hook([&] {
    ++gates;
    if (st.schema.tables().actions.size() >= 6) {
      st.host.control.projects_stopped = true;
      st.host.control.text_terminated = true;
    } else {
      st.host.control.step_allowed = true;
    }
  });
  st.host.control.suspend = true;
  e.compile(u"n\n  x :a :b :c :d");
  st.host.control.suspend = false;
  EXPECT_GE(gates, 3);
  EXPECT_EQ(statements_from(st, 3), (std::vector<std::string>{"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p"
                                                              "\n  : \"b\" \"&\" \"\" \"\" 0 0 p p"}));
  EXPECT_EQ(st.conv.position, 12);  // on the blank before :c
  EXPECT_EQ(e.console->text.find(u"E x c e p t i o n"), Text::npos);
}

// Once "#" is the comment character, "'" is plain text, so 'a becomes a ':' record. "#" starts a
// comment both after elements and at the start of a line.
TEST(Compiler, CommentCharacterCanBeChanged) {
  Engine e;
  SetAlphabetEntry(e.st, u"SALPH_Comment", u"#");
  e.compile(u"n\n  x 'a # :b\n# whole line\n  y");
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"s\" \"u\"\n  : \"'a\" \"&\" \"\" \"\" 0 0 p p",
                                      "(7) \"y\" \"s\" \"u\" no actions"}));
}

// A leading line made of | and a command changes the alphabet while the schema is being compiled,
// and takes effect for the lines after it. A bare | line instead ends the schema, as the end-mark
// tests show.
TEST(Compiler, CommentCharacterChangedByACommandInTheSchema) {
  Engine e;
  e.compile(u"|SALPH_Comment.#\nn\n  x 'a # :b\n# whole line\n  y");
  EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"s\" \"u\"\n  : \"'a\" \"&\" \"\" \"\" 0 0 p p",
                                      "(7) \"y\" \"s\" \"u\" no actions"}));
}

// A two-character immediate mark and an empty action character are never matched. As a result, "|"
// and ":a" become plain text records with an empty op, which the dump prints as a leading blank.
TEST(Compiler, AlphabetCharactersOfOtherLengthsNeverMatch) {
  Engine e;
  SetAlphabetEntry(e.st, u"SALPH_Immidiate", u"||");
  SetAlphabetEntry(e.st, u"SALPH_Action", u"");
  e.compile(u"n\n  x | :a");
  EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"s\" \"u\"\n   \"|\" \"&\" \"\" \"\" 0 0 p p"
                                      "\n   \":a\" \"&\" \"\" \"\" 0 0 p p"}));
}

TEST(Compiler, EndOfSchemaMarkBeforeTheFirstNestLine) {
  Engine e;
  e.compile(u"' comment\r\n\r\n| \r\nrest of the text");
  EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
  EXPECT_FALSE(e.st.host.control.text_terminated);
  EXPECT_EQ(e.st.schema.tables().event_count, 2);
  EXPECT_EQ(e.st.conv.position, 15);  // just after the mark
}

// The mark at position 10 ends the schema, leaving position 11 and "x x" unread. Because the
// compile ended normally, "-schema" is left and depth falls to 1.
TEST(Compiler, EndOfSchemaMarkAfterStatements) {
  Engine e;
  e.compile(u"n\n  x :a\n|\nx x");
  EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
  EXPECT_FALSE(e.st.host.control.text_terminated);
  EXPECT_EQ(statements_from(e.st, 3),
            (std::vector<std::string>{"(7) \"x\" \"s\" \"u\"\n  : \"a\" \"&\" \"\" \"\" 0 0 p p"}));
  EXPECT_EQ(e.st.conv.position, 11);
  EXPECT_EQ(e.st.conv.nest.depth, 1);
}

// Each program line becomes a ':' record with part2 "p", the name in part3 and the value in part4,
// with qual4 P when the value was quoted. Comment lines inside the block are skipped. Actions
// after end_program continue the same statement, so all the records stay in text order.
TEST(Compiler, ProgramBlockRecordsJoinTheStatementInTextOrder) {
  Engine e;
  e.compile(u"n\r\n  x :a |program\r\n    s1.1\r\n    ' note\r\n    s2.\"v\"\r\n    s3\r\n  end_program :b\r\n  y");
  EXPECT_FALSE(e.st.host.control.projects_stopped) << to_utf8(e.console->text);
  EXPECT_EQ(statements_from(e.st, 3), (std::vector<std::string>{"(7) \"x\" \"s\" \"u\""
                                                                "\n  : \"a\" \"&\" \"\" \"\" 0 0 p p"
                                                                "\n  : \"\" \"p\" \"s1\" \"1\" 0 0 p p"
                                                                "\n  : \"\" \"p\" \"s2\" \"v\" 0 0 p P"
                                                                "\n  : \"\" \"p\" \"s3\" \"\" 0 0 p p"
                                                                "\n  : \"b\" \"&\" \"\" \"\" 0 0 p p",
                                                                "(7) \"y\" \"s\" \"u\" no actions"}));
}

// A program block that reaches the end of the text without end_program is a schema error and stops
// the run.
TEST(Compiler, ProgramBlockWithoutItsEndStopsTheRun) {
  Engine e;
  e.compile(u"n\r\n  x :a |program\r\n    s1.1\r\n");
  EXPECT_TRUE(e.st.host.control.projects_stopped);
  EXPECT_NE(e.console->text.find(u"E x c e p t i o n :   2064 Unexpectable action-program end.\r\n"
                                 u"PARSED NEST: n,\r\n"),
            Text::npos)
      << to_utf8(e.console->text);
}

// Random and truncated schema texts: every one ends in a compiled schema or a
// reported error, and the tables stay consistent.
TEST(Compiler, RandomAndTruncatedTextsNeverBreakTheCompiler) {
  // The pieces hold syntax characters, line ends, numbers and escapes, but no "|", so no generated
  // text can hold an end-of-schema mark or a command line.
  const Text pieces[] = {u"a",  u"b",  u"n",  u".",  u",",   u":",   u"+",   u"*",  u"=",     u">",    u"<",
                         u"\"", u"\\", u"$",  u"'",  u" ",   u" ",   u"\t",  u"\r", u"\n",    u"\r\n", u"0",
                         u"9",  u"13", u"..", u"-a", u"\\0", u"\\U", u"x.w", u"  ", u"99999", u"1e9"};
  // Each sample is also compiled cut at every length, to reach every truncation point of valid
  // schemas.
  const Text samples[] = {
      u"main,body\r\n  ;.s.g :;\r\n  x.w \"X\" >inner\r\ninner\r\n  end.w <\r\n",
      u"n,a,b\n  t +x.w.g *.13 . .. :..name :...t =2,a,b >3 <a \"q$v\\065\".w\n  u :\n    :y 'c\n",
  };
  // A fixed seed makes every generated text repeat between runs, so a failure traced by
  // SCOPED_TRACE can be reproduced.
  std::mt19937 rng(12345);
  int compiled = 0, reported = 0;
  // Invariants checked after every compile: counts stay within their limits, first_action and
  // last_action are both zero or both nonzero, ranges stay inside actions, and nests respect
  // kMaxNestLength. A stopped run must have printed an exception report. A run that did not stop
  // must have consumed its whole text, since no mark can occur.
  auto check = [&](const Text& schema) {
    Engine e;
    e.compile(schema);
    const auto& t = e.st.schema.tables();
    ASSERT_LE(t.event_count, 1000);
    ASSERT_LE(t.state_count, kMaxStates);
    for (int32_t i = 1; i <= t.event_count; ++i) {
      const EventStatement& s = t.events[i];
      ASSERT_EQ(s.first_action == 0, s.last_action == 0);
      ASSERT_LE(s.last_action, static_cast<int32_t>(t.actions.size()) - 1);
      ASSERT_LE(s.nest_length, kMaxNestLength);
    }
    if (e.st.host.control.projects_stopped) {
      ++reported;
      ASSERT_NE(e.console->text.find(u"E x c e p t i o n :   "), Text::npos);
    } else {
      ++compiled;
      ASSERT_TRUE(e.st.host.control.text_terminated);
    }
  };
  // 2500 texts of 0 to 39 pieces each.
  for (int round = 0; round < 2500; ++round) {
    Text schema;
    const int length = static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) schema += pieces[rng() % std::size(pieces)];
    SCOPED_TRACE(to_utf8(schema));
    check(schema);
  }
  for (const Text& sample : samples) {
    for (size_t cut = 0; cut <= sample.size(); ++cut) {
      SCOPED_TRACE(to_utf8(sample.substr(0, cut)));
      check(sample.substr(0, cut));
    }
  }
  // The lower bounds confirm that the generator reaches both the compiled path and the error path
  // often enough for the invariants to mean something.
  EXPECT_GT(compiled, 100);
  EXPECT_GT(reported, 10);
}

}  // namespace
}  // namespace morvane
