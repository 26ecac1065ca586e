// URL monikers: binding to a URL's data with progress reported through a bind-status callback.
// Binding is synchronous on this platform: BindToStorage calls the callback on the caller's thread
// (OnStartBinding, OnProgress, OnDataAvailable, ..., OnStopBinding) and returns when the data is
// all there. http, https, ftp and file URLs are read with libcurl.
#pragma once

#include "objidl.h"

#ifndef INET_E_INVALID_URL
#define INET_E_INVALID_URL _HRESULT_TYPEDEF_(0x800C0002L)
#define INET_E_CANNOT_CONNECT _HRESULT_TYPEDEF_(0x800C0004L)
#define INET_E_RESOURCE_NOT_FOUND _HRESULT_TYPEDEF_(0x800C0005L)
#define INET_E_OBJECT_NOT_FOUND _HRESULT_TYPEDEF_(0x800C0006L)
#define INET_E_DATA_NOT_AVAILABLE _HRESULT_TYPEDEF_(0x800C0007L)
#define INET_E_DOWNLOAD_FAILURE _HRESULT_TYPEDEF_(0x800C0008L)
#define INET_E_UNKNOWN_PROTOCOL _HRESULT_TYPEDEF_(0x800C000DL)
#endif

struct IStorage;

typedef enum tagTYMED {
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  TYMED_ISTORAGE = 8,
  TYMED_NULL = 0
} TYMED;

typedef enum tagDVASPECT { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 } DVASPECT;

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;  // target device: always null here
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC;

typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
} STGMEDIUM;

ZR_INTERFACE(IEnumFORMATETC, "00000103-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFORMATETC** ppenum) PURE;
};

// Bind flags asked for by the callback (GetBindInfo).
enum {
  BINDF_ASYNCHRONOUS = 0x1,
  BINDF_ASYNCSTORAGE = 0x2,
  BINDF_NOPROGRESSIVERENDERING = 0x4,
  BINDF_OFFLINEOPERATION = 0x8,
  BINDF_GETNEWESTVERSION = 0x10,
  BINDF_NOWRITECACHE = 0x20,
  BINDF_NEEDFILE = 0x40,
  BINDF_PULLDATA = 0x80
};

// grfBSCF of OnDataAvailable.
enum {
  BSCF_FIRSTDATANOTIFICATION = 0x1,
  BSCF_INTERMEDIATEDATANOTIFICATION = 0x2,
  BSCF_LASTDATANOTIFICATION = 0x4,
  BSCF_DATAFULLYAVAILABLE = 0x8,
  BSCF_AVAILABLEDATASIZEUNKNOWN = 0x10
};

// Status codes of OnProgress.
enum {
  BINDSTATUS_FINDINGRESOURCE = 1,
  BINDSTATUS_CONNECTING = 2,
  BINDSTATUS_REDIRECTING = 3,
  BINDSTATUS_BEGINDOWNLOADDATA = 4,
  BINDSTATUS_DOWNLOADINGDATA = 5,
  BINDSTATUS_ENDDOWNLOADDATA = 6,
  BINDSTATUS_MIMETYPEAVAILABLE = 13
};

enum { BINDVERB_GET = 0, BINDVERB_POST = 1, BINDVERB_PUT = 2, BINDVERB_CUSTOM = 3 };

typedef struct _tagBINDINFO {
  ULONG cbSize;
  LPWSTR szExtraInfo;
  STGMEDIUM stgmedData;
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  LPWSTR szCustomVerb;
  DWORD cbstgmedData;
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
  IID iid;
  IUnknown* pUnk;
  DWORD dwReserved;
} BINDINFO;

ZR_INTERFACE(IBinding, "79EAC9C0-BAF9-11CE-8C82-00AA004BA90B") : public IUnknown {
  STDMETHOD(Abort)() PURE;
  STDMETHOD(Suspend)() PURE;
  STDMETHOD(Resume)() PURE;
  STDMETHOD(SetPriority)(LONG nPriority) PURE;
  STDMETHOD(GetPriority)(LONG* pnPriority) PURE;
  STDMETHOD(GetBindResult)(CLSID* pclsidProtocol, DWORD* pdwResult, LPOLESTR* pszResult, DWORD* pdwReserved) PURE;
};

