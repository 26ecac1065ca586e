/*
 * Routes the queue and task list commands to their handlers and decides when each is enabled.
 * Commands arrive through the message map, whose update entries read the controller's task list
 * afresh, so no enabled state is stored here. Handlers reach dialogs, choosers and the browser
 * through the replaceable functions of GetCommandUI, not directly. Resume and task properties do
 * no work themselves but post another command to the main window. The handler and the function set
 * are both made on first use and shared by the process.
 */
#include "app/command_handler.h"

#include <XTRegistryManager.h>

#include "app/app.h"
#include "app/frame_resource.h"
#include "app/main_frame.h"
#include "engine/media_file_filters.h"
#include "model/jobs_collection.h"
#include "model/dvd_job.h"
#include "model/standard_job.h"
#include "model/source_info.h"
#include "model/upload_itunes_job.h"
#include "ui/file_dialog.h"
#include "ui/message_box_ex.h"
#include "win32/shellexec.h"
#include "win32/shellexec_failure.h"

namespace {

// The function-local static is built on first use and is the one reference that GetCommandHandler
// fills and ReleaseCommandHandler clears.
SmartPtr<CQVConvCommandHandler>& CommandHandlerGlobal() {
  static SmartPtr<CQVConvCommandHandler> handler;
  return handler;
}

// The first selected task when exactly one is selected and the list is idle, else null.
SmartPtr<CQVCONVJob> SingleSelectedIdleJob() {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  // The count of exactly one is what makes selected[0] below valid.
  if (!jobs->IsIdle() || jobs->GetSelectedCount() != 1) return nullptr;
  CZRIntArray selected;
  jobs->GetSelectedIndexes(selected);
  return jobs->GetJob(selected[0]);
}

// Builds a complete set each time; ResetCommandUI relies on this to undo every replacement at
// once.
QVConvCommandUI MakeDefaultCommandUI() {
  QVConvCommandUI ui;
  ui.chooseFiles = [](CWnd* parent, CStringArray& paths, CString& folder, LPCSTR filter, int& filterIndex,
                      LPCSTR title, LPCSTR okText) {
    return ShowFileDialog(parent, paths, folder, filter, nullptr, filterIndex, TRUE, OFN_ALLOWMULTISELECT, title,
                          okText);
  };
  ui.browseFolder = [](CWnd* parent, CString& folder, LPCSTR initialFolder, LPCSTR title, UINT flags) -> BOOL {
    // Uses the application's shell manager when there is one; the local one only serves until this
    // call returns.
    CShellManager local;
    CShellManager* shell = afxShellManager != nullptr ? afxShellManager : &local;
    return shell->BrowseForFolder(folder, parent, initialFolder, title, flags);
  };
  ui.preferences = &RunPreferencesDialog;
  ui.selectDrives = &RunDVDDrivesDialog;
  ui.dvdFeatures = &RunDVDFeaturesDialog;
  ui.schedule = &RunScheduleDialog;
  ui.waitForStart = &RunStartWaitingDialog;
  ui.openAddress = [](LPCSTR address) {
    // Only a missing opener is told: the desktop's browser reports its own failures.
    ::SetLastError(ERROR_SUCCESS);
    // ShellExecute reports success with a value above 32. The last error is cleared beforehand so
    // that a stale code cannot be taken for a missing opener.
    if (reinterpret_cast<INT_PTR>(::ShellExecute(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL)) <= 32 &&
        ::GetLastError() == ERROR_NO_ASSOCIATION)
      AfxMessageBox(win32::ShellExecuteFailureText(std::string(address) + " could not be opened.").c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
  };
  ui.askWithCheckBox = [](LPCSTR text, BOOL* dontShowAgain, CWnd* parent) {
    return ShowMessageBoxEx(text, dontShowAgain, TRUE, parent);
  };
  return ui;
}

}  // namespace

SmartPtr<CQVCONVJobsCollection> QVGetJobs() { return GetAppCtrl()->GetJobsCollection(); }

CString QVLoadString(UINT id) {
  // Holds 1023 characters and the terminator; a longer resource string is cut there.
  char buffer[1024] = {};
  const int n = ::LoadString(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  return n > 0 ? CString(buffer, n) : CString();
}

// Tests the DVD kind before the standard one and uses that kind's own getter. Callers must be
// ready for null, the answer for a task of neither kind.
SmartPtr<CQVCONVStandardJob> QVGetFileOrDVDJob(CQVCONVJob* job) {
  if (IsDVDConversionJob(job)) return GetDVDConversionJob(job);
  if (IsStandardJob(job)) return GetStandardJob(job);
  return nullptr;
}

// Returns the shared set itself: a function replaced through this reference serves every later
// command until ResetCommandUI.
QVConvCommandUI& GetCommandUI() {
  static QVConvCommandUI ui = MakeDefaultCommandUI();
  return ui;
}

// Assigns into the existing object, so references taken earlier stay valid and see the real
// dialogs again.
void ResetCommandUI() { GetCommandUI() = MakeDefaultCommandUI(); }

SmartPtr<CQVConvCommandHandler> GetCommandHandler() {
  SmartPtr<CQVConvCommandHandler>& handler = CommandHandlerGlobal();
  // Also makes a new handler after ReleaseCommandHandler; a reference still held elsewhere then
  // belongs to the former one.
  if (!handler) handler = new CQVConvCommandHandler;
  return handler;
}

void ReleaseCommandHandler() { CommandHandlerGlobal() = nullptr; }

// Idleness matters only for startable tasks. A busy list with a paused task gives true, and so
// does an empty list; three tasks with none startable or paused give false.
bool QVCanConvert(CQVCONVJobsCollection* jobs) {
  return (jobs->HasStartableJob() && jobs->IsIdle()) || jobs->HasPausedJob() || jobs->GetCount() == 0;
}

// Has no paused or empty-list alternative: a busy list with one paused task can be resumed but not
// scheduled.
bool QVCanSchedule(CQVCONVJobsCollection* jobs) { return jobs->HasStartableJob() && jobs->IsIdle(); }

// Some entries share a function: the selected-tasks and task iTunes commands run the same handler,
// and automatic insertion follows the enabling rule of the completed tasks. Commands without an
// update entry, such as preferences and the web addresses, are enabled by MFC because a handler
// exists, so such a handler must check its own conditions.
BEGIN_MESSAGE_MAP(CQVConvCommandHandler, CCmdTarget)
  ON_COMMAND(ID_QVCONV_ADD_FILES, OnAddFiles)
  ON_COMMAND(ID_QVCONV_ADD_FOLDER, OnAddFolder)
  ON_COMMAND(ID_QVCONV_ADD_DVD, OnAddDVD)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_ADD_FILES, OnUpdateAdd)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_ADD_FOLDER, OnUpdateAdd)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_ADD_DVD, OnUpdateAdd)
  ON_COMMAND(ID_QVCONV_PREFERENCES, OnPreferences)
  ON_COMMAND(ID_QVCONV_TURN_OFF_WHEN_DONE, OnTurnOffWhenDone)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_TURN_OFF_WHEN_DONE, OnUpdateTurnOffWhenDone)
  ON_COMMAND(ID_QVCONV_INSERT_COMPLETED_ITUNES, OnInsertCompletedToITunes)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_INSERT_COMPLETED_ITUNES, OnUpdateInsertCompletedToITunes)
  ON_COMMAND(ID_QVCONV_AUTO_INSERT_ITUNES, OnAutoInsertToITunes)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_AUTO_INSERT_ITUNES, OnUpdateInsertCompletedToITunes)
  ON_COMMAND(ID_QVCONV_INSERT_SELECTED_ITUNES, OnInsertSelectedToITunes)
  ON_COMMAND(ID_QVCONV_TASK_ITUNES, OnInsertSelectedToITunes)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_INSERT_SELECTED_ITUNES, OnUpdateInsertSelectedToITunes)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_ITUNES, OnUpdateInsertSelectedToITunes)
  ON_COMMAND(ID_QVCONV_STOP, OnStop)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_STOP, OnUpdateStop)
  ON_COMMAND(ID_QVCONV_PAUSE, OnPause)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_PAUSE, OnUpdatePause)
  ON_COMMAND(ID_QVCONV_RESUME, OnResume)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_RESUME, OnUpdateResume)
  ON_COMMAND(ID_QVCONV_SCHEDULE, OnSchedule)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_SCHEDULE, OnUpdateSchedule)
  ON_COMMAND(ID_QVCONV_TARGET_INFO, OnTargetFileInfo)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_TARGET_INFO, OnUpdateTargetFileInfo)
  ON_COMMAND(ID_QVCONV_SOURCE_INFO, OnSourceFileInfo)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_SOURCE_INFO, OnUpdateSourceFileInfo)
  ON_COMMAND(ID_QVCONV_VISIT_ONLINE, OnVisitOnline)
  ON_COMMAND(ID_QVCONV_SUPPORT_FORUMS, OnSupportForums)
  ON_COMMAND(ID_QVCONV_FAQ, OnFAQ)
  ON_COMMAND(ID_QVCONV_SUPPORT_TICKET, OnSupportTicket)
  ON_COMMAND(ID_QVCONV_TASK_PROPERTIES, OnTaskProperties)
