// The download under the live URL source: one HTTP(S) transfer with libcurl, driven by the
// source's worker thread, that reports to a bind-status callback as a URL moniker's pull stream
// does (OnStartBinding with the binding, OnProgress with the MIME type and the announced size,
// OnDataAvailable with the data stream, OnStopBinding with the result). The data waits in a
// bounded queue until the reader pulls it; a full queue pauses the transfer.
#pragma once

#include <curl/curl.h>
#include <objbase.h>
#include <urlmon.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#ifndef INET_E_CONNECTION_TIMEOUT
#define INET_E_CONNECTION_TIMEOUT _HRESULT_TYPEDEF_(0x800C000BL)
#endif
#ifndef INET_E_REDIRECT_FAILED
#define INET_E_REDIRECT_FAILED _HRESULT_TYPEDEF_(0x800C0014L)
#endif

namespace live {

// A status of OnProgress of our own: the server answered with an "ICY 200" status line.
inline constexpr ULONG kStatusIcyAnswer = 0x10000;

// libcurl's process-wide set-up, once.
void GlobalInit();

struct DownloadLimits {
  DWORD stallMs = 60000;           // no byte for this long (unless paused by the reader): failure
  DWORD connectMs = 30000;         // connecting
  size_t maxHeaderBytes = 65536;   // all the header lines of the answers together
  long maxRedirects = 5;
};

// The data of a download between the transfer (worker thread) and the reader. Read gives what
// is queued, E_PENDING while the transfer goes on with nothing queued, S_FALSE at the end, or the
// transfer's failure once the queue is empty.
class CPullStream final : public IStream {
 public:
  static constexpr size_t kCapacity = 65536;

  explicit CPullStream(CURLM* wake) : wake_(wake) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

  // Transfer side. Append takes the bytes, or refuses them (false) when the queue is full; the
  // transfer then pauses until TakeResume says the reader has made room.
  bool Append(const char* p, size_t n);
  bool TakeResume();
  void End(HRESULT result);
  size_t Queued();

 private:
  ~CPullStream() = default;

  std::mutex lock_;
  std::vector<BYTE> queue_;
  size_t head_ = 0;
  bool ended_ = false, paused_ = false, resume_ = false;
  HRESULT result_ = S_OK;
  CURLM* wake_;  // woken when the reader makes room; null once the transfer ended
  std::atomic<ULONG> refs_{1};
};

class CDownload final : public IBinding {
 public:
  // Starts the transfer of url (UTF-8) on multi; the callback gets OnStartBinding before this
  // returns. Only http and https URLs are fetched (INET_E_UNKNOWN_PROTOCOL otherwise).
  static HRESULT Start(CURLM* multi, const std::string& url, IBindStatusCallback* callback,
                       const DownloadLimits& limits, CDownload** ppDownload);

  // Worker thread: moves the transfer on, then waits up to waitMs for the network or a wake-up
  // of the multi handle. False once the transfer has finished (OnStopBinding was called).
  bool Run(int waitMs);
  bool Finished() const { return finished_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Worker thread only: ends the transfer with E_ABORT.
  STDMETHODIMP Abort() override;
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP SetPriority(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return E_NOTIMPL; }

 private:
  CDownload(CURLM* multi, IBindStatusCallback* callback, const DownloadLimits& limits);
  ~CDownload();

  static size_t OnHeader(char* p, size_t size, size_t n, void* self);
  static size_t OnWrite(char* p, size_t size, size_t n, void* self);
  void ReportAnswer();
  void Finish(HRESULT hr);

  CURLM* multi_;
  CURL* easy_ = nullptr;
  curl_slist* aliases_ = nullptr;  // status lines taken as "200 OK"
  IBindStatusCallback* callback_;
  CPullStream* pull_;
  DownloadLimits limits_;
  size_t headerBytes_ = 0;
  bool icy_ = false, answered_ = false, paused_ = false, finished_ = false, first_ = true;
  HRESULT failure_ = S_OK;  // set by a callback that stopped the transfer
  ULONGLONG delivered_ = 0, lastData_ = 0;
  ULONG announced_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace live
