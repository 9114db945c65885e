// Parsing `morvane serve [--listen HOST:PORT] [--examples DIR] ...`.
// Tested in tests/serve_test.cpp.
#include "serve_options.h"

#include <charconv>

namespace morvane::serve {

namespace {

// The whole text must be a decimal number between least and most; an empty text, a trailing byte
// as in "80x", overflow or a value out of range gives false and leaves value untouched.
template <typename Number>
bool number_of(const std::string& text, Number& value, Number least, Number most) {
  Number n{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || n < least || n > most) return false;
  value = n;
  return true;
}

/// HOST:PORT, [V6]:PORT or PORT alone.
bool parse_listen(const std::string& text, ServeOptions& o) {
  std::string host = o.host, port = text;
  // The last colon splits host from port, so "[::1]:9000" gives host "::1" and port 9000, while
  // "8080" alone keeps the current host.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // ":8080" leaves an empty host and is refused; brackets are removed only in front of a port.
    if (host.empty()) return false;
  }
  if (host == "localhost") host = "127.0.0.1";
  o.host = host;
  // o.host is already changed when the port then fails; the caller stops at that false.
  return number_of(port, o.port, 0, 65535);
}

}  // namespace

// A prefix test: any address beginning "127." counts, besides "::1" and "localhost".
bool is_loopback(const std::string& host) { return host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0; }

bool parse_serve_options(const std::vector<std::string>& args, ServeOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    bool has_value = false;
    // "--name=value" splits at the first '=', and the inline value may be empty, as in
    // --examples=; single-dash words are never split.
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    // Returns the inline value, else consumes the next argument whatever it is: "--listen --help"
    // takes "--help" as the address.
    auto take = [&](std::string& out) {
      if (has_value) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // Options may repeat, the later one overwriting; --help is only noted, so a later bad option
    // still fails the parse.
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--listen") {
      if (!take(value)) return false;
      if (!parse_listen(value, o)) {
        error = "--listen takes HOST:PORT (a port from 0 to 65535): " + value;
        return false;
      }
    } else if (arg == "--examples") {
      if (!take(value)) return false;
      o.examples = value;
      // An empty value turns the examples off instead of asking for the default folder.
      o.no_examples = value.empty();
    } else if (arg == "--time-limit") {
      unsigned seconds = 0;
      if (!take(value)) return false;
      if (!number_of(value, seconds, 1u, 3600u)) {
        error = "--time-limit takes whole seconds from 1 to 3600: " + value;
        return false;
      }
      // One number sets both limits: 30 gives wall_ms 30000 and cpu_seconds 30; the bound of 3600
      // keeps seconds * 1000 within unsigned.
      o.limits.wall_ms = seconds * 1000;
      o.limits.cpu_seconds = seconds;
    } else if (arg == "--memory-limit") {
      size_t megabytes = 0;
      if (!take(value)) return false;
      if (!number_of(value, megabytes, size_t{64}, size_t{65536})) {
        error = "--memory-limit takes megabytes from 64 to 65536: " + value;
        return false;
      }
      // Shifting by 20 turns megabytes into bytes: 512 gives 536870912.
      o.limits.memory_bytes = megabytes << 20;
    } else {
      // A word starting with a dash is an unknown option; anything else is a stray positional
      // argument.
      error = (arg.rfind("-", 0) == 0 ? "unknown option for serve: " : "serve takes no argument: ") + arg;
      return false;
    }
  }
  return true;
}

std::string serve_usage_text() {
  return "Usage: morvane serve [--listen HOST:PORT] [--examples DIR] [--time-limit SECONDS]\n"
         "                     [--memory-limit MB]\n"
         "Serves a page to try schemas in a browser, and the JSON API POST /api/convert.\n"
         "\n"
         "  --listen HOST:PORT    where to listen (default 127.0.0.1:8080; port 0: any free port);\n"
         "                        only a loopback address keeps other machines out\n"
         "  --examples DIR        the examples the page offers (default: the installed examples);\n"
         "                        conversions may read this folder and nothing else\n"
         "  --time-limit SECONDS  wall-clock and CPU time of one conversion (default 10)\n"
         "  --memory-limit MB     memory of one conversion (default 512)\n"
         "  -h, --help            this text\n"
         "\n"
         "Each conversion runs in a child process of its own, in web mode, with saving off,\n"
         "confined to a temporary folder that is removed afterwards. See docs/web-host.md and\n"
         "morvane(1).\n";
}

}  // namespace morvane::serve
