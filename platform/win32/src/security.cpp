// The process's token and its privileges, and the shut-down request.
#include "win32/security.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "desktop_bus.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/sync.h"

namespace {

struct Privilege {
  const char* name;
  DWORD luid;  // the low part; the high part is 0
  // AdjustTokenPrivileges passes over a privilege without this and reports ERROR_NOT_ALL_ASSIGNED.
  bool held;   // a standard user's token has it
  // The attributes that Token::Reset restores.
  DWORD initial;
};

// The well-known privileges with their identifiers.
constexpr Privilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2, false, 0},
    {"SeAssignPrimaryTokenPrivilege", 3, false, 0},
    {"SeLockMemoryPrivilege", 4, false, 0},
    {"SeIncreaseQuotaPrivilege", 5, false, 0},
    {"SeMachineAccountPrivilege", 6, false, 0},
    {"SeTcbPrivilege", 7, false, 0},
    {"SeSecurityPrivilege", 8, false, 0},
    {"SeTakeOwnershipPrivilege", 9, false, 0},
    {"SeLoadDriverPrivilege", 10, false, 0},
    {"SeSystemProfilePrivilege", 11, false, 0},
    {"SeSystemtimePrivilege", 12, false, 0},
    {"SeProfileSingleProcessPrivilege", 13, false, 0},
    {"SeIncreaseBasePriorityPrivilege", 14, false, 0},
    {"SeCreatePagefilePrivilege", 15, false, 0},
    {"SeCreatePermanentPrivilege", 16, false, 0},
    {"SeBackupPrivilege", 17, false, 0},
    {"SeRestorePrivilege", 18, false, 0},
    {"SeShutdownPrivilege", 19, true, 0},
    {"SeDebugPrivilege", 20, false, 0},
    {"SeAuditPrivilege", 21, false, 0},
    {"SeSystemEnvironmentPrivilege", 22, false, 0},
    {"SeChangeNotifyPrivilege", 23, true, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT},
    {"SeRemoteShutdownPrivilege", 24, false, 0},
    {"SeUndockPrivilege", 25, true, 0},
    {"SeManageVolumePrivilege", 28, false, 0},
    {"SeImpersonatePrivilege", 29, false, 0},
    {"SeCreateGlobalPrivilege", 30, false, 0},
    {"SeIncreaseWorkingSetPrivilege", 33, true, 0},
    {"SeTimeZonePrivilege", 34, true, 0},
    {"SeCreateSymbolicLinkPrivilege", 35, false, 0},
};
constexpr size_t kCount = sizeof(kPrivileges) / sizeof(kPrivileges[0]);
// Must name an entry of kPrivileges, because ExitWindowsEx uses the index that IndexOf gives for
// it directly.
constexpr DWORD kShutdownLuid = 19;

// The attributes of each privilege of the process's token.
struct Token {
  // Held by every reader and writer of attributes after construction; Reset does not take it
  // itself, so ResetTokenPrivileges does.
  std::mutex lock;
  // Runs parallel to kPrivileges: the same index means the same privilege.
  DWORD attributes[kCount];
  Token() { Reset(); }
  void Reset() {
    for (size_t i = 0; i < kCount; ++i) attributes[i] = kPrivileges[i].initial;
  }
};

// There is one token for the whole process. Each handle leads to it, so a change made through one
// handle is seen through all others.
Token& ProcessToken() {
  static Token* token = new Token;  // lives to the end of the process
  return *token;
}

// Gives the place in kPrivileges, not the identifier. The identifiers have gaps: 25 is at place 23
// and 28 follows at 24, so the place cannot be computed from them. -1 means unknown.
int IndexOf(const LUID& luid) {
  if (luid.HighPart != 0) return -1;
  for (size_t i = 0; i < kCount; ++i)
    if (kPrivileges[i].luid == luid.LowPart) return int(i);
  return -1;
}

// A token handle: the process's token with the access it was opened for.
class TokenObject : public win32::HandleObject {
 public:
  // Keeps only the requested access rights; the privileges' state is in ProcessToken.
  explicit TokenObject(DWORD access) : access_(access) {}
  DWORD access() const { return access_; }

 private:
  DWORD access_;
};

bool IsCurrentProcess(HANDLE process) { return process == GetCurrentProcess(); }

// Names match without regard to case; luid is written only when the name is found.
bool LookupName(const char* name, LUID* luid) {
  for (const Privilege& p : kPrivileges)
    if (strcasecmp(p.name, name) == 0) {
      luid->LowPart = p.luid;
      luid->HighPart = 0;
      return true;
    }
  return false;
}

std::atomic<win32::ShutdownHandler> g_handler{nullptr};

}  // namespace

