// The graph's event queue: events from filters (IMediaEventSink::Notify, any thread), default
// handling, the event handle, window notification and the completion wait.
#include <algorithm>

#include "graph.h"

namespace zrgraph {

// Both events are manual-reset because they mirror state rather than single wakeups. ready_ is set
// by each queued event and cleared when GetEvent empties queue_ or SetNotifyFlags discards it.
// complete_ stays set so that repeated or concurrent waits succeed until BeginRun or
// ResetCompletion clears it.
EventQueue::EventQueue() {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  complete_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

EventQueue::~EventQueue() {
  // Events still queued own their strings; once GetEvent has handed one out, its parameters are
  // the caller's to free.
  for (const Event& e : queue_) FreeParams(e.code, e.p1, e.p2);
  if (ready_) CloseHandle(ready_);
  if (complete_) CloseHandle(complete_);
}

// Codes the graph handles itself unless the application cancels that.
bool EventQueue::HasDefaultHandling(LONG code) {
  switch (code) {
    case EC_COMPLETE:
    case EC_REPAINT:
    case EC_ACTIVATE:
    case EC_NEED_RESTART:
    case EC_DISPLAY_CHANGED:
    case EC_STARVATION:
    case EC_WINDOW_DESTROYED:
      return true;
    default:
      return false;
  }
}

// EC_ERRORABORTEX has a string only in p2, its p1 being a status value. Null strings are fine,
// since SysFreeString ignores them.
void EventQueue::FreeParams(LONG code, LONG_PTR p1, LONG_PTR p2) {
  switch (code) {
    case EC_OLE_EVENT:
    case EC_STATUS:
      SysFreeString(reinterpret_cast<BSTR>(p1));
      SysFreeString(reinterpret_cast<BSTR>(p2));
      break;
    case EC_ERRORABORTEX:
      SysFreeString(reinterpret_cast<BSTR>(p2));
      break;
    default:
      break;
  }
}

// The caller holds lock_, which is not recursive, so code already inside the lock must come here
// and not through Post. Ownership of the parameters passes to the queue.
void EventQueue::PushLocked(LONG code, LONG_PTR p1, LONG_PTR p2) {
  if (flags_ & AM_MEDIAEVENT_NONOTIFY) {
    // Notification switched off: nothing is queued.
    FreeParams(code, p1, p2);
    return;
  }
  queue_.push_back(Event{code, p1, p2});
  SetEvent(ready_);
  // A zero p2 marks the completion of the whole graph; a renderer's own EC_COMPLETE, queued when
  // default handling is cancelled, names the filter there and does not end the wait. The first
  // ending code wins: EC_USERABORT followed by EC_COMPLETE leaves EC_USERABORT.
  if ((code == EC_COMPLETE && p2 == 0) || code == EC_USERABORT || code == EC_ERRORABORT) {
    if (completeCode_ == 0) completeCode_ = code;
    SetEvent(complete_);
  }
  // Posted and not sent, so the window procedure does not run while lock_ is held.
  if (hwnd_) PostMessageW(hwnd_, msg_, 0, instance_);
}

HRESULT EventQueue::Notify(LONG code, LONG_PTR p1, LONG_PTR p2) {
  std::lock_guard<std::mutex> g(lock_);
  if (HasDefaultHandling(code) && !cancelled_.count(code)) {
    if (code == EC_COMPLETE) {
      // One completion for the whole graph, once every renderer of this run reported.
      // Identities only: the pending renderers are compared, never called.
      IUnknown* from = nullptr;
      // COM guarantees one stable pointer per object only for IUnknown, so this is the form that
      // can be compared with the pointers given to BeginRun.
      if (p2) reinterpret_cast<IUnknown*>(p2)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&from));
      if (from) from->Release();
      if (from && std::find(done_.begin(), done_.end(), from) == done_.end()) done_.push_back(from);
      // Before the run (a filter that ends its stream while paused) it counts at BeginRun.
      if (!running_) return S_OK;
      auto it = std::find(pending_.begin(), pending_.end(), from);
      if (from && it != pending_.end()) {
        pending_.erase(it);
      } else if (!pending_.empty() && from == nullptr) {
        // Any pending entry will do, since only the number still outstanding matters here.
        pending_.pop_back();  // a renderer that does not say who it is
      } else {
        // A second report from the same renderer, or one from a filter not being waited for, is
        // swallowed.
        return S_OK;
      }
      // The first failure is kept: reports of S_OK, E_FAIL and S_OK from three renderers end in
      // one EC_COMPLETE carrying E_FAIL.
      if (FAILED(HRESULT(p1)) && SUCCEEDED(completeStatus_)) completeStatus_ = HRESULT(p1);
      if (pending_.empty()) {
        running_ = false;
        PushLocked(EC_COMPLETE, LONG_PTR(completeStatus_), 0);
      }
      return S_OK;
    }
    // Repaint, activation, display and window changes need no action without a display
    // surface of the graph's own; they are consumed.
    FreeParams(code, p1, p2);
    return S_OK;
  }
  PushLocked(code, p1, p2);
  return S_OK;
}

