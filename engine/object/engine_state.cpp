// The thread's engine state record and its lifetime.
#include "engine/object/engine_state.h"

#include "morvane/disk_variables.h"

namespace morvane {

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

namespace {
thread_local std::unique_ptr<EngineState> g_thread_state;
}  // namespace

EngineState& thread_engine_state() {
  if (!g_thread_state) g_thread_state = std::make_unique<EngineState>();
  return *g_thread_state;
}

EngineState& reset_thread_engine_state() {
  g_thread_state = std::make_unique<EngineState>();
  return *g_thread_state;
}

}  // namespace morvane
