// Asynchronous reads over a CAsyncStream for a pull-mode source (CAsyncReader): requests are
// queued and completed by a worker thread, completions are collected with WaitForNext; a flush
// cancels what is queued.
#pragma once

#include <deque>

#include <strmif.h>

#include "wxutil.h"

// A byte stream with a position. Lock/Unlock bracket SetPointer and Read.
class CAsyncStream {
 public:
  virtual ~CAsyncStream() = default;
  virtual HRESULT SetPointer(LONGLONG llPos) = 0;
  // S_OK, with *pdwBytesRead the bytes read (fewer at the end of the stream).
  virtual HRESULT Read(PBYTE pbBuffer, DWORD dwBytesToRead, BOOL bAlign, LPDWORD pdwBytesRead) = 0;
  // The total size, and how much of it is there now.
  virtual LONGLONG Size(LONGLONG* pSizeAvailable = nullptr) = 0;
  virtual DWORD Alignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class CAsyncIo;

// One read.
class CAsyncRequest {
 public:
  HRESULT Request(CAsyncIo* pIo, CAsyncStream* pStream, LONGLONG llPos, LONG lLength, BOOL bAligned, BYTE* pBuffer,
                  LPVOID pContext, DWORD_PTR dwUser);
  // Reads: S_OK for the whole length, S_FALSE for less (the end of the stream), or an error.
  HRESULT Complete();
  // A cancelled request completes with VFW_E_WRONG_STATE and nothing read.
  HRESULT Cancel();
  LPVOID GetContext() const { return m_pContext; }
  DWORD_PTR GetUser() const { return m_dwUser; }
  HRESULT GetHResult() const { return m_hr; }
  LONG GetActualLength() const { return m_lLength; }
  LONGLONG GetStart() const { return m_llPos; }

 private:
  CAsyncIo* m_pIo = nullptr;
  CAsyncStream* m_pStream = nullptr;
  LONGLONG m_llPos = 0;
  BOOL m_bAligned = FALSE;
  LONG m_lLength = 0;
  BYTE* m_pBuffer = nullptr;
  LPVOID m_pContext = nullptr;
  DWORD_PTR m_dwUser = 0;
  HRESULT m_hr = S_OK;
};

class CAsyncIo {
 public:
  explicit CAsyncIo(CAsyncStream* pStream);
  ~CAsyncIo();
  CAsyncIo(const CAsyncIo&) = delete;
  CAsyncIo& operator=(const CAsyncIo&) = delete;

  // Starts and ends the worker (requests start it themselves as well).
  HRESULT AsyncActive();
  HRESULT AsyncInactive();

  // Queues a read; VFW_E_BADALIGN for a misaligned aligned request, VFW_E_WRONG_STATE while
  // flushing.
  HRESULT Request(LONGLONG llPos, LONG lLength, BOOL bAligned, BYTE* pBuffer, LPVOID pContext, DWORD_PTR dwUser);
  // The next completed read: its context and user value, the bytes read; VFW_E_TIMEOUT after
  // dwTimeout, VFW_E_WRONG_STATE while flushing with nothing left to return. A read that ends
  // short at the end of the stream counts as complete.
  HRESULT WaitForNext(DWORD dwTimeout, LPVOID* ppContext, DWORD_PTR* pdwUser, LONG* pcbActual);
  HRESULT SyncReadAligned(LONGLONG llPos, LONG lLength, BYTE* pBuffer, LONG* pcbActual, PVOID pvContext);
  // S_OK for the whole length, S_FALSE when the stream ended first.
  HRESULT SyncRead(LONGLONG llPos, LONG lLength, BYTE* pBuffer);
  HRESULT Length(LONGLONG* pllTotal, LONGLONG* pllAvailable);
  HRESULT Alignment(LONG* pAlignment);
  // Cancels the queued reads and waits for the one in progress; until EndFlush no request is
  // taken and WaitForNext does not block.
  HRESULT BeginFlush();
  HRESULT EndFlush();

  LONG Alignment() { return LONG(m_pStream->Alignment()); }
  BOOL IsAligned(LONG l) { return (l & (Alignment() - 1)) == 0; }
  BOOL IsAligned(LONGLONG ll) { return IsAligned(LONG(ll & 0xFFFFFFFF)); }

 private:
  static DWORD WINAPI InitialThreadProc(LPVOID pv);
  DWORD ThreadProc();
  HRESULT StartThread();
  void CloseThread();
  CAsyncRequest* GetWorkItem();
  CAsyncRequest* GetDoneItem();
  void PutDoneItem(CAsyncRequest* pRequest);
  void ProcessRequests();

  CCritSec m_csReader;
  CAsyncStream* m_pStream;
  CCritSec m_csLists;
  BOOL m_bFlushing = FALSE;
  std::deque<CAsyncRequest*> m_listWork;
  std::deque<CAsyncRequest*> m_listDone;
  CAMEvent m_evWork{TRUE};
  CAMEvent m_evDone{TRUE};
  LONG m_cItemsOut = 0;  // taken by the worker, not yet done
  BOOL m_bWaiting = FALSE;
  CAMEvent m_evAllDone;
  CAMEvent m_evStop{TRUE};
  HANDLE m_hThread = nullptr;
};
