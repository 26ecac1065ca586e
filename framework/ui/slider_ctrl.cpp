/*
 * Paints trackbars entirely by its own code and floats a small text popup above the thumb. Mouse
 * moves and a 100 ms timer test whether the pointer is on the thumb or the slider holds the
 * capture; a move then asks the parent for the text, measures it and places the popup. The slider
 * owns the popup and its timer, and both end with EnableScrollTip(false) or with the window.
 * Painting runs from OnPaint through DrawControl, whose steps derived sliders can override, the
 * channel being the one they must supply.
 */
#include "ui/slider_ctrl.h"

#include <XTMemDC.h>
#include <commctrl.h>

#include "core/exception.h"
#include "ui/guarded_wnd.h"

// ---- CZRScrollTip ----

BEGIN_MESSAGE_MAP(CZRScrollTip, CWnd)
ON_WM_PAINT()
ON_WM_SETTINGCHANGE()
END_MESSAGE_MAP()

CZRScrollTip::CZRScrollTip() = default;

CZRScrollTip::~CZRScrollTip() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CZRScrollTip::Create(CWnd* parent) {
  static LPCTSTR s_class = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS, nullptr, nullptr, nullptr);
  if (!s_class || !*s_class) return FALSE;
  // The popup starts with no size and no place; Move supplies both later.
  if (!CreateEx(0, s_class, "", WS_POPUP, 0, 0, 0, 0, parent ? parent->GetSafeHwnd() : nullptr, nullptr))
    return FALSE;
  // Has to follow CreateEx, because it sends messages to this window and makes it the owner of a
  // helper tooltip.
  UpdateStyle();
  return TRUE;
}

void CZRScrollTip::UpdateStyle() {
  // This runs again after each settings change, and an MFC GDI object must let go of its old
  // handle before it can take a new one.
  m_pen.DeleteObject();
  m_pen.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  m_brush.DeleteObject();
  m_brush.CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  m_clrText = GetSysColor(COLOR_INFOTEXT);
  m_font.DeleteObject();
  // The font of a standard tooltip.
  HWND tooltip = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, GetSafeHwnd(), nullptr, nullptr,
                                  nullptr);
  LOGFONT lf{};
  HFONT font = tooltip ? reinterpret_cast<HFONT>(::SendMessage(tooltip, WM_GETFONT, 0, 0)) : nullptr;
  // A null font handle means the tooltip uses the system font, which leads to the fallback below.
  // The description is copied into lf, so the helper window can be destroyed afterwards.
  if (font && ::GetObject(font, sizeof lf, &lf) == sizeof lf) {
    m_font.CreateFontIndirect(&lf);
  } else {
    LOGFONT fallback{};
    // A negative height asks for the character height without internal leading, here 11 pixels.
    fallback.lfHeight = -11;
    fallback.lfWeight = FW_NORMAL;
    lstrcpyn(fallback.lfFaceName, "MS Sans Serif", LF_FACESIZE);
    m_font.CreateFontIndirect(&fallback);
  }
  if (tooltip) ::DestroyWindow(tooltip);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
  SetWindowText(m_strText);
  m_cxHScroll = GetSystemMetrics(SM_CXHSCROLL);
  m_cyVScroll = GetSystemMetrics(SM_CYVSCROLL);
}

void CZRScrollTip::OnSettingChange(UINT, LPCTSTR) {
  Default();
  UpdateStyle();
}

SIZE CZRScrollTip::CalcSize(LPCTSTR text) {
  CString s(text ? text : "");
  SIZE size{0, 0};
  HDC dc = ::GetDC(m_hWnd);
  // Without a DC the size stays 0 by 0.
  if (!dc) return size;
  HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
  ::GetTextExtentPoint32(dc, s, s.GetLength(), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return size;
}

void CZRScrollTip::Move(const RECT& rect, LPCTSTR text) {
  if (!EqualRect(&rect, &m_rect)) {
    m_rect = rect;
    m_bRectChanged = true;
  }
  if (!text) throw CZRHRFailedException(E_FAIL);
  if (m_strText != text) {
    m_strText = text;
    m_bTextChanged = true;
  }
  // Repeating the same rectangle and text does no window work, which keeps a resting tip from
  // flickering.
  if (m_bRectChanged || m_bTextChanged) Apply();
}

void CZRScrollTip::Apply() {
  bool changed = m_bRectChanged || m_bTextChanged;
  if (m_bRectChanged) {
    RECT old{}, uncovered{};
    GetWindowRect(&old);
    // The old rectangle must be read before the window moves. SubtractRect trims just when the new
    // one spans the old fully in one direction: from x 100-160 to x 110-170 at equal height leaves
    // the strip 100-110, while a diagonal move leaves the whole old rectangle.
    bool exposes = SubtractRect(&uncovered, &old, &m_rect) && !IsRectEmpty(&uncovered);
    ::SetWindowPos(m_hWnd, HWND_TOP, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                 SWP_NOACTIVATE);
    if (m_bRedrawUncovered && exposes) {
      // The windows under the part of the old place that the tip no longer covers.
      const POINT corners[] = {{uncovered.left, uncovered.top}, {uncovered.right - 1, uncovered.bottom - 1}};
      // The two corners can lie over different top-level windows; remembering the last one avoids
      // redrawing the same window twice.
      HWND done = nullptr;
      for (POINT corner : corners) {
        HWND under = ::WindowFromPoint(corner);
        if (!under || under == m_hWnd) continue;
        HWND top = ::GetAncestor(under, GA_ROOT);
        if (!top || top == done) continue;
        done = top;
        // A copy, since the mapping to client coordinates overwrites it and the second corner
        // needs the screen values again.
        RECT part = uncovered;
        ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&part), 2);
        ::RedrawWindow(top, &part, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
      }
    }
  }
  // The window text has to be set before the redraw, because OnPaint reads it back from the
  // window.
  if (m_bTextChanged) SetWindowText(m_strText);
  if (!IsWindowVisible()) ShowWindow(SW_SHOWNA);
  if (changed) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  m_bRectChanged = m_bTextChanged = false;
}

