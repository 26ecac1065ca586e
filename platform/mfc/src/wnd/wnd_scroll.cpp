// A window's scroll bars, or the scroll-bar controls that stand in for them.
#include <afxctrls.h>

#include <algorithm>

// Each member here that reads or sets a bar asks GetScrollBarCtrl first and works on the control
// it returns, or on the window's own bar when it returns null, as this base version does.
// GetScrollLimit gets there through GetScrollInfo.
CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

void CWnd::EnableScrollBarCtrl(int nBar, BOOL bEnable) {
  // A control is enabled or disabled and stays in view, while the window's own bar is shown or
  // hidden. SB_BOTH is split because each direction may have its own control.
  const auto apply = [&](int bar) {
    if (CScrollBar* ctrl = GetScrollBarCtrl(bar)) ctrl->EnableWindow(bEnable);
    else ::ShowScrollBar(m_hWnd, bar, bEnable);
  };
  if (nBar == SB_BOTH) {
    apply(SB_HORZ);
    apply(SB_VERT);
  } else {
    apply(nBar);
  }
}

int CWnd::GetScrollPos(int nBar) const {
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) return ctrl->GetScrollPos();
  return ::GetScrollPos(m_hWnd, nBar);
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) return ctrl->SetScrollPos(nPos, bRedraw);
  return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE;
  BOOL ok = FALSE;
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) ok = ctrl->GetScrollInfo(&si);
  else ok = ::GetScrollInfo(m_hWnd, nBar, &si);
  // A failed query reports an empty range of 0 to 0.
  if (!ok) si.nMin = si.nMax = 0;
  if (lpMinPos != nullptr) *lpMinPos = si.nMin;
  if (lpMaxPos != nullptr) *lpMaxPos = si.nMax;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) ctrl->SetScrollRange(nMinPos, nMaxPos, bRedraw);
  else ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
  if (lpScrollInfo == nullptr) return FALSE;
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  lpScrollInfo->fMask = nMask;
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) return ctrl->GetScrollInfo(lpScrollInfo);
  return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
  if (lpScrollInfo == nullptr) return FALSE;
  // Only the size is filled in; fMask stays the caller's and decides which fields are set.
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  if (CScrollBar* ctrl = GetScrollBarCtrl(nBar)) return ctrl->SetScrollInfo(lpScrollInfo, bRedraw);
  ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
  // The Windows call returns the scroll position, where 0 is a normal value, so it is not passed
  // on as success.
  return TRUE;
}

int CWnd::GetScrollLimit(int nBar) {
  SCROLLINFO si{};
  if (!GetScrollInfo(nBar, &si, SIF_RANGE | SIF_PAGE)) return 0;
  // The last position still shows a full page: range 0 to 99 with page 10 gives 99 - 9 = 90. Page
  // 0 takes nothing off, and a page larger than the range gives nMin.
  return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}
