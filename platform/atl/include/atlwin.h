// The ATL window classes: CWindow (a handle with member functions), message maps, window traits
// and class information, and CWindowImpl, whose window procedure routes every message through
// the class's message map.
//
// A window object finds its HWND through a window property set when the window receives its
// first message: the object being created is handed to the class's start procedure through a
// per-thread slot, so that even the first messages of CreateWindowEx reach the message map.
#pragma once

#include <windows.h>

#include "atlbase.h"

namespace ATL {

// Wraps Win32 window calls and turns a window's messages into member function calls.
// CWindowImpl::Create takes T's CWndClassInfo record, registers it if needed, settles the styles
// through the traits and calls CreateImpl, which fills the pending slot around CreateWindowExW.
// StartWindowProc finds the object bound to the window and hands the message to Route, which runs
// the message map and falls back to DefWindowProcW when no entry handles it. CWindow does not own
// its handle, so dropping one leaves the window alone, whereas destroying a CWindowImplBaseT
// object also destroys its live window.
class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
  // Replaces the stored handle; a window held before stays open and is no longer reachable through
  // this object.
  CWindow& operator=(HWND hwnd) {
    m_hWnd = hwnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }
  void Attach(HWND hwnd) { m_hWnd = hwnd; }
  // Gives up the handle without destroying the window, and leaves this object empty.
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }

  HWND Create(LPCWSTR className, HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT_PTR id = 0, void* createParam = nullptr) {
    // The rectangle's edges become a position and a size: {10, 20, 110, 70} gives x 10, y 20,
    // width 100, height 50. The id travels in the menu parameter, which Windows reads as the
    // control identifier for a child window and as a menu handle for other windows.
    m_hWnd = ::CreateWindowExW(exStyle, className, name, style, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), nullptr, createParam);
    return m_hWnd;
  }
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND SetParent(HWND parent) { return ::SetParent(m_hWnd, parent); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

  DWORD GetStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  // Removes then adds style bits; flags (SWP_) other than 0 also refresh the frame.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) { return ModifyLong(GWL_STYLE, remove, add, flags); }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) { return ModifyLong(GWL_EXSTYLE, remove, add, flags); }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  // Returns without waiting for the message to be handled, so memory that wParam or lParam points
  // to must outlive this call.
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }

  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND after, LPCRECT rect, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                          flags);
  }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
  }
  BOOL MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  // A null rectangle marks the whole client area for repainting.
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rect, erase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  // Pair this with ReleaseDC on the same window once drawing is done.
  HDC GetDC() { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC hdc) { return ::ReleaseDC(m_hWnd, hdc); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  BOOL ScreenToClient(LPPOINT p) const { return ::ScreenToClient(m_hWnd, p); }
  BOOL ClientToScreen(LPPOINT p) const { return ::ClientToScreen(m_hWnd, p); }

 private:
  // Shared by ModifyStyle and ModifyStyleEx; index selects which style word is changed. Returns
  // TRUE when a different value was worked out and written, FALSE when there was nothing to
  // change.
  BOOL ModifyLong(int index, DWORD remove, DWORD add, UINT flags) {
    DWORD style = DWORD(::GetWindowLongW(m_hWnd, index));
    // Removal comes first, so a bit named in both remove and add ends up set. With style 5, remove
    // 1 and add 2 the result is 6.
    DWORD changed = (style & ~remove) | add;
    // With no change the window is left untouched, and flags are ignored too.
    if (style == changed) return FALSE;
    ::SetWindowLongW(m_hWnd, index, LONG(changed));
    // The fixed flags keep size, position, z-order and activation as they are, which is why the
    // zero coordinates do no harm; the caller's flags are added to them.
    if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
  }
};

// ---- message maps ----

class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  // TRUE when the map handled the message (result then holds its answer).
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                    DWORD mapId) = 0;
};

