// Threads: ids, the per-thread record, CreateThread and its relatives, thread-local storage.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "sync_internal.h"
#include "window_internal.h"
#include "win32/errors.h"

namespace win32::detail {

namespace {

// Maps thread ids to their records for FindThread. The entries are weak, so the registry does not
// keep a record alive. The one lock guards both the map and nextId.
struct ThreadRegistry {
  std::mutex lock;
  std::unordered_map<DWORD, std::weak_ptr<ThreadInfo>> threads;
  DWORD nextId = 0x100;
};

// Because it is leaked, it is still there for a thread that ends while static destructors run and
// has to drop its entry.
ThreadRegistry& registry() {
  static ThreadRegistry* r = new ThreadRegistry;  // never destroyed
  return *r;
}

// On Linux the main thread's id equals the process id, which the comparisons with getpid() below
// rely on.
int nativeThreadId() { return int(syscall(SYS_gettid)); }

// A separate step from the ThreadInfo constructor, since the weak entry needs the shared_ptr that
// exists only once construction is done.
void registerThread(const std::shared_ptr<ThreadInfo>& t) {
  ThreadRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.threads[t->id] = t;
}

void unregisterThread(DWORD id) {
  ThreadRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.threads.erase(id);
}

// A quick way to the record. It owns nothing: t_holder, g_mainRecord or the late pointer in
// CurrentThreadShared() keeps the record alive.
thread_local ThreadInfo* t_info = nullptr;
// A plain bool has no destructor, so it can still be read after t_holder is gone.
thread_local bool t_holderDone = false;
// The main thread's record once its holder has ended: the main thread goes on to run the
// process's static destructors, and the windows it made stay its own (a message sent to them is
// delivered directly, not queued for a loop that no longer runs).
std::shared_ptr<ThreadInfo>* g_mainRecord = nullptr;

// Owns the calling thread's record; ending the thread runs the end-of-thread work.
struct Holder {
  std::shared_ptr<ThreadInfo> info;
  ~Holder() {
    // Set first, so that CurrentThreadShared() no longer uses the holder that is being destroyed.
    t_holderDone = true;
    // The main thread ends with the process: nothing to hand over then.
    if (info && info->nativeId == getpid()) {
      g_mainRecord = new std::shared_ptr<ThreadInfo>(info);
      return;
    }
    // After a normal return threadMain has already called ThreadEnded and this call does nothing.
    // After ExitThread it is the call that does the work, with the code stored there. t_info is
    // cleared only afterwards, so CurrentThread() still gives this record meanwhile.
    if (info) ThreadEnded(*info, info->exitCode);
    t_info = nullptr;
  }
};

thread_local Holder t_holder;

// Has to run on the thread the record is for, since it reads the native id and sets thread-local
// variables. t_info is taken before the move empties info.
void adopt(std::shared_ptr<ThreadInfo> info) {
  info->nativeId = nativeThreadId();
  t_info = info.get();
  t_holder.info = std::move(info);
}

}  // namespace

// Takes the registry lock itself, so a record must not be made with that lock held. Ids go up by
// 4: 0x100, 0x104, 0x108.
ThreadInfo::ThreadInfo() : queue(std::make_unique<MessageQueue>()) {
  ThreadRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  id = r.nextId;
  r.nextId += 4;
  parker.threadId = id;
}

ThreadInfo::~ThreadInfo() = default;

ThreadInfo& CurrentThread() {
  if (t_info) return *t_info;
  return *CurrentThreadShared();
}

// Makes and registers a record on the first call from a thread that CreateThread did not start,
// such as the main thread.
std::shared_ptr<ThreadInfo> CurrentThreadShared() {
  if (t_holderDone) {
    if (g_mainRecord && nativeThreadId() == getpid()) return *g_mainRecord;
    // Called from a late thread-local destructor: a record for the rest of the thread's life,
    // kept to the end of the process.
    static thread_local std::shared_ptr<ThreadInfo>* late = nullptr;
    if (!late) {
      late = new std::shared_ptr<ThreadInfo>(std::make_shared<ThreadInfo>());
      (*late)->nativeId = nativeThreadId();
      registerThread(*late);
      t_info = late->get();
    }
    return *late;
  }
  if (!t_holder.info) {
    auto info = std::make_shared<ThreadInfo>();
    registerThread(info);
    adopt(std::move(info));
  }
  return t_holder.info;
}

std::shared_ptr<ThreadInfo> FindThread(DWORD id) {
  ThreadRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.threads.find(id);
  if (it == r.threads.end()) return nullptr;
  auto t = it->second.lock();
  // ThreadEnded clears alive before it removes the entry, so a lookup between the two steps
  // already answers null.
  return t && t->alive.load() ? t : nullptr;
}

// Makes the kernel object on first need. For a thread that has already exited the end state is
// copied in, as ThreadEnded ran without an object to mark. Takes KernelLock, so the caller must
// not hold it.
std::shared_ptr<ThreadObject> ThreadObjectOf(ThreadInfo& t) {
  std::lock_guard<std::mutex> g(KernelLock());
  if (!t.object) {
    t.object = std::make_shared<ThreadObject>();
    t.object->id = t.id;
    if (t.exited) {
      t.object->ended = true;
      t.object->exitCode = t.exitCode;
    }
  }
  return t.object;
}

void ThreadEnded(ThreadInfo& t, DWORD exitCode) {
  {
    std::lock_guard<std::mutex> g(KernelLock());
    // Makes a second call harmless: threadMain calls this function, and ~Holder calls it again on
    // the same thread.
    if (t.exited) return;
  }
  // Runs with KernelLock released, so code reached from here may take that lock itself.
  ThreadEndedWindows(t);
  {
    std::lock_guard<std::mutex> g(KernelLock());
    t.exited = true;
    t.exitCode = exitCode;
    t.alive.store(false);
    // Mutexes still owned become abandoned: the next owner learns it from its wait.
    auto owned = std::move(t.ownedMutexes);
    // A moved-from container has no specified content, so it is emptied explicitly. The loop below
    // walks the local list.
    t.ownedMutexes.clear();
    for (auto& m : owned) {
      m->owner = 0;
      m->count = 0;
      m->abandoned = true;
      m->Signalled();
    }
    if (t.object) {
      // The code is stored before Signalled(), so a woken waiter finds it in place.
      t.object->exitCode = exitCode;
      t.object->ended = true;
      t.object->Signalled();
    }
  }
  unregisterThread(t.id);
}

}  // namespace win32::detail

