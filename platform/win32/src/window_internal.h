// Internals of windows, message queues, timers and hooks.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync_internal.h"
#include "win32/window.h"
#include "win32/errors.h"

namespace win32::detail {

// A message sent to another thread's window, waiting there to be handled.
struct SentMessage {
  enum State { kPending, kRunning, kReplied, kCancelled };
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool unicode = false;
  bool notify = false;  // SendNotifyMessage: nobody waits for the answer
  std::shared_ptr<ThreadInfo> sender;
  std::atomic<int> state{kPending};
  LRESULT result = 0;
  // Replies once (ReplyMessage or the end of handling); false when it had been replied.
  bool Reply(LRESULT value);
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
  uint64_t order = 0;  // ties between timers due at the same time: first set, first served
  bool announced = false;  // counted in the queue's new-message bits since it became due
};

// Which windows' messages a Get/Peek takes: all of the thread's (null), thread messages only
// (-1), or one window and its descendants (worked out before the queue is locked).
struct MessageFilter {
  bool any = true;
  bool threadOnly = false;
  std::vector<HWND> windows;
  UINT min = 0, max = 0;
  bool Matches(HWND hwnd) const;
  bool InRange(UINT msg) const { return (min == 0 && max == 0) || (msg >= min && msg <= max); }
};

class MessageQueue {
 public:
  std::mutex lock;
  bool closed = false;  // the thread has ended: nothing is queued any more
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  // Windows of the thread with an update rectangle, oldest first: WM_PAINT comes for them when
  // nothing else is queued, until they are validated.
  std::vector<HWND> paintPending;
  uint64_t timerEpoch = 0;
  uint64_t timerOrder = 0;
  // QS_ bits of messages that arrived since the last GetMessage, PeekMessage or GetQueueStatus.
  DWORD newBits = 0;

  // Only the owning thread touches these.
  // Messages being handled, innermost last: a sent message from another thread, or null for
  // a dispatched posted message.
  std::vector<std::shared_ptr<SentMessage>> receiving;
  DWORD lastTime = 0;
  DWORD lastPos = 0;
};

// The QS_ bits that describe what is in the queue now. Under the queue's lock.
DWORD QueueBits(MessageQueue& q, uint64_t now);

// Handles every message sent to the calling thread by other threads. True when it handled one.
bool HandleSentMessages(ThreadInfo& self);

// ---- windows ----

struct WindowClass {
  std::string name;  // as registered
  std::u16string wideName;
  std::string key;  // folded for comparison
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  // A menu name is a string or an integer resource id (kept as the pointer value).
  std::string menuName;
  std::u16string wideMenuName;
  LPCSTR menuNameA = nullptr;
  LPCWSTR menuNameW = nullptr;
  std::vector<BYTE> extra;
  int windows = 0;  // windows of this class alive
};

class WindowObject : public HandleObject {
 public:
  enum State { kCreating, kAlive, kDestroying, kDestroyed };
  bool OnClose() override { return false; }  // CloseHandle does not take windows

  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<ThreadInfo> thread;  // null for the desktop window
  DWORD threadId = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::u16string text;
  RECT rect = {0, 0, 0, 0};
  // The client area inside the window rectangle (0, 0 = the window's top left corner), as
  // WM_NCCALCSIZE answered.
  RECT client = {0, 0, 0, 0};
  int showCmd = SW_HIDE;
  // Tree: parent (children), owner (top-level owned windows); under the windows lock.
  WindowObject* parent = nullptr;
  HWND owner = nullptr;
  bool messageOnly = false;
  std::vector<std::shared_ptr<WindowObject>> children;  // z-order: first is top
  std::map<std::string, HANDLE> props;
  // WM_SETICON's icons (not owned) and GetSystemMenu's copy (owned, destroyed with the window).
  HICON iconBig = nullptr, iconSmall = nullptr;
  HMENU systemMenu = nullptr;
  // The part of the client area to paint (one bounding rectangle; empty: nothing).
  RECT update = {0, 0, 0, 0};
  bool updateErase = false;
  State state = kCreating;
};

std::mutex& WindowsLock();
// Asks the window for its client area (WM_NCCALCSIZE; params: the SetWindowPos form, else the
// creation form) and keeps it; answers whether the client size changed.
bool RecalcClientArea(HWND hwnd, WINDOWPOS* pos);
// DefWindowProc's WM_NCCALCSIZE and WM_NCHITTEST.
LRESULT DefaultNcCalcSize(WindowObject& w, WPARAM wParam, LPARAM lParam);
LRESULT DefaultNcHitTest(WindowObject& w, LPARAM lParam);
// A live window (not yet destroyed), or null.
std::shared_ptr<WindowObject> WindowOf(HWND hwnd);
// Whether a procedure was installed as a W procedure.
bool ProcIsUnicode(WNDPROC proc);
void NoteProc(WNDPROC proc, bool unicode);
// Calls a procedure, converting text messages between the caller's and the procedure's sets.
LRESULT CallProc(WNDPROC proc, bool procUnicode, bool callerUnicode, HWND hwnd, UINT msg, WPARAM wParam,
                 LPARAM lParam);
// Delivers a message to a window of the calling thread as a sent message (hooks included).
LRESULT DeliverSent(WindowObject& w, UINT msg, WPARAM wParam, LPARAM lParam, bool callerUnicode,
                    bool fromThisThread);
// Sends to any window: a direct call on its own thread, queued and waited for otherwise.
LRESULT SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode);
// Drops what the queue holds for a window (posted messages and timers).
void PurgeWindowFromQueue(WindowObject& w);
WindowObserver* Observer();

