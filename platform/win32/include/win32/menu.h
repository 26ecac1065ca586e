// Menus as data: items with types, states, command numbers, texts and sub-menus, addressed by
// command number or by position. Nothing is drawn here; the UI layer shows a menu through the
// TrackPopupMenu hook and reads it with GetMenuItemInfo.
#pragma once

#include <functional>

#include "win32/types.h"

// ---- MF_ flags (AppendMenu, InsertMenu, ModifyMenu, CheckMenuItem, ...) ----
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L

// ---- item types and states (MENUITEMINFO) ----
#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

typedef struct tagMENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOW, *LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;

typedef MENUITEMINFOA MENUITEMINFO;
typedef LPMENUITEMINFOA LPMENUITEMINFO;
typedef LPCMENUITEMINFOA LPCMENUITEMINFO;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, with it, every sub-menu it holds.
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);

// uIDNewItem is the command number, or the sub-menu's handle with MF_POPUP. lpNewItem is the
// text (MF_STRING), the bitmap handle (MF_BITMAP) or the item data (MF_OWNERDRAW).
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// Inserts before the item at uPosition (by position; past the end or -1 appends) or before
// the item with that command number.
BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi);
BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi);
// Replaces the item; a sub-menu that the item no longer holds is destroyed.
BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// RemoveMenu keeps an item's sub-menu alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);

// The menu of a top-level window (its creation's hMenu). Windows draw no menu bar: the menu is
// reached from the keyboard (DefWindowProc's SC_KEYMENU: Alt or F10 alone selects the first item,
// WM_MENUSELECT telling which; Left/Right move, Enter or Down opens, Esc or Alt leaves; Alt with
// a mnemonic opens that item's popup; WM_INITMENU and WM_INITMENUPOPUP come first).
HMENU GetMenu(HWND hWnd);
BOOL SetMenu(HWND hWnd, HMENU hMenu);
// The window's own copy of the window menu (Restore, Move, Size, Minimize, Maximize, Close),
// made on the first call and destroyed with the window; items the program appends send it
// WM_SYSCOMMAND. Null for a child window or one without WS_SYSMENU; bRevert drops the copy and
// answers null.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL DrawMenuBar(HWND hWnd);

int GetMenuItemCount(HMENU hMenu);
// The item's command number; -1 for a sub-menu item or a position that does not exist.
UINT GetMenuItemID(HMENU hMenu, int nPos);
HMENU GetSubMenu(HMENU hMenu, int nPos);
// Copies at most cchMax-1 characters and returns the count copied; with no buffer or cchMax 0,
// returns the text's length.
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii);
BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);
BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii);
BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii);

// Previous check state (MF_CHECKED or MF_UNCHECKED), or -1 when the item does not exist.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// Previous MF_GRAYED/MF_DISABLED bits, or -1 when the item does not exist.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// Checks one item of the group first..last as a radio item and clears check and radio type
// of the others; the three items must be in one menu, the checked one inside the group.
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
// Type and state flags; for a sub-menu item MF_POPUP and the flags in the low byte, the
// sub-menu's item count in the high byte. -1 when the item does not exist.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// uItem -1 clears the default item of the menu.
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);

inline BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return AppendMenuA(hMenu, uFlags, uIDNewItem, lpNewItem);
}
inline BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return InsertMenuA(hMenu, uPosition, uFlags, uIDNewItem, lpNewItem);
}
inline BOOL InsertMenuItem(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi) {
  return InsertMenuItemA(hmenu, item, fByPosition, lpmi);
}
inline BOOL ModifyMenu(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return ModifyMenuA(hMnu, uPosition, uFlags, uIDNewItem, lpNewItem);
}
inline int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  return GetMenuStringA(hMenu, uIDItem, lpString, cchMax, flags);
}
inline BOOL GetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii) {
  return GetMenuItemInfoA(hmenu, item, fByPosition, lpmii);
}
inline BOOL SetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmii) {
  return SetMenuItemInfoA(hmenu, item, fByPosition, lpmii);
}

// ---- showing a pop-up menu ----
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L
#define TPM_HORPOSANIMATION 0x0400L
#define TPM_HORNEGANIMATION 0x0800L
#define TPM_VERPOSANIMATION 0x1000L
#define TPM_VERNEGANIMATION 0x2000L
#define TPM_NOANIMATION 0x4000L
#define TPM_LAYOUTRTL 0x8000L
#define TPM_WORKAREA 0x10000L

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// With TPM_RETURNCMD: the chosen command number, 0 when nothing was chosen. Otherwise nonzero
// on success, and a chosen command is posted to the owner as WM_COMMAND (not with
// TPM_NONOTIFY). Without a hook (no UI) it fails with ERROR_CALL_NOT_IMPLEMENTED.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);

namespace win32 {

struct TrackPopupRequest {
  HMENU menu;
  UINT flags;
  int x;
  int y;
  HWND owner;
  const RECT* exclude;  // null when the caller gave none
};

// Shows the menu and answers the chosen command number (0: none). Installed by the UI layer,
// or by tests; an empty function removes it.
using TrackPopupMenuHook = std::function<UINT(const TrackPopupRequest&)>;
void SetTrackPopupMenuHook(TrackPopupMenuHook hook);

// Whether a screen point (device pixels) lies on a window that the window layer shows without a
// window of its own here (popup menus, message boxes): WindowFromPoint finds no window there, as
// it would find the menu's. The window layer puts its query in place.
typedef bool (*CoveredPointQuery)(POINT point);
CoveredPointQuery SetCoveredPointQuery(CoveredPointQuery query);

}  // namespace win32
