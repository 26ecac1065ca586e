// The thumbnails task list.
#include "ui/drawing_items_list.h"

#include <algorithm>

#include "core/exception.h"
#include "ui/guarded_wnd.h"
#include "ui/task_lists.h"

namespace {

// Set while one list asks its rows for a thumbnail.
BOOL g_bThumbnailStep = FALSE;

}  // namespace

IMPLEMENT_DYNAMIC(CZRDrawingItemsListCtrl, CScrollView)

BEGIN_MESSAGE_MAP(CZRDrawingItemsListCtrl, CScrollView)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_KILLFOCUS()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_SETCURSOR()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CZRDrawingItemsListCtrl)
  ZRNOTIFY_HANDLER(ZRMSG_COLLECTION_CHANGED, OnCollectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_SELECTION_CHANGED, OnSelectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEM_SELECTION_CHANGED, OnSelectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_CUSTOM_ITEM_CHANGED, OnItemRedraw)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnHoverTick)
  ZRNOTIFY_IGNORE(ZRMSG_ITEM_CHANGED)
END_ZRNOTIFY_MAP()

BOOL CZRDrawingItemsListCtrl::IsInThumbnailStep() { return g_bThumbnailStep; }

// The row height is scaled from 96 dpi, so at 144 dpi rows are one and a half times as high. The
// list holds its own reference to the hover timer and is attached to it as an observer; the
// destructor undoes both.
CZRDrawingItemsListCtrl::CZRDrawingItemsListCtrl()
    : m_nRowHeight(MulDiv(ZR_ITEMS_ROW_HEIGHT, static_cast<int>(GetDpiForSystem()), 96)),
      m_pHoverTimer(new CZRTimer),
      m_hDragCursor(ZRGetDragItemsCursor()) {
  m_pHoverTimer->AddRef();
  m_pHoverTimer->SetPeriod(ZR_ITEMS_HOVER_PERIOD);
  m_pHoverTimer->Attach(this);
}

CZRDrawingItemsListCtrl::~CZRDrawingItemsListCtrl() {
  // Detached before the reference is dropped, so that a timer which outlives this list does not
  // keep it as an observer.
  m_pHoverTimer->Detach(this);
  m_pHoverTimer->Release();
  if (HasModel()) SetModel(nullptr);
}

BOOL CZRDrawingItemsListCtrl::CreateList(CWnd* parent, const RECT& rect, UINT id) {
  // Without CS_DBLCLKS Windows would send no WM_LBUTTONDBLCLK, and OnLButtonDblClk would not run.
  if (!CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW)), nullptr,
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, rect, parent, id))
    return FALSE;
  // Called by hand because a view created outside a document frame does not get its initial
  // update; this is what creates the scroll bar and the thumbnail timer.
  OnInitialUpdate();
  return TRUE;
}

void CZRDrawingItemsListCtrl::PostNcDestroy() {
  // The owner keeps the object (a member or its own allocation).
}

// ---- geometry ----

int CZRDrawingItemsListCtrl::GetScrollBarWidth() const {
  // IsWindowVisible is also false while a parent is hidden, so the width counts as 0 until the
  // list itself is on screen.
  if (m_scrollBar.m_hWnd == nullptr || !m_scrollBar.IsWindowVisible()) return 0;
  return ::GetSystemMetrics(SM_CXHSCROLL);
}

CRect CZRDrawingItemsListCtrl::ClientRows() const {
  CRect client;
  GetClientRect(&client);
  client.right -= GetScrollBarWidth();
  return client;
}

// Client coordinates after scrolling: with rows 100 high and a scroll position of 250, row 3 spans
// 50 to 150. The row is not checked, so callers test the range where it matters.
CRect CZRDrawingItemsListCtrl::GetItemRect(int row) const {
  const CRect client = ClientRows();
  const int top = m_nRowHeight * row - GetScrollPos(SB_VERT);
  return CRect(client.left, top, client.right, top + m_nRowHeight);
}

BOOL CZRDrawingItemsListCtrl::IsItemPartlyVisible(int row) const {
  if (row < 0 || row >= m_nCount) return FALSE;
  CRect client;
  GetClientRect(&client);
  const CRect r = GetItemRect(row);
  // Strict comparisons: a row that only touches the client's edge does not count as visible.
  return r.bottom > client.top && r.top < client.bottom;
}

BOOL CZRDrawingItemsListCtrl::IsItemFullyVisible(int row) const {
  if (row < 0 || row >= m_nCount) return FALSE;
  CRect client;
  GetClientRect(&client);
  const CRect r = GetItemRect(row);
  // A row higher than the client area can never pass this test, so EnsureVisible with partial
  // unset scrolls to it each time.
  return r.top >= client.top && r.bottom <= client.bottom;
}

