/*
 * Implements IStream once in CMemStream and adapts it to two kinds of block, a global memory
 * handle and a byte array. Read, Write and GetMimeType reach the bytes between LockData and
 * UnlockData, while growth runs from Write through the virtual SetSize to the block's Resize.
 * SetHGlobal and SetArray release the old block before installing the new one, because mode_
 * carries both the access rights and the ownership bit of the block held now. These calls nest
 * under one lock, so the mutex has to be recursive.
 */
#include "media/mem_stream.h"

#include <urlmon.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kAccessMask = 0x0F;
constexpr VARTYPE kObjectFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;

}  // namespace

// ---- CMemStream ----

bool CMemStream::CanRead() const {
  // The access mode is a value in the low bits, not a set of flags (STGM_READ is 0), so it is
  // masked and compared. A mode of 0x04000002 gives 2, STGM_READWRITE, whatever the ownership bit
  // says.
  DWORD access = mode_ & kAccessMask;
  return access == STGM_READ || access == STGM_READWRITE;
}

bool CMemStream::CanWrite() const {
  DWORD access = mode_ & kAccessMask;
  return access == STGM_WRITE || access == STGM_READWRITE;
}

STDMETHODIMP CMemStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (pcbRead) *pcbRead = 0;
  if (!CanRead()) return STG_E_ACCESSDENIED;
  if (!pv) return STG_E_INVALIDPOINTER;
  // Seek accepts any position, so a negative one is caught here. At or past the end the call fails
  // with E_FAIL, even for cb 0, instead of succeeding with a count of 0.
  if (position_ < 0 || ULONGLONG(position_) >= size_) return E_FAIL;
  // A short read succeeds: with size 10 and position 8, a request for 5 bytes returns 2.
  ULONG n = ULONG(std::min<ULONGLONG>(cb, size_ - ULONGLONG(position_)));
  BYTE* data = LockData();
  if (!data) return E_FAIL;
  std::memcpy(pv, data + position_, n);
  UnlockData();
  position_ += n;
  if (pcbRead) *pcbRead = n;
  return S_OK;
}

STDMETHODIMP CMemStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (pcbWritten) *pcbWritten = 0;
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (position_ < 0) return STG_E_CANTSAVE;
  ULONGLONG oldSize = size_;
  // position_ is known to be non-negative here, so adding a 32-bit count cannot overflow the
  // unsigned 64-bit sum.
  ULONGLONG end = ULONGLONG(position_) + cb;
  if (end > size_) {
    ULARGE_INTEGER grown;
    grown.QuadPart = end;
    SetSize(grown);  // its result does not matter: what fits is written
  }
  // If growth failed, only the part inside the present size is written: with size 10, position 8
  // and cb 5, n is 2 and the result is STG_E_MEDIUMFULL.
  ULONG n = ULONGLONG(position_) < size_ ? ULONG(std::min<ULONGLONG>(cb, size_ - ULONGLONG(position_))) : 0;
  // The block is also needed when n is 0 but the size grew: a zero-byte write past the end extends
  // the stream up to the position, and that gap must be cleared. With size 10, position 20 and cb
  // 4, bytes 10 to 19 are zeroed.
  BYTE* data = (n || size_ > oldSize) ? LockData() : nullptr;
  if (data) {
    // A write beyond the old end leaves no stale heap bytes in the gap it opens.
    if (ULONGLONG(position_) > oldSize && size_ > oldSize)
      std::memset(data + oldSize, 0, size_t(std::min<ULONGLONG>(ULONGLONG(position_), size_) - oldSize));
    if (n) std::memcpy(data + position_, pv, n);
    UnlockData();
  } else {
    n = 0;
  }
  position_ += n;
  if (pcbWritten) *pcbWritten = n;
  return n == cb ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP CMemStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNewPosition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LONGLONG base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = position_; break;
    case STREAM_SEEK_END: base = LONGLONG(size_); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // The sum is formed in unsigned arithmetic because signed overflow is undefined. Negative
  // results and positions past the end are stored as they are; Read and Write deal with them.
  position_ = LONGLONG(ULONGLONG(base) + ULONGLONG(move.QuadPart));
  if (pNewPosition) pNewPosition->QuadPart = ULONGLONG(position_);
  return S_OK;
}

