// The progress bar: range, position and step, bar and background colours, the marquee and the
// normal, error and paused states.
#include <QStyleOptionProgressBar>

#include "controls.h"
#include "win32/progress.h"
#include "win32/theme_parts.h"

namespace zr::ui::controls {

namespace {

// Answers the progress bar messages for one window and paints the bar from what they left behind.
// Handle stores range, position, step, colours and state in the control's fields and calls
// Invalidate where the picture may change; Paint then works out the filled part from those fields
// and the window style. New positions go through SetPos, which keeps them inside the range. In
// marquee mode a timer moves a block along instead, and the position plays no part in the drawing.
constexpr UINT_PTR kMarqueeTimer = 0x9B01;

class ProgressBar final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // Gives back the position from before the change, which the set, delta and step messages pass on
  // as their result.
  int SetPos(int pos);
  // Handle keeps min_ <= max_ and pos_ between them; Paint relies on this for a share between
  // nothing and the full length.
  int min_ = 0, max_ = 100, pos_ = 0, step_ = 10;
  COLORREF bar_ = CLR_DEFAULT, back_ = CLR_DEFAULT;
  UINT state_ = PBST_NORMAL;
  bool marquee_ = false;
  int marqueeAt_ = 0;  // pixels the marquee block has moved
};

int ProgressBar::SetPos(int pos) {
  int old = pos_;
  pos_ = std::max(min_, std::min(pos, max_));
  if (pos_ != old) Invalidate();
  return old;
}

LRESULT ProgressBar::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The old limits go back as two 16-bit words for both messages, so wider ones lose their
      // upper bits; PBM_GETRANGE gives them in full.
      LRESULT old = MAKELONG(WORD(min_), WORD(max_));
      if (msg == PBM_SETRANGE) {
        min_ = LOWORD(lParam);
        max_ = HIWORD(lParam);
      } else {
        min_ = int(wParam);
        max_ = int(lParam);
      }
      // A reversed range shrinks to its lower limit: 50 to 20 becomes 50 to 50, and the position
      // follows to 50.
      if (max_ < min_) max_ = min_;
      pos_ = std::max(min_, std::min(pos_, max_));
      Invalidate();
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) {
        auto* r = reinterpret_cast<PBRANGE*>(lParam);
        r->iLow = min_;
        r->iHigh = max_;
      }
      return wParam ? min_ : max_;
    case PBM_SETPOS: return SetPos(int(wParam));
    case PBM_GETPOS: return pos_;
    case PBM_DELTAPOS: return SetPos(pos_ + int(wParam));
    case PBM_SETSTEP: {
      int old = step_;
      step_ = int(wParam);
      return old;
    }
    case PBM_GETSTEP: return step_;
    case PBM_STEPIT: {
      int next = pos_ + step_;
      // Past the end it starts over from the beginning.
      if (next > max_) next = min_ + (next - max_);
      // A negative step wraps the other way. In 0 to 100, a step of 10 from 95 gives 105 and so 5;
      // a step of -10 from 5 gives -5 and so 95. SetPos cuts off what a step longer than the range
      // leaves outside.
      if (next < min_) next = max_ - (min_ - next);
      return SetPos(next);
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = bar_;
      bar_ = COLORREF(lParam);
      Invalidate();
      return old;
    }
    case PBM_GETBARCOLOR: return bar_;
    case PBM_SETBKCOLOR: {
      COLORREF old = back_;
      back_ = COLORREF(lParam);
      Invalidate();
      return old;
    }
    case PBM_GETBKCOLOR: return back_;
    case PBM_SETSTATE: {
      UINT old = state_;
      // A value outside the three states changes nothing; the 0 returned is not a valid state, so
      // the caller can tell.
      if (wParam < PBST_NORMAL || wParam > PBST_PAUSED) return 0;
      state_ = UINT(wParam);
      Invalidate();
      return old;
    }
    case PBM_GETSTATE: return state_;
    case PBM_SETMARQUEE:
      if (!(Style() & PBS_MARQUEE)) return 0;
      marquee_ = wParam != 0;
      // lParam is the interval in milliseconds, with 30 for zero. Setting a timer that already
      // runs under this id replaces it, so a repeated call just changes the speed.
      if (marquee_) SetTimer(hwnd(), kMarqueeTimer, lParam ? UINT(lParam) : 30, nullptr);
      else KillTimer(hwnd(), kMarqueeTimer);
      Invalidate();
      return TRUE;
    case WM_TIMER:
      if (wParam != kMarqueeTimer) return Control::Handle(msg, wParam, lParam);
      marqueeAt_ += 5;
      Invalidate();
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void ProgressBar::Paint(HDC hdc, const QRect& client) {
  bool vertical = (Style() & PBS_VERTICAL) != 0;
  QRect inner = client.adjusted(1, 1, -1, -1);
  // The part that shows progress: the marquee's block, or the position's share of the bar.
  QRect done;
  int length = vertical ? inner.height() : inner.width();
  if (Style() & PBS_MARQUEE) {
    if (marquee_) {
      int block = std::max(length / 4, 4);
      // The block starts just outside the near end and runs off the far one. With a length of 100
      // the block is 25 and the offset goes from -25 to 95 in steps of 5, then starts again; the
      // intersection below cuts off what sticks out.
      int at = marqueeAt_ % (length + block) - block;
      done = vertical ? QRect(inner.left(), inner.bottom() - at - block, inner.width(), block)
                      : QRect(inner.left() + at, inner.top(), block, inner.height());
      done = done.intersected(inner);
    }
  } else {
    // The product is taken in 64 bits, as a wide range times the length can exceed an int.
    // Position 50 in 0 to 200 over 120 pixels gives 30. For an empty range the divisor is 1 and
    // the share 0.
    int n = int(int64_t(pos_ - min_) * length / std::max(max_ - min_, 1));
    done = vertical ? QRect(inner.left(), inner.bottom() + 1 - n, inner.width(), n)
                    : QRect(inner.left(), inner.top(), n, inner.height());
  }
  // Without colours of its own the bar has the theme's look, as a themed bar drawn by a program.
  if (bar_ == CLR_DEFAULT && back_ == CLR_DEFAULT) {
    int state = state_ == PBST_ERROR ? PBFS_ERROR : state_ == PBST_PAUSED ? PBFS_PAUSED : PBFS_NORMAL;
    QColor face = ToQColor(GetSysColor(COLOR_BTNFACE));
    Draw(hdc, [&](QPainter& p) {
      p.fillRect(client, face);  // under the rounded corners
      PaintProgressPart(p, vertical ? PP_BARVERT : PP_BAR, 0, client);
      if (!done.isEmpty()) PaintProgressPart(p, vertical ? PP_FILLVERT : PP_FILL, state, done);
    });
    return;
  }
  QColor back = back_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_BTNFACE)) : ToQColor(back_);
  // The error and paused colours win over the program's own bar colour, which counts in the normal
  // state.
  QColor bar = state_ == PBST_ERROR    ? QColor(218, 38, 38)
               : state_ == PBST_PAUSED ? QColor(218, 203, 38)
               : bar_ == CLR_DEFAULT   ? QColor(6, 176, 37)
                                       : ToQColor(bar_);
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, back);
    p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    // The outline pen reaches one pixel past the rectangle's size, so right and bottom are drawn
    // in by one to stay inside the client area.
    p.drawRect(client.adjusted(0, 0, -1, -1));
    if (!done.isEmpty()) p.fillRect(done, bar);
  });
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ProgressBar>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
