// File Source (Async): a file as a MEDIATYPE_Stream output pin answering IAsyncReader.
#pragma once

#include <streams.h>

#include <deque>
#include <string>

namespace zrff {

class FileSource;

class FileSourcePin final : public CBasePin, public IAsyncReader {
 public:
  FileSourcePin(FileSource* filter, CCritSec* lock, HRESULT* phr);
  ~FileSourcePin() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  // IPin and IAsyncReader share these: on this output pin they flush the reader (waiting
  // WaitForNext calls return VFW_E_WRONG_STATE until EndFlush).
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // IAsyncReader. Sample times give byte positions (times / 10^7); reads happen when requested
  // and complete in request order.
  STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) override;
  STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
  STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

  HRESULT OpenFile(const std::string& path);
  void SetType(const CMediaType& mt) { type_ = mt; }
  const CMediaType& Type() const { return type_; }

 private:
  struct Done {
    IMediaSample* sample;
    DWORD_PTR user;
    HRESULT hr;
  };
  HRESULT ReadInto(IMediaSample* sample);
  void CloseFile();

  CMediaType type_;
  int fd_ = -1;
  CCritSec queueLock_;
  CAMEvent ready_{TRUE};
  std::deque<Done> done_;
  bool flushing_ = false;
};

class FileSource final : public CBaseFilter, public IFileSourceFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // IFileSourceFilter. The subtype comes from the type given, else from the file's first bytes.
  STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) override;

 private:
  FileSource(LPUNKNOWN outer, HRESULT* phr);
  CCritSec lock_;
  FileSourcePin pin_;
  std::u16string name_;
};

// The byte-stream subtype of a file from its first bytes (GUID_NULL when none is known).
GUID DetectStreamSubtype(const BYTE* head, size_t n);

}  // namespace zrff
