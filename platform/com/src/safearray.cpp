// SAFEARRAY: descriptors with the Windows layout. Descriptors made here carry 16 bytes in front
// of them for the element type (FADF_HAVEVARTYPE: the 32-bit type just before the descriptor),
// the interface identifier (FADF_HAVEIID: the 16 bytes) or the record information
// (FADF_RECORD: a pointer at the start).
#include <cstdlib>

#include "com_internal.h"
#include "variant_internal.h"

namespace {

// Sixteen bytes fit a whole GUID, and the three uses overlap: the record pointer starts at offset
// 0, the type code sits at 16 - 4 = 12, and an identifier covers both places. A descriptor can
// therefore hold one kind of type information at a time.
constexpr size_t kHeader = 16;
// The bits that say what an element owns. ClearElements and CopyElement choose their branch by
// them, and SafeArrayCopyData refuses two arrays that differ in them.
constexpr USHORT kTypeFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
constexpr USHORT kForeign = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;  // memory not ours to free
// Limits element counts as well as byte sizes. The checks divide before they multiply, so a
// product that would wrap around is refused instead of passing as a small number.
constexpr size_t kMaxData = size_t(1) << 40;

// For a descriptor made by SafeArrayAllocDescriptor this is also the address calloc returned, so
// it is the pointer that has to go to free.
BYTE* HeaderOf(SAFEARRAY* psa) { return reinterpret_cast<BYTE*>(psa) - kHeader; }

// Entry 0 is the last dimension of the caller's list and entry cDims - 1 the first. Code that
// starts from a dimension number has to count from the end.
SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) { return psa->rgsabound; }

// SAFEARRAY already contains one bound, so three dimensions need room for two more. cDims must be
// at least 1, because the unsigned subtraction would wrap at 0.
size_t DescriptorSize(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  DWORD v = vt;
  std::memcpy(HeaderOf(psa) + kHeader - sizeof(DWORD), &v, sizeof v);
}

IRecordInfo* RecordInfoOf(SAFEARRAY* psa) {
  IRecordInfo* r = nullptr;
  // The slot holds raw bytes that may also be an identifier or a type code, so it is read and
  // written with memcpy. The pointer comes back without a new reference.
  std::memcpy(&r, HeaderOf(psa), sizeof r);
  return r;
}

void StoreRecordInfo(SAFEARRAY* psa, IRecordInfo* r) { std::memcpy(HeaderOf(psa), &r, sizeof r); }

// Element size and type features of an element type; false for a type arrays cannot hold.
bool ElementKind(VARTYPE vt, ULONG* size, USHORT* features) {
  *features = 0;
  switch (vt) {
    case VT_BSTR:
      *size = sizeof(BSTR);
      *features = FADF_BSTR;
      return true;
    case VT_UNKNOWN:
      *size = sizeof(IUnknown*);
      *features = FADF_UNKNOWN;
      return true;
    case VT_DISPATCH:
      *size = sizeof(IDispatch*);
      *features = FADF_DISPATCH;
      return true;
    case VT_VARIANT:
      *size = sizeof(VARIANT);
      *features = FADF_VARIANT;
      return true;
    case VT_DECIMAL:
      *size = sizeof(DECIMAL);
      return true;
    // With a size of 0 SafeArrayAllocData refuses the array, so SafeArraySetRecordInfo has to run
    // first and fill in cbElements.
    case VT_RECORD:
      *size = 0;  // from the record information
      *features = FADF_RECORD;
      return true;
    case VT_INT_PTR:
    case VT_UINT_PTR:
      *size = sizeof(void*);
      return true;
    default:
      *size = ULONG(zrcom::ScalarSize(vt));
      // A size of 0 from ScalarSize counts as a type that arrays cannot hold.
      return *size != 0;
  }
}

// The element count, or false when it overflows.
bool ElementCount(SAFEARRAY* psa, size_t* count) {
  size_t n = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    size_t c = Bounds(psa)[i].cElements;
    // An empty dimension makes the product 0; testing c first keeps it out of the division. The
    // cap is on elements here, and SafeArrayAllocData checks the byte size separately.
    if (c && n > kMaxData / c) return false;
    n *= c;
  }
  *count = n;
  return true;
}

BYTE* ElementAt(SAFEARRAY* psa, size_t index) { return static_cast<BYTE*>(psa->pvData) + index * psa->cbElements; }

