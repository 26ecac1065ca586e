#include "model/shutdown_agent.h"

#include <afxwin.h>

#include "core/notification_wnd.h"
#include "core/utility.h"
#include "text/hresult_text.h"

namespace {

SmartPtr<CQVCONVShutdownAgent> g_shutdownAgent;

// The machine stays on: the user is told so, with the system's reason.
void ReportRefusedShutdown(DWORD error) {
  CString text = "The computer could not be turned off.";
  const CString why = GetHResultText(HRESULT_FROM_WIN32(error), FALSE);
  if (!why.IsEmpty()) text += "\n" + why;
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BEGIN_ZRNOTIFY_MAP(CQVCONVShutdownAgent)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_5000MS, OnTick)
END_ZRNOTIFY_MAP()

CQVCONVShutdownAgent::CQVCONVShutdownAgent() { SubscribeNotifications(); }

void CQVCONVShutdownAgent::SetEnabled(int enabled) {
  m_bEnabled = enabled;
  m_bArmed = 0;
}

void CQVCONVShutdownAgent::OnTick(ISubject*, IMessage*) {
  if (m_bEnabled && m_bArmed) ShutDown();
}

void CQVCONVShutdownAgent::ShutDown() {
  if (m_pClient && !m_pClient->IsReadyForShutdown()) return;
  m_bArmed = 0;
  if (m_pClient && !m_pClient->ConfirmShutdown()) return;
  // The tasks and settings are saved while the application still runs: once the machine is
  // going down there may be no time left for the close below.
  if (m_pClient && !m_pClient->SaveBeforeShutdown()) return;
  if (!ShutdownWindows()) {
    ReportRefusedShutdown(GetLastError());
    return;
  }
  if (CWnd* main = AfxGetMainWnd()) {
    if (HWND hwnd = main->GetSafeHwnd()) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  }
}

SmartPtr<CQVCONVShutdownAgent> GetShutdownAgent() {
  if (g_shutdownAgent.IsNull()) g_shutdownAgent = new CQVCONVShutdownAgent;
  return g_shutdownAgent;
}

void ReleaseShutdownAgent() { g_shutdownAgent.Reset(); }