ZR_INTERFACE(IBindStatusCallback, "79EAC9C1-BAF9-11CE-8C82-00AA004BA90B") : public IUnknown {
  STDMETHOD(OnStartBinding)(DWORD dwReserved, IBinding* pib) PURE;
  STDMETHOD(GetPriority)(LONG* pnPriority) PURE;
  STDMETHOD(OnLowResource)(DWORD reserved) PURE;
  STDMETHOD(OnProgress)(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) PURE;
  STDMETHOD(OnStopBinding)(HRESULT hresult, LPCWSTR szError) PURE;
  STDMETHOD(GetBindInfo)(DWORD* grfBINDF, BINDINFO* pbindinfo) PURE;
  STDMETHOD(OnDataAvailable)(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) PURE;
  STDMETHOD(OnObjectAvailable)(REFIID riid, IUnknown* punk) PURE;
};
typedef IBindStatusCallback* LPBINDSTATUSCALLBACK;

// Only its identifier is used here: callbacks that are not extended refuse it.
ZR_INTERFACE(IBindStatusCallbackEx, "AAA74EF9-8EE7-4659-88D9-F8C504DA73CC") : public IBindStatusCallback {
  STDMETHOD(GetBindInfoEx)(DWORD* grfBINDF, BINDINFO* pbindinfo, DWORD* grfBINDF2, DWORD* pdwReserved) PURE;
};

ZR_INTERFACE(IBindHost, "FC4801A1-2BA9-11CF-A229-00AA003D7352") : public IUnknown {
  STDMETHOD(CreateMoniker)(LPOLESTR szName, IBindCtx* pBC, IMoniker** ppmk, DWORD dwReserved) PURE;
  STDMETHOD(MonikerBindToStorage)(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC, REFIID riid,
                                  void** ppvObj) PURE;
  STDMETHOD(MonikerBindToObject)(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC, REFIID riid,
                                 void** ppvObj) PURE;
};

// An object that loads itself from what a moniker names (the moniker binds to storage).
ZR_INTERFACE(IPersistMoniker, "79EAC9C9-BAF9-11CE-8C82-00AA004BA90B") : public IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(BOOL fFullyAvailable, IMoniker* pimkName, IBindCtx* pibc, DWORD grfMode) PURE;
  STDMETHOD(Save)(IMoniker* pimkName, IBindCtx* pbc, BOOL fRemember) PURE;
  STDMETHOD(SaveCompleted)(IMoniker* pimkName, IBindCtx* pibc) PURE;
  STDMETHOD(GetCurMoniker)(IMoniker** ppimkName) PURE;
};

// The bind context's object parameter under which the bind-status callback is kept.
#define SZ_BSCB_HOLDER u"_BSCB_Holder_"

// A URL moniker for szURL, relative to the URL moniker pmkContext when given.
WINOLEAPI CreateURLMoniker(IMoniker* pmkContext, LPCWSTR szURL, IMoniker** ppmk);
// A URL moniker's storage is the URL's data read into memory: a transfer longer than the limit
// (512 MiB) fails with HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), one that stays below 1 KiB a
// second for 30 s with INET_E_DOWNLOAD_FAILURE. Tests set smaller limits; 0 restores a default.
void ZRSetUrlDownloadLimits(ULONGLONG maxBytes, DWORD stallSeconds);
// A new bind context carrying the callback; bind options are copied from pbc when given.
WINOLEAPI CreateAsyncBindCtxEx(IBindCtx* pbc, DWORD dwOptions, IBindStatusCallback* pbsc,
                               IEnumFORMATETC* penumfmtetc, IBindCtx** ppbc, DWORD reserved);
// Keeps the callback in the bind context (the previous one, if any, to *ppbscPrevious).
WINOLEAPI RegisterBindStatusCallback(IBindCtx* pbc, IBindStatusCallback* pbsc, IBindStatusCallback** ppbscPrevious,
                                     DWORD dwReserved);

// The MIME type that the data's first bytes show (the URL's extension when there are no bytes),
// in task memory for the caller (CoTaskMemFree). Known signatures only; text gives "text/plain",
// anything else "application/octet-stream". A proposed type is kept when the data does not
// contradict it. E_INVALIDARG without output, or without both data and URL.
WINOLEAPI FindMimeFromData(IBindCtx* pBC, LPCWSTR pwzUrl, LPVOID pBuffer, DWORD cbSize, LPCWSTR pwzMimeProposed,
                           DWORD dwMimeFlags, LPWSTR* ppwzMimeOut, DWORD dwReserved);
