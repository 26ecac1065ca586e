// Merits a filter graph's owner gives registered filters inside that graph only. Intelligent
// connect asks the graph's site (IServiceProvider::QueryService, service and interface both
// IID_IZrFilterMeritPolicy) once per connection; the filter registration stays as it is.
#pragma once

#include <strmif.h>

ZR_INTERFACE(IZrFilterMeritPolicy, "1DC1A28D-1759-4694-B2BE-4EF5C82E6650") : public IUnknown {
  // The merit of the filter named by `filter` (registered with the merit `registered`) in this
  // graph: S_OK with *merit, or S_FALSE to keep the registered one. A filter left at or below
  // MERIT_DO_NOT_USE is not tried; one the policy raises above it is, even when its registered
  // merit (or its category's) would keep it out.
  STDMETHOD(GetGraphMerit)(IMoniker* filter, DWORD registered, DWORD* merit) PURE;
};
