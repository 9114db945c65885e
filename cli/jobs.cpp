// The shard processes of -j. Each is this program again, with the same
// arguments and MORVANE_JOB=INDEX/COUNT in its environment; its standard error
// is a pipe of frames (job_stream.h) that is read here while it runs. The
// shards run in a process group of their own, so that Ctrl-C reaches them once,
// passed on from here, and each stops cleanly after its current file.
#include "jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console.h"
#include "job_stream.h"

namespace morvane::cli {

namespace {

constexpr int kExitError = 1;
constexpr int kExitInterrupted = 130;

// The shards' ids for the signal handler; 0 where none runs.
constexpr long kSlots = kMaxJobs;
volatile pid_t g_jobs[kSlots] = {};

extern "C" void pass_interrupt_on(int) {
  g_interrupted = 1;
  for (long i = 0; i < kSlots; ++i)
    if (const pid_t pid = g_jobs[i]; pid > 0) ::kill(pid, SIGINT);
}

/// The running program's own file, to start it again.
std::string own_program() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

long usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? n : 1;
}

int run_jobs(const Options& o, const std::vector<std::string>& args, long jobs, int (*worse)(int, int)) {
  const JobLayout layout{o.shard_index, o.shard_count, jobs};
  const std::string program = own_program();
  if (program.empty()) {
    write_all(2, std::string("morvane: cannot find the program to start its jobs: ") + std::strerror(errno) + "\n");
    return kExitError;
  }

  // The merged console goes where the console of one process would go.
  int console_fd = 2;
  bool console_failed = false;
  if (o.console == ConsoleTarget::nowhere || o.verbosity == Verbosity::silent) {
    console_fd = -1;
  } else if (o.console == ConsoleTarget::file) {
    console_fd = ::open(o.console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (console_fd < 0) {
      write_all(2, "morvane: cannot write the console file " + o.console_file + ": " + std::strerror(errno) + "\n");
      return kExitError;
    }
  }
  JobMerger merger(
      layout,
      [&](std::string_view text) {
        if (console_fd >= 0 && !console_failed && !write_all(console_fd, text) && !g_interrupted) console_failed = true;
      },
      [](std::string_view text) { write_all(2, text); });

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = pass_interrupt_on;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends this process at once; the shards follow it
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::vector<char*> argv;
  std::string arg0 = "morvane";
  std::vector<std::string> store(args);
  argv.push_back(arg0.data());
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<pid_t> pids(static_cast<size_t>(jobs), -1);
  std::vector<int> reads(static_cast<size_t>(jobs), -1);
  int status = 0;
  const pid_t parent = ::getpid();
  for (long j = 0; j < jobs && !g_interrupted; ++j) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      write_all(2, std::string("morvane: cannot start a job: ") + std::strerror(errno) + "\n");
      status = worse(status, kExitError);
      break;
    }
    const std::string job = std::to_string(layout.shard_index(j)) + "/" + std::to_string(layout.shard_count());
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A shard ends with the process that started it, and hears Ctrl-C from it only.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(kExitInterrupted);
      ::setpgid(0, 0);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      ::dup2(fds[1], 2);
      ::setenv(kJobVariable, job.c_str(), 1);
      ::execv(program.c_str(), argv.data());
      const std::string m = "morvane: cannot start " + program + ": " + std::strerror(errno) + "\n";
      (void)!::write(2, m.data(), m.size());
      ::_exit(kExitError);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      write_all(2, std::string("morvane: cannot start a job: ") + std::strerror(errno) + "\n");
      status = worse(status, kExitError);
      break;
    }
    pids[static_cast<size_t>(j)] = pid;
    g_jobs[j] = pid;
    reads[static_cast<size_t>(j)] = fds[0];
  }
  // A Ctrl-C while the jobs were being started reaches the ones that run.
  if (g_interrupted) pass_interrupt_on(SIGINT);

  // A job that could not be started has no stream to wait for.
  for (size_t j = 0; j < reads.size(); ++j)
    if (reads[j] < 0) merger.finish(j);

  std::vector<char> buf(1 << 16);
  for (;;) {
    std::vector<pollfd> polled;
    std::vector<size_t> which;
    for (size_t j = 0; j < reads.size(); ++j) {
      if (reads[j] < 0) continue;
      polled.push_back(pollfd{reads[j], POLLIN, 0});
      which.push_back(j);
    }
    if (polled.empty()) break;
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const size_t j = which[i];
      const ssize_t n = ::read(reads[j], buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ::close(reads[j]);
        reads[j] = -1;
        merger.finish(j);
      } else {
        merger.feed(j, std::string_view(buf.data(), static_cast<size_t>(n)));
      }
    }
    merger.pump();
  }
  merger.pump();

  for (long j = 0; j < jobs; ++j) {
    const pid_t pid = pids[static_cast<size_t>(j)];
    if (pid <= 0) continue;
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {}
    g_jobs[j] = 0;
    const std::string name = std::to_string(layout.shard_index(j)) + "/" + std::to_string(layout.shard_count());
    if (WIFEXITED(ws)) {
      status = worse(status, WEXITSTATUS(ws));
    } else if (WIFSIGNALED(ws)) {
      const int sig = WTERMSIG(ws);
      if (sig != SIGINT && sig != SIGTERM)
        write_all(2, "morvane: job " + name + " was ended by signal " + std::to_string(sig) + " (" + strsignal(sig) +
                         "); its files that were not written are missing\n");
      status = worse(status, (sig == SIGINT || sig == SIGTERM) ? kExitInterrupted : kExitError);
    }
  }
  if (o.changed && o.verbosity == Verbosity::full)
    write_all(2, "morvane: " + unchanged_message(merger.unchanged()) + "\n");
  if (console_fd > 2) ::close(console_fd);
  if (console_failed) {
    write_all(2, std::string("morvane: cannot write the console") +
                     (o.console == ConsoleTarget::file ? " file " + o.console_file : std::string()) + "\n");
    status = worse(status, kExitError);
  }
  if (g_interrupted) status = worse(status, kExitInterrupted);
  return status;
}

}  // namespace morvane::cli
