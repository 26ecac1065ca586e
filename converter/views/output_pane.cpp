// The output settings pane: the output folder box, its "Open" link, the Convert bar and the
// profile pane it hosts.
#include "views/output_pane.h"

#include <shlobj.h>
#include <win32/shellexec.h>
#include <win32/shellexec_failure.h>

#include "app/app.h"
#include "app/app_ctrl.h"
#include "app/main_frame.h"
#include "app/settings.h"
#include "core/file_utility.h"
#include "views/profile_pane.h"

IMPLEMENT_DYNCREATE(CQVConvSettingsView, CFormView)

BEGIN_MESSAGE_MAP(CQVConvSettingsView, CZRHelpFormNoActivateParentView)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_EN_UPDATE(IDC_QV_SETTINGS_FOLDER, OnFolderUpdate)
ON_STN_CLICKED(IDC_QV_SETTINGS_OPEN, OnOpenFolder)
END_MESSAGE_MAP()

namespace {
// Given to the link for all three of its colour states, so it looks the same in each.
constexpr COLORREF kLinkColor = RGB(204, 153, 0);
}

// Returning TRUE tells Windows that the background is done, which prevents a second erase in
// another colour. It takes the window as an argument and uses no view state, so it works for other
// panes too.
BOOL QVPaneEraseBackground(CWnd* wnd, CDC* dc) {
  CRect rect;
  wnd->GetClientRect(&rect);
  dc->FillSolidRect(&rect, kQVPaneColor);
  return TRUE;
}

// The brush is made before there is a window, because DoDataExchange hands it to the folder label.
// As a member it lasts as long as the view.
CQVConvSettingsView::CQVConvSettingsView() : CZRHelpFormNoActivateParentView(IDD_QV_SETTINGS_PANE) {
  m_paneBrush.CreateSolidBrush(kQVPaneColor);
}

CQVConvSettingsView::~CQVConvSettingsView() = default;

// Returning -1 makes the window creation fail, which the caller sees as a failed Create. The bar
// is created without WS_VISIBLE and shown only once it is loaded, sized and given an owner.
int CQVConvSettingsView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CZRHelpFormNoActivateParentView::OnCreate(lpCreateStruct) == -1) return -1;
  if (!m_convertBar.CreateEx(this, TBSTYLE_TRANSPARENT,
                             WS_CHILD | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                             CRect(1, 1, 1, 1), IDW_QV_CONVERT_BAR))
    return -1;
  if (!m_convertBar.LoadToolBar(IDR_QV_CONVERT_BAR, 0, 0, TRUE, 0, 0, IDR_QV_CONVERT_BAR_HOT)) return -1;
  m_convertBar.SetPaneStyle((m_convertBar.GetPaneStyle() & ~(CBRS_GRIPPER | CBRS_BORDER_ANY)) | CBRS_SIZE_DYNAMIC);
  m_convertBar.SetBorders(0, 0, 0, 0);
  // No frame docks this bar, so nothing else gives it a size. This one is provisional:
  // OnInitialUpdate fits the bar to its placeholder.
  const CSize size = m_convertBar.CalcFixedLayout(FALSE, TRUE);
  m_convertBar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_convertBar.Invalidate();
  // The Convert command goes to the frame around the pane (not yet the main window while it is
  // made), or to the main window.
  CWnd* frame = GetTopLevelFrame();
  m_convertBar.SetOwner(frame != nullptr ? frame : AfxGetMainWnd());
  m_convertBar.ShowWindow(SW_SHOW);
  return 0;
}

void CQVConvSettingsView::DoDataExchange(CDataExchange* pDX) {
  CZRHelpFormNoActivateParentView::DoDataExchange(pDX);
  // This runs on every UpdateData, but the controls need attaching and setting up only once. The
  // base class's exchange still runs each time.
  if (m_bBound) return;
  m_bBound = true;
  DDX_Control(pDX, IDC_QV_SETTINGS_PROFILE_PLACE, m_profilePlace);
  DDX_Control(pDX, IDC_QV_SETTINGS_FOLDER, m_folder);
  m_folder.EnableFolderBrowseButton();
  m_folder.SetBrowseTitle("Select an output folder", BIF_USENEWUI);
  DDX_Control(pDX, IDC_QV_SETTINGS_FOLDER_LABEL, m_label);
  m_label.SetColors(m_paneBrush, RGB(0, 0, 0));
  DDX_Control(pDX, IDC_QV_SETTINGS_OPEN, m_openLink);
  m_openLink.SetColors(kLinkColor, kLinkColor, kLinkColor);
  m_openLink.SetBackColor(kQVPaneColor);
  m_openLink.SetUnderline(false);
  // With its own launching off, a click arrives as a notification and OnOpenFolder handles it,
  // checking the folder first.
  m_openLink.EnableShellExecute(false);
  m_openLink.SetTipText("Open output folder");
}