// Takes client coordinates and gives -1 for the scroll bar, for the space below the last row and
// for rows out of view. With rows 100 high, y = 120 at scroll position 250 is 370 in the content,
// which is row 3.
int CZRDrawingItemsListCtrl::HitTest(int x, int y) const {
  CRect client;
  GetClientRect(&client);
  if (x < client.left || x > client.right - GetScrollBarWidth()) return -1;
  const int at = y + GetScrollPos(SB_VERT);
  if (at < 0) return -1;
  const int row = at / m_nRowHeight;
  return row < m_nCount && IsItemPartlyVisible(row) ? row : -1;
}

// Scrolls by the least amount: a row above the view is aligned to the top, one below it to the
// bottom. With a client height of 300 at position 0, row 4 of height 100 ends at 500, so the
// position becomes 200. The update at the end paints the result at once.
void CZRDrawingItemsListCtrl::ScrollToItem(int row) {
  if (row < 0 || row >= m_nCount) return;
  CRect client;
  GetClientRect(&client);
  const CRect r = GetItemRect(row);
  const int pos = GetScrollPos(SB_VERT);
  if (r.top < client.top) ScrollToPosition(CPoint(0, pos + r.top - client.top));
  else if (r.bottom > client.bottom) ScrollToPosition(CPoint(0, pos + r.bottom - client.bottom));
  UpdateWindow();
}

void CZRDrawingItemsListCtrl::EnsureVisible(int row, BOOL partial) {
  // A row out of range counts as not visible here, but ScrollToItem ignores it, so callers may
  // pass -1.
  if (partial ? !IsItemPartlyVisible(row) : !IsItemFullyVisible(row)) ScrollToItem(row);
}

// MFC asks this function which control stands for a window's scroll bar, so GetScrollPos,
// SetScrollPos and the ranges of CScrollView act on the child bar instead of a built-in one.
// Before the child exists the window's own bar is meant.
CScrollBar* CZRDrawingItemsListCtrl::GetScrollBarCtrl(int bar) const {
  if (bar == SB_VERT && m_scrollBar.m_hWnd != nullptr) return const_cast<CScrollBar*>(&m_scrollBar);
  return nullptr;
}

void CZRDrawingItemsListCtrl::ResetScrollSizes() {
  // The content has no width, so there is no horizontal scrolling. A page is a tenth of the height
  // and a line a hundredth: 20 rows of 120 make 2400, with pages of 240 and lines of 24.
  const int total = m_nCount * m_nRowHeight;
  const int page = total / 10;
  SetScrollSizes(MM_TEXT, CSize(0, total), CSize(0, page), CSize(0, page / 10));
  PlaceScrollBar();
}

void CZRDrawingItemsListCtrl::PlaceScrollBar() {
  // The flag stops a nested call, since moving or showing the bar can send messages that lead back
  // here.
  if (m_bPlacingBar || m_scrollBar.m_hWnd == nullptr) return;
  m_bPlacingBar = TRUE;
  CRect client;
  GetClientRect(&client);
  const bool needed = m_nCount * m_nRowHeight > client.Height();
  const int width = ::GetSystemMetrics(SM_CXHSCROLL);
  m_scrollBar.MoveWindow(client.right - width, client.top, width, client.Height());
  m_scrollBar.ShowWindow(needed ? SW_SHOW : SW_HIDE);
  // Without the bar the user could not scroll back, so a list that now fits returns to the top.
  if (!needed && GetScrollPos(SB_VERT) != 0) SetScrollPos(SB_VERT, 0);
  m_bPlacingBar = FALSE;
}

// Replaces the base version so that only the rows move and the child scroll bar stays in place.
// The target is clamped first: from 50 by 100 with a limit of 120 it is 120, and the rows move up
// by 70. With bDoScroll false it only reports whether a scroll would change the position.
BOOL CZRDrawingItemsListCtrl::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  const int now = GetScrollPos(SB_VERT);
  const int y = std::clamp(now + static_cast<int>(sizeScroll.cy), 0, GetScrollLimit(SB_VERT));
  if (y == now) return FALSE;
  if (bDoScroll) {
    const CRect rows = ClientRows();
    ::ScrollWindow(m_hWnd, 0, now - y, &rows, &rows);
    SetScrollPos(SB_VERT, y);
  }
  return TRUE;
}

