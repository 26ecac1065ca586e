/*
 * Checks SetTimer, KillTimer and the WM_TIMER messages they lead to, against a clock that the
 * tests move by hand. A timer becomes due when the clock reaches its time, and the message appears
 * when the queue is next looked at. Tests therefore set timers, advance the clock and then count
 * what a peek finds, often one millisecond before and exactly at the due time. The fixture starts
 * each test with its own window and an empty queue, so exact counts are possible.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "zr_test.h"

namespace {

LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// The clock is a member, so it is in place before SetUp runs and until after TearDown; timers set
// in a test body are measured by it.
class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "ZrTimerTest";
    RegisterClassA(&wc);
    // A message-only window is enough to receive timers and stays out of the top-level windows.
    window = CreateWindowExA(0, "ZrTimerTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    drain();
  }
  void TearDown() override {
    // The window goes first, because a class that still has windows cannot be unregistered.
    DestroyWindow(window);
    UnregisterClassA("ZrTimerTest", nullptr);
    drain();
  }
  // Throws messages away without dispatching them, so no window or timer procedure runs here.
  static void drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // The WM_TIMER messages a Peek finds now, with their ids, without waiting.
  static std::vector<UINT_PTR> due() {
    std::vector<UINT_PTR> ids;
    MSG m;
    // The loop ends because a timer that has been taken restarts from the current time, and the
    // clock does not move in between.
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      ids.push_back(m.wParam);
      // Dispatching is what calls a timer's own procedure; the call counts in the thread timer
      // test rely on it.
      DispatchMessageA(&m);
    }
    return ids;
  }
  zrtest::ManualClockScope clock;
  HWND window = nullptr;
};

TEST_F(Timers, WindowTimerFiresWhenTheManualClockPassesIt) {
  EXPECT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
  EXPECT_TRUE(due().empty());
  // 99 is one short of the period and the next step reaches it exactly, so a timer is due at its
  // time and not after it.
  clock.Advance(99);
  EXPECT_TRUE(due().empty());
  clock.Advance(1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, window);
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, 0);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "restarted from now";
  // Taken at 100, the timer is due again at 200.
  clock.Advance(100);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{7});
  EXPECT_TRUE(KillTimer(window, 7));
  clock.Advance(1000);
  EXPECT_TRUE(due().empty());
  SetLastError(0);
  EXPECT_FALSE(KillTimer(window, 7));
}

TEST_F(Timers, NeverInBurstsAndNoRemoveLeavesItDue) {
  SetTimer(window, 1, 50, nullptr);
  clock.Advance(1000);  // twenty periods late: still one message
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) << "not taken: still due";
  EXPECT_EQ(due(), std::vector<UINT_PTR>{1});
  EXPECT_TRUE(due().empty());
  // The message was taken at 1000, so the next is due at 1050: nothing at 1049, one message at
  // 1050.
  clock.Advance(49);
  EXPECT_TRUE(due().empty());
  clock.Advance(1);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{1});
  KillTimer(window, 1);
}

TEST_F(Timers, SettingAnIdAgainRestartsIt) {
  SetTimer(window, 3, 100, nullptr);
  clock.Advance(80);
  SetTimer(window, 3, 100, nullptr);
  clock.Advance(80);
  // The time is 160: the first setting would have been due at 100, the second is due at 180.
  EXPECT_TRUE(due().empty()) << "restarted at 80";
  clock.Advance(20);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{3});
  // Set at 180 with 500, so it is due at 680 and still silent at 679.
  SetTimer(window, 3, 500, nullptr);  // a new period too
  clock.Advance(499);
  EXPECT_TRUE(due().empty());
  clock.Advance(1);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{3});
  KillTimer(window, 3);
}

TEST_F(Timers, EarliestFirstAndAfterEverythingElse) {
  SetTimer(window, 1, 300, nullptr);
  SetTimer(window, 2, 100, nullptr);
  SetTimer(window, 3, 100, nullptr);
  // At 300 timers 2 and 3 have been due since 100, while timer 1 is only just due, although it was
  // set first.
  clock.Advance(300);
  PostMessageA(window, WM_USER, 0, 0);
  // The quit message is asked for after the posted one and has to come out behind it, yet before
  // the timers, which were due earlier than both.
  PostQuitMessage(0);
  std::vector<UINT> order;
  std::vector<UINT_PTR> ids;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_TIMER) ids.push_back(m.wParam);
    if (ids.size() == 3) break;
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_TIMER, WM_TIMER, WM_TIMER}));
  EXPECT_EQ(ids, (std::vector<UINT_PTR>{2, 3, 1})) << "by due time, ties in the order they were set";
  for (UINT_PTR id : {1, 2, 3}) KillTimer(window, id);
}

int g_procCalls = 0;
// Starts as a non-null value, so the null seen for a thread timer must have been recorded by
// timerProc.
HWND g_procWindow = reinterpret_cast<HWND>(1);
UINT_PTR g_procId = 0;

// Records its arguments for the test to read after due() has dispatched. The time can be compared
// exactly because the manual clock stands still during the call.
void CALLBACK timerProc(HWND h, UINT msg, UINT_PTR id, DWORD time) {
  ++g_procCalls;
  g_procWindow = h;
  g_procId = id;
  EXPECT_EQ(msg, UINT(WM_TIMER));
  EXPECT_EQ(time, GetTickCount());
}

TEST_F(Timers, ThreadTimersGetTheirIdHereAndCallTheirProcedure) {
  g_procCalls = 0;
  UINT_PTR a = SetTimer(nullptr, 0, 20, timerProc);
  UINT_PTR b = SetTimer(nullptr, 0, 20, timerProc);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // Moves a to 40, which leaves it out of the first step to 20.
  EXPECT_EQ(SetTimer(nullptr, a, 40, timerProc), a) << "an existing thread timer's id restarts it";
  EXPECT_NE(SetTimer(nullptr, 0x12345, 20, timerProc), 0x12345u) << "an unknown id is not taken";
  // Two timers remain: a, due at 40, and the one from the line above, due at 20, whose id was not
  // kept.
  KillTimer(nullptr, b);
  clock.Advance(20);
  std::vector<UINT_PTR> ids = due();
  ASSERT_EQ(ids.size(), 1u);  // the one made with the unknown id
  EXPECT_EQ(g_procCalls, 1);
  EXPECT_EQ(g_procWindow, nullptr);
  clock.Advance(20);
  ids = due();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), a), 1);
  // At 40 both are due, a for the first time and the other for the second: 1 + 2 calls.
  EXPECT_EQ(g_procCalls, 3);
  KillTimer(nullptr, a);
  // The unsaved id is whichever of the two due ids is not a.
  KillTimer(nullptr, ids[0] == a ? ids[1] : ids[0]);
  g_procCalls = 0;
  SetTimer(window, 9, 10, timerProc);
  clock.Advance(10);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{9});
  EXPECT_EQ(g_procCalls, 1);
  EXPECT_EQ(g_procWindow, window);
  EXPECT_EQ(g_procId, 9u);
  KillTimer(window, 9);
}

TEST_F(Timers, GetMessageWaitsForTheNextTimerOnTheManualClock) {
  DWORD start = GetTickCount();
  // Lives on the test's stack and is written by the thread, so the test waits for the thread to
  // end before reading it.
  struct Ctx {
    HWND window;
    DWORD firedAt = 0;
    UINT_PTR id = 0;
  } ctx{window};
  // The loop runs on another thread with a window of its own.
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        HWND own = CreateWindowExA(0, "ZrTimerTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetTimer(own, 4, 250, nullptr);
        MSG m;
        // Blocks until the window's timer is due; the thread has nothing else in its queue to
        // return earlier.
        GetMessageA(&m, nullptr, 0, 0);
        c->firedAt = GetTickCount();
        c->id = m.message == WM_TIMER ? m.wParam : 0;
        DestroyWindow(own);
        return 0;
      },
      &ctx, 0, nullptr);
  // The clock may move only once the thread is waiting on it. Advanced before SetTimer had run, it
  // would start the 250 ms late, and the recorded time would be wrong.
  ASSERT_TRUE(clock.WaitForWaiters(1)) << "an idle loop with a timer waits on the clock";
  clock.Advance(200);
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // Only 200 of the 250 ms have passed, so the thread must still be inside GetMessageA.
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_TIMEOUT);
  clock.Advance(50);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(ctx.id, 4u);
  EXPECT_EQ(ctx.firedAt - start, 250u);
}

TEST_F(Timers, RulesAboutWindowsAndPeriods) {
  // A window's timers are set by its own thread and go with the window.
  UINT_PTR result = 1;
  DWORD error = 0;
  std::tuple<HWND, UINT_PTR*, DWORD*> ctx{window, &result, &error};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        // The last error belongs to the thread that made the call, so it is read here and handed
        // back through the tuple.
        auto* c = static_cast<decltype(ctx)*>(p);
        *std::get<1>(*c) = SetTimer(std::get<0>(*c), 1, 10, nullptr);
        *std::get<2>(*c) = GetLastError();
        return 0;
      },
      &ctx, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  // The result started as 1, which is also the requested id, so 0 shows a refusal.
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));

  HWND other = CreateWindowExA(0, "ZrTimerTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetTimer(other, 1, 10, nullptr);
  DestroyWindow(other);
  clock.Advance(10);
  EXPECT_TRUE(due().empty()) << "destroying a window ends its timers";
  SetLastError(0);
  EXPECT_FALSE(KillTimer(other, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

  // Periods below the minimum are raised to it.
  SetTimer(window, 2, 1, nullptr);
  // A period of 1 was asked for, but nothing may come before USER_TIMER_MINIMUM has passed.
  clock.Advance(USER_TIMER_MINIMUM - 1);
  EXPECT_TRUE(due().empty());
  clock.Advance(1);
  EXPECT_EQ(due(), std::vector<UINT_PTR>{2});
  KillTimer(window, 2);
}

TEST_F(Timers, ANewTimerBeyondTheQuotaIsRefused) {
  // Returns the quota it replaces, which is kept and put back below. The checks in between do not
  // leave the test on failure, so the restoring call is reached.
  const size_t quota = win32::SetTimerQuota(2);
  UINT_PTR first = SetTimer(nullptr, 0, 10, nullptr);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 1u);
  SetLastError(0);
  EXPECT_EQ(SetTimer(nullptr, 0, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
  // Window timers and thread timers share the quota of two: one of each is held, and a further one
  // of either kind is refused.
  EXPECT_EQ(SetTimer(window, 2, 10, nullptr), 0u);
  EXPECT_EQ(SetTimer(window, 1, 20, nullptr), 1u);  // restarting one held is no new timer
  EXPECT_EQ(SetTimer(nullptr, first, 20, nullptr), first);
  KillTimer(window, 1);
  EXPECT_EQ(SetTimer(window, 2, 10, nullptr), 2u);  // room again
  EXPECT_EQ(win32::SetTimerQuota(quota), 2u);
  KillTimer(window, 2);
  KillTimer(nullptr, first);
}

TEST_F(Timers, QueueStatusCountsADueTimerOnce) {
  SetTimer(window, 5, 30, nullptr);
  EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u);
  clock.Advance(30);
  // The high word tells what is in the queue, the low word what is new since the last call. Asking
  // clears the low word, so the second call has 0 there.
  EXPECT_EQ(GetQueueStatus(QS_TIMER), DWORD(MAKELONG(QS_TIMER, QS_TIMER)));
  EXPECT_EQ(GetQueueStatus(QS_TIMER), DWORD(MAKELONG(0, QS_TIMER))) << "no longer new, still there";
  KillTimer(window, 5);
}

}  // namespace
