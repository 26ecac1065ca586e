/*
 * Starts and ends the converter's process and keeps its settings and task list across runs.
 * InitInstance calls RunStartup, which sets registry names and data paths, loads profiles, then
 * settings and tasks, and creates the main window after them. Once m_bStarted is set, input and
 * task list notices arm a one-second timer, whose handler writes the parts that differ from their
 * last saved bytes. A registry value stays raised while the program runs; a start that finds it
 * raised asks before loading stored data. ExitInstance saves once more, releases what start-up
 * made and lowers that value.
 */
#include "app/app.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <commctrl.h>
#include <gdiplus.h>
#include <ole2.h>

#include <afxtooltipctrl.h>
#include <afxvisualmanager.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/component_registration.h"
#include "app/dialogs_run.h"
#include "app/help_update.h"
#include "app/main_frame.h"
#include "core/exception.h"
#include "model/standard_job.h"
#include "storage/archive_file.h"
#include "storage/registry_blob.h"
#include "ui/splash_wnd.h"
#include "win32/files.h"

const char g_szCompanyName[] = "Qeva Solutions, Inc.";
const char g_szProductName[] = "Qevaline Mobile";
const char g_szAppVersion[] = "4.0.0.009";
const char g_szSupportEMail[] = "support@qevasolutions.example";

