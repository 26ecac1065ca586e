// The shell's dialogs driven from inside their modal loops on a real settings record: the
// preferences, the DVD drive or folder choice over drive tables and DVD-Video folders made here,
// the schedule and the wait for the start on the manual clock. The X11 cases type into the
// dialogs under a real X server and window manager (xvfb-run, openbox, xdotool).
#include <afxwin.h>
#include <afxcmn.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs_resource.h"
#include "app/dialogs_run.h"
#include "app/dvd_select_dlg.h"
#include "app/hook_autorun.h"
#include "app/preferences_dlg.h"
#include "app/schedule_dlg.h"
#include "app/settings.h"
#include "dvd_disc.h"
#include "engine/drives_media.h"
#include "engine/notification_target_wnd.h"
#include "model/jobs_collection.h"
#include "model/jobs_scheduler.h"
#include "model/overwrite_settings.h"
#include "model/standard_job.h"
#include "model/tests/record_bytes.h"
#include "storage/log_file.h"
#include "ui/overwrite_dlg.h"
#include "ui/tests/desktop_test_support.h"
#include "ui/ui_resource.h"
#include "ui/tests/dialog_test_support.h"
#include "win32/shellexec.h"
#include "win32/system.h"
#include "child_process.h"
#include "fake_drives.h"
#include "message_pump.h"
#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

// Fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;
using fwtest::Picture;
using fwtest::Pump;
using fwtest::TextOf;

// The framework needs one application object in the process, and AfxGetApp returns this one. The
// overwrite case at the end borrows its main window pointer.
CWinApp theApp("Qevaline Mobile");

HWND Item(HWND dlg, int id) { return ::GetDlgItem(dlg, id); }
// Sent, not posted: the click's handlers have run by the time this returns, so the next statement
// can read the dialog's new state. A click on OK or Cancel therefore belongs at the end of a
// driven function, or before a check that the window is still there.
void Click(HWND dlg, int id) { ::SendMessage(Item(dlg, id), BM_CLICK, 0, 0); }
bool Checked(HWND dlg, int id) { return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
// A control that does not exist also reads as disabled, and as unchecked in Checked above. An
// expectation of "off" alone does not prove that the control is in the template.
bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(Item(dlg, id)) != FALSE; }
void SetText(HWND dlg, int id, const std::string& text) { ::SetWindowText(Item(dlg, id), text.c_str()); }
std::string Text(HWND dlg, int id) { return TextOf(Item(dlg, id)); }

// The process-wide record in its stored form. Two results compare equal when no stored setting
// differs, the overwrite record included. The log file's switch and path are not in these bytes;
// Current below covers them.
std::vector<BYTE> SettingsBytes() {
  return modeltest::Store([](CArchive& ar) { GetAppSettings()->Serialize(ar); });
}

// Every setting the preferences edit, in one line.
struct Edited {
  INT32 subFolders, dvd, sound, screenSaver, iTunes, warnings, logEnabled, ultra, mode;
  std::string logPath;
  // Compares member by member, so a new member joins the comparison by itself. PrintTo and Current
  // have to be extended by hand.
  bool operator==(const Edited&) const = default;
};
// GoogleTest finds this by its name and argument type and uses it in failure messages, which would
// otherwise show the struct as raw bytes.
void PrintTo(const Edited& e, std::ostream* os) {
  *os << "{sub " << e.subFolders << " dvd " << e.dvd << " sound " << e.sound << " saver " << e.screenSaver << " itunes "
      << e.iTunes << " warn " << e.warnings << " log " << e.logEnabled << " ultra " << e.ultra << " mode " << e.mode
      << " path " << e.logPath << "}";
}
// Gathers the values from where they live: the settings record, the log file object, the static
// resize switch and the shared overwrite settings. This is why releasing the record alone does not
// reset everything the preferences edit.
Edited Current() {
  SmartPtr<CQVConvSettings> s = GetAppSettings();
  // The braces fill the members in declared order. Nine of them are INT32 in a row, so two swapped
  // lines would still compile and give wrong comparisons.
  return {s->m_bIncludeSubFolders,
          s->m_bAutoRespondToDVD,
          s->m_bPlaySound,
          s->m_bDisableScreenSaver,
          s->m_bAutoInsertIntoITunes,
          s->m_bShowWarnings,
          GetLogFile()->IsEnabled(),
          CQVCONVStandardJob::IsUltraHighQualityResize() ? 1 : 0,
          GetJobOverwriteSettings()->GetMode(),
          std::string(GetLogFile()->GetPath())};
}

// The pattern of the cases: hand a function to driver_.During, then call DoModal, which blocks and
// runs the function from inside its message loop. The function has to close the dialog, or the
// dialog has to end by itself; otherwise DoModal does not return.
class DialogsTest : public fwtest::DialogFixture {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform that is already set in the environment, so offscreen is
    // just the fallback. Qt reads the variable when its application object is made, so this has to
    // come before Initialize.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
  }
  static void TearDownTestSuite() {
    // Released before the shutdown, while the window layer it depends on still runs.
    CZRNotificationTargetWnd::ReleaseShared();
    zr::ui::Shutdown();
  }
  void SetUp() override {
    // Replaces the process-wide program starter with a recorder, so no viewer is launched. It
    // notes the arguments even when starterAnswer_ makes the start fail. The lambda holds this, so
    // TearDown has to put the previous starter back before the fixture object goes.
    previousStarter_ = win32::SetProgramStarter([this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return starterAnswer_;
    });
    // The same for the desktop's opener: each call is kept as operation, space, file, for example
    // "open /tmp/x.log", and answered with shellAnswer_.
    previousShell_ = win32::SetShellExecuteHandler(
        [this](HWND, const char* operation, const char* file, const char*, const char*, int) -> INT_PTR {
          opened_.push_back(std::string(operation) + " " + file);
          return shellAnswer_;
        });
    // The first argument is the iTunes switch, the second the overwrite options. This pair, iTunes
    // off and overwrite options on, is the state each test starts from and the one TearDown
    // restores.
    SetEditionSwitches(FALSE, TRUE);
    // Drops the record so that the next GetAppSettings makes one with defaults. The log file, the
    // resize switch and the AutoPlay hook live outside the record and are reset one by one below.
    ReleaseAppSettings();
    GetLogFile()->SetEnabled(0);
    GetLogFile()->SetPath(dir_.file("QVConvLog.log").c_str());
    CQVCONVStandardJob::SetUltraHighQualityResize(FALSE);
    GetHookAutoRun()->Uninstall();
    DialogFixture::SetUp();
  }
  void TearDown() override {
    // The reverse of SetUp: the base fixture, set up last, is taken down first, while the handlers
    // and settings it ran with are still in place.
    DialogFixture::TearDown();
    GetHookAutoRun()->Uninstall();
    ReleaseAppSettings();
    SetEditionSwitches(FALSE, TRUE);
    // Both handlers captured this fixture. Left installed, they would write into a destroyed
    // object on the next program start.
    win32::SetShellExecuteHandler(previousShell_);
    win32::SetProgramStarter(previousStarter_);
  }

  // These scopes are members, so they are in place before SetUp runs and last until after
  // TearDown. The uninstalling of the hook and the release of the settings in TearDown therefore
  // still happen inside them.
  zrtest::HomeScope home_;
  zrtest::RegistryScope registry_;
  zrtest::TempDir dir_;
  std::vector<std::vector<std::string>> started_;
  std::vector<std::string> opened_;
  bool starterAnswer_ = true;
  // ShellExecute's convention: a result above 32 means success. 42 is therefore a success, and the
  // 31 used in the log viewer table is a failure.
  INT_PTR shellAnswer_ = 42;
  win32::ProgramStarter previousStarter_;
  win32::ShellExecuteHandler previousShell_;
};

// ---- preferences ----

