/*
 * Paints buttons, progress bars and icons into a cell of a device context, through one interface
 * with a themed and a classic painter. GetCustomControlsSupport picks the painter once and hands
 * out that shared object. Both take their rectangles from the base class, so a button or bar
 * covers the same area in either look. The themed painter opens and closes its theme handle within
 * each call, while the classic one keeps two system colours from its construction.
 */
#include "ui/custom_controls.h"

#include <cstdio>

#include "ui/theme_support.h"

namespace {

constexpr UINT kCaptionFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;  // 37

// Null while there is no main window; the theme is then opened without one.
HWND ThemeWindow() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

CString PercentText(int percent) {
  // Sixteen bytes hold the longest int, its sign, the percent sign and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  return CString(text);
}

}  // namespace

// An icon larger than the rectangle gets a negative offset and overhangs on both sides. A 16-pixel
// icon in a 100-pixel wide rectangle starts at 50 - 8 = 42.
POINT CZRCustomControlsSupport::CenteredIcon(const RECT& r, int width, int height) {
  return POINT{r.left + (r.right - r.left) / 2 - width / 2, r.top + (r.bottom - r.top) / 2 - height / 2};
}

RECT& CZRCustomControlsSupport::GetButtonRect(RECT& out, const RECT& cell) {
  out = cell;
  return out;
}

RECT& CZRCustomControlsSupport::GetProgressRect(RECT& out, const RECT& cell) {
  out = cell;
  int width = out.right - out.left;
  if (width < 10) {
    out.right = out.left + 10;
  } else if (width > 1000) {
    // Half of the excess goes from each side: a 1200-pixel cell loses 100 left and 100 right, and
    // the deflation below leaves 996.
    int narrow = MulDiv(width - 1000, 50, 100);
    out.left += narrow;
    out.right -= narrow;
  }
  InflateRect(&out, -2, -3);
  return out;
}

BOOL CZRCustomControlsSupport::DrawIcon(CDC* dc, const RECT& cell, int state, HICON icon, int width, int height) {
  if (!icon) return FALSE;
  RECT r;
  GetButtonRect(r, cell);
  POINT at = CenteredIcon(r, width, height);
  // DrawIconEx has no disabled look, so this state goes through DrawState, which greys the icon
  // itself.
  if (state == ZRCustomButtonDisabled)
    return DrawState(dc->GetSafeHdc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, at.x, at.y, width,
                     height, DSS_DISABLED | DST_ICON);
  return DrawIconEx(dc->GetSafeHdc(), at.x, at.y, icon, width, height, 0, nullptr, DI_NORMAL);
}

BOOL CZRThemedCustomControlsSupport::DrawButton(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon,
                                                int iconWidth, int iconHeight) {
  RECT r;
  GetButtonRect(r, cell);
  // The theme's push-button states count from 1 in the same order as ours from 0, so pressed (2)
  // becomes PBS_PRESSED (3). Values outside 0 to 3 give the defaulted look.
  int themeState = state >= 0 && state <= 3 ? state + 1 : PBS_DEFAULTED;
  HTHEME theme = OpenThemeDataSafe(ThemeWindow(), u"BUTTON");
  HRESULT hr = DrawThemeBackgroundSafe(theme, dc->GetSafeHdc(), BP_PUSHBUTTON, themeState, &r, nullptr);
  if (icon) CZRCustomControlsSupport::DrawIcon(dc, cell, state, icon, iconWidth, iconHeight);
  CStringW text(caption ? caption : "");
  DrawThemeTextSafe(theme, dc->GetSafeHdc(), BP_PUSHBUTTON, themeState, text.GetString(), text.GetLength(),
                    kCaptionFlags, 0, &r);
  CloseThemeDataSafe(theme);
  // Only the background decides the result; a failure to draw the icon or the text is not
  // reported.
  return SUCCEEDED(hr);
}

BOOL CZRThemedCustomControlsSupport::DrawProgress(CDC* dc, const RECT& cell, int percent) {
  RECT r;
  GetProgressRect(r, cell);
  HTHEME theme = OpenThemeDataSafe(ThemeWindow(), u"PROGRESS");
  HRESULT hr = DrawThemeBackgroundSafe(theme, dc->GetSafeHdc(), PP_BAR, 0, &r, nullptr);
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  // The chunk grows from the left inside a one-pixel margin: 25 percent of a 200-pixel interior is
  // 50 pixels. The percentage is not clamped here, so callers keep it within 0 to 100.
  inner.right = inner.left + MulDiv(inner.right - inner.left, percent, 100);
  DrawThemeBackgroundSafe(theme, dc->GetSafeHdc(), PP_CHUNK, 0, &inner, nullptr);
  CStringW text(PercentText(percent));
  DrawThemeTextSafe(theme, dc->GetSafeHdc(), PP_BAR, 0, text.GetString(), text.GetLength(), kCaptionFlags, 0, &r);
  CloseThemeDataSafe(theme);
  return SUCCEEDED(hr);
}

// The kit's themed frame belongs to the visual manager; a themed push button with a 16 x 16
// icon looks the same here.
BOOL CZRThemedCustomControlsSupport::DrawFrame(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon) {
  return DrawButton(dc, cell, state, caption, icon, 16, 16);
}

