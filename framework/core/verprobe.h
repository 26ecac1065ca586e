// The operating-system version, recorded once per object and answered from the record.
#pragma once

#include <windows.h>

#include "core/refcount.h"

class CZRVerprobe : public CRefCountImpl<IRefCount> {
 public:
  // Takes the version record (GetVersionExA); when that fails every field stays zero.
  CZRVerprobe();
  ~CZRVerprobe() override;

  // Major below, or equal with minor at most (unsigned comparisons).
  bool IsVersionAtMost(DWORD major, DWORD minor) const;
  bool IsVersion(DWORD major, DWORD minor) const;
  // Platform 1 and version 4.10.
  bool IsWin98() const;
  // Platform 2 or above and version at most 5.1.
  bool IsWinXPOrEarlier() const;

  const OSVERSIONINFOA& GetVersionInfo() const { return m_info; }

 private:
  OSVERSIONINFOA m_info;
};

// A new object with one reference, owned by the caller; null when it cannot be made.
void CreateOSVersionObject(CZRVerprobe** out);
// The process-wide snapshot, made on the first call (null when it cannot be made).
SmartPtr<CZRVerprobe> GetOSVersion();
