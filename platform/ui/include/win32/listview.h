// The list view (SysListView32): items with sub-items, columns shown by a header child in report
// view, icon/small-icon/list layouts, owner data, selection, sorting and custom draw.
#pragma once

#include "win32/controls.h"
#include "win32/header.h"
#include "win32/imagelist.h"

// The unsuffixed names in this header stand for the A forms unconditionally; no UNICODE switch is
// consulted. The W literal is written with u, so its units are 16 bits wide even where wchar_t has
// 32.
#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEWW u"SysListView32"
#define WC_LISTVIEW WC_LISTVIEWA

// ---- styles ----
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The low two bits form one number, not two flags: LVS_LIST (3) contains the bits of LVS_REPORT
// (1). Compare (style & LVS_TYPEMASK) == LVS_REPORT instead of testing the bit.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
#define LVS_ALIGNMASK 0x0C00
// The owner keeps the data: the control is told a count by LVM_SETITEMCOUNT and asks for texts and
// images through LVN_GETDISPINFO when it needs them.
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
#define LVS_TYPESTYLEMASK 0xFC00

// The extended styles are a separate set, sent with LVM_SETEXTENDEDLISTVIEWSTYLE. Their values
// overlap the window styles (this one equals LVS_REPORT), so they must not be mixed into the
// window's style.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
// Check boxes are state images: number 1 is unchecked, 2 checked. ListView_SetCheckState and
// ListView_GetCheckState rely on this.
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_FLATSB 0x00000100
#define LVS_EX_REGIONAL 0x00000200
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_UNDERLINEHOT 0x00000800
#define LVS_EX_UNDERLINECOLD 0x00001000
#define LVS_EX_MULTIWORKAREAS 0x00002000
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_BORDERSELECT 0x00008000
#define LVS_EX_DOUBLEBUFFER 0x00010000
#define LVS_EX_HIDELABELS 0x00020000
#define LVS_EX_SINGLEROW 0x00040000
#define LVS_EX_SNAPTOGRID 0x00080000
#define LVS_EX_SIMPLESELECT 0x00100000

// ---- messages ----
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
// Packs x and y into 16 bits each; LVM_SETITEMPOSITION32 takes a POINT and suits larger views.
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
// The comparison function receives the lParam values of two items, so items need distinguishable
// lParams; LVM_SORTITEMSEX hands it item indices instead.
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_SETITEMPOSITION32 (LVM_FIRST + 49)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETITEMSPACING (LVM_FIRST + 51)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SETCOLUMNORDERARRAY (LVM_FIRST + 58)
#define LVM_GETCOLUMNORDERARRAY (LVM_FIRST + 59)
#define LVM_SETHOTITEM (LVM_FIRST + 60)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_APPROXIMATEVIEWRECT (LVM_FIRST + 64)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_SETHOVERTIME (LVM_FIRST + 71)
#define LVM_GETHOVERTIME (LVM_FIRST + 72)
#define LVM_SETTOOLTIPS (LVM_FIRST + 74)
#define LVM_GETTOOLTIPS (LVM_FIRST + 78)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_SETVIEW (LVM_FIRST + 142)
#define LVM_GETVIEW (LVM_FIRST + 143)
#define LVM_ISITEMVISIBLE (LVM_FIRST + 182)
// The A and W messages have separate numbers because the records differ in their text type. The
// distance is not constant: LVM_GETITEM goes from 5 to 75, LVM_EDITLABEL from 23 to 118, so a W
// number cannot be computed from its A number.
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETSTRINGWIDTH LVM_GETSTRINGWIDTHA
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_EDITLABELW (LVM_FIRST + 118)
#define LVM_EDITLABEL LVM_EDITLABELA
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA

// The view codes have the same numbers as the LVS_ type styles, details corresponding to
// LVS_REPORT.
#define LV_VIEW_ICON 0x0000
#define LV_VIEW_DETAILS 0x0001
#define LV_VIEW_SMALLICON 0x0002
#define LV_VIEW_LIST 0x0003

// ---- notifications ----
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
// Notification codes count downwards from LVN_FIRST, so a larger offset is a smaller code. The A
// and W distances vary here too: 5 and 75 for the start of label editing, 50 and 77 for
// LVN_GETDISPINFO.
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
// Announces a range of items soon to be asked for, so an owner-data parent can load them in one go
// before the single LVN_GETDISPINFO requests.
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_ODSTATECHANGED (LVN_FIRST - 15)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_MARQUEEBEGIN (LVN_FIRST - 56)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75)
#define LVN_BEGINLABELEDIT LVN_BEGINLABELEDITA
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_ENDLABELEDITW (LVN_FIRST - 76)
#define LVN_ENDLABELEDIT LVN_ENDLABELEDITA
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
#define LVN_GETDISPINFO LVN_GETDISPINFOA
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_SETDISPINFOW (LVN_FIRST - 78)
#define LVN_SETDISPINFO LVN_SETDISPINFOA
#define LVN_ODFINDITEMA (LVN_FIRST - 52)
#define LVN_ODFINDITEMW (LVN_FIRST - 79)
#define LVN_ODFINDITEM LVN_ODFINDITEMA
#define LVN_GETINFOTIPA (LVN_FIRST - 57)
#define LVN_GETINFOTIPW (LVN_FIRST - 58)
#define LVN_GETINFOTIP LVN_GETINFOTIPA

