// The commands that run the task queue: Convert (frame), Stop, Pause, Resume, Scheduled
// Conversion and Turn Off Computer When Done (command handler).
#include "app/app.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "app/main_frame.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "model/jobs_collection.h"
#include "model/jobs_scheduler.h"

namespace {

// Puts the overwrite mode a scheduled conversion replaced back once the queue it started has
// ended (at once when it never started).
class CQVConvOverwriteModeRestorer : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  CQVConvOverwriteModeRestorer(CQVCONVJobOverwriteSettings* settings, INT32 mode) : m_settings(settings), m_nMode(mode) {}

  void Watch(CQVCONVJobsCollection* jobs) {
    m_jobs = jobs;
    jobs->Attach(this);
  }
  // Restores now and stops watching.
  void Restore() {
    if (m_jobs) m_jobs->Detach(this);
    m_jobs = nullptr;
    if (m_settings) m_settings->SetMode(m_nMode);
    m_settings = nullptr;
  }
  INT32 GetMode() const { return m_nMode; }
  bool IsPending() const { return !m_settings.IsNull(); }
  void OnJobsChanged(ISubject*, IMessage*) {
    if (!m_jobs || !m_jobs->IsIdle()) return;
    SmartPtr<CQVConvOverwriteModeRestorer> self(this);
    if (Pending().Get() == this) Pending() = nullptr;
    Restore();
  }

  // The one restore waiting for its queue to end.
  static SmartPtr<CQVConvOverwriteModeRestorer>& Pending() {
    static SmartPtr<CQVConvOverwriteModeRestorer> pending;
    return pending;
  }

  DECLARE_ZRNOTIFY_MAP()

 private:
  SmartPtr<CQVCONVJobOverwriteSettings> m_settings;
  SmartPtr<CQVCONVJobsCollection> m_jobs;
  INT32 m_nMode;
};

BEGIN_ZRNOTIFY_MAP(CQVConvOverwriteModeRestorer)
  ZRNOTIFY_HANDLER(ZRMSG_JOBS_CHANGED, OnJobsChanged)
END_ZRNOTIFY_MAP()

}  // namespace

// ---- Convert (main frame) ----

void CQVConvMainFrame::OnConvert() {
  CWaitCursor wait;
  try {
    SmartPtr<CQVConvSettings> settings = GetAppSettings();
    if (!settings->GetOutputFolder().IsEmpty()) {
      try {
        GetFileUtility()->CreatePathOrThrow(settings->GetOutputFolder());
      } catch (const CZRException&) {
        // The tasks report a missing target folder themselves when they run.
      }
      settings->QualifyOutputFolder();
      if (m_pMainView != nullptr) m_pMainView->ShowOutputFolder(settings->GetOutputFolder());
    }
    if (settings->GetOutputFolder().IsEmpty()) {
      settings->SetDefaultOutputFolder();
      if (m_pMainView != nullptr) m_pMainView->ShowOutputFolder(settings->GetOutputFolder());
      AfxMessageBox(GetShellMessageText(38), MB_OK);
      return;
    }
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    if (jobs->HasStartableJob()) {
      ReattachToJobs();
      GetAppCtrl()->PrepareConversion();
      return;
    }
    if (jobs->GetCount() > 0 && jobs->HasActiveJob()) AfxMessageBox(GetShellMessageText(37), MB_OK);
    else AfxMessageBox(GetShellMessageText(0), MB_OK);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvMainFrame::OnUpdateConvert(CCmdUI* pCmdUI) { pCmdUI->Enable(QVCanConvert(QVGetJobs())); }

// ---- Stop, Pause ----

void CQVConvCommandHandler::OnStop() {
  CWaitCursor wait;
  try {
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    if (!jobs->HasActiveJob()) {
      AfxMessageBox("There are no active items to stop.", MB_OK);
      return;
    }
    SmartPtr<CQVConvSettings> settings = GetAppSettings();
    if (settings->GetShowWarnings()) {
      BOOL dontShow = FALSE;
      const int answer = GetCommandUI().askWithCheckBox(
          "One or more items in the tasks list are still in progress.\nAre you sure you want to abort these "
          "conversions?",
          &dontShow, AfxGetMainWnd());
      settings->SetShowWarnings(dontShow ? 0 : 1);
      if (answer == 101 || answer == 102) return;
    }
    jobs->StopAll();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvCommandHandler::OnPause() {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  if (jobs->HasRunningUnpausedJob()) jobs->PauseAll();
}

// ---- Scheduled Conversion ----

void CQVConvCommandHandler::OnSchedule() {
  SmartPtr<CQVCONVJobsScheduler> scheduler = new CQVCONVJobsScheduler;
  SmartPtr<CQVCONVJobOverwriteSettings> overwrite = GetAppSettings()->GetOverwriteSettings();
  SmartPtr<CQVCONVShutdownAgent> agent = GetShutdownAgent();
  BOOL replace = overwrite->GetMode() == CQVCONVJobOverwriteSettings::ModeReplace;
  BOOL turnOff = agent->IsEnabled() ? TRUE : FALSE;
  CTime start = CTime::GetCurrentTime();
  CWnd* main = AfxGetMainWnd();
  if (GetCommandUI().schedule(main, replace, turnOff, start) != IDOK) return;

  SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
  SmartPtr<CQVCONVJobsCollection> jobs = ctrl->GetJobsCollection();
  scheduler->SetHost(ctrl.Get());
  scheduler->SetStartTime(start);
  scheduler->SetEnabled(1);
  // The mode of this run only: the one in force before comes back when the run ends or never
  // starts. A restore still waiting keeps the mode from before the first scheduled run.
  SmartPtr<CQVConvOverwriteModeRestorer>& pending = CQVConvOverwriteModeRestorer::Pending();
  const INT32 previousMode = pending ? pending->GetMode() : overwrite->GetMode();
  if (pending) {
    SmartPtr<CQVConvOverwriteModeRestorer> old = pending;
    pending = nullptr;
    old->Restore();
  }
  SmartPtr<CQVConvOverwriteModeRestorer> restorer = new CQVConvOverwriteModeRestorer(overwrite, previousMode);
  overwrite->SetMode(replace ? CQVCONVJobOverwriteSettings::ModeReplace : CQVCONVJobOverwriteSettings::ModeRename);
  agent->SetEnabled(turnOff ? 1 : 0);
  try {
    scheduler->OnTimer();
    GetCommandUI().waitForStart(main, scheduler, jobs);
  } catch (...) {
    scheduler->SetEnabled(0);
    scheduler->SetHost(nullptr);
    if (jobs->IsIdle()) restorer->Restore();
    else restorer->Watch(jobs), pending = restorer;
    throw;
  }
  scheduler->SetEnabled(0);
  scheduler->SetHost(nullptr);
  if (jobs->IsIdle()) {
    restorer->Restore();
  } else {
    restorer->Watch(jobs);
    pending = restorer;
  }
}

// ---- Turn Off Computer When Done ----

void CQVConvCommandHandler::OnTurnOffWhenDone() {
  SmartPtr<CQVCONVShutdownAgent> agent = GetShutdownAgent();
  agent->SetEnabled(agent->IsEnabled() ? 0 : 1);
  if (agent->IsEnabled() && QVGetJobs()->HasActiveJob()) agent->SetArmed();
}
