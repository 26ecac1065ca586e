// The application object: the process's one CWinApp, its command map and message box.
#include <afxwin.h>

#include <atomic>
#include <string>
#include <vector>

#include "win32/shellexec_failure.h"
#include "zr_ui.h"

namespace {

// Publishes the process's one application object and gives the rest of the library its ways to
// find it, start it, show messages and ask for help. A CWinApp registers itself on construction,
// here and as its thread's current CWinThread, so it must exist before AfxWinMain runs. AfxWinMain
// fills in the start-up fields and runs the object between toolkit start and shutdown. The help
// commands narrow down to HtmlHelp, which falls back to a message box when it cannot open a file.
std::atomic<CWinApp*> g_afxApp{nullptr};

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName != nullptr) m_strAppName = lpszAppName;
  // The pointer looks into the string's own buffer, so whoever changes m_strAppName must set
  // m_pszAppName again. A null name leaves an empty string here, not a null pointer.
  m_pszAppName = m_strAppName;
  m_hInstance = ::GetModuleHandle(nullptr);
  m_nThreadID = ::GetCurrentThreadId();
  g_afxApp = this;
  AfxGetModuleThreadState()->m_pCurrentWinThread = this;
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the global only while it still names this object, so a CWinApp constructed later stays
  // published. The exchange overwrites its first argument on a mismatch, which is why it gets a
  // local copy.
  g_afxApp.compare_exchange_strong(self, nullptr);
  if (AfxGetModuleThreadState()->m_pCurrentWinThread == this) AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
}

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
  CWnd* pMainWnd = GetMainWnd();
  return ::MessageBox(pMainWnd ? pMainWnd->m_hWnd : nullptr, lpszPrompt, m_pszAppName, nType);
}

CWinApp* AFXAPI AfxGetApp() { return g_afxApp.load(); }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread != nullptr ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_hInstance : ::GetModuleHandle(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  CWinApp* app = AfxGetApp();
  // Through the application object the box gets the program's name and main window. Without one it
  // has no owner, and the null caption makes MessageBox use its default title.
  if (app != nullptr) return app->DoMessageBox(lpszText, nType, nIDHelp);
  return ::MessageBox(nullptr, lpszText, nullptr, nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  char buffer[1024];
  // A missing string gives 0, and the box then appears with empty text. Longer strings are cut to
  // 1023 characters plus the terminator.
  const int n = ::LoadString(AfxGetResourceHandle(), nIDPrompt, buffer, sizeof buffer);
  if (n > 0) text = CString(buffer, n);
  // A help ID of -1 means the prompt's own: prompt 57 with -1 goes on as help ID 57.
  if (nIDHelp == static_cast<UINT>(-1)) nIDHelp = nIDPrompt;
  return AfxMessageBox(text, nType, nIDHelp);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  if (nCmd == HELP_QUIT) return;
  HtmlHelp(dwData, nCmd == HELP_FINDER || nCmd == HELP_INDEX ? HH_DISPLAY_TOC : HH_HELP_CONTEXT);
}

void CWinApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd) {
  if (nCmd == HH_CLOSE_ALL) return;
  const bool named = m_pszHelpFilePath != nullptr && *m_pszHelpFilePath != '\0';
  CWnd* pMainWnd = GetMainWnd();
  // The viewer opens the file; a topic or context inside it is the viewer's to find.
  ::SetLastError(ERROR_SUCCESS);
  if (named && ::HtmlHelpA(pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr, m_pszHelpFilePath, HH_DISPLAY_TOC,
                           dwData) != nullptr)
    return;
  // A missing opener is told as such: the file itself is there.
  CString text = named ? CString(win32::ShellExecuteFailureText(std::string("The help file ") + m_pszHelpFilePath +
                                                                " could not be opened.")
                                     .c_str())
                       : CString("This program has no help file.");
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CWinApp::WinHelpInternal(DWORD_PTR dwData, UINT nCmd) { WinHelp(dwData, nCmd); }

void CWinApp::OnHelp() {
  CWnd* pMainWnd = GetMainWnd();
  HWND h = ::GetActiveWindow();
  if (h == nullptr && pMainWnd != nullptr) h = pMainWnd->m_hWnd;
  while (h != nullptr) {
    if (::SendMessage(h, WM_COMMANDHELP, 0, 0)) return;
    // A child passes the question to its parent, a top-level window to its owner. The first
    // nonzero answer ends the walk, and the general help opens only when nobody answers.
    h = (::GetWindowLong(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : ::GetWindow(h, GW_OWNER);
  }
  WinHelpInternal(0, HELP_FINDER);
}

void CWinApp::OnHelpFinder() { WinHelpInternal(0, HELP_FINDER); }

void CWinApp::OnHelpIndex() { WinHelpInternal(0, HELP_INDEX); }

void CWinApp::OnAppExit() {
  // Sends WM_CLOSE rather than destroying the window, so the main window's close handling still
  // decides.
  if (CWnd* pMainWnd = GetMainWnd(); pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr)
    pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::OnDDECommand(LPTSTR) { return FALSE; }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey;
  m_strProfileName = m_pszAppName;
  m_pszProfileName = m_strProfileName;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
  CWinApp* app = AfxGetApp();
  // With no application object the toolkit is never started; neither early failure reaches
  // Shutdown.
  if (app == nullptr || !zr::ui::Initialize()) return -1;
  if (hInstance != nullptr) app->m_hInstance = hInstance;
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  // When InitInstance returns FALSE the message loop is skipped and ExitInstance supplies the exit
  // code.
  const int result = app->InitInstance() ? app->Run() : app->ExitInstance();
  zr::ui::Shutdown();
  return result;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  const std::vector<std::string> args = win32::ProcessArguments();
  for (size_t i = 1; i < args.size(); ++i) {
    const char* param = args[i].c_str();
    // Just one leading mark is removed: "/p" arrives as "p" with the flag set, "--x" as "-x".
    const BOOL flag = (param[0] == '-' || param[0] == '/') ? TRUE : FALSE;
    if (flag) ++param;
    rCmdInfo.ParseParam(param, flag, i + 1 == args.size() ? TRUE : FALSE);
  }
}
