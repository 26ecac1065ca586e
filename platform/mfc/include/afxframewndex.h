// The feature-pack frame: a frame whose bars (menu bar, toolbars, status bar) are panes laid
// out by its docking manager, with the view in what remains; it hears of every feature-pack
// popup menu shown for it.
#pragma once

#include <afxbasepane.h>
#include <afxdockingmanager.h>
#include <afxpopupmenu.h>

#include <vector>

class CFrameWndEx : public CFrameWnd {
  DECLARE_DYNCREATE(CFrameWndEx)

 public:
  CFrameWndEx();
  ~CFrameWndEx() override;

  // Creates the frame with the title of string resource nIDResource (the text before its first
  // '\n') and keeps menu resource nIDResource as the frame's menu (for its menu bar).
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW, CWnd* pParentWnd = nullptr,
                 CCreateContext* pContext = nullptr) override;
  // The menu loaded by LoadFrame (owned by the frame), or null.
  HMENU GetDefaultMenu() const { return m_hMenuDefault; }

  // ---- panes ----
  BOOL EnableDocking(DWORD dwDockStyle) { return m_dockManager.EnableDocking(dwDockStyle); }
  void DockPane(CBasePane* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  BOOL AddPane(CBasePane* pControlBar, BOOL bTail = TRUE);
  void RemovePaneFromDockManager(CBasePane* pControlBar);
  // Shows or hides a pane and lays the panes out again (at the next idle with bDelay).
  void ShowPane(CBasePane* pBar, BOOL bShow, BOOL bDelay, BOOL bActivate);
  CBasePane* GetPane(UINT nID) { return m_dockManager.FindPaneByID(nID); }
  CDockingManager* GetDockingManager() { return &m_dockManager; }
  // Lays the panes out, then the view over what remains.
  void RecalcLayout(BOOL bNotify = TRUE) override;

  // ---- popup menus ----
  // A feature-pack popup menu is about to show for this frame; FALSE keeps it from showing.
  virtual BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup);
  // It closed.
  virtual void OnClosePopupMenu(CMFCPopupMenu* pMenuPopup);
  // How many feature-pack popup menus of this frame are open (the one being shown counts).
  int GetOpenPopupMenuCount() const { return m_nOpenPopups; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  // Takes into the layout the panes made as the frame's children since the last layout.
  void AddNewChildPanes();

  CDockingManager m_dockManager;
  // Panes the program took out of the layout (they do not join again by themselves).
  std::vector<HWND> m_removedPanes;
  HMENU m_hMenuDefault = nullptr;
  BOOL m_bDelayedLayout = FALSE;
  int m_nOpenPopups = 0;
  friend class CMFCPopupMenu;
  DECLARE_MESSAGE_MAP()
};
