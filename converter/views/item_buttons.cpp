// Buttons inside task rows.
#include "views/item_buttons.h"

// Tracks the state of a button that has no window of its own: the row passes in the points of a
// press, release or hover and repaints the button when the answer is TRUE. The three mouse methods
// share m_nState, and a click takes a PressAt followed by a ReleaseAt on the same button.
CZRCustomButtonLogic::CZRCustomButtonLogic(UINT command, int left, int top, int right, int bottom, LPCSTR text,
                                           BOOL rightAligned, BOOL enabled, UINT normalIcon, UINT hotIcon)
    : m_nCommand(command),
      m_nState(enabled ? StateNormal : StateDisabled),
      m_bEnabled(enabled ? TRUE : FALSE),
      m_bRightAligned(rightAligned ? TRUE : FALSE),
      m_nLeft(left),
      m_nTop(top),
      m_nRight(right),
      m_nBottom(bottom),
      m_strText(text ? text : ""),
      m_nNormalIcon(normalIcon),
      m_nHotIcon(hotIcon) {}

CRect CZRCustomButtonLogic::GetRect(const RECT& itemRect) const {
  const int width = itemRect.right - itemRect.left;
  // Distances count back from the row's width: left 18 and right 2 in a row 300 wide give 282 to
  // 298.
  if (m_bRightAligned) return CRect(width - m_nLeft, m_nTop, width - m_nRight, m_nBottom);
  return CRect(m_nLeft, m_nTop, m_nRight, m_nBottom);
}

void CZRCustomButtonLogic::SetEnabled(BOOL enabled) {
  m_bEnabled = enabled ? TRUE : FALSE;
  if (m_bEnabled && m_nState == StateDisabled) m_nState = StateNormal;
}

BOOL CZRCustomButtonLogic::PressAt(POINT point, const RECT& itemRect) {
  if (!m_bEnabled) return FALSE;
  const int old = m_nState;
  m_nState = GetRect(itemRect).PtInRect(point) ? StatePressed : StateNormal;
  return old != m_nState;
}

BOOL CZRCustomButtonLogic::ReleaseAt(POINT point, const RECT& itemRect, BOOL& clicked) {
  clicked = FALSE;
  if (!m_bEnabled) return FALSE;
  const int old = m_nState;
  if (GetRect(itemRect).PtInRect(point)) {
    // Only a button still in the pressed state is clicked, so a drag that began elsewhere and ends
    // here does nothing.
    clicked = old == StatePressed;
    m_nState = StateHot;
  } else {
    m_nState = StateNormal;
  }
  return old != m_nState;
}

BOOL CZRCustomButtonLogic::HoverAt(POINT point, const RECT& itemRect, UINT flags) {
  if (!m_bEnabled) return FALSE;
  const int old = m_nState;
  // Moving off the button drops the press, and coming back with the mouse button held gives
  // StateHot.
  if (GetRect(itemRect).PtInRect(point)) m_nState = old == StatePressed && flags == MK_LBUTTON ? StatePressed : StateHot;
  else m_nState = StateNormal;
  return old != m_nState;
}
