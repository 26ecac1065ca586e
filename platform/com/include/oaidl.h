// OLE Automation types and interfaces: SAFEARRAY, VARIANT, IDispatch, type information,
// error information, property bags.
#pragma once

#include "objidl.h"

// Declares the data and interfaces through which Automation clients and servers meet. A VARIANT
// carries one tagged value, DISPPARAMS packs such values for IDispatch::Invoke, and EXCEPINFO
// brings a failure back; the description structures are what ITypeInfo and ITypeLib hand out about
// the members behind the DISPIDs. Layouts and constant values are a binary contract, so members
// cannot be reordered or resized. The structures free nothing themselves: whoever holds one must
// release its contents by the matching call. The forward declarations let them point to interfaces
// defined further down.
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;
struct IRecordInfo;
struct tagARRAYDESC;

// ---- SAFEARRAY ----

typedef struct tagSAFEARRAYBOUND {
  // A count, not the last index: 5 elements with a lower bound of 1 have the indexes 1 to 5.
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// Bounds are stored in reverse order: rgsabound[cDims - 1] is the first (left-most) dimension,
// which varies fastest in memory.
typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  // Bytes per element. The data takes this times the product of the element counts: 2 by 3 LONGs
  // need 2 * 3 * 4 = 24 bytes.
  ULONG cbElements;
  // While this is not zero the array may be neither resized nor destroyed, since someone holds a
  // pointer into the data.
  ULONG cLocks;
  PVOID pvData;
  // Really cDims entries long: the descriptor is allocated past the end of the struct, so sizeof
  // covers one dimension only. A 2 by 3 array has 2 elements in rgsabound[1] and 3 in
  // rgsabound[0].
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001         // on the stack: Destroy frees neither descriptor nor data
#define FADF_STATIC 0x0002       // static memory: likewise
#define FADF_EMBEDDED 0x0004     // inside a structure: likewise
#define FADF_FIXEDSIZE 0x0010    // may not be resized
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
// These four mark elements that own something, so that destroying or copying the array frees
// strings, releases interfaces or clears variants instead of just moving bytes.
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
// The bits that none of the flags above uses.
#define FADF_RESERVED 0xF008

// ---- VARIANT ----

typedef struct tagVARIANT VARIANT;
typedef struct tagVARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// One tagged value: vt tells which union member is live, and reading another one reinterprets its
// bytes. With VT_BYREF the member is a pointer to storage owned elsewhere; with VT_ARRAY it is
// parray. A new variable needs vt = VT_EMPTY before it is cleared or assigned, or a garbage
// pointer could be freed.
struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      // The three reserved words bring the value to offset 8. They are not free for other use,
      // because decVal keeps its scale, sign and high part there.
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        // VARIANT_TRUE is -1, all bits set, so storing a C++ true (1) gives a value that does not
        // compare equal to it.
        VARIANT_BOOL boolVal;
        // Goes with VT_ERROR. An omitted optional argument travels this way, with
        // DISP_E_PARAMNOTFOUND as its value.
        SCODE scode;
        CY cyVal;
        // Days since 30 December 1899 with the time of day as the fraction: 45000.5 is noon of day
        // 45000.
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // A DECIMAL held by value does not fit here beside vt, so only the pointer form is in this
        // union; the value form is decVal below.
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        };
      };
    };
    DECIMAL decVal;  // overlays vt with wReserved: set vt after the value
  };
};

// The header takes 8 bytes and the widest member, the pair of record pointers, takes two more
// pointers: 8 + 2 * 8 = 24 bytes with 64-bit pointers, 8 + 2 * 4 = 16 with 32-bit ones.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "VARIANT layout");

