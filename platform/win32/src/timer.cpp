// Window and thread timers. A timer is a due time in its thread's queue; WM_TIMER is made when
// the queue is read and the timer is due, so at most one is ever pending per timer.
#include <algorithm>

#include "window_internal.h"

namespace win32::detail {

namespace {

// Shared by the threads that set timers without a window, hence atomic.
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7E00};
std::atomic<size_t> g_timerQuota{10000};

// Of the timers the filter lets through, picks the one due first; between equal due times the
// lower order, the one set earlier, wins. With dueOnly, timers later than now are passed over.
const Timer* earliestDue(const MessageQueue& q, const MessageFilter& f, uint64_t now, bool dueOnly) {
  const Timer* best = nullptr;
  for (const Timer& t : q.timers) {
    if (!f.Matches(t.hwnd)) continue;
    if (dueOnly && t.due > now) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
  }
  return best;
}

}  // namespace

// When the clock's epoch has changed, due times are moved to the new one before anything is
// compared with now. Works on the queue's timers, so the queue must be locked, as SetTimer does.
uint64_t SyncTimers(MessageQueue& q) {
  uint64_t epoch, now;
  ReadClock(&epoch, &now);
  if (epoch != q.timerEpoch) {
    for (Timer& t : q.timers) t.due = RebaseMs(t.due, q.timerEpoch, epoch);
    q.timerEpoch = epoch;
  }
  return now;
}

uint64_t NextTimerDue(MessageQueue& q, const MessageFilter& f) {
  if (!f.InRange(WM_TIMER)) return kNoLimit;
  // With dueOnly false the time argument is not looked at, so 0 will do.
  const Timer* t = earliestDue(q, f, 0, false);
  return t ? t->due : kNoLimit;
}

bool TakeDueTimer(MessageQueue& q, const MessageFilter& f, bool remove, uint64_t now, MSG* msg) {
  if (!f.InRange(WM_TIMER)) return false;
  const Timer* t = earliestDue(q, f, now, true);
  if (!t) return false;
  *msg = MSG{};
  msg->hwnd = t->hwnd;
  msg->message = WM_TIMER;
  msg->wParam = t->id;
  msg->lParam = reinterpret_cast<LPARAM>(t->proc);
  msg->time = DWORD(now);
  if (remove) {
    // Restarted from now: a late reader gets one WM_TIMER, not a burst.
    Timer& m = const_cast<Timer&>(*t);
    // With elapse 100 and due 1000, a read at 1350 sets the next due time to 1450. Without remove
    // the timer is left as it is and stays due.
    m.due = now + m.elapse;
    m.announced = false;
  }
  return true;
}

bool TimerHasProc(MessageQueue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  for (const Timer& t : q.timers)
    if (t.hwnd == hwnd && t.id == id) return t.proc == proc;
  return false;
}

// Answers whether a timer is due, and sets newlyDue when one is due that was not announced before.
// It does not clear newlyDue, so the caller has to start it at false.
bool TimersDue(MessageQueue& q, uint64_t now, bool* newlyDue) {
  bool any = false;
  for (Timer& t : q.timers) {
    if (t.due > now) continue;
    any = true;
    if (!t.announced) {
      t.announced = true;
      *newlyDue = true;
    }
  }
  return any;
}

// Drops the window's posted messages, input, timers and pending paint in one hold of the queue
// lock.
void PurgeWindowFromQueue(WindowObject& w) {
  if (!w.thread) return;
  MessageQueue& q = *w.thread->queue;
  std::lock_guard<std::mutex> g(q.lock);
  auto forWindow = [&](const MSG& m) { return m.hwnd == w.hwnd; };
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), forWindow), q.posted.end());
  q.input.erase(std::remove_if(q.input.begin(), q.input.end(), forWindow), q.input.end());
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == w.hwnd; }),
                 q.timers.end());
  std::erase(q.paintPending, w.hwnd);
}

}  // namespace win32::detail

using namespace win32::detail;

// Answers the old limit. Timers already set stay, as the quota is checked only when a new one is
// added.
size_t win32::SetTimerQuota(size_t perThread) { return g_timerQuota.exchange(perThread); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  ThreadInfo& self = CurrentThread();
  if (hwnd) {
    auto w = WindowOf(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->threadId != self.id) {
      SetLastError(ERROR_ACCESS_DENIED);  // a window's timers belong to its own thread
      return 0;
    }
  }
  elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  MessageQueue& q = *self.queue;
  std::lock_guard<std::mutex> g(q.lock);
  uint64_t now = SyncTimers(q);
  Timer* existing = nullptr;
  // Setting a timer again with the same window and id restarts it and does not count against the
  // quota. A thread timer with id 0 is always new.
  if (hwnd || id) {
    for (Timer& t : q.timers)
      if (t.hwnd == hwnd && t.id == id) existing = &t;
  }
  if (!existing) {
    if (q.timers.size() >= g_timerQuota.load()) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return 0;
    }
    q.timers.push_back(Timer{});
    existing = &q.timers.back();
    existing->hwnd = hwnd;
    if (hwnd) {
      existing->id = id;
    } else {
      // A thread timer gets an id from the counter, even if the caller gave one that matched
      // nothing. 0 is skipped when the counter wraps, since 0 means failure.
      UINT_PTR fresh;
      do {
        fresh = g_nextThreadTimerId.fetch_add(1);
      } while (fresh == 0);
      existing->id = fresh;
    }
  }
  existing->elapse = elapseMs;
  existing->proc = proc;
  existing->due = now + elapseMs;
  existing->announced = false;
  // A restarted timer gets a new order as well, and so goes behind others due at the same time.
  existing->order = ++q.timerOrder;
  // A window timer may have id 0. It is stored as 0, but 1 is answered so that success is not 0.
  return hwnd ? (id ? id : 1) : existing->id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadInfo> owner;
  if (hwnd) {
    auto w = WindowOf(hwnd);
    if (!w || !w->thread) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The shared pointer keeps the owner's queue alive while it is locked here, also when the
    // owner is another thread.
    owner = w->thread;
  } else {
    owner = CurrentThreadShared();
  }
  MessageQueue& q = *owner->queue;
  std::lock_guard<std::mutex> g(q.lock);
  auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q.timers.erase(it);
  return TRUE;
}
