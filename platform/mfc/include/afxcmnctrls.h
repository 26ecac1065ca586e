// More common controls as window objects: tree, tab, animation and rich edit. Thin wrappers that
// send the controls' messages (afxcmn.h includes this).
#pragma once

#include <afxctrls.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstddef>

// Wraps the tree, tab, animation and rich edit windows, turning each call into a window message
// and casting the result back. The objects add no fields of their own: items, selection and images
// live in the control, so a window must exist before the other methods are used. Create registers
// the control's class first, except for rich edit. Image lists appear here only as handles or
// pointers, so this forward declaration is enough.
class CImageList;

// Declared again so that the Create methods below can call it without including afxcmn.h, which
// would make the headers include each other.
BOOL AFXAPI AfxInitCommonControl(DWORD dwIcc);

// Items are named by HTREEITEM handles. The walking methods go through GetNextItem and the
// selecting ones through Select, differing just in the TVGN_ code.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    AfxInitCommonControl(ICC_TREEVIEW_CLASSES);
    return CWnd::Create("SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The structure carries the parent, the place among its children and the item; null means
  // failure.
  HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
  }
  HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                       LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
  // Deletes the item's whole subtree too, so handles kept to its children go stale; TVI_ROOT
  // therefore empties the tree.
  BOOL DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem))); }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // Null means that there is no such item, which ends a walk: take GetChildItem, then
  // GetNextSiblingItem until it answers null.
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // Looks for a child actually inserted. An item merely marked as having children, to be filled
  // when expanded, answers FALSE until then.
  BOOL ItemHasChildren(HTREEITEM hItem) const { return GetChildItem(hItem) != nullptr; }
  // The code decides what is done: TVGN_CARET selects, TVGN_DROPHILITE marks a drop target,
  // TVGN_FIRSTVISIBLE scrolls the item to the top.
  BOOL Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  // Null leaves no item selected.
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
  // The caller sets hItem and mask first; to get text, also pszText and cchTextMax for a buffer of
  // its own.
  BOOL GetItem(TVITEM* pItem) const { return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
  BOOL SetItem(TVITEM* pItem) { return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), nStateMask));
  }
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
  // Check boxes (TVS_CHECKBOXES): state image 2 is ticked, 1 clear.
  BOOL GetCheck(HTREEITEM hItem) const { return (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) == 2; }
  BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE) {
    // The image number sits in bits 12 to 15: ticked is 2 << 12 = 0x2000 and clear is 0x1000,
    // which GetCheck shifts back to 2 or 1. The mask keeps the other state bits as they are.
    return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
  }
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
  BOOL EnsureVisible(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  // The caller sets pt in client coordinates; the control fills in flags and hItem, and the answer
  // is null when no item is there.
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  // Answers the previous list. The tree does not destroy its image lists, so the list must outlive
  // its use here and the owner must free it.
  HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageListType) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                                                    reinterpret_cast<LPARAM>(hImageList)));
  }
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  // A literal nullptr would suit the handle and the object overload equally well; this exact match
  // settles the call.
  CImageList* SetImageList(std::nullptr_t, int nImageListType) {
    return SetImageList(static_cast<CImageList*>(nullptr), nImageListType);
  }
  HIMAGELIST GetImageListHandle(int nImageListType) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType)));
  }
};

// Shows the tabs but not the pages: the owner places its page windows in the area AdjustRect gives
// and switches them when the selection changes. Tabs are numbered from 0.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    AfxInitCommonControl(ICC_TAB_CLASSES);
    return CWnd::Create("SysTabControl32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // Answers the new tab's index, or -1 on failure; tabs from that place on move up by one.
  LONG InsertItem(int nItem, TCITEM* pTabCtrlItem) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  LONG InsertItem(int nItem, LPCTSTR lpszItem);
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  BOOL SetItem(int nItem, TCITEM* pTabCtrlItem) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Answers the previously selected tab, or -1. The control sends no TCN_SELCHANGE for this, so
  // the caller must switch the page itself.
  int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
  // Can differ from GetCurSel in a control with the TCS_BUTTONS style, where focus moves without
  // selecting.
  int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
  // bLarger: the window rectangle for a display area; else the display area of a window rectangle.
  void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect)); }
  // Takes client coordinates in pt and answers -1 when no tab is there.
  int HitTest(TCHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  HIMAGELIST SetImageList(HIMAGELIST hImageList) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
  }
  CImageList* SetImageList(CImageList* pImageList);
  // Settles a literal nullptr, which fits both overloads above.
  CImageList* SetImageList(std::nullptr_t) { return SetImageList(static_cast<CImageList*>(nullptr)); }
};

