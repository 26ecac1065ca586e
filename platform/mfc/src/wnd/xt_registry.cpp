// The toolkit's registry manager: profile values of the application's key.
#include <XTRegistryManager.h>

#include <vector>

// The base key is stored as given, and OpenSectionKey opens the section paths beneath it.
CXTRegistryManager::CXTRegistryManager(HKEY hKeyBase) : m_hKeyBase(hKeyBase) {}

// Null names become empty strings, and the flag is set even then. From this call on GetSectionPath
// uses the two names stored here instead of the application's, so an empty one makes reads return
// their default and writes return FALSE.
void CXTRegistryManager::SetRegistryKey(LPCTSTR lpszRegistryKey, LPCTSTR lpszProfileName) {
  m_strRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : "";
  m_strProfileName = lpszProfileName != nullptr ? lpszProfileName : "";
  m_bOwnKey = TRUE;
}

CString CXTRegistryManager::GetSectionPath(LPCTSTR lpszSection) const {
  CString key = m_strRegistryKey;
  CString profile = m_strProfileName;
  // The application's names are looked up on each call, so a change to them takes effect at the
  // next read or write.
  if (!m_bOwnKey) {
    CWinApp* app = AfxGetApp();
    key = app != nullptr && app->m_pszRegistryKey != nullptr ? app->m_pszRegistryKey : "";
    profile = app != nullptr && app->m_pszProfileName != nullptr ? app->m_pszProfileName : "";
  }
  // An empty result tells OpenSectionKey that there is no usable path. Without this test an empty
  // part would address a key above the section.
  if (key.IsEmpty() || profile.IsEmpty() || lpszSection == nullptr || *lpszSection == '\0') return CString();
  // Key "Vendor", profile "App" and section "Settings" give Software\Vendor\App\Settings.
  return "Software\\" + key + "\\" + profile + "\\" + lpszSection;
}

// The caller owns the returned key and must close it; nullptr stands for a missing path as well as
// for a failed call. Reading opens without creating, so asking for an unknown section leaves the
// registry unchanged.
HKEY CXTRegistryManager::OpenSectionKey(LPCTSTR lpszSection, BOOL bCreate) const {
  const CString path = GetSectionPath(lpszSection);
  if (path.IsEmpty()) return nullptr;
  HKEY key = nullptr;
  const LSTATUS r = bCreate ? ::RegCreateKeyExA(m_hKeyBase, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                                nullptr, &key, nullptr)
                            : ::RegOpenKeyExA(m_hKeyBase, path, 0, KEY_READ, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

CString CXTRegistryManager::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  const CString fallback = lpszDefault != nullptr ? lpszDefault : "";
  HKEY key = OpenSectionKey(lpszSection, FALSE);
  if (key == nullptr) return fallback;
  DWORD type = 0;
  DWORD size = 0;
  CString value = fallback;
  // With no buffer the query reports just the type and the size in bytes. A value of another type,
  // such as a DWORD, leaves the default in place.
  if (::RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // Registry text can be stored without its final zero. The extra byte ends it: three stored
    // bytes "abc" get a buffer of four, the last one zero.
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    // The value can change between the two queries. One that has grown fails here for lack of
    // room, and one of a new type is rejected, so both give the default.
    if (::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      value = buffer.data();
    }
  }
  ::RegCloseKey(key);
  return value;
}

BOOL CXTRegistryManager::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  HKEY key = OpenSectionKey(lpszSection, TRUE);
  if (key == nullptr) return FALSE;
  LSTATUS r = ERROR_SUCCESS;
  if (lpszValue == nullptr) {
    // As the profile functions: no value removes the entry.
    r = ::RegDeleteValueA(key, lpszEntry);
  } else {
    // The size counts the final zero, so "abc" is stored as four bytes.
    r = ::RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                         static_cast<DWORD>(strlen(lpszValue) + 1));
  }
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

UINT CXTRegistryManager::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  HKEY key = OpenSectionKey(lpszSection, FALSE);
  if (key == nullptr) return static_cast<UINT>(nDefault);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS r = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  ::RegCloseKey(key);
  // A value counts when it is a DWORD of exactly four bytes. A negative default comes back as its
  // unsigned bits: -1 gives 0xFFFFFFFF.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(nDefault);
  return value;
}

BOOL CXTRegistryManager::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  HKEY key = OpenSectionKey(lpszSection, TRUE);
  if (key == nullptr) return FALSE;
  // A negative number keeps its bits, so -1 is stored as 0xFFFFFFFF and a caller that casts the
  // result of GetProfileInt to int gets -1 again.
  const DWORD value = static_cast<DWORD>(nValue);
  const LSTATUS r =
      ::RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS;
}
