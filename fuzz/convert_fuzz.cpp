// Fuzz target: a whole conversion through the public engine object. The input
// is "SCHEMA\0SOURCE": a fresh engine compiles SCHEMA as a screen text (only
// what follows its two backslashes is schema), then converts SOURCE with it;
// nothing is read from or written to disk by the run itself (take and save
// are "N"). Go reports every error on the console, so any crash, hang or
// sanitizer report here is a fault of the engine.
#include <memory>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "morvane/qocomp.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInput) return -1;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const Text schema = fuzz::text_of(fuzz::split_at_nul(in));
  const Text source = fuzz::text_of(in);

  fuzz::install_stepping_host();
  qocomp engine;
  engine.give_write_method(std::make_shared<fuzz::NullConsole>(), u"D");
  // An empty screen text would make Go look for a unit of that name on disk.
  if (!schema.empty()) {
    engine.Go(u"schema", schema, u"N", u"N");
    (void)engine.GetResultText();
  }
  if (!source.empty()) {
    engine.Go(u"source", source, u"N", u"N");
    (void)engine.GetResultText();
  }
  return 0;
}
