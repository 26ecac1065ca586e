// Resources of the test runner (the update command's status text is the frame's).
#include <windows.h>

#include <iterator>

#include "app/test_dlg.h"
#include "win32/resource.h"

namespace {

// The log edit fills the dialog's width of 159 units and ends at y 51. The button spans x 105 to
// 155 and y 55 to 69, which leaves 4 units to the right edge and 4 to the bottom at 73.
const DLGITEMTEMPLATE kTestRunItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
              ES_READONLY,
     .x = 0, .y = 0, .cx = 159, .cy = 51, .id = IDC_QV_TESTRUN_LOG, .windowClass = "Edit", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 105, .y = 55, .cx = 50, .cy = 14,
     .id = IDCANCEL, .windowClass = "Button", .title = "&Abort"},
};
// The item count comes from the array itself, so a control added there needs no second edit here.
const DLGTEMPLATE kTestRun = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                              .cdit = std::size(kTestRunItems), .cx = 159, .cy = 73, .title = "Test Running . . .",
                              .pointsize = 8, .typeface = "MS Sans Serif", .items = kTestRunItems};

const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_QV_TESTRUN, kTestRun),
};
ZR_DECLARE_RESOURCE_ITEMS(kResources);

}  // namespace
