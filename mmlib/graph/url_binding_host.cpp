/*
 * Binds URL monikers asynchronously and places a forwarding callback between the moniker and the
 * caller's own. Both bind methods of the host go through Bind, which wraps the callback, builds an
 * asynchronous bind context around the wrapper and starts the operation. Notifications then reach
 * the wrapper, which relays them and changes only the progress maximum, depending on whether data
 * has been seen. Both classes are COM objects born with a count of one, so their creator owes a
 * Release.
 */
#include "graph/url_binding_host.h"

#include <new>

// ---- CGraphBuilderBindHost ----

STDMETHODIMP CGraphBuilderBindHost::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindHost)) {
    *ppv = static_cast<IBindHost*>(this);
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGraphBuilderBindHost::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CGraphBuilderBindHost::Release() {
  // The count is kept in a local because refs_ is gone after the delete.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CGraphBuilderBindHost::CreateMoniker(LPOLESTR szName, IBindCtx* pBC, IMoniker** ppmk, DWORD) {
  IMoniker* context = nullptr;
  IUnknown* param = nullptr;
  // A moniker stored under this key serves as the base for a relative szName. Without one, context
  // stays null and the name has to be complete by itself.
  if (pBC && SUCCEEDED(pBC->GetObjectParam(const_cast<LPOLESTR>(u"URL Context"), &param)) && param) {
    param->QueryInterface(IID_IMoniker, reinterpret_cast<void**>(&context));
    param->Release();
  }
  HRESULT hr = CreateURLMoniker(context, szName, ppmk);
  if (context) context->Release();
  return hr;
}

HRESULT CGraphBuilderBindHost::Bind(bool storage, IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC,
                                    REFIID riid, void** ppvObj) {
  if (!pMk) return E_INVALIDARG;
  // A null pBSC is wrapped too; the wrapper then answers the notifications with E_NOTIMPL.
  auto* wrapper = new (std::nothrow) CGraphBuilderBSC(pBSC);
  if (!wrapper) return E_OUTOFMEMORY;
  IBindCtx* ctx = nullptr;
  HRESULT hr = CreateAsyncBindCtxEx(pBC, 0, wrapper, nullptr, &ctx, 0);
  // If creating the context failed, this drops the last reference and deletes the wrapper, so the
  // error return below leaks nothing.
  wrapper->Release();  // the bind context holds it
  if (FAILED(hr)) return hr;
  // The result goes back unchanged, including MK_S_ASYNCHRONOUS, after which the data arrives
  // through the callback.
  hr = storage ? pMk->BindToStorage(ctx, nullptr, riid, ppvObj) : pMk->BindToObject(ctx, nullptr, riid, ppvObj);
  ctx->Release();
  return hr;
}

STDMETHODIMP CGraphBuilderBindHost::MonikerBindToStorage(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC,
                                                         REFIID riid, void** ppvObj) {
  return Bind(true, pMk, pBC, pBSC, riid, ppvObj);
}

STDMETHODIMP CGraphBuilderBindHost::MonikerBindToObject(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC,
                                                        REFIID riid, void** ppvObj) {
  return Bind(false, pMk, pBC, pBSC, riid, ppvObj);
}

// ---- CGraphBuilderBSC ----

CGraphBuilderBSC::CGraphBuilderBSC(IBindStatusCallback* inner) : inner_(inner) {
  // Held until the destructor, so the caller may release its callback while the bind still runs.
  if (inner_) inner_->AddRef();
}

CGraphBuilderBSC::~CGraphBuilderBSC() {
  if (inner_) inner_->Release();
}

STDMETHODIMP CGraphBuilderBSC::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Just these two interfaces are answered; queries for others are not passed to the inner
  // callback.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
    *ppv = static_cast<IBindStatusCallback*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGraphBuilderBSC::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CGraphBuilderBSC::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CGraphBuilderBSC::OnStartBinding(DWORD dwReserved, IBinding* pib) {
  // Cleared at each start, so an earlier download does not affect the next one's progress.
  dataSeen_ = false;
  return inner_ ? inner_->OnStartBinding(dwReserved, pib) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::GetPriority(LONG* pnPriority) {
  return inner_ ? inner_->GetPriority(pnPriority) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::OnLowResource(DWORD reserved) {
  return inner_ ? inner_->OnLowResource(reserved) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode,
                                          LPCWSTR szStatusText) {
  if (!inner_) return E_NOTIMPL;
  // Before data arrives a maximum of 0 passes through, and an announced size is never replaced.
  // After data, progress 300000 of 0 is reported as 300000 of 54000000.
  if (dataSeen_ && ulProgressMax == 0) ulProgressMax = kUnknownDownloadSize;
  return inner_->OnProgress(ulProgress, ulProgressMax, ulStatusCode, szStatusText);
}

STDMETHODIMP CGraphBuilderBSC::OnStopBinding(HRESULT hresult, LPCWSTR szError) {
  return inner_ ? inner_->OnStopBinding(hresult, szError) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) {
  // The inner callback alone chooses the bind flags; without one, both outputs stay untouched.
  return inner_ ? inner_->GetBindInfo(grfBINDF, pbindinfo) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc,
                                               STGMEDIUM* pstgmed) {
  // Set before forwarding, so progress reported from within the inner handler already sees it.
  dataSeen_ = true;
  return inner_ ? inner_->OnDataAvailable(grfBSCF, dwSize, pformatetc, pstgmed) : E_NOTIMPL;
}

STDMETHODIMP CGraphBuilderBSC::OnObjectAvailable(REFIID riid, IUnknown* punk) {
  return inner_ ? inner_->OnObjectAvailable(riid, punk) : E_NOTIMPL;
}
