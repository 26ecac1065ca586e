/*
 * Implements a growable heap buffer that serves both as a stream and as a scripting object. The
 * byte and region methods take a region lock through LockRange, which checks the index, cuts the
 * range to the data size and describes it in the single descriptor region_; UnlockRange gives the
 * lock back. While a lock is held, SetSize refuses any change, so the address given to a client
 * stays valid. Stream writes grow the buffer through that same SetSize and are held to the same
 * rule.
 */
#include "media/memory_object.h"

#include <cstdlib>
#include <cstring>

namespace {

namespace ti = zr::typeinfo;

// The numbers are the dispatch ids that late-bound callers use, so they must stay in step with the
// interface. A property's getter and setter share one id.
ZRMM_TYPE(kIzrmmMemory) {
  return ti::Dual<IzrmmMemory>(u"IzrmmMemory")
      .Doc(u"Memory buffer")
      .PropGet<&IzrmmMemory::get_BufferSize>(1, u"BufferSize")
      .PropPut<&IzrmmMemory::put_BufferSize>(1, u"BufferSize", {u"pVal"})
      .Method<&IzrmmMemory::LockBuffer>(2, u"LockBuffer")
      .Method<&IzrmmMemory::LockRegion>(3, u"LockRegion", {u"Index", u"Count"})
      .Method<&IzrmmMemory::Unlock>(4, u"Unlock")
      .Method<&IzrmmMemory::GetByte>(5, u"GetByte", {u"Index"})
      .Method<&IzrmmMemory::SetByte>(6, u"SetByte", {u"Index", u"Val"})
      .Method<&IzrmmMemory::SetData>(7, u"SetData", {u"Index", u"Count", u"Data"})
      .Method<&IzrmmMemory::GetData>(8, u"GetData", {u"Index", u"Count"})
      .Method<&IzrmmMemory::CopyData>(9, u"CopyData", {u"Index", u"Count", u"Data"})
      .PropGet<&IzrmmMemory::get_GrowBy>(10, u"GrowBy")
      .PropPut<&IzrmmMemory::put_GrowBy>(10, u"GrowBy", {u"pVal"});
}

ZRMM_TYPE(kZrmmMemoryClass) {
  return ti::CoClass(u"zrmmMemory", CLSID_zrmmMemory).Implements(__uuidof(IzrmmMemory), IMPLTYPEFLAG_FDEFAULT);
}

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// The element count of a byte array handed in by a client; 0 for none.
ULONG ElementCount(const SAFEARRAY* psa) { return psa && psa->cDims == 1 ? psa->rgsabound[0].cElements : 0; }

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_zrmmMemory, CzrmmMemory);

CzrmmMemory::CzrmmMemory() {
  // The block comes from this class's own malloc, so the object owns it from the start, before any
  // block exists.
  mode_ = STGM_READWRITE | kMemStreamOwnsBlock;
  region_.cDims = 1;
  // The flags mark the descriptor as part of a larger object and of fixed size, so that a client
  // holding the view cannot redimension memory the object owns.
  region_.fFeatures = FADF_EMBEDDED | FADF_FIXEDSIZE;
  region_.cbElements = 1;
}

HRESULT CzrmmMemory::Create(CzrmmMemory** ppMemory) {
  if (!ppMemory) return E_POINTER;
  *ppMemory = nullptr;
  CComObject<CzrmmMemory>* object = nullptr;
  HRESULT hr = CComObject<CzrmmMemory>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  *ppMemory = object;
  return S_OK;
}

void CzrmmMemory::FinalRelease() { FreeMemory(); }

bool CzrmmMemory::Resize(DWORD sizeLow, DWORD sizeHigh) {
  if (sizeHigh) return false;
  ULONG newSize = sizeLow;
  // Size 0 is the one request that gives memory back; other reductions keep the block and its
  // capacity.
  if (newSize == 0) {
    std::free(block_);
    block_ = nullptr;
    capacity_ = 0;
    size_ = 0;
    return true;
  }
  // The first allocation is exact; the growth step and doubling apply from the second one on.
  if (!block_) {
    block_ = static_cast<BYTE*>(std::malloc(newSize));
    if (!block_) return false;
    capacity_ = newSize;
    size_ = newSize;
    return true;
  }
  if (newSize <= capacity_) return true;
  ULONG newCapacity;
  // With capacity 100 and a step of 50, a request for 120 allocates 150 and one for 400 allocates
  // exactly 400. A sum that wraps past 32 bits comes out below newSize and is corrected the same
  // way.
  if (growBy_) {
    newCapacity = ULONG(ULONGLONG(capacity_) + growBy_);  // modulo 2^32
    if (newCapacity < newSize) newCapacity = newSize;
  } else {
    // Doubling runs in 64 bits so that it cannot wrap: from 100, a request for 350 goes through
    // 200 to 400. If the result passes the 32-bit limit, the exact size is used instead.
    ULONGLONG c = capacity_ ? capacity_ : 1;
    while (c < newSize) c *= 2;
    newCapacity = c > 0xFFFFFFFFull ? newSize : ULONG(c);
  }
  // The result goes into a separate pointer because a failed realloc leaves the old block valid,
  // and block_ must still point to it.
  BYTE* grown = static_cast<BYTE*>(std::realloc(block_, newCapacity));
  if (!grown) return false;
  block_ = grown;
  capacity_ = newCapacity;
  return true;
}

