// VARIANT life cycle: init, clear, copy, copy with indirection.
#include "com_internal.h"
#include "variant_internal.h"

namespace zrcom {

// Validates, copies and releases VARIANT values so that each copy holds its own string, array,
// record or interface reference. The copy functions build the new value in a local, through
// CopyValue or, for a reference, CopyIndirect, and clear the destination only once that has
// worked, so a failed copy leaves it as it was. A value tagged VT_BYREF is borrowed: CopyValue
// duplicates just the pointer and VariantClear frees nothing.
bool IsValidVariantType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  VARTYPE flags = vt & ~VT_TYPEMASK;
  if (flags & ~(VT_ARRAY | VT_BYREF)) return false;  // VT_VECTOR and VT_RESERVED are not for VARIANT
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return flags == 0;
    case VT_VARIANT:
      return (flags & VT_BYREF) || (flags & VT_ARRAY);
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_RECORD:
      return true;
    default:
      return false;
  }
}

size_t ScalarSize(VARTYPE base) { return zr::VariantScalarSize(base); }

BSTR CopyBstr(BSTR b, HRESULT* hr) {
  *hr = S_OK;
  if (!b) return nullptr;
  // Copying by byte length keeps embedded nulls and an odd trailing byte, which a copy by
  // characters would lose.
  BSTR c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
  if (!c) *hr = E_OUTOFMEMORY;
  return c;
}

// Deep copy of a non-reference value into an uninitialised variant.
HRESULT CopyValue(VARIANT* out, const VARIANT* in) {
  // The bitwise copy is complete for plain scalars; the branches below replace or add a reference
  // to whatever the variant owns.
  VARIANT t = *in;
  HRESULT hr = S_OK;
  VARTYPE vt = in->vt;
  if (vt & VT_BYREF) {
    // references are copied as they are
  } else if (vt & VT_ARRAY) {
    t.parray = nullptr;
    if (in->parray) hr = SafeArrayCopyAs(in->parray, vt & VT_TYPEMASK, &t.parray);
  } else {
    switch (vt) {
      case VT_BSTR:
        t.bstrVal = CopyBstr(in->bstrVal, &hr);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (in->punkVal) in->punkVal->AddRef();
        break;
      case VT_RECORD:
        t.pvRecord = nullptr;
        if (in->pRecInfo) {
          if (in->pvRecord) hr = in->pRecInfo->RecordCreateCopy(in->pvRecord, &t.pvRecord);
          // The type description gains a reference only after the record copy succeeded, so the
          // failure return has nothing to undo.
          if (SUCCEEDED(hr)) in->pRecInfo->AddRef();
        }
        break;
      default:
        break;
    }
  }
  if (FAILED(hr)) return hr;
  *out = t;
  return S_OK;
}

// The value a reference points to, copied into an uninitialised variant.
HRESULT CopyIndirect(VARIANT* out, const VARIANT* in) {
  VARTYPE base = in->vt & ~VT_BYREF;
  if (!in->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = in->pvarVal;
    // A reference to a variant that is itself a reference to a variant is refused, so the
    // recursion below goes at most one level deeper.
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (inner->vt & VT_BYREF) return CopyIndirect(out, inner);
    return CopyValue(out, inner);
  }
  VARIANT t;
  VariantInit(&t);
  if (base & VT_ARRAY) {
    t.vt = base;
    // The variant t only borrows the caller's array here; CopyValue makes the copy that out will
    // own, so t must not be cleared.
    t.parray = *in->pparray;
    return CopyValue(out, &t);
  }
  switch (base) {
    case VT_BSTR:
      t.vt = VT_BSTR;
      t.bstrVal = *in->pbstrVal;
      return CopyValue(out, &t);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      t.vt = base;
      t.punkVal = *in->ppunkVal;
      return CopyValue(out, &t);
    case VT_DECIMAL:
      t.decVal = *in->pdecVal;
      // DECIMAL overlays the whole VARIANT including vt, so the tag has to be set after decVal.
      t.vt = VT_DECIMAL;
      *out = t;
      return S_OK;
    case VT_RECORD:
      t.vt = VT_RECORD;  // the same fields, now owning a copy of the record
      t.pvRecord = in->pvRecord;
      t.pRecInfo = in->pRecInfo;
      return CopyValue(out, &t);
    default: {
      size_t n = ScalarSize(base);
      if (!n) return DISP_E_BADVARTYPE;
      t.vt = base;
      // All scalar members start at the same address, so n bytes suffice; VariantInit has already
      // zeroed the rest.
      std::memcpy(&t.llVal, in->byref, n);
      *out = t;
      return S_OK;
    }
  }
}

}  // namespace zrcom

using zrcom::IsValidVariantType;

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(static_cast<void*>(pvarg), 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) {
    // not owned
  } else if (vt & VT_ARRAY) {
    if (pvarg->parray) {
      // If the array can't be destroyed, the variant keeps its tag and pointer and still owns the
      // array.
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    }
  } else {
    switch (vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
      case VT_RECORD:
        if (pvarg->pRecInfo) {
          // The record goes first because destroying it needs the description that is released
          // next.
          if (pvarg->pvRecord) pvarg->pRecInfo->RecordDestroy(pvarg->pvRecord);
          pvarg->pRecInfo->Release();
        }
        break;
      default:
        break;
    }
  }
  pvarg->vt = VT_EMPTY;
  pvarg->llVal = 0;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  // Copying onto itself ends here, before the type check.
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  HRESULT hr = zrcom::CopyValue(&copy, pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The finished copy has no owner yet, so it must be released when the destination can't be
    // cleared.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT copy;
  // The value is fetched before the destination is cleared, so the reference may point at
  // something the destination owns, or both arguments may be the same variant.
  HRESULT hr = zrcom::CopyIndirect(&copy, pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

// Zero means no fixed-size scalar: strings, interfaces, DECIMAL, records and tags with VT_ARRAY or
// VT_BYREF all end there, and CopyIndirect turns it into DISP_E_BADVARTYPE.
ULONG zr::VariantScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}
