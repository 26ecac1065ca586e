/*
 * Drives CWinThread through a real Win32 message queue and real threads, and checks what its loop,
 * start-up and shutdown do. The loop tests run on the test's own thread: they post messages first,
 * then call Run or PumpMessage on a recording subclass and compare the logs of that subclass and
 * of a message-only window. The thread tests start their threads suspended, set them up, resume
 * them and wait for the exit code before reading results. User-interface threads report through
 * globals, since their objects are already deleted when the checks run.
 */
#include <afxwin.h>

#include <gtest/gtest.h>
#include <zr_test.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// ---- a window that records the messages it receives ----

LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The log pointer arrives as the last argument of CreateWindowExA. Storing it in the window's
  // user data lets later messages find it without a global.
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* log = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  // The pointer is null for anything that arrives before WM_NCCREATE. The lower bound keeps
  // creation and destruction messages out, as their numbers lie below WM_KEYDOWN (0x100), while
  // WM_CHAR and the WM_USER range pass.
  if (log && m >= WM_KEYDOWN) log->push_back(m);
  return DefWindowProcA(h, m, w, l);
}

// The window keeps a raw pointer to the caller's vector, so the vector must outlive the window.
HWND MakeRecordingWindow(std::vector<UINT>* log) {
  // A class name can be registered only once per process, so the static keeps the first result for
  // later calls.
  static const bool registered = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "ZrWinThreadTest";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "ZrWinThreadTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, log);
}

// ---- a thread object that records what the loop does ----

class RecordingThread : public CWinThread {
 public:
  // Returning TRUE marks the message as handled, which makes the pump skip its translation and
  // dispatch.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    pretranslated.push_back(pMsg->message);
    return swallow.count(pMsg->message) ? TRUE : FALSE;
  }
  // Asks for more idle time at counts 0 and 1. Count 2 posts the quit message and returns FALSE,
  // so the loop goes back to the queue, finds WM_QUIT and ends with code 5.
  BOOL OnIdle(LONG lCount) override {
    idle.push_back(lCount);
    if (lCount == 2) PostQuitMessage(5);
    return lCount < 2;
  }
  int ExitInstance() override {
    ++exits;
    return CWinThread::ExitInstance();
  }

  std::vector<UINT> pretranslated;
  std::set<UINT> swallow;
  std::vector<LONG> idle;
  int exits = 0;
};

// Everything is queued before Run starts, so the order of the logs is fixed and a single thread is
// enough.
TEST(WinThread, RunPumpsMessagesThenIdlesUntilQuit) {
  std::vector<UINT> received;
  HWND hwnd = MakeRecordingWindow(&received);
  ASSERT_NE(hwnd, nullptr);
  RecordingThread thread;
  thread.swallow = {WM_USER + 2};
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd, WM_KEYDOWN, 'A', 0));
  // This one goes to the thread and has no window. It appears in neither expected list below.
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KICKIDLE, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 3, 0, 0));

  EXPECT_EQ(thread.Run(), 5);
  // Every message is offered first; the swallowed one and WM_KICKIDLE are not dispatched, and
  // translation adds the character of the key right after it.
  EXPECT_EQ(thread.pretranslated, std::vector<UINT>({WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_CHAR, WM_USER + 3}));
  EXPECT_EQ(received, std::vector<UINT>({WM_USER + 1, WM_KEYDOWN, WM_CHAR, WM_USER + 3}));
  // A single run from 0 to 2 shows that idling began only once the queue was empty; an idle phase
  // between messages would have added another 0.
  EXPECT_EQ(thread.idle, std::vector<LONG>({0, 1, 2}));
  EXPECT_EQ(thread.exits, 1);
  EXPECT_EQ(thread.m_msgCur.message, UINT(WM_QUIT));
  MSG msg;
  // The quit message must be used up as well, since a leftover would end the loop of a later test
  // on this thread.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  DestroyWindow(hwnd);
}

// Calls the pump directly, one message per call. WM_USER returns TRUE; WM_QUIT returns FALSE,
// stays in m_msgCur and is not offered to PreTranslateMessage. ExitInstance then takes its result,
// 3, from the quit message.
TEST(WinThread, PumpMessageStopsAtQuit) {
  RecordingThread thread;
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 2);
  PostQuitMessage(3);
  EXPECT_TRUE(thread.PumpMessage());
  EXPECT_EQ(thread.m_msgCur.message, UINT(WM_USER));
  EXPECT_EQ(thread.m_msgCur.lParam, 2);
  EXPECT_FALSE(thread.PumpMessage());
  EXPECT_EQ(thread.m_msgCur.message, UINT(WM_QUIT));
  EXPECT_EQ(thread.ExitInstance(), 3);
  EXPECT_EQ(thread.pretranslated, std::vector<UINT>({WM_USER}));
}

