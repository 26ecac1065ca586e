// Starting the layer, and the bridge that lets Win32 message loops drive Qt.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>

#include <cstdlib>

#include "controls.h"
#include "dialog_internal.h"
#include "peer.h"
#include "ui_internal.h"
#include "zr_ui.h"

namespace zr::ui {

Bridge::Bridge() : dispatcher_(QAbstractEventDispatcher::instance()) {
  timer_ = new QTimer;
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
}

Bridge::~Bridge() { delete timer_; }

void Bridge::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets of destroyed windows asked to go once their events had ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Bridge::WaitForEvents(DWORD timeoutMs) {
  QAbstractEventDispatcher* d = dispatcher_.load();
  if (!d || woken_.exchange(false)) {
    ProcessEvents();
    return;
  }
  if (timeoutMs != INFINITE) timer_->start(int(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
  // Blocks in the dispatcher's poll until an event, a timer or Wake().
  d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  timer_->stop();
  woken_ = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Bridge::Wake() {
  woken_ = true;
  if (QAbstractEventDispatcher* d = dispatcher_.load()) d->wakeUp();
}

bool Bridge::TranslateKey(const MSG& key, WCHAR* ch) {
  std::lock_guard<std::mutex> g(keysLock_);
  auto it = keyText_.find(UINT(key.wParam));
  if (it == keyText_.end()) return false;
  *ch = it->second;
  return true;
}

void Bridge::NoteKeyText(UINT vk, WCHAR ch) {
  std::lock_guard<std::mutex> g(keysLock_);
  keyText_[vk] = ch;
}

void NoteKeyText(UINT vk, WCHAR ch) {
  if (Bridge* b = Screen::Get().bridge) b->NoteKeyText(vk, ch);
}

UINT VirtualKeyOf(int key, Qt::KeyboardModifiers) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return UINT(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
  }
}

namespace {

struct Started {
  QApplication* app = nullptr;  // made here
  std::unique_ptr<Bridge> bridge;
};

Started& started() {
  static Started* s = new Started;  // lives as long as the process
  return *s;
}

}  // namespace

bool Initialize() {
  Screen& screen = Screen::Get();
  DWORD self = GetCurrentThreadId();
  if (screen.uiThread) return screen.uiThread == self;
  Started& s = started();
  if (!QCoreApplication::instance()) {
    // Without a display Qt would end the process; draw offscreen instead.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "zr";
    static char* argv[] = {name, nullptr};
    s.app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  } else if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return false;
  }
  s.bridge = std::make_unique<Bridge>();
  screen.bridge = s.bridge.get();
  screen.uiThread = self;
  win32::SetEventLoopBridge(s.bridge.get());
  win32::SetWindowObserver(&screen);
  InstallDialogHandlers();
  controls::RegisterControlClasses(0, true);
  return true;
}

void Shutdown() {
  Screen& screen = Screen::Get();
  if (!screen.uiThread || screen.uiThread != GetCurrentThreadId()) return;
  Started& s = started();
  RemoveDialogHandlers();
  win32::SetWindowObserver(nullptr);
  win32::SetEventLoopBridge(nullptr);
  screen.DropAll();
  screen.bridge = nullptr;
  screen.uiThread = 0;
  s.bridge.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete s.app;
  s.app = nullptr;
}

}  // namespace zr::ui
