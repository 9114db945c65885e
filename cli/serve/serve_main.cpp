// Starting and stopping the web host: reads its options, makes sure the
// kernel can confine conversions (the host refuses to serve otherwise),
// reads the examples, makes the folder that holds the requests' folders,
// says where it listens, and serves until SIGINT or SIGTERM.
#include "serve_main.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "examples_catalog.h"
#include "http_host.h"
#include "own_program.h"
#include "serve_options.h"
#include "sandbox.h"

namespace morvane::serve {

namespace {

// Exit statuses: 0 after a normal stop or --help, 1 when the host cannot start or stops by itself,
// 2 for a usage error.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Writes one prefixed line to standard error in a single write call; a short or failed write is
// ignored.
void say(const std::string& text) {
  const std::string line = "morvane: " + text + "\n";
  (void)!::write(2, line.data(), line.size());
}

// Like say, but to standard output: the lines a user reads while the host serves.
void tell(const std::string& text) {
  const std::string line = "morvane: " + text + "\n";
  (void)!::write(1, line.data(), line.size());
}

// Falls back to /proc/self/exe when own_program_path gives the empty text; the path goes into the
// children's setup and is where default_examples_folder starts from.
std::string own_program() {
  const std::string path = own_program_path();
  return path.empty() ? std::string("/proc/self/exe") : path;
}

std::string url_of(const std::string& host, int port) {
  return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

// The order matters: options first, then the confinement check before anything is made, then
// examples and the temporary folder, and the signal mask before bind and run start any thread.
int serve_main(const std::vector<std::string>& args) {
  ServeOptions o;
  std::string error;
  if (!parse_serve_options(args, o, error)) {
    say("serve: " + error);
    (void)!::write(2, "Try 'morvane serve --help'.\n", 28);
    return kExitUsage;
  }
  if (o.help) {
    const std::string text = serve_usage_text();
    (void)!::write(1, text.data(), text.size());
    return kExitOk;
  }
  // Without Landlock the host ends here rather than run conversions unconfined.
  if (!confinement_available(error)) {
    say("serve: cannot confine conversions, so nothing is served: " + error);
    return kExitError;
  }
  const std::string program = own_program();
  std::string examples_folder;
  if (!o.no_examples) {
    std::error_code ec;
    examples_folder = o.examples.empty() ? default_examples_folder(program) : o.examples;
    // Only an explicit --examples folder must exist; a missing default folder makes canonical fail
    // and yield the empty text, so no examples are offered.
    if (!o.examples.empty() && !std::filesystem::is_directory(o.examples, ec)) {
      say("serve: examples folder not found: " + o.examples);
      return kExitError;
    }
    // The children's setup receives this absolute, link-free path.
    if (!examples_folder.empty()) examples_folder = std::filesystem::canonical(examples_folder, ec).string();
  }

  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place with a unique suffix and makes the folder readable only
  // by its owner; data() gives a writable buffer.
  std::string temp_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-serve-XXXXXX";
  if (!::mkdtemp(temp_folder.data())) {
    say("serve: cannot make a temporary folder: " + std::string(std::strerror(errno)));
    return kExitError;
  }
  // Removes the temporary folder and all it holds on every return from here on; errors are
  // ignored.
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove_folder{temp_folder};

  ChildSetup setup;
  setup.program = program;
  setup.temp_folder = temp_folder;
  setup.examples = examples_folder;
  setup.limits = o.limits;
  ConvertService service(setup);
  std::vector<Example> examples =
      examples_folder.empty() ? std::vector<Example>() : load_examples(examples_folder, o.limits.max_text);
  const size_t example_count = examples.size();
  HttpHost host(service, std::move(examples));

  // SIGINT and SIGTERM reach one thread that stops the server; the server's
  // threads (started later) inherit the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // bind gives the port actually bound, which differs from o.port when 0 asked for any free port;
  // a negative value means failure, with errno set.
  const int port = host.bind(o.host, o.port);
  if (port < 0) {
    say("serve: cannot listen on " + o.host + ":" + std::to_string(o.port) + ": " + std::strerror(errno));
    return kExitError;
  }
  tell("serving on " + url_of(o.host, port) +
       (is_loopback(o.host) ? " (loopback only: other machines cannot connect)"
                            : " (reachable from other machines: the page and the API have no password)"));
  tell(examples_folder.empty() ? "no examples" : std::to_string(example_count) + " examples from " + examples_folder);
  tell("each conversion: " + seconds_text(o.limits.wall_ms) + ", " + size_text(o.limits.memory_bytes) +
       " of memory, schema up to " + size_text(o.limits.max_schema) + ", text up to " + size_text(o.limits.max_text) +
       "; Ctrl-C stops the host");

  std::atomic<bool> signalled{false};
  // Only this thread takes SIGINT or SIGTERM, since every other thread has them blocked; sigwait
  // returns on either and the host is stopped.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    signalled = true;
    host.stop();
  });
  const bool served = host.run();
  // When run ended by itself the waiter still sits in sigwait; a SIGTERM sent to it stays pending,
  // sigwait takes it, and join can return.
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!served && !signalled) {
    say("serve: the server stopped unexpectedly");
    return kExitError;
  }
  tell("stopped");
  return kExitOk;
}

}  // namespace morvane::serve
