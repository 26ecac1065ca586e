// CWnd: the handle maps, creation through a creation hook that subclasses the new window, the
// window procedure that runs the message maps, reflection of notifications to the controls
// that sent them, and the thread's pre-translation and idle work for its windows.
#include <afxwin.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "wnd_internal.h"

// Ties CWnd objects to window handles and carries each window's messages to its object. A locked
// process-wide map holds attached objects, while a map per thread holds temporary wrappers.
// CreateEx sets a hook that attaches the object during creation and puts AfxWndProc in front of
// the window's old procedure. Messages then pass through WindowProc to OnWndMsg, which tries
// commands, notifications, the message map and reflection to the child; the rest go to the old
// procedure. At WM_NCDESTROY OnNcDestroy takes the ties apart again.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

std::mutex& PermanentWndLock() {
  static std::mutex m;
  return m;
}
// The map is allocated once and not freed, so a CWnd with static lifetime can still look itself up
// while the process ends.
std::unordered_map<HWND, CWnd*>& PermanentWndMap() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

struct TempWndMap {
  std::unordered_map<HWND, std::unique_ptr<CWnd>> windows;
  // Wrappers do not own their windows. Detaching leaves a null handle, so the CWnd destructor has
  // nothing to destroy when the thread ends.
  ~TempWndMap() {
    for (auto& [h, w] : windows) w->Detach();
  }
};
thread_local TempWndMap t_tempWnds;

// The message being handled on this thread (for Default and reflection).
thread_local MSG t_currentMsg{};
// The object whose window is being created on this thread, and the hook that attaches it.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hCreateHook = nullptr;

