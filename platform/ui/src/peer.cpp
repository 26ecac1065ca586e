// Window peers and the observer that makes them.
#include "peer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <iterator>
#include <string_view>

#include "layered_internal.h"
#include "controls.h"
#include "ui_internal.h"
#include "win32/keyboard.h"

namespace zr::ui {

namespace {

WPARAM mouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  WPARAM k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (b & Qt::XButton1) k |= MK_XBUTTON1;
  if (b & Qt::XButton2) k |= MK_XBUTTON2;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// The message of a button going down (up: +1, double click: +2) and its extra word.
UINT buttonMessage(Qt::MouseButton b, WORD* xbutton) {
  *xbutton = 0;
  switch (b) {
    case Qt::LeftButton: return WM_LBUTTONDOWN;
    case Qt::RightButton: return WM_RBUTTONDOWN;
    case Qt::MiddleButton: return WM_MBUTTONDOWN;
    case Qt::XButton1: *xbutton = XBUTTON1; return WM_XBUTTONDOWN;
    case Qt::XButton2: *xbutton = XBUTTON2; return WM_XBUTTONDOWN;
    default: return 0;
  }
}

}  // namespace

WindowPeer::WindowPeer(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);  // the window procedures decide where the focus goes
  setAcceptDrops(true);         // whether a window takes files is decided per drag
  setAttribute(Qt::WA_InputMethodEnabled);  // composed and input-method text reach the window
}

bool WindowPeer::NativeFrame() const { return isWindow() && !windowFlags().testFlag(Qt::FramelessWindowHint); }

QRect WindowPeer::Shown() const {
  RECT wr, cr;
  POINT co{0, 0};
  if (!GetWindowRect(hwnd_, &wr) || !GetClientRect(hwnd_, &cr) || !ClientToScreen(hwnd_, &co)) return QRect();
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (!NativeFrame()) return QRect(0, 0, w, h);
  QRect client(co.x - wr.left, co.y - wr.top, cr.right, cr.bottom);
  win32::FrameLayout f = win32::FrameLayoutOf(DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                              DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), w, h);
  QRect inner(f.inner.left, f.inner.top, f.inner.right - f.inner.left, f.inner.bottom - f.inner.top);
  return inner.isEmpty() ? client : client.isEmpty() ? inner : inner.united(client);
}

QPoint WindowPeer::ScreenOrigin() const {
  RECT wr;
  if (!GetWindowRect(hwnd_, &wr)) return QPoint();
  return QPoint(wr.left, wr.top) + Shown().topLeft();
}

QPoint WindowPeer::DevicePointOf(QPointF at) const { return ToDevice(at) + lead_; }

POINT WindowPeer::ScreenPointOf(QPointF at) const {
  QPoint p = ScreenOrigin() + DevicePointOf(at);
  return POINT{p.x(), p.y()};
}

void WindowPeer::SyncGeometry() {
  QRect shown = Shown();
  if (shown.isNull()) return;
  QPoint at = ScreenOrigin();
  if (!isWindow()) {
    if (auto* parentPeer = dynamic_cast<WindowPeer*>(parentWidget())) {
      at -= parentPeer->ScreenOrigin() + parentPeer->lead_;
    } else {
      POINT o{0, 0};
      ClientToScreen(GetParent(hwnd_), &o);
      at -= QPoint(o.x, o.y);
    }
  }
  // Qt places widgets in its own pixels: the widget covers the window's device pixels.
  QRect device(at, shown.size());
  QRect g = RectFromDevice(device);
  qreal k = DeviceScale();
  lead_ = QPoint(int(std::lround(g.x() * k)), int(std::lround(g.y() * k))) - device.topLeft();
  if (NativeFrame()) {
    // Without a sizing border the window manager offers neither resizing nor maximising.
    if (!(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_THICKFRAME)) {
      setFixedSize(g.size());
    } else if (minimumSize() != QSize(0, 0) || maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
  }
  if (g == geometry()) return;
  syncing_ = true;
  setGeometry(g);
  syncing_ = false;
}

void WindowPeer::Orphan() {
  orphaned_ = true;
  hide();
  if (depth_ == 0) delete this;
}

namespace {

// The window manager activated a disabled top-level window (its owner clicked while a modal
// dialog is up): the activation, and with it the keyboard, goes to the modal window above it.
void PassActivation(WindowPeer* disabled, HWND hwnd) {
  QWidget* target = QApplication::activeModalWidget();
  if (!target || target == disabled) {
    HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
    target = popup ? Screen::Get().PeerOf(popup) : nullptr;
  }
  if (!target || target == disabled || !target->isVisible()) return;
  target->raise();
  target->activateWindow();
}

}  // namespace

bool WindowPeer::event(QEvent* e) {
  if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);  // deletes this
  if (e->type() == QEvent::Leave) MouseTrackingLeft(hwnd_);
  if (e->type() == QEvent::WindowActivate && isWindow() && !orphaned_ && !IsWindowEnabled(hwnd_))
    PassActivation(this, hwnd_);
  ++depth_;
  bool r = QWidget::event(e);
  if (--depth_ == 0 && orphaned_ && !leaving_) {
    leaving_ = true;
    deleteLater();
  }
  return r;
}

