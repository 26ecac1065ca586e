// Feature-pack popup menus and the application's context-menu manager.
#include <afxcontextmenumanager.h>
#include <afxframewndex.h>
#include <afxtoolbarbutton.h>

#include <vector>

// Shows popup menus from private copies and sends the chosen command to a message window. The
// manager loads or receives a menu and runs a short-lived CMFCPopupMenu, whose Create copies the
// items, lets an extended frame refuse, runs the update handlers, tracks the menu and posts
// WM_COMMAND. The menu bar class reads and edits items by position in the menu it is given. The
// manager's own TrackPopupMenu skips all this and just returns the chosen ID.
CContextMenuManager* afxContextMenuManager = nullptr;

namespace {

BOOL g_forceMenuFocus = TRUE;

// Asks twice: with no buffer the first call yields the length without the terminator, and the
// second fetches the text. "Open" gives 4, so 5 chars are reserved. A failure at either step gives
// an empty string.
CString PopupItemText(HMENU hMenu, int nIndex) {
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STRING;
  if (!::GetMenuItemInfoA(hMenu, static_cast<UINT>(nIndex), TRUE, &mii)) return CString();
  std::vector<char> text(mii.cch + 1, '\0');
  mii.dwTypeData = text.data();
  // On input cch is the buffer size including the terminator, not the text length that the first
  // call left there.
  mii.cch = static_cast<UINT>(text.size());
  if (!::GetMenuItemInfoA(hMenu, static_cast<UINT>(nIndex), TRUE, &mii)) return CString();
  return CString(text.data());
}

// Runs the update handlers of the menu and its submenus through the frame's routing.
void UpdatePopupItems(CWnd* pTarget, HMENU hMenu) {
  if (pTarget == nullptr || pTarget->GetSafeHwnd() == nullptr || hMenu == nullptr) return;
  pTarget->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  // Counted after the message, since the handlers may have added or removed items.
  const int n = ::GetMenuItemCount(hMenu);
  for (int i = 0; i < n; ++i)
    if (HMENU sub = ::GetSubMenu(hMenu, i)) UpdatePopupItems(pTarget, sub);
}

}  // namespace

// ---- items ----

int CMFCPopupMenuBar::GetCount() const { return m_hMenu != nullptr ? ::GetMenuItemCount(m_hMenu) : 0; }

// Looks at this level only and returns the first match. Separators normally have ID 0, and items
// opening a submenu report UINT -1.
int CMFCPopupMenuBar::CommandToIndex(UINT nID) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (::GetMenuItemID(m_hMenu, i) == nID) return i;
  return -1;
}

// 0 means out of range but is also the usual ID of a separator; an item that opens a submenu gives
// UINT -1.
UINT CMFCPopupMenuBar::GetItemID(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return 0;
  return ::GetMenuItemID(m_hMenu, nIndex);
}

CString CMFCPopupMenuBar::GetButtonText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return CString();
  return PopupItemText(m_hMenu, nIndex);
}

BOOL CMFCPopupMenuBar::RemoveButton(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  // DeleteMenu also destroys a submenu attached to the item, so handles to it become invalid.
  return ::DeleteMenu(m_hMenu, static_cast<UINT>(nIndex), MF_BYPOSITION);
}

int CMFCPopupMenuBar::InsertButton(UINT nID, LPCTSTR lpszText, int nIndex) {
  if (m_hMenu == nullptr) return -1;
  const int n = GetCount();
  // Negative or too large positions append: with 3 items, -1 and 9 both become 3, and 3 is what
  // the caller gets back.
  if (nIndex < 0 || nIndex > n) nIndex = n;
  if (!::InsertMenu(m_hMenu, static_cast<UINT>(nIndex), MF_BYPOSITION | MF_STRING, nID, lpszText)) return -1;
  return nIndex;
}

// Takes over the button's command ID and text; nothing else of the button reaches the menu.
int CMFCPopupMenuBar::InsertButton(const CMFCToolBarButton& button, int nIndex) {
  return InsertButton(button.m_nID, button.m_strText, nIndex);
}

int CMFCPopupMenuBar::InsertSeparator(int nIndex) {
  if (m_hMenu == nullptr) return -1;
  const int n = GetCount();
  if (nIndex < 0 || nIndex > n) nIndex = n;
  if (!::InsertMenu(m_hMenu, static_cast<UINT>(nIndex), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) return -1;
  return nIndex;
}

// ---- the popup ----

IMPLEMENT_DYNAMIC(CMFCPopupMenu, CObject)

CMFCPopupMenu::CMFCPopupMenu() = default;

CMFCPopupMenu::~CMFCPopupMenu() {
  // DestroyMenu also destroys attached submenus, so the whole tree made by CopyMenu goes with it.
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
}

void CMFCPopupMenu::SetForceMenuFocus(BOOL bValue) { g_forceMenuFocus = bValue; }

BOOL CMFCPopupMenu::GetForceMenuFocus() { return g_forceMenuFocus; }

// Makes a deep copy that the caller must destroy. Item data is copied as a plain value, so both
// menus refer to the same thing if it is a pointer.
HMENU CMFCPopupMenu::CopyMenu(HMENU hMenu) {
  if (hMenu == nullptr) return nullptr;
  HMENU copy = ::CreatePopupMenu();
  const int n = ::GetMenuItemCount(hMenu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    if (!::GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &mii)) continue;
    // Held in a local because dwTypeData points into it until the item has been inserted.
    CString text = PopupItemText(hMenu, i);
    if (!(mii.fType & MFT_SEPARATOR)) {
      mii.fMask |= MIIM_STRING;
      mii.dwTypeData = const_cast<LPSTR>(static_cast<LPCSTR>(text));
      mii.cch = static_cast<UINT>(text.GetLength());
    }
    // Submenus are copied too. Sharing the handle would let DestroyMenu on the copy destroy the
    // source's submenu.
    if (mii.hSubMenu != nullptr) mii.hSubMenu = CopyMenu(mii.hSubMenu);
    ::InsertMenuItemA(copy, static_cast<UINT>(i), TRUE, &mii);
  }
  return copy;
}

