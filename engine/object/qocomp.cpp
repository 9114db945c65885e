// The engine object: the public class that hosts create, bind to a console
// and drive with Go. Its control and query methods only read or set flags of
// the thread's engine state, so a host may call them while a run yields.
// Tested in qocomp_test.cpp.
#include "morvane/qocomp.h"

#include <utility>

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "engine/object/registration.h"
#include "engine/object/run_driver.h"
#include "engine/base/html.h"
#include "engine/program/variables.h"
#include "engine/compiler/commands.h"
#include "morvane/disk_variables.h"

namespace morvane {

namespace {

constexpr char16_t kMakerSite[] = u"https://morvane.org/";

// The notice a web host receives when it binds its writer.
Text web_ready_notice() {
  Text t = u"<br><br><font size=\"1\"><p><a href=\"";
  t += kMakerSite;
  t += u"\">Tolvo</a> is ready for console output.</p><br><br></font>";
  return t;
}

// The credit line in front of a result handed to a web host.
Text web_credit_line() {
  Text t = u"<br><br><font size=\"1\">Converted by the Morvane engine (<a href=\"";
  t += kMakerSite;
  t += u"\">";
  t += kMakerSite;
  t += u"</a>).</font><br><br>";
  return t;
}

EngineState& state() { return thread_engine_state(); }

// Hands a batching console what a call wrote before the call returns.
class FlushOnReturn {
 public:
  explicit FlushOnReturn(EngineState& st) : st_(st) {}
  FlushOnReturn(const FlushOnReturn&) = delete;
  FlushOnReturn& operator=(const FlushOnReturn&) = delete;
  ~FlushOnReturn() {
    try {
      flush_console(st_);
    } catch (...) {
      // A console without "writes" fails at the write that binds it, never here.
    }
  }