void WindowPeer::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Surfaces hold device pixels: drawn one to one on a scaled screen, in the widget's device
  // coordinates from here on.
  QRect exposed = e->rect();
  QRect all = rect();
  if (qreal k = DeviceScale(); k != 1) {
    p.scale(1 / k, 1 / k);
    p.translate(-lead_);
    auto device = [&](const QRect& r) {
      QPoint tl = ToDevice(r.topLeft()) + lead_;
      return QRect(tl, ToDevice(QPointF(r.x() + r.width(), r.y() + r.height())) + lead_ - QPoint(1, 1));
    };
    exposed = device(exposed);
    all = device(all);
  }
  std::shared_ptr<Surface> s = Screen::Get().SurfaceOf(hwnd_);
  if (s && IsLayeredWindow(hwnd_)) {
    p.setCompositionMode(QPainter::CompositionMode_Source);  // keep the window's alpha
    p.drawImage(exposed.topLeft(), LayeredView(hwnd_, s->image), exposed);
    return;
  }
  if (s && !s->frame.isNull()) {
    // The frame's picture with the client area drawn into it, from where the widget starts.
    QPoint shown = Shown().topLeft();
    QRect client = QRect(s->clientAt - shown, s->image.size()) & exposed;
    for (const QRect& r : QRegion(exposed) - QRegion(client)) p.drawImage(r.topLeft(), s->frame, r.translated(shown));
    if (!client.isEmpty()) p.drawImage(client.topLeft(), s->image, client.translated(shown - s->clientAt));
    return;
  }
  if (s) p.drawImage(exposed.topLeft(), s->image, exposed);
  if (!s || s->image.width() < all.width() || s->image.height() < all.height()) {
    QRegion rest = QRegion(all) - QRegion(s ? s->image.rect() : QRect());
    for (const QRect& r : rest) p.fillRect(r, Qt::white);
  }
}

