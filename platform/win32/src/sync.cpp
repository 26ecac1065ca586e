// Kernel objects (events, mutexes, semaphores), the wait functions, critical sections, Sleep
// and DuplicateHandle.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "sync_internal.h"
#include "win32/errors.h"

namespace win32::detail {

// Guards the state of events, mutexes and semaphores, the waiters lists, ownedMutexes and the name
// table. It is not recursive, so code that runs under it, such as make in createNamed, must not
// take it again.
std::mutex& KernelLock() {
  static std::mutex* m = new std::mutex;  // never destroyed
  return *m;
}

namespace {

// Takes what wb waits for when it can be had now. Under KernelLock.
bool trySatisfy(WaitBlock& wb) {
  ThreadInfo& t = *wb.thread;
  if (wb.waitAll) {
    // All objects are asked before the first is taken, so a wait for all never holds part of its
    // set while it waits for the rest.
    for (auto& o : wb.objects)
      if (!o->Ready(t)) return false;
    DWORD abandonedIndex = DWORD(-1);
    for (size_t i = 0; i < wb.objects.size(); ++i) {
      bool repeated = false;  // the same object twice is taken once
      for (size_t j = 0; j < i; ++j) repeated = repeated || wb.objects[j] == wb.objects[i];
      // Without this, a semaphore with a count of 1 that is listed twice would drop to -1.
      if (repeated) continue;
      if (wb.objects[i]->Acquire(t) && abandonedIndex == DWORD(-1)) abandonedIndex = DWORD(i);
    }
    wb.result = abandonedIndex != DWORD(-1) ? WAIT_ABANDONED_0 + abandonedIndex : WAIT_OBJECT_0;
    return true;
  }
  for (size_t i = 0; i < wb.objects.size(); ++i) {
    if (wb.objects[i]->Ready(t)) {
      bool abandoned = wb.objects[i]->Acquire(t);
      wb.result = DWORD((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
      return true;
    }
  }
  return false;
}

// Removes each entry of wb, and there are two in the list of an object that was passed twice. Call
// it under KernelLock, before the WaitBlock on WaitCore's stack goes away.
void unregister(WaitBlock& wb) {
  for (auto& o : wb.objects) {
    auto& w = o->waiters;
    w.erase(std::remove(w.begin(), w.end(), &wb), w.end());
  }
}

}  // namespace

// Call under KernelLock after a change that may let a waiter through. The signalling thread takes
// the objects on the waiter's behalf, so a woken thread does not have to compete for them again.
// Waiters are tried in the order they registered: an auto-reset event goes to the first that can
// take it, and the next one finds it clear again.
void Waitable::Signalled() {
  // A granted waiter leaves this list (and only its own entry), so the index stays put then.
  for (size_t i = 0; i < waiters.size();) {
    WaitBlock* wb = waiters[i];
    if (!wb->done && !wb->selfCheck && Ready(*wb->thread) && trySatisfy(*wb)) {
      unregister(*wb);
      wb->done = true;
      wb->thread->parker.Unpark();
      continue;
    }
    // A wait for all objects together with input is only woken, not granted: whether input is
    // there is asked by the waiting thread itself, in WaitCore's look.
    if (!wb->done && wb->selfCheck) wb->thread->parker.Unpark();
    ++i;
  }
}

// Tells whether the mutex was abandoned and clears the mark, so that just one wait reports it. t
// need not be the running thread, since Signalled acquires for waiters. The entry in ownedMutexes
// keeps the mutex alive while it is owned, even with its handles closed. Taking it again only
// raises count: two takes need two ReleaseMutex calls.
bool MutexObject::Acquire(ThreadInfo& t) {
  if (owner == t.id) {
    ++count;
  } else {
    owner = t.id;
    count = 1;
    t.ownedMutexes.push_back(shared_from_this());
  }
  bool was = abandoned;
  abandoned = false;
  return was;
}

namespace {

class EventObject : public Waitable {
 public:
  bool Ready(const ThreadInfo&) override { return signaled; }
  bool Acquire(ThreadInfo&) override {
    // An auto-reset event lets one wait through and clears itself; a manual-reset event stays set
    // for the other waiters too.
    if (!manualReset) signaled = false;
    return false;
  }
  bool manualReset = false;
  bool signaled = false;
};

class SemaphoreObject : public Waitable {
 public:
  bool Ready(const ThreadInfo&) override { return count > 0; }
  bool Acquire(ThreadInfo&) override {
    --count;
    return false;
  }
  LONG count = 0;
  LONG maximum = 0;
};

// The current process as a waitable: never signalled while anyone can wait on it.
class ProcessObject : public Waitable {
 public:
  bool Ready(const ThreadInfo&) override { return false; }
  bool OnClose() override { return true; }
};

}  // namespace

// The handle from GetCurrentThread means whichever thread is asking, so it is resolved here
// instead of being looked up.
std::shared_ptr<Waitable> WaitableOf(HANDLE h) {
  if (h == GetCurrentThread()) return ThreadObjectOf(CurrentThread());
  return HandleGet<Waitable>(h);
}

// Looks once and, if nothing can be had, enters wb in the objects' waiters lists and loops: reset
// the parker, look, check the time, park. Signalled can end the wait from another thread by
// setting result and done under KernelLock. Because wb lives on this stack, each return after it
// is registered must come after unregister has run.
DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const WaitInput* input,
               bool viaBridge) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles) || (!count && !input)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  ThreadInfo& self = CurrentThread();
  WaitBlock wb;
  wb.thread = &self;
  // With no objects, a wait for all would succeed at once in trySatisfy, so it becomes a wait for
  // input alone.
  wb.waitAll = waitAll && count > 0;
  wb.selfCheck = wb.waitAll && input;
  for (DWORD i = 0; i < count; ++i) {
    auto o = WaitableOf(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    wb.objects.push_back(std::move(o));
  }
  Deadline deadline(timeoutMs);
  const DWORD inputResult = WAIT_OBJECT_0 + count;

  // One look: objects first, then input. True when the wait is over (result in wb.result).
  auto look = [&](bool registered) -> bool {
    bool ready = input && input->ready();
    std::lock_guard<std::mutex> g(KernelLock());
    if (wb.done) return true;
    if (wb.selfCheck) {
      if (!ready || !trySatisfy(wb)) return false;
    } else if (!trySatisfy(wb)) {
      if (!ready) return false;
      // Objects win over input, which reports the index after the last handle: WAIT_OBJECT_0 + 3
      // for three handles.
      wb.result = inputResult;
    }
    if (registered) unregister(wb);
    return true;
  };

  EventLoopBridge* bridge = viaBridge ? self.parker.bridge.load() : nullptr;
  if (bridge) RunBridge(bridge);
  // A wait that can be met now, or one with a timeout of 0, ends without entering the waiters
  // lists.
  if (look(false)) return wb.result;
  if (deadline.Remaining() == 0) return WAIT_TIMEOUT;

  {
    std::lock_guard<std::mutex> g(KernelLock());
    for (auto& o : wb.objects) o->waiters.push_back(&wb);
  }
  std::optional<BlockedScope> blocked;
  bool timed = false;
  for (;;) {
    // Has to come before the look. A grant made between the look and Park then still has its
    // Unpark in force; a reset after the look could wipe it out and leave the thread asleep.
    self.parker.Reset();
    if (bridge) RunBridge(bridge);
    if (look(true)) return wb.result;
    uint64_t left = deadline.Remaining();
    if (left == 0) {
      std::lock_guard<std::mutex> g(KernelLock());
      if (wb.done) return wb.result;  // granted at the last moment: it is ours
      unregister(wb);
      return WAIT_TIMEOUT;
    }
    uint64_t inputDue = input && input->nextDueMs ? input->nextDueMs() : kNoLimit;
    // Input that falls due before the deadline also limits the park, after which the loop looks
    // again. The wait is untimed only when both values are kNoLimit.
    bool needTimed = left != kNoLimit || inputDue != kNoLimit;
    if (!blocked || timed != needTimed) {
      // (Re)registered before the next look, so that no clock advance is missed.
      blocked.reset();
      blocked.emplace(self, needTimed);
      timed = needTimed;
      continue;
    }
    blocked->Settle();
    self.parker.Park(RealLimitFor(std::min(left, inputDue)), viaBridge);
  }
}

// ---- names ----



}  // namespace win32::detail

