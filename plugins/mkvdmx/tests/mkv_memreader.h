// An IAsyncReader over bytes in memory, for the reading core's tests and fuzz target: only
// SyncRead and Length are served. Reads past the end give S_FALSE, as the file source does.
#pragma once

#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

// Serves positioned reads by copying out of a byte vector set at construction, so no cursor is
// shared between calls. The COM reference count governs its lifetime: the creator starts with one
// reference and gives it up through Release. Reads are counted, so a test can compare the count
// before and after a walk.
class CMkvMemoryReader final : public IAsyncReader {
 public:
  explicit CMkvMemoryReader(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAsyncReader) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_Refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object is gone after the delete.
    ULONG n = --m_Refs;
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    // Counted before the checks, so refused and past-the-end reads count too.
    ++m_Calls;
    if (pos < 0 || len < 0) return E_INVALIDARG;
    uint64_t size = m_Bytes.size();
    // Leaves buf untouched, and keeps the subtraction below from wrapping.
    if (uint64_t(pos) >= size) return S_FALSE;
    uint64_t n = uint64_t(len);
    HRESULT hr = S_OK;
    // Comparing with the remainder avoids summing pos and len. With 4 bytes, pos 2 and len 4, two
    // bytes are copied and S_FALSE, itself a success code, marks the short read.
    if (n > size - uint64_t(pos)) {
      n = size - uint64_t(pos);
      hr = S_FALSE;
    }
    if (n) std::memcpy(buf, m_Bytes.data() + pos, n);
    return hr;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    if (total) *total = LONGLONG(m_Bytes.size());
    if (available) *available = LONGLONG(m_Bytes.size());
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

  uint64_t Calls() const { return m_Calls; }

 private:
  // Private, so the object must live on the heap and end through Release.
  ~CMkvMemoryReader() = default;
  std::vector<uint8_t> m_Bytes;
  std::atomic<ULONG> m_Refs{1};
  uint64_t m_Calls = 0;
};
