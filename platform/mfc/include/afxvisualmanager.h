// The visual manager: one process-wide object that draws the common parts of the feature-pack
// windows (bar backgrounds, toolbar buttons, status-bar panes, popup menus, tooltips), so that a
// change of manager changes the look of all of them. The base draws in the system colours.
#pragma once

#include <afxwin.h>

class CBasePane;
class CMFCToolBarButton;
class CMFCToolBarMenuButton;
class CMFCStatusBar;
class CMFCStatusBarPaneInfo;
class CMFCHeaderCtrl;
class CMFCPopupMenu;
class CMFCToolTipCtrl;
class CMFCCaptionBar;

class CMFCVisualManager : public CObject {
  DECLARE_DYNCREATE(CMFCVisualManager)

 public:
  enum AFX_BUTTON_STATE { ButtonsIsRegular, ButtonsIsPressed, ButtonsIsHighlighted };

  CMFCVisualManager();
  ~CMFCVisualManager() override;

  // The manager in force; made (of the default class) on first use.
  static CMFCVisualManager* GetInstance();
  // Makes a manager of this class (derived from CMFCVisualManager) the one in force; it is
  // deleted by DestroyInstance or by the next SetDefaultManager. Windows draw with it from
  // their next paint on.
  static void SetDefaultManager(CRuntimeClass* pRTI);
  // Deletes the manager in force; with bAutoDestroyOnly only one that SetDefaultManager or
  // GetInstance made (a manager the program made itself stays).
  static void DestroyInstance(BOOL bAutoDestroyOnly = FALSE);
  BOOL IsAutoDestroy() const { return m_bAutoDestroy; }

  // ---- bars ----
  virtual void OnFillBarBackground(CDC* pDC, CBasePane* pBar, CRect rectClient, CRect rectClip, BOOL bNCArea = FALSE);
  virtual void OnDrawBarGripper(CDC* pDC, CRect rectGripper, BOOL bHorz, CBasePane* pBar);
  virtual void OnDrawSeparator(CDC* pDC, CBasePane* pBar, CRect rect, BOOL bIsHoriz);
  // Toolbar buttons (pButton may be null: a part drawn as a toolbar button).
  virtual void OnFillButtonInterior(CDC* pDC, CMFCToolBarButton* pButton, CRect rect, AFX_BUTTON_STATE state);
  virtual void OnDrawButtonBorder(CDC* pDC, CMFCToolBarButton* pButton, CRect rect, AFX_BUTTON_STATE state);
  virtual COLORREF GetToolbarButtonTextColor(CMFCToolBarButton* pButton, AFX_BUTTON_STATE state);
  virtual COLORREF GetToolbarDisabledTextColor() { return m_clrGrayedText; }
  virtual void OnDrawHeaderCtrlBorder(CMFCHeaderCtrl* pCtrl, CDC* pDC, CRect& rect, BOOL bIsPressed,
                                      BOOL bIsHighlighted);

  // ---- status bar ----
  virtual void OnDrawStatusBarPaneBorder(CDC* pDC, CMFCStatusBar* pBar, CRect rectPane, UINT uiID, UINT nStyle);
  // The text colour of a pane that has no colour of its own.
  virtual COLORREF GetStatusBarPaneTextColor(CMFCStatusBar* pBar, CMFCStatusBarPaneInfo* pPane);

  // ---- caption bar ----
  virtual void OnDrawCaptionBarBorder(CDC* pDC, CMFCCaptionBar* pBar, CRect rect, COLORREF clrBarBorder,
                                      BOOL bFlatBorder);
  virtual COLORREF GetCaptionBarTextColor(CMFCCaptionBar* pBar);

  // ---- popup menus ----
  virtual void OnFillPopupMenuBackground(CDC* pDC, CRect rect);
  virtual void OnDrawMenuBorder(CDC* pDC, CMFCPopupMenu* pMenu, CRect rect);
  // Fills a highlighted item and answers its text colour in clrText.
  virtual void OnHighlightMenuItem(CDC* pDC, CMFCToolBarMenuButton* pButton, CRect rect, COLORREF& clrText);
  virtual COLORREF GetMenuItemTextColor(CMFCToolBarMenuButton* pButton, BOOL bHighlighted, BOOL bDisabled);
  virtual void OnDrawMenuSeparator(CDC* pDC, CRect rect);

  // ---- tooltips ----
  // Fills the tip and answers its text and border colours.
  virtual void OnFillToolTip(CDC* pDC, CMFCToolTipCtrl* pToolTip, CRect rect, COLORREF& clrText, COLORREF& clrLine);

  // The colours the drawing above uses.
  COLORREF GetBarFaceColor() const { return m_clrBarFace; }
  COLORREF GetHighlightColor() const { return m_clrHighlight; }
  COLORREF GetMenuTextColor() const { return m_clrMenuText; }

 protected:
  // Fills rect with a vertical gradient from clrTop to clrBottom.
  static void FillGradient(CDC* pDC, const CRect& rect, COLORREF clrTop, COLORREF clrBottom);
  static void FrameRect(CDC* pDC, const CRect& rect, COLORREF clr);

  COLORREF m_clrBarFace;
  COLORREF m_clrBarGradientDark;
  COLORREF m_clrBarGradientLight;
  COLORREF m_clrBarShadow;
  COLORREF m_clrBarHilite;
  COLORREF m_clrBarText;
  COLORREF m_clrHighlight;
  COLORREF m_clrHighlightDark;
  COLORREF m_clrHighlightBorder;
  COLORREF m_clrPressed;
  COLORREF m_clrGrayedText;
  COLORREF m_clrMenuFace;
  COLORREF m_clrMenuBorder;
  COLORREF m_clrMenuText;
  COLORREF m_clrMenuHighlightText;
  COLORREF m_clrStatusText;
  COLORREF m_clrToolTipFace;
  COLORREF m_clrToolTipGradient;
  COLORREF m_clrToolTipText;
  COLORREF m_clrToolTipBorder;

 private:
  BOOL m_bAutoDestroy = FALSE;
  friend class CMFCVisualManagerOffice2007;
};

// The look of the 2007 office programs in one of four colour schemes.
class CMFCVisualManagerOffice2007 : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2007)

 public:
  enum Style { Office2007_LunaBlue, Office2007_ObsidianBlack, Office2007_Aqua, Office2007_Silver };

  CMFCVisualManagerOffice2007();

  // The scheme of managers made from now on (and of the one in force, which is redrawn).
  // lpszPath (a resource library of the scheme) is not used: the schemes are built in.
  static BOOL SetStyle(Style style, LPCTSTR lpszPath = nullptr);
  static Style GetStyle();
  // Forgets the scheme's resources and returns to the first scheme.
  static void CleanStyle();

  void OnFillButtonInterior(CDC* pDC, CMFCToolBarButton* pButton, CRect rect, AFX_BUTTON_STATE state) override;
  void OnDrawButtonBorder(CDC* pDC, CMFCToolBarButton* pButton, CRect rect, AFX_BUTTON_STATE state) override;
  void OnFillPopupMenuBackground(CDC* pDC, CRect rect) override;
  void OnHighlightMenuItem(CDC* pDC, CMFCToolBarMenuButton* pButton, CRect rect, COLORREF& clrText) override;

 protected:
  // Sets the colours of the current scheme.
  void ApplyStyle();
};
