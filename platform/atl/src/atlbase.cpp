// Interface-map lookup and error reporting.
#include <atlbase.h>

namespace ATL {

// Answers interface queries from a table of rows and records error details for the calling thread.
// A query walks the rows up to one with neither cast nor function; cast rows give a pointer with a
// reference added for the caller, function rows decide for themselves. IUnknown comes from the
// first row's cast, so repeated queries return the same identity pointer. Error reporting is
// separate and shares no state with the lookup.
HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pThis || !entries) return E_INVALIDARG;
  if (iid == IID_IUnknown && entries[0].pCast) {
    auto* unk = static_cast<IUnknown*>(entries[0].pCast(pThis));
    unk->AddRef();
    *ppv = unk;
    return S_OK;
  }
  for (const _ATL_INTMAP_ENTRY* e = entries; e->pFunc || e->pCast; ++e) {
    if (e->piid && *e->piid != iid) continue;
    if (e->pCast) {
      auto* unk = static_cast<IUnknown*>(e->pCast(pThis));
      unk->AddRef();
      *ppv = unk;
      return S_OK;
    }
    HRESULT hr = e->pFunc(pThis, iid, ppv, e->dw);
    if (hr == S_OK) return S_OK;
    // A named row that refuses ends the search; blind rows let it go on.
    if (e->piid && FAILED(hr) && hr != E_NOINTERFACE) return hr;
    if (e->piid) return E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

HRESULT WINAPI AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR desc, DWORD helpId, LPCOLESTR helpFile, const IID& iid,
                               HRESULT hRes) {
  CComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(::CreateErrorInfo(&create))) {
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // The source name is optional: a class without a ProgID still gets its description reported.
    if (clsid != GUID_NULL && SUCCEEDED(::ProgIDFromCLSID(clsid, &progId))) {
      create->SetSource(progId);
      ::CoTaskMemFree(progId);
    }
    create->SetDescription(const_cast<LPOLESTR>(desc ? desc : u""));
    if (helpFile) create->SetHelpFile(const_cast<LPOLESTR>(helpFile));
    create->SetHelpContext(helpId);
    CComQIPtr<IErrorInfo> info(create);
    if (info) ::SetErrorInfo(0, info);
  }
  // Gives callers a failure code to return even when they passed 0.
  return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

}  // namespace ATL
