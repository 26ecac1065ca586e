// The tree view (SysTreeView32): items under items, expanded and collapsed, with images, check
// boxes (TVS_CHECKBOXES) or an owner's state images, selection, hit tests and custom draw.
#pragma once

#include "win32/controls.h"
#include "win32/imagelist.h"

// A program builds the tree by sending insert records and afterwards names items by the handles it
// got back. Item records travel both ways: in messages that set or read an item, and inside the
// notifications the control sends to its parent. The inline helpers at the end wrap the common
// messages, packing their arguments into wParam and lParam and casting the answer back.
#define WC_TREEVIEWA "SysTreeView32"
#define WC_TREEVIEWW u"SysTreeView32"
#define WC_TREEVIEW WC_TREEVIEWA

// The struct is only declared here, so a handle is an opaque token: compare it, store it or pass
// it back, but do not dereference it.
struct _TREEITEM;
typedef struct _TREEITEM* HTREEITEM;

// ---- styles ----
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_RTLREADING 0x0040
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000

// ---- items ----
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIF_INTEGRAL 0x0080
#define TVIF_DI_SETITEM 0x1000

#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_EXPANDPARTIAL 0x0080
// The overlay and state image fields hold an index rather than single flags. The overlay index
// sits in bits 8 to 11 and the state image index in bits 12 to 15, so state image 2 is stored as
// 0x2000. Index 0 means no image.
#define TVIS_OVERLAYMASK 0x0F00
#define TVIS_STATEIMAGEMASK 0xF000
#define TVIS_USERMASK 0xF000

// Used as cChildren, this makes the control ask its parent through TVN_GETDISPINFO whether the
// item has children, instead of storing the answer.
#define I_CHILDRENCALLBACK (-1)

// These stand in for real handles in hParent and hInsertAfter. The negative int is widened with
// its sign, so on a 64-bit build TVI_ROOT becomes 0xFFFFFFFFFFFF0000, and TVI_FIRST, TVI_LAST and
// TVI_SORT follow it as the next three values.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

typedef struct tagTVITEMA {
  // The TVIF_ bits here say which of the other fields count, so a field whose bit is missing is
  // ignored when setting and not to be relied on when reading.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Limits a state change to the bits named here; the item's other state bits keep their values.
  UINT stateMask;
  LPSTR pszText;
  // The capacity of pszText in characters, needed when text is read into the caller's buffer. It
  // has no meaning when text is being set.
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMA, *LPTVITEMA;

typedef struct tagTVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW, *LPTVITEMW;

// The fields up to lParam repeat TVITEMA in the same order. Keep them matched, because the insert
// record overlays the two types in a union.
typedef struct tagTVITEMEXA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
  UINT uStateEx;
  HWND hwnd;
  int iExpandedImage;
  int iReserved;
} TVITEMEXA, *LPTVITEMEXA;

typedef struct tagTVITEMEXW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
  UINT uStateEx;
  HWND hwnd;
  int iExpandedImage;
  int iReserved;
} TVITEMEXW, *LPTVITEMEXW;

typedef TVITEMA TVITEM;
typedef LPTVITEMA LPTVITEM;
typedef TVITEMA TV_ITEM;
typedef TVITEMEXA TVITEMEX;

typedef struct tagTVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  // Both views start at the same address, so an insert may fill either one. The fields after
  // lParam exist only in itemex and count only when their mask bits are set.
  union {
    TVITEMEXA itemex;
    TVITEMA item;
  };
} TVINSERTSTRUCTA, *LPTVINSERTSTRUCTA;

typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  union {
    TVITEMEXW itemex;
    TVITEMW item;
  };
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;

typedef TVINSERTSTRUCTA TVINSERTSTRUCT;
typedef LPTVINSERTSTRUCTA LPTVINSERTSTRUCT;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCT;

// ---- messages ----
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETTOOLTIPS (TV_FIRST + 24)
#define TVM_GETTOOLTIPS (TV_FIRST + 25)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_SETLINECOLOR (TV_FIRST + 40)
#define TVM_GETLINECOLOR (TV_FIRST + 41)
#define TVM_SETEXTENDEDSTYLE (TV_FIRST + 44)
#define TVM_GETEXTENDEDSTYLE (TV_FIRST + 45)
// Messages that carry text come in a narrow and a wide form with separate numbers: inserting is
// 0x1100 for A and 0x1132 for W. The name without a suffix is the narrow one here whatever the
// build's character set, so wide records need the W name spelled out.
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_SETITEM TVM_SETITEMA
#define TVM_EDITLABELA (TV_FIRST + 14)
#define TVM_EDITLABELW (TV_FIRST + 65)
#define TVM_EDITLABEL TVM_EDITLABELA
#define TVM_GETISEARCHSTRINGA (TV_FIRST + 23)
#define TVM_GETISEARCHSTRINGW (TV_FIRST + 64)
#define TVM_GETISEARCHSTRING TVM_GETISEARCHSTRINGA

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// Equals TVE_COLLAPSE | TVE_EXPAND, so compare the low two bits as a value instead of testing one
// bit.
#define TVE_TOGGLE 0x0003
#define TVE_EXPANDPARTIAL 0x4000
// A modifier to be combined with TVE_COLLAPSE, giving 0x8001; it also removes the child items.
#define TVE_COLLAPSERESET 0x8000

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// These codes serve two messages: TVM_GETNEXTITEM uses them to name a relation to walk, while
// TVM_SELECTITEM takes a few of them, such as TVGN_CARET for the selected item, to name what to
// set.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
// A mask of three results, 0x0046, so test it with & and not with ==. Hits on the indent, the
// button or the space right of the label are not part of it.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