void WindowPeer::resizeEvent(QResizeEvent*) {
  if (syncing_ || orphaned_) return;
  RECT wr;
  QRect shown = Shown();
  if (!GetWindowRect(hwnd_, &wr) || shown.isNull()) return;
  // The widget shows part of the window: the frame around it keeps its size.
  QPoint size = ToDevice(QPointF(width(), height()));
  int w = size.x() + (wr.right - wr.left) - shown.width();
  int h = size.y() + (wr.bottom - wr.top) - shown.height();
  if (w == wr.right - wr.left && h == wr.bottom - wr.top) return;
  SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowPeer::moveEvent(QMoveEvent*) {
  if (syncing_ || orphaned_ || !isWindow()) return;
  QPoint at = ToDevice(geometry().topLeft()) - lead_ - Shown().topLeft();
  RECT r;
  if (!GetWindowRect(hwnd_, &r) || (r.left == at.x() && r.top == at.y())) return;
  SetWindowPos(hwnd_, nullptr, at.x(), at.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowPeer::closeEvent(QCloseEvent* e) {
  e->ignore();  // the window decides (DefWindowProc destroys it)
  if (!orphaned_) SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void WindowPeer::PostMouseAt(UINT msg, WPARAM keys, QPoint at, UINT ncMsg) {
  std::shared_ptr<Surface> s = Screen::Get().SurfaceOf(hwnd_);
  if (s && !s->frame.isNull()) {
    QPoint inWindow = at + Shown().topLeft();
    QPoint client = inWindow - s->clientAt;
    bool inClient = QRect(QPoint(0, 0), s->image.size()).contains(client);
    if (!inClient && GetCapture() != hwnd_) {
      QPoint screen = ScreenOrigin() + at;
      LPARAM sp = MAKELPARAM(screen.x(), screen.y());
      LRESULT hit = SendMessageW(hwnd_, WM_NCHITTEST, 0, sp);
      if (hit != HTCLIENT) {
        if (!ncMsg && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) ncMsg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        if (ncMsg) win32::PostInputMessage(hwnd_, ncMsg, WPARAM(hit), sp);
        return;
      }
    }
    at = client;
  }
  win32::PostInputMessage(hwnd_, msg, keys, MAKELPARAM(at.x(), at.y()));
}

void WindowPeer::PostMouse(UINT msg, QMouseEvent* e) {
  PostMouseAt(msg, mouseKeys(e->buttons(), e->modifiers()), DevicePointOf(e->position()));
}

void WindowPeer::mousePressEvent(QMouseEvent* e) {
  WORD x;
  if (UINT m = buttonMessage(e->button(), &x)) {
    MouseOverPeer(this, ToDevice(e->globalPosition()), m);
    if (!MouseActivate(hwnd_, ToDevice(e->globalPosition()), m)) return;  // the click was eaten
    WPARAM keys = mouseKeys(e->buttons(), e->modifiers()) | (WPARAM(x) << 16);
    PostMouseAt(m, keys, DevicePointOf(e->position()));
  }
}

void WindowPeer::mouseReleaseEvent(QMouseEvent* e) {
  WORD x;
  if (UINT m = buttonMessage(e->button(), &x)) {
    WPARAM keys = mouseKeys(e->buttons(), e->modifiers()) | (WPARAM(x) << 16);
    PostMouseAt(m + 1, keys, DevicePointOf(e->position()));
  }
}

void WindowPeer::mouseDoubleClickEvent(QMouseEvent* e) {
  WORD x;
  UINT m = buttonMessage(e->button(), &x);
  if (!m) return;
  // Only classes that ask for double clicks get them; the others see another press.
  bool wants = (GetClassLongPtrW(hwnd_, GCL_STYLE) & CS_DBLCLKS) != 0;
  WPARAM keys = mouseKeys(e->buttons(), e->modifiers()) | (WPARAM(x) << 16);
  // The frame gets double clicks whatever the class asks for.
  UINT ncDouble = m <= WM_MBUTTONDOWN ? m + 2 - WM_MOUSEMOVE + WM_NCMOUSEMOVE : 0;
  PostMouseAt(wants ? m + 2 : m, keys, DevicePointOf(e->position()), ncDouble);
}

void WindowPeer::mouseMoveEvent(QMouseEvent* e) {
  MouseOverPeer(this, ToDevice(e->globalPosition()), WM_MOUSEMOVE);
  PostMouse(WM_MOUSEMOVE, e);
}

void WindowPeer::wheelEvent(QWheelEvent* e) {
  QPoint d = e->angleDelta();
  bool horizontal = d.y() == 0 && d.x() != 0;
  int delta = horizontal ? d.x() : d.y();
  if (!delta) return;
  QPoint g = ToDevice(e->globalPosition());
  WPARAM keys = mouseKeys(e->buttons(), e->modifiers()) | (WPARAM(WORD(SHORT(delta))) << 16);
  win32::PostInputMessage(hwnd_, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, keys, MAKELPARAM(g.x(), g.y()));
}

namespace {

// The set-1 scan code of the key the platform names (0xE0 in the high byte for an extended key),
// 0 when unknown.
UINT scanCodeOf(const QKeyEvent* e) {
  static const bool native = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                             QGuiApplication::platformName() != QLatin1String("minimal");
  UINT code = e->nativeScanCode();
  if (!native || code < 8) return 0;
  // X11 and Wayland give the kernel's key code + 8; below 89 it is the set-1 code itself.
  code -= 8;
  if (code > 0 && code < 89) return code;
  static constexpr UINT kExtended[][2] = {
      {96, 0xE01C},  {97, 0xE01D},  {98, 0xE035},  {99, 0xE037},  {100, 0xE038}, {102, 0xE047},
      {103, 0xE048}, {104, 0xE049}, {105, 0xE04B}, {106, 0xE04D}, {107, 0xE04F}, {108, 0xE050},
      {109, 0xE051}, {110, 0xE052}, {111, 0xE053}, {125, 0xE05B}, {126, 0xE05C}, {127, 0xE05D},
  };
  for (const auto& k : kExtended)
    if (k[0] == code) return k[1];
  return 0;
}

// The virtual key of a key: named keys and letters by what Qt says, the others by their place
// on the keyboard, then by the character; a key that only types text is VK_PACKET.
UINT keyOf(const QKeyEvent* e, UINT scan) {
  int key = e->key();
  bool named = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
               key >= Qt::Key_Escape || (e->modifiers() & Qt::KeypadModifier);
  if (named && key < Qt::Key_Dead_Grave)
    if (UINT vk = VirtualKeyOf(key, e->modifiers())) return vk;
  if (scan && key != Qt::Key_unknown)
    if (UINT vk = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX)) return vk;
  if (UINT vk = VirtualKeyOf(key, e->modifiers())) return vk;
  return e->text().isEmpty() ? 0 : VK_PACKET;
}

// Shift, Ctrl and Alt as the key messages posted so far leave them.
struct PostedModifiers {
  bool down[3] = {};
};

PostedModifiers& Posted() {
  static PostedModifiers posted;  // the user-interface thread's
  return posted;
}

// A modifier's press or release that never became a message (it went to a window that was
// disabled at the time, or to no window of ours) is made up before the key that shows it, so that
// the key state the key's message is read with matches the keyboard: a lost Alt release would
// turn Enter into Alt+Enter, a lost Shift press Ctrl+Shift+T into Ctrl+T.
void SyncModifiers(HWND target, UINT vk, bool down, Qt::KeyboardModifiers mods) {
  static constexpr struct {
    UINT vk;
    Qt::KeyboardModifier mod;
  } kModifiers[] = {{VK_SHIFT, Qt::ShiftModifier}, {VK_CONTROL, Qt::ControlModifier}, {VK_MENU, Qt::AltModifier}};
  PostedModifiers& posted = Posted();
  // The key is read with the state the keys before it leave: while some still wait in the queue
  // (the thread busy) that is what was posted, else what was taken.
  const bool waiting = (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY) != 0;
  for (size_t i = 0; i < std::size(kModifiers); ++i) {
    const UINT mvk = kModifiers[i].vk;
    if (vk == mvk) {
      posted.down[i] = down;
      continue;
    }
    const bool held = (mods & kModifiers[i].mod) != 0;
    const bool readWith = waiting ? posted.down[i] : (GetKeyState(int(mvk)) & 0x8000) != 0;
    const bool missing = held != readWith;
    posted.down[i] = held;
    if (!missing) continue;
    LPARAM lp = 1 | LPARAM((MapVirtualKeyW(mvk, MAPVK_VK_TO_VSC) & 0xFF) << 16);
    if (!held) lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    // A made-up Alt release is a plain key-up: it must not open the menu bar.
    const UINT msg = held ? (mvk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN) : WM_KEYUP;
    win32::PostInputMessage(target, msg, mvk, LPARAM(DWORD(lp)));
  }
}

}  // namespace

void WindowPeer::PostKey(QKeyEvent* e, bool down) {
  UINT scan = scanCodeOf(e);
  UINT vk = keyOf(e, scan);
  if (!vk) {
    e->ignore();
    return;
  }
  if (!scan) scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
  bool alt = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
  bool sys = alt || vk == VK_F10 || (vk == VK_MENU);
  LPARAM lp = 1 | LPARAM((scan & 0xFF) << 16);
  if (scan & 0xFF00) lp |= LPARAM(1) << 24;
  if (alt) lp |= LPARAM(1) << 29;
  if (down && e->isAutoRepeat()) lp |= LPARAM(1) << 30;
  if (!down) lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  if (down) {
    // What the press typed; Delete types nothing on this system.
    QString text = vk == VK_DELETE ? QString() : e->text();
    NoteKeyText(vk, lp, std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
  }
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The window with the focus gets the key, as the system gives it; the toolkit's focus can lag
  // behind it inside the window (after a dialog of the toolkit's own closed).
  HWND target = hwnd_;
  if (HWND focus = GetFocus(); focus != nullptr && focus != hwnd_ && IsChild(hwnd_, focus)) target = focus;
  SyncModifiers(target, vk, down, e->modifiers());
  win32::PostInputMessage(target, msg, vk, LPARAM(DWORD(lp)));
}

void WindowPeer::inputMethodEvent(QInputMethodEvent* e) {
  // Text an input method (or a dead-key sequence) committed: one WM_CHAR per UTF-16 unit.
  const QString& text = e->commitString();
  for (QChar unit : text) win32::PostInputMessage(hwnd_, WM_CHAR, unit.unicode(), 1);
  e->accept();
}

QVariant WindowPeer::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhNone);
    case Qt::ImCursorRectangle: return QRect(0, 0, 1, height());  // candidates open by the window
    default: return QWidget::inputMethodQuery(query);
  }
}

void WindowPeer::keyPressEvent(QKeyEvent* e) { PostKey(e, true); }
void WindowPeer::keyReleaseEvent(QKeyEvent* e) { PostKey(e, false); }

void WindowPeer::focusInEvent(QFocusEvent*) {
  HWND f = GetFocus();
  // A window of a disabled top-level window (the owner of a modal dialog) never takes the focus.
  if (f != hwnd_ && !orphaned_ && IsWindowEnabled(GetAncestor(hwnd_, GA_ROOT))) SetFocus(hwnd_);
}

void WindowPeer::dragEnterEvent(QDragEnterEvent* e) {
  if (orphaned_ || !PeerDragEnter(this, e)) e->ignore();
}
void WindowPeer::dragMoveEvent(QDragMoveEvent* e) { PeerDragMove(this, e); }
void WindowPeer::dragLeaveEvent(QDragLeaveEvent*) { PeerDragLeave(); }
void WindowPeer::dropEvent(QDropEvent* e) { PeerDrop(this, e); }

// ---- the observer ----

Screen& Screen::Get() {
  static Screen* s = new Screen;  // lives as long as the process: windows may outlive Shutdown
  return *s;
}

bool Screen::OnUiThread(HWND hwnd) {
  DWORD self = GetCurrentThreadId();
  return uiThread && self == uiThread && GetWindowThreadProcessId(hwnd, nullptr) == self &&
         GetAncestor(hwnd, GA_PARENT) != HWND_MESSAGE;
}

void Screen::FitSurface(HWND hwnd, Surface& s) {
  RECT c, wr;
  POINT co{0, 0};
  if (!GetClientRect(hwnd, &c) || !GetWindowRect(hwnd, &wr) || !ClientToScreen(hwnd, &co)) return;
  QSize size(std::max<LONG>(c.right, 0), std::max<LONG>(c.bottom, 0));
  QSize whole(std::max<LONG>(wr.right - wr.left, 0), std::max<LONG>(wr.bottom - wr.top, 0));
  QPoint clientAt(co.x - wr.left, co.y - wr.top);
  if (whole == size && clientAt.isNull()) {
    s.frame = QImage();
  } else if (s.frame.size() != whole || s.clientAt != clientAt) {
    s.frame = QImage(whole, QImage::Format_RGB32);
    s.frame.fill(ToQColor(GetSysColor(COLOR_BTNFACE)));
    s.clientAt = clientAt;
    s.frameDirty = true;
  }
  if (s.image.size() == size) return;
  // A layered window's picture keeps its alpha.
  bool alpha = s.image.hasAlphaChannel();
  QImage next(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  next.fill(alpha ? Qt::transparent : Qt::white);
  if (!s.image.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, s.image);
  }
  s.image = std::move(next);
}

std::shared_ptr<Surface> Screen::SurfaceOf(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::mutex> g(lock_);
  Record& r = records_[hwnd];
  if (!r.surface) {
    r.surface = std::make_shared<Surface>();
    FitSurface(hwnd, *r.surface);
  }
  return r.surface;
}

WindowPeer* Screen::PeerOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = records_.find(hwnd);
  return it == records_.end() ? nullptr : it->second.widget.data();
}

