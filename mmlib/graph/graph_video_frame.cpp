// The frame window that hosts the video, and full-screen playback.
#include "graph/graph_builder.h"

#include <strmif_dvd.h>

#include "graph/graph_ref.h"
#include "graph/trace.h"

namespace {

// Hosts the video window inside a frame window and takes it to full screen and back. Attaching
// subclasses the frame and stores a Hook as a window property; FrameProc finds it there, informs
// the builder, then calls the procedure it replaced. SetVideoWindowFrame swaps frames, and
// ShowVideoWindow gives the video its new owner. With a video mixing renderer, full screen is one
// more frame swap, onto a window of its own; otherwise, or if that window cannot be made,
// IVideoWindow does the work. The saved frame and size bits carry the earlier state from
// EnterOwnFullScreen to OnFullScreenClosed.
const WCHAR kFrameHookProp[] = u"ZRGraphBuilderFrame";

}  // namespace

// What a subclassed frame window keeps: the procedure the subclass replaced and the builder
// (none once the builder let go while another subclass sat over this one).
struct CGraphBuilderWindowFrame::Hook {
  HWND hwnd;
  WNDPROC previous;
  CGraphBuilder* builder;
};

HWND CGraphBuilderWindowFrame::GetHwnd() const { return m_hook ? m_hook->hwnd : nullptr; }

void CGraphBuilderWindowFrame::Attach(HWND hwnd) {
  Detach();
  if (!hwnd || !IsWindow(hwnd)) return;
  auto* hook = new Hook{hwnd, nullptr, m_builder};
  // The property goes on before the procedure is swapped, because FrameProc without it falls back
  // to DefWindowProcW and would bypass the window's own procedure.
  SetPropW(hwnd, kFrameHookProp, reinterpret_cast<HANDLE>(hook));
  hook->previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CGraphBuilderWindowFrame::FrameProc)));
  // Clipping children keeps the frame's painting off the video. Detach leaves this style set.
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
  m_hook = hook;
}

bool CGraphBuilderWindowFrame::Detach() {
  Hook* hook = m_hook;
  m_hook = nullptr;
  if (!hook) return true;
  // A destroyed window has no procedure to restore, so only the memory is freed.
  if (!IsWindow(hook->hwnd)) {
    delete hook;
    return true;
  }
  auto now = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hook->hwnd, GWLP_WNDPROC));
  // Another subclass sits on top and may still call FrameProc. Writing the old procedure back
  // would cut that subclass out, so the hook stays until WM_NCDESTROY, and false tells the caller
  // so.
  if (now != &CGraphBuilderWindowFrame::FrameProc) {
    hook->builder = nullptr;  // kept: the window still calls through it
    return false;
  }
  // The procedure is restored before the hook goes, so no message can reach FrameProc without its
  // hook.
  SetWindowLongPtrW(hook->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->previous));
  RemovePropW(hook->hwnd, kFrameHookProp);
  delete hook;
  return true;
}

