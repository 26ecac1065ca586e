// Base types of the Win32-shaped API: LLP64 widths, strings, handles, GUIDs, geometry and time
// records. Every other header of the platform builds on this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- integers (LLP64: LONG and DWORD are 32 bits, never the C long) ----
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
// BOOL is a full int, so a nonzero result such as 2 counts as true yet differs from TRUE; test it
// against zero rather than comparing with TRUE.
typedef int BOOL;
// One byte wide, unlike BOOL: storing the int 256 here leaves 0, which turns a true value into a
// false one.
typedef BYTE BOOLEAN;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef float FLOAT;
typedef double DOUBLE;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef LONG SCODE;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef DWORD REGSAM;

typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef BOOL* LPBOOL;
typedef BOOL* PBOOL;
typedef void* LPVOID;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef COLORREF* LPCOLORREF;
typedef ULONG_PTR* PULONG_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef SIZE_T* PSIZE_T;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CONST
#define CONST const
#endif
#ifndef VOID
#define VOID void
#endif

// Calling-convention and annotation words of the Win32 API; nothing on this platform.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDAPICALLTYPE
#define STDMETHODCALLTYPE
#define WINAPIV
#define PASCAL
#define FAR
#define NEAR
#define IN
#define OUT
#define OPTIONAL
#define UNALIGNED

// ---- characters and strings ----
// 8-bit strings use UTF-8 as the ANSI code page; wide strings are UTF-16 on char16_t.
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
// TCHAR is fixed to char whatever a build defines, so the T string types below are the 8-bit ones
// and TEXT adds no prefix to its literal.
typedef char TCHAR;
typedef char TBYTE;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
typedef TCHAR* PTSTR;
typedef const TCHAR* PCTSTR;

#define TEXT(s) s
#define __TEXT(s) s
// Pastes the u prefix onto the token, so OLESTR("ab") becomes u"ab". Pasting keeps a macro
// argument from being expanded first: pass the literal itself, not a macro that stands for one.
#define OLESTR(s) u##s

// ---- handles ----
// Distinct opaque pointer types whose values are small numbers from the process-wide handle
// table (win32/handles.h), so that they survive a trip through a 32-bit LONG.
#define DECLARE_HANDLE(name) \
  struct name##__;           \
  typedef struct name##__* name

// Being void*, it accepts the typed handles below without a cast, but turning a HANDLE back into
// one of them needs an explicit cast in C++.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE GLOBALHANDLE;
typedef HANDLE HGDIOBJ;
// Each use names a struct that is left undefined here, so the handle cannot be dereferenced and
// passing an HDC where an HWND is wanted does not compile.
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HINSTANCE);
// An alias and not a new handle type: functions cannot be overloaded on HMODULE against HINSTANCE,
// nor on HCURSOR against HICON.
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HDROP);
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HDESK);
DECLARE_HANDLE(HHOOK);
DECLARE_HANDLE(HMETAFILE);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HCONV);
typedef HKEY* PHKEY;
typedef HANDLE HTHEME;
struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

// All bits set, so it is not null: a null check alone does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// ---- standard and generic access rights (files, registry keys, kernel objects) ----
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
// Equals DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER combined (1 + 2 + 4 + 8 = F); SYNCHRONIZE
// is left out and comes in with STANDARD_RIGHTS_ALL.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define MAXIMUM_ALLOWED 0x02000000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L

// ---- 64-bit values split in halves ----
typedef union _LARGE_INTEGER {
  // Overlays QuadPart, with the low half first to match little-endian memory: QuadPart 0x100000002
  // reads as HighPart 1 and LowPart 2. The sign lives in HighPart, so -1 gives HighPart -1 and
  // LowPart 0xFFFFFFFF.
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high word is widened to DWORD before the shift, because a WORD promotes to int and 0xFFFF <<
// 16 does not fit one. MAKELONG(5, -3) gives the bits 0xFFFD0005.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
// The DWORD cast comes before the widening to 64 bits, so the upper half is zero. Without it a
// high word of 0x8000 or more would make the LONG negative and fill the upper half with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast to short restores the sign that LOWORD drops: a coordinate of -3 is packed as 0xFFFD
// and would otherwise read as 65533.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Red is the lowest byte: RGB(1, 2, 3) is 0x030201. Each component is cut to a byte first, so 256
// becomes 0 instead of spilling into its neighbour.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
// The largest DWORD, so a computed time-out that reaches this value turns into a wait without
// limit.
#define INFINITE 0xFFFFFFFF

#ifndef _countof
// Works on true arrays. A pointer also compiles but gives the pointer size divided by the element
// size, for example 8 / 2 = 4 for a 64-bit LPWSTR.
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#endif
#define ARRAYSIZE(a) _countof(a)
#define UNREFERENCED_PARAMETER(p) (void)(p)

// ---- GUIDs ----
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const FMTID& REFFMTID;

// Comparing raw bytes is valid because the fields fill all 16 bytes (4 + 2 + 2 + 8) with no
// padding; the size assertion at the end guards this.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
// IID, CLSID and FMTID are the same type as GUID, so these operators serve them too.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
// Ordering for use as a map key.
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

// One definition per program: an inline constant, so no INITGUID dance is needed.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
// Defines the constant just as DEFINE_GUID does, so using both for one name in the same
// translation unit is a redefinition.
#define EXTERN_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// ---- geometry ----
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS, *PPOINTS, *LPPOINTS;
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef struct tagRECT {
  // By convention right and bottom lie just outside the area: left 10 and right 15 cover columns
  // 10 to 14, and the width is right - left.
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
// Built on RECT because const LPRECT would make the pointer constant, not the rectangle.
typedef const RECT* LPCRECT;
typedef RECT RECTL;

// ---- time ----
typedef struct _FILETIME {
  // The two halves need just 4-byte alignment. For 64-bit arithmetic copy them into a
  // ULARGE_INTEGER rather than casting the pointer, since that union may need 8.
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
typedef double DATE;

// ---- bitmaps ----
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  // The 2-byte packing puts bfSize at offset 2, as in the file format. With natural alignment it
  // would move to offset 4 and the header would grow from 14 to 16 bytes.
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Signed on purpose of the format: a negative height marks rows stored from the top down, so
  // take the absolute value before computing sizes.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  // Blue comes first, the reverse of COLORREF: read as a little-endian DWORD this is 0x00RRGGBB,
  // so converting between the two must swap red and blue.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
} RGBTRIPLE;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Stands for a table of variable length. sizeof(BITMAPINFO) covers one entry (44 bytes); 256
  // colours need 40 + 256 * 4 = 1064 bytes allocated.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L

#ifndef MAKEFOURCC
// The first character goes into the lowest byte, so 'R','I','F','F' gives 0x46464952 and reads in
// order in little-endian memory. The BYTE casts keep a negative char from setting the bits of the
// other characters.
#define MAKEFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif
#define mmioFOURCC(a, b, c, d) MAKEFOURCC(a, b, c, d)
typedef DWORD FOURCC;

// Stops the build if LONG or DWORD is ever mapped to a 64-bit C long, or WCHAR to a 4-byte
// wchar_t.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WCHAR) == 2, "LLP64 widths");
static_assert(sizeof(GUID) == 16, "GUID layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPFILEHEADER) == 14, "bitmap headers");