class CAnimateCtrl : public CWnd {
  DECLARE_DYNAMIC(CAnimateCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    AfxInitCommonControl(ICC_ANIMATE_CLASS);
    return CWnd::Create("SysAnimate32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // A clip from a file name or (MAKEINTRESOURCE) a resource of the program.
  BOOL Open(LPCTSTR lpszFileName) { return static_cast<BOOL>(SendMessage(ACM_OPEN, 0, reinterpret_cast<LPARAM>(lpszFileName))); }
  // Packs the resource id into a pointer value, the form in which Open tells an id from a file
  // name.
  BOOL Open(UINT nID) { return Open(MAKEINTRESOURCE(nID)); }
  // A null name makes ACM_OPEN close the current clip.
  void Close() { SendMessage(ACM_OPEN, 0, 0); }
  // Frames nFrom..nTo (-1: the last), nRep times (-1: for ever).
  BOOL Play(UINT nFrom, UINT nTo, UINT nRep) {
    // Both frame numbers share one parameter, 16 bits each: -1 is cut to 0xFFFF, which the control
    // still reads as the last frame, and real numbers must stay below 65536.
    return static_cast<BOOL>(SendMessage(ACM_PLAY, static_cast<WPARAM>(nRep), MAKELPARAM(nFrom, nTo)));
  }
  BOOL Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP)); }
  // Playing a single frame once leaves it on show.
  BOOL Seek(UINT nTo) { return Play(nTo, nTo, 1); }
  BOOL IsPlaying() const { return static_cast<BOOL>(SendMessage(ACM_ISPLAYING)); }
};

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // This class comes from the rich edit library and not from an ICC_ group, hence no
    // AfxInitCommonControl; it must be registered by the time the window is made.
    return CWnd::Create("RichEdit20A", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  using CWnd::CreateEx;
  // Would hide the CWnd overloads of the same name without the using line above.
  BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // The background: the system window colour (bSysColor) or cr; answers the previous colour.
  COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
    // The control ignores cr when bSysColor is set.
    return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(bSysColor), static_cast<LPARAM>(cr)));
  }
  DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
  // Replaces the whole mask and answers the old one; to add an event, pass GetEventMask() |
  // ENM_CHANGE. A new control has an empty mask and so does not report changes.
  DWORD SetEventMask(DWORD dwEventMask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(dwEventMask))); }
  // Sends EN_REQUESTRESIZE with the size the text needs (ENM_REQUESTRESIZE set).
  void RequestResize() { SendMessage(EM_REQUESTRESIZE); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly))); }
  // 0 and -1 select the whole text.
  void SetSel(long nStartChar, long nEndChar) { SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar); }
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
  }
  // 0 means the default limit of 64K characters, not an unlimited text.
  void LimitText(long nChars = 0) { SendMessage(EM_EXLIMITTEXT, 0, nChars); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL SetTargetDevice(HDC hDC, long lLineWidth) {
    // With a null device, width 0 wraps lines at the window's edge and width 1 turns wrapping off.
    return static_cast<BOOL>(SendMessage(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(hDC), lLineWidth));
  }
  void HideSelection(BOOL bHide, BOOL bPerm) { SendMessage(EM_HIDESELECTION, static_cast<WPARAM>(bHide), bPerm); }
  // Works only while the control holds no text; 0 means success.
  UINT SetTextMode(UINT fMode) { return static_cast<UINT>(SendMessage(EM_SETTEXTMODE, fMode)); }
};