namespace {
// A static inside the function is built on first use, so static objects of other files can ask for
// the name while they are being constructed. The text set here holds until RunStartup replaces it.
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

// The ids are used as plain numbers in the code below. Texts 3 and 4 name the tasks and profiles
// files in the data folder, so changing them makes the next start look for other files.
const CZRStringDepository& GetAppTextTable() {
  static const CZRStringDepository table{{0, "https://www.qevasolutions.example/"},
                                         {1, "Help"},
                                         {2, "QevalineMobile.html"},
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

// The text about the unreadable profiles database ends in a line break because InitInstance
// appends the path of the kept file directly to it.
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
      {102, "The profiles database could not be read. A copy of it was kept as:\n"},
      {103, "Qevaline Mobile did not close normally the last time it ran, so its tasks list and settings were "
            "not loaded, in case they caused the problem.\n\nDo you want to restore them now?\n(If you answer "
            "No, they are kept beside the new ones.)"}};
  return table;
}
CString GetShellMessageText(INT32 id) { return GetShellMessageTable().GetString(id); }

BOOL IsITunesIntegrationEnabled() { return g_bITunesIntegration; }
BOOL IsOverwriteOptionsEnabled() { return g_bOverwriteOptions; }
void SetEditionSwitches(BOOL iTunesIntegration, BOOL overwriteOptions) {
  g_bITunesIntegration = iTunesIntegration;
  g_bOverwriteOptions = overwriteOptions;
}

// Without an installed hook the manager counts as not created, so ExitInstance does not try to
// release it.
bool IsJobsThumbnailManagerCreated() { return g_thumbsCreated != nullptr && g_thumbsCreated(); }
void ReleaseJobsThumbnailManager() {
  if (g_thumbsRelease != nullptr) g_thumbsRelease();
}
void InstallJobsThumbnailManagerRelease(bool (*isCreated)(), void (*release)()) {
  g_thumbsCreated = isCreated;
  g_thumbsRelease = release;
}

namespace {

CFrameWnd* (*g_mainFrameFactory)() = nullptr;
void (*g_crashSink)(LPCSTR, LPCSTR) = nullptr;

// A REG_DWORD of a section of the application key; the default when it cannot be read.
DWORD ReadRegistryDword(LPCSTR section, LPCSTR name, DWORD defaultValue) {
  CZRRegistryManager manager;
  HKEY key = manager.GetSectionKey(section);
  if (key == nullptr) return defaultValue;
  // The size goes in as the room available and comes back as the size stored.
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS status = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  // Type and size are both checked, so a string or a binary value under this name gives the
  // default and not its raw bytes.
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : defaultValue;
}

bool WriteRegistryDword(LPCSTR section, LPCSTR name, DWORD value) {
  CZRRegistryManager manager;
  HKEY key = manager.GetSectionKey(section);
  if (key == nullptr) return false;
  const LSTATUS status =
      ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// Whether a value exists in a section (any type).
bool RegistryValueExists(LPCSTR section, LPCSTR name) {
  CZRRegistryManager manager;
  HKEY key = manager.GetSectionKey(section);
  if (key == nullptr) return false;
  DWORD type = 0, size = 0;
  // With no data buffer the query only reports whether the value is there, whatever its size.
  const LSTATUS status = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// "<base>", then "<base> 2", "<base> 3"... : the first name the test does not find taken.
template <class Taken>
CString FreeName(LPCSTR base, LPCSTR separator, Taken taken) {
  // The separator suits the kind of name: base "a.ini.damaged" with "." goes on to
  // "a.ini.damaged.2", and base "Data (kept)" with " " to "Data (kept) 2". The test decides what
  // taken means, a file or a registry value.
  CString name(base);
  for (int n = 2; taken(name) && n < 10000; ++n) name.Format("%s%s%d", base, separator, n);
  return name;
}

// Moves a file aside to "<path>.<suffix>" (numbered when taken); the new path, empty on failure.
CString KeepFileAside(LPCSTR path, LPCSTR suffix) {
  const CString base = CString(path) + "." + suffix;
  const CString kept = FreeName(base, ".", [](const CString& p) { return FileExists(p); });
  return ::MoveFileA(path, kept) ? kept : CString();
}

// Keeps a copy of a file as "<path>.<suffix>" (numbered when taken) while the file stays where
// it is: a hard link, or a copy written whole. The copy's path; CZRException with the reason.
CString KeepFileCopy(LPCSTR path, LPCSTR suffix) {
  const CString base = CString(path) + "." + suffix;
  const CString kept = FreeName(base, ".", [](const CString& p) { return FileExists(p); });
  // A link copies no data, but it shares the file's contents: it keeps the old ones only as long
  // as the original is later replaced by a new file and not rewritten in place. Where linking
  // fails, the bytes are read and written to a file that only the user can read.
  if (::link(path, kept) == 0) return kept;
  const std::string bytes = ReadWholeFile(path);
  const int error = win32::ReplaceFileContents(static_cast<LPCSTR>(kept), bytes, 0600);
  if (error != 0) ThrowFileError("Can't keep a copy", kept, error);
  return kept;
}

// An object's record as the archive writes it.
std::string ObjectBytes(IZRSerializable* object) {
  // These bytes serve twice: they are what gets stored, and they are compared with the last saved
  // ones to find out whether anything changed.
  return ArchiveBytes([object](CArchive& ar) { object->Serialize(ar); });
}

// Adds the failure of one part of the state to the text the user is shown.
void AppendSaveFailure(CString& failures, INT32 messageId, LPCSTR reason) {
  // Several failures share one message box, so a blank line parts them. A null or empty reason
  // leaves only the general text.
  if (!failures.IsEmpty()) failures += "\n\n";
  failures += GetShellMessageText(messageId);
  if (reason != nullptr && *reason != '\0') failures += CString("\n") + reason;
}

// Whether a process of that number runs (one of another user counts as running).
bool ProcessAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The list of the files this process's conversions made beside their targets.
CString& WriteJournalPath() {
  // An empty path switches the journal off: it is empty until InitDataPaths names the file and
  // again once ExitInstance has removed it.
  static CString path;
  return path;
}

void NoteWriteFile(LPCSTR path) {
  const CString& journal = WriteJournalPath();
  // The journal holds one path on each line, so a path with a line break in it cannot be recorded
  // and is left out.
  if (journal.IsEmpty() || path == nullptr || std::strchr(path, '\n') != nullptr) return;
  // The file is opened, appended to and closed for each path, so an entry is already with the
  // system if the process dies right afterwards. Failing to open it is ignored, and the conversion
  // goes on without an entry.
  const int fd = ::open(journal, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::string(path) + "\n";
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

// Removes the files a journal names that are still there as a conversion made them.
void RemoveJournalFiles(const std::string& journal) {
  std::ifstream in(journal);
  std::string path;
  while (std::getline(in, path)) {
    // Only the last part of the path is tested. It must begin with "~" and contain ".partial", so
    // "/out/~film.partial.mp4" is removed while "/out/film.mp4" stays, even if the journal names
    // it.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // lstat does not follow links, so a symbolic link under such a name is not a regular file here
    // and stays.
    struct stat st;
    if (name.size() > 1 && name[0] == '~' && name.find(".partial") != std::string::npos &&
        ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(path.c_str());
  }
}

// Tells the application of changes of the task list.
class CQVConvJobsWatch : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage*) override {
    // The application object may already be gone when a notice arrives. MarkStateChanged itself
    // decides whether the change counts.
    if (CQVConvApp* app = GetConvApp()) app->MarkStateChanged();
  }
};

// Copies a file unless the target exists: every missing folder of the target is made first, the
// source is read in blocks of 10,240 bytes and the target written whole (a temporary file renamed
// into place). False when the target exists, the source cannot be read or the target not written.
bool CopyShippedFile(LPCSTR source, LPCSTR target) {
  if (FileExists(target)) return false;
  GetFileUtility()->MakePath(ExtractFolderPath(target));
  std::string bytes;
  // A source that cannot be read becomes a plain false, so a missing shipped file does not by
  // itself end the start.
  try {
    bytes = ReadWholeFile(source, 10240);
  } catch (const CZRException&) {
    return false;
  }
  return win32::ReplaceFileContents(target, bytes, 0644) == 0;
}

std::string ProgramFileNameOfProcess() {
  char buffer[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A path too long for the buffer is cut and reported with the full buffer size, so a result of
  // MAX_PATH counts as a failure and gives an empty name.
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

}  // namespace

void SetMainFrameFactory(CFrameWnd* (*factory)()) { g_mainFrameFactory = factory; }

CQVConvApp* GetConvApp() { return g_pConvApp; }

// ---- crash message ----

CString GetCrashMessageText() {
  return CString(
             "The decoders installed on your system are not currently supported by this application. Because "
             "the decoders may have left the application in an unstable state, it will be shutdown. Please "
             "contact technical support at ") +
         g_szSupportEMail + " for more information.";
}

void SetCrashMessageSink(void (*sink)(LPCSTR text, LPCSTR caption)) { g_crashSink = sink; }

// This is installed as the terminate handler, which must not return; abort ends the process once
// the message was shown. An installed sink takes the text in place of the message box.
void QVConvUnhandledExceptionFilter() {
  const CString text = GetCrashMessageText();
  if (g_crashSink != nullptr)
    g_crashSink(text, "Qevaline Mobile Error");
  else
    ::MessageBoxA(nullptr, text, "Qevaline Mobile Error", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  std::abort();
}

// ---- the application object ----

BEGIN_MESSAGE_MAP(CQVConvApp, CWinAppEx)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_QV_CHECK_UPDATE, OnCheckUpdate)
END_MESSAGE_MAP()

CQVConvApp::CQVConvApp() : CWinAppEx(FALSE) {
  // Set in the constructor, so GetConvApp already works during InitInstance. The destructor clears
  // it only if it still points to this object.
  g_pConvApp = this;
  // The toolbar and docking layout is never written to the registry.
  m_bSaveState = FALSE;
}

CQVConvApp::~CQVConvApp() {
  if (m_pSplash != nullptr) CloseSplash();
  m_ddeWnd.Reset();
  if (m_atomApp != 0) ::GlobalDeleteAtom(m_atomApp);
  if (m_atomTopic != 0) ::GlobalDeleteAtom(m_atomTopic);
  if (g_pConvApp == this) g_pConvApp = nullptr;
}

CString CQVConvApp::GetWebAddress() { return GetAppText(0); }

void CQVConvApp::OnAfterStartup() {}

void CQVConvApp::SetRegistryKeys() {
  // MFC's plain pointers are set to point into the CString members, so those members must stay
  // unchanged for as long as the pointers are used.
  m_strAppName = GetRegistryRootText(1);
  m_pszAppName = m_strAppName;
  // MFC derives a profile name of its own from the application name inside this call, so the
  // application name is set before it and the profile name after it.
  SetRegistryKey(GetRegistryRootText(0));
  // The application name and the profile name are both the product key.
  m_strProfileName = GetRegistryRootText(1);
  m_pszProfileName = m_strProfileName;
  CZRRegistryManager::SetAppRegistryNames(GetRegistryRootText(0), GetRegistryRootText(1));
  // ExitInstance clears the running state in the registry only when this is set, since the value
  // is found through these names.
  m_bRegistryKeysSet = TRUE;
}

void CQVConvApp::SetTestMode(LPCSTR testServer) {
  m_strTestServer = testServer;
  m_bTestMode = TRUE;
}

CString CQVConvApp::GetProgramFileName() const {
  if (!m_strProgramFileName.IsEmpty()) return m_strProgramFileName;
  return CString(ProgramFileNameOfProcess().c_str());
}

CString CQVConvApp::GetProgramFolder() const {
  const CString file = GetProgramFileName();
  if (file.IsEmpty()) return CString();
  return GetFileUtility()->GetPath(file);
}

void CQVConvApp::CreateDDEWindow() {
  try {
    m_ddeWnd = new CZRDDEWnd;
    // The atoms are added once, even if the window is created again; the destructor gives them
    // back.
    if (m_atomApp == 0 && m_atomTopic == 0) {
      m_atomApp = ::GlobalAddAtomA("QEVALINEMOBILE");
      m_atomTopic = ::GlobalAddAtomA("system");
    }
    m_ddeWnd->Create(this);
  } catch (...) {
    // The program runs without its DDE window.
  }
}

void CQVConvApp::SetSplashStatus(LPCSTR text) {
  // Without a splash window the text is dropped, so start-up can report its steps whether or not
  // the splash could be created.
  if (m_pSplash != nullptr) static_cast<CZRGDIPSplashWnd*>(m_pSplash)->SetStatusText(text);
}

void CQVConvApp::CloseSplash() {
  CZRGDIPSplashWnd* splash = static_cast<CZRGDIPSplashWnd*>(m_pSplash);
  // The member is cleared before the window is closed, so a call that comes in during the closing
  // finds nothing left to close or delete.
  m_pSplash = nullptr;
  if (splash == nullptr) return;
  if (splash->GetSafeHwnd() != nullptr)
    splash->Close();  // deletes the window object
  else
    delete splash;
}

CString CQVConvApp::FormatStartupError(const CZRException* e, bool noInterface) {
  const CString base = GetStartupErrorText(0);
  // A null exception stands for a failure of unknown type and gets the general text. One with a
  // message "X" gives the base text with "X" on the next line, or, with noInterface, a line saying
  // that the object "X" could not be instantiated.
  if (e == nullptr) return GetStartupErrorText(2);
  const CString message = e->GetMessage();
  if (message.IsEmpty()) return base;
  CString text;
  if (noInterface)
    text.Format("%s\nFailed to instantiate \"%s\" object(s).", base.GetString(), message.GetString());
  else
    text = base + "\n" + message;
  return text;
}

void CQVConvApp::ShowStartupError(LPCSTR text) {
  // The splash goes first so that it does not cover the message.
  CloseSplash();
  ::MessageBoxA(nullptr, text, GetAppText(10), MB_OK | MB_ICONERROR);
}

BOOL CQVConvApp::InitInstance() {
  CreateDDEWindow();
  CString error;
  // CZRNoInterfaceException is itself a CZRException, so its handler has to come first. MFC
  // exceptions are thrown as pointers and must be freed with Delete.
  try {
    return RunStartup();
  } catch (const CZRNoInterfaceException& e) {
    error = FormatStartupError(&e, true);
  } catch (const CZRException& e) {
    error = FormatStartupError(&e, false);
  } catch (CException* e) {
    e->Delete();
    error = FormatStartupError(nullptr, false);
  } catch (...) {
    error = FormatStartupError(nullptr, false);
  }
  // LoadProfiles fills this when it moved an unreadable database aside, so the user learns where
  // the old profiles are.
  if (!m_strKeptProfilesFile.IsEmpty()) error += "\n\n" + GetShellMessageText(QVSHELLMSG_PROFILES_KEPT) + m_strKeptProfilesFile;
  ShowStartupError(error);
  // After FALSE, MFC still calls ExitInstance, which therefore has to cope with a start that
  // stopped at any step.
  return FALSE;
}

BOOL CQVConvApp::RunStartup() {
  INITCOMMONCONTROLSEX icc;
  icc.dwSize = 8;
  icc.dwICC = 0xFF;
  ::InitCommonControlsEx(&icc);

  InitContextMenuManager();
  InitShellManager();
  InitTooltipManager();
  CMFCToolTipInfo params;
  params.m_bVislManagerTheme = TRUE;
  GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &params);

  CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));

  Gdiplus::GdiplusStartupInput gdiplusInput;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, nullptr);

  // The process error mode: this platform shows no system error boxes.
  m_pPreviousFilter = std::set_terminate(&QVConvUnhandledExceptionFilter);
  // Tells ExitInstance that a handler was replaced, since the previous one may itself be null.
  m_bFilterInstalled = TRUE;

  CString testServer;
  // Test mode is settled before any data is touched: tasks and settings are neither loaded nor
  // saved in such a run.
  if (ParseAppCommandLine(*this, testServer)) SetTestMode(testServer);

  GetLogFile()->SetHeader(CZRLogFile::MakeHeader(g_szProductName));

  if (FAILED(::OleInitialize(nullptr))) return FALSE;
  m_bOleInitialized = TRUE;
  // A user without the program's components registered (another account, the program started
  // without the run script) has them registered from the program's folder.
  EnsureComponentsRegistered(GetProgramFolder());

  // Must come before the first use of the application's registry sections, which are found through
  // these names.
  SetRegistryKeys();

  CZRGDIPSplashWnd* splash = new CZRGDIPSplashWnd;
  m_pSplash = splash;
  // A splash that cannot be created does not stop the start; CloseSplash then deletes the object,
  // which has no window to do it.
  if (!splash->Create(IDB_QV_SPLASH, "")) CloseSplash();

  // Must run before LoadProfiles: it names the profiles file and puts the shipped one there when
  // none exists.
  InitDataPaths();

  SetSplashStatus("Loading Profiles...");
  LoadProfiles();
  // Saving is blocked until this is set. A start that failed earlier would otherwise write its
  // empty state over the stored settings and tasks.
  m_bProfilesLoaded = TRUE;

  SetProductFolderName(GetAppText(10));
  SetEditionSwitches(FALSE, TRUE);

  if (!m_bTestMode) {
    SetSplashStatus("Loading Tasks...");
    try {
      LoadSettingsAndTasks();
    } catch (...) {
      // Start-up goes on with what loaded.
    }
    // The splash is closed before the question, which would otherwise have to compete with it for
    // the screen.
    if (m_bUncleanEnd) {
      CloseSplash();
      OfferRestoreAfterUncleanEnd();
    }
  }

  m_strHelpFolder = CombinePath(GetProgramFolder(), GetAppText(1));
  if (!m_strHelpFolder.IsEmpty()) {
    m_strHelpFilePath = CombinePath(m_strHelpFolder, GetAppText(2));
    // The pointer refers to the member string's buffer, so m_strHelpFilePath must not change
    // without setting it again.
    m_pszHelpFilePath = m_strHelpFilePath;
  } else {
    m_pszHelpFilePath = nullptr;
  }

  // An existing target is asked about over the main window.
  CQVCONVJobOverwriteSettings::SetAskFunction(&RunOverwriteDialog);
  // The tasks' File Information opens the sheet.
  SetFileInformationSheetFunction(&RunFileInformationSheet);

  CFrameWnd* frame = g_mainFrameFactory != nullptr ? g_mainFrameFactory() : CreateMainFrame();
  // A start without its window says so rather than ending unseen.
  if (frame == nullptr) throw CZRException("The main window could not be created.");
  m_pMainWnd = frame;
  frame->ShowWindow(SW_SHOWNORMAL);
  frame->UpdateWindow();
  // The splash stays until the main window has been shown and painted, so the screen is not empty
  // in between.
  CloseSplash();

  if (GetAppSettings()->GetAutoRespondToDVD()) InstallAutoPlayHook();

  OnAfterStartup();
  // Up to this point MarkStateChanged ignores calls, so the loading itself does not set off a
  // save.
  m_bStarted = TRUE;
  if (!m_bTestMode) {
    // From here on every change is saved soon after it happens, compared with what is stored.
    try {
      // The comparison starts from what is in memory now, not from what is stored. A record that
      // was not loaded therefore stays untouched until something changes or the program exits.
      m_settings.saved = SettingsBytes();
      m_tasks.saved = TasksBytes();
      m_jobsWatch = new CQVConvJobsWatch;
      GetAppCtrl()->GetJobsCollection()->Attach(m_jobsWatch);
    } catch (...) {
    }
  }
  return TRUE;
}

void CQVConvApp::InitDataPaths() {
  const CString program = GetProgramFileName();
  // With no program path the data paths stay empty; tasks are then not stored, and the journal
  // stays off.
  if (program.IsEmpty()) return;
  // The folder is application data, company, product, version, one below the other, so a changed
  // version text means a new, empty data folder.
  CString folder = CombinePath(GetAppDataFolder(), g_szCompanyName);
  folder = CombinePath(folder, g_szProductName);
  folder = CombinePath(folder, g_szAppVersion);
  m_strDataFolder = folder;
  m_strTasksFilePath = CombinePath(folder, GetAppText(3));
  m_strProfilesPath = CombinePath(folder, GetAppText(4));
  RemoveLeftovers(folder);
  // The process number in the name keeps running instances apart, and RemoveLeftovers reads it
  // back: process 1234 writes "partial-1234.list", which a later start clears once 1234 has ended.
  WriteJournalPath() = CombinePath(folder, CString("partial-") + std::to_string(::getpid()).c_str() + ".list");
  CQVCONVStandardJob::SetWriteFileNotice(&NoteWriteFile);
  // Only a missing database is copied from the program's folder, so the user's own profiles are
  // not overwritten.
  if (!FileExists(m_strProfilesPath))
    CopyShippedFile(CombinePath(GetFileUtility()->GetPath(program), GetAppText(4)), m_strProfilesPath);
}

void CQVConvApp::LoadProfiles() {
  SmartPtr<CQVProfProfilesStorage> profiles = GetProfilesStorage();
  profiles->SetDatabasePath(m_strProfilesPath);
  profiles->SetApplicationIdentity(kProfilesApplicationIdentity);
  // Noted before loading, because a file that first appears during Load is not the user's. Such a
  // file is deleted after a failure, while one that was there before is moved aside.
  const bool existed = !m_strProfilesPath.IsEmpty() && FileExists(m_strProfilesPath);
  try {
    profiles->Load();
  } catch (...) {
    // The user's profiles are kept beside it; the next start copies a fresh database.
    if (existed) {
      m_strKeptProfilesFile = KeepFileAside(m_strProfilesPath, "damaged");
    } else if (!m_strProfilesPath.IsEmpty() && FileExists(m_strProfilesPath)) {
      ::DeleteFileA(m_strProfilesPath);
    }
    // Passed on so that InitInstance reports the error and the start ends.
    throw;
  }
}

void CQVConvApp::LoadSettingsAndTasks() {
  m_loadResult = QVConvLoadResult();
  m_settingsLoad = LoadNotTried;
  m_tasksLoad = LoadNotTried;
  try {
    const CString startup = GetRegistrySectionText(QVREG_SECTION_STARTUP);
    CZRRegistryManager manager;
    const CString version = manager.GetProfileString(startup, GetRegistryValueText(QVREG_VALUE_VERSION), "");
    // The guard is up while the program runs, from the first run on: this run saves as it goes.
    const CString state = GetRegistryValueText(QVREG_VALUE_STATE);
    // The old state must be read before the next line raises it, or each start would look like one
    // after a crash.
    const DWORD previousState = ReadRegistryDword(startup, state, 0);
    WriteRegistryDword(startup, state, 1);
    // Records of another stored version are not read. Both parts stay marked as not tried and not
    // owned, so the first save keeps a copy of them.
    if (version != g_szAppStoredVersion) return;
    m_loadResult.versionMatched = true;
    m_loadResult.previousState = previousState;
    if (m_loadResult.previousState != 0) {
      // What may have ended the last run is not loaded unless the user asks for it.
      m_bUncleanEnd = TRUE;
      return;
    }
  } catch (...) {
    return;
  }
  LoadStoredSettingsAndTasks();
}

void CQVConvApp::LoadStoredSettingsAndTasks() {
  // The failure mark is set before the attempt, so an exception from any step leaves it standing.
  // Settings and tasks are tried separately, and one that fails does not stop the other.
  m_settingsLoad = LoadFailed;
  try {
    SmartPtr<CQVConvSettings> settings = GetAppSettings();
    LoadObjectFromRegistry(GetRegistrySectionText(QVREG_SECTION_APP), GetRegistryValueText(QVREG_VALUE_SETTINGS),
                           settings, nullptr);
    m_settingsLoad = LoadDone;
  } catch (...) {
  }
  m_tasksLoad = LoadFailed;
  try {
    SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
    LoadObjectFromFile(m_strTasksFilePath, ctrl, nullptr);
    m_tasksLoad = LoadDone;
  } catch (...) {
  }
  m_loadResult.settingsLoaded = m_settingsLoad == LoadDone;
  m_loadResult.tasksLoaded = m_tasksLoad == LoadDone;
  // Owned means that this run loaded the stored record and may overwrite it. Otherwise
  // StoreSettings and StoreTasks keep a copy before their first write.
  m_settings.owned = m_settingsLoad == LoadDone;
  m_tasks.owned = m_tasksLoad == LoadDone;
}

void CQVConvApp::OfferRestoreAfterUncleanEnd() {
  const bool settingsStored =
      RegistryValueExists(GetRegistrySectionText(QVREG_SECTION_APP), GetRegistryValueText(QVREG_VALUE_SETTINGS));
  const bool tasksStored = !m_strTasksFilePath.IsEmpty() && FileExists(m_strTasksFilePath);
  // With nothing stored there is nothing to restore, and the user is not asked.
  if (!settingsStored && !tasksStored) return;
  // After any answer but Yes both parts stay unowned, so their stored records are kept aside at
  // the first save.
  if (DoMessageBox(GetShellMessageText(QVSHELLMSG_RESTORE_AFTER_CRASH), MB_YESNO | MB_ICONWARNING, 0) != IDYES)
    return;
  try {
    LoadStoredSettingsAndTasks();
  } catch (...) {
  }
}

std::string CQVConvApp::SettingsBytes() { return ObjectBytes(GetAppSettings()); }
std::string CQVConvApp::TasksBytes() { return ObjectBytes(GetAppCtrl()); }

void CQVConvApp::StoreSettings(const std::string& bytes) {
  const CString appSection = GetRegistrySectionText(QVREG_SECTION_APP);
  const CString dataValue = GetRegistryValueText(QVREG_VALUE_SETTINGS);
  // A stored record this run did not load (another release's, a damaged one, or one the user did
  // not restore) is kept beside it first, once.
  if (!m_settings.owned) {
    if (RegistryValueExists(appSection, dataValue)) {
      CZRRegistryManager manager;
      BYTE* stored = nullptr;
      UINT count = 0;
      if (manager.GetProfileBinary(appSection, dataValue, &stored, &count)) {
        // The first copy is named after the value with " (kept)" added; if that name is taken, "
        // 2" follows, then " 3".
        const CString kept = FreeName(dataValue + " (kept)", " ", [&](const CString& name) {
          return RegistryValueExists(appSection, name);
        });
        ::SetLastError(0);
        const BOOL copied = manager.WriteProfileBinary(appSection, kept, stored, count);
        // The buffer belongs to the caller and is freed before the test, so a failed write does
        // not leak it.
        delete[] stored;
        if (!copied) throw CZRException(SystemMessageText(::GetLastError()));
        m_strKeptSettingsValue = kept;
      }
    }
    // Set only after the copy succeeded: a throw above leaves it FALSE, and the stored record is
    // not overwritten.
    m_settings.owned = TRUE;
  }
  SaveRecordToRegistry(appSection, dataValue, bytes);
  // Updated only after a successful write. When saving throws, the old bytes remain, the part
  // still counts as changed, and the next save tries again.
  m_settings.saved = bytes;
}

void CQVConvApp::StoreTasks(const std::string& bytes) {
  if (m_strTasksFilePath.IsEmpty()) return;
  // The stored list stays in place until the new one replaces it whole: a copy is kept first.
  if (!m_tasks.owned) {
    // The suffix tells the user why the copy exists: "damaged" when loading was tried and failed,
    // "kept" when it was not tried.
    if (FileExists(m_strTasksFilePath))
      m_strKeptTasksFile = KeepFileCopy(m_strTasksFilePath, m_tasksLoad == LoadFailed ? "damaged" : "kept");
    m_tasks.owned = TRUE;
  }
  SaveRecordToFile(m_strTasksFilePath, bytes);
  m_tasks.saved = bytes;
}

void CQVConvApp::MarkStateChanged() {
  // Start-up loaded the profiles before it set m_bStarted.
  if (!m_bStarted || m_bTestMode || m_nStateTimer != 0) return;
  // One timer runs at a time, so a burst of changes leads to one save, a second after the first of
  // them. It belongs to the thread and needs no window.
  m_nStateTimer = ::SetTimer(nullptr, 0, 1000, &CQVConvApp::OnStateTimer);
}

void CALLBACK CQVConvApp::OnStateTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  CQVConvApp* app = GetConvApp();
  // A message from a timer that was stopped may still be in the queue; its number no longer
  // matches and it is ignored.
  if (app == nullptr || app->m_nStateTimer != id) return;
  // Cleared before saving, so a change made during the save can arm a new timer.
  app->m_nStateTimer = 0;
  app->SaveChangedState();
}

void CQVConvApp::StopStateTimer() {
  if (m_nStateTimer != 0) ::KillTimer(nullptr, m_nStateTimer);
  m_nStateTimer = 0;
}

BOOL CQVConvApp::SaveChangedState() {
  // This save covers whatever the pending timer was set for.
  StopStateTimer();
  if (m_bTestMode || !m_bProfilesLoaded) return TRUE;
  CString failures;
  // A part that differs from what was last saved is written; its failure is told once.
  auto part = [&](const std::string& bytes, StoredPart& stored, INT32 messageId, auto store) {
    // Returning from this helper ends only the one part; the other part is still compared and
    // stored.
    if (bytes == stored.saved) return;
    try {
      store(bytes);
      stored.failureTold = FALSE;
    } catch (const CZRException& e) {
      // Without this, a lasting failure such as a full disk would raise a message box after nearly
      // each input. A successful store clears the mark, so a later failure is told again.
      if (stored.failureTold) return;
      stored.failureTold = TRUE;
      AppendSaveFailure(failures, messageId, e.GetMessage());
    }
  };
  try {
    const std::string settings = SettingsBytes();
    // Asked first because GetAppCtrl would create the controller just to save it.
    const bool tasksCreated = IsAppCtrlCreated();
    const std::string tasks = tasksCreated ? TasksBytes() : std::string();
    // What is saved from now on is this release's.
    if (!m_bVersionWritten && (settings != m_settings.saved || (tasksCreated && tasks != m_tasks.saved)))
      WriteStoredVersion();
    part(settings, m_settings, QVSHELLMSG_SAVE_SETTINGS_FAILED, [this](const std::string& b) { StoreSettings(b); });
    if (tasksCreated) part(tasks, m_tasks, QVSHELLMSG_SAVE_TASKS_FAILED, [this](const std::string& b) { StoreTasks(b); });
  } catch (...) {
    return FALSE;
  }
  return ReportSaveFailures(failures);
}

void CQVConvApp::RemoveLeftovers(LPCSTR folder) {
  if (folder == nullptr || *folder == '\0') return;
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return;
  // The number after a prefix or a mark, when the rest of the name is that number.
  auto pidAfter = [](const std::string& rest) -> long {
    // Nine digits at most keep the number within the range of a long. Zero means that there is no
    // process number: "1234" gives 1234, while "12a" and an empty text give 0.
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atol(rest.c_str());
  };
  const std::string journalPrefix = "partial-", journalSuffix = ".list";
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string path = std::string(folder) + "/" + name;
    // A temporary file carries its writer's process number: in "a.ini.tmp-1234" the number starts
    // five characters after the mark. It is removed only when that process no longer runs, since
    // another instance may be writing it.
    const size_t mark = name.rfind(".tmp-");
    if (mark != std::string::npos && mark > 0) {
      const long pid = pidAfter(name.substr(mark + 5));
      if (pid > 0 && !ProcessAlive(pid)) ::unlink(path.c_str());
      continue;
    }
    if (name.size() > journalPrefix.size() + journalSuffix.size() && name.rfind(journalPrefix, 0) == 0 &&
        name.compare(name.size() - journalSuffix.size(), journalSuffix.size(), journalSuffix) == 0) {
      const long pid = pidAfter(
          name.substr(journalPrefix.size(), name.size() - journalPrefix.size() - journalSuffix.size()));
      if (pid <= 0 || ProcessAlive(pid)) continue;
      // The journal goes after the files it names, so a cleanup that is cut short is repeated at
      // the next start.
      RemoveJournalFiles(path);
      ::unlink(path.c_str());
    }
  }
  ::closedir(dir);
}

