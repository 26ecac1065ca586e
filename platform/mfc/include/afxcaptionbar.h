// The feature-pack caption bar: a strip along a side of the frame with an icon or bitmap, a text
// and a button whose command goes to the bar's owner; in message-bar mode it also has a close
// button that hides it.
#pragma once

#include <afxbasepane.h>
#include <afxtoolbarimages.h>

#include <memory>

class CMFCCaptionBar : public CPane {
  DECLARE_DYNCREATE(CMFCCaptionBar)

 public:
  enum BarElementAlignment { ALIGN_INVALID, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER };

  CMFCCaptionBar();
  ~CMFCCaptionBar() override;

  // dwStyle: window and CBRS_ style (its side: CBRS_TOP or CBRS_BOTTOM); nHeight -1: as the
  // contents need.
  BOOL Create(DWORD dwStyle, CWnd* pParentWnd, UINT uID, int nHeight = -1, BOOL bIsMessageBarMode = FALSE);

  void SetText(const CString& strText, BarElementAlignment textAlignment = ALIGN_LEFT);
  CString GetText() const { return m_strText; }
  void RemoveText() { SetText(CString()); }
  void SetButton(LPCTSTR lpszLabel, UINT uiCmdUI, BarElementAlignment btnAlignment = ALIGN_LEFT,
                 BOOL bHasDropDownArrow = TRUE);
  void RemoveButton();
  void EnableButton(BOOL bEnable = TRUE);
  BOOL IsButtonEnabled() const { return m_bBtnEnabled; }
  void SetButtonToolTip(LPCTSTR lpszToolTip, LPCTSTR lpszDescription = nullptr);
  // The bar keeps a copy of the icon.
  void SetIcon(HICON hIcon, BarElementAlignment iconAlignment = ALIGN_LEFT);
  void RemoveIcon() { SetIcon(nullptr); }
  // The bar keeps a copy of the bitmap, clrTransparent left out.
  void SetBitmap(HBITMAP hBitmap, COLORREF clrTransparent, BOOL bStretch = FALSE,
                 BarElementAlignment bmpAlignment = ALIGN_LEFT);
  void RemoveBitmap() { SetBitmap(nullptr, RGB(255, 0, 255)); }
  void SetBorderSize(int nSize) { m_nBorderSize = nSize; }
  int GetBorderSize() const { return m_nBorderSize; }
  void SetFlatBorder(BOOL bFlat = TRUE) { m_bFlatBorder = bFlat; }
  void SetMargin(int nMargin) { m_nMargin = nMargin; }
  BOOL IsMessageBarMode() const { return m_bIsMessageBarMode; }

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void AdjustLayout() override;
  // Where the parts are after the last layout (empty when absent).
  CRect GetButtonRect() const { return m_rectButton; }
  CRect GetTextRect() const { return m_rectText; }
  CRect GetImageRect() const { return m_rectImage; }
  CRect GetCloseButtonRect() const { return m_rectClose; }

 protected:
  virtual void OnDrawBackground(CDC* pDC, CRect rect);
  virtual void OnDrawBorder(CDC* pDC, CRect rect);
  virtual void OnDrawText(CDC* pDC, CRect rect, const CString& strText);
  virtual void OnDrawImage(CDC* pDC, CRect rect);
  virtual void OnDrawButton(CDC* pDC, CRect rect, const CString& strButton, BOOL bEnabled);
  HFONT BarFont() const;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

  CString m_strText;
  BarElementAlignment m_textAlignment = ALIGN_LEFT;
  CString m_strBtnText;
  CString m_strButtonToolTip;
  UINT m_uiBtnID = 0;
  BarElementAlignment m_btnAlignment = ALIGN_LEFT;
  BOOL m_bBtnHasDropDownArrow = TRUE;
  BOOL m_bBtnEnabled = TRUE;
  BOOL m_bBtnPressed = FALSE;
  BOOL m_bClosePressed = FALSE;
  HICON m_hIcon = nullptr;
  std::unique_ptr<CMFCToolBarImages> m_pBitmap;
  BOOL m_bStretchImage = FALSE;
  BarElementAlignment m_imageAlignment = ALIGN_LEFT;
  CSize m_sizeImage{0, 0};
  int m_nBorderSize = 4;
  int m_nMargin = 4;
  int m_nDefaultHeight = -1;
  BOOL m_bFlatBorder = FALSE;
  BOOL m_bIsMessageBarMode = FALSE;
  CRect m_rectButton, m_rectText, m_rectImage, m_rectClose;
  DECLARE_MESSAGE_MAP()
};
