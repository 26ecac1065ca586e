// The common list control and the extended list with its cell drawers and in-place editor.
#include "ui/list_ctrl.h"

#include "ui/theme_support.h"

#include <afxframe.h>

#include <algorithm>
#include <cstdio>

// ---- common list ----

IMPLEMENT_DYNAMIC(CZRListCtrl, CXTListCtrl)

BEGIN_MESSAGE_MAP(CZRListCtrl, CXTListCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace {

// An id of 0, or one that fails to load, gives an empty string, because the buffer starts empty.
// Texts longer than 511 characters are cut to fit the buffer.
CString LoadText(UINT id) {
  char text[512] = "";
  if (id != 0) ::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}

}  // namespace

CZRListCtrl::CZRListCtrl(LPCSTR text, COLORREF background, COLORREF textColor)
    : m_strEmpty(text != nullptr ? text : ""), m_clrEmptyText(textColor), m_clrEmptyBack(background) {}

CZRListCtrl::CZRListCtrl(UINT textId, COLORREF background, COLORREF textColor)
    : m_strEmpty(LoadText(textId)), m_clrEmptyText(textColor), m_clrEmptyBack(background) {}

void CZRListCtrl::SetEmptyListText(LPCSTR text, COLORREF background, COLORREF textColor) {
  m_strEmpty = text != nullptr ? text : "";
  m_clrEmptyBack = background;
  m_clrEmptyText = textColor;
  if (m_hWnd != nullptr && GetItemCount() == 0) {
    UpdateWindow();
    RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
  }
}

void CZRListCtrl::SetEmptyListText(UINT textId, COLORREF background, COLORREF textColor) {
  SetEmptyListText(LoadText(textId), background, textColor);
}

void CZRListCtrl::SetIconView() { ModifyStyle(LVS_TYPEMASK, LVS_ICON); }

void CZRListCtrl::SetReportView() { ModifyStyle(LVS_TYPEMASK, LVS_REPORT); }

// LVS_ICON is the value 0 within the type field, so the whole masked field has to be compared; a
// plain bit test could not find it.
BOOL CZRListCtrl::IsIconView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_ICON; }

BOOL CZRListCtrl::IsReportView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }

int CZRListCtrl::GetFirstSelectedItem() const { return GetNextItem(-1, LVNI_SELECTED); }

BOOL CZRListCtrl::IsItemSelected(int item) const { return (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0; }

// Compares first, so an item already in the wanted state is left alone. The loops in
// SetFocusedItem and SetDropHilite depend on this to touch just the rows that change.
void CZRListCtrl::SetStateOnly(int item, UINT state, UINT mask) {
  if (GetItemState(item, mask) != state) SetItemState(item, state, mask);
}

void CZRListCtrl::SelectItem(int item) { SetStateOnly(item, LVIS_SELECTED, LVIS_SELECTED); }

void CZRListCtrl::DeselectItem(int item) { SetStateOnly(item, 0, LVIS_SELECTED); }

// The indices come out in ascending order, so a caller that deletes items by them has to work from
// the end of the array.
void CZRListCtrl::GetSelectedItems(CArray<int, int>& items) const {
  items.RemoveAll();
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) items.Add(i);
}

int CZRListCtrl::GetFocusedItem() const {
  for (int i = GetItemCount() - 1; i >= 0; --i)
    if ((GetItemState(i, LVIS_FOCUSED) & LVIS_FOCUSED) != 0) return i;
  return -1;
}

