// The choice of a DVD drive or DVD folder.
#include "app/dvd_select_dlg.h"

#include <afxframe.h>

#include <string>

#include "core/disc_kinds.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "text/string_depository.h"
#include "ui/guarded_wnd.h"
#include "win32/files.h"

namespace {

constexpr UINT_PTR kDvdSelRefreshTimer = 1;
constexpr UINT kDvdSelRefreshMs = 3000;
constexpr int kDvdSelDiscKindDvdVideo = 2;

// Text 1 stands in the empty list until the first refresh, text 0 once a refresh has found no
// disc. The table is built on first use.
const CZRStringDepository& DvdSelEmptyTexts() {
  static const CZRStringDepository texts = {
      {1, "Please Wait..."},
      {0, "(No media found, please insert disc into DVD/CD-ROM drive)"},
  };
  return texts;
}

const CZRStringDepository& DvdSelColumnTitles() {
  static const CZRStringDepository titles = {{0, "Drive"}, {1, "Title"}};
  return titles;
}

// Drawing of the list resumes however the refresh ends.
class CDvdSelRedrawOff {
 public:
  explicit CDvdSelRedrawOff(CWnd& wnd) : m_wnd(wnd) { m_wnd.SetRedraw(FALSE); }
  ~CDvdSelRedrawOff() {
    // Changes made while drawing was off were not painted, so the whole list is invalidated after
    // drawing is back on.
    m_wnd.SetRedraw(TRUE);
    m_wnd.Invalidate();
  }
  CDvdSelRedrawOff(const CDvdSelRedrawOff&) = delete;
  CDvdSelRedrawOff& operator=(const CDvdSelRedrawOff&) = delete;

 private:
  CWnd& m_wnd;
};

CString DvdSelVolumeText(const CZRFileUtility::CDriveInfo& info) {
  return info.m_strVolumeName.IsEmpty() ? CString("Untitled") : info.m_strVolumeName;
}

}  // namespace

// The refresh command belongs to no control of the templates. It is posted by OnShowWindow.
BEGIN_MESSAGE_MAP(CQVCONVEnumDrivesMediaDlg, CDialog)
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_SHOWWINDOW()
  ON_COMMAND(IDC_DVDSEL_REFRESH, OnRefreshCommand)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_DVDSEL_LIST, OnListItemChanged)
  ON_BN_CLICKED(IDC_DVDSEL_CHAPTERS, OnSelectChapters)
  ON_BN_CLICKED(IDC_DVDSEL_FROM_FOLDER, OnFromFolderClicked)
  ON_EN_CHANGE(IDC_DVDSEL_FOLDER, OnFolderChanged)
END_MESSAGE_MAP()

CQVCONVEnumDrivesMediaDlg::CQVCONVEnumDrivesMediaDlg(LPCSTR title, UINT templateId, UINT helpId, CWnd* parent)
    : CDialog(templateId, parent),
      m_list(static_cast<LPCSTR>(nullptr), ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT)),
      m_strTitle(title),
      m_nTemplateId(templateId) {
  // With a help id of 0 the template's id serves as the help topic.
  m_nIDHelp = helpId != 0 ? helpId : templateId;
}

CQVCONVEnumDrivesMediaDlg::~CQVCONVEnumDrivesMediaDlg() = default;

LRESULT CQVCONVEnumDrivesMediaDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

void CQVCONVEnumDrivesMediaDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DVDSEL_LIST, m_list);
  // The template with drives only lacks these controls, and DDX_Control fails on an id that the
  // dialog does not have.
  if (!HasFolderChoice()) return;
  DDX_Control(pDX, IDC_DVDSEL_FROM_FOLDER, m_fromFolder);
  DDX_Control(pDX, IDC_DVDSEL_FOLDER, m_folder);
  // Data exchange can run more than once in the life of the dialog, so the browse button is set up
  // only the first time.
  if (m_folder.GetMode() != CMFCEditBrowseCtrl::BrowseMode_Folder) {
    // The browser shows files as well, so that a disc image can be chosen in place of a folder.
    constexpr UINT kFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_BROWSEINCLUDEFILES;
    m_folder.EnableFolderBrowseButton("Select DVD Folder", kFlags);
    m_folder.SetBrowseTitle("Select DVD Folder", kFlags);
  }
}

