// COM and OLE interfaces that DirectShow code needs and the COM headers do not declare yet:
// monikers and bind contexts, property pages, sites and services. Each group stands aside when
// the COM headers declare it themselves and define the matching ZR_COM_HAS_* macro.
#pragma once

#include <objbase.h>
#include <ocidl.h>

// ---- monikers and bind contexts ----
#ifndef ZR_COM_HAS_MONIKERS
#define ZR_COM_HAS_MONIKERS 1

// Declares the COM contracts for naming and binding objects, for showing property pages, and for
// linking an object to its host. A display name is parsed into a moniker with the help of a bind
// context, and the moniker then binds to the object or its storage. For property pages, an object
// lists page classes, and a frame creates the pages and acts as their site. The macro around each
// group keeps its types from being defined twice, so whatever is added to a group belongs inside
// its guard. Method order and enum values are binary contracts and must not change.
struct IMoniker;
struct IBindCtx;
struct IRunningObjectTable;
typedef IMoniker* LPMONIKER;
typedef IBindCtx* LPBC;
typedef IBindCtx* LPBINDCTX;
typedef IRunningObjectTable* LPRUNNINGOBJECTTABLE;

typedef struct tagBIND_OPTS {
  // The caller sets this to the size of its struct before calling SetBindOptions or
  // GetBindOptions; it is how the callee tells this form from the longer BIND_OPTS2.
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
} BIND_OPTS, *LPBIND_OPTS;

typedef struct tagBIND_OPTS2 {
  // The first four fields match BIND_OPTS, so a pointer to this struct can be cast and passed
  // where a BIND_OPTS pointer is expected, with cbStruct giving the larger size.
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
  DWORD dwTrackFlags;
  DWORD dwClassContext;
  LCID locale;
  COSERVERINFO* pServerInfo;
} BIND_OPTS2, *LPBIND_OPTS2;

typedef enum tagBIND_FLAGS { BIND_MAYBOTHERUSER = 1, BIND_JUSTTESTEXISTENCE = 2 } BIND_FLAGS;

typedef enum tagMKSYS {
  MKSYS_NONE = 0,
  MKSYS_GENERICCOMPOSITE = 1,
  MKSYS_FILEMONIKER = 2,
  MKSYS_ANTIMONIKER = 3,
  MKSYS_ITEMMONIKER = 4,
  MKSYS_POINTERMONIKER = 5,
  // The value 6 is skipped, so the numbers are written out; letting the compiler count would shift
  // this and the later ones.
  MKSYS_CLASSMONIKER = 7,
  MKSYS_OBJREFMONIKER = 8,
  MKSYS_SESSIONMONIKER = 9,
  MKSYS_LUAMONIKER = 10
} MKSYS;

typedef enum tagMKREDUCE {
  // These are values in the high word, not flags to combine: ONE is 0x30000 and contains the bits
  // of both TOUSER and THROUGHUSER. Compare for equality. ALL, the full reduction, is 0.
  MKRREDUCE_ONE = 3 << 16,
  MKRREDUCE_TOUSER = 2 << 16,
  MKRREDUCE_THROUGHUSER = 1 << 16,
  MKRREDUCE_ALL = 0
} MKRREDUCE;

// With this flag the table holds a strong reference, so the object stays alive until its
// registration is revoked.
#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1
#define ROTFLAGS_ALLOWANYCLIENT 0x2


// Next returns S_FALSE when it delivers fewer items than asked for. That is a success code, so a
// loop has to test for S_OK or it never ends. The caller releases each moniker it receives.
ZR_INTERFACE(IEnumMoniker, "00000102-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMoniker** ppenum) PURE;
};
typedef IEnumMoniker* LPENUMMONIKER;

// Register hands back a number through pdwRegister, and Revoke and NoteChangeTime take that number
// and not the moniker. Keep it for as long as the object is registered.
ZR_INTERFACE(IRunningObjectTable, "00000010-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Register)(DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) PURE;
  STDMETHOD(Revoke)(DWORD dwRegister) PURE;
  STDMETHOD(IsRunning)(IMoniker* pmkObjectName) PURE;
  STDMETHOD(GetObject)(IMoniker* pmkObjectName, IUnknown** ppunkObject) PURE;
  STDMETHOD(NoteChangeTime)(DWORD dwRegister, FILETIME* pfiletime) PURE;
  STDMETHOD(GetTimeOfLastChange)(IMoniker* pmkObjectName, FILETIME* pfiletime) PURE;
  STDMETHOD(EnumRunning)(IEnumMoniker** ppenumMoniker) PURE;
};

// One context is passed through all steps of a bind. Objects added with RegisterObjectBound stay
// referenced until ReleaseBoundObjects or the end of the context, so that parts of a composite
// name need not be bound again.
ZR_INTERFACE(IBindCtx, "0000000E-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(RegisterObjectBound)(IUnknown* punk) PURE;
  STDMETHOD(RevokeObjectBound)(IUnknown* punk) PURE;
  STDMETHOD(ReleaseBoundObjects)() PURE;
  STDMETHOD(SetBindOptions)(BIND_OPTS* pbindopts) PURE;
  STDMETHOD(GetBindOptions)(BIND_OPTS* pbindopts) PURE;
  STDMETHOD(GetRunningObjectTable)(IRunningObjectTable** pprot) PURE;
  STDMETHOD(RegisterObjectParam)(LPOLESTR pszKey, IUnknown* punk) PURE;
  STDMETHOD(GetObjectParam)(LPOLESTR pszKey, IUnknown** ppunk) PURE;
  STDMETHOD(EnumObjectParam)(IEnumString** ppenum) PURE;
  STDMETHOD(RevokeObjectParam)(LPOLESTR pszKey) PURE;
};

