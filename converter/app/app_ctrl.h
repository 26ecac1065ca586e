// The converter's model root: owns the task list, the dispatcher that starts queued tasks and the
// upload-to-iTunes job, keeps the name of the current device profile, and is the body of the
// tasks file. Views and commands reach the model through it.
#pragma once

#include <afx.h>

#include "core/message.h"
#include "core/observer.h"
#include "core/serializable.h"
#include "core/state_depository.h"
#include "core/subject.h"
#include "engine/dvd_struct.h"
#include "model/jobs_collection.h"
#include "model/jobs_dispatcher.h"
#include "model/jobs_scheduler.h"
#include "model/upload_itunes_job.h"
#include "storage/log_file.h"

// Plain CZRMessage, no sender excluded: the current profile changed (GetCurrentProfileName).
extern int ZRMSG_APPCTRL_PROFILE_CHANGED;

// The controller's subject and observer parts in one object; the subject part is also the
// scheduler's host.
class CQVCONVTargetFormat;

class CQVConvAppCtrlBase : public IQVCONVConversionHost, public CZRObserverDispatcher {
 public:
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  LONG AddRef() override = 0;
  LONG Release() override = 0;
};

class CQVConvAppCtrl : public CRefCountImpl<CZRSafeSubject<CQVConvAppCtrlBase>>, public IZRSerializable {
 public:
  // Takes a reference on the log file, selects the database's default profile, creates the
  // jobs collection, the dispatcher bound to it and the upload job, and observes the profile
  // database.
  CQVConvAppCtrl();
  ~CQVConvAppCtrl() override;

  // New references (empty when not set).
  SmartPtr<CQVCONVJobsCollection> GetJobsCollection() const { return m_jobs; }
  SmartPtr<CQVCONVJobsDispatcher> GetJobsDispatcher() const { return m_dispatcher; }
  SmartPtr<CQVCONVUploadToiTunesJob> GetUploadToiTunesJob() const { return m_uploadJob; }
  CString GetCurrentProfileName() const { return m_strCurrentProfileName; }

  // Makes a profile current: nothing for an empty name, the current name (any case) or a name
  // the database lacks; else stores it and sends ZRMSG_APPCTRL_PROFILE_CHANGED. An observer's
  // exception is reported in a message box; a failing database look-up goes to the caller.
  void SelectProfile(LPCSTR name);

  // Brings the waiting tasks up to date with the current profile and the output folder and
  // starts the queue (or resumes paused tasks), then arms the shut-down agent.
  void PrepareConversion();

  // Jobs collection record, log file record, current profile name. Loading selects the stored
  // profile.
  void Serialize(CArchive& ar) override;

  // The profile database's profiles-changed message.
  void OnProfileChanged(ISubject* subject, IMessage* message);

  // IQVCONVConversionHost: what the scheduler calls.
  CQVCONVJobsCollection* GetJobsCollection() override { return m_jobs.Get(); }
  void StartConversion() override { PrepareConversion(); }

  // Stops observing the profile database, which holds a reference on the controller
  // (ReleaseAppCtrl does it).
  void DetachFromProfiles();

  DECLARE_ZRNOTIFY_MAP()

 protected:
  // The queue preparation: queues, updates every standard and DVD task from the last to the
  // first, or resumes paused tasks.
  void PrepareJobs();
  // One task: the profile's target format by state snapshot, its allowed-streams mask and the
  // output folder.
  void UpdateJobFromProfile(CQVCONVJob* job, CQVCONVTargetFormat* format, INT32 streamsMask,
                            LPCSTR outputFolder);

  SmartPtr<CQVCONVJobsCollection> m_jobs;
  SmartPtr<CQVCONVJobsDispatcher> m_dispatcher;
  SmartPtr<CQVCONVUploadToiTunesJob> m_uploadJob;
  CString m_strCurrentProfileName;
  SmartPtr<CZRLogFile> m_logFile;
  // The profile database observed (given back on destruction).
  ISubject* m_pProfiles = nullptr;
};

// CQVCONVDVDStructRootDummy (a root that only receives a copied state) is in engine/dvd_struct.h.

// The process-wide controller, made on the first call (a new reference).
SmartPtr<CQVConvAppCtrl> GetAppCtrl();
bool IsAppCtrlCreated();
// Gives the global reference back and clears it; the next GetAppCtrl makes a new one.
void ReleaseAppCtrl();
