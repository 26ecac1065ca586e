// The control framework: the shared procedure, notifications, colours and drawing helpers.
#include <QApplication>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextLayout>

#include <cmath>
#include <cstring>

#include "controls.h"
#include "ui_internal.h"

namespace zr::ui::controls {

namespace {

// What the procedure keeps in the extra bytes: the control and how deep its handling runs.
struct ControlSlot {
  Control* control = nullptr;
  // Counts the calls of Handle now running for this control, one inside another.
  int depth = 0;
  bool ended = false;  // WM_NCDESTROY came while a message was being handled
};

ControlSlot* slotOfWindow(HWND hwnd) { return reinterpret_cast<ControlSlot*>(GetWindowLongPtrW(hwnd, 0)); }

// Gives an invalid colour both for a hollow brush and for a handle that doesn't resolve; the flag
// tells the two apart.
QColor colorOfBrush(HBRUSH brush, bool* hollow) {
  *hollow = false;
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // A small value is a system colour index plus one instead of a handle: 16 means index 15,
  // COLOR_BTNFACE.
  if (v >= 1 && v <= 31) return ToQColor(GetSysColor(int(v - 1)));
  auto b = win32::HandleGet<GdiBrush>(brush);
  if (!b) return QColor();
  *hollow = b->hollow;
  return b->hollow ? QColor() : b->color;
}

}  // namespace

// The fallback serves when the parent gave no brush or one that doesn't resolve. A hollow brush
// gives an invalid colour, so callers must test isValid before they fill.
QColor CtlColors::BrushColor(const QColor& fallback) const {
  if (!brush) return fallback;
  bool hollow;
  QColor c = colorOfBrush(brush, &hollow);
  if (hollow) return QColor();  // nothing to fill
  return c.isValid() ? c : fallback;
}

// Makes the control on WM_NCCREATE, passes messages to its Handle and deletes it after
// WM_NCDESTROY. Handle can send messages that lead back here for the same window, so the deletion
// waits for the outermost call; otherwise a control would be freed while one of its methods is
// still running.
LRESULT ControlDispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        Control* (*make)(HWND, const CREATESTRUCTW&)) {
  ControlSlot* slot = slotOfWindow(hwnd);
  if (msg == WM_NCCREATE && !slot) {
    // The slot pointer needs room in the extra bytes of the class. FALSE makes the creation of the
    // window fail.
    if (GetClassLongPtrW(hwnd, GCL_CBWNDEXTRA) < LONG_PTR(sizeof(void*)) || !lParam) return FALSE;
    slot = new ControlSlot;
    slot->control = make(hwnd, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(slot));
  }
  // Also takes messages that arrive while make is still running, since the slot is stored only
  // afterwards, and those that come after WM_NCDESTROY.
  if (!slot || !slot->control) return DefWindowProcW(hwnd, msg, wParam, lParam);
  ++slot->depth;
  // The flag describes the caller of the current message, so a nested message sets its own and
  // then gives the outer one its value back.
  bool ansiBefore = slot->control->AnsiCaller();
  slot->control->SetAnsiCaller(win32::CallerIsAnsi());
  LRESULT r = slot->control->Handle(msg, wParam, lParam);
  slot->control->SetAnsiCaller(ansiBefore);
  --slot->depth;
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    slot->ended = true;
  }
  // If the parent destroys a button from within its click, WM_NCDESTROY runs at depth 2 and only
  // marks the slot. The outer mouse message then brings depth to 0 and frees both objects.
  if (slot->ended && slot->depth == 0) {
    delete slot->control;
    delete slot;
  }
  return r;
}

// The value in the extra bytes is cast without a test, so the caller must know that the window
// belongs to one of these controls.
Control* ControlOfSlot(HWND hwnd) {
  ControlSlot* slot = slotOfWindow(hwnd);
  return slot ? slot->control : nullptr;
}

Control::Control(HWND hwnd, const CREATESTRUCTW& cs) : hwnd_(hwnd) { (void)cs; }

DWORD Control::Style() const { return DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE)); }
DWORD Control::ExStyle() const { return DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)); }

QRect Control::Client() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return ToQRect(r);
}

QString Control::Text() const {
  int n = GetWindowTextLengthW(hwnd_);
  // One more place than the length, for the terminator that GetWindowTextW writes; the resize
  // below cuts it off again.
  std::u16string s(size_t(std::max(n, 0)) + 1, u'\0');
  n = GetWindowTextW(hwnd_, s.data(), int(s.size()));
  s.resize(size_t(std::max(n, 0)));
  return ToQString(s);
}

// The window set with CCM_SETNOTIFYWINDOW is used only while it exists; after that the parent
// receives the notifications again.
HWND Control::NotifyWindow() const {
  if (notify_ && IsWindow(notify_)) return notify_;
  return GetParent(hwnd_);
}