// WM_COMMAND and WM_NOTIFY are absent because OnCommand and OnNotify reflect those themselves,
// before the parent's handlers; the messages here go back only after the parent's map had no
// entry.
bool IsReflectable(UINT message) {
  switch (message) {
    case WM_HSCROLL: case WM_VSCROLL: case WM_DRAWITEM: case WM_MEASUREITEM: case WM_COMPAREITEM:
    case WM_DELETEITEM: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

// Relies on the seven colour messages having consecutive values, 0x0132 to 0x0138.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The control a child notification came from.
HWND NotifyingChild(HWND hWndParent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL: case WM_VSCROLL:
      // Null for the window's own scroll bars, which are not controls, so there is nobody to
      // reflect to.
      return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM: case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM:
      // For these messages wParam is the control's ID; 0 means a menu sent it, and a menu has no
      // window.
      return wParam != 0 ? ::GetDlgItem(hWndParent, static_cast<int>(wParam)) : nullptr;
    default:
      return IsCtlColor(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
  }
}

// Attaches the object being created to its window at the window's first message.
LRESULT CALLBACK CreationHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && t_pWndInit != nullptr) {
    const CWPSTRUCT* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The new window's first message; others (to an owner being disabled, say) pass.
    if (cwp->message == WM_NCCREATE && CWnd::FromHandlePermanent(cwp->hwnd) == nullptr) {
      CWnd* pWnd = t_pWndInit;
      // Cleared before attaching, so a window created from inside this one's creation is not taken
      // for the same object. The null also tells AfxUnhookWindowCreate that the attachment took
      // place.
      t_pWndInit = nullptr;
      pWnd->Attach(cwp->hwnd);
      AfxInstallWndProc(pWnd);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void AfxInstallWndProc(CWnd* pWnd) {
  // Must be read before the next call, because setting a procedure through the ANSI function makes
  // the window an ANSI one.
  const BOOL wasUnicode = ::IsWindowUnicode(pWnd->m_hWnd);
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(pWnd->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If AfxWndProc is already installed, the stored procedure stays. Storing AfxWndProc as its own
  // predecessor would make DefWindowProc call back into itself without end.
  if (old != &AfxWndProc) {
    pWnd->m_pfnSuper = old;
    pWnd->m_bSuperUnicode = wasUnicode;
  }
}

void AfxRestoreWndProc(CWnd* pWnd) {
  WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(pWnd->m_hWnd, GWLP_WNDPROC));
  // Puts the old procedure back only while AfxWndProc is the current one. If other code has
  // subclassed the window since, replacing its procedure would cut it out of the chain.
  if (pWnd->m_pfnSuper != nullptr && current == &AfxWndProc) {
    // Through the function of the procedure's own character set, which the window layer notes
    // for the procedure.
    const LONG_PTR super = reinterpret_cast<LONG_PTR>(pWnd->m_pfnSuper);
    if (pWnd->m_bSuperUnicode) ::SetWindowLongPtrW(pWnd->m_hWnd, GWLP_WNDPROC, super);
    else ::SetWindowLongPtrA(pWnd->m_hWnd, GWLP_WNDPROC, super);
  }
  pWnd->m_pfnSuper = nullptr;
  pWnd->m_bSuperUnicode = FALSE;
}

void AfxHookWindowCreate(CWnd* pWnd) {
  // The hook covers this thread only, and a nested creation reuses the one already set.
  if (t_hCreateHook == nullptr)
    t_hCreateHook = ::SetWindowsHookEx(WH_CALLWNDPROC, &CreationHookProc, nullptr, ::GetCurrentThreadId());
  t_pWndInit = pWnd;
}

BOOL AfxUnhookWindowCreate() {
  // A child created while this window was still being created has already removed the shared hook,
  // so it may be null here.
  if (t_hCreateHook != nullptr) {
    ::UnhookWindowsHookEx(t_hCreateHook);
    t_hCreateHook = nullptr;
  }
  if (t_pWndInit != nullptr) {
    t_pWndInit = nullptr;
    return FALSE;  // the window was never attached
  }
  return TRUE;
}

// ---- handle maps ----

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  // The lock covers the lookup only. It does not keep the returned object alive.
  std::lock_guard<std::mutex> g(PermanentWndLock());
  auto it = PermanentWndMap().find(hWnd);
  return it == PermanentWndMap().end() ? nullptr : it->second;
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd)) return p;
  auto& temps = t_tempWnds.windows;
  auto it = temps.find(hWnd);
  if (it != temps.end()) return it->second.get();
  auto w = std::make_unique<CWnd>();
  // The handle is set directly, not through Attach, so the wrapper stays out of the permanent map
  // and gets no reflected messages. Callers must not keep the pointer, since DeleteTempMap frees
  // it.
  w->m_hWnd = hWnd;
  CWnd* p = w.get();
  temps.emplace(hWnd, std::move(w));
  return p;
}

void PASCAL CWnd::DeleteTempMap() {
  // The wrappers are moved out first, so the thread's map is already empty when they are destroyed
  // at the end of this function. Their handles are nulled before that, which leaves the real
  // windows untouched.
  auto temps = std::move(t_tempWnds.windows);
  t_tempWnds.windows.clear();
  for (auto& [h, w] : temps) w->m_hWnd = nullptr;
}

BOOL CWnd::Attach(HWND hWndNew) {
  if (m_hWnd != nullptr || hWndNew == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> g(PermanentWndLock());
    // One handle belongs to at most one permanent object. On a duplicate the emplace fails and
    // m_hWnd stays null, so the object can still be attached elsewhere.
    if (!PermanentWndMap().emplace(hWndNew, this).second) return FALSE;
  }
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h != nullptr) {
    std::lock_guard<std::mutex> g(PermanentWndLock());
    auto it = PermanentWndMap().find(h);
    // The entry may belong to another object, for instance when this is a temporary wrapper; only
    // its own entry is removed.
    if (it != PermanentWndMap().end() && it->second == this) PermanentWndMap().erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // Attach comes first because AfxInstallWndProc needs m_hWnd, and AfxWndProc finds the object
  // through the map.
  if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
  AfxInstallWndProc(this);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (pParent == nullptr) return FALSE;
  HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return hWndControl != nullptr && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  // Needs m_hWnd, so it has to run before Detach clears it.
  AfxRestoreWndProc(this);
  return Detach();
}