// Opens the override and its switch on the map number, leaving case 0 open for the entries that
// follow; END_MSG_MAP must close both. Entries are plain if statements tried in the order written.
// The default map number of 0 is what lets the CHAIN macros leave that argument out. The casts to
// void keep a map that has few entries free of unused-name warnings.
#define BEGIN_MSG_MAP(theClass)                                                                        \
 public:                                                                                               \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,      \
                            DWORD dwMsgMapID = 0) override {                                           \
    BOOL bHandled = TRUE;                                                                              \
    (void)hWnd;                                                                                        \
    (void)uMsg;                                                                                        \
    (void)wParam;                                                                                      \
    (void)lParam;                                                                                      \
    (void)lResult;                                                                                     \
    (void)bHandled;                                                                                    \
    switch (dwMsgMapID) {                                                                              \
      case 0:
// Ends the map before it and starts another under its own number. The break keeps a message that
// no entry of the earlier map took from falling into this one. Route asks for map 0, so an
// alternate map runs when a caller passes its number.
#define ALT_MSG_MAP(id) \
  break;                \
  case id:
// bHandled is TRUE before the call, so a handler that ignores it has handled the message. A
// handler that sets it to FALSE lets the search go on to later entries; its result stays in
// lResult until a later handler or the default procedure replaces it.
#define MESSAGE_HANDLER(msg, func)                     \
  if (uMsg == (msg)) {                                 \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }
// Both ends of the range are included. The handler receives the actual message number, so one
// function can tell the messages apart.
#define MESSAGE_RANGE_HANDLER(first, last, func)       \
  if (uMsg >= (first) && uMsg <= (last)) {             \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }
// WM_COMMAND carries the identifier in the low word of wParam and the notification code in the
// high word: 0x00010064 is identifier 100 with code 1. The handler gets them as code, identifier,
// control window.
#define COMMAND_HANDLER(id, code, func)                                                            \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                  \
    bHandled = TRUE;                                                                               \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);      \
    if (bHandled) return TRUE;                                                                     \
  }
// Matches the identifier whatever the notification code is. Put a COMMAND_HANDLER for the same
// identifier above this entry, or this one takes the message first.
#define COMMAND_ID_HANDLER(id, func)                                                               \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                              \
    bHandled = TRUE;                                                                               \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);      \
    if (bHandled) return TRUE;                                                                     \
  }
// lParam is read as an NMHDR after the message test has passed, since for other messages it need
// not be a pointer. Both codes are compared as UINT because common control codes are negative
// numbers: -2 is compared as 0xFFFFFFFE on both sides.
#define NOTIFY_HANDLER(ctlId, notifyCode, func)                                                             \
  if (uMsg == WM_NOTIFY && UINT_PTR(ctlId) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&                  \
      UINT(notifyCode) == UINT(reinterpret_cast<LPNMHDR>(lParam)->code)) {                                  \
    bHandled = TRUE;                                                                                        \
    lResult = func(int(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                               \
    if (bHandled) return TRUE;                                                                              \
  }
// The qualified name makes this a direct call to the base class's map. An unqualified call would
// be virtual and come back to the map being run. The chained map is its map 0.
#define CHAIN_MSG_MAP(theChainClass)                                                              \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
// Offers the message to the map of a member object; when that map returns FALSE, the search goes
// on with the next entry here.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                      \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
// Closes the last map, the switch and the function. A message no entry took, or an unknown map
// number, reaches the FALSE return, which tells Route to use the default procedure.
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

// Notifications a parent reflects back to the control that sent them: OCM_BASE + the message.
#define OCM__BASE (WM_USER + 0x1c00)
// WM_USER is 0x400, so the base is 0x2000 and WM_COMMAND (0x111) is reflected as 0x2111.
// Subtracting the base gives the original message back, as DEFAULT_REFLECTION_HANDLER does.
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
// Reflected notifications the map did not handle go to the default procedure.
#define DEFAULT_REFLECTION_HANDLER()                                                     \
  if (uMsg >= OCM__BASE && uMsg <= OCM__BASE + 0x3FF) {                                  \
    lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);                  \
    return TRUE;                                                                         \
  }

// ---- traits and class information ----

template <DWORD Style = 0, DWORD ExStyle = 0>
class CWinTraits {
 public:
  // Zero stands for "use the trait's style". A nonzero style replaces the trait's bits and is not
  // merged with them, so passing just WS_CHILD to a control loses WS_VISIBLE and the clipping
  // bits.
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? Style : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? ExStyle : exStyle; }
};
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
// For top-level windows: without WS_CHILD in the style, CWindowImpl::Create leaves an id of 0 as
// it is.
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
// Adds nothing, so a style of 0 reaches CreateWindowExW as 0.
typedef CWinTraits<0, 0> CNullTraits;

