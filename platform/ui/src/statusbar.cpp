// The status bar: parts with text (tabs align it), owner-drawn parts, simple mode, and its place
// along the parent's bottom edge.
#include <QStyleOption>

#include <algorithm>
#include <cstring>

#include "listview_internal.h"
#include "win32/statusbar.h"

namespace zr::ui::controls {

namespace {

// The bar keeps a list of parts plus one separate part for simple mode, and Handle turns SB_
// messages into changes of that state followed by a repaint. PartRect is the single source of
// geometry for both Paint and SB_GETRECT, so drawing and reported rectangles agree. Place docks
// the bar to the parent's edge on creation, on WM_SIZE and when the minimum height changes.
constexpr int kSbBorder = 2;  // between parts, and above and below them
constexpr int kSbGrip = 14;   // width of the size grip

// One cell of the bar. The type decides whether text or data is the live content.
struct SbPart {
  int right = -1;  // -1: to the bar's right edge
  std::u16string text;
  UINT type = 0;       // SBT_ drawing type
  LPARAM data = 0;     // SBT_OWNERDRAW: the item data of WM_DRAWITEM
  HICON icon = nullptr;
  std::u16string tip;
};

class StatusBar final : public Control {
 public:
  // There is at least one part from here on: SB_SETPARTS refuses a count below one, and WM_CREATE
  // writes to part 0 without a check.
  StatusBar(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) { parts_.resize(1); }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // A font 13 pixels high gives a bar of 22 unless SB_SETMINHEIGHT asked for more.
  int Height() const { return std::max(minHeight_, QFontMetrics(Font()).height() + 9); }
  void Place();
  QRect PartRect(int i) const;
  // Only the low byte selects the part, because SB_SETTEXT carries the drawing type in the bits
  // above it. The pointer goes stale once SB_SETPARTS resizes the list.
  SbPart* PartOf(WPARAM index) {
    int i = int(index & 0xFF);
    if (i == SB_SIMPLEID) return &simplePart_;
    return i < int(parts_.size()) ? &parts_[size_t(i)] : nullptr;
  }
  // A maximized parent cannot be resized by dragging, so the grip disappears even when the style
  // asks for it.
  bool Grip() const {
    HWND parent = GetParent(hwnd());
    return (Style() & SBARS_SIZEGRIP) && !(parent && IsZoomed(parent));
  }
  template <class Ch>
  LRESULT GetText(WPARAM index, Ch* out, bool lengthOnly);