// ---- hooks ----
// Runs the WH_CALLWNDPROC chain of the calling thread.
void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool fromThisThread);
// Runs the WH_GETMESSAGE chain (the hooks may change the message).
void GetMessageHooks(MSG* msg, bool removed);
bool HasHooks(int idHook);

// ---- timers ----
// Under the queue's lock, after SyncTimers: the earliest due time of the timers matching the
// filter (kNoLimit when none).
uint64_t NextTimerDue(MessageQueue& q, const MessageFilter& filter);
// Under the queue's lock: takes a due timer matching the filter into msg (restarting it when
// removed).
bool TakeDueTimer(MessageQueue& q, const MessageFilter& filter, bool remove, uint64_t now, MSG* msg);
// Under the queue's lock: reads the clock and re-bases the timers when the clock was changed.
uint64_t SyncTimers(MessageQueue& q);
// Whether the thread has a timer (hwnd, id) with this procedure.
bool TimerHasProc(MessageQueue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc);
// Whether any timer of the queue is due now (under the queue's lock); marks them announced
// and answers whether one was newly due.
bool TimersDue(MessageQueue& q, uint64_t now, bool* newlyDue);
// The descendants of a window (itself included), for message filters.
std::vector<HWND> WindowAndDescendants(HWND hwnd);
// Every window of the process (for thread-end clean-up): drops the ones of a thread silently.
void DropThreadWindows(ThreadInfo& t);
// Drops the hooks a thread set.
void DropThreadHooks(DWORD threadId);
// Top-level windows (not message-only) for broadcasts.
std::vector<HWND> TopLevelWindows();

// Activation (activation.cpp): the top-level window of a window taking the focus becomes active;
// DefWindowProc's WM_ACTIVATE; a destroyed window is no longer active.
void ActivateForFocus(HWND hwnd);
void DefaultActivate(HWND hwnd, WPARAM wParam);
void ForgetActiveWindow(HWND hwnd);
// After a top-level window is shown with cmd (activating commands make it active) or hidden
// (the active window's owner, else the one active before, takes over).
void ActivateOnShow(HWND hwnd, int cmd, bool shown);
// DefWindowProc's SC_KEYMENU for a window with a menu: ch 0 selects from the keyboard, else the
// item with that mnemonic opens.
void KeyMenu(HWND hwnd, WPARAM ch);
// DefWindowProc's SC_SCREENSAVE: the window lets the screen saver start (screensaver.cpp).
void NoteScreenSaverAllowed();

}  // namespace win32::detail
