// CSource and CSourceStream: a push source whose output pins each run a streaming thread that
// fills buffers from the output allocator and delivers them downstream.
#pragma once

#include "amfilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
  CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid);
  ~CSource();

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  CCritSec* pStateLock() { return &m_cStateLock; }
  // Called by the streams' constructors and destructors.
  HRESULT AddPin(CSourceStream* pStream);
  HRESULT RemovePin(CSourceStream* pStream);
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  // The pin's index, or -1.
  int FindPinNumber(IPin* iPin);

 protected:
  int m_iPins = 0;
  CSourceStream** m_paStreams = nullptr;
  CCritSec m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(const TCHAR* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
  virtual ~CSourceStream();

 protected:
  CSource* m_pFilter;

  // Fills the sample: S_OK delivers it, S_FALSE ends the stream, an error ends it with
  // EC_ERRORABORT.
  virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }

 public:
  // Starts the thread when the filter leaves Stopped (and the pin is connected).
  HRESULT Active() override;
  // Decommits (releasing a thread waiting for a buffer), then stops and ends the thread.
  HRESULT Inactive() override;
  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return HRESULT(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return HRESULT(CallWorker(CMD_EXIT)); }
  using CBaseOutputPin::Run;  // the pin's own Run(tStart) beside the thread's command
  HRESULT Run() { return HRESULT(CallWorker(CMD_RUN)); }
  HRESULT Pause() { return HRESULT(CallWorker(CMD_PAUSE)); }
  HRESULT Stop() { return HRESULT(CallWorker(CMD_STOP)); }

 protected:
  Command GetRequest() { return Command(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* pCom) { return CAMThread::CheckRequest(reinterpret_cast<DWORD*>(pCom)); }
  DWORD ThreadProc() override;
  // Fills and delivers buffers until a command comes or the stream ends.
  virtual HRESULT DoBufferProcessingLoop();

  // The pin's one type by default: GetMediaType(CMediaType*) at position 0.
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  virtual HRESULT GetMediaType(CMediaType* pMediaType) { (void)pMediaType; return E_UNEXPECTED; }

 public:
  STDMETHODIMP QueryId(LPWSTR* Id) override;
};
