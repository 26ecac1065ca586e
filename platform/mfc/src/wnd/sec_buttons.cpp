// The button toolkit's owner-drawn button and menu button.
#include <secbtns.h>

// Draws push buttons in three steps, face, label and focus, and adds a variant that opens a popup
// menu at its edge. That variant replaces the face, adds an arrow to the label and keeps two
// flags, m_bHot for the hover and m_bMenuShowing while the menu is up. ShowMenu, OnMouseMove and
// OnCaptureChanged keep m_bHot in step with the mouse capture, so the order in which they change
// the two matters.
IMPLEMENT_DYNAMIC(SECOwnerDrawButton, CButton)
IMPLEMENT_DYNAMIC(SECMenuButton, SECOwnerDrawButton)

// ---- owner-drawn button ----

BOOL SECOwnerDrawButton::AttachButton(int nID, CWnd* pParent) {
  if (m_hWnd == nullptr && !SubclassDlgItem(static_cast<UINT>(nID), pParent)) return FALSE;
  // The button type is a number in the low style bits, not a set of flags, so the whole field is
  // cleared before BS_OWNERDRAW goes in.
  if ((GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW) ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  Invalidate();
  return TRUE;
}

void SECOwnerDrawButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS == nullptr) return;
  CDC* dc = CDC::FromHandle(lpDIS->hDC);
  const CRect rc(lpDIS->rcItem);
  // The face fills the whole rectangle, so it has to come before the label and the focus.
  DrawFace(dc, rc, lpDIS->itemState);
  DrawLabel(dc, rc, lpDIS->itemState);
  DrawFocus(dc, rc, lpDIS->itemState);
}

void SECOwnerDrawButton::DrawFace(CDC* pDC, const CRect& rc, UINT nState) {
  CRect r = rc;
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  ::DrawEdge(pDC->m_hDC, &r, (nState & ODS_SELECTED) != 0 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void SECOwnerDrawButton::DrawLabel(CDC* pDC, const CRect& rc, UINT nState) {
  CString text;
  GetWindowText(text);
  CRect r = rc;
  if ((nState & ODS_SELECTED) != 0) r.OffsetRect(1, 1);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // WM_GETFONT gives null when no font was set, hence the stock font.
  HGDIOBJ old = ::SelectObject(pDC->m_hDC, font != nullptr ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(::GetSysColor((nState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  ::DrawTextA(pDC->m_hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
  ::SelectObject(pDC->m_hDC, old);
}

void SECOwnerDrawButton::DrawFocus(CDC* pDC, const CRect& rc, UINT nState) {
  if ((nState & ODS_FOCUS) == 0) return;
  CRect r = rc;
  r.DeflateRect(3, 3);
  ::DrawFocusRect(pDC->m_hDC, &r);
}

// ---- menu button ----

BEGIN_MESSAGE_MAP(SECMenuButton, SECOwnerDrawButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE_VOID(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

BOOL SECMenuButton::AttachButton(int nID, CWnd* pParent, CMenu* pMenu) {
  if (!SECOwnerDrawButton::AttachButton(nID, pParent)) return FALSE;
  m_pMenu = pMenu;
  return TRUE;
}

void SECMenuButton::ShowMenu() {
  if (m_pMenu == nullptr || m_pMenu->m_hMenu == nullptr || m_hWnd == nullptr) return;
  CRect rc;
  GetWindowRect(&rc);
  const CPoint at = m_bMenuRight ? CPoint(rc.right, rc.top) : CPoint(rc.left, rc.bottom);
  // TrackPopupMenu runs its own message loop, during which this button can be destroyed. The
  // handle is kept in a local so that IsWindow can be asked before any member is touched again.
  HWND self = m_hWnd;
  m_bMenuShowing = true;
  SetState(TRUE);
  ::TrackPopupMenu(m_pMenu->m_hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, ::GetParent(self), nullptr);
  if (!::IsWindow(self)) return;
  m_bMenuShowing = false;
  SetState(FALSE);
  // A click on the button that closed the menu must not open it again.
  MSG msg;
  ::PeekMessage(&msg, self, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  // The hover's capture ends with the menu: the next click elsewhere is not the button's.
  m_bHot = false;
  // Released after m_bHot is cleared, because ReleaseCapture sends WM_CAPTURECHANGED at once and
  // OnCaptureChanged then finds nothing to undo.
  if (::GetCapture() == self) ::ReleaseCapture();
  ::InvalidateRect(self, nullptr, FALSE);
  ::UpdateWindow(self);
}

void SECMenuButton::OnLButtonDown(UINT, CPoint) {
  SetFocus();
  ShowMenu();
}

void SECMenuButton::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar == VK_SPACE || nChar == VK_RETURN || nChar == VK_DOWN) {
    ShowMenu();
    return;
  }
  Default();
}

void SECMenuButton::OnMouseMove(UINT, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  const bool inside = rc.PtInRect(point) != FALSE;
  if (inside && !m_bHot) {
    m_bHot = true;
    // Capture keeps the moves coming after the pointer leaves the button, which the branch below
    // needs to see the exit. A capture already held is left alone.
    if (GetCapture() == nullptr) SetCapture();
    Invalidate(FALSE);
  } else if (!inside && m_bHot && !IsPushed()) {
    m_bHot = false;
    if (GetCapture() == this) ::ReleaseCapture();
    Invalidate(FALSE);
  }
  Default();
}

void SECMenuButton::OnCaptureChanged() {
  // Capture can also go while the menu is up; the hot state then stays until ShowMenu clears it.
  if (m_bHot && !m_bMenuShowing) {
    m_bHot = false;
    Invalidate(FALSE);
  }
  Default();
}

void SECMenuButton::DrawFace(CDC* pDC, const CRect& rc, UINT nState) {
  CRect r = rc;
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  const bool pressed = (nState & ODS_SELECTED) != 0 || m_bMenuShowing;
  if (pressed) {
    ::DrawEdge(pDC->m_hDC, &r, m_bFlat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
  } else if (!m_bFlat || m_bHot) {
    ::DrawEdge(pDC->m_hDC, &r, m_bFlat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  }
}

void SECMenuButton::DrawLabel(CDC* pDC, const CRect& rc, UINT nState) {
  // The text, then the drop-down arrow at the right end.
  CRect text = rc;
  const int arrow = 7;
  // Takes 13 pixels off, so the text area ends one pixel before the arrow, which starts 12 from
  // the right edge.
  text.right -= arrow + 6;
  SECOwnerDrawButton::DrawLabel(pDC, text, nState);
  const int x = rc.right - arrow - 5 + ((nState & ODS_SELECTED) != 0 ? 1 : 0);
  const int y = rc.top + (rc.Height() - 4) / 2 + ((nState & ODS_SELECTED) != 0 ? 1 : 0);
  const COLORREF color = ::GetSysColor((nState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // Each row starts one pixel further right and is two shorter: widths 7, 5, 3 and 1 make a
  // triangle pointing down.
  for (int row = 0; row < 4; ++row) pDC->FillSolidRect(x + row, y + row, arrow - 2 * row, 1, color);
}
