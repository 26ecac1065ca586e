/*
 * Moves a panel element between its states through the GetState and SetState that derived classes
 * supply; PressLater leaves a flag that the base Draw turns into a click.
 */
#include "ui/panel_ctrl.h"

void CZRPanelCtrl::Enable(bool enable) {
  // Passing true changes nothing unless the element is disabled, so a hidden, hot or pressed one
  // keeps its state.
  if (!enable)
    SetState(PanelCtrlStateDisabled);
  else if (GetState() == PanelCtrlStateDisabled)
    SetState(PanelCtrlStateNormal);
}

bool CZRPanelCtrl::IsEnabled() { return GetState() != PanelCtrlStateDisabled; }

void CZRPanelCtrl::Show() {
  if (GetState() == PanelCtrlStateNone) SetState(PanelCtrlStateNormal);
}

void CZRPanelCtrl::Hide() { SetState(PanelCtrlStateNone); }

void CZRPanelCtrl::Draw(CDC*) {
  if (!m_bClickPending) return;
  Click();
  m_bClickPending = false;
  SetState(PanelCtrlStateNormal);
}

void CZRPanelCtrl::PressLater() {
  m_bClickPending = true;
  SetState(PanelCtrlStatePressed);
}
