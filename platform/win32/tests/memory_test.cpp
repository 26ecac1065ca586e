// Global, local and heap memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Tells a table handle from a memory address: not zero, below 0x80000000 and a multiple of 4.
// Moveable blocks and heaps get such values, whereas a fixed block is its own pointer.
bool IsTableValue(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v != 0 && v < 0x80000000u && v % 4 == 0;
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnAddress) {
  auto* p = static_cast<BYTE*>(GlobalAlloc(GPTR, 32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "fixed", 6);
  EXPECT_EQ(GlobalLock(p), p);
  EXPECT_EQ(GlobalSize(p), 32u);
  EXPECT_EQ(GlobalHandle(p), static_cast<HGLOBAL>(p));
  EXPECT_EQ(GlobalFlags(p) & GMEM_LOCKCOUNT, 0u);  // fixed memory is never counted as locked
  // Fixed memory has no lock count to lower, so even after the GlobalLock above the unlock reports
  // "not locked".
  EXPECT_FALSE(GlobalUnlock(p));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  // GlobalFree answers null on success and hands back the handle on failure.
  EXPECT_EQ(GlobalFree(p), nullptr);
}

TEST(GlobalMemory, MoveableBlocksAreHandlesWithALockCount) {
  // GHND asks for moveable and zeroed memory; the check of the last byte, p[99], relies on the
  // zeroing.
  HGLOBAL h = GlobalAlloc(GHND | GMEM_DDESHARE, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsTableValue(h));
  // The handle survives a trip through a 32-bit LONG.
  LONG asLong = static_cast<LONG>(reinterpret_cast<uintptr_t>(h));
  HGLOBAL back = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(static_cast<ULONG>(asLong)));
  EXPECT_EQ(GlobalSize(back), 100u);

  auto* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 0);
  EXPECT_EQ(GlobalLock(h), p);
  // Two locks were taken, so the count is 2, and two unlocks are needed to bring it back to 0.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DDESHARE, UINT(GMEM_DDESHARE));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_TRUE(GlobalUnlock(h));
  // FALSE from GlobalUnlock has two meanings that only the last error separates: NO_ERROR when
  // this call brought the count to 0, ERROR_NOT_LOCKED when it was 0 already. The preset value
  // shows that the call really writes NO_ERROR.
  SetLastError(123);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  // Memory handles are not closed by CloseHandle.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GlobalFree(h), nullptr);
  // The handle is stale from here on. Size 0 alone would not show that, since an empty moveable
  // block has size 0 too; the last error does.
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFlags(h), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ReAllocMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // Unlocked moveable memory moves freely; the handle stays, the content too, the rest is zero.
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, 0), h);
  // This lock stays in place through the next calls and is what forbids the block to move.
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
  EXPECT_EQ(p[(1 << 20) - 1], 0);
  // Locked: growing must not move it unless the caller allows it.
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(h, 64 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // The refused growth left the block at its old size, with handle and content still usable.
  EXPECT_EQ(GlobalSize(h), size_t(1 << 20));
  EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);  // shrinking stays in place
  // Locks again just to compare the address; the unlock after it brings the count back to 1.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 64 << 20, GMEM_MOVEABLE), h);
  // With GMEM_MOVEABLE even a locked block may move, so the old pointer is void and has to be
  // fetched again. The count is now 2, hence the two unlocks below.
  p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A fixed block moves only with GMEM_MOVEABLE, and is then known by its new address.
  void* f = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(f, "fixedmem", 8);
  // A failed reallocation leaves the old block alive, so f can be used again in the next call.
  EXPECT_EQ(GlobalReAlloc(f, 64 << 20, 0), nullptr);
  void* moved = GlobalReAlloc(f, 64 << 20, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(moved), 8), "fixedmem");
  EXPECT_EQ(GlobalSize(moved), size_t(64 << 20));
  // GMEM_MODIFY turns it into a moveable block with a handle.
  HGLOBAL now = GlobalReAlloc(moved, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  EXPECT_TRUE(IsTableValue(now));
  // The new handle leads to the same address, so the conversion did not move the data. The count
  // of 1 below comes from this lock alone.
  EXPECT_EQ(GlobalLock(now), moved);
  EXPECT_EQ(GlobalFlags(now) & GMEM_LOCKCOUNT, 1u);
  GlobalUnlock(now);
  EXPECT_EQ(GlobalFree(now), nullptr);
}

