/*
 * Maps a key-down to at most one message number, asks the dialog navigation where Tab would land,
 * and passes the message on through Notify from one shared watcher.
 */
#include "core/focus_watcher.h"

#include "core/utility.h"

int ZRMSG_FOCUS_TAB_FORWARD = NextMessageId();
int ZRMSG_FOCUS_TAB_BACKWARD = NextMessageId();
int ZRMSG_FOCUS_ENTER = NextMessageId();
int ZRMSG_FOCUS_ESCAPE = NextMessageId();

namespace {

// The tab stop the dialog navigation reaches from the focus is `edge`, or holds it.
bool FocusWatchReaches(HWND view, bool backwards, HWND edge) {
  // The navigation wraps round, so Tab on the last stop reaches the first and Shift+Tab on the
  // first reaches the last; arriving there means the focus would leave the view.
  HWND reached = GetNextDlgTabItem(view, GetFocus(), backwards ? TRUE : FALSE);
  return reached == edge || (reached != nullptr && edge != nullptr && IsChild(reached, edge));
}

}  // namespace

void CZRFocusWatcherWndImpl::HandleKey(HWND view, HWND first, HWND last, const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return;
  int id = -1;  // message numbers start at 0
  switch (msg->wParam) {
    case VK_TAB:
      if (IsShiftDown() && !IsCtrlDown()) {
        // With a single tab stop there is nowhere else to go, so Tab leaves at once.
        if (first == last || FocusWatchReaches(view, true, last)) id = ZRMSG_FOCUS_TAB_BACKWARD;
      } else if (!IsCtrlDown()) {
        if (first == last || FocusWatchReaches(view, false, first)) id = ZRMSG_FOCUS_TAB_FORWARD;
      }
      break;
    case VK_RETURN:
      id = ZRMSG_FOCUS_ENTER;
      break;
    case VK_ESCAPE:
      id = ZRMSG_FOCUS_ESCAPE;
      break;
    default:
      break;
  }
  if (id < 0) return;
  CZRMessage message(id);
  Notify(nullptr, &message);
}

namespace {

SmartPtr<CZRFocusWatcherWndImpl> g_focusWatcher;

}  // namespace

SmartPtr<CZRFocusWatcherWndImpl> GetFocusWatcher() {
  if (g_focusWatcher.IsNull()) g_focusWatcher = new CZRFocusWatcherWndImpl;
  return g_focusWatcher;
}

// A later GetFocusWatcher makes a new watcher, without the observers of the old one.
void ReleaseFocusWatcher() { g_focusWatcher.Reset(); }
