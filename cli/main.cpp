// morvane: the command-line front end of the engine. It compiles a schema file
// the way the workbench's "&Go" does, then converts a file, a folder tree or
// standard input with it (several sources in order, on the same engine). Console
// output goes to standard error (or a file, or nowhere); a standard-input result
// goes to standard output exactly. Every error report and schema warning is
// followed on standard error by a located line, FILE:LINE:COL: error: MESSAGE.
// Exit status: 0 normal end; 1 an error report ended a text or the run, writes
// failed or were refused, the console could not be written, or an input does not
// exist or is not a regular file or a folder; 2 usage error; 3 --check found
// warnings only; 130 interrupted by Ctrl-C (or SIGTERM). The worst source counts.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "job_stream.h"
#include "jobs.h"
#include "morvane/diagnostic.h"
#include "morvane/qocomp.h"
#include "morvane/run_setup.h"
#include "options.h"
#include "page_warmer.h"
#include "serve_loader.h"
#include "text_release.h"
#include "progress.h"
#include "serve/worker.h"

namespace {

using morvane::qocomp;
using namespace morvane::cli;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWarnings = 3;  // --check: warnings only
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

// A shard process of -j (MORVANE_JOB set): its standard error carries frames,
// and the console, once made, places the tool's own text among its text.
bool g_job = false;
Console* g_console = nullptr;

/// The tool's own standard-error text.
void tell(const std::string& text) {
  if (g_console)
    g_console->direct(text);
  else
    write_all(2, g_job ? frame(Frame::direct, text) : text);
}

/// The tool's own messages: always to standard error, whatever the console target.
void say(const std::string& text) { tell("morvane: " + text + "\n"); }

enum class Kind { missing, file, folder, other };

Kind kind_of(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return Kind::missing;
  if (S_ISREG(sb.st_mode)) return Kind::file;
  if (S_ISDIR(sb.st_mode)) return Kind::folder;
  return Kind::other;
}

/// A file that shrinks while it is mapped raises SIGBUS where its lost pages
/// are read: the tool says so and ends with an error, before anything was
/// written to standard output.
extern "C" void on_lost_input(int) {
  static const char message[] = "morvane: standard input shrank while it was read\n";
  (void)!::write(2, message, sizeof message - 1);
  ::_exit(kExitError);
}

/// How many bytes at the end of `bytes` start a UTF-8 sequence that they cut
/// short (0 to 3). Decoding them with the bytes that follow gives the text
/// that decoding all the bytes at once gives, in either encoding: a Latin-1
/// byte is one character wherever the blocks are cut.
size_t cut_sequence(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return len > back ? back : 0;
  }
  return 0;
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
    void* p = ::mmap(nullptr, static_cast<size_t>(sb.st_size), PROT_READ, MAP_PRIVATE, 0, 0);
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
  /// The mapped bytes as one text, decoded a block at a time; each block's
  /// pages are given back once it is decoded, so that the bytes and the whole
  /// text are never resident together. The text is what DecodeText would make
  /// of the bytes whole: a sequence cut by a block's end waits for the next.
  std::u16string decode(qocomp& engine) {
    constexpr size_t kBlock = size_t{1} << 20;
    const std::string_view all = bytes();
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* const base = static_cast<char*>(base_);
    std::u16string text;
    text.reserve(all.size());  // never more units than bytes; untouched pages cost nothing
    PageWarmer warmer(text.data(), all.size() * sizeof(char16_t));
    size_t given_back = 0;  // mapped bytes from base_ on that were given back
    for (size_t at = 0; at < all.size();) {
      size_t end = std::min(all.size(), at + kBlock);
      if (end < all.size()) end -= cut_sequence(all.substr(at, end - at));
      const std::string_view block = all.substr(at, end - at);
#ifdef MADV_POPULATE_READ
      const size_t from = ((offset_ + at) / page) * page;
      ::madvise(base + from, offset_ + end - from, MADV_POPULATE_READ);
#endif
      engine.DecodeTextAppend(block, text);
      warmer.reached(text.size() * sizeof(char16_t));
      at = end;
      const size_t done = ((offset_ + at) / page) * page;
      if (done > given_back) {
        ::madvise(base + given_back, done - given_back, MADV_DONTNEED);
        given_back = done;
      }
    }
    // Pages the warmer faulted in past a text of many-byte characters.
    warmer.release_beyond((text.size() + 1) * sizeof(char16_t));
    return text;
  }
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
/// whole result is not held a second time as bytes; a long result that was
/// written out while it grew is not read back whole either, but copied from
/// its file to standard output by the kernel where it can be.
bool write_result(qocomp& engine, bool web) {
  constexpr size_t kPiece = 256 * 1024;
  bool written = true;
  if (web) {
    const std::u16string text = engine.GetResultText();
    for (size_t at = 0; at < text.size() && written;) {
      size_t n = std::min(kPiece, text.size() - at);
      if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) ++n;
      written = write_all(1, engine.EncodeText(std::u16string_view(text).substr(at, n)));
      at += n;
    }
  } else {
    bool read_back_failed = false;
    written = engine.WriteResultBytes(
        1, [](std::string_view bytes) { return write_all(1, bytes); }, read_back_failed);
    if (!written && read_back_failed) {
      // The result written out while it grew could not be read back.
      say(std::string("cannot read the result back: ") + std::strerror(errno));
      return false;
    }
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

/// Names the files of located lines as the user wrote them: a path beneath a
/// SCHEMA or SOURCE argument is shown beneath that argument as written.
class PathNames {
 public:
  void add(const std::string& written) {
    if (written == "-") return;
    std::string shown = written;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    known_.emplace_back(unit_path(written), shown);
  }
  std::string shown(const std::string& file) const {
    for (const auto& [full, as_written] : known_) {
      if (file == full) return as_written;
      if (file.size() > full.size() && file.compare(0, full.size(), full) == 0 && file[full.size()] == '/')
        return (as_written == "/" ? "" : as_written) + file.substr(full.size());
    }
    return file;
  }

 private:
  std::vector<std::pair<std::string, std::string>> known_;
};

/// The worse of two exit statuses: an interrupt, then an error, then success.
int worse(int a, int b) {
  auto rank = [](int s) { return s == kExitInterrupted ? 3 : s == kExitUsage ? 2 : s != kExitOk ? 1 : 0; };
  return rank(b) > rank(a) ? b : a;
}

/// Reads all of standard input and decodes it a block (1 MB) at a time, a
/// UTF-8 sequence cut by a block's end waiting for the rest, into the text
/// DecodeText would make of all the bytes. The decoded blocks are joined only
/// at the end, each freed as it is copied, so that neither the bytes nor a
/// text that doubles as it grows are held beside the whole text. `bytes`
/// counts what was read.
bool read_standard_input(qocomp& engine, std::u16string& text, size_t& bytes) {
  constexpr size_t kBlock = size_t{1} << 20;
  std::vector<std::u16string> blocks;
  std::string block(kBlock, '\0');
  size_t used = 0;  // bytes in `block`, a cut sequence from the last one first
  bytes = 0;
  size_t units = 0;
  const auto decode_block = [&](bool last) {
    const size_t cut = last ? 0 : cut_sequence(std::string_view(block.data(), used));
    blocks.push_back(engine.DecodeText(std::string_view(block.data(), used - cut)));
    units += blocks.back().size();
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(used - cut),
              block.begin() + static_cast<std::ptrdiff_t>(used), block.begin());
    used = cut;
  };
  for (;;) {
    if (used == block.size()) decode_block(false);
    if (!wait_readable(0)) return false;
    const ssize_t r = ::read(0, block.data() + used, block.size() - used);
    if (r < 0) {
      if (errno == EINTR) {
        if (g_interrupted) return false;
        continue;
      }
      return false;
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
    bytes += static_cast<size_t>(r);
  }
  decode_block(true);
  text.clear();
  text.reserve(units);
  for (std::u16string& b : blocks) {
    text += b;
    std::u16string().swap(b);
  }
  return true;
}

/// Converts standard input as the text "stdin"; the result goes to standard output.
int convert_standard_input(const Options& o, qocomp& engine) {
  MappedInput mapped;
  if (mapped.map()) {
    std::u16string text = mapped.decode(engine);
    mapped.release();
    engine.Go(u"stdin", std::move(text), u"N", u"N");
    // The text's pages are given back while its result is written out.
    const TextRelease freeing(engine.TakeText());
    if (g_interrupted) return kExitInterrupted;
    return write_result(engine, o.web) ? kExitOk : kExitError;
  }
  std::u16string text;
  size_t bytes = 0;
  if (!read_standard_input(engine, text, bytes)) {
    if (g_interrupted) return kExitInterrupted;
    say(std::string("cannot read standard input: ") + std::strerror(errno));
    return kExitError;
  }
  // An empty screen text makes the engine look for a disk entry of that name; an
  // entry "stdin" in the current folder must not be converted in its place.
  if (bytes > 0 || kind_of("stdin") == Kind::missing) engine.Go(u"stdin", std::move(text), u"N", u"N");
  const TextRelease freeing(engine.TakeText());
  if (g_interrupted) return kExitInterrupted;
  return write_result(engine, o.web) ? kExitOk : kExitError;
}

int64_t changed_at(const struct stat& sb) { return int64_t{sb.st_mtim.tv_sec} * 1000000000 + sb.st_mtim.tv_nsec; }

/// --changed: the newest change among what every result depends on besides its
/// own file: the schema file (and its link) and the files the schema included
/// while it compiled. An included file that is missing now counts by its
/// folder, whose time changes when a file is deleted from it or made in it;
/// when neither can be looked at, every result counts as old.
int64_t results_depend_since(const Options& o, qocomp& engine) {
  constexpr int64_t kAlways = std::numeric_limits<int64_t>::max();
  struct stat sb;
  int64_t since = 0;
  const auto newest = [&since](const struct stat& s) { since = std::max(since, changed_at(s)); };
  if (::lstat(o.schema.c_str(), &sb) != 0) return kAlways;
  newest(sb);
  if (::stat(o.schema.c_str(), &sb) != 0) return kAlways;
  newest(sb);
  for (const std::u16string& included : morvane::included_files(engine)) {
    const std::string path = utf8_of(included);
    if (::stat(path.c_str(), &sb) == 0) {
      newest(sb);
      if (::lstat(path.c_str(), &sb) == 0) newest(sb);
    } else if (::stat(std::filesystem::path(path).parent_path().c_str(), &sb) == 0) {
      newest(sb);
    } else {
      return kAlways;
    }
  }
  return since;
}

/// Compiles the schema and converts the sources on `engine`; the exit status so far.
int convert(const Options& o, qocomp& engine, Console& console) {
  // Only the kind of each path is looked at here, so that a FIFO, a device or a
  // socket is refused without opening it (opening a FIFO waits for a writer).
  if (Kind k = kind_of(o.schema); k != Kind::file) {
    if (o.verbosity != Verbosity::silent)
      say((k == Kind::missing ? "schema file not found: " : "schema is not a regular file: ") + o.schema);
    return kExitError;
  }

  // Compile the schema file; without a SOURCE the schema file is itself the text
  // converted after its end-of-schema mark.
  const bool schema_is_converted = o.sources.empty() && !o.check;
  engine.Go(unit_path(o.schema), "", "Y", (schema_is_converted && !o.no_save) ? "Y" : "N");
  if (g_interrupted) return kExitInterrupted;
  if (console.saw_error_report()) return kExitError;
  if (o.check) return kExitOk;
  for (const auto& [name, value] : o.defines)
    morvane::set_schema_variable(engine, engine.DecodeText(name), engine.DecodeText(value));
  // The schema is compiled in every shard; its files are split from here on.
  if (o.shard_count > 1) morvane::set_shard(o.shard_index, o.shard_count);
  if (o.changed) morvane::set_changed_only(results_depend_since(o, engine));
  if (g_job) {
    // Each file's console text is told apart, for merging in walk order.
    morvane::set_file_marks([&console](int64_t position, morvane::FileMark mark) {
      const std::string at = std::to_string(position);
      switch (mark) {
        case morvane::FileMark::passed: console.mark(static_cast<char>(Frame::passed), at); break;
        case morvane::FileMark::begins: console.mark(static_cast<char>(Frame::begins), at); break;
        case morvane::FileMark::ends: console.mark(static_cast<char>(Frame::ends), {}); break;
      }
    });
  }
  if (schema_is_converted) return o.no_save && !write_result(engine, o.web) ? kExitError : kExitOk;

  int status = kExitOk;
  for (const std::string& source : o.sources) {
    if (source == "-") {
      status = worse(status, convert_standard_input(o, engine));
    } else if (Kind k = kind_of(source); k == Kind::other) {
      if (o.verbosity != Verbosity::silent) say("source is not a regular file or a folder: " + source);
      status = worse(status, kExitError);
      continue;
    } else {
      // A missing source is the engine's to report ("File of folder ... does not exist.").
      engine.Go(unit_path(source), "", "Y", o.no_save ? "N" : "Y");
      if (k == Kind::missing)
        status = worse(status, kExitError);
      else if (o.no_save && !write_result(engine, o.web))
        status = worse(status, kExitError);
    }
    if (g_interrupted) return kExitInterrupted;
  }
  return status;
}

/// With -o: the folder made (with its parents) and resolved once; the sources'
/// results must not land on the same path. Sets `status` and returns false on failure.
bool prepare_output(const Options& o, std::string& resolved, int& status) {
  std::vector<std::pair<std::string, std::string>> targets;  // result path, source
  for (const std::string& source : o.sources) {
    if (source == "-") continue;
    const std::string name = std::filesystem::path(unit_path(source)).filename().string();
    for (const auto& [target, other] : targets) {
      if (target == name) {
        say("SOURCEs " + other + " and " + source +
            " would write the same results: " + (std::filesystem::path(o.output_dir) / name).string());
        status = kExitUsage;
        return false;
      }
    }
    targets.emplace_back(name, source);
  }
  std::error_code ec;
  std::filesystem::create_directories(o.output_dir, ec);
  std::filesystem::path real = std::filesystem::canonical(o.output_dir, ec);
  if (ec || !std::filesystem::is_directory(real)) {
    say("cannot make the output folder " + o.output_dir + ": " + (ec ? ec.message() : "not a folder"));
    status = kExitError;
    return false;
  }
  resolved = real.string();
  return true;
}

/// One located line: FILE:LINE:COL: error: MESSAGE (without a position: FILE: error: MESSAGE).
std::string located_line(const morvane::Diagnostic& d, const PathNames& names) {
  std::string file = d.file.empty() ? std::string("morvane") : names.shown(utf8_of(d.file));
  std::string where = file + ":";
  if (d.line > 0) where += std::to_string(d.line) + ":" + std::to_string(d.column) + ":";
  return where + (d.severity == morvane::Severity::error ? " error: " : " warning: ") + utf8_of(d.message) + "\n";
}

int run(const Options& o) {
  if (o.version) {
    qocomp engine;
    write_all(1, utf8_of(engine.MyVersion()) + "\n");
    return kExitOk;
  }

  std::string output_root;
  if (!o.output_dir.empty() && !o.check) {
    int status = kExitOk;
    if (!prepare_output(o, output_root, status)) {
      if (status == kExitUsage) tell("Try 'morvane --help'.\n");
      return status;
    }
  }

  int console_fd = 2;
  if (g_job) {
    // The process that started the shard puts the consoles together and
    // sends the text where it belongs.
    if (o.verbosity == Verbosity::silent || o.check) console_fd = -1;
  } else if (o.console == ConsoleTarget::nowhere || o.verbosity == Verbosity::silent || o.check) {
    console_fd = -1;
  } else if (o.console == ConsoleTarget::file) {
    console_fd = ::open(o.console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (console_fd < 0) {
      say("cannot write the console file " + o.console_file + ": " + std::strerror(errno));
      return kExitError;
    }
  }
  // The console lives as long as the engine state that holds it and closes its file.
  auto console = std::make_shared<Console>(console_fd, o.web, o.console == ConsoleTarget::file && !g_job);
  // tell() uses the console while it lives, and forgets it before it goes.
  struct Forget {
    ~Forget() { g_console = nullptr; }
  } forget;
  if (g_job) {
    console->frame_output();
    g_console = console.get();
  }
  static int32_t last_failed_writes = 0;
  if (o.verbosity == Verbosity::quiet) {
    console->keep_failures_only([] {
      if (g_engine) last_failed_writes = g_engine->FailedWrites();
      return last_failed_writes;
    });
  }
  // The engine asks for a message box only for run-ending failures; the tool shows
  // its text on the console unless the console got the same report.
  morvane::set_message_box_hook([console](const std::u16string& text) { console->message_box(text); });
  // Nobody can press Step in a tool without interaction: a schema that suspends
  // the run (the `suspend` switch) gets its steps granted, one per yield,
  // instead of waiting forever.
  // A long run shows where it stands on a terminal that the console leaves free.
  std::shared_ptr<Progress> progress;
  if (::isatty(2) && !o.check && o.verbosity != Verbosity::silent &&
      (o.verbosity == Verbosity::quiet || o.console != ConsoleTarget::standard_error)) {
    progress = std::make_shared<Progress>(2);
    if (console_fd == 2) console->before_write([progress] { progress->clear(); });
  }
  morvane::set_yield_hook([console, progress] {
    console->tick();
    if (progress && g_engine) progress->update(*g_engine);
    if (g_engine && g_engine->IsSuspended()) g_engine->AllowToDoStep();
  });
  // Each report and warning gets its located line on standard error, after the
  // report's block has gone out.
  PathNames names;
  names.add(o.schema);
  for (const auto& s : o.sources) names.add(s);
  int errors = 0, warnings = 0;
  morvane::set_diagnostic_hook([&](const morvane::Diagnostic& d) {
    (d.severity == morvane::Severity::error ? errors : warnings) += 1;
    if (o.verbosity == Verbosity::silent) return;
    console->flush();
    if (progress) progress->clear();
    console->direct(located_line(d, names));
  });
  if (!o.includes.empty() || !o.excludes.empty()) {
    morvane::set_source_filter([&o](const std::u16string& below) {
      const std::string path = utf8_of(below);
      bool keep = o.includes.empty();
      for (const auto& g : o.includes) keep = keep || glob_matches(g, path);
      for (const auto& g : o.excludes) keep = keep && !glob_matches(g, path);
      return keep;
    });
  }

  int status;
  int32_t failed_writes = 0;
  {
    qocomp engine;
    engine.SetCodec(o.encoding);
    if (!output_root.empty()) morvane::set_result_folder(engine.DecodeText(output_root));
    engine.give_write_method(console, o.web ? u"W" : u"D");
    if (o.debug) engine.SetDebugOn();
    if (o.check) {
      // Compiling is all: the run is stopped once the schema is compiled.
      console->watch([](const std::u16string& text) {
        if (text.find(u"S C H E M A   C O M P I L E D") != std::u16string::npos && g_engine) g_engine->command_stop();
      });
    }
    g_engine = &engine;
    install_interrupt_handler();
    status = convert(o, engine, *console);
    failed_writes = engine.FailedWrites();
    last_failed_writes = failed_writes;
    g_engine = nullptr;
  }  // releasing the engine closes its disk variables, whose lines still reach the console

  console->settle_messages();
  console->flush();
  if (progress) progress->clear();
  if (o.changed && !o.check) {
    // A shard process of -j hands its count on; the process that started it tells the sum.
    const int64_t unchanged = morvane::unchanged_files();
    if (g_job)
      write_all(2, frame(Frame::unchanged, std::to_string(unchanged)));
    else if (o.verbosity == Verbosity::full)
      say(unchanged_message(unchanged));
  }
  morvane::set_changed_only(-1);
  morvane::set_message_box_hook(nullptr);
  morvane::set_yield_hook(nullptr);
  morvane::set_diagnostic_hook(nullptr);
  morvane::set_result_folder(u"");
  morvane::set_source_filter(nullptr);
  morvane::set_shard(0, 1);
  morvane::set_file_marks(nullptr);
  if (o.check) {
    if (g_interrupted) return kExitInterrupted;
    if (errors > 0 || console->saw_error_report()) return kExitError;
    return warnings > 0 ? kExitWarnings : kExitOk;
  }
  if (g_interrupted) status = kExitInterrupted;
  // An error the engine located (an exception no statement handles, such as
  // a text whose end was met again and again) is an error of the run too.
  if (status == kExitOk && (errors > 0 || console->saw_error_report())) status = kExitError;
  // A run that went on past refused or failed writes, or whose console text was
  // lost, did not do all it was asked: the status says so.
  const bool no_error_yet = status != kExitInterrupted && status != kExitUsage;
  const bool tell = o.verbosity != Verbosity::silent;
  if (failed_writes > 0) {
    const bool one = failed_writes == 1;
    if (tell)
      say(std::to_string(failed_writes) + (one ? " write failed or was refused" : " writes failed or were refused") +
          (o.console == ConsoleTarget::nowhere ? "" : " (see the console)"));
    if (no_error_yet) status = kExitError;
  }
  if (console->write_failed()) {
    if (tell)
      say(std::string("cannot write the console") +
          (o.console == ConsoleTarget::file ? " file " + o.console_file : std::string()) + ": " +
          std::strerror(console->write_error()));
    if (no_error_yet) status = kExitError;
  }
  return status;
}

/// Standard input left unread: no SOURCE, yet something is piped or redirected in.
void hint_standard_input(const Options& o) {
  if (!o.sources.empty() || o.check || o.verbosity == Verbosity::silent) return;
  struct stat sb;
  if (::fstat(0, &sb) != 0) return;
  const bool piped = S_ISFIFO(sb.st_mode) || (S_ISREG(sb.st_mode) && sb.st_size > 0);
  if (piped) say("standard input is not read without SOURCE -; to convert it: morvane " + o.schema + " -");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The web host and its conversion child (a file named "serve" is ./serve).
  if (!args.empty() && args[0] == morvane::serve::kWorkerArgument) morvane::serve::run_worker();
  if (!args.empty() && args[0] == "serve") {
    std::signal(SIGPIPE, SIG_IGN);
    return run_serve(std::vector<std::string>(args.begin() + 1, args.end()));
  }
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
  // A write past the file-size limit (ulimit -f) fails like a full disk and is
  // reported as a failed write, instead of ending the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const char* job = std::getenv(kJobVariable)) {
    // A shard process of -j: the shard is the one it was given.
    long long index = 0, count = 0;
    if (std::sscanf(job, "%lld/%lld", &index, &count) == 2 && count >= 1 && index >= 0 && index < count) {
      g_job = true;
      options.shard_index = index;
      options.shard_count = count;
      options.jobs = 1;
    }
  }
  if (!g_job) hint_standard_input(options);
  try {
    if (!g_job && options.jobs != 1 && !options.check) {
      const long jobs = options.jobs == 0 ? usable_cores() : options.jobs;
      if (jobs > 1) return run_jobs(options, args, jobs, worse);
    }
    return run(options);
  } catch (const std::exception& e) {
    say(e.what());
  } catch (...) {
    say("unexpected failure");
  }
  return g_interrupted ? kExitInterrupted : kExitError;
}
