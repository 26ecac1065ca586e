// INSSBuffer over bytes in memory: the samples and data units of the writer.
#pragma once

#include <streams.h>

#include <vector>

#include "wmsdk.h"

namespace zrwmf {

// The length and buffer access of a block of bytes that a derived class keeps alive.
class CNSSBufferBase : public CUnknown, public INSSBuffer {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetLength(DWORD* p) override;
  STDMETHODIMP SetLength(DWORD n) override;
  STDMETHODIMP GetMaxLength(DWORD* p) override;
  STDMETHODIMP GetBuffer(BYTE** pp) override;
  STDMETHODIMP GetBufferAndLength(BYTE** pp, DWORD* p) override;

 protected:
  CNSSBufferBase(const TCHAR* name, BYTE* data, DWORD size, DWORD length)
      : CUnknown(name, nullptr), data_(data), size_(size), length_(length) {}

 private:
  BYTE* data_;
  DWORD size_, length_;
};

// A buffer that owns its bytes, on the heap.
class CNSSBuffer : public CNSSBufferBase {
 public:
  // A new buffer (one reference) of size bytes, its length the whole size.
  static HRESULT Create(DWORD size, INSSBuffer** pp);
  // A new buffer holding a copy of the bytes.
  static HRESULT Create(const BYTE* data, DWORD size, INSSBuffer** pp);

 private:
  explicit CNSSBuffer(std::vector<BYTE>&& bytes);
  std::vector<BYTE> bytes_;
};

// A buffer over the bytes of a media sample, which it holds: a sample written
// without a copy.
class CSampleNSSBuffer : public CNSSBufferBase {
 public:
  // A buffer (one reference) of the sample's data, its length the sample's
  // actual length.
  static HRESULT Create(IMediaSample* sample, INSSBuffer** pp);
  ~CSampleNSSBuffer() override;

 private:
  CSampleNSSBuffer(IMediaSample* sample, BYTE* data, DWORD size, DWORD length);
  IMediaSample* sample_;
};

}  // namespace zrwmf
