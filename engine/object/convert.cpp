// The value-type entry point: Schema::compile and convert over a qocomp
// object. Every call runs on a thread of its own, so that it has an engine
// state of its own (the state is per thread) and leaves the caller's engine
// objects and hooks alone. Console output is collected; the error reports on
// it become diagnostics. Tested in convert_test.cpp.
#include "morvane/convert.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "engine/base/text.h"
#include "morvane/qocomp.h"

namespace morvane {

namespace {

constexpr std::u16string_view kReport = u"\r\nE x c e p t i o n :   ";
constexpr std::u16string_view kReportContext = u"\r\nN e s t :";
constexpr int kTextErrorNumber = 2048;
constexpr int kExcNumber = 2056;
constexpr int kFileNotFound = 53;
// Failures of the run driver itself, written as plain lines without a number.
constexpr std::u16string_view kDriverFailures[] = {
    u"Problems when creating destination folder: ",
    u" must be a folder.\r\nCannot delete it.",
};

std::string plain_lines(std::u16string_view text) {
  std::string s = to_utf8(text);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

/// The console of one call: keeps (or hands on) the text and turns error reports into diagnostics.
class CollectingConsole : public Dispatch {
 public:
  CollectingConsole(std::string* keep, const std::function<void(std::string_view)>* hand_on)
      : keep_(keep), hand_on_(hand_on) {}

  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    if (hand_on_ && *hand_on_) {
      (*hand_on_)(to_utf8(argument));
    } else if (keep_) {
      *keep_ += to_utf8(argument);
    }
    read_report(argument);
    return true;
  }

  std::vector<Report> diagnostics;

 private:
  void read_report(std::u16string_view text) {
    if (text.substr(0, kReport.size()) == kReport) {
      std::u16string_view rest = text.substr(kReport.size());
      Report d;
      size_t digits = 0;
      while (digits < rest.size() && digits < 9 && rest[digits] >= u'0' && rest[digits] <= u'9') {
        d.number = d.number * 10 + (rest[digits] - u'0');
        ++digits;
      }
      rest = rest.substr(digits);
      if (!rest.empty() && rest[0] == u' ') rest = rest.substr(1);
      // An exception that no statement of the schema handled is reported without its number.
      if (digits == 0) d.number = kExcNumber;
      size_t end = rest.find(kReportContext);
      d.message = plain_lines(rest.substr(0, end));
      d.severity =
          d.number == kTextErrorNumber || d.number == kExcNumber ? ReportSeverity::error : ReportSeverity::fatal;
      diagnostics.push_back(std::move(d));
      return;
    }
    for (auto mark : kDriverFailures) {
      if (text.find(mark) != std::u16string_view::npos) {
        Report d;
        d.message = plain_lines(text);
        while (!d.message.empty() && d.message.front() == '\n') d.message.erase(0, 1);
        d.severity = ReportSeverity::fatal;
        diagnostics.push_back(std::move(d));
        return;
      }
    }
  }

  std::string* keep_;
  const std::function<void(std::string_view)>* hand_on_;
};

Status status_of(const std::vector<Report>& diagnostics) {
  Status s = Status::ok;
  for (const auto& d : diagnostics) {
    if (d.severity == ReportSeverity::fatal) return Status::stopped;
    if (d.severity == ReportSeverity::error) s = Status::failed;
  }
  return s;
}

Report failure(std::string message, ReportSeverity severity = ReportSeverity::fatal, int number = 0) {
  Report d;
  d.number = number;
  d.message = std::move(message);
  d.severity = severity;
  return d;
}

/// Runs `work` on a thread of its own (so with an engine state of its own);
/// an exception becomes a fatal diagnostic.
template <typename Work>
void on_own_engine(std::vector<Report>& diagnostics, Work&& work) {
  std::thread worker([&] {
    try {
      work();
    } catch (const std::exception& e) {
      diagnostics.push_back(failure(e.what()));
    } catch (...) {
      diagnostics.push_back(failure("unexpected failure"));
    }
  });
  worker.join();
}

/// A path as the engine should see it: absolute, normal, without a trailing "/".
std::string engine_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool set_encoding(qocomp& engine, const Options& options, std::vector<Report>& diagnostics) {
  if (engine.SetCodec(options.encoding)) return true;
  diagnostics.push_back(
      failure("unknown encoding '" + options.encoding + "' (utf8 or latin1)", ReportSeverity::fatal, 5));
  return false;
}

/// Compiles `schema` on `engine` (a fresh one): from its file, else from its text.
void compile_on(qocomp& engine, const Schema& schema) {
  if (!schema.path().empty()) {
    engine.Go(schema.path(), "", "Y", "N");
  } else {
    engine.Go(u"schema", engine.DecodeText(schema.text()), u"N", u"N");
  }
}

/// Compiles the schema, then runs `convert_step` on the same engine.
template <typename Step>
Result run_conversion(const Schema& schema, const Options& options, Step&& convert_step) {
  Result r;
  if (!schema.ok()) {
    r.status = Status::stopped;
    r.diagnostics = schema.diagnostics();
    return r;
  }
  on_own_engine(r.diagnostics, [&] {
    auto console = std::make_shared<CollectingConsole>(&r.console, &options.console);
    qocomp engine;
    if (!set_encoding(engine, options, r.diagnostics)) return;
    {
      // The compilation was checked when the schema was made: its console text is not wanted again.
      auto quiet = std::make_shared<CollectingConsole>(nullptr, nullptr);
      engine.give_write_method(quiet, u"D");
      compile_on(engine, schema);
    }
    engine.give_write_method(console, u"D");
    if (options.debug) engine.SetDebugOn();
    convert_step(engine, r);
    r.diagnostics.insert(r.diagnostics.end(), console->diagnostics.begin(), console->diagnostics.end());
    if (int32_t n = engine.FailedWrites(); n > 0) {
      r.diagnostics.push_back(
          failure(std::to_string(n) + (n == 1 ? " write failed or was refused" : " writes failed or were refused"),
                  ReportSeverity::error));
    }
  });
  r.status = status_of(r.diagnostics);
  return r;
}

}  // namespace

/// Compiles `s` on an engine of its own and keeps the messages; a schema
/// with any error is no schema.
void Schema::check(const Options& options) {
  on_own_engine(diagnostics_, [&] {
    auto console = std::make_shared<CollectingConsole>(nullptr, &options.console);
    qocomp engine;
    if (!set_encoding(engine, options, diagnostics_)) return;
    engine.give_write_method(console, u"D");
    if (options.debug) engine.SetDebugOn();
    compile_on(engine, *this);
    diagnostics_.insert(diagnostics_.end(), console->diagnostics.begin(), console->diagnostics.end());
  });
}

Schema Schema::compile(std::string_view text, const Options& options) {
  Schema s;
  s.text_ = std::string(text);
  if (text.find("\\\\") == std::string_view::npos) {
    s.diagnostics_.push_back(failure("the schema text holds no two backslashes: a schema starts after them"));
  } else {
    s.check(options);
  }
  s.status_ = s.diagnostics_.empty() ? Status::ok : Status::stopped;
  return s;
}

Schema Schema::compile_file(const std::string& path, const Options& options) {
  Schema s;
  s.path_ = engine_path(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(s.path_, ec)) {
    s.diagnostics_.push_back(failure("schema file not found: " + path, ReportSeverity::fatal, kFileNotFound));
    s.diagnostics_.back().file = path;
  } else {
    s.check(options);
  }
  s.status_ = s.diagnostics_.empty() ? Status::ok : Status::stopped;
  return s;
}

Result convert(const Schema& schema, std::string_view input, const Options& options) {
  return run_conversion(schema, options, [&](qocomp& engine, Result& r) {
    // An empty screen text makes the engine look for a disk entry of that
    // name: an empty input is converted only when there is none.
    std::error_code ec;
    if (input.empty() && std::filesystem::exists(options.name, ec)) return;
    engine.Go(u(options.name), engine.DecodeText(input), u"N", u"N");
    r.text = engine.EncodeText(engine.ResultText());
  });
}

Result convert_path(const Schema& schema, const std::string& path, const Options& options) {
  std::error_code ec;
  auto kind = std::filesystem::status(path, ec).type();
  if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::directory) {
    Result r;
    r.status = Status::failed;
    r.diagnostics.push_back(
        failure((kind == std::filesystem::file_type::not_found ? "source not found: "
                                                               : "source is not a regular file or a folder: ") +
                    path,
                ReportSeverity::error, kFileNotFound));
    r.diagnostics.back().file = path;
    return r;
  }
  return run_conversion(schema, options, [&](qocomp& engine, Result& r) {
    engine.Go(engine_path(path), "", "Y", options.save_results ? "Y" : "N");
    r.text = engine.EncodeText(engine.ResultText());
  });
}

std::string version() {
  std::string v;
  std::vector<Report> ignored;
  on_own_engine(ignored, [&] {
    qocomp engine;
    v = to_utf8(engine.MyVersion());
  });
  return v;
}

}  // namespace morvane
