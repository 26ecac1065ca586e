// The feature-pack push button: draws itself (face, border by flat style, image and text, or
// only the parent's background when transparent), lights up under the mouse, and shows a tip.
#pragma once

#include <afxwin.h>

class CToolTipCtrl;

class CMFCButton : public CButton {
  DECLARE_DYNCREATE(CMFCButton)

 public:
  enum FlatStyle { BUTTONSTYLE_3D, BUTTONSTYLE_FLAT, BUTTONSTYLE_SEMIFLAT, BUTTONSTYLE_NOBORDERS };
  enum AlignStyle { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER };

  CMFCButton();
  ~CMFCButton() override;

  // The image: bitmap resources (0: none) for the normal, hot and disabled looks.
  void SetImage(UINT uiBmpResId, UINT uiBmpHotResId = 0, UINT uiBmpDsblResId = 0);
  // The image from bitmaps (destroyed with the button when bAutoDestroy).
  void SetImage(HBITMAP hBitmap, BOOL bAutoDestroy = TRUE, HBITMAP hBitmapHot = nullptr, BOOL bMap3dColors = TRUE,
                HBITMAP hBitmapDisabled = nullptr);
  CSize GetImageSize() const { return m_sizeImage; }
  // The size the image and text need (with the border's room); unless bCalcOnly the window
  // takes that size (position kept).
  virtual CSize SizeToContent(BOOL bCalcOnly = FALSE);
  // The tip shown over the button (empty: none).
  void SetTooltip(LPCTSTR lpszToolTipText);
  CToolTipCtrl* GetToolTipCtrl() const { return m_pToolTip; }
  void SetFaceColor(COLORREF crFace, BOOL bRedraw = TRUE);
  void SetTextColor(COLORREF clrText) { m_clrText = clrText; }

  BOOL IsHighlighted() const { return m_bHighlighted; }
  BOOL IsPressed() const;

  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

  int m_nFlatStyle = BUTTONSTYLE_3D;
  int m_nAlignStyle = ALIGN_CENTER;
  // Draw only the parent's background behind the image and text (no face).
  BOOL m_bTransparent = FALSE;
  BOOL m_bDrawFocus = TRUE;

 protected:
  // The whole button on pDC: uiState is ODS_* bits.
  virtual void OnDraw(CDC* pDC, const CRect& rect, UINT uiState);
  virtual void OnFillBackground(CDC* pDC, const CRect& rectClient);
  virtual void OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState);
  virtual void OnDrawFocusRect(CDC* pDC, const CRect& rectClient);
  virtual void OnDrawText(CDC* pDC, const CRect& rect, const CString& strText, UINT uiDTFlags, UINT uiState);
  // Paints the parent's background behind this window onto pDC.
  void DrawParentBackground(CDC* pDC);

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnDestroy();

  void ClearImages();
  HBITMAP m_hBitmap = nullptr;
  HBITMAP m_hBitmapHot = nullptr;
  HBITMAP m_hBitmapDisabled = nullptr;
  BOOL m_bAutoDestroyImage = FALSE;
  CSize m_sizeImage;
  BOOL m_bHighlighted = FALSE;
  COLORREF m_clrFace = static_cast<COLORREF>(-1);
  COLORREF m_clrText = static_cast<COLORREF>(-1);
  CToolTipCtrl* m_pToolTip = nullptr;
  DECLARE_MESSAGE_MAP()
};