void CZRDrawingItemsListCtrl::SetItemCount(int count) {
  // A negative count is ignored. Without a window the count is only stored; OnInitialUpdate later
  // sizes the scrolling from it.
  if (count < 0) return;
  m_nCount = count;
  if (m_hWnd == nullptr) return;
  ResetScrollSizes();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CZRDrawingItemsListCtrl::RefreshCount() {
  if (HasModel()) {
    // An unchanged count ends here, without a repaint or a message about the frame. A caller whose
    // items may have changed at the same count has to redraw by itself, as OnCollectionChanged
    // does.
    if (m_nCount == m_model->GetCount()) return;
    SetItemCount(m_model->GetCount());
  } else {
    SetItemCount(0);
  }
  if (m_hWnd != nullptr) PostMessage(WM_COMMAND, ID_ZR_REDRAW_FRAME);
}

void CZRDrawingItemsListCtrl::InvalidateItems(const CArray<int, int>& rows, const CArray<CRect, const CRect&>* parts) {
  if (m_hWnd == nullptr) return;
  // An empty row list means the whole window, not nothing.
  if (rows.GetSize() == 0) {
    Invalidate(FALSE);
    return;
  }
  for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
    const int row = rows[i];
    if (!IsItemPartlyVisible(row)) continue;
    CRect r = GetItemRect(row);
    // Parts are matched to rows by index and measured from the row's top left corner; a missing or
    // empty part means the whole row. For a row at top 50 and left 0, the part (10, 5, 30, 25)
    // becomes (10, 55, 30, 75).
    if (parts != nullptr && i < parts->GetSize() && !(*parts)[i].IsRectEmpty()) {
      CRect part = (*parts)[i];
      part.OffsetRect(r.TopLeft());
      r = part;
    }
    InvalidateRect(&r, FALSE);
  }
}

void CZRDrawingItemsListCtrl::InvalidateRow(int row) {
  if (IsItemPartlyVisible(row)) {
    const CRect r = GetItemRect(row);
    InvalidateRect(&r, FALSE);
  }
}

CZRCustomListItem* CZRDrawingItemsListCtrl::DrawerOf(int row) {
  // Both counts are checked because m_nCount follows the model only when RefreshCount runs; in
  // between, a row the list still knows may be gone from the model.
  if (!HasModel() || row < 0 || row >= m_nCount || row >= m_model->GetCount()) return nullptr;
  SmartPtr<IZRCustomListItem> custom = m_model->GetAt(row)->GetCustomListItem();
  // The item holds its drawer, so the plain pointer stays good while the item is in the list.
  return dynamic_cast<CZRCustomListItem*>(custom.Get());
}

// ---- drop mark, tips ----

void CZRDrawingItemsListCtrl::SetDropHilite(int row) {
  if (row < 0) row = -1;
  if (row == m_nDropRow) return;
  // The old and the new row are both invalidated, the first to lose the mark and the second to get
  // it. Nothing is painted inside the loop, so the later paint already sees the new m_nDropRow.
  for (int r : {m_nDropRow, row}) {
    if (!IsItemPartlyVisible(r)) continue;
    const CRect outer = GetItemRect(r);
    CRect inner = outer;
    inner.DeflateRect(2, 2);
    // Only a ring two pixels wide is repainted, the same width as the two frames in OnPaint, which
    // spares the row's content a redraw at each step of a drag.
    HRGN ring = ::CreateRectRgnIndirect(&outer);
    HRGN hole = ::CreateRectRgnIndirect(&inner);
    ::CombineRgn(ring, ring, hole, RGN_DIFF);
    ::RedrawWindow(m_hWnd, nullptr, ring, RDW_INVALIDATE);
    ::DeleteObject(hole);
    ::DeleteObject(ring);
  }
  m_nDropRow = row;
}

BOOL CZRDrawingItemsListCtrl::GetTipAtCursor(UINT& id, CString& text) {
  id = 0;
  text.Empty();
  CPoint pt;
  ::GetCursorPos(&pt);
  // WindowFromPoint also refuses a tip when another window, or a child of this one, lies under the
  // cursor.
  if (::WindowFromPoint(pt) != m_hWnd || !HasModel() || !m_bItemCommands || IsDragging()) return FALSE;
  ScreenToClient(&pt);
  const int row = HitTest(pt.x, pt.y);
  CZRCustomListItem* drawer = DrawerOf(row);
  if (drawer == nullptr) return FALSE;
  const CRect r = GetItemRect(row);
  // The drawer gets the point relative to its row. Its outputs are cleared again on refusal, so
  // callers never see a half-filled tip.
  if (!drawer->GetToolTip(CPoint(pt.x - r.left, pt.y - r.top), r, id, text)) {
    id = 0;
    text.Empty();
    return FALSE;
  }
  return TRUE;
}

void CZRDrawingItemsListCtrl::BeginEditTitle(int row) {
  if (row < 0 || row >= m_nCount) return;
  // Scrolls first, because the rectangle passed to the drawer depends on the scroll position.
  EnsureVisible(row, FALSE);
  if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->BeginEditTitle(GetItemRect(row), this);
}

// The flag alone is not enough: another window may have taken the mouse capture, and the drag is
// then over.
BOOL CZRDrawingItemsListCtrl::IsDragging() const { return m_bDragging && ::GetCapture() == m_hWnd; }