// Accessors.
#define V_UNION(X, Y) ((X)->Y)
// The accessors take a pointer and give an lvalue, so they can also be assigned to. None of them
// checks vt; that is up to the caller.
#define V_VT(X) ((X)->vt)
#define V_RECORDINFO(X) ((X)->pRecInfo)
#define V_RECORD(X) ((X)->pvRecord)
// The three tests give the masked bit, not 0 or 1, so compare the result with zero and not with
// TRUE.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_ISVECTOR(X) (V_VT(X) & VT_VECTOR)
#define V_NONE(X) V_I2(X)
#define V_UI1(X) V_UNION(X, bVal)
#define V_UI1REF(X) V_UNION(X, pbVal)
#define V_I2(X) V_UNION(X, iVal)
#define V_I2REF(X) V_UNION(X, piVal)
#define V_I4(X) V_UNION(X, lVal)
#define V_I4REF(X) V_UNION(X, plVal)
#define V_I8(X) V_UNION(X, llVal)
#define V_I8REF(X) V_UNION(X, pllVal)
#define V_R4(X) V_UNION(X, fltVal)
#define V_R4REF(X) V_UNION(X, pfltVal)
#define V_R8(X) V_UNION(X, dblVal)
#define V_R8REF(X) V_UNION(X, pdblVal)
#define V_I1(X) V_UNION(X, cVal)
#define V_I1REF(X) V_UNION(X, pcVal)
#define V_UI2(X) V_UNION(X, uiVal)
#define V_UI2REF(X) V_UNION(X, puiVal)
#define V_UI4(X) V_UNION(X, ulVal)
#define V_UI4REF(X) V_UNION(X, pulVal)
#define V_UI8(X) V_UNION(X, ullVal)
#define V_UI8REF(X) V_UNION(X, pullVal)
#define V_INT(X) V_UNION(X, intVal)
#define V_INTREF(X) V_UNION(X, pintVal)
#define V_UINT(X) V_UNION(X, uintVal)
#define V_UINTREF(X) V_UNION(X, puintVal)
// Both pointer-sized accessors yield the 64-bit members whatever the pointer size of the build.
#define V_INT_PTR(X) V_UNION(X, llVal)
#define V_UINT_PTR(X) V_UNION(X, ullVal)
#define V_CY(X) V_UNION(X, cyVal)
#define V_CYREF(X) V_UNION(X, pcyVal)
#define V_DATE(X) V_UNION(X, date)
#define V_DATEREF(X) V_UNION(X, pdate)
#define V_BSTR(X) V_UNION(X, bstrVal)
#define V_BSTRREF(X) V_UNION(X, pbstrVal)
#define V_DISPATCH(X) V_UNION(X, pdispVal)
#define V_DISPATCHREF(X) V_UNION(X, ppdispVal)
#define V_ERROR(X) V_UNION(X, scode)
#define V_ERRORREF(X) V_UNION(X, pscode)
#define V_BOOL(X) V_UNION(X, boolVal)
#define V_BOOLREF(X) V_UNION(X, pboolVal)
#define V_UNKNOWN(X) V_UNION(X, punkVal)
#define V_UNKNOWNREF(X) V_UNION(X, ppunkVal)
#define V_VARIANTREF(X) V_UNION(X, pvarVal)
#define V_ARRAY(X) V_UNION(X, parray)
#define V_ARRAYREF(X) V_UNION(X, pparray)
#define V_BYREF(X) V_UNION(X, byref)
#define V_DECIMAL(X) V_UNION(X, decVal)
#define V_DECIMALREF(X) V_UNION(X, pdecVal)

// ---- dispatch ----

typedef struct tagDISPPARAMS {
  // With no named arguments, parameter i is rgvarg[cArgs - 1 - i]: a call f(10, 20) has 20 in
  // rgvarg[0] and 10 in rgvarg[1].
  VARIANTARG* rgvarg;         // arguments in reverse order
  DISPID* rgdispidNamedArgs;  // DISPIDs of the named arguments (the first cNamedArgs of rgvarg)
  UINT cArgs;
  // Included in cArgs, not added to it. Setting Item(2) to 7 passes cArgs = 2 and cNamedArgs = 1,
  // with 7 in rgvarg[0] named DISPID_PROPERTYPUT and the index 2 in rgvarg[1].
  UINT cNamedArgs;
} DISPPARAMS;

// Filled in when Invoke returns DISP_E_EXCEPTION. The three strings then belong to the caller, who
// frees them with SysFreeString.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When not null, the caller runs this before reading the strings; it lets a server put off
  // building them until someone wants them.
  HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  // Either this or wCode identifies the error; the other one is zero.
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
// The default member, used when a script applies an object as a value or indexes it without naming
// a member.
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
// The member that returns the enumerator behind a For Each loop, which is then queried for
// IEnumVARIANT.
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
#define MEMBERID_NIL DISPID_UNKNOWN
#define ID_DEFAULTINST (-2)

