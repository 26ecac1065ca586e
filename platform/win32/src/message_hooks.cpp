// Message hooks of this process: WH_CALLWNDPROC, WH_GETMESSAGE and WH_MSGFILTER, per thread or
// for every thread of the process.
#include <algorithm>

#include "window_internal.h"

namespace win32::detail {

namespace {

class HookObject : public HandleObject {
 public:
  bool OnClose() override { return false; }  // UnhookWindowsHookEx, not CloseHandle
  int idHook = 0;
  HOOKPROC proc = nullptr;
  DWORD threadId = 0;  // 0: every thread
  HHOOK handle = nullptr;
};

struct Hooks {
  std::mutex lock;
  std::vector<std::shared_ptr<HookObject>> chain;  // newest first
  // Changed under the lock together with the chain, but read without it by HasHooks.
  std::atomic<int> counts[3] = {};                 // per kind, for a cheap "none" check
};

Hooks& hooks() {
  static Hooks* h = new Hooks;  // never destroyed
  return *h;
}

// Doubles as the check for supported kinds: -1 makes setHook refuse the hook and HasHooks answer
// false.
int slotOf(int idHook) {
  switch (idHook) {
    case WH_CALLWNDPROC: return 0;
    case WH_GETMESSAGE: return 1;
    case WH_MSGFILTER: return 2;
    default: return -1;
  }
}

// The chain being run on this thread, innermost last, for CallNextHookEx.
struct Running {
  std::vector<std::shared_ptr<HookObject>> chain;
  // Index of the hook now being called; CallNextHookEx goes on from there when it does not know
  // the handle it is given.
  size_t position;
};
thread_local std::vector<Running*> t_running;

// Returns a copy, so hooks may be set or removed while it runs. The shared pointers keep a removed
// hook's object alive until the run ends.
std::vector<std::shared_ptr<HookObject>> chainFor(int idHook, DWORD threadId) {
  std::vector<std::shared_ptr<HookObject>> out;
  Hooks& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  for (auto& hook : h.chain)
    if (hook->idHook == idHook && (hook->threadId == threadId || hook->threadId == 0)) out.push_back(hook);
  return out;
}

bool stillHooked(const std::shared_ptr<HookObject>& hook) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  return std::find(h.chain.begin(), h.chain.end(), hook) != h.chain.end();
}

// Calls the hook at or after `from` that is still set; 0 when none is left.
LRESULT callFrom(Running& r, size_t from, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = from; i < r.chain.size(); ++i) {
    // Checked just before the call, since an earlier hook in the run may have removed this one.
    // The lock is released again by then, so the procedure may use the hook functions itself.
    if (!stillHooked(r.chain[i])) continue;
    r.position = i;
    return r.chain[i]->proc(code, wParam, lParam);
  }
  return 0;
}

LRESULT runChain(int idHook, int code, WPARAM wParam, LPARAM lParam) {
  Running r{chainFor(idHook, GetCurrentThreadId()), 0};
  if (r.chain.empty()) return 0;
  t_running.push_back(&r);
  // The entry points to a local, so it must come off the list on every way out, including a
  // procedure that throws.
  struct Pop {
    ~Pop() { t_running.pop_back(); }
  } pop;
  return callFrom(r, 0, code, wParam, lParam);
}

HHOOK setHook(int idHook, HOOKPROC proc, DWORD threadId) {
  int slot = slotOf(idHook);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  // The calling thread is accepted without a lookup; 0 stands for all threads.
  if (threadId && threadId != GetCurrentThreadId() && !FindThread(threadId)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto hook = std::make_shared<HookObject>();
  hook->idHook = idHook;
  hook->proc = proc;
  hook->threadId = threadId;
  hook->handle = HandleNew<HHOOK>(hook);
  Hooks& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  // Inserted at the front, so the newest hook runs first and decides whether the older ones are
  // reached.
  h.chain.insert(h.chain.begin(), hook);
  h.counts[slot].fetch_add(1);
  return hook->handle;
}

// The caller holds the lock. The erase comes last because the steps before it still read the
// object through the iterator, which is invalid afterwards.
void removeLocked(Hooks& h, std::vector<std::shared_ptr<HookObject>>::iterator it) {
  h.counts[slotOf((*it)->idHook)].fetch_sub(1);
  HandleRemove(HandleValue((*it)->handle));
  h.chain.erase(it);
}

}  // namespace

bool HasHooks(int idHook) {
  int slot = slotOf(idHook);
  // A relaxed read is enough for skipping the chain; runChain takes the lock and builds the real
  // list.
  return slot >= 0 && hooks().counts[slot].load(std::memory_order_relaxed) > 0;
}

void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool fromThisThread) {
  CWPSTRUCT cwp = {lParam, wParam, msg, hwnd};
  runChain(WH_CALLWNDPROC, HC_ACTION, fromThisThread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
}

void GetMessageHooks(MSG* msg, bool removed) {
  runChain(WH_GETMESSAGE, HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
}

void DropThreadHooks(DWORD threadId) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  for (auto it = h.chain.begin(); it != h.chain.end();) {
    if ((*it)->threadId == threadId) {
      removeLocked(h, it);
      // Erasing from a vector invalidates the iterator, so the search starts again from the front.
      it = h.chain.begin();
    } else {
      ++it;
    }
  }
}

}  // namespace win32::detail

using namespace win32::detail;

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) { return setHook(idHook, proc, threadId); }
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) { return setHook(idHook, proc, threadId); }

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = std::find_if(h.chain.begin(), h.chain.end(), [&](auto& x) { return x->handle == hook; });
  if (it == h.chain.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  removeLocked(h, it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  // Outside a running hook there is no chain to continue.
  if (t_running.empty()) return 0;
  Running& r = *t_running.back();
  // The hook after the given one (after the current one when it is unknown or null).
  size_t at = r.position;
  for (size_t i = 0; i < r.chain.size(); ++i)
    if (r.chain[i]->handle == hook) at = i;
  // callFrom moves the position forward. Restoring it lets the same hook call again with a null
  // handle and reach the same successor.
  size_t saved = r.position;
  LRESULT result = callFrom(r, at + 1, code, wParam, lParam);
  r.position = saved;
  return result;
}

BOOL CallMsgFilterA(LPMSG msg, int code) {
  if (!msg || !HasHooks(WH_MSGFILTER)) return FALSE;
  // Nonzero from the first hook means the message was handled; that hook alone decides whether the
  // others are asked.
  return runChain(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

BOOL CallMsgFilterW(LPMSG msg, int code) { return CallMsgFilterA(msg, code); }
