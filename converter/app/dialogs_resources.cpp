// The templates of the preferences, DVD choice, scheduling and waiting dialogs, kept in the
// tables of the program's module.
#include <afxwin.h>
#include <commctrl.h>

#include <vector>

#include "app/dialogs_resource.h"
#include "win32/module.h"
#include "win32/resource.h"

namespace {

// The usual id of controls that the program never looks up, -1 as a WORD.
constexpr WORD kNoId = 0xFFFF;
// DS_SETFONT makes the point size and typeface set in Dialog take effect.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;

// Fills one control record. Positions and sizes are in dialog units, which scale with the dialog's
// font, and are narrowed to short.
DLGITEMTEMPLATE Item(DWORD style, int x, int y, int cx, int cy, WORD id, LPCSTR windowClass, LPCSTR title) {
  DLGITEMTEMPLATE item;
  item.style = style;
  item.x = static_cast<short>(x);
  item.y = static_cast<short>(y);
  item.cx = static_cast<short>(cx);
  item.cy = static_cast<short>(cy);
  item.id = id;
  item.windowClass = windowClass;
  item.title = title;
  return item;
}

// The template keeps a pointer into the vector and not a copy of the items. The vector must
// therefore outlive the template and must not be changed afterwards, which is why each list below
// is a constant at namespace scope.
DLGTEMPLATE Dialog(const std::vector<DLGITEMTEMPLATE>& items, int cx, int cy, LPCSTR title) {
  DLGTEMPLATE t;
  t.style = kModal;
  t.cdit = static_cast<WORD>(items.size());
  t.cx = static_cast<short>(cx);
  t.cy = static_cast<short>(cy);
  t.title = title;
  t.pointsize = 8;
  t.typeface = "MS Shell Dlg";
  t.items = items.data();
  return t;
}

// The separator and the three buttons at the bottom of a dialog of that size.
void AddBottomButtons(std::vector<DLGITEMTEMPLATE>& items, int cx, int cy, LPCSTR ok, LPCSTR cancel, LPCSTR help) {
  items.push_back(Item(kChild | SS_ETCHEDHORZ, 0, cy - 25, cx, 1, kNoId, "Static", ""));
  // Three buttons 50 wide with gaps of 4, aligned to a right margin of 7. At a width of 252 they
  // start at 87, 141 and 195, and the last ends at 245.
  const int right = cx - 7;
  // WS_GROUP closes the group of the controls above, so the arrow keys move among these three
  // buttons only.
  items.push_back(Item(kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, right - 158, cy - 19, 50, 14, IDOK, "Button", ok));
  items.push_back(Item(kPush, right - 104, cy - 19, 50, 14, IDCANCEL, "Button", cancel));
  items.push_back(Item(kPush, right - 50, cy - 19, 50, 14, ID_HELP, "Button", help));
}

// ---- preferences ----

std::vector<DLGITEMTEMPLATE> PreferencesItems(bool overwrite, bool itunes, int cy) {
  // The group boxes span 7 to 245 and their contents 14 to 238.
  const int cx = 252, gx = 7, gw = cx - 14, ix = 14, iw = gw - 14;
  std::vector<DLGITEMTEMPLATE> v;
  int y = 7;
  v.push_back(Item(kGroupBox, gx, y, gw, 64, kNoId, "Button", "Tasks List"));
  v.push_back(Item(kCheck | WS_GROUP, ix, y + 12, iw, 10, IDC_PREFS_INCLUDE_SUBFOLDERS, "Button",
                   itunes ? "&Include sub-folders when inserting folders in the Tasks List"
                          : "I&nclude sub-folders when inserting folders in the Tasks List"));
  v.push_back(Item(kCheck, ix, y + 24, iw, 10, IDC_PREFS_AUTO_DVD, "Button", "A&uto respond to DVD events"));
  v.push_back(Item(kCheck, ix, y + 36, iw, 10, IDC_PREFS_ULTRA_RESIZE, "Button",
                   "Resi&ze videos with ultra high quality (slower)"));
  v.push_back(Item(kCheck, ix, y + 48, iw, 10, IDC_PREFS_NO_SCREEN_SAVER, "Button",
                   "Disable screen sa&ver while converting"));
  y += 68;
  if (overwrite) {
    v.push_back(Item(kGroupBox, gx, y, gw, 55, kNoId, "Button", "&Overwriting"));
    // WS_GROUP on the first radio button and on none of the other two makes them one group, in
    // which checking one clears the others. The next control with WS_GROUP, the sound check box,
    // ends it.
    v.push_back(Item(kRadio | WS_GROUP, ix, y + 12, iw, 10, IDC_PREFS_ASK, "Button",
                     itunes ? "As&k for overwrite" : "&Ask for overwrite"));
    v.push_back(Item(kRadio, ix, y + 25, iw, 10, IDC_PREFS_OVERWRITE, "Button", itunes ? "O&verwrite" : "&Overwrite"));
    v.push_back(Item(kRadio, ix, y + 38, iw, 10, IDC_PREFS_RENAME, "Button", "&Rename"));
    // The position moves on only when the group is present, so the later groups close up in the
    // short form.
    y += 59;
  }
  v.push_back(Item(kGroupBox, gx, y, gw, 26, kNoId, "Button", "&Notifications"));
  v.push_back(Item(kCheck | WS_GROUP, ix, y + 12, iw, 10, IDC_PREFS_PLAY_SOUND, "Button",
                   "&Play a sound when conversion is completed"));
  y += 30;
  if (itunes) {
    v.push_back(Item(kGroupBox, gx, y, gw, 30, kNoId, "Button", "iTunes"));
    v.push_back(Item(kCheck | WS_GROUP, ix, y + 13, iw, 10, IDC_PREFS_ITUNES_INSERT, "Button",
                     "Automatically insert converted items into iT&unes"));
    y += 34;
  }
  v.push_back(Item(kGroupBox, gx, y, gw, 46, kNoId, "Button", "&Log File"));
  v.push_back(Item(kCheck | WS_GROUP, ix, y + 12, iw, 10, IDC_PREFS_SAVE_LOG, "Button", "S&ave log report"));
  // The edit field is 224 - 56 = 168 wide and ends at 182, leaving 6 units before the button that
  // starts at 188.
  v.push_back(Item(kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, ix, y + 26, iw - 56, 14, IDC_PREFS_LOG_PATH,
                   "Edit", ""));
  v.push_back(Item(kPush, ix + iw - 50, y + 26, 50, 14, IDC_PREFS_VIEW_LOG, "Button", "&View"));
  y += 50;
  v.push_back(Item(kGroupBox, gx, y, gw, 32, kNoId, "Button", "&Warnings"));
  // The text ends at 160 and the button starts at 166. SS_NOPREFIX shows an ampersand in this text
  // as it is.
  v.push_back(Item(kChild | SS_LEFT | SS_NOPREFIX, ix, y + 15, iw - 78, 8, IDC_PREFS_WARNINGS, "Static",
                   "Activate all warnings"));
  v.push_back(Item(kPush | WS_GROUP, ix + iw - 72, y + 12, 72, 14, IDC_PREFS_RESET_WARNINGS, "Button",
                   "Re&set Warnings"));
  AddBottomButtons(v, cx, cy, "OK", "Cancel", "Help");
  return v;
}

// The item lists must stand before the templates that point into them, because constants in one
// source file are initialised in order. The heights differ by the optional groups: 310 - 276 = 34
// for iTunes and 276 - 217 = 59 for overwriting.
const std::vector<DLGITEMTEMPLATE> kPrefsITunesItems = PreferencesItems(true, true, 310);
const std::vector<DLGITEMTEMPLATE> kPrefsItems = PreferencesItems(true, false, 276);
const std::vector<DLGITEMTEMPLATE> kPrefsShortItems = PreferencesItems(false, false, 217);
// Width and height must repeat the values used for the item list, or the bottom buttons no longer
// fit the frame.
const DLGTEMPLATE kPrefsITunes = Dialog(kPrefsITunesItems, 252, 310, "Preferences");
const DLGTEMPLATE kPrefs = Dialog(kPrefsItems, 252, 276, "Preferences");
const DLGTEMPLATE kPrefsShort = Dialog(kPrefsShortItems, 252, 217, "Preferences");

// ---- DVD drive or folder ----

std::vector<DLGITEMTEMPLATE> DvdSelectItems(bool folder, int cy) {
  const int cx = 271;
  std::vector<DLGITEMTEMPLATE> v;
  const int listBottom = folder ? cy - 47 : cy - 32;
  // LVS_SHOWSELALWAYS keeps the selected row marked while the focus is in another control.
  v.push_back(Item(kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 7, cx - 14,
                   listBottom - 7, IDC_DVDSEL_LIST, WC_LISTVIEWA, ""));
  if (folder) {
    v.push_back(Item(kCheck, 7, listBottom + 6, 68, 10, IDC_DVDSEL_FROM_FOLDER, "Button", "&From Hard disk:"));
    v.push_back(Item(kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 78, listBottom + 4, cx - 85, 14,
                     IDC_DVDSEL_FOLDER, "Edit", ""));
    // Shares the bottom row with the standard buttons: it ends at 77 and OK starts at 106.
    v.push_back(Item(kPush, 7, cy - 19, 70, 14, IDC_DVDSEL_CHAPTERS, "Button", "&Select Chapters..."));
  }
  AddBottomButtons(v, cx, cy, "&OK", "&Cancel", "&Help");
  return v;
}

const std::vector<DLGITEMTEMPLATE> kDvdSelectItems = DvdSelectItems(true, 188);
const std::vector<DLGITEMTEMPLATE> kDvdDrivesItems = DvdSelectItems(false, 167);
// The caption is empty because the dialog sets its own when it opens.
const DLGTEMPLATE kDvdSelect = Dialog(kDvdSelectItems, 271, 188, "");
const DLGTEMPLATE kDvdDrives = Dialog(kDvdDrivesItems, 271, 167, "");

// ---- scheduling ----

std::vector<DLGITEMTEMPLATE> ScheduleItems(bool overwrite, int cy) {
  const int cx = 200;
  std::vector<DLGITEMTEMPLATE> v;
  v.push_back(Item(kGroupBox, 7, 7, cx - 14, 50, kNoId, "Button", "Perform Conversion at"));
  // The access key of a static text moves the focus to the next control that can take it, so each
  // label must stand directly before its picker.
  v.push_back(Item(kChild | SS_LEFT, 14, 21, 30, 8, kNoId, "Static", "&Date:"));
  v.push_back(Item(kChild | WS_TABSTOP | WS_GROUP | DTS_LONGDATEFORMAT, 48, 19, cx - 62, 14, IDC_SCHEDULE_DATE,
                   DATETIMEPICK_CLASSA, ""));
  v.push_back(Item(kChild | SS_LEFT, 14, 38, 30, 8, kNoId, "Static", "&Time:"));
  v.push_back(Item(kChild | WS_TABSTOP | WS_GROUP | DTS_TIMEFORMAT, 48, 36, cx - 62, 14, IDC_SCHEDULE_TIME,
                   DATETIMEPICK_CLASSA, ""));
  int y = 61;
  if (overwrite) {
    v.push_back(Item(kGroupBox, 7, y, cx - 14, 66, kNoId, "Button", "Files Overwrite Options"));
    v.push_back(Item(kChild | SS_LEFT, 14, y + 12, cx - 28, 18, kNoId, "Static",
                     "When the converted file has same name of a file already on disk:"));
    // Starts the group of two radio buttons; the check box for turning off the computer, with its
    // own WS_GROUP, ends it.
    v.push_back(Item(kRadio | WS_GROUP, 14, y + 34, cx - 28, 10, IDC_SCHEDULE_OVERWRITE, "Button",
                     "&Overwrite (replace existing file)"));
    v.push_back(Item(kRadio, 14, y + 48, cx - 28, 10, IDC_SCHEDULE_RENAME, "Button", "&Rename (to other unique name)"));
    y += 70;
  }
  v.push_back(Item(kCheck | WS_GROUP, 7, y + 4, cx - 14, 10, IDC_SCHEDULE_TURN_OFF, "Button",
                   "Also, &turn off the computer when done"));
  AddBottomButtons(v, cx, cy, "OK", "Cancel", "Help");
  return v;
}

const std::vector<DLGITEMTEMPLATE> kScheduleItems = ScheduleItems(true, 188);
const std::vector<DLGITEMTEMPLATE> kScheduleShortItems = ScheduleItems(false, 114);
const DLGTEMPLATE kSchedule = Dialog(kScheduleItems, 200, 188, "Conversion Scheduling");
const DLGTEMPLATE kScheduleShort = Dialog(kScheduleShortItems, 200, 114, "Conversion Scheduling");

// Cancel is the default and only button, so Enter as well as Escape ends the wait. Text and button
// are both centred on 109, half of the width of 218.
const std::vector<DLGITEMTEMPLATE> kWaitingItems = {
    Item(kChild | SS_CENTER | SS_NOPREFIX, 7, 10, 204, 8, IDC_WAITING_TEXT, "Static", ""),
    Item(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 84, 29, 50, 14, IDCANCEL, "Button", "&Cancel"),
};
const DLGTEMPLATE kWaiting = Dialog(kWaitingItems, 218, 51, "Waiting for conversion to start...");

// Ties each template to the id by which a dialog asks for it. It stands last because the templates
// must be built before they are entered here.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_PREFERENCES_ITUNES, kPrefsITunes),
    win32::DialogResource(IDD_PREFERENCES, kPrefs),
    win32::DialogResource(IDD_PREFERENCES_SHORT, kPrefsShort),
    win32::DialogResource(IDD_DVD_SELECT, kDvdSelect),
    win32::DialogResource(IDD_DVD_SELECT_DRIVES, kDvdDrives),
    win32::DialogResource(IDD_SCHEDULE, kSchedule),
    win32::DialogResource(IDD_SCHEDULE_SHORT, kScheduleShort),
    win32::DialogResource(IDD_JOBS_START_WAITING, kWaiting),
};
ZR_DECLARE_RESOURCE_ITEMS(kResources);

}  // namespace
