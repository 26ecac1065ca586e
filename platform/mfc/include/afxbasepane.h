// Panes: the child windows a frame lays out along its edges (toolbars, the menu bar, the status
// bar, the caption bar). A pane keeps its own style bits (CBRS_: alignment, borders, gripper,
// tooltips), answers the size it wants for the frame's layout, and follows the update handlers of
// its commands at idle time.
#pragma once

#include <afxwin.h>

// ---- pane styles (the CBRS_ part of a pane's creation style) ----
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

#define AFX_DEFAULT_TOOLBAR_STYLE (WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_HIDE_INPLACE)
#define AFX_IDW_MENUBAR 0xE806
#define AFX_IDW_CAPTIONBAR 0xE807

class CBasePane : public CWnd {
  DECLARE_DYNAMIC(CBasePane)

 public:
  CBasePane() = default;

  // Creates the pane window: the CBRS_ bits of dwStyle become the pane style, the rest the
  // window style.
  virtual BOOL CreatePaneWindow(DWORD dwStyleEx, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                                const RECT& rect, CWnd* pParentWnd, UINT nID);

  // ---- style ----
  virtual DWORD GetPaneStyle() const { return m_dwStyle; }
  virtual void SetPaneStyle(DWORD dwNewStyle);
  // The edge the pane sits on (one CBRS_ALIGN_ bit, 0 when none).
  virtual DWORD GetCurrentAlignment() const { return m_dwStyle & CBRS_ALIGN_ANY; }
  virtual void SetPaneAlignment(DWORD dwAlignment);
  // Laid out along the top or bottom edge (or not docked at all).
  virtual BOOL IsHorizontal() const;
  // The edges the pane may be docked on (CBRS_ALIGN_ bits).
  virtual void EnableDocking(DWORD dwAlignment) { m_dwEnabledAlignment = dwAlignment & CBRS_ALIGN_ANY; }
  DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }
  virtual BOOL CanBeResized() const { return FALSE; }
  virtual BOOL CanFloat() const { return FALSE; }

  // ---- visibility and layout ----
  // Whether the pane's window is shown (its own flag, not its parents').
  virtual BOOL IsVisible() const;
  // Shows or hides the window; the frame lays its panes out again unless bDelay.
  virtual void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate);
  // The size the pane wants: bHorz for a top or bottom pane; bStretch asks it to fill the frame's
  // width (or height). The base: the current window size.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  // The size for the layout in the pane's current orientation.
  virtual CSize CalcSize(BOOL bVertDock) { return CalcFixedLayout(FALSE, !bVertDock); }
  // Lays out the pane's own contents after a change (buttons, panes of text).
  virtual void AdjustLayout() {}
  // Asks the frame the pane lives in to lay its panes out again.
  virtual void AdjustDockingLayout();
  // The frame the pane is laid out in (its parent frame), or null.
  virtual CFrameWnd* GetDockSiteFrameWnd() const;
  // Placed by a frame along one of its edges.
  virtual BOOL IsDocked() const { return GetCurrentAlignment() != 0; }

  // ---- commands ----
  // Runs the update handlers of the pane's commands through pTarget (the owner frame at idle).
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

  DWORD m_dwStyle = 0;
  DWORD m_dwEnabledAlignment = 0;
  DECLARE_MESSAGE_MAP()
};

// A pane with borders (space left free inside its edges) and an optional gripper.
class CPane : public CBasePane {
  DECLARE_DYNAMIC(CPane)

 public:
  CPane() = default;

  void SetBorders(int cxLeft = 0, int cyTop = 0, int cxRight = 0, int cyBottom = 0);
  void SetBorders(LPCRECT lpRect);
  CRect GetBorders() const { return CRect(m_cxLeftBorder, m_cyTopBorder, m_cxRightBorder, m_cyBottomBorder); }
  // The client rectangle less the borders and the gripper.
  virtual void CalcInsideRect(CRect& rect, BOOL bHorz) const;
  // Width (horizontal pane) or height (vertical pane) of the gripper, 0 without CBRS_GRIPPER.
  virtual int GetGripperSize() const;

 protected:
  int m_cxLeftBorder = 0;
  int m_cxRightBorder = 0;
  int m_cyTopBorder = 2;
  int m_cyBottomBorder = 2;
};
