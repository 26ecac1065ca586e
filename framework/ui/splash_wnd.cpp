/*
 * Shows a PNG in a borderless window with a text line drawn over it. Create loads the picture
 * first, because its size sets the window's size and position. SetStatusText and Create both end
 * in UpdateWindow, which runs OnPaint before they return. Close leads through OnClose to
 * PostNcDestroy, so the object must come from new, and its pointer is dead afterwards.
 */
#include "ui/splash_wnd.h"

#include <gdiplus.h>

#include "ui/guarded_wnd.h"

using namespace Gdiplus;

BEGIN_MESSAGE_MAP(CZRGDIPSplashWnd, CWnd)
ON_WM_PAINT()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CZRGDIPSplashWnd::CZRGDIPSplashWnd() : m_pBitmap(new CZRGDIPBmp) {}

BOOL CZRGDIPSplashWnd::Create(UINT pngId, LPCTSTR statusText) {
  try {
    m_strStatus = statusText ? statusText : "";
    m_pBitmap->LoadPng(pngId);
    SIZE size = m_pBitmap->GetSize();
    // A 600 wide picture on a 1920 wide screen starts at x = 660.
    int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    LPCTSTR cls = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_NOCLOSE, nullptr,
                                      static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), nullptr);
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, "QevaSplashWnd", 0x90001000, x, y, size.cx, size.cy,
                  nullptr, nullptr))
      return FALSE;
    // Out of the topmost band it was created in.
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

LRESULT CZRGDIPSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CWnd, message, wParam, lParam)
}

void CZRGDIPSplashWnd::SetStatusText(LPCTSTR text) {
  m_strStatus = text ? text : "";
  if (!GetSafeHwnd()) return;
  Invalidate(TRUE);
  UpdateWindow();
}

void CZRGDIPSplashWnd::Close() {
  if (GetSafeHwnd()) SendMessage(WM_CLOSE);
}

// The default handling of WM_CLOSE destroys the window, and PostNcDestroy follows as its last
// step.
void CZRGDIPSplashWnd::OnClose() { Default(); }

void CZRGDIPSplashWnd::PostNcDestroy() { delete this; }

void CZRGDIPSplashWnd::OnPaint() {
  CPaintDC dc(this);
  m_pBitmap->DrawScaled(dc.GetSafeHdc(), nullptr, nullptr);
  if (m_strStatus.IsEmpty()) return;
  CRect client;
  GetClientRect(&client);
  // For a 400 x 300 client area the text box starts at (20, 280) and is 380 wide and 20 high,
  // ending at the bottom edge.
  RectF layout(REAL(client.left + 20), REAL(client.bottom - 20), REAL(client.right - (client.left + 20)), 20.0f);
  Graphics g(dc.GetSafeHdc());
  g.SetSmoothingMode(SmoothingModeNone);
  g.SetInterpolationMode(InterpolationModeDefault);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  Font font(FontFamily::GenericMonospace(), 8, FontStyleRegular, UnitPoint);
  StringFormat format(StringFormatFlagsNoWrap);
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  SolidBrush white(Color(0xFFFFFFFF));
  CStringW text(m_strStatus);
  g.DrawString(text.GetString(), text.GetLength(), &font, layout, &format, &white);
}