void CQVConvApp::WriteStoredVersion() {
  try {
    CZRRegistryManager manager;
    // The flag is set only on success, so a later save tries again. Without the version, the next
    // start would not load the records.
    if (manager.WriteProfileString(GetRegistrySectionText(QVREG_SECTION_STARTUP),
                                   GetRegistryValueText(QVREG_VALUE_VERSION), g_szAppStoredVersion))
      m_bVersionWritten = TRUE;
  } catch (...) {
  }
}

BOOL CQVConvApp::SaveSettingsAndTasks() {
  CString failures;
  // In contrast to SaveChangedState, both parts are written here without comparing them with the
  // last saved bytes.
  WriteStoredVersion();
  // Both parts are written whole; what this run did not load is kept beside them first.
  auto part = [&](INT32 messageId, auto bytes, auto store) {
    // The bytes are made inside the try block, so an object that cannot be serialized counts as a
    // failure of its own part and the other is still saved.
    try {
      store(bytes());
    } catch (const CZRException& e) {
      AppendSaveFailure(failures, messageId, e.GetMessage());
    } catch (...) {
      AppendSaveFailure(failures, messageId, nullptr);
    }
  };
  part(QVSHELLMSG_SAVE_SETTINGS_FAILED, &SettingsBytes, [this](const std::string& b) { StoreSettings(b); });
  if (!m_strTasksFilePath.IsEmpty())
    part(QVSHELLMSG_SAVE_TASKS_FAILED, &TasksBytes, [this](const std::string& b) { StoreTasks(b); });
  return ReportSaveFailures(failures);
}

