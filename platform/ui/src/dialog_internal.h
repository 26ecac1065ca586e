// The dialog manager's record of a dialog, shared by its sources.
#pragma once

#include <memory>

#include "win32/dialog.h"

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
};

// The record of a dialog made by the dialog manager (null for other windows).
std::shared_ptr<DialogState> DialogStateOf(HWND dlg);
// Gives a control of the dialog the focus, selecting an edit control's text.
void SetDialogFocus(HWND dlg, HWND control);
// Class name of the predefined control atoms 0x80...0x85 of templates.
const char* PredefinedControlClass(LPCSTR cls);

}  // namespace zr::ui
