/*
 * Runs a picture button that has no window of its own: the host passes in mouse events and a
 * device context, and the button keeps a state that decides picture, glow and tooltip. SetState is
 * the one place where the state changes; it also marks the button dirty, and Draw clears that
 * mark. A timer tick first brings the state in line with the frame's command, then moves the glow
 * one step. A click posts the command to the frame, so it runs after the mouse handling is over.
 */
#include "ui/panel_button.h"

#include "core/exception.h"
#include "core/timer.h"

using namespace Gdiplus;

namespace {

void ScaleAlpha(ImageAttributes& attributes, REAL alpha) {
  ColorMatrix m{};
  // Ones on the diagonal leave colours as they are, and entry [3][3] multiplies alpha: a pixel of
  // alpha 100 becomes 20 with 0.2 and 170 with 1.7. Results above 255 are cut off.
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
  m.m[3][3] = alpha;
  attributes.SetColorMatrix(&m);
}

// Part n (0: status-bar prompt, 1: title, 2: text) of a command's string resource.
CString StringPart(const CString& text, int n) {
  int start = 0;
  for (int i = 0; i < n; ++i) {
    // For "Ab\nCd\nEf" and n = 1 the first break is at 2, so start is 3 and the next break at 5
    // gives "Cd". A string with too few parts gives an empty one.
    start = text.Find('\n', start);
    if (start < 0) return CString();
    ++start;
  }
  int end = text.Find('\n', start);
  return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

}  // namespace

BEGIN_ZRNOTIFY_MAP(CZRPanelButton)
ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnTimerTick)
END_ZRNOTIFY_MAP()

CZRPanelButton::CZRPanelButton(CWnd* host, CWnd* frame, UINT commandId, UINT pictureId, UINT hoverPictureId,
                               bool hideWhenDisabled, bool faintWhenNormal, bool glow, LPCTSTR tipTitle,
                               LPCTSTR tipText, bool rectangularHitRegion, ARGB background)
    : m_pHost(host),
      m_pFrame(frame),
      m_pPicture(new CZRGDIPBmp),
      m_nCommandId(commandId),
      m_bHideWhenDisabled(hideWhenDisabled),
      m_bFaintWhenNormal(faintWhenNormal),
      m_bGlow(glow),
      m_background(background) {
  // Stays null when the host has no window yet; HitTest then leaves out its check for a disabled
  // top-level window.
  if (host && host->GetSafeHwnd()) m_hTopLevel = ::GetAncestor(host->GetSafeHwnd(), GA_ROOT);
  m_pPicture->LoadPng(pictureId);
  if (m_pPicture->IsEmpty()) throw CZRException("Failed to load vital resources");
  if (hoverPictureId) {
    m_pHoverPicture = new CZRGDIPBmp;
    m_pHoverPicture->LoadPng(hoverPictureId);
    if (m_pHoverPicture->IsEmpty()) throw CZRException("Failed to load vital resources");
  }
  // The pictures are made for a 96-dpi screen: they grow with the screen's DPI.
  if (const int dpi = static_cast<int>(GetDpiForSystem()); dpi > 96)
    for (CZRGDIPBmp* picture : {m_pPicture.Get(), m_pHoverPicture.Get()})
      if (picture != nullptr) {
        // At 144 dpi a picture of 16 x 16 is fitted to 24 x 24.
        const SIZE natural = picture->GetSize();
        picture->ScaleToFit(MulDiv(natural.cx, dpi, 96), MulDiv(natural.cy, dpi, 96));
      }
  // Taken after scaling, because the hit region, the layout and the drawing work with this size.
  // The hover picture is drawn with the main picture's size too, so the two should match.
  m_size = m_pPicture->GetSize();
  ScaleAlpha(m_faint, 0.2f);
  ScaleAlpha(m_pressed, 1.7f);
  ScaleAlpha(m_disabled, 0.2f);

  if (rectangularHitRegion)
    m_pHitRegion.reset(new Region(Rect(0, 0, m_size.cx, m_size.cy)));
  else
    CreateOpaqueRegion();

  CString title(tipTitle ? tipTitle : ""), text(tipText ? tipText : "");
  bool tip = !title.IsEmpty() || !text.IsEmpty();
  // Texts from the caller win; the command's string resource is read when both are empty.
  if (!tip) {
    char buffer[1024];
    if (LoadString(AfxGetResourceHandle(), commandId, buffer, sizeof buffer) > 0) {
      CString whole(buffer);
      title = StringPart(whole, 1);
      text = StringPart(whole, 2);
      tip = true;
    }
  }
  if (tip && host && host->GetSafeHwnd() && m_tooltip.Create(host)) {
    // Set only once the tip window exists, since SetState relies on this flag before showing it.
    m_bTooltip = true;
    m_tooltip.SetTipText(title, text);
    m_tooltip.SetMargins(CSize(2, 2));
    m_tooltip.SetTipColors(RGB(235, 238, 243), RGB(76, 76, 76));
  }
}

