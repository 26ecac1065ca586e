// Turns a list of paths into new conversion jobs inside the job-progress dialog: a DVD path
// becomes a DVD conversion job, any other path a standard job. The paths that cannot be made
// into jobs are collected for the caller's message.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "core/job_model.h"
#include "model/jobs_collection.h"

class CQVCONVImportJob : public CRefCountImpl<CZRJobModel> {
 public:
  // Title "Importing...", cancelable.
  CQVCONVImportJob();
  ~CQVCONVImportJob() override = default;

  // Keeps the arguments (the arrays are not copied and must outlive the run); with paths, lets
  // the waiting messages be handled, then runs the job (RunJobModel).
  void Run(const CStringArray* paths, int formatId, const CQVCONVDVDStructRootArray* dvdStructures, BOOL nameByTitle,
           int kindIndex);
  void Execute() override;

  const CQVCONVJobArray& GetNewJobs() const { return m_newJobs; }
  const CStringArray& GetFailedPaths() const { return m_failedPaths; }

 protected:
  // One path into one job; throws when it cannot be made.
  SmartPtr<CQVCONVJob> MakeJob(int index);

  const CStringArray* m_pPaths = nullptr;
  INT32 m_nFormatId = -1;
  INT32 m_nKindIndex = 3;
  const CQVCONVDVDStructRootArray* m_pDVDStructures = nullptr;
  INT32 m_bNameByTitle = 0;
  CQVCONVJobArray m_newJobs;
  CStringArray m_failedPaths;
};
