// The details task list.
#include "ui/items_list_ctrl.h"

#include <XTMemDC.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "ui/guarded_wnd.h"
#include "ui/list_details_dlg.h"
#include "ui/progress.h"
#include "ui/task_lists.h"

// ---- column description ----

CZRPropertiesDetails::CZRPropertiesDetails(LPCSTR key, LPCSTR title, BOOL alwaysVisible, BOOL visible, int width)
    : m_strTitle(title != nullptr ? title : ""),
      m_strKey(key != nullptr ? key : ""),
      m_bAlwaysVisible(alwaysVisible ? 1 : 0),
      m_bVisible(alwaysVisible || visible ? 1 : 0),
      m_nWidth(width) {}

// The field order is the stored format: both branches must name the same fields in the same order,
// and changing it makes existing archives unreadable.
void CZRPropertiesDetails::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strTitle << m_strKey << m_bAlwaysVisible << m_bVisible << m_nWidth;
  } else {
    ar >> m_strTitle >> m_strKey >> m_bAlwaysVisible >> m_bVisible >> m_nWidth;
    // Restores the constructor's rule that a column which cannot be hidden is shown, whatever the
    // archive says.
    if (m_bAlwaysVisible) m_bVisible = 1;
  }
}

// ---- cell drawer ----

CZRStandardItemsListDrawImpl::CZRStandardItemsListDrawImpl() : m_pProgress(new CZRProgress(0, 0)) {
  // The drawer holds one reference for its whole life and gives it back in the destructor.
  m_pProgress->AddRef();
}

CZRStandardItemsListDrawImpl::~CZRStandardItemsListDrawImpl() { m_pProgress->Release(); }

// One progress element serves every cell, so position, text size and bounds are set anew before
// each drawing.
void CZRStandardItemsListDrawImpl::DrawProgress(CDC* dc, const CRect& cell, int percent) {
  m_pProgress->SetPos(percent);
  m_pProgress->SetTextSize(9);
  const CRect r = GetProgressRect(cell);
  m_pProgress->SetBounds(0, 0, r.Width(), r.Height());
  // CXTMemDC draws off screen and copies the picture to dc in its destructor, so the viewport
  // origin has to be back in place before this scope ends. For a bar at (120, 40) the shift makes
  // the element's (0, 0) land there.
  CXTMemDC mem(dc, r, GetXtremeColor(COLOR_WINDOW));
  // The element draws at (0, 0): move the memory context's origin to the bar.
  POINT origin{};
  ::OffsetViewportOrgEx(mem.m_hDC, r.left, r.top, &origin);
  m_pProgress->Draw(&mem);
  ::SetViewportOrgEx(mem.m_hDC, origin.x, origin.y, nullptr);
}

// ---- list ----

IMPLEMENT_DYNAMIC(CZRStandardItemsListCtrl, CZRListCtrlEx)

BEGIN_MESSAGE_MAP(CZRStandardItemsListCtrl, CZRListCtrlEx)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SHOWWINDOW()
  ON_NOTIFY_REFLECT_EX(LVN_GETDISPINFOA, OnGetDispInfo)
  ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, OnItemChangedNotice)
  ON_NOTIFY_REFLECT_EX(LVN_ODSTATECHANGED, OnOdStateChanged)
  ON_NOTIFY_REFLECT_EX(LVN_BEGINDRAG, OnBeginDrag)
  ON_WM_CONTEXTMENU()
  ON_WM_INITMENUPOPUP()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_ZR_PUSH_SELECTION, OnPushSelection)
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CZRStandardItemsListCtrl)
  ZRNOTIFY_HANDLER(ZRMSG_COLLECTION_CHANGED, OnCollectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEM_CHANGED, OnItemChanged)
  ZRNOTIFY_HANDLER(ZRMSG_SELECTION_CHANGED, OnSelectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEM_SELECTION_CHANGED, OnSelectionChanged)
END_ZRNOTIFY_MAP()

