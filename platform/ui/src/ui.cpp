// Starting the layer, and the bridge that lets Win32 message loops drive Qt.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>

#include <cstdlib>

#include "controls.h"
#include "dialog_internal.h"
#include "peer.h"
#include "ui_internal.h"
#include "win32/keyboard.h"
#include "zr_ui.h"

namespace zr::ui {

// Starts and stops the UI layer on one thread, lets Win32 message loops run Qt's events, and turns
// Qt keys into virtual keys. Initialize() creates the application if there is none, then the
// Bridge, and registers both with the Win32 side; Shutdown() undoes this on the same thread. While
// running, a message loop calls ProcessEvents() or WaitForEvents(), and Wake() ends a wait. Typed
// text takes a side path: NoteKeyText() queues it with its key press, and TranslateKey() collects
// it when that press is translated.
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
  // Taking the flag here keeps a Wake() that came before the wait from being lost: the call
  // handles what is pending and returns without blocking.
  if (!d || woken_.exchange(false)) {
    ProcessEvents();
    return;
  }
  // QTimer takes an int, so a longer timeout is cut to 0x7FFFFFFF. INFINITE starts no timer at
  // all.
  if (timeoutMs != INFINITE) timer_->start(int(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
  // Blocks in the dispatcher's poll until an event, a timer or Wake().
  d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Another event may have ended the wait, and a timer left running would cut a later one short.
  timer_->stop();
  woken_ = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Bridge::Wake() {
  // Set before the dispatcher is woken, so a thread about to wait finds the flag and one already
  // blocked is woken by the call below.
  woken_ = true;
  if (QAbstractEventDispatcher* d = dispatcher_.load()) d->wakeUp();
}

bool Bridge::TranslateKey(const MSG& key, std::u16string* text) {
  // Keeps the scan code and the extended bit, dropping repeat count and the other flags: an lParam
  // of 0x011C0001 gives 0x11C. NoteKeyText() cuts its value the same way, or the two would not
  // match.
  UINT scan = UINT(key.lParam >> 16) & 0x1FF;
  std::lock_guard<std::mutex> g(keysLock_);
  for (auto it = keyText_.begin(); it != keyText_.end(); ++it) {
    if (it->vk != UINT(key.wParam) || it->scan != scan) continue;
    *text = std::move(it->text);
    keyText_.erase(keyText_.begin(), it + 1);  // older presses were never translated
    return true;
  }
  return false;
}

void Bridge::NoteKeyText(UINT vk, LPARAM lParam, std::u16string text) {
  std::lock_guard<std::mutex> g(keysLock_);
  // Presses that are never translated would pile up, so the oldest goes once 64 are waiting.
  if (keyText_.size() >= 64) keyText_.pop_front();
  keyText_.push_back(KeyText{vk, UINT(lParam >> 16) & 0x1FF, std::move(text)});
}

void NoteKeyText(UINT vk, LPARAM lParam, std::u16string text) {
  // Before Initialize() and after Shutdown() there is no bridge, and the text is dropped.
  if (Bridge* b = Screen::Get().bridge) b->NoteKeyText(vk, lParam, std::move(text));
}

namespace {

// The key of a US keyboard that types an ASCII punctuation character (shifted or not).
UINT punctuationKey(char16_t c) {
  static constexpr struct {
    const char16_t* chars;
    UINT vk;
  } kKeys[] = {
      {u"`~", VK_OEM_3},    {u"-_", VK_OEM_MINUS}, {u"=+", VK_OEM_PLUS},     {u"[{", VK_OEM_4},
      {u"]}", VK_OEM_6},    {u"\\|", VK_OEM_5},  {u";:", VK_OEM_1},        {u"'\"", VK_OEM_7},
      {u",<", VK_OEM_COMMA}, {u".>", VK_OEM_PERIOD}, {u"/?", VK_OEM_2},
      {u")", '0'}, {u"!", '1'}, {u"@", '2'}, {u"#", '3'}, {u"$", '4'}, {u"%", '5'}, {u"^", '6'}, {u"&", '7'},
      {u"*", '8'}, {u"(", '9'},
  };
  for (const auto& k : kKeys)
    for (const char16_t* p = k.chars; *p; ++p)
      if (*p == c) return k.vk;
  return 0;
}

}  // namespace

// The keypad is checked before the plain digits, as Qt uses one key code for both: Key_5 gives
// VK_NUMPAD5 with KeypadModifier and '5' without. Keypad keys missing from the first switch, such
// as Enter, go on to the general one. The result is 0 when nothing matches.
UINT VirtualKeyOf(int key, Qt::KeyboardModifiers mods) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT('A' + (key - Qt::Key_A));
  if (mods & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT(VK_NUMPAD0 + (key - Qt::Key_0));
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Slash: return VK_DIVIDE;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      default: break;
    }
  }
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
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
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
    case Qt::Key_Print: return VK_SNAPSHOT;
    default: break;
  }
  // Only ASCII reaches the table, which assumes a US layout: '%' gives the '5' key.
  return key > 0 && key < 0x7F ? punctuationKey(char16_t(key)) : 0;
}

namespace {

struct Started {
  // Stays null when the application already existed, so Shutdown() doesn't delete one it didn't
  // make.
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
  // A repeated call does no work: it succeeds on the thread that started the layer and fails on
  // others.
  if (screen.uiThread) return screen.uiThread == self;
  Started& s = started();
  if (!QCoreApplication::instance()) {
    // Without a display Qt would end the process; draw offscreen instead.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so they have to outlive this function.
    static int argc = 1;
    static char name[] = "zr";
    static char* argv[] = {name, nullptr};
    s.app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  } else if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    // Nothing is recorded yet, so a later call from the application's own thread can still
    // succeed.
    return false;
  }
  // Made after the application, because the constructor picks up the thread's event dispatcher,
  // which has to exist by then.
  s.bridge = std::make_unique<Bridge>();
  screen.bridge = s.bridge.get();
  screen.uiThread = self;
  win32::SetEventLoopBridge(s.bridge.get());
  win32::SetWindowObserver(&screen);
  WatchScreens();
  StartDesktopEvents();
  RegisterVideoWindowClass();
  InstallDialogHandlers();
  controls::RegisterControlClasses(0, true);
  return true;
}

void Shutdown() {
  Screen& screen = Screen::Get();
  // Does nothing before a successful start or on another thread.
  if (!screen.uiThread || screen.uiThread != GetCurrentThreadId()) return;
  Started& s = started();
  UnwatchScreens();
  StopDesktopEvents();
  RemoveDialogHandlers();
  win32::SetWindowObserver(nullptr);
  // The Win32 side lets go of the bridge before it is destroyed below.
  win32::SetEventLoopBridge(nullptr);
  screen.DropAll();
  screen.bridge = nullptr;
  // Zero again, so Initialize() can start the layer anew.
  screen.uiThread = 0;
  s.bridge.reset();
  // Pending deleteLater() objects are destroyed while the application still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete s.app;
  s.app = nullptr;
}

}  // namespace zr::ui
