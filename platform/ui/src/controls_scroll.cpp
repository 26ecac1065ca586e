// Scroll bars: the state of windows' bars, SetScrollInfo and its relatives, the bars that
// controls draw for themselves, and the "ScrollBar" control.
#include <QApplication>
#include <QStyleOptionSlider>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "controls.h"
#include "peer.h"

namespace zr::ui::controls {

namespace {

// Holds the scroll state of each window's two bars and puts the Win32 scroll functions on top of
// it. SetScrollInfo and GetScrollInfo do the work for the position and range functions: they reach
// the table for a window's own bars and send a message for a scroll bar control. OwnScrollBars
// draws bars inside a control and turns mouse input into WM_HSCROLL and WM_VSCROLL. It does not
// change the position itself; the window answers those messages by setting a new one.
struct WindowBars {
  ScrollState bars[2];
};

std::mutex& scrollLock() {
  static std::mutex m;
  return m;
}

std::unordered_map<HWND, WindowBars>& scrollTable() {
  // The table is never deleted, so it can still be used by windows that go away late, while static
  // objects are being destroyed.
  static auto* t = new std::unordered_map<HWND, WindowBars>;
  return *t;
}

}  // namespace

// The last position still shows a full page: 0 to 99 with a page of 10 ends at 90, which shows 90
// to 99. A page of 0 or 1 leaves the whole range.
int ScrollState::MaxPos() const { return max - std::max<int>(int(page) - 1, 0); }

// The order matters, since each step relies on the one before: the range limits the page, and both
// limit the position. In 0 to 99 a page of 150 becomes 100, which leaves 0 as the only position.
void ScrollState::Clamp() {
  if (max < min) max = min;
  if (page > UINT(max - min + 1)) page = UINT(max - min + 1);
  pos = std::max(min, std::min(pos, std::max(min, MaxPos())));
}

ScrollState* ScrollStateOf(HWND hwnd, int bar) {
  // SB_HORZ and SB_VERT are 0 and 1 and serve as the index into bars, so other values have to be
  // turned away here.
  if (!IsWindow(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  std::lock_guard<std::mutex> g(scrollLock());
  // The first request for a window creates its entry with default values, even when the caller
  // only wants to read. The pointer holds until DropScrollState erases the entry.
  return &scrollTable()[hwnd].bars[bar];  // nodes of an unordered_map stay where they are
}

// Needed when a window goes away: a later window given the same handle would otherwise start with
// the old state. Pointers from ScrollStateOf for this window are dead afterwards.
void DropScrollState(HWND hwnd) {
  std::lock_guard<std::mutex> g(scrollLock());
  scrollTable().erase(hwnd);
}

// Fields whose mask bit is missing keep what the caller had in them.
void ReadScroll(const ScrollState& s, SCROLLINFO* info) {
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.trackPos;
}

int WriteScroll(ScrollState& s, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    s.max = info.nMax;
  }
  if (info.fMask & SIF_PAGE) s.page = info.nPage;
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  // Clamping waits until all the new values are in, so a range and a position set together are
  // judged together: going from 0 to 100 to 0 to 500 with position 300 keeps the 300. The caller
  // gets the position that was really set.
  s.Clamp();
  return s.pos;
}

// ---- bars drawn by a control ----

int OwnScrollBars::Thickness() { return 17; }

// The window style alone says whether a bar is there, so ShowScrollBar takes effect here by
// changing the style bits.
bool OwnScrollBars::HasV() const { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VSCROLL) != 0; }
bool OwnScrollBars::HasH() const { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_HSCROLL) != 0; }

QRect OwnScrollBars::Inner(const QRect& client) const {
  QRect r = client;
  if (HasV()) r.setRight(r.right() - Thickness());
  if (HasH()) r.setBottom(r.bottom() - Thickness());
  return r;
}

QRect OwnScrollBars::BarRect(const QRect& client, bool vertical) const {
  int t = Thickness();
  // QRect's right and bottom are the last pixels inside, hence the added 1. In a client area of
  // 200 by 100 with both bars, the vertical one starts at x 183 and is 83 high, which leaves the
  // 17 by 17 corner free.
  if (vertical) return QRect(client.right() + 1 - t, client.top(), t, client.height() - (HasH() ? t : 0));
  return QRect(client.left(), client.bottom() + 1 - t, client.width() - (HasV() ? t : 0), t);
}