void CZRListCtrl::SetFocusedItem(int item) {
  const int n = GetItemCount();
  // An index outside 0..n-1 matches no row, so it clears the focus bit everywhere just as -1 does.
  for (int i = 0; i < n; ++i) SetStateOnly(i, i == item ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

void CZRListCtrl::SetDropHilite(int item) {
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i) SetStateOnly(i, i == item ? LVIS_DROPHILITED : 0, LVIS_DROPHILITED);
}

int CZRListCtrl::ItemFromCursor(BOOL clamp) const {
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  if (clamp) {
    CRect client;
    GetClientRect(&client);
    // A client area from 0 to 100 limits x to 1..98. The inner max keeps the upper bound from
    // falling below the lower one in a tiny window, which std::clamp does not allow: with a width
    // of 2 both bounds become 1.
    pt.x = std::clamp<LONG>(pt.x, client.left + 1, std::max(client.left + 1, client.right - 2));
    pt.y = std::clamp<LONG>(pt.y, client.top + 1, std::max(client.top + 1, client.bottom - 2));
  }
  return HitTest(pt);
}

// The parent gets the address of hdr, so in a larger notice such as NMZRLISTSORT it must stay the
// first member for the parent to cast back. SendMessage returns only after the parent has handled
// the notice, which is why callers can pass a structure on their stack.
void CZRListCtrl::SendNotice(NMHDR& hdr, UINT code) {
  hdr.hwndFrom = m_hWnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  hdr.code = code;
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

bool CZRListCtrl::SortByColumn(int nCol, bool bAscending) {
  // A virtual list holds no item data to reorder, so the parent has to sort its own store. On this
  // path neither the sort state is set nor ZRLN_SORTED sent.
  if ((GetStyle() & LVS_OWNERDATA) != 0) {
    NMZRLISTSORT nm{};
    nm.column = nCol;
    nm.ascending = bAscending ? 1 : 0;
    SendNotice(nm.hdr, ZRLN_SORTREQUEST);
    return true;
  }
  {
    // The inner block ends the sort object and the wait cursor before the parent hears of the
    // sort.
    CWaitCursor wait;
    CXTSortClass sort(this, nCol);
    sort.Sort(bAscending, xtSortString);
  }
  // The sort state is set before the notice, so a ZRLN_SORTED handler already finds the new column
  // and direction.
  SetSortState(nCol, bAscending);
  NMHDR nm{};
  SendNotice(nm, ZRLN_SORTED);
  return true;
}

void CZRListCtrl::AutoFitColumn(int column) {
  CHeaderCtrl* header = GetHeaderCtrl();
  const int count = header != nullptr ? header->GetItemCount() : 0;
  SetRedraw(FALSE);
  // A negative column runs over 0..count-1, any other over that single column. Column 5 of 3 gives
  // the end min(6, 3) = 3 and no pass at all, and without a header the count is 0, so header is
  // not used when null.
  for (int c = column < 0 ? 0 : column; c < (column < 0 ? count : std::min(column + 1, count)); ++c) {
    SetColumnWidth(c, LVSCW_AUTOSIZE);
    // The control first sizes the column to its widest cell, then the result is read back and
    // padded.
    const int content = GetColumnWidth(c) + 5;
    char title[256] = "";
    HDITEM item{};
    item.mask = HDI_TEXT;
    item.pszText = title;
    item.cchTextMax = sizeof title;
    header->GetItem(c, &item);
    CClientDC dc(header);
    CFont* font = header->GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    // The title is measured in the header's own font, since a fresh DC starts with the system
    // font. The sorted column gets another 24 pixels for its arrow.
    int titleWidth = dc.GetTextExtent(title).cx + 22;
    if (old != nullptr) dc.SelectObject(old);
    CXTFlatHeaderCtrl* flat = GetFlatHeaderCtrl();
    if (flat != nullptr && flat->HasSortArrow() && c == m_nSortedCol) titleWidth += 24;
    // The upper limit is applied last and wins. Content 45, title 82 and minimum 30 give 82, but
    // with a maximum of 70 the column gets 70.
    const int width = std::min(std::max({content, titleWidth, m_nMinColWidth}), m_nMaxColWidth);
    SetColumnWidth(c, width);
  }
  SetRedraw(TRUE);
  Invalidate();
}

// SaveDC and RestoreDC bracket all changes of font, colour and mode, so nothing has to be put back
// one by one.
void CZRListCtrl::PaintEmptyList(CDC& dc) {
  const int saved = dc.SaveDC();
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_clrEmptyBack);
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.SetTextColor(m_clrEmptyText);
  dc.SetBkMode(TRANSPARENT);
  CRect text(client.left, client.top, client.right, client.top);
  dc.DrawText(m_strEmpty, &text, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  // The measured rectangle is moved to the middle of the client area. In a client of 200 by 100, a
  // text of 80 by 26 lands at left 100 - 40 = 60 and top 50 - 13 = 37.
  text.OffsetRect(client.CenterPoint().x - text.Width() / 2 - text.left,
                  client.CenterPoint().y - text.Height() / 2 - text.top);
  // DT_VCENTER works only together with DT_SINGLELINE, so for this wrapped text the vertical
  // centring comes from the moved rectangle.
  dc.DrawText(m_strEmpty, &text, DT_WORDBREAK | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  dc.RestoreDC(saved);
}

void CZRListCtrl::OnPaint() {
  // The text is painted only in icon view. The default path must be taken before a CPaintDC
  // exists, because BeginPaint would validate the update region and leave the control nothing to
  // draw.
  if (GetItemCount() > 0 || m_strEmpty.IsEmpty() || !IsIconView()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  PaintEmptyList(dc);
}

BOOL CZRListCtrl::OnEraseBkgnd(CDC* dc) {
  // The condition has to match the one in OnPaint. When it selects the empty text, PaintEmptyList
  // fills the whole client area itself, so erasing first would only add flicker.
  if (GetItemCount() > 0 || m_strEmpty.IsEmpty() || !IsIconView()) return CXTListCtrl::OnEraseBkgnd(dc);
  return TRUE;
}

void CZRListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  NMHDR nm{};
  SendNotice(nm, ZRLN_DOUBLECLICK);
  CXTListCtrl::OnLButtonDblClk(flags, point);
}

// ---- edit box ----

BEGIN_MESSAGE_MAP(CZRListCtrlEditBox, CEdit)
  ON_WM_CREATE()
  ON_WM_KILLFOCUS()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

int CZRListCtrlEditBox::OnCreate(LPCREATESTRUCT cs) {
  if (CEdit::OnCreate(cs) == -1) return -1;
  SetFocus();
  // The list uses one editor object for all its edits, so a FALSE left by Escape has to be reset
  // for each new window.
  m_bAccepted = TRUE;
  return 0;
}

// Hands over the text at once but only posts the close, because this runs inside the window's own
// key and focus handlers, which must return before the window goes. It can run more than once for
// one edit, so the client has to tolerate a repeated OnEditEnd.
void CZRListCtrlEditBox::EndEdit() {
  if (m_hWnd == nullptr) return;
  if (m_bAccepted && m_pClient != nullptr) {
    CString text;
    GetWindowText(text);
    m_pClient->OnEditEnd(text);
  }
  PostMessage(WM_CLOSE);
}

void CZRListCtrlEditBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_RETURN || key == VK_ESCAPE) {
    m_bAccepted = key == VK_RETURN;
    EndEdit();
    return;
  }
  CEdit::OnKeyDown(key, repeat, flags);
}

// The window still exists after EndEdit has posted its close, so the characters for Enter and
// Escape arrive here. They are swallowed because a single-line edit would beep at them.
void CZRListCtrlEditBox::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == '\r' || ch == 0x1B) return;
  CEdit::OnChar(ch, repeat, flags);
}

