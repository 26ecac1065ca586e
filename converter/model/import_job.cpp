/*
 * Builds conversion jobs from paths while a progress model runs, then places them in the jobs
 * collection. Import creates the import job and calls Run, which stores the arguments and passes
 * the object to RunJobModel. Execute then walks the paths, calling MakeJob for each, and sorts the
 * outcome into new jobs and failed paths. Import reads both lists after Run has returned, so the
 * object must live until then.
 */
#include "model/import_job.h"

#include "core/exception.h"
#include "core/file_utility.h"
#include "core/shell_utils.h"
#include "core/state_depository.h"
#include "core/utility.h"
#include "engine/dvd_struct.h"
#include "model/dvd_job.h"
#include "model/job_model_runner.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_info.h"

namespace {

constexpr char kImportFailedHeading[] = "One or more files couldn't be imported:\n";

}  // namespace

CQVCONVImportJob::CQVCONVImportJob() {
  SetTitle("Importing...");
  SetCanAbort(TRUE);
}

void CQVCONVImportJob::Run(const CStringArray* paths, int formatId, const CQVCONVDVDStructRootArray* dvdStructures,
                           BOOL nameByTitle, int kindIndex) {
  m_pPaths = paths;
  m_nFormatId = formatId;
  m_pDVDStructures = dvdStructures;
  m_bNameByTitle = nameByTitle ? 1 : 0;
  m_nKindIndex = kindIndex;
  // With no paths Execute is not run, so a fresh object keeps both result lists empty.
  if (!paths || paths->GetSize() == 0) return;
  PumpWaitingMessages();
  RunJobModel(this);
}

// Has three outcomes: a job, null when the user aborted, or an exception when this path cannot be
// used. Execute depends on the difference between the last two.
SmartPtr<CQVCONVJob> CQVCONVImportJob::MakeJob(int i) {
  const CString path = m_pPaths->GetAt(i);
  SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo(path);
  // Examining the source can take a while; handling the waiting messages here lets an abort click
  // be seen by the next test.
  PumpMessages();
  if (IsAbortRequested()) return nullptr;
  SmartPtr<CQVCONVJob> job;
  if (source->IsDVD()) {
    SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRoot(path);
    SmartPtr<CQVCONVDVDConversionJob> dvd = new CQVCONVDVDConversionJob(source, root);
    // The structures match the paths by index, but the array may be shorter or hold nulls; the job
    // then keeps the state read from the disc. This must come before the naming below, which reads
    // the selection.
    if (m_pDVDStructures && i < m_pDVDStructures->GetSize() && !m_pDVDStructures->GetAt(i).IsNull())
      CopySerializableState(dvd->GetSourceDVD(), m_pDVDStructures->GetAt(i));
    if (m_bNameByTitle) {
      int title = -1, chapter = -1;
      dvd->GetSourceDVD()->FindLastSelectedChapter(title, chapter);
      CString name;
      // Replaces the name set by the job's constructor: disc "MOVIE", title 1, chapter 5 gives
      // "MOVIE-Title 01-Chapter 05".
      name.Format("%s-Title %.2d-Chapter %.2d", dvd->GetSourceDVD()->GetDiscName().GetString(), title, chapter);
      // The disc's label is outside text: it must stay one name inside the target folder.
      dvd->GetTargetInfo()->SetFileName(MakeSafeFileName(name, "DVD"), TRUE);
    }
    job = dvd.Get();
  } else {
    job = new CQVCONVStandardJob(source, m_nKindIndex);
  }
  // A format id of -1 leaves the job's own target format as it is.
  if (m_nFormatId != -1) job->GetTargetFormat()->SetFormatId(m_nFormatId);
  return job;
}

void CQVCONVImportJob::Execute() {
  m_failedPaths.RemoveAll();
  m_newJobs.RemoveAll();
  Start();
  PumpMessages();
  try {
    const int count = static_cast<int>(m_pPaths->GetSize());
    for (int i = 0; i < count; ++i) {
      // Reported before the path is worked on: with 4 paths the first shows 25, and the last shows
      // 100 while it is still being examined.
      SetProgress(MulDiv(i + 1, 100, count));
      // Jobs made before the abort stay in the list, and Import still adds them.
      if (IsAbortRequested()) break;
      try {
        SmartPtr<CQVCONVJob> job = MakeJob(i);
        if (job.IsNull()) break;  // aborted while the source was examined
        m_newJobs.Add(job);
        PumpMessages();
      } catch (...) {
        // One unusable path is noted and the loop goes on with the next.
        m_failedPaths.Add(m_pPaths->GetAt(i));
      }
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

void CQVCONVJobsCollection::Import(const CStringArray& paths, int index, const CQVCONVDVDStructRootArray* dvdStructures,
                                   BOOL nameByTitle) {
  SmartPtr<CQVCONVImportJob> import = new CQVCONVImportJob;
  try {
    import->Run(&paths, -1, dvdStructures, nameByTitle, 3);
    const CQVCONVJobArray& jobs = import->GetNewJobs();
    for (INT_PTR i = 0; i < jobs.GetSize(); ++i) jobs[i]->SetChangeCallback(this);
    if (jobs.GetSize() > 0) {
      CZRIntArray indexes;
      if (index == -1)
        AddJobs(jobs, indexes);
      else
        InsertJobs(index, jobs, indexes);
      // The new jobs become the selection in one change.
      CZRIntArray states;
      // Sized after the jobs were added, so the array covers old and new ones. With 5 old jobs and
      // new indexes 1 and 2, the states are 0,1,1,0,0,0,0.
      states.SetSize(GetCount());
      for (INT_PTR k = 0; k < states.GetSize(); ++k) states[k] = 0;
      for (INT_PTR k = 0; k < indexes.GetSize(); ++k) states[indexes[k]] = 1;
      SetSelectionStates(states);
    }
    if (import->GetFailedPaths().GetSize() > 0)
      ShowErrorMessage(FormatFailedFilesText(kImportFailedHeading, import->GetFailedPaths()));
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}
