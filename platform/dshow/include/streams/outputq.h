// COutputQueue: delivers samples and stream notifications to a downstream input pin, either
// directly or through a queue served by a thread of its own (so that the caller does not block
// while downstream does). Samples may be sent in batches. Derived classes can queue control
// entries that run on the queue's thread in order with the samples.
#pragma once

#include <atomic>
#include <deque>

#include <strmif.h>

#include "wxutil.h"

#define DEFAULTCACHE 10

class COutputQueue : public CCritSec {
 public:
  // bAuto: queue only when the pin's ReceiveCanBlock says it may block; otherwise bQueue
  // decides. Samples are passed in batches of lBatchSize (with bBatchExact only whole batches,
  // until an end of stream, a new segment or SendAnyway).
  COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
               BOOL bBatchExact = FALSE, LONG lListSize = DEFAULTCACHE, DWORD dwPriority = THREAD_PRIORITY_NORMAL,
               bool bFlushingOpt = false);
  // Samples still queued are dropped.
  virtual ~COutputQueue();

  // Passed downstream at once; queued samples are dropped, and so is an end of stream queued
  // until EndFlush.
  void BeginFlush();
  // After the queue has emptied, passed downstream; clears a recorded error.
  void EndFlush();
  void EOS();
  // Sends a partly filled batch now.
  void SendAnyway();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // Takes over the caller's reference on each sample. After downstream has failed, the
  // samples are dropped and that result returned (until Reset or EndFlush).
  HRESULT Receive(IMediaSample* pSample);
  HRESULT ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed);
  // Clears a recorded error (queued behind the samples already queued).
  void Reset();
  // True when nothing is queued and the thread is not delivering.
  BOOL IsIdle();
  // Set when the thread takes an entry off the queue (null: none).
  void SetPopEvent(HANDLE hEvent);
  // The first failure downstream answered (S_OK: none).
  HRESULT LastError() const { return m_hr; }

  // An entry run on the queue's thread after every sample queued before it.
  class Control {
   public:
    virtual ~Control() = default;
    // pInputPin is the downstream pin.
    virtual void Execute(IPin* pInputPin) = 0;
  };
  // Queues a control entry (the queue deletes it); without a thread it runs at once.
  void QueueControl(Control* pControl);

 protected:
  enum class Kind { Sample, EndOfStream, NewSegment, Reset, Send, Control };
  struct Entry {
    Kind kind;
    IMediaSample* sample;
    Control* control;
    REFERENCE_TIME start, stop;
    double rate;
  };

  static DWORD WINAPI InitialThreadProc(LPVOID pv);
  DWORD ThreadProc();
  BOOL IsQueued() const { return m_hThread != nullptr; }
  void QueueEntry(const Entry& e);
  // Delivers the batch (on the thread, or directly).
  void SendBatch();
  void FreeSamples();
  void NotifyThread() { SetEvent(m_hSem); }

  IPin* m_pPin;
  IMemInputPin* m_pInputPin = nullptr;
  BOOL m_bBatchExact;
  LONG m_lBatchSize;
  std::deque<Entry> m_List;
  HANDLE m_hSem = nullptr;  // work is queued (an auto-reset event)
  CAMEvent m_evFlushComplete{TRUE};
  HANDLE m_hThread = nullptr;
  IMediaSample** m_ppSamples = nullptr;
  std::atomic<LONG> m_nBatched{0};  // the thread's; read by IsIdle
  std::atomic<BOOL> m_bFlushing{FALSE};  // read by the thread between entries
  BOOL m_bFlushed = TRUE;
  bool m_bFlushingOpt;
  BOOL m_bTerminate = FALSE;
  BOOL m_bSendAnyway = FALSE;
  BOOL m_bDelivering = FALSE;
  std::atomic<HRESULT> m_hr{S_OK};  // set by the thread, read by callers
  HANDLE m_hEventPop = nullptr;
};