  std::vector<SbPart> parts_;
  // Kept apart from the list, so its text can be set while the normal parts are showing and
  // neither overwrites the other.
  SbPart simplePart_;
  bool simple_ = false;
  int minHeight_ = 0;
  COLORREF bk_ = CLR_DEFAULT;
};

void StatusBar::Place() {
  if (Style() & CCS_NORESIZE) return;
  HWND parent = GetParent(hwnd());
  if (!parent) return;
  RECT pc;
  GetClientRect(parent, &pc);
  int h = Height();
  // CCS_BOTTOM includes the bit of CCS_TOP, so the masked value is compared whole; a test for that
  // bit alone would also match bottom bars.
  bool top = (Style() & CCS_BOTTOM) == CCS_TOP;
  // With a parent client height of 300 and a bar of 22, the top lands at 278.
  SetWindowPos(hwnd(), nullptr, 0, top ? 0 : pc.bottom - h, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

QRect StatusBar::PartRect(int i) const {
  QRect c = Client();
  // The grip's width is taken off only in simple mode; normal parts may run underneath it.
  int right = c.width() - (Grip() ? kSbGrip : 0);
  if (simple_) return QRect(0, kSbBorder, right, c.height() - kSbBorder);
  int left = 0;
  for (int k = 0; k < int(parts_.size()); ++k) {
    // Edges are limited to the bar's width, so a part set wider than the window ends at its
    // border.
    int r = parts_[size_t(k)].right < 0 ? c.width() : std::min(parts_[size_t(k)].right, c.width());
    // With edges 100, 200 and -1 in a bar 300 wide, the parts start at 0, 102 and 202 with widths
    // 100, 98 and 98. An edge left of its predecessor gives width zero, not a negative one.
    if (k == i) return QRect(left, kSbBorder, std::max(0, r - left), c.height() - kSbBorder);
    left = r + kSbBorder;
  }
  return QRect();
}

// Serves the text and the length messages in both character widths. The message carries no buffer
// size, so callers must provide room for the length reported by SB_GETTEXTLENGTH plus a
// terminator.
template <class Ch>
LRESULT StatusBar::GetText(WPARAM index, Ch* out, bool lengthOnly) {
  SbPart* p = PartOf(index);
  if (!p) return 0;
  // An owner-drawn part has no text; its item data is returned in place of the length and type.
  if (p->type & SBT_OWNERDRAW) return lengthOnly ? 0 : LRESULT(p->data);
  std::u16string text = p->text;
  size_t length = text.size();
  if constexpr (sizeof(Ch) == 1) {
    // Allows three bytes for each UTF-16 unit, plus the terminator.
    std::string bytes(text.size() * 3 + 1, '\0');
    LvTextOut(text, bytes.data(), int(bytes.size()));
    // The narrow length counts converted bytes, which can exceed the number of UTF-16 units.
    length = std::char_traits<char>::length(bytes.c_str());
    if (out && !lengthOnly) std::memcpy(out, bytes.c_str(), length + 1);
  } else {
    if (out && !lengthOnly) {
      std::copy(text.begin(), text.end(), out);
      out[text.size()] = 0;
    }
  }
  // Low word is the length, high word the drawing type.
  return MAKELONG(WORD(length), WORD(p->type));
}

LRESULT StatusBar::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      parts_[0].text = ToU16(Text());  // the window's name is the first part's text
      Place();
      return 0;
    case WM_SIZE:
      // The parent passes its WM_SIZE on; the bar takes its place again.
      Place();
      Invalidate();
      return 0;
    case WM_SETTEXT:
      Default(msg, wParam, lParam);
      // wParam 0 addresses the first part and also resets its drawing type to the default.
      return Handle(SB_SETTEXTW, 0, lParam);
    case SB_SETTEXTA:
    case SB_SETTEXTW: {
      SbPart* p = PartOf(wParam);
      if (!p) return FALSE;
      // A wParam of 0x0101 means part 1 with type 0x0100, SBT_NOBORDERS.
      p->type = UINT(wParam & 0xFF00);
      if (p->type & SBT_OWNERDRAW) {
        p->data = lParam;
        p->text.clear();
      } else {
        p->text = msg == SB_SETTEXTA ? LvTextIn(reinterpret_cast<LPCSTR>(lParam)) : LvTextIn(reinterpret_cast<LPCWSTR>(lParam));
      }
      Invalidate();
      return TRUE;
    }
    case SB_GETTEXTA: return GetText(wParam, reinterpret_cast<char*>(lParam), false);
    case SB_GETTEXTW: return GetText(wParam, reinterpret_cast<WCHAR*>(lParam), false);
    case SB_GETTEXTLENGTHA: return GetText<char>(wParam, nullptr, true);
    case SB_GETTEXTLENGTHW: return GetText<WCHAR>(wParam, nullptr, true);
    case SB_SETPARTS: {
      int n = int(wParam);
      const int* rights = reinterpret_cast<const int*>(lParam);
      if (n < 1 || n > 256 || !rights) return FALSE;
      // Parts that remain keep their text, icon and tip; those beyond the new count are lost.
      parts_.resize(size_t(n));
      for (int k = 0; k < n; ++k) parts_[size_t(k)].right = rights[k];
      Invalidate();
      return TRUE;
    }
    case SB_GETPARTS: {
      int* out = reinterpret_cast<int*>(lParam);
      // Copies no more than the caller's room and the existing parts allow. A null array just asks
      // for the count.
      for (int k = 0; out && k < int(wParam) && k < int(parts_.size()); ++k) out[k] = parts_[size_t(k)].right;
      return LRESULT(parts_.size());
    }
    case SB_GETBORDERS: {
      int* out = reinterpret_cast<int*>(lParam);
      if (!out) return FALSE;
      out[0] = 0;
      out[1] = kSbBorder;
      out[2] = kSbBorder;
      return TRUE;
    }
    case SB_SETMINHEIGHT:
      minHeight_ = int(wParam);
      Place();
      return 0;
    case SB_SIMPLE: {
      bool want = wParam != 0;
      // The parent is notified only on a real change, and after the flag is set, so an SB_ISSIMPLE
      // sent from its handler sees the new mode.
      if (want != simple_) {
        simple_ = want;
        NotifyCode(SBN_SIMPLEMODECHANGE);
        Invalidate();
      }
      return 0;
    }
    case SB_ISSIMPLE: return simple_ ? TRUE : FALSE;
    case SB_GETRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      int i = int(wParam);
      // In simple mode the index is not checked, as PartRect then gives the same rectangle for
      // every one.
      if (!r || (!simple_ && (i < 0 || i >= int(parts_.size())))) return FALSE;
      *r = ToRect(PartRect(i));
      return TRUE;
    }
    case SB_SETICON: {
      SbPart* p = PartOf(wParam);
      if (!p) return FALSE;
      p->icon = reinterpret_cast<HICON>(lParam);
      Invalidate();
      return TRUE;
    }
    case SB_GETICON: {
      SbPart* p = PartOf(wParam);
      return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
    case SB_SETTIPTEXTA:
    case SB_SETTIPTEXTW: {
      SbPart* p = PartOf(wParam);
      if (!p) return 0;
      p->tip = msg == SB_SETTIPTEXTA ? LvTextIn(reinterpret_cast<LPCSTR>(lParam)) : LvTextIn(reinterpret_cast<LPCWSTR>(lParam));
      return 0;
    }
    case SB_GETTIPTEXTA:
    case SB_GETTIPTEXTW: {
      // The low word is the part and the high word the size of the caller's buffer.
      SbPart* p = PartOf(LOWORD(wParam));
      if (!p) return 0;
      if (msg == SB_GETTIPTEXTA) LvTextOut(p->tip, reinterpret_cast<LPSTR>(lParam), HIWORD(wParam));
      else LvTextOut(p->tip, reinterpret_cast<LPWSTR>(lParam), HIWORD(wParam));
      return 0;
    }
    case SB_SETBKCOLOR: {
      COLORREF old = bk_;
      bk_ = COLORREF(lParam);
      Invalidate();
      return LRESULT(old);
    }
    case WM_LBUTTONUP:
      NotifyCode(NM_CLICK);
      return 0;
    case WM_LBUTTONDBLCLK:
      NotifyCode(NM_DBLCLK);
      return 0;
    case WM_RBUTTONUP:
      NotifyCode(NM_RCLICK);
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void StatusBar::Paint(HDC hdc, const QRect& client) {
  QColor face = bk_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_BTNFACE)) : ToQColor(bk_);
  Draw(hdc, [&](QPainter& p) { p.fillRect(client, face); });
  int n = simple_ ? 1 : int(parts_.size());
  for (int i = 0; i < n; ++i) {
    const SbPart& part = simple_ ? simplePart_ : parts_[size_t(i)];
    QRect r = PartRect(i);
    if (part.type & SBT_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlID = Id();
      dis.itemID = UINT(i);
      dis.hwndItem = hwnd();
      dis.hDC = hdc;
      dis.rcItem = ToRect(r.adjusted(1, 1, -1, -1));
      dis.itemData = ULONG_PTR(part.data);
      // The parent draws synchronously, between the Draw calls of this control. Borders and text
      // are then skipped, leaving the whole cell to it.
      if (HWND to = GetParent(hwnd())) SendMessageW(to, WM_DRAWITEM, WPARAM(Id()), LPARAM(&dis));
      continue;
    }
    Draw(hdc, [&](QPainter& p) {
      if (!(part.type & SBT_NOBORDERS)) {
        // Dark top and left edges with light bottom and right ones look sunken; SBT_POPOUT swaps
        // the two colours to look raised.
        p.setPen(ToQColor(GetSysColor(part.type & SBT_POPOUT ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW)));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ToQColor(GetSysColor(part.type & SBT_POPOUT ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT)));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
      }
      // Tabs: text after one is centred, after two right-aligned.
      QString all = ToQString(part.text);
      // "a\tb\tc" draws a at the left, b in the centre and c at the right. Empty pieces are
      // skipped, so "\tb" is only centred, and pieces after the third are not drawn.
      QStringList pieces = all.split(u'\t');
      p.setFont(Font());
      p.setPen(Palette().color(QPalette::WindowText));
      QRect in = r.adjusted(4, 1, -4, -1);
      const Qt::Alignment aligns[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
      for (int k = 0; k < pieces.size() && k < 3; ++k)
        if (!pieces[k].isEmpty()) p.drawText(in, int(aligns[k] | Qt::AlignVCenter), pieces[k]);
    });
  }
  // Drawn last, so that it lies on top of the part beneath it.
  if (Grip()) {
    Draw(hdc, [&](QPainter& p) {
      QStyleOption opt;
      // QRect edges are inclusive, hence the + 1: with right at 299 the grip covers 286 to 299, 14
      // pixels.
      InitOption(opt, QRect(client.right() - kSbGrip + 1, client.bottom() - kSbGrip + 1, kSbGrip, kSbGrip));
      QtStyle()->drawControl(QStyle::CE_SizeGrip, &opt, &p);
    });
  }
}

}  // namespace

LRESULT CALLBACK StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<StatusBar>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
