// What the web host and its conversion child say to each other over their
// pipes: a request (schema, text, settings) one way, a reply (result, console,
// status, diagnostics) the other. Both are lists of named byte fields, each
// written as NAME, a line end, the length in decimal, a line end, the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::serve {

/// Named byte fields in order; a name may repeat.
using Fields = std::vector<std::pair<std::string, std::string>>;

/// The fields as bytes.
std::string encode_fields(const Fields& fields);
/// The fields of `bytes`; nothing when the bytes are not a whole list of fields.
std::optional<Fields> decode_fields(std::string_view bytes);

/// What the host asks the child to convert.
struct WorkRequest {
  std::string schema;       ///< schema text, UTF-8
  std::string text;         ///< source text, UTF-8
  bool debug = false;       ///< trace the run on the console
  std::string root;         ///< the request's own folder: the only place the child may write
  std::string examples;     ///< the folder the child may read besides `root`; empty for none
  uint64_t max_output = 0;  ///< bytes of result and console the child keeps; beyond them it stops
};

/// One structured report of the engine, in UTF-8.
struct WorkDiagnostic {
  int32_t number = 0;
  std::string message;
  std::string file;
  int32_t line = 0;
  int32_t column = 0;
  bool warning = false;
};

/// What the child gives back.
struct WorkReply {
  std::string result;       ///< the result as `morvane SCHEMA -` writes it
  std::string result_html;  ///< the result in web form (credit line, CR LF, HTML)
  std::string console;      ///< the console as the engine wrote it through Write (HTML)
  std::vector<WorkDiagnostic> diagnostics;
  int32_t failed_writes = 0;     ///< writes the engine refused or that failed
  bool stopped = false;          ///< the run was stopped from outside (the wall-clock limit)
  bool out_of_memory = false;    ///< an allocation failed at the memory limit
  bool output_overflow = false;  ///< result or console passed `max_output`; the run was stopped
  std::string failure;           ///< set when the child could not convert at all (confinement failed, ...)
};

std::string encode_request(const WorkRequest& request);
std::optional<WorkRequest> decode_request(std::string_view bytes);
std::string encode_reply(const WorkReply& reply);
std::optional<WorkReply> decode_reply(std::string_view bytes);

}  // namespace morvane::serve
