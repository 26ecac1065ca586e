// The COM runtime: apartments, object creation, class registration, task memory, GUID text.
//
// In-process only: classes come from modules named by the registry
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32) or from class objects registered in the process
// with CoRegisterClassObject, which take precedence. Objects run on the caller's thread.
#pragma once

#include <windows.h>

#include "objidl.h"
#include "unknwn.h"
#include "wtypes.h"

typedef enum tagCOINIT {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

typedef enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8
} REGCLS;

typedef enum tagMEMCTX { MEMCTX_TASK = 1, MEMCTX_SHARED = 2, MEMCTX_MACSYSTEM = 3, MEMCTX_UNKNOWN = -1, MEMCTX_SAME = -2 } MEMCTX;

typedef struct tagMULTI_QI {
  const IID* pIID;
  IUnknown* pItf;
  HRESULT hr;
} MULTI_QI;

// ---- apartments ----
// Per thread and counted: the first call answers S_OK, later ones with the same model S_FALSE,
// one with another model RPC_E_CHANGED_MODE (and does not count). A thread that never
// initialised is in the multithreaded apartment while any thread of the process is.
WINOLEAPI CoInitialize(LPVOID pvReserved);
WINOLEAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINOLEAPI_(void) CoUninitialize();

// ---- objects and classes ----
// CO_E_NOTINITIALIZED on a thread outside any apartment; REGDB_E_CLASSNOTREG when the class is
// neither registered in the process nor in the registry for an in-process server;
// CO_E_DLLNOTFOUND when its module does not load; CO_E_ERRORINDLL when the module has no
// DllGetClassObject; otherwise what the module answers (CLASS_E_CLASSNOTAVAILABLE, ...).
// Loaded modules stay loaded until CoFreeUnusedLibraries finds them unused.
WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
// With pUnkOuter, riid must be IID_IUnknown (else CLASS_E_NOAGGREGATION).
WINOLEAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
WINOLEAPI CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                             DWORD dwCount, MULTI_QI* pResults);
WINOLEAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                LPDWORD lpdwRegister);
WINOLEAPI CoRevokeClassObject(DWORD dwRegister);
WINOLEAPI CoResumeClassObjects();
WINOLEAPI CoSuspendClassObjects();
// Asks every loaded server module's DllCanUnloadNow and frees those answering S_OK.
WINOLEAPI_(void) CoFreeUnusedLibraries();
WINOLEAPI_(void) CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);

// ---- task memory ----
WINOLEAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb);
// cb 0 with a block frees it and answers NULL.
WINOLEAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
WINOLEAPI_(void) CoTaskMemFree(LPVOID pv);
// The task allocator (dwMemContext must be MEMCTX_TASK or 0); one reference for the caller.
WINOLEAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc);

// ---- GUIDs ----
// A random (version 4) GUID.
WINOLEAPI CoCreateGuid(GUID* pguid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; the characters written with the
// terminator (39), or 0 when cchMax is too small.
WINOLEAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same text in task memory.
WINOLEAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
WINOLEAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// The braced form (hex digits of either case), or a ProgID; NULL gives GUID_NULL.
// CO_E_CLASSSTRING for anything else.
WINOLEAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// The braced form only; NULL gives GUID_NULL; E_INVALIDARG for anything else.
WINOLEAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// HKEY_CLASSES_ROOT\<ProgID>\CLSID, following CurVer for a version-independent ProgID;
// CO_E_CLASSSTRING when the ProgID is not registered or names no valid CLSID.
WINOLEAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKEY_CLASSES_ROOT\CLSID\{...}\ProgID in task memory; REGDB_E_CLASSNOTREG when there is none.
WINOLEAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// ---- streams on global memory ----
// A stream over the block (NULL: a new, empty MOVEABLE block); its size is the block's size and
// writing past the end grows the block. With fDeleteOnRelease the block is freed when the last
// stream on it (clones included) is released. Positions and sizes are limited to 32 bits.
WINOLEAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
WINOLEAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// ---- what server modules export ----
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow(void);
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

// ---- monikers and the running object table ----
// A bind context with default options (BIND_MAYBOTHERUSER, STGM_READWRITE, no deadline) whose
// running object table is the process's.
WINOLEAPI CreateBindCtx(DWORD reserved, LPBC* ppbc);
// The process-wide running object table; one reference for the caller.
WINOLEAPI GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* pprot);
// Display name delimiter + item; equal to another item moniker with the same item text, case
// ignored. Binds through the running object table.
WINOLEAPI CreateItemMoniker(LPCOLESTR lpszDelim, LPCOLESTR lpszItem, LPMONIKER* ppmk);
// Display name the path; equal to another file moniker with the same path. Binds through the
// running object table.
WINOLEAPI CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER* ppmk);
// Display names of the form "@ProgID:rest" are handed to the IParseDisplayName of the class
// object that the ProgID names ("@device:..." reaches the device moniker class); MK_E_SYNTAX
// for any other form. *pchEaten is the number of characters consumed. Defined by the
// DirectShow layer (zr_dshow), which owns the device moniker class.
WINOLEAPI MkParseDisplayName(LPBC pbc, LPCOLESTR szUserName, ULONG* pchEaten, LPMONIKER* ppmk);
