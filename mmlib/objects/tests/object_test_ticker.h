// The manual clock moved on for the tests of the library's playing objects: the clock advances
// while the test's thread waits, so every wait of an object and of its graph ends in manual time.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

#include "win32/sync.h"
#include "zr_test.h"

namespace objtest {

// Moves the manual clock on in 10 ms steps while the test's thread waits (in the object's
// cue, its state waits, or the test's message loop), once the streaming threads have settled
// into their own waits and the work the last step started (decoding included) is done: on a
// busy machine the clock waits for the pictures instead of running ahead of them.
class Ticker {
 public:
  Ticker(zrtest::ManualClockScope& clock, DWORD thread) : clock_(clock), thread_(thread) {
    worker_ = std::thread([this] {
      while (!stop_) {
        if (!win32::WaitForThreadBlocked(thread_, 50)) continue;
        win32::WaitForTimedWaiters(2, 20);
        zrtest::WaitForProcessIdle(2000);
        if (stop_) break;
        clock_.Advance(10);
      }
    });
  }
  ~Ticker() {
    stop_ = true;
    worker_.join();
  }

 private:
  zrtest::ManualClockScope& clock_;
  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace objtest
