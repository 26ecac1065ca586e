#include "zr_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zrtest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zrtest-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace zrtest

#include "win32/registry.h"

namespace zrtest {

EnvVarScope::EnvVarScope(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    hadOld_ = true;
    old_ = old;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvVarScope::~EnvVarScope() {
  if (hadOld_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

RegistryScope::RegistryScope() : env_("ZR_REGISTRY_DIR", dir_.path().c_str()) { win32::RegistryResetCache(); }

RegistryScope::~RegistryScope() { win32::RegistryResetCache(); }

HomeScope::HomeScope()
    : home_("HOME", dir_.path().c_str()),
      config_("XDG_CONFIG_HOME", nullptr),
      data_("XDG_DATA_HOME", nullptr),
      cache_("XDG_CACHE_HOME", nullptr),
      configDirs_("XDG_CONFIG_DIRS", nullptr) {}

HomeScope::~HomeScope() = default;

}  // namespace zrtest

#include "win32/sync.h"

namespace zrtest {

ManualClockScope::ManualClockScope(int64_t systemTime100ns, int32_t utcOffsetMinutes)
    : clock_(systemTime100ns, utcOffsetMinutes), previous_(&win32::CurrentClock()) {
  win32::SetClock(&clock_);
}

ManualClockScope::~ManualClockScope() {
  // The real clock is put back as "no clock set".
  win32::SetClock(previous_->IsManual() ? previous_ : nullptr);
}

bool ManualClockScope::WaitForWaiters(size_t n) { return win32::WaitForTimedWaiters(n); }

namespace {

// Whether any thread of the process but the caller is running, ready to run or in an
// uninterruptible wait (a state other than sleeping, stopped or dead in /proc). Called in a loop
// while the clock steps: plain reads into a buffer on the stack, no allocation.
bool AnyOtherThreadBusy() {
  const pid_t self = pid_t(syscall(SYS_gettid));
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  bool busy = false;
  while (!busy) {
    const dirent* entry = readdir(tasks);
    if (!entry) break;
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0 || tid == self) continue;
    char path[32];
    std::snprintf(path, sizeof path, "%d/stat", tid);
    const int fd = openat(dirfd(tasks), path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread has ended
    // "tid (name) state ...": the name is at most 16 bytes, the state follows its last ')'.
    char line[256];
    const ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0) continue;
    line[n] = '\0';
    const char* end = std::strrchr(line, ')');
    if (!end || end[1] == '\0' || end[2] == '\0') continue;
    busy = end[2] == 'R' || end[2] == 'D';
  }
  closedir(tasks);
  return busy;
}

}  // namespace

bool WaitForProcessIdle(unsigned realTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  // Two quiet looks in a row: one look reads the threads one after another, and a thread can
  // wake another between them.
  int quiet = 0;
  while (quiet < 2) {
    quiet = AnyOtherThreadBusy() ? 0 : quiet + 1;
    if (quiet == 2) break;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(quiet ? 200 : 500));
  }
  return true;
}

}  // namespace zrtest
