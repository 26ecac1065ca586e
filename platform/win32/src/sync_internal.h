// Internals shared by the clock, the waits, the threads and the message queues.
#pragma once

#include "win32/text.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "win32/clock.h"
#include "win32/handles.h"
#include "win32/sync.h"

namespace win32 {
class EventLoopBridge;
}

namespace win32::detail {

inline constexpr uint64_t kNoLimit = UINT64_MAX;

// UTF-8 and UTF-16 (the 8-bit strings of this platform are UTF-8); bad input becomes U+FFFD.
inline std::string Utf16ToUtf8(const char16_t* s, size_t n) { return win32::Utf16ToUtf8(std::u16string_view(s, n)); }
inline std::u16string Utf8ToUtf16(const char* s, size_t n) { return win32::Utf8ToUtf16(std::string_view(s, n)); }

// The monotonic time of the clock in force, with the number of clock changes so far (its epoch).
void ReadClock(uint64_t* epoch, uint64_t* nowMs);
// A time on the scale of one epoch carried to a later one: what was left at each change of
// clock is kept, measured on the new clock.
uint64_t RebaseMs(uint64_t dueMs, uint64_t fromEpoch, uint64_t toEpoch);

// One per thread: the place where it blocks. Anyone may Unpark it; an Unpark after the last
// Reset makes the next Park return at once, so no wake-up is lost.
class Parker {
 public:
  void Reset();
  void Unpark();
  // Blocks until Unpark or until realLimitMs of real time have passed (kNoLimit: no limit).
  // viaBridge: block inside the thread's event-loop bridge when it has one.
  void Park(uint64_t realLimitMs, bool viaBridge);

  std::atomic<EventLoopBridge*> bridge{nullptr};
  DWORD threadId = 0;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signaled_ = false;
};

// Runs the bridge's pending work unless the calling thread is already inside it.
void RunBridge(EventLoopBridge* bridge);

// The limit for Parker::Park when remainingMs are left on the clock in force: the same under
// the real clock, none under a manual one (its Advance wakes the waiter instead).
uint64_t RealLimitFor(uint64_t remainingMs);

// A deadline on the clock in force; re-based when another clock is put in force meanwhile.
class Deadline {
 public:
  explicit Deadline(DWORD timeoutMs);
  bool infinite() const { return due_ == kNoLimit; }
  // Milliseconds left (0 when passed; kNoLimit when infinite).
  uint64_t Remaining();
  // Limit for Parker::Park: the remaining time under the real clock, none under a manual one.
  uint64_t RealLimit();

 private:
  uint64_t due_ = kNoLimit;
  uint64_t epoch_ = 0;
};

// Marks the thread as blocked (and, with a deadline, as a timed waiter that ClockAdvanced wakes)
// for its lifetime.
struct ThreadInfo;
// A thread blocked for the scope (timed: it waits for a time on the clock and is woken by
// every clock advance). Settle() just before each park: a timed waiter counts for
// WaitForTimedWaiters only once it has looked at the clock since the latest advance.
class BlockedScope {
 public:
  BlockedScope(ThreadInfo& thread, bool timed);
  ~BlockedScope();
  void Settle();
  BlockedScope(const BlockedScope&) = delete;
  BlockedScope& operator=(const BlockedScope&) = delete;

