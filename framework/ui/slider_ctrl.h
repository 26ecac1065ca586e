// The player's sliders: trackbars that paint themselves completely through a memory DC and can
// show a scroll tip, a tooltip-coloured popup centred above the thumb whose text the owner
// supplies on demand (WM_NOTIFY code ZRSLIDER_NOTIFY_TIPTEXT, answered with SetTipText).
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

// Sent to the parent just before the tip is measured.
#define ZRSLIDER_NOTIFY_TIPTEXT 10
// The slider's timer that shows or hides the tip.
#define ZRSLIDER_TIP_TIMER 10

class CZRScrollTip : public CWnd {
 public:
  CZRScrollTip();
  ~CZRScrollTip() override;

  // A hidden popup owned by parent; false when its class or window cannot be made.
  BOOL Create(CWnd* parent);
  void Show(bool show);
  // Moves the tip (screen rectangle) and sets its text; redraws only what changed. A null text
  // throws CZRHRFailedException E_FAIL.
  void Move(const RECT& rect, LPCTSTR text);
  // The text's extent with the tip's font.
  SIZE CalcSize(LPCTSTR text);
  // Pen, brush, text colour and font from the system's settings.
  void UpdateStyle();
  bool IsShown() const { return m_bVisible; }
  const CString& GetTipText() const { return m_strText; }
  const RECT& GetTipRect() const { return m_rect; }
  void SetRedrawUncovered(bool redraw) { m_bRedrawUncovered = redraw; }

 protected:
  void Apply();
  afx_msg void OnPaint();
  afx_msg void OnSettingChange(UINT flags, LPCTSTR section);
  DECLARE_MESSAGE_MAP()

  CPen m_pen;
  CBrush m_brush;
  COLORREF m_clrText = 0;
  CFont m_font;
  int m_cxHScroll = 0;
  int m_cyVScroll = 0;
  bool m_bVisible = false;
  CString m_strText;
  bool m_bTextChanged = false;
  RECT m_rect{0, 0, 0, 0};
  bool m_bRectChanged = false;
  bool m_bRedrawUncovered = true;
};

// What both sliders share: painting in steps, the tip, the hover test.
class CZRTipSliderBase : public CSliderCtrl {
 public:
  CZRTipSliderBase() = default;
  ~CZRTipSliderBase() override;

  // Shows (placed above the thumb, text asked of the owner first) or hides the tip; false when
  // there is no tip window.
  virtual bool UpdateScrollTip(bool show);
  virtual bool NotifyParent(int code);
  virtual bool DrawChannel(CDC* dc) = 0;
  virtual bool DrawControl(CDC* dc, const RECT& rect);
  virtual bool DrawThumb(CDC* dc, const RECT& thumb);
  virtual bool DrawFocus(CDC* dc, const RECT& rect);
  // true: makes the tip and starts the 100 ms timer (false when the tip cannot be made);
  // false: destroys both.
  virtual bool EnableScrollTip(bool enable);
  virtual const CString& GetTipText() const { return m_strTipText; }
  virtual void SetTipText(LPCTSTR text) { m_strTipText = text ? text : ""; }
  virtual bool DrawBackground(CDC* dc, const RECT& rect);

  void SetDrawThumb(bool draw) { m_bDrawThumb = draw; }
  CZRScrollTip* GetScrollTip() const { return m_pTip; }
  UINT_PTR GetTipTimer() const { return m_nTipTimer; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
  // The pointer (client coordinates) is over the thumb or the slider holds the capture.
  bool ShouldShowTip(CPoint pointer);
  // Draws a line with a 1-pixel pen of a system colour inside a saved DC state.
  static void SysColorLine(CDC* dc, int color, int x1, int y1, int x2, int y2);

  bool m_bDrawThumb = true;
  CZRScrollTip* m_pTip = nullptr;
  CString m_strTipText;
  UINT_PTR m_nTipTimer = 0;
};

// A flat groove across the middle of the thumb.
class CZRSliderCtrl : public CZRTipSliderBase {
 public:
  bool DrawChannel(CDC* dc) override;
};

// A rising wedge.
class CZRVolumeSlider : public CZRTipSliderBase {
 public:
  bool DrawChannel(CDC* dc) override;
};
