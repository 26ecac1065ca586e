// The feature-pack menu bar: a toolbar whose buttons are the top-level items of a menu. An item
// with a submenu drops it down (as a feature-pack popup menu of the frame); a command item sends
// its command. In a feature-pack frame it takes the frame's menu when it is created.
#pragma once

#include <afxtoolbar.h>

class CMFCMenuBar : public CMFCToolBar {
  DECLARE_DYNCREATE(CMFCMenuBar)

 public:
  CMFCMenuBar();
  ~CMFCMenuBar() override;

  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE, UINT nID = AFX_IDW_MENUBAR) override;
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE,
                CRect rcBorders = CRect(1, 1, 1, 1), UINT nID = AFX_IDW_MENUBAR) override;
  // Makes the buttons from the menu's top-level items (the bar keeps a copy); bDefaultMenu: the
  // frame's own menu, kept as the default. Nothing happens for the menu already shown unless
  // bForceUpdate.
  virtual void CreateFromMenu(HMENU hMenu, BOOL bDefaultMenu = FALSE, BOOL bForceUpdate = FALSE);
  // The menu the bar shows (its copy), null when none.
  HMENU GetHMenu() const { return m_hMenu; }
  HMENU GetDefaultMenu() const { return m_hDefaultMenu; }
  // The menu bar's buttons are the menu button size.
  CSize GetButtonSize() const override { return GetMenuButtonSize(); }
  CSize GetImageSize() const override { return GetMenuImageSize(); }
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  // Keyboard access, from the frame's SC_KEYMENU: nChar 0 (Alt or F10 alone) selects the first
  // item, or leaves the bar when it is selecting already; then Left/Right move, Enter or Down
  // opens, Esc leaves. A character opens the item whose mnemonic ('&') it is.
  void OnMenuKey(UINT nChar);
  BOOL IsKeyboardSelecting() const { return m_bKeyboardMode; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  void LeaveKeyboardMode();
  void OpenItem(int index);
  int NextItem(int from, int step) const;

  BOOL m_bKeyboardMode = FALSE;
  HWND m_hwndFocusBefore = nullptr;

  HMENU m_hMenu = nullptr;
  HMENU m_hDefaultMenu = nullptr;
  DECLARE_MESSAGE_MAP()
};
