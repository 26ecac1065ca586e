#include "views/profile_pane.h"

IMPLEMENT_DYNCREATE(CQVCONVProfileView, CFormView)

BEGIN_MESSAGE_MAP(CQVCONVProfileView, CZRHelpFormView)
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVProfileView)
END_ZRNOTIFY_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVProfileView::CProfilesObserver)
END_ZRNOTIFY_MAP()

CQVCONVProfileView::CQVCONVProfileView() : CZRHelpFormView(IDD_QV_PROFILE_PANE), m_profilesObserver(this) {}
CQVCONVProfileView::~CQVCONVProfileView() = default;
void CQVCONVProfileView::OnModelAttached() {}
void CQVCONVProfileView::OnCurrentProfileChanged(ISubject*, IMessage*) {}
void CQVCONVProfileView::OnProfilesChanged(ISubject*, IMessage*) {}
void CQVCONVProfileView::RefreshSizeChoice() {}
void CQVCONVProfileView::ShowCurrentProfileInfo() {}
void CQVCONVProfileView::RebuildProfileMenu() {}
void CQVCONVProfileView::LoadCurrentProfile() {}
void CQVCONVProfileView::UpdateSizeCombo() {}
void CQVCONVProfileView::OnProfileCommand(UINT) {}
void CQVCONVProfileView::OnNextProfile() {}
void CQVCONVProfileView::OnPreviousProfile() {}
UINT CQVCONVProfileView::GetProfileCommandId(LPCSTR) { return 0; }
CString CQVCONVProfileView::GetProfileNameOfCommand(UINT) { return CString(); }
BOOL CQVCONVProfileView::PreTranslateMessage(MSG* pMsg) { return CZRHelpFormView::PreTranslateMessage(pMsg); }
void CQVCONVProfileView::OnInitialUpdate() { CZRHelpFormView::OnInitialUpdate(); }
void CQVCONVProfileView::DoDataExchange(CDataExchange*) {}
BOOL CQVCONVProfileView::OnCommand(WPARAM wParam, LPARAM lParam) { return CZRHelpFormView::OnCommand(wParam, lParam); }
void CQVCONVProfileView::ClearProfileMenu() {}
void CQVCONVProfileView::BuildProfileMenu(CMenu&, CMenu&, const InfoArray&) {}
void CQVCONVProfileView::FillFamilyFromTemplate(CMenu&, CMenu&, const InfoArray&) {}
void CQVCONVProfileView::AddProfileMenuItem(CMenu&, CQVProfProfileInfo*) {}
void CQVCONVProfileView::MarkCurrentProfileItem() {}
bool CQVCONVProfileView::IsSelectableCommand(UINT) { return false; }
void CQVCONVProfileView::StepProfile(int) {}
void CQVCONVProfileView::SetSize(int) {}
void CQVCONVProfileView::StepSize(int) {}
void CQVCONVProfileView::OnSizeSelected() {}
void CQVCONVProfileView::OnNextSize() {}
void CQVCONVProfileView::OnPreviousSize() {}
BOOL CQVCONVProfileView::OnEraseBkgnd(CDC*) { return TRUE; }
void CQVCONVProfileView::OnDestroy() {}