CZRStandardItemsListCtrl::CZRStandardItemsListCtrl() : m_hDragCursor(ZRGetDragItemsCursor()) {
  // The control is its own client: the base list gets cell kinds, colours and progress values from
  // it and hands finished edits back to it.
  SetListClient(this);
  SetDrawImpl(new CZRStandardItemsListDrawImpl);
}

CZRStandardItemsListCtrl::~CZRStandardItemsListCtrl() {
  // Lets go of the model while the members of this class still exist; the base class destructors
  // run after they are gone.
  if (HasModel()) SetModel(nullptr);
}

// Stores the description as hidden first and leaves showing it to ShowColumn, which sets the flag
// only once the insertion has worked. A column the control refuses therefore stays in the
// descriptions as hidden, and its index is still returned.
int CZRStandardItemsListCtrl::AddColumn(LPCSTR key, LPCSTR title, BOOL alwaysVisible, BOOL visible, int width) {
  if (key == nullptr || *key == '\0') return -1;
  SmartPtr<CZRPropertiesDetails> column = new CZRPropertiesDetails(key, title, alwaysVisible, visible, width);
  const bool show = column->m_bVisible != 0;
  column->m_bVisible = 0;
  const int index = static_cast<int>(m_columns.Add(column));
  if (show) ShowColumn(index, TRUE);
  return index;
}

// Adds to the columns already there instead of replacing them, and makes a new description object
// for each, so the caller's objects stay apart from the list's.
void CZRStandardItemsListCtrl::SetColumns(const CZRPropertiesDetailsArray& columns) {
  for (INT_PTR i = 0; i < columns.GetSize(); ++i) {
    const CZRPropertiesDetails& c = *columns[i];
    AddColumn(c.m_strKey, c.m_strTitle, c.m_bAlwaysVisible, c.m_bVisible, c.m_nWidth);
  }
}

// Hands out the list's own description objects, not copies, so a change made through the result
// reaches the list. The widths are the stored ones; SaveColumnWidths brings them up to date with
// the control.
void CZRStandardItemsListCtrl::GetColumns(CZRPropertiesDetailsArray& columns) const {
  columns.RemoveAll();
  for (INT_PTR i = 0; i < m_columns.GetSize(); ++i) columns.Add(m_columns[i]);
}

// Turns a description index into a list position by counting the shown columns before it. With the
// flags 1, 0, 1 description 2 stands at position 1. For a hidden column the result is the place
// where it would be inserted.
int CZRStandardItemsListCtrl::ListPosition(int index) const {
  int p = 0;
  for (int i = 0; i < index; ++i) p += m_columns[i]->m_bVisible ? 1 : 0;
  return p;
}

// m_visible maps a list position to a description index, in rising order because the place comes
// from ListPosition. Asking for the state a column already has changes nothing, and a column
// marked as always visible ignores a request to hide it.
void CZRStandardItemsListCtrl::ShowColumn(int index, BOOL show) {
  if (index < 0 || index >= GetColumnCount()) return;
  CZRPropertiesDetails& c = *m_columns[index];
  bool mapped = false;
  for (INT_PTR i = 0; i < m_visible.GetSize(); ++i) mapped = mapped || m_visible[i] == index;
  const int p = ListPosition(index);
  if (show) {
    if (mapped) return;
    m_visible.InsertAt(p, index);
    const int inserted = m_hWnd != nullptr ? InsertColumn(p, c.m_strTitle, LVCFMT_LEFT, c.m_nWidth) : p;
    // A refused insertion takes its map entry back, or every later position would point at the
    // wrong description.
    if (inserted < 0) {
      m_visible.RemoveAt(p);
      return;
    }
    c.m_bVisible = 1;
  } else {
    if (c.m_bAlwaysVisible || !c.m_bVisible) return;
    m_visible.RemoveAt(p);
    if (m_hWnd == nullptr || DeleteColumn(p)) c.m_bVisible = 0;
  }
}

