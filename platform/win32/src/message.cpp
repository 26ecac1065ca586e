// The message queue of each thread: posting, sending (same thread and across threads), getting,
// peeking, dispatching, WM_QUIT, queue status, message waits and registered messages.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "win32/help.h"
#include "win32/keyboard.h"
#include "window_internal.h"

namespace win32::detail {

namespace {

// The two move messages are tested first because WM_MOUSEMOVE equals WM_MOUSEFIRST: the button
// range below would otherwise report a move as QS_MOUSEBUTTON. Whatever matches no range counts as
// a posted message.
DWORD inputBits(UINT msg) {
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return QS_KEY;
  if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) return QS_MOUSEMOVE;
  if (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK) return QS_MOUSEBUTTON;
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

constexpr DWORD kPostedBits = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

// Messages whose parameters point into the caller's memory: they can be sent, not posted.
bool syncOnly(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_COPYDATA:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
      return true;
    default:
      return false;
  }
}

// Keeps a handled message on the receiving stack for InSendMessage and ReplyMessage.
struct ReceivingScope {
  MessageQueue& q;
  // Null for a dispatched message or timer procedure. The null entry hides an outer sent message,
  // so InSendMessage answers FALSE inside a nested dispatch.
  std::shared_ptr<SentMessage> sm;
  ReceivingScope(MessageQueue& queue, std::shared_ptr<SentMessage> message) : q(queue), sm(std::move(message)) {
    q.receiving.push_back(sm);
  }
  ~ReceivingScope() {
    q.receiving.pop_back();
    if (sm) sm->Reply(0);  // no-op when answered already (a throwing procedure still frees the sender)
  }
};

// Queues a message for a thread and wakes it. The closed flag is read under the same lock that
// ThreadEndedWindows sets it under, so nothing can be added after that function has cleared the
// lists.
BOOL postTo(const std::shared_ptr<ThreadInfo>& t, const MSG& msg, bool input) {
  {
    std::lock_guard<std::mutex> g(t->queue->lock);
    MessageQueue& q = *t->queue;
    if (q.closed) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    (input ? q.input : q.posted).push_back(msg);
    // The new bits are what inputFor and GetQueueStatus use to tell fresh messages from ones
    // already looked at, so they must change together with the list.
    q.newBits |= input ? inputBits(msg.message) : kPostedBits;
  }
  t->parker.Unpark();
  return TRUE;
}

MSG makeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = {};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

// Finds the thread that owns the target window and posts there. The input flag selects the input
// list, which peekOnce searches after the posted list.
BOOL postMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool input) {
  if (syncOnly(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // Without a window the message goes to the calling thread's own queue and is later found with a
  // null hwnd.
  if (!hwnd) return postTo(CurrentThreadShared(), makeMsg(nullptr, msg, wParam, lParam), input);
  if (hwnd == HWND_BROADCAST) {
    // Results for single windows are dropped: a broadcast returns TRUE even if some queue is
    // closed or no window takes the message.
    for (HWND h : TopLevelWindows())
      if (auto w = WindowOf(h))
        if (w->thread) postTo(w->thread, makeMsg(h, msg, wParam, lParam), input);
    return TRUE;
  }
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->thread) {
    SetLastError(ERROR_ACCESS_DENIED);  // the desktop takes no posted messages
    return FALSE;
  }
  return postTo(w->thread, makeMsg(hwnd, msg, wParam, lParam), input);
}

// Sends to one window. False (with the last error) when it could not be delivered or the
// time-out passed; *result holds the answer otherwise.
bool sendOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode, UINT flags, DWORD timeoutMs,
             LRESULT* result, bool notify) {
  *result = 0;
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  ThreadInfo& self = CurrentThread();
  // A window of this thread, or one without a thread, is called directly on the caller's stack.
  // Queueing to oneself and then waiting would gain nothing, and the messages refused for notify
  // below are still allowed here.
  if (!w->thread || w->threadId == self.id) {
    *result = DeliverSent(*w, msg, wParam, lParam, unicode, true);
    return true;
  }
  // A notify sender does not wait, so memory that the parameters point to could be gone by the
  // time the other thread reads it.
  if (notify && syncOnly(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  std::shared_ptr<ThreadInfo> target = w->thread;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->unicode = unicode;
  sm->notify = notify;
  // A notify message keeps a null sender, which tells Reply that there is nobody to wake.
  if (!notify) sm->sender = CurrentThreadShared();
  {
    std::lock_guard<std::mutex> g(target->queue->lock);
    // Checked under the queue lock: a message is either refused here or already in the list when
    // ThreadEndedWindows sweeps it and answers 0. No sender is left waiting on a dead thread.
    if (target->queue->closed) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->queue->sent.push_back(sm);
    target->queue->newBits |= QS_SENDMESSAGE;
  }
  target->parker.Unpark();
  if (notify) return true;

  Deadline deadline(timeoutMs);
  BlockedScope blocked(self, !deadline.infinite());
  for (;;) {
    // Reset comes before the looks at the state and the queue. Done after them, it could wipe out
    // a wake-up that arrived in between, and the thread would park with its answer ready.
    self.parker.Reset();
    // The acquire load pairs with the release store in Reply, so the result written before that
    // store is visible here.
    if (sm->state.load(std::memory_order_acquire) == SentMessage::kReplied) {
      *result = sm->result;
      return true;
    }
    // Messages sent to this thread meanwhile are handled, so two threads sending to each
    // other do not wait for each other forever.
    if (!(flags & SMTO_BLOCK) && HandleSentMessages(self)) continue;
    // The time left is worked out again on each turn, because handling incoming messages or waking
    // for another reason uses up part of it.
    uint64_t left = deadline.Remaining();
    if (left == 0) {
      int pending = SentMessage::kPending;
      // If this exchange wins, the receiver's own exchange from kPending fails and it skips the
      // message. If the receiver has already started, the procedure runs on and its answer is
      // ignored; shared ownership keeps the record alive until both sides let go.
      sm->state.compare_exchange_strong(pending, SentMessage::kCancelled);  // withdrawn if not taken
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    blocked.Settle();
    self.parker.Park(RealLimitFor(left), false);
  }
}

// A failed delivery also returns 0, so a caller can tell it from a procedure's 0 only through the
// last error.
LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  LRESULT r = 0;
  if (hwnd == HWND_BROADCAST) {
    // The windows are served one after another, each waited for without a time limit, and their
    // answers are discarded.
    for (HWND h : TopLevelWindows()) sendOne(h, msg, wParam, lParam, unicode, 0, INFINITE, &r, false);
    return 0;
  }
  sendOne(hwnd, msg, wParam, lParam, unicode, 0, INFINITE, &r, false);
  return r;
}

// Each window of a broadcast gets its own deadline in sendOne: with a limit of 1000 ms and three
// windows that do not answer, the call can take about 3000 ms. A broadcast returns TRUE whatever
// happened to the single windows.
LRESULT sendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result, bool unicode) {
  LRESULT r = 0;
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) sendOne(h, msg, wParam, lParam, unicode, flags, timeoutMs, &r, false);
    if (result) *result = 0;
    return TRUE;
  }
  bool ok = sendOne(hwnd, msg, wParam, lParam, unicode, flags, timeoutMs, &r, false);
  // On failure this stores 0, since sendOne clears its result before anything can go wrong.
  if (result) *result = DWORD_PTR(r);
  return ok ? TRUE : FALSE;
}