// Painting and mouse handling both build their option here, so that the thumb is hit where it was
// drawn.
void FillScrollOption(QStyleOptionSlider& opt, const ScrollState& s, bool vertical, const QRect& r,
                      const QPalette& pal, bool enabled) {
  opt.rect = r;
  opt.palette = pal;
  opt.orientation = vertical ? Qt::Vertical : Qt::Horizontal;
  opt.minimum = s.min;
  opt.maximum = std::max(s.min, s.MaxPos());
  opt.sliderPosition = s.pos;
  opt.sliderValue = s.pos;
  opt.pageStep = int(std::max<UINT>(s.page, 1));
  opt.singleStep = 1;
  opt.subControls = QStyle::SC_All;
  // There is something to scroll as long as the page is smaller than the number of positions: in 0
  // to 99 a page of 99 still scrolls and one of 100 does not. A page of 0 means no page size was
  // given.
  bool scrollable = s.max > s.min && (s.page == 0 || s.page <= UINT(s.max - s.min));
  opt.state = enabled && scrollable && s.disabledArrows != ESB_DISABLE_BOTH ? QStyle::State_Enabled : QStyle::State_None;
  if (!vertical) opt.state |= QStyle::State_Horizontal;
}

void OwnScrollBars::Draw(QPainter& p, const QRect& client, const QPalette& pal) const {
  bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  for (bool vertical : {true, false}) {
    if (vertical ? !HasV() : !HasH()) continue;
    ScrollState* s = ScrollStateOf(hwnd_, vertical ? SB_VERT : SB_HORZ);
    if (!s) continue;
    // Qt's style lays a bar out from (0, 0) of its rectangle.
    QRect bar = BarRect(client, vertical);
    QStyleOptionSlider opt;
    FillScrollOption(opt, *s, vertical, QRect(QPoint(0, 0), bar.size()), pal, enabled);
    p.save();
    p.translate(bar.topLeft());
    QApplication::style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, nullptr);
    p.restore();
  }
  if (HasV() && HasH()) {
    int t = Thickness();
    // With both bars shown, neither covers the corner where they meet, so it is filled separately.
    p.fillRect(QRect(client.right() + 1 - t, client.bottom() + 1 - t, t, t), pal.color(QPalette::Window));
  }
}

void OwnScrollBars::Send(bool vertical, int code, int pos) {
  // The message has only 16 bits for the position. A window with a longer range reads the full
  // value as nTrackPos through GetScrollInfo.
  SendMessageW(hwnd_, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// Returns true when the bars have used the message, so that the control does not treat it as a
// click or move in its own content. During a drag that holds wherever the pointer is.
bool OwnScrollBars::Mouse(UINT msg, WPARAM, LPARAM lParam) {
  RECT c;
  GetClientRect(hwnd_, &c);
  QRect client = ToQRect(c);
  QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  if (dragging_ >= 0) {
    bool vertical = dragging_ == SB_VERT;
    ScrollState* s = ScrollStateOf(hwnd_, dragging_);
    if (!s) return true;
    QRect bar = BarRect(client, vertical);
    at -= bar.topLeft();
    QStyleOptionSlider opt;
    FillScrollOption(opt, *s, vertical, QRect(QPoint(0, 0), bar.size()), QApplication::palette(), true);
    QRect groove = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, nullptr);
    QRect handle = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr);
    int span = vertical ? groove.height() - handle.height() : groove.width() - handle.width();
    // This is where the thumb's near edge would be within the groove, with the grip point taken
    // off. If the thumb has 180 pixels to travel and the positions run from 0 to 90, an edge at 60
    // means position 30.
    int along = (vertical ? at.y() - groove.top() : at.x() - groove.left()) - dragOffset_;
    int pos = QStyle::sliderValueFromPosition(opt.minimum, opt.maximum, along, std::max(span, 1));
    // Stored before the message goes out, because the window may ask for it while handling that
    // message. The position proper stays as it was.
    s->trackPos = pos;
    if (msg == WM_MOUSEMOVE) {
      Send(vertical, SB_THUMBTRACK, pos);
    } else if (msg == WM_LBUTTONUP) {
      // The drag ends before the messages are sent, so code that runs from them finds no drag in
      // progress. Capture is released only if this window still has it.
      dragging_ = -1;
      if (GetCapture() == hwnd_) ReleaseCapture();
      Send(vertical, SB_THUMBPOSITION, pos);
      Send(vertical, SB_ENDSCROLL, 0);
    }
    return true;
  }
  for (bool vertical : {true, false}) {
    if (vertical ? !HasV() : !HasH()) continue;
    QRect bar = BarRect(client, vertical);
    if (!bar.contains(at)) continue;
    // Moves and releases over a bar are used up without effect, so they do not reach what the
    // control shows.
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return true;
    ScrollState* s = ScrollStateOf(hwnd_, vertical ? SB_VERT : SB_HORZ);
    if (!s || !IsWindowEnabled(hwnd_)) return true;
    at -= bar.topLeft();
    QStyleOptionSlider opt;
    FillScrollOption(opt, *s, vertical, QRect(QPoint(0, 0), bar.size()), QApplication::palette(), true);
    QStyle::SubControl sc = QApplication::style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, nullptr);
    switch (sc) {
      // The codes for up and down have the same values as those for left and right, so one set
      // serves both bars.
      case QStyle::SC_ScrollBarSubLine: Send(vertical, SB_LINEUP, 0); break;
      case QStyle::SC_ScrollBarAddLine: Send(vertical, SB_LINEDOWN, 0); break;
      case QStyle::SC_ScrollBarSubPage: Send(vertical, SB_PAGEUP, 0); break;
      case QStyle::SC_ScrollBarAddPage: Send(vertical, SB_PAGEDOWN, 0); break;
      case QStyle::SC_ScrollBarSlider: {
        QRect handle = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr);
        dragging_ = vertical ? SB_VERT : SB_HORZ;
        // Remembers where the thumb was gripped; without it the thumb's edge would jump to the
        // pointer on the first move.
        dragOffset_ = vertical ? at.y() - handle.top() : at.x() - handle.left();
        s->trackPos = s->pos;
        SetCapture(hwnd_);
        // Leaves before SB_ENDSCROLL, which for a drag follows when the button is released.
        return true;
      }
      default: return true;
    }
    Send(vertical, SB_ENDSCROLL, 0);
    return true;
  }
  return false;
}

}  // namespace zr::ui::controls

