// The Preferences dialog.
#include "app/preferences_dlg.h"

#include <string>
#include <vector>

#include "app/app.h"
#include "app/hook_autorun.h"
#include "app/settings.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "model/overwrite_settings.h"
#include "model/standard_job.h"
#include "storage/log_file.h"
#include "ui/guarded_wnd.h"
#include "win32/shellexec.h"

namespace {

// The overwrite switch is asked first: with it off the short template is used even if iTunes
// integration is on, and HasITunes is then false. The constructor calls this twice, for the base
// class and for m_nTemplateId, and both calls must agree, because the Has... tests decide which
// controls exist.
UINT PreferencesTemplate() {
  if (!IsOverwriteOptionsEnabled()) return IDD_PREFERENCES_SHORT;
  return IsITunesIntegrationEnabled() ? IDD_PREFERENCES_ITUNES : IDD_PREFERENCES;
}

int PrefsCheckOf(INT32 on) { return on ? BST_CHECKED : BST_UNCHECKED; }

// Only BST_CHECKED counts as on; an indeterminate box reads as 0.
INT32 PrefsIsChecked(const CButton& button) { return button.GetCheck() == BST_CHECKED ? 1 : 0; }

}  // namespace

const char* const CQVCONVPreferencesDlg::kLogViewer = "notepad.exe";

BEGIN_MESSAGE_MAP(CQVCONVPreferencesDlg, CDialog)
  ON_BN_CLICKED(IDC_PREFS_SAVE_LOG, OnSaveLogClicked)
  ON_BN_CLICKED(IDC_PREFS_RESET_WARNINGS, OnResetWarnings)
  ON_BN_CLICKED(IDC_PREFS_VIEW_LOG, OnViewLog)
END_MESSAGE_MAP()

CQVCONVPreferencesDlg::CQVCONVPreferencesDlg(CWnd* parent)
    : CDialog(PreferencesTemplate(), parent), m_nTemplateId(PreferencesTemplate()) {}

CQVCONVPreferencesDlg::~CQVCONVPreferencesDlg() = default;

LRESULT CQVCONVPreferencesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

// Attaches the controls and carries no values; OnInitDialog fills them and OnOK reads them.
// Controls that a template lacks must stay behind the same Has... tests here and there, since
// attaching an absent control fails.
void CQVCONVPreferencesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PREFS_INCLUDE_SUBFOLDERS, m_includeSubFolders);
  DDX_Control(pDX, IDC_PREFS_AUTO_DVD, m_autoDvd);
  DDX_Control(pDX, IDC_PREFS_PLAY_SOUND, m_playSound);
  if (HasITunes()) DDX_Control(pDX, IDC_PREFS_ITUNES_INSERT, m_iTunesInsert);
  if (HasOverwriteOptions()) {
    DDX_Control(pDX, IDC_PREFS_ASK, m_ask);
    DDX_Control(pDX, IDC_PREFS_OVERWRITE, m_overwrite);
    DDX_Control(pDX, IDC_PREFS_RENAME, m_rename);
  }
  DDX_Control(pDX, IDC_PREFS_WARNINGS, m_warnings);
  DDX_Control(pDX, IDC_PREFS_RESET_WARNINGS, m_resetWarnings);
  DDX_Control(pDX, IDC_PREFS_LOG_PATH, m_logPath);
  // The exchange can run more than once; the mode test sets up the browse button only while it
  // isn't in file mode yet.
  if (m_logPath.GetMode() != CMFCEditBrowseCtrl::BrowseMode_File)
    m_logPath.EnableFileBrowseButton("log", "log Files (*.log)|*.log||");
  DDX_Control(pDX, IDC_PREFS_SAVE_LOG, m_saveLog);
  DDX_Control(pDX, IDC_PREFS_VIEW_LOG, m_viewLog);
  DDX_Control(pDX, IDC_PREFS_NO_SCREEN_SAVER, m_noScreenSaver);
  DDX_Control(pDX, IDC_PREFS_ULTRA_RESIZE, m_ultraResize);
}

BOOL CQVCONVPreferencesDlg::OnInitDialog() {
  // Must come first: the base class runs the data exchange that attaches the controls, and until
  // then they have no window to set.
  CDialog::OnInitDialog();
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  m_includeSubFolders.SetCheck(PrefsCheckOf(settings->m_bIncludeSubFolders));
  m_autoDvd.SetCheck(PrefsCheckOf(settings->m_bAutoRespondToDVD));
  m_playSound.SetCheck(PrefsCheckOf(settings->m_bPlaySound));
  m_noScreenSaver.SetCheck(PrefsCheckOf(settings->m_bDisableScreenSaver));
  m_ultraResize.SetCheck(PrefsCheckOf(CQVCONVStandardJob::IsUltraHighQualityResize()));
  if (HasITunes()) m_iTunesInsert.SetCheck(PrefsCheckOf(settings->m_bAutoInsertIntoITunes));
  if (HasOverwriteOptions()) {
    // At most one of the three buttons gets checked; a mode other than these leaves all three
    // clear.
    const INT32 mode = GetJobOverwriteSettings()->GetMode();
    m_ask.SetCheck(PrefsCheckOf(mode == CQVCONVJobOverwriteSettings::ModeAsk));
    m_overwrite.SetCheck(PrefsCheckOf(mode == CQVCONVJobOverwriteSettings::ModeReplace));
    m_rename.SetCheck(PrefsCheckOf(mode == CQVCONVJobOverwriteSettings::ModeRename));
  }
  RefreshWarnings();
  RefreshLogGroup();
  return TRUE;
}

