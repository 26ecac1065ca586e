// OLE Automation functions: BSTR, VARIANT, variant time, SAFEARRAY, error information.
#pragma once

#include "oaidl.h"
#include "objbase.h"

// ---- BSTR ----
// Windows layout: a 32-bit byte length stored just before the characters, and a terminating
// zero character after them (not counted). A null BSTR is an empty string.
WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR* psz);
// ui characters; strIn may be null (the characters are then zero).
WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// len bytes (psz may be null), then a zero character.
WINOLEAUTAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replace *pbstr with a new copy of psz (which may point into *pbstr); FALSE when out of memory.
WINOLEAUTAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
WINOLEAUTAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len);
WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString);
WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr);
WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr);

// ---- VARIANT ----
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#define VAR_VALIDDATE ((DWORD)0x00000004)
#define VAR_CALENDAR_HIJRI ((DWORD)0x00000008)
#define VAR_LOCALBOOL ((DWORD)0x00000010)
#define VAR_FORMAT_NOSUBSTITUTE ((DWORD)0x00000020)
#define VAR_FOURDIGITYEARS ((DWORD)0x00000040)
#define VAR_CALENDAR_THAI ((DWORD)0x00000080)
#define VAR_CALENDAR_GREGORIAN ((DWORD)0x00000100)
#ifndef LOCALE_NOUSEROVERRIDE
#define LOCALE_NOUSEROVERRIDE 0x80000000
#endif

WINOLEAUTAPI_(void) VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, array, record; releases interfaces; VT_BYREF owns nothing)
// and leaves VT_EMPTY. DISP_E_BADVARTYPE for an unknown type, DISP_E_ARRAYISLOCKED for a locked
// array (the variant is then left as it was).
WINOLEAUTAPI VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies deeply (VT_BYREF copies only the reference).
WINOLEAUTAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to.
WINOLEAUTAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Text is read and written in the invariant form whatever the locale: numbers with '.' as the
// decimal point, dates as "MM/DD/YYYY HH:MM:SS" (either part left out when it is zero).
// VT_BOOL becomes "-1"/"0" as text, or "True"/"False" with VARIANT_ALPHABOOL or
// VARIANT_LOCALBOOL. The destination is left unchanged on failure: DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, DISP_E_BADVARTYPE. Source and destination may be the same variant.
WINOLEAUTAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
WINOLEAUTAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                 VARTYPE vt);

// ---- variant time (days since 1899-12-30; the fraction is the time of day) ----
// Whole seconds (milliseconds are ignored); FALSE for a date outside 100..9999 or a bad field.
WINOLEAUTAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);
// Rounded to the nearest second; FALSE outside 100..9999.
WINOLEAUTAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);

// ---- SAFEARRAY ----
// Index vectors (rgIndices) give the first dimension first, as SafeArrayCreate's bounds do.
WINOLEAUTAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
WINOLEAUTAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
WINOLEAUTAPI SafeArrayAllocData(SAFEARRAY* psa);
WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, PVOID pvExtra);
WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra);
WINOLEAUTAPI SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);
WINOLEAUTAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa);
WINOLEAUTAPI SafeArrayDestroyData(SAFEARRAY* psa);
// Arrays marked FADF_AUTO, FADF_STATIC or FADF_EMBEDDED have their elements cleared but neither
// their data nor their descriptor freed. DISP_E_ARRAYISLOCKED while locked.
WINOLEAUTAPI SafeArrayDestroy(SAFEARRAY* psa);
// Changes the last dimension (rgsabound[0]); elements beyond a smaller size are cleared.
WINOLEAUTAPI SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
WINOLEAUTAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa);
WINOLEAUTAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa);
WINOLEAUTAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
WINOLEAUTAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
WINOLEAUTAPI SafeArrayLock(SAFEARRAY* psa);
WINOLEAUTAPI SafeArrayUnlock(SAFEARRAY* psa);
WINOLEAUTAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
WINOLEAUTAPI SafeArrayUnaccessData(SAFEARRAY* psa);
// Copies the element out: a new BSTR, a VariantCopy into an uninitialised VARIANT, an
// interface with a reference added.
WINOLEAUTAPI SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
// pv is the BSTR or interface pointer itself for those types, else the address of the value.
WINOLEAUTAPI SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
WINOLEAUTAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
WINOLEAUTAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);
WINOLEAUTAPI SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo);
WINOLEAUTAPI SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo);
WINOLEAUTAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID guid);
WINOLEAUTAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid);
// From the descriptor's stored type, or from FADF_BSTR/UNKNOWN/DISPATCH/VARIANT; E_INVALIDARG
// for a descriptor that says nothing about its type.
WINOLEAUTAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

// ---- error information (per thread) ----
// Replaces the thread's error object (null clears it).
WINOLEAUTAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands over the thread's error object and clears it; S_FALSE with null when there is none.
WINOLEAUTAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new error object implementing ICreateErrorInfo and IErrorInfo.
WINOLEAUTAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// ---- type libraries and dispatch over type information ----
// Type libraries here are tables in the code (zr_typeinfo.h). LoadTypeLib takes the path of a
// module that exports its tables (ZR_EXPORT_TYPELIB); the module stays loaded while the library
// object lives. TYPE_E_CANTLOADLIBRARY when the file does not load or exports no tables.
typedef enum tagREGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER, REGKIND_NONE } REGKIND;
WINOLEAUTAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
WINOLEAUTAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// The library registered under HKEY_CLASSES_ROOT\TypeLib\{libid}: the exact major version and
// the highest minor version at least wVerMinor. TYPE_E_LIBNOTREGISTERED when there is none.
WINOLEAUTAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
WINOLEAUTAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);
// Writes TypeLib\{libid}\<major>.<minor> (description, FLAGS, HELPDIR, <lcid>\win32 = the path)
// and Interface\{iid} for every dual interface and dispinterface of the library.
WINOLEAUTAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote for that version (and TypeLib\{libid} when no other version
// is left). TYPE_E_REGISTRYACCESS when the version is not registered.
WINOLEAUTAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);

// An object whose IDispatch calls ptinfo->Invoke on pvThis; the returned IUnknown answers
// IUnknown and IDispatch. punkOuter is accepted and not used.
WINOLEAUTAPI CreateStdDispatch(IUnknown* punkOuter, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunkStdDisp);
WINOLEAUTAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
WINOLEAUTAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                        VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
// The argument at position (named by its position, or positional), coerced to vtTarg.
WINOLEAUTAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult,
                          UINT* puArgErr);

namespace zr {
// Bytes of a scalar VARIANT type held by value (VT_I1 to VT_DATE, VT_ERROR, VT_INT...); 0 for
// every other type.
ULONG VariantScalarSize(VARTYPE vt);
}  // namespace zr
