/*
 * Records the system version at construction and answers comparisons from that record. One shared
 * object is made on demand and handed out by counted pointer.
 */
#include "core/verprobe.h"

#include <cstring>
#include <new>

CZRVerprobe::CZRVerprobe() {
  std::memset(&m_info, 0, sizeof(m_info));
  // The call refuses a record whose size is not set beforehand.
  m_info.dwOSVersionInfoSize = sizeof(m_info);
  GetVersionExA(&m_info);  // a failure leaves the record zero
}

CZRVerprobe::~CZRVerprobe() = default;

bool CZRVerprobe::IsVersionAtMost(DWORD major, DWORD minor) const {
  // For a limit of 5.1, 4.90 passes by its major number alone and 5.2 fails on the minor.
  return m_info.dwMajorVersion < major || (m_info.dwMajorVersion == major && m_info.dwMinorVersion <= minor);
}

bool CZRVerprobe::IsVersion(DWORD major, DWORD minor) const {
  return m_info.dwMajorVersion == major && m_info.dwMinorVersion == minor;
}

bool CZRVerprobe::IsWin98() const { return m_info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && IsVersion(4, 10); }

bool CZRVerprobe::IsWinXPOrEarlier() const {
  return m_info.dwPlatformId >= VER_PLATFORM_WIN32_NT && IsVersionAtMost(5, 1);
}

void CreateOSVersionObject(CZRVerprobe** out) {
  if (!out) return;
  *out = new (std::nothrow) CZRVerprobe;
  if (*out) (*out)->AddRef();
}

SmartPtr<CZRVerprobe> GetOSVersion() {
  static SmartPtr<CZRVerprobe> s_version;
  if (s_version.IsNull()) {
    CZRVerprobe* raw = nullptr;
    CreateOSVersionObject(&raw);
    s_version = raw;
    // Drops the creating reference; s_version keeps its own.
    if (raw) raw->Release();
  }
  return s_version;
}
