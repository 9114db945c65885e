// Console output: the primitive write and the line, block, debug and trace
// forms, plus the visible forms that show control characters in tokens and
// texts. In desktop mode text goes to the console's `writes`, in web mode to
// the writer's `Write` (HTML-encoded unless blocked); unbound output is dropped.
// Tested in output_test.cpp.
#include "engine/model/output.h"

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/engine_state.h"
#include "engine/base/html.h"

namespace morvane {

namespace {

void call_by_name(Dispatch& object, std::u16string_view method, const Text& text) {
  if (!object.invoke(method, text))
    raise_error(kErrNoMethod, u"Object doesn't support this property or method: " + Text(method));
}

}  // namespace

void write(EngineState& st, const Text& text) {
  if (text.empty()) return;
  auto& o = st.host.output;
  if (o.desktop_mode) {
    if (o.batched) {
      o.pending += text;
      if (o.pending.size() >= kConsoleBatch) flush_console(st);
    } else if (o.console) {
      call_by_name(*o.console, u"writes", text);
    }
  } else if (o.web_writer) {
    if (st.conv.run.block_html_encoding)
      call_by_name(*o.web_writer, u"Write", text);
    else
      call_by_name(*o.web_writer, u"Write", html(text));
  }
}

void flush_console(EngineState& st) {
  auto& o = st.host.output;
  if (o.pending.empty()) return;
  // The batch leaves `pending` before the call: the console may call back into
  // the engine (a dialog running the host's loop) and write again.
  Text batch;
  batch.swap(o.pending);
  std::shared_ptr<Dispatch> console = o.console;
  if (console) call_by_name(*console, u"writes", batch);
  if (o.pending.empty()) {
    batch.clear();
    o.pending.swap(batch);  // keeps the capacity for the next batch
  }
}

void bind_console(EngineState& st, std::shared_ptr<Dispatch> console) {
  auto& o = st.host.output;
  flush_console(st);
  o.console = std::move(console);
  o.batched = o.console && o.console->takes_batches();
}

void writeln(EngineState& st, const Text& text) {
  Text line;
  line.reserve(text.size() + 2);
  line += text;
  line += CRLF;
  write(st, line);
}

void print_block(EngineState& st, const Text& text) {
  Text block;
  block.reserve(text.size() + 2);
  block += CRLF;
  block += text;
  writeln(st, block);
}

void debug_line(EngineState& st, const Text& text) {
  if (st.host.control.debug) writeln(st, text);
}

void debug_block(EngineState& st, const Text& text) {
  if (st.host.control.debug) print_block(st, text);
}

void trace(EngineState& st, const Text& text, bool leading_break) {
  int32_t depth = st.conv.nest.depth > 0 ? st.conv.nest.depth : 0;
  Text prefix = u"\t\t\t. ";
  prefix.append(static_cast<size_t>(depth) * 2, u' ');

  Text body = caret_form(text);
  if (leading_break) body.insert(0, u"^r^n");

  // Every "^r^n" becomes a line break followed by the prefix.
  static constexpr TextView kBreak = u"^r^n";
  Text out;
  out.reserve(body.size() + 2 * prefix.size() + 8);
  size_t from = 0;
  for (size_t at = body.find(kBreak); at != Text::npos; at = body.find(kBreak, from)) {
    out.append(body, from, at - from);
    out += CRLF;
    out += prefix;
    from = at + kBreak.size();
  }
  out.append(body, from, Text::npos);
  write(st, out);
}

void trace(EngineState& st, const Text& text) { trace(st, text, true); }

void debug_trace(EngineState& st, const Text& text) {
  if (st.host.control.debug) trace(st, text, true);
}

void trace_record(EngineState& st, const ActionRecord& record) { trace(st, record_text(st, record), false); }

namespace {

// CR, LF and NUL shown as `lead` followed by r, n or z.
Text lead_form(TextView text, char16_t lead) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case CR:
        out += lead;
        out += u'r';
        break;
      case LF:
        out += lead;
        out += u'n';
        break;
      case u'\0':
        out += lead;
        out += u'z';
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

Text caret_form(TextView text) { return lead_form(text, u'^'); }

Text escape_form(TextView text) { return lead_form(text, u'\\'); }

Text nul_form(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\0')
      out += u"\\z";
    else
      out.push_back(c);
  }
  return out;
}

Text token_form(TextView text) {
  if (text == u"\r\n") return u"\\l";
  if (text == u"\n") return u"\\n";
  if (text == u"\r") return u"\\r";
  if (text.empty()) return Text();
  if (text[0] < 32) {
    unsigned code = text[0];
    Text out = u"\\";
    out.push_back(static_cast<char16_t>(u'0' + code / 100));
    out.push_back(static_cast<char16_t>(u'0' + code / 10 % 10));
    out.push_back(static_cast<char16_t>(u'0' + code % 10));
    out.append(text.substr(1));
    return out;
  }
  return nul_form(text);
}

}  // namespace morvane