 private:
  EngineState& st_;
};

}  // namespace

qocomp::qocomp() {
  object_created();
  EngineState& st = reset_thread_engine_state();
  InitEngineState(st);
  created_ = thread_engine_state_handle();
}

qocomp::~qocomp() {
  // Releases the disk variables of the record this object created; a record
  // that a later object replaced has already gone with its own.
  if (auto st = created_.lock()) st->host.disk.reset();
  object_destroyed();
}

int32_t qocomp::GetProgress(int32_t& CurrFileSize_par, std::u16string& FileInProgress_par) {
  EngineState& st = state();
  CurrFileSize_par = static_cast<int32_t>(st.conv.current_text.size());
  FileInProgress_par = st.host.progress_label;
  return st.conv.position;
}

std::u16string qocomp::GetVariableByName(const std::u16string& vn) { return GetVariable(state(), vn); }

void qocomp::give_write_method(std::shared_ptr<Dispatch> out_put_object, const std::u16string& WebOrDesk) {
  EngineState& st = state();
  auto& o = st.host.output;
  Text w = upper(WebOrDesk);
  if (w == u"D") {
    FlushOnReturn flush(st);
    bind_console(st, std::move(out_put_object));
    o.desktop_mode = true;
    print_block(st, u"Tolvo is ready for console output.");
  } else if (w == u"W") {
    o.desktop_mode = false;
    o.web_writer = std::move(out_put_object);
    if (o.web_writer && !o.web_writer->invoke(u"Write", web_ready_notice()))
      raise_error(kErrNoMethod, u"Object doesn't support this property or method: Write");
  }
  o.message_boxes_allowed = o.desktop_mode;
}

std::u16string qocomp::MyVersion() { return VersionText(); }

void qocomp::Print_Current_Dialog() {
  FlushOnReturn flush(state());
  list_current_values(state());
}

void qocomp::PrintCompiledSchema() {
  FlushOnReturn flush(state());
  list_compiled_schema(state());
}

void qocomp::PrintRunTimeHelp() {
  FlushOnReturn flush(state());
  morvane::PrintRunTimeHelp(state());
}

void qocomp::Go(const std::u16string& EntryToProcess_Variant, const std::u16string& TextToProcess_Variant,
                const std::u16string& TakeSourceFromDisk_v, const std::u16string& SaveResultsToDisk_v) {
  // The handle keeps this record alive even if a host creates a new engine
  // object while the run yields.
  std::shared_ptr<EngineState> st = thread_engine_state_handle();
  FlushOnReturn flush(*st);
  morvane::Go(*st, EntryToProcess_Variant, TextToProcess_Variant, TakeSourceFromDisk_v, SaveResultsToDisk_v);
}

void qocomp::Go(const std::u16string& EntryToProcess_Variant, std::u16string&& TextToProcess_Variant,
                const std::u16string& TakeSourceFromDisk_v, const std::u16string& SaveResultsToDisk_v) {
  std::shared_ptr<EngineState> st = thread_engine_state_handle();
  FlushOnReturn flush(*st);
  morvane::Go(*st, EntryToProcess_Variant, std::move(TextToProcess_Variant), TakeSourceFromDisk_v, SaveResultsToDisk_v);
}

void qocomp::SetDebugOff() { state().host.control.debug = false; }
void qocomp::SetDebugOn() { state().host.control.debug = true; }
void qocomp::Suspend_State(bool Set_it) { state().host.control.suspend = Set_it; }

bool qocomp::ToggleSuspendUnsuspend() {
  auto& c = state().host.control;
  c.suspend = !c.suspend;
  return c.suspend;
}

void qocomp::AllowToDoStep() { state().host.control.step_allowed = true; }
bool qocomp::IsSuspended() { return state().host.control.suspend; }
bool qocomp::IsDebugOn() { return state().host.control.debug; }

void qocomp::command_stop() {
  // No allocation here: a signal handler may call it.
  EngineState* st = thread_engine_state_if_any();
  if (!st) return;
  st->host.control.stopped_from_outside = true;
  st->host.control.projects_stopped = true;
  st->host.control.text_terminated = true;
}

int32_t qocomp::FailedWrites() { return state().conv.counters.failed_writes; }

bool qocomp::WasStoppedFromOutside() { return state().host.control.stopped_from_outside; }

bool qocomp::ToggleDebug() {
  auto& c = state().host.control;
  c.debug = !c.debug;
  return c.debug;
}

std::u16string qocomp::TakeText() {
  EngineState& st = state();
  // A run that yields to its host still reads its text.
  if (st.host.control.go_running) return {};
  return std::exchange(st.conv.current_text, Text());
}

std::u16string qocomp::GetResultText() {
  EngineState& st = state();
  st.conv.spill.whole(st.conv.result);
  Text out;
  if (st.host.output.desktop_mode) {
    out = st.conv.result;
  } else {
    Text body = st.conv.run.block_html_encoding ? st.conv.result : html(st.conv.result);
    out = web_credit_line();
    out += CRLF;
    out += body;
  }
  st.host.output.message_boxes_allowed = st.host.output.desktop_mode;
  return out;
}

bool qocomp::SetCodec(const std::string& name) {
  if (name == "utf8")
    state().host.codec = Codec::utf8;
  else if (name == "latin1")
    state().host.codec = Codec::latin1;
  else
    return false;
  return true;
}

std::u16string qocomp::DecodeText(std::string_view bytes) { return decode(bytes, state().host.codec); }

void qocomp::DecodeTextAppend(std::string_view bytes, std::u16string& text) {
  decode_append(bytes, state().host.codec, text);
}

std::string qocomp::EncodeText(std::u16string_view text) { return encode(text, state().host.codec); }

const std::u16string& qocomp::ResultText() {
  EngineState& st = state();
  return st.conv.spill.whole(st.conv.result);
}

bool qocomp::ForEachResultPiece(const std::function<bool(std::u16string_view)>& piece) {
  const EngineState& st = state();
  return st.conv.spill.for_each_piece(st.conv.result, piece);
}

bool qocomp::WriteResultBytes(int fd, const std::function<bool(std::string_view)>& write, bool& read_back_failed) {
  const EngineState& st = state();
  return st.conv.spill.write_encoded(st.conv.result, st.host.codec, fd, write, read_back_failed);
}

std::string qocomp::GetResultBytes() { return EncodeText(GetResultText()); }

void qocomp::Go(const std::string& entry, const std::string& text, const std::string& take_from_disk,
                const std::string& save_to_disk) {
  Go(u(entry), u(text), u(take_from_disk), u(save_to_disk));
}

std::string qocomp::GetResultTextUtf8() {
  // Only a host that bound a web writer gets the web form; before any binding
  // (and in desktop mode) the result is the plain text.
  const OutputBinding& o = state().host.output;
  if (!o.desktop_mode && o.web_writer) return to_utf8(GetResultText());
  return to_utf8(ResultText());
}

}  // namespace morvane