void CZRStandardItemsListCtrl::SaveColumnWidths() {
  if (m_hWnd == nullptr) return;
  CHeaderCtrl* header = GetHeaderCtrl();
  const int n = header != nullptr ? header->GetItemCount() : 0;
  // The width belongs to the description, so position p goes through the map; the loop stops at
  // the shorter of header and map.
  for (int p = 0; p < n && p < m_visible.GetSize(); ++p) m_columns[m_visible[p]]->m_nWidth = GetColumnWidth(p);
}

void CZRStandardItemsListCtrl::SetEditableColumn(int index) {
  if (index >= 0 && index < GetColumnCount()) m_nEditable = index;
}

void CZRStandardItemsListCtrl::RequestRename() { PostMessage(WM_COMMAND, ID_ZR_ITEMS_53101); }

// The flag alone is not enough: the capture can pass to another window, and then the drag is over.
BOOL CZRStandardItemsListCtrl::IsDragging() const { return m_bDragging && ::GetCapture() == m_hWnd; }

// ---- model ----

SmartPtr<IZREnumeratedItem> CZRStandardItemsListCtrl::ItemAt(int row) {
  // Rows are checked against the model, not the control, whose count lags behind until
  // RefreshItems has run. A bad row gives null, which callers must test for.
  if (!HasModel() || row < 0 || row >= m_model->GetCount()) return nullptr;
  return m_model->GetAt(row);
}

void CZRStandardItemsListCtrl::OnModelChanged() {
  UpdateViewMode();
  AllRows();
}

void CZRStandardItemsListCtrl::OnCollectionChanged(ISubject*, IMessage*) {
  UpdateViewMode();
  AllRows();
}

void CZRStandardItemsListCtrl::OnItemChanged(ISubject*, IMessage*) { AllRows(); }

void CZRStandardItemsListCtrl::OnSelectionChanged(ISubject*, IMessage*) { SyncSelectionFromModel(CArray<int, int>()); }

// Report view is used only while there are items; a missing or empty model gives icon view without
// scroll bars. It returns early when the view already fits, so it can be called on every change.
void CZRStandardItemsListCtrl::UpdateViewMode() {
  if (m_hWnd == nullptr) return;
  const bool report = HasModel() && m_model->GetCount() > 0;
  if (report == (IsReportView() != FALSE)) return;
  if (report) {
    SetReportView();
    ShowScrollBar(SB_BOTH, TRUE);
  } else {
    // The widths must be read before report view is left. OnDestroy relies on this, as it saves
    // them only in report view.
    SaveColumnWidths();
    SetIconView();
    ShowScrollBar(SB_BOTH, FALSE);
  }
}

