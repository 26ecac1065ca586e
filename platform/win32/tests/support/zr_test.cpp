#include "zr_test.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
// uninterruptible wait (a state other than sleeping, stopped or dead in /proc).
bool AnyOtherThreadBusy() {
  const pid_t self = pid_t(syscall(SYS_gettid));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string name = entry.path().filename().string();
    if (std::atoi(name.c_str()) == self) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // the thread has ended
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    const char state = line[close + 2];
    if (state == 'R' || state == 'D') return true;
  }
  return false;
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
