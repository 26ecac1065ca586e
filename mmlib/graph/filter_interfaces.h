// The private interface of the library's internal filters that the graph builder asks for
// their names (the object wrapper interface is in server/utility.h).
#pragma once

#include <unknwn.h>

// Every internal filter of the library: its display name in task memory (the caller frees it
// with CoTaskMemFree); E_OUTOFMEMORY when it cannot be allocated.
ZR_INTERFACE(IzrmmFilterInfo, "09BE3421-CB88-45C4-9325-DA6E392F93D0") : public IUnknown {
  STDMETHOD(GetName)(LPWSTR* ppName) PURE;
};
