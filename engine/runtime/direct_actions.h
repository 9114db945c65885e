// Internal header of the morvane engine.
// Running a recognised statement's actions without the global queue. When the
// queue is empty, a statement whose actions only emit text, do nothing or move
// the nest (and whose last action may be any convert-time action) behaves the
// same whether its records are pushed and popped or simply run in order: none
// of those actions can see the queue, and the last one runs with the queue as
// empty as it would be after its own pop. The dialog runs such statements
// directly; every other statement goes through the queue as before.
#pragma once

#include <cstdint>

#include "engine/object/engine_state.h"
#include "engine/runtime/runtime_cache.h"

namespace morvane {

/// How one action record runs without the queue.
enum class DirectKind : uint8_t {
  unknown = 0,  ///< not classified yet
  queued,       ///< events, or anything else that must go through the queue
  nothing,      ///< ":n"
  emit_token,   ///< ":&" of the current token
  emit_text,    ///< ":&" of a fixed text
  nest,         ///< a relative or absolute nest move
  program,      ///< ":p" with plain parts: allowed as the last action only
  general,      ///< any other convert-time action: allowed as the last action only
};

/// Plans statement i on first use (see runs_directly).
bool plan_for_direct_run(EngineState& st, int32_t i);

/// True when statement i's actions can run without the queue (cached with the
/// runtime indexes; the alphabet and the compiled actions are what it reads).
/// Call it right after recognition, which validated the indexes.
inline bool runs_directly(EngineState& st, int32_t i) {
  const auto& plans = st.queue.caches.cache->statement_plans;
  if (static_cast<size_t>(i) < plans.size() && plans[static_cast<size_t>(i)] != 0)
    return plans[static_cast<size_t>(i)] >= 2;  // see the plans in direct_actions.cpp
  return plan_for_direct_run(st, i);
}



/// Runs statement i's actions in order, with the step gates the queue
/// processor would pass, after the dialog's own gate. The queue must be empty,
/// its mode empty. When it returns, the queue processor has had its turn: the
/// dialog reads the next token. Returns false when a gate says the text ended.
/// `views_kept`, when given, is set true when the actions ran to their end
/// and changed nothing the runtime's views read (only emits and ":n", or those
/// then a program operator); the host may still have run at a gate.
bool run_statement_directly(EngineState& st, int32_t i, bool* views_kept = nullptr);

}  // namespace morvane