// The id goes in the low word and the code in the high word, each cut to 16 bits. The receiver
// runs before this returns and may query or change the control, so callers should have updated
// their state first.
LRESULT Control::Command(UINT code) {
  HWND to = NotifyWindow();
  if (!to) return 0;
  return SendMessageW(to, WM_COMMAND, MAKEWPARAM(Id() & 0xFFFF, code & 0xFFFF), reinterpret_cast<LPARAM>(hwnd_));
}

// Fills in the shared header, which stands first in the larger notification structures, so callers
// set only the fields that follow it. The result is the receiver's answer, or 0 when there is none
// to ask.
LRESULT Control::Notify(NMHDR* hdr, UINT code) {
  HWND to = NotifyWindow();
  if (!to || !hdr) return 0;
  hdr->hwndFrom = hwnd_;
  hdr->idFrom = Id();
  hdr->code = code;
  return SendMessageW(to, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}

LRESULT Control::NotifyCode(UINT code) {
  NMHDR hdr{};
  return Notify(&hdr, code);
}

// Only an explicit NFR_ANSI selects ANSI; an answer of 0 counts as Unicode.
bool Control::NotifyUnicode() {
  HWND to = NotifyWindow();
  if (!to) return true;
  return SendMessageW(to, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd_), NF_QUERY) != NFR_ANSI;
}

// The parent answers with a brush and also by changing the colours of the device context, so those
// are read after the message. It goes to the parent even when another window takes the
// notifications.
CtlColors Control::CtlColor(UINT msg, HDC hdc) {
  CtlColors out;
  auto dc = DcOf(hdc);
  HWND to = GetParent(hwnd_);
  if (dc && to) {
    out.brush = reinterpret_cast<HBRUSH>(SendMessageW(to, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd_)));
  }
  if (dc) {
    out.text = ToQColor(dc->textColor);
    out.back = ToQColor(dc->bkColor);
    out.transparent = dc->bkMode == TRANSPARENT;
  }
  return out;
}

LRESULT Control::CustomDraw(NMCUSTOMDRAW& cd, DWORD stage) {
  cd.dwDrawStage = stage;
  return Notify(&cd.hdr, NM_CUSTOMDRAW);
}

std::u16string Control::ArgString(LPARAM text) const {
  if (!text) return std::u16string();
  if (ansiCaller_) return ToU16(QString::fromUtf8(reinterpret_cast<const char*>(text)));
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Counts in the caller's units without a terminator: "é" is 2 bytes for an ANSI caller and 1 unit
// otherwise.
LRESULT Control::StringLength(const std::u16string& text) const {
  return ansiCaller_ ? LRESULT(ToQString(text).toUtf8().size()) : LRESULT(text.size());
}

// With terminate set, room includes the terminator but the result doesn't: "Hello" with room 4
// copies "Hel" and returns 3.
LRESULT Control::CopyString(const std::u16string& text, LPARAM buffer, size_t room, bool terminate) const {
  if (!buffer || room == 0) return 0;
  size_t keep = terminate ? room - 1 : room;
  if (ansiCaller_) {
    QByteArray a = ToQString(text).toUtf8();
    size_t n = std::min(size_t(a.size()), keep);
    std::memcpy(reinterpret_cast<char*>(buffer), a.constData(), n);
    if (terminate) reinterpret_cast<char*>(buffer)[n] = 0;
    return LRESULT(n);
  }
  size_t n = std::min(text.size(), keep);
  std::copy_n(text.begin(), n, reinterpret_cast<char16_t*>(buffer));
  if (terminate) reinterpret_cast<char16_t*>(buffer)[n] = 0;
  return LRESULT(n);
}

QFont Control::Font() const {
  if (font_)
    if (auto f = win32::HandleGet<GdiFont>(font_)) return f->font;
  return DefaultFont();
}

namespace {

// The application's style with its sizes (indicators, frames, margins) in device pixels.
class DeviceStyle final : public QProxyStyle {
 public:
  explicit DeviceStyle(QStyle* base) : QProxyStyle(base) {}
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    // Rounds to the nearest pixel: a metric of 13 at scale 1.5 becomes 20.
    return int(std::lround(QProxyStyle::pixelMetric(m, o, w) * DeviceScale()));
  }
};

}  // namespace

// QProxyStyle takes ownership of its base, so the scaled style gets a new instance of the same
// name and not the application's own. It is made at the first call that needs it and then kept.
QStyle* Control::QtStyle() {
  if (DeviceScale() == 1) return QApplication::style();
  static QStyle* scaled = new DeviceStyle(QStyleFactory::create(QApplication::style()->name()));
  return scaled;
}

