// The live URL source: an asynchronous-reader source over an HTTP(S) download that keeps only a
// moving 256 KB window of it, finds the media subtype from the MIME type, the first bytes or the
// URL's extension, and follows M3U, PLS and ASX playlists to the media they name.
#pragma once

#include <streams.h>

#include <curl/curl.h>
#include <urlmon.h>

#include <memory>
#include <string>

#include "filters/internal_filter.h"
#include "filters/live_download.h"

inline constexpr CLSID CLSID_zrmmLiveSource = ::zr::detail::ParseGuid("8A5192B5-2C9A-41C0-B408-AD553C861B08");

CUnknown* WINAPI CreateLiveSource(LPUNKNOWN pUnk, HRESULT* phr);

#ifndef ERROR_CIRCULAR_DEPENDENCY
#define ERROR_CIRCULAR_DEPENDENCY 1059L
#endif

// Playlists that lead to further playlists are followed this many times at most.
inline constexpr int kMaxPlaylistNesting = 8;

// The download as a stream for the reader, and the callback of the download.
class CLiveStream final : public CAsyncStream, public IBindStatusCallback, public CAMThread {
 public:
  static constexpr size_t kWindowBytes = 262144;
  static constexpr LONGLONG kUnknownSize = 0x7FFFFFFF;
  static constexpr DWORD kDataWaitMs = 30000;
  static constexpr DWORD kSniffBytes = 1024;

  explicit CLiveStream(HRESULT* phr);
  ~CLiveStream() override;

  // Opens the URL (following playlists); on success *pmt holds the type found.
  HRESULT ResolvePlaylist(LPCWSTR url, CMediaType* pmt);
  // The limits of the transfers started from now on.
  void SetLimits(const live::DownloadLimits& limits) { limits_ = limits; }

  // CAsyncStream
  HRESULT SetPointer(LONGLONG llPos) override;
  HRESULT Read(PBYTE pbBuffer, DWORD dwBytesToRead, BOOL bAlign, LPDWORD pdwBytesRead) override;
  LONGLONG Size(LONGLONG* pSizeAvailable = nullptr) override;
  DWORD Alignment() override { return 1; }
  void Lock() override { m_streamLock.Lock(); }
  void Unlock() override { m_streamLock.Unlock(); }

  // IBindStatusCallback (the object lives inside its filter: no count of its own)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStartBinding(DWORD dwReserved, IBinding* pib) override;
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
  STDMETHODIMP OnStopBinding(HRESULT hresult, LPCWSTR szError) override;
  STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
  STDMETHODIMP OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) override;
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  enum Command : DWORD { kStart = 1, kExit = 2 };

  DWORD ThreadProc() override;
  // Posts a command to the worker, waking it from the network wait.
  DWORD Call(Command command);
  void StopThread();
  // Starts the download of one URL and reads its first kSniffBytes bytes.
  HRESULT OpenOne(const std::u16string& urlToOpen, BYTE* first, DWORD* pcbFirst);
  // Worker thread, under the bind lock.
  void ResetDownload();
  HRESULT StartDownload();
  void AppendToWindow(const BYTE* p, size_t n);

  CCritSec m_streamLock;
  CCritSec m_bindLock;
  CAMEvent m_dataEvent{FALSE};
  CURLM* m_multi = nullptr;
  live::DownloadLimits limits_;
  live::CDownload* m_download = nullptr;  // worker thread only

  std::u16string m_urlGiven, m_urlToOpen;
  BYTE* m_window = nullptr;
  size_t m_fill = 0;
  ULONGLONG m_pulled = 0;
  LONGLONG m_position = 0;
  ULONGLONG m_available = 0;
  LONGLONG m_size = kUnknownSize;
  GUID m_mimeSubtype = GUID_NULL;
  bool m_icy = false;
  IBinding* m_binding = nullptr;
  IStream* m_data = nullptr;
  HRESULT m_result = S_OK;
  bool m_ended = false;
  BYTE m_scratch[8192];
};

// Made before the reader base class, which keeps a pointer to the stream, and ended after it.
struct CLiveStreamHolder {
  explicit CLiveStreamHolder(HRESULT* phr);
  std::unique_ptr<CLiveStream> m_holdStream;
};

class CLiveSource final : private CLiveStreamHolder,
                          public CAsyncReader,
                          public IFileSourceFilter,
                          public CFilterInfoImpl {
 public:
  CLiveSource(LPUNKNOWN pUnk, HRESULT* phr);
  ~CLiveSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  CLiveStream* Stream() { return m_holdStream.get(); }

 private:
  LPWSTR m_url = nullptr;
};
