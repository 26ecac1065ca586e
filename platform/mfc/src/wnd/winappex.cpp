// The feature-pack application and its managers.
#include <afxwinappex.h>
#include <afxvisualmanager.h>
#include <win32/folderbrowse.h>

#include <vector>

// Creates the feature-pack managers on first use, wraps the shell's folder picker and builds the
// registry path for saved settings. Each manager sits in a global pointer that its Get method
// fills through the matching Init method. A flag records that this application made the manager,
// and only flagged ones are deleted, in ExitInstance or else in the destructor.
CShellManager* afxShellManager = nullptr;

CShellManager::CShellManager() = default;

CShellManager::~CShellManager() {
  // Resetting the global lets a later GetShellManager create a new manager instead of returning a
  // dead one.
  if (afxShellManager == this) afxShellManager = nullptr;
}

namespace {
int CALLBACK BrowseSelectInitial(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // The starting folder can be selected only once the dialog exists, which this message announces.
  // TRUE says that data is a path string, not an item list.
  if (message == BFFM_INITIALIZED && data != 0) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, data);
  return 0;
}
}  // namespace

BOOL CShellManager::BrowseForFolder(CString& strOutFolder, CWnd* pWndParent, LPCTSTR lplszInitialFolder,
                                    LPCTSTR lpszTitle, UINT ulFlags, LPINT piFolderImage) {
  char display[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = pWndParent != nullptr ? pWndParent->GetSafeHwnd() : nullptr;
  bi.pszDisplayName = display;
  bi.lpszTitle = lpszTitle;
  bi.ulFlags = ulFlags;
  bi.lpfn = &BrowseSelectInitial;
  bi.lParam = reinterpret_cast<LPARAM>(lplszInitialFolder);
  if (piFolderImage != nullptr) *piFolderImage = -1;
  PIDLIST_ABSOLUTE list = ::SHBrowseForFolder(&bi);
  // Null means the user cancelled; strOutFolder keeps its old value, as it does on the failure
  // below.
  if (list == nullptr) return FALSE;
  std::vector<char> path(MAX_PATH * 4, '\0');
  // Fails for items without a file system path, such as virtual folders. The list is freed before
  // the result is tested, so both outcomes release it.
  const BOOL ok = ::SHGetPathFromIDList(list, path.data());
  ::ILFree(list);
  if (!ok) return FALSE;
  strOutFolder = path.data();
  return TRUE;
}

IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

CWinAppEx::CWinAppEx(BOOL bResourceSmartUpdate) : m_bResourceSmartUpdate(bResourceSmartUpdate) { SetRegistryBase(); }

CWinAppEx::~CWinAppEx() {
  // ExitInstance clears these flags after deleting, so a manager is deleted here only if that
  // method did not run.
  if (m_bContextMenuManagerAutocreated) delete afxContextMenuManager;
  if (m_bShellManagerAutocreated) delete afxShellManager;
  if (m_bTooltipManagerAutocreated) delete afxTooltipManager;
}

BOOL CWinAppEx::InitContextMenuManager() {
  // A manager that already exists is left alone and not flagged, so its deletion stays with
  // whoever made it.
  if (afxContextMenuManager != nullptr) return FALSE;
  afxContextMenuManager = new CContextMenuManager;
  m_bContextMenuManagerAutocreated = TRUE;
  return TRUE;
}

BOOL CWinAppEx::InitShellManager() {
  if (afxShellManager != nullptr) return FALSE;
  afxShellManager = new CShellManager;
  m_bShellManagerAutocreated = TRUE;
  return TRUE;
}

BOOL CWinAppEx::InitTooltipManager() {
  if (afxTooltipManager != nullptr) return FALSE;
  afxTooltipManager = new CTooltipManager;
  m_bTooltipManagerAutocreated = TRUE;
  return TRUE;
}

CContextMenuManager* CWinAppEx::GetContextMenuManager() {
  if (afxContextMenuManager == nullptr) InitContextMenuManager();
  return afxContextMenuManager;
}

CShellManager* CWinAppEx::GetShellManager() {
  if (afxShellManager == nullptr) InitShellManager();
  return afxShellManager;
}

CTooltipManager* CWinAppEx::GetTooltipManager() {
  if (afxTooltipManager == nullptr) InitTooltipManager();
  return afxTooltipManager;
}

BOOL CWinAppEx::ShowPopupMenu(UINT uiMenuResId, const CPoint& point, CWnd* pWnd) {
  return GetContextMenuManager()->ShowPopupMenu(uiMenuResId, point.x, point.y, pWnd);
}

CString CWinAppEx::SetRegistryBase(LPCTSTR lpszSectionName) {
  CString former = m_strRegSection;
  m_strRegSection = lpszSectionName != nullptr ? lpszSectionName : "Workspace";
  return former;
}

CString CWinAppEx::GetRegSectionPath(LPCTSTR lpszSectionAdd) const {
  // With key "Demo", profile "Edit", section "Workspace" and addition "Bars" the result is
  // Software\Demo\Edit\Workspace\Bars. A null or empty addition ends the path at the section,
  // without a trailing backslash.
  CString path = "Software\\";
  if (m_pszRegistryKey != nullptr) path += m_pszRegistryKey;
  path += "\\";
  if (m_pszProfileName != nullptr) path += m_pszProfileName;
  path += "\\";
  path += m_strRegSection;
  if (lpszSectionAdd != nullptr && *lpszSectionAdd != '\0') {
    path += "\\";
    path += lpszSectionAdd;
  }
  return path;
}

int CWinAppEx::ExitInstance() {
  if (m_bContextMenuManagerAutocreated) {
    delete afxContextMenuManager;
    m_bContextMenuManagerAutocreated = FALSE;
  }
  if (m_bShellManagerAutocreated) {
    delete afxShellManager;
    m_bShellManagerAutocreated = FALSE;
  }
  if (m_bTooltipManagerAutocreated) {
    delete afxTooltipManager;
    m_bTooltipManagerAutocreated = FALSE;
  }
  return CWinApp::ExitInstance();
}
