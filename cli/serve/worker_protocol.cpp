// The framing of the host's requests to its conversion child and of the
// child's replies. Tested in tests/serve_test.cpp.
#include "worker_protocol.h"

#include <charconv>

namespace morvane::serve {

namespace {

// Takes the bytes from at up to the next '\n' as line and moves at past it; without a '\n' it
// gives false and changes neither.
bool read_line(std::string_view bytes, size_t& at, std::string_view& line) {
  const size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = bytes.substr(at, end - at);
  at = end + 1;
  return true;
}

// No range check here: the text must be nothing but a number of the type, so an empty text, a
// trailing byte or overflow gives false; a leading '-' is accepted for the signed fields.
template <typename Number>
bool number_of(std::string_view text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Flags travel as "1" or "0"; the decoders read anything but "1" as false.
const char* flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// Names end at a line end while values are length-prefixed and may hold any bytes: {"debug","1"}
// becomes "debug\n1\n1", and the next name follows the last value byte directly.
std::string encode_fields(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    out += name;
    out += '\n';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
  }
  return out;
}

// Reads a name, a length and exactly that many bytes per field until the bytes run out; a missing
// line end, a non-decimal length or a length past the end rejects the whole list, and empty bytes
// give an empty list.
std::optional<Fields> decode_fields(std::string_view bytes) {
  Fields fields;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string_view name, length;
    size_t n = 0;
    if (!read_line(bytes, at, name) || !read_line(bytes, at, length) || !number_of(length, n)) return std::nullopt;
    // Compared against the remainder rather than as at + n, so a huge length cannot overflow the
    // sum.
    if (n > bytes.size() - at) return std::nullopt;
    fields.emplace_back(std::string(name), std::string(bytes.substr(at, n)));
    at += n;
  }
  return fields;
}

std::string encode_request(const WorkRequest& r) {
  return encode_fields({{"schema", r.schema},
                        {"text", r.text},
                        {"debug", flag(r.debug)},
                        {"root", r.root},
                        {"examples", r.examples},
                        {"max_output", std::to_string(r.max_output)}});
}

// Unknown names are skipped and missing ones keep their defaults; a repeated name overwrites, so
// the last one wins. Only a bad max_output makes the request unreadable.
std::optional<WorkRequest> decode_request(std::string_view bytes) {
  auto fields = decode_fields(bytes);
  if (!fields) return std::nullopt;
  WorkRequest r;
  for (auto& [name, value] : *fields) {
    if (name == "schema") {
      r.schema = std::move(value);
    } else if (name == "text") {
      r.text = std::move(value);
    } else if (name == "debug") {
      r.debug = value == "1";
    } else if (name == "root") {
      r.root = std::move(value);
    } else if (name == "examples") {
      r.examples = std::move(value);
    } else if (name == "max_output") {
      if (!number_of(value, r.max_output)) return std::nullopt;
    }
  }
  return r;
}

std::string encode_reply(const WorkReply& r) {
  Fields f{{"result", r.result},
           {"result_html", r.result_html},
           {"console", r.console},
           {"failed_writes", std::to_string(r.failed_writes)},
           {"stopped", flag(r.stopped)},
           {"out_of_memory", flag(r.out_of_memory)},
           {"output_overflow", flag(r.output_overflow)},
           {"failure", r.failure}};
  for (const auto& d : r.diagnostics) {
    // One diagnostic: its number opens it, the fields after it fill it in.
    f.emplace_back("d.number", std::to_string(d.number));
    f.emplace_back("d.message", d.message);
    f.emplace_back("d.file", d.file);
    f.emplace_back("d.line", std::to_string(d.line));
    f.emplace_back("d.column", std::to_string(d.column));
    f.emplace_back("d.warning", flag(d.warning));
  }
  return encode_fields(f);
}

// As with requests, unknown names are skipped; a bad number in any field rejects the whole reply.
std::optional<WorkReply> decode_reply(std::string_view bytes) {
  auto fields = decode_fields(bytes);
  if (!fields) return std::nullopt;
  WorkReply r;
  for (auto& [name, value] : *fields) {
    bool ok = true;
    if (name == "result") {
      r.result = std::move(value);
    } else if (name == "result_html") {
      r.result_html = std::move(value);
    } else if (name == "console") {
      r.console = std::move(value);
    } else if (name == "failed_writes") {
      ok = number_of(value, r.failed_writes);
    } else if (name == "stopped") {
      r.stopped = value == "1";
    } else if (name == "out_of_memory") {
      r.out_of_memory = value == "1";
    } else if (name == "output_overflow") {
      r.output_overflow = value == "1";
    } else if (name == "failure") {
      r.failure = std::move(value);
    } else if (name == "d.number") {
      // Each d.number opens a new diagnostic and later d.* fields fill the last one opened, so a
      // d.message before any d.number rejects the reply.
      r.diagnostics.emplace_back();
      ok = number_of(value, r.diagnostics.back().number);
    } else if (name.rfind("d.", 0) == 0) {
      if (r.diagnostics.empty()) return std::nullopt;
      WorkDiagnostic& d = r.diagnostics.back();
      // An unknown d.* name changes nothing and a repeated one overwrites the earlier value.
      if (name == "d.message") d.message = std::move(value);
      if (name == "d.file") d.file = std::move(value);
      if (name == "d.line") ok = number_of(value, d.line);
      if (name == "d.column") ok = number_of(value, d.column);
      if (name == "d.warning") d.warning = value == "1";
    }
    if (!ok) return std::nullopt;
  }
  return r;
}

}  // namespace morvane::serve
