// Feature-pack popup menus: a copy of a menu that the frame may change before it shows (its
// OnShowPopupMenu), shown at a point, whose chosen command goes to the owner or the main frame.
#pragma once

#include <afxwin.h>

class CMFCToolBarButton;

// The items of a popup menu, by index.
class CMFCPopupMenuBar {
 public:
  explicit CMFCPopupMenuBar(HMENU hMenu = nullptr) : m_hMenu(hMenu) {}

  int GetCount() const;
  // The index of the item with this command, -1 when none has it.
  int CommandToIndex(UINT nID) const;
  // The command of an item (0 for a separator, -1 for a submenu).
  UINT GetItemID(int nIndex) const;
  CString GetButtonText(int nIndex) const;
  BOOL RemoveButton(int nIndex);
  // Inserts a command item before nIndex (-1: at the end); answers its index, -1 on failure.
  int InsertButton(UINT nID, LPCTSTR lpszText, int nIndex = -1);
  // Inserts a toolbar button (a menu button, say) as a command item with its id and text.
  int InsertButton(const CMFCToolBarButton& button, int nIndex = -1);
  // Inserts a separator; answers its index, -1 on failure.
  int InsertSeparator(int nIndex = -1);
  HMENU GetHMenu() const { return m_hMenu; }

 private:
  HMENU m_hMenu;
};

class CMFCPopupMenu : public CObject {
  DECLARE_DYNAMIC(CMFCPopupMenu)

 public:
  CMFCPopupMenu();
  ~CMFCPopupMenu() override;
  CMFCPopupMenu(const CMFCPopupMenu&) = delete;
  CMFCPopupMenu& operator=(const CMFCPopupMenu&) = delete;

  // Whether popup menus take the keyboard focus when they open (default TRUE). Menus here are
  // tracked by the menu loop of the window layer, which leaves the focus where it was; the
  // setting is kept for the windows that ask it.
  static void SetForceMenuFocus(BOOL bValue);
  static BOOL GetForceMenuFocus();

  // Shows a copy of hMenu at (x, y) (screen) for pWndParent and waits until it closes. The
  // frame of pWndParent (a CFrameWndEx) may change or refuse it (OnShowPopupMenu) and hears
  // of its closing (OnClosePopupMenu); the items' update handlers run on the command window
  // before it shows. A chosen command is posted as WM_COMMAND to pWndParent with bOwnMessage,
  // else to its top-level frame (the main window without one). FALSE when the menu was refused
  // or could not be shown.
  BOOL Create(CWnd* pWndParent, int x, int y, HMENU hMenu, BOOL bLocked = FALSE, BOOL bOwnMessage = FALSE,
              BOOL bRightAlign = FALSE);

  CMFCPopupMenuBar* GetMenuBar() { return &m_menuBar; }
  HMENU GetHMenu() const { return m_hMenu; }
  // Where the chosen command goes.
  CWnd* GetMessageWnd() const { return m_pMessageWnd; }
  // The command chosen in the last Create (0: none).
  UINT GetResult() const { return m_nResult; }

  // A deep copy of a menu (items, states, submenus); null for null.
  static HMENU CopyMenu(HMENU hMenu);

 private:
  HMENU m_hMenu = nullptr;
  CMFCPopupMenuBar m_menuBar;
  CWnd* m_pMessageWnd = nullptr;
  UINT m_nResult = 0;
};
