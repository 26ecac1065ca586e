/*
 * Supplies context help for form views and two variations on how they treat mouse activation and
 * popup menus. The help handlers derive a context number from the dialog template's id. The popup
 * handler sends each command of an opening menu through the view's own update handlers.
 */
#include "ui/form_views.h"

#include <htmlhelp.h>

BEGIN_MESSAGE_MAP(CZRHelpFormView, CFormView)
  ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
  ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CZRHelpFormNoActivateParentView, CZRHelpFormView)
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CZRPopupMenuCmdUIFormView, CZRHelpFormView)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CZRPopupMenuCmdUINoActivateParentFormView, CZRPopupMenuCmdUIFormView)
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

UINT CZRHelpFormView::GetTemplateId() const {
  // The name field holds either a string pointer or a number packed into its low word; only the
  // latter gives an id.
  if (m_lpszTemplateName == nullptr || !IS_INTRESOURCE(m_lpszTemplateName)) return 0;
  return LOWORD(reinterpret_cast<UINT_PTR>(m_lpszTemplateName));
}

LRESULT CZRHelpFormView::OnHelpHitTest(WPARAM, LPARAM) {
  const UINT id = GetTemplateId();
  return id != 0 ? static_cast<LRESULT>(HID_BASE_RESOURCE + id) : 0;
}

LRESULT CZRHelpFormView::OnCommandHelp(WPARAM, LPARAM lParam) {
  // Zero means that the sender gave no context, so the template's is used: id 100 becomes 0x20000
  // + 100 = 0x20064.
  if (lParam == 0) {
    const UINT id = GetTemplateId();
    if (id == 0) return 0;
    lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + id);
  }
  if (CWinApp* app = AfxGetApp()) app->WinHelp(static_cast<DWORD_PTR>(lParam), HELP_CONTEXT);
  return 1;
}

// Default passes on the message being handled with its original parameters, bypassing CView's own
// activation code.
int CZRHelpFormNoActivateParentView::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }

int CZRPopupMenuCmdUINoActivateParentFormView::OnMouseActivate(CWnd*, UINT, UINT) {
  return static_cast<int>(Default());
}

void CZRPopupMenuCmdUIFormView::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  if (!bSysMenu && pPopupMenu != nullptr) {
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
      state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
      if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;  // separator or submenu
      state.m_pSubMenu = nullptr;
      state.DoUpdate(this, TRUE);
      // An update handler may add or remove items, so the bound is read again.
      state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    }
  }
  CZRHelpFormView::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}
