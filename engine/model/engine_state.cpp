// The thread's engine state record and its lifetime.
#include "engine/model/engine_state.h"
#include "engine/base/host_hooks.h"

#include "morvane/disk_variables.h"

namespace morvane {

// Storing the creating thread's hooks here lets each step reach them through the record, without a
// thread-local lookup.
EngineState::EngineState() { host.hooks = &thread_host_hooks(); }
EngineState::~EngineState() = default;

namespace {
// Each thread owns one record. A caller holding a handle keeps an old record alive after
// reset_thread_engine_state replaces it.
thread_local std::shared_ptr<EngineState> g_thread_state;
}  // namespace

EngineState& thread_engine_state() { return *thread_engine_state_handle(); }

std::shared_ptr<EngineState> thread_engine_state_handle() {
  // The record is made on the first request, and later calls return that same one.
  if (!g_thread_state) g_thread_state = std::make_shared<EngineState>();
  return g_thread_state;
}

EngineState* thread_engine_state_if_any() { return g_thread_state.get(); }

EngineState& reset_thread_engine_state() {
  g_thread_state = std::make_shared<EngineState>();
  return *g_thread_state;
}

}  // namespace morvane