// In a dialog, Enter and Escape would otherwise go to the default and Cancel buttons instead of
// OnKeyDown.
LRESULT CZRListCtrlEditBox::OnGetDlgCode(WPARAM, LPARAM) { return Default() | DLGC_WANTALLKEYS; }

void CZRListCtrlEditBox::OnKillFocus(CWnd* newWnd) {
  CEdit::OnKillFocus(newWnd);
  EndEdit();
}

// Moving the focus to the parent runs OnKillFocus and EndEdit again. By then CZRListCtrlEx has
// cleared its edited cell, so the second OnEditEnd does nothing.
void CZRListCtrlEditBox::OnClose() {
  // The keys go back to the list the editor sat on.
  if (::GetFocus() == m_hWnd && GetParent() != nullptr) GetParent()->SetFocus();
  DestroyWindow();
}

// The object is a member of the list and must not delete itself here. Clearing the client means
// that each new edit has to call SetClient again.
void CZRListCtrlEditBox::PostNcDestroy() { m_pClient = nullptr; }

// ---- cell drawers ----

namespace {

// The bar or button area of a cell: at least 10 pixels, at most about 200 centred, less margins.
CRect CellArea(const CRect& cell) {
  CRect r = cell;
  // The width is taken once from the cell. A cell 300 wide loses 50 on both sides and then the
  // margins, leaving 196; one 6 wide is first stretched to 10 and ends up 6 wide.
  const int w = r.Width();
  if (w < 10) r.right = r.left + 10;
  if (w > 200) r.DeflateRect(MulDiv(w - 200, 50, 100), 0);
  r.DeflateRect(2, 3);
  return r;
}

}  // namespace

