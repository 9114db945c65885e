// Test helper: runs the built command-line tool in a folder, with a given
// standard input, and collects its output streams and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace morvane::testing_tool {

/// The tool to run: MORVANE_CLI (set by ctest), else the build folder's morvane.
inline std::string tool_path() {
  if (const char* p = std::getenv("MORVANE_CLI"); p && *p) return p;
  return std::string(MORVANE_BINARY_DIR) + "/morvane";
}

struct ToolRun {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
};

// The whole-file helpers and the examples, for the tests that run the tool.
using test_support::example;
using test_support::file_text;
using test_support::KeepFiles;
using test_support::put_file;
using test_support::tree;
using test_support::write_file;

/// Starts the tool in `dir` with `args`; standard input from `dir`/.stdin, output
/// streams into `dir`/.stdout and `dir`/.stderr.
inline pid_t start_tool(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
  put_file(dir + "/.stdin", input);
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open((dir + "/.stdin").c_str(), O_RDONLY);
    int out = ::open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::string tool = tool_path();
    std::vector<std::string> copy = args;
    std::vector<char*> argv{tool.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

/// Waits for a tool started by start_tool and collects its streams.
inline ToolRun finish_tool(const std::string& dir, pid_t pid) {
  ToolRun r;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = file_text(dir + "/.stdout");
  r.err = file_text(dir + "/.stderr");
  std::error_code ec;
  for (const char* f : {"/.stdin", "/.stdout", "/.stderr"}) std::filesystem::remove(dir + f, ec);
  return r;
}

/// Waits at most `seconds` for the child `pid` to end; one still running then is
/// killed. Its exit status (128 + signal when a signal ended it), or -1 when it
/// had to be killed.
inline int wait_within(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int wstatus = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

/// finish_tool with a safety deadline: status -1 when the tool did not end within
/// `seconds` and was killed.
inline ToolRun finish_tool_within(const std::string& dir, pid_t pid, int seconds) {
  ToolRun r;
  r.status = wait_within(pid, seconds);
  r.out = file_text(dir + "/.stdout");
  r.err = file_text(dir + "/.stderr");
  std::error_code ec;
  for (const char* f : {"/.stdin", "/.stdout", "/.stderr"}) std::filesystem::remove(dir + f, ec);
  return r;
}

inline ToolRun run_tool(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "") {
  return finish_tool(dir, start_tool(dir, args, input));
}

/// A fresh temporary folder, removed with its contents.
using TempFolder = test_support::ScratchFolder;

}  // namespace morvane::testing_tool