// For a window of another thread sendOne returns as soon as the message is queued, so the INFINITE
// passed here is not waited on. TRUE then means queued, not handled.
BOOL sendNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  LRESULT r;
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) sendOne(h, msg, wParam, lParam, unicode, 0, INFINITE, &r, true);
    return TRUE;
  }
  return sendOne(hwnd, msg, wParam, lParam, unicode, 0, INFINITE, &r, true) ? TRUE : FALSE;
}

// Takes the oldest entry that passes the filter and leaves the skipped ones in their order. With
// remove false the entry is copied but stays, so the next look finds it again.
bool takeFrom(std::deque<MSG>& list, const MessageFilter& f, bool remove, MSG* out) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    // WM_QUIT passes whatever the message range is, but it must still match the window filter.
    bool quit = it->message == WM_QUIT;
    if (!f.Matches(it->hwnd)) continue;
    if (!quit && !f.InRange(it->message)) continue;
    *out = *it;
    if (remove) list.erase(it);
    return true;
  }
  return false;
}

// Builds the filter of a Get/Peek; false for a window that does not exist.
bool makeFilter(HWND hwnd, UINT min, UINT max, MessageFilter* f) {
  f->min = min;
  f->max = max;
  if (!hwnd) return true;
  f->any = false;
  // A window value of -1 asks for messages that carry no window, such as those from
  // PostThreadMessage.
  if (hwnd == reinterpret_cast<HWND>(intptr_t(-1))) {
    f->threadOnly = true;
    return true;
  }
  // The set is collected once per call, so children created while a Get is waiting are not part of
  // its filter. An empty set means the window was not found.
  f->windows = WindowAndDescendants(hwnd);
  return !f->windows.empty();
}

