// Defaults of what the other parts of the shell provide: each is replaced by the real one as
// soon as the program links it.
#include "app/app.h"

#define QV_WEAK __attribute__((weak))

QV_WEAK CFrameWnd* CreateMainFrame() { return nullptr; }
QV_WEAK void MainFrameAddFiles(CWnd*, const CStringArray&) {}
QV_WEAK BOOL ParseAppCommandLine(CQVConvApp&, CString& debugServer) {
  debugServer.Empty();
  return FALSE;
}
QV_WEAK BOOL HandleShellDDECommand(CQVConvApp&, LPSTR) { return FALSE; }
QV_WEAK void RunTestDialog(LPCSTR) {}
QV_WEAK void ShowAppAbout() {}
QV_WEAK void RunAppUpdateCheck() {}
QV_WEAK void ShowAppHelp(CQVConvApp& app, DWORD_PTR data, UINT command) { app.CWinApp::HtmlHelp(data, command); }
QV_WEAK void InstallAutoPlayHook() {}
