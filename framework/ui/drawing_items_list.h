// The thumbnails task list: a scrolling window of 50-pixel rows, one per item of a collection,
// each painted by the item's own drawer. The list does layout, scrolling, selection, keys, mouse,
// reordering by dragging, hover tracking and the throttled thumbnail requests.
#pragma once

#include <afxwin.h>
#include <afxscrollview.h>
#include <afxtempl.h>

#include "core/items_collection.h"
#include "core/view.h"
#include "core/timer.h"

constexpr UINT IDC_ZR_ITEMS_SCROLLBAR = 50008;
// Row height at 96 dots per inch; the list scales it to the screen.
constexpr int ZR_ITEMS_ROW_HEIGHT = 50;
constexpr UINT ZR_ITEMS_THUMBNAIL_TIMER = 1;
constexpr UINT ZR_ITEMS_THUMBNAIL_PERIOD = 500;
constexpr UINT ZR_ITEMS_HOVER_PERIOD = 30;

class CZRDrawingItemsListCtrl : public CScrollView, public CZRSmartModelView<IZREnumeratedItemsCollection> {
  DECLARE_DYNAMIC(CZRDrawingItemsListCtrl)

 public:
  CZRDrawingItemsListCtrl();
  ~CZRDrawingItemsListCtrl() override;

  // A child window of the parent; the first update follows.
  BOOL CreateList(CWnd* parent, const RECT& rect, UINT id);

  int GetItemCount() const { return m_nCount; }
  int GetRowHeight() const { return m_nRowHeight; }
  int HitTest(int x, int y) const;
  CRect GetItemRect(int row) const;
  BOOL IsItemPartlyVisible(int row) const;
  BOOL IsItemFullyVisible(int row) const;
  void ScrollToItem(int row);
  void EnsureVisible(int row, BOOL partial);
  void BeginEditTitle(int row);
  void SetDropHilite(int row);
  int GetDropHilite() const { return m_nDropRow; }
  BOOL GetTipAtCursor(UINT& id, CString& text);
  void EnableItemCommands(BOOL enable) { m_bItemCommands = enable; }
  BOOL AreItemCommandsEnabled() const { return m_bItemCommands; }
  void SetItemCount(int count);
  void RefreshCount();
  // No rows: the whole client area; a sub-rectangle per row (item-local, may be empty).
  void InvalidateItems(const CArray<int, int>& rows, const CArray<CRect, const CRect&>* parts = nullptr);

  // The rows the list shows as selected, in the order they were added.
  const CArray<int, int>& GetSelectionSet() const { return m_selection; }
  int GetHoveredRow() const { return m_nHoverRow; }
  int GetPressedRow() const { return m_nPressedRow; }
  int GetRangeAnchor() const { return m_nAnchor; }
  BOOL IsDragging() const;
  int GetScrollBarWidth() const;
  CScrollBar& GetScrollBar() { return m_scrollBar; }
  CZRTimer* GetHoverTimer() const { return m_pHoverTimer; }

  void PushSelectionToModel();
  void PullSelectionFromModel();

  // The keyboard part: item commands and navigation; TRUE when the key was consumed.
  BOOL PreTranslateMessage(MSG* msg) override;
  CScrollBar* GetScrollBarCtrl(int bar) const override;
  void OnInitialUpdate() override;
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;

  // Set while a list is asking its rows for a thumbnail (shared by every list).
  static BOOL IsInThumbnailStep();

 protected:
  void OnDraw(CDC*) override {}
  void PostNcDestroy() override;
  CZRCustomListItem* DrawerOf(int row);
  CRect ClientRows() const;
  void ResetScrollSizes();
  void PlaceScrollBar();
  BOOL HandleNavigationKey(UINT key);
  void SelectRange(int from, int to);
  void AddToSet(int row);
  void RemoveFromSet(int row);
  BOOL InSet(int row) const;
  int LowestInSet() const;
  int HighestInSet() const;
  void InvalidateRow(int row);
  void ApplyClickSelection(int row, UINT flags);
  void LeaveHoveredRow(UINT flags);
  void RequestThumbnails();

  void OnModelChanged() override;
  void OnCollectionChanged(ISubject*, IMessage*);
  void OnSelectionChanged(ISubject*, IMessage*);
  void OnItemRedraw(ISubject*, IMessage*);
  void OnHoverTick(ISubject*, IMessage*);
  DECLARE_ZRNOTIFY_MAP()

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  DECLARE_MESSAGE_MAP()

  int m_nCount = 0;
  int m_nRowHeight;
  int m_nPressedRow = -1;
  int m_nDropRow = -1;
  int m_nHoverRow = -1;
  CZRTimer* m_pHoverTimer;
  CScrollBar m_scrollBar;
  HCURSOR m_hDragCursor;
  BOOL m_bDragging = FALSE;
  BOOL m_bItemCommands = TRUE;
  CArray<int, int> m_selection;
  BOOL m_bPushing = FALSE;
  int m_nAnchor = -1;
  BOOL m_bPlacingBar = FALSE;
};
