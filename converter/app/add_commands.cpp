// The commands that put work into the task list and look at single tasks: Add File(s), Add a
// Folder, Add a DVD, Edit DVD Playlist (frame), the file information commands and the iTunes
// commands.
#include <afxshellmanager.h>

#include <functional>

#include "app/app.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "app/main_frame.h"
#include "core/exception.h"
#include "core/state_depository.h"
#include "engine/dvd_struct.h"
#include "engine/media_file_filters.h"
#include "engine/player.h"
#include "model/dvd_job.h"
#include "model/jobs_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_info.h"
#include "model/upload_itunes_job.h"
#include "ui/job_ctrl_dlg.h"

namespace {

// The filter last chosen in Add File(s), for the life of the process.
int g_addFilesFilterIndex = 0;

HWND QVMainHwnd() {
  // Null while there is no main window; the file information calls below then get a null owner.
  CWnd* main = AfxGetMainWnd();
  return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// Runs show on the first selected task, if there is one; a failure is shown in an error box.
void WithFirstSelectedJob(const std::function<void(const SmartPtr<CQVCONVJob>&)>& show) {
  // Exceptions stop here and do not leave the command handler: a CZRException is reported with its
  // object, anything else with a null pointer.
  try {
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    const int first = jobs->GetFirstSelected();
    if (first < 0) return;
    show(jobs->GetJob(first));
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

}  // namespace

// ---- Add File(s) ----

CString CQVConvCommandHandler::BuildSourceFilter() {
  // MFC wants names and patterns split by single bars, with two bars at the end. Each entry is
  // therefore stripped of its trailing bars and given exactly one: "A|*.a||" and "B|*.b|" become
  // "A|*.a|B|*.b|", and the bar added after the loop closes the list. An empty list stays an empty
  // string.
  CStringList entries;
  BuildMediaFileFilterList(entries);
  CString filter;
  for (POSITION pos = entries.GetHeadPosition(); pos != nullptr;) {
    CString entry = entries.GetNext(pos);
    entry.TrimRight('|');
    filter += entry + "|";
  }
  if (!filter.IsEmpty()) filter += "|";
  return filter;
}

// The folder and the filter index go into the dialog as starting values and are stored again only
// after it was accepted, so a cancelled dialog leaves the remembered ones alone. The index lasts
// as long as the process; the folder goes into the settings.
BOOL CQVConvCommandHandler::ChooseFilesToAdd(CStringArray& paths) {
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  CString folder = settings->GetLastSourceFolder();
  int filterIndex = g_addFilesFilterIndex;
  const CString filter = BuildSourceFilter();
  if (!GetCommandUI().chooseFiles(AfxGetMainWnd(), paths, folder, filter, filterIndex, "Insert File(s)", "Insert"))
    return FALSE;
  g_addFilesFilterIndex = filterIndex;
  settings->SetLastSourceFolder(folder);
  return TRUE;
}

void CQVConvCommandHandler::OnAddFiles() {
  try {
    CStringArray paths;
    if (!ChooseFilesToAdd(paths)) return;
    QVGetJobs()->Import(paths, -1, nullptr, FALSE);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// ---- Add a Folder ----

void CQVConvCommandHandler::OnAddFolder() {
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  CString folder;
  if (!GetCommandUI().browseFolder(AfxGetMainWnd(), folder, settings->GetLastSourceFolder(), "Select Folder", 0x50))
    return;
  // One trailing separator goes, so "/music/" is remembered and listed as "/music"; the length
  // test keeps a bare "/" from becoming empty.
  if (folder.GetLength() > 1 && (folder.Right(1) == "\\" || folder.Right(1) == "/")) folder.Delete(folder.GetLength() - 1);
  settings->SetLastSourceFolder(folder);
  CWaitCursor wait;
  CStringArray files;
  ListFolderFiles(files, folder, settings->GetIncludeSubFolders() != 0, nullptr, false);
  QVGetJobs()->Import(files, -1, nullptr, FALSE);
}

// ---- Add a DVD ----

void CQVConvCommandHandler::OnAddDVD() {
  try {
    CWnd* main = AfxGetMainWnd();
    CQVConvDriveEntries chosen;
    int result = GetCommandUI().selectDrives(main, "Select DVD Disc(s)", IDD_QVCONV_SELECT_DVD, chosen);
    // The drive dialog has two accepting answers: IDOK goes straight to the import, the chapters
    // button leads through dvdFeatures first.
    if (result != IDOK && result != IDC_QVCONV_SELECT_CHAPTERS) return;

    SmartPtr<CQVCONVDVDStructRoot> structure;
    BOOL perChapter = FALSE;
    if (result == IDC_QVCONV_SELECT_CHAPTERS) {
      CWaitCursor wait;
      // A structure is read for a single drive only; with several chosen it stays null, and
      // dvdFeatures is called without one.
      if (chosen.GetSize() == 1) {
        if (chosen[0]->m_files.GetSize() == 0) throw CZRException("Internal error");
        // The structure reads the disc of the folder that holds "VIDEO_TS".
        CString ifo = chosen[0]->m_files[0];
        structure = new CQVCONVDVDStructRoot(ifo);
      }
      // The second dialog's answer replaces the first, so the one test for IDOK below serves both
      // routes.
      result = GetCommandUI().dvdFeatures(main, 1, structure, perChapter);
    }
    if (result != IDOK) return;

    CWaitCursor wait;
    CZRWaitDlg waitDlg;
    // Takes the wait window down on each way out of the block, the throw below included. It is
    // declared after waitDlg and is therefore destroyed before it; the handle test covers a window
    // that was not shown.
    struct DestroyWait {
      CZRWaitDlg& dlg;
      ~DestroyWait() {
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
      }
    } destroyWait{waitDlg};
    CStringArray paths;
    CQVCONVDVDStructRootArray structures;
    BOOL nameByChapter = FALSE;
    if (structure && perChapter) {
      nameByChapter = TRUE;
      // Each selected chapter becomes an import of its own: the disc's file list is appended once
      // more, with a structure that has just that chapter selected. With one file on the disc and
      // two chapters chosen, paths and structures both end with two entries.
      for (int t = 0; t < structure->GetTitleCount(); ++t) {
        SmartPtr<CQVCONVDVDStructTitle> title = structure->GetTitle(t);
        for (int c = 0; c < title->GetChapterCount(); ++c) {
          if (!title->GetChapter(c)->IsSelected()) continue;
          paths.Append(chosen[0]->m_files);
          // Each chapter gets a copy, since clearing the selection on the structure itself would
          // lose the choices this loop still has to read.
          SmartPtr<CQVCONVDVDStructRoot> copy = new CQVCONVDVDStructRootDummy;
          CopySerializableState(copy, structure);
          copy->SelectAllChapters(false);
          copy->GetTitle(t)->GetChapter(c)->SetSelected(1);
          structures.Add(copy);
        }
      }
    } else {
      // Drives are taken from the last to the first, so the files of the last chosen drive lead
      // the list.
      for (INT_PTR i = chosen.GetSize() - 1; i >= 0; --i) paths.Append(chosen[i]->m_files);
      if (structure) structures.Add(structure);
    }
    if (paths.GetSize() == 0) throw CZRException("Can't find any media for the selected drive(s).");
    if (paths.GetSize() >= 3) waitDlg.ShowModeless(main, FALSE);
    // Structures go along only when there are as many as paths. Two drives imported whole have
    // none, and Import gets a null pointer.
    const bool withStructures = structures.GetSize() == paths.GetSize();
    QVGetJobs()->Import(paths, -1, withStructures ? &structures : nullptr, nameByChapter);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// ---- Edit DVD Playlist (main frame) ----

void CQVConvMainFrame::OnEditDVDPlaylist() {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  if (!jobs->IsIdle() || jobs->GetSelectedCount() < 1) return;
  CZRIntArray selected;
  jobs->GetSelectedIndexes(selected);
  SmartPtr<CQVCONVJob> job = jobs->GetJob(selected[0]);
  if (!IsDVDConversionJob(job)) return;
  SmartPtr<CQVCONVDVDStructRoot> source = GetDVDConversionJob(job)->GetSourceDVD();
  // The dialog edits a copy, so cancelling leaves the task's own structure as it was; only IDOK
  // copies the result back.
  SmartPtr<CQVCONVDVDStructRoot> copy = new CQVCONVDVDStructRootDummy;
  CopySerializableState(copy, source);

  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  // The preview is closed and its states are disabled while the dialog is up; enableAgain switches
  // them on again on each way out, exceptions included.
  if (SmartPtr<CQVCONVPlayerCtrl> control = player->GetCtrl()) control->Close();
  SmartPtr<CQVCONVPlayerStates> states = player->GetStates();
  if (states) states->SetEnabled(false);
  struct EnableAgain {
    SmartPtr<CQVCONVPlayerStates> states;
    ~EnableAgain() {
      if (states) states->SetEnabled(true);
    }
  } enableAgain{states};
  BOOL perChapter = FALSE;
  if (GetCommandUI().dvdFeatures(this, 0, copy, perChapter) == IDOK) {
    CopySerializableState(source, copy);
    if (m_pMainView != nullptr) m_pMainView->RedrawTaskList();
  }
}

void CQVConvMainFrame::OnUpdateEditDVDPlaylist(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  bool enable = jobs->IsIdle() && jobs->GetSelectedCount() == 1;
  if (enable) {
    CZRIntArray selected;
    jobs->GetSelectedIndexes(selected);
    enable = IsDVDConversionJob(jobs->GetJob(selected[0]));
  }
  pCmdUI->Enable(enable);
}

// ---- file information ----

void CQVConvCommandHandler::OnSourceFileInfo() {
  WithFirstSelectedJob([](const SmartPtr<CQVCONVJob>& job) {
    if (IsStandardJob(job)) GetStandardJob(job)->ShowSourceFileInfo(QVMainHwnd());
  });
}

void CQVConvCommandHandler::OnTargetFileInfo() {
  WithFirstSelectedJob([](const SmartPtr<CQVCONVJob>& job) {
    if (SmartPtr<CQVCONVStandardJob> standard = QVGetFileOrDVDJob(job)) standard->ShowTargetFileInfo(QVMainHwnd());
  });
}

// ---- iTunes ----

void CQVConvCommandHandler::InsertToITunes(const CZRIntArray* indexes, bool tellWhenMissing) {
  // A null index list means the whole task list. Tasks that did not succeed, and those for which
  // QVGetFileOrDVDJob gives nothing, are passed over: with tasks 0, 1 and 2 where only 1 failed,
  // the targets of 0 and 2 are uploaded.
  if (!IsITunesIntegrationEnabled()) return;
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  CStringArray files;
  const int count = indexes != nullptr ? static_cast<int>(indexes->GetSize()) : jobs->GetCount();
  for (int k = 0; k < count; ++k) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(indexes != nullptr ? (*indexes)[k] : k);
    SmartPtr<CQVCONVStandardJob> standard = QVGetFileOrDVDJob(job);
    if (!job->IsSucceeded() || !standard) continue;
    files.Add(standard->GetTargetInfo()->GetTargetPath());
  }
  if (files.GetSize() > 0) GetAppCtrl()->GetUploadToiTunesJob()->Run(files);
  if (tellWhenMissing && !IsITunesAvailable())
    AfxMessageBox("iTunes is not installed or couldn\u2019t be found on your machine", MB_OK | MB_ICONERROR);
}

void CQVConvCommandHandler::OnInsertCompletedToITunes() { InsertToITunes(nullptr, true); }

void CQVConvCommandHandler::OnAutoInsertToITunes() { InsertToITunes(nullptr, false); }

void CQVConvCommandHandler::OnInsertSelectedToITunes() {
  if (!IsITunesIntegrationEnabled()) return;
  SmartPtr<CQVCONVUploadToiTunesJob> upload = GetAppCtrl()->GetUploadToiTunesJob();
  // A selection is not sent while an upload is still running.
  if (!upload || !upload->IsIdle()) return;
  CZRIntArray selected;
  QVGetJobs()->GetSelectedIndexes(selected);
  InsertToITunes(&selected, true);
}
