// The application's context menus: menus shown at a point as feature-pack popup menus.
#pragma once

#include <afxpopupmenu.h>

class CContextMenuManager : public CObject {
 public:
  CContextMenuManager();
  ~CContextMenuManager() override;

  // Shows the first submenu of menu resource uiMenuResId; see CMFCPopupMenu::Create.
  BOOL ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE,
                     BOOL bRightAlign = FALSE);
  // Shows the popup menu hmenuPopup; see CMFCPopupMenu::Create.
  BOOL ShowPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE,
                     BOOL bRightAlign = FALSE);
  // Shows the menu and answers the chosen command (0: none) without sending it.
  UINT TrackPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bRightAlign = FALSE);
};

// The application's context-menu manager (CWinAppEx::InitContextMenuManager), or null.
extern CContextMenuManager* afxContextMenuManager;