// Index vector (first dimension first) to element number; false when out of bounds.
bool Offset(SAFEARRAY* psa, const LONG* idx, size_t* out) {
  // The first index varies fastest. For bounds of 2 by 3 starting at 0, index (1, 2) gives 1 * 1 +
  // 2 * 2 = 5, the last of the six elements.
  size_t offset = 0, stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = Bounds(psa)[psa->cDims - 1 - i];
    // Worked out in 64 bits because the difference of two LONGs may not fit in one: index
    // 2147483647 with lower bound -1 gives 2147483648.
    int64_t k = int64_t(idx[i]) - int64_t(b.lLbound);
    if (k < 0 || k >= int64_t(b.cElements)) return false;
    offset += size_t(k) * stride;
    stride *= b.cElements;
  }
  *out = offset;
  return true;
}

// Frees what elements [from, from + n) own and leaves them empty.
void ClearElements(SAFEARRAY* psa, size_t from, size_t n) {
  // Without data there is nothing to free, so a descriptor whose allocation failed can still go
  // through SafeArrayDestroy.
  if (!psa->pvData) return;
  for (size_t i = from; i < from + n; ++i) {
    BYTE* p = ElementAt(psa, i);
    if (psa->fFeatures & FADF_BSTR) {
      BSTR* b = reinterpret_cast<BSTR*>(p);
      SysFreeString(*b);
      *b = nullptr;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown** u = reinterpret_cast<IUnknown**>(p);
      if (*u) (*u)->Release();
      *u = nullptr;
    } else if (psa->fFeatures & FADF_VARIANT) {
      VARIANT* v = reinterpret_cast<VARIANT*>(p);
      // VariantClear can fail and leave the old contents; VariantInit then marks the element empty
      // so that it is not cleared a second time. Plain scalars match no branch here and keep their
      // value.
      if (FAILED(VariantClear(v))) VariantInit(v);
    } else if (psa->fFeatures & FADF_RECORD) {
      if (IRecordInfo* r = RecordInfoOf(psa)) r->RecordClear(p);
    }
  }
}

// Copies one element into uninitialised memory of the same kind.
HRESULT CopyElement(SAFEARRAY* psa, const BYTE* from, BYTE* to) {
  if (psa->fFeatures & FADF_BSTR) {
    HRESULT hr;
    // The result is stored even when the copy fails, and hr carries the failure to the caller.
    BSTR c = zrcom::CopyBstr(*reinterpret_cast<const BSTR*>(from), &hr);
    *reinterpret_cast<BSTR*>(to) = c;
    return hr;
  }
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* u = *reinterpret_cast<IUnknown* const*>(from);
    if (u) u->AddRef();
    *reinterpret_cast<IUnknown**>(to) = u;
    return S_OK;
  }
  if (psa->fFeatures & FADF_VARIANT) {
    VARIANT* v = reinterpret_cast<VARIANT*>(to);
    // VariantCopy first clears its target, so the raw memory must be a valid empty variant before
    // the call.
    VariantInit(v);
    return VariantCopy(v, reinterpret_cast<const VARIANT*>(from));
  }
  if (psa->fFeatures & FADF_RECORD) {
    IRecordInfo* r = RecordInfoOf(psa);
    if (!r) return E_INVALIDARG;
    // The record must start out zeroed for the same reason: RecordCopy would otherwise treat stray
    // bytes as fields that need freeing.
    std::memset(to, 0, psa->cbElements);
    return r->RecordCopy(const_cast<BYTE*>(from), to);
  }
  std::memcpy(to, from, psa->cbElements);
  return S_OK;
}

void SetElementType(SAFEARRAY* psa, VARTYPE vt, USHORT features) {
  // Drops the old type bits and both markers first, so that the flags agree with what the header
  // is about to hold. Other bits stay as they are.
  psa->fFeatures = USHORT((psa->fFeatures & ~(kTypeFeatures | FADF_HAVEIID | FADF_HAVEVARTYPE)) | features);
  // Interface arrays store an identifier, other types their type code. Records set neither marker,
  // since their slot is for the record information, which is stored separately.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    psa->fFeatures |= FADF_HAVEIID;
    const IID& iid = vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
    std::memcpy(HeaderOf(psa), &iid, sizeof iid);
  } else if (vt != VT_RECORD) {
    psa->fFeatures |= FADF_HAVEVARTYPE;
    StoreVartype(psa, vt);
  }
}

bool BoundsValid(UINT cDims, const SAFEARRAYBOUND* b) {
  size_t n = 1;
  for (UINT i = 0; i < cDims; ++i) {
    if (b[i].cElements && n > kMaxData / b[i].cElements) return false;
    n *= b[i].cElements;
  }
  return true;
}

