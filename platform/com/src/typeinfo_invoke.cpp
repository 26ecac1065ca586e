// Invoking a described member: matching positional and named arguments to parameters, defaults
// for missing ones, coercion to the parameter types, and error information from the member.
// Also the standard dispatch helpers built on ITypeInfo.
#include <new>
#include <vector>

#include "typelib_internal.h"

namespace zrcom {

using zr::typeinfo::FuncDesc;
using zr::typeinfo::ParamDesc;

namespace {

// A variant the call owns (cleared at the end) with the storage a by-reference argument points at.
struct Slot {
  VARIANT value;   // what the member receives (or, by reference, the pointee's holder)
  VARIANT owned;   // a coerced copy when one was made
  bool hasOwned = false;
  Slot() {
    VariantInit(&value);
    VariantInit(&owned);
  }
  ~Slot() {
    if (hasOwned) VariantClear(&owned);
  }
  // A copied slot would clear the same contents twice, and args may hold addresses into owned.
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

void* RefTarget(VARIANT* v) {
  // The address of the value inside a variant, for passing it by reference.
  if (v->vt == VT_VARIANT) return v;
  // The simple value members share one place in the variant's union, so this address serves
  // whichever of them vt selects.
  return &v->llVal;
}

// GetErrorInfo takes the error object away from the thread, and the strings fetched here belong to
// the caller of the invoke. With no error object, scode alone carries the failure.
void FillException(EXCEPINFO* excep, HRESULT hr) {
  *excep = EXCEPINFO{};
  excep->scode = hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetSource(&excep->bstrSource);
    info->GetDescription(&excep->bstrDescription);
    info->GetHelpFile(&excep->bstrHelpFile);
    info->GetHelpContext(&excep->dwHelpContext);
    info->Release();
  }
}

// The zero value of a type, for an omitted [optional] parameter that is not a VARIANT.
void ZeroOf(VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  // An allocated empty string, not null; the slot's destructor frees it.
  if (vt == VT_BSTR) out->bstrVal = SysAllocString(u"");
  out->vt = vt;
}

}  // namespace

// Maps the arguments to formals first, then builds args with converted values and calls the
// member's thunk. Slots own the converted copies until the return, while args holds plain bitwise
// copies or addresses and is never cleared. argErr receives an index into rgvarg.
HRESULT InvokeMember(const FuncDesc& f, void* instance, WORD flags, DISPPARAMS* dp, VARIANT* result,
                     EXCEPINFO* excep, UINT* argErr) {
  const size_t formals = f.params.size();
  const bool put = f.kind == INVOKE_PROPERTYPUT || f.kind == INVOKE_PROPERTYPUTREF;
  (void)flags;
  if (dp->cNamedArgs > dp->cArgs || (dp->cArgs && !dp->rgvarg) || (dp->cNamedArgs && !dp->rgdispidNamedArgs))
    return E_INVALIDARG;
  if (put && formals == 0) return DISP_E_BADPARAMCOUNT;

  // actual[i]: index into rgvarg of the argument for formal i, or -1.
  std::vector<int> actual(formals, -1);
  UINT positional = dp->cArgs - dp->cNamedArgs;
  // Named arguments fill the front of rgvarg, in the order of rgdispidNamedArgs, and their ids are
  // parameter indexes as GetIDsOfNames gives them.
  for (UINT n = 0; n < dp->cNamedArgs; ++n) {
    DISPID id = dp->rgdispidNamedArgs[n];
    size_t formal;
    // A property put's new value is the last formal and can be named only by DISPID_PROPERTYPUT,
    // not by its index.
    if (id == DISPID_PROPERTYPUT && put) {
      formal = formals - 1;
    } else if (id >= 0 && size_t(id) < formals && !(put && size_t(id) == formals - 1)) {
      formal = size_t(id);
    } else {
      if (argErr) *argErr = n;
      return DISP_E_PARAMNOTFOUND;
    }
    if (actual[formal] != -1) return DISP_E_BADPARAMCOUNT;
    actual[formal] = int(n);
  }
  if (put && actual[formals - 1] == -1) return DISP_E_PARAMNOTOPTIONAL;
  size_t positionalFormals = put ? formals - 1 : formals;
  if (positional > positionalFormals) return DISP_E_BADPARAMCOUNT;
  for (UINT k = 0; k < positional; ++k) {
    if (actual[k] != -1) return DISP_E_BADPARAMCOUNT;  // given both by position and by name
    // Positional arguments are stored last to first behind the named ones. With 3 arguments, 1 of
    // them named, formal 0 takes rgvarg[2] and formal 1 takes rgvarg[1].
    actual[k] = int(dp->cArgs - 1 - k);
  }

  // Sized once: args may point into a slot, so the vector must not grow afterwards.
  std::vector<Slot> slots(formals);
  std::vector<VARIANTARG> args(formals + 1);
  for (size_t i = 0; i < formals; ++i) {
    const ParamDesc& p = f.params[i];
    Slot& s = slots[i];
    VARIANTARG* given = actual[i] >= 0 ? &dp->rgvarg[actual[i]] : nullptr;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how automation callers mark a skipped argument. A
    // VARIANT parameter receives that marker as it is, so the member can see the omission itself.
    bool missing = !given || (given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND && p.vt != VT_VARIANT);
    if (missing) {
      // A default wins over the optional flag; a parameter with neither must be given.
      if (p.flags & zr::typeinfo::kArgDefault) {
        p.def.ToVariant(&s.owned);
        s.hasOwned = true;
        if (s.owned.vt != p.vt && p.vt != VT_VARIANT) {
          HRESULT hr = VariantChangeType(&s.owned, &s.owned, 0, p.vt);
          if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        }
      } else if (p.flags & zr::typeinfo::kArgOptional) {
        if (p.vt == VT_VARIANT) {
          s.owned.vt = VT_ERROR;
          s.owned.scode = DISP_E_PARAMNOTFOUND;
        } else {
          ZeroOf(p.vt, &s.owned);
        }
        s.hasOwned = true;
      } else {
        return DISP_E_PARAMNOTOPTIONAL;
      }
      if (p.byref) {
        args[i].vt = VARTYPE(VT_BYREF | p.vt);
        args[i].byref = RefTarget(&s.owned);
      } else {
        args[i] = s.owned;
      }
      continue;
    }
    UINT errIndex = UINT(actual[i]);
    if (p.byref) {
      // An exact type match passes the caller's own reference, so what the member writes reaches
      // the caller.
      if (given->vt == (VT_BYREF | p.vt)) {
        args[i] = *given;
        continue;
      }
      // A value where a reference is wanted: the member works on a coerced copy.
      HRESULT hr = VariantCopyInd(&s.owned, given);
      s.hasOwned = SUCCEEDED(hr);
      if (SUCCEEDED(hr) && p.vt != VT_VARIANT && s.owned.vt != p.vt) hr = VariantChangeType(&s.owned, &s.owned, 0, p.vt);
      if (FAILED(hr)) {
        if (argErr) *argErr = errIndex;
        return DISP_E_TYPEMISMATCH;
      }
      // Writes by the member go to the slot's copy and are lost when it is destroyed.
      args[i].vt = VARTYPE(VT_BYREF | p.vt);
      args[i].byref = RefTarget(&s.owned);
      continue;
    }
    HRESULT hr = VariantCopyInd(&s.owned, given);
    s.hasOwned = SUCCEEDED(hr);
    if (SUCCEEDED(hr) && p.vt != VT_VARIANT && s.owned.vt != p.vt) {
      // An empty or null variant for an object parameter becomes a null interface pointer without
      // a conversion.
      if ((p.vt == VT_DISPATCH || p.vt == VT_UNKNOWN) && (s.owned.vt == VT_EMPTY || s.owned.vt == VT_NULL)) {
        VariantClear(&s.owned);
        s.owned.vt = p.vt;
        s.owned.punkVal = nullptr;
      } else {
        hr = VariantChangeType(&s.owned, &s.owned, 0, p.vt);
      }
    }
    if (FAILED(hr)) {
      if (argErr) *argErr = errIndex;
      // Overflow keeps its own code; other conversion failures are reported as a type mismatch.
      return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    args[i] = s.owned;
  }

  VARIANT ret;
  VariantInit(&ret);
  // Clears an error object left by earlier calls, which FillException would otherwise report as
  // this member's.
  SetErrorInfo(0, nullptr);
  HRESULT hr = f.thunk(instance, args.data(), &ret, f.retVt);
  if (FAILED(hr)) {
    VariantClear(&ret);
    // Without an EXCEPINFO the member's own code is the answer.
    if (!excep) return hr;
    FillException(excep, hr);
    return DISP_E_EXCEPTION;
  }
  if (result) {
    // result is overwritten without being cleared, so old contents must have been released by the
    // caller. Ownership of the value moves with the bitwise copy.
    VariantInit(result);
    *result = ret;
  } else {
    VariantClear(&ret);
  }
  return S_OK;
}

namespace {

// The object CreateStdDispatch makes.
class StdDispatch final : public IDispatch {
 public:
  // Holds a reference on the type information but not on instance, which is a plain pointer and
  // must outlive this object.
  StdDispatch(void* instance, ITypeInfo* info) : instance_(instance), info_(info) { info_->AddRef(); }
  ~StdDispatch() { info_->Release(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (!n) return E_INVALIDARG;
    *n = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *pp = info_;
    info_->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return info_->GetIDsOfNames(names, n, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return info_->Invoke(instance_, id, flags, dp, result, excep, argErr);
  }

 private:
  std::atomic<ULONG> refs_{1};
  void* instance_;
  ITypeInfo* info_;
};

}  // namespace

}  // namespace zrcom

HRESULT CreateStdDispatch(IUnknown*, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunk) {
  if (!ppunk) return E_INVALIDARG;
  *ppunk = nullptr;
  if (!pvThis || !ptinfo) return E_INVALIDARG;
  auto* d = new (std::nothrow) zrcom::StdDispatch(pvThis, ptinfo);
  if (!d) return E_OUTOFMEMORY;
  *ppunk = d;
  return S_OK;
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* names, UINT n, DISPID* ids) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(names, n, ids);
}

HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, id, flags, dp, result, excep, argErr);
}

// Looks among the named arguments first, then among the positional ones, which are stored in
// reverse: with 3 unnamed arguments, position 0 is rgvarg[2]. Passing DISPID_PROPERTYPUT as the
// position finds a put's new value, as the cast makes the ids equal.
HRESULT DispGetParam(DISPPARAMS* dp, UINT position, VARTYPE vt, VARIANT* out, UINT* argErr) {
  if (!dp || !out) return E_INVALIDARG;
  VARIANTARG* found = nullptr;
  UINT index = 0;
  for (UINT n = 0; n < dp->cNamedArgs; ++n)
    if (dp->rgdispidNamedArgs[n] == DISPID(position)) {
      found = &dp->rgvarg[n];
      index = n;
    }
  UINT positional = dp->cArgs - dp->cNamedArgs;
  if (!found && position < positional) {
    index = dp->cArgs - 1 - position;
    found = &dp->rgvarg[index];
  }
  if (!found) return DISP_E_PARAMNOTFOUND;
  // out is initialized, not cleared, so it must not own anything on entry.
  VariantInit(out);
  HRESULT hr = VariantChangeType(out, found, 0, vt);
  if (FAILED(hr)) {
    if (argErr) *argErr = index;
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}
