// Starting, feeding, watching and ending one conversion child. The host is
// multithreaded (the HTTP library's pool), so the child does nothing between
// fork and exec but move its pipes into place, close every other descriptor
// and set its resource limits. The parent then writes the request and reads
// the reply in one poll loop that also keeps the clock: at the wall-clock
// limit the child gets SIGTERM (the engine's command_stop), after the grace
// time SIGKILL; a resident size beyond the memory limit or a reply beyond the
// output limit ends it at once. The request folder is removed in every case.
// Tested in tests/serve_test.cpp.
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sandbox.h"
#include "worker.h"

extern char** environ;

namespace morvane::serve {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 20;
/// Room in a reply for its framing and diagnostics beyond the output itself.
constexpr size_t kReplyOverhead = size_t{1} << 20;

/// The environment the child gets: nothing of the host's but the locale,
/// the time zone, the library path and the sanitizers' settings.
std::vector<std::string> child_environment() {
  static const char* const kKept[] = {
      "LANG=", "LC_ALL=", "TZ=", "LD_LIBRARY_PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    for (const char* k : kKept)
      if (std::strncmp(*e, k, std::strlen(k)) == 0) env.emplace_back(*e);
  }
  return env;
}

/// The resident size of process `pid` in bytes; 0 when unknown.
size_t resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  size_t pages_total = 0, pages_resident = 0;
  if (!(statm >> pages_total >> pages_resident)) return 0;
  return pages_resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
  return "ended";
}

/// A folder of its own for one request, beneath `parent`; empty on failure.
std::string make_request_folder(const std::string& parent) {
  std::string pattern = parent + "/request-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::string();
  return pattern;
}

}  // namespace

ChildOutcome run_in_child(WorkRequest request, const ChildSetup& setup) {
  // A child that ends before it read its request must not end the host with
  // SIGPIPE: the write then fails with EPIPE and the child's end tells the rest.
  static const bool pipes_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)pipes_ignored;
  ChildOutcome outcome;
  const Limits& limits = setup.limits;
  request.root = make_request_folder(setup.temp_folder);
  if (request.root.empty()) {
    outcome.end = ChildEnd::not_started;
    outcome.detail = std::string("cannot make a request folder: ") + std::strerror(errno);
    return outcome;
  }
  request.examples = setup.examples;
  request.max_output = limits.max_result;
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove_folder{request.root};

  const std::string bytes = encode_request(request);
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) {
    outcome.end = ChildEnd::not_started;
    outcome.detail = std::string("cannot make a pipe: ") + std::strerror(errno);
    return outcome;
  }
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    outcome.end = ChildEnd::not_started;
    outcome.detail = std::string("cannot make a pipe: ") + std::strerror(errno);
    return outcome;
  }
  // Everything the child needs is made before fork: after it, only system calls.
  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = setup.program;
  std::string argument = kWorkerArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    // The host blocks SIGINT and SIGTERM in all its threads; the child takes them again.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    apply_resource_limits(limits);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int in = to_child[1], out = from_child[0];
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (pid < 0) {
    close_fd(in);
    close_fd(out);
    outcome.end = ChildEnd::not_started;
    outcome.detail = std::string("cannot start a conversion: ") + std::strerror(errno);
    return outcome;
  }
  ::fcntl(in, F_SETFL, O_NONBLOCK);
  ::fcntl(out, F_SETFL, O_NONBLOCK);

  const auto start = Clock::now();
  const auto stop_at = start + std::chrono::milliseconds(limits.wall_ms);
  const auto kill_at = stop_at + std::chrono::milliseconds(limits.grace_ms);
  const size_t max_reply = 2 * limits.max_result + kReplyOverhead;
  std::string reply;
  size_t written = 0;
  bool asked_to_stop = false, killed = false;
  ChildEnd ended_by = ChildEnd::replied;
  int status = 0;
  bool reaped = false;

  auto kill_now = [&](ChildEnd why) {
    if (!killed) ::kill(pid, SIGKILL);
    killed = true;
    if (ended_by == ChildEnd::replied || ended_by == ChildEnd::timed_out) ended_by = why;
  };

  while (!reaped) {
    struct pollfd fds[2];
    nfds_t n = 0;
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (n > 0) {
      ::poll(fds, n, kPollMs);
    } else {
      ::usleep(kPollMs * 1000);
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].fd == in && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t w = ::write(in, bytes.data() + written, bytes.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == bytes.size()) close_fd(in);
      } else if (fds[i].fd == out && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) {
        char buffer[1 << 16];
        const ssize_t r = ::read(out, buffer, sizeof buffer);
        if (r > 0) {
          reply.append(buffer, static_cast<size_t>(r));
          if (reply.size() > max_reply) {
            kill_now(ChildEnd::too_large);
            close_fd(out);
          }
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          close_fd(out);
        }
      }
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    const auto now = Clock::now();
    if (!killed && limits.memory_bytes > 0 && resident_bytes(pid) > limits.memory_bytes) {
      kill_now(ChildEnd::out_of_memory);
    } else if (!asked_to_stop && now >= stop_at) {
      ::kill(pid, SIGTERM);  // the worker calls command_stop and answers with what it has
      asked_to_stop = true;
      ended_by = ChildEnd::timed_out;
    } else if (asked_to_stop && !killed && now >= kill_at) {
      kill_now(ChildEnd::timed_out);
    }
  }
  // What the child wrote before it ended is still in the pipe.
  while (out >= 0) {
    char buffer[1 << 16];
    const ssize_t r = ::read(out, buffer, sizeof buffer);
    if (r > 0 && reply.size() <= max_reply) {
      reply.append(buffer, static_cast<size_t>(r));
    } else if (r <= 0 && errno != EINTR) {
      close_fd(out);
    }
  }
  close_fd(in);

  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && !killed)))
    ended_by = ended_by == ChildEnd::replied ? ChildEnd::timed_out : ended_by;  // the CPU-time limit
  if (std::optional<WorkReply> decoded = decode_reply(reply);
      decoded && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !reply.empty()) {
    outcome.has_reply = true;
    outcome.reply = std::move(*decoded);
    // Stopped without being asked: the soft CPU-time limit (SIGXCPU) did it.
    if (outcome.reply.stopped && ended_by == ChildEnd::replied) ended_by = ChildEnd::timed_out;
    if (outcome.reply.out_of_memory && ended_by == ChildEnd::replied) ended_by = ChildEnd::out_of_memory;
    if (outcome.reply.output_overflow && ended_by == ChildEnd::replied) ended_by = ChildEnd::too_large;
  } else if (ended_by == ChildEnd::replied) {
    ended_by = ChildEnd::crashed;
  }
  outcome.end = ended_by;
  outcome.detail = describe_status(status);
  return outcome;
}

}  // namespace morvane::serve
