/*
 * Tests of the schema tables; each test starts from a fresh EngineState passed through
 * InitSchemaTables. A Console stub captures what the engine writes, so warnings and traces can be
 * compared as text. cluster_of builds the clusters that AppendActionRecord reads from index 1. A
 * seeded random test checks the name index against a plain search in slot order, including slots
 * written around RegisterState.
 */
#include "engine/model/schema_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"

namespace morvane {
namespace {

// Collects the argument of every "writes" call; any other method returns false.
struct Console : Dispatch {
  Text text;
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    text += argument;
    return true;
  }
};

// Desktop mode with this console makes writeln and the traces land in the returned object's text.
std::shared_ptr<Console> bind_console(EngineState& st) {
  auto console = std::make_shared<Console>();
  st.host.output.desktop_mode = true;
  st.host.output.console = console;
  return console;
}

// Parts go into slots 1 onward, each new slot getting the kind "p". After that, the given kinds
// overwrite from slot 1, so kinds should not outnumber parts.
Cluster cluster_of(std::initializer_list<Text> parts, std::initializer_list<Text> kinds = {}) {
  Cluster c;
  int32_t k = 0;
  for (const Text& p : parts) {
    ++k;
    // One slot is added whenever k reaches the size, which keeps parts[k] in range only if the
    // cluster already holds slot 0.
    if (k >= static_cast<int32_t>(c.parts.size())) {
      c.parts.emplace_back();
      c.kinds.emplace_back(u"p");
    }
    c.parts[k] = p;
  }
  k = 0;
  for (const Text& q : kinds) c.kinds[++k] = q;
  c.count = static_cast<int32_t>(parts.size());
  return c;
}

TEST(SchemaTables, InitInstallsReservedStatesAndBuiltInRecords) {
  EngineState st;
  InitSchemaTables(st);
  const auto& t = st.schema.tables();
  // Six reserved states: the reserved names fill slots 1 to 6.
  ASSERT_EQ(t.state_count, 6);
  const Text names[] = {u"-", u"*", u"-r", u"-schema", u"-s", u"-n"};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(t.state_names[i], names[i - 1]);
    EXPECT_EQ(FindState(st, names[i - 1]), i);
  }
  EXPECT_EQ(t.event_count, 0);
  // Three records: the placeholder at 0 plus the two built-ins.
  ASSERT_EQ(t.actions.size(), 3u);
  const Text types[] = {u"bot", u"bop"};
  for (int i = 1; i <= 2; ++i) {
    const ActionRecord& r = t.actions[i];
    EXPECT_EQ(r.op, u"+");
    EXPECT_EQ(r.part1, u"");
    EXPECT_EQ(r.part2, types[i - 1]);
    EXPECT_EQ(r.part3, u"");
    EXPECT_EQ(r.part4, u"");
    EXPECT_EQ(r.qual1, u"p");
    EXPECT_EQ(r.qual4, u"p");
    EXPECT_EQ(r.state_index, 0);
    EXPECT_EQ(r.state_shift, 0);
  }
}

TEST(SchemaTables, InitEmptiesEarlierTables) {
  EngineState st;
  InitSchemaTables(st);
  RegisterState(st, u"x");
  NewEventStatement(st);
  // Filling every table first shows that the second Init drops the state, the statement and the
  // record.
  AppendActionRecord(st, u":", cluster_of({u"a", u"&"}), 2, 0);
  InitSchemaTables(st);
  EXPECT_EQ(st.schema.tables().state_count, 6);
  EXPECT_EQ(FindState(st, u"x"), 0);
  EXPECT_EQ(st.schema.tables().event_count, 0);
  EXPECT_EQ(st.schema.tables().actions.size(), 3u);
}

// Names match exactly: case, trailing spaces and the empty name all make distinct states.
TEST(SchemaTables, StateNamesAreExactAndRegisteredOnce) {
  EngineState st;
  InitSchemaTables(st);
  EXPECT_EQ(FindState(st, u"main"), 0);
  EXPECT_EQ(RegisterState(st, u"main"), 7);
  EXPECT_EQ(RegisterState(st, u"main"), 7);
  EXPECT_EQ(RegisterState(st, u"Main"), 8);
  EXPECT_EQ(RegisterState(st, u"main "), 9);
  // The empty name is registered like any other, in slot 10.
  EXPECT_EQ(RegisterState(st, u""), 10);
  EXPECT_EQ(FindState(st, u"main"), 7);
  EXPECT_EQ(FindState(st, u""), 10);
  EXPECT_EQ(st.schema.tables().state_count, 10);
}

