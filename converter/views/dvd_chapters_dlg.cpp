/*
 * Runs a modal dialog that hosts a DVD source view over a placeholder control and lets the
 * caller's structure be edited through it. The model may be set before the window exists:
 * OnInitDialog then passes it to the view, and later changes go through OnModelChanged.
 */
#include "views/dvd_chapters_dlg.h"

#include "core/exception.h"

namespace {

const char kTitle[] = "Select DVD Chapters";
const char kNoChapters[] = "No chapters selected, you should at least select one chapter to continue.";

}  // namespace

BEGIN_MESSAGE_MAP(CQVCONVEditDVDFeaturesDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQVCONVEditDVDFeaturesDlg::CQVCONVEditDVDFeaturesDlg(BOOL splitOption, CWnd* parent)
    : CDialog(IDD_QV_DVD_CHAPTERS, parent), m_strTitle(kTitle), m_bSplitOption(splitOption) {}

CQVCONVEditDVDFeaturesDlg::~CQVCONVEditDVDFeaturesDlg() { SetModel(nullptr); }

void CQVCONVEditDVDFeaturesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_QV_DVD_SPLIT, m_bSplitChosen);
}

BOOL CQVCONVEditDVDFeaturesDlg::OnInitDialog() {
  CWaitCursor wait;
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  CRect place;
  GetDlgItem(IDC_QV_DVD_VIEW_PLACE)->GetWindowRect(&place);
  ScreenToClient(&place);
  CQVCONVDVDSourceView* view = new CZRFocusWatcherWnd<CQVCONVDVDSourceView>;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, 0, nullptr)) {
    ReportException(nullptr);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_pView = view;
  try {
    // The view builds its pages in the handler of this message, so it has to come before SetModel,
    // which the view ignores until they exist.
    m_pView->SendMessage(WM_INITIALUPDATE);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
  m_pView->MoveWindow(&place, TRUE);
  GetDlgItem(IDC_QV_DVD_SPLIT)->ShowWindow(m_bSplitOption ? SW_SHOW : SW_HIDE);
  if (HasModel()) m_pView->SetModel(GetModel().Get());
  return TRUE;
}

void CQVCONVEditDVDFeaturesDlg::OnModelChanged() {
  // Before OnInitDialog and after OnDestroy there is no view, so the change stays in the dialog.
  if (m_pView != nullptr && m_pView->m_hWnd != nullptr) m_pView->SetModel(HasModel() ? GetModel().Get() : nullptr);
}

void CQVCONVEditDVDFeaturesDlg::OnOK() {
  try {
    const bool selected = m_pView != nullptr && m_pView->HasModel() && m_pView->GetModel()->HasSelectedChapters();
    if (!selected) {
      AfxMessageBox(kNoChapters, MB_OK);
      return;
    }
    // Copies the check box into m_bSplitChosen while the window still exists; RunDVDFeaturesDialog
    // reads it after DoModal.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
}

void CQVCONVEditDVDFeaturesDlg::OnDestroy() {
  // The view goes with its window.
  m_pView = nullptr;
  CDialog::OnDestroy();
}

int RunDVDFeaturesDialog(CWnd* parent, int mode, CQVCONVDVDStructRoot* structure, BOOL& perChapter) {
  CQVCONVEditDVDFeaturesDlg dlg(mode == 1 ? TRUE : FALSE, parent);
  dlg.SetModel(structure);
  const int result = static_cast<int>(dlg.DoModal());
  // A cancelled dialog gives FALSE, whatever the box showed.
  perChapter = result == IDOK ? dlg.IsSplitChosen() : FALSE;
  return result;
}