// The base call comes first because it runs the data exchange that attaches the controls; before
// that there is no folder box to fill.
void CQVConvSettingsView::OnInitialUpdate() {
  CZRHelpFormNoActivateParentView::OnInitialUpdate();
  ShowOutputFolder();
  // The folder's tip belongs to the folder box: on the pane itself every control in it (the Convert
  // button, the profile pane's size box) would show it.
  ::SetWindowContextHelpId(m_folder.GetSafeHwnd(), IDS_QV_SETTINGS_FOLDER_HELP);

  // The test keeps a repeated initial update from making a second profile pane. The placeholder's
  // rectangle is in screen coordinates and must be converted, since a child window is placed in
  // its parent's client coordinates.
  if (m_pProfileView == nullptr) {
    CRect place;
    m_profilePlace.GetWindowRect(&place);
    ScreenToClient(&place);
    auto* view = new CQVCONVProfileView;
    // A view whose window fails on creation deletes itself.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, 0, nullptr))
      throw CZRException("The profile pane could not be created.");
    // Stored only after Create succeeded, so the member never points to a view that has deleted
    // itself.
    m_pProfileView = view;
    view->SendMessage(WM_INITIALUPDATE);
    view->SetModel(GetAppCtrl().Get());
  }

  CRect bar;
  GetDlgItem(IDC_QV_SETTINGS_CONVERT_PLACE)->GetWindowRect(&bar);
  ScreenToClient(&bar);
  m_convertBar.SetWindowPos(nullptr, bar.left, bar.top, bar.Width() + QVScreenPixels(5),
                            bar.Height() + QVScreenPixels(5), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Does nothing until the folder box exists, so it may be called early. Setting the text of a
// single-line edit box raises EN_UPDATE, so OnFolderUpdate then stores the same text again.
void CQVConvSettingsView::ShowOutputFolder() {
  if (m_folder.GetSafeHwnd() == nullptr) return;
  m_folder.SetWindowText(GetAppSettings()->GetOutputFolder());
}

// Runs at each edit, so half-typed paths reach the settings as well; whether the folder exists is
// checked only when it is opened.
void CQVConvSettingsView::OnFolderUpdate() {
  CString text;
  m_folder.GetWindowText(text);
  GetAppSettings()->SetOutputFolder(text);
}

void CQVConvSettingsView::OnOpenFolder() { OpenOutputFolder(); }

void CQVConvSettingsView::OpenOutputFolder() {
  const CString folder = GetAppSettings()->GetOutputFolder();
  if (folder.IsEmpty() || !HasDirectoryAttribute(folder)) {
    AfxMessageBox("The current output folder does not exist", MB_OK);
    return;
  }
  const CString directory = GetFileUtility()->GetPath(folder);
  ::SetLastError(ERROR_SUCCESS);
  // ShellExecute reports success with a value above 32. Smaller ones are error codes, such as 2
  // for a file not found, and lead to the message below.
  const INT_PTR result =
      reinterpret_cast<INT_PTR>(::ShellExecute(m_hWnd, "open", folder, nullptr, directory, SW_SHOWNORMAL));
  if (result <= 32)
    AfxMessageBox(win32::ShellExecuteFailureText("Failed to open the specified output folder").c_str(), MB_OK);
}

// Rereads the settings whenever the pane appears, so changes made while it was hidden show up. The
// pane is created visible, so this can run before OnInitialUpdate has made the profile view, hence
// the null test.
void CQVConvSettingsView::OnShowWindow(BOOL bShow, UINT nStatus) {
  CZRHelpFormNoActivateParentView::OnShowWindow(bShow, nStatus);
  if (!bShow || m_hWnd == nullptr) return;
  ShowOutputFolder();
  if (m_pProfileView != nullptr && m_pProfileView->GetSafeHwnd() != nullptr) m_pProfileView->RefreshSizeChoice();
}

void CQVConvSettingsView::OnSize(UINT nType, int cx, int cy) { CZRHelpFormNoActivateParentView::OnSize(nType, cx, cy); }

BOOL CQVConvSettingsView::OnEraseBkgnd(CDC* pDC) { return QVPaneEraseBackground(this, pDC); }

BOOL CQVConvSettingsView::PreTranslateMessage(MSG* pMsg) {
  // Ctrl+Tab is passed to the parent and consumed here; otherwise the form's keyboard handling
  // could take the Tab as a move between controls. The 0x8000 bit means that Ctrl is down at this
  // moment.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB && (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0) {
    if (CWnd* parent = GetParent()) parent->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CZRHelpFormNoActivateParentView::PreTranslateMessage(pMsg);
}
