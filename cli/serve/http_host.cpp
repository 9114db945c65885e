// Routes of the web host on cpp-httplib: GET / (the page), /style.css and
// /app.js (its assets), /api/examples (the examples as JSON) and POST
// /api/convert (convert_service.h). The page forbids inline script and
// every origin but its own (Content-Security-Policy); a host on a loopback
// address answers only requests that name it (so a page elsewhere cannot
// reach it through a name that resolves to 127.0.0.1). Tested end to end in
// tests/serve_browser_test.py and through tests/serve_test.cpp.
#include "http_host.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "page_assets.h"
#include "serve_options.h"

namespace morvane::serve {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

}  // namespace

struct HttpHost::Impl {
  ConvertService& service;
  std::string examples_json;
  httplib::Server server;
  std::vector<std::string> own_names;  ///< the Host headers a loopback host answers

  Impl(ConvertService& s, const std::vector<Example>& examples) : service(s) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : examples)
      list.push_back({{"name", e.name}, {"schema", e.schema}, {"text", e.text}, {"source", e.source}});
    examples_json = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    routes();
  }

  void asset(const char* path, std::string_view (*bytes)(), const char* type) {
    server.Get(path, [bytes, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(bytes()), type);
    });
  }

  void routes() {
    server.set_payload_max_length(service.limits().max_body);
    server.set_default_headers({{"Content-Security-Policy", kPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (own_names.empty()) return httplib::Server::HandlerResponse::Unhandled;
      const std::string host = req.get_header_value("Host");
      for (const auto& name : own_names)
        if (host == name) return httplib::Server::HandlerResponse::Unhandled;
      res.status = 421;
      res.set_content("This host answers only requests to " + own_names.front() + ".\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    });
    asset("/", page::index_html, "text/html; charset=utf-8");
    asset("/style.css", page::style_css, "text/css; charset=utf-8");
    asset("/app.js", page::app_js, "text/javascript; charset=utf-8");
    server.Get("/api/examples",
               [this](const httplib::Request&, httplib::Response& res) { res.set_content(examples_json, kJson); });
    server.Post("/api/convert", [this](const httplib::Request& req, httplib::Response& res) {
      // Only JSON: a form of another site cannot send it without the browser asking first.
      if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        res.status = 415;
        res.set_content(R"({"status":"bad_request","message":"The request must be application/json."})", kJson);
        return;
      }
      Answer answer = service.convert(req.body);
      res.status = answer.http_status;
      res.set_content(answer.body, kJson);
    });
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          if (res.status == 413) {
            res.set_content(service.body_too_large().body, kJson);
          } else if (res.status == 404) {
            res.set_content("Not found.\n", "text/plain; charset=utf-8");
          } else {
            return httplib::Server::HandlerResponse::Unhandled;
          }
          return httplib::Server::HandlerResponse::Handled;
        }));
  }
};

HttpHost::HttpHost(ConvertService& service, std::vector<Example> examples)
    : impl_(std::make_unique<Impl>(service, examples)) {}

HttpHost::~HttpHost() = default;

int HttpHost::bind(const std::string& host, int port) {
  const int bound = port == 0                                ? impl_->server.bind_to_any_port(host)
                    : impl_->server.bind_to_port(host, port) ? port
                                                             : -1;
  if (bound > 0 && is_loopback(host)) {
    const std::string p = ":" + std::to_string(bound);
    impl_->own_names = {(host.find(':') != std::string::npos ? "[" + host + "]" : host) + p, "localhost" + p,
                        "127.0.0.1" + p, "[::1]" + p};
  }
  return bound;
}

bool HttpHost::run() { return impl_->server.listen_after_bind(); }

void HttpHost::stop() { impl_->server.stop(); }

}  // namespace morvane::serve