// ---- model ----

void CZRDrawingItemsListCtrl::OnModelChanged() { RefreshCount(); }

void CZRDrawingItemsListCtrl::OnCollectionChanged(ISubject*, IMessage*) {
  // The count comes first, since the selection and visibility steps below check rows against
  // m_nCount.
  RefreshCount();
  PullSelectionFromModel();
  // Needed even when the count is the same, because items may have been replaced or reordered.
  if (m_hWnd != nullptr) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  if (HasModel()) {
    const int first = m_model->GetFirstSelected();
    if (first >= 0) EnsureVisible(first, FALSE);
  }
  // Rows may now lie elsewhere, so the drawers get the same call as on a vertical scroll, with
  // zero arguments.
  for (int row = 0; row < m_nCount; ++row)
    if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->OnVScroll(0, 0, nullptr);
}

void CZRDrawingItemsListCtrl::OnSelectionChanged(ISubject*, IMessage*) {
  // Skips the notifications that PushSelectionToModel itself causes; the set already holds that
  // state.
  if (m_bPushing) return;
  PullSelectionFromModel();
  if (m_selection.GetSize() == 0) {
    const int first = HasModel() ? m_model->GetFirstSelected() : -1;
    if (first >= 0) EnsureVisible(first, FALSE);
  } else {
    // The set is in order of addition, so its last entry is the row selected most recently, not
    // the lowest one on screen.
    EnsureVisible(m_selection[m_selection.GetSize() - 1], FALSE);
  }
}

void CZRDrawingItemsListCtrl::OnItemRedraw(ISubject*, IMessage* message) {
  auto* general = dynamic_cast<CZRGeneralMessage*>(message);
  if (general == nullptr) return;
  // The message carries the row in Param2; DrawerOf rejects it when it is out of range.
  const int row = static_cast<int>(general->Param2);
  CZRCustomListItem* drawer = DrawerOf(row);
  if (drawer == nullptr || m_hWnd == nullptr) return;
  RECT dirty{};
  BOOL has = FALSE;
  drawer->GetDirtyRect(dirty, has);
  if (!IsItemPartlyVisible(row)) return;
  CArray<int, int> rows;
  rows.Add(row);
  CArray<CRect, const CRect&> parts;
  // An empty rectangle stands for the whole row in InvalidateItems, which covers drawers that
  // report no dirty part.
  parts.Add(has ? CRect(dirty) : CRect());
  InvalidateItems(rows, &parts);
}

void CZRDrawingItemsListCtrl::OnHoverTick(ISubject*, IMessage*) {
  // Windows sends no WM_MOUSEMOVE once the cursor has left the window, so this tick polls the
  // position and tells the hovered row that the mouse is gone.
  if (m_nHoverRow < 0 || m_hWnd == nullptr) return;
  CPoint pt;
  ::GetCursorPos(&pt);
  CRect window;
  GetWindowRect(&window);
  window.right -= GetScrollBarWidth();
  if (!window.PtInRect(pt)) {
    LeaveHoveredRow(0);
    m_nHoverRow = -1;
    return;
  }
  ScreenToClient(&pt);
  if (HitTest(pt.x, pt.y) != m_nHoverRow) LeaveHoveredRow(0);
}

void CZRDrawingItemsListCtrl::LeaveHoveredRow(UINT flags) {
  if (CZRCustomListItem* drawer = DrawerOf(m_nHoverRow)) drawer->OnMouseLeave(GetItemRect(m_nHoverRow), flags);
}

// ---- selection ----

BOOL CZRDrawingItemsListCtrl::InSet(int row) const {
  for (INT_PTR i = 0; i < m_selection.GetSize(); ++i)
    if (m_selection[i] == row) return TRUE;
  return FALSE;
}

void CZRDrawingItemsListCtrl::AddToSet(int row) {
  // Keeps the set free of duplicates, which RemoveFromSet relies on when it stops at the first
  // match.
  if (!InSet(row)) m_selection.Add(row);
}

void CZRDrawingItemsListCtrl::RemoveFromSet(int row) {
  for (INT_PTR i = 0; i < m_selection.GetSize(); ++i)
    if (m_selection[i] == row) {
      m_selection.RemoveAt(i);
      return;
    }
}

int CZRDrawingItemsListCtrl::LowestInSet() const {
  // -1 stands for an empty set, here and in HighestInSet; the callers test for it.
  int m = -1;
  for (INT_PTR i = 0; i < m_selection.GetSize(); ++i)
    if (m < 0 || m_selection[i] < m) m = m_selection[i];
  return m;
}

int CZRDrawingItemsListCtrl::HighestInSet() const {
  int m = -1;
  for (INT_PTR i = 0; i < m_selection.GetSize(); ++i) m = std::max(m, m_selection[i]);
  return m;
}

