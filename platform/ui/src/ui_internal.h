// The event-loop bridge between the Win32 message loops and Qt.
#pragma once

#include <QRect>
#include <QTimer>

#include <atomic>
#include <deque>
#include <string>
#include <mutex>

#include "win32/window.h"

class QAbstractEventDispatcher;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace zr::ui {

class Bridge final : public win32::EventLoopBridge {
 public:
  Bridge();
  ~Bridge() override;
  void ProcessEvents() override;
  void WaitForEvents(DWORD timeoutMs) override;
  void Wake() override;
  bool TranslateKey(const MSG& key, std::u16string* text) override;
  // The text a posted key press typed (empty: none, as for a dead key), for TranslateMessage.
  void NoteKeyText(UINT vk, LPARAM lParam, std::u16string text);

class WindowPeer;
// The mouse moved or pressed over a peer: WM_NCHITTEST and WM_SETCURSOR, and the cursor shown
// (cursor.cpp).
void MouseOverPeer(WindowPeer* peer, QPoint global, UINT mouseMsg);
// Files dragged over a peer (dragdrop.cpp): false when neither the window nor an ancestor takes
// dropped files.
bool PeerDragEnter(WindowPeer* peer, QDragEnterEvent* e);
void PeerDragMove(WindowPeer* peer, QDragMoveEvent* e);
void PeerDragLeave();
void PeerDrop(WindowPeer* peer, QDropEvent* e);
// A destroyed window's drop target is released.
void ForgetDropTarget(HWND hwnd);
// The window class of the video renderer's windows (video_window.cpp).
void RegisterVideoWindowClass();

// Keeps the Win32 monitor list in step with Qt's screens (monitors.cpp).
void WatchScreens();
void UnwatchScreens();

 private:
  std::atomic<QAbstractEventDispatcher*> dispatcher_{nullptr};
  std::atomic<bool> woken_{false};
  QTimer* timer_ = nullptr;  // ends a bounded wait
  struct KeyText {
    UINT vk;
    UINT scan;  // scan code and extended flag (lParam bits 16-24)
    std::u16string text;
  };
  std::mutex keysLock_;
  std::deque<KeyText> keyText_;  // presses posted and not yet translated, oldest first
};

void NoteKeyText(UINT vk, LPARAM lParam, std::u16string text);

class WindowPeer;
// The mouse moved or pressed over a peer: WM_NCHITTEST and WM_SETCURSOR, and the cursor shown
// (cursor.cpp).
void MouseOverPeer(WindowPeer* peer, QPoint global, UINT mouseMsg);
// Files dragged over a peer (dragdrop.cpp): false when neither the window nor an ancestor takes
// dropped files.
bool PeerDragEnter(WindowPeer* peer, QDragEnterEvent* e);
void PeerDragMove(WindowPeer* peer, QDragMoveEvent* e);
void PeerDragLeave();
void PeerDrop(WindowPeer* peer, QDropEvent* e);
// A destroyed window's drop target is released.
void ForgetDropTarget(HWND hwnd);
// The window class of the video renderer's windows (video_window.cpp).
void RegisterVideoWindowClass();

// Keeps the Win32 monitor list in step with Qt's screens (monitors.cpp).
void WatchScreens();
void UnwatchScreens();

// Device pixels per Qt pixel of the primary screen (1 before the layer starts). Window
// coordinates, surfaces and fonts are in device pixels; Qt's widget geometry and events are in
// its pixels.
qreal DeviceScale();
// Device pixels of a Qt point or rectangle and back (the far edge rounded outwards).
QPoint ToDevice(QPointF p);
QPointF FromDevice(QPoint p);
QRect RectFromDevice(const QRect& r);

// The mouse is over a window, or left a window for none of ours: ends TrackMouseEvent's tracking
// of another window (trackmouse.cpp).
void MouseTrackingOver(HWND hwnd);
void MouseTrackingLeft(HWND hwnd);
// A button went down over a window: WM_MOUSEACTIVATE, and its top-level window activated when the
// answer says so. False when the answer eats the click (trackmouse.cpp).
bool MouseActivate(HWND hwnd, QPoint global, UINT mouseMsg);

// The stock colour and picture property pages as classes COM makes in process (stock_pages.cpp).
void RegisterStockPageClasses();
void RevokeStockPageClasses();

// The desktop's events for the windows of the layer's thread (desktop_events.cpp): the screen
// saver asked about once a minute, WM_DEVICECHANGE from optical drives.
void StartDesktopEvents();
void StopDesktopEvents();

}  // namespace zr::ui
