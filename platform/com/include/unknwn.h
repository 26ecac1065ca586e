// IUnknown and IClassFactory.
#pragma once

#include "wtypes.h"

// Declares the root interface for reference counting and interface lookup, and the class-object
// interface that creates instances and locks its server.
ZR_INTERFACE(IUnknown, "00000000-0000-0000-C000-000000000046") {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

  // QueryInterface with the identifier taken from the pointer's type.
  template <class Q>
  HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp) {
    // A member template cannot be virtual, so this overload adds no vtable slot, and identifier
    // and pointer type cannot disagree.
    return QueryInterface(zr_uuidof<Q>::value, reinterpret_cast<void**>(pp));
  }
};
typedef IUnknown* LPUNKNOWN;

ZR_INTERFACE(IClassFactory, "00000001-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;