CZRPanelButton::~CZRPanelButton() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
}

void CZRPanelButton::CreateOpaqueRegion() {
  // Starts from the full rectangle and cuts out each pixel whose alpha, the top byte, is 0. A
  // nearly transparent pixel with alpha 1 still takes clicks. The picture must already be scaled,
  // or the region would not fit what is drawn.
  m_pHitRegion.reset(new Region(Rect(0, 0, m_size.cx, m_size.cy)));
  for (int x = m_size.cx - 1; x >= 0; --x)
    for (int y = m_size.cy - 1; y >= 0; --y) {
      ARGB pixel = 0;
      GdipBitmapGetPixel(m_pPicture->GetBitmap(), x, y, &pixel);
      if ((pixel >> 24) == 0) m_pHitRegion->Exclude(Rect(x, y, 1, 1));
    }
}

void CZRPanelButton::SetPosition(int x, int y) {
  m_ptOrigin = POINT{x, y};
  Invalidate();
}

void CZRPanelButton::GetRect(RECT* rect) {
  *rect = RECT{m_ptOrigin.x, m_ptOrigin.y, m_ptOrigin.x + m_size.cx, m_ptOrigin.y + m_size.cy};
}

bool CZRPanelButton::HitTest(int x, int y) {
  // While a modal dialog has disabled the top-level window, the button does not react to the
  // pointer.
  if (m_hTopLevel && ::IsWindow(m_hTopLevel) && !::IsWindowEnabled(m_hTopLevel)) return false;
  RECT r;
  GetRect(&r);
  if (!PtInRect(&r, POINT{x, y})) return false;
  // The region is in picture coordinates: with the origin at (100, 50), the point (110, 55) is
  // tested as (10, 5).
  return m_pHitRegion->IsVisible(x - m_ptOrigin.x, y - m_ptOrigin.y) != FALSE;
}

void CZRPanelButton::OnLButtonDown(int x, int y) {
  if (m_nState == PanelCtrlStateNone || m_nState == PanelCtrlStateDisabled) return;
  if (HitTest(x, y)) SetState(PanelCtrlStatePressed);
}

void CZRPanelButton::OnLButtonUp(int x, int y) {
  if (m_nState == PanelCtrlStateNone || m_nState == PanelCtrlStateDisabled) return;
  if (HitTest(x, y)) Click();
  // Goes to normal even with the pointer still inside; the next mouse move or UpdateHover makes it
  // hot again.
  SetState(PanelCtrlStateNormal);
}

void CZRPanelButton::OnMouseMove(int x, int y) {
  // A pressed button stays pressed while the pointer is dragged off it; Draw shows the difference
  // through IsPointerOver.
  if (m_nState == PanelCtrlStateNone || m_nState == PanelCtrlStateDisabled || m_nState == PanelCtrlStatePressed)
    return;
  SetState(HitTest(x, y) ? PanelCtrlStateHot : PanelCtrlStateNormal);
}

