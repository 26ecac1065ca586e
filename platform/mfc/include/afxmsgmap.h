// Command targets and message maps. A class's message map is a static table of entries, each
// naming a message (or a command or notification with a range of ids) and an invoker made by the
// entry macro: the invoker cracks wParam/lParam into the handler's typed arguments and calls the
// handler through a member pointer of the exact signature the macro fixes, so a handler of
// another signature does not compile. The tables chain to the base class's table.
#pragma once

#include <afx.h>
#include <atltypes.h>

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CMenu;
class CScrollBar;

// Codes of routed commands (OnCmdMsg's nCode): command, update query; a notification is routed
// with MAKELONG(code, WM_NOTIFY).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Messages of the class library itself.
#define WM_QUERYAFXWNDPROC 0x0360
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
#define WM_RECALCPARENT 0x0368
// The kind of control of a colour message (WM_CTLCOLOR handlers' nCtlColor).
#ifndef CTLCOLOR_MSGBOX
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
#endif
// A message reflected back to the control that sent it: WM_REFLECT_BASE + the message.
#define WM_REFLECT_BASE 0xBC00

#define afx_msg

// pExtra of a routed WM_NOTIFY.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
};

// One call through a message map: the message and, for routed commands and notifications, the id,
// code and extra data; the invoker leaves the message's answer in lResult.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT nID;
  UINT nCode;
  void* pExtra;
  LRESULT lResult;
};
// TRUE when the message counts as handled (the _EX handlers decide it by their answer).
typedef BOOL (*AFX_PMSGINVOKE)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // 0xC000 with pnRegistered: a registered message
  UINT nCode;     // command or notification code
  UINT nID;       // first id of the range (0 for plain messages)
  UINT nLastID;
  AFX_PMSGINVOKE pfnInvoke;  // null ends the table
  const UINT* pnRegistered = nullptr;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// In a class derived from CCmdTarget, which declares the first map.
#define DECLARE_MESSAGE_MAP()                         \
 protected:                                           \
  static const AFX_MSGMAP* GetThisMessageMap();       \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr, nullptr}};                                                     \
  static_assert(sizeof(ThisClass) > 0);                                                \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
  return &messageMap;                                                                  \
  }

// An invoker: `self` is the target as ThisClass, `pfn` the handler as a member pointer of type
// `sig`, `c` the call; `body` calls the handler and answers TRUE when handled.
#define AFX_MSG_INVOKER(sig, memberFxn, body)                          \
  [](CCmdTarget* target_, AFX_MSGCALL& c) -> BOOL {                    \
    ThisClass* self = static_cast<ThisClass*>(target_);                \
    using AfxHandlerType = sig;                                        \
    AfxHandlerType pfn = memberFxn;                                    \
    (void)c;                                                           \
    body                                                               \
  }

#define AFX_WM_ENTRY(msg, sig, memberFxn, body) {msg, 0, 0, 0, AFX_MSG_INVOKER(sig, memberFxn, body)},

// ---- commands and update handlers ----
#define ON_COMMAND(id, memberFxn)                                                          \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id),                                         \
   AFX_MSG_INVOKER(void (ThisClass::*)(), &ThisClass::memberFxn, (self->*pfn)(); return TRUE;)},
#define ON_COMMAND_EX(id, memberFxn)                                                       \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id),                                         \
   AFX_MSG_INVOKER(BOOL (ThisClass::*)(UINT), &ThisClass::memberFxn, return (self->*pfn)(c.nID);)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                            \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast),                                     \
   AFX_MSG_INVOKER(void (ThisClass::*)(UINT), &ThisClass::memberFxn, (self->*pfn)(c.nID); return TRUE;)},
// An update handler that called ContinueRouting has not ended the routing.
#define AFX_UPDATE_BODY                                  \
  CCmdUI* pCmdUI_ = static_cast<CCmdUI*>(c.pExtra);      \
  (self->*pfn)(pCmdUI_);                                 \
  if (!pCmdUI_->m_bContinueRouting) return TRUE;         \
  pCmdUI_->m_bContinueRouting = FALSE;                   \
  return FALSE;
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                            \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                                           \
   AFX_MSG_INVOKER(void (ThisClass::*)(CCmdUI*), &ThisClass::memberFxn, AFX_UPDATE_BODY)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                              \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                                       \
   AFX_MSG_INVOKER(void (ThisClass::*)(CCmdUI*), &ThisClass::memberFxn, AFX_UPDATE_BODY)},

