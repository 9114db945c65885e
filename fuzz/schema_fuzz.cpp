// Fuzz target: the schema compiler. Every input is compiled as schema text by
// a fresh engine (from its first character, as the compile action does after
// the two backslashes), then the compiled schema is listed. A malformed
// schema must end in a reported error (an engine error at most), never in a
// crash, a sanitizer report or a stray C++ exception.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/compiler/compiler.h"
#include "fuzz/fuzz_support.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInput) return -1;  // not added to the corpus
  EngineState& st = fuzz::fresh_engine();
  st.conv.current_text = fuzz::text_of(data, size);
  st.conv.position = 1;
  st.host.control.text_terminated = false;
  try {
    proc_Schema(st);
    list_compiled_schema(st);
    list_current_values(st);
  } catch (const EngineError&) {
    // A reported error: the expected end of a bad schema.
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stray exception out of the compiler: %s\n", e.what());
    std::abort();
  }
  return 0;
}
