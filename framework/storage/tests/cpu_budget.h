// Runs a body in a child process limited to a CPU budget far beyond what linear work needs: a
// loader that turned quadratic is stopped by the limit instead of holding the test run.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace fwtest {

// True when the child finished within the budget and the body answered true.
inline bool FinishesWithinCpuBudget(int seconds, const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    rlimit limit{rlim_t(seconds), rlim_t(seconds + 1)};
    setrlimit(RLIMIT_CPU, &limit);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace fwtest