void CZRPanelButton::OnMouseLeave() {
  if (m_nState == PanelCtrlStateNone || m_nState == PanelCtrlStateDisabled) return;
  SetState(PanelCtrlStateNormal);
}

void CZRPanelButton::UpdateHover() {
  if (m_nState == PanelCtrlStateNone || m_nState == PanelCtrlStateDisabled || m_nState == PanelCtrlStatePressed)
    return;
  if (!m_pHost || !m_pHost->GetSafeHwnd()) return;
  DWORD pos = GetMessagePos();
  // The position is in screen coordinates and can be negative on a monitor left of or above the
  // primary one, so the signed macros are needed.
  POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  // Another window may cover the host at this point, and then the button must not look hot.
  if (::WindowFromPoint(p) != m_pHost->GetSafeHwnd()) {
    SetState(PanelCtrlStateNormal);
    return;
  }
  ::ScreenToClient(m_pHost->GetSafeHwnd(), &p);
  SetState(HitTest(p.x, p.y) ? PanelCtrlStateHot : PanelCtrlStateNormal);
}

bool CZRPanelButton::IsPointerOver() {
  if (!m_pHost || !m_pHost->GetSafeHwnd()) return false;
  DWORD pos = GetMessagePos();
  POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  ::ScreenToClient(m_pHost->GetSafeHwnd(), &p);
  RECT r;
  GetRect(&r);
  // Tests the plain rectangle, so transparent corners count as inside here, unlike in HitTest.
  return PtInRect(&r, p) != FALSE;
}

void CZRPanelButton::SetState(int state) {
  // Repeated mouse moves ask for the same state again; returning early keeps the tooltip from
  // being hidden and restarted each time.
  if (state == m_nState) return;
  if (m_tooltip.GetSafeHwnd()) m_tooltip.HideTipWindow();
  Invalidate();
  switch (state) {
    case PanelCtrlStateNone:
    case PanelCtrlStateDisabled:
      // Disabled drops the glow at once and pressed jumps to the maximum. Hot and normal leave the
      // level alone, so the timer can fade it from where it stands.
      m_nGlowLevel = m_nGlowMin;
      break;
    case PanelCtrlStateHot:
      if (m_bTooltip && m_pHost && m_pHost->GetSafeHwnd()) {
        CPoint at(m_ptOrigin.x, m_ptOrigin.y + m_size.cy + 2);
        m_pHost->ClientToScreen(&at);
        m_tooltip.ShowTipWindow(at, TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW, 500, 4000, FALSE);
      }
      break;
    case PanelCtrlStatePressed:
      m_nGlowLevel = m_nGlowMax;
      break;
  }
  m_nState = state;
}

bool CZRPanelButton::IsCommandEnabled() {
  // Without a frame nobody can handle the command, so it counts as disabled.
  if (!m_pFrame) return false;
  CZROfflineCmdUI cmdUI(m_nCommandId);
  cmdUI.DoUpdate(m_pFrame, TRUE);
  return cmdUI.m_nEnabled != 0;
}

void CZRPanelButton::UpdateCommandState() {
  if (m_nState == PanelCtrlStateNone) return;
  bool enabled = IsCommandEnabled();
  // Only a change between enabled and disabled touches the state, so a hot or pressed button is
  // not reset on each tick.
  if (enabled && m_nState == PanelCtrlStateDisabled)
    SetState(PanelCtrlStateNormal);
  else if (!enabled && m_nState != PanelCtrlStateDisabled)
    SetState(PanelCtrlStateDisabled);
}

void CZRPanelButton::Click() {
  // Asks the frame again, because the state shown may date from the last tick.
  if (IsCommandEnabled() && m_pFrame && m_pFrame->GetSafeHwnd())
    m_pFrame->PostMessage(WM_COMMAND, m_nCommandId, 0);
}

