/*
 * Exposes memory through INSSBuffer in two ways: over a vector the object owns, or over the bytes
 * of a media sample it holds a reference on. The base class keeps just a pointer, a capacity and a
 * current length, so the derived object has to keep that memory alive as long as the buffer
 * exists. The static Create functions clear the result, build the object and add the first
 * reference, which then belongs to the caller.
 */
#include "wm_buffer.h"

#include <cstring>
#include <new>

namespace zrwmf {

STDMETHODIMP CNSSBufferBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_INSSBuffer) return GetInterface(static_cast<INSSBuffer*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CNSSBufferBase::GetLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = length_;
  return S_OK;
}

STDMETHODIMP CNSSBufferBase::SetLength(DWORD n) {
  // The capacity is fixed at creation: with size_ 100 a length of 100 passes and 101 is refused,
  // so length_ stays within the block.
  if (n > size_) return E_INVALIDARG;
  length_ = n;
  return S_OK;
}

STDMETHODIMP CNSSBufferBase::GetMaxLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = size_;
  return S_OK;
}

STDMETHODIMP CNSSBufferBase::GetBuffer(BYTE** pp) {
  if (!pp) return E_POINTER;
  *pp = data_;
  return S_OK;
}

STDMETHODIMP CNSSBufferBase::GetBufferAndLength(BYTE** pp, DWORD* p) {
  if (!pp || !p) return E_POINTER;
  *pp = data_;
  *p = length_;
  return S_OK;
}

// The vector's block does not move when the vector is moved in.
CNSSBuffer::CNSSBuffer(std::vector<BYTE>&& bytes)
    : CNSSBufferBase(NAME("NSS buffer"), bytes.data(), DWORD(bytes.size()), DWORD(bytes.size())),
      bytes_(std::move(bytes)) {}

HRESULT CNSSBuffer::Create(DWORD size, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  CNSSBuffer* b = nullptr;
  try {
    b = new CNSSBuffer(std::vector<BYTE>(size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // CUnknown starts with a count of zero, so this makes the caller's one reference.
  b->NonDelegatingAddRef();
  *pp = b;
  return S_OK;
}

HRESULT CNSSBuffer::Create(const BYTE* data, DWORD size, INSSBuffer** pp) {
  HRESULT hr = Create(size, pp);
  // The cast holds because Create(size) has just made a CNSSBuffer. For size 0 data is not read
  // and may be null.
  if (SUCCEEDED(hr) && size) std::memcpy(static_cast<CNSSBuffer*>(*pp)->bytes_.data(), data, size);
  return hr;
}

CSampleNSSBuffer::CSampleNSSBuffer(IMediaSample* sample, BYTE* data, DWORD size, DWORD length)
    : CNSSBufferBase(NAME("sample NSS buffer"), data, size, length), sample_(sample) {
  // data_ points into the sample's own memory, so the sample must outlive this buffer; the
  // destructor gives the reference back.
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
  // Checked while still signed: cast to DWORD, a size of -1 would become about 4 GB.
  if (size < 0 || length < 0 || length > size) return E_UNEXPECTED;
  auto* b = new (std::nothrow) CSampleNSSBuffer(sample, data, DWORD(size), DWORD(length));
  if (!b) return E_OUTOFMEMORY;
  b->NonDelegatingAddRef();
  *pp = b;
  return S_OK;
}

}  // namespace zrwmf
