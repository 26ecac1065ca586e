// The converter's process-wide command handler: the commands on the task queue and the task list
// (add, queue, information, iTunes, preferences, web addresses) with their enabling rules. The
// main frame asks it first for every command; the queue commands are in queue_commands.cpp, the
// add, information and iTunes commands in add_commands.cpp.
#pragma once

#include <afxwin.h>
#include <afxtempl.h>

#include <functional>

#include "core/file_utility.h"
#include "core/items_collection.h"
#include "core/refcount.h"

class CQVCONVDVDStructRoot;
class CQVCONVJob;
class CQVCONVJobsCollection;
class CQVCONVStandardJob;
class CQVCONVJobsScheduler;

class CQVConvCommandHandler : public CCmdTarget, public CRefCountImpl<IRefCount> {
 public:
  CQVConvCommandHandler() = default;
  ~CQVConvCommandHandler() override = default;

  // Add File(s): the file dialog on the last source folder and filter; FALSE when cancelled.
  BOOL ChooseFilesToAdd(CStringArray& paths);
  // The file-dialog filter of the source formats ("description|patterns|...||").
  static CString BuildSourceFilter();

  // ---- commands ----
  afx_msg void OnAddFiles();
  afx_msg void OnAddFolder();
  afx_msg void OnAddDVD();
  afx_msg void OnPreferences();
  afx_msg void OnTurnOffWhenDone();
  afx_msg void OnInsertCompletedToITunes();
  afx_msg void OnInsertSelectedToITunes();
  afx_msg void OnAutoInsertToITunes();
  afx_msg void OnStop();
  afx_msg void OnPause();
  afx_msg void OnResume();
  afx_msg void OnSchedule();
  afx_msg void OnTargetFileInfo();
  afx_msg void OnSourceFileInfo();
  afx_msg void OnVisitOnline();
  afx_msg void OnSupportForums();
  afx_msg void OnFAQ();
  afx_msg void OnSupportTicket();
  afx_msg void OnTaskProperties();

  // ---- enabling ----
  afx_msg void OnUpdateAdd(CCmdUI* pCmdUI);
  afx_msg void OnUpdateTurnOffWhenDone(CCmdUI* pCmdUI);
  afx_msg void OnUpdateInsertCompletedToITunes(CCmdUI* pCmdUI);
  afx_msg void OnUpdateInsertSelectedToITunes(CCmdUI* pCmdUI);
  afx_msg void OnUpdateStop(CCmdUI* pCmdUI);
  afx_msg void OnUpdatePause(CCmdUI* pCmdUI);
  afx_msg void OnUpdateResume(CCmdUI* pCmdUI);
  afx_msg void OnUpdateSchedule(CCmdUI* pCmdUI);
  afx_msg void OnUpdateTargetFileInfo(CCmdUI* pCmdUI);
  afx_msg void OnUpdateSourceFileInfo(CCmdUI* pCmdUI);

 protected:
  // Gathers the target paths of the succeeded standard and DVD tasks at the indexes (all tasks
  // when null) and hands them to the upload job; the iTunes message afterwards when asked.
  void InsertToITunes(const CZRIntArray* indexes, bool tellWhenMissing);
  // Opens the address of a setting with the shell (http and https only).
  void OpenWebAddress(LPCSTR key, LPCSTR defaultAddress);

  DECLARE_MESSAGE_MAP()
};

// The process-wide handler, made on the first call (a new reference).
SmartPtr<CQVConvCommandHandler> GetCommandHandler();
// Gives the global reference back (process clean-up; tests start afresh).
void ReleaseCommandHandler();

// The controller's task list (a new reference).
SmartPtr<CQVCONVJobsCollection> QVGetJobs();
// The task as the standard task it is (a DVD task is one too); null for another kind.
SmartPtr<CQVCONVStandardJob> QVGetFileOrDVDJob(CQVCONVJob* job);
// A string resource of the program (empty when missing).
CString QVLoadString(UINT id);

// ---- the queue's enabling rules, shared by the handler, the frame and the views ----
// Convert and Resume: (a task startable and the list idle) or a task paused or the list empty.
bool QVCanConvert(CQVCONVJobsCollection* jobs);
// Scheduled Conversion: a task startable and the list idle.
bool QVCanSchedule(CQVCONVJobsCollection* jobs);

// ---- the dialogs and choosers the commands run ----
// The entries a drive dialog hands back: each drive or folder with the files that prove it holds
// a DVD-Video ("...\VIDEO_TS\VIDEO_TS.IFO").
typedef CArray<SmartPtr<CZRFileUtility::CDriveInfo>, const SmartPtr<CZRFileUtility::CDriveInfo>&> CQVConvDriveEntries;

// The dialogs' own modules define these (weak defaults answer IDCANCEL).
// Preferences dialog, modal.
int RunPreferencesDialog(CWnd* parent);
// The drive and folder dialog over a new DVD drive list: IDOK or IDC_QVCONV_SELECT_CHAPTERS with
// the chosen entries, IDCANCEL.
int RunDVDDrivesDialog(CWnd* parent, LPCSTR title, UINT templateId, CQVConvDriveEntries& chosen);
// The DVD features (chapter) dialog: mode 1 adding, 0 editing; structure may be null (several
// discs). perChapter: the "&Put each chapter in a separate file" box after the dialog.
int RunDVDFeaturesDialog(CWnd* parent, int mode, CQVCONVDVDStructRoot* structure, BOOL& perChapter);
// The schedule dialog: overwrite and turnOff in and out, the start time out; IDOK or IDCANCEL.
int RunScheduleDialog(CWnd* parent, BOOL& overwrite, BOOL& turnOff, CTime& startTime);
// The waiting dialog of a scheduled start; runs until the queue has started or the user cancels.
int RunStartWaitingDialog(CWnd* parent, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* jobs);

// What the commands call to ask the user; tests put their own answers in.
struct QVConvCommandUI {
  std::function<BOOL(CWnd* parent, CStringArray& paths, CString& folder, LPCSTR filter, int& filterIndex,
                     LPCSTR title, LPCSTR okText)>
      chooseFiles;
  std::function<BOOL(CWnd* parent, CString& folder, LPCSTR initialFolder, LPCSTR title, UINT flags)> browseFolder;
  std::function<int(CWnd* parent)> preferences;
  std::function<int(CWnd* parent, LPCSTR title, UINT templateId, CQVConvDriveEntries& chosen)> selectDrives;
  std::function<int(CWnd* parent, int mode, CQVCONVDVDStructRoot* structure, BOOL& perChapter)> dvdFeatures;
  std::function<int(CWnd* parent, BOOL& overwrite, BOOL& turnOff, CTime& startTime)> schedule;
  std::function<int(CWnd* parent, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* jobs)> waitForStart;
  // The shell's "open" of a web address.
  std::function<void(LPCSTR address)> openAddress;
  // Yes/No question with "&Don't show this dialog again": 100 Yes, 101 No, 102 Cancel.
  std::function<int(LPCSTR text, BOOL* dontShowAgain, CWnd* parent)> askWithCheckBox;
};
// The process-wide set, filled with the real dialogs.
QVConvCommandUI& GetCommandUI();
// Puts the real dialogs back.
void ResetCommandUI();