CZRNonThemedCustomControlsSupport::CZRNonThemedCustomControlsSupport()
    : m_clrShadow(GetSysColor(COLOR_BTNSHADOW)), m_clrHighlight(GetSysColor(COLOR_HIGHLIGHT)) {}

BOOL CZRNonThemedCustomControlsSupport::DrawButton(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon,
                                                   int iconWidth, int iconHeight) {
  RECT r;
  GetButtonRect(r, cell);
  // DFCS_ADJUSTRECT makes DrawFrameControl shrink r to the inside of the frame, so the icon and
  // caption below are laid out within the border.
  UINT flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
  if (state == ZRCustomButtonPressed) flags |= DFCS_PUSHED;
  if (state == ZRCustomButtonDisabled) flags |= DFCS_INACTIVE;
  BOOL done = DrawFrameControl(dc->GetSafeHdc(), &r, DFC_BUTTON, flags);
  // Moves the icon and caption together with the pushed-in face; the frame is already drawn and
  // stays where it is.
  if (state == ZRCustomButtonPressed) OffsetRect(&r, 3, 3);
  if (icon) {
    POINT at = CenteredIcon(r, iconWidth, iconHeight);
    DrawIconEx(dc->GetSafeHdc(), at.x, at.y, icon, iconWidth, iconHeight, 0, nullptr, DI_NORMAL);
  }
  int oldMode = dc->SetBkMode(TRANSPARENT);
  CString text(caption ? caption : "");
  dc->DrawText(text, &r, kCaptionFlags);
  dc->SetBkMode(oldMode);
  return done;
}

BOOL CZRNonThemedCustomControlsSupport::DrawProgress(CDC* dc, const RECT& cell, int percent) {
  RECT r;
  GetProgressRect(r, cell);
  const int x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
  HDC hdc = dc->GetSafeHdc();
  HPEN shadow = CreatePen(PS_SOLID, 1, m_clrShadow);
  HGDIOBJ oldPen = SelectObject(hdc, shadow);
  MoveToEx(hdc, x1, y2, nullptr);
  // LineTo leaves out its end point, so the extra pixel closes the lower right corner.
  LineTo(hdc, x2 + 1, y2);
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x2, y1);
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x1, y2);
  MoveToEx(hdc, x2, y1, nullptr);
  LineTo(hdc, x2, y2);
  RECT well{x1 + 1, y1 + 1, x2, y2};
  HBRUSH grey = CreateSolidBrush(RGB(224, 224, 224));
  FillRect(hdc, &well, grey);
  DeleteObject(grey);
  // The inner top and left edges are black, which makes the well look sunken. The stock pen needs
  // no deletion.
  SelectObject(hdc, GetStockObject(BLACK_PEN));
  MoveToEx(hdc, x1 + 1, y1 + 1, nullptr);
  LineTo(hdc, x2, y1 + 1);
  MoveToEx(hdc, x1 + 1, y1 + 1, nullptr);
  LineTo(hdc, x1 + 1, y2);
  // The old pen goes back before the shadow pen is deleted, since a pen must not be deleted while
  // it is selected into a device context.
  SelectObject(hdc, oldPen);
  DeleteObject(shadow);

  // The bar's right edge: with x1 = 2, x2 = 202 and 50 percent it is 4 + 198 * 50 / 100 = 103.
  const int xb = x1 + 2 + (x2 - (x1 + 2)) * percent / 100;
  RECT bar{x1 + 2, y1 + 2, xb, y2};
  HBRUSH highlight = CreateSolidBrush(m_clrHighlight);
  FillRect(hdc, &bar, highlight);
  DeleteObject(highlight);

  CString text = PercentText(percent);
  RECT textRect{x1 + 1, y1 + 2, x2 - 1, y2 - 1};
  int oldMode = SetBkMode(hdc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(hdc, RGB(255, 255, 255));
  // The same text is drawn twice at the same place, white clipped to the bar and black clipped to
  // the rest, so a digit crossing the bar's edge changes colour midway. SelectClipRgn copies the
  // region, which lets one handle be reshaped for the second pass.
  HRGN clip = CreateRectRgn(bar.left, bar.top, bar.right, bar.bottom);
  SelectClipRgn(hdc, clip);
  DrawTextA(hdc, text, text.GetLength(), &textRect, kCaptionFlags);
  SetRectRgn(clip, xb + 1, y1 + 2, x2, y2);
  SelectClipRgn(hdc, clip);
  SetTextColor(hdc, RGB(0, 0, 0));
  DrawTextA(hdc, text, text.GetLength(), &textRect, kCaptionFlags);
  SelectClipRgn(hdc, nullptr);
  DeleteObject(clip);
  SetTextColor(hdc, oldColor);
  SetBkMode(hdc, oldMode);
  return TRUE;
}

BOOL CZRNonThemedCustomControlsSupport::DrawFrame(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon) {
  return DrawButton(dc, cell, state, caption, icon, 16, 16);
}

SmartPtr<CZRCustomControlsSupport> GetCustomControlsSupport() {
  static SmartPtr<CZRCustomControlsSupport> s_support;
  if (s_support.IsNull()) {
    if (IsAppThemedSafe() && IsThemeActiveSafe())
      s_support = new CZRThemedCustomControlsSupport;
    else
      s_support = new CZRNonThemedCustomControlsSupport;
  }
  return s_support;
}