enum class Peeked { kNone, kMessage };

// One look at the queue: handles sent messages, then takes a posted message, input, WM_QUIT or
// a due timer. *timerLeft: ms until the next matching timer (kNoLimit when none).
Peeked peekOnce(ThreadInfo& self, const MessageFilter& f, UINT flags, MSG* out, uint64_t* timerLeft) {
  MessageQueue& q = *self.queue;
  // The high word of the flags limits the kinds looked at. PM_REMOVE | (QS_PAINT << 16) gives
  // types equal to QS_PAINT, so posted messages, input and timers are passed over; a high word of
  // 0 means every kind.
  DWORD types = flags >> 16;
  if (!types) types = QS_ALLINPUT;
  bool remove = (flags & PM_REMOVE) != 0;
  // Runs before the queue lock is taken, because the procedures it calls may post to this queue
  // and the mutex is not recursive.
  if (types & QS_SENDMESSAGE) HandleSentMessages(self);
  *timerLeft = kNoLimit;
  std::lock_guard<std::mutex> g(q.lock);
  uint64_t now = SyncTimers(q);
  // Any look marks the whole queue as seen, even if the filter takes nothing. A later WaitMessage
  // therefore waits for something newer, although older messages may still be queued.
  q.newBits = 0;
  bool got = false;
  // The order of the steps from here on is the priority: posted messages, then input, WM_QUIT,
  // paint and timers. Each step runs only if the earlier ones found nothing.
  if ((types & QS_POSTMESSAGE) && takeFrom(q.posted, f, remove, out)) got = true;
  bool input = false;
  if (!got && (types & QS_INPUT) && takeFrom(q.input, f, remove, out)) got = input = true;
  // The quit flag is reported once no posted or input message matches, and neither the window nor
  // the range filter applies to it. A look without PM_REMOVE leaves it set.
  if (!got && (types & QS_POSTMESSAGE) && q.quit) {
    *out = makeMsg(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
    if (remove) q.quit = false;
    got = true;
  }
  if (!got && (types & QS_PAINT) && f.InRange(WM_PAINT)) {
    // WM_PAINT stays until the window is validated; it is made, never queued.
    for (HWND h : q.paintPending) {
      if (!f.Matches(h)) continue;
      *out = makeMsg(h, WM_PAINT, 0, 0);
      got = true;
      break;
    }
  }
  if (!got && (types & QS_TIMER) && TakeDueTimer(q, f, remove, now, out)) got = true;
  if (got) {
    if (remove) {
      // Only a removed message changes what GetMessageTime and GetMessagePos report; a mere peek
      // leaves them alone. The position holds x in the low word and y in the high word.
      q.lastTime = out->time;
      q.lastPos = DWORD(MAKELONG(out->pt.x, out->pt.y));
      // The key state follows the keyboard's messages as they are taken.
      if (input) win32::NoteKeyMessage(out->message, out->wParam, out->lParam);
    }
    return Peeked::kMessage;
  }
  if (types & QS_TIMER) {
    uint64_t due = NextTimerDue(q, f);
    // With due at 1500 and now at 1200 the caller may sleep 300 ms. A due time already passed
    // gives 0 instead of wrapping around in unsigned arithmetic.
    if (due != kNoLimit) *timerLeft = due > now ? due - now : 0;
  }
  return Peeked::kNone;
}

// Looks once without waiting. Hooks run after peekOnce has released the queue lock and work on the
// caller's MSG, so they can change what the caller sees.
BOOL peekMessage(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT flags) {
  MessageFilter f;
  if (!msg || !makeFilter(hwnd, min, max, &f)) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadInfo& self = CurrentThread();
  // The bridge runs before the look, so anything it queues can be returned by this same call.
  RunBridge(self.parker.bridge.load());
  uint64_t timerLeft;
  if (peekOnce(self, f, flags, msg, &timerLeft) == Peeked::kNone) return FALSE;
  if (HasHooks(WH_GETMESSAGE)) GetMessageHooks(msg, (flags & PM_REMOVE) != 0);
  return TRUE;
}

// Returns -1 on bad arguments, 0 for WM_QUIT and 1 otherwise, so a loop that tests for nonzero
// would treat an error as a message.
BOOL getMessage(LPMSG msg, HWND hwnd, UINT min, UINT max) {
  MessageFilter f;
  if (!msg || !makeFilter(hwnd, min, max, &f)) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadInfo& self = CurrentThread();
  win32::EventLoopBridge* bridge = self.parker.bridge.load();
  // Stays empty until a look finds nothing, so a message that is already there is returned without
  // registering the thread as blocked.
  std::optional<BlockedScope> blocked;
  bool timed = false;
  for (;;) {
    self.parker.Reset();
    RunBridge(bridge);
    uint64_t timerLeft;
    if (peekOnce(self, f, PM_REMOVE, msg, &timerLeft) == Peeked::kMessage) break;
    bool needTimed = timerLeft != kNoLimit;
    // With an empty queue, the first turn registers and looks again, and the second parks. If a
    // timer appears or goes away meanwhile, needTimed differs from timed and the thread registers
    // anew before it parks.
    if (!blocked || timed != needTimed) {
      // (Re)registered before the next look, so that no clock advance is missed.
      blocked.reset();
      blocked.emplace(self, needTimed);
      timed = needTimed;
      continue;
    }
    blocked->Settle();
    self.parker.Park(RealLimitFor(timerLeft), true);
  }
  // Ended before the hooks run, since from here on the thread is working and no longer waiting.
  blocked.reset();
  if (HasHooks(WH_GETMESSAGE)) GetMessageHooks(msg, true);
  // Tested after the hooks, so a hook that rewrites the message also decides this result.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT dispatchMessage(const MSG* msg, bool unicode) {
  if (!msg) return 0;
  ThreadInfo& self = CurrentThread();
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure of a timer of this thread is called, never an arbitrary pointer.
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known;
    {
      // The lock covers only the lookup. The procedure runs without it and may set or kill timers
      // or post messages.
      std::lock_guard<std::mutex> g(self.queue->lock);
      known = TimerHasProc(*self.queue, msg->hwnd, msg->wParam, proc);
    }
    if (known) {
      ReceivingScope scope(*self.queue, nullptr);
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
  }
  // Reached also by a WM_TIMER whose procedure is not known; with a window it goes on to the
  // window procedure like any other message.
  if (!msg->hwnd) return 0;
  auto w = WindowOf(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window without a thread passes this test and is called on the current thread.
  if (w->thread && w->threadId != self.id) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  WNDPROC proc;
  bool procUnicode;
  {
    // The procedure and its character-set flag are read under one lock so that they belong
    // together even if another thread is replacing them. The call itself is made after the lock is
    // released.
    std::lock_guard<std::mutex> g(WindowsLock());
    proc = w->proc;
    procUnicode = w->unicode;
  }
  ReceivingScope scope(*self.queue, nullptr);
  return CallProc(proc, procUnicode, unicode, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The character of a key for TranslateMessage when no bridge knows better.
WCHAR keyChar(WPARAM vk) {
  // The modifier keys are not looked at: 'A' (65) becomes 'a' (97) even with Shift held, and
  // VK_NUMPAD7 becomes '7'. 0 means the key has no character.
  if (vk >= '0' && vk <= '9') return WCHAR(vk);
  if (vk >= 'A' && vk <= 'Z') return WCHAR(vk - 'A' + 'a');
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return WCHAR('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
  }
}

// The queue's wake condition for waits: new (or, with all, any) input of the mask's types.
bool inputFor(ThreadInfo& self, DWORD mask, bool all) {
  MessageQueue& q = *self.queue;
  std::lock_guard<std::mutex> g(q.lock);
  // Must run before newBits is read, because QueueBits itself adds QS_TIMER there when a timer has
  // just come due.
  DWORD now = QueueBits(q, SyncTimers(q));
  // Masking with the current bits drops news of messages that have since been taken, so a wait
  // does not end for an empty queue.
  DWORD hit = (all ? now : (q.newBits & now)) & mask;
  if (hit) q.newBits &= ~mask;  // seen: a later wait waits for newer input
  return hit != 0;
}

// Tells a wait how long it may sleep before a timer counts as input. Without QS_TIMER in the mask,
// timers put no limit on it.
uint64_t timerLeftFor(ThreadInfo& self, DWORD mask) {
  if (!(mask & QS_TIMER)) return kNoLimit;
  MessageQueue& q = *self.queue;
  std::lock_guard<std::mutex> g(q.lock);
  uint64_t now = SyncTimers(q);
  uint64_t due = NextTimerDue(q, MessageFilter());
  return due == kNoLimit ? kNoLimit : (due > now ? due - now : 0);
}

struct UserAtoms {
  std::mutex lock;
  std::unordered_map<std::string, ATOM> atoms;
  // ATOM has 16 bits, so values run from 0xC000 to 0xFFFF, 16384 names in all. The next increment
  // wraps to 0, which registerMessage takes as full.
  ATOM next = 0xC000;
};

UserAtoms& userAtoms() {
  static UserAtoms* a = new UserAtoms;  // never destroyed
  return *a;
}

}  // namespace

// The first answer wins: after ReplyMessage the state is kReplied, and the later calls from
// HandleSentMessages and ReceivingScope do nothing.
bool SentMessage::Reply(LRESULT value) {
  // Only the receiving thread answers; it alone moves a message on from kRunning.
  if (state.load(std::memory_order_acquire) != kRunning) return false;
  // Written before the release store below. In the other order the sender could see kReplied and
  // read an old result.
  result = value;
  state.store(kReplied, std::memory_order_release);
  if (sender) sender->parker.Unpark();
  return true;
}

bool MessageFilter::Matches(HWND hwnd) const {
  if (any) return true;
  if (threadOnly) return hwnd == nullptr;
  return std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

// The caller holds the queue lock. The bits are computed from the lists each time, so they cannot
// go stale; besides reading, the call may add QS_TIMER to newBits.
DWORD QueueBits(MessageQueue& q, uint64_t now) {
  DWORD bits = 0;
  if (!q.posted.empty() || q.quit) bits |= kPostedBits;
  for (const MSG& m : q.input) bits |= inputBits(m.message);
  if (!q.sent.empty()) bits |= QS_SENDMESSAGE;
  if (!q.paintPending.empty()) bits |= QS_PAINT;
  bool newlyDue = false;
  if (TimersDue(q, now, &newlyDue)) bits |= QS_TIMER;
  if (newlyDue) q.newBits |= QS_TIMER;
  return bits;
}

// Runs sent messages until the list is empty. The result tells sendOne whether procedures ran, in
// which case it looks at its own reply again before it sleeps.
bool HandleSentMessages(ThreadInfo& self) {
  MessageQueue& q = *self.queue;
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      // Each message is popped under the lock and handled outside it. A procedure that sends or
      // peeks can thus re-enter this function, and the inner call goes on with the next message.
      std::lock_guard<std::mutex> g(q.lock);
      if (q.sent.empty()) break;
      sm = std::move(q.sent.front());
      q.sent.pop_front();
    }
    int pending = SentMessage::kPending;
    if (!sm->state.compare_exchange_strong(pending, SentMessage::kRunning)) continue;  // withdrawn
    any = true;
    ReceivingScope scope(q, sm);
    LRESULT r = 0;
    // If the window was destroyed while the message was queued, the answer stays 0 and the sender
    // is still released below.
    if (auto w = WindowOf(sm->hwnd)) r = DeliverSent(*w, sm->msg, sm->wParam, sm->lParam, sm->unicode, false);
    sm->Reply(r);
  }
  return any;
}

LRESULT DeliverSent(WindowObject& w, UINT msg, WPARAM wParam, LPARAM lParam, bool callerUnicode,
                    bool fromThisThread) {
  // The hooks run before the procedure is read, so a hook that replaces the window procedure
  // affects this very message.
  if (HasHooks(WH_CALLWNDPROC)) CallWndProcHooks(w.hwnd, msg, wParam, lParam, fromThisThread);
  WNDPROC proc;
  bool procUnicode;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    proc = w.proc;
    procUnicode = w.unicode;
  }
  return CallProc(proc, procUnicode, callerUnicode, w.hwnd, msg, wParam, lParam);
}

LRESULT SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  return sendMessage(hwnd, msg, wParam, lParam, unicode);
}

