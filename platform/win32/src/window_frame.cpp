// Window frames: where the parts of the non-client area lie, DefWindowProc's WM_NCCALCSIZE and
// WM_NCHITTEST, and AdjustWindowRect.
#include <algorithm>

#include "win32/monitor.h"
#include "window_internal.h"

using namespace win32::detail;

namespace {

// Computes one frame layout per window and derives from it the default client area, the hit-test
// answer and the outer size for a wanted client area. The layout peels the window from the outside
// in: border, caption, edge, scroll bars, and what remains is the client area. Its rectangles are
// relative to the window's top left corner, so the message handlers translate to or from the
// window's position. They copy the styles under the windows lock and compute after releasing it.
// Rectangles are half-open here, so a part of zero width or height matches no point.
bool frameHas(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

win32::FrameLayout win32::FrameLayoutOf(DWORD style, DWORD exStyle, int width, int height) {
  FrameLayout f;
  bool thick = (style & WS_THICKFRAME) != 0;
  bool dialog = (exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME);
  bool thin = (style & WS_BORDER) != 0;
  f.sizing = thick;
  // The widest claim wins: a sizing frame hides a dialog frame, which hides a thin border.
  // WS_CAPTION includes WS_DLGFRAME, so a captioned window without a sizing frame gets the dialog
  // width.
  f.border = thick ? GetSystemMetrics(SM_CXFRAME) : dialog ? GetSystemMetrics(SM_CXDLGFRAME)
                                                           : thin ? GetSystemMetrics(SM_CXBORDER) : 0;
  int b = f.border;
  // The max keeps a tiny window from turning inside out: with b = 4 and width 5, right becomes 4
  // instead of 1, leaving an empty inner area.
  f.inner = RECT{b, b, std::max(b, width - b), std::max(b, height - b)};
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain nonzero test
  // would give bordered windows a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int cap = std::min<int>(GetSystemMetrics(SM_CYCAPTION), f.inner.bottom - f.inner.top);
    f.caption = RECT{f.inner.left, f.inner.top, f.inner.right, f.inner.top + cap};
    f.inner.top += cap;
    if (style & WS_SYSMENU) {
      // Buttons from the right: close, then maximize and minimize when either box is asked for.
      int h = std::max(0, cap - 4);
      int bw = std::min(h + 4, int(GetSystemMetrics(SM_CXSIZE)));
      int right = f.caption.right - 2;
      f.close = RECT{std::max(f.caption.left, right - bw), f.caption.top + 2, right, f.caption.top + 2 + h};
      right = f.close.left - 2;
      if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        f.maximize = RECT{std::max(f.caption.left, right - bw), f.close.top, right, f.close.bottom};
        f.minimize = RECT{std::max(f.caption.left, f.maximize.left - bw), f.close.top, f.maximize.left, f.close.bottom};
      }
      if (!(exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW))) {
        int icon = GetSystemMetrics(SM_CXSMICON);
        // With a 23 pixel caption and a 16 pixel icon this spans 3 to 19 below the caption's top,
        // centred up to rounding.
        f.sysmenu = RECT{f.caption.left + 2, f.caption.top + (cap - icon) / 2,
                         std::min<int>(f.caption.right, f.caption.left + 2 + icon), f.caption.top + (cap + icon) / 2};
      }
    }
  }
  if (exStyle & WS_EX_CLIENTEDGE) f.edge += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) f.edge += GetSystemMetrics(SM_CXBORDER);
  RECT c = f.inner;
  // The left and top edges are clamped first, then right and bottom against the results. An inner
  // width of 3 with an edge of 2 gives left 2 and right 2: empty, never inverted.
  c.left = std::min<LONG>(c.left + f.edge, c.right);
  c.top = std::min<LONG>(c.top + f.edge, c.bottom);
  c.right = std::max<LONG>(c.right - f.edge, c.left);
  c.bottom = std::max<LONG>(c.bottom - f.edge, c.top);
  bool v = (style & WS_VSCROLL) != 0, h = (style & WS_HSCROLL) != 0;
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  RECT content = c;
  // Both cuts come before the bar rectangles, so each bar stops where the other begins. For a 200
  // by 100 content at 0, 0 and 17 pixel bars, the client is 183 by 83, the vertical bar is 83 high
  // and the corner is 17 by 17.
  if (v) c.right = std::max<LONG>(c.left, c.right - cx);
  if (h) c.bottom = std::max<LONG>(c.top, c.bottom - cy);
  if (v) f.vscroll = RECT{c.right, content.top, content.right, c.bottom};
  if (h) f.hscroll = RECT{content.left, c.bottom, c.right, content.bottom};
  if (v && h) f.corner = RECT{c.right, c.bottom, content.right, content.bottom};
  f.client = c;
  return f;
}

