// The library's private interfaces that the graph builder asks of filters and wrapper objects.
#pragma once

#include <unknwn.h>

// Every internal filter of the library: its display name in task memory (the caller frees it
// with CoTaskMemFree); E_OUTOFMEMORY when it cannot be allocated.
ZR_INTERFACE(IzrmmFilterInfo, "09BE3421-CB88-45C4-9325-DA6E392F93D0") : public IUnknown {
  STDMETHOD(GetFilterName)(LPWSTR* ppName) PURE;
};

// An object that wraps another one (a moniker item, a media sample, a sample source).
ZR_INTERFACE(IzrmmObjectWrapper, "00171009-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IUnknown {
  STDMETHOD(GetWrappedObject)(IUnknown** ppObject) PURE;
  STDMETHOD(SetWrappedObject)(IUnknown* pObject) PURE;
};