TEST(WinThread, IdleMessages) {
  CWinThread thread;
  auto msgAt = [](UINT message, LONG x, LONG y) {
    MSG m = {};
    m.message = message;
    m.pt = {x, y};
    return m;
  };
  // The order of the cases matters, because one thread object remembers the last mouse message and
  // its position. WM_MOUSEMOVE at (1,1) counts, its repeat does not, and a move to (2,1) counts
  // again. WM_NCMOUSEMOVE at the same (2,1) still counts because the message differs, and only its
  // repeat is ignored.
  struct Case {
    MSG msg;
    BOOL idle;
  } cases[] = {
      {msgAt(WM_MOUSEMOVE, 1, 1), TRUE},   {msgAt(WM_MOUSEMOVE, 1, 1), FALSE},  // no real move
      {msgAt(WM_MOUSEMOVE, 2, 1), TRUE},   {msgAt(WM_NCMOUSEMOVE, 2, 1), TRUE},
      {msgAt(WM_NCMOUSEMOVE, 2, 1), FALSE}, {msgAt(WM_PAINT, 0, 0), FALSE},
      {msgAt(0x0118, 0, 0), FALSE},         {msgAt(WM_USER, 0, 0), TRUE},
      {msgAt(WM_KEYDOWN, 0, 0), TRUE},     {msgAt(WM_TIMER, 0, 0), FALSE},  // a timer's tick
  };
  int i = 0;
  for (Case& c : cases) EXPECT_EQ(thread.IsIdleMessage(&c.msg), c.idle) << i++;
}

// ---- worker threads ----

struct WorkerSeen {
  LPVOID param = nullptr;
  CWinThread* current = nullptr;
  DWORD id = 0;
  bool afterEnd = false;
};

UINT Worker(LPVOID p) {
  auto* seen = static_cast<WorkerSeen*>(p);
  seen->param = p;
  seen->current = AfxGetThread();
  seen->id = GetCurrentThreadId();
  return 42;
}

UINT EndingWorker(LPVOID p) {
  auto* seen = static_cast<WorkerSeen*>(p);
  seen->current = AfxGetThread();
  AfxEndThread(9, TRUE);
  seen->afterEnd = true;  // never reached
  return 1;
}

// The wait has to come first: a thread that is still running reports STILL_ACTIVE instead of its
// exit code. The handle stays open and remains the caller's.
DWORD ExitCodeOf(HANDLE h) {
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  return code;
}

