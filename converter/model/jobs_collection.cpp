/*
 * Keeps the ordered queue of conversion jobs, answers questions about their states, runs
 * operations over the whole queue, and saves and loads it. The base list holds generic items, and
 * GetJob turns them back into jobs for the other methods. Queuing and resuming mark or start the
 * jobs first and then enable the dispatcher, while pausing disables it first. In the tasks file a
 * type id ahead of each record decides which job class is built, so reading has to follow the
 * order of writing exactly.
 */
#include "model/jobs_collection.h"

#include <objbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/dvd_struct.h"
#include "model/dvd_job.h"
#include "model/jobs_dispatcher.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "text/message_catalogue.h"

// Assigned at start-up, so it is no compile-time constant and cannot serve as a case label.
int ZRMSG_JOBS_CHANGED = NextMessageId();

// Loading compares this text exactly, so changing it makes tasks files already saved unreadable.
const char g_szTasksListSignature[] = "qevaline_taskslist";

namespace {

// The standard job kind index of every job the system creates: no lock of its own type.
constexpr int kNoKindLock = 3;

// StringFromIID allocates the text, which must go back through CoTaskMemFree; it is copied into
// the result before that.
CString GuidText(REFGUID id) {
  LPOLESTR text = nullptr;
  if (FAILED(StringFromIID(id, &text)) || !text) throw CZRException(GetMessageText(139));
  CString result(text);
  CoTaskMemFree(text);
  return result;
}

// Compares parsed GUIDs and not their text, so the case of the hex digits does not matter. Text
// that does not parse answers false.
bool TextIsGuid(LPCSTR text, REFGUID id) {
  IID parsed;
  CStringW wide(text ? text : "");
  return SUCCEEDED(IIDFromString(wide.GetString(), &parsed)) && IsEqualGUID(parsed, id);
}

}  // namespace

// ---- type tests ----

bool IsStandardJob(CQVCONVJob* job) {
  void* p = nullptr;
  if (!job || !job->QueryJobType(IID_CQVCONVStandardJob, &p)) return false;
  // QueryJobType gave out a new reference, which is dropped here since only the answer matters.
  // The cast relies on the pointer having been stored as a CQVCONVJob*; a pointer to another of
  // the job's bases could have a different address.
  static_cast<CQVCONVJob*>(p)->Release();
  return true;
}

bool IsDVDConversionJob(CQVCONVJob* job) {
  void* p = nullptr;
  if (!job || !job->QueryJobType(IID_CQVCONVDVDConversionJob, &p)) return false;
  static_cast<CQVCONVJob*>(p)->Release();
  return true;
}

CString GetJobTypeIdString(CQVCONVJob* job) { return GuidText(job->GetJobTypeId()); }

bool IsStandardJobTypeId(LPCSTR text) { return TextIsGuid(text, IID_CQVCONVStandardJob); }

bool IsDVDJobTypeId(LPCSTR text) { return TextIsGuid(text, IID_CQVCONVDVDConversionJob); }

// ---- holding the jobs' messages ----

CQVCONVJobsCollection::CBlockSubObjectsMessages::CBlockSubObjectsMessages(CQVCONVJobsCollection* jobs)
    : m_pJobs(jobs) {
  // The destructor walks the list as it is then, so jobs must not be added or removed while the
  // block lives: a removed job would stay held, and an added one would get EndHold without
  // BeginHold.
  const int n = m_pJobs->GetCount();
  for (int i = 0; i < n; ++i) m_pJobs->GetJob(i)->BeginHold();
}

CQVCONVJobsCollection::CBlockSubObjectsMessages::~CBlockSubObjectsMessages() {
  const int n = m_pJobs->GetCount();
  for (int i = 0; i < n; ++i) {
    // Caught per job, so one failing EndHold does not leave the later jobs held, and no exception
    // leaves the destructor.
    try {
      m_pJobs->GetJob(i)->EndHold();
    } catch (...) {
    }
  }
}

// ---- adding ----

int CQVCONVJobsCollection::AddJob(CQVCONVJob* job) { return Add(SmartPtr<IZREnumeratedItem>(job)); }

int CQVCONVJobsCollection::InsertJob(int index, CQVCONVJob* job) {
  return InsertAt(index, SmartPtr<IZREnumeratedItem>(job));
}

void CQVCONVJobsCollection::AddJobs(const CQVCONVJobArray& jobs, CZRIntArray& indexes) {
  CZREnumeratedItemArray items;
  for (INT_PTR i = 0; i < jobs.GetSize(); ++i) items.Add(SmartPtr<IZREnumeratedItem>(jobs[i].Get()));
  AddRange(items, indexes);
}

void CQVCONVJobsCollection::InsertJobs(int index, const CQVCONVJobArray& jobs, CZRIntArray& indexes) {
  CZREnumeratedItemArray items;
  for (INT_PTR i = 0; i < jobs.GetSize(); ++i) items.Add(SmartPtr<IZREnumeratedItem>(jobs[i].Get()));
  InsertRange(index, items, indexes);
}

