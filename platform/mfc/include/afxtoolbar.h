// The feature-pack toolbar: a pane holding a row of buttons (commands with images from a toolbar
// resource, separators, buttons that host windows or drop menus down). A click sends the button's
// command to the bar's owner as WM_COMMAND; at idle the buttons follow the update handlers of
// their commands; with CBRS_TOOLTIPS a button shows its tooltip text.
#pragma once

#include <afxbasepane.h>
#include <afxtoolbarbutton.h>
#include <afxtoolbarimages.h>

#include <vector>

class CToolTipCtrl;

// Toolbar resource: WORD version (1), image width, image height, count, then the commands of the
// buttons (0 for a separator). Its images are the bitmap resource of the same id.
#ifndef RT_TOOLBAR
#define RT_TOOLBAR MAKEINTRESOURCE(241)
#endif
#ifndef TBSTYLE_FLAT
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_TRANSPARENT 0x8000
#endif

class CMFCToolBar : public CPane {
  DECLARE_DYNCREATE(CMFCToolBar)

 public:
  CMFCToolBar();
  ~CMFCToolBar() override;

  // ---- creation ----
  virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE, UINT nID = AFX_IDW_TOOLBAR);
  // dwCtrlStyle: TBSTYLE_FLAT, TBSTYLE_TRANSPARENT (the bar's background is its parent's);
  // rcBorders: the pane's borders.
  virtual BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE,
                        CRect rcBorders = CRect(1, 1, 1, 1), UINT nID = AFX_IDW_TOOLBAR);
  // Buttons from toolbar resource uiResID and images from its bitmap; uiColdResID: images shown
  // while the mouse is not over a button; uiHotResID: images shown while it is; uiDisabledResID:
  // images of disabled buttons (else the normal ones greyed). bLocked: the user may not change
  // the bar. FALSE when the resource is missing or malformed.
  virtual BOOL LoadToolBar(UINT uiResID, UINT uiColdResID = 0, UINT uiMenuResID = 0, BOOL bLocked = FALSE,
                           UINT uiDisabledResID = 0, UINT uiMenuDisabledResID = 0, UINT uiHotResID = 0);
  // Buttons of these commands (0: separator), image i for the i-th command button.
  BOOL SetButtons(const UINT* lpIDArray, int nIDCount, BOOL bRemoveExisting = TRUE);

  // ---- buttons ----
  int GetCount() const { return static_cast<int>(m_Buttons.size()); }
  CMFCToolBarButton* GetButton(int iIndex) const;
  // The index of the first button with this command at or after iIndex, -1 when none.
  int CommandToIndex(UINT nIDFind, int iIndex = 0) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  // The button under a point of the client area, -1 when none.
  virtual int HitTest(CPoint point);
  // Inserts a copy of the button before iInsertAt (-1: at the end); its index, -1 on failure.
  virtual int InsertButton(const CMFCToolBarButton& button, INT_PTR iInsertAt = -1);
  virtual int InsertSeparator(INT_PTR iInsertAt = -1);
  // Removes a button; a separator left first, last or next to another separator goes too.
  virtual BOOL RemoveButton(int iIndex);
  virtual void RemoveAllButtons();
  // Puts a copy of the button in place of the (first, or every) button of command uiCmd; the
  // number of buttons replaced.
  int ReplaceButton(UINT uiCmd, const CMFCToolBarButton& button, BOOL bAll = FALSE);
  void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
  void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
  UINT GetButtonStyle(int nIndex) const;
  virtual void SetButtonStyle(int nIndex, UINT nStyle);
  CString GetButtonText(int nIndex) const;
  BOOL SetButtonText(int nIndex, LPCTSTR lpszText);

  // ---- sizes ----
  // Button and image sizes of this bar in screen pixels (a locked bar's own; else the default
  // ones). The sizes set are those of a 96-dpi screen and grow with the screen's DPI.
  virtual CSize GetButtonSize() const { return m_bLocked ? m_sizeButtonLocked : ScaleToScreen(s_sizeButton); }
  virtual CSize GetImageSize() const { return m_bLocked ? m_sizeImageLocked : ScaleToScreen(s_sizeImage); }
  // bDontScale: the sizes are screen pixels already.
  void SetLockedSizes(SIZE sizeButton, SIZE sizeImage, BOOL bDontScale = FALSE);
  // Default sizes of the unlocked bars.
  static void SetSizes(SIZE sizeButton, SIZE sizeImage);
  // Sizes of buttons and images in menus (and of the menu bar's buttons).
  static void SetMenuSizes(SIZE sizeButton, SIZE sizeImage);
  static CSize GetMenuButtonSize() { return ScaleToScreen(s_sizeMenuButton); }
  static CSize GetMenuImageSize() { return ScaleToScreen(s_sizeMenuImage); }
  // A size of a 96-dpi screen in pixels of the screen in use.
  static CSize ScaleToScreen(CSize size);
  BOOL IsLocked() const { return m_bLocked; }

  CMFCToolBarImages* GetImages() { return &m_Images; }
  CMFCToolBarImages* GetHotImages() { return m_HotImages.IsValid() ? &m_HotImages : nullptr; }
  CMFCToolBarImages* GetColdImages() { return m_ColdImages.IsValid() ? &m_ColdImages : nullptr; }
  CMFCToolBarImages* GetDisabledImages() { return m_DisabledImages.IsValid() ? &m_DisabledImages : nullptr; }
  // The button under the mouse, -1 when none.
  int GetHighlightedButton() const { return m_iHighlighted; }
  // The bar's tooltip window (with CBRS_TOOLTIPS), or null.
  HWND GetToolTipHwnd() const;

  // ---- layout and update ----
  // Places the buttons in the client area (and hosted windows with them) and redraws.
  void AdjustLayout() override;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  // Sends a button's command to the owner; FALSE for a button without one.
  virtual BOOL OnSendCommand(const CMFCToolBarButton* pButton);
  // The window that gets the bar's commands (the owner, else the parent).
  CWnd* GetCommandTarget() const;
  // Hands mouse messages to the tooltip as well.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void DoPaint(CDC* pDC);
  virtual void DrawButton(CDC* pDC, CMFCToolBarButton* pButton, int iIndex, BOOL bHighlighted);
  virtual void DrawSeparator(CDC* pDC, const CRect& rect, BOOL bHorz);
  // Fills the bar's background (the parent's for a transparent bar).
  virtual void FillBackground(CDC* pDC, const CRect& rect);
  // The images a button is drawn with in its state.
  CMFCToolBarImages* ImagesFor(const CMFCToolBarButton* pButton, BOOL bHighlighted, BOOL bDisabled);
  void SetHighlighted(int iButton);
  void UpdateTooltips();
  void InvalidateButton(int iIndex);
  // Takes ownership of a new button object at iInsertAt (-1: the end).
  int InsertButtonObject(CMFCToolBarButton* pButton, INT_PTR iInsertAt);
  static CMFCToolBarButton* CopyButton(const CMFCToolBarButton& button);

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  afx_msg LRESULT OnCaptureChanged(WPARAM, LPARAM);
  afx_msg LRESULT OnSetFontMessage(WPARAM, LPARAM);
  afx_msg LRESULT OnGetFontMessage(WPARAM, LPARAM);

  std::vector<CMFCToolBarButton*> m_Buttons;
  CMFCToolBarImages m_Images;
  CMFCToolBarImages m_ColdImages;
  CMFCToolBarImages m_HotImages;
  CMFCToolBarImages m_DisabledImages;
  CSize m_sizeButtonLocked{23, 22};
  CSize m_sizeImageLocked{16, 15};
  DWORD m_dwCtrlStyle = TBSTYLE_FLAT;
  BOOL m_bLocked = FALSE;
  int m_iHighlighted = -1;
  int m_iButtonCapture = -1;
  CToolTipCtrl* m_pToolTip = nullptr;  // made by the tooltip manager, as a toolbar's tip
  HFONT m_hFont = nullptr;
  // Buttons are laid out (and hosted windows placed) with these; set by AdjustLayout.
  BOOL m_bHorzLayout = TRUE;

  static CSize s_sizeButton;
  static CSize s_sizeImage;
  static CSize s_sizeMenuButton;
  static CSize s_sizeMenuImage;
  DECLARE_MESSAGE_MAP()
};