BOOL CQVCONVEnumDrivesMediaDlg::OnInitDialog() {
  CWaitCursor wait;
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  // The check boxes carry the choice; the selected row plays no part in it.
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  m_list.SetEmptyListText(DvdSelEmptyTexts().GetString(1), ::GetSysColor(COLOR_WINDOW),
                          ::GetSysColor(COLOR_WINDOWTEXT));
  m_list.SetIconView();
  m_list.InsertColumn(0, DvdSelColumnTitles().GetString(0), LVCFMT_LEFT);
  m_list.InsertColumn(1, DvdSelColumnTitles().GetString(1), LVCFMT_LEFT);
  m_list.AutoFitColumn(-1);
  UpdateButtons();
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = SetTimer(kDvdSelRefreshTimer, kDvdSelRefreshMs, nullptr);
  // Lets the first showing of this window request one more refresh.
  m_bShown = FALSE;
  Refresh();
  return TRUE;
}

// Clearing the timer id as well lets the same object open its window again with a fresh timer.
void CQVCONVEnumDrivesMediaDlg::OnDestroy() {
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = 0;
  CDialog::OnDestroy();
}

void CQVCONVEnumDrivesMediaDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kDvdSelRefreshTimer) Refresh();
  else CDialog::OnTimer(nIDEvent);
}

void CQVCONVEnumDrivesMediaDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (bShow && !m_bShown) {
    m_bShown = TRUE;
    // Posted and not called, so the handling of the show message ends before the drives are read.
    PostMessage(WM_COMMAND, IDC_DVDSEL_REFRESH);
  }
}

void CQVCONVEnumDrivesMediaDlg::OnRefreshCommand() {
  CWaitCursor wait;
  Refresh();
}

// Matches the rows to the model by index, so that row i shows entry i; Accept relies on this. It
// runs on opening, on each timer tick and when the folder box is clicked, and leaves the ticks of
// existing rows alone.
void CQVCONVEnumDrivesMediaDlg::Refresh() {
  if (m_list.m_hWnd == nullptr) return;
  try {
    SmartPtr<CQVCONVEnumDrivesMedia> model = GetModel();
    model->Refresh();
    const int count = model->GetCount();
    if (count == 0) {
      m_list.SetEmptyListText(DvdSelEmptyTexts().GetString(0), ::GetSysColor(COLOR_WINDOW),
                              ::GetSysColor(COLOR_WINDOWTEXT));
      // The view is switched only when it differs, so a tick without news does not rebuild it.
      if (!m_list.IsIconView()) m_list.SetIconView();
    } else if (m_list.IsIconView()) {
      m_list.SetReportView();
    }
    CDvdSelRedrawOff redraw(m_list);
    bool changed = false;
    // Surplus rows go from the bottom up, so the indexes still to be visited stay valid. With 4
    // rows and 2 entries, rows 3 and 2 are deleted.
    for (int row = m_list.GetItemCount() - 1; row >= count; --row) {
      m_list.DeleteItem(row);
      changed = true;
    }
    const int kept = m_list.GetItemCount();
    for (int row = 0; row < kept; ++row) {
      SmartPtr<CZRFileUtility::CDriveInfo> info = model->GetAt(row);
      m_list.SetItemText(row, 0, info->m_strRoot);
      m_list.SetItemText(row, 1, DvdSelVolumeText(*info));
    }
    for (int row = kept; row < count; ++row) {
      SmartPtr<CZRFileUtility::CDriveInfo> info = model->GetAt(row);
      const int item = m_list.InsertItem(row, info->m_strRoot);
      m_list.SetItemText(item, 1, DvdSelVolumeText(*info));
      // A newly found disc takes over the choice. The flag is cleared before SetCheck because the
      // tick sends a change notice, which leads to SyncChoice and there unticks the folder box. In
      // single choice mode the last new row therefore wins.
      m_bFolderChosen = FALSE;
      m_list.SetCheck(item, TRUE);
      changed = true;
    }
    // Columns are fitted only after rows came or went, not on every tick.
    if (changed) m_list.AutoFitColumn(-1);
  } catch (...) {
    // The next tick tries again.
  }
  // Stands after the handlers, so the buttons follow the list even when the refresh broke off
  // halfway.
  UpdateButtons();
}