// ---- control notifications through WM_COMMAND ----
#define ON_CONTROL(code, id, memberFxn)                   \
  {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id),      \
   AFX_MSG_INVOKER(void (ThisClass::*)(), &ThisClass::memberFxn, (self->*pfn)(); return TRUE;)},
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)     \
  {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(idLast),  \
   AFX_MSG_INVOKER(void (ThisClass::*)(UINT), &ThisClass::memberFxn, (self->*pfn)(c.nID); return TRUE;)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0 /*BN_CLICKED*/, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(5 /*BN_DOUBLECLICKED*/, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(6 /*BN_SETFOCUS*/, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(7 /*BN_KILLFOCUS*/, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(0x0100 /*EN_SETFOCUS*/, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200 /*EN_KILLFOCUS*/, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300 /*EN_CHANGE*/, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(0x0400 /*EN_UPDATE*/, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1 /*CBN_SELCHANGE*/, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(2 /*CBN_DBLCLK*/, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(3 /*CBN_SETFOCUS*/, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(4 /*CBN_KILLFOCUS*/, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(5 /*CBN_EDITCHANGE*/, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(6 /*CBN_EDITUPDATE*/, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(7 /*CBN_DROPDOWN*/, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(8 /*CBN_CLOSEUP*/, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(9 /*CBN_SELENDOK*/, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(10 /*CBN_SELENDCANCEL*/, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1 /*LBN_SELCHANGE*/, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2 /*LBN_DBLCLK*/, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(0 /*STN_CLICKED*/, id, memberFxn)

// ---- WM_NOTIFY ----
#define ON_NOTIFY(code, id, memberFxn)                                                           \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),                                              \
   AFX_MSG_INVOKER(void (ThisClass::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn,                 \
                   (self->*pfn)(reinterpret_cast<NMHDR*>(c.lParam), &c.lResult); return TRUE;)},
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                               \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(idLast),                                            \
   AFX_MSG_INVOKER(void (ThisClass::*)(UINT, NMHDR*, LRESULT*), &ThisClass::memberFxn,             \
                   (self->*pfn)(c.nID, reinterpret_cast<NMHDR*>(c.lParam), &c.lResult); return TRUE;)},
#define ON_NOTIFY_EX(code, id, memberFxn)                                                            \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),                                                  \
   AFX_MSG_INVOKER(BOOL (ThisClass::*)(UINT, NMHDR*, LRESULT*), &ThisClass::memberFxn,               \
                   return (self->*pfn)(c.nID, reinterpret_cast<NMHDR*>(c.lParam), &c.lResult);)},
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn)                                              \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(idLast),                                              \
   AFX_MSG_INVOKER(BOOL (ThisClass::*)(UINT, NMHDR*, LRESULT*), &ThisClass::memberFxn,               \
                   return (self->*pfn)(c.nID, reinterpret_cast<NMHDR*>(c.lParam), &c.lResult);)},

// ---- reflected to the control that sent them ----
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                       \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,                                              \
   AFX_MSG_INVOKER(void (ThisClass::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn,                 \
                   (self->*pfn)(reinterpret_cast<NMHDR*>(c.lParam), &c.lResult); return TRUE;)},
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                    \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,                                              \
   AFX_MSG_INVOKER(BOOL (ThisClass::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn,                 \
                   return (self->*pfn)(reinterpret_cast<NMHDR*>(c.lParam), &c.lResult);)},
#define ON_CONTROL_REFLECT(code, memberFxn)            \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0,   \
   AFX_MSG_INVOKER(void (ThisClass::*)(), &ThisClass::memberFxn, (self->*pfn)(); return TRUE;)},
#define ON_CONTROL_REFLECT_EX(code, memberFxn)         \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0,   \
   AFX_MSG_INVOKER(BOOL (ThisClass::*)(), &ThisClass::memberFxn, return (self->*pfn)();)},
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(0, memberFxn)
#define ON_WM_CTLCOLOR_REFLECT()                                                                \
  AFX_WM_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, HBRUSH (ThisClass::*)(CDC*, UINT), &ThisClass::CtlColor, \
               c.lResult = reinterpret_cast<LRESULT>((self->*pfn)(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)), \
                                                               static_cast<UINT>(c.nCode)));     \
               return c.lResult != 0;)
#define ON_WM_HSCROLL_REFLECT()                                                                  \
  AFX_WM_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, void (ThisClass::*)(UINT, UINT), &ThisClass::HScroll, \
               (self->*pfn)(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam))); return TRUE;)
#define ON_WM_VSCROLL_REFLECT()                                                                  \
  AFX_WM_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, void (ThisClass::*)(UINT, UINT), &ThisClass::VScroll, \
               (self->*pfn)(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam))); return TRUE;)