void CzrmmMemory::FreeMemory() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Must precede the base call, which clears the ownership bit.
  if (mode_ & kMemStreamOwnsBlock) std::free(block_);
  block_ = nullptr;
  capacity_ = 0;
  CMemStream::FreeMemory();
}

STDMETHODIMP CzrmmMemory::SetSize(ULARGE_INTEGER newSize) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Write reaches this through the virtual call, so during a region lock it can still overwrite
  // existing bytes but cannot extend the data; it then reports STG_E_MEDIUMFULL.
  if (lockCount_) return E_ACCESSDENIED;
  return CMemStream::SetSize(newSize);
}

// A region lock pins the block but does not keep the stream's lock held between calls: a client
// that never calls Unlock must not stop a graph's streaming thread that reads or writes the
// stream. Other callers meanwhile can change nothing that would move or free the block.
HRESULT CzrmmMemory::LockRange(ULONG index, ULONG count) {
  // The caller must hold lock_. An index at the end is refused even for a count of 0, so an empty
  // buffer cannot be locked at all.
  if (ULONGLONG(index) >= size_) return DISP_E_BADINDEX;
  ULONGLONG end = ULONGLONG(index) + count;
  // A Count of -1 arrives as 0xFFFFFFFF and passes only with index 0, where it is then cut to the
  // data size. With size 100, index 90 and count 20, the end 110 becomes 100 and the length 10.
  if (end > 0xFFFFFFFFull) return DISP_E_BADINDEX;
  if (end > size_) end = size_;
  ULONG length = ULONG(end - index);
  if (lockCount_) {
    // All locks share one descriptor, so a further lock must name exactly the same range. While a
    // client holds the whole buffer, GetByte therefore fails with E_ACCESSDENIED unless the buffer
    // is one byte long.
    if (region_.pvData != block_ + index || region_.rgsabound[0].cElements != length) return E_ACCESSDENIED;
  } else {
    region_.pvData = block_ + index;
    region_.rgsabound[0].cElements = length;
    region_.rgsabound[0].lLbound = 0;
  }
  ++lockCount_;
  return S_OK;
}

void CzrmmMemory::UnlockRange() {
  // A surplus Unlock is ignored, which keeps the unsigned count from wrapping.
  if (!lockCount_) return;
  if (--lockCount_ == 0) {
    // A VARIANT the client kept still points to this descriptor, and now finds no elements there.
    region_.pvData = nullptr;
    region_.rgsabound[0].cElements = 0;
  }
}

STDMETHODIMP CzrmmMemory::get_BufferSize(LONG* pSize) {
  if (!pSize) return Fail(E_POINTER);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *pSize = LONG(ULONG(size_));
  return S_OK;
}

STDMETHODIMP CzrmmMemory::put_BufferSize(LONG size) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (lockCount_) return Fail(E_ACCESSDENIED);
  ULARGE_INTEGER n;
  // Going through ULONG prevents sign extension: -1 becomes 0xFFFFFFFF, not a 64-bit value. In the
  // same way, get_BufferSize shows sizes from 2 GiB up as negative numbers.
  n.QuadPart = ULONG(size);
  HRESULT hr = SetSize(n);
  return FAILED(hr) ? Fail(hr) : hr;
}

STDMETHODIMP CzrmmMemory::LockBuffer(VARIANT* pData) { return LockRegion(0, -1, pData); }

STDMETHODIMP CzrmmMemory::LockRegion(LONG Index, LONG Count, VARIANT* pData) {
  if (!pData) return Fail(E_POINTER);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HRESULT hr = LockRange(ULONG(Index), ULONG(Count));
  if (FAILED(hr)) return Fail(hr);
  // VariantInit overwrites the VARIANT without releasing what it held. The array placed in it
  // belongs to this object, so the client must not destroy it and has to call Unlock once per
  // successful lock.
  VariantInit(pData);
  pData->vt = kByteArray;
  pData->parray = &region_;
  return S_OK;
}

STDMETHODIMP CzrmmMemory::Unlock() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  UnlockRange();
  return S_OK;
}