void CZRStandardItemsListCtrl::RefreshItems(const CArray<int, int>& rows) {
  if (m_hWnd == nullptr) return;
  if (!HasModel()) {
    DeleteAllItems();
    SetItemCountEx(0);
    PostMessage(WM_COMMAND, ID_ZR_REDRAW_FRAME);
    return;
  }
  const int before = GetItemCount();
  const int n = m_model->GetCount();
  // The two flags stop the control from repainting everything and from scrolling, so the user's
  // place in the list is kept. The rows must therefore be redrawn explicitly below.
  if (before != n) SetItemCountEx(n, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  if (before > 0 && n > 0) {
    if (rows.GetSize() > 0) {
      for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        if (rows[i] >= 0 && rows[i] < n) RedrawItems(rows[i], rows[i]);
      SyncSelectionFromModel(rows);
    } else {
      const int top = GetTopIndex();
      // Only rows on screen are redrawn. Top row 40 with 20 rows per page and 50 items gives 40 to
      // min(49, 60) = 49. Going one row past the page covers a row that is partly visible at the
      // bottom.
      RedrawItems(top, std::min(n - 1, top + GetCountPerPage()));
      SyncSelectionFromModel(rows);
    }
  } else {
    UpdateWindow();
    // Reached when the list was empty or is empty now: there are no old rows to redraw one by one,
    // so the whole window is erased and invalidated.
    RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
    SyncSelectionFromModel(CArray<int, int>());
  }
  PostMessage(WM_COMMAND, ID_ZR_REDRAW_FRAME);
}

// Copies the selection from the model to the control; PushSelectionToModel goes the other way.
// While m_bSynchronising is set, the notices raised by selecting and deselecting rows post no
// push, which would otherwise send the model its own selection back.
void CZRStandardItemsListCtrl::SyncSelectionFromModel(const CArray<int, int>& rows) {
  if (m_hWnd == nullptr) return;
  m_bSynchronising = TRUE;
  const int n = GetItemCount();
  // With different counts a row number need not mean the same item on both sides, so no row is
  // touched until the control has caught up.
  if (HasModel() && n == m_model->GetCount()) {
    auto sync = [&](int row) {
      if (row < 0 || row >= n) return;
      if (m_model->GetAt(row)->IsSelected()) SelectItem(row);
      else DeselectItem(row);
    };
    if (rows.GetSize() == 0) {
      for (int i = 0; i < n; ++i) sync(i);
    } else {
      for (INT_PTR i = 0; i < rows.GetSize(); ++i) sync(rows[i]);
    }
  }
  const int focused = GetFocusedItem();
  const int first = GetFirstSelectedItem();
  // A focus on a selected row is left alone, otherwise it goes to the first selected row. The
  // selection mark, from which Shift extends a selection, is set to that first row in both cases.
  if (focused < 0 || !IsItemSelected(focused)) SetFocusedItem(first);
  if (first >= 0) SetSelectionMark(first);
  m_bSynchronising = FALSE;
}

// Sends one flag per row in row order, so the model gets the whole selection in one call. With
// rows 1 and 3 of four selected the flags are 0, 1, 0, 1.
void CZRStandardItemsListCtrl::PushSelectionToModel() {
  if (m_bSynchronising || !HasModel() || m_hWnd == nullptr) return;
  CZRIntArray flags;
  const int n = GetItemCount();
  flags.SetSize(n);
  for (int i = 0; i < n; ++i) flags[i] = IsItemSelected(i) ? 1 : 0;
  m_model->SetSelectionStates(flags);
}

// Runs from the posted message, after the control has finished the change that raised the notice.
// It sends the selection as it is by then, so several queued messages only repeat the same state.
LRESULT CZRStandardItemsListCtrl::OnPushSelection(WPARAM, LPARAM) {
  PushSelectionToModel();
  SetFocus();
  return 0;
}

// ---- cells ----

int CZRStandardItemsListCtrl::CellFormat(int row, int column, SmartPtr<IZREnumeratedItem>* out) {
  // The column is a list position; m_visible turns it into the index of the description that holds
  // the property key.
  if (column < 0 || column >= m_visible.GetSize()) return 0;
  SmartPtr<IZREnumeratedItem> item = ItemAt(row);
  if (item.IsNull()) return 0;
  // Set before the format is read, so a caller that gets a non-zero format can count on having the
  // item.
  if (out != nullptr) *out = item;
  try {
    return item->GetPropertiesFormats()->GetFormat(m_columns[m_visible[column]]->m_strKey);
  } catch (const CZRException&) {
    return 0;  // an item without formats shows nothing
  }
}

CString CZRStandardItemsListCtrl::GetCellText(int row, int column) {
  SmartPtr<IZREnumeratedItem> item;
  const int format = CellFormat(row, column, &item);
  if (format != ZRFormatText && format != ZRFormatText2) return CString();
  const int at = item->Find(m_columns[m_visible[column]]->m_strKey);
  if (at < 0) return CString();
  SmartPtr<IZRProperty> p = item->GetAt(at);
  CString text;
  switch (p->GetType()) {
    case VT_BSTR:
      p->GetString(text);
      break;
    case VT_INT:
    case VT_I4: {
      INT32 v = 0;
      p->GetInt(v);
      text.Format("%d", v);
      break;
    }
    case VT_R8: {
      double v = 0;
      p->GetDouble(v);
      // The format gives six decimals: 1.5 becomes 1.500000.
      text.Format("%f", v);
      break;
    }
    default:
      break;
  }
  return text;
}

int CZRStandardItemsListCtrl::GetCellKind(int row, int column) {
  return CellFormat(row, column) == ZRFormatProgress ? CellProgress : CellPlain;
}

// Both colours become 0xFFFFFFFF, which is no RGB value, for every cell alike.
void CZRStandardItemsListCtrl::GetCellColors(int, int, COLORREF& text, COLORREF& background) {
  text = background = static_cast<COLORREF>(-1);
}

// Integers are taken as percent and floating point values as fractions of one. An integer of 130
// gives 100; 0.425 gives 42, as the cast drops the remainder. A missing property or another type
// gives 0.
int CZRStandardItemsListCtrl::GetCellProgress(int row, int column) {
  SmartPtr<IZREnumeratedItem> item = ItemAt(row);
  if (item.IsNull() || column < 0 || column >= m_visible.GetSize()) return 0;
  const int at = item->Find(m_columns[m_visible[column]]->m_strKey);
  if (at < 0) return 0;
  SmartPtr<IZRProperty> p = item->GetAt(at);
  switch (p->GetType()) {
    case VT_INT:
    case VT_I4: {
      INT32 v = 0;
      p->GetInt(v);
      return std::clamp(v, 0, 100);
    }
    case VT_R8: {
      double v = 0;
      p->GetDouble(v);
      // NaN would pass through the clamp, and casting it to int is undefined, so it is stopped
      // here.
      if (!std::isfinite(v)) return 0;
      return static_cast<int>(std::clamp(v * 100.0, 0.0, 100.0));
    }
    default:
      return 0;
  }
}

void CZRStandardItemsListCtrl::OnCellEdited(int row, int column, LPCSTR text) {
  if (text == nullptr || *text == '\0' || ItemAt(row).IsNull()) return;
  // The column is a list position but m_nEditable is a description index, hence the conversion.
  // With description 1 hidden, the editable description 2 is matched by column 1.
  if (m_nEditable < 0 || !m_columns[m_nEditable]->m_bVisible || column != ListPosition(m_nEditable)) return;
  // The item may refuse the text (an invalid file name): the user is told, the item stays.
  try {
    SetCellText(row, column, text);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
}

// Builds a new property with the name and value type of the old one and adds it to the item, so an
// edit never changes the type. Numbers are read as far as they parse: 12abc gives 12, abc gives 0.
// An exception from the item goes to the caller; OnCellEdited reports it.
void CZRStandardItemsListCtrl::SetCellText(int row, int column, LPCSTR text) {
  SmartPtr<IZREnumeratedItem> item = ItemAt(row);
  if (item.IsNull() || column < 0 || column >= m_visible.GetSize()) return;
  const CString key = m_columns[m_visible[column]]->m_strKey;
  const int at = item->Find(key);
  if (at < 0) return;
  SmartPtr<IZRProperty> old = item->GetAt(at);
  SmartPtr<CZRProperty> p = new CZRProperty(old->GetName());
  switch (old->GetType()) {
    case VT_BSTR:
      p->SetString(text);
      break;
    case VT_INT:
    case VT_I4:
      p->SetInt(static_cast<INT32>(std::strtol(text, nullptr, 10)));
      break;
    case VT_R8:
      p->SetDouble(std::strtod(text, nullptr));
      break;
    default:
      return;
  }
  item->Add(p.Get());
}

BOOL CZRStandardItemsListCtrl::GetTipAtCursor(UINT& id, CString& text) {
  id = 0;
  text.Empty();
  if (m_hWnd == nullptr || !IsWindowVisible() || m_strTipKey.IsEmpty()) return FALSE;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(cursor)) return FALSE;
  const int row = HitTest(CPoint(cursor));
  if (row < 0) return FALSE;
  SmartPtr<IZREnumeratedItem> item = ItemAt(row);
  if (item.IsNull()) return FALSE;
  const int at = item->Find(m_strTipKey);
  if (at < 0) return FALSE;
  SmartPtr<IZRProperty> p = item->GetAt(at);
  if (p->GetType() != VT_BSTR) return FALSE;
  p->GetString(text);
  if (text.IsEmpty()) return FALSE;
  // Row 3 gives 27003. Each row has its own id, so a caller can tell when the cursor has moved to
  // another item with the same text.
  id = 27000 + static_cast<UINT>(row);
  return TRUE;
}

// The result is -1 for a missing row, key or property and for a value that is not an integer; a
// stored -1 looks the same to the caller.
int CZRStandardItemsListCtrl::IntProperty(int row, const CString& key) {
  SmartPtr<IZREnumeratedItem> item = ItemAt(row);
  if (item.IsNull() || key.IsEmpty()) return -1;
  const int at = item->Find(key);
  if (at < 0) return -1;
  SmartPtr<IZRProperty> p = item->GetAt(at);
  if (p->GetType() != VT_INT && p->GetType() != VT_I4) return -1;
  INT32 v = -1;
  p->GetInt(v);
  return v;
}

// The list is virtual and keeps no cell contents, so it asks here for the parts named in the mask
// whenever it needs them. This runs often during painting and should stay quick.
BOOL CZRStandardItemsListCtrl::OnGetDispInfo(NMHDR* nm, LRESULT* result) {
  auto* info = reinterpret_cast<NMLVDISPINFOA*>(nm);
  LVITEMA& item = info->item;
  *result = 0;
  if (item.iItem < 0 || item.iItem >= GetItemCount()) return TRUE;
  if (item.mask & LVIF_IMAGE) item.iImage = IntProperty(item.iItem, m_strTypeKey);
  if (item.mask & LVIF_STATE) {
    const int status = IntProperty(item.iItem, m_strStatusKey);
    // The state image number sits above the lowest twelve bits: status 2 becomes 0x2000. A missing
    // status gives 0, which means no state image.
    item.state = INDEXTOSTATEIMAGEMASK(status < 0 ? 0 : status);
    item.stateMask = LVIS_STATEIMAGEMASK;
  }
  if (item.mask & LVIF_INDENT) item.iIndent = 0;
  if ((item.mask & LVIF_TEXT) && item.pszText != nullptr && item.cchTextMax > 0 && IsReportView()) {
    CHeaderCtrl* header = GetHeaderCtrl();
    if (header != nullptr && item.iSubItem < header->GetItemCount()) {
      // Zeroing the buffer and copying at most cchTextMax - 1 characters leaves a terminator even
      // when the text is cut; strncpy alone would not add one then.
      std::memset(item.pszText, 0, static_cast<size_t>(item.cchTextMax));
      const CString text = GetCellText(item.iItem, item.iSubItem);
      std::strncpy(item.pszText, text, static_cast<size_t>(item.cchTextMax - 1));
    }
  }
  return TRUE;
}

BOOL CZRStandardItemsListCtrl::OnItemChangedNotice(NMHDR* nm, LRESULT* result) {
  auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
  // Only a flip of the selected bit counts, so a mere change of focus pushes nothing.
  if ((lv->uChanged & LVIF_STATE) && ((lv->uOldState | lv->uNewState) & LVIS_SELECTED) &&
      ((lv->uOldState ^ lv->uNewState) & LVIS_SELECTED) && !m_bSynchronising)
    PostMessage(WM_ZR_PUSH_SELECTION);
  *result = 0;
  return FALSE;
}

// A virtual list reports a range of rows selected at once, as by a Shift click, with this notice
// instead of one notice per row.
BOOL CZRStandardItemsListCtrl::OnOdStateChanged(NMHDR*, LRESULT* result) {
  if (!m_bSynchronising) PostMessage(WM_ZR_PUSH_SELECTION);
  *result = 0;
  return FALSE;
}

// ---- commands ----

BOOL CZRStandardItemsListCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // The id carries the description index: 52103 toggles column 3. An id in the range but past the
  // last column is consumed without effect.
  if (id >= ID_ZR_COLUMN_FIRST && id <= ID_ZR_COLUMN_LAST) {
    const int index = static_cast<int>(id - ID_ZR_COLUMN_FIRST);
    if (index < GetColumnCount()) ShowColumn(index, !m_columns[index]->m_bVisible);
    return TRUE;
  }
  switch (id) {
    case ID_ZR_COLUMNS_DIALOG:
      OnColumnsDialog();
      return TRUE;
    case ID_ZR_ITEMS_53101:
      OnRename();
      return TRUE;
    case ID_ZR_ITEMS_53102:
      SetFocus();
      if (HasModel()) m_model->RemoveSelected();
      return TRUE;
    default:
      if (ZRTaskListCommonCommand(this, m_model, LOWORD(wParam))) return TRUE;
      return CZRListCtrlEx::OnCommand(wParam, lParam);
  }
}

