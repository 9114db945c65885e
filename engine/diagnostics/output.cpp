// Console output: the primitive write and the line, block and debug forms.
// Tested in output_test.cpp.
#include "engine/diagnostics/output.h"

#include "engine/diagnostics/errors.h"
#include "engine/object/engine_state.h"
#include "engine/program/html.h"

namespace morvane {



// Empty text writes nothing. In desktop mode the text goes to the console's "writes"; otherwise it
// goes to the web writer's "Write", HTML-encoded unless block_html_encoding is set. A method that
// the target does not support raises an engine error. With no target set, the text is dropped.
void write(EngineState& st, const Text& text) {
  if (text.empty()) return;
  auto& o = st.output;
  if (o.desktop_mode) {
    if (o.console && !o.console->invoke(u"writes", text))
      raise_engine_error(u"Object doesn't support this property or method: writes");
  } else if (o.web_writer) {
    const Text& t = st.run.block_html_encoding ? text : html(text);
    if (!o.web_writer->invoke(u"Write", t))
      raise_engine_error(u"Object doesn't support this property or method: Write");
  }
}

// writeln ends the text with CRLF. print_block also puts a CRLF before the text, so a block starts
// on a fresh line. The debug forms write only while control.debug is set.
void writeln(EngineState& st, const Text& text) { write(st, text + CRLF); }

void print_block(EngineState& st, const Text& text) { writeln(st, CRLF + text); }

void debug_line(EngineState& st, const Text& text) {
  if (st.control.debug) writeln(st, text);
}

void debug_block(EngineState& st, const Text& text) {
  if (st.control.debug) print_block(st, text);
}

}  // namespace morvane