// ---- items ----
#define LVIF_TEXT 0x00000001
// The LVIF_ bits go into the item's mask and say which fields count; a field without its bit is
// ignored, whatever it holds.
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_GROUPID 0x00000100
#define LVIF_COLUMNS 0x00000200
#define LVIF_NORECOMPUTE 0x00000800
#define LVIF_DI_SETITEM 0x00001000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_GLOW 0x0010
#define LVIS_ACTIVATING 0x0020
#define LVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold a one-based image number, with 0 for no state image; bits 8 to 11 hold the
// overlay number in the same way.
#define LVIS_STATEIMAGEMASK 0xF000
// 1 becomes 0x1000 and 2 becomes 0x2000. The largest number that fits LVIS_STATEIMAGEMASK is 15;
// 16 would give 0x10000, outside the mask.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)

#ifndef LPSTR_TEXTCALLBACKA  // shared with the tooltip's records
// A marker, not an address: it says that the text is to be requested through LVN_GETDISPINFO.
// Compare pszText with it before reading a string.
#define LPSTR_TEXTCALLBACKA ((LPSTR)-1L)
#define LPSTR_TEXTCALLBACKW ((LPWSTR)-1L)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
#endif
// Real image numbers start at 0, which leaves negatives for markers: -1 asks the parent when
// drawing, -2 means no image at all.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
#define I_INDENTCALLBACK (-1)

// Used in both directions: to set an item the caller fills the fields named in mask, to get one it
// names the fields wanted and receives them. Start from a zeroed record so that forgotten fields
// hold no stray values.
typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself, shown in the first column; 1 and up are the texts of further columns.
  int iSubItem;
  UINT state;
  // Chooses the bits of state that count. With state 0 and stateMask LVIS_SELECTED an item is
  // deselected while its focus stays as it was.
  UINT stateMask;
  LPSTR pszText;
  // Size of the caller's buffer in characters, terminator included, when text is fetched; not used
  // when text is set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  // Counted in image widths, not pixels.
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
} LVITEMA, *LPLVITEMA;

// Matches LVITEMA field for field except for the text type; cchTextMax counts 16-bit units here,
// not bytes. A change to one record has to be made in the other.
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
} LVITEMW, *LPLVITEMW;

typedef LVITEMA LVITEM;
typedef LPLVITEMA LPLVITEM;
typedef LVITEMA LV_ITEM;

// LVM_GETNEXTITEM
#define LVNI_ALL 0x0000
// The low bits demand a state and the bits from 0x0100 up give a direction; they can be combined.
// The search begins after the given item, so -1 starts at the first.
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

// LVM_GETITEMRECT / LVM_GETSUBITEMRECT (the code goes in rect->left)
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

// LVM_SETIMAGELIST
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

// LVM_SETITEMCOUNT
#define LVSICF_NOINVALIDATEALL 0x00000001
// Keeps the scroll position when the count changes; like LVSICF_NOINVALIDATEALL it applies to
// owner-data lists.
#define LVSICF_NOSCROLL 0x00000002

// LVM_ARRANGE
#define LVA_DEFAULT 0x0000
#define LVA_ALIGNLEFT 0x0001
#define LVA_ALIGNTOP 0x0002
#define LVA_SNAPTOGRID 0x0005

// ---- hit tests ----
#define LVHT_NOWHERE 0x00000001
#define LVHT_ONITEMICON 0x00000002
#define LVHT_ONITEMLABEL 0x00000004
#define LVHT_ONITEMSTATEICON 0x00000008
// 2 | 4 | 8 = 0x0E.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// The same bit as LVHT_ONITEMSTATEICON, so the flags alone cannot tell a check box from a point
// above the view. The answer of the hit-test message can: it is -1 when no item was hit.
#define LVHT_ABOVE 0x00000008
#define LVHT_BELOW 0x00000010
#define LVHT_TORIGHT 0x00000020
#define LVHT_TOLEFT 0x00000040

// The caller fills pt in the list's client coordinates; the other fields are results. iSubItem is
// meaningful after LVM_SUBITEMHITTEST, not after LVM_HITTEST.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// ---- finding ----
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_SUBSTRING 0x0004
// Accepts an item whose text begins with the string, so "ab" finds "abc".
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVFI_NEARESTXY 0x0040

