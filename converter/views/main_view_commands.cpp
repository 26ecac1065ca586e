// The main view's commands on the task list and the preview player, its keys, context menus and
// files dropped from the shell.
#include <afxcontextmenumanager.h>
#include <atlbase.h>
#include <afxwinappex.h>
#include <shellapi.h>
#include <win32/dragimage.h>

#include "app/app.h"
#include "app/app_ctrl.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "app/settings.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/dvd_source_wrappers.h"
#include "engine/dvd_struct.h"
#include "filters/dvd_source.h"
#include "model/source_info.h"
#include "engine/player.h"
#include "model/dvd_job.h"
#include "model/jobs_collection.h"
#include "model/standard_job.h"
#include "model/target_info.h"
#include "ui/drawing_items_list.h"
#include "views/main_view.h"
#include "views/mainview_resource.h"

namespace {

// Thrown as a CZRException by PlayTarget, so the user sees it through ReportException after the
// player has been closed.
const char kTargetNotAvailable[] = "Target file not available";
const char kNoPreviewSelection[] = "No chapters/titles are selected for preview";
// Shown in a plain message box when setting the DVD criteria fails with something other than a
// CZRException; a CZRException brings its own text and goes to ReportException.
const char kPreviewCriteriaFailed[] = "Failed to set DVD preview criteria.";

SmartPtr<CQVCONVJobsCollection> Jobs() { return GetAppCtrl()->GetJobsCollection(); }

bool OneSelected() { return Jobs()->GetSelectedCount() == 1; }

// Posts rather than sends, so the command runs from the message loop after the key or mouse
// handler that asked for it has returned. Without a main window the request is dropped.
void PostToMainWindow(UINT command) {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, command, 0);
}

}  // namespace

// ---- keys ----

BOOL CQVConvMainView::PreTranslateMessage(MSG* pMsg) {
  // Key presses combined with Alt arrive as WM_SYSKEYDOWN, so both messages are needed to see
  // Alt+Enter as well as plain Enter.
  if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) {
    const HWND focus = ::GetFocus();
    const bool inLists = focus != nullptr && (focus == m_details.m_hWnd ||
                                              (m_pThumbnails != nullptr && focus == m_pThumbnails->m_hWnd));
    // A list's in-place title editor keeps its keys: Enter ends the rename.
    const bool inEditor = focus != nullptr && !inLists &&
                          (::IsChild(m_details.m_hWnd, focus) ||
                           (m_pThumbnails != nullptr && ::IsChild(m_pThumbnails->m_hWnd, focus)));
    // FALSE without calling the base class: the key goes on to normal dispatch and reaches the
    // editor, and neither the Enter handling below nor the form's own key handling gets it first.
    if (inEditor) return FALSE;
    // The high bit of GetAsyncKeyState means the key is down now. Alt+Enter must be tested before
    // plain Enter, or the test below would take it and play the source instead of opening the
    // properties. It is swallowed even when the focus is outside the lists.
    if ((::GetAsyncKeyState(VK_MENU) & 0x8000) != 0 && (::GetAsyncKeyState(VK_RETURN) & 0x8000) != 0) {
      if (inLists) PostToMainWindow(ID_QVCONV_TASK_PROPERTIES);
      return TRUE;
    }
    // While list commands are enabled, Enter is consumed wherever the focus is in this view, apart
    // from the title editor, but it starts playback only from a list. With list commands disabled
    // it falls through to the base class.
    if (pMsg->wParam == VK_RETURN && m_bListCommands) {
      if (inLists) PostToMainWindow(ID_QVCONV_TASK_PLAY_SOURCE);
      return TRUE;
    }
  }
  return CZRHelpFormNoActivateParentView::PreTranslateMessage(pMsg);
}