// Bits for wFlags. A caller whose syntax cannot tell a method from a property read passes both,
// 0x1 | 0x2 = 0x3. The values equal those of INVOKEKIND, so the flags can be masked with a
// function's invkind.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// ---- type information ----

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  // The number of kinds, 8, and not a kind itself.
  TKIND_MAX
} TYPEKIND;

// Describes a type recursively, with vt choosing the union member. A LONG* is VT_PTR whose lptdesc
// points to a second TYPEDESC with VT_I4; a simple type such as VT_I4 leaves the union unused.
typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC* lptdesc;    // VT_PTR, VT_SAFEARRAY
    struct tagARRAYDESC* lpadesc;   // VT_CARRAY
    // Has a meaning only for the ITypeInfo that supplied it; GetRefTypeInfo on that object turns
    // it into the type.
    HREFTYPE hreftype;              // VT_USERDEFINED
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagARRAYDESC {
  TYPEDESC tdescElem;
  USHORT cDims;
  // Runs on for cDims entries past the declared one, as rgsabound does in SAFEARRAY.
  SAFEARRAYBOUND rgbounds[1];
} ARRAYDESC;

typedef struct tagPARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
} PARAMDESCEX, *LPPARAMDESCEX;

typedef struct tagPARAMDESC {
  // Valid only when wParamFlags has PARAMFLAG_FHASDEFAULT.
  LPPARAMDESCEX pparamdescex;
  USHORT wParamFlags;
} PARAMDESC, *LPPARAMDESC;

#define PARAMFLAG_NONE 0x00
// The flags combine: a parameter that is the result of the call has FOUT and FRETVAL, 0x02 | 0x08
// = 0x0A.
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC, *LPIDLDESC;

#define IDLFLAG_NONE PARAMFLAG_NONE
#define IDLFLAG_FIN PARAMFLAG_FIN
#define IDLFLAG_FOUT PARAMFLAG_FOUT
#define IDLFLAG_FLCID PARAMFLAG_FLCID
#define IDLFLAG_FRETVAL PARAMFLAG_FRETVAL

typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    // Both views put their flags word behind one pointer-sized field, and the IDLFLAG values are
    // the PARAMFLAG ones, so the direction bits read the same through either.
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC, *LPELEMDESC;

// Obtained from GetTypeAttr and given back to the same type information through ReleaseTypeAttr,
// never freed directly. The counts bound the indexes of other calls: cFuncs for GetFuncDesc, cVars
// for GetVarDesc, cImplTypes for GetRefTypeOfImplType.
typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Meaningful only for TKIND_ALIAS, where it is the type that the alias stands for.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

typedef enum tagTYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000
} TYPEFLAGS;

typedef enum tagFUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH } FUNCKIND;
typedef enum tagINVOKEKIND {
  // A readable and writable property has one FUNCDESC for each accessor, all with the same memid,
  // so a lookup by memid alone is ambiguous and must compare this kind too.
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;
typedef enum tagCALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL = 2,
  CC_PASCAL = CC_MSCPASCAL,
  CC_MACPASCAL = 3,
  CC_STDCALL = 4,
  CC_FPFASTCALL = 5,
  CC_SYSCALL = 6,
  CC_MPWCDECL = 7,
  CC_MPWPASCAL = 8,
  CC_MAX = 9
} CALLCONV;

typedef enum tagFUNCFLAGS {
  FUNCFLAG_FRESTRICTED = 0x1,
  FUNCFLAG_FSOURCE = 0x2,
  FUNCFLAG_FBINDABLE = 0x4,
  FUNCFLAG_FREQUESTEDIT = 0x8,
  FUNCFLAG_FDISPLAYBIND = 0x10,
  FUNCFLAG_FDEFAULTBIND = 0x20,
  FUNCFLAG_FHIDDEN = 0x40,
  FUNCFLAG_FUSESGETLASTERROR = 0x80,
  FUNCFLAG_FDEFAULTCOLLELEM = 0x100,
  FUNCFLAG_FUIDEFAULT = 0x200,
  FUNCFLAG_FNONBROWSABLE = 0x400,
  FUNCFLAG_FREPLACEABLE = 0x800,
  FUNCFLAG_FIMMEDIATEBIND = 0x1000
} FUNCFLAGS;

typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  // One entry for each of the cParams parameters in declared order, the opposite of the order in
  // rgvarg.
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // A byte offset and not a slot number: with 8-byte pointers the first method after the 3 of
  // IUnknown and the 4 of IDispatch is at 7 * 8 = 56.
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC, *LPFUNCDESC;

typedef enum tagVARKIND { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH } VARKIND;

typedef enum tagVARFLAGS {
  VARFLAG_FREADONLY = 0x1,
  VARFLAG_FSOURCE = 0x2,
  VARFLAG_FBINDABLE = 0x4,
  VARFLAG_FREQUESTEDIT = 0x8,
  VARFLAG_FDISPLAYBIND = 0x10,
  VARFLAG_FDEFAULTBIND = 0x20,
  VARFLAG_FHIDDEN = 0x40,
  VARFLAG_FRESTRICTED = 0x80,
  VARFLAG_FDEFAULTCOLLELEM = 0x100,
  VARFLAG_FUIDEFAULT = 0x200,
  VARFLAG_FNONBROWSABLE = 0x400,
  VARFLAG_FREPLACEABLE = 0x800,
  VARFLAG_FIMMEDIATEBIND = 0x1000
} VARFLAGS;

typedef struct tagVARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;           // VAR_PERINSTANCE
    VARIANT* lpvarValue;   // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  // Decides which union member is valid. Enumeration members are VAR_CONST, with their number in
  // lpvarValue.
  VARKIND varkind;
} VARDESC, *LPVARDESC;

// Flags of an interface within a coclass. The default event interface has both FDEFAULT and
// FSOURCE, 0x1 | 0x2 = 0x3.
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 } SYSKIND;

typedef enum tagLIBFLAGS {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8
} LIBFLAGS;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

typedef enum tagDESCKIND {
  // ITypeComp::Bind reports an unknown name with this kind and a success code, so testing the
  // HRESULT alone is not enough.
  DESCKIND_NONE = 0,
  DESCKIND_FUNCDESC,
  DESCKIND_VARDESC,
  DESCKIND_TYPECOMP,
  DESCKIND_IMPLICITAPPOBJ,
  DESCKIND_MAX
} DESCKIND;

// Carries no tag of its own: only the DESCKIND returned beside it tells which pointer is valid and
// so how it must be released.
typedef union tagBINDPTR {
  FUNCDESC* lpfuncdesc;
  VARDESC* lpvardesc;
  ITypeComp* lptcomp;
} BINDPTR, *LPBINDPTR;

// ---- interfaces ----

ZR_INTERFACE(IDispatch, "00020400-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;

ZR_INTERFACE(ITypeComp, "00020403-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Bind)(LPOLESTR szName, ULONG lHashVal, WORD wFlags, ITypeInfo** ppTInfo, DESCKIND* pDescKind,
                  BINDPTR* pBindPtr) PURE;
  STDMETHOD(BindType)(LPOLESTR szName, ULONG lHashVal, ITypeInfo** ppTInfo, ITypeComp** ppTComp) PURE;
};
typedef ITypeComp* LPTYPECOMP;

// Descriptions are fetched by index, names and documentation by MEMBERID. Each description must go
// back through the matching Release method of the same object. Invoke calls through the vtable of
// pvInstance, which must therefore point to the interface described here; a server can forward its
// own IDispatch::Invoke to it.
ZR_INTERFACE(ITypeInfo, "00020401-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) PURE;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** ppVarDesc) PURE;
  STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) PURE;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) PURE;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) PURE;
  STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) PURE;
  STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) PURE;
  STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                         WORD* pwOrdinal) PURE;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) PURE;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) PURE;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) PURE;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) PURE;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) PURE;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) PURE;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* pVarDesc) PURE;
};
typedef ITypeInfo* LPTYPEINFO;

