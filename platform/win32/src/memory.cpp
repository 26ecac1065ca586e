/*
 * Implements global and local memory blocks and private heaps on top of the C allocator. Global
 * and local calls share one set of functions and one registry, which finds a block by the address
 * of its memory, or through the handle table if the block is moveable. Each heap is an object in
 * the handle table that records its live allocations and their sizes, so unknown pointers are
 * refused and destroying the heap can free what is left. Failures are reported through
 * SetLastError, HeapValidate excepted. The registry and each heap have their own mutex.
 */
#include "win32/memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "win32/errors.h"
#include "win32/handles.h"

namespace {

// Larger requests fail as out of memory instead of reaching the allocator.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

// ---- global and local blocks ----

struct Block {
  // This address is also the block's key in Blocks::byAddress, so the two must change together.
  BYTE* mem = nullptr;
  SIZE_T size = 0;      // as asked for
  SIZE_T capacity = 0;  // allocated (at least 1)
  bool moveable = false;
  uint32_t handle = 0;  // handle-table value of a MOVEABLE block
  // Counts locks of a moveable block; LockBlock leaves it at 0 for a fixed one. While it is above
  // 0, a reallocation may not move the memory unless GMEM_MOVEABLE is passed.
  uint32_t locks = 0;
  UINT flags = 0;       // GMEM_DDESHARE / GMEM_DISCARDABLE as given
};

// Ties a handle-table value to its block without owning it: FreeBlock deletes the Block itself
// after removing the handle.
struct BlockHandle : win32::HandleObject {
  explicit BlockHandle(Block* b) : block(b) {}
  bool OnClose() override { return false; }  // memory is freed with GlobalFree, not CloseHandle
  Block* block;
};

// Holds fixed and moveable blocks alike, keyed by the start of their memory. lock also guards the
// fields of the registered blocks.
struct Blocks {
  std::mutex lock;
  std::unordered_map<const void*, Block*> byAddress;
};

Blocks& blocks() {
  static Blocks* b = new Blocks;  // never destroyed: blocks may be freed by static destructors
  return *b;
}

// A fixed block's handle is its address, so it changes when the memory moves; a moveable block
// keeps its table value.
HGLOBAL HandleOf(const Block* b) {
  return b->moveable ? win32::HandleFromValue<HGLOBAL>(b->handle) : static_cast<HGLOBAL>(b->mem);
}

// The block of a handle or of the address of its memory; caller holds the lock.
Block* Resolve(Blocks& s, HGLOBAL h) {
  if (!h) return nullptr;
  // Addresses are tried first, so the pointer of a moveable block works as well as its handle.
  // Only the start address matches, not one inside the block.
  auto it = s.byAddress.find(h);
  if (it != s.byAddress.end()) return it->second;
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Table values are 32 bits wide and go up in fours from 0x10000, so anything wider or not
  // divisible by 4 cannot be a handle.
  if (v > 0xFFFFFFFFu || (v & 3) != 0) return nullptr;
  auto obj = win32::HandleGet<BlockHandle>(h);
  return obj ? obj->block : nullptr;
}

HGLOBAL AllocBlock(UINT flags, SIZE_T bytes) {
  if (bytes >= kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A request for 0 bytes still allocates one, which gives the block an address to be registered
  // under; its reported size stays 0.
  SIZE_T cap = std::max<SIZE_T>(bytes, 1);
  BYTE* mem = static_cast<BYTE*>(std::calloc(cap, 1));  // always zeroed: no stale data leaks out
  if (!mem) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new Block;
  b->mem = mem;
  b->size = bytes;
  b->capacity = cap;
  // GMEM_ZEROINIT needs no test, as calloc has already cleared the memory.
  b->moveable = (flags & GMEM_MOVEABLE) != 0;
  b->flags = flags & (GMEM_DDESHARE | GMEM_DISCARDABLE);
  if (b->moveable) b->handle = win32::HandleInsert(std::make_shared<BlockHandle>(b));
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  s.byAddress[mem] = b;
  return HandleOf(b);
}

// Follows the GlobalFree convention: null means success, and on failure the handle itself is
// returned. The lock count is not checked, so a locked block is freed too.
HGLOBAL FreeBlock(HGLOBAL h) {
  if (!h) return nullptr;
  Blocks& s = blocks();
  Block* b;
  {
    std::lock_guard<std::mutex> g(s.lock);
    b = Resolve(s, h);
    if (!b) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
    s.byAddress.erase(b->mem);
  }
  if (b->moveable) win32::HandleRemove(b->handle);
  std::free(b->mem);
  delete b;
  return nullptr;
}

// Either changes the kind of a block (GMEM_MODIFY, which ignores bytes) or its size. The registry
// lock is held throughout, and the handle table's lock is taken inside it, so that order must be
// kept.
HGLOBAL ReAllocBlock(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  Block* b = Resolve(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) {
    // Only the kind of the block changes.
    if ((flags & GMEM_MOVEABLE) && !b->moveable) {
      // The memory stays where it is and remains registered, so the old address still resolves;
      // the caller gets the new table handle back.
      b->moveable = true;
      b->handle = win32::HandleInsert(std::make_shared<BlockHandle>(b));
    }
    if (flags & GMEM_DISCARDABLE) b->flags |= GMEM_DISCARDABLE;
    return HandleOf(b);
  }
  if (bytes >= kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes <= b->capacity) {
    // Bytes between size and capacity may hold data from before a shrink. Going from 100 to 10 and
    // back to 100 clears bytes 10 to 99 again.
    if (bytes > b->size) std::memset(b->mem + b->size, 0, bytes - b->size);
    b->size = bytes;
    return HandleOf(b);
  }
  // A fixed block, or a locked moveable one, may move only if the caller passes GMEM_MOVEABLE,
  // because pointers to its memory may be in use.
  bool canMove = (b->moveable && b->locks == 0) || (flags & GMEM_MOVEABLE);
  if (!canMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Grow with some room so that repeated small growth (streams) stays cheap.
  SIZE_T cap = std::max(bytes, std::min<SIZE_T>(kMaxBlock - 1, b->size + b->size / 2));
  // For a size of 100 and a request for 101, cap is 150, so requests up to 150 need no further
  // move. If realloc fails, the old block stays valid and registered.
  BYTE* mem = static_cast<BYTE*>(std::realloc(b->mem, cap));
  if (!mem) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Clears the spare room as well as the new bytes, since realloc leaves everything past the old
  // contents undefined.
  std::memset(mem + b->size, 0, cap - b->size);
  // The old key has to go before b->mem is overwritten, as it is the only record of it.
  s.byAddress.erase(b->mem);
  b->mem = mem;
  b->capacity = cap;
  b->size = bytes;
  s.byAddress[mem] = b;
  return HandleOf(b);
}

LPVOID LockBlock(HGLOBAL h) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  Block* b = Resolve(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->moveable) ++b->locks;
  return b->mem;
}

// FALSE has two meanings, told apart by the last error: NO_ERROR when the last lock was released,
// ERROR_NOT_LOCKED when there was none. A fixed block is never counted and gives the latter,
// unless it was locked after being made moveable.
BOOL UnlockBlock(HGLOBAL h) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  Block* b = Resolve(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T SizeOfBlock(HGLOBAL h) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  Block* b = Resolve(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The size asked for, not the capacity, so spare room from growing does not show.
  return b->size;
}

HGLOBAL HandleOfAddress(LPCVOID p) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byAddress.find(p);
  if (it == s.byAddress.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return HandleOf(it->second);
}

UINT FlagsOfBlock(HGLOBAL h) {
  Blocks& s = blocks();
  std::lock_guard<std::mutex> g(s.lock);
  Block* b = Resolve(s, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  // The count is capped to fit its bits, so that many locks cannot spill into the flags: 300 locks
  // read as 255.
  return b->flags | std::min<uint32_t>(b->locks, GMEM_LOCKCOUNT);
}

// ---- heaps ----

// Large blocks go back to the system when they are freed, as with the system's heap. The C
// library would raise its mapping threshold to the largest block freed and from then on keep the
// freed picture buffers of every thread's arena: a long queue of conversions would keep growing.
// Setting the threshold keeps it fixed: at a megabyte, picture buffers from 720p up still go
// back, while the decoders' tables (a few hundred kilobytes each, freed and made again at every
// seek) are reused instead of being mapped, faulted in and unmapped each time.
[[maybe_unused]] const bool g_largeBlocksReturned = mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1;

// A heap refuses CloseHandle and goes away through HeapDestroy. live maps each allocation to the
// size asked for, and used is the sum of those sizes; both change together under lock.
struct Heap : win32::HandleObject {
  bool OnClose() override { return false; }
  std::mutex lock;
  std::unordered_map<const void*, SIZE_T> live;
  SIZE_T maximum = 0;  // 0: no limit
  SIZE_T used = 0;
  bool process = false;
};

std::shared_ptr<Heap> HeapOf(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Table values are nonzero and fit in 32 bits, so other values are turned away before the
  // lookup.
  if (v == 0 || v > 0xFFFFFFFFu) return nullptr;
  return win32::HandleGet<Heap>(h);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return AllocBlock(uFlags, dwBytes); }
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return ReAllocBlock(hMem, dwBytes, uFlags); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return FreeBlock(hMem); }
LPVOID GlobalLock(HGLOBAL hMem) { return LockBlock(hMem); }
BOOL GlobalUnlock(HGLOBAL hMem) { return UnlockBlock(hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return SizeOfBlock(hMem); }
HGLOBAL GlobalHandle(LPCVOID pMem) { return HandleOfAddress(pMem); }
UINT GlobalFlags(HGLOBAL hMem) { return FlagsOfBlock(hMem); }

// The shared code tests the GMEM_ flags, so the local discard bits are cleared first and do not
// end up in the block's flags.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return AllocBlock(uFlags & ~LMEM_DISCARDABLE, uBytes); }
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return ReAllocBlock(hMem, uBytes, uFlags & ~LMEM_DISCARDABLE);
}
HLOCAL LocalFree(HLOCAL hMem) { return FreeBlock(hMem); }
LPVOID LocalLock(HLOCAL hMem) { return LockBlock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return UnlockBlock(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return SizeOfBlock(hMem); }
HLOCAL LocalHandle(LPCVOID pMem) { return HandleOfAddress(pMem); }
UINT LocalFlags(HLOCAL hMem) {
  UINT f = FlagsOfBlock(hMem);
  // Only the lock count is passed on. The invalid marker is translated first, as masking would
  // turn it into a count.
  return f == GMEM_INVALID_HANDLE ? LMEM_INVALID_HANDLE : (f & LMEM_LOCKCOUNT);
}

HANDLE GetProcessHeap() {
  // The static initializer runs once even with several threads, so every caller gets the same
  // handle. process is set before the handle exists, and makes HeapDestroy refuse it.
  static HANDLE h = [] {
    auto heap = std::make_shared<Heap>();
    heap->process = true;
    return win32::HandleNew(heap);
  }();
  return h;
}

// Options and initial size are ignored: each heap is serialized by its own lock and takes memory
// as needed. A maximum of 0 means no limit.
HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  auto heap = std::make_shared<Heap>();
  heap->maximum = dwMaximumSize;
  return win32::HandleNew(heap);
}

BOOL HeapDestroy(HANDLE hHeap) {
  // This shared pointer keeps the heap and its mutex alive after the handle is removed below.
  auto heap = HeapOf(hHeap);
  if (!heap || heap->process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(heap->lock);
    for (auto& [p, n] : heap->live) std::free(const_cast<void*>(p));
    heap->live.clear();
    heap->used = 0;
  }
  win32::HandleRemove(win32::HandleValue(hHeap));
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  auto heap = HeapOf(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(heap->lock);
  // The limit counts requested bytes: with a maximum of 4096 and 4000 in use, 96 more fit and 97
  // fail.
  if (dwBytes >= kMaxBlock || (heap->maximum && heap->used + dwBytes > heap->maximum)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T n = std::max<SIZE_T>(dwBytes, 1);
  void* p = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(n, 1) : std::malloc(n);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Records the size asked for, so a request for 0 bytes reports 0 although one byte was
  // allocated.
  heap->live[p] = dwBytes;
  heap->used += dwBytes;
  return p;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  auto heap = HeapOf(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(heap->lock);
  // A null lpMem is not in live, so it fails here instead of acting as an allocation.
  auto it = heap->live.find(lpMem);
  if (it == heap->live.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = it->second;
  // The old size is taken off first, since the new block replaces it: with a maximum of 1000, 900
  // in use and a block of 300, growing it to 400 just fits.
  if (dwBytes >= kMaxBlock || (heap->maximum && heap->used - old + dwBytes > heap->maximum)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    // Blocks never grow in place here; shrinking keeps the block.
    if (dwBytes > old) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Only the recorded size shrinks. Growing back in place is then refused, as old is now the
    // smaller size.
    it->second = dwBytes;
    heap->used -= old - dwBytes;
    return lpMem;
  }
  void* p = std::realloc(lpMem, std::max<SIZE_T>(dwBytes, 1));
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwBytes > old && (dwFlags & HEAP_ZERO_MEMORY)) std::memset(static_cast<BYTE*>(p) + old, 0, dwBytes - old);
  // Erase comes before insert because realloc may return the same address; the other way round,
  // the new entry would be erased. After a failed realloc this point is not reached, and the old
  // block keeps its entry.
  heap->live.erase(it);
  heap->live[p] = dwBytes;
  heap->used = heap->used - old + dwBytes;
  return p;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  auto heap = HeapOf(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Freeing null succeeds, but only on a valid heap, as the handle is checked first.
  if (!lpMem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->live.find(lpMem);
  if (it == heap->live.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->used -= it->second;
  heap->live.erase(it);
  std::free(lpMem);
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = HeapOf(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    // The error value is -1 because 0 is a valid size.
    return static_cast<SIZE_T>(-1);
  }
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->live.find(lpMem);
  if (it == heap->live.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return it->second;
}

// With a pointer, tells whether it is the start of a live allocation of this heap; with null, only
// the handle is checked. The last error is not set here.
BOOL HeapValidate(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = HeapOf(hHeap);
  if (!heap) return FALSE;
  if (!lpMem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  return heap->live.count(lpMem) ? TRUE : FALSE;
}
