// The run driver. (Being written: Go does nothing yet.)
#include "engine/object/run_driver.h"

#include "engine/object/engine_state.h"

namespace morvane {

void run_queue(EngineState& st) {
  if (st.control.projects_stopped) return;
  st.control.text_terminated = false;
  // TODO(queue): proc_Queue(st) when the queue holds records, then reset_queue(st).
}

void Go(EngineState& st, const Text&, const Text&, const Text&, const Text&) {
  if (st.control.projects_stopped) return;
}

}  // namespace morvane
