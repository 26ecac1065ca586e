// Parking threads, deadlines on the clock in force, and waking timed waiters on a clock change.
#include <algorithm>
#include <chrono>
#include <vector>

#include "sync_internal.h"
#include "win32/window.h"

namespace win32::detail {

namespace {

// Threads that are blocked now; the timed ones are woken by ClockAdvanced.
struct BlockedRegistry {
  std::mutex lock;
  std::condition_variable changed;  // for the test helpers that wait for a state
  std::vector<ThreadInfo*> timed;  // keeps its capacity: no allocation per wait
  // Threads now inside WaitForTimedWaiters or WaitForThreadBlocked; while it is 0, blocking a
  // thread costs no notify.
  size_t watchers = 0;
};

BlockedRegistry& registry() {
  static BlockedRegistry* r = new BlockedRegistry;  // never destroyed
  return *r;
}

thread_local int t_inBridgeProcess = 0;

}  // namespace

// Call this before testing the condition that is waited for: an Unpark that comes after the test
// then stays recorded, and Park returns at once.
void Parker::Reset() {
  std::lock_guard<std::mutex> g(m_);
  signaled_ = false;
}

void Parker::Unpark() {
  {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = true;
    cv_.notify_one();
  }
  // The condition variable does not reach a thread blocked inside its bridge, so the bridge is
  // woken too, outside m_.
  if (EventLoopBridge* b = bridge.load(std::memory_order_acquire)) b->Wake();
}

// Returns without telling why and leaves signaled_ set, so the caller must test its condition
// again and Reset before the next Park.
void Parker::Park(uint64_t realLimitMs, bool viaBridge) {
  EventLoopBridge* b = viaBridge ? bridge.load(std::memory_order_acquire) : nullptr;
  if (b) {
    {
      std::lock_guard<std::mutex> g(m_);
      if (signaled_) return;
    }
    // Clamp before the cast: 5000000000 ms cut to 32 bits would become 705032704 ms.
    b->WaitForEvents(realLimitMs >= INFINITE ? INFINITE : DWORD(realLimitMs));
    return;
  }
  std::unique_lock<std::mutex> l(m_);
  if (realLimitMs == kNoLimit) {
    cv_.wait(l, [&] { return signaled_; });
  } else {
    cv_.wait_for(l, std::chrono::milliseconds(realLimitMs), [&] { return signaled_; });
  }
}

// Runs the bridge's pending work unless the thread is already inside it.
void RunBridge(EventLoopBridge* b) {
  // ProcessEvents may lead back here on the same thread; the per-thread count turns that nested
  // call into a no-op.
  if (!b || t_inBridgeProcess) return;
  ++t_inBridgeProcess;
  b->ProcessEvents();
  --t_inBridgeProcess;
}

Deadline::Deadline(DWORD timeoutMs) {
  // Leaves due_ at kNoLimit. A timeout of 0 instead gives a deadline that has already passed.
  if (timeoutMs == INFINITE) return;
  uint64_t now;
  ReadClock(&epoch_, &now);
  due_ = now + timeoutMs;
}

uint64_t Deadline::Remaining() {
  if (due_ == kNoLimit) return kNoLimit;
  uint64_t epoch, now;
  ReadClock(&epoch, &now);
  // due_ belongs to the scale of the old clock; comparing it with the new clock's time would be
  // meaningless until it is carried over.
  if (epoch != epoch_) {
    due_ = RebaseMs(due_, epoch_, epoch);
    epoch_ = epoch;
  }
  // The test keeps the unsigned subtraction from wrapping: due 1500 gives 300 at time 1200 and 0
  // at time 1600.
  return due_ > now ? due_ - now : 0;
}

uint64_t RealLimitFor(uint64_t remainingMs) {
  if (remainingMs == kNoLimit || CurrentClock().IsManual()) return kNoLimit;
  return remainingMs;
}

uint64_t Deadline::RealLimit() { return RealLimitFor(Remaining()); }

BlockedScope::BlockedScope(ThreadInfo& thread, bool timed) : thread_(thread), timed_(timed) {
  BlockedRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  thread_.blocked.store(true);
  if (timed_) r.timed.push_back(&thread_);
  if (r.watchers) r.changed.notify_all();
}

void BlockedScope::Settle() {
  if (!timed_) return;
  BlockedRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (thread_.timedSettled) return;
  thread_.timedSettled = true;
  if (r.watchers) r.changed.notify_all();
}

BlockedScope::~BlockedScope() {
  BlockedRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  thread_.blocked.store(false);
  thread_.timedSettled = false;
  if (timed_) {
    auto it = std::find(r.timed.begin(), r.timed.end(), &thread_);
    if (it != r.timed.end()) r.timed.erase(it);
  }
}

}  // namespace win32::detail

namespace win32 {

// Holds the registry lock while Unpark takes each parker's mutex; taking the two in the opposite
// order elsewhere could deadlock.
void ClockAdvanced() {
  detail::BlockedRegistry& r = detail::registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (detail::ThreadInfo* t : r.timed) {
    t->timedSettled = false;  // counts again once it has seen the new time
    t->parker.Unpark();
  }
}

namespace {
size_t settledCount(detail::BlockedRegistry& r) {
  size_t n = 0;
  for (detail::ThreadInfo* t : r.timed) n += t->timedSettled ? 1 : 0;
  return n;
}
}  // namespace

size_t TimedWaiterCount() {
  detail::BlockedRegistry& r = detail::registry();
  std::lock_guard<std::mutex> g(r.lock);
  return settledCount(r);
}

// True once at least n timed waiters are settled. With two waiters, ClockAdvanced drops the count
// to 0 and it climbs back to 2 as each calls Settle.
bool WaitForTimedWaiters(size_t n, DWORD realTimeoutMs) {
  detail::BlockedRegistry& r = detail::registry();
  std::unique_lock<std::mutex> l(r.lock);
  ++r.watchers;
  bool ok = r.changed.wait_for(l, std::chrono::milliseconds(realTimeoutMs), [&] { return settledCount(r) >= n; });
  --r.watchers;
  return ok;
}

bool IsThreadBlocked(DWORD threadId) {
  auto t = detail::FindThread(threadId);
  return t && t->blocked.load();
}

bool WaitForThreadBlocked(DWORD threadId, DWORD realTimeoutMs) {
  auto t = detail::FindThread(threadId);
  if (!t) return false;
  detail::BlockedRegistry& r = detail::registry();
  std::unique_lock<std::mutex> l(r.lock);
  ++r.watchers;
  bool ok = r.changed.wait_for(l, std::chrono::milliseconds(realTimeoutMs), [&] { return t->blocked.load(); });
  --r.watchers;
  return ok;
}

// Applies to the calling thread only. The pointer is stored, not owned; null makes later parks use
// the condition variable.
void SetEventLoopBridge(EventLoopBridge* bridge) {
  detail::CurrentThread().parker.bridge.store(bridge, std::memory_order_release);
}

EventLoopBridge* GetEventLoopBridge() { return detail::CurrentThread().parker.bridge.load(); }

}  // namespace win32