void CZRDrawingItemsListCtrl::SelectRange(int from, int to) {
  // The ends may come in either order: an anchor of 5 and a click on 2 add rows 2 to 5.
  for (int row = std::min(from, to); row <= std::max(from, to); ++row) AddToSet(row);
}

void CZRDrawingItemsListCtrl::PushSelectionToModel() {
  if (!HasModel()) return;
  // While this is set, OnSelectionChanged and PullSelectionFromModel do nothing, so the model's
  // answers cannot alter the set halfway through. It is cleared on an exception too, or the list
  // would ignore the model from then on.
  m_bPushing = TRUE;
  try {
    const int n = m_model->GetCount();
    CZRIntArray flags;
    flags.SetSize(n);
    CArray<int, int> changed;
    for (int i = 0; i < n; ++i) {
      flags[i] = InSet(i) ? 1 : 0;
      // Differences are collected before the model is changed, because afterwards there would be
      // none to find. Only these rows are repainted.
      if ((m_model->GetAt(i)->IsSelected() != 0) != (flags[i] != 0)) changed.Add(i);
    }
    m_model->SetSelectionStates(flags);
    for (INT_PTR i = 0; i < changed.GetSize(); ++i) InvalidateRow(changed[i]);
  } catch (...) {
    m_bPushing = FALSE;
    throw;
  }
  m_bPushing = FALSE;
}

void CZRDrawingItemsListCtrl::PullSelectionFromModel() {
  if (m_bPushing || !HasModel()) return;
  const int n = m_model->GetCount();
  // Runs backwards so that RemoveAt does not shift entries still to be checked.
  for (INT_PTR i = m_selection.GetSize() - 1; i >= 0; --i)
    if (m_selection[i] >= n) {
      InvalidateRow(m_selection[i]);
      m_selection.RemoveAt(i);
    }
  for (int i = 0; i < n; ++i) {
    // Only differences are applied, so rows that stay selected keep their place in the order of
    // addition.
    const bool selected = m_model->GetAt(i)->IsSelected() != 0;
    if (selected && !InSet(i)) {
      m_selection.Add(i);
      InvalidateRow(i);
    } else if (!selected && InSet(i)) {
      RemoveFromSet(i);
      InvalidateRow(i);
    }
  }
}

void CZRDrawingItemsListCtrl::ApplyClickSelection(int row, UINT flags) {
  // Control toggles the row and wins over Shift. Shift selects from the anchor, or from row 0
  // without one. A plain click on a selected row changes nothing yet, so that several rows can be
  // dragged together; OnLButtonUp reduces the set to that row afterwards.
  if (flags & MK_CONTROL) {
    if (InSet(row)) RemoveFromSet(row);
    else m_selection.Add(row);
  } else if (flags & MK_SHIFT) {
    m_selection.RemoveAll();
    SelectRange(m_nAnchor >= 0 ? m_nAnchor : 0, row);
  } else if (!InSet(row)) {
    m_selection.RemoveAll();
    m_selection.Add(row);
  }
  PushSelectionToModel();
}

// ---- keyboard ----

BOOL CZRDrawingItemsListCtrl::PreTranslateMessage(MSG* msg) {
  // With the focus in a child window, keys such as Delete go there and must not act on the list.
  if (::GetFocus() != m_hWnd) return CScrollView::PreTranslateMessage(msg);
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    const UINT key = static_cast<UINT>(msg->wParam);
    // Commands are posted, so they run after this message has been dealt with. The key then still
    // goes on to the base class, as HandleNavigationKey does not take it.
    if (key == VK_DELETE) PostMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
    else if (key == VK_F2) PostMessage(WM_COMMAND, ID_ZR_ITEMS_53102);
    else if (key == 'A' && ::GetAsyncKeyState(VK_CONTROL) < 0) PostMessage(WM_COMMAND, ID_ZR_ITEMS_SELECT_ALL);
    if (HandleNavigationKey(key)) return TRUE;
  } else if ((msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) && msg->wParam == VK_SHIFT) {
    // Releasing Shift ends the range; the next press takes a new anchor.
    m_nAnchor = -1;
    return TRUE;
  }
  return CScrollView::PreTranslateMessage(msg);
}

