// Internal header of the morvane engine.
// EngineState: the thread's engine, made of three records.
#pragma once

#include <memory>

#include "engine/model/compiled_schema.h"
#include "engine/model/conversion.h"
#include "engine/model/host.h"

namespace morvane {

/// The thread's engine: the compiled schema, the conversion in progress and
/// the host binding, each passed on to the stages that read it.
struct EngineState {
  CompiledSchema schema;
  Conversion conv;
  Host host;

  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
};

/// The engine state of the calling thread (created on first use).
EngineState& thread_engine_state();
/// The same record as a shared handle: a running Go holds one, so that an
/// engine object created during a yield does not free the state under it.
std::shared_ptr<EngineState> thread_engine_state_handle();
/// The calling thread's engine state when one exists, else null (creates nothing).
EngineState* thread_engine_state_if_any();
/// Replaces the calling thread's engine state by a fresh record, not yet initialised.
EngineState& reset_thread_engine_state();

/// The run-control gate before each step of a long loop: yields to the host,
/// waits while suspended. Returns false for "stop", true for "go".
bool step_gate(EngineState& st);
/// One throttled yield to the host's message loop (for scanning loops).
void yield_to_host(EngineState& st);

}  // namespace morvane
