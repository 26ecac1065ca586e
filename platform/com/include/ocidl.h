// Control-side interfaces: persistence with initialisation, property-bag persistence and
// connection points.
#pragma once

#include "oaidl.h"

// Defines how a host and a control deal with each other: restoring state, wiring events, showing
// property pages and passing services. A host first initialises the object through a persistence
// interface, then finds a connection point by interface and advises its sink. IPersistStreamInit
// derives from IPersist, not IPersistStream, so despite the matching methods a pointer to one
// cannot stand in for the other. Its InitNew gives a fresh object its defaults and is called
// instead of Load, not as well as it.
ZR_INTERFACE(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713") : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(LPSTREAM pStm) PURE;
  STDMETHOD(Save)(LPSTREAM pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) PURE;
  STDMETHOD(InitNew)() PURE;
};
typedef IPersistStreamInit* LPPERSISTSTREAMINIT;

// As with the stream form, a new object gets either InitNew or Load. pErrorLog may be null. With
// fSaveAllProperties false, Save may leave out properties that still have their defaults.
ZR_INTERFACE(IPersistPropertyBag, "37D84F60-42CB-11CE-8135-00AA004BB851") : public IPersist {
  STDMETHOD(InitNew)() PURE;
  STDMETHOD(Load)(IPropertyBag* pPropBag, IErrorLog* pErrorLog) PURE;
  STDMETHOD(Save)(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) PURE;
};
typedef IPersistPropertyBag* LPPERSISTPROPERTYBAG;

// Declared ahead because a connection point returns its container and the container returns its
// connection points.
struct IConnectionPoint;
struct IConnectionPointContainer;

typedef struct tagCONNECTDATA {
  IUnknown* pUnk;  // the sink, with a reference the caller of Next releases
  // The number Advise returned for this sink, usable with Unadvise.
  DWORD dwCookie;
} CONNECTDATA, *PCONNECTDATA, *LPCONNECTDATA;

ZR_INTERFACE(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;
};
typedef IEnumConnections* LPENUMCONNECTIONS;

// Advise asks the sink for the interface that GetConnectionInterface reports and keeps a reference
// until Unadvise is given the same cookie. A sink that also holds the source forms a cycle that
// releasing alone does not undo, so call Unadvise first.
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

// FindConnectionPoint goes straight to the point for one outgoing interface and answers
// CONNECT_E_NOCONNECTION when the object does not source it.
ZR_INTERFACE(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};
typedef IConnectionPointContainer* LPCONNECTIONPOINTCONTAINER;

// ---- class information ----

ZR_INTERFACE(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) PURE;
};
typedef IProvideClassInfo* LPPROVIDECLASSINFO;

typedef enum tagGUIDKIND { GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1 } GUIDKIND;

// With GUIDKIND_DEFAULT_SOURCE_DISP_IID, GetGUID yields the IID of the default event
// dispinterface, which a host can hand to FindConnectionPoint without walking the type
// information.
ZR_INTERFACE(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851") : public IProvideClassInfo {
  STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) PURE;
};
typedef IProvideClassInfo2* LPPROVIDECLASSINFO2;

// ---- property pages ----

typedef struct tagCAUUID {
  // Number of GUIDs in pElems, not bytes: 2 elements take 32 bytes.
  ULONG cElems;
  GUID* pElems;  // task memory, freed by the caller
} CAUUID, *LPCAUUID;

typedef struct tagPROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;  // task memory
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO, *LPPROPPAGEINFO;

// Bits a page combines in IPropertyPageSite::OnStatusChange.
#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

// Yields the CLSIDs of the property pages, which the host creates itself.
ZR_INTERFACE(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(GetPages)(CAUUID* pPages) PURE;
};
typedef ISpecifyPropertyPages* LPSPECIFYPROPERTYPAGES;

ZR_INTERFACE(IPropertyPageSite, "B196B28C-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(OnStatusChange)(DWORD dwFlags) PURE;
  STDMETHOD(GetLocaleID)(LCID* pLocaleID) PURE;
  STDMETHOD(GetPageContainer)(IUnknown** ppUnk) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* pMsg) PURE;
};
typedef IPropertyPageSite* LPPROPERTYPAGESITE;

// The host calls SetPageSite and SetObjects before Activate, then Show. To close, it calls
// Deactivate, then SetObjects with a count of 0 and SetPageSite with null, so the page drops its
// references. Edits reach the objects on Apply. IsPageDirty answers S_FALSE for an unchanged page.
ZR_INTERFACE(IPropertyPage, "B196B28D-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(SetPageSite)(IPropertyPageSite* pPageSite) PURE;
  STDMETHOD(Activate)(HWND hWndParent, LPCRECT pRect, BOOL bModal) PURE;
  STDMETHOD(Deactivate)() PURE;
  STDMETHOD(GetPageInfo)(PROPPAGEINFO* pPageInfo) PURE;
  STDMETHOD(SetObjects)(ULONG cObjects, IUnknown** ppUnk) PURE;
  STDMETHOD(Show)(UINT nCmdShow) PURE;
  STDMETHOD(Move)(LPCRECT pRect) PURE;
  STDMETHOD(IsPageDirty)() PURE;
  STDMETHOD(Apply)() PURE;
  STDMETHOD(Help)(LPCOLESTR pszHelpDir) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* pMsg) PURE;
};
typedef IPropertyPage* LPPROPERTYPAGE;

// ---- sites and services ----

ZR_INTERFACE(IServiceProvider, "6D5140C1-7436-11CE-8034-00AA006009FA") : public IUnknown {
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) PURE;
};
typedef IServiceProvider* LPSERVICEPROVIDER;

// The host passes null to SetSite to detach, which makes the object release the site it held.
// GetSite queries the last site set for riid, and the caller releases the result.
ZR_INTERFACE(IObjectWithSite, "FC4801A3-2BA9-11CF-A229-00AA003D7352") : public IUnknown {
  STDMETHOD(SetSite)(IUnknown* pUnkSite) PURE;
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) PURE;
};
typedef IObjectWithSite* LPOBJECTWITHSITE;