// Common path of the four creation functions. The order matters: the descriptor comes first, then
// the record information, which supplies the element size, then the bounds, and last the data,
// whose size depends on both.
SAFEARRAY* Create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, PVOID pvExtra) {
  if (cDims == 0 || cDims > 0xFFFF || !rgsabound || !BoundsValid(cDims, rgsabound)) return nullptr;
  ULONG size;
  USHORT features;
  if (!ElementKind(vt, &size, &features)) return nullptr;
  if (vt == VT_RECORD && !pvExtra) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  if (vt == VT_RECORD) {
    if (FAILED(SafeArraySetRecordInfo(psa, static_cast<IRecordInfo*>(pvExtra)))) {
      SafeArrayDestroyDescriptor(psa);
      return nullptr;
    }
  } else if (pvExtra && (vt == VT_UNKNOWN || vt == VT_DISPATCH)) {
    // Replaces the default identifier that SetElementType stored. For types other than records and
    // interfaces pvExtra is ignored.
    SafeArraySetIID(psa, *static_cast<const IID*>(pvExtra));
  }
  // Bounds are kept in reverse order.
  for (UINT i = 0; i < cDims; ++i) Bounds(psa)[cDims - 1 - i] = rgsabound[i];
  if (FAILED(SafeArrayAllocData(psa))) {
    // Also gives back the reference that SafeArraySetRecordInfo took on the record information.
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  // Zeroed memory means no features, no locks, no data and an empty header, so the descriptor can
  // be destroyed right away even if a later step fails.
  auto* block = static_cast<BYTE*>(std::calloc(1, kHeader + DescriptorSize(cDims)));
  if (!block) return E_OUTOFMEMORY;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeader);
  psa->cDims = USHORT(cDims);
  *ppsaOut = psa;
  return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  ULONG size;
  USHORT features;
  // Checked before ppsaOut is touched, so an unsupported type leaves the caller's pointer
  // unchanged.
  if (!ElementKind(vt, &size, &features)) return E_INVALIDARG;
  HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  (*ppsaOut)->cbElements = size;
  SetElementType(*ppsaOut, vt, features);
  return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
  if (!psa || psa->cbElements == 0) return E_INVALIDARG;
  size_t count;
  if (!ElementCount(psa, &count) || count > kMaxData / psa->cbElements) return E_OUTOFMEMORY;
  // Zero bytes are valid empty elements: null strings, null interface pointers and VT_EMPTY
  // variants. At least one byte is requested so that an array of no elements still gets a non-null
  // pvData, which other functions take as the sign that data exists.
  void* data = std::calloc(std::max<size_t>(count * psa->cbElements, 1), 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return Create(vt, cDims, rgsabound, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, PVOID pvExtra) {
  return Create(vt, cDims, rgsabound, pvExtra);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b = {cElements, lLbound};
  return Create(vt, 1, &b, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
  SAFEARRAYBOUND b = {cElements, lLbound};
  return Create(vt, 1, &b, pvExtra);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  size_t count;
  // The elements are cleared even when the memory is not ours; in that case pvData stays set and
  // points to emptied elements.
  if (psa->pvData && ElementCount(psa, &count)) ClearElements(psa, 0, count);
  if (!(psa->fFeatures & kForeign)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // A foreign descriptor has no header of ours in front of it, so there is neither a record
  // reference to release nor a block to free.
  if (psa->fFeatures & kForeign) return S_OK;
  if (psa->fFeatures & FADF_RECORD)
    if (IRecordInfo* r = RecordInfoOf(psa)) r->Release();
  std::free(HeaderOf(psa));
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  // Destroying null succeeds here, while SafeArrayDestroyData and SafeArrayDestroyDescriptor
  // answer E_INVALIDARG.
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

// Resizes the last dimension, the one stored in entry 0. It varies slowest, so whole slices are
// added or removed at the end and the remaining elements keep their places.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & (FADF_FIXEDSIZE | kForeign)) return E_INVALIDARG;
  size_t oldCount, slice = 1;
  if (!ElementCount(psa, &oldCount)) return E_INVALIDARG;
  for (USHORT i = 1; i < psa->cDims; ++i) slice *= Bounds(psa)[i].cElements;
  size_t newCount = psaboundNew->cElements;
  if (slice && newCount > kMaxData / slice) return E_OUTOFMEMORY;
  newCount *= slice;
  if (psa->cbElements && newCount > kMaxData / psa->cbElements) return E_OUTOFMEMORY;
  if (psa->pvData) {
    // The surplus elements must free what they own before realloc drops their memory. Going from 2
    // by 3 to 2 by 2, slice is 2, newCount is 4, and elements 4 and 5 are cleared.
    if (newCount < oldCount) ClearElements(psa, newCount, oldCount - newCount);
    void* data = std::realloc(psa->pvData, std::max<size_t>(newCount * psa->cbElements, 1));
    if (!data) return E_OUTOFMEMORY;
    psa->pvData = data;
    // realloc leaves the added bytes undefined, and later code would take them for strings or
    // pointers to free.
    if (newCount > oldCount)
      std::memset(ElementAt(psa, oldCount), 0, (newCount - oldCount) * psa->cbElements);
  }
  Bounds(psa)[0] = *psaboundNew;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  // Dimensions are numbered from 1, and nDim = 1 reads entry cDims - 1.
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // An empty dimension yields one less than its lower bound: 0 elements from 0 give -1.
  const SAFEARRAYBOUND& b = Bounds(psa)[psa->cDims - nDim];
  *plUbound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Bounds(psa)[psa->cDims - nDim].lLbound;
  return S_OK;
}

// A count, not a mutex: it does not keep other threads out, but makes destroying and resizing fail
// with DISP_E_ARRAYISLOCKED until it is back at 0.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks >= 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// On success the lock stays held until SafeArrayUnaccessData, which keeps the returned pointer
// from being freed or moved by a resize.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  size_t k;
  if (!Offset(psa, rgIndices, &k)) return DISP_E_BADINDEX;
  *ppvData = ElementAt(psa, k);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv || !psa->pvData) return E_INVALIDARG;
  size_t k;
  if (!Offset(psa, rgIndices, &k)) return DISP_E_BADINDEX;
  SafeArrayLock(psa);
  // The caller receives its own copy and must free it: a new string, an added reference, or a
  // copied variant or record. The old contents of pv are overwritten without being freed.
  HRESULT hr = CopyElement(psa, ElementAt(psa, k), static_cast<BYTE*>(pv));
  SafeArrayUnlock(psa);
  return hr;
}

// For strings and interfaces pv is the value itself, and null is allowed; for the other types it
// points to the value and null is refused.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !psa->pvData) return E_INVALIDARG;
  size_t k;
  if (!Offset(psa, rgIndices, &k)) return DISP_E_BADINDEX;
  BYTE* slot = ElementAt(psa, k);
  HRESULT hr = S_OK;
  SafeArrayLock(psa);
  if (psa->fFeatures & FADF_BSTR) {
    // Copied before the old string is freed, so a failed copy leaves the element unchanged and pv
    // may be the very string stored there.
    BSTR copy = zrcom::CopyBstr(static_cast<BSTR>(pv), &hr);
    if (SUCCEEDED(hr)) {
      SysFreeString(*reinterpret_cast<BSTR*>(slot));
      *reinterpret_cast<BSTR*>(slot) = copy;
    }
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* u = static_cast<IUnknown*>(pv);
    if (u) u->AddRef();
    IUnknown* old = *reinterpret_cast<IUnknown**>(slot);
    *reinterpret_cast<IUnknown**>(slot) = u;
    // Released last: the new object already has its reference, which matters when it is the same
    // one, and the slot is up to date if Release runs foreign code.
    if (old) old->Release();
  } else if (!pv) {
    hr = E_INVALIDARG;
  } else if (psa->fFeatures & FADF_VARIANT) {
    hr = VariantCopy(reinterpret_cast<VARIANT*>(slot), static_cast<const VARIANT*>(pv));
  } else if (psa->fFeatures & FADF_RECORD) {
    IRecordInfo* r = RecordInfoOf(psa);
    hr = r ? r->RecordCopy(pv, slot) : E_INVALIDARG;
  } else {
    // memmove because pv may point into this array's own data and overlap the slot.
    std::memmove(slot, pv, psa->cbElements);
  }
  SafeArrayUnlock(psa);
  return hr;
}

namespace zrcom {

HRESULT SafeArrayCopyAs(SAFEARRAY* psa, VARTYPE elementType, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  // Copying a null array succeeds and gives a null result.
  if (!psa) return S_OK;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  copy->cbElements = psa->cbElements;
  copy->fFeatures = USHORT(psa->fFeatures & kTypeFeatures);
  // Both sides keep the reversed order, so the entries are copied straight across.
  for (USHORT i = 0; i < psa->cDims; ++i) Bounds(copy)[i] = Bounds(psa)[i];
  bool ownHeader = !(psa->fFeatures & kForeign);
  USHORT typeInfo = psa->fFeatures & (FADF_HAVEIID | FADF_HAVEVARTYPE);
  if (ownHeader && typeInfo) {
    copy->fFeatures |= typeInfo;
    std::memcpy(HeaderOf(copy), HeaderOf(psa), kHeader);
  } else if (!(psa->fFeatures & FADF_RECORD) && elementType != VT_EMPTY) {
    // A descriptor built by hand says nothing about its type: take it from the caller.
    ULONG size;
    USHORT features;
    // The caller's type is accepted when both its size and its ownership bits match the array.
    // VT_I4 suits an array of 4-byte elements without type bits, but not one of 8-byte elements.
    if (ElementKind(elementType, &size, &features) && size == psa->cbElements &&
        (features & kTypeFeatures) == (psa->fFeatures & kTypeFeatures))
      SetElementType(copy, elementType, features);
  }
  if (psa->fFeatures & FADF_RECORD) {
    IRecordInfo* r = ownHeader ? RecordInfoOf(psa) : nullptr;
    // The copy holds its own reference, which SafeArrayDestroyDescriptor releases.
    if (r) r->AddRef();
    StoreRecordInfo(copy, r);
  }
  if (psa->pvData && copy->cbElements) {
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr)) hr = SafeArrayCopyData(psa, copy);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

}  // namespace zrcom

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) { return zrcom::SafeArrayCopyAs(psa, VT_EMPTY, ppsaOut); }

