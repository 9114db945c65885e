// Fuzz target: program statements. The input is a sequence of statements,
// each "K OPERATION \0 OPERAND2 \0" where K is one byte choosing the operand's
// kind ('p', 'P', 'V' or none). They run one after the other on a fresh engine,
// so lists, streams and the queue mode carry from one to the next; a failing
// statement raises an engine error and the next one still runs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "engine/base/errors.h"
#include "engine/program/program.h"
#include "engine/program/variables.h"
#include "fuzz/fuzz_support.h"

using namespace morvane;

namespace {

constexpr int kMaxStatements = 32;

Text kind_of(char k) {
  switch (k & 3) {
    case 0: return u"p";
    case 1: return u"P";
    case 2: return u"V";
    default: return Text();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInput) return -1;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  EngineState& st = fuzz::fresh_engine();
  st.conv.token.token = u"tok";
  try {
    SetVariable(st, u"q", u"7");
    SetVariable(st, u"x25", u"2.5");
    SetVariable(st, u"s", u"abc");
  } catch (const EngineError&) {}
  for (int n = 0; n < kMaxStatements && !in.empty(); ++n) {
    const Text kind = kind_of(in.front());
    in.remove_prefix(1);
    const Text operation = fuzz::text_of(fuzz::split_at_nul(in));
    const Text operand2 = fuzz::text_of(fuzz::split_at_nul(in));
    try {
      proc_Program(st, operation, operand2, kind);
    } catch (const EngineError&) {
      // A reported error; the next statement runs on the same engine.
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stray exception out of the program interpreter: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
