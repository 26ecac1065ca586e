// The feature-pack status bar: a row of panes (the first usually stretching over what the others
// leave), each with a text, a text colour, an icon and an optional progress bar. Panes with a
// command id follow their update handlers at idle (their text and whether they are enabled).
#pragma once

#include <afxbasepane.h>
#include <afxtoolbarimages.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
// Pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

// One pane of a status bar.
class CMFCStatusBarPaneInfo {
 public:
  UINT nID = 0;
  UINT nStyle = SBPS_NORMAL;
  // The width of the pane's text area.
  int cxText = 0;
  CString strText;
  CString strToolTip;
  // (COLORREF)-1: the visual manager's colour.
  COLORREF clrText = static_cast<COLORREF>(-1);
  COLORREF clrBackground = static_cast<COLORREF>(-1);
  // The pane's icon: from an icon, or from a bitmap (its own copies).
  HICON hIcon = nullptr;
  std::shared_ptr<CMFCToolBarImages> pBitmapIcon;
  int cxIcon = 0;
  int cyIcon = 0;
  // Progress: shown instead of the text while nProgressTotal > 0.
  long nProgressCurr = 0;
  long nProgressTotal = -1;
  BOOL bProgressText = FALSE;
  COLORREF clrProgressBar = static_cast<COLORREF>(-1);
  COLORREF clrProgressBarDest = static_cast<COLORREF>(-1);
  COLORREF clrProgressText = static_cast<COLORREF>(-1);
  // Where the pane is in the bar's client area.
  CRect rect;
};

class CMFCStatusBar : public CPane {
  DECLARE_DYNCREATE(CMFCStatusBar)

 public:
  CMFCStatusBar();
  ~CMFCStatusBar() override;

  // dwCtrlStyle: SBARS_SIZEGRIP for a size grip in the right corner.
  virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                      UINT nID = AFX_IDW_STATUS_BAR);
  virtual BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                        UINT nID = AFX_IDW_STATUS_BAR);

  // One pane per id; ID_SEPARATOR makes a stretching pane without borders, another id a pane as
  // wide as its string resource (the text up to '\n').
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

  // ---- panes ----
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  using CPane::GetPaneStyle;
  using CPane::SetPaneStyle;
  UINT GetPaneStyle(int nIndex) const;
  void SetPaneStyle(int nIndex, UINT nStyle);
  int GetPaneWidth(int nIndex) const;
  void SetPaneWidth(int nIndex, int cx);
  CString GetPaneText(int nIndex) const;
  void GetPaneText(int nIndex, CString& rString) const { rString = GetPaneText(nIndex); }
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  // (COLORREF)-1: back to the visual manager's colour.
  void SetPaneTextColor(int nIndex, COLORREF clrText = static_cast<COLORREF>(-1), BOOL bUpdate = TRUE);
  COLORREF GetPaneTextColor(int nIndex) const;
  void SetPaneBackgroundColor(int nIndex, COLORREF clrBackground = static_cast<COLORREF>(-1), BOOL bUpdate = TRUE);
  // The pane keeps a copy of the icon; null removes the icon.
  void SetPaneIcon(int nIndex, HICON hIcon, BOOL bUpdate = TRUE);
  // The pane keeps a copy of the bitmap, clrTransparent left out; null removes the icon.
  void SetPaneIcon(int nIndex, HBITMAP hBmp, COLORREF clrTransparent = RGB(255, 0, 255), BOOL bUpdate = TRUE);
  void SetTipText(int nIndex, LPCTSTR pszTipText);
  CString GetTipText(int nIndex) const;
  // Shows a progress bar in the pane instead of its text: nTotal > 0 is the range, -1 switches
  // it off; bDisplayText shows the percentage on the bar.
  void EnablePaneProgressBar(int nIndex, long nTotal = 100, BOOL bDisplayText = FALSE,
                             COLORREF clrBar = static_cast<COLORREF>(-1), COLORREF clrBarDest = static_cast<COLORREF>(-1),
                             COLORREF clrProgressText = static_cast<COLORREF>(-1));
  void SetPaneProgress(int nIndex, long nCurr, BOOL bUpdate = TRUE);
  long GetPaneProgress(int nIndex) const;
  long GetPaneProgressTotal(int nIndex) const;
  // Redraws the pane.
  void InvalidatePaneContent(int nIndex);
  // The pane's record, null for a bad index.
  CMFCStatusBarPaneInfo* GetPane(int nIndex) const;

  // ---- layout and update ----
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  // Places the panes in the client area.
  void AdjustLayout() override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  BOOL HasSizeGrip() const;

 protected:
  // Draws one pane: background, the visual manager's border, icon, then text or progress bar.
  virtual void OnDrawPane(CDC* pDC, CMFCStatusBarPaneInfo* pPane);
  // The part of a pane that holds its text (or progress bar): inside the margins, after the icon.
  CRect PaneTextRect(const CMFCStatusBarPaneInfo* pPane) const;
  void DrawProgress(CDC* pDC, CMFCStatusBarPaneInfo* pPane, const CRect& rect);
  HFONT BarFont() const;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnSetTextMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetTextMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetTextLengthMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetFontMessage(WPARAM wParam, LPARAM lParam);

  std::vector<std::unique_ptr<CMFCStatusBarPaneInfo>> m_panes;
  HFONT m_hFont = nullptr;
  // Space between a pane's edge and its text, and between its icon and its text.
  static constexpr int kPaneMargin = 3;
  DECLARE_MESSAGE_MAP()
};