LRESULT win32::detail::DefaultNcCalcSize(WindowObject& w, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  // Both forms of the message carry the window rectangle in and the client rectangle out through
  // the same memory.
  RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
  DWORD style, exStyle;
  bool messageOnly;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    style = w.style;
    exStyle = w.exStyle;
    messageOnly = w.messageOnly;
  }
  // The rectangle stays untouched, so the client area of a message-only window is its whole window
  // rectangle.
  if (messageOnly) return 0;
  FrameLayout f = FrameLayoutOf(style, exStyle, r->right - r->left, r->bottom - r->top);
  *r = RECT{r->left + f.client.left, r->top + f.client.top, r->left + f.client.right, r->top + f.client.bottom};
  return 0;
}

LRESULT win32::detail::DefaultNcHitTest(WindowObject& w, LPARAM lParam) {
  RECT wr;
  // This must stay outside the locked block below: GetWindowRect takes the windows lock itself,
  // and a std::mutex cannot be locked twice by one thread.
  if (!GetWindowRect(w.hwnd, &wr)) return HTNOWHERE;
  int x = GET_X_LPARAM(lParam) - wr.left, y = GET_Y_LPARAM(lParam) - wr.top;
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  if (x < 0 || y < 0 || x >= width || y >= height) return HTNOWHERE;
  RECT client;
  DWORD style, exStyle;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    client = w.client;
    style = w.style;
    exStyle = w.exStyle;
  }
  // The stored client area comes before the computed layout, so a window that answered
  // WM_NCCALCSIZE with a larger client area gets HTCLIENT even where the default frame would lie.
  if (frameHas(client, x, y)) return HTCLIENT;
  FrameLayout f = FrameLayoutOf(style, exStyle, width, height);
  if (frameHas(f.vscroll, x, y)) return HTVSCROLL;
  if (frameHas(f.hscroll, x, y)) return HTHSCROLL;
  if (frameHas(f.corner, x, y)) return f.sizing ? HTSIZE : HTNOWHERE;
  if (frameHas(f.close, x, y)) return HTCLOSE;
  if (frameHas(f.maximize, x, y)) return HTMAXBUTTON;
  if (frameHas(f.minimize, x, y)) return HTMINBUTTON;
  if (frameHas(f.sysmenu, x, y)) return HTSYSMENU;
  if (frameHas(f.caption, x, y)) return HTCAPTION;
  // What is left of the inner area at this point is the edge around the client area and its scroll
  // bars.
  if (frameHas(f.inner, x, y)) return HTBORDER;
  if (!f.sizing) return HTBORDER;
  // The sizing frame: its corners reach along the edges by a caption button's width.
  int reach = f.border + GetSystemMetrics(SM_CXSIZE);
  bool left = x < f.border, right = x >= width - f.border;
  bool top = y < f.border, bottom = y >= height - f.border;
  if (left || right) {
    if (y < reach) return left ? HTTOPLEFT : HTTOPRIGHT;
    if (y >= height - reach) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    return left ? HTLEFT : HTRIGHT;
  }
  if (top || bottom) {
    if (x < reach) return top ? HTTOPLEFT : HTBOTTOMLEFT;
    if (x >= width - reach) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
    return top ? HTTOP : HTBOTTOM;
  }
  return HTBORDER;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The frame's parts have fixed sizes: measure them on a window large enough to hold them.
  // Scroll bars are the caller's to add, as the system does.
  constexpr int kProbe = 1000;
  win32::FrameLayout f = win32::FrameLayoutOf(style & ~DWORD(WS_VSCROLL | WS_HSCROLL), exStyle, kProbe, kProbe);
  // Each side grows by its inset in the probe. If the probe's client area is 4, 27, 996, 996, then
  // 0, 0, 300, 200 becomes -4, -27, 304, 204.
  rect->left -= f.client.left;
  rect->top -= f.client.top;
  rect->right += kProbe - f.client.right;
  rect->bottom += kProbe - f.client.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }
