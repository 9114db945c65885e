// Internal header of the morvane engine, for tests only.
// An in-memory late-bound console that records what the engine writes.
#pragma once

#include <string>
#include <vector>

#include "morvane/host.h"

namespace morvane {

/// Answers one method name (default "writes") and records every call.
class FakeConsole : public Dispatch {
 public:
  explicit FakeConsole(std::u16string method = u"writes", bool batches = false)
      : method_(std::move(method)), batches_(batches) {}
  bool takes_batches() const override { return batches_; }
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != method_) return false;
    calls.push_back(argument);
    all += argument;
    return true;
  }
  std::vector<std::u16string> calls;  ///< one entry per call
  std::u16string all;                 ///< everything written, joined
 private:
  std::u16string method_;
  bool batches_;
};

}  // namespace morvane