void CQVCONVPreferencesDlg::RefreshWarnings() {
  const BOOL active = GetAppSettings()->m_bShowWarnings != 0;
  m_warnings.SetWindowText(active ? "All warnings are active" : "One or more warnings are inactive");
  m_resetWarnings.EnableWindow(!active);
}

// Shows the log's own state rather than that of the check box, so the group follows what the log
// reports after a switch. The path box and the view button are usable only while the log is
// enabled.
void CQVCONVPreferencesDlg::RefreshLogGroup() {
  if (m_hWnd == nullptr) return;
  SmartPtr<CZRLogFile> log = GetLogFile();
  const BOOL enabled = log->IsEnabled() != 0;
  m_saveLog.EnableWindow(TRUE);
  m_saveLog.SetCheck(PrefsCheckOf(enabled));
  m_logPath.EnableWindow(enabled);
  m_viewLog.EnableWindow(enabled);
  m_logPath.SetWindowText(log->GetPath());
}

void CQVCONVPreferencesDlg::OnSaveLogClicked() {
  // Takes effect at once, so leaving the dialog with Cancel does not undo it.
  GetLogFile()->SetEnabled(PrefsIsChecked(m_saveLog));
  RefreshLogGroup();
}

void CQVCONVPreferencesDlg::OnResetWarnings() {
  GetAppSettings()->m_bShowWarnings = 1;
  RefreshWarnings();
}

void CQVCONVPreferencesDlg::OnViewLog() {
  // ViewLog reports failure by throwing; it is turned into a message here so that the dialog stays
  // open. An exception of another type has no CZRException to pass on, hence the null.
  try {
    ViewLog();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVCONVPreferencesDlg::ViewLog() {
  // Opens the path the log holds, not one just typed in the box, which reaches the log only in
  // OnOK.
  CString path = GetLogFile()->GetPath();
  if (path.IsEmpty() || !FileExists(path)) throw CZRException("The log file doesn't exist.");
  // The path is one argument of the viewer, never read by a shell; a name that begins with '-'
  // must not be taken for an option.
  std::string argument = path.GetString();
  // "-a.log" becomes "./-a.log", which names the same file. Reading the first character is fine
  // because an empty path was refused above.
  if (argument[0] == '-') argument = "./" + argument;
  if (win32::StartProgram({kLogViewer, argument})) return;
  // Second try when the viewer didn't start: the system opens the file with the program registered
  // for it.
  const INT_PTR opened =
      reinterpret_cast<INT_PTR>(::ShellExecute(m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute returns a number dressed as a handle: above 32 means success, 32 or less is an
  // error.
  if (opened <= 32) throw CZRException("Failed to launch a program to view the log file.");
}

// Reads the controls directly and ends the dialog itself, without going through CDialog::OnOK. The
// path is stored even while logging is off.
void CQVCONVPreferencesDlg::OnOK() {
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  CString path;
  m_logPath.GetWindowText(path);
  GetLogFile()->SetPath(path);
  settings->m_bIncludeSubFolders = PrefsIsChecked(m_includeSubFolders);
  settings->m_bAutoRespondToDVD = PrefsIsChecked(m_autoDvd);
  settings->m_bPlaySound = PrefsIsChecked(m_playSound);
  // This choice is kept by the job class, not in the settings record, as in OnInitDialog.
  CQVCONVStandardJob::SetUltraHighQualityResize(PrefsIsChecked(m_ultraResize));
  settings->m_bDisableScreenSaver = PrefsIsChecked(m_noScreenSaver);
  // Uses the value stored just above. One of the two calls is made on each OK, even if the box
  // didn't change, so Install can be called when an earlier OK already did so.
  if (settings->m_bAutoRespondToDVD) GetHookAutoRun()->Install();
  else GetHookAutoRun()->Uninstall();
  if (HasITunes()) settings->m_bAutoInsertIntoITunes = PrefsIsChecked(m_iTunesInsert);
  if (HasOverwriteOptions()) {
    SmartPtr<CQVCONVJobOverwriteSettings> overwrite = GetJobOverwriteSettings();
    // The first checked button decides; with none checked the mode stays as it was.
    if (PrefsIsChecked(m_ask)) overwrite->SetMode(CQVCONVJobOverwriteSettings::ModeAsk);
    else if (PrefsIsChecked(m_overwrite)) overwrite->SetMode(CQVCONVJobOverwriteSettings::ModeReplace);
    else if (PrefsIsChecked(m_rename)) overwrite->SetMode(CQVCONVJobOverwriteSettings::ModeRename);
  }
  EndDialog(IDOK);
}
