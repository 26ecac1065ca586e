// "ScrollBar": a scroll bar as a child window, telling its parent through WM_HSCROLL/WM_VSCROLL.
#include <QApplication>

#include "controls.h"

namespace zr::ui::controls {

namespace {

// Identifies the repeat timer, so WM_TIMER can tell it from other timers and pass those to
// Control.
constexpr UINT_PTR kScrollRepeatTimer = 0x5CB1;

// Turns mouse and key input into scroll requests for the parent. Input does not change state_.pos:
// the bar moves when SBM_SETPOS or SBM_SETSCROLLINFO comes back, so a parent that ignores a
// request leaves the position as it was.
class ScrollBarControl final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  bool Vertical() const { return (Style() & SBS_VERT) != 0; }
  void Tell(int code, int pos = 0);
  QStyleOptionSlider Option() const;
  void Press(QPoint at);

  ScrollState state_;
  // SB_LINEUP is 0, so -1 and not 0 has to mean that nothing repeats.
  int repeatCode_ = -1;  // the request repeated while the button is held
  bool dragging_ = false;
  // Pixels from the handle's leading edge to the press point: a handle at 40 pressed at 46 gives
  // 6. Without it the handle would jump to put its edge under the pointer.
  int dragOffset_ = 0;
};

void ScrollBarControl::Tell(int code, int pos) {
  HWND parent = GetParent(hwnd());
  // MAKEWPARAM keeps the low 16 bits of pos: 70000 arrives as 4464.
  if (parent)
    SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd()));
}

// Hit testing, dragging and painting all build their option here, so they agree on where the parts
// of the bar lie.
QStyleOptionSlider ScrollBarControl::Option() const {
  QStyleOptionSlider opt;
  FillScrollOption(opt, state_, Vertical(), Client(), Palette(), Enabled());
  return opt;
}

void ScrollBarControl::Press(QPoint at) {
  QStyleOptionSlider opt = Option();
  QStyle* qs = QtStyle();
  switch (qs->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, nullptr)) {
    // The SB_LINE and SB_PAGE codes have the same values as their left and right forms, so one
    // mapping serves both directions.
    case QStyle::SC_ScrollBarSubLine: repeatCode_ = SB_LINEUP; break;
    case QStyle::SC_ScrollBarAddLine: repeatCode_ = SB_LINEDOWN; break;
    case QStyle::SC_ScrollBarSubPage: repeatCode_ = SB_PAGEUP; break;
    case QStyle::SC_ScrollBarAddPage: repeatCode_ = SB_PAGEDOWN; break;
    case QStyle::SC_ScrollBarSlider: {
      QRect handle = qs->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr);
      dragging_ = true;
      dragOffset_ = Vertical() ? at.y() - handle.top() : at.x() - handle.left();
      // Paint draws the handle at trackPos during a drag, so it has to start at the current
      // position or the handle would jump.
      state_.trackPos = state_.pos;
      SetCapture(hwnd());
      return;
    }
    // A press on no known part takes no capture and sends nothing.
    default: return;
  }
  SetCapture(hwnd());
  // The first request goes out at once, the second after 400 ms, and WM_TIMER then shortens the
  // interval to 50 ms.
  Tell(repeatCode_);
  SetTimer(hwnd(), kScrollRepeatTimer, 400, nullptr);
}