// Closes the queue first, then releases waiting senders, and then drops the thread's windows and
// hooks.
void ThreadEndedWindows(ThreadInfo& t) {
  MessageQueue& q = *t.queue;
  std::deque<std::shared_ptr<SentMessage>> sent;
  {
    std::lock_guard<std::mutex> g(q.lock);
    q.closed = true;
    // Moved out so that the replies are given without holding the lock.
    sent.swap(q.sent);
    q.posted.clear();
    q.input.clear();
    q.timers.clear();
    q.quit = false;
  }
  // Senders still waiting get 0.
  for (auto& sm : sent) {
    int pending = SentMessage::kPending;
    // Reply answers only from kRunning, so the message is first claimed as a receiver would do.
    // The exchange fails for one whose sender has already timed out.
    if (sm->state.compare_exchange_strong(pending, SentMessage::kRunning)) sm->Reply(0);
  }
  DropThreadWindows(t);
  DropThreadHooks(t.id);
}

}  // namespace win32::detail

using namespace win32::detail;

// ---------------------------------------------------------------------------------------------

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return postMessage(hwnd, msg, wParam, lParam, false);
}

// The A and W forms do the same: a posted message carries no character set, and the dispatch
// call's form decides it later.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return postMessage(hwnd, msg, wParam, lParam, false);
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (syncOnly(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // The thread is held by a shared pointer, so it cannot vanish during the post. If its queue has
  // closed meanwhile, postTo fails with the same error as an unknown id.
  auto t = FindThread(threadId);
  if (!t) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return postTo(t, makeMsg(nullptr, msg, wParam, lParam), false);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageA(threadId, msg, wParam, lParam);
}

BOOL win32::PostInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return postMessage(hwnd, msg, wParam, lParam, true);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hwnd, msg, wParam, lParam, false);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hwnd, msg, wParam, lParam, true);
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
  return sendMessageTimeout(hwnd, msg, wParam, lParam, flags, timeoutMs, result, false);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
  return sendMessageTimeout(hwnd, msg, wParam, lParam, flags, timeoutMs, result, true);
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendNotify(hwnd, msg, wParam, lParam, false);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendNotify(hwnd, msg, wParam, lParam, true);
}

