// The non-client area of windows: DefWindowProc's frame, caption and scroll bars, drawn into the
// window's frame picture, and the tracking of those scroll bars.
#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>

#include "controls.h"
#include "peer.h"
#include "win32/errors.h"
#include "win32/monitor.h"

namespace zr::ui {

namespace {

// A part the window does not have is taken to come as an empty rectangle; the drawing and hit
// testing below skip such parts.
bool ncRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Nothing is cached: the layout follows the styles and size the window has at this moment, so a
// change of either shows at the next call. Its rectangles count from the window's top left corner,
// not the screen's.
win32::FrameLayout ncLayoutOf(HWND hwnd, int* width = nullptr, int* height = nullptr) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  if (width) *width = wr.right - wr.left;
  if (height) *height = wr.bottom - wr.top;
  return win32::FrameLayoutOf(DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)),
                              wr.right - wr.left, wr.bottom - wr.top);
}

// Fills the style option of a window scroll bar lying in rect (window coordinates).
void ncScrollOption(HWND hwnd, bool vertical, const QRect& rect, QStyleOptionSlider& opt) {
  // A bar without a stored state is still drawn, from a default ScrollState.
  controls::ScrollState* s = controls::ScrollStateOf(hwnd, vertical ? SB_VERT : SB_HORZ);
  controls::ScrollState none;
  // The option's rectangle starts at (0, 0) whatever the bar's place, so callers must shift the
  // painter, or the point they test, by the bar's top left corner.
  controls::FillScrollOption(opt, s ? *s : none, vertical, QRect(QPoint(0, 0), rect.size()), QApplication::palette(),
                             IsWindowEnabled(hwnd) != FALSE);
}

void ncDrawCaptionButton(QPainter& p, const QRect& r, int kind, bool enabled) {
  QStyleOptionButton opt;
  opt.rect = r;
  opt.palette = QApplication::palette();
  opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
  opt.state |= QStyle::State_Raised;
  QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, nullptr);
  p.save();
  p.setPen(QPen(enabled ? QColor(Qt::black) : QColor(Qt::gray), 1.5));
  p.setRenderHint(QPainter::Antialiasing);
  // The glyph keeps 30% of the button free on each side: a button of 20 by 20 gets a glyph of 8 by
  // 8 in its middle.
  QRectF g = QRectF(r).adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
  switch (kind) {
    case HTCLOSE:
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      break;
    case HTMAXBUTTON: p.drawRect(g); break;
    case HTMINBUTTON: p.drawLine(g.bottomLeft(), g.bottomRight()); break;
    default: break;
  }
  p.restore();
}

}  // namespace

void Screen::RedrawFrame(HWND hwnd) {
  // A window not drawn yet gets its frame with its first paint.
  std::shared_ptr<Surface> s;
  {
    // The lock covers only the lookup. WM_NCPAINT below leads back into SurfaceOf, which takes the
    // same non-recursive mutex and would deadlock. Using find also avoids making a record for a
    // window that has none.
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(hwnd);
    if (it != records_.end()) s = it->second.surface;
  }
  if (!s || s->frame.isNull()) return;
  // On another thread, or for a hidden window, the flag stays set and a later BeginPaint or
  // compose on the window's own thread sends the WM_NCPAINT.
  s->frameDirty = true;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId() && IsWindowVisible(hwnd)) {
    // Cleared before the send, so that a BeginPaint reached from the handler does not send the
    // message again. The wParam of 1 stands for the whole frame.
    s->frameDirty = false;
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  }
}