void CQVConvMainView::OnListDblClk(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  // Exceptions are caught inside the handler because MFC's window procedure catches only
  // CException pointers. ReportException gets null when the exception is not a CZRException. The
  // other handlers here follow the same pattern.
  try {
    // Works for the details list only, and a double-click that hits no item does nothing.
    if (GetAppSettings()->GetThumbnailsView() == 0 && m_details.ItemFromCursor(TRUE) >= 0)
      PostToMainWindow(ID_QVCONV_TASK_PLAY_SOURCE);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// ---- context menus ----

void CQVConvMainView::ShowMenu(UINT menu, CPoint point) {
  // Windows passes (-1, -1) when the menu is opened from the keyboard. The menu is then placed at
  // the bottom left corner of the active list, converted to screen coordinates as ShowPopupMenu
  // expects.
  if (point.x == -1 && point.y == -1) {
    CWnd* list = GetActiveList();
    CRect client;
    list->GetClientRect(&client);
    point = CPoint(client.left, client.bottom);
    list->ClientToScreen(&point);
  }
  if (auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp())) app->ShowPopupMenu(menu, point, this);
}

void CQVConvMainView::OnContextMenu(CWnd* pWnd, CPoint point) {
  const UINT selectionMenu = IsITunesIntegrationEnabled() ? IDR_QV_MENU_SELECTED : IDR_QV_MENU_SELECTED_NO_ITUNES;
  if (GetAppSettings()->GetThumbnailsView() != 0 && m_pThumbnails != nullptr) {
    if (pWnd == m_pThumbnails) ShowMenu(Jobs()->GetSelectedCount() == 0 ? IDR_QV_MENU_GENERAL : selectionMenu, point);
  } else if (pWnd == &m_details || (pWnd != nullptr && pWnd->m_hWnd == m_details.m_hWnd)) {
    bool onHeader = false;
    if (CWnd* header = m_details.GetHeaderCtrl(); header != nullptr && header->m_hWnd != nullptr) {
      CRect rect;
      header->GetWindowRect(&rect);
      // A right click on the column header opens no menu here. The keyboard position (-1, -1) is
      // excluded first because it is not a real point and must not be tested against the header's
      // rectangle.
      onHeader = !(point.x == -1 && point.y == -1) && rect.PtInRect(point);
    }
    if (!onHeader) ShowMenu(m_details.GetSelectedCount() > 0 ? selectionMenu : IDR_QV_MENU_GENERAL, point);
  }
  Default();
}

// ---- list commands ----

void CQVConvMainView::OnSelectAll() { Jobs()->SelectAll(); }
void CQVConvMainView::OnUpdateSelectAll(CCmdUI* pCmdUI) { pCmdUI->Enable(Jobs()->CanSelectAll() && IsIdle()); }
void CQVConvMainView::OnInvertSelection() { Jobs()->InvertSelection(); }
void CQVConvMainView::OnUpdateInvertSelection(CCmdUI* pCmdUI) {
  pCmdUI->Enable(Jobs()->HasSelection() && IsIdle());
}

void CQVConvMainView::OnRemove() {
  try {
    Jobs()->RemoveSelected();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}
void CQVConvMainView::OnUpdateRemove(CCmdUI* pCmdUI) { pCmdUI->Enable(Jobs()->HasSelection() && IsIdle()); }

void CQVConvMainView::OnMoveUp() { Jobs()->MoveSelectedUp(); }
void CQVConvMainView::OnMoveDown() { Jobs()->MoveSelectedDown(); }
void CQVConvMainView::OnMoveTop() { Jobs()->MoveSelectedTo(0); }
// -1 stands for the end of the list, as 0 does for its start.
void CQVConvMainView::OnMoveBottom() { Jobs()->MoveSelectedTo(-1); }
void CQVConvMainView::OnUpdateMoveUp(CCmdUI* pCmdUI) { pCmdUI->Enable(Jobs()->CanMoveUp() && IsIdle()); }
void CQVConvMainView::OnUpdateMoveDown(CCmdUI* pCmdUI) { pCmdUI->Enable(Jobs()->CanMoveDown() && IsIdle()); }

void CQVConvMainView::OnUpdateOneSelected(CCmdUI* pCmdUI) { pCmdUI->Enable(OneSelected() && IsIdle()); }

void CQVConvMainView::OnRename() {
  try {
    SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
    // Tested here too, so a rename does not depend on the command's update handler having run. The
    // details list serves as the fallback when there is no thumbnails list.
    if (!jobs->HasSelection() || !jobs->IsIdle()) return;
    if (GetAppSettings()->GetThumbnailsView() == 0 || m_pThumbnails == nullptr) {
      m_details.RequestRename();
    } else {
      m_pThumbnails->BeginEditTitle(jobs->GetFirstSelected());
    }
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// ---- the preview player ----

void CQVConvMainView::SetDVDPreviewCriteria(int index) {
  try {
    SmartPtr<CQVCONVJob> job = Jobs()->GetJob(index);
    if (job.IsNull() || !IsDVDConversionJob(job.Get())) return;
    CComPtr<IUnknown> filter;
    // Attach takes over the reference without adding one, so the smart pointer's release balances
    // the one handed out by GetSourceFilter.
    filter.Attach(GetPreviewPlayer()->GetSourceFilter());
    CComPtr<IzrmmDVDSource> dvd;
    if (!filter || FAILED(filter->QueryInterface(__uuidof(IzrmmDVDSource), reinterpret_cast<void**>(&dvd))) || !dvd)
      return;
    // The cast relies on the IsDVDConversionJob test above.
    SmartPtr<CQVCONVDVDStructRoot> root = static_cast<CQVCONVDVDConversionJob*>(job.Get())->GetSourceDVD();
    if (!root->HasSelectedChapters()) throw CZRException(kNoPreviewSelection);
    SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source(new CQVCONVIzrmmDVDSourceWrapper(filter));
    root->ApplyToSource(source.Get());
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    AfxMessageBox(kPreviewCriteriaFailed, MB_OK);
  }
}

void CQVConvMainView::PlaySource(bool resume) {
  CWaitCursor wait;
  try {
    SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
    if (!jobs->IsIdle()) return;
    SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
    SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
    m_video.SetModel(player.Get());
    // With resume set and a source loaded, whichever file that is, playback simply continues. For
    // example, OnPlay after a pause skips this block, while OnPlay with nothing loaded opens the
    // first selected task, just as OnPlaySource does every time.
    if (!resume || !player->HasSource()) {
      ctrl->Close();
      const int index = jobs->GetFirstSelected();
      if (index >= 0) {
        SmartPtr<CQVCONVJob> job = jobs->GetJob(index);
        ctrl->OpenFile(job->GetSourceInfo()->m_strPath);
        // Must follow OpenFile and precede Play, so that the chosen chapters are set on the new
        // source before playback starts.
        SetDVDPreviewCriteria(index);
      }
    }
    ctrl->Play();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvMainView::PlayTarget() {
  CWaitCursor wait;
  // Fetched outside the try block so that the catch handlers can still close the player.
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  try {
    SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
    if (!jobs->IsIdle()) return;
    SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
    m_video.SetModel(player.Get());
    // Closed before the task is checked, so a task that has not succeeded does not leave the
    // previous preview open.
    ctrl->Close();
    const int index = jobs->GetFirstSelected();
    if (index >= 0) {
      SmartPtr<CQVCONVJob> job = jobs->GetJob(index);
      if (!job->IsSucceeded()) throw CZRException(kTargetNotAvailable);
      // The file the task wrote: its own output path (the output folder setting may have
      // changed since, and a renamed target keeps its new name).
      CString path;
      // Only these two kinds are asked for target information; for another kind the path stays
      // empty and the player stays closed. The cast treats a DVD conversion task as a standard
      // one, so it depends on that class deriving from CQVCONVStandardJob.
      if (IsStandardJob(job.Get()) || IsDVDConversionJob(job.Get()))
        path = static_cast<CQVCONVStandardJob*>(job.Get())->GetTargetInfo()->GetOutputPath();
      if (!path.IsEmpty()) {
        ctrl->OpenFile(path);
      } else {
        ctrl->Close();
      }
    }
    // Play is skipped when nothing was opened, such as with no selection or an empty path.
    if (player->HasSource()) ctrl->Play();
  } catch (const CZRException& e) {
    // A second failure while closing is swallowed so that the original error is the one reported.
    try {
      player->GetCtrl()->Close();
    } catch (...) {
    }
    ReportException(&e);
  } catch (...) {
    try {
      player->GetCtrl()->Close();
    } catch (...) {
    }
    ReportException(nullptr);
  }
}

void CQVConvMainView::OnPlaySource() { PlaySource(false); }
void CQVConvMainView::OnPlayTarget() { PlayTarget(); }
void CQVConvMainView::OnPlay() { PlaySource(true); }

void CQVConvMainView::OnUpdatePlay(CCmdUI* pCmdUI) {
  // The play, pause, stop, mute and seek controls all need an idle queue and exactly one selected
  // task; each but mute also depends on the player's state.
  pCmdUI->Enable(GetPreviewPlayer()->GetStates()->CanPlay() && IsIdle() && OneSelected());
}

void CQVConvMainView::OnPause() {
  try {
    GetPreviewPlayer()->GetCtrl()->TogglePause();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvMainView::OnUpdatePause(CCmdUI* pCmdUI) {
  SmartPtr<CQVCONVPlayerStates> states = GetPreviewPlayer()->GetStates();
  pCmdUI->Enable(states->CanPause() && IsIdle() && OneSelected());
  // The button stays pressed while paused, matching OnPause, which toggles.
  pCmdUI->SetCheck(states->IsPaused() ? 1 : 0);
}

void CQVConvMainView::OnStop() {
  try {
    GetPreviewPlayer()->GetCtrl()->Stop();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvMainView::OnUpdateStop(CCmdUI* pCmdUI) {
  pCmdUI->Enable(GetPreviewPlayer()->GetStates()->CanStop() && IsIdle() && OneSelected());
}

void CQVConvMainView::OnMute() {
  try {
    SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
    player->SetMute(!player->IsMuted());
    // Comes after SetMute so that the image is refreshed once the new state is in place; if
    // SetMute throws, the image is left as it was.
    UpdateMuteImage();
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

void CQVConvMainView::OnUpdateMute(CCmdUI* pCmdUI) {
  pCmdUI->Enable(IsIdle() && OneSelected());
  pCmdUI->SetCheck(GetPreviewPlayer()->IsMuted() ? 1 : 0);
}

void CQVConvMainView::OnUpdateSeek(CCmdUI* pCmdUI) {
  pCmdUI->Enable(IsIdle() && OneSelected() && !GetPreviewPlayer()->GetStates()->IsStopped());
}

// ---- drag and drop ----

void CQVConvMainView::ClearDropMark() {
  if (GetAppSettings()->GetThumbnailsView() != 0 && m_pThumbnails != nullptr) {
    // -1 is no item, so this removes the highlight from whichever list is showing.
    m_pThumbnails->SetDropHilite(-1);
  } else {
    m_details.SetDropHilite(-1);
  }
}

// Takes client coordinates of this view and goes through screen coordinates to reach those of the
// active list. In the details list a point on no item gives -1.
int CQVConvMainView::TaskAt(CPoint point) {
  CWnd* list = GetActiveList();
  ClientToScreen(&point);
  list->ScreenToClient(&point);
  if (list == m_pThumbnails) return m_pThumbnails->HitTest(point.x, point.y);
  LVHITTESTINFO hit{};
  hit.pt = point;
  return static_cast<int>(m_details.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

DROPEFFECT CQVConvMainView::OnDragEnter(COleDataObject* pDataObject, DWORD, CPoint point) {
  // Only shell file lists are accepted, and only while the queue is idle.
  if (!IsIdle() || !pDataObject->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
  HGLOBAL memory = pDataObject->GetGlobalData(CF_HDROP);
  if (memory == nullptr) return DROPEFFECT_NONE;
  // The lock is just a probe that the data can be read. GetGlobalData hands over a block the
  // caller must free, so it is released on both outcomes and OnDrop fetches the data again.
  const bool locked = ::GlobalLock(memory) != nullptr;
  if (locked) ::GlobalUnlock(memory);
  ::GlobalFree(memory);
  if (!locked) return DROPEFFECT_NONE;
  if (m_pDropHelper != nullptr) {
    // The shell's drag image helper works in screen coordinates, whereas MFC passes client ones.
    POINT screen = point;
    ClientToScreen(&screen);
    m_pDropHelper->DragEnter(m_hWnd, pDataObject->GetIDataObject(FALSE), &screen, DROPEFFECT_COPY);
  }
  return DROPEFFECT_COPY;
}

DROPEFFECT CQVConvMainView::OnDragOver(COleDataObject*, DWORD, CPoint point) {
  // Asked again on each move, so a drag accepted by OnDragEnter is refused once the queue is
  // working.
  if (!IsIdle()) return DROPEFFECT_NONE;
  // Highlights the row under the cursor, which is found the same way as the row DropFiles imports
  // at.
  const int row = TaskAt(point);
  if (GetAppSettings()->GetThumbnailsView() != 0 && m_pThumbnails != nullptr) {
    m_pThumbnails->SetDropHilite(row);
  } else {
    m_details.SetDropHilite(row);
  }
  if (m_pDropHelper != nullptr) {
    POINT screen = point;
    ClientToScreen(&screen);
    m_pDropHelper->DragOver(&screen, DROPEFFECT_COPY);
  }
  return DROPEFFECT_COPY;
}

void CQVConvMainView::OnDragLeave() {
  ClearDropMark();
  if (m_pDropHelper != nullptr) m_pDropHelper->DragLeave();
}

BOOL CQVConvMainView::DropFiles(const CStringArray& names, CPoint point) {
  if (!IsIdle()) return FALSE;
  ClearDropMark();
  // The row is looked up before the import, which may change the list.
  const int index = TaskAt(point);
  CWaitCursor wait;
  CStringArray files;
  // Dropped folders are replaced by the files in them, going into subfolders only when the setting
  // says so.
  ExpandFilesAndFolders(files, names, GetAppSettings()->GetIncludeSubFolders() != 0, nullptr, false);
  Jobs()->Import(files, index, nullptr, FALSE);
  return TRUE;
}

BOOL CQVConvMainView::OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
  if (!IsIdle()) return FALSE;
  ClearDropMark();
  if (!pDataObject->IsDataAvailable(CF_HDROP)) return FALSE;
  HGLOBAL memory = pDataObject->GetGlobalData(CF_HDROP);
  if (memory == nullptr) return FALSE;
  HDROP drop = static_cast<HDROP>(::GlobalLock(memory));
  if (drop == nullptr) {
    ::GlobalFree(memory);
    return FALSE;
  }
  CStringArray names;
  // Index 0xFFFFFFFF asks DragQueryFile for the number of names instead of a name.
  const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[MAX_PATH] = {};
    // Names are copied into the array here because the drop handle points into the block that is
    // unlocked and freed right after the loop.
    if (::DragQueryFile(drop, i, name, MAX_PATH) > 0 && name[0] != '\0') names.Add(name);
  }
  ::GlobalUnlock(memory);
  ::GlobalFree(memory);
  if (m_pDropHelper != nullptr) {
    POINT screen = point;
    ClientToScreen(&screen);
    // Ends the drag image before the import starts, as expanding folders and importing can take a
    // while.
    m_pDropHelper->Drop(pDataObject->GetIDataObject(FALSE), &screen, dropEffect);
  }
  return DropFiles(names, point);
}
