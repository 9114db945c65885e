// A thread of the command-line tool's own that never takes a signal: the
// interrupt and lost-input handlers must run on the thread that converts.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

/// Starts `work` on a new thread with every signal blocked in it; a thread
/// that is not joinable when none can be started (`work` is then dropped, and
/// the caller does without).
template <class Work>
std::thread start_quiet_thread(Work&& work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread;
  try {
    thread = std::thread(std::forward<Work>(work));
  } catch (...) {}
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}