void Screen::Dirty(HWND hwnd) {
  if (GetCurrentThreadId() == uiThread) {
    if (WindowPeer* p = PeerOf(hwnd)) p->update();
    return;
  }
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [hwnd] { Screen::Get().Dirty(hwnd); }, Qt::QueuedConnection);
}

WindowPeer* Screen::EnsurePeer(HWND hwnd) {
  if (WindowPeer* p = PeerOf(hwnd)) return p;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  HWND parent = (style & WS_CHILD) ? GetParent(hwnd) : nullptr;
  WindowPeer* parentPeer = parent && OnUiThread(parent) ? EnsurePeer(parent) : nullptr;
  Qt::WindowFlags flags = FlagsOf(hwnd, style, parentPeer != nullptr);
  auto* p = new WindowPeer(hwnd, parentPeer, flags);
  if (!parentPeer && flags.testFlag(Qt::FramelessWindowHint)) {
    WCHAR cls[32];
    int n = GetClassNameW(hwnd, cls, 32);
    if (std::u16string_view(cls, size_t(n)) == u"ComboLBox") p->setAttribute(Qt::WA_X11NetWmWindowTypeCombo);
  }
  p->setEnabled(!(style & WS_DISABLED));
  if (IsLayeredWindow(hwnd)) p->setAttribute(Qt::WA_TranslucentBackground);
  if (!parentPeer) {
    WCHAR title[512];
    int n = GetWindowTextW(hwnd, title, 512);
    p->setWindowTitle(QString::fromUtf16(title, n));
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    records_[hwnd].widget = p;
  }
  SurfaceOf(hwnd);
  p->SyncGeometry();
  ApplyWindowShape(hwnd);
  return p;
}