BOOL CQVConvApp::ReportSaveFailures(const CString& failures) {
  if (failures.IsEmpty()) return TRUE;
  DoMessageBox(failures, MB_OK | MB_ICONERROR, 0);
  return FALSE;
}

void CQVConvApp::MarkCleanExit() {
  // The next start with the same stored version then loads its data without asking.
  WriteRegistryDword(GetRegistrySectionText(QVREG_SECTION_STARTUP), GetRegistryValueText(QVREG_VALUE_STATE), 0);
}

BOOL CQVConvApp::PreTranslateMessage(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_DROPFILES:
      // Any finished key press, click, wheel turn or file drop may have changed a setting, so each
      // arms the timer. The message is handled afterwards; the save follows a second later and
      // sees its effect.
      MarkStateChanged();
      break;
    default:
      break;
  }
  return CWinAppEx::PreTranslateMessage(pMsg);
}

BOOL CQVConvApp::OnIdle(LONG lCount) {
  if (m_bStarted && m_pendingFiles.GetSize() > 0) {
    CStringArray files;
    files.Copy(m_pendingFiles);
    // The list is emptied before the files are added, so idle processing that runs again during
    // the import does not add them twice.
    m_pendingFiles.RemoveAll();
    if (m_pMainWnd != nullptr) MainFrameAddFiles(m_pMainWnd, files);
  }
  if (m_bTestMode && !m_bTestDialogRun) {
    // Set before the dialog opens, because its message loop can bring idle processing back here.
    m_bTestDialogRun = TRUE;
    GetJobOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeRename);
    RunTestDialog(m_strTestServer);
    ::PostQuitMessage(0);
  }
  return CWinAppEx::OnIdle(lCount);
}

