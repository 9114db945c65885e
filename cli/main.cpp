// morvane: the command-line front end of the engine. It compiles a schema file
// the way the workbench's "&Go" does, then converts a file, a folder tree or
// standard input with it. Console output goes to standard error (or a file, or
// nowhere); a standard-input result goes to standard output exactly.
// Exit status: 0 normal end; 1 an error report ended a text or the run, writes
// failed or were refused, the console could not be written, or an input does not
// exist or is not a regular file or a folder; 2 usage error; 130 interrupted by
// Ctrl-C (or SIGTERM).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "morvane/qocomp.h"
#include "options.h"

namespace {

using morvane::qocomp;
using namespace morvane::cli;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The signal handler's only way to the running engine. (g_interrupted, the
// handler's flag, lives with write_all, which gives up waiting once it is set.)
qocomp* volatile g_engine = nullptr;

extern "C" void on_interrupt(int) {
  g_interrupted = 1;
  if (qocomp* engine = g_engine) engine->command_stop();
}

void install_interrupt_handler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a read or write that waits is ended by the signal, and the
  // tool's waits check the flag. A second Ctrl-C ends the tool at once.
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

/// The tool's own messages: always to standard error, whatever the console target.
void say(const std::string& text) { write_all(2, "morvane: " + text + "\n"); }

enum class Kind { missing, file, folder, other };

Kind kind_of(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return Kind::missing;
  if (S_ISREG(sb.st_mode)) return Kind::file;
  if (S_ISDIR(sb.st_mode)) return Kind::folder;
  return Kind::other;
}

/// Reads all of standard input straight into `out`: a regular file's size is known
/// beforehand, so the text is read in place without growing or copying it.
bool read_standard_input(std::string& out) {
  out.clear();
  size_t expected = 0;
  struct stat sb;
  if (::fstat(0, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) {
    off_t here = ::lseek(0, 0, SEEK_CUR);
    if (here >= 0 && here < sb.st_size) expected = static_cast<size_t>(sb.st_size - here);
  }
  size_t used = 0;
  out.resize(expected + 1);  // one byte more, so that reading the end needs no growth
  for (;;) {
    if (used == out.size()) out.resize(std::max<size_t>(out.size() * 2, 1 << 20));
    if (!wait_readable(0)) return false;
    ssize_t r = ::read(0, out.data() + used, out.size() - used);
    if (r < 0) {
      if (errno == EINTR) {
        if (g_interrupted) return false;
        continue;
      }
      return false;
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  out.resize(used);
  return true;
}

/// A file that shrinks while it is mapped raises SIGBUS where its lost pages
/// are read: the tool says so and ends with an error, before anything was
/// written to standard output.
extern "C" void on_lost_input(int) {
  static const char message[] = "morvane: standard input shrank while it was read\n";
  (void)!::write(2, message, sizeof message - 1);
  ::_exit(kExitError);
}

/// Standard input mapped in place when it is a big regular file, so that its
/// bytes are decoded straight from the file's pages instead of from a copy.
class MappedInput {
 public:
  MappedInput() = default;
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput() { release(); }
  /// Maps the rest of standard input; false (nothing mapped) when it is not a
  /// regular file of at least kMinimum bytes from where it stands.
  bool map() {
    struct stat sb;
    if (::fstat(0, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size < kMinimum) return false;
    const off_t here = ::lseek(0, 0, SEEK_CUR);
    if (here < 0 || sb.st_size - here < kMinimum) return false;
    void* p = ::mmap(nullptr, static_cast<size_t>(sb.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, 0, 0);
    if (p == MAP_FAILED) return false;
    base_ = p;
    length_ = static_cast<size_t>(sb.st_size);
    offset_ = static_cast<size_t>(here);
    ::madvise(base_, length_, MADV_SEQUENTIAL);
    struct sigaction sa {};
    sa.sa_handler = on_lost_input;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &before_);
    return true;
  }
  std::string_view bytes() const { return {static_cast<const char*>(base_) + offset_, length_ - offset_}; }
  /// Unmaps the bytes once they are decoded.
  void release() {
    if (!base_) return;
    ::munmap(base_, length_);
    base_ = nullptr;
    sigaction(SIGBUS, &before_, nullptr);
  }

 private:
  static constexpr off_t kMinimum = off_t{1} << 20;
  void* base_ = nullptr;
  size_t length_ = 0;
  size_t offset_ = 0;
  struct sigaction before_ {};
};

/// Writes the result to standard output; a closed pipe is not an error of the run.
/// The text is encoded a piece at a time (never splitting a surrogate pair), so the
/// whole result is not held a second time as bytes.
bool write_result(qocomp& engine, bool web) {
  constexpr size_t kPiece = 256 * 1024;
  // The desktop form is the result itself: no copy of a big result is made.
  std::u16string web_form;
  if (web) web_form = engine.GetResultText();
  const std::u16string& text = web ? web_form : engine.ResultText();
  bool written = true;
  for (size_t at = 0; at < text.size() && written;) {
    size_t n = std::min(kPiece, text.size() - at);
    if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) ++n;
    written = write_all(1, engine.EncodeText(std::u16string_view(text).substr(at, n)));
    at += n;
  }
  if (written || errno == EPIPE) return true;
  if (g_interrupted) return false;  // given up on a reader that took nothing; the status tells
  say(std::string("cannot write the result to standard output: ") + std::strerror(errno));
  return false;
}

/// A path as the engine should see it: absolute, without "." and ".." steps and without
/// a trailing "/", so that "src/", "./src" and "." name their folder by its own name.
std::string unit_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

/// Compiles the schema and converts the source on `engine`; the exit status so far.
int convert(const Options& o, qocomp& engine, Console& console) {
  // Only the kind of each path is looked at here, so that a FIFO, a device or a
  // socket is refused without opening it (opening a FIFO waits for a writer).
  if (Kind k = kind_of(o.schema); k != Kind::file) {
    say((k == Kind::missing ? "schema file not found: " : "schema is not a regular file: ") + o.schema);
    return kExitError;
  }
  const bool from_stdin = o.has_source && o.source == "-";
  if (o.has_source && !from_stdin) {
    if (Kind k = kind_of(o.source); k == Kind::missing) {
      say("source not found: " + o.source);
      return kExitError;
    } else if (k == Kind::other) {
      say("source is not a regular file or a folder: " + o.source);
      return kExitError;
    }
  }

  // Compile the schema file; without a SOURCE the schema file is itself the text
  // converted after its end-of-schema mark.
  const bool schema_is_converted = !o.has_source;
  engine.Go(unit_path(o.schema), "", "Y", (schema_is_converted && !o.no_save) ? "Y" : "N");
  if (g_interrupted) return kExitInterrupted;
  if (console.saw_error_report()) return kExitError;
  if (schema_is_converted) return o.no_save && !write_result(engine, o.web) ? kExitError : kExitOk;

  if (from_stdin) {
    MappedInput mapped;
    if (mapped.map()) {
      std::u16string text = engine.DecodeText(mapped.bytes());
      mapped.release();
      engine.Go(u"stdin", std::move(text), u"N", u"N");
      if (g_interrupted) return kExitInterrupted;
      return write_result(engine, o.web) ? kExitOk : kExitError;
    }
    std::string bytes;
    if (!read_standard_input(bytes)) {
      if (g_interrupted) return kExitInterrupted;
      say(std::string("cannot read standard input: ") + std::strerror(errno));
      return kExitError;
    }
    // An empty screen text makes the engine look for a disk entry of that name; an
    // entry "stdin" in the current folder must not be converted in its place.
    if (!bytes.empty() || kind_of("stdin") == Kind::missing) {
      std::u16string text = engine.DecodeText(bytes);
      std::string().swap(bytes);  // the bytes are not needed while the text converts
      engine.Go(u"stdin", std::move(text), u"N", u"N");
    }
    if (g_interrupted) return kExitInterrupted;
    return write_result(engine, o.web) ? kExitOk : kExitError;
  }

  engine.Go(unit_path(o.source), "", "Y", o.no_save ? "N" : "Y");
  if (g_interrupted) return kExitInterrupted;
  return o.no_save && !write_result(engine, o.web) ? kExitError : kExitOk;
}

int run(const Options& o) {
  if (o.version) {
    qocomp engine;
    write_all(1, utf8_of(engine.MyVersion()) + "\n");
    return kExitOk;
  }

  int console_fd = 2;
  if (o.console == ConsoleTarget::nowhere) {
    console_fd = -1;
  } else if (o.console == ConsoleTarget::file) {
    console_fd = ::open(o.console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (console_fd < 0) {
      say("cannot write the console file " + o.console_file + ": " + std::strerror(errno));
      return kExitError;
    }
  }
  // The console lives as long as the engine state that holds it and closes its file.
  auto console = std::make_shared<Console>(console_fd, o.web, o.console == ConsoleTarget::file);
  // The engine asks for a message box only for run-ending failures; the tool shows
  // its text on the console unless the console got the same report.
  morvane::set_message_box_hook([console](const std::u16string& text) { console->message_box(text); });
  // Nobody can press Step in a tool without interaction: a schema that suspends
  // the run (the `suspend` switch) gets its steps granted, one per yield,
  // instead of waiting forever.
  morvane::set_yield_hook([console] {
    console->tick();
    if (g_engine && g_engine->IsSuspended()) g_engine->AllowToDoStep();
  });

  int status;
  int32_t failed_writes = 0;
  {
    qocomp engine;
    engine.SetCodec(o.encoding);
    engine.give_write_method(console, o.web ? u"W" : u"D");
    if (o.debug) engine.SetDebugOn();
    g_engine = &engine;
    install_interrupt_handler();
    status = convert(o, engine, *console);
    g_engine = nullptr;
    failed_writes = engine.FailedWrites();
  }  // releasing the engine closes its disk variables, whose lines still reach the console

  console->settle_messages();
  console->flush();
  morvane::set_message_box_hook(nullptr);
  morvane::set_yield_hook(nullptr);
  if (g_interrupted) status = kExitInterrupted;
  if (status == kExitOk && console->saw_error_report()) status = kExitError;
  // A run that went on past refused or failed writes, or whose console text was
  // lost, did not do all it was asked: the status says so.
  const bool no_error_yet = status != kExitInterrupted && status != kExitUsage;
  if (failed_writes > 0) {
    const bool one = failed_writes == 1;
    say(std::to_string(failed_writes) + (one ? " write failed or was refused" : " writes failed or were refused") +
        (o.console == ConsoleTarget::nowhere ? "" : " (see the console)"));
    if (no_error_yet) status = kExitError;
  }
  if (console->write_failed()) {
    say(std::string("cannot write the console") +
        (o.console == ConsoleTarget::file ? " file " + o.console_file : std::string()) + ": " +
        std::strerror(console->write_error()));
    if (no_error_yet) status = kExitError;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parse_options(args, options, error)) {
    say(error);
    write_all(2, "Try 'morvane --help'.\n");
    return kExitUsage;
  }
  if (options.help) {
    write_all(1, usage_text());
    return kExitOk;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(options);
  } catch (const std::exception& e) {
    say(e.what());
  } catch (...) {
    say("unexpected failure");
  }
  return g_interrupted ? kExitInterrupted : kExitError;
}
