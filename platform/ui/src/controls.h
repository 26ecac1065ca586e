// The control framework: a control is a window class whose procedure keeps a Control object (the
// control's whole state) in the window's extra bytes, answers its messages there, sends its
// notifications to its parent and draws itself into its backing store with Qt's style.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleOptionSlider>

#include <string>

#include "gdi_internal.h"
#include "win32/keyboard.h"
#include "win32/system.h"
#include "win32/controls.h"
#include "win32/stdctrls.h"

namespace zr::ui::controls {

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
inline QString ToQString(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
inline std::u16string ToU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

// The colours a parent chose through WM_CTLCOLOR*: the brush for the background (null: the
// control's own) and the DC's text and background colours after the answer.
struct CtlColors {
  HBRUSH brush = nullptr;
  QColor text;
  QColor back;
  bool transparent = false;  // the parent set TRANSPARENT
  QColor BrushColor(const QColor& fallback) const;
};

class Control {
 public:
  Control(HWND hwnd, const CREATESTRUCTW& cs);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Answers a message. The default handles what every control shares (fonts, painting,
  // enabled state, CCM_SETNOTIFYWINDOW, WM_PRINTCLIENT) and passes the rest to DefWindowProcW.
  virtual LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  // Draws the whole control on the DC (the window's backing store or a WM_PRINTCLIENT DC).
  // Implementations draw with Draw() and send custom-draw or owner-draw notifications between
  // their Draw() calls, never from inside one.
  virtual void Paint(HDC hdc, const QRect& client) = 0;

  HWND hwnd() const { return hwnd_; }
  DWORD Style() const;
  DWORD ExStyle() const;
  UINT Id() const { return UINT(GetDlgCtrlID(hwnd_)); }
  QRect Client() const;
  bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
  bool Focused() const { return GetFocus() == hwnd_; }
  QString Text() const;

  // ---- notifications ----
  // The window that hears the control: its parent unless CCM_SETNOTIFYWINDOW named another.
  HWND NotifyWindow() const;
  void SetNotifyWindow(HWND hwnd) { notify_ = hwnd; }
  // WM_COMMAND (id, code) with the control as lParam.
  LRESULT Command(UINT code);
  // WM_NOTIFY with the header's hwndFrom, idFrom and code filled in; hdr heads the full record.
  LRESULT Notify(NMHDR* hdr, UINT code);
  LRESULT NotifyCode(UINT code);  // a bare NMHDR
  // True when the notified window wants Unicode records (WM_NOTIFYFORMAT).
  bool NotifyUnicode();
  // WM_CTLCOLOR<msg> to the parent with the DC; its answer and the colours it set.
  CtlColors CtlColor(UINT msg, HDC hdc);
  // NM_CUSTOMDRAW for one stage (the record's hdr is filled in); answers the CDRF_ flags.
  LRESULT CustomDraw(NMCUSTOMDRAW& cd, DWORD stage);

  // ---- strings of the control's own messages, in the caller's character set ----
  bool AnsiCaller() const { return ansiCaller_; }
  void SetAnsiCaller(bool ansi) { ansiCaller_ = ansi; }
  std::u16string ArgString(LPARAM text) const;
  // Length of text in the caller's units.
  LRESULT StringLength(const std::u16string& text) const;
  // Copies text with its terminator into the caller's buffer (room: characters or bytes it holds,
  // SIZE_MAX when the message gives none); answers the units copied without the terminator.
  LRESULT CopyString(const std::u16string& text, LPARAM buffer, size_t room = SIZE_MAX, bool terminate = true) const;

  // ---- drawing ----
  // Runs f with a QPainter on the DC's target; false when there is nothing to draw on.
  template <class F>
  static bool Draw(HDC hdc, F&& f) {
    auto dc = DcOf(hdc);
    return dc && dc->Paint(std::forward<F>(f));
  }
  void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }
  // The font set by WM_SETFONT, else the default user-interface font.
  QFont Font() const;
  HFONT FontHandle() const { return font_; }
  // The palette for drawing with QStyle: system colours, disabled when the window is.
  QPalette Palette() const;
  // A QStyleOption's shared fields (rect, state from enabled/focus, palette, font metrics).
  void InitOption(QStyleOption& opt, const QRect& rect) const;
  static QStyle* QtStyle();
  // Draws text with the mnemonic '&' shown (underlined) unless noPrefix, and DrawText-like
  // alignment; elide: Qt::ElideNone, ElideRight (end) or ElideMiddle (path).
  static void DrawLabel(QPainter& p, const QRect& r, const QString& text, int align, bool noPrefix,
                        Qt::TextElideMode elide = Qt::ElideNone);

 protected:
  // The default handling of a message (DefWindowProcW).
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd_, msg, wParam, lParam); }
  // Paints through BeginPaint/EndPaint (WM_PAINT) or into the DC of WM_PRINTCLIENT.
  void OnPaint(HDC given);

