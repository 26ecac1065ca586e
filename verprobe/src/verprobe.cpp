// The version checker program: one modal dialog, and the program ends when it closes.
#include <afxwin.h>
#include <afxdialog.h>
#include <commctrl.h>
#include <objbase.h>

#include "verprobedlg.h"

// Runs the version checker's dialog modally from InitInstance, which AfxWinMain calls on the
// global theApp.
class CVerprobeApp : public CWinApp {
 public:
  CVerprobeApp() : CWinApp("Verprobe") {}
  BOOL InitInstance() override;

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CVerprobeApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CVerprobeApp theApp;

BOOL CVerprobeApp::InitInstance() {
  INITCOMMONCONTROLSEX icc;
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  CoInitialize(nullptr);
  SetRegistryKey("Local AppWizard-Generated Applications");
  CVerprobeDlg dlg;
  // The framework treats this window as the program's main one, so the pointer is cleared before
  // dlg goes out of scope.
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  CoUninitialize();
  // FALSE keeps the framework from starting a message loop.
  return FALSE;
}

int main(int, char**) { return AfxWinMain(nullptr, nullptr, GetCommandLineA(), SW_SHOWDEFAULT); }