LRESULT CALLBACK CGraphBuilderWindowFrame::FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* hook = reinterpret_cast<Hook*>(GetPropW(hwnd, kFrameHookProp));
  if (!hook) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Copied out because the hook may be deleted before the final call needs it.
  WNDPROC previous = hook->previous;
  if (hook->builder) hook->builder->OnFrameMessage(hwnd, msg, wParam, lParam);
  // With a builder still set, the hook is not freed here; Detach frees it when it finds the window
  // gone.
  if (msg == WM_NCDESTROY && !hook->builder) {
    // A subclass left behind by a builder that is gone ends with its window.
    RemovePropW(hwnd, kFrameHookProp);
    delete hook;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// ---- frame window ----

HRESULT CGraphBuilder::SetVideoWindowFrame(HWND frame) {
  if (frame == m_frameWindow.GetHwnd()) return S_OK;
  // Hides the video under the old frame; the second call finds a different owner and moves it.
  // With a null frame it ends up hidden and without an owner.
  ShowVideoWindow(FALSE);
  m_frameWindow.Detach();
  if (frame) m_frameWindow.Attach(frame);
  ShowVideoWindow(TRUE);
  return S_OK;
}

HRESULT CGraphBuilder::GetVideoWindowFrame(HWND* frame) const {
  if (!frame) return E_POINTER;
  *frame = m_frameWindow.GetHwnd();
  return S_OK;
}

HWND CGraphBuilder::GetVideoOwner() {
  OAHWND owner = 0;
  CGraphRef<IVideoWindow> window;
  if (SUCCEEDED(FindInterfaceInGraph(IID_IVideoWindow, reinterpret_cast<void**>(window.put()))) && window)
    window->get_Owner(&owner);
  else if (m_videoWindow)
    m_videoWindow->get_Owner(&owner);
  return reinterpret_cast<HWND>(owner);
}

BOOL CGraphBuilder::HasVideoMixingRenderer() {
  CGraphRef<IVMRFilterConfig> config;
  return SUCCEEDED(FindInterfaceInGraph(IID_IVMRFilterConfig, reinterpret_cast<void**>(config.put()))) && config
             ? TRUE
             : FALSE;
}

HRESULT CGraphBuilder::ShowVideoWindow(BOOL show) {
  if (!m_videoWindow) return E_NOINTERFACE;
  HWND frame = m_frameWindow.GetHwnd();
  const LONG visible = frame && show ? OATRUE : OAFALSE;
  // The owner is already right, so only the visibility changes and the style and layout stay as
  // they are.
  if (GetVideoOwner() == frame) {
    m_videoWindow->put_AutoShow(OAFALSE);
    m_videoWindow->put_Visible(visible);
    return S_OK;
  }
  // Changing owner and visibility can move the keyboard focus, so it is put back at the end.
  HWND focus = GetFocus();
  if (!frame) m_videoWindow->put_MessageDrain(0);
  // With AutoShow on, the window would show itself when the graph pauses or runs, whatever was
  // asked here.
  m_videoWindow->put_AutoShow(OAFALSE);
  m_videoWindow->put_Visible(OAFALSE);
  m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(frame));
  m_videoWindow->put_AutoShow(OAFALSE);
  if (frame) {
    // The child style is set once the owner is in place. Mouse and keyboard messages then drain to
    // the event window, not to the frame.
    m_videoWindow->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_eventWindow.GetHwnd()));
    ApplyAutoSize();
    LayoutVideoWindow();
  }
  m_videoWindow->put_Visible(visible);
  if (focus) SetFocus(focus);
  return S_OK;
}

void CGraphBuilder::OnFrameMessage(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOVE:
    case WM_SIZE:
      if (m_videoWindow && GetVideoOwner() == frame) {
        LayoutVideoWindow();
        InvalidateRect(frame, nullptr, TRUE);
        UpdateWindow(frame);
      }
      break;
    case WM_SYSCOLORCHANGE:
    case WM_DEVMODECHANGE:
    case WM_ACTIVATEAPP:
    case WM_DISPLAYCHANGE:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
      // Windows sends these to top-level windows only, so the video, as a child, learns of them
      // through its owner.
      if (m_videoWindow) m_videoWindow->NotifyOwnerMessage(reinterpret_cast<OAHWND>(frame), LONG(msg), LONG_PTR(wParam),
                                                           LONG_PTR(lParam));
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!m_graph) break;
      CGraphRef<IDvdControl2> dvd;
      if (FAILED(FindInterfaceInGraph(IID_IDvdControl2, reinterpret_cast<void**>(dvd.put()))) || !dvd) break;
      // The coordinates are signed 16-bit values: 0xFFF6 must read as -10, not 65526, when the
      // mouse is left of or above the frame.
      POINT pt{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
      if (FAILED(FrameToVideoPoints(&pt, 1))) break;
      if (msg == WM_MOUSEMOVE) {
        dvd->SelectAtPosition(pt);
      } else {
        HRESULT hr = dvd->ActivateAtPosition(pt);
        // A click that hits no button is normal and does nothing; any other failure brings up the
        // root menu.
        if (FAILED(hr) && hr != VFW_E_DVD_NO_BUTTON) {
          dvd->ShowMenu(DVD_MENU_Root, 0, nullptr);
          dvd->SelectAtPosition(pt);
        }
      }
      break;
    }
    default:
      break;
  }
}

