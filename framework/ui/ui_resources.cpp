// The framework's dialog templates and texts, kept in the tables of the framework's module.
#include "ui/ui_resource.h"

#include <commctrl.h>

#include "win32/module.h"

namespace {

// Keeps the framework's dialogs and button texts as constant tables and looks them up through the
// ordinary resource calls. Each dialog is an array of controls and a template pointing at it;
// kResources and kStrings tie these to the ids of the header. The functions at the end first find
// the module, then search its tables by id. A new dialog therefore needs its controls, a template
// and a row in kResources. Controls that are not addressed by id carry kNoId.
constexpr WORD kNoId = 0xFFFF;
// DS_SETFONT says that the template names a font, so each template with this style also gives a
// point size and a typeface.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Positions are in dialog units, which grow with the dialog's font, and the order of the items is
// the tab order. The progress bar and the animation overlap and both start without WS_VISIBLE, so
// the code that opens the dialog has to show the one it wants.
const DLGITEMTEMPLATE kJobCtrlItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 79, .y = 48, .cx = 50, .cy = 14,
     .id = IDCANCEL, .windowClass = "Button", .title = "&Cancel"},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 42, .cx = 247, .cy = 1,
     .id = IDC_ZR_JOBCTRL_SEPARATOR, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_BORDER, .x = 4, .y = 13, .cx = 202, .cy = 17, .id = IDC_ZR_JOBCTRL_PROGRESS,
     .windowClass = PROGRESS_CLASSA, .title = ""},
    {.style = WS_CHILD | ACS_CENTER | ACS_TRANSPARENT, .x = 0, .y = 0, .cx = 209, .cy = 41,
     .id = IDC_ZR_JOBCTRL_ANIMATION, .windowClass = ANIMATE_CLASSA, .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, .x = 4, .y = 62, .cx = 202, .cy = 10,
     .id = IDC_ZR_JOBCTRL_NOTE, .windowClass = "Static", .title = ""},
};
// The count is taken from the array, so it stays right when a control is added. The separator is
// 247 wide in a dialog of 210 and is cut off at the edge, which makes it run the full width.
const DLGTEMPLATE kJobCtrl = {.style = kModal, .cdit = std::size(kJobCtrlItems), .cx = 210, .cy = 73, .title = "",
                              .pointsize = 8, .typeface = "MS Shell Dlg", .items = kJobCtrlItems};

// The four buttons stand 60 apart from 7 to 237 in a width of 244, leaving 7 on either side. None
// of them has the id IDCANCEL, yet Esc and the close box still send it, so the dialog's code must
// answer that command as well as the four ids.
const DLGITEMTEMPLATE kOverwriteItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_ICON, .x = 3, .y = 3, .cx = 20, .cy = 20, .id = IDC_ZR_OVERWRITE_ICON,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 7, .y = 32, .cx = 50, .cy = 14,
     .id = IDC_ZR_OVERWRITE_REPLACE, .windowClass = "Button", .title = "&Replace"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 67, .y = 32, .cx = 50, .cy = 14,
     .id = IDC_ZR_OVERWRITE_SKIP, .windowClass = "Button", .title = "&Skip"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 127, .y = 32, .cx = 50, .cy = 14,
     .id = IDC_ZR_OVERWRITE_RENAME, .windowClass = "Button", .title = "R&ename"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 187, .y = 32, .cx = 50, .cy = 14,
     .id = IDC_ZR_OVERWRITE_ABORT, .windowClass = "Button", .title = "&Abort"},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 52, .cx = 249, .cy = 1,
     .id = IDC_ZR_OVERWRITE_SEPARATOR, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 3, .y = 57, .cx = 50, .cy = 10,
     .id = IDC_ZR_OVERWRITE_APPLY_ALL, .windowClass = "Button", .title = "A&pply to all"},
};
const DLGTEMPLATE kOverwrite = {.style = kModal, .cdit = std::size(kOverwriteItems), .cx = 244, .cy = 71,
                                .title = "Overwrite", .pointsize = 8, .typeface = "MS Sans Serif",
                                .items = kOverwriteItems};