TEST(WinThread, WorkerRunsItsFunctionWithItsObject) {
  WorkerSeen seen;
  CWinThread* thread = AfxBeginThread(Worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Must be set while the thread is still suspended. Otherwise the object could delete itself when
  // Worker returns, and the reads of its members below would touch freed memory.
  thread->m_bAutoDelete = FALSE;
  EXPECT_NE(thread->m_hThread, nullptr);
  EXPECT_NE(thread->m_nThreadID, 0u);
  EXPECT_FALSE(thread->CreateThread());  // it has a thread already
  thread->ResumeThread();
  EXPECT_EQ(ExitCodeOf(thread->m_hThread), 42u);
  EXPECT_EQ(seen.param, &seen);
  EXPECT_EQ(seen.current, thread);
  EXPECT_EQ(seen.id, thread->m_nThreadID);
  delete thread;
}

TEST(WinThread, AfxEndThreadEndsAtOnce) {
  WorkerSeen seen;
  CWinThread* thread = AfxBeginThread(EndingWorker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;  // AfxEndThread deletes only objects that delete themselves
  thread->ResumeThread();
  // The code is the 9 passed to AfxEndThread, not the 1 that EndingWorker would return.
  EXPECT_EQ(ExitCodeOf(thread->m_hThread), 9u);
  EXPECT_EQ(seen.current, thread);
  EXPECT_FALSE(seen.afterEnd);
  delete thread;
}

// ---- user-interface threads ----

std::mutex g_lock;
std::vector<UINT> g_pretranslated;
std::vector<CWinThread*> g_current;
std::atomic<int> g_initCalls{0}, g_runCalls{0}, g_exitCalls{0}, g_destroyed{0};

void ResetCounters() {
  std::lock_guard<std::mutex> g(g_lock);
  g_pretranslated.clear();
  g_current.clear();
  g_initCalls = g_runCalls = g_exitCalls = g_destroyed = 0;
}

class UiThread : public CWinThread {
  // The runtime class made here can create the object by itself, which AfxBeginThread needs when
  // it is given a class instead of a function.
  DECLARE_DYNCREATE(UiThread)

 public:
  ~UiThread() override { ++g_destroyed; }
  BOOL InitInstance() override {
    ++g_initCalls;
    std::lock_guard<std::mutex> g(g_lock);
    g_current.push_back(AfxGetThread());
    return TRUE;
  }
  int Run() override {
    ++g_runCalls;
    return CWinThread::Run();
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    std::lock_guard<std::mutex> g(g_lock);
    g_pretranslated.push_back(pMsg->message);
    return FALSE;
  }
  int ExitInstance() override {
    ++g_exitCalls;
    return CWinThread::ExitInstance();
  }
};
IMPLEMENT_DYNCREATE(UiThread, CWinThread)

class FailingThread : public UiThread {
  DECLARE_DYNCREATE(FailingThread)

 public:
  BOOL InitInstance() override {
    ++g_initCalls;
    return FALSE;
  }
  int ExitInstance() override {
    ++g_exitCalls;
    return 3;
  }
};
IMPLEMENT_DYNCREATE(FailingThread, UiThread)

class NotAThread : public CObject {
  DECLARE_DYNCREATE(NotAThread)
};
IMPLEMENT_DYNCREATE(NotAThread, CObject)

// Starts the class suspended, posts the messages, and runs it to its end; the exit code.
DWORD RunUiThread(CRuntimeClass* cls, const std::vector<UINT>& messages, WPARAM quitCode,
                  CWinThread** started = nullptr) {
  CWinThread* thread = AfxBeginThread(cls, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  EXPECT_NE(thread, nullptr);
  if (!thread) return DWORD(-1);
  if (started) *started = thread;  // only compared: the object is gone afterwards
  // The object deletes itself when the thread ends, and with it its handle: wait on a copy.
  HANDLE copy = nullptr;
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // Posting before the resume puts the messages in the queue ahead of the loop. WM_QUIT goes last,
  // and its wParam becomes the exit code when the base ExitInstance supplies it.
  for (UINT m : messages) EXPECT_TRUE(thread->PostThreadMessage(m, 0, 0));
  EXPECT_TRUE(thread->PostThreadMessage(WM_QUIT, quitCode, 0));
  // From here on the object may vanish at any moment, so only the copied handle is used.
  thread->ResumeThread();
  DWORD code = ExitCodeOf(copy);
  CloseHandle(copy);
  return code;
}

TEST(WinThread, UserInterfaceThreadRunsItsLoopAndDeletesItself) {
  ResetCounters();
  CWinThread* started = nullptr;
  EXPECT_EQ(RunUiThread(RUNTIME_CLASS(UiThread), {WM_USER + 10, WM_USER + 11}, 7, &started), 7u);
  EXPECT_EQ(g_initCalls, 1);
  EXPECT_EQ(g_runCalls, 1);
  EXPECT_EQ(g_exitCalls, 1);
  // RunUiThread returns once the thread has ended, so a count of 1 here means the object was
  // deleted before that.
  EXPECT_EQ(g_destroyed, 1);
  std::lock_guard<std::mutex> g(g_lock);
  EXPECT_EQ(g_pretranslated, std::vector<UINT>({WM_USER + 10, WM_USER + 11}));
  EXPECT_EQ(g_current, std::vector<CWinThread*>({started}));
}

TEST(WinThread, FailedInitInstanceSkipsTheLoop) {
  ResetCounters();
  // The exit code is 3 from ExitInstance; the queued WM_USER and the quit code 8 are never looked
  // at.
  EXPECT_EQ(RunUiThread(RUNTIME_CLASS(FailingThread), {WM_USER}, 8), 3u);
  EXPECT_EQ(g_initCalls, 1);
  EXPECT_EQ(g_runCalls, 0);
  EXPECT_EQ(g_exitCalls, 1);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_TRUE(g_pretranslated.empty());
}

TEST(WinThread, OnlyCreatableThreadClassesStart) {
  // This class can be created dynamically but does not derive from CWinThread.
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(NotAThread)), nullptr);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWinThread)), nullptr);  // not dynamically creatable
  // The casts choose between the overload that takes a class and the one that takes a function.
  EXPECT_EQ(AfxBeginThread(static_cast<CRuntimeClass*>(nullptr)), nullptr);
  EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

TEST(WinThread, CurrentThreadObject) {
  EXPECT_EQ(AfxGetThread(), nullptr);
  // Starts as a non-null dummy, so the null check below proves that the other thread really wrote
  // its result. The join makes that result safe to read.
  CWinThread* other = reinterpret_cast<CWinThread*>(1);
  std::thread([&] { other = AfxGetThread(); }).join();
  EXPECT_EQ(other, nullptr);
  {
    CWinThread app;
    // Attaches the object by hand to this thread's state, which is where AfxGetThread looks.
    AfxGetModuleThreadState()->m_pCurrentWinThread = &app;
    EXPECT_EQ(AfxGetThread(), &app);
    std::thread([&] { other = AfxGetThread(); }).join();
    EXPECT_EQ(other, nullptr);  // per thread
  }
  EXPECT_EQ(AfxGetThread(), nullptr);  // the object's end clears it
}

}  // namespace