SmartPtr<CQVCONVJob> CQVCONVJobsCollection::GetJob(int index) {
  SmartPtr<IZREnumeratedItem> item = GetAt(index);
  CQVCONVJob* job = dynamic_cast<CQVCONVJob*>(item.Get());
  // Callers use the result without a null test, which this throw makes possible; an empty item
  // ends here as well.
  if (!job) throw CZRNoInterfaceException("job");
  return job;
}

// ---- queries ----

SmartPtr<CQVCONVJob> CQVCONVJobsCollection::GetCurrentJob() {
  // Queued counts as active, so a queued job at index 0 is answered even when the job at index 1
  // is working.
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->IsActive()) return job;
  }
  return nullptr;
}

// A paused job also matches, because pausing changes the working sub-state and not the state.
int CQVCONVJobsCollection::GetWorkingJobIndex() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetJob(i)->GetState() == CZRJobStatus::StateWorking) return i;
  return -1;
}

// Looks for a job that QueueAll or ResumeAll could move on: idle, completed, paused or held in the
// queue.
int CQVCONVJobsCollection::HasStartableJob() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    switch (job->GetState()) {
      case CZRJobStatus::StateIdle:
      case CZRJobStatus::StateCompleted:
        return 1;
      case CZRJobStatus::StateWorking:
        if (job->GetWorkingState() == CZRJobStatus::WorkingPaused) return 1;
        break;
      case CZRJobStatus::StateQueued:
        if (job->GetQueuedState() == CZRJobStatus::QueuedHeld) return 1;
        break;
    }
  }
  return 0;
}

// A queued job that is not held counts too, so the answer can be 1 while nothing is working yet.
int CQVCONVJobsCollection::HasRunningUnpausedJob() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->GetState() == CZRJobStatus::StateWorking && job->GetWorkingState() != CZRJobStatus::WorkingPaused)
      return 1;
    if (job->GetState() == CZRJobStatus::StateQueued && job->GetQueuedState() != CZRJobStatus::QueuedHeld) return 1;
  }
  return 0;
}

int CQVCONVJobsCollection::HasPausedJob() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->GetState() == CZRJobStatus::StateWorking && job->GetWorkingState() == CZRJobStatus::WorkingPaused)
      return 1;
    if (job->GetState() == CZRJobStatus::StateQueued && job->GetQueuedState() == CZRJobStatus::QueuedHeld) return 1;
  }
  return 0;
}

int CQVCONVJobsCollection::HasActiveJob() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetJob(i)->IsActive()) return 1;
  return 0;
}

// An empty list answers 1 here and in AreAllJobsActive, since no job speaks against either.
int CQVCONVJobsCollection::IsIdle() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (!GetJob(i)->IsNotActive()) return 0;
  return 1;
}

int CQVCONVJobsCollection::AreAllJobsActive() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (!GetJob(i)->IsActive()) return 0;
  return 1;
}

int CQVCONVJobsCollection::HasSucceededJobAmong(const CZRIntArray& indexes) {
  // The indexes must fit the current list; an outdated one may name a different job after a
  // removal.
  for (INT_PTR k = 0; k < indexes.GetSize(); ++k)
    if (GetJob(indexes[k])->IsSucceeded()) return 1;
  return 0;
}

int CQVCONVJobsCollection::GetCompletedCount() {
  int count = 0;
  const int n = GetCount();
  // Counts succeeded, stopped and failed jobs alike, so it equals GetSucceededCount plus
  // GetUnsuccessfulCount.
  for (int i = 0; i < n; ++i) count += GetJob(i)->GetState() == CZRJobStatus::StateCompleted;
  return count;
}

int CQVCONVJobsCollection::GetSucceededCount() {
  int count = 0;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) count += GetJob(i)->IsSucceeded() ? 1 : 0;
  return count;
}

int CQVCONVJobsCollection::GetUnsuccessfulCount() {
  int count = 0;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) count += GetJob(i)->IsUnsuccessful() ? 1 : 0;
  return count;
}

// ---- whole-queue operations ----

void CQVCONVJobsCollection::SetDispatcherEnabled(int enabled) {
  if (m_pDispatcher) m_pDispatcher->SetEnabled(enabled);
}

void CQVCONVJobsCollection::QueueAll() {
  GetJobOverwriteSettings()->ResetAnswer();
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    // Completed jobs are queued again along with idle ones. Active jobs are left alone, as
    // SetQueued would take a working job out of its working state.
    if (job->IsNotActive()) job->SetQueued(CZRJobStatus::QueuedReady);
  }
  SetDispatcherEnabled(1);
}

void CQVCONVJobsCollection::ResumeAll() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    // A paused job already has a conversion under way and continues through Start; a held one only
    // becomes ready and waits for its turn.
    if (job->IsPaused())
      job->Start();
    else if (job->GetState() == CZRJobStatus::StateQueued && job->GetQueuedState() == CZRJobStatus::QueuedHeld)
      job->SetQueued(CZRJobStatus::QueuedReady);
  }
  SetDispatcherEnabled(1);
}

