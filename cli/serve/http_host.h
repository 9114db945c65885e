// The HTTP side of `morvane serve`: the page, its assets, the examples and
// the conversion API, on one listening socket.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert_service.h"
#include "examples_catalog.h"

namespace morvane::serve {

class HttpHost {
 public:
  /// Serves `service` and `examples`; nothing listens before `bind`.
  HttpHost(ConvertService& service, std::vector<Example> examples);
  ~HttpHost();
  HttpHost(const HttpHost&) = delete;
  HttpHost& operator=(const HttpHost&) = delete;

  /// Binds `host`:`port` (port 0: any free port); the port bound, or -1.
  int bind(const std::string& host, int port);
  /// Answers requests until `stop`; false when it could not listen.
  bool run();
  /// Ends `run` (from any thread).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::serve
