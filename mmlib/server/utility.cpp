// Library utility functions (see utility.h).
#include "server/utility.h"

HRESULT CreateInternalFilter(LPFNNewCOMObject pfnCreate, REFIID riid, void** ppv) {
  if (!ppv || !pfnCreate) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  CUnknown* pObject = pfnCreate(nullptr, &hr);
  if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pObject;
    return hr;
  }
  pObject->NonDelegatingAddRef();
  hr = pObject->NonDelegatingQueryInterface(riid, ppv);
  pObject->NonDelegatingRelease();
  return hr;
}
