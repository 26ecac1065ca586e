// Adds converted files to the user's iTunes library through the iTunes automation server,
// late-bound by its dispatch identifiers, inside the job-progress dialog.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <windows.h>
#include <oleauto.h>

#include "core/job_model.h"

// The iTunes application class.
extern const CLSID CLSID_QVCONViTunesApp;

// The dispatch identifiers the job calls.
constexpr DISPID QVDISPID_ITUNES_LIBRARY_PLAYLIST = 0x60020036;  // property get on the application
constexpr DISPID QVDISPID_ITUNES_ADD_FILE = 0x60040000;          // method (path) on that object
constexpr DISPID QVDISPID_ITUNES_IN_PROGRESS = 0x60020000;       // property get on the status

// False for the rest of the process once the iTunes application could not be created.
BOOL IsITunesAvailable();
// Back to available (tests that simulate an installation after a missing one).
void ResetITunesAvailable();

class CQVCONVUploadToiTunesJob : public CRefCountImpl<CZRJobModel> {
 public:
  // Title "Uploading into iTunes", cancelable.
  CQVCONVUploadToiTunesJob();
  ~CQVCONVUploadToiTunesJob() override = default;

  // Nothing for an empty list; otherwise takes the list and runs the job (RunJobModel).
  void Run(const CStringArray& files);
  // The upload; afterwards the files that were not added are named in an error box.
  void Execute() override;
  int IsIdle() const { return m_bIdle; }

 protected:
  // Adds the files from the first one; the index of the file being added is kept up to date, so
  // that a failure can name the files not added.
  void Upload(INT_PTR& current, CStringArray& failed);

  CStringArray m_files;
  INT32 m_bIdle = 1;
};
