// The feature-pack application: CWinApp with the managers of the feature-pack windows (context
// menus, shell, tooltips), the registry section of its workspace, and context menus shown at
// a point.
#pragma once

#include <afxcontextmenumanager.h>
#include <afxshellmanager.h>
#include <afxtooltipmanager.h>

class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)

 public:
  explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);
  ~CWinAppEx() override;

  // Each makes the application's manager once (afxContextMenuManager...); FALSE when it
  // exists already.
  BOOL InitContextMenuManager();
  BOOL InitShellManager();
  BOOL InitTooltipManager();
  CContextMenuManager* GetContextMenuManager();
  CShellManager* GetShellManager();
  CTooltipManager* GetTooltipManager();

  // Shows the first submenu of menu resource uiMenuResId at point (screen) for pWnd, as a
  // feature-pack popup menu whose command goes to the main frame; FALSE when it did not show.
  virtual BOOL ShowPopupMenu(UINT uiMenuResId, const CPoint& point, CWnd* pWnd);

  // The section below the application's registry key where the workspace keeps its values
  // ("Workspace" by default); answers the former one.
  CString SetRegistryBase(LPCTSTR lpszSectionName = nullptr);
  LPCTSTR GetRegistryBase() const { return m_strRegSection; }
  // "Software\<registry key>\<profile name>\<registry base>" and, when given, "\<lpszSectionAdd>".
  CString GetRegSectionPath(LPCTSTR lpszSectionAdd = nullptr) const;

  // Deletes the managers this application made, then the base handling.
  int ExitInstance() override;

  // Whether the workspace (bar layout) is stored at exit and restored at start. The layout is
  // not stored: the frames lay their panes out from the program's calls alone.
  BOOL m_bSaveState = TRUE;
  BOOL m_bResourceSmartUpdate = FALSE;

 protected:
  CString m_strRegSection;
  BOOL m_bContextMenuManagerAutocreated = FALSE;
  BOOL m_bShellManagerAutocreated = FALSE;
  BOOL m_bTooltipManagerAutocreated = FALSE;
};