void CZRStandardItemsListCtrl::OnRename() {
  try {
    if (m_nEditable < 0 || !m_columns[m_nEditable]->m_bVisible) return;
    CArray<int, int> selected;
    GetSelectedItems(selected);
    int row = -1;
    // A single selected row is the one to rename. With several, the focused row is taken, or the
    // last selected one when no row has the focus.
    if (selected.GetSize() == 1) {
      row = selected[0];
    } else if (selected.GetSize() >= 2) {
      row = GetFocusedItem();
      if (row < 0) row = selected[selected.GetSize() - 1];
    }
    if (row < 0) return;
    EnsureVisible(row, FALSE);
    SetFocus();
    SetFocusedItem(row);
    const int column = ListPosition(m_nEditable);
    const CString text = GetCellText(row, column);
    // The text is also empty for a cell that is not text, so no editor opens there.
    if (!text.IsEmpty()) BeginEdit(text, row, column);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
}

void CZRStandardItemsListCtrl::OnColumnsDialog() {
  try {
    CStringArray titles;
    CArray<int, int> visible, always;
    for (INT_PTR i = 0; i < m_columns.GetSize(); ++i) {
      titles.Add(m_columns[i]->m_strTitle);
      visible.Add(m_columns[i]->m_bVisible);
      always.Add(m_columns[i]->m_bAlwaysVisible);
    }
    CQVCONVListViewDetailsDlg dlg(titles, visible, always, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK) return;
    // The three arrays follow the order of the descriptions, so j is a description index.
    // ShowColumn leaves a column alone when its state has not changed.
    for (INT_PTR j = 0; j < m_columns.GetSize(); ++j) ShowColumn(static_cast<int>(j), visible[j]);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
}

// ---- keyboard ----

BOOL CZRStandardItemsListCtrl::PreTranslateMessage(MSG* msg) {
  // Keys of the in-place editor stay its own (Delete there edits the name, it removes no task).
  if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->hwnd == m_hWnd && HasModel() &&
      m_bItemCommands) {
    switch (msg->wParam) {
      case VK_F2:
        PostMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
        return TRUE;
      case VK_DELETE:
        PostMessage(WM_COMMAND, ID_ZR_ITEMS_53102);
        return TRUE;
      case 'A':
        // A negative result means Ctrl is down at this moment. Unlike F2 and Delete, which end
        // here, the key also goes on to the base class.
        if (GetAsyncKeyState(VK_CONTROL) < 0) PostMessage(WM_COMMAND, ID_ZR_ITEMS_SELECT_ALL);
        break;
      default:
        break;
    }
  }
  return CZRListCtrlEx::PreTranslateMessage(msg);
}

// ---- dragging ----

BOOL CZRStandardItemsListCtrl::OnBeginDrag(NMHDR*, LRESULT* result) {
  *result = 0;
  if (HasModel() && m_bItemCommands && GetSelectedCount() > 0) {
    SetCapture();
    // Set after SetCapture, because a WM_CAPTURECHANGED arriving during that call would clear the
    // flag again.
    m_bDragging = TRUE;
  }
  return FALSE;
}

void CZRStandardItemsListCtrl::OnMouseMove(UINT flags, CPoint point) {
  // Windows sends no WM_SETCURSOR while the mouse is captured, so the drag cursor is set on each
  // move.
  if (IsDragging()) {
    ::SetCursor(m_hDragCursor);
    SetDropHilite(ItemFromCursor(TRUE));
  }
  CZRListCtrlEx::OnMouseMove(flags, point);
}

// The target is read first, and highlight, flag and capture are cleared before the model moves its
// items, as its change notices refresh this list. The WM_CAPTURECHANGED caused by ReleaseCapture
// finds the flag already cleared.
void CZRStandardItemsListCtrl::EndDrag(BOOL move) {
  const int target = ItemFromCursor(TRUE);
  SetDropHilite(-1);
  m_bDragging = FALSE;
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  if (move && HasModel()) m_model->MoveSelectedTo(target);
}

void CZRStandardItemsListCtrl::OnLButtonUp(UINT flags, CPoint point) {
  if (IsDragging()) EndDrag(TRUE);
  CZRListCtrlEx::OnLButtonUp(flags, point);
}

// Losing the capture ends the drag without a move: the button release that follows finds
// IsDragging false.
void CZRStandardItemsListCtrl::OnCaptureChanged(CWnd*) { m_bDragging = FALSE; }

// ---- header menu ----

void CZRStandardItemsListCtrl::OnContextMenu(CWnd* wnd, CPoint point) {
  CHeaderCtrl* header = GetHeaderCtrl();
  if (header != nullptr && wnd != nullptr && wnd->m_hWnd == header->m_hWnd && IsReportView()) {
    CRect r;
    header->GetWindowRect(&r);
    if (r.PtInRect(point)) {
      CMenu menu;
      menu.CreatePopupMenu();
      for (INT_PTR i = 0; i < m_columns.GetSize(); ++i)
        menu.AppendMenu(MF_STRING, ID_ZR_COLUMN_FIRST + static_cast<UINT>(i), m_columns[i]->m_strTitle);
      menu.AppendMenu(MF_SEPARATOR);
      menu.AppendMenu(MF_STRING, ID_ZR_COLUMNS_DIALOG, "Columns...");
      // Before the menu appears this window gets WM_INITMENUPOPUP, where OnInitMenuPopup checks
      // and greys the column entries. The choice then arrives as WM_COMMAND in OnCommand.
      menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
    }
  }
  Default();
}

void CZRStandardItemsListCtrl::OnInitMenuPopup(CMenu* menu, UINT, BOOL sysMenu) {
  if (sysMenu || menu == nullptr) return;
  for (INT_PTR i = 0; i < m_columns.GetSize(); ++i) {
    const UINT id = ID_ZR_COLUMN_FIRST + static_cast<UINT>(i);
    menu->EnableMenuItem(id, MF_BYCOMMAND | (m_columns[i]->m_bAlwaysVisible ? MF_GRAYED : MF_ENABLED));
    menu->CheckMenuItem(id, MF_BYCOMMAND | (m_columns[i]->m_bVisible ? MF_CHECKED : MF_UNCHECKED));
  }
}

// ---- window ----

int CZRStandardItemsListCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CZRListCtrlEx::OnCreate(cs) == -1) return -1;
  // A model set before the window existed could not be shown, as both calls return early without a
  // window, so they are made again here.
  UpdateViewMode();
  AllRows();
  return 0;
}

void CZRStandardItemsListCtrl::OnDestroy() {
  // In icon view there is nothing to read: UpdateViewMode stored the widths when it left report
  // view.
  if (IsReportView()) SaveColumnWidths();
  CZRListCtrlEx::OnDestroy();
}

void CZRStandardItemsListCtrl::OnShowWindow(BOOL show, UINT status) {
  CZRListCtrlEx::OnShowWindow(show, status);
  if (show) PostMessage(WM_COMMAND, ID_ZR_REDRAW_FRAME);
}

LRESULT CZRStandardItemsListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CAPTURECHANGED has no entry in the message map, so the drag flag is cleared here, and the
  // message still goes on to the base class. The macro returns on both of its paths; code placed
  // after it would not run.
  if (message == WM_CAPTURECHANGED) OnCaptureChanged(nullptr);
  ZR_GUARDED_WINDOWPROC(CZRListCtrlEx, message, wParam, lParam)
}
