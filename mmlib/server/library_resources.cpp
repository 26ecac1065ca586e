// The library's dialogs, pictures and strings (one table for the module: string blocks must not be
// split).
#include <windows.h>

#include "filters/asf_mux_page.h"
#include "filters/network_provider_page.h"
#include "graph/insert_processor.h"
#include "objects/processor_dlg.h"
#include "objects/property_frame.h"
#include "server/control_pictures.h"

namespace {

// Describes the module's dialogs as constant data and gathers them, with the control pictures and
// page titles, into two tables handed to the resource declaration at the end. Each dialog is an
// array of controls plus a template that points to it and states its count, and the resource table
// then pairs the template with its numeric id. Positions and sizes are in dialog units, and the
// order of an array is also the tab order, so a label must stay directly before the control its
// access key leads to.
const DLGITEMTEMPLATE kInsertProcessorItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 7, .cx = 150, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Available &Processors:"},
    {.style = WS_VISIBLE | LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, .x = 7, .y = 18, .cx = 200,
     .cy = 100, .id = zrmm::kProcessorList, .windowClass = "ListBox"},
    {.style = WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, .x = 214, .y = 18, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "Button", .title = "OK"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 214, .y = 36, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 214, .y = 104, .cx = 50, .cy = 14, .id = zrmm::kRefreshProcessors,
     .windowClass = "Button", .title = "&Refresh"}};
// `cdit` is written by hand and must match the item array, here 5, so adding a control means
// raising it. The size leaves a margin of 7 units: the buttons end at 214 + 50 = 264 of 271, and
// the list at 18 + 100 = 118 of 125.
const DLGTEMPLATE kInsertProcessorDialog = {
    .style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, .cdit = 5, .cx = 271,
    .cy = 125, .title = "Insert Processor", .pointsize = 8, .typeface = "MS Sans Serif",
    .items = kInsertProcessorItems};

// A button of the processor chain dialog's column.
constexpr DLGITEMTEMPLATE ChainButton(DWORD kind, short top, int id, LPCSTR text) {
  // Only the style, top, id and text vary. At a height of 14, tops 27 and 43 leave a gap of 2
  // within a group, while 43 and 64 leave 7 between groups.
  return {.style = DWORD(WS_VISIBLE | kind | WS_TABSTOP), .x = 175, .y = top, .cx = 54, .cy = 14, .id = WORD(id),
          .windowClass = "Button", .title = text};
}
// Unlike the list of available processors, this one has no LBS_SORT, since sorting would undo the
// order that Move Up and Move Down are there to change. LBS_NOINTEGRALHEIGHT keeps the list at its
// full height instead of shrinking it to whole lines, so it ends at 20 + 132 = 152, level with the
// last button at 138 + 14. The access keys P, B, A, U, D, R, L and O are all different; a new
// button needs another letter.
const DLGITEMTEMPLATE kProcessorItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 7, .cx = 68, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Selected &Processors:"},
    {.style = WS_VISIBLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, .x = 7, .y = 20,
     .cx = 158, .cy = 132, .id = zrmm::kChainList, .windowClass = "ListBox"},
    ChainButton(BS_DEFPUSHBUTTON, 7, IDOK, "OK"),
    ChainButton(BS_PUSHBUTTON, 27, zrmm::kInsertBefore, "Insert &Before..."),
    ChainButton(BS_PUSHBUTTON, 43, zrmm::kInsertAfter, "Insert &After..."),
    ChainButton(BS_PUSHBUTTON, 64, zrmm::kMoveUp, "Move &Up"),
    ChainButton(BS_PUSHBUTTON, 80, zrmm::kMoveDown, "Move &Down"),
    ChainButton(BS_PUSHBUTTON, 100, zrmm::kRemoveProcessor, "&Remove"),
    ChainButton(BS_PUSHBUTTON, 116, zrmm::kRemoveAllProcessors, "Remove A&ll"),
    ChainButton(BS_PUSHBUTTON, 138, zrmm::kProcessorProperties, "Pr&operties...")};
// Without DS_CENTER the position 30, 30 takes effect, unlike in the insert dialog, which is
// centred.
const DLGTEMPLATE kProcessorDialog = {
    .style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, .cdit = 10, .x = 30, .y = 30,
    .cx = 236, .cy = 159, .title = "Processors", .pointsize = 8, .typeface = "MS Sans Serif",
    .items = kProcessorItems};

