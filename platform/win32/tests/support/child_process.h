// This test program started again as a second process: the child sees `envName`=`value` in its
// environment (ChildMode reads it before any test runs), `args` after its program name, and its
// standard output comes back line by line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zrtest {

class ChildProcess {
 public:
  ChildProcess(const char* envName, const std::string& value, const std::vector<std::string>& args = {});
  ~ChildProcess();  // a child still running is ended with SIGTERM
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of the child's output; empty at its end or after the time limit, which only
  // guards against a hang: a child on a busy machine may take a minute to start.
  std::string Line(int timeoutMs = 120000);
  // The child's exit code once it ends; -1 when it was killed or never started.
  int Wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buf_;
};

// In the child, runs `body(value)` and exits with its result before any test starts; in the
// parent does nothing. Use from a static object's constructor:
//   struct Switch { Switch() { zrtest::ChildMode("MY_CHILD", &RunChild); } } g_switch;
void ChildMode(const char* envName, int (*body)(const std::string& value));

// Runs a program (found on PATH) and answers its exit status, -1 when it could not run or was
// killed; its standard output goes to `out` when given.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace zrtest