TEST(SchemaTables, The1013thStateIsAnArrayBoundError) {
  EngineState st;
  InitSchemaTables(st);
  // Slots 7 to 1012 fill the table up to kMaxStates.
  for (int i = 7; i <= 1012; ++i) ASSERT_EQ(RegisterState(st, u"s" + num(i)), i);
  // The lookup runs before the limit check, so known names resolve even on a full table.
  EXPECT_EQ(RegisterState(st, u"s1012"), 1012);  // known names still resolve
  try {
    RegisterState(st, u"one too many");
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kErrSubscript);
    EXPECT_EQ(e.description(), u"Subscript out of range");
  }
  // The failed registration counted nothing and indexed nothing.
  EXPECT_EQ(st.schema.tables().state_count, 1012);
  EXPECT_EQ(FindState(st, u"one too many"), 0);
}

// The plain search the index stands for: first exact match in slot order.
int32_t reference_find(const SchemaTables& t, const Text& name) {
  for (int32_t i = 1; i <= t.state_count; ++i)
    if (t.state_names[i] == name) return i;
  return 0;
}

// Each of 20 rounds mixes registrations, direct slot writes and lookups, with about half of the
// steps being lookups.
TEST(SchemaTables, FindStateAgreesWithTheLinearSearch) {
  // A fixed seed makes every failure repeat.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    EngineState st;
    InitSchemaTables(st);
    for (int step = 0; step < 300; ++step) {
      Text name = u"n" + num(rng() % 60);
      switch (rng() % 4) {
        case 0:
          if (st.schema.tables().state_count < kMaxStates) RegisterState(st, name);
          break;
        // This bypasses the index, so FindState must notice the gap and sync. A repeated name must
        // still resolve to its first slot.
        case 1:  // a slot written directly, possibly a duplicate name
          if (st.schema.tables().state_count < kMaxStates) {
            ++st.schema.edit_tables().state_count;
            st.schema.edit_tables().state_names.resize(st.schema.tables().state_count + 1);
            st.schema.edit_tables().state_names[st.schema.tables().state_count] = name;
          }
          break;
        default: ASSERT_EQ(FindState(st, name), reference_find(st.schema.tables(), name)) << to_utf8(name);
      }
    }
  }
}

TEST(SchemaTables, The1000thStatementIsRefused) {
  EngineState st;
  InitSchemaTables(st);
  for (int i = 1; i <= 999; ++i) NewEventStatement(st);
  EXPECT_EQ(st.schema.tables().event_count, 999);
  try {
    NewEventStatement(st);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kEngineError);
    EXPECT_EQ(e.description(), u"attempted to go out of event array limit 1000");
  }
  // The refused statement is still counted and has a slot.
  EXPECT_EQ(st.schema.tables().event_count, 1000);
  EXPECT_GE(st.schema.tables().events.size(), 1001u);
}

