// Panel elements: small windowless, counted objects that a host window draws and feeds with
// mouse input, and that follow the ticks of the host's timer.
#pragma once

#include <afxwin.h>

#include "core/observer.h"
#include "core/refcount.h"

// States of a panel element.
enum PanelCtrlState {
  PanelCtrlStateNone = 0,  // hidden: draws nothing, ignores input
  PanelCtrlStateDisabled = 1,
  PanelCtrlStateNormal = 2,
  PanelCtrlStateHot = 3,  // pointer over it
  PanelCtrlStatePressed = 4,
};

class CZRPanelCtrl : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  CZRPanelCtrl() = default;
  CZRPanelCtrl(const CZRPanelCtrl&) = delete;
  CZRPanelCtrl& operator=(const CZRPanelCtrl&) = delete;

  // false: disabled; true: normal when it was disabled.
  virtual void Enable(bool enable);
  virtual bool IsEnabled();
  // Normal when it was hidden.
  virtual void Show();
  virtual void Hide();
  // Origin in host client coordinates; marks the element for repainting.
  virtual void SetPosition(int x, int y) = 0;
  // The base performs a pending click (see PressLater).
  virtual void Draw(CDC* dc);
  virtual bool IsDirty() = 0;
  virtual void GetRect(RECT* rect) = 0;
  virtual void GetMargins(RECT* rect) = 0;
  virtual POINT GetOrigin() = 0;
  virtual SIZE GetSize() = 0;
  virtual bool HitTest(int x, int y) = 0;
  virtual void OnLButtonDown(int x, int y) = 0;
  virtual void OnLButtonUp(int x, int y) = 0;
  virtual void OnMouseMove(int x, int y) = 0;
  virtual void OnMouseLeave() = 0;
  virtual void UpdateHover() = 0;
  // Shows pressed now and clicks at the next Draw.
  virtual void PressLater();
  virtual void Click() = 0;
  virtual void Invalidate() = 0;
  virtual int GetState() = 0;
  virtual void SetState(int state) = 0;

 protected:
  bool m_bClickPending = false;
};
