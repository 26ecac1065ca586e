#include "wm_buffer.h"

#include <cstring>
#include <new>

namespace zrwmf {

HRESULT CNSSBuffer::Create(DWORD size, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  CNSSBuffer* b = nullptr;
  try {
    b = new CNSSBuffer(size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  b->NonDelegatingAddRef();
  *pp = b;
  return S_OK;
}

HRESULT CNSSBuffer::Create(const BYTE* data, DWORD size, INSSBuffer** pp) {
  HRESULT hr = Create(size, pp);
  if (SUCCEEDED(hr) && size) std::memcpy(static_cast<CNSSBuffer*>(*pp)->data_.data(), data, size);
  return hr;
}

STDMETHODIMP CNSSBuffer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_INSSBuffer) return GetInterface(static_cast<INSSBuffer*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CNSSBuffer::GetLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = length_;
  return S_OK;
}

STDMETHODIMP CNSSBuffer::SetLength(DWORD n) {
  if (n > data_.size()) return E_INVALIDARG;
  length_ = n;
  return S_OK;
}

STDMETHODIMP CNSSBuffer::GetMaxLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = DWORD(data_.size());
  return S_OK;
}

STDMETHODIMP CNSSBuffer::GetBuffer(BYTE** pp) {
  if (!pp) return E_POINTER;
  *pp = data_.data();
  return S_OK;
}

STDMETHODIMP CNSSBuffer::GetBufferAndLength(BYTE** pp, DWORD* p) {
  if (!pp || !p) return E_POINTER;
  *pp = data_.data();
  *p = length_;
  return S_OK;
}

CSampleNSSBuffer::CSampleNSSBuffer(IMediaSample* sample, BYTE* data, DWORD size, DWORD length)
    : CUnknown(NAME("sample NSS buffer"), nullptr), sample_(sample), data_(data), size_(size), length_(length) {
  sample_->AddRef();
}

CSampleNSSBuffer::~CSampleNSSBuffer() { sample_->Release(); }

HRESULT CSampleNSSBuffer::Create(IMediaSample* sample, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!sample) return E_POINTER;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return E_POINTER;
  const long size = sample->GetSize(), length = sample->GetActualDataLength();
  if (size < 0 || length < 0 || length > size) return E_UNEXPECTED;
  auto* b = new (std::nothrow) CSampleNSSBuffer(sample, data, DWORD(size), DWORD(length));
  if (!b) return E_OUTOFMEMORY;
  b->NonDelegatingAddRef();
  *pp = b;
  return S_OK;
}

STDMETHODIMP CSampleNSSBuffer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_INSSBuffer) return GetInterface(static_cast<INSSBuffer*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSampleNSSBuffer::GetLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = length_;
  return S_OK;
}

STDMETHODIMP CSampleNSSBuffer::SetLength(DWORD n) {
  if (n > size_) return E_INVALIDARG;
  length_ = n;
  return S_OK;
}

STDMETHODIMP CSampleNSSBuffer::GetMaxLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = size_;
  return S_OK;
}

STDMETHODIMP CSampleNSSBuffer::GetBuffer(BYTE** pp) {
  if (!pp) return E_POINTER;
  *pp = data_;
  return S_OK;
}

STDMETHODIMP CSampleNSSBuffer::GetBufferAndLength(BYTE** pp, DWORD* p) {
  if (!pp || !p) return E_POINTER;
  *pp = data_;
  *p = length_;
  return S_OK;
}

}  // namespace zrwmf
