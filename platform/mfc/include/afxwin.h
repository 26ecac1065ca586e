// The application thread object: CWinThread with its message pump and idle loop, worker and
// user-interface threads started by AfxBeginThread, and AfxGetThread. With the user-interface
// layer the window classes come too (modules that link zr_mfcui); the thread then offers its
// messages and its idle time to its windows.
#pragma once

#include <afx.h>
#include <afxmsgmap.h>

// Posted to make a loop run its idle handling; the pump takes it without dispatching it.
#define WM_KICKIDLE 0x036A

typedef UINT(AFX_CDECL* AFX_THREADPROC)(LPVOID pParam);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  // A user-interface thread: it runs InitInstance, then Run (when InitInstance succeeds) or
  // ExitInstance (when it fails).
  CWinThread();
  // A worker thread: it runs pfnThreadProc(pParam) and ends with its result.
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  // Closes the thread handle.
  ~CWinThread() override;

  // Starts the thread with this object as its thread object. The handle and the id are set
  // before the thread runs. FALSE when the thread could not be made or already exists.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
  int GetThreadPriority();
  BOOL SetThreadPriority(int nPriority);
  DWORD ResumeThread();
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  operator HANDLE() const { return m_hThread; }

  // ---- overridables ----
  // Set-up of a user-interface thread; FALSE ends the thread without running the message
  // loop. The base answers FALSE: a user-interface thread's class overrides it.
  virtual BOOL InitInstance();
  // Clean-up when the message loop ends; answers the thread's exit code, by default the code of
  // the quit message (m_msgCur.wParam).
  virtual int ExitInstance();
  // The message loop: idle handling while the queue is empty, then messages through
  // PumpMessage, until the quit message; answers ExitInstance().
  virtual int Run();
  // TRUE when the message was handled and must not be translated or dispatched. The base
  // handles nothing (FALSE); the window layer offers the message to its windows here.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Waits for one message into m_msgCur and handles it: PreTranslateMessage, else
  // TranslateMessage and DispatchMessage (WM_KICKIDLE is only taken). FALSE for the quit
  // message (or a failed wait), which is not handled.
  virtual BOOL PumpMessage();
  // Idle work with a count that starts at 0 after each message that counts as input; TRUE asks
  // for another call before the next message. The base has none (FALSE).
  virtual BOOL OnIdle(LONG lCount);
  // Whether the message restarts idle handling: not for WM_PAINT, the caret's blink timer, or a
  // mouse move to where the mouse already was.
  virtual BOOL IsIdleMessage(MSG* pMsg);
  // Deletes the object when m_bAutoDelete is set; called when the thread ends.
  virtual void Delete();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  // Delete the object when its thread ends (default TRUE).
  BOOL m_bAutoDelete = TRUE;
  // The message being handled by PumpMessage (or looked at by Run).
  MSG m_msgCur{};
  LPVOID m_pThreadParams = nullptr;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  // The thread's main window: its loop ends when it is destroyed, its update handlers run at idle.
  CWnd* m_pMainWnd = nullptr;
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

 protected:
  POINT m_ptCursorLast{-1, -1};
  UINT m_nMsgLast = 0;
};

// What the window classes add to every thread's pump, set by them when their module loads:
// offering a message to the windows before it is dispatched, and the windows' idle work (TRUE
// while more is left).
struct AFX_THREAD_WINDOW_HOOKS {
  BOOL (*pfnPreTranslate)(CWinThread* thread, MSG* pMsg);
  BOOL (*pfnOnIdle)(CWinThread* thread, LONG lCount);
};
void AFXAPI AfxSetThreadWindowHooks(const AFX_THREAD_WINDOW_HOOKS* hooks);

// State of the calling thread.
struct AFX_MODULE_THREAD_STATE {
  // The thread object of this thread: set for threads started through CWinThread; the
  // application object sets itself on the thread that constructs it.
  CWinThread* m_pCurrentWinThread = nullptr;
};
AFX_MODULE_THREAD_STATE* AfxGetModuleThreadState();

// The calling thread's thread object, or null.
CWinThread* AfxGetThread();

// Makes a thread object and starts it: a worker running pfnThreadProc(pParam), or a
// user-interface thread of a class derived from CWinThread and dynamically creatable. The thread
// is made suspended, given its priority, and resumed unless CREATE_SUSPENDED is asked for. Null
// on failure. With m_bAutoDelete (the default) the object is deleted when the thread ends: a
// caller that keeps using it starts the thread suspended and clears the flag first.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling thread at once with the exit code; its thread object is deleted (when
// bDelete and its m_bAutoDelete are set). ExitInstance is not called.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

#if __has_include("win32/gdi.h")
#include <afxwnd.h>
#include <afxframe.h>
#include <afxdialog.h>
#include <afxctrls.h>
#include <afxscrollview.h>
#endif