QPalette Control::Palette() const {
  QPalette pal = QApplication::palette();
  auto set = [&](QPalette::ColorRole role, int sys) { pal.setColor(role, ToQColor(GetSysColor(sys))); };
  set(QPalette::Window, COLOR_BTNFACE);
  set(QPalette::Button, COLOR_BTNFACE);
  set(QPalette::WindowText, COLOR_WINDOWTEXT);
  set(QPalette::ButtonText, COLOR_BTNTEXT);
  set(QPalette::Base, COLOR_WINDOW);
  set(QPalette::Text, COLOR_WINDOWTEXT);
  set(QPalette::Highlight, COLOR_HIGHLIGHT);
  set(QPalette::HighlightedText, COLOR_HIGHLIGHTTEXT);
  set(QPalette::ToolTipBase, COLOR_INFOBK);
  set(QPalette::ToolTipText, COLOR_INFOTEXT);
  // Must follow the calls above, because setting a role without a group writes the disabled group
  // as well.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  pal.setCurrentColorGroup(Enabled() ? QPalette::Active : QPalette::Disabled);
  return pal;
}

void Control::InitOption(QStyleOption& opt, const QRect& rect) const {
  opt.rect = rect;
  opt.palette = Palette();
  opt.fontMetrics = QFontMetrics(Font());
  opt.direction = Qt::LeftToRight;
  opt.state = QStyle::State_None;
  if (Enabled()) opt.state |= QStyle::State_Enabled | QStyle::State_Active;
  if (Focused()) opt.state |= QStyle::State_HasFocus;
}

void Control::DrawLabel(QPainter& p, const QRect& r, const QString& text, int align, bool noPrefix,
                        Qt::TextElideMode elide) {
  QString shown = text;
  int mnemonic = -1;
  if (!noPrefix) {
    shown.clear();
    // Drops each ampersand that has a character after it and keeps that character; the first one
    // not doubled marks the mnemonic. "&Save && Exit" shows as "Save & Exit" with mnemonic 0.
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'&' && i + 1 < text.size()) {
        ++i;
        if (text[i] != u'&' && mnemonic < 0) mnemonic = int(shown.size());
      }
      shown += text[i];
    }
  }
  QFontMetrics fm(p.font());
  if (elide != Qt::ElideNone && fm.horizontalAdvance(shown) > r.width()) {
    shown = fm.elidedText(shown, elide, r.width());
    // The index may no longer match the shortened text, so nothing is underlined.
    mnemonic = -1;
  }
  // The underline is measured along a single line, which would miss the character in wrapped text.
  if (mnemonic < 0 || (align & Qt::TextWordWrap)) {
    p.drawText(r, align, shown);
    return;
  }
  // One line with its mnemonic underlined.
  QRect used = fm.boundingRect(r, align, shown);
  p.drawText(r, align, shown);
  int x0 = used.left() + fm.horizontalAdvance(shown.left(mnemonic));
  int x1 = x0 + fm.horizontalAdvance(shown.mid(mnemonic, 1));
  int y = used.top() + fm.ascent() + 1;
  p.drawLine(x0, y, x1 - 1, y);
}

// A context that came with the message is painted on directly and stays the caller's. Without one,
// BeginPaint and EndPaint also validate the update region, so that WM_PAINT doesn't keep coming.
void Control::OnPaint(HDC given) {
  if (given) {
    Paint(given, Client());
    return;
  }
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd_, &ps);
  if (!hdc) return;
  Paint(hdc, Client());
  EndPaint(hwnd_, &ps);
}

LRESULT Control::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) Invalidate();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_PAINT:
      OnPaint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_PRINTCLIENT:
      OnPaint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_NCCALCSIZE:
      return 0;  // controls draw their edges and scroll bars inside their client area
    case WM_ERASEBKGND:
      return 1;  // Paint draws the whole control
    case WM_ENABLE:
    case WM_SETTEXT: {
      // The default handling stores the new text or state before the repaint is requested.
      LRESULT r = Default(msg, wParam, lParam);
      Invalidate();
      return r;
    }
    case WM_STYLECHANGED:
      Invalidate();
      return 0;
    case CCM_SETNOTIFYWINDOW: {
      // Taken before the change, so the answer is the window that was really in use, the parent if
      // none was set.
      HWND old = NotifyWindow();
      notify_ = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case CCM_GETUNICODEFORMAT:
      return TRUE;
    case CCM_SETUNICODEFORMAT:
      return TRUE;
    case CCM_SETVERSION:
    case CCM_GETVERSION:
      return 6;
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace zr::ui::controls

namespace zr::ui::controls {

QImage ImageOfHandle(HANDLE image, UINT type) {
  if (!image) return QImage();
  if (type == IMAGE_BITMAP)
    if (auto b = win32::HandleGet<GdiBitmap>(image)) return b->image;
  if (type == IMAGE_ICON || type == IMAGE_CURSOR)
    if (auto icon = IconOf(static_cast<HICON>(image))) return icon->image;
  return QImage();
}

// Fills in only the fields shared by item types; the caller must have set the item, action, state
// and rectangle before.
void SendDrawItem(Control& c, DRAWITEMSTRUCT& dis, UINT type, HDC hdc) {
  dis.CtlType = type;
  dis.CtlID = c.Id();
  dis.hwndItem = c.hwnd();
  dis.hDC = hdc;
  if (HWND parent = GetParent(c.hwnd())) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace zr::ui::controls