// Sets a flag instead of queueing, so messages already posted come out first. A second call
// replaces the exit code. No wake-up is needed, as the queue belongs to the running thread.
void PostQuitMessage(int exitCode) {
  MessageQueue& q = *CurrentThread().queue;
  std::lock_guard<std::mutex> g(q.lock);
  q.quit = true;
  q.quitCode = exitCode;
  q.newBits |= kPostedBits;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return getMessage(msg, hwnd, filterMin, filterMax);
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return getMessage(msg, hwnd, filterMin, filterMax);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return peekMessage(msg, hwnd, filterMin, filterMax, removeFlags);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return peekMessage(msg, hwnd, filterMin, filterMax, removeFlags);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return FALSE;
  // A key release counts as translated but produces no character.
  if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
  ThreadInfo& self = CurrentThread();
  if (m == WM_KEYDOWN && msg->wParam == VK_F1) {
    // Help: the window hears of it next.
    MSG f1 = *msg;
    f1.message = WM_KEYF1;
    f1.wParam = 0;
    f1.lParam = 0;
    std::lock_guard<std::mutex> g(self.queue->lock);
    // Put at the front, so it is taken before anything already posted. F1 gives no character
    // message.
    self.queue->posted.push_front(f1);
    self.queue->newBits |= kPostedBits;
    return TRUE;
  }
  std::u16string text;
  win32::EventLoopBridge* bridge = self.parker.bridge.load();
  // A bridge that returns true with an empty text has handled the key and wants no character;
  // keyChar is asked only when there is no bridge or it returns false.
  if (!bridge || !bridge->TranslateKey(*msg, &text)) {
    WCHAR ch = keyChar(msg->wParam);
    if (ch) text.assign(1, ch);
  }
  if (!text.empty()) {
    // The characters come next, in order, before what was queued after the key.
    std::lock_guard<std::mutex> g(self.queue->lock);
    // Pushing to the front reverses the order, so the text is walked backwards: for "ab", b goes
    // in first and a before it, and the window receives a, then b.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
      MSG c = *msg;
      c.message = m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
      c.wParam = *it;
      self.queue->posted.push_front(c);
    }
    self.queue->newBits |= kPostedBits;
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) { return dispatchMessage(msg, false); }
LRESULT DispatchMessageW(const MSG* msg) { return dispatchMessage(msg, true); }