STDMETHODIMP CMemStream::SetSize(ULARGE_INTEGER newSize) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  // size_ changes only after Resize succeeds, so a refused size leaves the stream usable as
  // before. The position is not adjusted and may lie past the end after a shrink.
  if (!Resize(newSize.LowPart, newSize.HighPart)) return STG_E_MEDIUMFULL;
  size_ = newSize.QuadPart;
  return S_OK;
}

STDMETHODIMP CMemStream::CopyTo(IStream* pstm, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return pstm ? E_NOTIMPL : STG_E_INVALIDPOINTER;
}

// Writes go straight to the block, so there is nothing to commit, and Revert succeeds without
// undoing anything.
STDMETHODIMP CMemStream::Commit(DWORD) { return S_OK; }
STDMETHODIMP CMemStream::Revert() { return S_OK; }
STDMETHODIMP CMemStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
STDMETHODIMP CMemStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP CMemStream::Stat(STATSTG* pstatstg, DWORD flags) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  // Unless the caller passes STATFLAG_NONAME it receives an empty name, which it must release with
  // CoTaskMemFree.
  if (flags != STATFLAG_NONAME) {
    pstatstg->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR)));
    if (!pstatstg->pwcsName) return E_OUTOFMEMORY;
    pstatstg->pwcsName[0] = 0;
  }
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = size_;
  // This is the whole mode word, so the ownership bit shows up here as well.
  pstatstg->grfMode = mode_;
  return S_OK;
}

STDMETHODIMP CMemStream::Clone(IStream** ppstm) { return ppstm ? E_NOTIMPL : STG_E_INVALIDPOINTER; }

STDMETHODIMP CMemStream::GetMimeType(LPWSTR* ppMime) {
  if (!ppMime) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *ppMime = nullptr;
  // An empty stream, or a block that cannot be locked, is passed on as a null buffer of length 0,
  // and the caller gets whatever result FindMimeFromData returns for that.
  BYTE* data = size_ ? LockData() : nullptr;
  HRESULT hr = FindMimeFromData(nullptr, nullptr, data, data ? DWORD(size_) : 0, nullptr, 0, ppMime, 0);
  if (data) UnlockData();
  return hr;
}

void CMemStream::FreeMemory() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // This clears the ownership bit, so an override must free its block before calling the base
  // version. Without a block the stream is read-only and empty until SetState runs again.
  mode_ = STGM_READ;
  position_ = 0;
  size_ = 0;
}

void CMemStream::SetState(DWORD sizeLow, DWORD sizeHigh, DWORD mode) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  size_ = (ULONGLONG(sizeHigh) << 32) | sizeLow;
  mode_ = mode;
  position_ = 0;
}

// ---- CHGlobalStream ----

HRESULT CHGlobalStream::Create(IzrmmHGlobalStream** ppStream) {
  if (!ppStream) return E_POINTER;
  *ppStream = nullptr;
  // CreateInstance returns an object with no references; the AddRef below is the one the caller
  // receives.
  CComObject<CHGlobalStream>* object = nullptr;
  HRESULT hr = CComObject<CHGlobalStream>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  *ppStream = object;
  return S_OK;
}

// Freeing happens here, while the object is still complete, because a virtual call from the base
// destructor would no longer reach the override.
void CHGlobalStream::FinalRelease() { FreeMemory(); }

STDMETHODIMP CHGlobalStream::SetHGlobal(HGLOBAL hGlobal, BOOL own) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Must come first: it decides whether to free the old handle from the old mode_, which SetState
  // overwrites.
  FreeMemory();
  hGlobal_ = hGlobal;
  // GlobalSize reports the allocated size, which can exceed what was asked for, so the stream may
  // end a little later than the client's data. A null handle gives an empty writable stream whose
  // first write allocates a block.
  SIZE_T size = hGlobal ? GlobalSize(hGlobal) : 0;
  // The size is widened before the shift, since shifting a 32-bit SIZE_T by 32 is undefined.
  SetState(DWORD(size), DWORD(ULONGLONG(size) >> 32), STGM_READWRITE | (own ? kMemStreamOwnsBlock : 0));
  return S_OK;
}