// Opens the token of the calling process only, and the process must be given as the value that
// GetCurrentProcess returns. The output is cleared before that check, so a refused call leaves
// null there.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
  if (!token) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *token = nullptr;
  if (!IsCurrentProcess(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *token = win32::HandleNew(std::make_shared<TokenObject>(desiredAccess));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
  // A null or empty system name means the local machine, the only one supported.
  if (systemName && *systemName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!LookupName(name, luid)) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
  }
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
  if (systemName && *systemName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Narrowed by hand: once each unit is known to be below 0x80, the cast to char loses nothing.
  std::string narrow;
  for (const WCHAR* p = name; *p; ++p) {
    if (*p >= 0x80) {  // privilege names are plain ASCII
      SetLastError(ERROR_NO_SUCH_PRIVILEGE);
      return FALSE;
    }
    narrow += char(*p);
  }
  return LookupPrivilegeValueA(nullptr, narrow.c_str(), luid);
}

// Works out the new state in a copy, reports the differences, and writes the token last. An error
// return therefore leaves the token unchanged. To allow a shut-down, a program opens the token
// with TOKEN_ADJUST_PRIVILEGES, looks up SeShutdownPrivilege, enables it here and then calls
// ExitWindowsEx.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
  auto object = win32::HandleGet<TokenObject>(token);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Changing needs one right, and reading back the previous state needs TOKEN_QUERY as well.
  if (!(object->access() & TOKEN_ADJUST_PRIVILEGES) || (previousState && !(object->access() & TOKEN_QUERY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!disableAll && !newState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Token& t = ProcessToken();
  // Held to the end, so the differences counted below are still the right ones when the new state
  // is copied in.
  std::lock_guard<std::mutex> g(t.lock);
  // Which privileges change, and to what: checked whole before anything is written.
  DWORD next[kCount];
  std::memcpy(next, t.attributes, sizeof(next));
  bool missing = false;
  if (disableAll) {
    // Only the enabled bit is cleared; SE_PRIVILEGE_ENABLED_BY_DEFAULT stays. newState is not
    // looked at in this case.
    for (size_t i = 0; i < kCount; ++i) next[i] &= ~DWORD(SE_PRIVILEGE_ENABLED);
  } else {
    for (DWORD k = 0; k < newState->PrivilegeCount; ++k) {
      const LUID_AND_ATTRIBUTES& entry = newState->Privileges[k];
      int i = IndexOf(entry.Luid);
      // An unknown identifier fails the whole call, even when earlier entries were fine.
      if (i < 0) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
      }
      if (!kPrivileges[i].held) {
        // Not an error: the other entries still take effect, and the call returns TRUE with
        // ERROR_NOT_ALL_ASSIGNED. A caller that must be sure has to check the last error too.
        missing = true;
        continue;
      }
      // If a privilege is listed twice, the later entry decides.
      if (entry.Attributes & SE_PRIVILEGE_ENABLED)
        next[i] |= SE_PRIVILEGE_ENABLED;
      else
        next[i] &= ~DWORD(SE_PRIVILEGE_ENABLED);
    }
  }
  DWORD changed = 0;
  for (size_t i = 0; i < kCount; ++i)
    if (next[i] != t.attributes[i]) ++changed;
  // Room for the count and one entry per changed privilege, but at least one entry, so even a call
  // that changes nothing needs space for one.
  const DWORD needed =
      DWORD(sizeof(DWORD) + (changed ? changed : 1) * sizeof(LUID_AND_ATTRIBUTES));
  // Set before the size check, so that a caller whose buffer is too small learns the size to retry
  // with.
  if (returnLength) *returnLength = needed;
  if (previousState) {
    if (bufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // The previous state of the privileges that change, for a later restore.
    DWORD n = 0;
    for (size_t i = 0; i < kCount; ++i)
      if (next[i] != t.attributes[i]) {
        // Enabling SeShutdownPrivilege from its initial state stores one entry with identifier 19
        // and attributes 0. Passing that back as newState disables it again.
        previousState->Privileges[n].Luid = LUID{kPrivileges[i].luid, 0};
        previousState->Privileges[n].Attributes = t.attributes[i];
        ++n;
      }
    previousState->PrivilegeCount = n;
  }
  std::memcpy(t.attributes, next, sizeof(next));
  SetLastError(missing ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

// Handles already open stay usable, since they hold no privilege state of their own.
void win32::ResetTokenPrivileges() {
  Token& t = ProcessToken();
  std::lock_guard<std::mutex> g(t.lock);
  t.Reset();
}

// Returns the handler it replaces, so a caller can put it back; null brings back
// DefaultShutdownHandler.
win32::ShutdownHandler win32::SetShutdownHandler(ShutdownHandler handler) {
  return g_handler.exchange(handler);
}

BOOL win32::DefaultShutdownHandler(UINT flags, DWORD reason) {
  // EWX_REBOOT wins when a power-off flag is given with it.
  const bool reboot = (flags & EWX_REBOOT) != 0;
  std::string why;
  const DWORD error = internal::RequestPowerOff(reboot, &why);
  if (error != ERROR_SUCCESS) {
    std::fprintf(stderr, "ExitWindowsEx: the power service refused to %s (flags 0x%X, reason 0x%08X): %s\n",
                 reboot ? "reboot" : "power off", flags, reason, why.c_str());
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// The default token has the shut-down privilege but not enabled, so this fails until
// AdjustTokenPrivileges has enabled it.
BOOL ExitWindowsEx(UINT flags, DWORD reason) {
  if (!(flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF))) {
    SetLastError(ERROR_NOT_SUPPORTED);  // logging off
    return FALSE;
  }
  {
    Token& t = ProcessToken();
    // The lock ends with this block, before the handler runs, so a handler may itself change or
    // reset privileges without deadlock.
    std::lock_guard<std::mutex> g(t.lock);
    int i = IndexOf(LUID{kShutdownLuid, 0});
    if (!(t.attributes[i] & SE_PRIVILEGE_ENABLED)) {
      SetLastError(ERROR_PRIVILEGE_NOT_HELD);
      return FALSE;
    }
  }
  win32::ShutdownHandler handler = g_handler.load();
  return (handler ? handler : win32::DefaultShutdownHandler)(flags, reason);
}
