#include "views/output_pane.h"

#include "views/profile_pane.h"

IMPLEMENT_DYNCREATE(CQVConvSettingsView, CFormView)

BEGIN_MESSAGE_MAP(CQVConvSettingsView, CZRHelpFormNoActivateParentView)
END_MESSAGE_MAP()

BOOL QVPaneEraseBackground(CWnd*, CDC*) { return TRUE; }
void InstallOpenFolderFunction(QVOpenFolderFunction) {}

CQVConvSettingsView::CQVConvSettingsView() : CZRHelpFormNoActivateParentView(IDD_QV_SETTINGS_PANE) {}
CQVConvSettingsView::~CQVConvSettingsView() = default;
void CQVConvSettingsView::ShowOutputFolder() {}
void CQVConvSettingsView::OpenOutputFolder() {}
BOOL CQVConvSettingsView::PreTranslateMessage(MSG* pMsg) { return CZRHelpFormNoActivateParentView::PreTranslateMessage(pMsg); }
void CQVConvSettingsView::OnInitialUpdate() { CZRHelpFormNoActivateParentView::OnInitialUpdate(); }
void CQVConvSettingsView::DoDataExchange(CDataExchange*) {}
int CQVConvSettingsView::OnCreate(LPCREATESTRUCT) { return 0; }
void CQVConvSettingsView::OnShowWindow(BOOL, UINT) {}
void CQVConvSettingsView::OnSize(UINT, int, int) {}
BOOL CQVConvSettingsView::OnEraseBkgnd(CDC*) { return TRUE; }
void CQVConvSettingsView::OnFolderUpdate() {}
void CQVConvSettingsView::OnOpenFolder() {}