// ---- any message ----
#define ON_MESSAGE(message, memberFxn)                                                          \
  AFX_WM_ENTRY(message, LRESULT (ThisClass::*)(WPARAM, LPARAM), &ThisClass::memberFxn,          \
               c.lResult = (self->*pfn)(c.wParam, c.lParam); return TRUE;)
#define ON_MESSAGE_VOID(message, memberFxn) \
  AFX_WM_ENTRY(message, void (ThisClass::*)(), &ThisClass::memberFxn, (self->*pfn)(); return TRUE;)
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                        \
  {0xC000, 0, 0, 0,                                                                              \
   AFX_MSG_INVOKER(LRESULT (ThisClass::*)(WPARAM, LPARAM), &ThisClass::memberFxn,                \
                   c.lResult = (self->*pfn)(c.wParam, c.lParam); return TRUE;),                  \
   &(nMessageVariable)},
#define ON_THREAD_MESSAGE(message, memberFxn)                                                      \
  AFX_WM_ENTRY(message, void (ThisClass::*)(WPARAM, LPARAM), &ThisClass::memberFxn,                \
               (self->*pfn)(c.wParam, c.lParam); return TRUE;)

// ---- window messages, cracked ----
#define AFX_VOID_WM(msg, name) AFX_WM_ENTRY(msg, void (ThisClass::*)(), &ThisClass::name, (self->*pfn)(); return TRUE;)
#define AFX_MOUSE_WM(msg, name)                                                               \
  AFX_WM_ENTRY(msg, void (ThisClass::*)(UINT, CPoint), &ThisClass::name,                      \
               (self->*pfn)(static_cast<UINT>(c.wParam), CPoint(c.lParam)); return TRUE;)
#define AFX_KEY_WM(msg, name)                                                                   \
  AFX_WM_ENTRY(msg, void (ThisClass::*)(UINT, UINT, UINT), &ThisClass::name,                    \
               (self->*pfn)(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return TRUE;)

#define ON_WM_CREATE()                                                                          \
  AFX_WM_ENTRY(WM_CREATE, int (ThisClass::*)(LPCREATESTRUCT), &ThisClass::OnCreate,             \
               c.lResult = (self->*pfn)(reinterpret_cast<LPCREATESTRUCT>(c.lParam)); return TRUE;)
#define ON_WM_DESTROY() AFX_VOID_WM(WM_DESTROY, OnDestroy)
#define ON_WM_PAINT() AFX_VOID_WM(WM_PAINT, OnPaint)
#define ON_WM_NCPAINT() AFX_VOID_WM(WM_NCPAINT, OnNcPaint)
#define ON_WM_CLOSE() AFX_VOID_WM(WM_CLOSE, OnClose)
#define ON_WM_ERASEBKGND()                                                                      \
  AFX_WM_ENTRY(WM_ERASEBKGND, BOOL (ThisClass::*)(CDC*), &ThisClass::OnEraseBkgnd,              \
               c.lResult = (self->*pfn)(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam))); return TRUE;)
#define ON_WM_TIMER()                                                                           \
  AFX_WM_ENTRY(WM_TIMER, void (ThisClass::*)(UINT_PTR), &ThisClass::OnTimer,                    \
               (self->*pfn)(static_cast<UINT_PTR>(c.wParam)); return TRUE;)
