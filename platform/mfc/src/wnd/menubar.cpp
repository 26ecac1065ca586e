// The feature-pack menu bar: one button per top-level menu item.
#include <afxframewndex.h>
#include <afxmenubar.h>
#include <afxpopupmenu.h>

IMPLEMENT_DYNCREATE(CMFCMenuBar, CMFCToolBar)

BEGIN_MESSAGE_MAP(CMFCMenuBar, CMFCToolBar)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CMFCMenuBar::CMFCMenuBar() = default;

CMFCMenuBar::~CMFCMenuBar() {
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
  if (m_hDefaultMenu != nullptr && m_hDefaultMenu != m_hMenu) ::DestroyMenu(m_hDefaultMenu);
}

BOOL CMFCMenuBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(1, 1, 1, 1), nID);
}

BOOL CMFCMenuBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
  return CMFCToolBar::CreateEx(pParentWnd, dwCtrlStyle, dwStyle, rcBorders, nID);
}

int CMFCMenuBar::OnCreate(LPCREATESTRUCT lpcs) {
  if (CMFCToolBar::OnCreate(lpcs) == -1) return -1;
  // A feature-pack frame's own menu.
  CWnd* parent = GetParent();
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CFrameWndEx)) && m_hMenu == nullptr) {
    HMENU frameMenu = static_cast<CFrameWndEx*>(parent)->GetDefaultMenu();
    if (frameMenu != nullptr) CreateFromMenu(frameMenu, TRUE);
  }
  return 0;
}

void CMFCMenuBar::CreateFromMenu(HMENU hMenu, BOOL bDefaultMenu, BOOL bForceUpdate) {
  if (hMenu == nullptr) return;
  if (hMenu == m_hMenu && !bForceUpdate) return;
  HMENU copy = CMFCPopupMenu::CopyMenu(hMenu);
  if (copy == nullptr) return;
  if (m_hMenu != nullptr && m_hMenu != m_hDefaultMenu) ::DestroyMenu(m_hMenu);
  if (bDefaultMenu) {
    if (m_hDefaultMenu != nullptr) ::DestroyMenu(m_hDefaultMenu);
    m_hDefaultMenu = copy;
  }
  m_hMenu = copy;
  RemoveAllButtons();
  const int n = ::GetMenuItemCount(copy);
  for (int i = 0; i < n; i++) {
    char text[256] = {};
    ::GetMenuStringA(copy, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const UINT state = ::GetMenuState(copy, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) continue;
    if (HMENU sub = ::GetSubMenu(copy, i)) {
      CMFCToolBarMenuButton item(static_cast<UINT>(-1), sub, -1, text);
      item.m_bText = TRUE;
      item.m_bImage = FALSE;
      item.m_bMenuBarItem = TRUE;
      InsertButton(item);
    } else {
      CMFCToolBarButton item(::GetMenuItemID(copy, i), -1, text);
      item.m_bText = TRUE;
      item.m_bImage = FALSE;
      InsertButton(item);
    }
  }
  AdjustLayout();
  if (m_hWnd != nullptr) AdjustDockingLayout();
}

CSize CMFCMenuBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  const CSize size = CMFCToolBar::CalcFixedLayout(bStretch, bHorz);
  // The menu bar spans the frame's side.
  return bHorz ? CSize(32767, size.cy) : CSize(size.cx, 32767);
}
