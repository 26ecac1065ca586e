// The list view and header wrappers: the members that take more than one message.
#include <afxwin.h>
#include <afxcmn.h>

#include <vector>

// Turns list view and header operations into window messages whose arguments travel in item
// structures. A member fills a zeroed structure, marks the fields that count in its mask where the
// message needs one, and sends it or hands it to an overload that takes the structure. The
// creating members first ask for the common control classes, because a window class must be
// registered before a window of it can be made.
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  AfxInitCommonControl(ICC_LISTVIEW_CLASSES);
  return CWnd::Create(WC_HEADERA, nullptr, dwStyle, rect, pParentWnd, nID);
}

CString CHeaderCtrl::GetItemText(int nPos) const {
  // Header texts are short; a column title longer than this is cut.
  char text[512] = {};
  HDITEMA item{};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(sizeof text);
  if (!GetItem(nPos, &item)) return CString();
  return CString(item.pszText != nullptr ? item.pszText : "");
}

BOOL CHeaderCtrl::ModifyItemFormat(int nPos, int fmtRemove, int fmtAdd) {
  HDITEMA item{};
  item.mask = HDI_FORMAT;
  if (!GetItem(nPos, &item)) return FALSE;
  // Bits are removed before others are added, so a bit named in both ends up set. A format of
  // 0x4400 with 0x0400 removed and 0x0200 added gives 0x4200. An unchanged result sends nothing to
  // the control.
  const int fmt = (item.fmt & ~fmtRemove) | fmtAdd;
  if (fmt == item.fmt) return TRUE;
  item.fmt = fmt;
  return SetItem(nPos, &item);
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  AfxInitCommonControl(ICC_LISTVIEW_CLASSES);
  return CWnd::Create(WC_LISTVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  AfxInitCommonControl(ICC_LISTVIEW_CLASSES);
  return CWnd::CreateEx(dwExStyle, WC_LISTVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Only the bits in nMask change and the others keep their value. An index of -1 applies the change
// to all items.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMA item{};
  item.state = nState;
  item.stateMask = nMask;
  return SetItemState(nItem, &item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Grows the buffer until the text fits.
  std::vector<char> buffer(256);
  for (;;) {
    LVITEMA item{};
    item.iSubItem = nSubItem;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const int n = static_cast<int>(
        SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    // A text that fills the buffer may have been cut. With 256 bytes, 254 characters are accepted,
    // while 255 lead to another try with 1024. At 1 MB the loop gives up and returns what it has.
    if (n < static_cast<int>(buffer.size()) - 1 || buffer.size() >= (1u << 20)) return CString(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
  LVITEMA item{};
  item.iSubItem = nSubItem;
  item.pszText = lpszText;
  item.cchTextMax = nLen;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEMA item{};
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  // Zero therefore means either a failed read or a stored zero.
  if (!GetItem(&item)) return 0;
  return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  item.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&item);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (lpRect == nullptr) return FALSE;
  // The rectangle is input as well: the message reads from left which part of the item is wanted,
  // then overwrites it.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  RECT r{};
  // The message takes the sub-item from top and the wanted area from left. Using a local rectangle
  // leaves ref untouched when the call fails.
  r.top = iSubItem;
  r.left = nArea;
  const BOOL ok =
      static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&r)));
  if (ok) ref = r;
  return ok;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (h == nullptr) return nullptr;
  return static_cast<CHeaderCtrl*>(CWnd::FromHandle(h));
}

BOOL CListCtrl::GetColumnOrderArray(LPINT piArray, int iCount) const {
  // A negative count asks for all columns, so piArray must then have room for as many entries as
  // the header has items.
  if (iCount < 0) {
    CHeaderCtrl* header = GetHeaderCtrl();
    if (header == nullptr) return FALSE;
    iCount = header->GetItemCount();
  }
  return static_cast<BOOL>(
      SendMessage(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.pszText = const_cast<LPSTR>(lpszColumnHeading);
  column.fmt = nFormat;
  // A width or sub-item of -1 means not given: its mask bit stays clear and the control ignores
  // the field.
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &column);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPSTR>(lpszItem);
  // The result is the index the control chose, or -1 on failure. In a sorting list it can differ
  // from nItem, so later calls should use the result.
  return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = nItem;
  item.pszText = const_cast<LPSTR>(lpszItem);
  item.iImage = nImage;
  return InsertItem(&item);
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  const int item = HitTest(&info);
  // Filled by the call above even on a miss, when item is -1, so the caller can learn where the
  // point fell.
  if (pFlags != nullptr) *pFlags = info.flags;
  return item;
}