// A window class registered on first use: the given name, or a generated unique one.
struct CWndClassInfo {
  // Holds the class settings at first; RegisterLocked then stores the completed record here, which
  // is where ClassName() gets the name.
  WNDCLASSEXW m_wc;
  const char16_t* m_name;  // null: generated
  LPCSTR m_cursor;  // a system cursor's resource number, or null
  // Zero until registration succeeds, and so also the flag that Register tests.
  ATOM m_atom = 0;
  // Holds the generated name, to which m_wc then points, so the record must stay at one address.
  // On a 64-bit build the name takes 4 characters, 16 digits and a terminator, 21 of the 40
  // places.
  char16_t m_generated[40] = {};

  // Registers the class with proc as its window procedure, or returns at once if that is done
  // already. Returns 0 on failure, and a later call then tries again. The lock is taken when a
  // module object exists.
  ATOM Register(WNDPROC proc) {
    if (m_atom) return m_atom;
    CComCriticalSection* cs = _pAtlModule ? &_pAtlModule->m_csStaticDataInitAndTypeInfo : nullptr;
    if (cs) cs->Lock();
    ATOM atom = RegisterLocked(proc);
    if (cs) cs->Unlock();
    return atom;
  }
  LPCWSTR ClassName() const { return m_wc.lpszClassName; }

 private:
  ATOM RegisterLocked(WNDPROC proc) {
    // Tested again because another thread may have registered the class while this one waited for
    // the lock.
    if (m_atom) return m_atom;
    WNDCLASSEXW wc = m_wc;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    // A null instance makes LoadCursorW look among the system cursors.
    if (m_cursor) wc.hCursor = ::LoadCursorW(nullptr, m_cursor);
    if (m_name) {
      wc.lpszClassName = reinterpret_cast<LPCWSTR>(m_name);
    } else {
      // Unique per object and process: "ATL:" and the address of this record.
      static const char16_t hex[] = u"0123456789ABCDEF";
      // A static record keeps its address for as long as the module is loaded, so windows created
      // later find the same class name.
      char16_t* p = m_generated;
      for (const char16_t* s = u"ATL:"; *s; ++s) *p++ = *s;
      uintptr_t v = reinterpret_cast<uintptr_t>(this);
      // Writes the address from the highest four bits to the lowest, keeping leading zeros: on a
      // 64-bit build, 0x1234 becomes sixteen digits ending in 1234.
      for (int shift = int(sizeof(v) * 8) - 4; shift >= 0; shift -= 4) *p++ = hex[(v >> shift) & 0xF];
      *p = 0;
      wc.lpszClassName = reinterpret_cast<LPCWSTR>(m_generated);
    }
    // A class of the name from an earlier load of this module (another procedure address) is
    // replaced; one with this procedure is used as it is.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing)) {
      if (existing.lpfnWndProc == proc) {
        // No atom is at hand here, so a nonzero value marks the class as registered.
        // CWindowImpl::Create tests the atom for zero and creates the window by ClassName().
        m_atom = ATOM(1);
        m_wc = wc;
        return m_atom;
      }
      ::UnregisterClassW(wc.lpszClassName, wc.hInstance);
    }
    // A failure stores 0, which leaves the record unregistered.
    m_atom = ::RegisterClassExW(&wc);
    m_wc = wc;
    return m_atom;
  }
};

