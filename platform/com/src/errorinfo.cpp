/*
 * Keeps one current error object per thread and supplies a class for such objects. A caller
 * creates one, fills it through ICreateErrorInfo, queries it for IErrorInfo and passes that to
 * SetErrorInfo; a later GetErrorInfo on the same thread takes it out again. The thread's slot owns
 * one reference while it holds a pointer.
 */
#include <mutex>

#include "com_internal.h"

namespace {

// The error object of CreateErrorInfo: written through ICreateErrorInfo, read through IErrorInfo.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo, private zrcom::RefCounted {
 public:
  ~ErrorObject() override {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(helpFile_);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so one of them is fixed as the answer for IUnknown: COM
    // identity needs the same pointer every time.
    if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else if (riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRefImpl();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // ICreateErrorInfo
  STDMETHODIMP SetGUID(REFGUID rguid) override {
    std::lock_guard<std::mutex> g(lock_);
    guid_ = rguid;
    return S_OK;
  }
  STDMETHODIMP SetSource(LPOLESTR s) override { return Set(&source_, s); }
  STDMETHODIMP SetDescription(LPOLESTR s) override { return Set(&description_, s); }
  STDMETHODIMP SetHelpFile(LPOLESTR s) override { return Set(&helpFile_, s); }
  STDMETHODIMP SetHelpContext(DWORD ctx) override {
    std::lock_guard<std::mutex> g(lock_);
    helpContext_ = ctx;
    return S_OK;
  }

  // IErrorInfo
  STDMETHODIMP GetGUID(GUID* p) override {
    if (!p) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    *p = guid_;
    return S_OK;
  }
  STDMETHODIMP GetSource(BSTR* p) override { return Get(source_, p); }
  STDMETHODIMP GetDescription(BSTR* p) override { return Get(description_, p); }
  STDMETHODIMP GetHelpFile(BSTR* p) override { return Get(helpFile_, p); }
  STDMETHODIMP GetHelpContext(DWORD* p) override {
    if (!p) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    *p = helpContext_;
    return S_OK;
  }

 private:
  // Copies s before the old string is freed, so a failed allocation leaves the field as it was. A
  // null s clears the field.
  HRESULT Set(BSTR* field, LPCOLESTR s) {
    BSTR copy = nullptr;
    if (s && !(copy = SysAllocString(s))) return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> g(lock_);
    SysFreeString(*field);
    *field = copy;
    return S_OK;
  }
  // The caller owns the copy and frees it with SysFreeString. An unset field gives S_OK with a
  // null string.
  HRESULT Get(BSTR field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    *out = nullptr;
    if (field && !(*out = SysAllocStringLen(field, SysStringLen(field)))) return E_OUTOFMEMORY;
    return S_OK;
  }

  std::mutex lock_;
  GUID guid_ = GUID_NULL;
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadError {
  IErrorInfo* info = nullptr;
  ~ThreadError() {
    if (info) info->Release();
  }
};
thread_local ThreadError t_error;

}  // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Taking the new reference before dropping the old one keeps the object alive when it is already
  // in the slot. Null just empties the slot.
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = t_error.info;
  t_error.info = perrinfo;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_error.info;
  // The slot's reference passes to the caller, hence no AddRef; a second call in a row returns
  // S_FALSE and null.
  t_error.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

// The count starts at 1, and that reference is the caller's.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorObject;
  return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}
