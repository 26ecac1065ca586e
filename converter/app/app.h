// The converter's application object: start-up in its fixed order, the idle hand-over of files
// that came through shell DDE, exit with the save of settings and tasks, the process-wide
// singletons of the shell, the shell's text tables, the edition switches and the message box.
#pragma once

#include <afxwin.h>
#include <afxframe.h>
#include <afxwinappex.h>

#include <exception>
#include <string>

#include "core/dde_wnd.h"
#include "core/file_utility.h"
#include "core/refcount.h"
#include "core/shell_utils.h"
#include "model/overwrite_settings.h"
#include "model/profiles/profiles_storage.h"
#include "model/shutdown_agent.h"
#include "storage/log_file.h"
#include "text/string_depository.h"
#include "app/app_ctrl.h"
#include "app/persistence.h"
#include "app/settings.h"

class CZRHookAutoRun;  // app/hook_autorun.h

// ---- product texts ----
extern const char g_szCompanyName[];   // "Qeva Solutions, Inc."
extern const char g_szProductName[];   // "Qevaline Mobile"
extern const char g_szAppVersion[];    // "4.0.0.009"
extern const char g_szSupportEMail[];  // the address the crash message names
// The folder name the default output folder is named after: "Qevaline" until start-up sets it
// to application text 10.
CString GetProductFolderName();
void SetProductFolderName(LPCSTR name);

// ---- text tables ----
// Application table: 0 web address, 1 "Help", 2 "QevalineMobile.html", 3 "Qevaline.ini",
// 4 "QevaProfiles.ini", 10 "Qevaline Mobile".
const CZRStringDepository& GetAppTextTable();
CString GetAppText(INT32 id);
// Start-up errors: 0 runtime components, 2 unknown error.
const CZRStringDepository& GetStartupErrorTable();
CString GetStartupErrorText(INT32 id);
// Shell messages (questions and messages of the frame and the command handler): 0, 23, 24, 25,
// 32, 33, 34, 37, 38, and the save-failure texts 100 (settings) and 101 (tasks).
const CZRStringDepository& GetShellMessageTable();
CString GetShellMessageText(INT32 id);
enum {
  QVSHELLMSG_SAVE_SETTINGS_FAILED = 100,
  QVSHELLMSG_SAVE_TASKS_FAILED = 101,
  QVSHELLMSG_PROFILES_KEPT = 102,
  QVSHELLMSG_RESTORE_AFTER_CRASH = 103,
};

// Resources of the application object: the splash picture (PNG), the main frame's resource.
#define IDB_QV_SPLASH 43434
#define IDR_QV_MAINFRAME 128
// The program title string resource (the message box caption when present).
#define IDS_QV_APP_TITLE 57344
// Commands of the application object: About and the update check.
#ifndef ID_APP_ABOUT
#define ID_APP_ABOUT 0xE140
#endif
#define ID_QV_CHECK_UPDATE 32015

// ---- edition switches (set once by start-up, before the tasks load) ----
BOOL IsITunesIntegrationEnabled();   // off
BOOL IsOverwriteOptionsEnabled();    // on
void SetEditionSwitches(BOOL iTunesIntegration, BOOL overwriteOptions);

// ---- process-wide singletons (created on first use; user-interface thread only) ----
// GetAppCtrl, IsAppCtrlCreated, ReleaseAppCtrl: app/app_ctrl.h.
// GetAppSettings, ReleaseAppSettings: app/settings.h.
// GetProfilesStorage, ReleaseProfilesStorage: model/profiles/profiles_storage.h.
// GetLogFile: storage/log_file.h.  GetFileUtility: core/file_utility.h.
// GetJobOverwriteSettings: model/overwrite_settings.h.
// GetShutdownAgent, ReleaseShutdownAgent: model/shutdown_agent.h.
// IsProfilesStorageCreated: model/profiles/profiles_storage.h.
// The AutoPlay hook (app/hook_autorun.h, which defines it).
SmartPtr<CZRHookAutoRun> GetHookAutoRun();
// The task thumbnail manager's presence and release (installed by its owner; see below).
bool IsJobsThumbnailManagerCreated();
void ReleaseJobsThumbnailManager();
// The owner of the thumbnail manager installs its two functions here.
void InstallJobsThumbnailManagerRelease(bool (*isCreated)(), void (*release)());

