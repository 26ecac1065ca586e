// An IAsyncReader over bytes in memory, for tests and fuzz targets of the sources and demuxers.
#pragma once

#include <strmif.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace fftest {

// IAsyncReader over bytes in memory; optionally fails every read from a given offset on.
class MemReader final : public IAsyncReader {
 public:
  explicit MemReader(std::string bytes) : data_(std::move(bytes)) {}
  // A negative offset turns the failure off. The field is a plain integer, so set it before
  // another thread starts reading.
  void FailFrom(LONGLONG offset) { failFrom_ = offset; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAsyncReader)) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++ref_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG r = --ref_;
    if (r == 0) delete this;
    return ULONG(r);
  }
  // Data comes only through SyncRead; the allocator, queued and aligned calls all refuse.
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0) return E_INVALIDARG;
    // Tested before the end of the data, and on the whole range: after FailFrom(100), 10 bytes at
    // 90 succeed, but 11 fail with nothing copied.
    if (failFrom_ >= 0 && pos + len > failFrom_) return HRESULT(0x8007001E);  // read fault
    LONGLONG size = LONGLONG(data_.size());
    if (pos >= size) return S_FALSE;
    // With 10 bytes held, a read of 4 at 8 copies 2 and returns S_FALSE; the rest of buf stays
    // untouched.
    LONG n = LONG(std::min<LONGLONG>(len, size - pos));
    std::memcpy(buf, data_.data() + pos, size_t(n));
    return n == len ? S_OK : S_FALSE;
  }
  // Gives the full size even when FailFrom makes part of it unreadable.
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* avail) override {
    *total = *avail = LONGLONG(data_.size());
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

 private:
  // Private, so instances must live on the heap and end through Release.
  ~MemReader() = default;
  std::string data_;
  // Starts at 1: the creator owns a reference and must release it.
  std::atomic<LONG> ref_{1};
  LONGLONG failFrom_ = -1;
};

}  // namespace fftest