Qt::WindowFlags Screen::FlagsOf(HWND hwnd, LONG_PTR style, bool child) {
  if (child) return Qt::Widget;
  LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  Qt::WindowFlags flags;
  if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) {
    // Drop-down lists, tooltips and the like are never activated nor managed; other popups are
    // plain windows without a frame.
    WCHAR cls[32];
    int n = GetClassNameW(hwnd, cls, 32);
    bool tip = std::u16string_view(cls, size_t(n)) == u"tooltips_class32";
    flags = tip || (ex & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) ? Qt::ToolTip : Qt::Window;
    flags |= Qt::FramelessWindowHint;
  } else {
    // An owned window stays above its owner: the window manager is told so for dialogs and
    // tool windows (transient for the owner), so every owned window is one of them.
    HWND owner = GetWindow(hwnd, GW_OWNER);
    flags = (ex & WS_EX_TOOLWINDOW) ? Qt::Tool : owner ? Qt::Dialog : Qt::Window;
    // The frame's buttons are the window's.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if ((style & WS_MAXIMIZEBOX) && (style & WS_THICKFRAME)) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (ex & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

void Screen::ApplyOwner(HWND hwnd, WindowPeer* p) {
  if (!p->isWindow() || p->isVisible()) return;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  WindowPeer* ownerPeer = owner && OnUiThread(owner) ? EnsurePeer(owner) : nullptr;
  // A window shown while its owner is disabled is that owner's modal dialog.
  bool modal = ownerPeer && !IsWindowEnabled(owner) && p->windowType() != Qt::ToolTip;
  p->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
  p->winId();
  QWindow* w = p->windowHandle();
  if (!w) return;
  w->setModality(p->windowModality());
  if (ownerPeer) ownerPeer->winId();
  // The window manager keeps an owned window above its owner.
  w->setTransientParent(ownerPeer ? ownerPeer->windowHandle() : nullptr);
}

void Screen::OnParentChanged(HWND hwnd) {
  WindowPeer* p = PeerOf(hwnd);
  if (!p || !OnUiThread(hwnd)) return;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  HWND parent = (style & WS_CHILD) ? GetParent(hwnd) : nullptr;
  WindowPeer* parentPeer = parent && OnUiThread(parent) ? EnsurePeer(parent) : nullptr;
  if (p->parentWidget() == parentPeer) return;
  p->setParent(parentPeer, FlagsOf(hwnd, style, parentPeer != nullptr));
  p->SyncGeometry();
  if (style & WS_VISIBLE) p->show();
}

void Screen::OnShown(HWND hwnd, int showCmd, bool visible) {
  if (!OnUiThread(hwnd)) return;
  if (!visible) {
    if (WindowPeer* p = PeerOf(hwnd)) p->hide();
    return;
  }
  WindowPeer* p = EnsurePeer(hwnd);
  // Popups shown without activation (tooltips, drop-down lists) leave the active window alone.
  bool quiet = showCmd == SW_SHOWNOACTIVATE || showCmd == SW_SHOWNA || showCmd == SW_SHOWMINNOACTIVE;
  p->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  ApplyOwner(hwnd, p);
  p->show();
  // A window that took the focus before it had a widget (in its WM_CREATE, say) gets the
  // toolkit's focus now, so that keys reach it.
  if (GetFocus() == hwnd && !p->hasFocus()) p->setFocus(Qt::OtherFocusReason);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Screen::OnDestroyed(HWND hwnd) {
  ForgetLayered(hwnd);
  ForgetDropTarget(hwnd);
  controls::DropScrollState(hwnd);
  ForgetWindowShape(hwnd);
  Record r;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end()) return;
    r = std::move(it->second);
    records_.erase(it);
  }
  if (r.widget) {
    if (grabbing_ == r.widget) {
      grabbing_->releaseMouse();
      grabbing_ = nullptr;
    }
    r.widget->Orphan();
  }
}

