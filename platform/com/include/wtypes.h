// Base types of COM and OLE Automation: variant types, currency, decimal, Boolean, contexts.
#pragma once

#include <windows.h>

#include "basetyps.h"

// Defines the plain values and constants that automation interfaces exchange. A type number keeps
// its base type in the low twelve bits and adds flag bits above them for vectors, arrays and
// references. The currency and decimal unions show the same bytes as parts or as one wide integer,
// and the closing assertion pins their sizes.
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef VARIANT_BOOL _VARIANT_BOOL;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;
typedef LONG SCODE;
typedef LONG* PSCODE;
typedef void* HMETAFILEPICT;
typedef ULONG PROPID;

// All sixteen bits are set, so bitwise NOT turns it into VARIANT_FALSE; a plain 1 does not compare
// equal to it.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_BSTR_BLOB = 0x0fff,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0x0fff,
  // Strips the flags: an array of variants is 0x2000 | 12 = 0x200C, and masking gives back 12.
  VT_TYPEMASK = 0x0fff
};

// Currency: a 64-bit integer scaled by 10000.
typedef union tagCY {
  // Low half first, to match int64 on a little-endian machine: 1.5 is stored as 15000, so Lo is
  // 15000 and Hi is 0.
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY, *LPCY;

// Decimal: a 96-bit magnitude, a power-of-ten scale (0..28) and a sign (DECIMAL_NEG).
typedef struct tagDEC {
  USHORT wReserved;
  union {
    struct {
      // The value is the magnitude divided by ten to the scale: -1.25 is Lo32 = 125, scale = 2,
      // sign = 0x80.
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
} DECIMAL, *LPDECIMAL;

#define DECIMAL_NEG ((BYTE)0x80)
// Leaves wReserved untouched, since in the Windows layout a VARIANT holding a decimal keeps its
// type tag in those bytes.
#define DECIMAL_SETZERO(dec) \
  do {                        \
    (dec).Lo64 = 0;           \
    (dec).Hi32 = 0;           \
    (dec).signscale = 0;      \
  } while (0)

typedef struct tagBLOB {
  ULONG cbSize;
  BYTE* pBlobData;
} BLOB, *LPBLOB;

typedef struct tagBSTRBLOB {
  ULONG cbSize;
  BYTE* pData;
} BSTRBLOB, *LPBSTRBLOB;

typedef struct tagCLIPDATA {
  ULONG cbSize;
  LONG ulClipFmt;
  BYTE* pClipData;
} CLIPDATA;

typedef WORD CLIPFORMAT;

// Server contexts.
enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_INPROC_SERVER16 = 0x8,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC_HANDLER16 = 0x20,
  CLSCTX_NO_CODE_DOWNLOAD = 0x400,
  CLSCTX_NO_CUSTOM_MARSHAL = 0x1000,
  CLSCTX_ENABLE_CODE_DOWNLOAD = 0x2000,
  CLSCTX_NO_FAILURE_LOG = 0x4000,
  CLSCTX_DISABLE_AAA = 0x8000,
  CLSCTX_ENABLE_AAA = 0x10000,
  CLSCTX_FROM_DEFAULT_CONTEXT = 0x20000,
  CLSCTX_ACTIVATE_32_BIT_SERVER = 0x40000,
  CLSCTX_ACTIVATE_64_BIT_SERVER = 0x80000
};
typedef DWORD CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
// Comes to 0x17; the 16-bit contexts and the option bits must be added separately.
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

enum tagMSHCTX { MSHCTX_LOCAL = 0, MSHCTX_NOSHAREDMEM = 1, MSHCTX_DIFFERENTMACHINE = 2, MSHCTX_INPROC = 3 };

// Locales: the platform formats numbers and dates in the invariant form whatever the locale.
#ifndef MAKELCID
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_NEUTRAL
#define LOCALE_NEUTRAL 0x0000
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif

// Fails the build if ULONG were eight bytes wide, as a 64-bit Linux long is: CY would then grow to
// 16.
static_assert(sizeof(CY) == 8 && sizeof(DECIMAL) == 16, "automation value layouts");