// The record is a function-local static, so each class that uses the macro has one of its own,
// built on the first call. A background colour index is stored plus one, as WNDCLASSEX expects:
// COLOR_WINDOW, 5, becomes 6. The instance, procedure and name stay null here and are filled in at
// registration.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                          \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                                  \
    static ATL::CWndClassInfo wc = {                                                              \
        {sizeof(WNDCLASSEXW), UINT(style), nullptr, 0, 0, nullptr, nullptr, nullptr,              \
         reinterpret_cast<HBRUSH>(INT_PTR(bkgnd + 1)), nullptr, nullptr, nullptr},                \
        WndClassName, IDC_ARROW};                                      \
    return wc;                                                                                    \
  }
// The usual settings: a change of width or height repaints the whole window, and double-click
// messages are delivered, which Windows does just for classes with CS_DBLCLKS.
#define DECLARE_WND_CLASS(WndClassName) \
  DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// The object being created on this thread, bound to the first message its window receives.
struct _AtlCreateWndData {
  // Returns a reference, so callers set and clear the slot through it. It is per thread because
  // CreateWindowExW sends a window's first messages on the thread that creates it.
  static CMessageMap*& Pending() {
    static thread_local CMessageMap* pending = nullptr;
    return pending;
  }
};

// Binding, lookup and removal must all use this same name, or a window would lose its object.
inline const char16_t* _AtlWindowPropName() { return u"zr.atl.window"; }

