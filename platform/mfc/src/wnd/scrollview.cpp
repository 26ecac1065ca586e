// The scrolling view: positions kept in the scroll bars, moved by the bars, keys and the wheel.
#include <afxwin.h>

#include <algorithm>

// Scrolls a view by repainting all of it: the position is read from and written to the bars
// themselves, so there is no second copy to keep in step. SetScrollSizes stores the extents and
// UpdateBars turns them, with the client size, into bar ranges. OnScroll makes a distance of a bar
// code, and OnScrollBy, which the wheel and ScrollToPosition use too, limits it, moves the bars
// and invalidates the view.
IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

// Null here sends the position and range calls to the window's own bars; the branches that use a
// CScrollBar run only for a non-null result.
CScrollBar* CScrollView::GetScrollBarCtrl(int) const { return nullptr; }

int CScrollView::GetScrollPos(int nBar) const {
  if (CScrollBar* bar = GetScrollBarCtrl(nBar)) return bar->GetScrollPos();
  return ::GetScrollPos(m_hWnd, nBar);
}

int CScrollView::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
  if (CScrollBar* bar = GetScrollBarCtrl(nBar)) return bar->SetScrollPos(nPos, bRedraw);
  return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

int CScrollView::GetScrollLimit(int nBar) const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  BOOL ok;
  if (CScrollBar* bar = GetScrollBarCtrl(nBar)) ok = bar->GetScrollInfo(&si);
  else ok = ::GetScrollInfo(m_hWnd, nBar, &si);
  if (!ok) return 0;
  const int page = static_cast<int>(si.nPage);
  // The largest position that still shows a full page: nMax 999, a page of 300 and nMin 0 give 999
  // - 299 - 0 = 700. Content smaller than the page gives 0.
  return std::max(0, si.nMax - std::max(page - 1, 0) - si.nMin);
}

CPoint CScrollView::GetScrollPosition() const { return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)); }

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = CSize(std::max<LONG>(sizeTotal.cx, 0), std::max<LONG>(sizeTotal.cy, 0));
  m_pageDev = sizePage;
  // A zero page means a tenth of the total, and a zero line a tenth of the page, so the page must
  // be settled first: a total of 1000 gives 100 and 10.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalLog.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalLog.cy / 10;
  m_lineDev = sizeLine;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  if (m_hWnd != nullptr) UpdateBars();
}

void CScrollView::UpdateBars() {
  // Setting a range can show or hide a bar, which resizes the client area and sends WM_SIZE back
  // here through OnSize; the flag makes that nested call return at once.
  if (m_bInsideUpdate || m_hWnd == nullptr) return;
  m_bInsideUpdate = TRUE;
  CRect client;
  GetClientRect(&client);
  const int extent[2] = {client.Width(), client.Height()};
  const int total[2] = {m_totalLog.cx, m_totalLog.cy};
  for (int nBar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_PAGE | SIF_RANGE;
    si.nMin = 0;
    si.nMax = std::max(total[nBar] - 1, 0);
    si.nPage = static_cast<UINT>(std::max(extent[nBar], 0));
    if (CScrollBar* bar = GetScrollBarCtrl(nBar)) bar->SetScrollInfo(&si, TRUE);
    else ::SetScrollInfo(m_hWnd, nBar, &si, TRUE);
    // A position beyond the new limit comes back to it.
    const int limit = std::max(total[nBar] - extent[nBar], 0);
    if (GetScrollPos(nBar) > limit) SetScrollPos(nBar, limit);
  }
  m_bInsideUpdate = FALSE;
  Invalidate();
}

void CScrollView::ScrollToPosition(POINT pt) {
  const CPoint now = GetScrollPosition();
  const int x = std::clamp<int>(pt.x, 0, GetScrollLimit(SB_HORZ));
  const int y = std::clamp<int>(pt.y, 0, GetScrollLimit(SB_VERT));
  OnScrollBy(CSize(x - now.x, y - now.y), TRUE);
}

BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  CSize by;
  const CPoint now = GetScrollPosition();
  // Turns a code into a signed distance from pos for one axis. 0xFF, which the message handlers
  // put in the other axis's byte, falls to the default and gives 0.
  auto step = [&](UINT code, int pos, int page, int line, int limit) -> int {
    switch (code) {
      case SB_TOP: return -pos;
      case SB_BOTTOM: return limit - pos;
      case SB_LINEUP: return -line;
      case SB_LINEDOWN: return line;
      case SB_PAGEUP: return -page;
      case SB_PAGEDOWN: return page;
      case SB_THUMBTRACK: return static_cast<int>(nPos) - pos;
      default: return 0;
    }
  };
  by.cx = step(LOBYTE(nScrollCode), now.x, m_pageDev.cx, m_lineDev.cx, GetScrollLimit(SB_HORZ));
  by.cy = step(HIBYTE(nScrollCode), now.y, m_pageDev.cy, m_lineDev.cy, GetScrollLimit(SB_VERT));
  return OnScrollBy(by, bDoScroll);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  const CPoint now = GetScrollPosition();
  const int x = std::clamp<int>(now.x + sizeScroll.cx, 0, GetScrollLimit(SB_HORZ));
  const int y = std::clamp<int>(now.y + sizeScroll.cy, 0, GetScrollLimit(SB_VERT));
  // FALSE means nothing would move, as at either end. With bDoScroll FALSE the result only tells
  // whether the view could move.
  if (x == now.x && y == now.y) return FALSE;
  if (bDoScroll) {
    if (x != now.x) SetScrollPos(SB_HORZ, x);
    if (y != now.y) SetScrollPos(SB_VERT, y);
    Invalidate();
  }
  return TRUE;
}

void CScrollView::OnSize(UINT, int, int) { UpdateBars(); }

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar != nullptr && pScrollBar != GetScrollBarCtrl(SB_HORZ)) return;  // another child's bar
  OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar != nullptr && pScrollBar != GetScrollBarCtrl(SB_VERT)) return;
  OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
  // A positive delta scrolls up: 120 gives -3 lines, -120 gives 3.
  const int lines = -zDelta * 3 / WHEEL_DELTA;
  return OnScrollBy(CSize(0, lines * m_lineDev.cy), TRUE);
}
