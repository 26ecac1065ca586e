/*
 * Serves COM task memory from malloc and records the live blocks with the sizes asked for. The
 * allocation functions keep that table in step, and the IMalloc object from CoGetMalloc forwards
 * to them, so a block may be allocated through one route and freed through the other. One mutex
 * guards the table, and addresses that aren't in it are not reallocated or freed.
 */
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "com_internal.h"

namespace {

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

// Live task-memory blocks and their sizes (for IMalloc::GetSize and DidAlloc).
struct Blocks {
  std::mutex lock;
  std::unordered_map<const void*, SIZE_T> live;
};

Blocks& blocks() {
  static Blocks* b = new Blocks;  // never destroyed: memory may be freed by static destructors
  return *b;
}

class TaskAllocator final : public IMalloc {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *ppv = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The allocator lives as long as the process.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(void*) Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  STDMETHODIMP_(void*) Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  STDMETHODIMP_(void) Free(void* pv) override { CoTaskMemFree(pv); }
  STDMETHODIMP_(SIZE_T) GetSize(void* pv) override {
    if (!pv) return static_cast<SIZE_T>(-1);
    Blocks& b = blocks();
    std::lock_guard<std::mutex> g(b.lock);
    auto it = b.live.find(pv);
    return it == b.live.end() ? static_cast<SIZE_T>(-1) : it->second;
  }
  STDMETHODIMP_(int) DidAlloc(void* pv) override {
    if (!pv) return -1;
    Blocks& b = blocks();
    std::lock_guard<std::mutex> g(b.lock);
    return b.live.count(pv) ? 1 : 0;
  }
  STDMETHODIMP_(void) HeapMinimize() override {}
};

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  if (cb >= kMaxBlock) return nullptr;
  // malloc(0) may return null, which would look like a failure; the table still records size 0.
  void* p = std::malloc(cb ? cb : 1);
  if (!p) return nullptr;
  Blocks& b = blocks();
  std::lock_guard<std::mutex> g(b.lock);
  b.live[p] = cb;
  return p;
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    CoTaskMemFree(pv);
    return nullptr;
  }
  if (cb >= kMaxBlock) return nullptr;
  Blocks& b = blocks();
  std::lock_guard<std::mutex> g(b.lock);
  auto it = b.live.find(pv);
  if (it == b.live.end()) return nullptr;  // not task memory: refuse rather than corrupt
  // The lock stays held through realloc, so another thread can't register a new block at the old
  // address before its entry is erased. On failure the old block and its entry stay.
  void* p = std::realloc(pv, cb);
  if (!p) return nullptr;
  b.live.erase(it);
  b.live[p] = cb;
  return p;
}

void CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  Blocks& b = blocks();
  {
    std::lock_guard<std::mutex> g(b.lock);
    // The entry goes before the memory: after free, another thread could get the same address and
    // have its new entry erased.
    if (!b.live.erase(pv)) return;  // not task memory (or freed twice): leave it alone
  }
  std::free(pv);
}

HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  if (dwMemContext != MEMCTX_TASK && dwMemContext != 0) return E_INVALIDARG;
  static TaskAllocator allocator;
  *ppMalloc = &allocator;
  return S_OK;
}