BOOL WaitMessage() {
  ThreadInfo& self = CurrentThread();
  win32::EventLoopBridge* bridge = self.parker.bridge.load();
  std::optional<BlockedScope> blocked;
  bool timed = false;
  for (;;) {
    self.parker.Reset();
    RunBridge(bridge);
    // Asks for new input only. Messages that an earlier peek saw and left in the queue do not end
    // the wait.
    if (inputFor(self, QS_ALLINPUT, false)) return TRUE;
    uint64_t timerLeft = timerLeftFor(self, QS_TIMER);
    bool needTimed = timerLeft != kNoLimit;
    if (!blocked || timed != needTimed) {
      blocked.reset();
      blocked.emplace(self, needTimed);
      timed = needTimed;
      continue;
    }
    blocked->Settle();
    self.parker.Park(RealLimitFor(timerLeft), true);
  }
}

// The low word holds what is new since the last look, the high word what is there now. With one
// unseen key message and QS_KEY (1) the first call gives 0x00010001 and the next 0x00010000,
// because the first clears the asked bits.
DWORD GetQueueStatus(UINT flags) {
  MessageQueue& q = *CurrentThread().queue;
  std::lock_guard<std::mutex> g(q.lock);
  DWORD now = QueueBits(q, SyncTimers(q));
  DWORD fresh = q.newBits & now & flags;
  q.newBits &= ~flags;
  return DWORD(MAKELONG(fresh, now & flags));
}

