/*
 * Holds the single process-wide controller and turns the current profile into settings on the
 * queued tasks. Starting a conversion queues the tasks, copies the profile's target format, stream
 * mask and output folder into the standard and DVD ones, and then arms the shut-down agent. The
 * controller and the profile database refer to each other, so ReleaseAppCtrl must break that tie
 * before the controller can go. A change of profile, whether chosen by a caller or loaded from an
 * archive, passes through SelectProfile, which notifies the observers.
 */
#include "app/app_ctrl.h"

#include "app/settings.h"
#include "core/exception.h"
#include "core/state_depository.h"
#include "model/dvd_job.h"
#include "model/profiles/profiles_storage.h"
#include "model/shutdown_agent.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_info.h"

int ZRMSG_APPCTRL_PROFILE_CHANGED = NextMessageId();

namespace {

SmartPtr<CQVConvAppCtrl>& CtrlSingleton() {
  static SmartPtr<CQVConvAppCtrl> s_ctrl;
  return s_ctrl;
}

}  // namespace

SmartPtr<CQVConvAppCtrl> GetAppCtrl() {
  SmartPtr<CQVConvAppCtrl>& ctrl = CtrlSingleton();
  if (ctrl.IsNull()) ctrl = new CQVConvAppCtrl;
  return ctrl;
}

bool IsAppCtrlCreated() { return !CtrlSingleton().IsNull(); }

void ReleaseAppCtrl() {
  // The local reference keeps the controller alive while the global one is cleared and the
  // database is detached. Clearing the global alone would not destroy it, as the database still
  // holds a reference.
  SmartPtr<CQVConvAppCtrl> ctrl = CtrlSingleton();
  CtrlSingleton() = nullptr;
  if (!ctrl.IsNull()) ctrl->DetachFromProfiles();
}

BEGIN_ZRNOTIFY_MAP(CQVConvAppCtrl)
  ZRNOTIFY_HANDLER(ProfilesChanged, OnProfileChanged)
END_ZRNOTIFY_MAP()

CQVConvAppCtrl::CQVConvAppCtrl() : m_logFile(GetLogFile()) {
  SmartPtr<CQVProfProfilesStorage> profiles = GetProfilesStorage();
  try {
    m_strCurrentProfileName = profiles->GetDefaultProfileName(TRUE, TRUE);
  } catch (const CZRException&) {
    // A database that cannot be read has no default: no profile is current.
  }
  m_jobs = new CQVCONVJobsCollection;
  m_dispatcher = new CQVCONVJobsDispatcher;
  m_dispatcher->SetHost(m_jobs);
  m_uploadJob = new CQVCONVUploadToiTunesJob;
  // Observing starts last, when the members are in place.
  profiles->Attach(static_cast<IObserver*>(this));
  m_pProfiles = profiles.Get();
}

CQVConvAppCtrl::~CQVConvAppCtrl() {
  // Holders of a reference from GetJobsDispatcher can outlive the controller, so the dispatcher
  // loses its host before the collection is let go.
  if (!m_dispatcher.IsNull()) m_dispatcher->SetHost(nullptr);
  m_jobs.Reset();
  m_dispatcher.Reset();
  m_uploadJob.Reset();
  m_logFile.Reset();
}

void CQVConvAppCtrl::DetachFromProfiles() {
  ISubject* profiles = m_pProfiles;
  if (profiles == nullptr) return;
  // Cleared before detaching, so a repeated call returns at once.
  m_pProfiles = nullptr;
  // The database's reference on the controller goes last.
  SmartPtr<CQVConvAppCtrl> self(this);
  profiles->Detach(static_cast<IObserver*>(this));
}

void CQVConvAppCtrl::SelectProfile(LPCSTR name) {
  if (name == nullptr || *name == '\0') return;
  if (m_strCurrentProfileName.CompareNoCase(name) == 0) return;
  if (!GetProfilesStorage()->ProfileExists(name)) return;
  m_strCurrentProfileName = name;
  CZRMessage message(ZRMSG_APPCTRL_PROFILE_CHANGED);
  // The message lives on the stack; this extra reference keeps an observer's paired AddRef and
  // Release from bringing its count to zero.
  message.AddRef();
  try {
    Notify(nullptr, &message);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvAppCtrl::PrepareConversion() {
  PrepareJobs();
  GetShutdownAgent()->SetArmed();
}

void CQVConvAppCtrl::PrepareJobs() {
  // With a task already active, nothing is queued or updated, and only paused tasks are resumed.
  if (m_jobs->HasStartableJob() && !m_jobs->HasActiveJob()) {
    try {
      m_jobs->QueueAll();
      SmartPtr<CQVProfProfile> profile = GetProfilesStorage()->GetProfile(m_strCurrentProfileName);
      SmartPtr<CQVCONVTargetFormat> format = profile->GetTargetFormat();
      const INT32 streams = profile->GetProfileInfo()->GetAllowedStreams();
      const CString folder = GetAppSettings()->GetOutputFolder();
      for (int i = m_jobs->GetCount() - 1; i >= 0; --i) {
        SmartPtr<CQVCONVJob> job = m_jobs->GetJob(i);
        // A task that cannot be updated fails alone and the loop goes on with the others.
        try {
          UpdateJobFromProfile(job, format, streams, folder);
        } catch (const CZRException& e) {
          job->Fail(e.GetMessage());
        } catch (CException* e) {
          e->Delete();
          job->Fail("");
        } catch (...) {
          job->Fail("");
        }
      }
    } catch (...) {
      // The tasks are already queued here, so a failed profile look-up stops them all. The rethrow
      // also keeps PrepareConversion from arming the shut-down agent.
      m_jobs->StopAll();
      throw;
    }
  } else if (m_jobs->HasPausedJob()) {
    m_jobs->ResumeAll();
  }
}

void CQVConvAppCtrl::UpdateJobFromProfile(CQVCONVJob* job, CQVCONVTargetFormat* format, INT32 streamsMask,
                                          LPCSTR outputFolder) {
  SmartPtr<CQVCONVStandardJob> standard;
  if (IsDVDConversionJob(job))
    standard = GetDVDConversionJob(job);
  else if (IsStandardJob(job))
    standard = GetStandardJob(job);
  else
    return;
  // The format's state is copied into the task's own format object, so tasks do not share the
  // profile's.
  SmartPtr<CZRStateDepository> snapshot(new CZRStateDepository);
  snapshot->SaveState(format);
  snapshot->RestoreState(standard->GetTargetFormat());
  standard->SetAllowedStreams(streamsMask);
  standard->GetTargetInfo()->SetFolder(outputFolder);
}

void CQVConvAppCtrl::Serialize(CArchive& ar) {
  m_jobs->Serialize(ar);
  m_logFile->Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_strCurrentProfileName;
    return;
  }
  CString name;
  ar >> name;
  // If the database no longer has the stored profile, the current one stays.
  SelectProfile(name);
}

void CQVConvAppCtrl::OnProfileChanged(ISubject*, IMessage* message) {
  const CString* name = reinterpret_cast<const CString*>(static_cast<CZRGeneralMessage*>(message)->Param2);
  if (name == nullptr) return;
  // Nothing follows from a change of the current profile in the database.
  (void)(m_strCurrentProfileName.CompareNoCase(*name) == 0);
}