 private:
  HWND hwnd_;
  HWND notify_ = nullptr;
  HFONT font_ = nullptr;
  bool ansiCaller_ = false;
};

// The procedure of a control class: makes T on WM_NCCREATE, keeps it in the extra bytes at 0
// (cbWndExtra = sizeof(void*)), hands every message to it, and deletes it after WM_NCDESTROY
// once no message of it is still being handled.
LRESULT ControlDispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Control* (*make)(HWND, const CREATESTRUCTW&));

template <class T>
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlDispatch(hwnd, msg, wParam, lParam,
                         [](HWND h, const CREATESTRUCTW& cs) -> Control* { return new T(h, cs); });
}

// The control of a window of one of these classes (null for other windows or before WM_NCCREATE).
Control* ControlOf(HWND hwnd);
template <class T>
T* ControlAs(HWND hwnd) {
  return dynamic_cast<T*>(ControlOf(hwnd));
}

// ---- the classes ----
struct ControlClass {
  const char16_t* name;
  WNDPROC proc;
  UINT style;         // CS_ flags (CS_GLOBALCLASS is added)
  int background;     // COLOR_ index + 1 for the class brush, 0 for none
  DWORD icc;          // ICC_ group; 0: a standard class, registered by Initialize
};

// Registers the standard classes (Initialize) or the common ones of the ICC_ groups; classes
// already registered are left as they are.
void RegisterControlClasses(DWORD icc, bool standard);

// The window procedures, one per class (defined in the controls' files).
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DateTimeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AnimateProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StatusBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace zr::ui::controls

namespace zr::ui::controls {

// The scroll bars of a window (SB_HORZ, SB_VERT) as state, shared by SetScrollInfo and the
// controls that draw them.
struct ScrollState {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  UINT disabledArrows = 0;  // ESB_ flags
  // Keeps pos within min..max - max(page - 1, 0).
  void Clamp();
  int MaxPos() const;
};
// The window's bar (null when the window is gone); made on first use.
ScrollState* ScrollStateOf(HWND hwnd, int bar);
void DropScrollState(HWND hwnd);
// Fills the record from a state (the fields of info->fMask).
void ReadScroll(const ScrollState& s, SCROLLINFO* info);
// Applies the fields of info->fMask; answers the new position.
int WriteScroll(ScrollState& s, const SCROLLINFO& info);

// A style option for drawing or hit-testing a bar of that state in r.
void FillScrollOption(QStyleOptionSlider& opt, const ScrollState& s, bool vertical, const QRect& r,
                      const QPalette& pal, bool enabled);

// Scroll bars that a control draws inside its own client area, at the right (WS_VSCROLL) and
// bottom (WS_HSCROLL) edges, from its window scroll state, and that turn mouse input on them into
// WM_VSCROLL/WM_HSCROLL sent to the control itself.
class OwnScrollBars {
 public:
  static int Thickness();
  explicit OwnScrollBars(HWND hwnd) : hwnd_(hwnd) {}
  bool HasV() const;
  bool HasH() const;
  // The client area less the bars.
  QRect Inner(const QRect& client) const;
  void Draw(QPainter& p, const QRect& client, const QPalette& pal) const;
  // A mouse message; true when it was on a bar (or a bar drag is running) and was used.
  bool Mouse(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  QRect BarRect(const QRect& client, bool vertical) const;
  void Send(bool vertical, int code, int pos);
  HWND hwnd_;
  int dragging_ = -1;  // SB_HORZ / SB_VERT while the thumb is dragged
  int dragOffset_ = 0;
};

}  // namespace zr::ui::controls

namespace zr::ui::controls {

// The picture of a bitmap or icon handle (null image when there is none).
QImage ImageOfHandle(HANDLE image, UINT type);

// The date picker's drop-down calendar: shown under the picker, which hears kDateDropClosed
// (wParam 1: a day was chosen, lParam its SYSTEMTIME) when it closes.
constexpr UINT kDateDropShow = 0x1000 + 0x70;
constexpr UINT kDateDropClosed = 0x1000 + 0x71;
HWND ShowDateDrop(HWND picker, const SYSTEMTIME& shown);
LRESULT CALLBACK DateDropProc(HWND, UINT, WPARAM, LPARAM);

// Paints a part of the themed progress bar (PP_BAR, PP_FILL, ...) in a state over r: the one look
// of progress bars, the control's and the theme's.
void PaintProgressPart(QPainter& p, int part, int state, const QRect& r);

// True for windows drawn under their siblings in pictures of a window (group boxes).
bool DrawsBeneathSiblings(HWND hwnd);

// Owner draw: sends WM_DRAWITEM for one item to the parent; the record's hwndItem, CtlID and hDC
// are filled in.
void SendDrawItem(Control& c, DRAWITEMSTRUCT& dis, UINT type, HDC hdc);

}  // namespace zr::ui::controls