void Screen::OnEnabled(HWND hwnd, bool enabled) {
  if (WindowPeer* p = PeerOf(hwnd)) p->setEnabled(enabled);
}

void Screen::OnTextChanged(HWND hwnd) {
  if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) RedrawFrame(hwnd);
  WindowPeer* p = PeerOf(hwnd);
  if (!p || !p->isWindow()) return;
  WCHAR title[512];
  int n = GetWindowTextW(hwnd, title, 512);
  p->setWindowTitle(QString::fromUtf16(title, n));
}

void Screen::OnGeometryChanged(HWND hwnd) {
  bool resized = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end()) return;
    if (it->second.surface) {
      QSize before = it->second.surface->image.size();
      FitSurface(hwnd, *it->second.surface);
      resized = before != it->second.surface->image.size() || it->second.surface->frameDirty;
    }
  }
  if (OnUiThread(hwnd))
    if (WindowPeer* p = PeerOf(hwnd)) p->SyncGeometry();
  if (resized) InvalidateRect(hwnd, nullptr, TRUE);
}

void Screen::OnFocusChanged(HWND hwnd) {
  if (GetCurrentThreadId() != uiThread) return;
  if (WindowPeer* p = hwnd ? PeerOf(hwnd) : nullptr) {
    if (!p->hasFocus()) p->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* f = QApplication::focusWidget()) {
    if (dynamic_cast<WindowPeer*>(f)) f->clearFocus();
  }
}

void Screen::OnCaptureChanged(HWND hwnd) {
  if (GetCurrentThreadId() != uiThread) return;
  if (grabbing_) grabbing_->releaseMouse();
  grabbing_ = hwnd ? PeerOf(hwnd) : nullptr;
  if (grabbing_) grabbing_->grabMouse();
}

void Screen::OnEraseBackground(HWND hwnd, HDC hdc, HBRUSH brush) {
  RECT c;
  if (GetClientRect(hwnd, &c)) FillRect(hdc, &c, brush);
}

bool Screen::OnDefaultPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  if (!BeginPaint(hwnd, &ps)) return false;
  EndPaint(hwnd, &ps);
  return true;
}

void Screen::DropAll() {
  std::vector<QPointer<WindowPeer>> widgets;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& [h, r] : records_) widgets.push_back(r.widget);
    records_.clear();
  }
  grabbing_ = nullptr;
  for (auto& w : widgets)
    if (w && w->isWindow()) delete w.data();  // a top-level widget takes its children along
  for (auto& w : widgets) delete w.data();
}

}  // namespace zr::ui
