// The playback control's mouse and keyboard: the stock control events, with the held and
// double-click buttons tracked so that a host sees press, release, click (and a double click
// without a second click), key codes and characters a handler may change or cancel, and positions
// in scale units. A handler may destroy the control's window: the handling then stops.
#include "objects/play_ctrl.h"

namespace {

enum : WORD { kLeft = 1, kRight = 2, kMiddle = 4 };

}  // namespace

void CzrmmPlayCtrl::ScalePosition(LPARAM lParam, float* x, float* y) {
  *y = ToScale(SHORT(HIWORD(DWORD(lParam))), false, true);
  *x = ToScale(SHORT(LOWORD(DWORD(lParam))), false, false);
}

void CzrmmPlayCtrl::ButtonDown(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const HWND window = m_hWnd;
  if (m_buttonsHeld == 0) ::SetCapture(m_hWnd);
  m_buttonsHeld |= button;
  float x, y;
  ScalePosition(lParam, &x, &y);
  Fire_MouseDown(SHORT(button), SHORT(GetKeyModifiers()), x, y);
  if (m_hWnd != window) return;
  m_dblClickButtons &= WORD(~button);
  DefWindowProc(msg, wParam, lParam);
}

void CzrmmPlayCtrl::ButtonUp(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  DefWindowProc(msg, wParam, lParam);
  if (m_buttonsHeld == 0) return;  // pressed elsewhere
  m_buttonsHeld &= WORD(~button);
  if (m_buttonsHeld == 0) ::ReleaseCapture();
  float x, y;
  ScalePosition(lParam, &x, &y);
  Fire_MouseUp(SHORT(button), SHORT(GetKeyModifiers()), x, y);
  if (!(m_dblClickButtons & button) && m_hWnd) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    POINT at{SHORT(LOWORD(DWORD(lParam))), SHORT(HIWORD(DWORD(lParam)))};
    if (::PtInRect(&client, at)) Fire_Click();
  }
  m_dblClickButtons &= WORD(~button);
}

void CzrmmPlayCtrl::ButtonDblClk(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const HWND window = m_hWnd;
  ::SetCapture(m_hWnd);
  m_buttonsHeld |= button;
  Fire_DblClick();
  if (m_hWnd != window) return;
  m_dblClickButtons |= button;
  DefWindowProc(msg, wParam, lParam);
}

LRESULT CzrmmPlayCtrl::OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  ::SetFocus(m_hWnd);
  ButtonDown(kLeft, msg, wParam, lParam);
  return 0;
}
// The other buttons' messages: one step each.
#define ZRMM_PLAY_CTRL_BUTTON(handler, step, button)                                   \
  LRESULT CzrmmPlayCtrl::handler(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { \
    step(button, msg, wParam, lParam);                                              \
    return 0;                                                                       \
  }
ZRMM_PLAY_CTRL_BUTTON(OnRButtonDown, ButtonDown, kRight)
ZRMM_PLAY_CTRL_BUTTON(OnMButtonDown, ButtonDown, kMiddle)
ZRMM_PLAY_CTRL_BUTTON(OnLButtonUp, ButtonUp, kLeft)
ZRMM_PLAY_CTRL_BUTTON(OnRButtonUp, ButtonUp, kRight)
ZRMM_PLAY_CTRL_BUTTON(OnMButtonUp, ButtonUp, kMiddle)
ZRMM_PLAY_CTRL_BUTTON(OnLButtonDblClk, ButtonDblClk, kLeft)
ZRMM_PLAY_CTRL_BUTTON(OnRButtonDblClk, ButtonDblClk, kRight)
ZRMM_PLAY_CTRL_BUTTON(OnMButtonDblClk, ButtonDblClk, kMiddle)
#undef ZRMM_PLAY_CTRL_BUTTON

LRESULT CzrmmPlayCtrl::OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const HWND window = m_hWnd;
  float x, y;
  ScalePosition(lParam, &x, &y);
  Fire_MouseMove(SHORT(m_buttonsHeld), SHORT(GetKeyModifiers()), x, y);
  if (m_hWnd != window) return 0;
  DefWindowProc(msg, wParam, lParam);
  return 0;
}

void CzrmmPlayCtrl::Key(bool down, UINT msg, WPARAM wParam, LPARAM lParam) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const HWND window = m_hWnd;
  SHORT code = SHORT(LOWORD(DWORD(wParam)));
  const SHORT shift = SHORT(GetKeyModifiers());
  if (down)
    Fire_KeyDown(&code, shift);
  else
    Fire_KeyUp(&code, shift);
  if (m_hWnd != window) return;
  // Only 0 cancels the key; another code does not change what default processing gets.
  if (code != 0) DefWindowProc(msg, wParam, lParam);
}

LRESULT CzrmmPlayCtrl::OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  Key(true, msg, wParam, lParam);
  return 0;
}
LRESULT CzrmmPlayCtrl::OnKeyUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  Key(false, msg, wParam, lParam);
  return 0;
}

// A double-byte character may arrive as two WM_CHAR messages, lead byte first: KeyPress sees it
// as one value, lead byte high, and its second message is taken from the queue.
LRESULT CzrmmPlayCtrl::OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const HWND window = m_hWnd;
  WORD c = LOWORD(DWORD(wParam));
  const bool first = IsDBCSLeadByteEx(m_charCodePage, BYTE(c));
  MSG next;
  if (first && ::PeekMessageW(&next, m_hWnd, WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD))
    c = WORD((c << 8) | WORD(next.wParam));
  const WORD received = c;
  SHORT key = SHORT(c);
  Fire_KeyPress(&key);
  if (m_hWnd != window) return 0;
  c = WORD(key);
  bool trailTaken = false;  // the second byte's message is taken only once
  if (c != 0) {
    WPARAM pass = wParam;
    if (c != received) {
      const bool lead = IsDBCSLeadByteEx(m_charCodePage, HIBYTE(c));
      if (first) trailTaken = ::PeekMessageW(&next, m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
      if (lead) {
        PostCharAhead(m_hWnd, LOBYTE(c));
        pass = HIBYTE(c);
      } else {
        pass = c;
      }
    }
    DefWindowProc(WM_CHAR, pass, lParam);
  }
  // Taking another message would drop the posted second byte or a later character.
  if (first && !trailTaken) ::PeekMessageW(&next, m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
  return 0;
}

LRESULT CzrmmPlayCtrl::OnCancelMode(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  DefWindowProc(msg, wParam, lParam);
  if (m_buttonsHeld || m_dblClickButtons) {
    ::ReleaseCapture();
    m_buttonsHeld = 0;
    m_dblClickButtons = 0;
  }
  return 0;
}