STDMETHODIMP CzrmmMemory::GetByte(LONG Index, SHORT* pValue) {
  if (!pValue) return Fail(E_POINTER);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The one-byte lock serves as the bounds check and refuses access while a different region is
  // locked.
  HRESULT hr = LockRange(ULONG(Index), 1);
  if (FAILED(hr)) return Fail(hr);
  *pValue = SHORT(block_[ULONG(Index)]);
  UnlockRange();
  return S_OK;
}

STDMETHODIMP CzrmmMemory::SetByte(LONG Index, SHORT Val) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HRESULT hr = LockRange(ULONG(Index), 1);
  if (FAILED(hr)) return Fail(hr);
  // Only the low 8 bits are kept: 300 is stored as 44 and -1 as 255.
  block_[ULONG(Index)] = BYTE(Val & 0xFF);
  UnlockRange();
  return S_OK;
}

STDMETHODIMP CzrmmMemory::SetData(LONG Index, LONG Count, VARIANT Data) {
  if (Data.vt != kByteArray || !Data.parray) return Fail(E_INVALIDARG);
  SAFEARRAY* psa = Data.parray;
  // Compared as unsigned, a Count of -1 selects the whole array. An array that is not
  // one-dimensional counts as 0 elements, so nothing is copied.
  ULONG n = std::min<ULONG>(ULONG(Count), ElementCount(psa));
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HRESULT hr = LockRange(ULONG(Index), n);
  if (FAILED(hr)) return Fail(hr);
  void* src = nullptr;
  hr = SafeArrayAccessData(psa, &src);
  if (SUCCEEDED(hr)) {
    // The region's length is used, not n, because LockRange may have cut it: 5 bytes offered at
    // index 8 of a 10-byte buffer copy 2 and still succeed.
    std::memcpy(region_.pvData, src, region_.rgsabound[0].cElements);
    SafeArrayUnaccessData(psa);
  }
  UnlockRange();
  return FAILED(hr) ? Fail(hr) : S_OK;
}

STDMETHODIMP CzrmmMemory::GetData(LONG Index, LONG Count, VARIANT* pData) {
  if (!pData) return Fail(E_POINTER);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HRESULT hr = LockRange(ULONG(Index), ULONG(Count));
  if (FAILED(hr)) return Fail(hr);
  ULONG length = region_.rgsabound[0].cElements;
  // The copy is independent of the buffer and belongs to the caller, so it stays valid after the
  // region is unlocked. pData is written only once the copy is complete.
  SAFEARRAY* copy = SafeArrayCreateVector(VT_UI1, 0, length);
  if (!copy) {
    UnlockRange();
    return Fail(E_OUTOFMEMORY);
  }
  void* dst = nullptr;
  hr = SafeArrayAccessData(copy, &dst);
  if (SUCCEEDED(hr)) {
    std::memcpy(dst, region_.pvData, length);
    SafeArrayUnaccessData(copy);
  }
  UnlockRange();
  if (FAILED(hr)) {
    SafeArrayDestroy(copy);
    return Fail(hr);
  }
  VariantInit(pData);
  pData->vt = kByteArray;
  pData->parray = copy;
  return S_OK;
}

STDMETHODIMP CzrmmMemory::CopyData(LONG Index, LONG Count, VARIANT* Data) {
  SAFEARRAY* psa = nullptr;
  // The array may come directly or by reference. It is filled in place and not resized, so the
  // caller must size it first.
  if (Data && Data->vt == kByteArray) psa = Data->parray;
  else if (Data && Data->vt == (kByteArray | VT_BYREF) && Data->pparray) psa = *Data->pparray;
  else return Fail(E_INVALIDARG);
  if (!psa) return Fail(E_INVALIDARG);
  ULONG n = std::min<ULONG>(ULONG(Count), ElementCount(psa));
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HRESULT hr = LockRange(ULONG(Index), n);
  if (FAILED(hr)) return Fail(hr);
  void* dst = nullptr;
  hr = SafeArrayAccessData(psa, &dst);
  if (SUCCEEDED(hr)) {
    std::memcpy(dst, region_.pvData, region_.rgsabound[0].cElements);
    SafeArrayUnaccessData(psa);
  }
  UnlockRange();
  return FAILED(hr) ? Fail(hr) : S_OK;
}

STDMETHODIMP CzrmmMemory::get_GrowBy(LONG* pGrowBy) {
  if (!pGrowBy) return Fail(E_POINTER);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *pGrowBy = LONG(growBy_);
  return S_OK;
}

STDMETHODIMP CzrmmMemory::put_GrowBy(LONG growBy) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Takes effect at the next growth. A negative step becomes a large unsigned one: with -1 and
  // capacity 100 the wrapped sum is 99, so Resize falls back to the exact size.
  growBy_ = ULONG(growBy);
  return S_OK;
}