// The target needs data of its own and the same shape, element size and type bits. Its old
// elements are freed before the new ones are written.
HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (!psaSource || !psaTarget || !psaSource->pvData || !psaTarget->pvData) return E_INVALIDARG;
  if (psaSource->cDims != psaTarget->cDims || psaSource->cbElements != psaTarget->cbElements ||
      (psaSource->fFeatures & kTypeFeatures) != (psaTarget->fFeatures & kTypeFeatures))
    return E_INVALIDARG;
  for (USHORT i = 0; i < psaSource->cDims; ++i)
    if (Bounds(psaSource)[i].cElements != Bounds(psaTarget)[i].cElements ||
        Bounds(psaSource)[i].lLbound != Bounds(psaTarget)[i].lLbound)
      return E_INVALIDARG;
  // Must come before ClearElements, which would otherwise wipe the source as well.
  if (psaSource == psaTarget) return S_OK;
  size_t count;
  if (!ElementCount(psaSource, &count)) return E_INVALIDARG;
  ClearElements(psaTarget, 0, count);
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(psaSource, ElementAt(psaSource, i), ElementAt(psaTarget, i));
    if (FAILED(hr)) {
      // What was copied stays valid; the rest is left empty.
      std::memset(ElementAt(psaTarget, i), 0, (count - i) * psaTarget->cbElements);
      return hr;
    }
  }
  return S_OK;
}

