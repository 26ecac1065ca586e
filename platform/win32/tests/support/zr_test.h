// Helpers for tests of every module: a temporary folder per test, and scopes that give a test
// its own registry folder and a manual clock.
#pragma once

#include <chrono>
#include <string>

namespace zrtest {

// How long a test waits for what must come before it calls it a hang. Tests wait on the event
// itself; this bound only ends a hang, so it leaves room for a machine many times over-busy.
inline constexpr std::chrono::seconds kHangGuard{120};
// The same in milliseconds, for the waits that take them.
inline constexpr unsigned kHangGuardMs = static_cast<unsigned>(std::chrono::milliseconds(kHangGuard).count());

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes the bytes as the whole file, making the folders it is in when they are missing.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace zrtest

namespace zrtest {

// Sets (or, with null, removes) one environment variable for a scope; restores it after.
class EnvVarScope {
 public:
  EnvVarScope(const char* name, const char* value);
  ~EnvVarScope();
  EnvVarScope(const EnvVarScope&) = delete;
  EnvVarScope& operator=(const EnvVarScope&) = delete;

 private:
  std::string name_, old_;
  bool hadOld_ = false;
};

// Points $ZR_REGISTRY_DIR at a fresh temporary folder for one test and makes the process read
// the registry anew; restores both when the scope ends.
class RegistryScope {
 public:
  RegistryScope();
  ~RegistryScope();
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;
  // The registry folder (created; the hive files appear on the first write).
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  EnvVarScope env_;
};

// Points HOME at a fresh temporary folder and removes XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_CONFIG_DIRS, so that the user's folders fall back to their places
// under HOME; restores all of them when the scope ends.
class HomeScope {
 public:
  HomeScope();
  ~HomeScope();
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;
  const std::string& home() const { return dir_.path(); }

 private:
  TempDir dir_;
  EnvVarScope home_, config_, data_, cache_, configDirs_;
};

}  // namespace zrtest

#include "win32/clock.h"

namespace zrtest {

// Puts a ManualClock in force for one test and restores the clock that was in force before
// (the real one) when the scope ends. Waits, timers and GetTickCount then move only on Advance.
class ManualClockScope {
 public:
  // Starts at the given wall time (default 2026-01-01 00:00:00 UTC) with a fixed UTC offset.
  explicit ManualClockScope(int64_t systemTime100ns = 134116992000000000LL, int32_t utcOffsetMinutes = 0);
  ~ManualClockScope();
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
  win32::ManualClock& clock() { return clock_; }
  // Moves the clock forward and wakes every wait and timer that is due.
  void Advance(uint64_t ms) { clock_.Advance(ms); }
  // Blocks until n threads wait with a time-out on the clock (false after 10 s of real time);
  // call it before advancing past the deadline of a wait running on another thread.
  bool WaitForWaiters(size_t n);

 private:
  win32::ManualClock clock_;
  win32::Clock* previous_;
};

// Blocks until no other thread of the process is running or ready to run (each one sleeps in a
// wait), so that the work the last clock step started has finished however busy the machine
// is; false when that did not happen within realTimeoutMs of real time.
bool WaitForProcessIdle(unsigned realTimeoutMs);

}  // namespace zrtest