void CZRScrollTip::Show(bool show) {
  if (show) {
    ShowWindow(SW_SHOWNA);
  } else {
    // Forgetting the rectangle and text makes the next Move see a difference and apply its
    // placement again.
    SetRectEmpty(&m_rect);
    ShowWindow(SW_HIDE);
    m_strText.Empty();
    SetWindowText("");
  }
  m_bVisible = show;
}

void CZRScrollTip::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CPen* oldPen = dc.SelectObject(&m_pen);
  CBrush* oldBrush = dc.SelectObject(&m_brush);
  CFont* oldFont = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_clrText);
  dc.Rectangle(&client);
  CString text;
  GetWindowText(text);
  dc.DrawText(text, &client, DT_CENTER);
  // The members must not stay selected, because UpdateStyle could not delete them while a DC holds
  // them.
  dc.SelectObject(oldFont);
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
}

// ---- the sliders ----

BEGIN_MESSAGE_MAP(CZRTipSliderBase, CSliderCtrl)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CZRTipSliderBase::~CZRTipSliderBase() {
  // OnDestroy normally has deleted the tip and cleared the pointer already, and deleting null does
  // nothing.
  delete m_pTip;
  m_pTip = nullptr;
}

LRESULT CZRTipSliderBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CSliderCtrl, message, wParam, lParam)
}

bool CZRTipSliderBase::NotifyParent(int code) {
  CWnd* parent = GetParent();
  if (!parent) return true;
  NMHDR header{m_hWnd, UINT_PTR(GetDlgCtrlID()), UINT(code)};
  // SendMessage returns after the parent has handled the code, so a SetTipText made in the handler
  // is in effect for the caller.
  parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
  return true;
}

bool CZRTipSliderBase::EnableScrollTip(bool enable) {
  if (enable) {
    // A second enable keeps the existing tip and timer.
    if (!m_pTip) {
      auto* tip = new CZRScrollTip;
      if (!tip->Create(this)) {
        delete tip;
        return false;
      }
      m_pTip = tip;
      m_nTipTimer = SetTimer(ZRSLIDER_TIP_TIMER, 100, nullptr);
    }
    return true;
  }
  delete m_pTip;
  m_pTip = nullptr;
  if (m_nTipTimer) KillTimer(m_nTipTimer);
  m_nTipTimer = 0;
  return true;
}

bool CZRTipSliderBase::UpdateScrollTip(bool show) {
  if (!m_pTip) return false;
  if (!show) {
    m_pTip->Show(false);
    return true;
  }
  // The text must be asked for before it is measured, since its width decides where the tip goes.
  NotifyParent(ZRSLIDER_NOTIFY_TIPTEXT);
  SIZE size = m_pTip->CalcSize(m_strTipText);
  CRect thumb, client;
  GetThumbRect(&thumb);
  GetClientRect(&client);
  ClientToScreen(&thumb);
  ClientToScreen(&client);
  // With the thumb at screen x 200-212 and a text 40 wide, left is 200 + 6 - 20 = 186 and the tip
  // spans 186-226. Its bottom edge sits on the top of the slider.
  int left = thumb.left + (thumb.right - thumb.left) / 2 - size.cx / 2;
  RECT place{left, client.top - size.cy, left + size.cx, client.top};
  m_pTip->Move(place, m_strTipText);
  m_pTip->Show(true);
  return true;
}

bool CZRTipSliderBase::ShouldShowTip(CPoint pointer) {
  CRect thumb;
  GetThumbRect(&thumb);
  // During a drag the pointer may stray from the thumb, and the capture keeps the tip up.
  return thumb.PtInRect(pointer) || ::GetCapture() == m_hWnd;
}

void CZRTipSliderBase::OnMouseMove(UINT, CPoint point) {
  // The trackbar handles the move first, so the thumb rectangle read next is the one after
  // dragging.
  Default();
  UpdateScrollTip(ShouldShowTip(point));
}