// A ticked row is enough; otherwise the folder box must be ticked and its text not empty. Whether
// the folder holds a DVD is tested later, in ApplyFolderChoice.
BOOL CQVCONVEnumDrivesMediaDlg::IsSomethingChosen() {
  if (m_list.m_hWnd == nullptr) return FALSE;
  for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
    if (m_list.GetCheck(row)) return TRUE;
  if (HasFolderChoice() && m_fromFolder.m_hWnd != nullptr && m_fromFolder.GetCheck() == BST_CHECKED) {
    CString folder;
    m_folder.GetWindowText(folder);
    return folder.IsEmpty() ? FALSE : TRUE;
  }
  return FALSE;
}

void CQVCONVEnumDrivesMediaDlg::UpdateButtons() {
  if (m_hWnd == nullptr) return;
  const BOOL chosen = IsSomethingChosen();
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(chosen);
  if (!HasFolderChoice()) return;
  if (CWnd* chapters = GetDlgItem(IDC_DVDSEL_CHAPTERS)) chapters->EnableWindow(chosen);
  // The path can be edited only while the folder box is ticked.
  if (m_folder.m_hWnd != nullptr) m_folder.EnableWindow(m_fromFolder.GetCheck() == BST_CHECKED);
}

// Brings the check boxes in line with m_bFolderChosen and the row just changed; -1 stands for no
// row. Each SetCheck sends a change notice back to this dialog, and m_bBusy stops that from
// starting another round. The flag must be cleared on the exception path too, or later ticks would
// be ignored.
void CQVCONVEnumDrivesMediaDlg::SyncChoice(int row) {
  if (m_bBusy) return;
  m_bBusy = TRUE;
  try {
    if (HasFolderChoice() && m_fromFolder.m_hWnd != nullptr)
      m_fromFolder.SetCheck(m_bFolderChosen ? BST_CHECKED : BST_UNCHECKED);
    if (m_bSingleChoice) {
      const int rows = m_list.GetItemCount();
      if (m_bFolderChosen) {
        for (int i = 0; i < rows; ++i) m_list.SetCheck(i, FALSE);
      } else if (row >= 0 && row < rows) {
        for (int i = 0; i < rows; ++i)
          if (i != row) m_list.SetCheck(i, FALSE);
        // Ticks the row again even if the user has just cleared it, so in single choice mode a
        // click on the only ticked row leaves it ticked.
        m_list.SetCheck(row, TRUE);
      }
    }
    UpdateButtons();
  } catch (...) {
    m_bBusy = FALSE;
    throw;
  }
  m_bBusy = FALSE;
}

