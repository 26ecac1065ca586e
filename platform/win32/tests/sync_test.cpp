/*
 * Tests threads, critical sections, interlocked operations, events, mutexes, semaphores and the
 * wait functions within one process. Many tests run a second thread through Worker, whose
 * destructor waits for it, so the closing brace of an inner scope is often the point after which
 * the thread's results can be read. Where a thread must already be waiting before the next step,
 * the test asks WaitForThreadBlocked or WaitForWaiters instead of sleeping. The time-out tests
 * step a manual clock, which makes deadlines exact without spending the real time.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zr_test.h"

namespace {

// A thread running a function, with its handle and id.
struct Worker {
  // Initialised before the constructor's body runs, so it is ready when the new thread calls it.
  std::function<DWORD()> body;
  HANDLE handle = nullptr;
  DWORD id = 0;

  // The thread keeps this pointer, so a Worker must not move. The vectors below hold them by
  // unique_ptr, which keeps the address when the vector grows.
  explicit Worker(std::function<DWORD()> f) : body(std::move(f)) {
    handle = CreateThread(nullptr, 0, &Worker::run, this, 0, &id);
  }
  // Waits without a bound: whatever the thread waits for must be signalled before the Worker is
  // destroyed, or the test hangs here.
  ~Worker() {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
  }
  static DWORD WINAPI run(void* p) { return static_cast<Worker*>(p)->body(); }
  // A zero time-out just asks. A thread's handle stays signalled once it has ended, so asking uses
  // nothing up.
  bool finished() { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }
  // Gives STILL_ACTIVE while the thread runs, so callers wait for its end first.
  DWORD exitCode() {
    DWORD code = 0;
    GetExitCodeThread(handle, &code);
    return code;
  }
};

// ---- threads ----

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheThreadEnds) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD tid = 0;
  // The lambda captures nothing, as it must to become a plain function pointer; the event comes in
  // as the parameter. An exit code of 42 also proves that the wait inside the thread succeeded.
  HANDLE h = CreateThread(
      nullptr, 0, [](void* p) -> DWORD { return WaitForSingleObject(p, INFINITE) == WAIT_OBJECT_0 ? 42 : 1; }, go, 0,
      &tid);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(h), tid);
  // The thread cannot end before go is set, so the STILL_ACTIVE and time-out checks that follow do
  // not depend on timing.
  EXPECT_TRUE(win32::WaitForThreadBlocked(tid));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "stays signalled";
  CloseHandle(h);
  CloseHandle(go);
}

TEST(Threads, BeginThreadExSuspendedAndExitThread) {
  // Static because a lambda without captures cannot reach a local variable. It is set to 0 again
  // because a static keeps its value when the test is repeated in one process.
  static std::atomic<int> ran{0};
  ran = 0;
  unsigned tid = 0;
  int five = 5;
  uintptr_t h = _beginthreadex(
      nullptr, 64 * 1024,
      [](void* p) -> unsigned {
        ran = *static_cast<int*>(p);
        // Ends the thread without returning from the lambda, so the 7 checked below can come from
        // this call alone.
        ExitThread(7);
      },
      &five, CREATE_SUSPENDED, &tid);
  ASSERT_NE(h, 0u);
  HANDLE th = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(WaitForSingleObject(th, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // ResumeThread answers the suspend count from before the call: 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(th), 1u);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 5);
  DWORD code = 0;
  GetExitCodeThread(th, &code);
  EXPECT_EQ(code, 7u);
  // The thread has ended and is not suspended, so the count from before is 0.
  EXPECT_EQ(ResumeThread(th), 0u);
  CloseHandle(th);
}

TEST(Threads, CurrentThreadPseudoHandleAndDuplicate) {
  // The pseudo handle means whichever thread uses it. Handing it to another thread would name that
  // other thread, which is why a real handle is duplicated below.
  HANDLE self = GetCurrentThread();
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));

  // A real handle to a thread, made by the thread itself and waited on by another.
  HANDLE real = nullptr;
  HANDLE made = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  struct Ctx {
    HANDLE* real;
    HANDLE made, finish;
  } ctx{&real, made, finish};
  HANDLE th = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), c->real, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        // Set after the handle is stored, so the test may read real once its wait on made returns.
        SetEvent(c->made);
        WaitForSingleObject(c->finish, INFINITE);
        return 9;
      },
      &ctx, 0, nullptr);
  WaitForSingleObject(made, INFINITE);
  ASSERT_NE(real, nullptr);
  // Two different handles to one thread: the values differ while the thread ids agree.
  EXPECT_NE(real, th);
  EXPECT_EQ(GetThreadId(real), GetThreadId(th));
  EXPECT_EQ(WaitForSingleObject(real, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(finish);
  EXPECT_EQ(WaitForSingleObject(real, INFINITE), WAIT_OBJECT_0);
  GetExitCodeThread(real, &code);
  EXPECT_EQ(code, 9u);
  for (HANDLE h : {real, th, made, finish}) EXPECT_TRUE(CloseHandle(h));

  HANDLE bad = nullptr;
  // Cleared so that the error read below must come from the failing call and not from an earlier
  // one.
  SetLastError(0);
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), (HANDLE)(uintptr_t)0x7FFFFFF0, GetCurrentProcess(), &bad, 0,
                               FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Threads, DuplicatedHandleNamesTheSameObject) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(e)) << "the source was closed";
  // The event outlives the handle it was created with, as the copy still refers to it.
  SetEvent(copy);
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  CloseHandle(copy);
}

TEST(Threads, ThreadLocalStorage) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  int mine = 1, theirs = 2;
  EXPECT_TRUE(TlsSetValue(slot, &mine));
  // Starts as non-null, so a null afterwards shows that the worker really read an empty slot.
  void* seen = &mine;
  {
    Worker w([&] {
      seen = TlsGetValue(slot);
      TlsSetValue(slot, &theirs);
      return 0;
    });
  }
  EXPECT_EQ(seen, nullptr) << "a new thread starts empty";
  // The worker stored a pointer of its own in the same slot, and this thread's value is untouched.
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a slot handed out again reads empty";
  TlsFree(again);
  // Null is also what an empty slot gives, so the last error is what tells a bad index from an
  // empty one.
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(5000), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// ---- critical sections ----

TEST(CriticalSections, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_EQ(cs.RecursionCount, 2);
  EXPECT_EQ(cs.OwningThread, (HANDLE)(uintptr_t)GetCurrentThreadId());
  // Starts TRUE, so the check below passes just when the other thread was really refused.
  BOOL otherGot = TRUE;
  { Worker w([&] { otherGot = TryEnterCriticalSection(&cs); return 0; }); }
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  { Worker w([&] { otherGot = TryEnterCriticalSection(&cs); return 0; }); }
  EXPECT_FALSE(otherGot) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.OwningThread, nullptr);
  {
    Worker w([&] {
      otherGot = TryEnterCriticalSection(&cs);
      // The thread that entered has to leave as well; otherwise the section would stay held after
      // the thread ended.
      if (otherGot) LeaveCriticalSection(&cs);
      return 0;
    });
  }
  EXPECT_TRUE(otherGot);
  // Leaving a section one does not hold changes nothing.
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSections, GuardCountersAcrossThreads) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  // Answers the spin count in force before, the 4000 given at initialisation.
  EXPECT_EQ(SetCriticalSectionSpinCount(&cs, 10), 4000u);
  int64_t counter = 0;
  {
    // The inner scope destroys the vector, and so waits for all four workers, before counter is
    // read.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < 4; ++t) {
      workers.push_back(std::make_unique<Worker>([&] {
        for (int i = 0; i < 5000; ++i) {
          EnterCriticalSection(&cs);
          // Reading and writing in separate steps would lose updates if two threads were ever
          // inside together. With exclusion the total is exactly 4 * 5000 = 20000.
          int64_t v = counter;
          counter = v + 1;
          LeaveCriticalSection(&cs);
        }
        return 0;
      }));
    }
  }
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, Operations) {
  LONG v = 5;
  // Increment and decrement answer the new value, while the exchange functions answer the old one.
  // v runs 5, 6, 5, 9, 12 and becomes 1 at the compare-exchange whose comparand is 12.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12) << "no exchange when different";
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // The arguments are target, new value, comparand. p holds &b, so comparing with &a changes
  // nothing and answers &b.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);
  // 1 << 40 does not fit in 32 bits, so an operation that cut the value down would fail here.
  LONGLONG w = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 3, (1LL << 40) + 1), (1LL << 40) + 1);
  EXPECT_EQ(w, 3);

  LONG shared = 0;
  {
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < 4; ++t)
      workers.push_back(std::make_unique<Worker>([&] {
        // No lock is held, so the total of 4 * 10000 rests on the increment being atomic.
        for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
        return 0;
      }));
  }
  EXPECT_EQ(shared, 40000);
}

// ---- events ----

TEST(Events, ManualAndAutoResetWithInitialState) {
  HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "manual stays set";
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), (DWORD)WAIT_TIMEOUT) << "auto reset by the wait";
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(autoReset);
  // An event holds a state and not a count, so the second call adds nothing.
  SetEvent(autoReset);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), (DWORD)WAIT_TIMEOUT) << "setting twice is still one";
  // Without the manual-reset flag this is an auto-reset event, so the first wait uses up its
  // initial signal.
  HANDLE ex = CreateEventEx(nullptr, nullptr, CREATE_EVENT_INITIAL_SET, EVENT_ALL_ACCESS);
  EXPECT_EQ(WaitForSingleObject(ex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ex, 0), (DWORD)WAIT_TIMEOUT);
  for (HANDLE h : {manual, autoReset, ex}) CloseHandle(h);

  SetLastError(0);
  EXPECT_FALSE(SetEvent((HANDLE)(uintptr_t)0x7FFFFFF0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Starts n threads that wait on h forever and wait until all of them are blocked.
std::vector<std::unique_ptr<Worker>> blockedWaiters(HANDLE h, int n) {
  // A worker's exit code is 1 when its wait got the object and 2 otherwise. h must stay open, and
  // be signalled often enough, until the workers have been joined.
  std::vector<std::unique_ptr<Worker>> ws;
  for (int i = 0; i < n; ++i)
    ws.push_back(std::make_unique<Worker>([h] { return WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 ? 1 : 2; }));
  // A thread that had not reached its wait yet would miss a PulseEvent, and the wake-up counts in
  // the callers would mean little.
  for (auto& w : ws) EXPECT_TRUE(win32::WaitForThreadBlocked(w->id));
  return ws;
}

// Waits until more than `done` workers have finished and answers how many have.
size_t waitForOneMore(std::vector<std::unique_ptr<Worker>>& ws, size_t done) {
  // Looks first and blocks on the unfinished threads afterwards, so it neither polls nor misses
  // one that ended before the call. Several may end between two looks, so the answer can exceed
  // done + 1. When all have finished it returns at once, even with none new.
  for (;;) {
    std::vector<HANDLE> running;
    for (auto& w : ws)
      if (!w->finished()) running.push_back(w->handle);
    size_t finished = ws.size() - running.size();
    if (finished > done || running.empty()) return finished;
    DWORD r = WaitForMultipleObjects(DWORD(running.size()), running.data(), FALSE, INFINITE);
    // Any index below the size means a thread ended; a failed wait would give a larger value.
    EXPECT_LT(r, running.size());
  }
}

TEST(Events, AutoResetSetWakesExactlyOneWaiter) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  auto ws = blockedWaiters(e, 4);
  size_t done = 0;
  for (int round = 1; round <= 4; ++round) {
    // Round 1 takes done from 0 to 1, round 2 from 1 to 2, and so on. An event that woke two
    // waiters would give 2 in round 1.
    SetEvent(e);
    done = waitForOneMore(ws, done);
    EXPECT_EQ(done, size_t(round)) << "one SetEvent, one waiter";
    EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT) << "the woken waiter took the signal";
  }
  for (auto& w : ws) EXPECT_EQ(w->exitCode(), 1u);
  // Joins the workers before the event they waited on is closed.
  ws.clear();
  CloseHandle(e);
}

TEST(Events, PulseReleasesTheWaitersOfTheMoment) {
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    auto ws = blockedWaiters(manual, 3);
    PulseEvent(manual);
    // All three end although the event is left unset, because they were blocked at the moment of
    // the pulse.
    for (auto& w : ws) EXPECT_EQ(WaitForSingleObject(w->handle, INFINITE), WAIT_OBJECT_0);
  }
  EXPECT_EQ(WaitForSingleObject(manual, 0), (DWORD)WAIT_TIMEOUT) << "reset after the pulse";

  HANDLE autoReset = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  {
    auto ws = blockedWaiters(autoReset, 2);
    PulseEvent(autoReset);
    EXPECT_EQ(waitForOneMore(ws, 0), 1u);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), (DWORD)WAIT_TIMEOUT);
    // Releases the second waiter; without it the join at the closing brace would never return.
    SetEvent(autoReset);
  }
  PulseEvent(autoReset);  // nobody waiting: nothing remains
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(autoReset);
}

TEST(Events, NamedObjectsAreSharedInTheProcess) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "zr-test-event");
  // A successful create sets the last error too, and that is how a new object is told from an
  // existing one.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // The auto-reset kind and the set initial state asked for here are ignored, because the name
  // already exists: the event stays manual-reset and unset.
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"zr-test-event");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT) << "the existing event, not a new one";
  // Set through one handle and seen through the other, which shows that both names reach one
  // event.
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "zr-test-event");
  ASSERT_NE(c, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "zr-test-event"), nullptr) << "a name of another kind";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // An object lives until its last handle is closed, so all three must go before the name can be
  // unknown again.
  for (HANDLE h : {a, b, c}) CloseHandle(h);
  SetLastError(0);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "zr-test-event"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// ---- mutexes ----

TEST(Mutexes, RecursiveOwnershipAndRelease) {
  HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
  // Creation already gave this thread ownership once, and this wait makes it twice, so two
  // releases are due.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner enters again";
  DWORD otherResult = 0;
  BOOL otherRelease = TRUE;
  DWORD otherError = 0;
  {
    Worker w([&] {
      otherResult = WaitForSingleObject(m, 0);
      otherRelease = ReleaseMutex(m);
      // Read inside the worker because the last error belongs to the thread that made the call.
      otherError = GetLastError();
      return 0;
    });
  }
  EXPECT_EQ(otherResult, (DWORD)WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, DWORD(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(m));
  { Worker w([&] { otherResult = WaitForSingleObject(m, 0); return 0; }); }
  EXPECT_EQ(otherResult, (DWORD)WAIT_TIMEOUT) << "owned twice, released once";
  EXPECT_TRUE(ReleaseMutex(m));
  // The third release against two acquisitions: this thread no longer owns the mutex.
  EXPECT_FALSE(ReleaseMutex(m));
  {
    Worker w([&] {
      otherResult = WaitForSingleObject(m, 0);
      ReleaseMutex(m);
      return 0;
    });
  }
  EXPECT_EQ(otherResult, WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Mutexes, AbandonedWhenTheOwnerEnds) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  { Worker w([&] { return WaitForSingleObject(m, INFINITE); }); }  // ends owning it
  // An abandoned wait still hands over ownership. With the recursive wait after it, the mutex is
  // held twice and has to be released twice.
  EXPECT_EQ(WaitForSingleObject(m, 0), (DWORD)WAIT_ABANDONED_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "now owned normally, recursively";
  ReleaseMutex(m);
  ReleaseMutex(m);

  // A waiter blocked on the mutex learns of the abandonment; in a wait-all too.
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE owned = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Worker owner([&] {
    WaitForSingleObject(m, INFINITE);
    SetEvent(owned);
    WaitForSingleObject(go, INFINITE);
    return 0;
  });
  // The waiter must find the mutex taken, or it would simply get it.
  ASSERT_EQ(WaitForSingleObject(owned, INFINITE), WAIT_OBJECT_0);
  DWORD got = 0;
  // With e already set, the mutex is the one object the wait-all still lacks, so the owner's end
  // is what completes it.
  SetEvent(e);
  {
    Worker waiter([&] {
      HANDLE hs[2] = {e, m};
      got = WaitForMultipleObjects(2, hs, TRUE, INFINITE);
      ReleaseMutex(m);
      return 0;
    });
    bool blocked = win32::WaitForThreadBlocked(waiter.id);
    SetEvent(go);  // always, so the owner ends whatever happened
    EXPECT_TRUE(blocked);
  }
  // The index of the abandoned object is added to the base value: m is hs[1], hence + 1.
  EXPECT_EQ(got, (DWORD)WAIT_ABANDONED_0 + 1);
  for (HANDLE h : {m, e, go, owned}) CloseHandle(h);
}

// ---- semaphores ----

TEST(Semaphores, CountsAndLimits) {
  SetLastError(0);
  // An initial count of 3 above the maximum of 2 is refused, and so is the maximum of 0 below.
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateSemaphore(nullptr, 0, 0, nullptr), nullptr);
  HANDLE s = CreateSemaphore(nullptr, 1, 3, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  // The count is 2 and adding 2 would pass the maximum of 3. The call fails as a whole and adds
  // nothing, as the next release shows by reporting 2 as the count before it.
  EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  // The three units are taken again, so the waiters started below find the count at 0 and block.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_TIMEOUT);

  // Releasing two wakes two of three waiters.
  auto ws = blockedWaiters(s, 3);
  ReleaseSemaphore(s, 2, nullptr);
  size_t done = waitForOneMore(ws, 0);
  // The two woken threads may be seen in one look or in two, so a second look is taken when the
  // first saw just one.
  if (done < 2) done = waitForOneMore(ws, done);
  EXPECT_EQ(done, 2u);
  // The third waiter is still blocked and needs a unit, or the join in clear would hang.
  ReleaseSemaphore(s, 1, nullptr);
  ws.clear();
  CloseHandle(s);
}

// ---- multiple objects ----

TEST(WaitMultiple, AnyAnswersTheLowestSignalledIndex) {
  HANDLE hs[3];
  for (HANDLE& h : hs) h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(hs[2]);
  // Signalled after hs[2], yet index 1 is the answer: position in the array decides, not the order
  // of signalling.
  SetEvent(hs[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
  DWORD got = 0;
  ResetEvent(hs[1]);
  ResetEvent(hs[2]);
  {
    Worker w([&] {
      got = WaitForMultipleObjects(3, hs, FALSE, INFINITE);
      return 0;
    });
    EXPECT_TRUE(win32::WaitForThreadBlocked(w.id));
    SetEvent(hs[2]);
  }
  EXPECT_EQ(got, WAIT_OBJECT_0 + 2);
  for (HANDLE h : hs) CloseHandle(h);
}

TEST(WaitMultiple, AllTakesEverythingAtOnceOrNothing) {
  HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE sem = CreateSemaphore(nullptr, 1, 1, nullptr);
  HANDLE hs[3] = {autoReset, manual, sem};
  // The first and the last object are ready and the middle one is not, so a wait that took them
  // one by one would leave traces.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0) << "not consumed by the failed wait-all";
  // The check above used up the auto-reset signal, so it is given back before the blocking
  // wait-all.
  SetEvent(autoReset);
  DWORD got = 0;
  {
    Worker w([&] {
      got = WaitForMultipleObjects(3, hs, TRUE, INFINITE);
      return 0;
    });
    EXPECT_TRUE(win32::WaitForThreadBlocked(w.id));
    // Supplies the last missing object and so completes the wait.
    SetEvent(manual);
  }
  // A wait-all answers the base value and no index.
  EXPECT_EQ(got, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), (DWORD)WAIT_TIMEOUT) << "taken";
  EXPECT_EQ(WaitForSingleObject(sem, 0), (DWORD)WAIT_TIMEOUT) << "taken";
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "manual events stay set";
  for (HANDLE h : hs) CloseHandle(h);
}

TEST(WaitMultiple, SixtyFourHandlesAndTheErrors) {
  // One more than the 64 objects a single wait accepts, so the same array serves both the largest
  // valid call and the failing one.
  std::vector<HANDLE> hs(65);
  for (HANDLE& h : hs) h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  SetEvent(hs[63]);
  EXPECT_EQ(WaitForMultipleObjects(64, hs.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
  // Sets 0 to 62; with 63 set above, all 64 are signalled and the wait-all succeeds.
  for (int i = 0; i < 63; ++i) SetEvent(hs[i]);
  EXPECT_EQ(WaitForMultipleObjects(64, hs.data(), TRUE, 0), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(65, hs.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(0, hs.data(), FALSE, 0), WAIT_FAILED);
  // One valid handle that is already set does not rescue the call: the bad one makes it fail.
  HANDLE withBad[2] = {hs[0], (HANDLE)(uintptr_t)0x7FFFFFF0};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  for (HANDLE h : hs) CloseHandle(h);
}

TEST(WaitMultiple, SignalObjectAndWait) {
  HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  // b starts set, so the wait half succeeds at once. a starts unset, so finding it signalled
  // afterwards proves the signal half.
  EXPECT_EQ(SignalObjectAndWait(a, b, 0, FALSE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

// ---- time-outs on the manual clock ----

TEST(TimedWaits, EndWhenTheManualClockPassesTheDeadline) {
  // Declared before the workers, so the manual clock is still in force when they are joined.
  zrtest::ManualClockScope clock;
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD start = GetTickCount();
  DWORD result = 0, endedAt = 0;
  {
    Worker w([&] {
      result = WaitForSingleObject(never, 1000);
      endedAt = GetTickCount();
      return 0;
    });
    // The worker's deadline counts from the clock time at which its wait begins. Advancing earlier
    // would move the deadline, and 999 + 1 ms would no longer reach it.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(999);
    ASSERT_TRUE(clock.WaitForWaiters(1)) << "still waiting after 999 ms";
    EXPECT_FALSE(w.finished());
    // Brings the total to exactly 1000 ms, the first moment at which the wait may end.
    clock.Advance(1);
  }
  EXPECT_EQ(result, (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(endedAt - start, 1000u);
  EXPECT_EQ(win32::TimedWaiterCount(), 0u);

  // A signal before the deadline ends the wait with the object.
  {
    Worker w([&] {
      result = WaitForSingleObject(never, 5000);
      return 0;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
    // Set with 4900 ms still to go, so WAIT_OBJECT_0 can come from the signal alone.
    SetEvent(never);
  }
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(never);
}

TEST(TimedWaits, SleepAndMultipleWaitsOnTheManualClock) {
  zrtest::ManualClockScope clock;
  HANDLE hs[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  DWORD start = GetTickCount();
  DWORD sleptUntil = 0, waitResult = 0, waitedUntil = 0;
  {
    Worker sleeper([&] {
      Sleep(300);
      sleptUntil = GetTickCount();
      return 0;
    });
    Worker waiter([&] {
      waitResult = WaitForMultipleObjects(2, hs, TRUE, 500);
      waitedUntil = GetTickCount();
      return 0;
    });
    // Both threads must have registered, so that their deadlines of 300 and 500 ms count from the
    // same start.
    ASSERT_TRUE(clock.WaitForWaiters(2));
    SetEvent(hs[0]);  // half of a wait-all
    clock.Advance(300);
    // The sleeper must have read GetTickCount before the clock moves again, or it could record 500
    // instead of 300.
    EXPECT_EQ(WaitForSingleObject(sleeper.handle, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(waiter.finished());
    // 300 + 200 reaches the waiter's deadline of 500 ms. One of its two events is still unset, so
    // it times out.
    clock.Advance(200);
  }
  EXPECT_EQ(sleptUntil - start, 300u);
  EXPECT_EQ(waitResult, (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(waitedUntil - start, 500u);
  for (HANDLE h : hs) CloseHandle(h);
}

TEST(TimedWaits, ZeroTimeOutNeverBlocks) {
  zrtest::ManualClockScope clock;
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
  // Nobody advances this clock, so a call that blocked here would never return.
  Sleep(0);
  EXPECT_EQ(win32::TimedWaiterCount(), 0u);
  CloseHandle(e);
}

TEST(TimedWaits, AWaitStartedOnTheRealClockContinuesOnTheManualOne) {
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  Worker w([&] {
    result = WaitForSingleObject(never, 60000);
    return 0;
  });
  // The wait has to be registered on the real clock before the scope below swaps the clock.
  ASSERT_TRUE(win32::WaitForTimedWaiters(1));
  {
    // What was left when the clock changed is kept: a little less than 60 s, as real time
    // passed before the change.
    zrtest::ManualClockScope clock;
    // Leaves a little under 5 s of the wait, provided that less than 5 s of real time passed
    // before the change; the second step of 5000 then covers the rest.
    clock.Advance(55000);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(w.finished());
    clock.Advance(5000);
    // Waits inside the scope, so the worker ends under the manual clock and not after the real one
    // is back.
    EXPECT_EQ(WaitForSingleObject(w.handle, INFINITE), WAIT_OBJECT_0);
  }
  EXPECT_EQ(result, (DWORD)WAIT_TIMEOUT);
  CloseHandle(never);
}

}  // namespace