// Queues the event as it is, without the default handling and completion counting of Notify.
void EventQueue::Post(LONG code, LONG_PTR p1, LONG_PTR p2) {
  std::lock_guard<std::mutex> g(lock_);
  PushLocked(code, p1, p2);
}

HRESULT EventQueue::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) {
  if (!code || !p1 || !p2) return E_POINTER;
  *code = 0;
  *p1 = *p2 = 0;
  DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!queue_.empty()) {
        Event e = queue_.front();
        queue_.pop_front();
        // Done under the same lock as the SetEvent in PushLocked, so a new event cannot have its
        // signal wiped.
        if (queue_.empty()) ResetEvent(ready_);
        *code = e.code;
        *p1 = e.p1;
        *p2 = e.p2;
        return S_OK;
      }
    }
    DWORD wait = INFINITE;
    if (msTimeout != LONG(INFINITE)) {
      // Unsigned subtraction stays right when the tick count wraps. With a timeout of 100 and 30
      // ms gone, the next wait is 70 ms; zero only polls.
      DWORD elapsed = GetTickCount() - start;
      if (msTimeout <= 0 || elapsed >= DWORD(msTimeout)) return E_ABORT;
      wait = DWORD(msTimeout) - elapsed;
    }
    DWORD r = WaitForSingleObject(ready_, wait);
    if (r == WAIT_TIMEOUT) {
      std::lock_guard<std::mutex> g(lock_);
      // An event may have arrived just as the wait ran out; the loop then goes round to fetch it.
      if (queue_.empty()) return E_ABORT;
    } else if (r != WAIT_OBJECT_0) {
      return E_FAIL;
    }
  }
}

HRESULT EventQueue::WaitForCompletion(LONG msTimeout, LONG* code) {
  if (!code) return E_POINTER;
  *code = 0;
  DWORD r = WaitForSingleObject(complete_, msTimeout < 0 ? INFINITE : DWORD(msTimeout));
  if (r != WAIT_OBJECT_0) return E_ABORT;
  std::lock_guard<std::mutex> g(lock_);
  *code = completeCode_;
  return S_OK;
}

HRESULT EventQueue::CancelDefaultHandling(LONG code) {
  if (!HasDefaultHandling(code)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  // With EC_COMPLETE cancelled, Notify queues every renderer's report and no longer counts down
  // pending_.
  cancelled_.insert(code);
  return S_OK;
}

HRESULT EventQueue::RestoreDefaultHandling(LONG code) {
  if (!HasDefaultHandling(code)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  cancelled_.erase(code);
  return S_OK;
}

HRESULT EventQueue::SetNotifyWindow(HWND hwnd, UINT msg, LONG_PTR instance) {
  if (hwnd && !IsWindow(hwnd)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  hwnd_ = hwnd;
  msg_ = msg;
  instance_ = instance;
  // Events already waiting are announced as well.
  if (hwnd_)
    for (size_t i = 0; i < queue_.size(); ++i) PostMessageW(hwnd_, msg_, 0, instance_);
  return S_OK;
}

HRESULT EventQueue::SetNotifyFlags(LONG flags) {
  if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  flags_ = flags;
  if (flags_ & AM_MEDIAEVENT_NONOTIFY) {
    // Turning notification off also discards what is already waiting, strings included.
    for (const Event& e : queue_) FreeParams(e.code, e.p1, e.p2);
    queue_.clear();
    ResetEvent(ready_);
  }
  return S_OK;
}

LONG EventQueue::NotifyFlags() {
  std::lock_guard<std::mutex> g(lock_);
  return flags_;
}

void EventQueue::BeginRun(const std::vector<IUnknown*>& renderers) {
  std::lock_guard<std::mutex> g(lock_);
  // Starts a new count with only the renderers that have not reported yet: of three with one in
  // done_, two are awaited. The pointers must be IUnknown identities, as they are compared
  // directly.
  pending_.clear();
  for (IUnknown* r : renderers)
    if (std::find(done_.begin(), done_.end(), r) == done_.end()) pending_.push_back(r);
  // With no renderers there is nothing to wait for, and no completion is produced.
  running_ = !renderers.empty();
  completeStatus_ = S_OK;
  completeCode_ = 0;
  ResetEvent(complete_);
  if (running_ && pending_.empty()) {
    running_ = false;
    PushLocked(EC_COMPLETE, LONG_PTR(completeStatus_), 0);
  }
}

void EventQueue::ForgetRenderer(IUnknown* identity) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = std::find(pending_.begin(), pending_.end(), identity);
  if (it == pending_.end()) return;
  pending_.erase(it);
  // Without this, removing the last renderer still awaited would leave the run without a
  // completion.
  if (running_ && pending_.empty()) {
    running_ = false;
    PushLocked(EC_COMPLETE, LONG_PTR(completeStatus_), 0);
  }
}

void EventQueue::ResetCompletion(bool stopped) {
  std::lock_guard<std::mutex> g(lock_);
  // Only a stop abandons the run. Otherwise pending_ stays as it is while the record of finished
  // renderers is dropped.
  if (stopped) {
    pending_.clear();
    running_ = false;
  }
  done_.clear();
  completeCode_ = 0;
  ResetEvent(complete_);
}

}  // namespace zrgraph