END_MESSAGE_MAP()

void CQVConvCommandHandler::OnPreferences() { GetCommandUI().preferences(AfxGetMainWnd()); }

void CQVConvCommandHandler::OnResume() {
  // Posted, not sent: this handler returns before the convert command runs. Without a main window
  // nothing happens.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_QVCONV_CONVERT, 0);
}

void CQVConvCommandHandler::OnTaskProperties() {
  SmartPtr<CQVCONVJob> job = SingleSelectedIdleJob();
  // The command has no update entry, so the check is made here: several selected tasks, none, or a
  // busy list end it silently.
  if (!job) return;
  CWnd* main = AfxGetMainWnd();
  if (main == nullptr) return;
  // A DVD task leads to its playlist editor, a task of another kind to the source information
  // command.
  main->PostMessage(WM_COMMAND, IsDVDConversionJob(job) ? ID_QVCONV_EDIT_DVD_PLAYLIST : ID_QVCONV_SOURCE_INFO, 0);
}

// The setting under the key wins over the default address, which serves when the registry has no
// value.
void CQVConvCommandHandler::OpenWebAddress(LPCSTR key, LPCSTR defaultAddress) {
  CXTRegistryManager registry;
  const CString address = registry.GetProfileString("Settings\\Links", key, defaultAddress);
  // The address is a setting: only web addresses are handed to the shell.
  const CString lower = CString(address).MakeLower();
  // Find must return 0, so the scheme has to stand at the very start. The lower-case copy serves
  // this test only; the address is opened as it was written. An "ftp:" address is dropped without
  // a message.
  if (lower.Find("http://") != 0 && lower.Find("https://") != 0) return;
  // Shows the wait cursor until the function returns, that is, for the whole opening call.
  CWaitCursor wait;
  GetCommandUI().openAddress(address);
}

