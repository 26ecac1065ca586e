// Window peers: the widget of a shown window, and the backing store of every window drawn to.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"
#include "win32/window.h"

namespace zr::ui {

class Bridge;

// The widget of one window: paints the window's surface and turns Qt's events into messages.
class WindowPeer final : public QWidget {
 public:
  WindowPeer(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
  HWND hwnd() const { return hwnd_; }
  // Puts the widget where the window is, without echoing it back.
  void SyncGeometry();
  // Whether Qt draws the window's frame (a top-level window that is not frameless).
  bool NativeFrame() const;
  // Where the widget lies in the window (0, 0 = the window rectangle's top left): the whole
  // window, or inside the border and caption when Qt draws the frame.
  QRect Shown() const;
  // The screen point of the widget's top left corner, and of a point of the widget.
  QPoint ScreenOrigin() const;
  POINT ScreenPointOf(QPointF at) const;
  // The window was destroyed: the widget goes as soon as no event of it is running.
  void Orphan();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void PostMouse(UINT msg, QMouseEvent* e);
  // Posts a mouse message for a widget point: client messages inside the client area (or while
  // the window has the capture), WM_NC* ones (ncMsg, or the one matching msg) with the hit-test
  // code elsewhere.
  void PostMouseAt(UINT msg, WPARAM keys, QPoint at, UINT ncMsg = 0);
  void PostKey(QKeyEvent* e, bool down);
  // A widget point in device pixels from where the widget starts showing the window.
  QPoint DevicePointOf(QPointF at) const;
  HWND hwnd_;
  // Where the widget's top left lies from Shown()'s, in device pixels (not 0 only when the
  // window's device position does not fall on a Qt pixel).
  QPoint lead_;
  int depth_ = 0;       // events of this widget running
  bool syncing_ = false;  // the widget is being put where the window is
  bool orphaned_ = false;
  bool leaving_ = false;  // deleteLater was called
};

// The screen layer's state, on the user-interface thread unless said otherwise.
class Screen final : public win32::WindowObserver {
 public:
  static Screen& Get();
  std::atomic<DWORD> uiThread{0};
  Bridge* bridge = nullptr;

  // Any thread: the window's surface, made at its client size when missing (null: no window).
  std::shared_ptr<Surface> SurfaceOf(HWND hwnd);
  // Any thread: makes the window's widget show its surface again.
  void Dirty(HWND hwnd);
  WindowPeer* PeerOf(HWND hwnd);
  void DropAll();

  void OnDestroyed(HWND) override;
  void OnShown(HWND, int showCmd, bool visible) override;
  void OnEnabled(HWND, bool enabled) override;
  void OnTextChanged(HWND) override;
  void OnParentChanged(HWND) override;
  void OnGeometryChanged(HWND) override;
  void OnFocusChanged(HWND) override;
  void OnCaptureChanged(HWND) override;
  void OnEraseBackground(HWND, HDC, HBRUSH) override;
  bool OnDefaultPaint(HWND) override;
  void OnDefaultNcPaint(HWND) override;
  bool OnDefaultNcScroll(HWND, WPARAM hit, LPARAM screenPoint) override;
  // Any thread: the window's frame needs drawing again; drawn now (WM_NCPAINT) when the window is
  // visible and the caller's, else at its next BeginPaint.
  void RedrawFrame(HWND hwnd);

 private:
  bool OnUiThread(HWND hwnd);
  WindowPeer* EnsurePeer(HWND hwnd);
  static Qt::WindowFlags FlagsOf(HWND hwnd, LONG_PTR style, bool child);
  // Before a top-level window is shown: the owner the window manager keeps it above, and the
  // modal hint when the owner is disabled.
  void ApplyOwner(HWND hwnd, WindowPeer* p);
  // Under lock_: resizes a surface to the window's client size (and its frame picture to the
  // window's size when it has a non-client area), keeping what fits.
  void FitSurface(HWND hwnd, Surface& s);
  struct Record {
    std::shared_ptr<Surface> surface;
    QPointer<WindowPeer> widget;
  };
  std::mutex lock_;
  std::unordered_map<HWND, Record> records_;
  QPointer<WindowPeer> grabbing_;
};

// Virtual keys of Qt's keys (0 when there is none): named keys, letters, digits, the keypad's
// keys, and the US keyboard's key of an ASCII punctuation character.
UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods);

}  // namespace zr::ui
