// The process-wide watcher of Tab, Shift+Tab, Enter and Escape in the form views of the main
// window: it tells its observers when the focus should leave a view for the next or previous
// one, and when Enter or Escape was pressed.
#pragma once

#include <windows.h>

#include "core/message.h"
#include "core/subject.h"

// Plain CZRMessage numbers sent by CZRFocusWatcherWndImpl.
extern int ZRMSG_FOCUS_TAB_FORWARD;   // Tab would leave the view's last control
extern int ZRMSG_FOCUS_TAB_BACKWARD;  // Shift+Tab would leave the view's first control
extern int ZRMSG_FOCUS_ENTER;
extern int ZRMSG_FOCUS_ESCAPE;

class CZRFocusWatcherWndImpl : public CRefCountImpl<CZRSubjectObserver> {
 public:
  // Looks at one message about to be translated for the view (WM_KEYDOWN and WM_SYSKEYDOWN
  // only) and sends at most one of the messages above to every observer. first and last are the
  // view's first and last tab stops. The message is never consumed.
  void HandleKey(HWND view, HWND first, HWND last, const MSG* msg);
};

// The one watcher of the process, made on first use; ReleaseFocusWatcher lets it go at exit.
SmartPtr<CZRFocusWatcherWndImpl> GetFocusWatcher();
void ReleaseFocusWatcher();
