// The tree, tab, animation and rich edit wrappers: their members with records to fill.
#include <afxcmn.h>

#include <string>

// Wraps control messages that exchange records, so that callers can pass plain arguments instead.
// The tree and tab members fill a zeroed record, set a mask naming the fields that count, and hand
// it to an overload taking the record. The SetImageList members translate between CImageList
// objects and raw handles in both directions, sharing one helper for the list that was replaced.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCT tvis{};
  tvis.hParent = hParent;
  tvis.hInsertAfter = hInsertAfter;
  tvis.item.mask = nMask;
  tvis.item.pszText = const_cast<LPSTR>(lpszItem);
  tvis.item.iImage = nImage;
  tvis.item.iSelectedImage = nSelectedImage;
  tvis.item.state = nState;
  tvis.item.stateMask = nStateMask;
  tvis.item.lParam = lParam;
  return InsertItem(&tvis);
}

// Tries buffers of 256, 1024 and so on up to 1048576 characters. A text that fills the buffer to
// its last place may have been cut, so it is read again: with 256, a length of 254 is accepted and
// 255 goes round once more. A failed read and a text too long for the largest buffer both give an
// empty string.
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  // Grows the buffer until the text fits with room to spare.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    std::string buffer(static_cast<size_t>(size), '\0');
    TVITEM item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = hItem;
    item.pszText = buffer.data();
    item.cchTextMax = size;
    if (!GetItem(&item)) return CString();
    // The control may point pszText at storage of its own instead of filling the buffer, so the
    // result is read through the record and not from buffer.
    const size_t length = std::char_traits<char>::length(item.pszText);
    if (static_cast<int>(length) < size - 1) return CString(item.pszText);
  }
  return CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
  TVITEM item{};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = hItem;
  item.pszText = const_cast<LPSTR>(lpszItem);
  return SetItem(&item);
}

// Returns 0 when the item can't be read, which a caller can't tell from stored data of 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEM item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = hItem;
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TVITEM item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = hItem;
  item.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&item);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  TVITEM item{};
  item.mask = TVIF_STATE | TVIF_HANDLE;
  item.hItem = hItem;
  item.state = nState;
  // Only the bits set in nStateMask change; the item's other state bits keep their values.
  item.stateMask = nStateMask;
  return SetItem(&item);
}

// The rectangle's memory doubles as input: the message expects the item handle at its start, so
// whatever lpRect held is overwritten even if the call fails.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  if (lpRect == nullptr) return FALSE;
  *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;  // the item goes in, its rectangle comes out
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO info{};
  info.pt = pt;
  HTREEITEM item = HitTest(&info);
  // The flags are handed over even when no item was hit, as they then tell where the point lies.
  if (pFlags != nullptr) *pFlags = info.flags;
  return item;
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPSTR>(lpszItem);
  return InsertItem(nItem, &item);
}

BOOL CRichEditCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // This window class is registered when riched20.dll loads, so the library has to be in the
  // process before the window is made.
  return CWnd::CreateEx(dwExStyle, "RichEdit20A", nullptr, dwStyle, rect, pParentWnd, nID);
}

namespace {

// Keeps "there was no list before" as a null pointer instead of wrapping a null handle.
CImageList* ReplacedImageList(HIMAGELIST previous) {
  return previous != nullptr ? CImageList::FromHandle(previous) : nullptr;
}

}  // namespace

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // A null pImageList is sent as a null handle, which takes the current list away. The HIMAGELIST
  // type of the argument selects the overload working on raw handles; a CImageList pointer would
  // call this function again.
  return ReplacedImageList(SetImageList(pImageList != nullptr ? pImageList->GetSafeHandle() : HIMAGELIST(nullptr),
                                        nImageListType));
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  return ReplacedImageList(SetImageList(pImageList != nullptr ? pImageList->GetSafeHandle() : HIMAGELIST(nullptr),
                                        nImageListType));
}

CImageList* CTabCtrl::SetImageList(CImageList* pImageList) {
  return ReplacedImageList(SetImageList(pImageList != nullptr ? pImageList->GetSafeHandle() : HIMAGELIST(nullptr)));
}
