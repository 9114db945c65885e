// Benchmarks of the program side: variable lookup, string-operand evaluation
// and program statements, on a store holding a thousand user variables.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/model/engine_state.h"
#include "engine/program/operands.h"
#include "engine/program/program.h"
#include "engine/program/variables.h"

namespace morvane {
namespace {

// An engine state with the predefined variables and `users` user variables v0, v1, ...
void prepare(EngineState& st, int users) {
  // Each call builds the variable store from scratch, then adds the users v0..v(users-1), each
  // holding its own index as text, so v777 holds "777".
  InitVariables(st);
  st.conv.nest.depth = 1;
  st.conv.token.token = u"token text";
  for (int i = 0; i < users; ++i) SetVariable(st, u"v" + num(i), num(i));
  // i and x are set after the numbered variables; i = 500 falls within v0..v999, and both names
  // appear in several operands and statements below.
  SetVariable(st, u"i", u"500");
  SetVariable(st, u"x", u"5");
}

void BM_GetVariableUser(benchmark::State& state) {
  EngineState st;
  prepare(st, 1000);
  const Text name = u"v777";
  // DoNotOptimize keeps the lookup result alive so the call is not dropped.
  for (auto _ : state) benchmark::DoNotOptimize(GetVariable(st, name));
}
BENCHMARK(BM_GetVariableUser);

void BM_GetVariablePredefined(benchmark::State& state) {
  EngineState st;
  prepare(st, 1000);
  const Text name = u"token";
  for (auto _ : state) benchmark::DoNotOptimize(GetVariable(st, name));
}
BENCHMARK(BM_GetVariablePredefined);

void BM_GetVariableWithIndex(benchmark::State& state) {
  EngineState st;
  prepare(st, 1000);
  const Text name = u"v$i";
  for (auto _ : state) benchmark::DoNotOptimize(GetVariable(st, name));
}
BENCHMARK(BM_GetVariableWithIndex);

void BM_SetVariableUser(benchmark::State& state) {
  EngineState st;
  prepare(st, 1000);
  const Text name = u"v321";
  const Text value = u"some value";
  // The same name is set on every iteration, and v321 already exists from prepare, so each call
  // replaces the value of one of the thousand variables.
  for (auto _ : state) SetVariable(st, name, value);
}
BENCHMARK(BM_SetVariableUser);

void BM_EvaluateOperand(benchmark::State& state, const char16_t* operand) {
  EngineState st;
  prepare(st, 1000);
  const Text text = operand;
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateOperand(st, text));
}
BENCHMARK_CAPTURE(BM_EvaluateOperand, plain, u"a plain text without escapes");
BENCHMARK_CAPTURE(BM_EvaluateOperand, inline, u"n=\\$x and\\s\\$token \\c\\p");
BENCHMARK_CAPTURE(BM_EvaluateOperand, replace, u"\\Rab.X,aXbab abab ab");
BENCHMARK_CAPTURE(BM_EvaluateOperand, choose, u"\\?\\$x ,5,five,other,\\sdone");
BENCHMARK_CAPTURE(BM_EvaluateOperand, substring, u"\\M2.3,abcdef");

void BM_Statement(benchmark::State& state, const char16_t* operation, const char16_t* operand, const char16_t* kind) {
  EngineState st;
  prepare(st, 1000);
  // list holds four newline-separated items; gamma, the operand of the member statement, is the
  // third.
  SetVariable(st, u"list", u"alpha\nbeta\ngamma\ndelta\n");
  const Text op = operation, o2 = operand, k = kind;
  for (auto _ : state) {
    proc_Program(st, op, o2, k);
    // mode is cleared after each statement so that every iteration starts from an empty queue
    // mode.
    st.conv.queue.mode.clear();
  }
}
BENCHMARK_CAPTURE(BM_Statement, assign, u"=y", u"x", u"p");
BENCHMARK_CAPTURE(BM_Statement, add, u"+count", u"1", u"p");
BENCHMARK_CAPTURE(BM_Statement, divide, u"/x", u"1", u"p");
BENCHMARK_CAPTURE(BM_Statement, compare, u"?x", u"5", u"P");
BENCHMARK_CAPTURE(BM_Statement, member, u"{list", u"gamma", u"P");
BENCHMARK_CAPTURE(BM_Statement, pack, u"4y", u"-123456", u"p");
BENCHMARK_CAPTURE(BM_Statement, unpack, u"#y", u"v1", u"p");
// The statements a schema runs per token: counters, copies and comparisons on plain names.
BENCHMARK_CAPTURE(BM_Statement, count, u"+words", u"1", u"p");
BENCHMARK_CAPTURE(BM_Statement, count_by_variable, u"+count", u"x", u"p");
BENCHMARK_CAPTURE(BM_Statement, subtract, u"-n", u"3", u"p");
BENCHMARK_CAPTURE(BM_Statement, less, u"<i", u"x", u"p");
BENCHMARK_CAPTURE(BM_Statement, copy_variable, u"=y", u"v777", u"p");
BENCHMARK_CAPTURE(BM_Statement, copy_token, u"=y", u"", u"p");
BENCHMARK_CAPTURE(BM_Statement, copy_text, u"=y", u"text", u"P");
BENCHMARK_CAPTURE(BM_Statement, long_names, u"+a_counter_with_a_long_name", u"v1", u"p");

// Appending to one variable statement by statement stays linear in the text
// built: a variable's value (of `variables` prepared ones), or a written text.
void BM_AppendStatements(benchmark::State& state, const char16_t* operand, const char16_t* kind, int variables) {
  const Text op = u"&acc", o2 = operand, k = kind;
  for (auto _ : state) {
    EngineState st;
    prepare(st, variables);
    // A fresh state per iteration means prepare (with 100 or 0 variables) is timed along with the
    // range(0) append statements, for example 1024 appends on the smallest run.
    for (int64_t i = 0; i < state.range(0); ++i) proc_Program(st, op, o2, k);
    // values.back() is read so the built text stays observable.
    benchmark::DoNotOptimize(st.conv.vars.values.back().size());
  }
  // The complexity fit is against the number of appends, checking that the total time grows as
  // O(N).
  state.SetComplexityN(state.range(0));
}
// Range with the default multiplier of 8 runs 1024, 8192 and 65536 appends.
BENCHMARK_CAPTURE(BM_AppendStatements, variable_value, u"v12", u"p", 100)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_AppendStatements, written_text, u"0123456789", u"P", 0)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN);

// Adding distinct items to a list and testing them stays linear in the items.
void BM_ListStatements(benchmark::State& state) {
  std::vector<Text> items;
  // Item names are built before the timing loop, each one distinct: item0, item1, and so on.
  for (int64_t i = 0; i < state.range(0); ++i) items.push_back(u"item" + num(i));
  const Text add = u"~seen", test = u"{seen", kind = u"P";
  for (auto _ : state) {
    EngineState st;
    prepare(st, 0);
    for (const Text& item : items) {
      // Testing before adding makes every test look for an item not yet in the list.
      proc_Program(st, test, item, kind);
      proc_Program(st, add, item, kind);
    }
    benchmark::DoNotOptimize(st.conv.queue.mode);
  }
  state.SetComplexityN(state.range(0));
}
// Runs 1024, 8192 and the end value 32768 items.
BENCHMARK(BM_ListStatements)->Range(1 << 10, 1 << 15)->Complexity(benchmark::oN);

}  // namespace
}  // namespace morvane
