// The up-down control: range and position (16- and 32-bit), wrapping, acceleration, base, the
// buddy window (its text, its arrow keys, the control aligned beside it), UDN_DELTAPOS.
#include <QStyleOption>

#include "controls.h"
#include "win32/updown.h"

namespace zr::ui::controls {

namespace {

// Timer id for the repeat while an arrow is held down.
constexpr UINT_PTR kUpDownRepeatTimer = 0x0D01;
// Window properties set on the buddy under UDS_ARROWKEYS: this one holds the up-down's handle, the
// next the buddy's former window procedure. upDownBuddyProc finds its way back through them.
const char16_t kUpDownBuddyProp[] = u"zr.updown.of";
const char16_t kUpDownBuddyProcProp[] = u"zr.updown.proc";

LRESULT CALLBACK upDownBuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Arrow clicks, the repeat timer, keys and the buddy's own arrow keys all end in Step. It takes
// the number from the buddy's text first, so typing and stepping work on the same value, then asks
// the parent, stores, writes the text back and tells the parent.
class UpDown final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;
  // One step up (+1) or down (-1) as the user asked for it.
  void Step(int direction);

 private:
  bool Horizontal() const { return (Style() & UDS_HORZ) != 0; }
  HWND SetBuddy(HWND buddy);
  void ShowInBuddy();
  bool ReadBuddy();  // takes the position from the buddy's text; false when it is not a number
  int pressed_ = 0;  // +1 / -1 while an arrow is held
  // lower_ may be the larger number, so clamping and range checks first sort the two into lo and
  // hi.
  int lower_ = 100, upper_ = 0, pos_ = 0;  // the system's default range runs from 100 down to 0
  int base_ = 10;
  std::vector<UDACCEL> accel_{{0, 1}};
  HWND buddy_ = nullptr;
};

// Lets go of the old buddy, then hooks, aligns and fills the new one. A null or dead handle just
// detaches. The previous buddy is returned.
HWND UpDown::SetBuddy(HWND buddy) {
  HWND old = buddy_;
  // The property is checked first because another up-down may have claimed the same window since.
  if (old && GetPropW(old, reinterpret_cast<LPCWSTR>(kUpDownBuddyProp)) == hwnd()) {
    auto proc = reinterpret_cast<LONG_PTR>(GetPropW(old, reinterpret_cast<LPCWSTR>(kUpDownBuddyProcProp)));
    // The procedure is put back only while ours is still the current one; otherwise this would cut
    // out a hook installed later.
    if (GetWindowLongPtrW(old, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(upDownBuddyProc)) SetWindowLongPtrW(old, GWLP_WNDPROC, proc);
    RemovePropW(old, reinterpret_cast<LPCWSTR>(kUpDownBuddyProp));
    RemovePropW(old, reinterpret_cast<LPCWSTR>(kUpDownBuddyProcProp));
  }
  buddy_ = IsWindow(buddy) ? buddy : nullptr;
  if (!buddy_) return old;
  if (Style() & UDS_ARROWKEYS) {
    SetPropW(buddy_, reinterpret_cast<LPCWSTR>(kUpDownBuddyProp), hwnd());
    auto proc = SetWindowLongPtrW(buddy_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(upDownBuddyProc));
    SetPropW(buddy_, reinterpret_cast<LPCWSTR>(kUpDownBuddyProcProp), reinterpret_cast<HANDLE>(proc));
  }
  if (Style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    // The control goes beside the buddy, inside its old width.
    RECT b, me;
    GetWindowRect(buddy_, &b);
    GetWindowRect(hwnd(), &me);
    POINT tl{b.left, b.top};
    // GetWindowRect gives screen coordinates, while MoveWindow wants those of the parent.
    ScreenToClient(GetParent(hwnd()), &tl);
    // The pair keeps the buddy's old width and overlaps by 2 pixels. With a buddy 100 wide and a
    // control 16 wide, aligned right, the buddy shrinks to 86 and the control starts at 84.
    int w = me.right - me.left, h = b.bottom - b.top, bw = b.right - b.left;
    if (Style() & UDS_ALIGNRIGHT) {
      MoveWindow(buddy_, tl.x, tl.y, std::max(bw - w + 2, 1), h, TRUE);
      MoveWindow(hwnd(), tl.x + bw - w, tl.y, w, h, TRUE);
    } else {
      MoveWindow(buddy_, tl.x + w - 2, tl.y, std::max(bw - w + 2, 1), h, TRUE);
      MoveWindow(hwnd(), tl.x, tl.y, w, h, TRUE);
    }
  }
  ShowInBuddy();
  return old;
}

void UpDown::ShowInBuddy() {
  if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return;
  QString text;
  if (base_ == 16) {
    // At least four digits, so 255 shows as 0x00FF. A negative position shows its 32-bit pattern,
    // so -1 is 0xFFFFFFFF. toUpper also raises the x, which is then put back.
    text = QStringLiteral("0x%1").arg(uint32_t(pos_), 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"));
  } else {
    // The sign is left off until the commas are in, so that only digits are counted. -1234567
    // becomes 1234,567, then 1,234,567, then -1,234,567.
    text = QString::number(std::abs(pos_));
    if (!(Style() & UDS_NOTHOUSANDS))
      for (qsizetype i = text.size() - 3; i > 0; i -= 3) text.insert(i, u',');
    if (pos_ < 0) text.prepend(u'-');
  }
  std::u16string t = ToU16(text);
  SetWindowTextW(buddy_, t.c_str());
}

// With no buddy, or without UDS_SETBUDDYINT, there is nothing to read and the stored position
// stands, which counts as success. On failure pos_ is left alone.
bool UpDown::ReadBuddy() {
  if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return true;
  char16_t buf[64] = {};
  int n = GetWindowTextW(buddy_, buf, 64);
  // The commas that ShowInBuddy puts in have to go before the number is parsed.
  QString s = QString::fromUtf16(buf, n).trimmed().remove(u',');
  bool ok = false;
  int v = base_ == 16 ? s.toInt(&ok, 16) : s.toInt(&ok, 10);
  if (base_ == 16 && !ok && s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) v = s.mid(2).toInt(&ok, 16);
  int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
  // A number outside the range is refused, not clamped.
  if (!ok || v < lo || v > hi) return false;
  pos_ = v;
  return true;
}

void UpDown::Step(int direction) {
  // The result is not needed: if the text is unusable, the step starts from the last good
  // position.
  ReadBuddy();
  int delta = direction * int(accel_.empty() ? 1 : accel_[0].nInc);
  // Up moves towards the upper end of the range, whichever way it runs.
  if (upper_ < lower_) delta = -delta;
  NMUPDOWN n{};
  n.iPos = pos_;
  n.iDelta = delta;
  if (Notify(&n.hdr, UDN_DELTAPOS)) return;  // the parent refused
  int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
  // The delta is read back from the notice, so a parent that changed iDelta decides the size of
  // the step.
  int next = pos_ + n.iDelta;
  if (next < lo || next > hi) {
    // Wrapping lands on the opposite end and drops the excess. With range 0 to 10, 9 plus 3 gives
    // 0, not 1.
    if (Style() & UDS_WRAP) next = next < lo ? hi : lo;
    else next = std::max(lo, std::min(next, hi));
  }
  pos_ = next;
  // The buddy is updated before the parent is told, so a parent that reads the text in its handler
  // sees the new value.
  ShowInBuddy();
  HWND parent = GetParent(hwnd());
  if (parent)
    SendMessageW(parent, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(pos_)),
                 reinterpret_cast<LPARAM>(hwnd()));
}

LRESULT UpDown::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // The automatic buddy is the window just before this one in the z-order.
      if (Style() & UDS_AUTOBUDDY) SetBuddy(GetWindow(hwnd(), GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      // Gives the buddy its own procedure back before this control is gone.
      SetBuddy(nullptr);
      return 0;
    case UDM_SETRANGE:
      // The upper end is in the low word here, whereas UDM_SETRANGE32 takes the lower end first,
      // in wParam.
      upper_ = SHORT(LOWORD(lParam));
      lower_ = SHORT(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE: return MAKELONG(WORD(upper_), WORD(lower_));
    case UDM_SETRANGE32:
      lower_ = int(wParam);
      upper_ = int(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = lower_;
      if (lParam) *reinterpret_cast<int*>(lParam) = upper_;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = pos_;
      int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
      // UDM_SETPOS carries a signed 16-bit position, UDM_SETPOS32 the full int. Both are clamped,
      // and the old position is returned.
      pos_ = std::max(lo, std::min(msg == UDM_SETPOS ? int(SHORT(LOWORD(lParam))) : int(lParam), hi));
      ShowInBuddy();
      return old;
    }
    case UDM_GETPOS: {
      bool ok = ReadBuddy();
      // A high word of 1 tells the caller that the buddy's text was not a usable number; the low
      // word then holds the last good position.
      return MAKELONG(WORD(pos_), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      bool ok = ReadBuddy();
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return pos_;
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy_);
    case UDM_SETACCEL:
      if (!lParam || !wParam) return FALSE;
      accel_.assign(reinterpret_cast<const UDACCEL*>(lParam), reinterpret_cast<const UDACCEL*>(lParam) + wParam);
      return TRUE;
    case UDM_GETACCEL:
      if (lParam)
        for (size_t i = 0; i < std::min<size_t>(wParam, accel_.size()); ++i) reinterpret_cast<UDACCEL*>(lParam)[i] = accel_[i];
      return LRESULT(accel_.size());
    case UDM_SETBASE: {
      // Only bases 10 and 16 are accepted; 0 reports a refusal, as the old base is never 0.
      if (wParam != 10 && wParam != 16) return 0;
      int old = base_;
      base_ = int(wParam);
      ShowInBuddy();
      return old;
    }
    case UDM_GETBASE: return base_;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      QRect c = Client();
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Up is the right half of a horizontal control and the top half of a vertical one, matching
      // the halves in Paint.
      bool up = Horizontal() ? at.x() >= c.width() / 2 : at.y() < c.height() / 2;
      pressed_ = up ? 1 : -1;
      SetCapture(hwnd());
      Invalidate();
      // The first step comes at once, the repeat after 400 ms and then every 100 ms.
      Step(pressed_);
      SetTimer(hwnd(), kUpDownRepeatTimer, 400, nullptr);
      return 0;
    }
    case WM_LBUTTONUP:
      if (pressed_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this method. The
        // parent hears SB_ENDSCROLL after that.
        pressed_ = 0;
        KillTimer(hwnd(), kUpDownRepeatTimer);
        if (GetCapture() == hwnd()) ReleaseCapture();
        if (HWND parent = GetParent(hwnd()))
          SendMessageW(parent, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, WORD(pos_)),
                       reinterpret_cast<LPARAM>(hwnd()));
        Invalidate();
      }
      return 0;
    case WM_CAPTURECHANGED:
      pressed_ = 0;
      KillTimer(hwnd(), kUpDownRepeatTimer);
      Invalidate();
      return 0;
    case WM_TIMER:
      if (wParam != kUpDownRepeatTimer) return Control::Handle(msg, wParam, lParam);
      if (!pressed_) return 0;
      SetTimer(hwnd(), kUpDownRepeatTimer, 100, nullptr);
      Step(pressed_);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_UP || wParam == VK_RIGHT) Step(1);
      else if (wParam == VK_DOWN || wParam == VK_LEFT) Step(-1);
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void UpDown::Paint(HDC hdc, const QRect& client) {
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, ToQColor(GetSysColor(COLOR_BTNFACE)));
    bool h = Horizontal();
    QRect first = h ? QRect(0, 0, client.width() / 2, client.height()) : QRect(0, 0, client.width(), client.height() / 2);
    // The second half takes the odd pixel: a height of 17 splits into 8 and 9.
    QRect second = h ? QRect(client.width() / 2, 0, client.width() - client.width() / 2, client.height())
                     : QRect(0, client.height() / 2, client.width(), client.height() - client.height() / 2);
    // first: down (left) for a horizontal control, up for a vertical one
    struct Arrow {
      QRect r;
      bool up;
      QStyle::PrimitiveElement arrow;
    } arrows[] = {{first, !h, h ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowUp},
                  {second, h, h ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown}};
    for (const Arrow& a : arrows) {
      QStyleOptionButton opt;
      InitOption(opt, a.r);
      // pressed_ is 0 when no arrow is held, which matches neither value, so both are drawn
      // raised.
      opt.state |= (pressed_ == (a.up ? 1 : -1)) ? QStyle::State_Sunken : QStyle::State_Raised;
      QtStyle()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, nullptr);
      QStyleOption arrow;
      InitOption(arrow, a.r.adjusted(2, 2, -2, -2));
      QtStyle()->drawPrimitive(a.arrow, &arrow, &p, nullptr);
    }
  });
}

// Turns Up and Down in the buddy into steps and swallows them, so the buddy does not act on them
// as well. Everything else goes to the former procedure, as do these keys when the owner is not
// found to be an UpDown.
LRESULT CALLBACK upDownBuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto owner = static_cast<HWND>(GetPropW(hwnd, reinterpret_cast<LPCWSTR>(kUpDownBuddyProp)));
  auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, reinterpret_cast<LPCWSTR>(kUpDownBuddyProcProp)));
  if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN))
    if (UpDown* u = ControlAs<UpDown>(owner)) {
      u->Step(wParam == VK_UP ? 1 : -1);
      return 0;
    }
  return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<UpDown>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
