// The ordered list of conversion tasks: the model behind the task lists, the host of the jobs
// dispatcher, the place where the whole-queue commands (convert, pause, resume, stop) are carried
// out job by job, and the first record of the tasks file.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>

#include "core/items_collection.h"
#include "model/job.h"

class CQVCONVJobsDispatcher;
class CQVCONVDVDStructRoot;

// Plain CZRMessage, no sender: a job of the list changed its status (or the queue was paused).
extern int ZRMSG_JOBS_CHANGED;

typedef CArray<SmartPtr<CQVCONVJob>, const SmartPtr<CQVCONVJob>&> CQVCONVJobArray;
typedef CArray<SmartPtr<CQVCONVDVDStructRoot>, const SmartPtr<CQVCONVDVDStructRoot>&> CQVCONVDVDStructRootArray;

// The record that starts the tasks file.
extern const char g_szTasksListSignature[];  // "qevaline_taskslist"

class CQVCONVJobsCollection : public CZREnumeratedItemsCollection, public IQVCONVJobCB {
 public:
  // Every job of a collection holds back its messages while the scope lives and sends them when
  // it ends.
  class CBlockSubObjectsMessages {
   public:
    explicit CBlockSubObjectsMessages(CQVCONVJobsCollection* jobs);
    ~CBlockSubObjectsMessages();
    CBlockSubObjectsMessages(const CBlockSubObjectsMessages&) = delete;
    CBlockSubObjectsMessages& operator=(const CBlockSubObjectsMessages&) = delete;

   private:
    CQVCONVJobsCollection* m_pJobs;
  };

  CQVCONVJobsCollection() = default;
  ~CQVCONVJobsCollection() override = default;

  // ---- adding (the base's indexes and messages) ----
  virtual int AddJob(CQVCONVJob* job);
  virtual int InsertJob(int index, CQVCONVJob* job);
  virtual void AddJobs(const CQVCONVJobArray& jobs, CZRIntArray& indexes);
  virtual void InsertJobs(int index, const CQVCONVJobArray& jobs, CZRIntArray& indexes);
  // The base's range error for a bad index.
  SmartPtr<CQVCONVJob> GetJob(int index);

  // ---- queries ----
  SmartPtr<CQVCONVJob> GetCurrentJob();
  int GetWorkingJobIndex();
  int HasStartableJob();
  int HasRunningUnpausedJob();
  int HasPausedJob();
  int IsConverting() { return HasActiveJob(); }
  int HasActiveJob();
  int IsIdle();
  int AreAllJobsActive();
  int HasSucceededJobAmong(const CZRIntArray& indexes);
  int GetCompletedCount();
  int GetSucceededCount();
  int GetUnsuccessfulCount();

  // ---- whole-queue operations ----
  void QueueAll();
  void ResumeAll();
  void PauseAll();
  void StopAll();
  void ResetFinishedJobs();
  // DVD jobs whose disc is gone; a job that is working stays until it has finished.
  void RemoveVanishedDVDJobs();
  void AttachObserverToJobs(IObserver* observer);
  void DetachObserverFromJobs(IObserver* observer);
  // Files, folders or DVD titles into new jobs, appended (index -1) or inserted, and selected;
  // the paths that failed are named in an error box.
  void Import(const CStringArray& paths, int index, const CQVCONVDVDStructRootArray* dvdStructures,
              BOOL nameByTitle);

  // The dispatcher that QueueAll and ResumeAll switch on (set by the dispatcher's host change).
  void SetDispatcher(CQVCONVJobsDispatcher* dispatcher) { m_pDispatcher = dispatcher; }
  CQVCONVJobsDispatcher* GetDispatcher() const { return m_pDispatcher; }

  // IQVCONVJobCB: ZRMSG_JOBS_CHANGED to the observers.
  void NotifyJobsChanged() override;

  // The collection record of the tasks file. Loading appends; any failure takes the jobs read so
  // far out again (the jobs the list held before stay) and passes on.
  void Serialize(CArchive& ar) override;

 protected:
  void SetDispatcherEnabled(int enabled);

  CQVCONVJobsDispatcher* m_pDispatcher = nullptr;
};

// Type tests of the list.
bool IsStandardJob(CQVCONVJob* job);
bool IsDVDConversionJob(CQVCONVJob* job);
// "{8FA63E85-...}": braces, upper-case hexadecimal.
CString GetJobTypeIdString(CQVCONVJob* job);
bool IsStandardJobTypeId(LPCSTR text);
bool IsDVDJobTypeId(LPCSTR text);
