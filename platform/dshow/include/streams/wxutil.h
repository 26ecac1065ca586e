// Threading and helper utilities of the base classes: critical sections and scoped locks,
// events, worker threads with a request/reply protocol, and small helpers.
#pragma once

#include <windows.h>

#include <objbase.h>

// ---- checks (the base classes' debug macros do nothing on this platform) ----
#ifndef ASSERT
#define ASSERT(x) ((void)0)
#endif
#define EXECUTE_ASSERT(x) ((void)(x))
#define DbgLog(x) ((void)0)
#define DbgBreak(x) ((void)0)
#define NOTE(x) ((void)0)
#define NAME(x) (x)
#define ValidateReadPtr(p, cb) ((void)0)
#define ValidateWritePtr(p, cb) ((void)0)
#define ValidateReadWritePtr(p, cb) ((void)0)
#define ValidateStringPtr(p) ((void)0)
#define ValidateStringPtrA(p) ((void)0)
#define ValidateStringPtrW(p) ((void)0)
#define CheckPointer(p, ret) \
  do {                       \
    if ((p) == nullptr) return (ret); \
  } while (0)

// 64-bit, so that products such as frames * UNITS do not overflow.
#define UNITS 10000000LL  // 100-ns units in a second
#define MILLISECONDS (UNITS / 1000)
#define MAX_TIME 0x7FFFFFFFFFFFFFFFLL

// ---- critical sections ----
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_CritSec); }
  ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { EnterCriticalSection(&m_CritSec); }
  void Unlock() { LeaveCriticalSection(&m_CritSec); }
  // True when the calling thread holds the section.
  BOOL CritCheckIn() const;

 private:
  CRITICAL_SECTION m_CritSec;
};

BOOL CritCheckIn(const CCritSec* pcCrit);
BOOL CritCheckOut(const CCritSec* pcCrit);

// Holds a critical section for the life of the object.
class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 protected:
  CCritSec* m_pLock;
};

// ---- events ----
class CAMEvent {
 public:
  explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;
  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // TRUE when the event was (or became) signalled within dwTimeout.
  BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
  BOOL Check() { return Wait(0); }

 protected:
  HANDLE m_hEvent;
};

// ---- worker threads ----
// A thread that serves requests: CallWorker posts a request and waits for the thread's Reply;
// the thread takes requests with GetRequest (blocking) or CheckRequest (polling).
class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  CCritSec m_AccessLock;  // held while a request is outstanding
  CCritSec m_WorkerLock;  // held by the worker while it works

  // Starts the thread; FALSE when one is running already or it cannot be created.
  BOOL Create();
  // Sends a request and returns the worker's reply; E_FAIL without a thread.
  DWORD CallWorker(DWORD dwParam);
  // Waits for the thread to end (it must have been told to) and closes it.
  void Close();
  BOOL ThreadExists() const { return m_hThread != nullptr; }
  HANDLE GetRequestHandle() const { return m_EventSend; }
  DWORD GetRequestParam() const { return m_dwParam; }

  // Worker side.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* pParam);
  void Reply(DWORD dw);

  virtual DWORD ThreadProc() = 0;

  static HRESULT CoInitializeHelper();

 protected:
  static DWORD WINAPI InitialThreadProc(LPVOID pv);

  CAMEvent m_EventSend;      // a request is waiting
  CAMEvent m_EventComplete;  // the reply is ready
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
  HANDLE m_hThread = nullptr;
};

// ---- helpers ----
// A copy of a wide string in task memory.
HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn);
// Whether two interfaces belong to the same object (compared through IUnknown).
BOOL IsEqualObject(IUnknown* pFirst, IUnknown* pSecond);
// (a * b + d) / c computed without intermediate overflow; d is the rounding term. The result
// saturates at the 64-bit limits (and for c == 0).
LONGLONG WINAPI llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d);
LONGLONG WINAPI Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG d);
inline LONGLONG Int32x32To64(LONG a, LONG b) { return LONGLONG(a) * LONGLONG(b); }