BOOL CZRDrawingItemsListCtrl::HandleNavigationKey(UINT key) {
  if (!HasModel()) return FALSE;
  const int last = m_nCount - 1;
  switch (key) {
    case VK_SHIFT:
      // Holding Shift repeats the key-down message, so the anchor is set only if there is none. It
      // starts at the lowest selected row.
      if (m_nAnchor < 0) m_nAnchor = LowestInSet();
      return TRUE;
    case VK_HOME:
      if (m_nCount == 0) return TRUE;
      m_selection.RemoveAll();
      // With Shift held the range runs from the anchor to the end of the list on that side;
      // otherwise a single row remains.
      if (m_nAnchor >= 0) SelectRange(0, m_nAnchor);
      else m_selection.Add(0);
      PushSelectionToModel();
      ScrollToItem(0);
      return TRUE;
    case VK_END:
      if (m_nCount == 0) return TRUE;
      m_selection.RemoveAll();
      if (m_nAnchor >= 0) SelectRange(m_nAnchor, last);
      else m_selection.Add(last);
      PushSelectionToModel();
      ScrollToItem(last);
      return TRUE;
    case VK_UP: {
      if (m_nCount == 0) return TRUE;
      const int m = LowestInSet();
      int show = -1;
      if (m < 0) {
        m_selection.Add(0);
        show = 0;
      } else if (m_nAnchor < 0) {
        show = std::max(m - 1, 0);
        m_selection.RemoveAll();
        m_selection.Add(show);
      } else {
        const int M = HighestInSet();
        // With an anchor, Up first shrinks a range that reaches below it, then grows it upwards.
        // For anchor 3 and rows 3 to 5 it removes 5 and shows 4; once only row 3 is left it adds
        // 2.
        if (M > m_nAnchor) {
          RemoveFromSet(M);
          show = M - 1;
        } else if (m > 0) {
          m_selection.Add(m - 1);
          show = m - 1;
        }
      }
      // Nothing changed at the top of the list, but the key still counts as handled.
      if (show < 0) return TRUE;
      PushSelectionToModel();
      EnsureVisible(show, FALSE);
      return TRUE;
    }
    case VK_DOWN: {
      if (m_nCount == 0) return TRUE;
      const int M = HighestInSet();
      int show = -1;
      if (M < 0) {
        // With nothing selected Down starts at the last row, while Up starts at the first.
        m_selection.Add(last);
        show = last;
      } else if (m_nAnchor < 0) {
        show = std::min(M + 1, last);
        m_selection.RemoveAll();
        m_selection.Add(show);
      } else {
        const int m = LowestInSet();
        // The mirror of Up: for anchor 3 and rows 1 to 3 it removes 1 and shows 2, and from row 3
        // alone it adds 4.
        if (m < m_nAnchor) {
          RemoveFromSet(m);
          show = m + 1;
        } else if (M < last) {
          m_selection.Add(M + 1);
          show = M + 1;
        }
      }
      if (show < 0) return TRUE;
      PushSelectionToModel();
      EnsureVisible(show, FALSE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- commands ----

BOOL CZRDrawingItemsListCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_ZR_ITEMS_53101:
      SetFocus();
      if (HasModel() && m_bItemCommands) m_model->RemoveSelected();
      return TRUE;
    case ID_ZR_ITEMS_53102:
      SetFocus();
      // With nothing selected the row is negative and BeginEditTitle ignores it.
      if (HasModel() && m_bItemCommands) BeginEditTitle(m_model->GetFirstSelected());
      return TRUE;
    default:
      if (ZRTaskListCommonCommand(this, m_model, LOWORD(wParam))) return TRUE;
      return CScrollView::OnCommand(wParam, lParam);
  }
}

// ---- window ----

int CZRDrawingItemsListCtrl::OnCreate(LPCREATESTRUCT cs) {
  return CScrollView::OnCreate(cs);
}

void CZRDrawingItemsListCtrl::OnInitialUpdate() {
  // The test lets the initial update run more than once without a second scroll bar or another
  // timer.
  if (m_scrollBar.m_hWnd == nullptr) {
    m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, IDC_ZR_ITEMS_SCROLLBAR);
    ResetScrollSizes();
    SetTimer(ZR_ITEMS_THUMBNAIL_TIMER, ZR_ITEMS_THUMBNAIL_PERIOD, nullptr);
  }
  CScrollView::OnInitialUpdate();
}

void CZRDrawingItemsListCtrl::OnSize(UINT type, int cx, int cy) {
  // The sizes are set before the base class works out its scroll ranges. The bar is placed again
  // afterwards, so this class has the last word on its position and visibility.
  ResetScrollSizes();
  CScrollView::OnSize(type, cx, cy);
  PlaceScrollBar();
}

void CZRDrawingItemsListCtrl::OnShowWindow(BOOL show, UINT status) {
  CScrollView::OnShowWindow(show, status);
  if (show) PostMessage(WM_COMMAND, ID_ZR_REDRAW_FRAME);
}

void CZRDrawingItemsListCtrl::OnPaint() {
  CPaintDC dc(this);
  const int saved = dc.SaveDC();
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  // The background is never erased, so the rows and the strip below them have to fill this whole
  // area, or old pixels would remain.
  CRect client = ClientRows();
  if (m_nCount == 0) {
    dc.FillSolidRect(&client, ZR_TASKLIST_BACKGROUND);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(ZR_TASKLIST_BACKGROUND);
    dc.DrawText(ZR_TASKLIST_EMPTY_TEXT, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    const CRect lastRow = GetItemRect(m_nCount - 1);
    if (lastRow.bottom < client.bottom) dc.FillSolidRect(CRect(client.left, lastRow.bottom, client.right, client.bottom),
                                                         ZR_TASKLIST_BACKGROUND);
    CRect clip;
    ::GetClipBox(dc.m_hDC, &clip);
    // Starts at the first row in view: position 250 with rows 100 high gives row 2. The loop ends
    // at the first row below the client area.
    const int first = std::max(0, GetScrollPos(SB_VERT) / m_nRowHeight);
    for (int row = first; row < m_nCount && IsItemPartlyVisible(row); ++row) {
      const CRect r = GetItemRect(row);
      CRect meet;
      // Rows outside the part being repainted are skipped, which keeps the small invalidations
      // made elsewhere cheap.
      if (!meet.IntersectRect(&r, &client) || !meet.IntersectRect(&meet, &clip)) continue;
      if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->Draw(dc.m_hDC, r);
      else dc.FillSolidRect(&r, ZR_TASKLIST_BACKGROUND);
    }
    // Drawn after the rows so that they do not cover the mark. Row -1 fails the visibility test
    // and draws nothing.
    if (IsItemPartlyVisible(m_nDropRow)) {
      CRect r = GetItemRect(m_nDropRow);
      HBRUSH red = ::CreateSolidBrush(RGB(128, 0, 0));
      ::FrameRect(dc.m_hDC, &r, red);
      r.DeflateRect(1, 1);
      ::FrameRect(dc.m_hDC, &r, red);
      ::DeleteObject(red);
    }
  }
  dc.RestoreDC(saved);
}

void CZRDrawingItemsListCtrl::RequestThumbnails() {
  // The flag is shared by all lists, so a timer message that arrives while a request is running,
  // in this list or another, starts no second one.
  if (g_bThumbnailStep || !HasModel() || m_nCount == 0) return;
  g_bThumbnailStep = TRUE;
  try {
    const int first = std::max(0, GetScrollPos(SB_VERT) / m_nRowHeight);
    for (int row = first; row < m_nCount && IsItemPartlyVisible(row); ++row) {
      CZRCustomListItem* drawer = DrawerOf(row);
      // Stops at the first drawer that reports a request, so one tick does little work and the
      // visible rows are served from the top down.
      if (drawer != nullptr && drawer->RequestThumbnail()) break;
    }
  } catch (...) {
    g_bThumbnailStep = FALSE;
    throw;
  }
  g_bThumbnailStep = FALSE;
}

void CZRDrawingItemsListCtrl::OnTimer(UINT_PTR id) {
  if (id == ZR_ITEMS_THUMBNAIL_TIMER) RequestThumbnails();
  else CScrollView::OnTimer(id);
}

void CZRDrawingItemsListCtrl::OnKillFocus(CWnd* newWnd) {
  // The release of Shift or of the mouse button may now go to another window, so no anchor,
  // pressed row or drag may wait for it.
  m_nAnchor = -1;
  m_nPressedRow = -1;
  m_nDropRow = -1;
  m_bDragging = FALSE;
  CScrollView::OnKillFocus(newWnd);
}

// ---- mouse ----

void CZRDrawingItemsListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  const int row = HitTest(point.x, point.y);
  if (HasModel() && row >= 0) {
    // Remembered for two uses: a move with the button down may start a drag from it, and a release
    // on the same row completes a click.
    m_nPressedRow = row;
    ApplyClickSelection(row, flags);
    if (m_bItemCommands) {
      if (CZRCustomListItem* drawer = DrawerOf(row)) {
        const CRect r = GetItemRect(row);
        drawer->OnLButtonDown(r, CPoint(point.x - r.left, point.y - r.top), flags);
      }
    }
  }
  SetFocus();
  // Hands the message to Windows directly, past the handler of CScrollView.
  Default();
}

void CZRDrawingItemsListCtrl::OnRButtonDown(UINT flags, CPoint point) {
  const int row = HitTest(point.x, point.y);
  // The same rules as for the left button, so a right click on one of several selected rows keeps
  // them all selected.
  if (HasModel() && row >= 0) ApplyClickSelection(row, flags);
  SetFocus();
  Default();
}

void CZRDrawingItemsListCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (IsDragging()) {
    ::SetCursor(m_hDragCursor);
    SetDropHilite(HitTest(point.x, point.y));
  } else if ((flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON && m_nPressedRow >= 0) {
    // The first move with only the left button down starts the drag, without a minimum distance.
    // The cursor and the drop mark follow from the next move on, when IsDragging is true.
    if (m_bItemCommands && HasModel() && m_model->GetSelectedCount() > 0) {
      SetCapture();
      m_bDragging = TRUE;
    }
  }
  if (HasModel() && m_bItemCommands) {
    const int row = HitTest(point.x, point.y);
    if (CZRCustomListItem* drawer = DrawerOf(row)) {
      const CRect r = GetItemRect(row);
      drawer->OnMouseMove(r, CPoint(point.x - r.left, point.y - r.top), flags);
    }
    if (row != m_nHoverRow) {
      // The old row is told before m_nHoverRow changes, because LeaveHoveredRow reads it. Leaving
      // for empty space stores -1.
      LeaveHoveredRow(flags);
      m_nHoverRow = row;
    }
  }
  Default();
}

void CZRDrawingItemsListCtrl::OnLButtonUp(UINT flags, CPoint point) {
  const int row = HitTest(point.x, point.y);
  if (m_bDragging) {
    // Read before the lines below: ReleaseCapture sends WM_CAPTURECHANGED, on which WindowProc
    // clears the flag.
    const bool dragging = IsDragging();
    SetDropHilite(-1);
    m_bDragging = FALSE;
    if (::GetCapture() == m_hWnd) ReleaseCapture();
    // Comes after the drag state is cleared, so the changes this causes in the model meet a list
    // that is no longer dragging. The row is -1 when the drop misses the rows.
    if (dragging && HasModel()) m_model->MoveSelectedTo(row);
  }
  if (HasModel() && row >= 0 && row == m_nPressedRow) {
    // Completes what the button-down left open: a plain click on one of several selected rows now
    // selects it alone.
    if ((flags & (MK_SHIFT | MK_CONTROL)) == 0) {
      m_selection.RemoveAll();
      m_selection.Add(row);
      PushSelectionToModel();
    }
    if (m_bItemCommands) {
      if (CZRCustomListItem* drawer = DrawerOf(row)) {
        const CRect r = GetItemRect(row);
        drawer->OnLButtonUp(r, CPoint(point.x - r.left, point.y - r.top), flags);
      }
    }
  }
  m_nPressedRow = -1;
  Default();
}

void CZRDrawingItemsListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  const int row = HitTest(point.x, point.y);
  if (HasModel() && m_bItemCommands && row >= 0) {
    if (CZRCustomListItem* drawer = DrawerOf(row)) {
      const CRect r = GetItemRect(row);
      drawer->OnLButtonDblClk(r, CPoint(point.x - r.left, point.y - r.top), flags);
    }
  }
  Default();
}

