// The shell's dialogs as the commands run them.
#include "app/dialogs_run.h"

#include "app/dvd_select_dlg.h"
#include "app/preferences_dlg.h"
#include "app/schedule_dlg.h"
#include "engine/drives_media.h"
#include "engine/file_info_sheet.h"
#include "ui/overwrite_dlg.h"

int RunPreferencesDialog(CWnd* parent) {
  CQVCONVPreferencesDlg dlg(parent);
  return static_cast<int>(dlg.DoModal());
}

// The list is emptied first, so after a cancel the caller finds no entries from an earlier run.
int RunDVDDrivesDialog(CWnd* parent, LPCSTR title, UINT templateId, CQVConvDriveEntries& chosen) {
  chosen.RemoveAll();
  // This pointer keeps the list alive after the dialog has let go of it, because the entries are
  // read afterwards.
  SmartPtr<CQVCONVEnumDrivesMedia> drives = new CQVCONVEnumDrivesMediaDVD;
  CQVCONVEnumDrivesMediaDlg dlg(title, templateId, 0, parent);
  dlg.SetModel(drives);
  const int result = static_cast<int>(dlg.DoModal());
  dlg.SetModel(nullptr);
  // On these two results the dialog has already removed what was not chosen, so all that is left
  // in the list is the choice.
  if (result == IDOK || result == IDR_DVDSEL_CHAPTERS)
    for (int i = 0; i < drives->GetCount(); ++i) chosen.Add(drives->GetAt(i));
  return result;
}

int RunScheduleDialog(CWnd* parent, BOOL& overwrite, BOOL& turnOff, CTime& startTime) {
  // Any nonzero BOOL is reduced to 1 before it reaches the dialog.
  CQVCONVScheduleDlg dlg(overwrite ? 1 : 0, turnOff ? 1 : 0, parent);
  const int result = static_cast<int>(dlg.DoModal());
  if (result != IDOK) return result;
  overwrite = dlg.GetOverwrite() ? TRUE : FALSE;
  turnOff = dlg.GetTurnOff() ? TRUE : FALSE;
  startTime = dlg.GetStartTime();
  return result;
}

int RunStartWaitingDialog(CWnd* parent, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* jobs) {
  CQVCONVJobsStartWaitingDlg dlg(scheduler, parent);
  dlg.SetModel(jobs);
  const int result = static_cast<int>(dlg.DoModal());
  // The job list belongs to the caller, so the dialog gives it up before it is destroyed.
  dlg.SetModel(nullptr);
  return result;
}

UINT RunOverwriteDialog(LPCSTR caption, LPCSTR question, int mode) {
  CWnd* main = AfxGetMainWnd();
  // A main window object whose window is already gone is not used as parent.
  CZROverwriteDlg dlg(main != nullptr && ::IsWindow(main->m_hWnd) ? main : nullptr);
  dlg.SetTexts(caption, question);
  dlg.SetMode(mode);
  const INT_PTR result = dlg.DoModal();
  // The dialog has just covered the main window.
  if (main != nullptr && ::IsWindow(main->m_hWnd)) main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // DoModal gives -1 on failure, which as a UINT would have every result bit set; it becomes 0.
  return result > 0 ? static_cast<UINT>(result) : 0;
}

void RunFileInformationSheet(LPCSTR path, HWND parent) {
  CQVFileInfoPropertySheet sheet(path, CWnd::FromHandle(parent));
  sheet.DoModal();
}
