/*
 * Starts other processes for the tests and collects their output and exit codes. ChildProcess runs
 * this same program again through /proc/self/exe with one environment variable set; in that child
 * ChildMode finds the variable, runs its body and exits. The parent reads the child's output
 * through a pipe with Line and takes its exit code with Wait. RunProgram instead runs some other
 * program to its end in a single call.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace zrtest {

ChildProcess::ChildProcess(const char* envName, const std::string& value, const std::vector<std::string>& args) {
  int fds[2];
  // On failure pid_ and out_ stay -1, so Line gives an empty string and Wait gives -1.
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string prefix = std::string(envName) + "=";
  std::vector<std::string> env;
  // An inherited value is left out so that the new one is the only one. The prefix includes the
  // equals sign, so FOO does not remove FOOBAR.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  env.push_back(prefix + value);
  std::vector<char*> envp;
  // Pointers are taken once env is complete, since growing it could move the strings.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{"/proc/self/exe"};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent kept this end open, reading would not see the end of the child's output.
  close(fds[1]);
  out_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::string ChildProcess::Line(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    // Worked out anew in each round, so output arriving in small pieces cannot stretch the time
    // limit.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p = {out_, POLLIN, 0};
    if (out_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::string();
    char chunk[512];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::string();
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

int ChildProcess::Wait() {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
    // The process is reaped and its number may be reused; the destructor must not signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return -1;
}

void ChildMode(const char* envName, int (*body)(const std::string& value)) {
  const char* value = std::getenv(envName);
  if (!value) return;
  std::fflush(stdout);
  int code = body(value);
  // _exit does not flush stdio, so the body's last output would be lost without this.
  std::fflush(stdout);
  _exit(code);
}

int RunProgram(const std::vector<std::string>& args, std::string* out) {
  if (args.empty()) return -1;
  int fds[2] = {-1, -1};
  if (out && pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  std::vector<std::string> store(args);
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    close(fds[1]);
    out->clear();
    char chunk[4096];
    ssize_t n;
    // Reads to the end before waiting: a child with more output than the pipe holds would
    // otherwise block and not exit.
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out->append(chunk, static_cast<size_t>(n));
    close(fds[0]);
  }
  if (!started) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zrtest
