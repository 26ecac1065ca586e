// INSSBuffer over a heap block: the samples and data units of the writer.
#pragma once

#include <streams.h>

#include <vector>

#include "wmsdk.h"

namespace zrwmf {

class CNSSBuffer : public CUnknown, public INSSBuffer {
 public:
  explicit CNSSBuffer(DWORD size) : CUnknown(NAME("NSS buffer"), nullptr), data_(size), length_(size) {}
  DECLARE_IUNKNOWN
  // A new buffer (one reference) of size bytes, its length the whole size.
  static HRESULT Create(DWORD size, INSSBuffer** pp);
  // A new buffer holding a copy of the bytes.
  static HRESULT Create(const BYTE* data, DWORD size, INSSBuffer** pp);

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetLength(DWORD* p) override;
  STDMETHODIMP SetLength(DWORD n) override;
  STDMETHODIMP GetMaxLength(DWORD* p) override;
  STDMETHODIMP GetBuffer(BYTE** pp) override;
  STDMETHODIMP GetBufferAndLength(BYTE** pp, DWORD* p) override;

 private:
  std::vector<BYTE> data_;
  DWORD length_;
};

// INSSBuffer over the bytes of a media sample, which it holds: a sample written without a copy.
class CSampleNSSBuffer : public CUnknown, public INSSBuffer {
 public:
  // A buffer (one reference) of the sample's data, its length the sample's actual length.
  static HRESULT Create(IMediaSample* sample, INSSBuffer** pp);
  ~CSampleNSSBuffer() override;
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetLength(DWORD* p) override;
  STDMETHODIMP SetLength(DWORD n) override;
  STDMETHODIMP GetMaxLength(DWORD* p) override;
  STDMETHODIMP GetBuffer(BYTE** pp) override;
  STDMETHODIMP GetBufferAndLength(BYTE** pp, DWORD* p) override;

 private:
  CSampleNSSBuffer(IMediaSample* sample, BYTE* data, DWORD size, DWORD length);
  IMediaSample* sample_;
  BYTE* data_;
  DWORD size_, length_;
};

}  // namespace zrwmf
