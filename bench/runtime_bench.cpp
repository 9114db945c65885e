// Benchmarks of the tokenizer and of event recognition over tables built
// directly: words and native separators, separator patterns, keywords, and
// recognition with a schema padded by statements of nests that never become
// current (the cost should not grow with them).
#include <benchmark/benchmark.h>

#include "engine/runtime/recognition.h"
#include "tests/support/reference_runtime.h"
#include "engine/runtime/tokenizer.h"

namespace morvane {
namespace {

using reference::Bench;

const char16_t* const kKeywords[] = {u"auto", u"break",  u"case", u"char", u"const",    u"continue", u"default",
                                     u"do",   u"double", u"else", u"enum", u"extern",   u"float",    u"for",
                                     u"goto", u"if",     u"int",  u"long", u"register", u"return"};

// About `bytes` characters of C-like text.
Text c_like_text(size_t bytes) {
  const Text line = u"  for (int i = 0; i < n; ++i) { if (a[i] > b) return x & y; } // \"note\" <tag>\r\n";
  Text t;
  t.reserve(bytes + line.size());
  while (t.size() < bytes) t += line;
  return t;
}

// Padding: statements in nests that never become current, with keywords that never occur.
void pad(Bench& b, int statements) {
  for (int i = 0; i < statements; ++i) {
    Text state = u"unused" + num(i % 40);
    if (i % 3 == 0)
      b.statement({state}, u"never" + num(i), u"k");
    else if (i % 3 == 1)
      b.statement({state}, u"", u"w");
    else
      b.statement({u"-r", state}, u"@" + num(i), u"s", u"l");
  }
}

void tokenize_all(benchmark::State& state, Bench& b) {
  const size_t bytes = b.st.conv.current_text.size();
  for (auto _ : state) {
    b.st.conv.position = 1;
    b.st.conv.token.eot_count = 0;
    do {
      FindToken(b.st, Text(), false);
    } while (b.st.conv.token.type != u"eot");
    benchmark::DoNotOptimize(b.st.conv.token.token.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_TokenizeWords(benchmark::State& state) {
  Bench b;
  b.text(c_like_text(1 << 20));
  tokenize_all(state, b);
}
BENCHMARK(BM_TokenizeWords);

void BM_TokenizeSeparators(benchmark::State& state) {
  Bench b;
  for (const char16_t* s : {u"&", u"<", u">", u"\"", u";", u"(", u")", u"{", u"}", u"[", u"]", u"==", u"="})
    b.statement({u"-"}, s, u"s");
  b.st.schema.edit_options().separator_case_sensitive = state.range(0) != 0;
  b.text(c_like_text(1 << 20));
  tokenize_all(state, b);
}
BENCHMARK(BM_TokenizeSeparators)->Arg(1)->Arg(0);

void BM_TokenizeKeywords(benchmark::State& state) {
  Bench b;
  for (const char16_t* k : kKeywords) b.statement({u"-"}, k, u"k");
  b.st.schema.edit_options().keyword_case_sensitive = state.range(0) != 0;
  b.text(c_like_text(1 << 20));
  tokenize_all(state, b);
}
BENCHMARK(BM_TokenizeKeywords)->Arg(1)->Arg(0);

void BM_TokenizeStrings(benchmark::State& state) {
  Bench b;
  b.st.schema.edit_options().recognize_strings = true;
  b.text(c_like_text(1 << 20));
  tokenize_all(state, b);
}
BENCHMARK(BM_TokenizeStrings);

// Tokenize and recognise every token; the padding is the argument.
void BM_Recognize(benchmark::State& state) {
  Bench b;
  for (const char16_t* k : kKeywords) b.statement({u"-"}, k, u"k", u"u", true, {reference::record(u":", u"kw")});
  pad(b, static_cast<int>(state.range(0)));
  b.statement({u"-"}, u"", u"w", u"u", true, {reference::record(u":", u"word")});
  b.statement({u"-"}, u"", u"s", u"u", true, {reference::record(u":", u"sep")});
  b.statement({u"-"}, u"", u"eot");
  b.text(c_like_text(1 << 18));
  const size_t bytes = b.st.conv.current_text.size();
  for (auto _ : state) {
    b.st.conv.position = 1;
    b.st.conv.token.eot_count = 0;
    do {
      FindToken(b.st, Text(), false);
      proc_Instruction(b.st);
      b.st.conv.queue.count = 0;
    } while (b.st.conv.token.type != u"eot");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Recognize)->Arg(0)->Arg(880);

// Event records pushed by one statement of many actions (queue copies).
void BM_QueueActions(benchmark::State& state) {
  Bench b;
  std::vector<ActionRecord> actions;
  for (int i = 0; i < 8; ++i) actions.push_back(reference::record(u":", u"part " + num(i), u"&"));
  b.statement({u"-"}, u"", u"w", u"u", true, actions);
  b.st.conv.token.token = u"word";
  b.st.conv.token.type = u"w";
  for (auto _ : state) {
    proc_Instruction(b.st);
    b.st.conv.queue.count = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 8));
}
BENCHMARK(BM_QueueActions);

}  // namespace
}  // namespace morvane
