// The toolkit's hyperlink: link colours and hover, the click that opens the address and tells
// the parent.
#include <XTHyperLink.h>
#include <shellapi.h>

// Shows a static control as a link and handles clicks on it. The colour, underline and visited
// setters store their value and repaint if the window exists, and OnPaint takes the text colour
// from GetCurrentColor. Hovering and pressing both take the mouse capture, and OnCaptureChanged
// resets both states when it is lost. A press followed by a release inside is a click: OnLButtonUp
// opens the link if m_bShellExec is set, then sends STN_CLICKED to the parent.
IMPLEMENT_DYNAMIC(CXTHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CXTHyperLink, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
  ON_MESSAGE_VOID(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

CXTHyperLink::CXTHyperLink() : m_clrLink(RGB(0, 0, 255)), m_clrVisited(RGB(128, 0, 128)), m_clrHover(RGB(255, 0, 0)) {}

CXTHyperLink::~CXTHyperLink() = default;

void CXTHyperLink::SetColors(COLORREF clrLink, COLORREF clrVisited, COLORREF clrHover) {
  m_clrLink = clrLink;
  m_clrVisited = clrVisited;
  m_clrHover = clrHover;
  if (m_hWnd != nullptr) Invalidate();
}

void CXTHyperLink::SetBackColor(COLORREF clr) {
  m_clrBack = clr;
  if (m_hWnd != nullptr) Invalidate();
}

void CXTHyperLink::SetUnderline(bool bUnderline) {
  m_bUnderline = bUnderline;
  if (m_hWnd != nullptr) Invalidate();
}

void CXTHyperLink::SetVisited(bool bVisited) {
  m_bVisited = bVisited;
  if (m_hWnd != nullptr) Invalidate();
}

void CXTHyperLink::SetTipText(LPCTSTR lpszTipText) {
  m_strTipText = lpszTipText != nullptr ? lpszTipText : "";
  UpdateTipTool();
}

void CXTHyperLink::UpdateTipTool() {
  // Before the window exists the text only waits in m_strTipText; this must run again once there
  // is a window.
  if (m_hWnd == nullptr || m_strTipText.IsEmpty()) return;
  // The tip window is made at the first need and registers this control as its tool; later calls
  // only replace the text.
  if (m_toolTip.m_hWnd == nullptr) {
    if (!m_toolTip.Create(this)) return;
    m_toolTip.AddTool(this, m_strTipText);
    m_toolTip.Activate(TRUE);
    return;
  }
  m_toolTip.UpdateTipText(m_strTipText, this);
}

COLORREF CXTHyperLink::GetCurrentColor() const {
  // Hover wins over visited, so a visited link still lights up under the mouse.
  if (m_bHover) return m_clrHover;
  return m_bVisited ? m_clrVisited : m_clrLink;
}

BOOL CXTHyperLink::GotoURL(LPCTSTR lpszLink) {
  // Null stands for the control's own link; an empty string does not and makes the call fail.
  const CString link = lpszLink != nullptr ? CString(lpszLink) : m_strLink;
  if (link.IsEmpty()) return FALSE;
  const INT_PTR r = reinterpret_cast<INT_PTR>(::ShellExecute(nullptr, "open", link, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success by a value above 32, so the link is marked visited only when the
  // opening worked.
  if (r <= 32) return FALSE;
  SetVisited(true);
  return TRUE;
}

void CXTHyperLink::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, m_clrBack == CLR_DEFAULT ? GetXtremeColor(COLOR_BTNFACE) : m_clrBack);
  CString text;
  GetWindowText(text);
  HFONT base = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HFONT underlined = m_bUnderline ? XTCreateFontVariant(base, FW_DONTCARE, TRUE) : nullptr;
  // If the underlined font is not wanted or could not be made, the control's own font is used,
  // then the shared one.
  HFONT font = underlined != nullptr ? underlined
               : base != nullptr     ? base
                                     : static_cast<HFONT>(XTAuxData().font.m_hObject);
  HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetCurrentColor());
  const DWORD style = GetStyle();
  UINT format = DT_SINGLELINE | DT_VCENTER;
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  // The static type is a number, not a set of flags, so it is compared as a whole; other types are
  // drawn to the left.
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    default: format |= DT_LEFT; break;
  }
  ::DrawTextA(dc.m_hDC, text, -1, &rc, format);
  ::SelectObject(dc.m_hDC, oldFont);
  // This font was made for this one paint. It can be deleted only after the old font is selected
  // back.
  if (underlined != nullptr) ::DeleteObject(underlined);
}

void CXTHyperLink::OnMouseMove(UINT, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  const bool inside = rc.PtInRect(point) != FALSE;
  if (inside && !m_bHover) {
    m_bHover = true;
    // The capture brings in the moves outside the control that end the hover.
    if (GetCapture() != this) SetCapture();
    Invalidate();
  } else if (!inside && m_bHover) {
    m_bHover = false;
    // During a press the capture is kept, so that a button release outside the control still
    // arrives here.
    if (!m_bPressed && GetCapture() == this) ::ReleaseCapture();
    Invalidate();
  }
  Default();
}

void CXTHyperLink::OnLButtonDown(UINT, CPoint) {
  m_bPressed = true;
  if (GetCapture() != this) SetCapture();
}

void CXTHyperLink::OnLButtonUp(UINT, CPoint point) {
  const bool wasPressed = m_bPressed;
  m_bPressed = false;
  CRect rc;
  GetClientRect(&rc);
  const bool inside = rc.PtInRect(point) != FALSE;
  // After a release inside, the capture stays for the hover tracking.
  if (!inside && GetCapture() == this) ::ReleaseCapture();
  if (!wasPressed || !inside) return;
  // Opening the link can let other code run that destroys this window. The handle is therefore
  // copied first, and after GotoURL only the copy is used, not the object.
  HWND self = m_hWnd;
  if (m_bShellExec && !m_strLink.IsEmpty()) GotoURL();
  if (!::IsWindow(self)) return;
  if (HWND parent = ::GetParent(self)) {
    ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(self), STN_CLICKED), reinterpret_cast<LPARAM>(self));
  }
}

BOOL CXTHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
  return TRUE;
}

void CXTHyperLink::OnCaptureChanged() {
  m_bPressed = false;
  if (m_bHover) {
    m_bHover = false;
    Invalidate();
  }
}