HRESULT SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo) {
  if (!psa || !(psa->fFeatures & FADF_RECORD) || (psa->fFeatures & kForeign)) return E_INVALIDARG;
  if (prinfo) {
    ULONG size = 0;
    if (FAILED(prinfo->GetSize(&size)) || size == 0) return E_INVALIDARG;
    // The new reference is taken before the old one is released, so setting the same object again
    // does not destroy it. Null removes the information and leaves cbElements as it was.
    prinfo->AddRef();
    psa->cbElements = size;
  }
  IRecordInfo* old = RecordInfoOf(psa);
  StoreRecordInfo(psa, prinfo);
  if (old) old->Release();
  return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) {
  if (!psa || !prinfo) return E_INVALIDARG;
  *prinfo = nullptr;
  if (!(psa->fFeatures & FADF_RECORD) || (psa->fFeatures & kForeign)) return E_INVALIDARG;
  *prinfo = RecordInfoOf(psa);
  // The caller gets a reference of its own to release. The call also succeeds, with a null result,
  // when no information has been set.
  if (*prinfo) (*prinfo)->AddRef();
  return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
  if (!psa || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(HeaderOf(psa), &guid, sizeof guid);
  return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
  if (!psa || !pguid) return E_INVALIDARG;
  // The stored identifier goes first, since SafeArraySetIID may have made it more specific than
  // the two defaults used below.
  if (psa->fFeatures & FADF_HAVEIID) {
    std::memcpy(pguid, HeaderOf(psa), sizeof *pguid);
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pguid = IID_IDispatch;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pguid = IID_IUnknown;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  // The order goes from stored information to what the ownership bits imply. An array of plain
  // numbers without a stored type has no such bit and ends in E_INVALIDARG.
  if (psa->fFeatures & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (psa->fFeatures & FADF_HAVEIID) {
    *pvt = (psa->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD v;
    std::memcpy(&v, HeaderOf(psa) + kHeader - sizeof v, sizeof v);
    *pvt = VARTYPE(v);
  } else if (psa->fFeatures & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}
