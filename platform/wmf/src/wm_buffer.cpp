#include "wm_buffer.h"

#include <cstring>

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

}  // namespace zrwmf