void CQVCONVJobsCollection::PauseAll() {
  // Switched off before the loop, so that the dispatcher does not start a queued job while the
  // others are being paused.
  SetDispatcherEnabled(0);
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->GetState() == CZRJobStatus::StateWorking && job->GetWorkingState() != CZRJobStatus::WorkingPaused)
      job->Pause();
    else if (job->GetState() == CZRJobStatus::StateQueued && job->GetQueuedState() != CZRJobStatus::QueuedHeld)
      job->SetQueued(CZRJobStatus::QueuedHeld);
  }
  NotifyJobsChanged();
}

void CQVCONVJobsCollection::StopAll() {
  // Hold-aware messages of the jobs wait until this block is destroyed after the loop, so
  // observers receive them when each active job has been told to stop.
  CBlockSubObjectsMessages block(this);
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->IsActive()) job->Stop();
  }
}

void CQVCONVJobsCollection::ResetFinishedJobs() {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (job->IsNotActive()) job->Reset();
  }
}

void CQVCONVJobsCollection::RemoveVanishedDVDJobs() {
  // Indexes are gathered first and removed together, because removing inside the loop would shift
  // the later jobs and make the fixed count too large.
  CZRIntArray vanished;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    SmartPtr<CQVCONVJob> job = GetJob(i);
    if (!IsDVDConversionJob(job)) continue;
    // Removing a working job would destroy it under its own conversion: it fails by itself
    // when its disc is gone, and goes at the next device change.
    if (job->GetState() == CZRJobStatus::StateWorking) continue;
    const CString path = job->GetSourceInfo()->m_strPath;
    // The source may be a file or a folder, so it counts as gone only when both tests fail.
    if (!FileExists(path) && !HasDirectoryAttribute(path)) vanished.Add(i);
  }
  if (vanished.GetSize() > 0) RemoveItems(vanished);
}

void CQVCONVJobsCollection::AttachObserverToJobs(IObserver* observer) {
  // Reaches only the jobs now in the list; one added later has to be attached separately.
  const int n = GetCount();
  for (int i = 0; i < n; ++i) GetJob(i)->Attach(observer);
}

void CQVCONVJobsCollection::DetachObserverFromJobs(IObserver* observer) {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) GetJob(i)->Detach(observer);
}

void CQVCONVJobsCollection::NotifyJobsChanged() {
  CZRMessage message(ZRMSG_JOBS_CHANGED);
  Notify(nullptr, &message);
}

// ---- the tasks file ----

void CQVCONVJobsCollection::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const int n = GetCount();
    ar << g_szTasksListSignature;
    ar << static_cast<INT32>(n);
    for (int i = 0; i < n; ++i) {
      SmartPtr<CQVCONVJob> job = GetJob(i);
      // The type id leads the record because loading must know the class before it can read on.
      // The source info, and for a DVD job its disc structure, come before the job's own data
      // since the constructors need them.
      ar << GetJobTypeIdString(job).GetString();
      job->GetSourceInfo()->Serialize(ar);
      if (IsDVDConversionJob(job)) GetDVDConversionJob(job)->GetSourceDVD()->Serialize(ar);
      job->Serialize(ar);
    }
    return;
  }
  // A damaged file takes back only the jobs it added (at start-up the list is empty anyway).
  const int before = GetCount();
  try {
    CString signature;
    ar >> signature;
    // Checked before the count is read, so a foreign file adds no job.
    if (signature != g_szTasksListSignature) throw CZRException(GetMessageText(157));
    INT32 count = 0;
    ar >> count;
    for (INT32 i = 0; i < count; ++i) {
      CString type;
      ar >> type;
      SmartPtr<CQVCONVJob> job;
      if (IsStandardJobTypeId(type)) {
        SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
        source->Serialize(ar);
        job = new CQVCONVStandardJob(source, kNoKindLock);
      } else if (IsDVDJobTypeId(type)) {
        SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
        SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRootDummy;
        source->Serialize(ar);
        root->Serialize(ar);
        job = new CQVCONVDVDConversionJob(source, root);
      } else {
        // Records carry no length, so an unknown type cannot be skipped and ends the loading.
        throw CZRInvalidArgumentException("");
      }
      // The job is read completely before it joins the list, so a failure halfway through leaves
      // no half-filled job there.
      job->Serialize(ar);
      AddJob(job);
    }
  } catch (...) {
    if (before == 0) {
      RemoveAll();
    } else if (GetCount() > before) {
      CZRIntArray added;
      // New jobs stand at the end: with 2 jobs before and 5 now, indexes 2, 3 and 4 are removed.
      for (int i = before; i < GetCount(); ++i) added.Add(i);
      RemoveItems(added);
    }
    // Passed on after the clean-up, so the caller still learns that loading failed.
    throw;
  }
}
