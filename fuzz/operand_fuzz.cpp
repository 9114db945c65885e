// Fuzz target: string operands. The input is "VALUE\0OPERAND" (without a NUL
// all of it is the operand); VALUE becomes the variable `v`, so that operands
// can re-enter themselves through a variable. The operand is evaluated, and
// undone from its display form with the first input byte's character as the
// escape. Malformed operands must end in an engine error, nothing worse.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "engine/base/errors.h"
#include "engine/program/operands.h"
#include "engine/program/variables.h"
#include "fuzz/fuzz_support.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInput) return -1;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  bool has_value = false;
  std::string_view rest = in;
  const std::string_view head = fuzz::split_at_nul(rest, &has_value);
  const Text value = has_value ? fuzz::text_of(head) : Text();
  const Text operand = fuzz::text_of(has_value ? rest : in);

  EngineState& st = fuzz::fresh_engine();
  auto guarded = [&](auto&& step) {
    try {
      step();
    } catch (const EngineError&) {
      // A reported error.
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stray exception out of the operand code: %s\n", e.what());
      std::abort();
    }
  };
  guarded([&] {
    SetVariable(st, u"x", u"5");
    SetVariable(st, u"y", u"\\$x ");
    SetVariable(st, u"ws", u" \t\r\n mid \t\r\n");
    SetVariable(st, u"v", value);
  });
  guarded([&] { EvaluateOperand(st, operand); });
  const Text esc = operand.empty() ? Text(u"\\") : operand.substr(0, 1);
  guarded([&] { UnescapeText(st, operand, esc); });
  guarded([&] { UnescapeText(st, value, u"\\"); });
  return 0;
}