// The combo box's height of 100 includes its dropped-down list, which is why it may overlap the
// controls below. The empty static text has its own id, unlike the labels with WORD(-1), so code
// can find it and set its text.
const DLGITEMTEMPLATE kAsfMuxPageItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 7, .cx = 80, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Profile:"},
    {.style = WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, .x = 7, .y = 18, .cx = 200, .cy = 100,
     .id = zrmm::kAsfProfileList, .windowClass = "ComboBox"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 213, .y = 17, .cx = 50, .cy = 14, .id = zrmm::kAsfImportProfile,
     .windowClass = "Button", .title = "Import..."},
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 38, .cx = 120, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Profile Description:"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 49, .cx = 256, .cy = 60, .id = zrmm::kAsfProfileDescription,
     .windowClass = "Static"},
    {.style = WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, .x = 7, .y = 114, .cx = 100, .cy = 10, .id = zrmm::kAsfIndexCheck,
     .windowClass = "Button", .title = "&Index File"}};
// A child without caption or frame, because the page is shown inside another dialog; DS_CONTROL
// lets the keyboard move between the page's controls and those of its host.
const DLGTEMPLATE kAsfMuxPage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 6, .cx = 270, .cy = 130,
                                 .pointsize = 8, .typeface = "MS Sans Serif", .items = kAsfMuxPageItems};

// The audio label and edit box lack WS_VISIBLE and so start hidden until code shows them. WS_GROUP
// on the first radio button starts the group in which choosing one clears the others; a control
// added after the last button needs WS_GROUP too, to end that group. The video box is
// CBS_DROPDOWN, so a value can also be typed.
const DLGITEMTEMPLATE kNetworkPageItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 9, .cx = 60, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Channel"},
    {.style = WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, .x = 70, .y = 7, .cx = 50, .cy = 12,
     .id = zrmm::kNetChannelEdit, .windowClass = "Edit"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 26, .cx = 60, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Video Channel"},
    {.style = WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, .x = 70, .y = 24, .cx = 50, .cy = 80,
     .id = zrmm::kNetVideoCombo, .windowClass = "ComboBox"},
    {.style = SS_LEFT, .x = 7, .y = 43, .cx = 60, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "Audio Channel"},
    {.style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, .x = 70, .y = 41, .cx = 50, .cy = 12,
     .id = zrmm::kNetAudioEdit, .windowClass = "Edit"},
    {.style = WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, .x = 140, .y = 7, .cx = 80, .cy = 10,
     .id = zrmm::kNetAntenna, .windowClass = "Button", .title = "Antenna "},
    {.style = WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 140, .y = 20, .cx = 80, .cy = 10, .id = zrmm::kNetCable,
     .windowClass = "Button", .title = "Cable"},
    {.style = WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 140, .y = 33, .cx = 80, .cy = 10, .id = zrmm::kNetUninitialized,
     .windowClass = "Button", .title = "Uninitialized "}};
const DLGTEMPLATE kNetworkPage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 9, .cx = 230, .cy = 70,
                                  .pointsize = 8, .typeface = "MS Sans Serif", .items = kNetworkPageItems};

// The names with zrmm:: are the numeric ids, while the unqualified ones are the templates above,
// even where both are spelled alike, as with kProcessorDialog. DefaultTemplate's result is
// dereferenced, so it must not be null.
const win32::ResourceItem kLibraryResources[] = {
    win32::DialogResource(zrmm::kPropertyFrameDialog, *zr::ui::PropertyFrame::DefaultTemplate()),
    win32::DialogResource(zrmm::kProcessorDialog, kProcessorDialog),
    win32::DialogResource(zrmm::kInsertProcessorDialog, kInsertProcessorDialog),
    win32::DialogResource(zrmm::kAsfMuxPageDialog, kAsfMuxPage),
    win32::DialogResource(zrmm::kNetworkPageDialog, kNetworkPage),
    zrmm::ConvertCtrlPictureResource(),
    zrmm::PlayCtrlPictureResource(),
    zrmm::CaptureCtrlPictureResource(),
};
// Windows stores strings in blocks of 16 consecutive ids, so ids 16 to 31 share one block. Further
// strings belong in this table.
const win32::StringItem kLibraryStrings[] = {
    {zrmm::kAsfMuxPageTitle, "Vorn ASF Multiplexer"},
    {zrmm::kNetworkPageTitle, "Digital Capture"},
};

}  // namespace

ZR_DECLARE_RESOURCES(kLibraryResources, kLibraryStrings);
