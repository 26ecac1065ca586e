// Bind contexts: bind options, objects bound during an operation and named object parameters.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include <objbase.h>

#include "com_internal.h"

namespace zrcom {
namespace {

// Walks a private copy of the strings, so later changes to the source do not affect it. pos_ is
// the index of the next string and stays at or below items_.size().
class CEnumStringList final : public IEnumString, private RefCounted {
 public:
  explicit CEnumStringList(std::vector<std::u16string> items, size_t pos = 0) : items_(std::move(items)), pos_(pos) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumString)) {
      *ppv = static_cast<IEnumString*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return E_POINTER;
    // Without a count the caller could not tell how many slots were filled, so leaving it out is
    // allowed for requests of at most one string.
    if (!pceltFetched && celt > 1) return E_INVALIDARG;
    ULONG n = 0;
    while (n < celt && pos_ < items_.size()) {
      LPOLESTR copy = TaskString(items_[pos_]);
      // The position moves after a successful copy, so a string that could not be allocated is
      // still next in line. The strings already copied are returned with S_FALSE, and the caller
      // owns and frees them.
      if (!copy) break;
      rgelt[n++] = copy;
      ++pos_;
    }
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    size_t left = items_.size() - pos_;
    // Clamped to the end. With 5 strings and pos_ at 3, Skip(4) moves to 5 and returns S_FALSE,
    // while Skip(2) also lands on 5 but returns S_OK.
    pos_ += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumString** ppenum) override {
    if (!ppenum) return E_POINTER;
    *ppenum = new (std::nothrow) CEnumStringList(items_, pos_);
    return *ppenum ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<std::u16string> items_;
  size_t pos_;
};

// Holds one reference for each entry in bound_ and params_. lock_ guards the options and both
// containers. It is not recursive, and releasing an object can run code that calls back into this
// context, so the methods release objects after leaving the lock.
class CBindCtx final : public IBindCtx, private RefCounted {
 public:
  CBindCtx() {
    std::memset(&opts_, 0, sizeof(opts_));
    opts_.cbStruct = sizeof(opts_);
    opts_.grfFlags = BIND_MAYBOTHERUSER;
    opts_.grfMode = STGM_READWRITE;
    opts_.dwClassContext = CLSCTX_SERVER;
  }
  ~CBindCtx() override {
    ReleaseBoundObjects();
    // No lock is taken for params_, since the last reference is gone and no other caller should be
    // using the context.
    for (auto& [name, object] : params_) object->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindCtx)) {
      *ppv = static_cast<IBindCtx*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP RegisterObjectBound(IUnknown* punk) override {
    if (!punk) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    punk->AddRef();
    // Repeats are kept. An object registered twice holds two references and needs two revokes.
    bound_.push_back(punk);
    return S_OK;
  }
  STDMETHODIMP RevokeObjectBound(IUnknown* punk) override {
    IUnknown* found = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (auto it = bound_.begin(); it != bound_.end(); ++it)
        if (*it == punk) {
          // The list entry's reference moves to found, so the object stays alive until it is
          // released outside the lock. Matching is by pointer value, and just the first match is
          // removed.
          found = *it;
          bound_.erase(it);
          break;
        }
    }
    if (!found) return MK_E_NOTBOUND;
    found->Release();
    return S_OK;
  }
  STDMETHODIMP ReleaseBoundObjects() override {
    std::vector<IUnknown*> bound;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Swapping empties the member list in one step, so an object registered while the old ones
      // are being released lands in the fresh list and is kept.
      bound.swap(bound_);
    }
    for (IUnknown* p : bound) p->Release();
    return S_OK;
  }
  STDMETHODIMP SetBindOptions(BIND_OPTS* pbindopts) override {
    if (!pbindopts) return E_POINTER;
    if (pbindopts->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    // The caller's size decides how much is copied. A plain BIND_OPTS replaces the leading fields,
    // and the BIND_OPTS2 fields after them keep their values.
    DWORD n = pbindopts->cbStruct < sizeof(opts_) ? pbindopts->cbStruct : DWORD(sizeof(opts_));
    std::memcpy(&opts_, pbindopts, n);
    // The copy has just overwritten this field with the caller's size, so the real size is put
    // back.
    opts_.cbStruct = sizeof(opts_);
    return S_OK;
  }
  STDMETHODIMP GetBindOptions(BIND_OPTS* pbindopts) override {
    if (!pbindopts) return E_POINTER;
    if (pbindopts->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    DWORD n = pbindopts->cbStruct < sizeof(opts_) ? pbindopts->cbStruct : DWORD(sizeof(opts_));
    // Saved before the copy, which overwrites cbStruct with the size of the stored options. The
    // caller gets its own size back, and bytes beyond the stored options are left alone.
    DWORD asked = pbindopts->cbStruct;
    std::memcpy(pbindopts, &opts_, n);
    pbindopts->cbStruct = asked;
    return S_OK;
  }
  STDMETHODIMP GetRunningObjectTable(IRunningObjectTable** pprot) override {
    // The leading :: selects the free function. Without it the name would find this method.
    return ::GetRunningObjectTable(0, pprot);
  }
  STDMETHODIMP RegisterObjectParam(LPOLESTR pszKey, IUnknown* punk) override {
    if (!pszKey || !punk) return E_INVALIDARG;
    // The new reference is taken before the old one is released, so registering the same object
    // again under its key cannot drop it to zero in between.
    punk->AddRef();
    IUnknown* old = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      // A new key creates a null slot, so old stays null and there is nothing to release. Keys
      // compare exactly, including case.
      IUnknown*& slot = params_[pszKey];
      old = slot;
      slot = punk;
    }
    if (old) old->Release();
    return S_OK;
  }
  STDMETHODIMP GetObjectParam(LPOLESTR pszKey, IUnknown** ppunk) override {
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    if (!pszKey) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    auto it = params_.find(pszKey);
    if (it == params_.end()) return E_FAIL;
    *ppunk = it->second;
    (*ppunk)->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumObjectParam(IEnumString** ppenum) override {
    if (!ppenum) return E_POINTER;
    std::vector<std::u16string> keys;
    {
      std::lock_guard<std::mutex> g(lock_);
      // The names are copied in the map's sorted order, so the enumerator can run without the lock
      // and does not see later registrations.
      for (auto& [name, object] : params_) keys.push_back(name);
    }
    *ppenum = new (std::nothrow) CEnumStringList(std::move(keys));
    return *ppenum ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP RevokeObjectParam(LPOLESTR pszKey) override {
    if (!pszKey) return E_INVALIDARG;
    IUnknown* old = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = params_.find(pszKey);
      // An unknown key is reported with S_FALSE, which passes a SUCCEEDED test.
      if (it == params_.end()) return S_FALSE;
      old = it->second;
      params_.erase(it);
    }
    old->Release();
    return S_OK;
  }

 private:
  std::mutex lock_;
  BIND_OPTS2 opts_;
  std::vector<IUnknown*> bound_;
  std::map<std::u16string, IUnknown*> params_;
};

}  // namespace
}  // namespace zrcom

HRESULT CreateBindCtx(DWORD reserved, LPBC* ppbc) {
  if (!ppbc) return E_POINTER;
  *ppbc = nullptr;
  // The reserved argument has to be zero, and on any failure past the null check the caller's
  // pointer is left null.
  if (reserved != 0) return E_INVALIDARG;
  *ppbc = new (std::nothrow) zrcom::CBindCtx;
  return *ppbc ? S_OK : E_OUTOFMEMORY;
}
