// The trackbar: range, position, page and line sizes, ticks, selection range, the thumb dragged
// or moved by keys and clicks on the channel, and custom draw of its parts.
#include <QStyleOption>

#include <set>

#include "controls.h"
#include "win32/trackbar.h"

namespace zr::ui::controls {

namespace {

// Timer id for the repeat while the mouse is held on the channel. WM_TIMER compares wParam with it
// and passes other ids on to Control.
constexpr UINT_PTR kTrackbarRepeatTimer = 0x7BA1;

// The channel and thumb rectangles are worked out afresh from the client size, style, range and
// position on each call, so there is no layout to refresh after a change. User input goes through
// UserMove, which may ask the parent and then tells it. The program's own changes go straight to
// SetPos, which tells nobody.
class Trackbar final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  bool Vertical() const { return (Style() & TBS_VERT) != 0; }
  int ThumbLength() const;   // across the channel
  int ThumbBreadth() const;  // along the channel
  QRect Channel() const;
  QRect Thumb() const;
  int PosAt(int along) const;  // the position whose thumb centre is there
  void SetPos(int pos, bool redraw);
  void Tell(int code, int pos = 0);
  // A move asked by the user: clamps, asks TRBN_THUMBPOSCHANGING when styled so, moves, tells.
  void UserMove(int code, int pos);
  void PageTowards(QPoint at);
  std::vector<int> TickPositions() const;

