// The feature-pack tooltip: a tooltip control that draws itself, through the visual manager when
// its parameters ask for the manager's theme, with the image of the toolbar button it describes.
#pragma once

#include <afxcmn.h>

class CMFCToolBarButton;
class CMFCToolBarImages;

// How a feature-pack tooltip looks.
class CMFCToolTipInfo {
 public:
  CMFCToolTipInfo() = default;
  CMFCToolTipInfo(const CMFCToolTipInfo&) = default;
  CMFCToolTipInfo& operator=(const CMFCToolTipInfo&) = default;

  BOOL m_bBoldLabel = TRUE;
  BOOL m_bDrawIcon = TRUE;
  BOOL m_bDrawSeparator = FALSE;
  BOOL m_bRoundedCorners = FALSE;
  // Draw through the visual manager (its fill and colours) rather than the colours below.
  BOOL m_bVislManagerTheme = FALSE;
  COLORREF m_clrFill = static_cast<COLORREF>(-1);          // -1: the system's tooltip colour
  COLORREF m_clrFillGradient = static_cast<COLORREF>(-1);  // -1: no gradient
  COLORREF m_clrText = static_cast<COLORREF>(-1);
  COLORREF m_clrBorder = static_cast<COLORREF>(-1);
  int m_nMaxDescrWidth = 200;
};

class CMFCToolTipCtrl : public CToolTipCtrl {
  DECLARE_DYNCREATE(CMFCToolTipCtrl)

 public:
  explicit CMFCToolTipCtrl(CMFCToolTipInfo* pParams = nullptr);
  ~CMFCToolTipCtrl() override;

  void SetParams(CMFCToolTipInfo* pParams);
  const CMFCToolTipInfo& GetParams() const { return m_Params; }

  // The toolbar button the tip describes now (null for none), with the size of its bar's images
  // and the button's image (the tip takes the icon and destroys it; null for none). A tip whose
  // tool belongs to a feature-pack toolbar finds the bar's highlighted button by itself when it
  // shows; other owners may set it.
  void SetHotButton(CMFCToolBarButton* pButton, CSize sizeImage = CSize(0, 0), HICON hIcon = nullptr);
  CMFCToolBarButton* GetHotButton() const { return m_pHotButton; }
  CSize GetImageSize() const { return m_sizeImage; }

  // The size of the icon drawn at the left of the text: the bar's image size while the tip
  // describes a toolbar button that has an image, else 0 x 0 (no icon).
  virtual CSize GetIconSize();
  // The parts of the drawing.
  virtual void OnFillBackground(CDC* pDC, CRect rect, COLORREF& clrText, COLORREF& clrLine);
  virtual void OnDrawBorder(CDC* pDC, CRect rect, COLORREF clrLine);
  virtual BOOL OnDrawIcon(CDC* pDC, CRect rectImage);
  virtual CSize OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly);

  // The text of the tool the tip shows now.
  CString GetCurrentText();

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  // Draws the whole tip on pDC over rect.
  void DrawTip(CDC* pDC, const CRect& rect);
  // The room the tip needs for its text and icon.
  CSize CalcTipSize(CDC* pDC);
  // Takes the highlighted button of the toolbar the current tool belongs to (if it is one).
  void FindToolBarButton();
  // Sizes the window to CalcTipSize.
  void FitToContent();

  CMFCToolTipInfo m_Params;
  CMFCToolBarButton* m_pHotButton = nullptr;
  CSize m_sizeImage;
  HICON m_hIcon = nullptr;
  // The image of a button found on its toolbar: the bar's images and the button's index there.
  CMFCToolBarImages* m_pToolBarImages = nullptr;
  int m_iToolBarImage = -1;
  BOOL m_bSizing = FALSE;
  DECLARE_MESSAGE_MAP()
};