void Screen::OnDefaultNcPaint(HWND hwnd) {
  std::shared_ptr<Surface> s = SurfaceOf(hwnd);
  if (!s || s->frame.isNull()) return;
  s->frameDirty = false;
  int width = 0, height = 0;
  win32::FrameLayout f = ncLayoutOf(hwnd, &width, &height);
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return;
  // Everything outside the client area is drawn; the client picture is its own.
  auto dc = DcOf(hdc);
  dc->clipped = true;
  // The window's rectangle minus the client's: the fill below covers the full window, and only
  // this clip keeps it off the client area.
  dc->clip = QRegion(0, 0, width, height) - QRegion(QRect(s->clientAt, s->image.size()));
  dc->systemClip = dc->clip;
  RECT all{0, 0, width, height};
  FillRect(hdc, &all, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  if (f.border > 0) {
    // A border as thin as SM_CXBORDER is a flat line; a thicker one is a raised edge.
    if (f.border == GetSystemMetrics(SM_CXBORDER)) {
      FrameRect(hdc, &all, reinterpret_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
    } else {
      RECT r = all;
      DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
    }
  }
  if (!ncRectEmpty(f.caption)) {
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    QColor from = ToQColor(GetSysColor(COLOR_ACTIVECAPTION)), to = ToQColor(GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    QRect cap = controls::ToQRect(f.caption);
    WCHAR title[512];
    int n = GetWindowTextW(hwnd, title, 512);
    dc->Paint([&](QPainter& p) {
      QLinearGradient g(cap.topLeft(), cap.topRight());
      g.setColorAt(0, from);
      g.setColorAt(1, to);
      p.fillRect(cap, g);
      int textLeft = cap.left() + 4;
      if (!ncRectEmpty(f.sysmenu)) {
        QRect icon = controls::ToQRect(f.sysmenu);
        p.fillRect(icon.adjusted(2, 2, -2, -2), QColor(Qt::white));
        p.setPen(Qt::black);
        p.drawRect(icon.adjusted(2, 2, -3, -3));
        textLeft = icon.right() + 4;
      }
      int textRight = cap.right() - 2;
      // The title stops 2 pixels before the leftmost button present, whatever their order: buttons
      // starting at 180, 160 and 140 give 138.
      for (const RECT* b : {&f.close, &f.maximize, &f.minimize})
        if (!ncRectEmpty(*b)) textRight = std::min(textRight, int(b->left) - 2);
      QFont font = DefaultFont();
      font.setBold(true);
      p.setFont(font);
      p.setPen(ToQColor(GetSysColor(COLOR_CAPTIONTEXT)));
      // In a caption too narrow for its buttons the width would turn negative; it is held at 0.
      QRect text(textLeft, cap.top(), std::max(0, textRight - textLeft), cap.height());
      QString t = QFontMetrics(font).elidedText(QString::fromUtf16(title, n), Qt::ElideRight, text.width());
      p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, t);
      if (!ncRectEmpty(f.close)) ncDrawCaptionButton(p, controls::ToQRect(f.close), HTCLOSE, enabled);
      // A button can have a place in the layout while its style bit is missing; it is then drawn
      // grey instead of being left out.
      if (!ncRectEmpty(f.maximize))
        ncDrawCaptionButton(p, controls::ToQRect(f.maximize), HTMAXBUTTON, enabled && (style & WS_MAXIMIZEBOX));
      if (!ncRectEmpty(f.minimize))
        ncDrawCaptionButton(p, controls::ToQRect(f.minimize), HTMINBUTTON, enabled && (style & WS_MINIMIZEBOX));
    });
  }
  if (f.edge > 0) {
    RECT r = f.inner;
    DWORD ex = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // BF_ADJUST shrinks r past the edge just drawn, so with both styles set the static edge lies
    // inside the client edge.
    if (ex & WS_EX_CLIENTEDGE) DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex & WS_EX_STATICEDGE) DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  dc->Paint([&](QPainter& p) {
    for (bool vertical : {true, false}) {
      const RECT& bar = vertical ? f.vscroll : f.hscroll;
      if (ncRectEmpty(bar)) continue;
      QRect r = controls::ToQRect(bar);
      QStyleOptionSlider opt;
      ncScrollOption(hwnd, vertical, r, opt);
      p.save();
      p.translate(r.topLeft());
      QApplication::style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, nullptr);
      p.restore();
    }
  });
  // Releasing the DC also marks the window dirty, which brings the new frame to the screen.
  ReleaseDC(hwnd, hdc);
}

// False means the press was not handled: no such bar, no scroll state, or a disabled window.
// Otherwise the result is true, even where the press hit no part of the bar. For the thumb the
// call returns only when the drag is over.
bool Screen::OnDefaultNcScroll(HWND hwnd, WPARAM hit, LPARAM screenPoint) {
  bool vertical = hit == HTVSCROLL;
  int bar = vertical ? SB_VERT : SB_HORZ;
  win32::FrameLayout f = ncLayoutOf(hwnd);
  QRect r = controls::ToQRect(vertical ? f.vscroll : f.hscroll);
  controls::ScrollState* s = controls::ScrollStateOf(hwnd, bar);
  if (r.isEmpty() || !s || !IsWindowEnabled(hwnd)) return false;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  QPoint at = QPoint(GET_X_LPARAM(screenPoint) - wr.left, GET_Y_LPARAM(screenPoint) - wr.top) - r.topLeft();
  QStyleOptionSlider opt;
  ncScrollOption(hwnd, vertical, r, opt);
  QStyle* style = QApplication::style();
  UINT scroll = vertical ? WM_VSCROLL : WM_HSCROLL;
  // The send is synchronous, so the window's handler may change the scroll state or destroy the
  // window before the next line runs.
  auto send = [&](int code, int pos) { SendMessageW(hwnd, scroll, MAKEWPARAM(code, pos), 0); };
  switch (style->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, nullptr)) {
    case QStyle::SC_ScrollBarSubLine: send(SB_LINEUP, 0); break;
    case QStyle::SC_ScrollBarAddLine: send(SB_LINEDOWN, 0); break;
    case QStyle::SC_ScrollBarSubPage: send(SB_PAGEUP, 0); break;
    case QStyle::SC_ScrollBarAddPage: send(SB_PAGEDOWN, 0); break;
    case QStyle::SC_ScrollBarSlider: {
      // The thumb follows the mouse until the button is released, as the system's tracking
      // loop does: the window sees SB_THUMBTRACK, then SB_THUMBPOSITION.
      QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, nullptr);
      QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr);
      // The distance from the thumb's start to the press is kept through the drag; without it the
      // thumb would jump to put its edge under the mouse.
      int grab = vertical ? at.y() - handle.top() : at.x() - handle.left();
      // The pixels the thumb can travel. With a groove of 100 and a thumb of 20 the span is 80, so
      // 40 pixels along a range of 0 to 160 is position 80. Points beyond either end give the
      // minimum or maximum.
      int span = std::max(1, vertical ? groove.height() - handle.height() : groove.width() - handle.width());
      s->trackPos = s->pos;
      POINT co{0, 0};
      ClientToScreen(hwnd, &co);
      QPoint clientAt(co.x - wr.left, co.y - wr.top);
      // Mouse messages that came before the capture are non-client ones, in screen coordinates.
      auto posOf = [&](const MSG& m) {
        QPoint p(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
        // Non-client mouse messages are numbered below WM_MOUSEFIRST. Client coordinates gain the
        // client area's offset, screen coordinates lose the window's origin; both end up in window
        // coordinates.
        p += m.message >= WM_MOUSEFIRST ? clientAt : -QPoint(wr.left, wr.top);
        p -= r.topLeft();
        int along = (vertical ? p.y() - groove.top() : p.x() - groove.left()) - grab;
        return QStyle::sliderValueFromPosition(opt.minimum, opt.maximum, along, span);
      };
      // The capture brings in moves from outside the window, and it is also the loop's condition:
      // when a handler or another window takes it, tracking ends.
      SetCapture(hwnd);
      MSG m;
      while (GetCapture() == hwnd) {
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
          // This loop has swallowed WM_QUIT, so it is posted again for the outer message loop to
          // end on.
          if (got == 0) PostQuitMessage(int(m.wParam));
          break;
        }
        bool mine = m.hwnd == hwnd;
        if (mine && (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE)) {
          int pos = posOf(m);
          // The state is looked up anew because a handler run since the last move may have dropped
          // it. The position is stored before the send, so the handler finds it up to date.
          if (controls::ScrollState* now = controls::ScrollStateOf(hwnd, bar)) now->trackPos = pos;
          send(SB_THUMBTRACK, pos);
        } else if (mine && (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP)) {
          ReleaseCapture();
          send(SB_THUMBPOSITION, posOf(m));
          break;
        } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
          // Escape ends the drag without SB_THUMBPOSITION; the window still gets SB_ENDSCROLL.
          ReleaseCapture();
          break;
        } else if (!(m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) &&
                   !(m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
          // Messages other than mouse ones are dispatched as usual, so timers and painting go on
          // during the drag; the remaining mouse messages are dropped.
          TranslateMessage(&m);
          DispatchMessageW(&m);
        }
      }
      // Leaving through WM_QUIT or a GetMessageW error still holds the capture.
      if (GetCapture() == hwnd) ReleaseCapture();
      break;
    }
    default: return true;
  }
  // One of the handlers above may have destroyed the window.
  if (IsWindow(hwnd)) send(SB_ENDSCROLL, 0);
  return true;
}

}  // namespace zr::ui

using zr::ui::Screen;

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  std::shared_ptr<zr::ui::Surface> s = Screen::Get().SurfaceOf(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A window without a frame has its client picture as its whole picture.
  bool whole = !s->frame.isNull();
  // The surface is moved away here, so its frame has to be looked at before this line.
  HDC hdc = zr::ui::NewWindowDC(hwnd, std::move(s));
  zr::ui::DcOf(hdc)->wholeWindow = whole;
  return hdc;
}