// Mouse moves do not count, and newBits is left alone, so asking does not disturb a later wait.
BOOL GetInputState() {
  MessageQueue& q = *CurrentThread().queue;
  std::lock_guard<std::mutex> g(q.lock);
  for (const MSG& m : q.input)
    if (inputBits(m.message) & (QS_KEY | QS_MOUSEBUTTON)) return TRUE;
  return FALSE;
}

BOOL InSendMessage() {
  MessageQueue& q = *CurrentThread().queue;
  // Read without the lock: the stack is pushed and popped only by the thread that owns the queue.
  return !q.receiving.empty() && q.receiving.back() != nullptr;
}

DWORD InSendMessageEx(LPVOID) {
  MessageQueue& q = *CurrentThread().queue;
  if (q.receiving.empty() || !q.receiving.back()) return ISMEX_NOSEND;
  const SentMessage& sm = *q.receiving.back();
  DWORD r = sm.notify ? ISMEX_NOTIFY : ISMEX_SEND;
  // The reply mark is left out for notify messages, whose sender does not wait for one.
  if (!sm.notify && sm.state.load() == SentMessage::kReplied) r |= ISMEX_REPLIED;
  return r;
}

BOOL ReplyMessage(LRESULT result) {
  MessageQueue& q = *CurrentThread().queue;
  if (q.receiving.empty() || !q.receiving.back()) return FALSE;
  // The sender goes on at once while the procedure continues; the value the procedure returns
  // later is discarded. A second call also returns TRUE but changes nothing.
  q.receiving.back()->Reply(result);
  return TRUE;
}

