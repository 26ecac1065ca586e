// The panel's command buttons: drawn from a PNG picture (and an optional hover picture), with a
// glow while the pointer is over them; a click posts the command to the frame, and each timer
// tick asks the frame's update handlers whether the command is enabled.
#pragma once

#include <XTTipWindow.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <memory>

#include "ui/gdip_bmp.h"
#include "ui/panel_ctrl.h"

// Asks a frame's update handlers about a command without a menu or a control.
class CZROfflineCmdUI : public CCmdUI {
 public:
  explicit CZROfflineCmdUI(UINT id) { m_nID = id; }
  void Enable(BOOL on = TRUE) override {
    m_bEnableChanged = TRUE;
    m_nEnabled = on ? 1 : 0;
  }
  void SetCheck(int check = 1) override { m_nCheck = check; }
  void SetRadio(BOOL on = TRUE) override { m_nCheck = on ? 1 : 0; }
  void SetText(LPCTSTR) override {}

  int m_nCheck = 0;
  int m_nEnabled = 0;
};

class CZRPanelButton : public CZRPanelCtrl {
 public:
  // Throws CZRException "Failed to load vital resources" when a picture cannot be loaded. Empty
  // tip texts: title and text come from parts 1 and 2 of the command's string resource.
  CZRPanelButton(CWnd* host, CWnd* frame, UINT commandId, UINT pictureId, UINT hoverPictureId, bool hideWhenDisabled,
                 bool faintWhenNormal, bool glow, LPCTSTR tipTitle, LPCTSTR tipText, bool rectangularHitRegion,
                 Gdiplus::ARGB background);
  ~CZRPanelButton() override;

  void SetPosition(int x, int y) override;
  void Draw(CDC* dc) override;
  bool IsDirty() override { return m_bRepaint; }
  void GetRect(RECT* rect) override;
  void GetMargins(RECT* rect) override { SetRectEmpty(rect); }
  POINT GetOrigin() override { return m_ptOrigin; }
  SIZE GetSize() override { return m_size; }
  bool HitTest(int x, int y) override;
  void OnLButtonDown(int x, int y) override;
  void OnLButtonUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override;
  void UpdateHover() override;
  void Click() override;
  void Invalidate() override { m_bRepaint = true; }
  int GetState() override { return m_nState; }
  void SetState(int state) override;

  void UpdateCommandState();
  void OnTimerTick(ISubject* subject, IMessage* message);
  int GetGlowLevel() const { return m_nGlowLevel; }
  bool HasTooltip() const { return m_bTooltip; }
  CXTTipWindow& GetTooltip() { return m_tooltip; }
  UINT GetCommandId() const { return m_nCommandId; }

  DECLARE_ZRNOTIFY_MAP()

 protected:
  // A white glow: alpha level in the middle of an ellipse over the rectangle, fading outwards.
  static void DrawGlow(Gdiplus::Graphics& graphics, const Gdiplus::Rect& rect, int level, Gdiplus::Color color);
  // Whether the frame enables the command (update handler, else the presence of a handler).
  bool IsCommandEnabled();
  bool IsPointerOver();
  void CreateOpaqueRegion();

  int m_nState = PanelCtrlStateNormal;
  CWnd* m_pHost;
  CWnd* m_pFrame;
  HWND m_hTopLevel = nullptr;
  std::unique_ptr<Gdiplus::Region> m_pHitRegion;
  SmartPtr<CZRGDIPBmp> m_pPicture;
  SmartPtr<CZRGDIPBmp> m_pHoverPicture;  // empty: none
  SIZE m_size{0, 0};
  Gdiplus::ImageAttributes m_faint, m_plain, m_pressed, m_disabled;
  int m_nGlowLevel = 0;
  int m_nGlowStep = 10;
  int m_nGlowMax = 255;
  int m_nGlowMin = 0;
  POINT m_ptOrigin{0, 0};
  bool m_bRepaint = true;
  bool m_bUpdateAtDraw = true;
  bool m_bTooltip = false;
  CXTTipWindow m_tooltip;
  UINT m_nCommandId;
  bool m_bHideWhenDisabled;
  bool m_bFaintWhenNormal;
  bool m_bGlow;
  Gdiplus::ARGB m_background;
};