// ---- the window implementation ----

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public TBase, public CMessageMap {
 public:
  typedef TWinTraits _WinTraits;

  CWindowImplBaseT() = default;
  // An object that goes while its window lives unbinds it first, so that the window's last
  // messages reach the default procedure and not a destroyed object.
  // An object may also go while one of its own messages is being handled (a handler releasing the
  // last reference): the message's routing then touches the object no more.
  ~CWindowImplBaseT() override {
    // The flag lives on the stack of the Route call in progress, so it can still be read after
    // this object is gone.
    if (m_pDeathFlag) *m_pDeathFlag = true;
    HWND h = this->m_hWnd;
    if (!h || !::IsWindow(h)) return;
    // Removes the property when it names this object, so that a binding to another object stays.
    if (::GetPropW(h, reinterpret_cast<LPCWSTR>(_AtlWindowPropName())) == reinterpret_cast<HANDLE>(this))
      ::RemovePropW(h, reinterpret_cast<LPCWSTR>(_AtlWindowPropName()));
    // Cleared before the window is destroyed; the messages sent during destruction no longer come
    // through this object.
    this->m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
  // The window property stores this object's address and the destructor destroys the window, so a
  // copy would lead to two objects claiming one window.
  CWindowImplBaseT(const CWindowImplBaseT&) = delete;
  CWindowImplBaseT& operator=(const CWindowImplBaseT&) = delete;

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(this->m_hWnd, msg, wParam, lParam);
  }
  // Lets a handler run the default processing for the message it is handling, with the original
  // parameters. Outside a routed message there is nothing to repeat, and the result is 0.
  LRESULT DefWindowProc() { return m_pCurrentMsg ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam) : 0; }
  // Called after the window's last message (WM_NCDESTROY); the handle is already cleared.
  virtual void OnFinalMessage(HWND) {}

  // The first message of a window: binds it to the object waiting on this thread.
  static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(
        ::GetPropW(hwnd, reinterpret_cast<LPCWSTR>(_AtlWindowPropName())));
    // No property yet means either a window's first message or a window whose object has already
    // been unbound.
    if (!self) {
      CMessageMap*& pending = _AtlCreateWndData::Pending();
      // The slot holds the CMessageMap base, so this cast relies on the waiting object being of
      // the same instantiation as the procedure registered for the window class.
      self = static_cast<CWindowImplBaseT*>(pending);
      // Nothing is waiting, as after the destructor has removed the binding, so the window gets
      // the default behaviour.
      if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
      // Emptied before the message is routed, so that another window receiving its first message
      // meanwhile is not bound to this object too.
      pending = nullptr;
      // Set before routing, so handlers for the creation messages can use m_hWnd although
      // CreateWindowExW has not returned yet.
      self->m_hWnd = hwnd;
      ::SetPropW(hwnd, reinterpret_cast<LPCWSTR>(_AtlWindowPropName()), reinterpret_cast<HANDLE>(self));
    }
    return self->Route(hwnd, msg, wParam, lParam);
  }

  // Points to a local of the Route call in progress, so it must not be kept beyond the handler.
  const MSG* m_pCurrentMsg = nullptr;

 private:
  bool* m_pDeathFlag = nullptr;  // set while a message is routed: tells the routing the object went

 protected:
  // Creates the window with this object waiting in the slot. m_hWnd is set by StartWindowProc
  // during the call, not from the returned handle.
  HWND CreateImpl(LPCWSTR className, HWND parent, const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle,
                  UINT_PTR id, void* createParam) {
    _AtlCreateWndData::Pending() = this;
    HWND h = ::CreateWindowExW(exStyle, className, name, style, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id),
                               ::GetModuleHandleW(nullptr), createParam);
    // Empties the slot in case creation failed before a message arrived; otherwise a later window
    // on this thread would be bound to this object.
    _AtlCreateWndData::Pending() = nullptr;
    if (!h) this->m_hWnd = nullptr;
    return h;
  }

 private:
  // Runs one message through map 0 and then, if it was not handled, through the default procedure.
  // Calls nest when a handler causes another message to the same window, so the current message
  // and the death flag are saved in locals and put back afterwards.
  LRESULT Route(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG current{};
    current.hwnd = hwnd;
    current.message = msg;
    current.wParam = wParam;
    current.lParam = lParam;
    const MSG* previous = m_pCurrentMsg;
    m_pCurrentMsg = &current;
    bool died = false;
    bool* outerFlag = m_pDeathFlag;
    // From here until the flag is put back, the destructor reports through this local.
    m_pDeathFlag = &died;
    LRESULT result = 0;
    BOOL handled = ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
    if (died) {
      if (outerFlag) *outerFlag = true;  // the routings further out must not touch it either
      // Uses locals and parameters alone, since the members no longer exist.
      return handled ? result : ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Restored before the default procedure runs, because that can send further messages that end
    // in the object's destruction. Apart from WM_NCDESTROY, no member is touched after that call.
    m_pDeathFlag = outerFlag;
    m_pCurrentMsg = previous;
    if (!handled) result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
      ::RemovePropW(hwnd, reinterpret_cast<LPCWSTR>(_AtlWindowPropName()));
      // A handle that has been changed to another window in the meantime is kept.
      if (this->m_hWnd == hwnd) this->m_hWnd = nullptr;
      // The last use of the object here, so an override may delete it.
      OnFinalMessage(hwnd);
    }
    return result;
  }
};

typedef CWindowImplBaseT<CWindow> CWindowImplBase;

// T is the derived class itself. Calls through T pick up its own GetWndClassInfo, GetWndStyle or
// GetWndExStyle when it declares them, without virtual functions.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  // A null name asks for a generated one. Each instantiation has its own static record and hence
  // its own class name, unless T declares another.
  DECLARE_WND_CLASS(nullptr)

  HWND Create(HWND parent, const RECT& rect = RECT{0, 0, 0, 0}, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT_PTR id = 0, void* createParam = nullptr) {
    CWndClassInfo& info = T::GetWndClassInfo();
    // The class must exist before CreateWindowExW can find it by name. This StartWindowProc
    // belongs to the same base instantiation as the object that CreateImpl puts in the slot.
    if (!info.Register(&CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc)) return nullptr;
    style = T::GetWndStyle(style);
    exStyle = T::GetWndExStyle(exStyle);
    // A child without an identifier gets one from its object's address, so that siblings do not
    // all share identifier 0.
    if ((style & WS_CHILD) && id == 0) id = reinterpret_cast<UINT_PTR>(this);
    return this->CreateImpl(info.ClassName(), parent, rect, name, style, exStyle, id, createParam);
  }
};

}  // namespace ATL