TEST(GlobalMemory, ImpossibleSizesFail) {
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(-1)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // An empty moveable block is still a valid handle that must be freed.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalReAlloc(h, SIZE_T(-1), GMEM_MOVEABLE), nullptr);
  // The failed reallocation did not consume the handle, so freeing it succeeds.
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(LocalMemory, SameBlocksWithLocalNames) {
  auto* text = static_cast<char*>(LocalAlloc(LPTR, 16));
  ASSERT_NE(text, nullptr);
  std::strcpy(text, "local");
  EXPECT_EQ(LocalSize(text), 16u);
  EXPECT_EQ(LocalFree(text), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);

  HLOCAL h = LocalAlloc(LHND, 8);
  EXPECT_TRUE(IsTableValue(h));
  void* p = LocalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LocalHandle(p), h);
  EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
  // FALSE here means that the count reached 0. The block is unlocked before LocalReAlloc, so no
  // pointer is in use when it grows.
  EXPECT_FALSE(LocalUnlock(h));
  h = LocalReAlloc(h, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LocalSize(h), 4096u);
  EXPECT_EQ(LocalFree(h), nullptr);
  EXPECT_EQ(LocalFlags(h), UINT(LMEM_INVALID_HANDLE));
}

TEST(Heaps, ProcessHeapBlocks) {
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(GetProcessHeap(), heap);
  EXPECT_TRUE(IsTableValue(heap));
  auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  EXPECT_TRUE(HeapValidate(heap, 0, p));
  std::memset(p, 0xAB, 10);
  // In place only: cannot grow, may shrink.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 100), nullptr);
  // The refused growth left p valid. Shrinking keeps the address and sets the size to 5.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 5), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 5u);
  // Growing with HEAP_ZERO_MEMORY clears the bytes beyond the current size of 5 and keeps the
  // others. p[5] held 0xAB before the shrink, so its zero shows that the old size of 10 no longer
  // counts.
  p = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[4], 0xAB);
  EXPECT_EQ(p[5], 0);
  EXPECT_EQ(p[19], 0);
  int local = 0;
  // The address of a stack variable belongs to no heap. HeapFree refuses it, and HeapSize answers
  // SIZE_T(-1), its failure value.
  EXPECT_FALSE(HeapFree(heap, 0, &local));
  EXPECT_EQ(HeapSize(heap, 0, &local), SIZE_T(-1));
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_FALSE(HeapFree(heap, 0, p));  // freed twice: refused, not corrupted
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_EQ(HeapAlloc(heap, 0, SIZE_T(-1)), nullptr);
}

TEST(Heaps, PrivateHeapsFreeEverythingAndKeepTheirLimit) {
  // The third argument caps the heap at 1000 bytes. After 600, another 600 would make 1200 and
  // fails, while 300 makes 900 and fits, so the refused request was not counted.
  HANDLE heap = HeapCreate(0, 0, 1000);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, 0, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  void* b = HeapAlloc(heap, 0, 300);
  EXPECT_NE(b, nullptr);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, a));  // not that heap's block
  EXPECT_TRUE(HeapDestroy(heap));  // frees a and b (the leak checker would tell)
  EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(MemoryMacros, CopyMoveFillZero) {
  char buf[12] = "abcdefghij";
  // Source bytes 0 to 4 and target bytes 2 to 6 overlap. MoveMemory must act as if it read the
  // source first; a plain forward copy would give "abababahij".
  MoveMemory(buf + 2, buf, 5);
  EXPECT_STREQ(buf, "ababcdehij");
  CopyMemory(buf, "XY", 2);
  EXPECT_EQ(std::string(buf, 4), "XYab");
  // FillMemory takes the length before the value, the reverse of memset.
  FillMemory(buf, 3, 'z');
  EXPECT_EQ(std::string(buf, 4), "zzzb");
  ZeroMemory(buf, sizeof buf);
  EXPECT_EQ(buf[11], 0);
  EXPECT_EQ(buf[0], 0);
  SecureZeroMemory(buf, 1);
}

}  // namespace
