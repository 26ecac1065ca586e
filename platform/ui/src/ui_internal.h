// The event-loop bridge between the Win32 message loops and Qt.
#pragma once

#include <QTimer>

#include <atomic>
#include <map>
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
  bool TranslateKey(const MSG& key, WCHAR* ch) override;
  // The character the last press of a virtual key typed (0: none).
  void NoteKeyText(UINT vk, WCHAR ch);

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
  std::mutex keysLock_;
  std::map<UINT, WCHAR> keyText_;
};

void NoteKeyText(UINT vk, WCHAR ch);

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

// The mouse is over a window, or left a window for none of ours: ends TrackMouseEvent's tracking
// of another window (trackmouse.cpp).
void MouseTrackingOver(HWND hwnd);
void MouseTrackingLeft(HWND hwnd);
// A button went down over a window: WM_MOUSEACTIVATE, and its top-level window activated when the
// answer says so. False when the answer eats the click (trackmouse.cpp).
bool MouseActivate(HWND hwnd, QPoint global, UINT mouseMsg);

}  // namespace zr::ui