using namespace zr::ui::controls;

namespace {

// Controls draw their bars in their client area; ordinary windows have theirs in the frame.
void RedrawBars(HWND hwnd) {
  if (ControlOf(hwnd))
    InvalidateRect(hwnd, nullptr, FALSE);
  else
    zr::ui::Screen::Get().RedrawFrame(hwnd);
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL) return int(SendMessageW(hwnd, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
  ScrollState* s = ScrollStateOf(hwnd, bar);
  if (!s) return 0;
  int pos = WriteScroll(*s, *info);
  // A change of position alone neither shows nor hides the bar.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // A bar with nothing to scroll goes away (kept, disabled, with SIF_DISABLENOSCROLL); a bar
    // that has something to scroll again comes back.
    bool needed = s->max > s->min && (s->page == 0 || s->page <= UINT(s->max - s->min));
    // A range of 0 to 99 with a page of 100 hides the bar. With SIF_DISABLENOSCROLL its style is
    // left alone, and FillScrollOption finds nothing to scroll and marks it disabled.
    if (needed || !(info->fMask & SIF_DISABLENOSCROLL)) ShowScrollBar(hwnd, bar, needed ? TRUE : FALSE);
  }
  if (redraw) RedrawBars(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
  ScrollState* s = ScrollStateOf(hwnd, bar);
  if (!s) return FALSE;
  ReadScroll(*s, info);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO before{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // The old position has to be read before the new one is written, as it is the result. A failed
  // read gives 0 and sets nothing.
  if (!GetScrollInfo(hwnd, bar, &before)) return 0;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return before.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // Tested here because SetScrollInfo returns a position, and its 0 on failure could as well be a
  // real one. Equal limits leave nothing to scroll, so setting them also hides a window's bar.
  if (!IsWindow(hwnd)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  // On failure the caller's two variables stay untouched.
  if (!minPos || !maxPos || !GetScrollInfo(hwnd, bar, &si)) return FALSE;
  *minPos = si.nMin;
  *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  LONG_PTR bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
  if (!bits) return FALSE;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  LONG_PTR next = show ? (style | bits) : (style & ~bits);
  // SetScrollInfo comes here for each new range or page, so an unchanged style must not cause a
  // new layout and repaint.
  if (next != style) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, next);
    // An ordinary window's bars take room from its client area.
    if (!ControlOf(hwnd))
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
  bool any = false;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != UINT(b) && bar != SB_BOTH) continue;
    if (ScrollState* s = ScrollStateOf(hwnd, b)) {
      // Replaces the earlier setting, so ESB_ENABLE_BOTH, which is 0, turns both arrows on again.
      // The bar as a whole is drawn disabled only when both are off.
      s->disabledArrows = arrows & ESB_DISABLE_BOTH;
      any = true;
    }
  }
  if (any) RedrawBars(hwnd);
  // TRUE means that at least one bar was reached, even if its arrows were already set that way.
  return any ? TRUE : FALSE;
}
