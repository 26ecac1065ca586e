// The DVD conversion task: the selected titles and chapters of a disc (or a VIDEO_TS folder)
// converted into one target file. The DVD structure holds the user's selection; the job names
// the target after the disc, hands the selection to the converter before the conversion starts
// and turns the chapter position into overall progress.
#pragma once

#include "engine/dvd_struct.h"
#include "model/standard_job.h"

class CQVCONVDVDConversionJob : public CQVCONVStandardJob {
 public:
  // CZRInvalidArgumentException for no DVD structure.
  CQVCONVDVDConversionJob(CQVCONVSourceInfo* sourceInfo, CQVCONVDVDStructRoot* dvd);
  ~CQVCONVDVDConversionJob() override;

  bool QueryJobType(REFGUID typeId, void** job) override;
  GUID GetJobTypeId() override { return IID_CQVCONVDVDConversionJob; }

  // CZRNoInterfaceException "DVD conversion job - source DVD" without one.
  SmartPtr<CQVCONVDVDStructRoot> GetSourceDVD();

  CString GetDisplayName() override;
  BOOL BookLocks() override;
  BOOL IsLockedOut() override { return CQVCONVStandardJob::IsLockedOut(); }
  int GetResizeQuality() override { return 1; }
  // CZRException "No chapters selected for conversion." when nothing is selected.
  void Convert() override;
  // Writes the selection into the converter's DVD source.
  void OnConverterReady(CQVCONVConverter* converter) override;
  BOOL IsSourceOnRemovableDrive() override { return FALSE; }
  void Serialize(CArchive& ar) override;

  void OnTitleChanged(ISubject* subject, IMessage* message);
  void OnChapterChanged(ISubject* subject, IMessage* message);
  DECLARE_ZRNOTIFY_MAP()

  // The naming counter of DVDs from folders (tests start it afresh).
  static void ResetNamingCounter();

 protected:
  void NameTarget();

  SmartPtr<CQVCONVDVDStructRoot> m_dvd;
};