// ---- what the other parts of the shell provide (weak defaults in app/app_hooks.cpp) ----
class CQVConvApp;
// Frame: creates CQVConvMainFrame, loads it with resource 128 and WS_OVERLAPPEDWINDOW (no parent,
// no context); null when loading fails. The caller makes it the main window.
CFrameWnd* CreateMainFrame();
// Replaces CreateMainFrame for this process (tests); null puts it back.
void SetMainFrameFactory(CFrameWnd* (*factory)());
// Frame: hands files that came through shell DDE to the main frame's add-files operation.
void MainFrameAddFiles(CWnd* mainWnd, const CStringArray& files);
// Command line: parses it with CQVConvCmdLineInfo and applies the logging switches; answers the
// debug switch's value (the test server's name) in debugServer and whether one was given.
BOOL ParseAppCommandLine(CQVConvApp& app, CString& debugServer);
// Shell DDE: carries out "[open(\"...\")]" (adds the files to the app's pending list); FALSE when
// the command is not understood.
BOOL HandleShellDDECommand(CQVConvApp& app, LPSTR command);
// Test runner: runs CZRTestDlg modally with no parent against the named test server.
void RunTestDialog(LPCSTR testServer);
// Help and About: 57664 About, 32015 update check, and the help requests.
void ShowAppAbout();
void RunAppUpdateCheck();
void ShowAppHelp(CQVConvApp& app, DWORD_PTR data, UINT command);
// AutoPlay: installs the hook when the settings ask for it (GetHookAutoRun()->Install...).
void InstallAutoPlayHook();

// The application object. The program defines the one static instance (app/program).
class CQVConvApp : public CWinAppEx, public CZRCoInitializer, public IZRDDEOwner {
 public:
  CQVConvApp();
  ~CQVConvApp() override;

  // The product web address (application text 0).
  virtual CString GetWebAddress();
  // Called once the main window is up; nothing to do.
  virtual void OnAfterStartup();
  // Registry key "Qeva Solutions, Inc.", application and profile name "Qevaline Mobile (3.0)".
  virtual void SetRegistryKeys();

  BOOL InitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  // The user's input may have changed the settings or the tasks: they are saved soon.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  int ExitInstance() override;
  int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
  BOOL OnDDECommand(LPTSTR lpszCommand) override;
  void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;
  void HtmlHelp(DWORD_PTR dwData, UINT nCmd = HH_HELP_CONTEXT) override;

  // IZRDDEOwner: service "QEVALINEMOBILE", topic "system".
  ATOM GetDDEApplicationAtom() override { return m_atomApp; }
  ATOM GetDDETopicAtom() override { return m_atomTopic; }

  // The steps of start-up and exit, callable on their own (tests run them headless).
  // Data folder, tasks file and profile database paths; copies the shipped database when the
  // data folder has none. Nothing when the program's file name is unknown.
  void InitDataPaths();
  // Opens the profile database; a damaged one is kept beside it as "<name>.damaged" before it is
  // removed (the next start copies a fresh one). Throws what the database throws.
  void LoadProfiles();
  // The crash guard and version check, then settings and tasks. Never throws.
  void LoadSettingsAndTasks();
  // Version text, settings, tasks; keeps what was stored unless it was loaded, replaces files
  // whole and tells the user what could not be saved. Never throws; FALSE when a part failed.
  BOOL SaveSettingsAndTasks();
  // "State" := 0.
  void MarkCleanExit();
  // After a run that did not end (State was 1; start-up calls it only then): the stored settings
  // and tasks were not loaded. Asks the user whether to restore them and loads them when the
  // answer is Yes.
  void OfferRestoreAfterUncleanEnd();
  // Something may have changed: the settings and tasks are compared with what was last saved a
  // second from now (one timer, started on demand) and saved when they differ.
  void MarkStateChanged();
  BOOL IsStateSavePending() const { return m_nStateTimer != 0; }
  // Saves the settings and the tasks that differ from what was last saved; tells the user once
  // why a part could not be saved. FALSE when a part failed.
  BOOL SaveChangedState();
  // Removes what ended processes of this program left, found in the data folder: its
  // "<name>.tmp-<pid>" files, and the "~<title>.partial..." files beside targets that its
  // conversions made, which a "partial-<pid>.list" there names. A living process's stay.
  static void RemoveLeftovers(LPCSTR folder);

  // The program folder (the folder of the program's file), empty when unknown.
  CString GetProgramFolder() const;
  const CString& GetDataFolder() const { return m_strDataFolder; }
  const CString& GetTasksFilePath() const { return m_strTasksFilePath; }
  const CString& GetProfilesPath() const { return m_strProfilesPath; }
  const CString& GetHelpFolder() const { return m_strHelpFolder; }
  // Tests and the program folder override: the program's file name used by InitDataPaths.
  void SetProgramFileName(LPCSTR path) { m_strProgramFileName = path; }
  CString GetProgramFileName() const;

