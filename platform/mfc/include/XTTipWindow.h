// The toolkit's tip window: a popup with a bold title line above lines of text, in colours of its
// own, shown at a point after a delay and hidden again after a time.
#pragma once

#include <XTGlobal.h>

#include <vector>

// Looks of the tip (ShowTipWindow's style).
#define TWS_XT_THICKBORDER 0x0002  // a two-pixel frame
#define TWS_XT_DROPSHADOW 0x0004   // a shadow along the right and bottom edges

class CXTTipWindow : public CWnd {
  DECLARE_DYNAMIC(CXTTipWindow)

 public:
  CXTTipWindow();
  ~CXTTipWindow() override;

  // Makes the (hidden) popup, owned by pParentWnd.
  virtual BOOL Create(CWnd* pParentWnd);
  // Title (bold, may be empty) and text; the text's lines are split at line breaks.
  void SetTipText(LPCTSTR lpszTitle, LPCTSTR lpszText, BOOL bRedraw = FALSE);
  void SetMargins(CSize size) { m_sizeMargin = size; }
  void SetLineSpace(int nLineSpace) { m_nLineSpace = nLineSpace; }
  void SetTipColors(COLORREF clrBack, COLORREF clrText) {
    m_clrBack = clrBack;
    m_clrText = clrText;
  }
  void SetTextTabStop(int nTabStop) { m_nTabStop = nTabStop; }
  // Shows the tip with its top-left corner at point (screen coordinates; centred on it
  // horizontally with bCenterHorz), after nDelay ms, for nElapse ms (0: until hidden).
  virtual BOOL ShowTipWindow(const CPoint& point, DWORD dwTipStyle = TWS_XT_DROPSHADOW, UINT nDelay = 0,
                             UINT nElapse = 5000, BOOL bCenterHorz = FALSE);
  virtual void HideTipWindow();
  // The size the tip takes for its texts and style.
  CSize CalcTipSize(DWORD dwTipStyle) const;
  const CString& GetTitle() const { return m_strTitle; }
  const CString& GetText() const { return m_strTipText; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnNcHitTest(WPARAM, LPARAM) { return HTTRANSPARENT; }
  // The kit's own painting onto dc over the client rectangle.
  void DrawTip(CDC* pDC, const CRect& rcClient);
  static int BorderSize(DWORD dwTipStyle) { return (dwTipStyle & TWS_XT_THICKBORDER) != 0 ? 2 : 1; }
  static int ShadowSize(DWORD dwTipStyle) { return (dwTipStyle & TWS_XT_DROPSHADOW) != 0 ? 2 : 0; }

  enum { kTimerShow = 1, kTimerHide = 2 };

  CString m_strTitle;
  CString m_strTipText;
  std::vector<CString> m_arStrings;  // the text's lines
  CSize m_sizeMargin{4, 4};
  int m_nLineSpace = 1;
  int m_nTabStop = 0;
  COLORREF m_clrBack;
  COLORREF m_clrText;
  CFont m_fontNormal;  // the text
  CFont m_fontBold;    // the title
  DWORD m_dwTipStyle = TWS_XT_DROPSHADOW;
  CRect m_rcWindow;    // where the next showing puts the tip (screen)
  UINT m_nElapse = 0;

  DECLARE_MESSAGE_MAP()
};
