// The dialog manager's record of a dialog, shared by its sources.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "win32/dialog.h"

class QWidget;

namespace zr::ui {

struct DialogState {
  HFONT font = nullptr;      // the dialog font (WM_SETFONT/WM_GETFONT)
  bool ownsFont = false;     // made from the template: deleted with the dialog
  int baseX = 6, baseY = 13;  // dialog base units in pixels
  WORD defId = 0;            // DM_SETDEFID/DM_GETDEFID; 0: none
  DLGPROC proc = nullptr;    // when the class keeps no dialog data
  HWND focus = nullptr;      // the control that had the focus last
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  // The pictures loaded for the template's picture statics (type, handle): freed with the dialog.
  std::vector<std::pair<UINT, HANDLE>> pictures;
};

// The record of a dialog made by the dialog manager (null for other windows).
std::shared_ptr<DialogState> DialogStateOf(HWND dlg);
// Gives a control of the dialog the focus, selecting an edit control's text.
void SetDialogFocus(HWND dlg, HWND control);
// Class name of the predefined control atoms 0x80...0x85 of templates.
const char* PredefinedControlClass(LPCSTR cls);

// Runs the calling thread's Win32 message loop (Qt runs inside it) until done() answers true.
// false when a WM_QUIT ended it; the WM_QUIT is posted again.
bool PumpUntil(const std::function<bool()>& done);
// Makes a PumpUntil of the calling thread look at its condition again.
void WakePump();
// True on the user-interface thread (where Qt widgets may be made).
bool OnUserInterfaceThread();
// The top-level window of hwnd and whether this call disabled it (modal Qt windows).
struct DisabledOwner {
  explicit DisabledOwner(HWND hwnd);
  ~DisabledOwner();
  HWND owner = nullptr;
  bool disabled = false;
};
// The widget of the window's top-level ancestor (null when it has none).
QWidget* TopWidgetOf(HWND hwnd);

// Puts the Qt popup menu, message box and common-dialog handlers in place (Initialize) and takes
// them away (Shutdown).
void InstallDialogHandlers();
void RemoveDialogHandlers();

}  // namespace zr::ui