#define ON_WM_SIZE()                                                                            \
  AFX_WM_ENTRY(WM_SIZE, void (ThisClass::*)(UINT, int, int), &ThisClass::OnSize,                \
               (self->*pfn)(static_cast<UINT>(c.wParam), static_cast<short>(LOWORD(c.lParam)),  \
                            static_cast<short>(HIWORD(c.lParam))); return TRUE;)
#define ON_WM_MOVE()                                                                            \
  AFX_WM_ENTRY(WM_MOVE, void (ThisClass::*)(int, int), &ThisClass::OnMove,                      \
               (self->*pfn)(static_cast<short>(LOWORD(c.lParam)), static_cast<short>(HIWORD(c.lParam))); return TRUE;)
#define ON_WM_SHOWWINDOW()                                                                      \
  AFX_WM_ENTRY(WM_SHOWWINDOW, void (ThisClass::*)(BOOL, UINT), &ThisClass::OnShowWindow,        \
               (self->*pfn)(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam)); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_WM(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_WM(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_WM(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_WM(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_WM(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_WM(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                        \
  AFX_WM_ENTRY(WM_MOUSEWHEEL, BOOL (ThisClass::*)(UINT, short, CPoint), &ThisClass::OnMouseWheel, \
               c.lResult = (self->*pfn)(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)),   \
                                        CPoint(c.lParam)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_KEY_WM(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_WM(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY_WM(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_CHAR() AFX_KEY_WM(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS()                                                                        \
  AFX_WM_ENTRY(WM_SETFOCUS, void (ThisClass::*)(CWnd*), &ThisClass::OnSetFocus,                 \
               (self->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))); return TRUE;)
#define ON_WM_KILLFOCUS()                                                                       \
  AFX_WM_ENTRY(WM_KILLFOCUS, void (ThisClass::*)(CWnd*), &ThisClass::OnKillFocus,               \
               (self->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))); return TRUE;)
#define ON_WM_SETCURSOR()                                                                        \
  AFX_WM_ENTRY(WM_SETCURSOR, BOOL (ThisClass::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor,    \
               c.lResult = (self->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)),      \
                                        LOWORD(c.lParam), HIWORD(c.lParam)); return TRUE;)
#define ON_WM_ACTIVATE()                                                                          \
  AFX_WM_ENTRY(WM_ACTIVATE, void (ThisClass::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate,        \
               (self->*pfn)(LOWORD(c.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)), \
                            HIWORD(c.wParam)); return TRUE;)
#define ON_WM_MOUSEACTIVATE()                                                                         \
  AFX_WM_ENTRY(WM_MOUSEACTIVATE, int (ThisClass::*)(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate, \
               c.lResult = (self->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)),          \
                                        LOWORD(c.lParam), HIWORD(c.lParam)); return TRUE;)
#define ON_WM_CTLCOLOR()                                                                           \
  AFX_WM_ENTRY(WM_CTLCOLOR, HBRUSH (ThisClass::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor,      \
               c.lResult = reinterpret_cast<LRESULT>((self->*pfn)(                                 \
                   CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)),                               \
                   CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)), static_cast<UINT>(c.nCode))); \
               return TRUE;)
#define ON_WM_HSCROLL()                                                                             \
  AFX_WM_ENTRY(WM_HSCROLL, void (ThisClass::*)(UINT, UINT, CScrollBar*), &ThisClass::OnHScroll,     \
               (self->*pfn)(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)),                 \
                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)))); \
               return TRUE;)
#define ON_WM_VSCROLL()                                                                             \
  AFX_WM_ENTRY(WM_VSCROLL, void (ThisClass::*)(UINT, UINT, CScrollBar*), &ThisClass::OnVScroll,     \
               (self->*pfn)(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)),                 \
                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)))); \
               return TRUE;)
#define ON_WM_INITMENUPOPUP()                                                                       \
  AFX_WM_ENTRY(WM_INITMENUPOPUP, void (ThisClass::*)(CMenu*, UINT, BOOL), &ThisClass::OnInitMenuPopup, \
               (self->*pfn)(CMenu::FromHandle(reinterpret_cast<HMENU>(c.wParam)), LOWORD(c.lParam), \
                            static_cast<BOOL>(HIWORD(c.lParam))); return TRUE;)
