// Global, local and heap memory.
//
// GlobalAlloc/LocalAlloc: a FIXED block is returned as its own address, as on Windows, so the
// common "(BYTE*)GlobalAlloc(GPTR, n)" works; a MOVEABLE block is returned as a small value from
// the handle table (it survives a trip through a 32-bit LONG) and is reached with Lock/Unlock.
// Every Global and Local function accepts both forms, and a pointer obtained by locking a block
// (GlobalHandle/LocalHandle map it back). Global and Local blocks are the same kind of block.
// Heaps: GetProcessHeap and HeapCreate give handle-table values; blocks are plain addresses.
#pragma once

#include <cstring>

#include "win32/types.h"

// ---- global memory ----
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags result bits.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Moves the memory when the block is MOVEABLE and unlocked, or when uFlags has GMEM_MOVEABLE;
// otherwise it only changes size in place. A FIXED block that moves gets a new handle (its new
// address). GMEM_MODIFY changes only the block's kind (FIXED -> MOVEABLE gives a new handle).
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// NULL on success; the handle itself on failure (ERROR_INVALID_HANDLE).
HGLOBAL GlobalFree(HGLOBAL hMem);
// The memory; each lock of a MOVEABLE block counts (up to 255 are reported by GlobalFlags).
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR when the count reached 0, or with
// ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// The size asked for (0 with ERROR_INVALID_HANDLE for a bad handle).
SIZE_T GlobalSize(HGLOBAL hMem);
// The handle of the block whose memory starts at pMem (NULL when there is none).
HGLOBAL GlobalHandle(LPCVOID pMem);
// Lock count and GMEM_DDESHARE/GMEM_DISCARDABLE bits; GMEM_INVALID_HANDLE for a bad handle.
UINT GlobalFlags(HGLOBAL hMem);

// ---- local memory (the same blocks as global memory) ----
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND (LMEM_MOVEABLE)
#define NONZEROLPTR (LMEM_FIXED)
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
HLOCAL LocalFree(HLOCAL hMem);
LPVOID LocalLock(HLOCAL hMem);
BOOL LocalUnlock(HLOCAL hMem);
SIZE_T LocalSize(HLOCAL hMem);
HLOCAL LocalHandle(LPCVOID pMem);
UINT LocalFlags(HLOCAL hMem);

// ---- heaps ----
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define HEAP_TAIL_CHECKING_ENABLED 0x00000020
#define HEAP_FREE_CHECKING_ENABLED 0x00000040
#define HEAP_DISABLE_COALESCE_ON_FREE 0x00000080
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000

// The process heap: one handle for the life of the process (HeapDestroy refuses it).
HANDLE GetProcessHeap();
// A private heap; HeapDestroy frees every block still allocated from it. dwMaximumSize 0 lets
// it grow; otherwise allocations that would exceed it fail.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
BOOL HeapDestroy(HANDLE hHeap);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// HEAP_ZERO_MEMORY zeroes the added bytes; HEAP_REALLOC_IN_PLACE_ONLY fails rather than move.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// TRUE for a null pointer; FALSE with ERROR_INVALID_PARAMETER for a block not of this heap.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The size asked for; (SIZE_T)-1 for a block not of this heap.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
// TRUE when lpMem is a block of the heap (null: the heap itself is valid).
BOOL HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// ---- memory macros ----
#define CopyMemory(Destination, Source, Length) std::memcpy((Destination), (Source), (Length))
#define MoveMemory(Destination, Source, Length) std::memmove((Destination), (Source), (Length))
#define FillMemory(Destination, Length, Fill) std::memset((Destination), (Fill), (Length))
#define ZeroMemory(Destination, Length) std::memset((Destination), 0, (Length))
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory
#define RtlEqualMemory(a, b, n) (std::memcmp((a), (b), (n)) == 0)
#define EqualMemory RtlEqualMemory

// Zeroes memory in a way the compiler does not remove (for secrets).
inline PVOID SecureZeroMemory(PVOID ptr, SIZE_T cnt) {
  volatile BYTE* p = static_cast<volatile BYTE*>(ptr);
  while (cnt--) *p++ = 0;
  return ptr;
}
