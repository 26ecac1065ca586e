// Progress bars drawn with GDI+: the drawing itself (used by the task lists), the panel element
// around it and a static window that shows one.
#pragma once

#include <afxwin.h>

#include "core/refcount.h"
#include "ui/panel_ctrl.h"

// The application background, also the progress bar's default background.
constexpr COLORREF kZRAppBackground = RGB(238, 241, 242);

class CZRProgressDrawImpl : public CRefCountImpl<IRefCount> {
 public:
  CZRProgressDrawImpl();
  // A gold bar over a grey track in (left, top, right, bottom) with "<percent>%" in bold
  // monospace of textPoints points, white over the bar and orange-red beside it. back -1: the
  // default background.
  virtual void Draw(HDC dc, int left, int top, int right, int bottom, int percent, int textPoints,
                    COLORREF back);

 protected:
  DWORD m_defaultBack;  // ARGB
};

class CZRProgress : public CZRPanelCtrl {
 public:
  CZRProgress(int width, int height);

  // Each marks the element for repainting only when something changes.
  void SetPos(int percent);
  void SetBounds(int x, int y, int width, int height);
  void SetState(int state) override;
  // Never marks for repainting.
  void SetTextSize(int points) { m_nTextSize = points; }
  int GetPos() const { return m_nValue; }
  int GetTextSize() const { return m_nTextSize; }
  void SetBackColor(COLORREF color) { m_clrBack = color; }

  void SetPosition(int x, int y) override;
  void Draw(CDC* dc) override;
  bool IsDirty() override { return m_bRepaint; }
  void GetRect(RECT* rect) override;
  void GetMargins(RECT* rect) override { GetRect(rect); }
  POINT GetOrigin() override { return m_ptOrigin; }
  SIZE GetSize() override { return m_size; }
  bool HitTest(int x, int y) override;
  void OnLButtonDown(int, int) override {}
  void OnLButtonUp(int, int) override {}
  void OnMouseMove(int, int) override {}
  void OnMouseLeave() override {}
  void UpdateHover() override {}
  void Click() override {}
  void Invalidate() override { m_bRepaint = true; }
  int GetState() override { return m_nState; }

 protected:
  SmartPtr<CZRProgressDrawImpl> m_pDrawImpl;
  int m_nState = PanelCtrlStateNormal;
  SIZE m_size;
  POINT m_ptOrigin{0, 0};
  COLORREF m_clrBack = kZRAppBackground;
  bool m_bRepaint = true;
  int m_nValue = 0;
  int m_nTextSize = 14;
};

// A static window showing a CZRProgress; its owner sets range and position, then invalidates it.
class CZRGDIPProgressCtrl : public CStatic {
 public:
  CZRGDIPProgressCtrl();

  void SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
  }
  void SetPos(int pos) { m_nPos = pos; }
  int GetPos() const { return m_nPos; }
  CZRProgress* GetProgress() const { return m_pProgress; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  SmartPtr<CZRProgress> m_pProgress;
};