TEST(SchemaTables, AppendActionRecordKeepsAtMostFourParts) {
  struct Case {
    const char* name;
    Cluster cluster;
    int32_t count;
    Text part2, part3, part4, qual4;
  } cases[] = {
      {"one part", cluster_of({u"a", u"b", u"c", u"d"}, {u"V", u"P", u"P", u"V"}), 1, u"", u"", u"", u"p"},
      {"two parts", cluster_of({u"a", u"b", u"c", u"d"}, {u"V", u"P", u"P", u"V"}), 2, u"b", u"", u"", u"p"},
      {"three parts", cluster_of({u"a", u"b", u"c", u"d"}, {u"V", u"P", u"P", u"V"}), 3, u"b", u"c", u"", u"p"},
      {"four parts", cluster_of({u"a", u"b", u"c", u"d"}, {u"V", u"P", u"P", u"V"}), 4, u"b", u"c", u"d", u"V"},
      {"five parts", cluster_of({u"a", u"b", u"c", u"d", u"e"}, {u"V", u"P", u"P", u"P", u"V"}), 5, u"b", u"c", u"d",
       u"P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState st;
    InitSchemaTables(st);
    NewEventStatement(st);
    // The shift is stored as given, and state_index starts at 0 until IndexStates runs.
    AppendActionRecord(st, u":", c.cluster, c.count, -2);
    // Placeholder, two built-ins, then the new record at 3.
    ASSERT_EQ(st.schema.tables().actions.size(), 4u);
    const ActionRecord& r = st.schema.tables().actions[3];
    EXPECT_EQ(r.op, u":");
    EXPECT_EQ(r.part1, u"a");
    EXPECT_EQ(r.qual1, u"V");
    EXPECT_EQ(r.part2, c.part2);
    EXPECT_EQ(r.part3, c.part3);
    EXPECT_EQ(r.part4, c.part4);
    EXPECT_EQ(r.qual4, c.qual4);
    EXPECT_EQ(r.state_shift, -2);
    EXPECT_EQ(r.state_index, 0);
  }
}

TEST(SchemaTables, AppendActionRecordExtendsTheCurrentStatement) {
  EngineState st;
  InitSchemaTables(st);
  NewEventStatement(st);
  // Records go to the last opened statement only, here statement 2.
  NewEventStatement(st);
  EXPECT_EQ(st.schema.tables().events[2].first_action, 0);
  AppendActionRecord(st, u"+", cluster_of({u"x", u"s"}), 2, 0);
  AppendActionRecord(st, u"=", cluster_of({u"a"}), 1, 1);
  EXPECT_EQ(st.schema.tables().events[1].first_action, 0);
  EXPECT_EQ(st.schema.tables().events[1].last_action, 0);
  // Numbers 3 and 4, because records 1 and 2 are the built-ins.
  EXPECT_EQ(st.schema.tables().events[2].first_action, 3);
  EXPECT_EQ(st.schema.tables().events[2].last_action, 4);
}

TEST(SchemaTables, AppendActionRecordTracesWithDebugOn) {
  EngineState st;
  auto console = bind_console(st);
  InitSchemaTables(st);
  NewEventStatement(st);
  AppendActionRecord(st, u":", cluster_of({u"x", u"&"}), 2, 0);
  // With debug off, appending writes nothing.
  EXPECT_EQ(console->text, u"");
  st.host.control.debug = true;
  AppendActionRecord(st, u":", cluster_of({u"y", u"&"}), 2, 0);
  EXPECT_NE(console->text.find(u":   y.&.."), Text::npos) << to_utf8(console->text);
}

TEST(SchemaTables, IndexingResolvesStatesAndWarnsAboutUnknownOnes) {
  EngineState st;
  auto console = bind_console(st);
  InitSchemaTables(st);
  RegisterState(st, u"inner");
  NewEventStatement(st);
  st.schema.edit_tables().events[1].pattern_text = u"x";
  st.schema.edit_tables().events[1].pattern_type = u"w";
  AppendActionRecord(st, u":", cluster_of({u"x", u"&"}), 2, 0);
  AppendActionRecord(st, u"=", cluster_of({u"inner"}), 1, 1);
  AppendActionRecord(st, u"A", cluster_of({u"-"}), 1, 1);
  AppendActionRecord(st, u"=", cluster_of({u"nowhere"}), 1, 1);
  NewEventStatement(st);  // no actions
  IndexStates(st);
  const auto& a = st.schema.tables().actions;
  // A ":" record carries no state, so its index stays 0.
  EXPECT_EQ(a[3].state_index, 0);
  EXPECT_EQ(a[4].state_index, 7);
  // "-" under op "A" resolves to slot 1, so "A" is one of the two state ops here, as is "=".
  EXPECT_EQ(a[5].state_index, 1);
  // "nowhere" is unknown: it becomes "-n" in slot 6. It is element 4 of the statement starting at
  // record 3.
  EXPECT_EQ(a[6].state_index, 6);
  EXPECT_EQ(a[6].part1, u"-n");
  // The message's closing CRLF plus writeln's own line end give the final blank line. The empty
  // second statement adds nothing.
  EXPECT_EQ(console->text,
            u"WARNING: in EVENT #1 x.w\r\n"
            u"Queue 4(th) element\r\nnowhere\r\n,which is state, does not have own explicit events ... \r\n"
            u"Replacing it with non-specified event -n\r\n\r\n");
}

TEST(SchemaTables, IndexingStopsAfterTheStatementWhenTheRunIsStopped) {
  EngineState st;
  InitSchemaTables(st);
  for (int i = 0; i < 2; ++i) {
    NewEventStatement(st);
    AppendActionRecord(st, u"=", cluster_of({u"-"}), 1, 0);
  }
  // Set before indexing, so the loop ends right after statement 1.
  st.host.control.projects_stopped = true;
  IndexStates(st);
  EXPECT_EQ(st.schema.tables().actions[3].state_index, 1);
  // Statement 2 was never indexed.
  EXPECT_EQ(st.schema.tables().actions[4].state_index, 0);
}

}  // namespace
}  // namespace morvane