int CQVConvApp::ExitInstance() {
  StopStateTimer();
  // The watch is detached while the task list still exists, so releasing the controller sends it
  // no more notices. The test avoids creating a controller just for this.
  if (m_jobsWatch && IsAppCtrlCreated()) GetAppCtrl()->GetJobsCollection()->Detach(m_jobsWatch);
  m_jobsWatch = nullptr;
  // Must come before the releases below, which take away the objects that are saved.
  if (m_bProfilesLoaded && !m_bTestMode) SaveSettingsAndTasks();
  // The conversions of this run have ended: what they made is committed or removed.
  if (!WriteJournalPath().IsEmpty()) ::unlink(WriteJournalPath());
  WriteJournalPath().Empty();
  CQVCONVStandardJob::SetWriteFileNotice(nullptr);
  if (IsAppCtrlCreated()) ReleaseAppCtrl();
  CQVCONVJobOverwriteSettings::SetAskFunction(nullptr);
  SetFileInformationSheetFunction(nullptr);
  if (IsJobsThumbnailManagerCreated()) ReleaseJobsThumbnailManager();
  // Lowered only after the controller is gone, so a crash while saving or releasing it still
  // counts as an unclean end.
  if (m_bRegistryKeysSet) MarkCleanExit();
  if (m_bFilterInstalled) std::set_terminate(m_pPreviousFilter);
  m_bFilterInstalled = FALSE;
  m_pPreviousFilter = nullptr;
  if (IsProfilesStorageCreated()) ReleaseProfilesStorage();
  // The preview player's play object goes while COM and this thread's error slot are still there.
  ReleasePreviewPlayer();
  CMFCVisualManager::DestroyInstance(TRUE);
  CMFCVisualManagerOffice2007::CleanStyle();
  // GDI+ objects have to be gone before it is shut down, so this follows the removal of the visual
  // managers.
  if (m_gdiplusToken != 0) Gdiplus::GdiplusShutdown(m_gdiplusToken);
  m_gdiplusToken = 0;
  const int code = CWinAppEx::ExitInstance();
  // OLE is closed last and only if start-up opened it, since each successful OleInitialize needs
  // exactly one matching call.
  if (m_bOleInitialized) ::OleUninitialize();
  m_bOleInitialized = FALSE;
  return code;
}

int CQVConvApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) {
  // The owner: the main window's last active popup when the main window is up.
  HWND owner = nullptr;
  if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr && ::IsWindowVisible(m_pMainWnd->m_hWnd)) {
    // A box owned by the main window while a dialog is open would leave that dialog usable, so the
    // enabled popup is preferred as owner.
    owner = ::GetWindow(m_pMainWnd->m_hWnd, GW_ENABLEDPOPUP);
    if (owner == nullptr) owner = m_pMainWnd->m_hWnd;
  }
  const DWORD savedContext = m_dwPromptContext;
  // The help context is changed only for the time of the box: prompt 5 gives 0x30005, and the
  // saved value is put back after it closes.
  if (nIDPrompt != 0) m_dwPromptContext = 0x30000 + nIDPrompt;
  // An icon is added only when the caller named none, and only for the four button sets listed;
  // others, such as retry and cancel, go through unchanged.
  if ((nType & MB_ICONMASK) == 0) {
    switch (nType & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL:
      case MB_YESNOCANCEL:
      case MB_YESNO:
        nType |= MB_ICONEXCLAMATION;
        break;
      default:
        break;
    }
  }
  char title[256] = {};
  CString caption;
  if (::LoadStringA(AfxGetResourceHandle(), IDS_QV_APP_TITLE, title, sizeof title) > 0)
    caption = title;
  else
    caption = GetAppText(10);
  const int result = ::MessageBoxA(owner, lpszPrompt, caption, nType);
  m_dwPromptContext = savedContext;
  return result;
}

BOOL CQVConvApp::OnDDECommand(LPTSTR lpszCommand) { return HandleShellDDECommand(*this, lpszCommand); }

void CQVConvApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  // There is no help window to close from here, so the quit request ends here. Other commands are
  // translated and take the same route as HtmlHelp.
  if (nCmd == HELP_QUIT) return;
  HtmlHelp(dwData, MapWinHelpCommand(nCmd));
}

void CQVConvApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd) { ShowAppHelp(*this, dwData, nCmd); }

void CQVConvApp::OnAppAbout() { ShowAppAbout(); }

void CQVConvApp::OnCheckUpdate() { RunAppUpdateCheck(); }
