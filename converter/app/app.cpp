#include "app/app.h"

const char g_szCompanyName[] = "Qeva Solutions, Inc.";
const char g_szProductName[] = "Qevaline Mobile";
const char g_szAppVersion[] = "4.0.0.009";
const char g_szSupportEMail[] = "support@qevasolutions.example";

namespace {
CString& ProductFolderName() {
  static CString s_name("Qevaline");
  return s_name;
}
BOOL g_bITunesIntegration = FALSE;
BOOL g_bOverwriteOptions = TRUE;
bool (*g_thumbsCreated)() = nullptr;
void (*g_thumbsRelease)() = nullptr;
CQVConvApp* g_pConvApp = nullptr;
}  // namespace

CString GetProductFolderName() { return ProductFolderName(); }
void SetProductFolderName(LPCSTR name) { ProductFolderName() = name; }

const CZRStringDepository& GetAppTextTable() {
  static const CZRStringDepository table{{0, "https://www.qevasolutions.example/"},
                                         {1, "Help"},
                                         {2, "QevalineMobile.chm"},
                                         {3, "Qevaline.ini"},
                                         {4, "QevaProfiles.ini"},
                                         {10, "Qevaline Mobile"}};
  return table;
}
CString GetAppText(INT32 id) { return GetAppTextTable().GetString(id); }

const CZRStringDepository& GetStartupErrorTable() {
  static const CZRStringDepository table{
      {0, "Unable to initialize runtime components, please re-install the application"},
      {2, "An unknown error occurred while starting the application."}};
  return table;
}
CString GetStartupErrorText(INT32 id) { return GetStartupErrorTable().GetString(id); }

const CZRStringDepository& GetShellMessageTable() {
  static const CZRStringDepository table{
      {0, "There are no items to convert. Please add the file(s) you wish to convert to the Tasks List."},
      {23, "Shut Down"},
      {24, "One or more items in the tasks list are still in progress.\nAre you sure you want to exit and abort "
           "these conversions?"},
      {25, "One or more items in the tasks list are still in progress.\nAre you sure you want to abort these "
           "conversions?"},
      {32, "Last conversion state:"},
      {33, "One or more items in the tasks list are not completed successfully"},
      {34, "All conversions were successful"},
      {37, "One or more items in the tasks list are still in progress.\nYou have to stop the conversion process to "
           "restart again"},
      {38, "The output folder is invalid, Please set a valid output folder to start the conversion.\n(The "
           "application has restored the default output folder)"},
      {100, "The settings could not be saved."},
      {101, "The tasks list could not be saved."},
      {102, "The profiles database could not be read. A copy of it was kept as:\n"}};
  return table;
}
CString GetShellMessageText(INT32 id) { return GetShellMessageTable().GetString(id); }

BOOL IsITunesIntegrationEnabled() { return g_bITunesIntegration; }
BOOL IsOverwriteOptionsEnabled() { return g_bOverwriteOptions; }
void SetEditionSwitches(BOOL iTunesIntegration, BOOL overwriteOptions) {
  g_bITunesIntegration = iTunesIntegration;
  g_bOverwriteOptions = overwriteOptions;
}

bool IsProfilesStorageCreated() { return false; }
bool IsJobsThumbnailManagerCreated() { return g_thumbsCreated != nullptr && g_thumbsCreated(); }
void ReleaseJobsThumbnailManager() {
  if (g_thumbsRelease != nullptr) g_thumbsRelease();
}
void InstallJobsThumbnailManagerRelease(bool (*isCreated)(), void (*release)()) {
  g_thumbsCreated = isCreated;
  g_thumbsRelease = release;
}

CQVConvApp* GetConvApp() { return g_pConvApp; }

BEGIN_MESSAGE_MAP(CQVConvApp, CWinAppEx)
END_MESSAGE_MAP()

CQVConvApp::CQVConvApp() { g_pConvApp = this; }
CQVConvApp::~CQVConvApp() {
  if (g_pConvApp == this) g_pConvApp = nullptr;
}
CString CQVConvApp::GetWebAddress() { return GetAppText(0); }
void CQVConvApp::OnAfterStartup() {}
void CQVConvApp::SetRegistryKeys() {}
BOOL CQVConvApp::InitInstance() { return FALSE; }
BOOL CQVConvApp::OnIdle(LONG lCount) { return CWinAppEx::OnIdle(lCount); }
int CQVConvApp::ExitInstance() { return CWinAppEx::ExitInstance(); }
int CQVConvApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) {
  return CWinAppEx::DoMessageBox(lpszPrompt, nType, nIDPrompt);
}
BOOL CQVConvApp::OnDDECommand(LPTSTR lpszCommand) { return HandleShellDDECommand(*this, lpszCommand); }
void CQVConvApp::WinHelp(DWORD_PTR dwData, UINT nCmd) { ShowAppHelp(*this, dwData, nCmd); }
void CQVConvApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd) { ShowAppHelp(*this, dwData, nCmd); }
void CQVConvApp::InitDataPaths() {}
void CQVConvApp::LoadProfiles() {}
void CQVConvApp::LoadSettingsAndTasks() {}
BOOL CQVConvApp::SaveSettingsAndTasks() { return TRUE; }
void CQVConvApp::MarkCleanExit() {}
CString CQVConvApp::GetProgramFolder() const { return CString(); }
CString CQVConvApp::GetProgramFileName() const { return m_strProgramFileName; }
void CQVConvApp::SetTestMode(LPCSTR testServer) {
  m_strTestServer = testServer;
  m_bTestMode = TRUE;
}
CString CQVConvApp::FormatStartupError(const CZRException*, bool) { return GetStartupErrorText(2); }
void CQVConvApp::CreateDDEWindow() {}
BOOL CQVConvApp::RunStartup() { return FALSE; }
void CQVConvApp::ShowStartupError(LPCSTR) {}
void CQVConvApp::CloseSplash() {}
void CQVConvApp::SetSplashStatus(LPCSTR) {}
void CQVConvApp::OnAppAbout() { ShowAppAbout(); }
void CQVConvApp::OnCheckUpdate() { RunAppUpdateCheck(); }

CString GetCrashMessageText() { return CString(); }
void QVConvUnhandledExceptionFilter() {}
void SetCrashMessageSink(void (*)(LPCSTR, LPCSTR)) {}
