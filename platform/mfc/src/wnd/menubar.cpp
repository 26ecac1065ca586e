// The feature-pack menu bar: one button per top-level menu item.
#include <afxframewndex.h>
#include <afxmenubar.h>
#include <afxpopupmenu.h>

#include <cctype>

// Shows a menu as a row of toolbar buttons and lets the keyboard walk through them. CreateFromMenu
// copies a menu and builds the buttons from the copy, whose submenus the buttons refer to, so the
// copy has to live as long as they do. Keyboard mode starts in OnMenuKey, which saves the focus
// and takes it; the key handlers then move the highlight or open an item. The mode ends through
// LeaveKeyboardMode, which may give the focus back, or through OnKillFocus, which does not.
IMPLEMENT_DYNCREATE(CMFCMenuBar, CMFCToolBar)

BEGIN_MESSAGE_MAP(CMFCMenuBar, CMFCToolBar)
  ON_WM_CREATE()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CMFCMenuBar::CMFCMenuBar() = default;

CMFCMenuBar::~CMFCMenuBar() {
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
  // After a default menu is set both members hold the same handle, which must be destroyed only
  // once.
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
  // Copied before the old menus are destroyed, because a forced update may pass the bar's own menu
  // as the source.
  HMENU copy = CMFCPopupMenu::CopyMenu(hMenu);
  if (copy == nullptr) return;
  // The default menu survives a switch to another one; only a new default replaces it, just below.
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
    // A popup with 8 entries has 0x08 in the high byte, which is 0x0800, the value of
    // MF_SEPARATOR. The submenu handle is therefore tested as well.
    const UINT state = ::GetMenuState(copy, static_cast<UINT>(i), MF_BYPOSITION);
    HMENU sub = ::GetSubMenu(copy, i);
    // A popup's state carries its item count in the high byte, which may look like MF_SEPARATOR.
    if (sub == nullptr && (state & MF_SEPARATOR)) continue;
    if (sub != nullptr) {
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

// ---- keyboard ----

int CMFCMenuBar::NextItem(int from, int step) const {
  const int n = const_cast<CMFCMenuBar*>(this)->GetCount();
  for (int k = 1; k <= n; k++) {
    // Wraps at both ends, also for negative sums: with 5 buttons, one step left of 0 gives -1,
    // then 4. Starting from -1 with step 1 tries button 0 first.
    const int i = ((from + step * k) % n + n) % n;
    CMFCToolBarButton* b = const_cast<CMFCMenuBar*>(this)->GetButton(i);
    if (b != nullptr && !(b->m_nStyle & TBBS_SEPARATOR) && !b->IsHidden()) return i;
  }
  return -1;
}

void CMFCMenuBar::OnMenuKey(UINT nChar) {
  if (nChar == 0) {
    if (m_bKeyboardMode) {
      LeaveKeyboardMode();
      return;
    }
    const int first = NextItem(-1, 1);
    if (first < 0) return;
    // Has to be read before SetFocus, which would make the bar itself the focus window.
    m_hwndFocusBefore = ::GetFocus();
    m_bKeyboardMode = TRUE;
    SetFocus();
    SetHighlighted(first);
    return;
  }
  // The item whose mnemonic the character is.
  const int n = GetCount();
  for (int i = 0; i < n; i++) {
    CMFCToolBarButton* b = GetButton(i);
    if (b == nullptr || (b->m_nStyle & TBBS_SEPARATOR)) continue;
    const CString& text = b->m_strText;
    for (int k = 0; k + 1 < text.GetLength(); k++) {
      if (text[k] != '&') continue;
      // A doubled ampersand is a literal one and is skipped. In "Save && E&xit" the scan passes
      // the pair and takes x. The first single ampersand decides, so the break ends the search in
      // this text.
      if (text[k + 1] == '&') {
        k++;
        continue;
      }
      if (std::tolower(static_cast<unsigned char>(text[k + 1])) == std::tolower(static_cast<int>(nChar & 0xFF))) {
        OpenItem(i);
        return;
      }
      break;
    }
  }
}

void CMFCMenuBar::LeaveKeyboardMode() {
  if (!m_bKeyboardMode) return;
  // Cleared first, because SetFocus below sends WM_KILLFOCUS at once and OnKillFocus would
  // otherwise end the mode a second time.
  m_bKeyboardMode = FALSE;
  SetHighlighted(-1);
  const HWND before = m_hwndFocusBefore;
  m_hwndFocusBefore = nullptr;
  if (::GetFocus() == m_hWnd && before != nullptr && ::IsWindow(before)) ::SetFocus(before);
}

void CMFCMenuBar::OpenItem(int index) {
  CMFCToolBarButton* b = GetButton(index);
  if (b == nullptr || (b->m_nStyle & TBBS_DISABLED)) return;
  // The focus goes back before the popup opens or the command is sent, so both start with the
  // user's earlier window. A disabled item returns above and leaves keyboard mode on.
  LeaveKeyboardMode();
  if (auto* menuButton = dynamic_cast<CMFCToolBarMenuButton*>(b)) {
    menuButton->OpenPopupMenu(this);
    return;
  }
  OnSendCommand(b);
}

void CMFCMenuBar::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!m_bKeyboardMode) {
    CMFCToolBar::OnKeyDown(nChar, nRepCnt, nFlags);
    return;
  }
  switch (nChar) {
    case VK_LEFT:
    case VK_RIGHT: {
      const int next = NextItem(m_iHighlighted, nChar == VK_RIGHT ? 1 : -1);
      if (next >= 0) SetHighlighted(next);
      break;
    }
    case VK_RETURN:
    case VK_DOWN:
    case VK_UP:
      OpenItem(m_iHighlighted);
      break;
    case VK_ESCAPE:
      LeaveKeyboardMode();
      break;
    default:
      break;
  }
}

void CMFCMenuBar::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // The characters of Return, Escape and Space are not above ' ' and so are not taken for
  // mnemonics.
  if (m_bKeyboardMode && nChar > ' ') OnMenuKey(nChar);
  else CMFCToolBar::OnChar(nChar, nRepCnt, nFlags);
}

void CMFCMenuBar::OnKillFocus(CWnd* pNewWnd) {
  if (m_bKeyboardMode) {
    m_bKeyboardMode = FALSE;
    // The focus has already gone elsewhere, so the saved window is forgotten, not restored.
    m_hwndFocusBefore = nullptr;
    SetHighlighted(-1);
  }
  CMFCToolBar::OnKillFocus(pNewWnd);
}
