// The conversion child. It is started with its resource limits already set
// (sandbox.h); it reads the whole request, confines its file access to the
// request folder and the examples folder, binds the engine in web mode ("W":
// the console arrives as HTML through Write), compiles the schema and
// converts the text as screen texts with saving off, and writes back the
// result in both forms, the console and the structured diagnostics. SIGTERM
// stops the engine politely (command_stop): the child still answers with what
// it has. Tested through the host in tests/serve_test.cpp.
#include "worker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "morvane/diagnostic.h"
#include "morvane/qocomp.h"
#include "morvane/run_setup.h"
#include "sandbox.h"
#include "worker_protocol.h"

namespace morvane::serve {

namespace {

qocomp* volatile g_engine = nullptr;
volatile std::sig_atomic_t g_out_of_memory = 0;

extern "C" void on_stop(int) {
  if (qocomp* engine = g_engine) engine->command_stop();
}

/// Notes that an allocation failed at the memory limit; the allocation then
/// throws std::bad_alloc, which the engine reports as "Out of memory".
void on_out_of_memory() {
  g_out_of_memory = 1;
  std::set_new_handler(nullptr);
}

bool read_all(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

[[noreturn]] void answer(const WorkReply& reply) {
  write_all(1, encode_reply(reply));
  // No destructors and no exit handlers: the reply is all the host waits for.
  ::_exit(0);
}

/// The web writer bound to the engine: keeps the console HTML up to a
/// size, then stops the run.
class WebWriter : public Dispatch {
 public:
  WebWriter(WorkReply& reply, uint64_t max_output) : reply_(reply), max_output_(max_output) {}
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"Write") return false;
    if (reply_.output_overflow) return true;
    std::string bytes = g_engine ? g_engine->EncodeText(argument) : std::string();
    if (reply_.console.size() + bytes.size() > max_output_) {
      reply_.output_overflow = true;
      if (g_engine) g_engine->command_stop();
      return true;
    }
    reply_.console += bytes;
    return true;
  }

 private:
  WorkReply& reply_;
  uint64_t max_output_;
};

/// Whether a disk entry of that name exists (an empty screen text would convert it instead).
bool exists(const char* name) {
  struct stat sb;
  return ::lstat(name, &sb) == 0;
}

}  // namespace

void run_worker() {
  WorkReply reply;
  std::string bytes;
  if (!read_all(0, bytes)) {
    reply.failure = std::string("cannot read the request: ") + std::strerror(errno);
    answer(reply);
  }
  std::optional<WorkRequest> request = decode_request(bytes);
  std::string().swap(bytes);
  if (!request) {
    reply.failure = "the request is not readable";
    answer(reply);
  }
  // Local time is read before the confinement hides the zone files.
  ::tzset();
  if (std::string error = confine_files(request->root, request->examples); !error.empty()) {
    reply.failure = "the conversion cannot be confined: " + error;
    answer(reply);
  }
  if (::chdir(request->root.c_str()) != 0) {
    reply.failure = std::string("cannot enter the request folder: ") + std::strerror(errno);
    answer(reply);
  }
  std::set_new_handler(on_out_of_memory);

  bool saw_error = false;
  morvane::set_diagnostic_hook([&](const Diagnostic& d) {
    WorkDiagnostic w;
    w.number = d.number;
    if (g_engine) {
      w.message = g_engine->EncodeText(d.message);
      w.file = g_engine->EncodeText(d.file);
    }
    w.line = d.line;
    w.column = d.column;
    w.warning = d.severity == Severity::warning;
    if (!w.warning) saw_error = true;
    reply.diagnostics.push_back(std::move(w));
  });

  auto writer = std::make_shared<WebWriter>(reply, request->max_output);
  qocomp engine;
  g_engine = &engine;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGXCPU, &sa, nullptr);  // the soft CPU-time limit; the hard one kills a second later

  morvane::set_result_folder(engine.DecodeText(request->root));
  engine.give_write_method(writer, u"W");
  if (request->debug) engine.SetDebugOn();
  engine.Go(u"schema", engine.DecodeText(request->schema), u"N", u"N");
  if (!saw_error && (!request->text.empty() || !exists("stdin"))) {
    std::u16string text = engine.DecodeText(request->text);
    std::string().swap(request->text);
    engine.Go(u"stdin", std::move(text), u"N", u"N");
  }
  reply.stopped = engine.WasStoppedFromOutside() && !reply.output_overflow;
  reply.failed_writes = engine.FailedWrites();
  const uint64_t room = reply.console.size() < request->max_output ? request->max_output - reply.console.size() : 0;
  const std::u16string& plain = engine.ResultText();
  if (!reply.output_overflow && plain.size() <= room) {
    reply.result = engine.EncodeText(plain);
    reply.result_html = engine.EncodeText(engine.GetResultText());
    if (reply.result.size() + reply.result_html.size() > room) {
      reply.result.clear();
      reply.result_html.clear();
      reply.output_overflow = true;
    }
  } else {
    reply.output_overflow = true;
  }
  reply.out_of_memory = g_out_of_memory != 0;
  g_engine = nullptr;
  answer(reply);
}

}  // namespace morvane::serve
