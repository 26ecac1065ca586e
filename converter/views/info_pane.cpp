#include "views/info_pane.h"

IMPLEMENT_DYNCREATE(CQVConvConvertingInfoView, CFormView)

BEGIN_MESSAGE_MAP(CQVConvConvertingInfoView, CZRHelpFormNoActivateParentView)
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVConvConvertingInfoView)
END_ZRNOTIFY_MAP()

CQVConvConvertingInfoView::CQVConvConvertingInfoView() : CZRHelpFormNoActivateParentView(IDD_QV_INFO_PANE) {}
CQVConvConvertingInfoView::~CQVConvConvertingInfoView() = default;
void CQVConvConvertingInfoView::OnModelChanging() {}
void CQVConvConvertingInfoView::OnModelAttached() {}
void CQVConvConvertingInfoView::OnTasksChanged(ISubject*, IMessage*) {}
void CQVConvConvertingInfoView::OnJobPropertiesChanged(ISubject*, IMessage*) {}
void CQVConvConvertingInfoView::RefreshAll() {}
void CQVConvConvertingInfoView::UpdateFileMode() {}
void CQVConvConvertingInfoView::UpdateLayout() {}
void CQVConvConvertingInfoView::UpdateBars() {}
void CQVConvConvertingInfoView::UpdateQueueStatus() {}
void CQVConvConvertingInfoView::UpdateCurrentStats() {}
void CQVConvConvertingInfoView::UpdateQueueEta() {}
void CQVConvConvertingInfoView::BindPreviewWindow() {}
void CQVConvConvertingInfoView::UpdatePreviewText() {}
int CQVConvConvertingInfoView::GetCurrentPercent() { return 0; }
CString CQVConvConvertingInfoView::GetItemText(int) { return CString(); }
void CQVConvConvertingInfoView::OnInitialUpdate() { CZRHelpFormNoActivateParentView::OnInitialUpdate(); }
void CQVConvConvertingInfoView::DoDataExchange(CDataExchange*) {}
CString CQVConvConvertingInfoView::JobPropertyText(CQVCONVJob*, LPCSTR) { return CString(); }
SmartPtr<CQVCONVJob> CQVConvConvertingInfoView::CurrentJob() { return SmartPtr<CQVCONVJob>(); }
int CQVConvConvertingInfoView::OnCreate(LPCREATESTRUCT) { return 0; }
void CQVConvConvertingInfoView::OnDestroy() {}
void CQVConvConvertingInfoView::OnSize(UINT, int, int) {}
HBRUSH CQVConvConvertingInfoView::OnCtlColor(CDC*, CWnd*, UINT) { return nullptr; }
BOOL CQVConvConvertingInfoView::OnEraseBkgnd(CDC*) { return TRUE; }
