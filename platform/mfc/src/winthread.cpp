// The thread object: starting threads, the message pump, the idle loop and the thread state.
#include <afxwin.h>

namespace {

// The caret's blink timer, a system timer message.
const UINT kSysTimer = 0x0118;

thread_local AFX_MODULE_THREAD_STATE t_state;
const AFX_THREAD_WINDOW_HOOKS* g_threadWindowHooks = nullptr;

// Clears the calling thread's state and lets its thread object go.
void LeaveThread(BOOL bDelete) {
  CWinThread* thread = t_state.m_pCurrentWinThread;
  t_state.m_pCurrentWinThread = nullptr;
  if (thread && bDelete) thread->Delete();
}

DWORD WINAPI ThreadEntry(LPVOID p) {
  CWinThread* thread = static_cast<CWinThread*>(p);
  t_state.m_pCurrentWinThread = thread;
  int result;
  if (thread->m_pfnThreadProc)
    result = int(thread->m_pfnThreadProc(thread->m_pThreadParams));
  else if (!thread->InitInstance())
    result = thread->ExitInstance();
  else
    result = thread->Run();
  LeaveThread(TRUE);
  return DWORD(result);
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pThreadParams(pParam), m_pfnThreadProc(pfnThreadProc) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
  if (t_state.m_pCurrentWinThread == this) t_state.m_pCurrentWinThread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (m_hThread) return FALSE;
  DWORD id = 0;
  // Suspended until the handle and the id are in place.
  HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, ThreadEntry, this, dwCreateFlags | CREATE_SUSPENDED, &id);
  if (!h) return FALSE;
  m_hThread = h;
  m_nThreadID = id;
  if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(h);
  return TRUE;
}

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return int(m_msgCur.wParam); }

int CWinThread::Run() {
  bool idle = true;
  LONG idleCount = 0;
  for (;;) {
    // Idle work while nothing waits, as long as OnIdle asks for more.
    while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    // Then every waiting message; the quit message ends the loop.
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

void AFXAPI AfxSetThreadWindowHooks(const AFX_THREAD_WINDOW_HOOKS* hooks) { g_threadWindowHooks = hooks; }

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  return g_threadWindowHooks ? g_threadWindowHooks->pfnPreTranslate(this, pMsg) : FALSE;
}

BOOL CWinThread::PumpMessage() {
  // 0 is the quit message, -1 a failed wait: m_msgCur holds no message to handle then.
  if (::GetMessageA(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
  if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG lCount) {
  return g_threadWindowHooks ? g_threadWindowHooks->pfnOnIdle(this, lCount) : FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
    bool same = pMsg->message == m_nMsgLast && pMsg->pt.x == m_ptCursorLast.x && pMsg->pt.y == m_ptCursorLast.y;
    m_ptCursorLast = pMsg->pt;
    m_nMsgLast = pMsg->message;
    return same ? FALSE : TRUE;
  }
  // Timers tick on their own: the idle work (the bars' update handlers) follows what the user and
  // the program post, not the clock, so that a window at rest stays asleep between its timers.
  return pMsg->message != WM_PAINT && pMsg->message != kSysTimer && pMsg->message != WM_TIMER;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

AFX_MODULE_THREAD_STATE* AfxGetModuleThreadState() { return &t_state; }

CWinThread* AfxGetThread() { return t_state.m_pCurrentWinThread; }

namespace {

// Starts a new thread object; deletes it (when it deletes itself) on failure.
CWinThread* Begin(CWinThread* thread, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                  LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    thread->Delete();
    return nullptr;
  }
  thread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pfnThreadProc) return nullptr;
  return Begin(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  CObject* object = pThreadClass->CreateObject();
  if (!object) return nullptr;
  return Begin(static_cast<CWinThread*>(object), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
  LeaveThread(bDelete);
  ExitThread(nExitCode);
}
