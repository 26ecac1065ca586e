// The AutoPlay hook: while it is set, the message "QueryCancelAutoPlay" that reaches any window
// of the user-interface thread is answered 1, which cancels the desktop's own AutoPlay for an
// inserted disc so that the program answers the disc itself.
#pragma once

#include <windows.h>

#include "core/refcount.h"

// The registered number of "QueryCancelAutoPlay".
UINT GetQueryCancelAutoPlayMessage();

class CZRHookAutoRun : public CRefCountImpl<IRefCount> {
 public:
  CZRHookAutoRun() = default;
  ~CZRHookAutoRun() override;
  CZRHookAutoRun(const CZRHookAutoRun&) = delete;
  CZRHookAutoRun& operator=(const CZRHookAutoRun&) = delete;

  // Sets the hook for the calling (user-interface) thread; nothing when it is set.
  void Install();
  // Removes it; nothing when it is not set.
  void Uninstall();
  BOOL IsInstalled() const { return m_hHook != nullptr; }
  HHOOK GetHookHandle() const { return m_hHook; }

 protected:
  HHOOK m_hHook = nullptr;
};

LRESULT CALLBACK AutoRunHookProc(int code, WPARAM wParam, LPARAM lParam);
