// The conversion API of the web host: POST /api/convert takes
// {schema, text, options} as JSON and answers {status, message, result,
// result_html, console, diagnostics, failed_writes}, with an HTTP status
// that tells a conversion (200) from a request the host refused.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "child_run.h"

namespace morvane::serve {

/// An HTTP answer: its status and its JSON body.
struct Answer {
  int http_status = 200;
  std::string body;
};

/// Runs the conversions of the host, at most `limits.max_running` at once.
class ConvertService {
 public:
  explicit ConvertService(ChildSetup setup) : setup_(std::move(setup)) {}

  /// Answers one request body.
  Answer convert(std::string_view body);
  /// The answer to a body beyond the request limit (413).
  Answer body_too_large() const;
  const Limits& limits() const { return setup_.limits; }

 private:
  ChildSetup setup_;
  std::atomic<unsigned> running_{0};
};

/// A size for people: "512 KB", "4 MB".
std::string size_text(size_t bytes);
/// A time for people: "10 s", "1.5 s".
std::string seconds_text(unsigned ms);

}  // namespace morvane::serve