typedef struct tagTVHITTESTINFO {
  // The caller fills in the point, in client coordinates; the control writes flags and hItem.
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;

// The first two arguments are the lParam values of the items compared and the third is the lParam
// of TVSORTCB. A negative result puts the first item before the second, a positive one after it.
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM, LPARAM, LPARAM);
typedef struct tagTVSORTCB {
  HTREEITEM hParent;
  PFNTVCOMPARE lpfnCompare;
  LPARAM lParam;
} TVSORTCB, *LPTVSORTCB;

// ---- notifications ----
#define TVN_SELCHANGINGA (TVN_FIRST - 1)
// Notification codes count down from TVN_FIRST, and the narrow and wide forms differ. A handler
// has to match the form the control sends, because the code also decides whether the record's text
// is narrow or wide.
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGING TVN_SELCHANGINGA
#define TVN_SELCHANGEDA (TVN_FIRST - 2)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_GETDISPINFOA (TVN_FIRST - 3)
#define TVN_GETDISPINFOW (TVN_FIRST - 52)
#define TVN_GETDISPINFO TVN_GETDISPINFOA
#define TVN_SETDISPINFOA (TVN_FIRST - 4)
#define TVN_SETDISPINFOW (TVN_FIRST - 53)
#define TVN_SETDISPINFO TVN_SETDISPINFOA
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_BEGINDRAGA (TVN_FIRST - 7)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_BEGINDRAG TVN_BEGINDRAGA
#define TVN_BEGINRDRAGA (TVN_FIRST - 8)
#define TVN_BEGINRDRAGW (TVN_FIRST - 57)
#define TVN_BEGINRDRAG TVN_BEGINRDRAGA
#define TVN_DELETEITEMA (TVN_FIRST - 9)
#define TVN_DELETEITEMW (TVN_FIRST - 58)
#define TVN_DELETEITEM TVN_DELETEITEMA
#define TVN_BEGINLABELEDITA (TVN_FIRST - 10)
#define TVN_BEGINLABELEDITW (TVN_FIRST - 59)
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITA
#define TVN_ENDLABELEDITA (TVN_FIRST - 11)
#define TVN_ENDLABELEDITW (TVN_FIRST - 60)
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITA
#define TVN_GETINFOTIPA (TVN_FIRST - 13)
#define TVN_GETINFOTIPW (TVN_FIRST - 14)
#define TVN_GETINFOTIP TVN_GETINFOTIPA
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SINGLEEXPAND (TVN_FIRST - 15)

#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

typedef struct tagNMTREEVIEWA {
  NMHDR hdr;
  // Its meaning depends on the notification: a TVC_ cause for selection changes, a TVE_ action for
  // expanding and collapsing.
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
} NMTREEVIEWA, *LPNMTREEVIEWA;

typedef struct tagNMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
} NMTREEVIEWW, *LPNMTREEVIEWW;

typedef NMTREEVIEWA NMTREEVIEW;
typedef LPNMTREEVIEWA LPNMTREEVIEW;
typedef NMTREEVIEWA NM_TREEVIEW;

typedef struct tagTVDISPINFOA {
  NMHDR hdr;
  // For TVN_GETDISPINFO the mask names the fields wanted, and the handler answers by writing them
  // into this same item.
  TVITEMA item;
} NMTVDISPINFOA, *LPNMTVDISPINFOA;

typedef struct tagTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
} NMTVDISPINFOW, *LPNMTVDISPINFOW;

typedef NMTVDISPINFOA NMTVDISPINFO;
typedef NMTVDISPINFOA TV_DISPINFO;

typedef struct tagTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTVKEYDOWN, *LPNMTVKEYDOWN;

typedef struct tagNMTVCUSTOMDRAW {
  // The general custom draw record comes first, so the drawing stage can be read before the tree's
  // own fields. A handler changes the two colours in place to affect how the item is drawn.
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
} NMTVCUSTOMDRAW, *LPNMTVCUSTOMDRAW;

