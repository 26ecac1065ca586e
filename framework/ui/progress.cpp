/*
 * Paints a percentage bar with GDI+ and wraps that painting in a panel element and a static
 * window. At each paint the window turns its range and position into a percent, hands that and its
 * client rectangle to its CZRProgress, and has it draw through CZRProgressDrawImpl. The element's
 * setters draw nothing themselves: a changed value, bounds or state raises a flag that IsDirty
 * reports and Draw clears. GDI+ must have been started before the first Draw.
 */
#include "ui/progress.h"

#include <gdiplus.h>

#include <cstdio>

using namespace Gdiplus;

namespace {

// COLORREF keeps red in its lowest byte where GDI+ keeps blue, so the channels are repacked one by
// one: RGB(238, 241, 242) becomes 0xFFEEF1F2.
ARGB OpaqueArgb(COLORREF c) { return Color::MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

CZRProgressDrawImpl::CZRProgressDrawImpl() : m_defaultBack(OpaqueArgb(kZRAppBackground)) {}

void CZRProgressDrawImpl::Draw(HDC dc, int left, int top, int right, int bottom, int percent, int textPoints,
                               COLORREF back) {
  const REAL x = REAL(left), y = REAL(top), w = REAL(right - left), h = REAL(bottom - top);
  // A width of 200 at 25 percent gives a bar of 50 pixels. The percent is used unclamped, so
  // callers keep it within 0 to 100.
  const REAL bar = w * REAL(percent) / 100.0f;
  Graphics g(dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetInterpolationMode(InterpolationModeDefault);

  SolidBrush background(back == COLORREF(-1) ? Color(m_defaultBack) : Color(OpaqueArgb(back)));
  g.FillRectangle(&background, x, y, w, h);
  SolidBrush track(Color(0xC83C3C3C));
  g.FillRectangle(&track, x, y + 3, w, h - 6);
  // GDI+ cannot build a gradient brush on an empty rectangle, so at zero percent the bar and its
  // gloss are both skipped.
  if (bar > 0) {
    SolidBrush gold(Color(0xFFFFD700));
    g.FillRectangle(&gold, x, y + 3, bar, h - 6);
    // Gloss over the bar, strongest across its middle.
    RectF gloss(x, y - 2, bar, h + 4);
    LinearGradientBrush shine(gloss, Color(0x00FFFA0F), Color(0x00FFFA0F), LinearGradientModeVertical);
    const Color colors[] = {Color(0x00FFFA0F), Color(0x32FF960F), Color(0x00FFFA0F)};
    const REAL positions[] = {0.0f, 0.5f, 1.0f};
    shine.SetInterpolationColors(colors, positions, 3);
    g.FillRectangle(&shine, gloss);
  }

  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  CStringW wide(text);
  Font font(FontFamily::GenericMonospace(), REAL(textPoints), FontStyleBold, UnitPoint);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  StringFormat format;
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  format.SetFormatFlags(StringFormatFlagsNoWrap);
  RectF layout(x, y + 1, w, h + 1);
  SolidBrush white(Color(0xFFFFFFFF)), orange(Color(0xFFFF4500));
  GraphicsState state = g.Save();
  // The text is drawn twice in the same layout. This pass shuts out the bar and paints white to
  // its right; the next shuts out the rest and paints orange over the bar, so a digit lying across
  // the bar's end changes colour there.
  g.ExcludeClip(RectF(x, y + 1, bar + 2, h + 1));
  g.DrawString(wide.GetString(), wide.GetLength(), &font, layout, &format, &white);
  g.Restore(state);
  state = g.Save();
  g.ExcludeClip(RectF(x + bar + 2, y + 1, w - bar - 2, h + 1));
  g.DrawString(wide.GetString(), wide.GetLength(), &font, layout, &format, &orange);
  g.Restore(state);
}

CZRProgress::CZRProgress(int width, int height) : m_pDrawImpl(new CZRProgressDrawImpl), m_size{width, height} {}

void CZRProgress::SetPos(int percent) {
  if (percent == m_nValue) return;
  m_nValue = percent;
  m_bRepaint = true;
}

void CZRProgress::SetBounds(int x, int y, int width, int height) {
  if (x == m_ptOrigin.x && y == m_ptOrigin.y && width == m_size.cx && height == m_size.cy) return;
  m_ptOrigin = POINT{x, y};
  m_size = SIZE{width, height};
  m_bRepaint = true;
}

void CZRProgress::SetState(int state) {
  if (state == m_nState) return;
  m_nState = state;
  m_bRepaint = true;
}

void CZRProgress::SetPosition(int x, int y) {
  m_ptOrigin = POINT{x, y};
  Invalidate();
}

void CZRProgress::Draw(CDC* dc) {
  // Cleared before the early return, so that a hidden element does not stay dirty.
  m_bRepaint = false;
  if (m_nState == PanelCtrlStateNone || !dc) return;
  m_pDrawImpl->Draw(dc->GetSafeHdc(), m_ptOrigin.x, m_ptOrigin.y, m_ptOrigin.x + m_size.cx, m_ptOrigin.y + m_size.cy,
                    m_nValue, m_nTextSize, m_clrBack);
}

void CZRProgress::GetRect(RECT* rect) {
  *rect = RECT{m_ptOrigin.x, m_ptOrigin.y, m_ptOrigin.x + m_size.cx, m_ptOrigin.y + m_size.cy};
}

bool CZRProgress::HitTest(int x, int y) {
  RECT r;
  GetRect(&r);
  POINT p{x, y};
  return PtInRect(&r, p) != FALSE;
}

BEGIN_MESSAGE_MAP(CZRGDIPProgressCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CZRGDIPProgressCtrl::CZRGDIPProgressCtrl() : m_pProgress(new CZRProgress(0, 0)) {}

void CZRGDIPProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  int range = m_nUpper - m_nLower;
  // Keeps the divisor of MulDiv at one or more when the range is empty or reversed.
  if (range < 1) range = 1;
  m_pProgress->SetPos(MulDiv(m_nPos, 100, range));
  CRect client;
  GetClientRect(&client);
  m_pProgress->SetBounds(client.left, client.top, client.Width(), client.Height());
  m_pProgress->Draw(&dc);
}