using namespace win32::detail;

// ---------------------------------------------------------------------------------------------
// Threads

namespace {

// Carries the start data from CreateThread to threadMain. Its shared pointers keep the record and
// the object alive whichever of the two threads is quicker.
struct StartArgs {
  std::shared_ptr<ThreadInfo> info;
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  void* parameter;
};

void* threadMain(void* p) {
  // The new thread owns the arguments from here. CreateThread deletes them only if no thread was
  // started.
  std::unique_ptr<StartArgs> args(static_cast<StartArgs*>(p));
  std::shared_ptr<ThreadInfo> info = args->info;
  adopt(info);
  {
    std::unique_lock<std::mutex> l(args->object->startLock);
    // A thread created suspended waits here until ResumeThread brings the count to 0. The
    // predicate also covers a resume that came before the wait began.
    args->object->startCv.wait(l, [&] { return args->object->suspendCount == 0; });
  }
  DWORD code = args->start(args->parameter);
  info->exitCode = code;
  args.reset();
  ThreadEnded(*info, code);
  return nullptr;
}

// GetCurrentThread() gives a fixed pseudo handle that stands for no table entry, so it is mapped
// to the caller's own object before the lookup.
std::shared_ptr<ThreadObject> threadOf(HANDLE h) {
  if (h == GetCurrentThread()) return ThreadObjectOf(CurrentThread());
  return win32::HandleGet<ThreadObject>(h);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto info = std::make_shared<ThreadInfo>();
  auto object = std::make_shared<ThreadObject>();
  object->id = info->id;
  object->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  info->object = object;
  // Registered before the thread starts, so its id can already be found when its first code runs.
  registerThread(info);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nothing here joins the thread. Its end is reported through the ThreadObject instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize) {
    // Small requests are raised to a floor, then rounded up to a multiple of 4096: 100000 becomes
    // 102400. A stackSize of 0 keeps the platform's default.
    size_t size = std::max<size_t>(stackSize, size_t(PTHREAD_STACK_MIN) + 64 * 1024);
    size = (size + 4095) & ~size_t(4095);
    pthread_attr_setstacksize(&attr, size);
  }
  auto* args = new StartArgs{info, object, start, parameter};
  pthread_t th;
  int rc = pthread_create(&th, &attr, threadMain, args);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete args;
    unregisterThread(info->id);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Read from info and not from args, which the new thread may have freed by now.
  if (threadId) *threadId = info->id;
  return win32::HandleNew(object);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* start)(void*), void* arg, unsigned flags,
                         unsigned* threadId) {
  DWORD id = 0;
  HANDLE h = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                          reinterpret_cast<LPTHREAD_START_ROUTINE>(start), arg, flags, &id);
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