CWnd::~CWnd() {
  // A temporary wrapper is not in the permanent map and so leaves its window alone. For an
  // attached object the derived parts are already gone here, so overrides in derived classes do
  // not see the closing messages; destroy the window earlier if they must.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
  Detach();
}

// ---- creation ----

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
  // The rectangle becomes position and size: left 10 and right 110 give x 10 and width 100.
  // WS_CHILD is always added, and for a child the menu argument carries the control ID.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd != nullptr) return FALSE;
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  // The class may change any field of cs, since the creation below reads its values from there. On
  // refusal PostNcDestroy still runs, so an object that deletes itself there is released; the
  // caller must not assume it survives a FALSE.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND hWnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If the window was attached and creation failed later, WM_NCDESTROY has already led to
  // PostNcDestroy, so calling it here only for the unattached case avoids a second call.
  if (!AfxUnhookWindowCreate()) PostNcDestroy();  // failed before its first message
  // Tests the local handle, because the object itself may be deleted by now.
  return hWnd != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  return TRUE;
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND hWnd = m_hWnd;
  const bool permanent = FromHandlePermanent(hWnd) == this;
  BOOL ok = ::DestroyWindow(hWnd);
  // The object may be gone (deleted at WM_NCDESTROY): only the map tells whether it is still
  // attached, as a window attached without its procedure (Attach) is; that one is let go here.
  if (!permanent) m_hWnd = nullptr;
  else if (FromHandlePermanent(hWnd) == this && !::IsWindow(hWnd)) Detach();
  return ok;
}

void CWnd::OnNcDestroy() {
  CWinThread* thread = AfxGetThread();
  // The end of the thread's main window ends its message loop. The pointer is cleared first so
  // that it does not outlive the window.
  if (thread != nullptr && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  // The order matters: the old procedure must see the message while m_pfnSuper is still set,
  // restoring needs the handle that Detach clears, and PostNcDestroy comes last because an
  // override may delete the object.
  Default();
  AfxRestoreWndProc(this);
  Detach();
  PostNcDestroy();
}

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  static std::mutex lock;
  // Entries are never removed and each name has its own allocation, so returned pointers stay
  // valid even when the table grows.
  static auto* names = new std::unordered_map<std::string, std::unique_ptr<CString>>;
  CString name;
  // The name is built from all four arguments, so equal requests share one class. Style
  // CS_DBLCLKS, for example, gives a name starting with "Afx:8:".
  name.Format("Afx:%x:%p:%p:%p", nClassStyle, static_cast<void*>(hCursor), static_cast<void*>(hbrBackground),
              static_cast<void*>(hIcon));
  std::lock_guard<std::mutex> g(lock);
  auto it = names->find(std::string(name));
  if (it != names->end()) return *it->second;
  WNDCLASSA wc{};
  wc.style = nClassStyle;
  wc.lpfnWndProc = &::DefWindowProcA;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = hIcon;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.lpszClassName = name;
  WNDCLASSA existing{};
  // A class already registered under this name is accepted as it is. If registration fails nothing
  // is stored, so a later call tries again.
  if (!::GetClassInfoA(wc.hInstance, name, &existing) && !::RegisterClassA(&wc)) return nullptr;
  auto stored = std::make_unique<CString>(name);
  LPCTSTR result = *stored;
  names->emplace(std::string(name), std::move(stored));
  return result;
}

// ---- the window procedure ----

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (pWnd == nullptr) return ::DefWindowProc(hWnd, message, wParam, lParam);
  // A handler may send messages that re-enter this function on the same thread. Without saving and
  // restoring, Default and reflection would afterwards work on the inner message. The object may
  // be deleted inside WindowProc, so it is not touched after that call.
  const MSG saved = t_currentMsg;
  t_currentMsg = MSG{hWnd, message, wParam, lParam, 0, {0, 0}, 0};
  LRESULT r = pWnd->WindowProc(message, wParam, lParam);
  t_currentMsg = saved;
  return r;
}

