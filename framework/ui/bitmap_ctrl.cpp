/*
 * Paints two static controls with GDI+: a picture scaled into its window and a label with a title,
 * a second text and a tooltip. Setters store the new state and, once a window exists, force a
 * repaint at once; OnPaint reads only that stored state. Both controls suppress background
 * erasing, so OnPaint has to fill the background itself. The label's tooltip is created on demand,
 * because it needs the label's window.
 */
#include "ui/bitmap_ctrl.h"

#include <XTMemDC.h>

#include "core/utility.h"
#include "ui/guarded_wnd.h"

using namespace Gdiplus;

namespace {

// The button face colour as it was when the program started.
const COLORREF g_clrStartFace = GetSysColor(COLOR_BTNFACE);

// Tip style of the program's own tooltips: thick border with a shadow.
}  // namespace

// ---- CZRBitmapCtrl ----

BEGIN_MESSAGE_MAP(CZRBitmapCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CZRBitmapCtrl::CZRBitmapCtrl() : m_pBitmap(new CZRGDIPBmp), m_clrBack(g_clrStartFace) {}

LRESULT CZRBitmapCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CStatic, message, wParam, lParam)
}

// Works before the window is created too; the picture then appears with the first paint. A null
// picture is tolerated by OnPaint.
void CZRBitmapCtrl::SetBitmap(CZRGDIPBmp* picture) {
  m_pBitmap = picture;
  if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The local reference keeps the old picture alive while the member is replaced. Nothing is
// repainted here, so the screen changes only with the next paint.
SmartPtr<CZRGDIPBmp> CZRBitmapCtrl::ClearBitmap() {
  SmartPtr<CZRGDIPBmp> old = m_pBitmap;
  m_pBitmap = new CZRGDIPBmp;
  return old;
}

void CZRBitmapCtrl::SetBackColor(COLORREF color) {
  m_clrBack = color;
  if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

RECT CZRBitmapCtrl::PlacePicture(SIZE picture, int width, int height) {
  SIZE size = picture;
  // Both sides must be strictly smaller to keep the picture's own size. A 100x50 picture in
  // 300x200 lands at (100, 75) to (200, 125); a 400x200 one starts from a 200x200 square, which is
  // then fitted to its proportions.
  if (!(picture.cx < width && picture.cy < height)) {
    int side = width < height ? width : height;
    size = SIZE{side, side};
    FitSizeToAspect(size, picture);
  }
  int x = width / 2 - size.cx / 2, y = height / 2 - size.cy / 2;
  return RECT{x, y, x + size.cx, y + size.cy};
}

void CZRBitmapCtrl::OnPaint() {
  // Constructed before the early return below, because it validates the update region; without
  // that, Windows would keep sending WM_PAINT.
  CPaintDC paint(this);
  if (m_pBitmap.IsNull() || m_pBitmap->IsEmpty()) return;
  CRect client;
  GetClientRect(&client);
  // The pictures are made for a 96-dpi screen: they grow with the screen's DPI.
  const SIZE natural = m_pBitmap->GetSize();
  // At 144 dpi a picture 100 pixels wide is placed as 150, since 100 * 144 / 96 = 150.
  const int dpi = static_cast<int>(GetDpiForSystem());
  RECT place = PlacePicture(SIZE{MulDiv(natural.cx, dpi, 96), MulDiv(natural.cy, dpi, 96)}, client.Width(),
                            client.Height());
  // Drawing goes to an off-screen bitmap filled with the back colour, which is copied to the
  // window when dc is destroyed. This avoids flicker.
  CXTMemDC dc(&paint, client, m_clrBack);
  // A GDI+ Rect takes width and height, not right and bottom.
  Rect destination(place.left, place.top, place.right - place.left, place.bottom - place.top);
  m_pBitmap->DrawScaled(dc.GetSafeHdc(), nullptr, &destination);
}

// ---- CZRGDIPLabelCtrl ----

BEGIN_MESSAGE_MAP(CZRGDIPLabelCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CZRGDIPLabelCtrl::CZRGDIPLabelCtrl()
    : m_clrBack(g_clrStartFace),
      m_pLargeFont(new Font(u"Lucida Sans Unicode", 20, FontStyleBold, UnitPoint)),
      m_pSmallFont(new Font(u"Lucida Sans Unicode", 8, FontStyleRegular, UnitPoint)) {}

CZRGDIPLabelCtrl::~CZRGDIPLabelCtrl() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
}

LRESULT CZRGDIPLabelCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Also reached by mouse messages sent straight to the window, which bypass PreTranslateMessage.
  // It only creates the tooltip; showing it is done there.
  if (message == WM_MOUSEMOVE) EnsureTooltip();
  ZR_GUARDED_WINDOWPROC(CStatic, message, wParam, lParam)
}

// Can be called at any time: it does nothing without a label window or once the tooltip exists,
// and a failed creation is tried again on the next call. The texts are handed over here because
// SetText may have run before there was a window.
void CZRGDIPLabelCtrl::EnsureTooltip() {
  if (m_tooltip.GetSafeHwnd() || !GetSafeHwnd()) return;
  if (!m_tooltip.Create(this)) return;
  m_tooltip.SetMargins(CSize(10, 10));
  m_tooltip.SetTipColors(RGB(235, 238, 243), RGB(76, 76, 76));
  m_tooltip.SetTipText(m_strText, m_strSecondText);
}

void CZRGDIPLabelCtrl::Repaint() {
  if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZRGDIPLabelCtrl::SetText(LPCTSTR text, LPCTSTR secondText) {
  CString first(text ? text : ""), second(secondText ? secondText : "");
  // Unchanged texts cause no repaint, so frequent calls with the same values do not flicker. Null
  // was turned into an empty string above and compares equal to it.
  if (first == m_strText && second == m_strSecondText) return;
  m_strText = first;
  m_strSecondText = second;
  EnsureTooltip();
  if (m_tooltip.GetSafeHwnd()) m_tooltip.SetTipText(m_strText, m_strSecondText);
  Repaint();
}

void CZRGDIPLabelCtrl::ClearText() {
  if (m_strText.IsEmpty() && m_strSecondText.IsEmpty()) return;
  m_strText.Empty();
  m_strSecondText.Empty();
  Repaint();
}

void CZRGDIPLabelCtrl::SetBackColor(COLORREF color) {
  m_clrBack = color;
  Repaint();
}

// Sees a mouse move before it is dispatched and shows the tooltip at the pointer. The message is
// still passed to the base class, so normal handling goes on.
BOOL CZRGDIPLabelCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_MOUSEMOVE && msg->hwnd == GetSafeHwnd()) {
    EnsureTooltip();
    if (m_tooltip.GetSafeHwnd()) {
      CPoint at(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
      // Mouse messages carry client coordinates, while the tip window is placed on the screen.
      ClientToScreen(&at);
      m_tooltip.ShowTipWindow(at, TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW, 500, 0, FALSE);
    }
  }
  return CStatic::PreTranslateMessage(msg);
}

void CZRGDIPLabelCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  HBRUSH back = CreateSolidBrush(m_clrBack);
  FillRect(dc.GetSafeHdc(), &client, back);
  DeleteObject(back);

  RectF layout(REAL(client.left), REAL(client.top), REAL(client.Width() - 1), REAL(client.Height() - 1));
  Graphics g(dc.GetSafeHdc());
  g.SetSmoothingMode(SmoothingModeNone);
  g.SetInterpolationMode(InterpolationModeDefault);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  SolidBrush black(Color(0xFF000000));
  CStringW title(m_strText), second(m_strSecondText);
  // The title stays on one line and is cut with an ellipsis when it is too wide.
  StringFormat format(StringFormatFlagsNoWrap);
  format.SetAlignment(StringAlignmentNear);
  format.SetTrimming(StringTrimmingEllipsisCharacter);
  // A title without a second text is drawn against the bottom edge, and nothing else follows.
  if (second.IsEmpty()) {
    format.SetLineAlignment(StringAlignmentFar);
    g.DrawString(title.GetString(), title.GetLength(), m_pLargeFont.get(), layout, &format, &black);
    return;
  }
  format.SetLineAlignment(StringAlignmentNear);
  RectF measured;
  // The measured height decides where the second text starts.
  g.MeasureString(title.GetString(), title.GetLength(), m_pLargeFont.get(), layout, &format, &measured);
  g.DrawString(title.GetString(), title.GetLength(), m_pLargeFont.get(), layout, &format, &black);
  // The second text moves up 8 units into the title's measured box. With a layout height of 59 and
  // a title of 32, it starts at 24 and has 27 left.
  layout.Y += measured.Height - 8;
  layout.Height -= measured.Height;
  // A fresh format without the no-wrap flag, so the second text can run over several lines.
  StringFormat wrapping;
  wrapping.SetAlignment(StringAlignmentNear);
  wrapping.SetLineAlignment(StringAlignmentNear);
  wrapping.SetTrimming(StringTrimmingEllipsisCharacter);
  g.DrawString(second.GetString(), second.GetLength(), m_pSmallFont.get(), layout, &wrapping, &black);
}