// The code is stored first because pthread_exit does not return: it runs the thread-local
// destructors, and ~Holder passes the stored code to ThreadEnded.
void ExitThread(DWORD exitCode) {
  CurrentThread().exitCode = exitCode;
  pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }

// Answers the count before the call: 1 for a thread created suspended, which then starts, and 0
// for one already running. The count belongs to startLock, the lock threadMain waits with.
DWORD ResumeThread(HANDLE thread) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> g(t->startLock);
  DWORD previous = t->suspendCount;
  if (t->suspendCount && --t->suspendCount == 0) t->startCv.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = threadOf(thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  *exitCode = t->ended ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (priority < THREAD_PRIORITY_IDLE || priority > THREAD_PRIORITY_TIME_CRITICAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  // The value is only recorded for GetThreadPriority; no scheduling call is made.
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  return t->priority;
}

DWORD GetThreadId(HANDLE thread) {
  auto t = threadOf(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->id;
}

// The access and inherit arguments are ignored. A thread that has ended cannot be opened, since
// FindThread no longer answers it.
HANDLE OpenThread(DWORD, BOOL, DWORD threadId) {
  auto info = FindThread(threadId);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32::HandleNew(ThreadObjectOf(*info));
}

DWORD GetCurrentThreadId() { return CurrentThread().id; }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(intptr_t(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

BOOL SwitchToThread() { return sched_yield() == 0; }

// ---------------------------------------------------------------------------------------------
// Thread-local storage: process-wide slot numbers, a value per thread. A slot handed out again
// reads as null in every thread (the generation tells old values apart).

namespace {

constexpr DWORD kTlsSlots = 1088;

// The lock guards the used flags. The generations are atomic because TlsGetValue and TlsSetValue
// read them without the lock.
struct TlsSlots {
  std::mutex lock;
  bool used[kTlsSlots] = {};
  std::atomic<uint32_t> generation[kTlsSlots] = {};
};

TlsSlots& tlsSlots() {
  static TlsSlots* s = new TlsSlots;  // never destroyed
  return *s;
}

struct TlsValue {
  uint32_t generation = 0;
  void* value = nullptr;
};

thread_local std::vector<TlsValue> t_tls;

}  // namespace

DWORD TlsAlloc() {
  TlsSlots& s = tlsSlots();
  std::lock_guard<std::mutex> g(s.lock);
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    if (!s.used[i]) {
      s.used[i] = true;
      // Take a fresh slot at generation 0: allocating makes it 1, and values set now carry 1.
      // TlsFree makes it 2 and the next allocation 3, so the old values no longer match and read
      // as null.
      s.generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  TlsSlots& s = tlsSlots();
  std::lock_guard<std::mutex> g(s.lock);
  if (index >= kTlsSlots || !s.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s.used[index] = false;
  s.generation[index].fetch_add(1);
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Clears the error so that a caller can tell a stored null from a failed call.
  SetLastError(ERROR_SUCCESS);
  if (index >= t_tls.size()) return nullptr;
  const TlsValue& v = t_tls[index];
  return v.generation == tlsSlots().generation[index].load() ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Each thread's table grows only as far as it is used: setting index 5 in an empty table makes
  // six entries, the other five null.
  if (index >= t_tls.size()) t_tls.resize(index + 1);
  t_tls[index].generation = tlsSlots().generation[index].load();
  t_tls[index].value = value;
  return TRUE;
}