// Points at the thread's live record, which the next message overwrites; its time and point are
// always zero while a message is handled here.
const MSG* PASCAL CWnd::GetCurrentMessage() { return &t_currentMsg; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // While a wait cursor is counted it stays over the class library's windows.
  if (message == WM_SETCURSOR && AfxIsWaitCursorShown()) {
    // Zero reapplies the shape without changing the count.
    AfxDoWaitCursor(0);
    return TRUE;
  }
  if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const MSG& m = t_currentMsg;
  // Replays the message as it arrived, so changes a handler made to its own arguments have no
  // effect here.
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT lResult = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm == nullptr || nm->hwndFrom == nullptr || !OnNotify(wParam, lParam, &lResult)) return FALSE;
    *pResult = lResult;
    return TRUE;
  }
  if (message == WM_NCDESTROY) {
    // The object may be gone when this returns, so nothing after it uses a member.
    OnNcDestroy();
    *pResult = 0;
    return TRUE;
  }
  AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
  UINT mapMessage = message;
  if (IsCtlColor(message)) {
    // All the colour messages meet in one handler with the kind of control.
    mapMessage = WM_CTLCOLOR;
    call.message = WM_CTLCOLOR;
    // Gives the control kind as an offset: WM_CTLCOLORSTATIC, 0x0138, minus 0x0132 is 6, which is
    // CTLCOLOR_STATIC.
    call.nCode = message - WM_CTLCOLORMSGBOX;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), mapMessage, 0, 0);
  if (e != nullptr) {
    // An entry that declines sends the message straight to default processing; the help and
    // reflection steps below are skipped.
    if (!e->pfnInvoke(this, call)) return FALSE;
    *pResult = call.lResult;
    return TRUE;
  }
  // F1 over a top-level window (a child's WM_HELP comes up to it): the help command of the
  // main window, or of this window without one.
  if (message == WM_HELP && !(GetStyle() & WS_CHILD)) {
    CWnd* pMainWnd = AfxGetMainWnd();
    ::SendMessage(pMainWnd != nullptr ? pMainWnd->m_hWnd : m_hWnd, WM_COMMAND, ID_HELP, 0);
    *pResult = TRUE;
    return TRUE;
  }
  // Not handled here: a notification of a child goes back to the child.
  if (IsReflectable(message)) {
    HWND hChild = NotifyingChild(m_hWnd, message, wParam, lParam);
    if (hChild != nullptr && ReflectLastMsg(hChild, &lResult)) {
      *pResult = lResult;
      return TRUE;
    }
  }
  return FALSE;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
  LRESULT lResult = 0;
  // A map entry for WM_CTLCOLOR keeps OnWndMsg from reaching its own reflection step, so the
  // control is given its chance here instead.
  if (pWnd != nullptr && ReflectLastMsg(pWnd->m_hWnd, &lResult)) return reinterpret_cast<HBRUSH>(lResult);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
  // A null pointer means the window's own scroll bar, which goes to default processing.
  if (pScrollBar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
  if (pScrollBar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
  Default();
}

namespace {

// Asks the update handlers whether a menu or accelerator command is enabled.
class CWndCommandEnabledProbe : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  // Empty, as are the two below, so that asking about a command changes no menu or button.
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCTSTR) override {}
  BOOL m_bEnabled = TRUE;
};

}  // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LOWORD(wParam);
  const HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  if (hWndCtrl == nullptr) {
    // A menu item or an accelerator: not when its update handler disables it.
    CWndCommandEnabledProbe probe;
    probe.m_nID = nID;
    OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &probe, nullptr);
    // The flag starts as TRUE, so a command without an update handler passes. A disabled one is
    // reported as handled, which stops it here.
    if (!probe.m_bEnabled) return TRUE;
    // A menu item arrives with 0 in the high word and an accelerator with 1; both are routed as
    // CN_COMMAND.
    nCode = CN_COMMAND;
  } else {
    // The control sees its own notification first, and if it handles it the parent's handlers do
    // not run.
    if (ReflectLastMsg(hWndCtrl)) return TRUE;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  NMHDR* nm = reinterpret_cast<NMHDR*>(lParam);
  if (ReflectLastMsg(nm->hwndFrom, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, nm};
  // The high word marks the code as a notification, apart from plain command codes. NM_CLICK,
  // which is -2, becomes 0x004EFFFE.
  return OnCmdMsg(static_cast<UINT>(nm->idFrom), MAKELONG(nm->code, WM_NOTIFY), &notify, nullptr);
}

BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* pWnd = FromHandlePermanent(hWndChild);
  if (pWnd == nullptr) return FALSE;
  // Takes the message from the thread's record and not from arguments, so it works only while the
  // parent's message is being handled.
  const MSG& m = t_currentMsg;
  return pWnd->OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The added base keeps a reflected message apart from the same message sent to the control as a
  // parent in its own right.
  AFX_MSGCALL call{WM_REFLECT_BASE + message, wParam, lParam, 0, 0, nullptr, 0};
  UINT code = 0;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
  } else if (message == WM_NOTIFY) {
    code = reinterpret_cast<const NMHDR*>(lParam)->code;
  } else if (IsCtlColor(message)) {
    call.message = WM_REFLECT_BASE + WM_CTLCOLOR;
    call.nCode = message - WM_CTLCOLORMSGBOX;
  } else if (!IsReflectable(message)) {
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), call.message, code, 0);
  if (e == nullptr || !e->pfnInvoke(this, call)) return FALSE;
  // Callers with no use for a result, such as OnCommand, pass null.
  if (pResult != nullptr) *pResult = call.lResult;
  return TRUE;
}