 private:
  ThreadInfo& thread_;
  bool timed_;
};

class MessageQueue;
class ThreadObject;
class MutexObject;

// What the platform knows about a thread. Created on the thread's first call (or by
// CreateThread for the threads it starts), kept by the thread and by whoever talks to it.
struct ThreadInfo {
  ThreadInfo();
  ~ThreadInfo();
  DWORD id = 0;
  int nativeId = 0;  // the kernel's thread id
  Parker parker;
  std::unique_ptr<MessageQueue> queue;
  std::atomic<bool> alive{true};
  std::atomic<bool> blocked{false};
  bool timedSettled = false;  // under the blocked-threads lock: see BlockedScope
  // Under KernelLock.
  std::vector<std::shared_ptr<MutexObject>> ownedMutexes;
  std::shared_ptr<ThreadObject> object;
  DWORD exitCode = 0;
  bool exited = false;
};

// The calling thread's record.
ThreadInfo& CurrentThread();
std::shared_ptr<ThreadInfo> CurrentThreadShared();
// A live thread by id, or null.
std::shared_ptr<ThreadInfo> FindThread(DWORD id);
// The waitable object of a thread (created on demand).
std::shared_ptr<ThreadObject> ThreadObjectOf(ThreadInfo& t);
// Runs the end-of-thread work once: abandons mutexes, drops windows and queue, signals the handle.
void ThreadEnded(ThreadInfo& t, DWORD exitCode);
// Called by ThreadEnded for the window side (windows, timers, pending sent messages).
void ThreadEndedWindows(ThreadInfo& t);

// ---- kernel objects ----
std::mutex& KernelLock();

class Waitable;

// The objects of one wait, held in place (a wait takes at most MAXIMUM_WAIT_OBJECTS). Only the
// entries in use are constructed: a wait on one or two objects, the common case, does not
// construct and destroy all of them.
class WaitObjects {
 public:
  WaitObjects() = default;
  WaitObjects(const WaitObjects&) = delete;
  WaitObjects& operator=(const WaitObjects&) = delete;
  ~WaitObjects() {
    for (size_t i = 0; i < size_; ++i) items()[i].~shared_ptr();
  }
  void push_back(std::shared_ptr<Waitable> o) { new (&items()[size_++]) std::shared_ptr<Waitable>(std::move(o)); }
  size_t size() const { return size_; }
  std::shared_ptr<Waitable>& operator[](size_t i) { return items()[i]; }
  std::shared_ptr<Waitable>* begin() { return items(); }
  std::shared_ptr<Waitable>* end() { return items() + size_; }

 private:
  std::shared_ptr<Waitable>* items() { return std::launder(reinterpret_cast<std::shared_ptr<Waitable>*>(storage_)); }
  alignas(std::shared_ptr<Waitable>) unsigned char storage_[sizeof(std::shared_ptr<Waitable>) * MAXIMUM_WAIT_OBJECTS];
  size_t size_ = 0;
};

struct WaitBlock {
  ThreadInfo* thread = nullptr;
  WaitObjects objects;
  bool waitAll = false;
  // The waiter acquires by itself (wait-all together with queue input).
  bool selfCheck = false;
  bool done = false;
  DWORD result = 0;
};

class Waitable : public HandleObject {
 public:
  // Under KernelLock: whether a wait by thread t would be satisfied now.
  virtual bool Ready(const ThreadInfo& t) = 0;
  // Under KernelLock: takes the object for thread t; true when it was an abandoned mutex.
  virtual bool Acquire(ThreadInfo&) { return false; }
  // Under KernelLock: call after the object became signalled; grants waiters in arrival order.
  void Signalled();

  std::vector<WaitBlock*> waiters;
};

class ThreadObject : public Waitable {
 public:
  bool Ready(const ThreadInfo&) override { return ended; }
  DWORD id = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  // Start gate of a suspended thread.
  std::mutex startLock;
  std::condition_variable startCv;
  DWORD suspendCount = 0;
};

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  bool Ready(const ThreadInfo& t) override { return owner == 0 || owner == t.id; }
  bool Acquire(ThreadInfo& t) override;
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;
};

// The waitable object behind a handle (pseudo handle of the current thread included).
std::shared_ptr<Waitable> WaitableOf(HANDLE h);

// Queue input that can end a wait (MsgWaitForMultipleObjects).
struct WaitInput {
  // Asked by the waiter, outside KernelLock: whether input ends the wait now.
  std::function<bool()> ready;
  // Milliseconds until input may appear by itself (a timer), kNoLimit when never.
  std::function<uint64_t()> nextDueMs;
};

// The wait core. With input, the result WAIT_OBJECT_0 + count means input. viaBridge: block in
// the thread's event-loop bridge.
DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const WaitInput* input,
               bool viaBridge);

}  // namespace win32::detail
