// Compiling a large schema: 997 statements (the most a fresh engine accepts)
// with about 3000 action records, state operations naming states declared
// in 50 nest blocks.
#include <benchmark/benchmark.h>

#include "engine/model/engine_state.h"
#include "engine/model/alphabet.h"
#include "engine/compiler/compiler.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

constexpr int kStatements = 997;
constexpr int kBlocks = 50;

Text large_schema() {
  Text schema = u"' generated schema\r\n";
  int written = 0;
  for (int block = 0; block < kBlocks && written < kStatements; ++block) {
    schema += u"state" + num(block) + u",outer" + num(block % 7) + u"\r\n";
    // Ceiling of the statements left over the blocks left, so the 997 spread evenly: block 0 gets
    // (997+49)/50 = 20, and after 47 blocks of 20 the last three get (57+2)/3 = 19 each.
    const int in_block = (kStatements - written + (kBlocks - block) - 1) / (kBlocks - block);
    for (int k = 0; k < in_block; ++k, ++written) {
      const Text n = num(written);
      // Each statement names a target state (written*7)%50, which lies among state0..state49
      // declared by the block lines; statement 10 points to state20.
      schema += u"  word" + n + u".w :\"out " + n + u"\\l\" +ev" + n + u".k >state" + num((written * 7) % kBlocks) +
                u"   ' comment\r\n";
    }
  }
  return schema;
}

void prepare(EngineState& st) {
  InitSchemaTables(st);
  st.conv.current_text = BootstrapSchemaText(st);
  st.conv.position = 1;
  proc_Schema(st);
  st.host.control.text_terminated = false;
}

void BM_CompileLargeSchema(benchmark::State& state) {
  const Text schema = large_schema();
  int64_t records = 0;
  for (auto _ : state) {
    // Building and preparing a fresh engine is kept out of the timing, so only the compile of the
    // generated text is measured.
    state.PauseTiming();
    auto st = std::make_unique<EngineState>();
    prepare(*st);
    st->conv.current_text = schema;
    st->conv.position = 1;
    state.ResumeTiming();

    proc_Schema(*st);

    state.PauseTiming();
    // A stopped project or an event count other than kStatements + 2 ends the run with an error
    // instead of reporting a time.
    if (st->host.control.projects_stopped || st->schema.tables().event_count != kStatements + 2) {
      state.SkipWithError("the schema did not compile");
      break;
    }
    records = static_cast<int64_t>(st->schema.tables().actions.size()) - 4;
    // The engine is destroyed while timing is paused, so its teardown is not measured either.
    st.reset();
    state.ResumeTiming();
  }
  state.counters["statements"] = kStatements;
  state.counters["records"] = static_cast<double>(records);
  // Text holds char16_t units, so each unit counts as two bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(schema.size() * 2));
}
BENCHMARK(BM_CompileLargeSchema)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