// ---- pre-translation and idle work of a thread ----

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg)) return TRUE;
    // Tested after the window was asked, so the stop window itself takes part. With a null stop
    // the walk goes on until GetParent finds nothing.
    if (hWnd == hWndStop) break;
  }
  return FALSE;
}

namespace {

BOOL WndThreadPreTranslate(CWinThread* thread, MSG* pMsg) {
  CWnd* pMainWnd = thread->GetMainWnd();
  HWND hMain = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(hMain, pMsg)) return TRUE;
  // A message of another top-level window still reaches the main window.
  if (hMain != nullptr && pMsg->hwnd != nullptr && ::GetAncestor(pMsg->hwnd, GA_ROOT) != hMain)
    return pMainWnd->PreTranslateMessage(pMsg);
  return FALSE;
}

BOOL WndThreadOnIdle(CWinThread* thread, LONG lCount) {
  // The first idle call updates the command state of a visible main window and its descendants,
  // and TRUE asks for another call. The call with count 1 frees the temporary objects, and FALSE
  // then ends the idle work.
  if (lCount <= 0) {
    CWnd* pMainWnd = thread->GetMainWnd();
    if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMainWnd->IsWindowVisible()) {
      pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
      pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return TRUE;  // then the clean-up
  }
  if (lCount == 1) AfxDeleteTempObjects();
  return FALSE;
}

const AFX_THREAD_WINDOW_HOOKS kWndThreadHooks = {&WndThreadPreTranslate, &WndThreadOnIdle};

// A static object sets the hooks before main and clears them at exit, so merely linking this code
// in connects the thread's loop to its windows.
struct WndThreadHooksInstaller {
  WndThreadHooksInstaller() { AfxSetThreadWindowHooks(&kWndThreadHooks); }
  ~WndThreadHooksInstaller() { AfxSetThreadWindowHooks(nullptr); }
} g_wndThreadHooksInstaller;

}  // namespace
