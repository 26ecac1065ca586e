// The toolkit's tip window: measuring, showing after a delay, hiding after a time, painting.
#include <XTTipWindow.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CXTTipWindow, CWnd)

BEGIN_MESSAGE_MAP(CXTTipWindow, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
END_MESSAGE_MAP()

namespace {

// Measuring and painting share these flags; if they differed, the text would not fit the size
// computed for it. DT_SINGLELINE does not break at line ends, which is why SetTipText splits the
// text first, and DT_NOPREFIX shows an ampersand as itself.
const UINT kXtTipTextFormat = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT | DT_TOP;

// The size of one line of text in the font (an empty line is as high as any other).
CSize XtTipLineExtent(HDC hdc, HFONT font, const CString& text) {
  HGDIOBJ old = ::SelectObject(hdc, font);
  CRect r(0, 0, 0, 0);
  // A space stands in for an empty line to get the font's height; the width is then returned as 0,
  // so the space does not widen the tip.
  const char* s = text.IsEmpty() ? " " : static_cast<const char*>(text);
  ::DrawTextA(hdc, s, -1, &r, kXtTipTextFormat | DT_CALCRECT);
  ::SelectObject(hdc, old);
  return CSize(text.IsEmpty() ? 0 : r.Width(), r.Height());
}

}  // namespace

CXTTipWindow::CXTTipWindow()
    : m_clrBack(GetXtremeColor(COLOR_INFOBK)), m_clrText(GetXtremeColor(COLOR_INFOTEXT)) {
  // The two fonts differ in weight alone: the bold one is for the title, the normal one for the
  // lines below it.
  m_fontNormal.Attach(XTCreateFontVariant(nullptr, FW_NORMAL, FALSE));
  m_fontBold.Attach(XTCreateFontVariant(nullptr, FW_BOLD, FALSE));
}

CXTTipWindow::~CXTTipWindow() {
  // The window goes while this object's members still exist, since destroying it sends messages
  // back to the object.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CXTTipWindow::Create(CWnd* pParentWnd) {
  LPCTSTR cls = AfxRegisterWndClass(CS_SAVEBITS, ::LoadCursor(nullptr, IDC_ARROW));
  // The window starts hidden and with no size; OnTimer gives it its place and size when the tip is
  // shown.
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, nullptr, WS_POPUP, 0, 0, 0, 0,
                  pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, nullptr);
}

// Stores the texts and splits the body into m_arStrings, which CalcTipSize and DrawTip walk.
// "a\r\nb" gives "a" and "b", while "a\n" gives "a" and an empty second line.
void CXTTipWindow::SetTipText(LPCTSTR lpszTitle, LPCTSTR lpszText, BOOL bRedraw) {
  m_strTitle = lpszTitle != nullptr ? lpszTitle : "";
  m_strTipText = lpszText != nullptr ? lpszText : "";
  m_arStrings.clear();
  const char* s = m_strTipText;
  const char* line = s;
  for (const char* p = s;; ++p) {
    if (*p == '\n' || *p == '\0') {
      const char* end = p;
      // The test against the line's start keeps an empty line from looking at the character before
      // it. One '\r' is dropped, so others stay in the text.
      if (end > line && end[-1] == '\r') --end;
      m_arStrings.emplace_back(line, static_cast<int>(end - line));
      if (*p == '\0') break;
      line = p + 1;
    }
  }
  // The loop adds a line even for an empty text. Removing it keeps a tip with just a title from
  // getting a blank line below.
  if (m_strTipText.IsEmpty()) m_arStrings.clear();
  if (bRedraw && m_hWnd != nullptr) {
    // A visible tip is resized at once and keeps its position. A hidden one needs no resizing
    // here, as ShowTipWindow measures again.
    if (IsWindowVisible()) {
      const CSize size = CalcTipSize(m_dwTipStyle);
      SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate();
  }
}

CSize CXTTipWindow::CalcTipSize(DWORD dwTipStyle) const {
  const int frame = BorderSize(dwTipStyle);
  const int shadow = ShadowSize(dwTipStyle);

  // Measuring on the screen's device context lets this work before the window has been created.
  HDC hdc = ::GetDC(nullptr);
  int width = 0;
  int height = 0;
  if (!m_strTitle.IsEmpty()) {
    const CSize t = XtTipLineExtent(hdc, static_cast<HFONT>(m_fontBold.m_hObject), m_strTitle);
    width = t.cx;
    height = t.cy;
  }
  for (const CString& line : m_arStrings) {
    const CSize t = XtTipLineExtent(hdc, static_cast<HFONT>(m_fontNormal.m_hObject), line);
    width = std::max<int>(width, t.cx);
    if (height > 0) height += m_nLineSpace;
    height += t.cy;
  }
  ::ReleaseDC(nullptr, hdc);
  // With neither title nor lines the size is zero, without margins or border.
  if (width == 0 && height == 0) return CSize(0, 0);
  // Margin and frame count on both sides, the shadow once, as it lies at the right and bottom. A
  // width of 100 with margin 4, frame 1 and shadow 3 gives 100 + 10 + 3 = 113.
  return CSize(width + 2 * (m_sizeMargin.cx + frame) + shadow, height + 2 * (m_sizeMargin.cy + frame) + shadow);
}

BOOL CXTTipWindow::ShowTipWindow(const CPoint& point, DWORD dwTipStyle, UINT nDelay, UINT nElapse, BOOL bCenterHorz) {
  if (m_hWnd == nullptr) return FALSE;
  // Both timers are stopped first, so that a show or hide still pending from an earlier tip cannot
  // act on this one.
  KillTimer(kTimerShow);
  KillTimer(kTimerHide);
  m_dwTipStyle = dwTipStyle;
  m_nElapse = nElapse;
  const CSize size = CalcTipSize(dwTipStyle);
  // Centred on x = 200, a tip 113 wide starts at 200 - 56 = 144.
  const int x = bCenterHorz ? point.x - size.cx / 2 : point.x;
  m_rcWindow = CRect(x, point.y, x + size.cx, point.y + size.cy);
  if (nDelay > 0) {
    SetTimer(kTimerShow, nDelay, nullptr);
    return TRUE;
  }
  // Without a delay the timer's handler is called directly, so both ways of showing share one
  // path.
  OnTimer(kTimerShow);
  return TRUE;
}

void CXTTipWindow::HideTipWindow() {
  if (m_hWnd == nullptr) return;
  KillTimer(kTimerShow);
  KillTimer(kTimerHide);
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CXTTipWindow::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTimerShow) {
    // Windows timers repeat until killed; this makes the show happen once.
    KillTimer(kTimerShow);
    SetWindowPos(nullptr, m_rcWindow.left, m_rcWindow.top, m_rcWindow.Width(), m_rcWindow.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
    // With an elapse time of zero no hide timer starts, and the tip stays until HideTipWindow is
    // called or a later show sets one.
    if (m_nElapse > 0) SetTimer(kTimerHide, m_nElapse, nullptr);
    return;
  }
  if (nIDEvent == kTimerHide) {
    HideTipWindow();
    return;
  }
  Default();
}

void CXTTipWindow::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  DrawTip(&dc, rc);
}

