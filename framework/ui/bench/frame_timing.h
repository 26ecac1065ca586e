// Timing the frames of a list's drawing benchmark: each frame's time on the clock and the
// processor time of the thread (what a busy machine does not stretch), each printed, then the
// median, the 90th percentile and the worst against the goal.
#pragma once

#include <afxwin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace benchui {

inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// "what, kind: median ... ms, p90 ... ms, worst ... ms per unit (goal < ... ms)".
inline void Summary(const char* what, const char* kind, std::vector<double> ms, double goalMs,
                    const char* unit = "frame") {
  std::sort(ms.begin(), ms.end());
  std::printf("%s, %s: median %.3f ms, p90 %.3f ms, worst %.3f ms per %s (goal < %.0f ms)\n", what, kind,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), unit, goalMs);
}

// Times each frame: its request, the painting into the backing store and the pending messages.
// Each is printed as "<label> <i>: ..." (label: "<what> frame" unless given).
inline void Frames(const char* what, int frames, const std::function<void(int)>& frame, double goalMs,
                   const char* unit = "frame", const char* label = nullptr) {
  const std::string prefix = label != nullptr ? std::string(label) : std::string(what) + " frame";
  std::vector<double> wall, cpu;
  for (int i = 0; i < frames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    frame(i);
    Pump();
    cpu.push_back(ThreadCpuMs() - c0);
    wall.push_back(Since(t0));
    std::printf("%s %d: %.3f ms (processor %.3f ms)\n", prefix.c_str(), i, wall.back(), cpu.back());
  }
  Summary(what, "clock", wall, goalMs, unit);
  Summary(what, "processor", cpu, goalMs, unit);
}

}  // namespace benchui
