// The toolkit's registry manager: the application's profile values under
// <base>\Software\<registry key>\<profile name>\<section>, as the application's own profile
// functions place them. The registry key and profile name are the application object's
// (CWinApp::SetRegistryKey) unless given here. Without a registry key nothing is read (the
// defaults answer) and nothing is written.
#pragma once

#include <afxwin.h>

class CXTRegistryManager {
 public:
  explicit CXTRegistryManager(HKEY hKeyBase = HKEY_CURRENT_USER);

  // Names the key itself instead of taking the application object's.
  void SetRegistryKey(LPCTSTR lpszRegistryKey, LPCTSTR lpszProfileName);

  // REG_SZ values; the default when the value is missing or of another type.
  CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
  BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  // REG_DWORD values; the default when the value is missing or of another type.
  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);

  // The path of a section below the base key ("" without a registry key).
  CString GetSectionPath(LPCTSTR lpszSection) const;

 private:
  // The section's key, opened (bCreate: made when missing); null when it cannot be had.
  HKEY OpenSectionKey(LPCTSTR lpszSection, BOOL bCreate) const;

  HKEY m_hKeyBase;
  CString m_strRegistryKey;
  CString m_strProfileName;
  BOOL m_bOwnKey = FALSE;
};