CRect CZRListCtrlExImpl::GetProgressRect(const CRect& cell) { return CellArea(cell); }

CRect CZRListCtrlExImpl::GetDropDownRect(const CRect& cell) {
  CRect r = CellArea(cell);
  // Makes a square at the right end of the area. A cell 20 high has an area 14 high, so the button
  // is 14 by 14.
  r.left = r.right - r.Height();
  return r;
}

void CZRThemedListCtrlExImpl::DrawProgress(CDC* dc, const CRect& cell, int percent) {
  const CRect r = GetProgressRect(cell);
  CWnd* main = AfxGetMainWnd();
  HTHEME theme = OpenThemeDataSafe(main != nullptr ? main->m_hWnd : nullptr, u"PROGRESS");
  if (theme == nullptr) return;
  DrawThemeBackgroundSafe(theme, dc->m_hDC, PP_BAR, 0, &r, nullptr);
  CRect chunk = r;
  // The chunk stays one pixel inside the bar and is scaled to the percentage: a bar 100 wide
  // leaves 98, and 50 percent fills 49. The percentage is not limited here, so it has to come in
  // as 0..100.
  chunk.DeflateRect(1, 1);
  chunk.right = chunk.left + MulDiv(chunk.Width(), percent, 100);
  DrawThemeBackgroundSafe(theme, dc->m_hDC, PP_CHUNK, 0, &chunk, nullptr);
  char narrow[16];
  snprintf(narrow, sizeof narrow, "%d%%", percent);
  char16_t text[16] = {};
  // Digits and the percent sign have the same codes in both character types, so a plain copy is
  // enough. The zero-filled array supplies the terminator that length -1 relies on.
  for (int i = 0; narrow[i] != '\0'; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  DrawThemeTextSafe(theme, dc->m_hDC, PP_BAR, 0, text, -1, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, &r);
  CloseThemeDataSafe(theme);
}

void CZRThemedListCtrlExImpl::DrawDropDownButton(CDC* dc, const CRect& cell, BOOL pressed) {
  CRect r = GetDropDownRect(cell);
  CWnd* main = AfxGetMainWnd();
  HTHEME theme = OpenThemeDataSafe(main != nullptr ? main->m_hWnd : nullptr, u"Combobox");
  if (theme == nullptr) return;
  DrawThemeEdgeSafe(theme, dc->m_hDC, CP_DROPDOWNBUTTON, 1, &r, BDR_RAISEDOUTER, BF_RECT | BF_FLAT, nullptr);
  r.DeflateRect(1, 1);
  DrawThemeBackgroundSafe(theme, dc->m_hDC, CP_DROPDOWNBUTTON, pressed ? 3 : 1, &r, nullptr);
  CloseThemeDataSafe(theme);
}

CZRNoneThemedListCtrlExImpl::CZRNoneThemedListCtrlExImpl()
    : m_clrFrame(GetSysColor(COLOR_BTNSHADOW)), m_clrBar(GetSysColor(COLOR_HIGHLIGHT)) {}

void CZRNoneThemedListCtrlExImpl::DrawProgress(CDC* dc, const CRect& cell, int percent) {
  const CRect r = GetProgressRect(cell);
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  CPen frame(PS_SOLID, 1, m_clrFrame);
  CPen* oldPen = dc->SelectObject(&frame);
  // LineTo leaves out its end point, so the bottom line runs to R + 1 to include the corner pixel.
  dc->MoveTo(L, B);
  dc->LineTo(R + 1, B);
  dc->MoveTo(L, T);
  dc->LineTo(R, T);
  dc->MoveTo(L, T);
  dc->LineTo(L, B);
  dc->MoveTo(R, T);
  dc->LineTo(R, B);
  dc->FillSolidRect(CRect(L + 1, T + 1, R, B), RGB(224, 224, 224));
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  dc->SelectObject(&black);
  dc->MoveTo(L + 1, T + 1);
  dc->LineTo(R, T + 1);
  dc->MoveTo(L + 1, T + 1);
  dc->LineTo(L + 1, B);
  // The DC's first pen has to be back before the two local pens are destroyed, since GDI does not
  // delete an object that is still selected.
  dc->SelectObject(oldPen);
  // With L = 0 and R = 102, 50 percent gives 2 + 100 * 50 / 100 = 52. At 0 percent X equals L + 2
  // and the bar is empty; at 100 it reaches R.
  const int X = L + 2 + (R - (L + 2)) * percent / 100;
  dc->FillSolidRect(CRect(L + 2, T + 2, X, B), m_clrBar);
  CString text;
  text.Format("%d%%", percent);
  CRect area(L + 1, T + 2, R - 1, B - 1);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->GetTextColor();
  // The same text is drawn twice in the same place under different clip regions, white over the
  // filled part and black over the rest, so a digit crossing the bar's end changes colour within
  // itself. SelectClipRgn works on a copy, so both regions still have to be deleted here.
  HRGN clip = ::CreateRectRgn(L + 2, T + 2, X, B);
  ::SelectClipRgn(dc->m_hDC, clip);
  dc->SetTextColor(RGB(255, 255, 255));
  dc->DrawText(text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  HRGN rest = ::CreateRectRgn(X + 1, T + 2, R, B);
  ::SelectClipRgn(dc->m_hDC, rest);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->DrawText(text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectClipRgn(dc->m_hDC, nullptr);
  ::DeleteObject(clip);
  ::DeleteObject(rest);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

void CZRNoneThemedListCtrlExImpl::DrawDropDownButton(CDC* dc, const CRect& cell, BOOL pressed) {
  CRect r = GetDropDownRect(cell);
  ::DrawFrameControl(dc->m_hDC, &r, DFC_SCROLL, DFCS_SCROLLDOWN | (pressed ? DFCS_PUSHED : 0));
}

// ---- extended list ----

IMPLEMENT_DYNAMIC(CZRListCtrlEx, CZRListCtrl)

BEGIN_MESSAGE_MAP(CZRListCtrlEx, CZRListCtrl)
  ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, OnCustomDrawEx)
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CZRListCtrlEx::CZRListCtrlEx(LPCSTR emptyText)
    : CZRListCtrl(emptyText, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)) {
  SetDrawImpl(CreateDefaultDrawImpl());
}

CZRListCtrlEx::~CZRListCtrlEx() { SetDrawImpl(nullptr); }

CZRListCtrlExImpl* CZRListCtrlEx::CreateDefaultDrawImpl() {
  if (IsAppThemedSafe() && IsThemeActiveSafe()) return new CZRThemedListCtrlExImpl;
  return new CZRNoneThemedListCtrlExImpl;
}

void CZRListCtrlEx::SetDrawImpl(CZRListCtrlExImpl* impl) {
  // The new drawer is referenced before the old one is released, so setting the current drawer
  // again cannot destroy it in between.
  if (impl != nullptr) impl->AddRef();
  if (m_pImpl != nullptr) m_pImpl->Release();
  m_pImpl = impl;
}

void CZRListCtrlEx::BeginEdit(LPCSTR text, int row, int column) {
  // One edit at a time. The old window lives until its posted WM_CLOSE is handled, so a call right
  // after an edit has ended does nothing.
  if (m_editBox.m_hWnd != nullptr) return;
  // Escape ends an edit without OnEditEnd, which leaves the old cell behind; it is dropped here.
  m_nEditRow = m_nEditColumn = -1;
  CRect cell;
  if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) return;
  CRect client;
  GetClientRect(&client);
  {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    const int width = dc.GetTextExtent(text != nullptr ? text : "").cx + 10;
    dc.SelectObject(old);
    // The editor grows to fit its text but not past the client edge. A cell from 20 to 80 with a
    // width of 100 would end at 120, and in a client 110 wide it ends at 110.
    cell.right = std::min<LONG>(std::max<LONG>(cell.right, cell.left + width), client.right);
  }
  if (!m_editBox.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, this, 10)) return;
  m_editBox.SetFont(GetFont());
  m_editBox.SetWindowText(text != nullptr ? text : "");
  m_editBox.SetSel(0, -1);
  m_editBox.SendMessage(EM_SCROLLCARET);
  const int end = m_editBox.GetWindowTextLength();
  m_editBox.SetSel(end, end);
  // The client is attached last. If the focus is lost during the set-up above, the editor closes
  // without reporting a text.
  m_editBox.SetClient(this);
  m_nEditRow = row;
  m_nEditColumn = column;
}