BOOL CZRDrawingItemsListCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  // Only for this window's own client area; over the child scroll bar the base class chooses the
  // cursor.
  if (wnd == this && hitTest == HTCLIENT && HasModel() && m_bItemCommands) {
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    const int row = HitTest(pt.x, pt.y);
    if (CZRCustomListItem* drawer = DrawerOf(row)) {
      const CRect r = GetItemRect(row);
      // TRUE means the drawer has chosen the cursor; going on to the base class would replace it.
      if (drawer->OnSetCursor(r, CPoint(pt.x - r.left, pt.y - r.top))) return TRUE;
    }
  }
  return CScrollView::OnSetCursor(wnd, hitTest, message);
}

// ---- scrolling ----

void CZRDrawingItemsListCtrl::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  for (int row = 0; row < m_nCount; ++row)
    if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->OnHScroll(code, pos, bar != nullptr ? bar->m_hWnd : nullptr);
  CScrollView::OnHScroll(code, pos, bar);
}

void CZRDrawingItemsListCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  // Told before the base class scrolls, and for all rows, not only those in view.
  for (int row = 0; row < m_nCount; ++row)
    if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->OnVScroll(code, pos, bar != nullptr ? bar->m_hWnd : nullptr);
  CScrollView::OnVScroll(code, pos, bar);
}

BOOL CZRDrawingItemsListCtrl::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // The point of a wheel message is in screen coordinates and is passed on as it is, unlike the
  // row-relative points of the other mouse calls.
  for (int row = 0; row < m_nCount; ++row)
    if (CZRCustomListItem* drawer = DrawerOf(row)) drawer->OnMouseWheel(flags, delta, pt.x, pt.y);
  return CScrollView::OnMouseWheel(flags, delta, pt);
}

LRESULT CZRDrawingItemsListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Claims the background as erased, because OnPaint fills it; erasing first would make the list
  // flicker.
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_SETFOCUS) return 0;
  // Losing the capture in whatever way ends the drag; the message then still goes through the
  // normal handling.
  if (message == WM_CAPTURECHANGED) m_bDragging = FALSE;
  ZR_GUARDED_WINDOWPROC(CScrollView, message, wParam, lParam)
}
