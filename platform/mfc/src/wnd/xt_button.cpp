// The toolkit's push button: its frames, hot tracking and content.
#include <XTButton.h>

// Draws a push button and tracks whether the mouse is over it. SetXButtonStyle makes the button
// owner-drawn, which brings DrawItem into play; that paints background, edge and focus and leaves
// the icon, bitmap or text to DrawButtonContent. OnMouseMove keeps m_bHot and holds the mouse
// capture so that leaving the button is noticed, and OnCaptureChanged clears m_bHot when the
// capture is lost.
IMPLEMENT_DYNAMIC(CXTButton, CButton)

BEGIN_MESSAGE_MAP(CXTButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_MESSAGE_VOID(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

DWORD CXTButton::SetXButtonStyle(DWORD dwxStyle, BOOL bRedraw) {
  const DWORD previous = m_dwxStyle;
  m_dwxStyle = dwxStyle;
  if (m_hWnd != nullptr) {
    // The button type is a number within the style, not a set of flags, so the whole field is
    // cleared before the new type goes in.
    if ((GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW) ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    if (bRedraw) Invalidate();
  }
  return previous;
}

void CXTButton::OnMouseMove(UINT, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  const bool inside = rc.PtInRect(point) != FALSE;
  const bool pressed = (GetState() & BST_PUSHED) != 0;
  if (inside && !m_bHot) {
    m_bHot = true;
    // Without the capture no mouse move would arrive from outside the button. It is not taken from
    // a window that already holds it.
    if (GetCapture() == nullptr) SetCapture();
    Invalidate(FALSE);
  } else if (!inside && m_bHot) {
    m_bHot = false;
    // While the button is pressed or the mouse button is down, the capture stays, because the
    // standard button needs it to finish the click. m_bHot is cleared before the release, which
    // calls OnCaptureChanged at once, so that finds nothing left to do.
    if (!pressed && GetCapture() == this && (::GetKeyState(VK_LBUTTON) & 0x8000) == 0) ::ReleaseCapture();
    Invalidate(FALSE);
  }
  Default();
}

void CXTButton::OnCaptureChanged() {
  if (m_bHot) {
    m_bHot = false;
    Invalidate(FALSE);
  }
  Default();
}

void CXTButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS == nullptr) return;
  CDC* dc = CDC::FromHandle(lpDIS->hDC);
  CRect rc(lpDIS->rcItem);
  const UINT state = lpDIS->itemState;
  const bool pressed = (state & ODS_SELECTED) != 0;
  const bool flat = (m_dwxStyle & BS_XT_FLAT) != 0;
  dc->FillSolidRect(&rc, GetXtremeColor(pressed && (m_dwxStyle & BS_XT_HILITEPRESSED) != 0 ? COLOR_HIGHLIGHT
                                                                                             : COLOR_3DFACE));
  CRect frame = rc;
  // The first match wins: pressed is sunken, hot or non-flat is raised, semi-flat gets a thin flat
  // line, and a plain flat button at rest has no edge.
  if (pressed) {
    ::DrawEdge(dc->m_hDC, &frame, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
  } else if (m_bHot || !flat) {
    ::DrawEdge(dc->m_hDC, &frame, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  } else if ((m_dwxStyle & BS_XT_SEMIFLAT) != 0) {
    ::DrawEdge(dc->m_hDC, &frame, BDR_RAISEDINNER, BF_RECT | BF_FLAT);
  }
  CRect content = rc;
  content.DeflateRect(2, 2);
  DrawButtonContent(dc, content, state);
  if ((m_dwxStyle & BS_XT_SHOWFOCUS) != 0 && (state & ODS_FOCUS) != 0) {
    CRect focus = rc;
    focus.DeflateRect(3, 3);
    ::DrawFocusRect(dc->m_hDC, &focus);
  }
}

void CXTButton::DrawButtonContent(CDC* pDC, CRect rc, UINT nState) {
  // The content moves one pixel right and down with the press; rc is a copy, so the caller's
  // rectangle stays as it was.
  if ((nState & ODS_SELECTED) != 0) rc.OffsetRect(1, 1);
  const bool disabled = (nState & ODS_DISABLED) != 0;
  HDC hdc = pDC->m_hDC;
  // An icon takes precedence over a bitmap, and either one replaces the text.
  if (HICON icon = reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON))) {
    ICONINFO info{};
    int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    // GetIconInfo creates new bitmaps that the caller must delete, or each repaint would leak
    // them. A monochrome icon has no colour bitmap and keeps the small-icon size.
    if (::GetIconInfo(icon, &info)) {
      BITMAP bm{};
      if (info.hbmColor != nullptr && ::GetObjectA(info.hbmColor, sizeof bm, &bm) != 0) {
        cx = bm.bmWidth;
        cy = bm.bmHeight;
      }
      if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
      if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
    }
    ::DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, rc.left + (rc.Width() - cx) / 2,
                rc.top + (rc.Height() - cy) / 2, cx, cy, DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
    return;
  }
  if (HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP))) {
    BITMAP bm{};
    if (::GetObjectA(bitmap, sizeof bm, &bm) != 0) {
      ::DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, rc.left + (rc.Width() - bm.bmWidth) / 2,
                  rc.top + (rc.Height() - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
                  DST_BITMAP | (disabled ? DSS_DISABLED : DSS_NORMAL));
    }
    return;
  }
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return;
  // A null answer means no font was set on the button, and the toolkit's shared font is used.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ old = ::SelectObject(hdc, font != nullptr ? static_cast<HGDIOBJ>(font) : XTAuxData().font.m_hObject);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(GetXtremeColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  ::DrawTextA(hdc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The device context belongs to the caller, so colour, mode and font are put back.
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
  ::SelectObject(hdc, old);
}
