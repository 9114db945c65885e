// Creation of the engine state: the fifteen steps that turn a fresh record
// into an engine ready for its first Go (the bootstrap schema compiled, the
// nest standing in "-r" "-schema"). Tested in qocomp_test.cpp.
#include "engine/object/engine_init.h"

#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/tokenizer.h"
#include "engine/model/alphabet.h"
#include "engine/compiler/commands.h"
#include "engine/compiler/compiler.h"
#include "engine/model/schema_tables.h"
#include "morvane/disk_variables.h"

namespace morvane {

namespace {

void set_nest_slot(EngineState& st, int32_t level, int32_t state) {
  if (static_cast<int32_t>(st.conv.nest.slots.size()) <= level) st.conv.nest.slots.resize(level + 1, 0);
  st.conv.nest.slots[level] = state;
}

}  // namespace

void InitEngineState(EngineState& st) {
  // 1. No console bound yet.
  st.host.output.desktop_mode = false;
  st.host.output.message_boxes_allowed = false;
  st.host.output.console.reset();
  st.host.output.batched = false;
  st.host.output.pending.clear();
  st.host.output.web_writer.reset();
  // 2. Default alphabet and indent constant.
  st.schema.edit_alphabet() = SchemaAlphabet{};
  st.schema.set_indent(u"   ");
  // 3. Predefined variables.
  InitVariables(st);
  // 4. Nest storage 0..1000.
  st.conv.nest.slots.assign(kNestCapacityAtStart + 1, 0);
  st.conv.nest.capacity = kNestCapacityAtStart;
  // 5, 6. Reserved states, built-in action records, no event statements.
  InitSchemaTables(st);
  // 7. Options at their defaults with the GENERIC percept (tokenizer style).
  InitOptions(st);
  ApplyPercept(st, u"GENERIC");
  // 8. The bootstrap schema becomes the current text.
  st.conv.current_text = BootstrapSchemaText(st);
  st.conv.position = 1;
  // 9. Run-control flags.
  st.host.control.debug = false;
  st.host.control.pdebug = false;
  st.host.control.suspend = false;
  st.host.control.step_allowed = false;
  st.host.control.projects_stopped = false;
  st.host.control.stopped_from_outside = false;
  st.host.control.text_terminated = false;
  st.conv.nest.depth = 1;
  // 10. Compile the bootstrap schema.
  proc_Schema(st);
  // The compiler ends its text by marking it terminated; a fresh engine has
  // no text in progress.
  st.host.control.text_terminated = false;
  // 11.
  st.conv.counters.dialog_number = 0;
  // 12. Nest reset and queue cleared.
  reset_nest(st);
  // 13. The nest stands in "-r" "-schema".
  set_nest_slot(st, 1, kStateRoot);
  set_nest_slot(st, 2, kStateSchema);
  st.conv.nest.depth = 2;
  st.conv.counters.max_nest = 2;
  // 14. Run options.
  st.conv.run.block_html_encoding = false;
  st.conv.run.result_folder_name = u"RESULT_FILES";
  st.conv.run.project_events = false;
  st.host.progress_label = u"Sleeping ... ";
  // 15. The engine's own disk variables.
  st.host.disk = std::make_shared<Disk_variables>();
  st.conv.run.skip_project = false;
}

}  // namespace morvane