TEST_F(DialogsTest, PreferencesTemplateFollowsTheEditionSwitches) {
  // Without overwrite options the short template is used whatever the iTunes switch says, so the
  // last two rows expect the same one. A null ask means that the template has none of the three
  // overwrite radio buttons.
  struct Case {
    BOOL overwrite, iTunes;
    UINT templateId;
    int width, height;  // dialog units
    const char* subFolders;
    const char* ask;
  } const cases[] = {
      {TRUE, FALSE, IDD_PREFERENCES, 252, 276, "I&nclude sub-folders when inserting folders in the Tasks List",
       "&Ask for overwrite"},
      {TRUE, TRUE, IDD_PREFERENCES_ITUNES, 252, 310, "&Include sub-folders when inserting folders in the Tasks List",
       "As&k for overwrite"},
      {FALSE, FALSE, IDD_PREFERENCES_SHORT, 252, 217, "I&nclude sub-folders when inserting folders in the Tasks List",
       nullptr},
      {FALSE, TRUE, IDD_PREFERENCES_SHORT, 252, 217, "I&nclude sub-folders when inserting folders in the Tasks List",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    // Set before the dialog is constructed, because the template is already chosen when the
    // constructor returns, as the next check shows. The arguments come in the opposite order to
    // the table's columns.
    SetEditionSwitches(c.iTunes, c.overwrite);
    CQVCONVPreferencesDlg dlg(&owner_);
    EXPECT_EQ(c.templateId, dlg.GetTemplateId());
    // Set at the end of the driven function. Without it a dialog that closed before the checks ran
    // would pass, since expectations that are not reached do not fail.
    bool checkedAll = false;
    driver_.During([&] {
      HWND h = dlg.m_hWnd;
      EXPECT_EQ("Preferences", TextOf(h));
      // Sizes are given in dialog units and turned into pixels with the dialog's own font, so the
      // check holds for any font. With base units of 8 by 16, for example, 252 by 276 becomes
      // 252*8/4 = 504 by 276*16/8 = 552 pixels.
      CRect units(0, 0, c.width, c.height), client;
      ::MapDialogRect(h, &units);
      ::GetClientRect(h, &client);
      EXPECT_EQ(units.Size(), client.Size());
      EXPECT_EQ(c.subFolders, Text(h, IDC_PREFS_INCLUDE_SUBFOLDERS));
      EXPECT_EQ(c.ask != nullptr, Item(h, IDC_PREFS_ASK) != nullptr);
      EXPECT_EQ(c.ask != nullptr, Item(h, IDC_PREFS_OVERWRITE) != nullptr);
      EXPECT_EQ(c.ask != nullptr, Item(h, IDC_PREFS_RENAME) != nullptr);
      // The guard is needed: comparing a std::string with a null char pointer is undefined.
      if (c.ask) EXPECT_EQ(c.ask, Text(h, IDC_PREFS_ASK));
      EXPECT_EQ(c.templateId == IDD_PREFERENCES_ITUNES, Item(h, IDC_PREFS_ITUNES_INSERT) != nullptr);
      for (int id : {IDC_PREFS_AUTO_DVD, IDC_PREFS_ULTRA_RESIZE, IDC_PREFS_NO_SCREEN_SAVER, IDC_PREFS_PLAY_SOUND,
                     IDC_PREFS_SAVE_LOG, IDC_PREFS_LOG_PATH, IDC_PREFS_VIEW_LOG, IDC_PREFS_WARNINGS,
                     IDC_PREFS_RESET_WARNINGS, IDOK, IDCANCEL, ID_HELP})
        EXPECT_NE(nullptr, Item(h, id)) << id;
      // Every control lies inside the dialog.
      for (HWND child = ::GetWindow(h, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // GetWindowRect answers in screen coordinates. The call after it maps the rectangle's two
        // corner points into the dialog's client area, where they can be compared with client.
        CRect r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
        // PtInRect leaves out the right and bottom edges, which suits the top left corner. A
        // rectangle's right and bottom already lie one past its last pixel, so those are compared
        // with <= and a control that ends exactly at the border counts as inside.
        EXPECT_TRUE(client.PtInRect(r.TopLeft()) && r.right <= client.right && r.bottom <= client.bottom)
            << TextOf(child);
      }
      if (c.templateId == IDD_PREFERENCES) EXPECT_TRUE(Picture(h, "qv_preferences"));
      checkedAll = true;
      Click(h, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(checkedAll);
  }
}

TEST_F(DialogsTest, PreferencesShowTheSettingsAndOkWritesThem) {
  // Skip and Abort have no radio button in this dialog. Their rows click none and expect OK to
  // leave the mode as it was, where writing a default from three empty buttons would lose it.
  struct Case {
    const char* name;
    BOOL iTunes;
    INT32 modeBefore;
    int radio;  // clicked, 0 for none
    INT32 modeAfter;
  } const cases[] = {
      {"ask to replace", FALSE, CQVCONVJobOverwriteSettings::ModeAsk, IDC_PREFS_OVERWRITE,
       CQVCONVJobOverwriteSettings::ModeReplace},
      {"replace to rename", FALSE, CQVCONVJobOverwriteSettings::ModeReplace, IDC_PREFS_RENAME,
       CQVCONVJobOverwriteSettings::ModeRename},
      {"rename to ask", TRUE, CQVCONVJobOverwriteSettings::ModeRename, IDC_PREFS_ASK, CQVCONVJobOverwriteSettings::ModeAsk},
      {"skip stays skip", FALSE, CQVCONVJobOverwriteSettings::ModeSkip, 0, CQVCONVJobOverwriteSettings::ModeSkip},
      {"abort stays abort", TRUE, CQVCONVJobOverwriteSettings::ModeAbort, 0, CQVCONVJobOverwriteSettings::ModeAbort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The iTunes rows need the template that has the iTunes box, or the click on it below would
    // find no control.
    SetEditionSwitches(c.iTunes, TRUE);
    ReleaseAppSettings();
    SmartPtr<CQVConvSettings> settings = GetAppSettings();
    settings->m_bIncludeSubFolders = 1;
    settings->m_bAutoRespondToDVD = 0;
    settings->m_bPlaySound = 1;
    settings->m_bDisableScreenSaver = 0;
    settings->m_bAutoInsertIntoITunes = 0;
    settings->m_bShowWarnings = 1;
    // Has to follow the first GetAppSettings after the release: making a record sets the shared
    // mode to Ask and would undo a mode set earlier.
    GetJobOverwriteSettings()->SetMode(c.modeBefore);
    GetLogFile()->SetEnabled(1);
    GetLogFile()->SetPath(dir_.file("QVConvLog.log").c_str());
    CQVCONVStandardJob::SetUltraHighQualityResize(FALSE);
    const std::string newLog = dir_.file("logs/conversions.log");
    std::vector<bool> shown;
    driver_.During([&] {
      // The dialog is a temporary in the DoModal call below and has no name here, so the function
      // reaches it as the active window.
      HWND h = ::GetActiveWindow();
      for (int id : {IDC_PREFS_INCLUDE_SUBFOLDERS, IDC_PREFS_AUTO_DVD, IDC_PREFS_PLAY_SOUND, IDC_PREFS_NO_SCREEN_SAVER,
                     IDC_PREFS_ULTRA_RESIZE, IDC_PREFS_ASK, IDC_PREFS_OVERWRITE, IDC_PREFS_RENAME, IDC_PREFS_SAVE_LOG})
        shown.push_back(Checked(h, id));
      EXPECT_EQ("All warnings are active", Text(h, IDC_PREFS_WARNINGS));
      EXPECT_FALSE(Enabled(h, IDC_PREFS_RESET_WARNINGS));
      EXPECT_TRUE(Enabled(h, IDC_PREFS_LOG_PATH));
      EXPECT_EQ(dir_.file("QVConvLog.log"), Text(h, IDC_PREFS_LOG_PATH));
      // Each box is clicked once and so flips. With the values set above, sub-folders go 1 to 0,
      // DVD 0 to 1, sound 1 to 0, screen saver 0 to 1 and the resize switch 0 to 1.
      for (int id : {IDC_PREFS_INCLUDE_SUBFOLDERS, IDC_PREFS_AUTO_DVD, IDC_PREFS_PLAY_SOUND, IDC_PREFS_NO_SCREEN_SAVER,
                     IDC_PREFS_ULTRA_RESIZE})
        Click(h, id);
      if (c.iTunes) Click(h, IDC_PREFS_ITUNES_INSERT);
      if (c.radio) Click(h, c.radio);
      SetText(h, IDC_PREFS_LOG_PATH, newLog);
      Click(h, IDOK);
    });
    ASSERT_EQ(IDOK, CQVCONVPreferencesDlg(&owner_).DoModal());
    // In the order of the ids read above: five check boxes, three radio buttons, the log switch.
    // For Skip and Abort all three radio buttons are expected to be off.
    const std::vector<bool> expectedShown = {true,
                                             false,
                                             true,
                                             false,
                                             false,
                                             c.modeBefore == CQVCONVJobOverwriteSettings::ModeAsk,
                                             c.modeBefore == CQVCONVJobOverwriteSettings::ModeReplace,
                                             c.modeBefore == CQVCONVJobOverwriteSettings::ModeRename,
                                             true};
    EXPECT_EQ(expectedShown, shown);
    // Read as sub-folders 0, DVD 1, sound 0, screen saver 1, iTunes as clicked, warnings 1, log 1,
    // resize 1, then mode and path. The log path, the log switch and the resize switch are not in
    // the record, so Current asks their own objects.
    EXPECT_EQ((Edited{0, 1, 0, 1, c.iTunes ? 1 : 0, 1, 1, 1, c.modeAfter, newLog}), Current());
    // The DVD answer is on: the AutoPlay hook is set.
    EXPECT_TRUE(GetHookAutoRun()->IsInstalled());
    // The record as stored holds the new values (a new record first sets the mode to Ask).
    const std::vector<BYTE> stored = SettingsBytes();
    // The bytes have to be taken before this line. The new record shares the process-wide
    // overwrite settings and resets their mode, so storing afterwards would write Ask. The mode
    // checked below can thus only be the loaded one, except in the row that expects Ask anyway.
    SmartPtr<CQVConvSettings> reloaded = new CQVConvSettings;
    modeltest::Load(stored, [&](CArchive& ar) { reloaded->Serialize(ar); });
    EXPECT_EQ(0, reloaded->m_bIncludeSubFolders);
    EXPECT_EQ(1, reloaded->m_bAutoRespondToDVD);
    EXPECT_EQ(c.modeAfter, GetJobOverwriteSettings()->GetMode());
  }
  // Unticking the DVD answer removes the hook.
  driver_.During([&] {
    HWND h = ::GetActiveWindow();
    // The record of the last row is still in force, with the DVD answer turned on by that row. One
    // click therefore turns it off, and OK has to take the hook away again.
    EXPECT_TRUE(Checked(h, IDC_PREFS_AUTO_DVD));
    Click(h, IDC_PREFS_AUTO_DVD);
    Click(h, IDOK);
  });
  ASSERT_EQ(IDOK, CQVCONVPreferencesDlg(&owner_).DoModal());
  EXPECT_EQ(0, GetAppSettings()->m_bAutoRespondToDVD);
  EXPECT_FALSE(GetHookAutoRun()->IsInstalled());
}

TEST_F(DialogsTest, PreferencesCancelLeavesTheRecordButKeepsTheTwoInstantSwitches) {
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  // Makes the warnings text and the reset button start in their other state, so that the reset has
  // something to do.
  settings->m_bShowWarnings = 0;
  GetJobOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeAsk);
  const std::vector<BYTE> before = SettingsBytes();
  const Edited was = Current();
  std::string warningsText, typedAfterLogSwitch;
  // Each flag starts with the opposite of the value expected after the dialog. If the driven
  // function did not run, the checks would fail instead of passing by luck.
  bool resetEnabledBefore = false, resetEnabledAfter = true, pathEnabled = true, viewEnabled = true;
  driver_.During([&] {
    HWND h = ::GetActiveWindow();
    warningsText = Text(h, IDC_PREFS_WARNINGS);
    resetEnabledBefore = Enabled(h, IDC_PREFS_RESET_WARNINGS);
    pathEnabled = Enabled(h, IDC_PREFS_LOG_PATH);
    viewEnabled = Enabled(h, IDC_PREFS_VIEW_LOG);
    // None of these six clicks may survive Cancel. The mode is covered too, because it is part of
    // both Current and the stored bytes.
    for (int id : {IDC_PREFS_INCLUDE_SUBFOLDERS, IDC_PREFS_AUTO_DVD, IDC_PREFS_PLAY_SOUND, IDC_PREFS_NO_SCREEN_SAVER,
                   IDC_PREFS_ULTRA_RESIZE, IDC_PREFS_RENAME})
      Click(h, id);
    // A typed path is dropped when the log switch changes: the stored one comes back.
    SetText(h, IDC_PREFS_LOG_PATH, "/somewhere/else.log");
    // SetUp turned the log off, so this click turns it on. It takes effect at once, enables the
    // path box and the view button, and fills the box from the stored path again.
    Click(h, IDC_PREFS_SAVE_LOG);
    typedAfterLogSwitch = Text(h, IDC_PREFS_LOG_PATH);
    EXPECT_TRUE(Enabled(h, IDC_PREFS_LOG_PATH));
    EXPECT_TRUE(Enabled(h, IDC_PREFS_VIEW_LOG));
    Click(h, IDC_PREFS_RESET_WARNINGS);
    EXPECT_EQ("All warnings are active", Text(h, IDC_PREFS_WARNINGS));
    resetEnabledAfter = Enabled(h, IDC_PREFS_RESET_WARNINGS);
    // Typed after the log switch was clicked, so nothing but Cancel can discard it.
    SetText(h, IDC_PREFS_LOG_PATH, "/typed/but/cancelled.log");
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, CQVCONVPreferencesDlg(&owner_).DoModal());
  EXPECT_EQ("One or more warnings are inactive", warningsText);
  EXPECT_TRUE(resetEnabledBefore);
  EXPECT_FALSE(resetEnabledAfter);
  EXPECT_FALSE(pathEnabled);
  EXPECT_FALSE(viewEnabled);
  EXPECT_EQ(dir_.file("QVConvLog.log"), typedAfterLogSwitch);
  // Only the warnings reset and the log switch took effect.
  Edited expected = was;
  expected.warnings = 1;
  expected.logEnabled = 1;
  EXPECT_EQ(expected, Current());
  // Puts back the one stored value that the dialog changed. The bytes then have to match the first
  // ones exactly, although the log switch is still on, because that switch is not stored in the
  // record.
  GetAppSettings()->m_bShowWarnings = 0;
  EXPECT_EQ(before, SettingsBytes());
  // The untouched record has the DVD answer on by default, yet the hook stays as SetUp left it:
  // cancelling does not apply the answer.
  EXPECT_FALSE(GetHookAutoRun()->IsInstalled());
}

// The log path reaches the viewer as one argument, whatever it holds; the desktop's opener is
// the second choice; the dialog stays open after every answer.
TEST_F(DialogsTest, ViewLogHandsThePathOverAsOneArgument) {
  // A valid file name full of characters that a shell would act on. If a shell read it, the touch
  // inside $( ) would leave a file named pwned, which the end of the test looks for.
  const std::string odd = dir_.file("my logs; rm -rf x $(touch pwned) `id` 'q' \"d\" & |.log");
  fs::create_directories(fs::path(odd).parent_path());
  std::ofstream(odd) << "log\n";
  // The rows follow the fallbacks in order. The opener is tried when the viewer does not start,
  // and the message box comes when the opener answers 31, a failure. A missing file or an empty
  // path gives its message before anything is started.
  struct Case {
    const char* name;
    std::string path;
    bool starter;
    INT_PTR shell;
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"the viewer", odd, true, 42, {{"notepad.exe", odd}}, {}, {}},
      {"the desktop's opener", odd, false, 42, {{"notepad.exe", odd}}, {"open " + odd}, {}},
      {"nothing starts", odd, false, 31, {{"notepad.exe", odd}}, {"open " + odd},
       {"Failed to launch a program to view the log file."}},
      {"missing file", dir_.file("none.log"), true, 42, {}, {}, {"The log file doesn't exist."}},
      {"empty path", "", true, 42, {}, {}, {"The log file doesn't exist."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture object serves all the rows, so the recorders are emptied for each. Otherwise a
    // row would also see the calls of the rows before it.
    started_.clear();
    opened_.clear();
    boxes_.clear();
    starterAnswer_ = c.starter;
    shellAnswer_ = c.shell;
    // The view button is enabled only while the log is on, so a click with the log off would test
    // nothing.
    GetLogFile()->SetEnabled(1);
    GetLogFile()->SetPath(c.path.c_str());
    bool stayedOpen = false;
    driver_.During([&] {
      HWND h = ::GetActiveWindow();
      // The stored path is viewed, not the text typed since.
      SetText(h, IDC_PREFS_LOG_PATH, "/typed/elsewhere.log");
      Click(h, IDC_PREFS_VIEW_LOG);
      stayedOpen = ::IsWindowVisible(h) != FALSE;
      Click(h, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, CQVCONVPreferencesDlg(&owner_).DoModal());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(c.started, started_);
    EXPECT_EQ(c.opened, opened_);
    EXPECT_EQ(c.boxes, boxes_);
  }
  // Two places are checked, the test's folder and the working directory, because a relative touch
  // would write into the directory the process runs in.
  EXPECT_FALSE(fs::exists(dir_.file("pwned")));
  EXPECT_FALSE(fs::exists("pwned"));
}

// The platform's start of a program: each argument arrives as it was given, no shell reads it.
TEST_F(DialogsTest, StartProgramPassesArgumentsWithoutAShell) {
  // Null brings back the platform's own way of starting a program in place of the recorder from
  // SetUp. TearDown puts the earlier starter back.
  win32::SetProgramStarter(nullptr);
  const std::string odd = "a b; touch " + dir_.file("pwned") + " $(id) 'q'";
  const std::string out = dir_.file("argument.txt");
  // After the script the arguments are numbered from $0: "sh" is $0, the odd text $1 and the
  // output file $2. The script writes to a .tmp name and then moves it, so once the file appears
  // under its final name it is complete and the loop below cannot read half of it.
  ASSERT_TRUE(win32::StartProgram({"sh", "-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh", odd, out}));
  // StartProgram is not relied on to wait for the program, so the result is polled for. The
  // deadline keeps a program that writes nothing from hanging the suite.
  const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(odd, got);
  EXPECT_FALSE(fs::exists(dir_.file("pwned")));
  // A program that cannot be found has to be reported as a failed start, and an empty argument
  // list is refused rather than read for its first element.
  EXPECT_FALSE(win32::StartProgram({"no-such-program-anywhere-here"}));
  EXPECT_FALSE(win32::StartProgram({}));
}

// ---- DVD drive or folder ----

class DvdSelectTest : public DialogsTest {
 protected:
  // Hides the base function of the same name, so it has to call it. The discs are encoded once for
  // the whole suite because that is slow. The tests share them and must leave them unchanged.
  static void SetUpTestSuite() {
    DialogsTest::SetUpTestSuite();
    discs_ = new zrtest::TempDir;
    videoTs_ = dvdtest::MakeOneAudioDvdFolder(discs_->path(), "movie", "-c:a ac3 -b:a 128k");
    ASSERT_FALSE(videoTs_.empty()) << "ffmpeg or dvdauthor failed";
    ASSERT_TRUE(dvdtest::MakeDvdImage(videoTs_, discs_->file("movie.iso"))) << "genisoimage failed";
    // A full copy, so that two different roots both hold DVD-Video. The music and data folders
    // below are the counterexamples: an audio CD as a file system shows it, and plain files.
    fs::copy(discs_->file("movie"), discs_->file("second"), fs::copy_options::recursive);
    fs::create_directories(discs_->file("music"));
    std::ofstream(discs_->file("music/track01.cda")) << "x";
    fs::create_directories(discs_->file("data/sub"));
    std::ofstream(discs_->file("data/readme.txt")) << "x";
  }
  static void TearDownTestSuite() {
    delete discs_;
    discs_ = nullptr;
    DialogsTest::TearDownTestSuite();
  }
  // An empty root makes a drive without a disc: mounted is false and the root falls back to the
  // device. Optical("/dev/sr3", "") gives root "/dev/sr3/". Given roots get a final slash, which
  // is why the expected rows end in one.
  static win32::Volume Optical(const std::string& device, const std::string& root, const std::string& label = "") {
    win32::Volume v;
    v.device = device;
    v.driveType = DRIVE_CDROM;
    v.mounted = !root.empty();
    v.root = root.empty() ? device + "/" : root + "/";
    v.fsType = "udf";
    v.label = label;
    return v;
  }
  static std::string Disc(const char* name) { return discs_->file(name); }

  // The rows: root, title and check mark.
  static std::vector<std::string> Rows(HWND list) {
    // One string for each row, so that a whole list compares in one expectation, for example
    // ".../movie/|MOVIE|x" for a checked drive.
    std::vector<std::string> rows;
    CListCtrl* ctrl = static_cast<CListCtrl*>(CWnd::FromHandle(list));
    for (int i = 0; i < ctrl->GetItemCount(); ++i)
      rows.push_back(std::string(ctrl->GetItemText(i, 0)) + "|" + std::string(ctrl->GetItemText(i, 1)) + "|" +
                     (ctrl->GetCheck(i) ? "x" : "-"));
    return rows;
  }
  static void Check(HWND list, int row, bool on) {
    static_cast<CListCtrl*>(CWnd::FromHandle(list))->SetCheck(row, on ? TRUE : FALSE);
  }
  // LVS_ICON is 0, so it cannot be tested as a bit. The type bits have to be masked out and
  // compared.
  static bool IsIconView(HWND list) { return (::GetWindowLong(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_ICON; }

  zrtest::FakeDrives drives_;
  // A pointer, so that the folder is deleted in TearDownTestSuite instead of whenever the process
  // destroys its statics.
  static inline zrtest::TempDir* discs_ = nullptr;
  static inline std::string videoTs_;
};

TEST_F(DvdSelectTest, OnlyDvdVideoDrivesAreListedAndOneIsChosen) {
  // Four drives: DVD-Video with a label, an audio disc, DVD-Video without a label, and an empty
  // drive. Just the first and third may be listed, and the one without a label shows as
  // "Untitled".
  drives_.volumes = {Optical("/dev/sr0", Disc("movie"), "MOVIE"), Optical("/dev/sr1", Disc("music"), "TUNES"),
                     Optical("/dev/sr2", Disc("second")), Optical("/dev/sr3", "")};
  zrtest::DriveScope scope(&drives_);
  SmartPtr<CQVCONVEnumDrivesMedia> model = new CQVCONVEnumDrivesMediaDVD;
  CQVCONVEnumDrivesMediaDlg dlg("Select DVD", IDD_DVD_SELECT, 0, &owner_);
  // The model is where the list comes from and also where the answer goes: after OK it holds the
  // chosen entry alone, as the checks below the modal call show.
  dlg.SetModel(model);
  std::vector<std::string> first, afterFirst, afterFolder;
  std::string caption;
  bool okEnabled = false, folderBoxEnabled = true;
  driver_.During([&] {
    HWND h = dlg.m_hWnd;
    HWND list = Item(h, IDC_DVDSEL_LIST);
    caption = TextOf(h);
    first = Rows(list);
    okEnabled = Enabled(h, IDOK) && Enabled(h, IDC_DVDSEL_CHAPTERS);
    folderBoxEnabled = Enabled(h, IDC_DVDSEL_FOLDER);
    EXPECT_FALSE(IsIconView(list));
    EXPECT_TRUE(Picture(h, "qv_dvd_select"));
    // Checking the first row unchecks the second.
    Check(list, 0, true);
    afterFirst = Rows(list);
    // Unchecking the only checked row leaves it checked: one choice always stays.
    Check(list, 0, false);
    EXPECT_EQ(afterFirst, Rows(list));
    // The folder choice takes over from the drives; clicking it again keeps it.
    SetText(h, IDC_DVDSEL_FOLDER, Disc("second"));
    Click(h, IDC_DVDSEL_FROM_FOLDER);
    Click(h, IDC_DVDSEL_FROM_FOLDER);
    // Choosing the folder clears every check mark, since drive and folder are alternatives within
    // one choice.
    afterFolder = Rows(list);
    EXPECT_TRUE(Checked(h, IDC_DVDSEL_FROM_FOLDER));
    EXPECT_TRUE(Enabled(h, IDC_DVDSEL_FOLDER));
    // Back to a drive.
    Check(list, 0, true);
    EXPECT_FALSE(Checked(h, IDC_DVDSEL_FROM_FOLDER));
    EXPECT_FALSE(Enabled(h, IDC_DVDSEL_FOLDER));
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ("Select DVD", caption);
  const std::string movie = Disc("movie") + "/", second = Disc("second") + "/";
  // When the dialog opens, the last listed drive is the checked one, so OK works at once. The
  // folder box stays disabled until the folder is chosen.
  EXPECT_EQ((std::vector<std::string>{movie + "|MOVIE|-", second + "|Untitled|x"}), first);
  EXPECT_EQ((std::vector<std::string>{movie + "|MOVIE|x", second + "|Untitled|-"}), afterFirst);
  EXPECT_EQ((std::vector<std::string>{movie + "|MOVIE|-", second + "|Untitled|-"}), afterFolder);
  EXPECT_TRUE(okEnabled);
  EXPECT_FALSE(folderBoxEnabled);
  ASSERT_EQ(1, model->GetCount());
  EXPECT_EQ(movie, std::string(model->GetAt(0)->m_strRoot));
  EXPECT_EQ(2, model->GetAt(0)->m_nDiscKind);
  EXPECT_EQ(Disc("movie/VIDEO_TS/VIDEO_TS.IFO"), std::string(model->GetAt(0)->m_files[0]));
  dlg.SetModel(nullptr);
}

TEST_F(DvdSelectTest, AFolderOrDiscImageIsTakenWhenItHoldsDvdVideo) {
  zrtest::DriveScope scope(&drives_);  // no drives at all
  // The typed text is the input and button the one that confirms it. The chapters button ends the
  // dialog with its own result, IDR_DVDSEL_CHAPTERS. A refused row expects IDCANCEL because the
  // driven function cancels the dialog that stayed open.
  struct Case {
    const char* name;
    std::string typed;
    int button;
    int result;
    std::string ifo;  // empty: refused
  } const cases[] = {
      {"the disc folder", Disc("movie"), IDOK, IDOK, videoTs_ + "/VIDEO_TS.IFO"},
      {"the disc folder with a final slash", Disc("movie") + "/", IDOK, IDOK, videoTs_ + "/VIDEO_TS.IFO"},
      {"its VIDEO_TS folder", videoTs_, IDOK, IDOK, videoTs_ + "/VIDEO_TS.IFO"},
      {"VIDEO_TS with a final slash", videoTs_ + "/", IDC_DVDSEL_CHAPTERS, IDR_DVDSEL_CHAPTERS,
       videoTs_ + "/VIDEO_TS.IFO"},
      {"a folder without DVD-Video", Disc("data"), IDOK, IDCANCEL, ""},
      {"an audio CD copy", Disc("music"), IDC_DVDSEL_CHAPTERS, IDCANCEL, ""},
      {"a missing folder", Disc("nowhere"), IDOK, IDCANCEL, ""},
      {"a disc image", Disc("movie.iso"), IDC_DVDSEL_CHAPTERS, IDR_DVDSEL_CHAPTERS, Disc("movie.iso")},
      {"a missing disc image", Disc("nowhere.iso"), IDOK, IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    SmartPtr<CQVCONVEnumDrivesMedia> model = new CQVCONVEnumDrivesMediaDVD;
    CQVCONVEnumDrivesMediaDlg dlg("Select DVD", IDD_DVD_SELECT, 0, &owner_);
    dlg.SetModel(model);
    std::string emptyText;
    bool iconView = false, okBefore = true, okTyped = false;
    driver_.During([&] {
      HWND h = dlg.m_hWnd;
      HWND list = Item(h, IDC_DVDSEL_LIST);
      // FromHandlePermanent returns the control object the dialog itself attached.
      // GetEmptyListText belongs to that class, so a temporary plain window wrapper would not do
      // for the cast.
      emptyText = std::string(static_cast<CZRListCtrl*>(CWnd::FromHandlePermanent(list))->GetEmptyListText());
      iconView = IsIconView(list);
      okBefore = Enabled(h, IDOK) || Enabled(h, IDC_DVDSEL_CHAPTERS);
      SetText(h, IDC_DVDSEL_FOLDER, c.typed);
      Click(h, IDC_DVDSEL_FROM_FOLDER);
      // Any text in the box is enough to enable both buttons, even the missing folder. What the
      // folder holds is examined when a button is pressed.
      okTyped = Enabled(h, IDOK) && Enabled(h, IDC_DVDSEL_CHAPTERS);
      Click(h, c.button);
      // After a refusal the dialog is still open and has to be cancelled here, or DoModal would
      // not return. The handle is tested first because an accepted choice may already have
      // destroyed the window.
      if (dlg.m_hWnd != nullptr && ::IsWindowVisible(h)) Click(h, IDCANCEL);
    });
    EXPECT_EQ(c.result, dlg.DoModal());
    EXPECT_EQ("(No media found, please insert disc into DVD/CD-ROM drive)", emptyText);
    EXPECT_TRUE(iconView);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okTyped);
    if (c.ifo.empty()) {
      EXPECT_EQ((std::vector<std::string>{
                    "Currently selected folder has no DVD video contents, please select a valid DVD folder."}),
                boxes_);
    } else {
      EXPECT_TRUE(boxes_.empty());
      ASSERT_EQ(1, model->GetCount());
      SmartPtr<CZRFileUtility::CDriveInfo> entry = model->GetAt(0);
      // A folder or image belongs to no drive, so root and volume name are empty and the single
      // file entry carries the choice. For a folder that file is the IFO, for an image the image
      // itself.
      EXPECT_EQ("", std::string(entry->m_strRoot));
      EXPECT_EQ("", std::string(entry->m_strVolumeName));
      EXPECT_EQ(2, entry->m_nDiscKind);
      ASSERT_EQ(1, entry->m_files.GetSize());
      EXPECT_EQ(c.ifo, std::string(entry->m_files[0]));
      // Two steps up from ".../movie/VIDEO_TS/VIDEO_TS.IFO" is ".../movie", the folder that has to
      // contain VIDEO_TS. An image is a single file and has no such folder, so it is left out.
      if (fs::path(c.ifo).extension() != ".iso")
        EXPECT_TRUE(ContainsVideoTs(fs::path(c.ifo).parent_path().parent_path().c_str()));
    }
    dlg.SetModel(nullptr);
  }
}

// Choosing the folder with an empty folder box opens the folder browser at once.
TEST_F(DvdSelectTest, AnEmptyFolderBoxOpensTheFolderBrowser) {
  zrtest::DriveScope scope(&drives_);
  SmartPtr<CQVCONVEnumDrivesMedia> model = new CQVCONVEnumDrivesMediaDVD;
  CQVCONVEnumDrivesMediaDlg dlg("Select DVD", IDD_DVD_SELECT, 0, &owner_);
  dlg.SetModel(model);
  std::vector<std::string> titles;
  std::string afterBrowser;
  bool okAfterBrowser = true;
  driver_.During([&] {
    HWND h = dlg.m_hWnd;
    // Nested on purpose: the click below opens the browser, which blocks in a loop of its own. The
    // function that closes the browser has to be registered before that click.
    driver_.During([&] {
      QFileDialog* browser = fwtest::ShownFileDialog();
      ASSERT_NE(nullptr, browser);
      titles.push_back(browser->windowTitle().toStdString());
      browser->reject();
    });
    Click(h, IDC_DVDSEL_FROM_FOLDER);
    afterBrowser = Text(h, IDC_DVDSEL_FOLDER);
    okAfterBrowser = Enabled(h, IDOK);
    // With a folder in the box, clicking again opens nothing.
    SetText(h, IDC_DVDSEL_FOLDER, Disc("movie"));
    Click(h, IDC_DVDSEL_FROM_FOLDER);
    EXPECT_TRUE(Enabled(h, IDOK));
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"Select DVD Folder"}), titles);
  // A rejected browser leaves the box empty, and with no folder to use OK stays disabled.
  EXPECT_EQ("", afterBrowser);
  EXPECT_FALSE(okAfterBrowser);
  ASSERT_EQ(1, model->GetCount());
  EXPECT_EQ(videoTs_ + "/VIDEO_TS.IFO", std::string(model->GetAt(0)->m_files[0]));
  dlg.SetModel(nullptr);
}

// The folder browser shows files too: a disc image is chosen there as a folder is, and a browser
// opened on an image starts with it selected in its folder.
TEST_F(DvdSelectTest, TheFolderBrowserChoosesADiscImage) {
  zrtest::DriveScope scope(&drives_);
  SmartPtr<CQVCONVEnumDrivesMedia> model = new CQVCONVEnumDrivesMediaDVD;
  CQVCONVEnumDrivesMediaDlg dlg("Select DVD", IDD_DVD_SELECT, 0, &owner_);
  dlg.SetModel(model);
  std::string chosen;
  QStringList selectedAgain;
  driver_.During([&] {
    HWND h = dlg.m_hWnd;
    driver_.During([&] {
      QFileDialog* browser = fwtest::ShownFileDialog();
      ASSERT_NE(nullptr, browser);
      // The object name Qt gives the name box of its own file dialog. Typing there works for a
      // file and for a folder alike.
      auto* name = browser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(nullptr, name);
      name->setText(QString::fromStdString(Disc("movie.iso")));
      // QFileDialog's accept is protected, so it is called by name through the meta-object system.
      // A direct connection runs it before the function returns.
      QMetaObject::invokeMethod(browser, "accept", Qt::DirectConnection);
    });
    Click(h, IDC_DVDSEL_FROM_FOLDER);
    chosen = Text(h, IDC_DVDSEL_FOLDER);
    // Browsing again starts at the image.
    driver_.During([&] {
      QFileDialog* browser = fwtest::ShownFileDialog();
      ASSERT_NE(nullptr, browser);
      selectedAgain = browser->selectedFiles();
      browser->reject();
    });
    // Called directly, because clicking the folder choice again opens nothing once the box holds a
    // path, as the previous test shows.
    static_cast<CZRMFCBrowseEditCtrl*>(CWnd::FromHandlePermanent(Item(h, IDC_DVDSEL_FOLDER)))->OnBrowse();
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(Disc("movie.iso"), chosen);
  EXPECT_EQ(QStringList{QString::fromStdString(Disc("movie.iso"))}, selectedAgain);
  ASSERT_EQ(1, model->GetCount());
  EXPECT_EQ(Disc("movie.iso"), std::string(model->GetAt(0)->m_files[0]));
  dlg.SetModel(nullptr);
}

// Discs put in and taken out while the dialog is open show up on the next 3-second refresh.
TEST_F(DvdSelectTest, TheListFollowsTheDrivesEveryThreeSeconds) {
  zrtest::ManualClockScope clock;
  drives_.volumes = {Optical("/dev/sr0", ""), Optical("/dev/sr1", "")};
  zrtest::DriveScope scope(&drives_);
  SmartPtr<CQVCONVEnumDrivesMedia> model = new CQVCONVEnumDrivesMediaDVD;
  CQVCONVEnumDrivesMediaDlg dlg("Select DVD", IDD_DVD_SELECT_DRIVES, 0, &owner_);
  dlg.SetModel(model);
  std::vector<std::vector<std::string>> seen;
  std::vector<bool> ok;
  // Moves the clock by exactly one refresh period, then handles the timer messages of this dialog
  // alone. Rows and OK state are recorded after each step. The handle is tested on every turn in
  // case a handler closes the dialog.
  auto tick = [&] {
    clock.Advance(3000);
    MSG m;
    while (dlg.m_hWnd != nullptr && ::PeekMessage(&m, dlg.m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE)) ::DispatchMessage(&m);
    seen.push_back(Rows(Item(dlg.m_hWnd, IDC_DVDSEL_LIST)));
    ok.push_back(Enabled(dlg.m_hWnd, IDOK));
  };
  driver_.During([&] {
    HWND h = dlg.m_hWnd;
    // The variant without folder and chapter choice.
    EXPECT_EQ(nullptr, Item(h, IDC_DVDSEL_FROM_FOLDER));
    EXPECT_EQ(nullptr, Item(h, IDC_DVDSEL_FOLDER));
    EXPECT_EQ(nullptr, Item(h, IDC_DVDSEL_CHAPTERS));
    seen.push_back(Rows(Item(h, IDC_DVDSEL_LIST)));
    ok.push_back(Enabled(h, IDOK));
    drives_.volumes = {Optical("/dev/sr0", Disc("movie"), "MOVIE"), Optical("/dev/sr1", "")};
    tick();
    drives_.volumes = {Optical("/dev/sr0", Disc("movie"), "MOVIE"), Optical("/dev/sr1", Disc("second"), "TWO")};
    tick();
    drives_.volumes = {Optical("/dev/sr0", ""), Optical("/dev/sr1", Disc("second"), "TWO")};
    tick();
    drives_.volumes = {Optical("/dev/sr0", ""), Optical("/dev/sr1", Disc("music"))};
    tick();
    EXPECT_TRUE(IsIconView(Item(h, IDC_DVDSEL_LIST)));
    Click(h, IDOK);  // nothing chosen: stays open
    EXPECT_TRUE(::IsWindowVisible(h));
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  const std::string movie = Disc("movie") + "/", second = Disc("second") + "/";
  // One entry for each step. A disc that arrives is checked and takes the mark from the earlier
  // one. When a disc leaves, the remaining row is unchecked and OK is disabled until the user
  // picks again. The audio disc at the end is not listed at all.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{},
                                                   {movie + "|MOVIE|x"},
                                                   {movie + "|MOVIE|-", second + "|TWO|x"},
                                                   {second + "|TWO|-"},
                                                   {}}),
            seen);
  EXPECT_EQ((std::vector<bool>{false, true, true, false, false}), ok);
  dlg.SetModel(nullptr);
  // Ten seconds cover three refresh periods, so a timer that outlived its window would come due
  // here.
  clock.Advance(10000);
  Pump();  // no refresh of a closed dialog
}

// ---- schedule ----

// 100-ns units of a UTC time (the clock's offset is 0).
int64_t At(int year, int month, int day, int hour, int minute, int second) {
  // GetTime counts seconds since 1970. One second is 10,000,000 units of 100 ns, and the constant
  // moves the origin from 1970 to that of the system clock.
  return CTime(year, month, day, hour, minute, second).GetTime() * 10000000LL + win32::kUnixEpochAs100ns;
}

SYSTEMTIME PickerTime(HWND picker) {
  SYSTEMTIME st{};
  ::SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  return st;
}

// Seconds stay 0 from the initializer. Each picker holds a full date and time, but the dialog
// takes the day from one and the hour and minute from the other, so callers fill the part that
// does not matter with anything valid.
void SetPicker(HWND picker, int year, int month, int day, int hour, int minute) {
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wHour = WORD(hour);
  st.wMinute = WORD(minute);
  ::SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

const char kInvalidSchedule[] =
    "Schedule date/time is invalid, scheduled conversions can only occur after current time.";

TEST_F(DialogsTest, ScheduleAcceptsNoStartBeforeTheCurrentMinute) {
  // The dialog proposes the next full minute: 10:15:40 gives 10:16, and 10:16:00 gives 10:17.
  // Starts are compared by the minute, so at 10:15:59 a start at 10:15 is accepted, while at
  // 10:16:00 it is refused.
  struct Case {
    const char* name;
    int64_t now;
    int shownHour, shownMinute;  // the time picker when it opens
    std::function<void(HWND date, HWND time)> set;
    bool refused;
    CTime start;
  } const cases[] = {
      {"accepted at once", At(2026, 3, 10, 10, 15, 40), 10, 16, nullptr, false, CTime(2026, 3, 10, 10, 16, 0)},
      {"the current minute", At(2026, 3, 10, 10, 15, 59), 10, 16,
       [](HWND, HWND t) { SetPicker(t, 2026, 3, 10, 10, 15); }, false, CTime(2026, 3, 10, 10, 15, 0)},
      {"the minute before", At(2026, 3, 10, 10, 16, 0), 10, 17,
       [](HWND, HWND t) { SetPicker(t, 2026, 3, 10, 10, 15); }, true, CTime(0)},
      {"yesterday later in the day", At(2026, 3, 10, 10, 16, 0), 10, 17,
       [](HWND d, HWND t) {
         // 22:00 is later in the day than 10:16 but belongs to the day before. The refusal shows
         // that date and time are judged together and not the time alone.
         SetPicker(d, 2026, 3, 9, 0, 0);
         SetPicker(t, 2026, 3, 9, 22, 0);
       },
       true, CTime(0)},
      {"midnight needs tomorrow", At(2026, 3, 10, 23, 59, 30), 0, 0, nullptr, true, CTime(0)},
      {"tomorrow", At(2026, 3, 10, 23, 59, 30), 0, 0,
       [](HWND d, HWND) { SetPicker(d, 2026, 3, 11, 0, 0); }, false, CTime(2026, 3, 11, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed before the dialog is made, because the proposed start is derived from the current
    // time.
    zrtest::ManualClockScope clock(c.now);
    boxes_.clear();
    CQVCONVScheduleDlg dlg(1, 0, &owner_);
    SYSTEMTIME shown{}, date{};
    bool stayed = false;
    std::string caption;
    driver_.During([&] {
      HWND h = dlg.m_hWnd;
      caption = TextOf(h);
      shown = PickerTime(Item(h, IDC_SCHEDULE_TIME));
      date = PickerTime(Item(h, IDC_SCHEDULE_DATE));
      if (c.set) c.set(Item(h, IDC_SCHEDULE_DATE), Item(h, IDC_SCHEDULE_TIME));
      Click(h, IDOK);
      // A refused start keeps the dialog open and an accepted one closes it, so this tells the two
      // apart. The refused dialog then has to be cancelled for DoModal to return.
      stayed = dlg.m_hWnd != nullptr && ::IsWindowVisible(h);
      if (stayed) Click(h, IDCANCEL);
    });
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ("Conversion Scheduling", caption);
    EXPECT_EQ(c.shownHour, shown.wHour);
    EXPECT_EQ(c.shownMinute, shown.wMinute);
    // The clock's value in whole seconds since 1970, turned back into a date. The date picker has
    // to show today even at 23:59:30, when the time picker already shows the next day's 00:00.
    EXPECT_EQ(CTime(c.now / 10000000LL - win32::kUnixEpochAs100ns / 10000000LL).GetDay(), date.wDay);
    EXPECT_EQ(c.refused, stayed);
    EXPECT_EQ(c.refused ? IDCANCEL : IDOK, result);
    EXPECT_EQ(c.refused ? std::vector<std::string>{kInvalidSchedule} : std::vector<std::string>{}, boxes_);
    if (!c.refused) EXPECT_EQ(c.start, dlg.GetStartTime());
  }
}

TEST_F(DialogsTest, ScheduleOverwriteAndTurnOffChoices) {
  // A fixed time, so that the pickers show the same values in every run and the picture comparison
  // is stable.
  zrtest::ManualClockScope clock(At(2026, 3, 10, 10, 15, 40));
  struct Case {
    const char* name;
    BOOL overwriteOptions;
    // Values are handed in and read back after OK. Without overwrite options the two radio buttons
    // do not exist: both read as unchecked, and the value handed in, 0 or 1, has to come back
    // unchanged.
    INT32 overwriteIn, turnOffIn;
    std::vector<int> clicks;
    bool overwriteShown, renameShown, turnOffShown;
    INT32 overwriteOut, turnOffOut;
  } const cases[] = {
      {"replace kept", TRUE, 1, 0, {}, true, false, false, 1, 0},
      {"rename chosen, turn off", TRUE, 1, 0, {IDC_SCHEDULE_RENAME, IDC_SCHEDULE_TURN_OFF}, true, false, false, 0, 1},
      {"replace chosen", TRUE, 0, 1, {IDC_SCHEDULE_OVERWRITE}, false, true, true, 1, 1},
      {"no overwrite choice", FALSE, 0, 1, {IDC_SCHEDULE_TURN_OFF}, false, false, true, 0, 0},
      {"no overwrite choice keeps replace", FALSE, 1, 0, {}, false, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEditionSwitches(FALSE, c.overwriteOptions);
    CQVCONVScheduleDlg dlg(c.overwriteIn, c.turnOffIn, &owner_);
    bool overwriteShown = false, renameShown = false, turnOffShown = false, hasGroup = false;
    CRect client;
    driver_.During([&] {
      HWND h = dlg.m_hWnd;
      hasGroup = Item(h, IDC_SCHEDULE_OVERWRITE) != nullptr && Item(h, IDC_SCHEDULE_RENAME) != nullptr;
      overwriteShown = Checked(h, IDC_SCHEDULE_OVERWRITE);
      renameShown = Checked(h, IDC_SCHEDULE_RENAME);
      turnOffShown = Checked(h, IDC_SCHEDULE_TURN_OFF);
      ::GetClientRect(h, &client);
      // The template without the overwrite group is shorter, 114 instead of 188 dialog units. Both
      // are 200 wide.
      CRect units(0, 0, 200, c.overwriteOptions ? 188 : 114);
      ::MapDialogRect(h, &units);
      EXPECT_EQ(units.Size(), client.Size());
      // Only a row without clicks is compared, since a picture of the dialog as opened does not
      // depend on what the other rows press.
      if (c.overwriteOptions && c.clicks.empty()) EXPECT_TRUE(Picture(h, "qv_schedule"));
      for (int id : c.clicks) Click(h, id);
      Click(h, IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(c.overwriteOptions != FALSE, hasGroup);
    EXPECT_EQ(c.overwriteShown, overwriteShown);
    EXPECT_EQ(c.renameShown, renameShown);
    EXPECT_EQ(c.turnOffShown, turnOffShown);
    EXPECT_EQ(c.overwriteOut, dlg.GetOverwrite());
    EXPECT_EQ(c.turnOffOut, dlg.GetTurnOff());
  }
}

// ---- the wait for the start ----

class ScriptedJob : public CQVCONVJob {
 public:
  BOOL CheckReady() override { return TRUE; }
  // Moves just the status; no work follows and nothing completes it. The tests make the other
  // status changes themselves and so control when the dialog hears of them.
  void Start() override { SetWorking(WorkingRunning); }
  void Pause() override {}
  void Stop() override {}
  void Fail(LPCSTR) override {}
  CString GetErrorText() override { return ""; }
  BOOL HasConverter() override { return FALSE; }
  SmartPtr<CQVCONVSourceInfo> GetSourceInfo() override { return nullptr; }
  SmartPtr<CQVCONVTargetFormat> GetTargetFormat() override { return nullptr; }
  bool QueryJobType(REFGUID, void**) override { return false; }
  GUID GetJobTypeId() override { return GUID_NULL; }
  void OnJobEvent(ISubject*, IMessage*) override {}
};

// The host the scheduler calls when the start time comes. It counts the call and queues the jobs,
// and the queued job is what the waiting dialog reacts to; the scheduler does not close the dialog
// directly.
class TestController : public CRefCountImpl<IQVCONVConversionHost> {
 public:
  CQVCONVJobsCollection* GetJobsCollection() override { return jobs; }
  void StartConversion() override {
    ++starts;
    jobs->QueueAll();
  }
  // A plain pointer that keeps nothing alive: the fixture holds the collection and has to release
  // it after this object.
  CQVCONVJobsCollection* jobs = nullptr;
  int starts = 0;
};

class WaitingTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    jobs_ = new CQVCONVJobsCollection;
    job_ = new ScriptedJob;
    jobs_->AddJob(job_);
    ctrl_ = new TestController;
    ctrl_->jobs = jobs_;
    scheduler_ = new CQVCONVJobsScheduler;
    scheduler_->SetHost(ctrl_);
  }
  void TearDown() override {
    // Taken apart from the top down. The scheduler is stopped and loses its host first, so no late
    // tick can call a host or reach a job list that is already gone.
    scheduler_->SetEnabled(0);
    scheduler_->SetHost(nullptr);
    scheduler_.Reset();
    ctrl_.Reset();
    job_.Reset();
    jobs_.Reset();
    DialogsTest::TearDown();
  }
  // Five seconds at a time (the scheduler's tick), handling what became due.
  void Advance(int seconds) {
    // Small steps let each scheduler tick be handled at its own time, where one large jump would
    // bring them due together. The time is rounded up to full steps: Advance(80) makes 16 of them,
    // and Advance(12) would move 15 seconds.
    for (int s = 0; s < seconds; s += 5) {
      clock_.Advance(5000);
      Pump();
    }
  }
  // A member, so the manual clock is in place before SetUp makes the scheduler and stays until
  // after TearDown has released it.
  zrtest::ManualClockScope clock_{At(2026, 3, 10, 10, 15, 40)};
  SmartPtr<CQVCONVJobsCollection> jobs_;
  SmartPtr<ScriptedJob> job_;
  SmartPtr<TestController> ctrl_;
  SmartPtr<CQVCONVJobsScheduler> scheduler_;
};

TEST_F(WaitingTest, EndsWhenTheSchedulerStartsTheQueue) {
  scheduler_->SetStartTime(CTime(2026, 3, 10, 10, 18, 0));
  scheduler_->SetEnabled(1);
  CQVCONVJobsStartWaitingDlg dlg(scheduler_, &owner_);
  dlg.SetModel(jobs_);
  EXPECT_FALSE(dlg.IsEndRequested());
  std::vector<std::string> texts;
  std::string caption;
  driver_.During([&] {
    HWND h = dlg.m_hWnd;
    caption = TextOf(h);
    texts.push_back(Text(h, IDC_WAITING_TEXT));
    EXPECT_TRUE(Picture(h, "qv_waiting_start"));
    // From 10:15:40, 80 seconds lead to 10:17:00, exactly one minute before the start. The text
    // has already changed to the one for the last minute.
    Advance(80);  // 10:17:00: within the last minute
    texts.push_back(Text(h, IDC_WAITING_TEXT));
    // Reaches 10:18:00. The scheduler calls the host, the host queues the job, and the
    // collection's change ends the dialog. This function therefore clicks nothing to close it.
    Advance(60);  // the start
    texts.push_back(dlg.m_hWnd != nullptr && ::IsWindowVisible(h) ? "still open" : "closed");
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ("Waiting for conversion to start...", caption);
  // The expected date is formatted with the same pattern here, so the check does not depend on the
  // locale's date layout.
  EXPECT_EQ((std::vector<std::string>{
                "Conversion starts at " + std::string(CTime(2026, 3, 10, 10, 18, 0).Format("%#c")),
                "Conversion starts in less than a minute...", "closed"}),
            texts);
  // Exactly one start: the ticks after the start time must not queue the jobs again.
  EXPECT_EQ(1, ctrl_->starts);
  dlg.SetModel(nullptr);
}

TEST_F(WaitingTest, CancelEndsTheWaitAndAQueueAlreadyStartedEndsItAtOnce) {
  scheduler_->SetStartTime(CTime(2026, 3, 10, 11, 0, 0));
  scheduler_->SetEnabled(1);
  {
    CQVCONVJobsStartWaitingDlg dlg(scheduler_, &owner_);
    dlg.SetModel(jobs_);
    driver_.During([&] {
      // Ten seconds leave the start more than 44 minutes away, so the wait is still on. Escape is
      // then posted and not sent, because the dialog's loop turns keys into commands as it takes
      // them from the queue.
      Advance(10);
      ::PostMessage(Item(dlg.m_hWnd, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, ctrl_->starts);
  }
  // A job change while the list stays idle does nothing; a queued job ends the wait, also
  // before the window exists.
  {
    CQVCONVJobsStartWaitingDlg dlg(scheduler_, &owner_);
    dlg.SetModel(jobs_);
    job_->SetCompleted(CZRJobStatus::ResultStopped, 0);
    EXPECT_FALSE(dlg.IsEndRequested());
    // The view hears of this although no window exists yet, so it remembers the request. DoModal
    // then opens and ends with IDOK without a driven function to help it.
    job_->SetQueued(CZRJobStatus::QueuedReady);
    EXPECT_TRUE(dlg.IsEndRequested());
    EXPECT_EQ(IDOK, dlg.DoModal());
    dlg.SetModel(nullptr);
  }
  {
    CQVCONVJobsStartWaitingDlg dlg(scheduler_, &owner_);
    // The job is still queued from the block above. Attaching the model has to notice this by
    // itself, since no further change will be announced.
    dlg.SetModel(jobs_);  // the list is converting already
    EXPECT_TRUE(dlg.IsEndRequested());
    EXPECT_EQ(IDOK, dlg.DoModal());
  }
  // Detached from the jobs when the dialog goes: later changes reach nobody.
  job_->SetIdle();
  // Returns from idle to queued so that a real change is announced. The dialog of the last block
  // was not detached by hand, so its destructor must have done it, or this would call a destroyed
  // object.
  job_->SetQueued(CZRJobStatus::QueuedReady);
}

// ---- as the commands run them ----

TEST_F(WaitingTest, TheRunnersHandBackWhatWasChosen) {
  // Preferences.
  driver_.During([&] { Click(::GetActiveWindow(), IDCANCEL); });
  EXPECT_EQ(IDCANCEL, RunPreferencesDialog(&owner_));

  // Schedule: the values change only with OK.
  BOOL overwrite = TRUE, turnOff = FALSE;
  // Far from anything the dialog would propose, so a start overwritten in spite of Cancel would be
  // noticed.
  CTime start(2030, 1, 1, 0, 0, 0);
  driver_.During([&] {
    HWND h = ::GetActiveWindow();
    Click(h, IDC_SCHEDULE_RENAME);
    Click(h, IDC_SCHEDULE_TURN_OFF);
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, RunScheduleDialog(&owner_, overwrite, turnOff, start));
  EXPECT_EQ(TRUE, overwrite);
  EXPECT_EQ(FALSE, turnOff);
  EXPECT_EQ(CTime(2030, 1, 1, 0, 0, 0), start);
  // The second run begins with the unchanged values, so one click turns "turn off" on again. Had
  // the cancelled run written its choice, the same click would turn it off.
  driver_.During([&] {
    HWND h = ::GetActiveWindow();
    Click(h, IDC_SCHEDULE_RENAME);
    Click(h, IDC_SCHEDULE_TURN_OFF);
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, RunScheduleDialog(&owner_, overwrite, turnOff, start));
  EXPECT_EQ(FALSE, overwrite);
  EXPECT_EQ(TRUE, turnOff);
  // The proposed start for the fixture's clock, 10:15:40 rounded on to the next minute.
  EXPECT_EQ(CTime(2026, 3, 10, 10, 16, 0), start);

  // The wait, over a list that is converting already.
  job_->SetQueued(CZRJobStatus::QueuedReady);
  // No function is registered: with the job already queued, the dialog ends on its own.
  EXPECT_EQ(IDOK, RunStartWaitingDialog(&owner_, scheduler_, jobs_));

  // The drive choice: the checked drive, for the chapters.
  zrtest::TempDir discs;
  for (const char* name : {"one", "two"}) {
    fs::create_directories(discs.file(name) + "/VIDEO_TS");
    // An IFO file of one byte in a VIDEO_TS folder is enough for a drive to be listed, so this
    // test needs no encoded disc.
    std::ofstream(discs.file(name) + "/VIDEO_TS/VIDEO_TS.IFO") << "x";
  }
  zrtest::FakeDrives drives;
  for (const char* name : {"one", "two"}) {
    win32::Volume v;
    v.device = std::string("/dev/sr-") + name;
    v.driveType = DRIVE_CDROM;
    v.root = discs.file(name) + "/";
    v.fsType = "udf";
    drives.volumes.push_back(v);
  }
  zrtest::DriveScope scope(&drives);
  CQVConvDriveEntries chosen;
  // An entry left over from an earlier choice. The runner has to replace it and not add to it, so
  // after the chapters button the list holds one entry, drive "one".
  chosen.Add(new CZRFileUtility::CDriveInfo);
  driver_.During([&] {
    HWND h = ::GetActiveWindow();
    static_cast<CListCtrl*>(CWnd::FromHandle(Item(h, IDC_DVDSEL_LIST)))->SetCheck(0, TRUE);
    Click(h, IDC_DVDSEL_CHAPTERS);
  });
  EXPECT_EQ(IDR_DVDSEL_CHAPTERS, RunDVDDrivesDialog(&owner_, "Select DVD Disc(s)", IDD_DVD_SELECT, chosen));
  ASSERT_EQ(1, chosen.GetSize());
  EXPECT_EQ(discs.file("one") + "/", std::string(chosen[0]->m_strRoot));
  driver_.During([&] { Click(::GetActiveWindow(), IDCANCEL); });
  EXPECT_EQ(IDCANCEL, RunDVDDrivesDialog(&owner_, "Select DVD Disc(s)", IDD_DVD_SELECT, chosen));
  // Cancel hands back an empty list, even though the previous choice was passed in. Callers cannot
  // use the list to keep an old choice across a cancelled dialog.
  EXPECT_EQ(0, chosen.GetSize());
}

// ---- on a desktop ----

using desktoptest::WaitFor;
using desktoptest::Xdotool;

class DialogsDesktop : public DialogsTest {
 protected:
  static void SetUpTestSuite() {
    DialogsTest::SetUpTestSuite();
    wm_.Start();
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    DialogsTest::TearDownTestSuite();
  }
  void SetUp() override {
    // Skips before the base SetUp, so nothing is replaced or reset for a test that will not run.
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    DialogsTest::SetUp();
  }
  // Lets the input already sent arrive (the release of the last key).
  static void Settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    WaitFor([&] { return std::chrono::steady_clock::now() > until; });
  }
  // The dialog shown, exposed and active for the keyboard.
  HWND ActiveDialog(CWnd& dlg) {
    // Real key strokes go to whichever window has the X server's focus. The steps therefore wait
    // in order for the window to exist, to be exposed and to become active. Keys sent earlier
    // could land elsewhere.
    EXPECT_TRUE(WaitFor([&] { return dlg.m_hWnd != nullptr && zr::ui::PeerOf(dlg.m_hWnd) != nullptr; }));
    EXPECT_TRUE(desktoptest::Exposed(dlg.m_hWnd));
    desktoptest::Activate(dlg.m_hWnd);
    EXPECT_TRUE(WaitFor([&] { return ::GetActiveWindow() == dlg.m_hWnd; }));
    return dlg.m_hWnd;
  }
  static inline desktoptest::WindowManager wm_;
};

TEST_F(DialogsDesktop, X11PreferencesTypedIntoAndConfirmedWithEnter) {
  // The path box is enabled only while the log is on, and a disabled box would take no typing.
  GetLogFile()->SetEnabled(1);
  CQVCONVPreferencesDlg dlg(&owner_);
  const std::string typed = dir_.file("typed.log");
  driver_.During([&] {
    HWND h = ActiveDialog(dlg);
    // Space toggles the focused check box; the log path is typed into its box.
    ::SetFocus(Item(h, IDC_PREFS_PLAY_SOUND));
    Xdotool({"key", "space"});
    // The key travels through the X server and arrives some time after xdotool has returned, so
    // the effect is waited for and not read at once.
    WaitFor([&] { return !Checked(h, IDC_PREFS_PLAY_SOUND); });
    Settle();
    ::SetFocus(Item(h, IDC_PREFS_LOG_PATH));
    ::SendMessage(Item(h, IDC_PREFS_LOG_PATH), EM_SETSEL, 0, -1);
    // The whole text was selected just before, so the first typed character replaces the old path.
    // Without the selection the new path would be mixed into it.
    Xdotool({"type", "--delay", "10", typed});
    WaitFor([&] { return Text(h, IDC_PREFS_LOG_PATH) == typed; });
    Settle();
    ::SetFocus(Item(h, IDC_PREFS_INCLUDE_SUBFOLDERS));
    // Enter on a check box presses the dialog's default button. No Click on OK is made here, so
    // the IDOK below comes from the keyboard alone.
    Xdotool({"key", "Return"});
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(0, GetAppSettings()->m_bPlaySound);
  EXPECT_EQ(typed, std::string(GetLogFile()->GetPath()));
}

TEST_F(DialogsDesktop, X11PreferencesEscapeKeepsTheRecord) {
  const std::vector<BYTE> before = SettingsBytes();
  CQVCONVPreferencesDlg dlg(&owner_);
  driver_.During([&] {
    HWND h = ActiveDialog(dlg);
    ::SetFocus(Item(h, IDC_PREFS_INCLUDE_SUBFOLDERS));
    Xdotool({"key", "space"});
    // Makes sure the box has changed before Escape is sent. Without a change there would be
    // nothing to discard and the comparison of the bytes would prove little.
    WaitFor([&] { return !Checked(h, IDC_PREFS_INCLUDE_SUBFOLDERS); });
    Settle();
    Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(before, SettingsBytes());
}

TEST_F(DialogsDesktop, X11ScheduleTypedIntoRefusedAndCancelled) {
  CQVCONVScheduleDlg dlg(1, 0, &owner_);
  bool renameChosen = false, turnOffChosen = false, refusedStayedOpen = false;
  driver_.During([&] {
    HWND h = ActiveDialog(dlg);
    // Rename and turn off with the space bar; a start in the past is refused.
    ::SetFocus(Item(h, IDC_SCHEDULE_RENAME));
    Xdotool({"key", "space"});
    renameChosen = WaitFor([&] { return Checked(h, IDC_SCHEDULE_RENAME); });
    Settle();
    ::SetFocus(Item(h, IDC_SCHEDULE_TURN_OFF));
    Xdotool({"key", "space"});
    turnOffChosen = WaitFor([&] { return Checked(h, IDC_SCHEDULE_TURN_OFF); });
    Settle();
    // No manual clock is used here, so the date has to be in the past for any real current time.
    SetPicker(Item(h, IDC_SCHEDULE_DATE), 2001, 1, 1, 0, 0);
    // OK pressed with the mouse.
    CRect ok;
    ::GetWindowRect(Item(h, IDOK), &ok);
    Xdotool({"mousemove", "--sync", std::to_string(ok.CenterPoint().x), std::to_string(ok.CenterPoint().y), "click", "1"});
    // The refusal is seen by its message box text, which arrives some time after the mouse click.
    // Looking at the window before that would find it open for the wrong reason.
    WaitFor([&] { return !boxes_.empty(); });
    refusedStayedOpen = ::IsWindowVisible(h) != FALSE;
    Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(renameChosen);
  EXPECT_TRUE(turnOffChosen);
  EXPECT_TRUE(refusedStayedOpen);
  EXPECT_EQ((std::vector<std::string>{kInvalidSchedule}), boxes_);
}

// An existing target asked about with the conversions' own question: each answer clicked with the
// mouse does what it says, "Apply to all" holds for the rest of the queue, Escape aborts.
TEST_F(DialogsDesktop, X11OverwriteAnsweredByEachChoice) {
  // Static, so the lambda below can count without capturing anything. It keeps its value between
  // uses and is set to 0 before each counted question.
  static int asked = 0;
  CQVCONVJobOverwriteSettings::SetAskFunction([](LPCSTR caption, LPCSTR question, int mode) -> UINT {
    ++asked;
    return RunOverwriteDialog(caption, question, mode);
  });
  CWnd* previousMain = AfxGetApp()->m_pMainWnd;
  // RunOverwriteDialog is given no parent window. For the length of this test the application's
  // main window is the fixture's owner window; the previous one is put back at the end.
  AfxGetApp()->m_pMainWnd = &owner_;
  SmartPtr<CQVCONVJobOverwriteSettings> settings = GetJobOverwriteSettings();
  const INT32 previousMode = settings->GetMode();
  // The question is asked in this mode alone; Replace, Rename, Skip and Abort would decide without
  // a dialog.
  settings->SetMode(CQVCONVJobOverwriteSettings::ModeAsk);
  const std::string target = dir_.file("holiday.mp4");
  std::ofstream(target) << "converted before";

  // Clicks the choices (with "Apply to all" first when asked) in the Overwrite dialog.
  auto answer = [&](std::vector<int> clicks, std::string* question) {
    // clicks and question are captured by value: the function runs later, inside CheckTarget, when
    // answer has returned and its parameters are gone. The string that question points to belongs
    // to the caller and has to live until then.
    driver_.During([&, clicks, question] {
      HWND h = nullptr;
      // Waits for the caption as well as for an active window, since another window can still be
      // the active one while the question is opening.
      WaitFor([&] {
        h = ::GetActiveWindow();
        return h != nullptr && TextOf(h) == "Overwrite" && ::IsWindowVisible(h);
      });
      ASSERT_TRUE(desktoptest::Exposed(h));
      desktoptest::Activate(h);
      *question = TextOf(::GetDlgItem(h, 0xFFFF));
      for (int id : clicks) {
        // IDCANCEL stands for the Escape key in these lists, so no button is looked up for it.
        if (id == IDCANCEL) {
          Xdotool({"key", "Escape"});
          continue;
        }
        CRect r;
        ::GetWindowRect(Item(h, id), &r);
        Xdotool({"mousemove", "--sync", std::to_string(r.CenterPoint().x), std::to_string(r.CenterPoint().y), "click",
                 "1"});
        if (id == IDC_ZR_OVERWRITE_APPLY_ALL) {
          // The tick has to be registered before the next click, because that click answers the
          // question and closes the dialog.
          WaitFor([&] { return Checked(h, id); });
          Settle();
        }
      }
    });
  };
  struct Case {
    const char* name;
    std::vector<int> clicks;
    // 1 when the conversion may write to the path it gets back, 0 when this target is to be left
    // alone.
    int written;       // CheckTarget's answer
    bool renamed;      // the path became a free name
    bool aborted;
  };
  const Case cases[] = {
      {"replace", {IDC_ZR_OVERWRITE_REPLACE}, 1, false, false},
      {"skip", {IDC_ZR_OVERWRITE_SKIP}, 0, false, false},
      {"rename", {IDC_ZR_OVERWRITE_RENAME}, 1, true, false},
      {"abort", {IDC_ZR_OVERWRITE_ABORT}, 0, false, true},
      {"escape", {IDCANCEL}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared settings remember an answer and an abort. Without the reset, the row after
    // "abort" would be answered without a question.
    settings->ResetAnswer();
    asked = 0;
    std::string question;
    answer(c.clicks, &question);
    // A fresh copy for each row, because CheckTarget changes the path in place when the answer is
    // Rename.
    CString path = target.c_str();
    EXPECT_EQ(c.written, settings->CheckTarget(path));
    EXPECT_EQ(1, asked);
    EXPECT_EQ("File \"" + target + "\" already exists.", question);
    EXPECT_EQ(c.aborted, settings->IsAborted() != 0);
    if (c.renamed) {
      EXPECT_NE(target, std::string(path));
      // The new name has to stay in the same folder, keep the extension and be free, so that
      // nothing existing is overwritten under it.
      EXPECT_EQ(fs::path(target).parent_path(), fs::path(std::string(path)).parent_path());
      EXPECT_EQ(".mp4", fs::path(std::string(path)).extension());
      EXPECT_FALSE(fs::exists(std::string(path)));
    } else {
      EXPECT_EQ(target, std::string(path));
    }
    // An aborted queue asks no more.
    if (c.aborted) EXPECT_EQ(0, settings->CheckTarget(path));
    // Still one after the second CheckTarget of an aborted row: the abort was remembered and no
    // dialog opened.
    EXPECT_EQ(1, asked);
  }

  // "Apply to all" with Rename: the next existing targets are renamed without a question.
  settings->ResetAnswer();
  asked = 0;
  std::string question;
  answer({IDC_ZR_OVERWRITE_APPLY_ALL, IDC_ZR_OVERWRITE_RENAME}, &question);
  CString first = target.c_str();
  EXPECT_EQ(1, settings->CheckTarget(first));
  // Starts from the original path again, since first now holds a new name. No click is prepared
  // for this call, so a second question would find nobody to answer it.
  CString second = target.c_str();
  EXPECT_EQ(1, settings->CheckTarget(second));
  EXPECT_EQ(1, asked);
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeRename, settings->GetRememberedAnswer());
  // Compared with the target and not with the first new name: nothing was written under that name,
  // so it may still be free.
  EXPECT_NE(target, std::string(second));

  // The settings, the main window and the ask function are process-wide. They are put back so that
  // later tests do not inherit a remembered Rename or this test's counter.
  settings->ResetAnswer();
  settings->SetMode(previousMode);
  AfxGetApp()->m_pMainWnd = previousMain;
  CQVCONVJobOverwriteSettings::SetAskFunction(nullptr);
}

}  // namespace
