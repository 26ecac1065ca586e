// The layout of a frame's panes: each pane takes a strip of the frame's client area at its side
// (top, bottom, left, right), outermost first: panes that joined without docking at the bottom
// (status bars), then the docked panes in the order they were docked, then the other panes
// that joined without docking (a caption bar); the view gets what remains.
#pragma once

#include <afxbasepane.h>

#include <vector>

// Child ids of the four docking sides (the dock bar ids of DockPane).
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E

enum AFX_DOCK_TYPE { DT_UNDEFINED = 0, DT_IMMEDIATE = 1, DT_STANDARD = 2, DT_SMART = 0x80 };
enum AFX_SMARTDOCK_THEME { AFX_SDT_DEFAULT = 0, AFX_SDT_VS2005 = 1, AFX_SDT_VS2008 = 2 };

class CDockingManager : public CObject {
 public:
  CDockingManager() = default;
  ~CDockingManager() override = default;
  CDockingManager(const CDockingManager&) = delete;
  CDockingManager& operator=(const CDockingManager&) = delete;

  // How panes dragged by the user dock (process-wide). Panes here are docked by the program
  // only, so the mode is kept for the windows that ask it.
  static void SetDockingMode(AFX_DOCK_TYPE dockMode, AFX_SMARTDOCK_THEME theme = AFX_SDT_DEFAULT);
  static AFX_DOCK_TYPE GetDockingMode();

  BOOL Create(CFrameWnd* pParentWnd);
  CFrameWnd* GetDockSiteFrameWnd() const { return m_pParentWnd; }

  // The sides panes may dock at (CBRS_ALIGN_* bits).
  BOOL EnableDocking(DWORD dwDockStyle);
  DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }

  // Takes a pane into the layout at the side of its own alignment (bTail: after the panes
  // there, else before them, that is outermost). FALSE for null or a pane already in it.
  BOOL AddPane(CBasePane* pWnd, BOOL bFail = TRUE, BOOL bTail = TRUE);
  // Docks a pane at the side of nDockBarID (AFX_IDW_DOCKBAR_*; 0: the pane's own alignment, or
  // the first enabled side the pane allows). A pane docked before moves to the new side.
  void DockPane(CBasePane* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  // Takes the pane out of the layout.
  void RemovePaneFromDockManager(CBasePane* pWnd);
  BOOL IsPaneInLayout(const CBasePane* pWnd) const;
  // The pane of that child id, or null.
  CBasePane* FindPaneByID(UINT uBarID) const;
  // The panes in layout order, outermost first (panes whose window is gone are left out).
  std::vector<CBasePane*> GetPanes() const;

  // Moves the visible panes to their strips of the frame's client area and keeps what remains.
  void AdjustDockingLayout();
  // The client area left for the view after the last layout.
  CRect GetClientAreaBounds() const { return m_rectClientAreaBounds; }
  // Whether a pane was shown or hidden since the last layout.
  BOOL IsLayoutStale() const;

  // The side (CBRS_ALIGN_TOP...) of a dock bar id, 0 for another id.
  static DWORD AlignmentOfDockBar(UINT nDockBarID);

 private:
  CFrameWnd* m_pParentWnd = nullptr;
  DWORD m_dwEnabledAlignment = 0;
  // The panes by window, so that a pane destroyed meanwhile is passed over.
  std::vector<HWND> m_panes;
  // Those of them docked by DockPane.
  std::vector<HWND> m_docked;
  // Visibility of each pane at the last layout.
  std::vector<bool> m_laidOutVisible;
  CRect m_rectClientAreaBounds;
};