void CZRListCtrlEx::OnEditEnd(LPCSTR text) {
  if (m_nEditRow < 0 || m_nEditColumn < 0) return;
  const int row = m_nEditRow, column = m_nEditColumn;
  // The cell is cleared before the client is called. If the client takes the focus away, for
  // example with a message box, the nested call finds -1 and returns. The text belongs to EndEdit
  // and is gone after the call, so a client that keeps it needs a copy.
  m_nEditRow = m_nEditColumn = -1;
  if (m_pClient != nullptr) m_pClient->OnCellEdited(row, column, text);
}

void CZRListCtrlEx::EndOpenEdit() {
  if (m_nEditRow >= 0 && m_editBox.m_hWnd != nullptr) m_editBox.EndEdit();
}

BOOL CZRListCtrlEx::OnCustomDrawEx(NMHDR* nm, LRESULT* result) {
  if (m_pClient == nullptr) return CXTListCtrl::OnCustomDraw(nm, result);
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
  const int row = static_cast<int>(cd->nmcd.dwItemSpec);
  CHeaderCtrl* header = GetHeaderCtrl();
  const int columns = header != nullptr ? header->GetItemCount() : 0;
  // Each stage has to ask for the next one: the list's prepaint requests item notices, and an
  // item's prepaint requests its postpaint, where the bars are drawn.
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *result = CDRF_NOTIFYITEMDRAW;
      return TRUE;
    case CDDS_ITEMPREPAINT:
      if (row >= 0 && row < GetItemCount() && cd->iSubItem < columns &&
          m_pClient->GetCellKind(row, cd->iSubItem) == IZRListClient::CellColored) {
        COLORREF text = static_cast<COLORREF>(-1), back = static_cast<COLORREF>(-1);
        m_pClient->GetCellColors(row, cd->iSubItem, text, back);
        if (text != static_cast<COLORREF>(-1)) cd->clrText = text;
        if (back != static_cast<COLORREF>(-1)) cd->clrTextBk = back;
      }
      *result = CDRF_NOTIFYPOSTPAINT;
      return TRUE;
    case CDDS_ITEMPOSTPAINT:
      // Progress bars are drawn after the control has finished the row, because its own drawing
      // would otherwise cover them.
      if (row >= 0 && row < GetItemCount() && m_pImpl != nullptr) {
        CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
        for (int c = columns - 1; c >= 0; --c) {
          if (m_pClient->GetCellKind(row, c) != IZRListClient::CellProgress) continue;
          CRect cell;
          if (!GetSubItemRect(row, c, LVIR_BOUNDS, cell)) continue;
          if (c == 0 && columns > 1) {
            // The first column's bounds are those of the whole row.
            CRect next;
            GetSubItemRect(row, 1, LVIR_BOUNDS, next);
            cell.right = next.left;
          }
          m_pImpl->DrawProgress(dc, cell, m_pClient->GetCellProgress(row, c));
        }
      }
      *result = CDRF_SKIPDEFAULT;
      return TRUE;
    default:
      *result = CDRF_DODEFAULT;
      return TRUE;
  }
}

// The editor is placed once, from the cell's position in BeginEdit, and does not follow the rows.
// So each scroll handler ends the edit before the content moves.
void CZRListCtrlEx::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  EndOpenEdit();
  CZRListCtrl::OnHScroll(code, pos, bar);
}

void CZRListCtrlEx::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  EndOpenEdit();
  CZRListCtrl::OnVScroll(code, pos, bar);
}

BOOL CZRListCtrlEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  EndOpenEdit();
  return CZRListCtrl::OnMouseWheel(flags, delta, pt);
}