// These four differ only in the setting's name and the fallback address.
void CQVConvCommandHandler::OnVisitOnline() { OpenWebAddress("Product", "https://www.qevaline.com/mobile/"); }
void CQVConvCommandHandler::OnSupportForums() { OpenWebAddress("Forums", "https://www.qevaline.com/forums/"); }
void CQVConvCommandHandler::OnFAQ() { OpenWebAddress("FAQ", "https://www.qevaline.com/faq/"); }
void CQVConvCommandHandler::OnSupportTicket() { OpenWebAddress("Ticket", "https://www.qevaline.com/support/"); }

// ---- enabling ----

void CQVConvCommandHandler::OnUpdateAdd(CCmdUI* pCmdUI) { pCmdUI->Enable(!QVGetJobs()->HasActiveJob()); }

void CQVConvCommandHandler::OnUpdateStop(CCmdUI* pCmdUI) { pCmdUI->Enable(QVGetJobs()->HasActiveJob()); }

// Stricter than the rule for Stop: a running task must also be unpaused.
void CQVConvCommandHandler::OnUpdatePause(CCmdUI* pCmdUI) { pCmdUI->Enable(QVGetJobs()->HasRunningUnpausedJob()); }

void CQVConvCommandHandler::OnUpdateResume(CCmdUI* pCmdUI) { pCmdUI->Enable(QVCanConvert(QVGetJobs())); }

void CQVConvCommandHandler::OnUpdateSchedule(CCmdUI* pCmdUI) { pCmdUI->Enable(QVCanSchedule(QVGetJobs())); }

// Can be switched at any time, even during a conversion; the check mark is read from the shutdown
// agent at each update.
void CQVConvCommandHandler::OnUpdateTurnOffWhenDone(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(GetShutdownAgent()->IsEnabled() ? 1 : 0);
}

void CQVConvCommandHandler::OnUpdateInsertCompletedToITunes(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  SmartPtr<CQVCONVUploadToiTunesJob> upload = GetAppCtrl()->GetUploadToiTunesJob();
  // The upload job may be null, so it is tested before IsIdle is called on it. The task list and
  // the upload job must both be idle.
  pCmdUI->Enable(IsITunesIntegrationEnabled() && IsITunesAvailable() && jobs->IsIdle() &&
                 jobs->GetSucceededCount() > 0 && upload && upload->IsIdle());
}

void CQVConvCommandHandler::OnUpdateInsertSelectedToITunes(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  SmartPtr<CQVCONVUploadToiTunesJob> upload = GetAppCtrl()->GetUploadToiTunesJob();
  bool enable = IsITunesIntegrationEnabled() && IsITunesAvailable() && jobs->IsIdle() && upload && upload->IsIdle();
  // The selection is gathered only when the general conditions hold; then the selected tasks
  // themselves decide.
  if (enable) {
    CZRIntArray selected;
    jobs->GetSelectedIndexes(selected);
    enable = jobs->HasSucceededJobAmong(selected) != 0;
  }
  pCmdUI->Enable(enable);
}

void CQVConvCommandHandler::OnUpdateTargetFileInfo(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVJob> job = SingleSelectedIdleJob();
  // The null test comes first, since there is no task unless exactly one is selected in an idle
  // list.
  pCmdUI->Enable(job && (IsStandardJob(job) || IsDVDConversionJob(job)));
}

void CQVConvCommandHandler::OnUpdateSourceFileInfo(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVJob> job = SingleSelectedIdleJob();
  // Narrower than the target rule: DVD sources are excluded. The source information is asked for
  // only once the task is known to be a standard one.
  pCmdUI->Enable(job && IsStandardJob(job) && !job->GetSourceInfo()->IsDVD());
}
