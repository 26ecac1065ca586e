// Helpers of the benchmark programs that time a DirectShow graph beside the ffmpeg program:
// clocks, failure reports, pin lookup, and whole processes timed as they run.
#pragma once

#include <streams.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace dsbench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, unsigned(hr));
  return false;
}

// The first unconnected pin of a direction; with `major`, the first whose preferred media type
// has that major type.
inline IPin* FindPin(IBaseFilter* f, PIN_DIRECTION dir, const GUID* major = nullptr) {
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return nullptr;
  IPin* p = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    IPin* peer = nullptr;
    bool free = p->ConnectedTo(&peer) != S_OK;
    if (peer) peer->Release();
    bool fits = d == dir && free;
    if (fits && major) {
      fits = false;
      IEnumMediaTypes* types = nullptr;
      AM_MEDIA_TYPE* mt = nullptr;
      if (SUCCEEDED(p->EnumMediaTypes(&types)) && types->Next(1, &mt, nullptr) == S_OK) {
        fits = IsEqualGUID(mt->majortype, *major);
        DeleteMediaType(mt);
      }
      if (types) types->Release();
    }
    if (fits) found = p;
    else p->Release();
  }
  e->Release();
  return found;
}

struct Timing {
  double wall = -1, cpu = 0;  // seconds; wall < 0: the process failed
};

// Runs a program to its end: its wall time and the CPU time (user + system) it used.
inline Timing RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Timing t;
  double t0 = Now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return t;
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return t;
  double wall = Now() - t0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return t;
  t.wall = wall;
  t.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  return t;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace dsbench
