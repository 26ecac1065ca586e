// Item and file monikers: names for objects registered in the running object table.
#include <new>

#include <objbase.h>

#include "com_internal.h"

namespace zrcom {
namespace {

constexpr CLSID kClsidFileMoniker = zr::detail::ParseGuid("00000303-0000-0000-C000-000000000046");
constexpr CLSID kClsidItemMoniker = zr::detail::ParseGuid("00000304-0000-0000-C000-000000000046");
// Answered only by this file's monikers, to reach their text from IsEqual.
constexpr IID kIidNameMoniker = zr::detail::ParseGuid("6C1E0F52-93A4-4B7D-8E25-1D3A6F0B9C47");

// Both moniker kinds share this class. mksys_ picks the comparison rule, the hash key and the
// class id, while delim_ shows up in the display name and takes no part in equality. None of the
// three fields changes after construction, so the methods read them without a lock.
class CNameMoniker final : public IMoniker, private RefCounted {
 public:
  // Item monikers: delimiter + item, the item compared without regard to case.
  // File monikers: the path, compared exactly.
  CNameMoniker(DWORD mksys, std::u16string delim, std::u16string name)
      : mksys_(mksys), delim_(std::move(delim)), name_(std::move(name)) {}

  // The private interface id hands out the object itself, not an IMoniker pointer, so the caller
  // must cast it back to CNameMoniker and must not Release it.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, kIidNameMoniker)) {
      *ppv = this;  // no reference: an identity check for this file only
      return S_OK;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStream) ||
        IsEqualIID(riid, IID_IMoniker)) {
      *ppv = static_cast<IMoniker*>(this);
      // Counted on this path because the pointer goes to an outside caller, who owns one reference
      // and releases it.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // IPersist / IPersistStream: the moniker is not saved to streams.
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = mksys_ == MKSYS_ITEMMONIKER ? kClsidItemMoniker : kClsidFileMoniker;
    return S_OK;
  }
  // S_FALSE means there are no unsaved changes, which fits an object whose text is fixed at
  // construction.
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // Binding goes through the running object table only.
  STDMETHODIMP BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) override {
    if (!ppvResult) return E_POINTER;
    *ppvResult = nullptr;
    if (!pbc) return E_INVALIDARG;
    // The table is searched for this moniker alone, so a moniker to the left, which would make
    // this name relative to another, cannot be honoured.
    if (pmkToLeft) return MK_E_NOTBINDABLE;
    IRunningObjectTable* rot = nullptr;
    HRESULT hr = pbc->GetRunningObjectTable(&rot);
    if (FAILED(hr)) return hr;
    IUnknown* object = nullptr;
    // Passing this as the key makes the table call IsEqual against its registered monikers. A
    // match comes back with a reference, which the Release at the end gives up.
    hr = rot->GetObject(this, &object);
    rot->Release();
    if (FAILED(hr)) return MK_E_UNAVAILABLE;
    hr = object->QueryInterface(riidResult, ppvResult);
    // The bind context takes its own reference, which keeps the object alive for as long as the
    // context holds it, even after the local reference is dropped below. A failed QueryInterface
    // registers nothing.
    if (SUCCEEDED(hr)) pbc->RegisterObjectBound(object);
    object->Release();
    return hr;
  }
  STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return MK_E_NOSTORAGE;
  }
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) override {
    if (!ppmkReduced) return E_POINTER;
    (void)ppmkToLeft;
    *ppmkReduced = this;
    // The result is this same object, so the caller's pointer needs its own reference.
    AddRef();
    return MK_S_REDUCED_TO_SELF;
  }
  // No generic composites on this platform.
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) override {
    if (!ppmkComposite) return E_POINTER;
    *ppmkComposite = nullptr;
    return MK_E_NEEDGENERIC;
  }
  STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenumMoniker) override {
    if (!ppenumMoniker) return E_POINTER;
    *ppenumMoniker = nullptr;
    // Success with a null enumerator tells the caller that the moniker has no component parts to
    // list.
    return S_OK;
  }
  STDMETHODIMP IsEqual(IMoniker* pmkOtherMoniker) override {
    if (!pmkOtherMoniker) return E_INVALIDARG;
    void* p = nullptr;
    // A moniker of another implementation refuses the private id and is reported as different, not
    // as an error. On success p carries no reference, so it is valid just while the caller keeps
    // pmkOtherMoniker alive, and there is nothing to release here.
    if (FAILED(pmkOtherMoniker->QueryInterface(kIidNameMoniker, &p)) || !p) return S_FALSE;
    const auto* other = static_cast<const CNameMoniker*>(p);
    // An item and a file moniker with the same text are different names.
    if (other->mksys_ != mksys_) return S_FALSE;
    if (mksys_ == MKSYS_ITEMMONIKER) return win32::CompareNoCase(name_, other->name_) == 0 ? S_OK : S_FALSE;
    return name_ == other->name_ ? S_OK : S_FALSE;
  }
  STDMETHODIMP Hash(DWORD* pdwHash) override {
    if (!pdwHash) return E_POINTER;
    // The key follows the rule in IsEqual, because equal monikers must hash alike. Changing one
    // without the other would break callers that compare hashes first.
    std::u16string key = mksys_ == MKSYS_ITEMMONIKER ? win32::ToLower(name_) : name_;
    DWORD h = 0;
    // DWORD arithmetic wraps on overflow, which is harmless for a hash. For the item "AB" the key
    // is "ab", giving 97 * 31 + 98 = 3105. A file moniker "AB" keeps its case and gives 65 * 31 +
    // 66 = 2081.
    for (char16_t c : key) h = h * 31 + DWORD(c);
    *pdwHash = h;
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) override {
    // A match with the newly running moniker settles the answer before the bind context is needed,
    // so pbc may be null in that case.
    if (pmkNewlyRunning && IsEqual(pmkNewlyRunning) == S_OK) return S_OK;
    if (!pbc) return E_INVALIDARG;
    if (pmkToLeft) return S_FALSE;
    IRunningObjectTable* rot = nullptr;
    HRESULT hr = pbc->GetRunningObjectTable(&rot);
    if (FAILED(hr)) return hr;
    hr = rot->IsRunning(this);
    rot->Release();
    return hr;
  }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) override {
    if (!pbc || !pFileTime) return E_INVALIDARG;
    if (pmkToLeft) return MK_E_UNAVAILABLE;
    IRunningObjectTable* rot = nullptr;
    HRESULT hr = pbc->GetRunningObjectTable(&rot);
    if (FAILED(hr)) return hr;
    hr = rot->GetTimeOfLastChange(this, pFileTime);
    rot->Release();
    return hr;
  }
  STDMETHODIMP Inverse(IMoniker** ppmk) override {
    if (!ppmk) return E_POINTER;
    *ppmk = nullptr;
    return MK_E_NOINVERSE;
  }
  STDMETHODIMP CommonPrefixWith(IMoniker* pmkOther, IMoniker** ppmkPrefix) override {
    if (!ppmkPrefix) return E_POINTER;
    *ppmkPrefix = nullptr;
    if (!pmkOther) return E_INVALIDARG;
    // Only a complete match counts as a common prefix. Two paths in the same directory still give
    // MK_E_NOPREFIX, since the text is not split into parts.
    if (IsEqual(pmkOther) != S_OK) return MK_E_NOPREFIX;
    *ppmkPrefix = this;
    AddRef();
    return MK_S_US;
  }
  STDMETHODIMP RelativePathTo(IMoniker* pmkOther, IMoniker** ppmkRelPath) override {
    if (!ppmkRelPath) return E_POINTER;
    *ppmkRelPath = pmkOther;
    if (pmkOther) pmkOther->AddRef();
    // MK_S_HIM says that no relative form exists and the other moniker has to be used whole.
    return MK_S_HIM;
  }
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) override {
    if (!ppszDisplayName) return E_POINTER;
    *ppszDisplayName = nullptr;
    std::u16string text;
    if (pmkToLeft) {
      LPOLESTR left = nullptr;
      HRESULT hr = pmkToLeft->GetDisplayName(nullptr, nullptr, &left);
      if (FAILED(hr)) return hr;
      text = left ? left : u"";
      // The left name was allocated for this call and is freed once its text is copied.
      CoTaskMemFree(left);
    }
    // The left name comes first, so a left name "book" with delimiter "!" and item "Sheet1" gives
    // "book!Sheet1". A file moniker has an empty delimiter and adds just its path.
    text += delim_ + name_;
    *ppszDisplayName = TaskString(text);
    return *ppszDisplayName ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* pchEaten, IMoniker** ppmkOut) override {
    if (pchEaten) *pchEaten = 0;
    if (ppmkOut) *ppmkOut = nullptr;
    return MK_E_SYNTAX;
  }
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override {
    if (!pdwMksys) return E_POINTER;
    *pdwMksys = mksys_;
    return S_OK;
  }

 private:
  DWORD mksys_;
  std::u16string delim_;
  std::u16string name_;
};

// A null delimiter becomes empty text, but a null name is refused. No AddRef follows the
// construction, so the caller's reference is the count RefCounted starts with.
HRESULT Make(DWORD mksys, LPCOLESTR delim, LPCOLESTR name, LPMONIKER* ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!name) return E_INVALIDARG;
  *ppmk = new (std::nothrow) CNameMoniker(mksys, delim ? delim : u"", name);
  return *ppmk ? S_OK : E_OUTOFMEMORY;
}

}  // namespace
}  // namespace zrcom

HRESULT CreateItemMoniker(LPCOLESTR lpszDelim, LPCOLESTR lpszItem, LPMONIKER* ppmk) {
  return zrcom::Make(MKSYS_ITEMMONIKER, lpszDelim, lpszItem, ppmk);
}

HRESULT CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER* ppmk) {
  return zrcom::Make(MKSYS_FILEMONIKER, nullptr, lpszPathName, ppmk);
}