// ---- full screen ----

HRESULT CGraphBuilder::SetFullScreenMode(LONG on) {
  // Only the low word counts, so 0x10000 means off.
  const bool wanted = LOWORD(on) != 0;
  if (HasVideoMixingRenderer()) {
    if (!wanted) {
      // The close is posted, so the window is normally still there on return. OnFullScreenClosed
      // restores the frame later.
      if (m_fullScreenWindow && IsWindow(m_fullScreenWindow->GetHwnd()))
        PostMessageW(m_fullScreenWindow->GetHwnd(), WM_CLOSE, 0, 0);
      return S_OK;
    }
    HRESULT hr = EnterOwnFullScreen();
    if (SUCCEEDED(hr)) return hr;
  }
  if (!m_videoWindow) return E_NOINTERFACE;
  HRESULT hr = m_videoWindow->put_FullScreenMode(wanted ? OATRUE : OAFALSE);
  if (!wanted) ReattachVideoWindowFrame();
  return hr;
}

HRESULT CGraphBuilder::GetFullScreenMode(LONG* on) {
  if (!on) return E_POINTER;
  *on = OAFALSE;
  if (HasVideoMixingRenderer()) {
    if (!m_videoWindow) return E_NOINTERFACE;
    *on = m_fullScreenWindow ? OATRUE : OAFALSE;
    return S_OK;
  }
  if (!m_videoWindow) return E_NOINTERFACE;
  LONG mode = OAFALSE;
  HRESULT hr = m_videoWindow->get_FullScreenMode(&mode);
  *on = mode ? OATRUE : OAFALSE;
  return hr;
}

HRESULT CGraphBuilder::EnterOwnFullScreen() {
  // Entering twice would overwrite the saved frame and size bits with the full-screen ones.
  if (m_videoWindow && m_fullScreenWindow) return S_OK;
  m_fullScreenSavedSizeBits = m_videoSizeBits;
  m_fullScreenSavedFrame = m_frameWindow.GetHwnd();
  HWND owner = GetVideoOwner();
  if (!owner) owner = m_fullScreenSavedFrame;
  m_fullScreenWindow = CreateFullScreenWindow(owner, this);
  if (!m_fullScreenWindow) return E_FAIL;
  SetVideoWindowFrame(m_fullScreenWindow->GetHwnd());
  m_videoSizeBits = 319;
  LayoutVideoWindow();
  return S_OK;
}

void CGraphBuilder::OnFullScreenClosed() {
  CZRFullScreenWnd* closing = m_fullScreenWindow;
  // The window deletes itself after this: it is forgotten whatever was saved.
  m_fullScreenWindow = nullptr;
  if (!m_fullScreenSavedFrame) {
    if (closing && m_frameWindow.GetHwnd() == closing->GetHwnd()) SetVideoWindowFrame(nullptr);
    return;
  }
  // This lays the video out with the full-screen size bits still set, hence the second layout once
  // the saved bits are back.
  SetVideoWindowFrame(m_fullScreenSavedFrame);
  m_videoSizeBits = m_fullScreenSavedSizeBits;
  LayoutVideoWindow();
  m_fullScreenSavedFrame = nullptr;
  m_fullScreenSavedSizeBits = 0;
}

void CGraphBuilder::ReattachVideoWindowFrame() {
  static const bool reattach = IsWindows7OrLaterWorkstation();
  if (!reattach) return;
  // The frame is detached first because SetVideoWindowFrame returns at once when given the current
  // frame. The handle is kept, since detaching clears it.
  HWND frame = m_frameWindow.GetHwnd();
  SetVideoWindowFrame(nullptr);
  SetVideoWindowFrame(frame);
}
