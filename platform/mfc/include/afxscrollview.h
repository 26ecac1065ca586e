// A view larger than its window: scroll sizes, positions and the scroll bars (the window's own, or
// a scroll-bar control that GetScrollBarCtrl names).
#pragma once

#include <afxctrls.h>
#include <afxframe.h>

#ifndef MM_TEXT
#define MM_TEXT 1
#endif

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 public:
  static const SIZE sizeDefault;

  // The whole size, and the page and line steps (default: a tenth of the total, a tenth of that).
  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                      const SIZE& sizeLine = sizeDefault);
  CPoint GetScrollPosition() const;
  CSize GetTotalSize() const { return m_totalLog; }
  // Clamped to 0..the limit of each direction.
  void ScrollToPosition(POINT pt);
  // The scroll-bar control that stands for the window's bar (SB_HORZ, SB_VERT), or null.
  CScrollBar* GetScrollBarCtrl(int nBar) const override;
  // nScrollCode: LOBYTE the horizontal SB_ code, HIBYTE the vertical one (0xFF: none).
  virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
  // Moves the positions by the amounts, clamped; FALSE when neither moved.
  virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);

  int GetScrollPos(int nBar) const;
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
  int GetScrollLimit(int nBar) const;

 protected:
  void UpdateBars();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

  int m_nMapMode = MM_TEXT;
  CSize m_totalLog;
  CSize m_pageDev;
  CSize m_lineDev;
  BOOL m_bInsideUpdate = FALSE;
  DECLARE_MESSAGE_MAP()
};
