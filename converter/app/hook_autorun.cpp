/*
 * Answers the AutoPlay query for the program: one shared hook object, created on first request,
 * watches the messages sent to its thread, while the hook procedure replies to the query and
 * passes on the rest. InstallAutoPlayHook sets the hook only if the settings ask for it.
 */
#include "app/hook_autorun.h"

#include "app/app.h"

namespace {

// Registered during static initialisation.
const UINT g_nQueryCancelAutoPlay = ::RegisterWindowMessage("QueryCancelAutoPlay");

SmartPtr<CZRHookAutoRun>& AutoRunHookGlobal() {
  static SmartPtr<CZRHookAutoRun> hook;
  return hook;
}

}  // namespace

SmartPtr<CZRHookAutoRun> GetHookAutoRun() {
  SmartPtr<CZRHookAutoRun>& hook = AutoRunHookGlobal();
  if (!hook) hook = SmartPtr<CZRHookAutoRun>(new CZRHookAutoRun);
  return hook;
}

void InstallAutoPlayHook() {
  if (GetAppSettings()->GetAutoRespondToDVD()) GetHookAutoRun()->Install();
}

UINT GetQueryCancelAutoPlayMessage() { return g_nQueryCancelAutoPlay; }

CZRHookAutoRun::~CZRHookAutoRun() { Uninstall(); }

void CZRHookAutoRun::Install() {
  if (m_hHook) return;
  m_hHook = ::SetWindowsHookEx(WH_CALLWNDPROC, &AutoRunHookProc, AfxGetInstanceHandle(), ::GetCurrentThreadId());
}

void CZRHookAutoRun::Uninstall() {
  if (!m_hHook) return;
  ::UnhookWindowsHookEx(m_hHook);
  m_hHook = nullptr;
}

LRESULT CALLBACK AutoRunHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* record = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // ReplyMessage gives the sender its answer, because the return value of a WH_CALLWNDPROC hook
  // doesn't reach it.
  if (code >= 0 && record && record->message == GetQueryCancelAutoPlayMessage()) {
    ::ReplyMessage(1);
    return 0;
  }
  // Read directly, since GetHookAutoRun would create a missing object.
  SmartPtr<CZRHookAutoRun>& hook = AutoRunHookGlobal();
  return ::CallNextHookEx(hook ? hook->GetHookHandle() : nullptr, code, wParam, lParam);
}
