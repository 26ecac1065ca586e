// Atom tables: the global table (DDE names) and the process's local table. Both live in this
// process; the DDE layer carries atom names, not numbers, between processes.
#pragma once

#include "win32/types.h"

#define MAXINTATOM 0xC000
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTATOMW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define INVALID_ATOM ((ATOM)0)
#define IS_INTRESOURCE_ATOM(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// String atoms are 0xC000..0xFFFF, counted, compared without regard to case (the first
// spelling is kept), names of at most 255 characters. "#n" and MAKEINTATOM(n) give the integer
// atom n (1..0xBFFF), which is never counted.
ATOM GlobalAddAtomA(LPCSTR lpString);
ATOM GlobalAddAtomW(LPCWSTR lpString);
ATOM GlobalFindAtomA(LPCSTR lpString);
ATOM GlobalFindAtomW(LPCWSTR lpString);
// Length copied without the 0; a name longer than the buffer is cut. 0 with
// ERROR_INVALID_HANDLE for an atom that does not exist.
UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
UINT GlobalGetAtomNameW(ATOM nAtom, LPWSTR lpBuffer, int nSize);
// 0 on success (also for integer atoms); the atom itself when it does not exist.
ATOM GlobalDeleteAtom(ATOM nAtom);

ATOM AddAtomA(LPCSTR lpString);
ATOM AddAtomW(LPCWSTR lpString);
ATOM FindAtomA(LPCSTR lpString);
ATOM FindAtomW(LPCWSTR lpString);
UINT GetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
UINT GetAtomNameW(ATOM nAtom, LPWSTR lpBuffer, int nSize);
ATOM DeleteAtom(ATOM nAtom);

inline ATOM GlobalAddAtom(LPCSTR lpString) { return GlobalAddAtomA(lpString); }
inline ATOM GlobalFindAtom(LPCSTR lpString) { return GlobalFindAtomA(lpString); }
inline UINT GlobalGetAtomName(ATOM nAtom, LPSTR lpBuffer, int nSize) { return GlobalGetAtomNameA(nAtom, lpBuffer, nSize); }
inline ATOM AddAtom(LPCSTR lpString) { return AddAtomA(lpString); }
inline ATOM FindAtom(LPCSTR lpString) { return FindAtomA(lpString); }
inline UINT GetAtomName(ATOM nAtom, LPSTR lpBuffer, int nSize) { return GetAtomNameA(nAtom, lpBuffer, nSize); }

namespace win32 {

// Reference count of a global string atom (0 when it does not exist; tests and DDE checks).
int GlobalAtomRefCount(ATOM atom);

}  // namespace win32