void CQVCONVEnumDrivesMediaDlg::OnListItemChanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  if ((lv->uChanged & LVIF_STATE) == 0) return;
  // The tick is kept in the state image bits. Changes of selection or focus leave those bits out
  // and are ignored here.
  if (((lv->uNewState | lv->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
  if (m_bBusy) return;
  // Ticking a drive takes the choice away from the folder; clearing one does not.
  if (lv->iItem >= 0 && m_list.GetCheck(lv->iItem)) m_bFolderChosen = FALSE;
  SyncChoice(lv->iItem);
}

void CQVCONVEnumDrivesMediaDlg::OnFromFolderClicked() {
  // Set on each click, even one that has just cleared the box. While the flag holds, SyncChoice
  // ticks the box again, so it behaves like a radio button.
  m_bFolderChosen = TRUE;
  Refresh();
  SyncChoice(-1);
  CString folder;
  m_folder.GetWindowText(folder);
  if (folder.IsEmpty()) m_folder.OnBrowse();
}

void CQVCONVEnumDrivesMediaDlg::OnFolderChanged() { UpdateButtons(); }

void CQVCONVEnumDrivesMediaDlg::OnOK() { Accept(IDOK); }

void CQVCONVEnumDrivesMediaDlg::OnSelectChapters() { Accept(IDR_DVDSEL_CHAPTERS); }

void CQVCONVEnumDrivesMediaDlg::OnCancel() { CDialog::OnCancel(); }

// Reduces the model to the choice and closes the dialog with the given result. An exception on the
// way skips EndDialog, so the dialog stays open after the report.
void CQVCONVEnumDrivesMediaDlg::Accept(int result) {
  try {
    if (!IsSomethingChosen()) {
      UpdateButtons();
      return;
    }
    SmartPtr<CQVCONVEnumDrivesMedia> model = GetModel();
    const int rows = m_list.GetItemCount();
    // Runs backwards so that a removal does not shift the entries still to be tested. With rows 0
    // and 2 of three ticked, only entry 1 goes. An entry without a row counts as not ticked, and
    // one without files is dropped even when ticked.
    for (int i = model->GetCount() - 1; i >= 0; --i) {
      const bool checked = i < rows && m_list.GetCheck(i);
      if (!checked || model->GetAt(i)->m_files.GetSize() == 0) model->RemoveAt(i);
    }
    // Must come before EndDialog, since it throws for a folder without DVD contents.
    if (HasFolderChoice() && m_fromFolder.GetCheck() == BST_CHECKED) ApplyFolderChoice();
    EndDialog(result);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// Replaces everything in the model with a single entry, so drives ticked beside the folder are
// dropped. The model is emptied only after the path has passed its checks.
void CQVCONVEnumDrivesMediaDlg::ApplyFolderChoice() {
  CString path;
  m_folder.GetWindowText(path);
  // The length test keeps the root folder "/" as it is.
  if (path.GetLength() > 1) SetTrailingSeparator(path, false);
  SmartPtr<CQVCONVEnumDrivesMedia> model = GetModel();
  // A DVD image file stands for the disc it holds.
  if (IsDvdImageFile(path)) {
    model->RemoveAll();
    SmartPtr<CZRFileUtility::CDriveInfo> entry = new CZRFileUtility::CDriveInfo;
    entry->m_nDiscKind = kDvdSelDiscKindDvdVideo;
    entry->m_files.Add(path);
    model->Add(entry);
    return;
  }
  // Both the folder above VIDEO_TS and VIDEO_TS itself are accepted. In the second case the path
  // moves up one level, so the steps below start from the same place.
  if (!ContainsVideoTs(path)) {
    if (!IsVideoTsFolder(path))
      throw CZRException("Currently selected folder has no DVD video contents, please select a valid DVD folder.");
    path = ExtractFolderPath(path);
    if (path.GetLength() > 1) SetTrailingSeparator(path, false);
  }
  std::string found;
  // The name on disk may differ in case, so the spelling that was found is used. If the search
  // finds nothing, the path is put together from the standard names.
  CString ifo = win32::FindFileNoCase(path.GetString(), ZR_DVD_VIDEO_TS_IFO_PATH, &found)
                    ? CString(found.c_str())
                    : CombinePath(CombinePath(path, ZR_DVD_VIDEO_TS_FOLDER), ZR_DVD_VIDEO_TS_IFO);
  model->RemoveAll();
  SmartPtr<CZRFileUtility::CDriveInfo> entry = new CZRFileUtility::CDriveInfo;
  entry->m_nDiscKind = kDvdSelDiscKindDvdVideo;
  entry->m_files.Add(ifo);
  model->Add(entry);
}