LRESULT ScrollBarControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      state_.max = 0;  // a new bar has the range 0..0
      return Control::Handle(msg, wParam, lParam);
    }
    case SBM_SETPOS: {
      // The old position is the message's answer, so it is read before state_ changes.
      int old = state_.pos;
      state_.pos = int(wParam);
      state_.Clamp();
      if (lParam) Invalidate();
      return old;
    }
    case SBM_GETPOS:
      return state_.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = state_.pos;
      state_.min = int(wParam);
      state_.max = int(lParam);
      state_.Clamp();
      if (msg == SBM_SETRANGEREDRAW) Invalidate();
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<LPINT>(wParam) = state_.min;
      if (lParam) *reinterpret_cast<LPINT>(lParam) = state_.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      if (!lParam) return 0;
      int pos = WriteScroll(state_, *reinterpret_cast<const SCROLLINFO*>(lParam));
      if (wParam) Invalidate();
      return pos;
    }
    case SBM_GETSCROLLINFO:
      if (!lParam) return FALSE;
      ReadScroll(state_, reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    case SBM_ENABLE_ARROWS:
      state_.disabledArrows = UINT(wParam) & ESB_DISABLE_BOTH;
      Invalidate();
      return TRUE;
    case WM_GETDLGCODE:
      // Asks the dialog manager to leave the arrow keys to the bar instead of moving the focus
      // with them.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handled as a press, it keeps
    // fast clicking on an arrow from losing steps.
    case WM_LBUTTONDBLCLK:
      if (Style() & WS_TABSTOP) SetFocus(hwnd());
      Press(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (dragging_) {
        QStyleOptionSlider opt = Option();
        QRect groove = QtStyle()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, nullptr);
        QRect handle = QtStyle()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr);
        // The span is the distance the handle can travel. With a groove of 100 starting at 17, a
        // handle of 20, an offset of 5 and the pointer at 62, span is 80 and along is 40, which is
        // the middle of the range.
        int span = Vertical() ? groove.height() - handle.height() : groove.width() - handle.width();
        int along = (Vertical() ? at.y() - groove.top() : at.x() - groove.left()) - dragOffset_;
        // Qt clamps positions outside the span to the minimum or maximum, so dragging past either
        // end is fine.
        state_.trackPos = QStyle::sliderValueFromPosition(opt.minimum, opt.maximum, along, std::max(span, 1));
        Tell(msg == WM_MOUSEMOVE ? SB_THUMBTRACK : SB_THUMBPOSITION, state_.trackPos);
      }
      if (msg == WM_LBUTTONUP && (dragging_ || repeatCode_ >= 0)) {
        // The state is cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED
        // back into Handle while it runs.
        dragging_ = false;
        repeatCode_ = -1;
        KillTimer(hwnd(), kScrollRepeatTimer);
        if (GetCapture() == hwnd()) ReleaseCapture();
        Tell(SB_ENDSCROLL);
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam != kScrollRepeatTimer) return Control::Handle(msg, wParam, lParam);
      // KillTimer does not remove a WM_TIMER already queued, so one may still arrive after the
      // release.
      if (repeatCode_ < 0) {
        KillTimer(hwnd(), kScrollRepeatTimer);
        return 0;
      }
      // Setting the same timer id again replaces the 400 ms interval.
      SetTimer(hwnd(), kScrollRepeatTimer, 50, nullptr);
      Tell(repeatCode_);
      return 0;
    // Another window can take the capture while the button is down; the release would then not
    // arrive here to stop the repeat.
    case WM_CAPTURECHANGED:
      dragging_ = false;
      repeatCode_ = -1;
      KillTimer(hwnd(), kScrollRepeatTimer);
      return 0;
    case WM_KEYDOWN: {
      int code = -1;
      switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
      }
      if (code >= 0) {
        Tell(code);
        // A key press is a complete gesture, so the end follows its request directly.
        Tell(SB_ENDSCROLL);
      }
      return 0;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void ScrollBarControl::Paint(HDC hdc, const QRect& client) {
  CtlColors colors = CtlColor(WM_CTLCOLORSCROLLBAR, hdc);
  QColor back = colors.BrushColor(QColor());
  QStyleOptionSlider opt = Option();
  // Shows the handle under the pointer even while the parent has not yet accepted the position.
  if (dragging_) opt.sliderPosition = state_.trackPos;
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, back.isValid() ? back : ToQColor(GetSysColor(COLOR_SCROLLBAR)));
    if (Style() & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
      QStyleOption grip;
      InitOption(grip, client);
      QtStyle()->drawControl(QStyle::CE_SizeGrip, &grip, &p, nullptr);
      // Leaves only the lambda: a size box or grip is drawn in place of the bar.
      return;
    }
    QtStyle()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, nullptr);
  });
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ScrollBarControl>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