// Runs until the menu closes. The result says whether it was shown, not whether something was
// picked: that is in m_nResult, with 0 for no choice. The caller keeps ownership of hMenu.
BOOL CMFCPopupMenu::Create(CWnd* pWndParent, int x, int y, HMENU hMenu, BOOL, BOOL bOwnMessage, BOOL bRightAlign) {
  m_nResult = 0;
  if (hMenu == nullptr) return FALSE;
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
  m_hMenu = CopyMenu(hMenu);
  m_menuBar = CMFCPopupMenuBar(m_hMenu);

  // The frame is the parent itself, else the parent's top-level frame, else the application's main
  // window if that is a frame.
  CFrameWnd* pFrame = nullptr;
  if (pWndParent != nullptr && pWndParent->GetSafeHwnd() != nullptr) {
    pFrame = pWndParent->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(pWndParent)
                                                              : pWndParent->GetTopLevelFrame();
  }
  if (pFrame == nullptr) {
    CWnd* pMain = AfxGetMainWnd();
    if (pMain != nullptr && pMain->IsKindOf(RUNTIME_CLASS(CFrameWnd))) pFrame = static_cast<CFrameWnd*>(pMain);
  }
  // Commands go to the parent if it asked for them, otherwise to the frame; with no frame the
  // parent serves after all.
  m_pMessageWnd = bOwnMessage && pWndParent != nullptr ? pWndParent : static_cast<CWnd*>(pFrame);
  if (m_pMessageWnd == nullptr) m_pMessageWnd = pWndParent;
  CFrameWndEx* pFrameEx =
      pFrame != nullptr && pFrame->IsKindOf(RUNTIME_CLASS(CFrameWndEx)) ? static_cast<CFrameWndEx*>(pFrame) : nullptr;

  if (pFrameEx != nullptr) {
    // Raised before the frame's hook runs and lowered on both ways out, so the count must stay
    // paired if another return is added.
    ++pFrameEx->m_nOpenPopups;
    if (!pFrameEx->OnShowPopupMenu(this)) {
      --pFrameEx->m_nOpenPopups;
      return FALSE;
    }
  }
  // Follows OnShowPopupMenu so that items the frame inserts there get their update handlers run
  // too.
  UpdatePopupItems(pFrame != nullptr ? static_cast<CWnd*>(pFrame) : m_pMessageWnd, m_hMenu);
  HWND owner = m_pMessageWnd != nullptr ? m_pMessageWnd->GetSafeHwnd() : nullptr;
  // TPM_RETURNCMD makes the call return the item's ID, which is why the command has to be posted
  // by hand below.
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON | (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  ::SetLastError(0);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr));
  // Zero can mean a dismissed menu or a failure. The error was cleared beforehand, so a stale code
  // cannot mislead this test, and a menu closed without a choice still counts as shown.
  const BOOL shown = chosen != 0 || ::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED;
  if (pFrameEx != nullptr) {
    --pFrameEx->m_nOpenPopups;
    // m_nResult is still 0 while this hook runs; the choice is stored afterwards.
    pFrameEx->OnClosePopupMenu(this);
  }
  m_nResult = chosen;
  // Posted, not sent, so the handler runs from the message loop and not inside this call. The zero
  // high word marks a menu command.
  if (chosen != 0 && owner != nullptr) ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return shown;
}

// ---- the manager ----

CContextMenuManager::CContextMenuManager() = default;

CContextMenuManager::~CContextMenuManager() {
  // Another manager may have taken the global pointer since, and that one must stay.
  if (afxContextMenuManager == this) afxContextMenuManager = nullptr;
}

BOOL CContextMenuManager::ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage,
                                        BOOL bRightAlign) {
  HMENU hMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(uiMenuResId));
  if (hMenu == nullptr) return FALSE;
  // A menu resource is a bar, so its first popup is what gets shown. The loaded menu can be
  // destroyed right after because Create worked on a copy.
  const BOOL shown = ShowPopupMenu(::GetSubMenu(hMenu, 0), x, y, pWndOwner, bOwnMessage, bRightAlign);
  ::DestroyMenu(hMenu);
  return shown;
}

BOOL CContextMenuManager::ShowPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage,
                                        BOOL bRightAlign) {
  if (hmenuPopup == nullptr) return FALSE;
  // A local is enough, as Create does not return until the menu has closed.
  CMFCPopupMenu menu;
  return menu.Create(pWndOwner, x, y, hmenuPopup, FALSE, bOwnMessage, bRightAlign);
}

// Tracks the caller's menu directly and returns the ID, or 0 for no choice. Nothing is posted and
// no update handlers run.
UINT CContextMenuManager::TrackPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bRightAlign) {
  if (hmenuPopup == nullptr) return 0;
  HWND owner = pWndOwner != nullptr ? pWndOwner->GetSafeHwnd() : nullptr;
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  return static_cast<UINT>(::TrackPopupMenu(hmenuPopup, flags, x, y, 0, owner, nullptr));
}
