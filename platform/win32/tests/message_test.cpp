/*
 * Tests the message layer of a thread: queue order and filters, WM_QUIT, sends within and across
 * threads, hooks, waits, timers and the bridge to another event loop. Most windows share one class
 * whose procedure forwards to a handler owned by the test, and LoopThread supplies a second thread
 * with its own window and loop. Tests that need a certain interleaving hold threads at events,
 * wait until a thread is seen to be blocked, or move a manual clock by hand. The main thread's
 * queue is shared by the tests run in one process, which is why many drain it before they measure
 * anything.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "zr_test.h"

namespace {

// ---- a window whose procedure is a function given at creation ----

using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// The handler pointer arrives as the creation parameter and is kept in the window's user data from
// WM_NCCREATE on. A message that comes before that, one for an empty handler, and one the handler
// answers with nullopt fall through to the default procedure.
LRESULT CALLBACK handlerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (handler && *handler) {
    if (auto r = (*handler)(h, m, w, l)) return *r;
  }
  return DefWindowProcA(h, m, w, l);
}

// The static makes registration happen once, even when several threads create their first window
// together, since the language guards its initialisation. A failed registration shows up in each
// test that makes a window.
const char* testClass() {
  static bool done = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = handlerProc;
    wc.lpszClassName = "ZrMessageTest";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(done);
  return "ZrMessageTest";
}

// A window on the calling thread; the handler must outlive it.
HWND makeWindow(Handler* handler, HWND parent = HWND_MESSAGE) {
  return CreateWindowExA(0, testClass(), "", 0, 0, 0, 0, 0, parent, nullptr, nullptr, handler);
}

// A thread with a window that runs a message loop until WM_QUIT.
class LoopThread {
 public:
  // Waiting for ready_ means hwnd_ is written before the constructor returns, so hwnd() needs no
  // lock. The thread gets a pointer to this object, which therefore must not move.
  explicit LoopThread(Handler handler) : handler_(std::move(handler)) {
    ready_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &LoopThread::run, this, 0, &id_);
    WaitForSingleObject(ready_, INFINITE);
  }
  // Joins the thread before the handles and handler_ go away, because the loop uses them to its
  // end. A handler that is still blocked would hold the destructor here, so tests release their
  // events first.
  ~LoopThread() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  HWND hwnd() const { return hwnd_; }
  DWORD id() const { return id_; }
  HANDLE handle() const { return thread_; }

 private:
  // The window is made and destroyed on this thread because messages are handled by the thread
  // that created the window. A failed creation still sets ready_, with hwnd_ null, so the
  // constructor does not hang.
  static DWORD WINAPI run(void* p) {
    auto* self = static_cast<LoopThread*>(p);
    self->hwnd_ = makeWindow(&self->handler_);
    SetEvent(self->ready_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(self->hwnd_);
    return 0;
  }
  Handler handler_;
  HANDLE ready_ = nullptr, thread_ = nullptr;
  DWORD id_ = 0;
  HWND hwnd_ = nullptr;
};

// Throws messages away without dispatching them, so no handler runs for leftovers of an earlier
// test.
void drain() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// ---- queue order and filters ----

TEST(Queue, PostedMessagesComeInOrderAndPeekCanLeaveThem) {
  std::vector<UINT> seen;
  Handler h = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Creation and destruction also call the handler; the bound keeps those system messages out of
    // the list.
    if (m >= WM_USER) seen.push_back(m);
    return std::nullopt;
  };
  HWND w = makeWindow(&h);
  ASSERT_NE(w, nullptr);
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 7, 8);
  PostMessageA(nullptr, WM_USER + 3, 0, 0);  // null window: a thread message
  PostMessageA(w, WM_USER + 4, 0, 0);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 1));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 1)) << "still there";

  std::vector<UINT> order;
  // Four messages are read but only two reach the handler: the second and third have no window, so
  // dispatching them calls no procedure.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_USER + 2) {
      EXPECT_EQ(m.hwnd, nullptr);
      EXPECT_EQ(m.wParam, 7u);
      EXPECT_EQ(m.lParam, 8);
    }
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 4}));
  DestroyWindow(w);
}

TEST(Queue, FiltersByRangeWindowAndKind) {
  // An empty handler is enough here, as the messages are only peeked and the default procedure
  // does the rest.
  Handler h;
  HWND a = makeWindow(&h), b = makeWindow(&h);
  HWND child = CreateWindowExA(0, testClass(), "", WS_CHILD, 0, 0, 0, 0, a, nullptr, nullptr, &h);
  ASSERT_NE(child, nullptr);
  // Each peek below takes its match from this mixed queue, not simply the head: WM_APP by its
  // range, then WM_USER + 2 and the child's WM_USER + 4 through window a, then the thread message
  // WM_USER + 3. That leaves WM_USER + 1 for b, the oldest, to be read last.
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(a, WM_USER + 2, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  PostMessageA(child, WM_USER + 4, 0, 0);
  PostMessageA(a, WM_APP, 0, 0);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_APP));
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 2));
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE)) << "a window's filter takes its children's messages";
  EXPECT_EQ(m.hwnd, child);
  // Messages for b and for the thread are still queued, but neither matches a or its child.
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) << "-1: thread messages only";
  EXPECT_EQ(m.message, UINT(WM_USER + 3));
  // The message for b is still waiting, yet it was posted, not typed or clicked, so a peek for
  // input must miss it.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) << "no input queued";
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  SetLastError(0);
  // An error gives -1, not FALSE, which is why the loops in these tests compare the result with 0
  // instead of testing it for truth.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0)), 0, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  // Destroying a takes its child window along, so child needs no call of its own.
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Queue, PostingErrors) {
  Handler h;
  HWND w = makeWindow(&h);
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0)), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
  // The target would read the text only after the post had returned, when the poster's buffer may
  // be gone. The window is valid, so the refusal is due to the message alone.
  EXPECT_FALSE(PostMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"))) << "a pointer cannot be posted";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));
  DestroyWindow(w);
}

TEST(Queue, InputComesAfterPostedMessagesAndCountsAsInput) {
  Handler h;
  HWND w = makeWindow(&h);
  drain();
  EXPECT_FALSE(GetInputState());
  // Reading the status also marks what is queued as seen, so the low word checked below starts
  // from nothing.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  // The key is queued before WM_USER but is read after it, since posted messages rank ahead of
  // input.
  ASSERT_TRUE(win32::PostInputMessage(w, WM_KEYDOWN, 'A', 0));
  PostMessageA(w, WM_USER, 0, 0);
  EXPECT_TRUE(GetInputState());
  DWORD status = GetQueueStatus(QS_ALLINPUT);
  // The high word tells which kinds are in the queue now, the low word which kinds arrived since
  // the last look. Both agree here because the key and the post are new.
  EXPECT_EQ(HIWORD(status), QS_KEY | QS_POSTMESSAGE);
  EXPECT_EQ(LOWORD(status), QS_KEY | QS_POSTMESSAGE);
  // QS_ALLPOSTMESSAGE is a bit of its own outside QS_ALLINPUT, so it has to be asked for by
  // itself.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLPOSTMESSAGE)), QS_ALLPOSTMESSAGE);
  status = GetQueueStatus(QS_ALLINPUT);
  EXPECT_EQ(LOWORD(status), 0u) << "nothing new since the last look";
  EXPECT_NE(HIWORD(status), 0u);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
  // The key becomes a character, read next.
  EXPECT_TRUE(TranslateMessage(&m));
  // Posted after the key was translated, so the character has to come out first.
  PostMessageA(w, WM_USER + 1, 0, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_CHAR));
  // The key code 'A' names the key, not the letter typed; without shift it yields a small 'a'.
  EXPECT_EQ(m.wParam, WPARAM('a'));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 1));
  DestroyWindow(w);
}

TEST(Queue, RegisteredMessages) {
  UINT a = RegisterWindowMessageA("ZrTest.Registered");
  // Registered names get numbers from 0xC000 to 0xFFFF, clear of the ranges that start at WM_USER
  // and WM_APP.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // The narrow and wide calls must share one table for the same name to give the same number.
  EXPECT_EQ(RegisterWindowMessageW(u"zrtest.registered"), a) << "without regard to case";
  EXPECT_NE(RegisterWindowMessageA("ZrTest.Other"), a);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// ---- WM_QUIT ----

TEST(Quit, ComesWhenNothingElseIsPending) {
  Handler h;
  HWND w = makeWindow(&h);
  drain();
  PostMessageA(w, WM_USER, 0, 0);
  // Quitting is not an entry in the queue order: WM_USER + 1 is posted afterwards and still comes
  // out before WM_QUIT.
  PostQuitMessage(5);
  PostMessageA(w, WM_USER + 1, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, UINT(WM_USER));
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, UINT(WM_USER + 1));
  // FALSE is what ends an ordinary message loop; the exit code 5 travels in wParam.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "retrieved once";

  PostQuitMessage(1);
  // Nothing in the queue matches the range from WM_USER to WM_USER, so only the pending quit can
  // make this peek succeed.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "no filter keeps WM_QUIT back";
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  DestroyWindow(w);
}

// ---- sending ----

TEST(Send, SameThreadIsADirectReentrantCall) {
  int depth = 0, maxDepth = 0;
  Handler h = [&](HWND self, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Each call sends the next lower number to its own window and adds 1 to the answer. Starting
    // from 3 the calls see 3, 2, 1 and 0; the last gives 100, and three additions make 103 at a
    // depth of 4.
    LRESULT r = wp == 0 ? 100 : SendMessageA(self, WM_USER, wp - 1, 0) + 1;
    // Sender and receiver are the same thread, so this counts as a plain call and not as a message
    // sent from elsewhere.
    EXPECT_FALSE(InSendMessage());
    --depth;
    return r;
  };
  HWND w = makeWindow(&h);
  EXPECT_EQ(SendMessageA(w, WM_USER, 3, 0), 103);
  EXPECT_EQ(maxDepth, 4);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) << "nothing went through the queue";
  DestroyWindow(w);
}

TEST(Send, AcrossThreadsTheCallerWaitsForTheAnswer) {
  HANDLE inHandler = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD handlerThread = 0;
  BOOL inSend = FALSE;
  LoopThread loop([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    // Written on the loop's thread and read by the test only after the sender has been joined,
    // which cannot happen before this handler has answered.
    handlerThread = GetCurrentThreadId();
    inSend = InSendMessage();
    SetEvent(inHandler);
    // Holds the answer back so that the test can look at the sender while it waits.
    WaitForSingleObject(release, INFINITE);
    return LRESULT(wp * 2);
  });
  LRESULT result = 0;
  DWORD senderId = 0;
  // Lives on this stack and is used by the sender thread, so the sender is joined before the test
  // ends.
  std::pair<HWND, LRESULT*> ctx(loop.hwnd(), &result);
  HANDLE sender = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<std::pair<HWND, LRESULT*>*>(p);
        *c->second = SendMessageA(c->first, WM_USER, 21, 0);
        return 0;
      },
      &ctx, 0, &senderId);
  // Once the handler has been entered the send is surely under way, so a blocked sender is one
  // waiting for the answer.
  WaitForSingleObject(inHandler, INFINITE);
  EXPECT_TRUE(win32::WaitForThreadBlocked(senderId));
  // A zero timeout only asks whether the thread has ended; WAIT_TIMEOUT means it is still running.
  EXPECT_EQ(WaitForSingleObject(sender, 0), (DWORD)WAIT_TIMEOUT) << "the sender waits for the answer";
  SetEvent(release);
  WaitForSingleObject(sender, INFINITE);
  // The handler doubles wParam, so 21 comes back as 42.
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handlerThread, loop.id()) << "handled on the window's thread";
  EXPECT_TRUE(inSend);
  for (HANDLE x : {sender, inHandler, release}) CloseHandle(x);
}

TEST(Send, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  HWND bWindow = nullptr;
  std::vector<std::string> trace;
  std::mutex traceLock;
  auto note = [&](std::string s) {
    std::lock_guard<std::mutex> g(traceLock);
    trace.push_back(std::move(s));
  };
  HWND aWindow = nullptr;
  LoopThread a([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) {
      note("a:start");
      LRESULT r = SendMessageA(bWindow, WM_USER + 1, 0, 0);  // b sends back to a meanwhile
      note("a:end");
      return r + 1;
    }
    if (m == WM_USER + 2) {
      note("a:nested");
      return 100;
    }
    return std::nullopt;
  });
  // Each handler needs the other thread's window, which exists only once that LoopThread is built.
  // Both variables are filled before the first WM_USER is sent, and no earlier message makes a
  // handler read them.
  aWindow = a.hwnd();
  LoopThread b([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) return SendMessageA(aWindow, WM_USER + 2, 0, 0) + 10;
    return std::nullopt;
  });
  bWindow = b.hwnd();
  // The answers add up from the inside out: a's nested handler gives 100, b adds 10 and a adds 1,
  // making 111. The nested note falls between a's start and end because a, while waiting for b,
  // still takes messages sent to it.
  EXPECT_EQ(SendMessageA(aWindow, WM_USER, 0, 0), 111);
  EXPECT_EQ(trace, (std::vector<std::string>{"a:start", "a:nested", "a:end"}));
}

TEST(Send, ReplyMessageAnswersBeforeTheHandlerEnds) {
  HANDLE replied = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD before = 0, after = 0;
  LoopThread loop([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    // Read before and after the reply to show that the message still counts as sent, now with the
    // replied flag added.
    before = InSendMessageEx(nullptr);
    EXPECT_TRUE(ReplyMessage(7));
    after = InSendMessageEx(nullptr);
    SetEvent(replied);
    // The handler stays here until the test has its answer, so the 7 can only come from
    // ReplyMessage and not from the return value.
    WaitForSingleObject(finish, INFINITE);
    return 99;  // too late: the sender has its answer
  });
  EXPECT_EQ(SendMessageA(loop.hwnd(), WM_USER, 0, 0), 7);
  // The reply may wake the sender before the handler has stored the second state, so the test
  // waits for the event before reading it.
  WaitForSingleObject(replied, INFINITE);
  EXPECT_EQ(before, DWORD(ISMEX_SEND));
  EXPECT_EQ(after, DWORD(ISMEX_SEND | ISMEX_REPLIED));
  SetEvent(finish);
  // The test's own thread is not handling a message from another thread, so there is nobody to
  // reply to.
  EXPECT_FALSE(ReplyMessage(1)) << "not inside a sent message";
  CloseHandle(replied);
  CloseHandle(finish);
}

TEST(Send, TimeOutOnTheManualClockWithdrawsTheMessage) {
  // The timeout is measured on this clock, so the test decides when the 500 ms are over and need
  // not sleep.
  zrtest::ManualClockScope clock;
  std::atomic<int> handled{0};
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND target = nullptr;
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Handler h = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) ++handled;
    return std::nullopt;
  };
  struct Ctx {
    Handler* h;
    HWND* target;
    HANDLE ready, go;
  } ctx{&h, &target, ready, go};
  // The window's thread does not read its queue until told.
  HANDLE owner = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        *c->target = makeWindow(c->h);
        SetEvent(c->ready);
        // Waiting on a plain event does not serve sent messages, so the sender gets no answer from
        // this thread until go is set.
        WaitForSingleObject(c->go, INFINITE);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        DestroyWindow(*c->target);
        return 0;
      },
      &ctx, 0, nullptr);
  WaitForSingleObject(ready, INFINITE);
  DWORD_PTR answer = 123;
  LRESULT ok = 1;
  // The last error belongs to a thread, so the sender copies its own here for the test to read.
  DWORD error = 0;
  std::tuple<HWND, DWORD_PTR*, LRESULT*, DWORD*> sendCtx(target, &answer, &ok, &error);
  HANDLE sender = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<std::tuple<HWND, DWORD_PTR*, LRESULT*, DWORD*>*>(p);
        *std::get<2>(*c) = SendMessageTimeoutA(std::get<0>(*c), WM_USER, 0, 0, SMTO_NORMAL, 500, std::get<1>(*c));
        *std::get<3>(*c) = GetLastError();
        return 0;
      },
      &sendCtx, 0, nullptr);
  // The clock may move only once the sender is waiting on it; an earlier advance would not count
  // towards its 500 ms.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // 499 ms leave the deadline 1 ms away, so the sender must still be waiting; the last single step
  // reaches 500 and ends the wait.
  clock.Advance(499);
  ASSERT_TRUE(clock.WaitForWaiters(1));
  EXPECT_EQ(WaitForSingleObject(sender, 0), (DWORD)WAIT_TIMEOUT);
  clock.Advance(1);
  WaitForSingleObject(sender, INFINITE);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, DWORD(ERROR_TIMEOUT));
  // The owner reads its queue only now, after the timeout. A message left behind would reach the
  // handler here and raise the count.
  SetEvent(go);
  WaitForSingleObject(owner, INFINITE);
  EXPECT_EQ(handled.load(), 0) << "a withdrawn message is not handled";
  for (HANDLE x : {owner, sender, go, ready}) CloseHandle(x);
}

// At process exit the main thread runs the static destructors after its thread-local records
// are gone: the windows it made are still its own, so a message sent to one is answered at once.
namespace {

HWND g_exitWindow = nullptr;

// Answers one private message with 42, a number the default procedure would not give, so the
// printed line shows that this procedure ran.
LRESULT CALLBACK ExitWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 7) return 42;
  return DefWindowProcA(h, m, w, l);
}

// The work sits in the destructor because that is what runs while the process exits. In a process
// that never made the window the pointer is null and nothing is sent.
struct SendAtExit {
  ~SendAtExit() {
    if (!g_exitWindow) return;
    std::printf("answer %ld\n", long(SendMessageA(g_exitWindow, WM_APP + 7, 0, 0)));
    // Pushes the line out at once instead of leaving it to the rest of the exit sequence.
    std::fflush(stdout);
  }
};

// Runs in the child process and does not return. The static is built first and statics are
// destroyed in reverse order, so any static that the calls below build for the first time is
// already gone when its destructor sends the message.
int SendAtExitChild(const std::string&) {
  static SendAtExit sender;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ExitWindowProc;
  wc.lpszClassName = "ZrSendAtExit";
  RegisterClassA(&wc);
  g_exitWindow = CreateWindowA("ZrSendAtExit", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Leaves through the normal exit path, which ends this thread's thread-local objects and then
  // the static ones; a quick exit would skip the destructor under test.
  std::exit(0);
}

// A global object, so the child mode is tied to its switch name during static initialisation. The
// name must match the one the test below passes to ChildProcess.
struct SendAtExitSwitch {
  SendAtExitSwitch() { zrtest::ChildMode("ZR_SEND_AT_EXIT_CHILD", &SendAtExitChild); }
} g_sendAtExitSwitch;

}  // namespace

TEST(Send, AtProcessExitTheMainThreadsWindowsAnswerDirectly) {
  zrtest::ChildProcess child("ZR_SEND_AT_EXIT_CHILD", "1");
  const std::string line = child.Line();
  EXPECT_EQ("answer 42", line);
  // A child that printed nothing has already failed the check above, so its exit code is asked for
  // only when a line came.
  if (!line.empty()) EXPECT_EQ(0, child.Wait());
}

TEST(Send, NotifyDoesNotWaitAndSendToAnEndedThreadAnswersZero) {
  HANDLE handled = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    // The inner block joins the loop's thread before the two events its handler uses are closed.
    LoopThread loop([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_USER) return std::nullopt;
      WaitForSingleObject(release, INFINITE);
      SetEvent(handled);
      return 1;
    });
    // The handler cannot finish until release is set further down, so a call that waited for it
    // would never return.
    EXPECT_TRUE(SendNotifyMessageA(loop.hwnd(), WM_USER, 0, 0));
    EXPECT_EQ(WaitForSingleObject(handled, 0), (DWORD)WAIT_TIMEOUT) << "returned before the handling";
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(handled, INFINITE), WAIT_OBJECT_0);
  }
  CloseHandle(handled);
  CloseHandle(release);

  // A thread that ends with a message sent to it waiting: the sender gets 0.
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE end = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND target = nullptr;
  // The handler would answer 5, so the 0 expected below shows that the message was not handled.
  Handler h = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    return m == WM_USER ? std::optional<LRESULT>(5) : std::nullopt;
  };
  struct Ctx {
    Handler* h;
    HWND* target;
    HANDLE ready, end;
  } ctx{&h, &target, ready, end};
  HANDLE owner = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        *c->target = makeWindow(c->h);
        SetEvent(c->ready);
        WaitForSingleObject(c->end, INFINITE);
        return 0;  // ends without reading its queue or destroying its window
      },
      &ctx, 0, nullptr);
  WaitForSingleObject(ready, INFINITE);
  // Starts at -1 so that an answer of 0 can be told from no answer written.
  LRESULT got = -1;
  DWORD senderId = 0;
  std::pair<HWND, LRESULT*> sendCtx(target, &got);
  HANDLE sender = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<std::pair<HWND, LRESULT*>*>(p);
        *c->second = SendMessageA(c->first, WM_USER, 0, 0);
        return 0;
      },
      &sendCtx, 0, &senderId);
  // The owner may end only once the send is waiting; otherwise the test would cover a send to a
  // window already gone.
  EXPECT_TRUE(win32::WaitForThreadBlocked(senderId));
  SetEvent(end);
  WaitForSingleObject(owner, INFINITE);
  WaitForSingleObject(sender, INFINITE);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(IsWindow(target)) << "a thread's windows end with it";
  for (HANDLE x : {owner, sender, ready, end}) CloseHandle(x);
}

// ---- nested loops ----

TEST(Loops, AModalLoopInsideAWindowProcedure) {
  std::vector<std::string> trace;
  bool modalDone = false;
  // Shows a second loop run from inside a message: the modal loop reads the same queue as the
  // outer one and hands it back when modalDone is set.
  Handler h = [&](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    switch (m) {
      case WM_USER: {
        trace.push_back("modal:begin");
        MSG msg;
        while (!modalDone && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        trace.push_back("modal:end");
        // Posted behind WM_USER + 3, which is still queued, so the outer loop handles that message
        // before it is told to quit.
        PostMessageA(self, WM_USER + 9, 0, 0);
        return 0;
      }
      case WM_USER + 1:
        // The modal loop tests this flag before it reads again, so it leaves without taking
        // WM_USER + 3 away from the outer loop.
        modalDone = true;
        trace.push_back("end-modal");
        return 0;
      case WM_USER + 2:
        trace.push_back("inner");
        return 0;
      case WM_USER + 3:
        trace.push_back("outer");
        return 0;
      case WM_USER + 9:
        PostQuitMessage(0);
        return 0;
      default:
        return std::nullopt;
    }
  };
  HWND w = makeWindow(&h);
  // The outer loop takes only WM_USER; the modal loop it starts reads WM_USER + 2 and then WM_USER
  // + 1, which ends it. WM_USER + 3 then falls to the outer loop, giving the trace order below.
  for (UINT m : {WM_USER, WM_USER + 2, WM_USER + 1, WM_USER + 3}) PostMessageA(w, m, 0, 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(trace, (std::vector<std::string>{"modal:begin", "inner", "end-modal", "modal:end", "outer"}));
  DestroyWindow(w);
}

// ---- hooks ----

std::vector<std::string>* g_hookTrace = nullptr;
// Hook procedures are plain functions without a context argument, so their handles and the trace
// they write to are kept at file level.
HHOOK g_first = nullptr, g_second = nullptr;

// The wParam of this hook tells whether the message was sent by the current thread, so a send from
// the test's own thread is noted as "first:1".
LRESULT CALLBACK firstHook(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  if (cwp->message == WM_USER) g_hookTrace->push_back("first:" + std::to_string(wp));
  return CallNextHookEx(g_first, code, wp, lp);
}

// Notes its turn before passing the call on; without CallNextHookEx the older hook would not run.
LRESULT CALLBACK secondHook(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  if (cwp->message == WM_USER) g_hookTrace->push_back("second");
  return CallNextHookEx(g_second, code, wp, lp);
}

TEST(Hooks, CallWndProcSeesSentMessagesNewestHookFirst) {
  std::vector<std::string> trace;
  g_hookTrace = &trace;
  Handler h = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) trace.push_back("proc");
    return std::nullopt;
  };
  HWND w = makeWindow(&h);
  // Installed first and so called last: the hook added after it stands ahead of it in the chain.
  g_first = SetWindowsHookExA(WH_CALLWNDPROC, firstHook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookExA(WH_CALLWNDPROC, secondHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_first, nullptr);
  ASSERT_NE(g_second, nullptr);
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"second", "first:1", "proc"}));
  trace.clear();
  PostMessageA(w, WM_USER, 0, 0);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(trace, (std::vector<std::string>{"proc"})) << "dispatched messages are not sent messages";
  trace.clear();
  // Removing the newer hook must leave the older one working, and a second removal of the same
  // handle must fail.
  EXPECT_TRUE(UnhookWindowsHookEx(g_second));
  EXPECT_FALSE(UnhookWindowsHookEx(g_second));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"first:1", "proc"}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_first));
  trace.clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"proc"}));
  DestroyWindow(w);
  SetLastError(0);
  // WH_CBT is a kind of hook that is refused here, and the error names the kind as the reason.
  EXPECT_EQ(SetWindowsHookExA(WH_CBT, firstHook, nullptr, GetCurrentThreadId()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_FILTER));
}

// The AutoPlay pattern: a WH_CALLWNDPROC hook answers a registered message sent by another
// thread with ReplyMessage.
UINT g_cancelAutoPlay = 0;
HHOOK g_autoRunHook = nullptr;

// Replying inside the hook settles the sender's answer as 1 before the window procedure runs, so
// the 0 that the procedure gives afterwards no longer matters. A negative code must be passed on
// untouched.
LRESULT CALLBACK autoRunHook(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code >= 0 && cwp->message == g_cancelAutoPlay) {
    ReplyMessage(1);
    return 0;
  }
  return CallNextHookEx(g_autoRunHook, code, wp, lp);
}

TEST(Hooks, CallWndProcHookRepliesToAnotherThread) {
  g_cancelAutoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
  HANDLE hooked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  LoopThread loop([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) {
      // Hooks are set per thread, so the test sends WM_USER to have the loop's own thread install
      // it, and WM_USER + 1 to have it removed there. Both are sent, not posted, so each step is
      // complete before the next send.
      g_autoRunHook = SetWindowsHookExA(WH_CALLWNDPROC, autoRunHook, nullptr, GetCurrentThreadId());
      SetEvent(hooked);
      return 0;
    }
    if (m == WM_USER + 1) {
      UnhookWindowsHookEx(g_autoRunHook);
      return 0;
    }
    return std::nullopt;  // the registered message itself answers 0
  });
  EXPECT_EQ(SendMessageA(loop.hwnd(), g_cancelAutoPlay, 0, 0), 0) << "no hook yet";
  SendMessageA(loop.hwnd(), WM_USER, 0, 0);
  EXPECT_EQ(SendMessageA(loop.hwnd(), g_cancelAutoPlay, 0, 0), 1);
  EXPECT_EQ(SendMessageA(loop.hwnd(), WM_USER + 5, 0, 0), 0) << "other messages pass on";
  SendMessageA(loop.hwnd(), WM_USER + 1, 0, 0);
  EXPECT_EQ(SendMessageA(loop.hwnd(), g_cancelAutoPlay, 0, 0), 0);
  CloseHandle(hooked);
}

HHOOK g_getMessageHook = nullptr;

// The message is passed by pointer, so a change made here is what the caller of GetMessage
// receives. The test for PM_REMOVE leaves a mere peek unchanged.
LRESULT CALLBACK getMessageHook(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE && m->message == WM_USER) m->wParam = 77;
  return CallNextHookEx(g_getMessageHook, code, wp, lp);
}

// A nonzero result tells the modal loop that the message has been dealt with; only WM_USER from a
// dialog loop gets it.
LRESULT CALLBACK msgFilterHook(int code, WPARAM, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  return code == MSGF_DIALOGBOX && m->message == WM_USER ? 1 : 0;
}

TEST(Hooks, GetMessageMayChangeTheMessageAndMsgFilterRunsForModalLoops) {
  g_getMessageHook = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
  MSG m;
  // Leaves the message queued, so the same one with wParam 1 is read again below and comes back
  // with 77.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 1u) << "the hook changes removed messages only";
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 77u);
  UnhookWindowsHookEx(g_getMessageHook);

  HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, msgFilterHook, nullptr, GetCurrentThreadId());
  // The filter is called with a message made by hand; nothing needs to be queued and no dialog is
  // opened.
  MSG probe = {};
  probe.message = WM_USER;
  EXPECT_TRUE(CallMsgFilterA(&probe, MSGF_DIALOGBOX));
  EXPECT_FALSE(CallMsgFilterA(&probe, MSGF_MENU));
  UnhookWindowsHookEx(filter);
  // The same call succeeded while the hook was set; with no hook in place nothing claims the
  // message.
  EXPECT_FALSE(CallMsgFilterA(&probe, MSGF_DIALOGBOX));
}

// ---- waiting for messages ----

TEST(MsgWait, WakesOnInputFromAnotherThreadOrOnAnObject) {
  drain();
  // Auto-reset, so the wait that sees the event also clears it.
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  DWORD self = GetCurrentThreadId();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  HANDLE poster = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        DWORD target = DWORD(reinterpret_cast<uintptr_t>(p));
        // Posting only once the waiter is blocked shows that the message wakes the wait, and is
        // not just found when the wait begins.
        EXPECT_TRUE(win32::WaitForThreadBlocked(target));
        PostThreadMessageA(target, WM_USER, 0, 0);
        return 0;
      },
      reinterpret_cast<void*>(uintptr_t(self)), 0, nullptr);
  // Results below the handle count name an object, and the count itself stands for a message: with
  // one handle that is WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  WaitForSingleObject(poster, INFINITE);
  CloseHandle(poster);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_POSTMESSAGE, 0), (DWORD)WAIT_TIMEOUT)
      << "the message is no longer new";
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1)
      << "but it is there";
  // Removes the message so that the next wait can end only through the event.
  drain();
  SetEvent(e);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  // With no handles and no time to wait this is a mere look at the queue, which is empty again.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(MsgWait, TimerInputAndTimeOutsOnTheManualClock) {
  zrtest::ManualClockScope clock;
  drain();
  // With a null window the system picks the timer's id, so the returned value is kept for
  // KillTimer.
  UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
  DWORD r = 0;
  DWORD waiter = GetCurrentThreadId();
  HANDLE advancer = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<zrtest::ManualClockScope*>(p);
        // Holds the clock still until the test's thread is in its wait, so the 100 ms step is what
        // ends it.
        EXPECT_TRUE(c->WaitForWaiters(1));
        c->Advance(100);
        return 0;
      },
      &clock, 0, nullptr);
  r = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER);
  // There are no handles, so the index that stands for a message is 0, the same value as the first
  // object would have.
  EXPECT_EQ(r, WAIT_OBJECT_0);
  WaitForSingleObject(advancer, INFINITE);
  CloseHandle(advancer);
  KillTimer(nullptr, timer);
  (void)waiter;
  // Drops the WM_TIMER that the wait only reported and did not remove.
  drain();
}

TEST(MsgWait, WaitMessageReturnsOnANewMessage) {
  drain();
  DWORD self = GetCurrentThreadId();
  HANDLE poster = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        DWORD target = DWORD(reinterpret_cast<uintptr_t>(p));
        EXPECT_TRUE(win32::WaitForThreadBlocked(target));
        PostThreadMessageA(target, WM_USER, 0, 0);
        return 0;
      },
      reinterpret_cast<void*>(uintptr_t(self)), 0, nullptr);
  // Returns when a message arrives but leaves it in the queue, so the peek that follows still
  // finds it.
  EXPECT_TRUE(WaitMessage());
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
  WaitForSingleObject(poster, INFINITE);
  CloseHandle(poster);
}

// ---- dispatch ----

TEST(Dispatch, TimerProcedurePointersAreCheckedAndTheMessageTimeKept) {
  // Static because the timer procedure must be a plain function pointer, so its lambda cannot
  // capture a local. It is set to 0 again in case the test is run repeatedly in one process.
  static int called = 0;
  called = 0;
  MSG bogus = {};
  bogus.message = WM_TIMER;
  bogus.wParam = 12345;
  // The plus sign turns the lambda into a function pointer. No timer with this id was set, so the
  // pointer in the message must not be trusted and called.
  bogus.lParam = reinterpret_cast<LPARAM>(+[](HWND, UINT, UINT_PTR, DWORD) { ++called; });
  DispatchMessageA(&bogus);
  EXPECT_EQ(called, 0) << "only the procedure of a real timer is called";

  zrtest::ManualClockScope clock;
  // Moves the clock on, then lets it stand still: the post, the read and both time queries all
  // fall on the same tick and can be compared exactly.
  clock.Advance(5000);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.time, GetTickCount());
  EXPECT_EQ(GetMessageTime(), LONG(GetTickCount()));
}

// ---- the event-loop bridge ----

class FakeBridge : public win32::EventLoopBridge {
 public:
  void ProcessEvents() override { ++processed; }
  // Ignores the timeout and sleeps until Wake is called, so a post that fails to wake the bridge
  // would hang the test. The flag keeps a Wake that comes before the wait from being lost, and is
  // cleared so that each one is used once.
  void WaitForEvents(DWORD) override {
    std::unique_lock<std::mutex> l(lock);
    ++waits;
    cv.wait(l, [&] { return woken; });
    woken = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> g(lock);
    woken = true;
    ++wakes;
    cv.notify_all();
  }
  // False means the bridge does not know the key; true with empty text means the key is known but
  // types nothing, which is how a dead key is told apart.
  bool TranslateKey(const MSG& key, std::u16string* text) override {
    if (key.wParam == 'A') *text = u"Ä";
    else if (key.wParam == 'B') *text = u"\U0001D11E";  // two units: a surrogate pair
    else if (key.wParam == VK_OEM_7) text->clear();      // a dead key types nothing yet
    else return false;
    return true;
  }
  // Atomic because the tests read the counters without taking the lock.
  std::atomic<int> processed{0}, waits{0}, wakes{0};
  std::mutex lock;
  std::condition_variable cv;
  bool woken = false;
};

TEST(Bridge, LoopsRunTheOtherLoopAndBlockInsideIt) {
  FakeBridge bridge;
  win32::SetEventLoopBridge(&bridge);
  EXPECT_EQ(win32::GetEventLoopBridge(), &bridge);
  drain();
  // Compared by difference, since installing the bridge and draining the queue may already have
  // run the other loop.
  int before = bridge.processed;
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_GT(bridge.processed, before) << "a polling loop drives the other loop";

  DWORD self = GetCurrentThreadId();
  HANDLE sender = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        DWORD target = DWORD(reinterpret_cast<uintptr_t>(p));
        // Waits for the main thread to be idle inside GetMessage, so the post has to go through
        // the bridge's Wake.
        EXPECT_TRUE(win32::WaitForThreadBlocked(target));
        PostThreadMessageA(target, WM_USER, 0, 0);
        return 0;
      },
      reinterpret_cast<void*>(uintptr_t(self)), 0, nullptr);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT(WM_USER));
  EXPECT_GE(bridge.waits.load(), 1) << "the idle loop blocked inside the bridge";
  EXPECT_GE(bridge.wakes.load(), 1) << "posting woke the bridge";
  WaitForSingleObject(sender, INFINITE);
  CloseHandle(sender);

  MSG key = {};
  key.message = WM_KEYDOWN;
  key.wParam = 'A';
  TranslateMessage(&key);
  // The wide call is used so that wParam holds the UTF-16 unit itself.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_CHAR));
  EXPECT_EQ(m.wParam, WPARAM(u'Ä')) << "the bridge knows the character";
  key.wParam = 'B';
  // Posted before the key is translated, yet the characters have to be read ahead of it.
  PostMessageW(nullptr, WM_USER, 0, 0);
  TranslateMessage(&key);
  // U+1D11E less 0x10000 is 0xD11E. Its upper ten bits are 0x34, giving 0xD834, and its lower ten
  // are 0x11E, giving 0xDD1E.
  for (WCHAR unit : {WCHAR(0xD834), WCHAR(0xDD1E)}) {
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_CHAR));
    EXPECT_EQ(m.wParam, WPARAM(unit)) << "each unit of the pair, in order, before later messages";
  }
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
  key.wParam = VK_OEM_7;
  TranslateMessage(&key);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "a dead key gives no character";
  // The bridge is a local object, so it is taken out before it is destroyed.
  win32::SetEventLoopBridge(nullptr);
}

// ---- an idle loop uses no processor time ----

// The kernel's state letter and voluntary switch count of a thread of this process.
struct TaskState {
  // These defaults remain when the thread's files cannot be read, so a failed read cannot pass for
  // a sleeping thread.
  char state = '?';
  long switches = -1;
};

TaskState taskState(int tid) {
  TaskState s;
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses and may itself contain spaces or a closing one, so the
  // last one is searched for. In "(name) S" the state letter is two places after it.
  size_t close = all.rfind(')');
  if (close != std::string::npos && close + 2 < all.size()) s.state = all[close + 2];
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  // The match must start the line, which leaves out the nonvoluntary counter. The label with its
  // colon is 24 characters long, so the number is read from there.
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.switches = std::stol(line.substr(24));
  return s;
}

// Reads the processor time used by one thread, not time on the wall, so a sleeping thread's figure
// stands still. It gives -1 if the thread has no such clock.
int64_t threadCpuNs(pthread_t t) {
  clockid_t id;
  if (pthread_getcpuclockid(t, &id) != 0) return -1;
  timespec ts;
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TEST(Idle, ABlockedMessageLoopSleepsInTheKernel) {
  struct Ctx {
    std::atomic<int> tid{0};
    std::atomic<pthread_t> self{};
    HANDLE ready;
  } ctx;
  ctx.ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD loopId = 0;
  HANDLE loop = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        // The /proc files go by the kernel's thread id, while the processor clock needs the
        // pthread handle, so both are stored before ready is set.
        c->tid = int(syscall(SYS_gettid));
        c->self = pthread_self();
        SetEvent(c->ready);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        }
        return 0;
      },
      &ctx, 0, &loopId);
  WaitForSingleObject(ctx.ready, INFINITE);
  // Failed checks fall through to the end, so the loop thread is always told to quit.
  EXPECT_TRUE(win32::WaitForThreadBlocked(loopId));
  // The kernel says it sleeps ('S') once it has parked.
  TaskState s0 = taskState(ctx.tid);
  // A thread may be marked as blocked shortly before the kernel puts it to sleep, so the state is
  // polled for a limited number of tries.
  for (int i = 0; i < 100000 && s0.state != 'S'; ++i) {
    sched_yield();
    s0 = taskState(ctx.tid);
  }
  EXPECT_EQ(s0.state, 'S');
  // Without a sleeping thread at the start the measurements would mean nothing, so they are
  // skipped.
  if (s0.state == 'S') {
    int64_t cpu0 = threadCpuNs(ctx.self);

    // A bounded wait on a condition nobody signals: 50 ms in which a polling loop would wake.
    std::mutex m;
    std::condition_variable cv;
    {
      std::unique_lock<std::mutex> l(m);
      // The condition is never true, so a spurious wake-up does not cut the 50 ms short.
      cv.wait_for(l, std::chrono::milliseconds(50), [] { return false; });
    }
    TaskState s1 = taskState(ctx.tid);
    int64_t cpu1 = threadCpuNs(ctx.self);
    EXPECT_EQ(s1.state, 'S');
    // A thread that woke and slept again would add a voluntary switch, so equal counts rule out
    // even a brief wake-up that a look at the state would miss.
    EXPECT_EQ(s1.switches, s0.switches) << "the loop never woke up";
    // The limit is 1,000,000 ns, or 1 ms of the 50 ms watched.
    EXPECT_LT(cpu1 - cpu0, 1000000) << "no processor time while idle";
    EXPECT_TRUE(win32::IsThreadBlocked(loopId));
  }

  // GetMessage returns 0 for this message, which ends the thread's loop and lets the join below
  // finish.
  PostThreadMessageA(loopId, WM_QUIT, 0, 0);
  WaitForSingleObject(loop, INFINITE);
  CloseHandle(loop);
  CloseHandle(ctx.ready);
}

}  // namespace