void CZRPanelButton::OnTimerTick(ISubject*, IMessage*) {
  if (m_nState == PanelCtrlStateNone) return;
  UpdateCommandState();
  if (!m_bGlow) return;
  if (m_nState == PanelCtrlStateHot && m_nGlowLevel < m_nGlowMax) {
    // The clamp is needed as 255 is no multiple of the step 10: the level reaches 250 after 25
    // ticks and 255 on the 26th. Fading out ends 5, then 0.
    m_nGlowLevel = std::min(m_nGlowLevel + m_nGlowStep, 255);
    Invalidate();
  } else if (m_nState == PanelCtrlStateNormal && m_nGlowLevel > m_nGlowMin) {
    m_nGlowLevel = std::max(m_nGlowLevel - m_nGlowStep, 0);
    Invalidate();
  }
}

void CZRPanelButton::DrawGlow(Graphics& graphics, const Rect& rect, int level, Color color) {
  GraphicsPath path;
  path.AddEllipse(rect);
  PathGradientBrush brush(&path);
  brush.SetCenterColor(Color(BYTE(level), color.GetR(), color.GetG(), color.GetB()));
  // The same colour with alpha 0 at the edge makes the glow fade out without changing its hue.
  Color surround(0, color.GetR(), color.GetG(), color.GetB());
  INT count = 1;
  brush.SetSurroundColors(&surround, &count);
  brush.SetBlendTriangularShape(0.2f, 1.0f);
  graphics.FillEllipse(&brush, rect);
}

void CZRPanelButton::Draw(CDC* dc) {
  // The first drawing asks for the command state, so that a disabled command is not shown as
  // enabled until the next tick. This comes before the dirty mark is cleared, since SetState may
  // set it.
  if (m_bUpdateAtDraw) {
    m_bUpdateAtDraw = false;
    UpdateCommandState();
  }
  m_bRepaint = false;
  if (!dc) return;
  Graphics g(dc->GetSafeHdc());
  g.SetSmoothingMode(SmoothingModeNone);
  g.SetInterpolationMode(InterpolationModeDefault);
  Rect element(m_ptOrigin.x, m_ptOrigin.y, m_size.cx, m_size.cy);
  // A background with alpha 0 means no fill, and whatever is already in the device context shows
  // through.
  if (m_background >> 24) {
    SolidBrush back{Color(m_background)};
    g.FillRectangle(&back, element);
  }
  // The background is filled before this return, so a hidden button still wipes its old picture if
  // it has a background colour.
  if (m_nState == PanelCtrlStateNone || (m_nState == PanelCtrlStateDisabled && m_bHideWhenDisabled)) return;

  CZRGDIPBmp* hover = m_pHoverPicture.IsNull() ? m_pPicture.Get() : m_pHoverPicture.Get();
  auto draw = [&](CZRGDIPBmp* picture, ImageAttributes* attributes) {
    CZRBorrowedImage image(picture->GetBitmap());
    g.DrawImage(&image, element, 0, 0, m_size.cx, m_size.cy, UnitPixel, attributes);
  };
  switch (m_nState) {
    case PanelCtrlStateDisabled:
      draw(m_pPicture.Get(), &m_disabled);
      break;
    case PanelCtrlStateNormal:
      // Faint comes first: such a button shows neither hover picture nor glow until it is hot.
      if (m_bFaintWhenNormal) {
        draw(m_pPicture.Get(), &m_faint);
        break;
      }
      if (m_pHoverPicture.IsNull()) {
        draw(m_pPicture.Get(), &m_plain);
        break;
      }
      // With a hover picture a normal button draws as a hot one, so that its glow fades out.
      [[fallthrough]];
    case PanelCtrlStateHot:
      draw(hover, &m_plain);
      if (m_bGlow) DrawGlow(g, element, m_nGlowLevel, Color(0xFFFFFFFF));
      break;
    case PanelCtrlStatePressed:
      // Dragged off while pressed, the button draws its plain picture, the sign that letting go
      // there will not click.
      if (IsPointerOver())
        draw(hover, &m_pressed);
      else
        draw(m_pPicture.Get(), &m_plain);
      break;
  }
  CZRPanelCtrl::Draw(dc);
}
