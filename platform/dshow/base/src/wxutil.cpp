// Threads, events and helpers of the base classes.
#include <streams/wxutil.h>

#include <climits>

// True only if the calling thread holds the section. It takes no lock: another thread's ownership
// may change meanwhile, but the caller's own cannot.
BOOL CCritSec::CritCheckIn() const {
  return DWORD(reinterpret_cast<uintptr_t>(m_CritSec.OwningThread)) == GetCurrentThreadId() &&
         m_CritSec.RecursionCount > 0;
}

BOOL CritCheckIn(const CCritSec* pcCrit) { return pcCrit->CritCheckIn(); }
// True also when another thread holds the section, so it does not mean that the section is free.
BOOL CritCheckOut(const CCritSec* pcCrit) { return !pcCrit->CritCheckIn(); }

// ---- CAMEvent ----

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr) {
  m_hEvent = CreateEventW(nullptr, fManualReset, FALSE, nullptr);
  // An error already in *phr is kept, so the first failure of a chain of constructors is the one
  // reported.
  if (!m_hEvent && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
  if (m_hEvent) CloseHandle(m_hEvent);
}

// ---- CAMThread ----

// A request stays pending (CheckRequest sees it) until the worker replies.
CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

// Waits for the thread to end, so the worker must have been told to finish before the object goes.
CAMThread::~CAMThread() { Close(); }

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
  HRESULT hrCoInit = CoInitializeHelper();
  CAMThread* pThread = static_cast<CAMThread*>(pv);
  DWORD result = pThread->ThreadProc();
  // Only a successful initialisation may be balanced; after a failure an extra CoUninitialize
  // would upset the count.
  if (SUCCEEDED(hrCoInit)) CoUninitialize();
  return result;
}

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  DWORD threadId = 0;
  m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &threadId);
  return m_hThread != nullptr;
}

// The lock is held until the reply, so callers take turns and cannot overwrite each other's
// parameter or result. The worker must call Reply, or this waits forever; a worker calling it on
// itself would do just that.
DWORD CAMThread::CallWorker(DWORD dwParam) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return DWORD(E_FAIL);
  m_dwParam = dwParam;
  m_EventSend.Set();
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

// It does not ask the thread to end, it only waits. A second call finds no handle and returns.
void CAMThread::Close() {
  HANDLE thread = m_hThread;
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  m_hThread = nullptr;
}

// Reading a request does not consume it. The send event is manual-reset, so the same request is
// returned again until Reply.
DWORD CAMThread::GetRequest() {
  m_EventSend.Wait();
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
  if (!m_EventSend.Check()) return FALSE;
  if (pParam) *pParam = m_dwParam;
  return TRUE;
}

void CAMThread::Reply(DWORD dw) {
  m_dwReturnVal = dw;
  // Cleared before the caller is released, so that its next request is not lost.
  m_EventSend.Reset();
  m_EventComplete.Set();
}

HRESULT CAMThread::CoInitializeHelper() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

// ---- helpers ----

HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn) {
  CheckPointer(ppszReturn, E_POINTER);
  *ppszReturn = nullptr;
  size_t n = 0;
  // A null input is treated as an empty string, so the caller still gets memory to free with
  // CoTaskMemFree.
  if (psz)
    while (psz[n]) ++n;
  LPWSTR copy = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) copy[i] = psz[i];
  copy[n] = 0;
  *ppszReturn = copy;
  return S_OK;
}

BOOL IsEqualObject(IUnknown* pFirst, IUnknown* pSecond) {
  if (pFirst == pSecond) return TRUE;
  if (!pFirst || !pSecond) return FALSE;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  BOOL same = FALSE;
  // One object may have different pointers for different interfaces, but COM guarantees a single
  // IUnknown address for it, so those are compared.
  if (SUCCEEDED(pFirst->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
      SUCCEEDED(pSecond->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))))
    same = a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same;
}

// Computes (a * b + d) / c in 128 bits, so the product cannot overflow; d serves for rounding.
// With 10, 3, 4 and 2 this is 32 / 4 = 8, where d = 0 would give 7. Results out of range stop at
// the limits, and c = 0 gives the limit with the numerator's sign.
LONGLONG WINAPI llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d) {
  __int128 num = __int128(a) * b + d;
  if (c == 0) return num >= 0 ? LLONG_MAX : LLONG_MIN;
  __int128 q = num / c;
  if (q > LLONG_MAX) return LLONG_MAX;
  if (q < LLONG_MIN) return LLONG_MIN;
  return LONGLONG(q);
}

LONGLONG WINAPI Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG d) { return llMulDiv(a, b, c, d); }
