// Control-side interfaces: persistence with initialisation, property-bag persistence and
// connection points.
#pragma once

#include "oaidl.h"

ZR_INTERFACE(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713") : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(LPSTREAM pStm) PURE;
  STDMETHOD(Save)(LPSTREAM pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) PURE;
  STDMETHOD(InitNew)() PURE;
};
typedef IPersistStreamInit* LPPERSISTSTREAMINIT;

ZR_INTERFACE(IPersistPropertyBag, "37D84F60-42CB-11CE-8135-00AA004BB851") : public IPersist {
  STDMETHOD(InitNew)() PURE;
  STDMETHOD(Load)(IPropertyBag* pPropBag, IErrorLog* pErrorLog) PURE;
  STDMETHOD(Save)(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) PURE;
};
typedef IPersistPropertyBag* LPPERSISTPROPERTYBAG;

struct IConnectionPoint;
struct IConnectionPointContainer;

typedef struct tagCONNECTDATA {
  IUnknown* pUnk;  // the sink, with a reference the caller of Next releases
  DWORD dwCookie;
} CONNECTDATA, *PCONNECTDATA, *LPCONNECTDATA;

ZR_INTERFACE(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;
};
typedef IEnumConnections* LPENUMCONNECTIONS;

ZR_INTERFACE(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
  STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;
};
typedef IConnectionPoint* LPCONNECTIONPOINT;

ZR_INTERFACE(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTIONPOINT* ppCP, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) PURE;
};
typedef IEnumConnectionPoints* LPENUMCONNECTIONPOINTS;

ZR_INTERFACE(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};
typedef IConnectionPointContainer* LPCONNECTIONPOINTCONTAINER;