  // Kept so that min_ <= max_ and pos_ lies between them. The range messages put this right again
  // after each change.
  int min_ = 0, max_ = 100, pos_ = 0;
  // Both range messages reset page_ to a fifth of the new range, so a page size has to be set
  // after the range to last.
  int page_ = 20, line_ = 1;
  int freq_ = 1;
  // Ticks set one by one. Some may fall outside a range set later; they stay here and
  // TickPositions leaves them out.
  std::set<int> tics_;
  int selStart_ = 0, selEnd_ = 0;
  int thumbLength_ = 0;  // 0: from the control's size
  HWND tooltips_ = nullptr;
  HWND buddyLeft_ = nullptr, buddyRight_ = nullptr;
  bool dragging_ = false;
  // Distance along the channel from the thumb's centre to the point where it was grabbed.
  int dragOffset_ = 0;
  bool paging_ = false;
  // Latest mouse point while paging_, in client coordinates; the repeat timer pages towards it.
  QPoint pageAt_;
};

// A length set by message wins. Otherwise the thumb takes what the ticks and a 4 pixel margin
// leave, held between 8 and 20. A horizontal bar 30 high gives 30 - 4 - 4 = 22, cut to 20, with
// ticks on one side, and 30 - 8 - 4 = 18 with ticks on both.
int Trackbar::ThumbLength() const {
  if (thumbLength_ > 0) return thumbLength_;
  QRect c = Client();
  int across = Vertical() ? c.width() : c.height();
  int ticks = (Style() & TBS_NOTICKS) ? 0 : (Style() & TBS_BOTH) ? 8 : 4;
  return std::max(8, std::min(20, across - ticks - 4));
}

int Trackbar::ThumbBreadth() const { return ThumbLength() / 2 + 1; }

// The inset leaves half the thumb's breadth plus 4 pixels at each end, so the thumb stays inside
// the client area when centred on either end. For a length of 20 the breadth is 11 and the inset 5
// + 4 = 9.
QRect Trackbar::Channel() const {
  QRect c = Client();
  int len = ThumbLength();
  int inset = ThumbBreadth() / 2 + 4;
  // The thumb sits below the ticks drawn on the top (left) side, or at the top (left) edge.
  DWORD style = Style();
  // The 6 pixels make room for end ticks, which reach 5 pixels above the thumb's top.
  int acrossStart = (style & TBS_NOTICKS) ? 2 : ((style & (TBS_TOP | TBS_BOTH)) ? 6 : 2);
  int acrossSize = Vertical() ? c.width() : c.height();
  // With ticks only below (right) and too little room left for them, the thumb is centred instead.
  // At 15 pixels across the length is 8, 15 - 8 - 6 = 1 is less than 2, and the start becomes 3.
  if (!(style & TBS_NOTICKS) && !(style & (TBS_TOP | TBS_BOTH)) && acrossSize - len - 6 < acrossStart)
    acrossStart = std::max(0, (acrossSize - len) / 2);
  int centre = acrossStart + len / 2;
  if (Vertical()) return QRect(centre - 2, inset, 4, std::max(c.height() - 2 * inset, 1));
  return QRect(inset, centre - 2, std::max(c.width() - 2 * inset, 1), 4);
}

// Scales the position onto the channel and centres the thumb there. With range 0 to 100, a span of
// 200 and position 25 the offset is 50, or 150 when reversed.
QRect Trackbar::Thumb() const {
  QRect ch = Channel();
  int len = ThumbLength(), breadth = ThumbBreadth();
  int span = Vertical() ? ch.height() : ch.width();
  // An empty range counts as 1, which avoids a division by zero and leaves the thumb at offset 0.
  int range = std::max(max_ - min_, 1);
  // The product is formed in 64 bits because a wide range times the span can exceed an int.
  int offset = int((int64_t(pos_ - min_) * span) / range);
  if (Style() & TBS_REVERSED) offset = span - offset;
  if (Vertical()) {
    int cy = ch.top() + offset;
    return QRect(ch.center().x() - len / 2 + 1, cy - breadth / 2, len, breadth);
  }
  int cx = ch.left() + offset;
  // QRect::center() rounds down on the 4 pixel channel, and the + 1 makes up for it. With length
  // 20 and a start of 6 the channel covers 14 to 17, its centre is 15, and the thumb's top is 15 -
  // 10 + 1 = 6.
  return QRect(cx - breadth / 2, ch.center().y() - len / 2 + 1, breadth, len);
}

// The inverse of Thumb, rounding to the nearest position. With range 0 to 10 and a span of 200,
// offset 29 gives (290 + 100) / 200 = 1 and offset 30 gives 400 / 200 = 2.
int Trackbar::PosAt(int along) const {
  QRect ch = Channel();
  int start = Vertical() ? ch.top() : ch.left();
  int span = std::max(Vertical() ? ch.height() : ch.width(), 1);
  // A pointer dragged past either end of the channel counts as that end.
  int offset = std::max(0, std::min(along - start, span));
  if (Style() & TBS_REVERSED) offset = span - offset;
  return min_ + int((int64_t(offset) * (max_ - min_) + span / 2) / span);
}

// Gives the ticks strictly between the ends, in rising order and without duplicates. Callers
// account for the two end ticks themselves: Paint adds them and TBM_GETNUMTICS counts 2 more.
std::vector<int> Trackbar::TickPositions() const {
  std::vector<int> out;
  // Automatic ticks start one step past min_. Range 0 to 10 with a frequency of 3 gives 3, 6 and
  // 9.
  if (Style() & TBS_AUTOTICKS)
    for (int v = min_ + freq_; v < max_ && freq_ > 0; v += freq_) out.push_back(v);
  for (int t : tics_)
    if (t > min_ && t < max_) out.push_back(t);
  // Automatic and single ticks can interleave or coincide, and unique only drops neighbours, so
  // the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Clamps and stores without telling the parent. Callers that pass redraw as false decide on the
// repaint themselves.
void Trackbar::SetPos(int pos, bool redraw) {
  pos = std::max(min_, std::min(pos, max_));
  if (pos == pos_) return;
  pos_ = pos;
  if (redraw) Invalidate();
}

// Sends the scroll message for the bar's direction, with the code in the low word and the position
// in the high word. Only 16 bits of the position fit; TBM_GETPOS returns it whole.
void Trackbar::Tell(int code, int pos) {
  HWND parent = GetParent(hwnd());
  if (!parent) return;
  SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd()));
}

void Trackbar::UserMove(int code, int pos) {
  pos = std::max(min_, std::min(pos, max_));
  // The parent is asked before pos_ changes, so it can still read the old position and compare it
  // with the clamped one in dwPos.
  if (Style() & TBS_NOTIFYBEFOREMOVE) {
    NMTRBTHUMBPOSCHANGING n{};
    n.dwPos = DWORD(pos);
    n.nReason = code;
    if (Notify(&n.hdr, TRBN_THUMBPOSCHANGING)) return;  // the parent refused
  }
  SetPos(pos, true);
  // Only the two thumb codes carry a position. The message goes out even when clamping left the
  // position as it was, as with Home at the minimum.
  Tell(code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0);
}

// Moves one page if the point lies beyond the thumb along the channel, and does nothing if it is
// level with it. On a reversed bar the lower positions lie on the far side, hence the swap.
void Trackbar::PageTowards(QPoint at) {
  QRect t = Thumb();
  bool before = Vertical() ? at.y() < t.top() : at.x() < t.left();
  bool after = Vertical() ? at.y() > t.bottom() : at.x() > t.right();
  if (Style() & TBS_REVERSED) std::swap(before, after);
  if (before) UserMove(TB_PAGEUP, pos_ - page_);
  else if (after) UserMove(TB_PAGEDOWN, pos_ + page_);
}

