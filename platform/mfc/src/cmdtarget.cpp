// Command targets: looking messages, commands and notifications up in the chained message maps.
#include <afxwin.h>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// Entries whose code and id range take part in the match: commands, control notifications and
// WM_NOTIFY, direct or reflected. Other messages match on the message alone.
bool CmdTargetEntryHasCode(UINT nMessage) {
  return nMessage == WM_COMMAND || nMessage == WM_NOTIFY || nMessage == WM_REFLECT_BASE + WM_COMMAND ||
         nMessage == WM_REFLECT_BASE + WM_NOTIFY;
}

bool CmdTargetEntryMatches(const AFX_MSGMAP_ENTRY& e, UINT nMessage, UINT nCode, UINT nID) {
  if (e.pnRegistered != nullptr) return *e.pnRegistered == nMessage && nMessage != 0;
  if (e.nMessage != nMessage) return false;
  if (!CmdTargetEntryHasCode(nMessage)) return true;
  if (e.nCode != nCode) return false;
  if (nMessage >= WM_REFLECT_BASE) return true;  // a reflected notification is the control's own
  return nID >= e.nID && nID <= e.nLastID;
}

}  // namespace

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* map, UINT nMessage, UINT nCode, UINT nID) {
  for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfnInvoke != nullptr; ++e)
      if (CmdTargetEntryMatches(*e, nMessage, nCode, nID)) return e;
  }
  return nullptr;
}

BOOL CCmdTarget::DispatchToMap(UINT nMessage, UINT nCode, UINT nID, AFX_MSGCALL& call) {
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), nMessage, nCode, nID);
  return e != nullptr && e->pfnInvoke(this, call);
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  AFX_MSGCALL call{};
  if (code != CN_UPDATE_COMMAND_UI && HIWORD(code) == WM_NOTIFY) {
    // A notification: the code is the low word, sign-extended (the codes are negative).
    message = WM_NOTIFY;
    code = static_cast<UINT>(static_cast<int>(static_cast<short>(LOWORD(code))));
    if (pExtra != nullptr) call.lParam = reinterpret_cast<LPARAM>(static_cast<AFX_NOTIFY*>(pExtra)->pNMHDR);
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), message, code, nID);
  if (e == nullptr) return FALSE;
  if (pHandlerInfo != nullptr) {
    pHandlerInfo->pTarget = this;
    return TRUE;
  }
  call.message = message;
  call.nID = nID;
  call.nCode = code;
  call.pExtra = pExtra;
  BOOL handled = e->pfnInvoke(this, call);
  if (message == WM_NOTIFY && pExtra != nullptr) {
    // The notification's answer travels back in the routing record.
    AFX_NOTIFY* notify = static_cast<AFX_NOTIFY*>(pExtra);
    if (notify->pResult != nullptr) *notify->pResult = call.lResult;
  }
  return handled;
}