// ---- message helpers ----
inline HTREEITEM TreeView_GetNextItem(HWND hwnd, HTREEITEM item, UINT code) {
  // The relation goes in wParam and the starting item in lParam. The root, child, sibling, parent
  // and selection helpers all come through here, and a null answer means there is no such item,
  // which ends a walk.
  return (HTREEITEM)SendMessageA(hwnd, TVM_GETNEXTITEM, (WPARAM)code, (LPARAM)item);
}
// Gives the first top-level item; the remaining ones are reached with TreeView_GetNextSibling.
inline HTREEITEM TreeView_GetRoot(HWND hwnd) { return TreeView_GetNextItem(hwnd, nullptr, TVGN_ROOT); }
inline HTREEITEM TreeView_GetChild(HWND hwnd, HTREEITEM item) { return TreeView_GetNextItem(hwnd, item, TVGN_CHILD); }
inline HTREEITEM TreeView_GetNextSibling(HWND hwnd, HTREEITEM item) { return TreeView_GetNextItem(hwnd, item, TVGN_NEXT); }
inline HTREEITEM TreeView_GetParent(HWND hwnd, HTREEITEM item) { return TreeView_GetNextItem(hwnd, item, TVGN_PARENT); }
inline HTREEITEM TreeView_GetSelection(HWND hwnd) { return TreeView_GetNextItem(hwnd, nullptr, TVGN_CARET); }
inline BOOL TreeView_Select(HWND hwnd, HTREEITEM item, UINT code) {
  return (BOOL)SendMessageA(hwnd, TVM_SELECTITEM, (WPARAM)code, (LPARAM)item);
}
// A null item clears the selection.
inline BOOL TreeView_SelectItem(HWND hwnd, HTREEITEM item) { return TreeView_Select(hwnd, item, TVGN_CARET); }
inline BOOL TreeView_Expand(HWND hwnd, HTREEITEM item, UINT code) {
  return (BOOL)SendMessageA(hwnd, TVM_EXPAND, (WPARAM)code, (LPARAM)item);
}
// Passing TVI_ROOT in place of an item's handle makes the delete message empty the whole tree.
inline BOOL TreeView_DeleteAllItems(HWND hwnd) { return (BOOL)SendMessageA(hwnd, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT); }
inline HIMAGELIST TreeView_SetImageList(HWND hwnd, HIMAGELIST list, int which) {
  // The answer is the list that was set before, or null if there was none.
  return (HIMAGELIST)SendMessageA(hwnd, TVM_SETIMAGELIST, (WPARAM)which, (LPARAM)list);
}
inline UINT TreeView_GetItemState(HWND hwnd, HTREEITEM item, UINT mask) {
  return (UINT)SendMessageA(hwnd, TVM_GETITEMSTATE, (WPARAM)item, (LPARAM)mask);
}
// 1 checked, 0 unchecked, -1 without a check box.
inline UINT TreeView_GetCheckState(HWND hwnd, HTREEITEM item) {
  // The state image index is moved down from bit 12 and made zero-based: 0x2000 gives 1, 0x1000
  // gives 0. With no state image, 0 - 1 wraps to 0xFFFFFFFF because the type is unsigned, so
  // compare the result with 1 to learn whether the box is checked.
  return ((UINT)SendMessageA(hwnd, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK) >> 12) - 1;
}
inline BOOL TreeView_SetCheckState(HWND hwnd, HTREEITEM item, BOOL check) {
  TVITEMA tvi = {};
  tvi.mask = TVIF_HANDLE | TVIF_STATE;
  tvi.hItem = item;
  tvi.stateMask = TVIS_STATEIMAGEMASK;
  // The reverse of TreeView_GetCheckState: image 2 (0x2000) is checked and image 1 (0x1000)
  // unchecked. The state mask above keeps flags such as bold and expanded as they are.
  tvi.state = (UINT)((check ? 2 : 1) << 12);
  return (BOOL)SendMessageA(hwnd, TVM_SETITEMA, 0, (LPARAM)&tvi);
}
inline HTREEITEM TreeView_HitTest(HWND hwnd, TVHITTESTINFO* info) {
  return (HTREEITEM)SendMessageA(hwnd, TVM_HITTEST, 0, (LPARAM)info);
}
// rect: out; the item's handle goes in on the way in. textOnly: the label alone.
inline BOOL TreeView_GetItemRect(HWND hwnd, HTREEITEM item, RECT* rect, BOOL textOnly) {
  // Checked first because the item's handle is written through the pointer before the message is
  // sent.
  if (!rect) return FALSE;
  *(HTREEITEM*)rect = item;
  // The rectangle replaces the handle only on success. When the answer is FALSE, as for an item
  // under a collapsed parent, the contents of rect are not a rectangle to use.
  return (BOOL)SendMessageA(hwnd, TVM_GETITEMRECT, (WPARAM)textOnly, (LPARAM)rect);
}
