// Benchmarks of the queue processor, the convert-time actions and the dialog
// with a text: records run from a filled queue, the result built by many
// small appends, and whole texts converted by a compiled schema.
#include <benchmark/benchmark.h>

#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "engine/runtime/actions.h"
#include "engine/runtime/dialog.h"
#include "engine/runtime/queue_processor.h"
#include "engine/compiler/compiler.h"

namespace morvane {
namespace {

ActionRecord emit(const Text& text) {
  ActionRecord r;
  r.op = u":";
  r.part1 = text;
  r.qual1 = u"P";
  r.part2 = u"&";
  return r;
}

ActionRecord move(int32_t shift) {
  ActionRecord r;
  r.op = u"=";
  r.part1 = u"-";
  r.state_index = kStateAny;
  r.state_shift = shift;
  return r;
}

void fill(EngineState& st, const std::vector<ActionRecord>& pattern, int32_t count) {
  auto& q = st.conv.queue;
  if (q.slots.size() < static_cast<size_t>(count) + 1) q.slots.resize(static_cast<size_t>(count) + 1);
  for (int32_t k = 1; k <= count; ++k) q.slots[k] = pattern[static_cast<size_t>(k) % pattern.size()];
  q.count = count;
}

// Emit and nest records popped from a full queue.
void BM_QueueRecords(benchmark::State& state) {
  EngineState st;
  st.schema.edit_options().output_text_to_console = false;
  const std::vector<ActionRecord> pattern = {emit(u"word"), move(1), emit(u"\r\n"), move(-1)};
  const int32_t n = kMaxQueue;
  for (auto _ : state) {
    state.PauseTiming();
    fill(st, pattern, n);
    st.conv.result.clear();
    state.ResumeTiming();
    proc_Queue(st);
    benchmark::DoNotOptimize(st.conv.result.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_QueueRecords);

// Appending to the result stays linear however long it grows.
void BM_AppendResult(benchmark::State& state) {
  EngineState st;
  st.schema.edit_options().output_text_to_console = false;
  const Text word = u"token ";
  for (auto _ : state) {
    st.conv.result.clear();
    for (int64_t k = 0; k < state.range(0); ++k) append_result(st, word);
    benchmark::DoNotOptimize(st.conv.result.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AppendResult)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

// A whole text through the dialog: a word per line with a keyword upper-cased.
void BM_DialogWordPerLine(benchmark::State& state) {
  EngineState st;
  InitEngineState(st);
  st.conv.current_text = u"|output_text_to_console.N\n-r\n  if.k :.U :.& :\"\\l\"\n  .w :.& :\"\\l\"\n  .eot :.end\n";
  st.conv.position = 1;
  proc_Schema(st);
  st.conv.nest.depth = 1;
  st.conv.nest.slots[1] = kStateRoot;
  const Text line = u"if alpha beta gamma delta return x1 y2\r\n";
  Text text;
  while (text.size() < (1u << 18)) text += line;
  st.conv.run.file_name = u"bench.txt";
  for (auto _ : state) {
    st.conv.current_text = text;
    proc_Dialog_with_Text(st);
    benchmark::DoNotOptimize(st.conv.result.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DialogWordPerLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