// flags decides which fields are read: psz for the string searches, lParam for LVFI_PARAM, pt and
// vkDirection for LVFI_NEARESTXY.
typedef struct tagLVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOA, *LPFINDINFOA;

typedef struct tagLVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOW, *LPFINDINFOW;

typedef LVFINDINFOA LVFINDINFO;

// ---- columns ----
#define LVCF_FMT 0x0001
// The LVCF_ bits belong in a column's mask and work as LVIF_ does for items: fields without their
// bit are ignored.
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Left, right and centre are values of a two-bit field, and left is 0, so it can be recognised
// only after masking: (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_LEFT.
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000

// Passed in place of a width to LVM_SETCOLUMNWIDTH: -1 fits the column to its item texts, -2 also
// to the header text. For the last column, -2 fills the remaining width.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  // Position from the left as displayed. It can differ from the column's index once columns have
  // been dragged, so the two must not be swapped.
  int iOrder;
} LVCOLUMNA, *LPLVCOLUMNA;

typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
} LVCOLUMNW, *LPLVCOLUMNW;

typedef LVCOLUMNA LVCOLUMN;
typedef LPLVCOLUMNA LPLVCOLUMN;
typedef LVCOLUMNA LV_COLUMN;

// ---- sorting ----
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// ---- notification records ----
typedef struct tagNMLISTVIEW {
  // Must stay first: the parent receives a pointer to this header and casts it to the full record
  // once hdr.code has told which one it is. The other notification records keep the same rule.
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // Compare with uOldState to find a transition: an item was just selected if LVIS_SELECTED is set
  // here and clear there, with LVIF_STATE in uChanged. Testing the new state alone also reacts to
  // mere focus changes.
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;

// Begins with the same fields as NMLISTVIEW in the same order and adds the modifier keys, a
// combination of LVKF_ bits.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

#define LVKF_ALT 0x0001
#define LVKF_CONTROL 0x0002
#define LVKF_SHIFT 0x0004

typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  // item.mask names what is requested; the handler fills those fields for item.iItem and
  // item.iSubItem. Text may be copied into pszText within cchTextMax characters, or pszText
  // pointed at a string that outlives the call.
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA, LV_DISPINFOA;

typedef struct tagLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
} NMLVDISPINFOW, *LPNMLVDISPINFOW, LV_DISPINFOW;

typedef NMLVDISPINFOA NMLVDISPINFO;
typedef NMLVDISPINFOA LV_DISPINFO;

typedef struct tagNMLVCACHEHINT {
  NMHDR hdr;
  int iFrom;
  // The last item of the range, itself included: iFrom 10 and iTo 19 cover ten items.
  int iTo;
} NMLVCACHEHINT, *LPNMLVCACHEHINT;

typedef struct tagNMLVFINDITEMA {
  NMHDR hdr;
  // The index where the search begins. The handler answers the index it found, or -1.
  int iStart;
  LVFINDINFOA lvfi;
} NMLVFINDITEMA, *LPNMLVFINDITEMA;

typedef struct tagNMLVFINDITEMW {
  NMHDR hdr;
  int iStart;
  LVFINDINFOW lvfi;
} NMLVFINDITEMW, *LPNMLVFINDITEMW;

typedef NMLVFINDITEMA NMLVFINDITEM;

typedef struct tagNMLVODSTATECHANGE {
  NMHDR hdr;
  int iFrom;
  int iTo;
  UINT uNewState;
  UINT uOldState;
} NMLVODSTATECHANGE, *LPNMLVODSTATECHANGE;

typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;

typedef struct tagNMLVGETINFOTIPA {
  NMHDR hdr;
  DWORD dwFlags;
  // A buffer supplied by the control; the handler writes at most cchTextMax characters, terminator
  // included.
  LPSTR pszText;
  int cchTextMax;
  int iItem;
  int iSubItem;
  LPARAM lParam;
} NMLVGETINFOTIPA, *LPNMLVGETINFOTIPA;

typedef struct tagNMLVGETINFOTIPW {
  NMHDR hdr;
  DWORD dwFlags;
  LPWSTR pszText;
  int cchTextMax;
  int iItem;
  int iSubItem;
  LPARAM lParam;
} NMLVGETINFOTIPW, *LPNMLVGETINFOTIPW;

typedef NMLVGETINFOTIPA NMLVGETINFOTIP;
#define LVGIT_UNFOLDED 0x0001