using namespace win32::detail;

namespace {

// Named kernel objects of this process. One namespace for events, mutexes and semaphores.
std::map<std::string, std::weak_ptr<Waitable>>& names() {
  // The pointers are weak, so a name does not keep its object alive. An expired entry stays until
  // createNamed puts a new object in its place.
  static auto* m = new std::map<std::string, std::weak_ptr<Waitable>>;  // under KernelLock
  return *m;
}

std::string nameKey(const char* utf8) {
  std::string n(utf8);
  // "Local\Ready" and "Ready" name the same object, while other prefixes stay part of the name and
  // case counts. A bare "Local\" leaves an empty key, which createNamed takes as no name.
  if (n.compare(0, 6, "Local\\") == 0) n.erase(0, 6);
  return n;
}

std::string nameKey(const char16_t* w) {
  size_t n = 0;
  while (w[n]) ++n;
  return nameKey(Utf16ToUtf8(w, n).c_str());
}

// Creates an object or opens the one of that name. make builds and initialises a new object.
template <class T, class Make>
HANDLE createNamed(const std::string* name, Make make) {
  std::shared_ptr<T> object;
  bool existed = false;
  {
    // Search and insertion happen under one hold of the lock, so two threads creating the same
    // name get the same object. make runs under it as well, which Acquire in createMutex needs.
    // For an existing object make is not called, so the initial state asked for has no effect.
    std::lock_guard<std::mutex> g(KernelLock());
    if (name && !name->empty()) {
      auto it = names().find(*name);
      if (it != names().end()) {
        if (auto old = it->second.lock()) {
          object = std::dynamic_pointer_cast<T>(old);
          if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
          }
          existed = true;
        }
      }
    }
    if (!object) {
      object = make();
      if (name && !name->empty()) names()[*name] = object;
    }
  }
  HANDLE h = win32::HandleNew(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Never creates an object. A name whose object is gone counts as not found, while a live object of
// another type gives ERROR_INVALID_HANDLE.
template <class T>
HANDLE openNamed(const std::string& name) {
  std::lock_guard<std::mutex> g(KernelLock());
  auto it = names().find(name);
  std::shared_ptr<Waitable> old = it == names().end() ? nullptr : it->second.lock();
  if (!old) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto object = std::dynamic_pointer_cast<T>(old);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return win32::HandleNew(object);
}

HANDLE createEvent(const std::string* name, BOOL manualReset, BOOL initialState) {
  return createNamed<EventObject>(name, [&] {
    auto e = std::make_shared<EventObject>();
    e->manualReset = manualReset != FALSE;
    e->signaled = initialState != FALSE;
    return e;
  });
}

HANDLE createMutex(const std::string* name, BOOL initialOwner) {
  return createNamed<MutexObject>(name, [&] {
    auto m = std::make_shared<MutexObject>();
    if (initialOwner) m->Acquire(CurrentThread());
    return m;
  });
}

HANDLE createSemaphore(const std::string* name, LONG initialCount, LONG maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createNamed<SemaphoreObject>(name, [&] {
    auto s = std::make_shared<SemaphoreObject>();
    s->count = initialCount;
    s->maximum = maximumCount;
    return s;
  });
}

template <class C>
std::string keyOf(const C* name) {
  return name ? nameKey(name) : std::string();
}

}  // namespace

// ---- events ----

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::string key = keyOf(name);
  return createEvent(&key, manualReset, initialState);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  std::string key = keyOf(name);
  return createEvent(&key, manualReset, initialState);
}

HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES sa, LPCSTR name, DWORD flags, DWORD) {
  return CreateEventA(sa, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD) {
  return CreateEventW(sa, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<EventObject>(nameKey(name));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<EventObject>(nameKey(name));
}

namespace {

template <class F>
BOOL withEvent(HANDLE h, F f) {
  auto e = win32::HandleGet<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  f(*e);
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) {
  return withEvent(event, [](EventObject& e) {
    e.signaled = true;
    e.Signalled();
  });
}

BOOL ResetEvent(HANDLE event) {
  return withEvent(event, [](EventObject& e) { e.signaled = false; });
}

// Waiters are granted before the signal is cleared, all under one hold of the lock, so a thread
// that starts to wait later does not see the pulse.
BOOL PulseEvent(HANDLE event) {
  return withEvent(event, [](EventObject& e) {
    e.signaled = true;
    e.Signalled();
    e.signaled = false;
  });
}

// ---- mutexes ----

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  std::string key = keyOf(name);
  return createMutex(&key, initialOwner);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::string key = keyOf(name);
  return createMutex(&key, initialOwner);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<MutexObject>(nameKey(name));
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<MutexObject>(nameKey(name));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = win32::HandleGet<MutexObject>(mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ThreadInfo& self = CurrentThread();
  std::lock_guard<std::mutex> g(KernelLock());
  if (m->owner != self.id) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Nested takes are undone one at a time, and only the last release wakes waiters. owner is
  // cleared before Signalled so that a waiter can be granted the mutex, and m keeps the object
  // alive after it leaves ownedMutexes.
  if (--m->count == 0) {
    m->owner = 0;
    auto& owned = self.ownedMutexes;
    owned.erase(std::remove(owned.begin(), owned.end(), m), owned.end());
    m->Signalled();
  }
  return TRUE;
}

// ---- semaphores ----

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  std::string key = keyOf(name);
  return createSemaphore(&key, initialCount, maximumCount);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  std::string key = keyOf(name);
  return createSemaphore(&key, initialCount, maximumCount);
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<SemaphoreObject>(nameKey(name));
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openNamed<SemaphoreObject>(nameKey(name));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto s = win32::HandleGet<SemaphoreObject>(semaphore);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  // Written as a subtraction because count + releaseCount could overflow. With a maximum of 5 and
  // a count of 4, releasing 2 fails (2 > 1) and changes nothing.
  if (releaseCount > s->maximum - s->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  s->Signalled();
  return TRUE;
}

// ---- waits ----

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitCore(1, &h, false, milliseconds, nullptr, false); }

DWORD WaitForSingleObjectEx(HANDLE h, DWORD milliseconds, BOOL) { return WaitForSingleObject(h, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitCore(count, handles, waitAll != FALSE, milliseconds, nullptr, false);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
  return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// The type of the object decides how it is signalled. If that fails, as for a mutex owned by
// another thread, the call returns without waiting.
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL) {
  BOOL ok;
  if (win32::HandleGet<EventObject>(toSignal)) {
    ok = SetEvent(toSignal);
  } else if (win32::HandleGet<MutexObject>(toSignal)) {
    ok = ReleaseMutex(toSignal);
  } else if (win32::HandleGet<SemaphoreObject>(toSignal)) {
    ok = ReleaseSemaphore(toSignal, 1, nullptr);
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (!ok) return WAIT_FAILED;
  return WaitForSingleObject(toWaitOn, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  ThreadInfo& self = CurrentThread();
  Deadline deadline(milliseconds);
  BlockedScope blocked(self, !deadline.infinite());
  // Park may return before the time is up, so the deadline is measured again after each wake.
  for (;;) {
    self.parker.Reset();
    if (deadline.Remaining() == 0) return;
    blocked.Settle();
    self.parker.Park(deadline.RealLimit(), false);
  }
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
  Sleep(milliseconds);
  return 0;
}

// ---- handles ----

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<win32::HandleObject> object;
  // The handles for the current thread and process are replaced by the objects they stand for, so
  // a copy made by one thread still means that thread when another one uses it.
  if (source == GetCurrentThread()) {
    object = ThreadObjectOf(CurrentThread());
  } else if (source == GetCurrentProcess()) {
    static auto* process = new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>());
    object = *process;
  } else {
    object = win32::HandleLookup(win32::HandleValue(source));
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE copy = win32::HandleNew(object);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  if (target) {
    *target = copy;
  } else {
    // Without a target nobody could ever close the copy. Together with DUPLICATE_CLOSE_SOURCE the
    // call then simply closes the source.
    CloseHandle(copy);
  }
  return TRUE;
}

// ---- critical sections ----

namespace {

// The pthread mutex lives inside the caller's structure and needs no allocation; the build stops
// if it would not fit.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque), "critical section storage");

pthread_mutex_t* lockOf(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Opaque); }

HANDLE currentIdAsHandle() { return reinterpret_cast<HANDLE>(uintptr_t(GetCurrentThreadId())); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  // Must come before pthread_mutex_init, since it would wipe an initialised lock. Enter and Leave
  // count on RecursionCount and OwningThread starting at zero.
  std::memset(cs, 0, sizeof(*cs));
  cs->LockCount = -1;
  cs->SpinCount = spinCount;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(lockOf(cs), &attr);
  pthread_mutexattr_destroy(&attr);
  return TRUE;
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  DWORD previous = DWORD(cs->SpinCount);
  cs->SpinCount = spinCount;
  return previous;
}

// RecursionCount changes only while the mutex is held, so it can be a plain field. OwningThread is
// set on the first entry and cleared on the last leave, and it is atomic because
// LeaveCriticalSection reads it before knowing whether the caller holds the mutex.
void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(lockOf(cs));
  if (cs->RecursionCount++ == 0) __atomic_store_n(&cs->OwningThread, currentIdAsHandle(), __ATOMIC_RELAXED);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(lockOf(cs)) != 0) return FALSE;
  if (cs->RecursionCount++ == 0) __atomic_store_n(&cs->OwningThread, currentIdAsHandle(), __ATOMIC_RELAXED);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section the thread does not own would corrupt it: ignored.
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != currentIdAsHandle()) return;
  // Both fields must be settled before the unlock, since right after it another thread may be
  // inside and writing them.
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, HANDLE(nullptr), __ATOMIC_RELAXED);
  pthread_mutex_unlock(lockOf(cs));
}

// No thread may be inside the section, as destroying a locked pthread mutex is undefined.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(lockOf(cs)); }