#define ON_WM_CONTEXTMENU()                                                                         \
  AFX_WM_ENTRY(WM_CONTEXTMENU, void (ThisClass::*)(CWnd*, CPoint), &ThisClass::OnContextMenu,       \
               (self->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)), CPoint(c.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED()                                                                    \
  AFX_WM_ENTRY(WM_WINDOWPOSCHANGED, void (ThisClass::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanged, \
               (self->*pfn)(reinterpret_cast<WINDOWPOS*>(c.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGING()                                                                     \
  AFX_WM_ENTRY(WM_WINDOWPOSCHANGING, void (ThisClass::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanging, \
               (self->*pfn)(reinterpret_cast<WINDOWPOS*>(c.lParam)); return TRUE;)
#define ON_WM_GETMINMAXINFO()                                                                        \
  AFX_WM_ENTRY(WM_GETMINMAXINFO, void (ThisClass::*)(MINMAXINFO*), &ThisClass::OnGetMinMaxInfo,     \
               (self->*pfn)(reinterpret_cast<MINMAXINFO*>(c.lParam)); return TRUE;)
#define ON_WM_SYSCOMMAND()                                                                           \
  AFX_WM_ENTRY(WM_SYSCOMMAND, void (ThisClass::*)(UINT, LPARAM), &ThisClass::OnSysCommand,          \
               (self->*pfn)(static_cast<UINT>(c.wParam), c.lParam); return TRUE;)
#define ON_WM_QUERYDRAGICON()                                                                        \
  AFX_WM_ENTRY(WM_QUERYDRAGICON, HCURSOR (ThisClass::*)(), &ThisClass::OnQueryDragIcon,             \
               c.lResult = reinterpret_cast<LRESULT>((self->*pfn)()); return TRUE;)
#define ON_WM_SETTINGCHANGE()                                                                        \
  AFX_WM_ENTRY(WM_SETTINGCHANGE, void (ThisClass::*)(UINT, LPCTSTR), &ThisClass::OnSettingChange,   \
               (self->*pfn)(static_cast<UINT>(c.wParam), reinterpret_cast<LPCTSTR>(c.lParam)); return TRUE;)
#define ON_WM_DEVICECHANGE()                                                                         \
  AFX_WM_ENTRY(WM_DEVICECHANGE, BOOL (ThisClass::*)(UINT, DWORD_PTR), &ThisClass::OnDeviceChange,   \
               c.lResult = (self->*pfn)(static_cast<UINT>(c.wParam), static_cast<DWORD_PTR>(c.lParam)); return TRUE;)
#define ON_WM_DROPFILES()                                                                            \
  AFX_WM_ENTRY(WM_DROPFILES, void (ThisClass::*)(HDROP), &ThisClass::OnDropFiles,                   \
               (self->*pfn)(reinterpret_cast<HDROP>(c.wParam)); return TRUE;)

// Called by command targets for every update and command: the state of one user-interface item
// (a menu item, a control or a bar button) that the update handler sets.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  // Lets the routing go on to the next target after this handler.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Runs the target's update handler for m_nID; with bDisableIfNoHndler an item whose command has
  // no handler is disabled. TRUE when a handler ran (or the item was disabled for lack of one).
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CMenu* m_pParentMenu = nullptr;
  CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Looks the command (nCode CN_COMMAND, a control code, MAKELONG(code, WM_NOTIFY) or
  // CN_UPDATE_COMMAND_UI with pExtra the CCmdUI) up in the message maps and runs its handler.
  // With pHandlerInfo, only says whether a handler exists and which target holds it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The hourglass while a long operation runs (counted; the window classes keep it over their
  // windows until the count comes back to 0). Restore shows it again after something changed it.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // The first entry of the class's maps (this class first, then its bases) that takes the message
  // with that code and id, or null.
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT nMessage, UINT nCode, UINT nID);
  // Runs the handler of the first matching entry: TRUE when it handled the call.
  BOOL DispatchToMap(UINT nMessage, UINT nCode, UINT nID, AFX_MSGCALL& call);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
