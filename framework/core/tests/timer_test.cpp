/*
 * Drives CZRTimer on a manual clock and checks which ticks and period changes its observers get.
 * Time moves only when a test advances the clock, and a due tick arrives only once messages are
 * pumped, so the fixture's Run does both in small steps. The counters are observers the timer does
 * not own, so tests detach them before the two go out of scope. Other tests skip the loop and call
 * TimerProc or OnTick directly.
 */
#include "core/timer.h"

#include <gtest/gtest.h>

#include <functional>

#include "zr_test.h"
#include "message_pump.h"

namespace {

// Counts the timer messages that reach it.
class TickCounter : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  DECLARE_ZRNOTIFY_MAP()

  void OnTick(ISubject* subject, IMessage*) {
    ++ticks;
    lastSubject = subject;
    // The hook runs after the tick is counted, so a hook that detaches this counter still leaves
    // that tick in the total.
    if (onTick) onTick();
  }
  void OnPeriodChanged(ISubject*, IMessage*) { ++periodChanges; }
  // Reads the field itself, because an AddRef and Release pair would disturb the number being
  // looked at.
  LONG Count() const { return m_nRefCount; }

  int ticks = 0;
  int periodChanges = 0;
  ISubject* lastSubject = nullptr;
  std::function<void()> onTick;
};

BEGIN_ZRNOTIFY_MAP(TickCounter)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnTick)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_PERIOD_CHANGED, OnPeriodChanged)
END_ZRNOTIFY_MAP()

class TimerTest : public testing::Test {
 protected:
  // Moves the manual clock in steps, pumping the loop after each.
  void Run(uint64_t ms, uint64_t step = 10) {
    // The time is rounded up to whole steps: Run(25) would advance 30 ms. Small steps matter
    // because one long advance followed by one pump gives a single tick however many periods it
    // spans.
    for (uint64_t done = 0; done < ms; done += step) {
      clock_.Advance(step);
      zrtest::PumpMessages();
    }
  }

  // Lives as long as the fixture, so timers made in a test body start and end under the manual
  // clock.
  zrtest::ManualClockScope clock_;
};

// Ticks and period changes reach their own handlers: one message never stands for the other.
TEST_F(TimerTest, TicksAndPeriodChangesAreToldApart) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  timer->SetPeriod(100);
  // Nothing has been pumped yet, so the period change must be told from within SetPeriod and not
  // through the queue.
  EXPECT_EQ(counter->periodChanges, 1);
  EXPECT_EQ(counter->ticks, 0);
  Run(300);
  EXPECT_EQ(counter->periodChanges, 1);
  EXPECT_EQ(counter->ticks, 3);
  timer->Detach(counter);
}

// A window system that refuses the timer: no ticks, but the observers still hear of the period.
TEST_F(TimerTest, RefusedTimerStillTellsOfThePeriod) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  // The timer already runs from its construction. SetPeriod gives that one up and asks for
  // another, which a quota of 0 refuses, so the identifier drops to 0. The old quota goes back at
  // once, which lets the later SetPeriod succeed.
  const size_t quota = win32::SetTimerQuota(0);
  timer->SetPeriod(100);
  win32::SetTimerQuota(quota);
  EXPECT_EQ(timer->GetTimerId(), 0u);
  EXPECT_EQ(counter->periodChanges, 1);
  Run(1000);
  EXPECT_EQ(counter->ticks, 0);
  // Accepted again: it ticks.
  timer->SetPeriod(100);
  EXPECT_NE(timer->GetTimerId(), 0u);
  EXPECT_EQ(counter->periodChanges, 2);
  Run(200);
  EXPECT_EQ(counter->ticks, 2);
  timer->Detach(counter);
}

TEST_F(TimerTest, TicksEverySecondByDefault) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  EXPECT_NE(timer->GetTimerId(), 0u);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  zrtest::PumpMessages();
  // 999 ms and then 1 ms close in on the default period of 1000 ms from both sides.
  clock_.Advance(999);
  zrtest::PumpMessages();
  EXPECT_EQ(counter->ticks, 0);
  clock_.Advance(1);
  zrtest::PumpMessages();
  EXPECT_EQ(counter->ticks, 1);
  EXPECT_EQ(counter->lastSubject, static_cast<ISubject*>(timer.Get()));
  Run(3000);
  EXPECT_EQ(counter->ticks, 4);
  timer->Detach(counter);
}

TEST_F(TimerTest, RunsWithoutObservers) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  EXPECT_EQ(timer->GetObserverCount(), 0);
  Run(2500);
  // The run after this passes another whole period with the timer gone, so nothing may be left
  // behind that still ticks for it.
  timer.Reset();
  Run(1500);
}

TEST_F(TimerTest, ObserversAreWeak) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  // Attaching the same observer twice keeps one entry, so a single Detach is enough later.
  timer->Attach(counter);
  EXPECT_EQ(counter->Count(), 1);
  EXPECT_EQ(timer->GetObserverCount(), 1);
  LONG during = 0;
  // Read from inside the handler: the test's own reference and the one taken for the notification
  // make 2.
  counter->onTick = [&] { during = counter->Count(); };
  Run(1000);
  EXPECT_EQ(counter->ticks, 1);
  EXPECT_EQ(during, 2);  // held for the tick only
  EXPECT_EQ(counter->Count(), 1);
  timer->Detach(counter);
  EXPECT_EQ(counter->Count(), 1);
}