void CZRTipSliderBase::OnTimer(UINT_PTR id) {
  // Other timer ids are passed on to the trackbar. The tip's own timer notices a pointer that has
  // left the slider, where no more mouse moves arrive.
  if (id != ZRSLIDER_TIP_TIMER || !m_pTip) {
    Default();
    return;
  }
  CPoint pointer;
  ::GetCursorPos(&pointer);
  ScreenToClient(&pointer);
  m_pTip->Show(ShouldShowTip(pointer));
}

void CZRTipSliderBase::OnDestroy() {
  // Timer and tip go while the slider's window handle is still valid.
  if (m_nTipTimer) KillTimer(m_nTipTimer);
  m_nTipTimer = 0;
  delete m_pTip;
  m_pTip = nullptr;
  Default();
}

void CZRTipSliderBase::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // The drawing gathers in memory and reaches the screen when dc is destroyed, which happens
  // before paint ends because dc is declared after it.
  CXTMemDC dc(&paint, client);
  DrawControl(&dc, client);
}

bool CZRTipSliderBase::DrawControl(CDC* dc, const RECT& rect) {
  CRect thumb;
  GetThumbRect(&thumb);
  // The order is the stacking: the thumb comes last and covers the channel and the focus frame.
  DrawBackground(dc, rect);
  DrawChannel(dc);
  DrawFocus(dc, rect);
  DrawThumb(dc, thumb);
  return true;
}

bool CZRTipSliderBase::DrawBackground(CDC* dc, const RECT& rect) {
  ::FillRect(dc->GetSafeHdc(), &rect, GetSysColorBrush(COLOR_BTNFACE));
  return true;
}

bool CZRTipSliderBase::DrawFocus(CDC* dc, const RECT& rect) {
  if (::GetFocus() == m_hWnd) ::DrawFocusRect(dc->GetSafeHdc(), &rect);
  return true;
}

bool CZRTipSliderBase::DrawThumb(CDC* dc, const RECT& thumb) {
  if (m_bDrawThumb) {
    RECT r = thumb;
    ::DrawEdge(dc->GetSafeHdc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  return true;
}

void CZRTipSliderBase::SysColorLine(CDC* dc, int color, int x1, int y1, int x2, int y2) {
  HDC hdc = dc->GetSafeHdc();
  // Restoring the saved state deselects the pen, without which DeleteObject would fail and leak
  // it.
  int saved = ::SaveDC(hdc);
  HPEN pen = ::CreatePen(PS_SOLID, 1, GetSysColor(color));
  ::SelectObject(hdc, pen);
  ::MoveToEx(hdc, x1, y1, nullptr);
  ::LineTo(hdc, x2, y2);
  ::RestoreDC(hdc, saved);
  ::DeleteObject(pen);
}

bool CZRSliderCtrl::DrawChannel(CDC* dc) {
  CRect channel, thumb;
  GetChannelRect(&channel);
  GetThumbRect(&thumb);
  CRect r(channel.left, thumb.top, channel.right, thumb.bottom);
  r.DeflateRect(1, 0);
  // The groove follows the thumb's middle, not the channel's own height. For a thumb from 4 to 24,
  // h is 10, top becomes 12 and bottom 16, four pixels around the centre at 14.
  int h = (thumb.bottom - thumb.top) / 2;
  r.top += h - 2;
  r.bottom += 2 - h;
  SysColorLine(dc, COLOR_BTNHIGHLIGHT, r.left, r.bottom, r.right, r.bottom);
  // LineTo leaves out its end point, so running to bottom + 1 paints the lower right corner. Light
  // below and right with shadow above and left makes the groove look sunken.
  SysColorLine(dc, COLOR_BTNHIGHLIGHT, r.right, r.top - 1, r.right, r.bottom + 1);
  SysColorLine(dc, COLOR_BTNSHADOW, r.left, r.bottom - 1, r.left, r.top);
  SysColorLine(dc, COLOR_BTNSHADOW, r.left, r.top, r.right, r.top);
  return true;
}

bool CZRVolumeSlider::DrawChannel(CDC* dc) {
  CRect channel, thumb;
  GetChannelRect(&channel);
  GetThumbRect(&thumb);
  CRect r(channel.left, thumb.top, channel.right, thumb.bottom);
  r.DeflateRect(0, 2);
  SysColorLine(dc, COLOR_BTNHIGHLIGHT, r.left, r.bottom, r.right, r.bottom);
  SysColorLine(dc, COLOR_BTNHIGHLIGHT, r.right, r.top - 1, r.right, r.bottom + 1);
  // The slope climbs from the lower left to the upper right and closes the wedge. A thumb from 4
  // to 24 gives a box from 6 to 22, so it runs from y 21 up to y 6.
  SysColorLine(dc, COLOR_BTNSHADOW, r.left, r.bottom - 1, r.right, r.top);
  return true;
}