  // Files named through shell DDE, handed to the main window by the next idle pass.
  void AddPendingFile(LPCSTR path) { m_pendingFiles.Add(path); }
  const CStringArray& GetPendingFiles() const { return m_pendingFiles; }
  BOOL IsStarted() const { return m_bStarted; }
  BOOL IsTestMode() const { return m_bTestMode; }
  const CString& GetTestServer() const { return m_strTestServer; }
  void SetTestMode(LPCSTR testServer);
  BOOL IsProfilesLoaded() const { return m_bProfilesLoaded; }
  // What LoadSettingsAndTasks did with each part (the save at exit follows it).
  enum LoadState { LoadNotTried = 0, LoadDone = 1, LoadFailed = 2 };
  LoadState GetSettingsLoadState() const { return m_settingsLoad; }
  LoadState GetTasksLoadState() const { return m_tasksLoad; }
  // Where a stored copy was kept before it was replaced (empty: none).
  const CString& GetKeptSettingsValue() const { return m_strKeptSettingsValue; }
  const CString& GetKeptTasksFile() const { return m_strKeptTasksFile; }
  const CString& GetKeptProfilesFile() const { return m_strKeptProfilesFile; }
  BOOL AreRegistryKeysSet() const { return m_bRegistryKeysSet; }
  const QVConvLoadResult& GetLoadResult() const { return m_loadResult; }
  CZRDDEWnd* GetDDEWnd() const { return m_ddeWnd.Get(); }

  // The help prompt context DoMessageBox sets while a box with a prompt id is up.
  DWORD GetPromptContext() const { return m_dwPromptContext; }

  // The texts of the start-up failure box for an exception that ended start-up.
  static CString FormatStartupError(const CZRException* e, bool noInterface);

 protected:
  // Creates the DDE window and the atoms; failures are ignored.
  void CreateDDEWindow();
  // The start-up steps after the command line; exceptions go to InitInstance's handlers.
  BOOL RunStartup();
  void ShowStartupError(LPCSTR text);
  void CloseSplash();
  void SetSplashStatus(LPCSTR text);

  afx_msg void OnAppAbout();
  afx_msg void OnCheckUpdate();

  CString m_strHelpFolder;
  CString m_strTasksFilePath;
  CString m_strProfilesPath;
  BOOL m_bRegistryKeysSet = FALSE;
  BOOL m_bProfilesLoaded = FALSE;
  ULONG_PTR m_gdiplusToken = 0;
  std::terminate_handler m_pPreviousFilter = nullptr;
  SmartPtr<CZRDDEWnd> m_ddeWnd;
  CStringArray m_pendingFiles;
  BOOL m_bStarted = FALSE;

  CString m_strDataFolder;
  CString m_strProgramFileName;  // empty: the process's own
  CString m_strHelpFilePath;
  CString m_strTestServer;
  BOOL m_bTestMode = FALSE;
  ATOM m_atomApp = 0;
  ATOM m_atomTopic = 0;
  CWnd* m_pSplash = nullptr;
  QVConvLoadResult m_loadResult;
  LoadState m_settingsLoad = LoadNotTried;
  LoadState m_tasksLoad = LoadNotTried;
  CString m_strKeptSettingsValue;
  CString m_strKeptTasksFile;
  CString m_strKeptProfilesFile;
  DWORD m_dwPromptContext = 0;
  BOOL m_bTestDialogRun = FALSE;
  BOOL m_bFilterInstalled = FALSE;
  BOOL m_bOleInitialized = FALSE;
  BOOL m_bUncleanEnd = FALSE;
  BOOL m_bVersionWritten = FALSE;
  // Of each part of the stored state: whether it is this run's (loaded, or kept aside once), the
  // bytes last saved (or loaded), and whether a failure to save it was told.
  struct StoredPart {
    BOOL owned = FALSE;
    std::string saved;
    BOOL failureTold = FALSE;
  };
  StoredPart m_settings;
  StoredPart m_tasks;
  UINT_PTR m_nStateTimer = 0;
  SmartPtr<CZRObserverDispatcher> m_jobsWatch;

  // "Data" of "Settings\App\Startup" := this release's version.
  void WriteStoredVersion();
  // The loading of the stored settings and tasks (after the guard let it).
  void LoadStoredSettingsAndTasks();
  // Writes one part (after keeping a stored copy this run did not load aside, once); throws
  // CZRException with the reason.
  void StoreSettings(const std::string& bytes);
  void StoreTasks(const std::string& bytes);
  // The parts as they would be stored now.
  static std::string SettingsBytes();
  static std::string TasksBytes();
  static void CALLBACK OnStateTimer(HWND, UINT, UINT_PTR, DWORD);
  void StopStateTimer();
  // Shows the failures' text (nothing when empty); whether there was none.
  BOOL ReportSaveFailures(const CString& failures);

  DECLARE_MESSAGE_MAP()
};

// The application object (null before it is constructed).
CQVConvApp* GetConvApp();

// The crash message of the unhandled-exception filter.
CString GetCrashMessageText();
// The unhandled-exception filter start-up installs (the process's terminate handler): shows the
// crash message system-modal, then ends the process.
void QVConvUnhandledExceptionFilter();
// Where the crash message goes; tests replace it (null: the message box).
void SetCrashMessageSink(void (*sink)(LPCSTR text, LPCSTR caption));