TEST_F(TimerTest, DetachInsideTheTickHandlerGetsThatTickOnly) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> leaving(new TickCounter), staying(new TickCounter);
  timer->Attach(leaving);
  timer->Attach(staying);
  // The first observer removes itself while the second still waits for the same tick. The second
  // must not be skipped, hence its full 3 ticks in 3000 ms.
  leaving->onTick = [&] { timer->Detach(leaving); };
  Run(3000);
  EXPECT_EQ(leaving->ticks, 1);
  EXPECT_EQ(staying->ticks, 3);
  timer->Detach(staying);
}

TEST_F(TimerTest, SetPeriodRestartsAndTellsTheObservers) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  Run(600);
  timer->SetPeriod(1000);  // the same period: still a restart
  EXPECT_EQ(counter->periodChanges, 1);
  // 1200 ms have passed in all, but only 600 since the restart, so no tick is due. The 400 ms that
  // follow complete the period.
  Run(600);
  EXPECT_EQ(counter->ticks, 0);
  Run(400);
  EXPECT_EQ(counter->ticks, 1);
  timer->SetPeriod(250);
  EXPECT_EQ(counter->periodChanges, 2);
  Run(1000);
  // One tick from before plus 1000 / 250 = 4 more.
  EXPECT_EQ(counter->ticks, 5);
  timer->Detach(counter);
}

TEST_F(TimerTest, TwoTimersTickIndependently) {
  SmartPtr<CZRTimer> slow(new CZRTimer), fast(new CZRTimer);
  fast->SetPeriod(300);
  EXPECT_NE(slow->GetTimerId(), fast->GetTimerId());
  SmartPtr<TickCounter> slowCounter(new TickCounter), fastCounter(new TickCounter);
  slow->Attach(slowCounter);
  fast->Attach(fastCounter);
  Run(3000);
  EXPECT_EQ(slowCounter->ticks, 3);
  // 3000 / 300 = 10 ticks, against 3000 / 1000 = 3 for the timer left at its default.
  EXPECT_EQ(fastCounter->ticks, 10);
  EXPECT_EQ(slowCounter->lastSubject, static_cast<ISubject*>(slow.Get()));
  EXPECT_EQ(fastCounter->lastSubject, static_cast<ISubject*>(fast.Get()));
  slow->Detach(slowCounter);
  fast->Detach(fastCounter);
}

TEST_F(TimerTest, ASlowLoopGetsFewerTicksNotABurst) {
  SmartPtr<CZRTimer> timer(new CZRTimer);
  SmartPtr<TickCounter> counter(new TickCounter);
  timer->Attach(counter);
  // Five periods pass before the queue is looked at. Timer messages do not pile up, so one pump
  // finds one tick.
  clock_.Advance(5500);
  zrtest::PumpMessages();
  EXPECT_EQ(counter->ticks, 1);
  timer->Detach(counter);
}

TEST_F(TimerTest, TicksOfADestroyedTimerAreIgnored) {
  SmartPtr<TickCounter> counter(new TickCounter);
  // Kept beyond the timer's life, to call TimerProc later with an identifier that no longer has a
  // timer.
  UINT id;
  {
    SmartPtr<CZRTimer> timer(new CZRTimer);
    id = timer->GetTimerId();
    timer->Attach(counter);
    clock_.Advance(1000);  // the tick is due but not yet taken
    timer->Detach(counter);
  }
  zrtest::PumpMessages();
  // A late tick for the old identifier finds no timer.
  CZRTimer::TimerProc(nullptr, WM_TIMER, id, 0);
  CZRTimer::TimerProc(nullptr, WM_TIMER, 0xFFFF0, 0);
  Run(2000);
  EXPECT_EQ(counter->ticks, 0);
}

TEST_F(TimerTest, TimerProcReachesTheTimerOfTheIdentifier) {
  SmartPtr<CZRTimer> a(new CZRTimer), b(new CZRTimer);
  SmartPtr<TickCounter> ca(new TickCounter), cb(new TickCounter);
  a->Attach(ca);
  b->Attach(cb);
  // The timer is looked up by identifier alone: the window is null and the clock has not moved.
  CZRTimer::TimerProc(nullptr, WM_TIMER, b->GetTimerId(), 0);
  EXPECT_EQ(ca->ticks, 0);
  EXPECT_EQ(cb->ticks, 1);
  a->OnTick();
  EXPECT_EQ(ca->ticks, 1);
  a->DetachAll();
  EXPECT_EQ(a->GetObserverCount(), 0);
  // Ticking with no observers left is allowed and must not reach the one that DetachAll removed.
  a->OnTick();
  EXPECT_EQ(ca->ticks, 1);
  b->Detach(cb);
}

}  // namespace
