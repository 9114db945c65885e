// The JSON side of POST /api/convert: reads and checks the request, runs it
// in a child (child_run.h), and turns the child's end into a status, a
// message and an HTTP status. A conversion that ran answers 200 whatever the
// schema did (its status says ok, failed or stopped); the host's refusals
// have their own HTTP statuses: 400 a malformed request, 413 a schema, text
// or body beyond its limit, 408 the time limit, 422 the memory or output
// limit, 503 too many conversions at once, 500 a child that failed.
// Tested in tests/serve_test.cpp.
#include "convert_service.h"

#include <nlohmann/json.hpp>

namespace morvane::serve {

namespace {

using nlohmann::json;

constexpr int kTextError = 2048;
constexpr int kUnhandledException = 2056;

Answer refusal(int http_status, const std::string& status, const std::string& message) {
  json j = {{"status", status}, {"message", message},           {"result", ""},      {"result_html", ""},
            {"console", ""},    {"diagnostics", json::array()}, {"failed_writes", 0}};
  return {http_status, j.dump()};
}

/// ok, failed (an error ended the text, or a write was refused) or stopped
/// (an error ended the run, or the schema did not compile).
std::string status_of(const WorkReply& reply) {
  std::string status = reply.failed_writes > 0 ? "failed" : "ok";
  for (const auto& d : reply.diagnostics) {
    if (d.warning) continue;
    if (d.number != kTextError && d.number != kUnhandledException) return "stopped";
    status = "failed";
  }
  return status;
}

json diagnostics_of(const WorkReply& reply) {
  json list = json::array();
  for (const auto& d : reply.diagnostics) {
    list.push_back({{"number", d.number},
                    {"message", d.message},
                    {"file", d.file},
                    {"line", d.line},
                    {"column", d.column},
                    {"severity", d.warning ? "warning" : "error"}});
  }
  return list;
}

/// The request's text field `name`: false with `error` set when it is there but no text.
bool text_field(const json& request, const char* name, std::string& value, std::string& error) {
  auto it = request.find(name);
  if (it == request.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string("\"") + name + "\" must be a text.";
    return false;
  }
  value = it->get<std::string>();
  return true;
}

}  // namespace

std::string size_text(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string seconds_text(unsigned ms) {
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000 != 0) s += "." + std::to_string(ms % 1000 / 100);
  return s + " s";
}

Answer ConvertService::body_too_large() const {
  return refusal(413, "too_large", "The request is larger than the limit of " + size_text(limits().max_body) + ".");
}

Answer ConvertService::convert(std::string_view body) {
  const Limits& limits = setup_.limits;
  if (body.size() > limits.max_body) return body_too_large();
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    return refusal(400, "bad_request", "The request is not a JSON object with \"schema\" and \"text\".");
  WorkRequest work;
  std::string error;
  if (!request.contains("schema")) return refusal(400, "bad_request", "The request has no \"schema\".");
  if (!text_field(request, "schema", work.schema, error) || !text_field(request, "text", work.text, error))
    return refusal(400, "bad_request", error);
  if (auto options = request.find("options"); options != request.end() && !options->is_null()) {
    if (!options->is_object()) return refusal(400, "bad_request", "\"options\" must be an object.");
    if (auto debug = options->find("debug"); debug != options->end()) {
      if (!debug->is_boolean()) return refusal(400, "bad_request", "\"options.debug\" must be true or false.");
      work.debug = debug->get<bool>();
    }
  }
  if (work.schema.size() > limits.max_schema)
    return refusal(413, "too_large", "The schema is larger than the limit of " + size_text(limits.max_schema) + ".");
  if (work.text.size() > limits.max_text)
    return refusal(413, "too_large", "The text is larger than the limit of " + size_text(limits.max_text) + ".");

  // A place among the running conversions, or 503.
  unsigned now = running_.load();
  do {
    if (now >= limits.max_running)
      return refusal(503, "busy", "The host is busy with other conversions; try again in a moment.");
  } while (!running_.compare_exchange_weak(now, now + 1));
  ChildOutcome outcome = run_in_child(std::move(work), setup_);
  running_.fetch_sub(1);

  int http_status = 200;
  std::string status, message;
  switch (outcome.end) {
    case ChildEnd::replied:
      if (!outcome.reply.failure.empty()) {
        http_status = 500;
        status = "internal";
        message = "The conversion could not run: " + outcome.reply.failure + ".";
      } else {
        status = status_of(outcome.reply);
      }
      break;
    case ChildEnd::timed_out:
      http_status = 408;
      status = "time_limit";
      message = "The conversion took longer than the limit of " + seconds_text(limits.wall_ms) + " and was stopped.";
      break;
    case ChildEnd::out_of_memory:
      http_status = 422;
      status = "memory_limit";
      message =
          "The conversion needed more memory than the limit of " + size_text(limits.memory_bytes) + " and was stopped.";
      break;
    case ChildEnd::too_large:
      http_status = 422;
      status = "output_limit";
      message = "The result and the console grew beyond the limit of " + size_text(limits.max_result) +
                " and the conversion was stopped.";
      break;
    case ChildEnd::crashed:
      http_status = 500;
      status = "internal";
      message = "The conversion failed: it " + outcome.detail + ".";
      break;
    case ChildEnd::not_started:
      http_status = 500;
      status = "internal";
      message = "The conversion could not start: " + outcome.detail + ".";
      break;
  }
  const WorkReply& r = outcome.reply;
  json answer = {{"status", status},
                 {"message", message},
                 {"result", r.result},
                 {"result_html", r.result_html},
                 {"console", r.console},
                 {"diagnostics", diagnostics_of(r)},
                 {"failed_writes", r.failed_writes}};
  return {http_status, answer.dump(-1, ' ', false, json::error_handler_t::replace)};
}

}  // namespace morvane::serve
