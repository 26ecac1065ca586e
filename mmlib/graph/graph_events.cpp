// CGraphBuilder: the hidden event window, the draining of graph events into the container,
// timers, and the wait for the end of playback.
#include "graph/graph_builder.h"

#include "graph/graph_walk.h"


#include <evcode.h>
#include <vfwmsgs.h>

namespace {

const char16_t kEventWindowClass[] = u"ZRMMGraphBuilderEventSink";

// The library's sample target filter and the stream-format network sink: they report no
// completion, so a wait on them ends at once.
const CLSID kSampleTargetFilter = {0xC9124452, 0x286C, 0x4CC4, {0xB5, 0x14, 0x80, 0x54, 0x8C, 0x49, 0x73, 0xA9}};
const CLSID kNetworkSink = {0xE2B7DE05, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};

bool RegisterEventWindowClass() {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(nullptr, kEventWindowClass, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kEventWindowClass;
  return RegisterClassExW(&wc) != 0 || GetClassInfoExW(nullptr, kEventWindowClass, &wc);
}

bool IsMouseMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- the event window ----

BOOL CGraphBuilderEventSink::Create() {
  if (m_hwnd) return TRUE;
  if (!RegisterEventWindowClass()) return FALSE;
  m_hwnd = CreateWindowExW(0, kEventWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!m_hwnd) return FALSE;
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CGraphBuilderEventSink::WindowProc));
  return TRUE;
}

void CGraphBuilderEventSink::Destroy() {
  if (!m_hwnd) return;
  HWND h = m_hwnd;
  m_hwnd = nullptr;
  SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  DestroyWindow(h);
}

LRESULT CALLBACK CGraphBuilderEventSink::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CGraphBuilderEventSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->m_builder) {
    BOOL handled = FALSE;
    LRESULT r = self->OnMessage(msg, wParam, lParam, &handled);
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CGraphBuilderEventSink::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  *handled = m_builder->HandleEventWindowMessage(msg, wParam, lParam);
  return 0;
}

BOOL CGraphBuilder::HandleEventWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GRAPHNOTIFY) {
    OnGraphNotify();
    return TRUE;
  }
  if (msg == WM_TIMER) {
    OnTimer(UINT_PTR(wParam));
    return TRUE;
  }
  if (msg == WM_GRAPHBUILT) {
    if (m_container) m_container->OnGraphBuilt();
    return TRUE;
  }
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
    if (HWND frame = m_frameWindow.GetHwnd()) PostMessageW(frame, msg, wParam, lParam);
    return TRUE;
  }
  if (IsMouseMessage(msg)) {
    POINT pt{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
    HWND frame = m_frameWindow.GetHwnd();
    if (frame && MapVideoToFrame(&pt)) PostMessageW(frame, msg, wParam, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
    return TRUE;
  }
  return FALSE;
}

// ---- events ----

void CGraphBuilder::OnGraphNotify() {
  LONG state = 0;
  CGraphContainerEventSink* container = m_container;
  bool drain = true;
  if (container && FAILED(container->OnEventsBegin(&state))) drain = false;
  while (drain && m_mediaEvents) {
    // Held for the event, so that its parameters can be freed when the container released
    // the graph meanwhile.
    CGraphRef<IMediaEventEx> events(m_mediaEvents);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (events->GetEvent(&code, &p1, &p2, 0) != S_OK) break;
    if (code == EC_FULLSCREEN_LOST) ReattachVideoWindowFrame();
    HRESULT result = 1;
    container = m_container;
    if (container) result = container->OnMediaEvent(code, p1, p2, &state);
    if (!container || result == 1) {
      DefaultEventHandling(code, p1, p2);
      result = 1;
    }
    events->FreeEventParams(code, p1, p2);
    if (result < 0) break;
    if (m_mediaEvents != events.get()) break;  // the container released the graph
  }
  container = m_container;
  if (container) container->OnEventsEnd(&state);
}

void CGraphBuilder::OnTimer(UINT_PTR id) {
  if (m_container) m_container->OnTimer(id);
}

HRESULT CGraphBuilder::SetTimer(UINT_PTR id, UINT periodMs) {
  HWND h = m_eventWindow.GetHwnd();
  if (!h || !::SetTimer(h, id, periodMs, nullptr)) return E_FAIL;
  return S_OK;
}

HRESULT CGraphBuilder::KillTimer(UINT_PTR id) {
  HWND h = m_eventWindow.GetHwnd();
  if (!h || !::KillTimer(h, id)) return E_FAIL;
  return S_OK;
}

HRESULT CGraphBuilder::CancelDefaultHandling(LONG code) {
  if (!m_mediaEvents) return E_NOINTERFACE;
  return m_mediaEvents->CancelDefaultHandling(code);
}

HRESULT CGraphBuilder::RestoreDefaultHandling(LONG code) {
  if (!m_mediaEvents) return E_NOINTERFACE;
  return m_mediaEvents->RestoreDefaultHandling(code);
}

HRESULT CGraphBuilder::WaitForGraphEvent(LONG msTimeout, LONG* code, IBaseFilter* filter) {
  if (!m_mediaEvents) return E_NOINTERFACE;
  if (code) *code = 0;
  const DWORD start = GetTickCount();
  CGraphRef<IMediaEventEx> events(m_mediaEvents);
  HRESULT hr;
  if (filter) {
    CLSID clsid = GUID_NULL;
    if (SUCCEEDED(filter->GetClassID(&clsid)) &&
        (IsEqualCLSID(clsid, kSampleTargetFilter) || IsEqualCLSID(clsid, kNetworkSink)))
      return S_OK;
    FILTER_STATE fs = State_Stopped;
    hr = filter->GetState(DWORD(msTimeout), &fs);
    if (FAILED(hr)) return hr;
    if (fs != State_Running) return VFW_E_WRONG_STATE;
  } else {
    OAFilterState fs = State_Stopped;
    hr = GetState(msTimeout, &fs);
    if (FAILED(hr)) return hr;
    if (fs != State_Running) return VFW_E_WRONG_STATE;
  }
  for (;;) {
    LONG wait = -1;
    if (msTimeout != -1) {
      DWORD elapsed = GetTickCount() - start;
      if (elapsed > DWORD(msTimeout)) return E_ABORT;
      wait = LONG(DWORD(msTimeout) - elapsed);
    }
    LONG ev = 0;
    LONG_PTR p1 = 0, p2 = 0;
    hr = events->GetEvent(&ev, &p1, &p2, wait);
    // A wait that timed out has used up the rest of the time-out. Any other failure would come
    // back at once on every turn: it goes to the caller instead of repeating the loop.
    if (FAILED(hr)) return hr;
    bool finished = false;
    if (ev == EC_COMPLETE) {
      if (p2 == 0)
        finished = true;
      // The filter an event names may have left the graph and gone while the event waited in
      // the queue: it is compared by address, never called.
      else if (filter && reinterpret_cast<IBaseFilter*>(p2) == filter)
        finished = true;
    } else if (ev == EC_USERABORT || ev == EC_ERRORABORT) {
      finished = true;
    }
    events->FreeEventParams(ev, p1, p2);
    if (finished) {
      if (code) *code = ev;
      return S_OK;
    }
  }
}
