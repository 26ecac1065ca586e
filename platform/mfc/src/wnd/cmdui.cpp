// CCmdUI: what an update handler sets, applied to a menu item or to a control.
#include <afxwin.h>

namespace {

// Applies what an update handler asks for to one of two targets: the entry at m_nIndex of m_pMenu,
// or the window m_pOther when there is no menu. DoUpdate drives it by sending the object itself
// through the target's OnCmdMsg, and the handler found there calls back Enable, SetCheck, SetRadio
// or SetText. Enable records in m_bEnableChanged that it ran, and DoUpdate reads that flag to
// decide whether the enabled state still has to be worked out.
bool CmdUiIsButton(HWND h) {
  char name[16] = {};
  ::GetClassName(h, name, sizeof name);
  return CString(name).CompareNoCase("Button") == 0;
}

}  // namespace

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu != nullptr) {
    if (m_pSubMenu != nullptr) return;  // a popup's own entry is left as it is
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
      // The focus leaves a control that is being disabled.
      if (HWND parent = ::GetParent(m_pOther->m_hWnd)) ::SendMessage(parent, WM_NEXTDLGCTL, 0, FALSE);
    }
    m_pOther->EnableWindow(bOn);
  }
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu != nullptr) {
    if (m_pSubMenu != nullptr) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr && CmdUiIsButton(m_pOther->m_hWnd)) {
    // The button is sent BM_SETCHECK only when its state differs, so repeated updates don't redraw
    // it.
    if (m_pOther->SendMessage(BM_GETCHECK) != nCheck) m_pOther->SendMessage(BM_SETCHECK, nCheck);
  }
}

void CCmdUI::SetRadio(BOOL bOn) {
  if (m_pMenu != nullptr) {
    if (m_pSubMenu != nullptr) return;
    // The radio range is this one entry, so no neighbour loses its mark here; each other entry of
    // the group is cleared by its own SetRadio(FALSE).
    if (bOn) m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
    else m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    return;
  }
  SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (lpszText == nullptr) return;
  if (m_pMenu != nullptr) {
    if (m_pSubMenu != nullptr) return;
    // ModifyMenu replaces the entry's state along with its text, so the grey and check marks are
    // read first and passed back in.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
  } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
    CString current;
    m_pOther->GetWindowText(current);
    if (current != lpszText) m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and popups
  m_bEnableChanged = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  // No handler called Enable, so the state follows from whether a command handler exists. Passing
  // a non-null info asks OnCmdMsg to look the handler up without running it. A handler that set
  // only the text ends up here too.
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr};
    const BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(bHandler);
    bResult = TRUE;
  }
  return bResult;
}