typedef struct tagNMLVCUSTOMDRAW {
  // Must stay first, because the general custom-draw code sees the record through this part. The
  // handler reads the drawing stage here, changes clrText or clrTextBk, and steers the next stages
  // by its return value.
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  // Meaningful in the sub-item stage; the parent has to request that stage while handling the
  // item.
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;

// ---- message helpers ----
inline int ListView_GetItemCount(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0); }
// The record may live on the stack because SendMessageA returns after the message has been
// handled. item.mask stays 0, since this message goes by stateMask alone. Index -1 applies the
// change to all items.
inline BOOL ListView_SetItemState(HWND hwnd, int i, UINT data, UINT mask) {
  LVITEMA item = {};
  item.stateMask = mask;
  item.state = data;
  return (BOOL)SendMessageA(hwnd, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&item);
}
inline UINT ListView_GetItemState(HWND hwnd, int i, UINT mask) {
  return (UINT)SendMessageA(hwnd, LVM_GETITEMSTATE, (WPARAM)i, (LPARAM)mask);
}
// To walk the selection, start with i = -1 and LVNI_SELECTED and pass each answer back in until -1
// comes. With items 2 and 5 selected, the answers are 2, 5, -1.
inline int ListView_GetNextItem(HWND hwnd, int i, UINT flags) {
  return (int)SendMessageA(hwnd, LVM_GETNEXTITEM, (WPARAM)i, MAKELPARAM(flags, 0));
}
// The zero wParam means no mask, so the whole set is replaced: styles not in ex are switched off.
// ListView_SetExtendedListViewStyleEx changes just the bits in its mask.
inline DWORD ListView_SetExtendedListViewStyle(HWND hwnd, DWORD ex) {
  return (DWORD)SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)ex);
}
inline DWORD ListView_SetExtendedListViewStyleEx(HWND hwnd, DWORD mask, DWORD ex) {
  return (DWORD)SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, (WPARAM)mask, (LPARAM)ex);
}
inline DWORD ListView_GetExtendedListViewStyle(HWND hwnd) {
  return (DWORD)SendMessageA(hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
}
inline BOOL ListView_SetCheckState(HWND hwnd, int i, BOOL check) {
  // Checked sends 0x2000, unchecked 0x1000. Limiting the mask to the state image leaves selection
  // and focus alone.
  return ListView_SetItemState(hwnd, i, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
// 1 checked, 0 unchecked (and -1 for an item without a check box state).
inline UINT ListView_GetCheckState(HWND hwnd, int i) {
  // 0x2000 >> 12 is 2, minus 1 gives 1; 0x1000 gives 0. Without a state image, 0 - 1 wraps to the
  // largest UINT, which counts as true, so compare the answer with 1 instead of using it as a
  // condition.
  return (ListView_GetItemState(hwnd, i, LVIS_STATEIMAGEMASK) >> 12) - 1;
}
inline HWND ListView_GetHeader(HWND hwnd) { return (HWND)SendMessageA(hwnd, LVM_GETHEADER, 0, 0); }
// partial TRUE is content with an item that is partly visible; FALSE scrolls until it is shown in
// full.
inline BOOL ListView_EnsureVisible(HWND hwnd, int i, BOOL partial) {
  return (BOOL)SendMessageA(hwnd, LVM_ENSUREVISIBLE, (WPARAM)i, MAKELPARAM(partial, 0));
}
inline UINT ListView_GetSelectedCount(HWND hwnd) { return (UINT)SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0); }
inline BOOL ListView_SetItemCountEx(HWND hwnd, int n, DWORD flags) {
  return (BOOL)SendMessageA(hwnd, LVM_SETITEMCOUNT, (WPARAM)n, (LPARAM)flags);
}
inline int ListView_GetTopIndex(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0); }
inline int ListView_GetCountPerPage(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0); }
inline int ListView_HitTest(HWND hwnd, LVHITTESTINFO* info) { return (int)SendMessageA(hwnd, LVM_HITTEST, 0, (LPARAM)info); }
inline int ListView_SubItemHitTest(HWND hwnd, LVHITTESTINFO* info) {
  return (int)SendMessageA(hwnd, LVM_SUBITEMHITTEST, 0, (LPARAM)info);
}
// which is an LVSIL_ code. The answer is the list previously set for that use, which the caller
// may need to destroy.
inline HIMAGELIST ListView_SetImageList(HWND hwnd, HIMAGELIST list, int which) {
  return (HIMAGELIST)SendMessageA(hwnd, LVM_SETIMAGELIST, (WPARAM)which, (LPARAM)list);
}
inline BOOL ListView_DeleteAllItems(HWND hwnd) { return (BOOL)SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0); }
inline BOOL ListView_GetItemRect(HWND hwnd, int i, RECT* rect, int code) {
  // The field carries the LVIR_ code in and the left edge out, so it must be set again before each
  // request; reusing a filled rectangle would send a coordinate as the code.
  if (rect) rect->left = code;
  return (BOOL)SendMessageA(hwnd, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)rect);
}
