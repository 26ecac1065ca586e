// The library's dialogs and strings (one table for the module: string blocks must not be split).
#include <windows.h>

#include "filters/asf_mux_page.h"
#include "graph/insert_processor.h"
#include "objects/property_frame.h"

namespace {

const DLGITEMTEMPLATE kInsertProcessorItems[] = {
    {.style = SS_LEFT, .x = 7, .y = 7, .cx = 150, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Available &Processors:"},
    {.style = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, .x = 7, .y = 18, .cx = 200, .cy = 100,
     .id = zrmm::kProcessorList, .windowClass = "ListBox"},
    {.style = BS_DEFPUSHBUTTON | WS_TABSTOP, .x = 214, .y = 18, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "Button", .title = "OK"},
    {.style = BS_PUSHBUTTON | WS_TABSTOP, .x = 214, .y = 36, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
    {.style = BS_PUSHBUTTON | WS_TABSTOP, .x = 214, .y = 104, .cx = 50, .cy = 14, .id = zrmm::kRefreshProcessors,
     .windowClass = "Button", .title = "&Refresh"}};
const DLGTEMPLATE kInsertProcessorDialog = {
    .style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, .cdit = 5, .cx = 271,
    .cy = 125, .title = "Insert Processor", .pointsize = 8, .typeface = "MS Sans Serif",
    .items = kInsertProcessorItems};

const DLGITEMTEMPLATE kAsfMuxPageItems[] = {
    {.style = SS_LEFT, .x = 7, .y = 7, .cx = 80, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Profile:"},
    {.style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, .x = 7, .y = 18, .cx = 200, .cy = 100,
     .id = zrmm::kAsfProfileList, .windowClass = "ComboBox"},
    {.style = BS_PUSHBUTTON | WS_TABSTOP, .x = 213, .y = 17, .cx = 50, .cy = 14, .id = zrmm::kAsfImportProfile,
     .windowClass = "Button", .title = "Import..."},
    {.style = SS_LEFT, .x = 7, .y = 38, .cx = 120, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Profile Description:"},
    {.style = SS_LEFT, .x = 7, .y = 49, .cx = 256, .cy = 60, .id = zrmm::kAsfProfileDescription,
     .windowClass = "Static"},
    {.style = BS_AUTOCHECKBOX | WS_TABSTOP, .x = 7, .y = 114, .cx = 100, .cy = 10, .id = zrmm::kAsfIndexCheck,
     .windowClass = "Button", .title = "&Index File"}};
const DLGTEMPLATE kAsfMuxPage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 6, .cx = 270, .cy = 130,
                                 .pointsize = 8, .typeface = "MS Sans Serif", .items = kAsfMuxPageItems};

const win32::ResourceItem kLibraryResources[] = {
    win32::DialogResource(zrmm::kPropertyFrameDialog, *zr::ui::PropertyFrame::DefaultTemplate()),
    win32::DialogResource(zrmm::kInsertProcessorDialog, kInsertProcessorDialog),
    win32::DialogResource(zrmm::kAsfMuxPageDialog, kAsfMuxPage),
};
const win32::StringItem kLibraryStrings[] = {
    {zrmm::kAsfMuxPageTitle, "Vorn ASF Multiplexer"},
};

}  // namespace

ZR_DECLARE_RESOURCES(kLibraryResources, kLibraryStrings);