LONG GetMessageTime() { return LONG(CurrentThread().queue->lastTime); }
DWORD GetMessagePos() { return CurrentThread().queue->lastPos; }

namespace {

UINT registerMessage(const std::string& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = name;
  // Only ASCII letters are folded, so "MyMsg" and "MYMSG" share one number while names that differ
  // in the case of other letters do not.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  UserAtoms& a = userAtoms();
  std::lock_guard<std::mutex> g(a.lock);
  auto it = a.atoms.find(key);
  if (it != a.atoms.end()) return it->second;
  // Tested after the lookup, so names already registered keep working when the numbers have run
  // out.
  if (a.next == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  ATOM atom = a.next++;
  a.atoms.emplace(key, atom);
  return atom;
}

}  // namespace

UINT RegisterWindowMessageA(LPCSTR name) { return registerMessage(name ? name : ""); }

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name) return registerMessage("");
  size_t n = 0;
  while (name[n]) ++n;
  return registerMessage(Utf16ToUtf8(name, n));
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  // The input takes a place of its own next to the handles, so at most MAXIMUM_WAIT_OBJECTS - 1
  // handles are accepted.
  if (count >= MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  ThreadInfo& self = CurrentThread();
  bool all = (flags & MWMO_INPUTAVAILABLE) != 0;
  WaitInput input;
  // Without MWMO_INPUTAVAILABLE, input that was seen before but not taken does not end the wait.
  // Both functions capture locals by reference and must not be used after this call returns.
  input.ready = [&] { return inputFor(self, wakeMask, all); };
  input.nextDueMs = [&] { return timerLeftFor(self, wakeMask); };
  return WaitCore(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, &input, true);
}