STDMETHODIMP CHGlobalStream::GetHGlobal(HGLOBAL* phGlobal) {
  if (!phGlobal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *phGlobal = hGlobal_;
  return S_OK;
}

// A moveable handle has no fixed address until it is locked, so each successful lock needs its
// UnlockData before the block can move again.
BYTE* CHGlobalStream::LockData() { return hGlobal_ ? static_cast<BYTE*>(GlobalLock(hGlobal_)) : nullptr; }

void CHGlobalStream::UnlockData() {
  if (hGlobal_) GlobalUnlock(hGlobal_);
}

bool CHGlobalStream::Resize(DWORD sizeLow, DWORD sizeHigh) {
  if (sizeHigh) return false;
  // Reallocation may return a different handle, so one fetched earlier through GetHGlobal can go
  // stale after a write. On failure the old handle stays valid and is kept.
  HGLOBAL h = hGlobal_ ? GlobalReAlloc(hGlobal_, sizeLow, GMEM_MOVEABLE)
                       : GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeLow);
  if (!h) return false;
  hGlobal_ = h;
  return true;
}

void CHGlobalStream::FreeMemory() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (hGlobal_ && (mode_ & kMemStreamOwnsBlock)) GlobalFree(hGlobal_);
  hGlobal_ = nullptr;
  CMemStream::FreeMemory();
}

// ---- CArrayStream ----

HRESULT CArrayStream::Create(IzrmmArrayStream** ppStream) {
  if (!ppStream) return E_POINTER;
  *ppStream = nullptr;
  CComObject<CArrayStream>* object = nullptr;
  HRESULT hr = CComObject<CArrayStream>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  *ppStream = object;
  return S_OK;
}

void CArrayStream::FinalRelease() { FreeMemory(); }

STDMETHODIMP CArrayStream::SetArray(SAFEARRAY* psa, BOOL own) {
  // Checked before anything is released, so a rejected array leaves the present one in place.
  // One-byte elements make the element count equal the byte count; a null array is accepted and
  // gives an empty stream.
  if (psa && ((psa->fFeatures & kObjectFeatures) || psa->cDims != 1 || psa->cbElements != 1)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FreeMemory();
  array_ = psa;
  ULONG count = psa ? psa->rgsabound[0].cElements : 0;
  SetState(count, 0, STGM_READWRITE | (own ? kMemStreamOwnsBlock : 0));
  return S_OK;
}

STDMETHODIMP CArrayStream::GetArray(SAFEARRAY** ppsa) {
  if (!ppsa) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *ppsa = array_;
  return S_OK;
}

BYTE* CArrayStream::LockData() {
  void* data = nullptr;
  // Access also locks the array, which keeps it from being resized or destroyed until UnlockData.
  if (!array_ || FAILED(SafeArrayAccessData(array_, &data))) return nullptr;
  return static_cast<BYTE*>(data);
}

void CArrayStream::UnlockData() {
  if (array_) SafeArrayUnaccessData(array_);
}

bool CArrayStream::Resize(DWORD sizeLow, DWORD sizeHigh) {
  if (sizeHigh) return false;
  if (!array_) {
    SAFEARRAY* created = SafeArrayCreateVector(VT_UI1, 0, sizeLow);
    if (!created) return false;
    array_ = created;
    return true;
  }
  // The client's lower bound is kept, so its indexes stay valid. The redimension fails while the
  // array is locked by someone else, and the stream then keeps its size.
  SAFEARRAYBOUND bound = {sizeLow, array_->rgsabound[0].lLbound};
  return SUCCEEDED(SafeArrayRedim(array_, &bound));
}

void CArrayStream::FreeMemory() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The ownership bit is read before the base version resets the mode.
  if (array_ && (mode_ & kMemStreamOwnsBlock)) SafeArrayDestroy(array_);
  array_ = nullptr;
  CMemStream::FreeMemory();
}