LRESULT Trackbar::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TBM_GETPOS: return pos_;
    case TBM_GETRANGEMIN: return min_;
    case TBM_GETRANGEMAX: return max_;
    case TBM_SETPOS:
      SetPos(int(lParam), wParam != 0);
      return 0;
    // Unlike TBM_SETPOS this also tells the parent, with the position after clamping.
    case TBM_SETPOSNOTIFY:
      SetPos(int(lParam), true);
      Tell(TB_THUMBPOSITION, pos_);
      return 0;
    // Both ends arrive as signed 16-bit halves, the minimum in the low word. They are swapped if
    // they come the wrong way round.
    case TBM_SETRANGE:
      min_ = SHORT(LOWORD(lParam));
      max_ = SHORT(HIWORD(lParam));
      if (max_ < min_) std::swap(min_, max_);
      page_ = std::max(1, (max_ - min_) / 5);
      // The old position may lie outside the new range, so it is clamped again. The repaint is
      // left to wParam, since the thumb can shift even if the position stays.
      SetPos(pos_, false);
      if (wParam) Invalidate();
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (msg == TBM_SETRANGEMIN ? min_ : max_) = int(lParam);
      // If the ends cross, the minimum wins and the range becomes empty. Setting a maximum of 5
      // with a minimum of 10 gives 10 to 10.
      if (max_ < min_) max_ = min_;
      page_ = std::max(1, (max_ - min_) / 5);
      SetPos(pos_, false);
      if (wParam) Invalidate();
      return 0;
    case TBM_SETPAGESIZE: {
      int old = page_;
      page_ = int(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: return page_;
    case TBM_SETLINESIZE: {
      int old = line_;
      line_ = int(lParam);
      return old;
    }
    case TBM_GETLINESIZE: return line_;
    case TBM_SETTICFREQ:
      // A frequency of at least 1 keeps the loop in TickPositions moving forward.
      freq_ = std::max(1, int(wParam));
      Invalidate();
      return 0;
    case TBM_SETTIC:
      // The ends have ticks of their own, so only positions strictly inside the range are taken.
      if (int(lParam) <= min_ || int(lParam) >= max_) return FALSE;
      tics_.insert(int(lParam));
      Invalidate();
      return TRUE;
    case TBM_CLEARTICS:
      tics_.clear();
      if (wParam) Invalidate();
      return 0;
    case TBM_GETNUMTICS:
      if (Style() & TBS_NOTICKS) return 0;
      // The 2 are the end ticks, which TickPositions leaves out.
      return LRESULT(TickPositions().size() + 2);
    case TBM_GETTIC: {
      std::vector<int> t = TickPositions();
      // Index 0 is the first tick after the minimum, not the minimum itself.
      return int(wParam) >= 0 && size_t(wParam) < t.size() ? t[wParam] : -1;
    }
    case TBM_GETTICPOS: {
      std::vector<int> t = TickPositions();
      if (int(wParam) < 0 || size_t(wParam) >= t.size()) return -1;
      QRect ch = Channel();
      int span = Vertical() ? ch.height() : ch.width();
      int offset = int(int64_t(t[wParam] - min_) * span / std::max(max_ - min_, 1));
      return (Vertical() ? ch.top() : ch.left()) + offset;
    }
    case TBM_SETSEL:
      selStart_ = SHORT(LOWORD(lParam));
      selEnd_ = SHORT(HIWORD(lParam));
      if (wParam) Invalidate();
      return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
      (msg == TBM_SETSELSTART ? selStart_ : selEnd_) = int(lParam);
      if (wParam) Invalidate();
      return 0;
    case TBM_GETSELSTART: return selStart_;
    case TBM_GETSELEND: return selEnd_;
    case TBM_CLEARSEL:
      selStart_ = selEnd_ = 0;
      if (wParam) Invalidate();
      return 0;
    case TBM_GETTHUMBRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ToRect(Thumb());
      return 0;
    case TBM_GETCHANNELRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ToRect(Channel());
      return 0;
    case TBM_SETTHUMBLENGTH:
      // The length is stored only under TBS_FIXEDLENGTH; otherwise ThumbLength goes on using the
      // control's size.
      if (Style() & TBS_FIXEDLENGTH) thumbLength_ = std::max(1, int(wParam));
      Invalidate();
      return 0;
    case TBM_GETTHUMBLENGTH: return ThumbLength();
    case TBM_SETTOOLTIPS:
      tooltips_ = reinterpret_cast<HWND>(wParam);
      return 0;
    case TBM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case TBM_SETTIPSIDE: return 0;
    case TBM_SETBUDDY: {
      // A nonzero wParam picks the left (top) buddy, zero the right (bottom) one. The previous
      // handle is returned.
      HWND& slot = wParam ? buddyLeft_ : buddyRight_;
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(wParam ? buddyLeft_ : buddyRight_);
    // Inside a dialog this makes the arrow keys reach the trackbar instead of moving the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd());
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      QRect t = Thumb();
      // The capture covers dragging and paging alike, so that moves and the release still arrive
      // when the pointer leaves the window.
      SetCapture(hwnd());
      if (t.contains(at) && !(Style() & TBS_NOTHUMB)) {
        dragging_ = true;
        // Keeping the grab distance stops the thumb from jumping to centre itself under the
        // pointer on the first move.
        dragOffset_ = Vertical() ? at.y() - t.center().y() : at.x() - t.center().x();
        Invalidate();
        return 0;
      }
      paging_ = true;
      pageAt_ = at;
      // The first page comes at once; the repeat starts after 400 ms.
      PageTowards(at);
      SetTimer(hwnd(), kTrackbarRepeatTimer, 400, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        int pos = PosAt((Vertical() ? at.y() : at.x()) - dragOffset_);
        // Moves of a few pixels within the same position send nothing.
        if (pos != pos_) UserMove(TB_THUMBTRACK, pos);
      } else if (paging_) {
        pageAt_ = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        // Cleared before the parent is told and the capture released, because ReleaseCapture sends
        // WM_CAPTURECHANGED back into this method. The parent gets the final position first and
        // TB_ENDTRACK last.
        dragging_ = false;
        Tell(TB_THUMBPOSITION, pos_);
        Invalidate();
      }
      if (paging_) {
        paging_ = false;
        KillTimer(hwnd(), kTrackbarRepeatTimer);
      }
      if (GetCapture() == hwnd()) {
        ReleaseCapture();
        Tell(TB_ENDTRACK);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // When the capture is lost the drag or paging ends where it is; the position is not put
      // back.
      dragging_ = paging_ = false;
      KillTimer(hwnd(), kTrackbarRepeatTimer);
      return 0;
    case WM_TIMER:
      if (wParam != kTrackbarRepeatTimer) return Control::Handle(msg, wParam, lParam);
      // The parent may take the capture during the first PageTowards, before the button handler
      // starts the timer. That late timer is removed here.
      if (!paging_) {
        KillTimer(hwnd(), kTrackbarRepeatTimer);
        return 0;
      }
      // Setting the same id again replaces the timer, so the 400 ms delay becomes a 100 ms repeat.
      SetTimer(hwnd(), kTrackbarRepeatTimer, 100, nullptr);
      PageTowards(pageAt_);
      return 0;
    case WM_KEYDOWN: {
      bool reversed = (Style() & TBS_REVERSED) != 0;
      // A reversed bar turns both the step and the code round, so that an arrow key moves the
      // thumb the way it points. At 50 with a line of 1, Left sends TB_LINEDOWN and goes to 51,
      // which lies further left.
      int sign = reversed ? -1 : 1;
      switch (wParam) {
        case VK_LEFT: case VK_UP: UserMove(reversed ? TB_LINEDOWN : TB_LINEUP, pos_ - sign * line_); break;
        case VK_RIGHT: case VK_DOWN: UserMove(reversed ? TB_LINEUP : TB_LINEDOWN, pos_ + sign * line_); break;
        case VK_PRIOR: UserMove(TB_PAGEUP, pos_ - page_); break;
        case VK_NEXT: UserMove(TB_PAGEDOWN, pos_ + page_); break;
        case VK_HOME: UserMove(TB_TOP, min_); break;
        case VK_END: UserMove(TB_BOTTOM, max_); break;
        default: return 0;
      }
      return 0;
    }
    case WM_KEYUP:
      switch (wParam) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          // Holding a key down repeats the move, while its release ends the run with a single
          // TB_ENDTRACK.
          Tell(TB_ENDTRACK);
          break;
        default: break;
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Paints from back to front: background, ticks, channel, thumb, focus frame. The parent's first
// answer decides whether any of it is drawn, whether it is asked about each part, and whether it
// is called again at the end.
void Trackbar::Paint(HDC hdc, const QRect& client) {
  NMCUSTOMDRAW cd{};
  cd.hdc = hdc;
  cd.rc = ToRect(client);
  cd.uItemState = (Focused() ? CDIS_FOCUS : 0) | (Enabled() ? 0 : CDIS_DISABLED);
  LRESULT answer = CustomDraw(cd, CDDS_PREPAINT);
  if (answer & CDRF_SKIPDEFAULT) return;
  bool perItem = (answer & CDRF_NOTIFYITEMDRAW) != 0;
  CtlColors colors = CtlColor(WM_CTLCOLORSTATIC, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  if (!(Style() & TBS_TRANSPARENTBKGND) && back.isValid()) Draw(hdc, [&](QPainter& p) { p.fillRect(client, back); });
  QPalette pal = Palette();
  // Draws one part. With per-item notices on, the parent can skip that part alone or ask for a
  // call after it.
  auto part = [&](DWORD item, const QRect& r, auto&& draw) {
    LRESULT a = CDRF_DODEFAULT;
    if (perItem) {
      cd.dwItemSpec = item;
      cd.rc = ToRect(r);
      a = CustomDraw(cd, CDDS_ITEMPREPAINT);
    }
    if (!(a & CDRF_SKIPDEFAULT)) Draw(hdc, draw);
    if (perItem && (a & CDRF_NOTIFYPOSTPAINT)) CustomDraw(cd, CDDS_ITEMPOSTPAINT);
  };
  DWORD style = Style();
  QRect ch = Channel(), t = Thumb();
  if (!(style & TBS_NOTICKS)) {
    part(TBCD_TICS, client, [&](QPainter& p) {
      p.setPen(ToQColor(GetSysColor(COLOR_BTNTEXT)));
      std::vector<int> values = TickPositions();
      // The ends are added here so that they are drawn too, one pixel longer than the ticks
      // between.
      values.insert(values.begin(), min_);
      values.push_back(max_);
      int span = Vertical() ? ch.height() : ch.width();
      for (int v : values) {
        int off = int(int64_t(v - min_) * span / std::max(max_ - min_, 1));
        if (style & TBS_REVERSED) off = span - off;
        bool edge = v == min_ || v == max_;
        int n = edge ? 4 : 3;
        if (Vertical()) {
          int y = ch.top() + off;
          if (!(style & TBS_LEFT) || (style & TBS_BOTH)) p.drawLine(t.right() + 2, y, t.right() + 1 + n, y);
          if ((style & TBS_LEFT) || (style & TBS_BOTH)) p.drawLine(t.left() - 1 - n, y, t.left() - 2, y);
        } else {
          int x = ch.left() + off;
          if (!(style & TBS_TOP) || (style & TBS_BOTH)) p.drawLine(x, t.bottom() + 2, x, t.bottom() + 1 + n);
          if ((style & TBS_TOP) || (style & TBS_BOTH)) p.drawLine(x, t.top() - 1 - n, x, t.top() - 2);
        }
      }
    });
  }
  part(TBCD_CHANNEL, ch, [&](QPainter& p) {
    p.fillRect(ch, ToQColor(GetSysColor(COLOR_WINDOW)));
    p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    p.drawLine(ch.topLeft(), ch.topRight());
    p.drawLine(ch.topLeft(), ch.bottomLeft());
    p.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    p.drawLine(ch.bottomLeft(), ch.bottomRight());
    p.drawLine(ch.topRight(), ch.bottomRight());
    // The range is shown only if its end lies past its start. With range 0 to 100 and a span of
    // 200, a selection of 20 to 60 fills pixels 40 to 120, one pixel in from the channel's long
    // edges.
    if ((style & TBS_ENABLESELRANGE) && selEnd_ > selStart_) {
      int span = Vertical() ? ch.height() : ch.width();
      int a = int(int64_t(selStart_ - min_) * span / std::max(max_ - min_, 1));
      int b = int(int64_t(selEnd_ - min_) * span / std::max(max_ - min_, 1));
      QRect sel = Vertical() ? QRect(ch.left() + 1, ch.top() + a, ch.width() - 2, b - a)
                             : QRect(ch.left() + a, ch.top() + 1, b - a, ch.height() - 2);
      p.fillRect(sel, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    }
  });
  if (!(style & TBS_NOTHUMB)) {
    part(TBCD_THUMB, t, [&](QPainter& p) {
      QStyleOptionButton opt;
      InitOption(opt, t);
      opt.palette = pal;
      opt.state |= dragging_ ? QStyle::State_Sunken : QStyle::State_Raised;
      QtStyle()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, nullptr);
    });
  }
  if (Focused()) {
    Draw(hdc, [&](QPainter& p) {
      QStyleOptionFocusRect fr;
      InitOption(fr, client);
      QtStyle()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, nullptr);
    });
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    // The parts have left their own rectangle and item in cd, so both are reset for the closing
    // call.
    cd.rc = ToRect(client);
    cd.dwItemSpec = 0;
    CustomDraw(cd, CDDS_POSTPAINT);
  }
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Trackbar>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