// Derives from IPersistStream, so those methods come first in the vtable. pmkToLeft is null when
// nothing precedes the moniker in a composite. For a device moniker, BindToStorage gives the
// property bag with the device's name, while BindToObject creates the filter itself. The string
// from GetDisplayName is task memory that the caller frees.
ZR_INTERFACE(IMoniker, "0000000F-0000-0000-C000-000000000046") : public IPersistStream {
  STDMETHOD(BindToObject)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) PURE;
  STDMETHOD(BindToStorage)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) PURE;
  STDMETHOD(Reduce)(IBindCtx* pbc, DWORD dwReduceHowFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) PURE;
  STDMETHOD(ComposeWith)(IMoniker* pmkRight, BOOL fOnlyIfNotGeneric, IMoniker** ppmkComposite) PURE;
  STDMETHOD(Enum)(BOOL fForward, IEnumMoniker** ppenumMoniker) PURE;
  STDMETHOD(IsEqual)(IMoniker* pmkOtherMoniker) PURE;
  STDMETHOD(Hash)(DWORD* pdwHash) PURE;
  STDMETHOD(IsRunning)(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) PURE;
  STDMETHOD(GetTimeOfLastChange)(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) PURE;
  STDMETHOD(Inverse)(IMoniker** ppmk) PURE;
  STDMETHOD(CommonPrefixWith)(IMoniker* pmkOther, IMoniker** ppmkPrefix) PURE;
  STDMETHOD(RelativePathTo)(IMoniker* pmkOther, IMoniker** ppmkRelPath) PURE;
  STDMETHOD(GetDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) PURE;
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName, ULONG* pchEaten,
                              IMoniker** ppmkOut) PURE;
  STDMETHOD(IsSystemMoniker)(DWORD* pdwMksys) PURE;
};

ZR_INTERFACE(IParseDisplayName, "0000011A-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) PURE;
};

// A bind context with default options (BIND_MAYBOTHERUSER, STGM_READWRITE, no deadline).
WINOLEAPI CreateBindCtx(DWORD reserved, LPBC* ppbc);
// Display names of the form "@ProgID:rest" are handed to the IParseDisplayName of the class
// object that the ProgID names ("@device:..." reaches the device moniker class); MK_E_SYNTAX
// for any other form. *pchEaten is the number of characters consumed.
WINOLEAPI MkParseDisplayName(LPBC pbc, LPCOLESTR szUserName, ULONG* pchEaten, LPMONIKER* ppmk);
#endif  // ZR_COM_HAS_MONIKERS

// ---- property pages ----
#ifndef ZR_COM_HAS_PROPERTYPAGES
#define ZR_COM_HAS_PROPERTYPAGES 1

// Only the array is allocated by the callee; the struct belongs to the caller of GetPages, who
// passes pElems to CoTaskMemFree after use.
typedef struct tagCAUUID {
  ULONG cElems;
  GUID* pElems;  // task memory, freed by the caller
} CAUUID, *LPCAUUID;

typedef struct tagPROPPAGEINFO {
  // Size of the struct in bytes.
  ULONG cb;
  LPOLESTR pszTitle;  // task memory
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO, *LPPROPPAGEINFO;

#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

// The identifiers returned are class IDs of property pages, each of which the frame creates as a
// COM object of its own.
ZR_INTERFACE(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(GetPages)(CAUUID* pPages) PURE;
};
typedef ISpecifyPropertyPages* LPSPECIFYPROPERTYPAGES;

// Implemented by the frame and called by the page, for instance to report through OnStatusChange
// that a value was edited so that the frame can enable its Apply button.
ZR_INTERFACE(IPropertyPageSite, "B196B28C-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(OnStatusChange)(DWORD dwFlags) PURE;
  STDMETHOD(GetLocaleID)(LCID* pLocaleID) PURE;
  STDMETHOD(GetPageContainer)(IUnknown** ppUnk) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* pMsg) PURE;
};
typedef IPropertyPageSite* LPPROPERTYPAGESITE;

// The frame first calls SetPageSite and SetObjects, then Activate and Show; edits reach the
// objects on Apply. On closing it calls Deactivate, SetObjects with a count of 0 and SetPageSite
// with null, so that the page drops its references and no cycle keeps it alive. IsPageDirty
// answers S_OK for changed and S_FALSE for unchanged, so SUCCEEDED cannot tell them apart.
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
#endif  // ZR_COM_HAS_PROPERTYPAGES

// ---- sites and services ----
#ifndef ZR_COM_HAS_SITES
#define ZR_COM_HAS_SITES 1

// Unlike QueryInterface, the result may belong to a different object: guidService names the
// service, and riid the interface wanted on it.
ZR_INTERFACE(IServiceProvider, "6D5140C1-7436-11CE-8034-00AA006009FA") : public IUnknown {
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) PURE;
};
typedef IServiceProvider* LPSERVICEPROVIDER;

// A site often holds a reference to the object it hosts, so the host calls SetSite with null when
// it lets go; otherwise the two would keep each other alive.
ZR_INTERFACE(IObjectWithSite, "FC4801A3-2BA9-11CF-A229-00AA003D7352") : public IUnknown {
  STDMETHOD(SetSite)(IUnknown* pUnkSite) PURE;
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) PURE;
};
typedef IObjectWithSite* LPOBJECTWITHSITE;
#endif  // ZR_COM_HAS_SITES