// GetTypeInfoCount returns the count itself, unlike the IDispatch method of that name, which
// returns an HRESULT. GetDocumentation takes the index -1 for the library itself.
ZR_INTERFACE(ITypeLib, "00020402-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) PURE;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) PURE;
  STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
  STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) PURE;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) PURE;
  STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                      USHORT* pcFound) PURE;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) PURE;
};
typedef ITypeLib* LPTYPELIB;

// Lets code handle a VT_RECORD value without knowing its layout. GetFieldNoCopy refers into the
// record's own memory, so its result must not outlive the record, while GetField gives a copy that
// the caller clears.
ZR_INTERFACE(IRecordInfo, "0000002F-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(RecordInit)(PVOID pvNew) PURE;
  STDMETHOD(RecordClear)(PVOID pvExisting) PURE;
  STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) PURE;
  STDMETHOD(GetGuid)(GUID* pguid) PURE;
  STDMETHOD(GetName)(BSTR* pbstrName) PURE;
  STDMETHOD(GetSize)(ULONG* pcbSize) PURE;
  STDMETHOD(GetTypeInfo)(ITypeInfo** ppTypeInfo) PURE;
  STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) PURE;
  STDMETHOD(GetFieldNoCopy)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField, PVOID* ppvDataCArray) PURE;
  STDMETHOD(PutField)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) PURE;
  STDMETHOD(PutFieldNoCopy)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) PURE;
  STDMETHOD(GetFieldNames)(ULONG* pcNames, BSTR* rgBstrNames) PURE;
  STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo* pRecordInfo) PURE;
  STDMETHOD_(PVOID, RecordCreate)() PURE;
  STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID* ppvDest) PURE;
  STDMETHOD(RecordDestroy)(PVOID pvRecord) PURE;
};
typedef IRecordInfo* LPRECORDINFO;

// Next may deliver fewer items than asked for and then returns S_FALSE, so a loop has to go by
// pCeltFetched. The caller clears each VARIANT received.
ZR_INTERFACE(IEnumVARIANT, "00020404-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) PURE;
};
typedef IEnumVARIANT* LPENUMVARIANT;

// ---- error information ----

ZR_INTERFACE(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119") : public IUnknown {
  STDMETHOD(GetGUID)(GUID* pGUID) PURE;
  STDMETHOD(GetSource)(BSTR* pBstrSource) PURE;
  STDMETHOD(GetDescription)(BSTR* pBstrDescription) PURE;
  STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) PURE;
  STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) PURE;
};
typedef IErrorInfo* LPERRORINFO;

// The writing side of an error object: a server fills it in, queries it for IErrorInfo and passes
// that to SetErrorInfo for the calling thread.
ZR_INTERFACE(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119") : public IUnknown {
  STDMETHOD(SetGUID)(REFGUID rguid) PURE;
  STDMETHOD(SetSource)(LPOLESTR szSource) PURE;
  STDMETHOD(SetDescription)(LPOLESTR szDescription) PURE;
  STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) PURE;
  STDMETHOD(SetHelpContext)(DWORD dwHelpContext) PURE;
};
typedef ICreateErrorInfo* LPCREATEERRORINFO;

// A caller asks this before using the thread's error object, which might otherwise be left over
// from an unrelated call.
ZR_INTERFACE(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119") : public IUnknown {
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;
};
typedef ISupportErrorInfo* LPSUPPORTERRORINFO;

// Collects the errors of single properties while an object loads, so that IPropertyBag::Read can
// report details beyond its HRESULT.
ZR_INTERFACE(IErrorLog, "3127CA40-446E-11CE-8135-00AA004BB851") : public IUnknown {
  STDMETHOD(AddError)(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) PURE;
};
typedef IErrorLog* LPERRORLOG;

// ---- property bags ----

ZR_INTERFACE(IPropertyBag, "55272A00-42CB-11CE-8135-00AA004BB851") : public IUnknown {
  STDMETHOD(Read)(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) PURE;
  STDMETHOD(Write)(LPCOLESTR pszPropName, VARIANT* pVar) PURE;
};
typedef IPropertyBag* LPPROPERTYBAG;
