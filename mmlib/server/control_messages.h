// Window-message routing of the library's ActiveX controls (the play and capture controls): the
// messages a control handles itself, after its control base map and the reflection of child
// notifications have had them.
//
// The control T has the handlers OnCreate, OnDestroy, OnLButtonDown, OnMButtonDown,
// OnRButtonDown, OnLButtonUp, OnMButtonUp, OnRButtonUp, OnLButtonDblClk, OnMButtonDblClk,
// OnRButtonDblClk, OnCancelMode, OnKeyDown (also WM_SYSKEYDOWN), OnKeyUp (also WM_SYSKEYUP),
// OnChar, OnMouseMove, OnSize, OnSetCursor and OnEraseBkgnd, and Notify for the inner object's
// notification message, each LRESULT (UINT msg, WPARAM, LPARAM, BOOL& handled). A handler that
// clears the handled flag (preset to TRUE) passes the message on to the default processing.
#pragma once

#include <windows.h>

namespace zrmm {

// The notification message of a control's inner playback or capture object.
constexpr UINT kInnerObjectNotify = 2024;

// True with the handler's result when a handler took the message; false when the message is to
// go on to the default processing (no handler, or the handler cleared the flag).
template <class T, LRESULT (T::*Notify)(UINT, WPARAM, LPARAM, BOOL&)>
bool RouteControlMessage(T* control, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  using Handler = LRESULT (T::*)(UINT, WPARAM, LPARAM, BOOL&);
  Handler handler = nullptr;
  switch (msg) {
    case WM_CREATE: handler = &T::OnCreate; break;
    case WM_DESTROY: handler = &T::OnDestroy; break;
    case kInnerObjectNotify: handler = Notify; break;
    case WM_LBUTTONDOWN: handler = &T::OnLButtonDown; break;
    case WM_MBUTTONDOWN: handler = &T::OnMButtonDown; break;
    case WM_RBUTTONDOWN: handler = &T::OnRButtonDown; break;
    case WM_LBUTTONUP: handler = &T::OnLButtonUp; break;
    case WM_MBUTTONUP: handler = &T::OnMButtonUp; break;
    case WM_RBUTTONUP: handler = &T::OnRButtonUp; break;
    case WM_LBUTTONDBLCLK: handler = &T::OnLButtonDblClk; break;
    case WM_MBUTTONDBLCLK: handler = &T::OnMButtonDblClk; break;
    case WM_RBUTTONDBLCLK: handler = &T::OnRButtonDblClk; break;
    case WM_CANCELMODE: handler = &T::OnCancelMode; break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: handler = &T::OnKeyDown; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: handler = &T::OnKeyUp; break;
    case WM_CHAR: handler = &T::OnChar; break;
    case WM_MOUSEMOVE: handler = &T::OnMouseMove; break;
    case WM_SIZE: handler = &T::OnSize; break;
    case WM_SETCURSOR: handler = &T::OnSetCursor; break;
    case WM_ERASEBKGND: handler = &T::OnEraseBkgnd; break;
    default: return false;
  }
  BOOL handled = TRUE;
  LRESULT r = (control->*handler)(msg, wParam, lParam, handled);
  if (!handled) return false;
  if (result) *result = r;
  return true;
}

}  // namespace zrmm