void CXTTipWindow::DrawTip(CDC* pDC, const CRect& rcClient) {
  const int frame = BorderSize(m_dwTipStyle);
  const int shadow = ShadowSize(m_dwTipStyle);
  // The body leaves out a strip at the right and bottom for the shadow.
  CRect body(rcClient.left, rcClient.top, rcClient.right - shadow, rcClient.bottom - shadow);
  if (shadow > 0) {
    const COLORREF shade = GetXtremeColor(COLOR_3DSHADOW);
    // The strips start one shadow width in, so the shadow looks shifted from the body. In a client
    // area of 100 by 50 with shadow 3, the right strip covers x 97 to 100 from y 3, the bottom one
    // y 47 to 50 from x 3.
    pDC->FillSolidRect(CRect(body.right, rcClient.top + shadow, rcClient.right, rcClient.bottom), shade);
    pDC->FillSolidRect(CRect(rcClient.left + shadow, body.bottom, rcClient.right, rcClient.bottom), shade);
  }
  // The border is what remains visible of this fill once the smaller inner rectangle is painted
  // over it, so the order of the two fills matters.
  pDC->FillSolidRect(&body, m_clrText);
  CRect inner = body;
  inner.DeflateRect(frame, frame);
  pDC->FillSolidRect(&inner, m_clrBack);

  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(m_clrText);
  const int left = inner.left + m_sizeMargin.cx;
  int top = inner.top + m_sizeMargin.cy;
  HDC hdc = pDC->m_hDC;
  // The font that was selected before is kept from this first call; the later switch to the normal
  // font must not replace it, or the wrong one would be restored.
  HGDIOBJ oldFont = ::SelectObject(hdc, m_fontBold.m_hObject);
  if (!m_strTitle.IsEmpty()) {
    CRect r(left, top, inner.right, inner.bottom);
    ::DrawTextA(hdc, m_strTitle, -1, &r, kXtTipTextFormat);
    // The step down must match the heights and spaces added up in CalcTipSize, or the last lines
    // would run out of the window.
    top += XtTipLineExtent(hdc, static_cast<HFONT>(m_fontBold.m_hObject), m_strTitle).cy + m_nLineSpace;
  }
  ::SelectObject(hdc, m_fontNormal.m_hObject);
  for (const CString& line : m_arStrings) {
    CRect r(left, top, inner.right, inner.bottom);
    ::DrawTextA(hdc, line, -1, &r, kXtTipTextFormat);
    top += XtTipLineExtent(hdc, static_cast<HFONT>(m_fontNormal.m_hObject), line).cy + m_nLineSpace;
  }
  ::SelectObject(hdc, oldFont);
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}
