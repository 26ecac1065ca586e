#include "app/app_ctrl.h"

#include "model/profiles/profiles_storage.h"

int ZRMSG_APPCTRL_PROFILE_CHANGED = NextMessageId();

namespace {

SmartPtr<CQVConvAppCtrl>& CtrlSingleton() {
  static SmartPtr<CQVConvAppCtrl> s_ctrl;
  return s_ctrl;
}

}  // namespace

SmartPtr<CQVConvAppCtrl> GetAppCtrl() {
  SmartPtr<CQVConvAppCtrl>& ctrl = CtrlSingleton();
  if (ctrl.IsNull()) ctrl = new CQVConvAppCtrl;
  return ctrl;
}

bool IsAppCtrlCreated() { return !CtrlSingleton().IsNull(); }

void ReleaseAppCtrl() { CtrlSingleton() = nullptr; }

BEGIN_ZRNOTIFY_MAP(CQVConvAppCtrl)
  ZRNOTIFY_HANDLER(ProfilesChanged, OnProfileChanged)
END_ZRNOTIFY_MAP()

CQVConvAppCtrl::CQVConvAppCtrl() : m_logFile(GetLogFile()) {
  m_jobs = new CQVCONVJobsCollection;
  m_dispatcher = new CQVCONVJobsDispatcher;
  m_dispatcher->SetHost(m_jobs);
  m_uploadJob = new CQVCONVUploadToiTunesJob;
}

CQVConvAppCtrl::~CQVConvAppCtrl() {
  if (!m_dispatcher.IsNull()) m_dispatcher->SetHost(nullptr);
}

void CQVConvAppCtrl::SelectProfile(LPCSTR) {}

void CQVConvAppCtrl::PrepareConversion() {}

void CQVConvAppCtrl::PrepareJobs() {}

void CQVConvAppCtrl::UpdateJobFromProfile(CQVCONVJob*, IZRSerializable*, INT32, LPCSTR) {}

void CQVConvAppCtrl::Serialize(CArchive& ar) {
  m_jobs->Serialize(ar);
  m_logFile->Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_strCurrentProfileName;
  } else {
    CString name;
    ar >> name;
    SelectProfile(name);
  }
}

void CQVConvAppCtrl::OnProfileChanged(ISubject*, IMessage*) {}