// The version, line and link texts are empty here and have to be set when the dialog opens.
// SS_NOTIFY makes the link report clicks, which a static control otherwise does not, and
// SS_NOPREFIX shows an ampersand as it is.
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_ICON, .x = 12, .y = 8, .cx = 20, .cy = 20, .id = IDC_ZR_ABOUT_ICON,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, .x = 37, .y = 12, .cx = 172, .cy = 8,
     .id = IDC_ZR_ABOUT_VERSION, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, .x = 3, .y = 33, .cx = 238, .cy = 8,
     .id = IDC_ZR_ABOUT_LINE, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY | SS_NOPREFIX, .x = 3, .y = 51, .cx = 238, .cy = 8,
     .id = IDC_ZR_ABOUT_LINK, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 66, .cx = 247, .cy = 1, .id = kNoId,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 97, .y = 72, .cx = 50, .cy = 16,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
};
const DLGTEMPLATE kAbout = {.style = kModal, .cdit = std::size(kAboutItems), .cx = 245, .cy = 92, .title = "About",
                            .pointsize = 8, .typeface = "MS Shell Dlg", .items = kAboutItems};

// There is no button to end the wait, so the code that opens the box must also take it down.
const DLGITEMTEMPLATE kWaitItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, .x = 5, .y = 10, .cx = 98, .cy = 24, .id = kNoId,
     .windowClass = "Static", .title = "Please Wait..."},
};
// Does without kModal because this box has neither caption nor system menu.
const DLGTEMPLATE kWait = {.style = WS_POPUP | WS_BORDER | DS_MODALFRAME | DS_SETFONT, .cdit = std::size(kWaitItems),
                           .cx = 109, .cy = 45, .title = "", .pointsize = 10, .typeface = "Microsoft Sans Serif",
                           .items = kWaitItems};

// Abort has the id IDCANCEL, so the button, Esc and the close box all arrive as one command. The
// remaining time shares the number 9601 with the dialog itself, which does no harm: control ids
// and dialog ids are looked up separately.
const DLGITEMTEMPLATE kCountDownItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, .x = 4, .y = 4, .cx = 52, .cy = 14, .id = kNoId,
     .windowClass = "Static", .title = "Remaining time:"},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, .x = 60, .y = 4, .cx = 85, .cy = 14,
     .id = IDC_ZR_COUNTDOWN_REMAINING, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 25, .cx = 208, .cy = 1, .id = kNoId,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 76, .y = 32, .cx = 50, .cy = 14,
     .id = IDCANCEL, .windowClass = "Button", .title = "&Abort"},
};
const DLGTEMPLATE kCountDown = {.style = kModal, .cdit = std::size(kCountDownItems), .cx = 201, .cy = 50,
                                .title = "Shut Down - Qevaline mobile", .pointsize = 8, .typeface = "MS Shell Dlg",
                                .items = kCountDownItems};

// Lookups go by id, so an id may stand only once among the dialogs.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_ZR_JOBCTRL, kJobCtrl),     win32::DialogResource(IDD_ZR_OVERWRITE, kOverwrite),
    win32::DialogResource(IDD_ZR_ABOUT, kAbout),         win32::DialogResource(IDD_ZR_WAIT, kWait),
    win32::DialogResource(IDD_ZR_COUNTDOWN, kCountDown),
};
// These ids have the same numbers as controls of the About box, but string ids are a separate set.
// The ampersand marks the access key of the caption.
const win32::StringItem kStrings[] = {
    {IDS_ZR_MSGBOX_YES, "&Yes"},
    {IDS_ZR_MSGBOX_NO, "&No"},
    {IDS_ZR_MSGBOX_CANCEL, "&Cancel"},
    {IDS_ZR_MSGBOX_OK, "&OK"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace

// Starts from an address inside this module, so the handle is right even when the framework is a
// library of its own and not part of the executable.
HINSTANCE ZRGetUIResourceHandle() { return win32::ModuleFromAddress(&zr_resources_of_module); }

LPCDLGTEMPLATE ZRGetUIDialogTemplate(UINT id) {
  HINSTANCE module = ZRGetUIResourceHandle();
  HRSRC res = ::FindResource(module, MAKEINTRESOURCE(id), RT_DIALOG);
  if (res == nullptr) return nullptr;
  // The pointer leads into the module's own data: the caller must not free it, and it holds only
  // while the module stays loaded.
  return static_cast<LPCDLGTEMPLATE>(::LockResource(::LoadResource(module, res)));
}

CString ZRLoadUIString(UINT id) {
  char buffer[256] = {};
  // LoadString returns the number of characters copied, without the closing null, and 0 when the
  // id is unknown. A text longer than 255 characters is cut to fit the buffer.
  const int n = ::LoadString(ZRGetUIResourceHandle(), id, buffer, sizeof buffer);
  return CString(buffer, n > 0 ? n : 0);
}
