// Streams on global memory (CreateStreamOnHGlobal). The stream's size is the block's size;
// clones share the block and have their own seek position.
#include <memory>
#include <mutex>
#include <vector>

#include "com_internal.h"

namespace {

// Identifies the streams of this file (GetHGlobalFromStream); never handed out.
constexpr GUID IID_ZRHGlobalStream = {0x6C1D20A5, 0x3B0E, 0x4F7C, {0x9A, 0x52, 0x1E, 0x84, 0xD7, 0x30, 0x6B, 0x92}};

// HGLOBAL streams address their memory with 32 bits, as on Windows.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

// The block shared by a stream and its clones. The lock guards the handle and also the seek
// position of each stream on the block. The last stream to go destroys this, and the block is
// freed then if deleteOnRelease is set.
struct Memory {
  std::mutex lock;
  HGLOBAL handle = nullptr;
  bool deleteOnRelease = false;
  ~Memory() {
    if (deleteOnRelease && handle) GlobalFree(handle);
  }
  size_t Size() { return GlobalSize(handle); }
  // Resizes the block (new bytes are zero); the handle of a FIXED block may change.
  bool Resize(uint64_t n) {
    if (n > kMaxSize) return false;
    HGLOBAL h = GlobalReAlloc(handle, SIZE_T(n), GMEM_MOVEABLE | GMEM_ZEROINIT);
    // On failure the old handle and its contents stay in use.
    if (!h) return false;
    handle = h;
    return true;
  }
};

class HGlobalStream final : public IStream, private zrcom::RefCounted {
 public:
  HGlobalStream(std::shared_ptr<Memory> memory, uint64_t position) : memory_(std::move(memory)), pos_(position) {}

  HGLOBAL Handle() {
    std::lock_guard<std::mutex> g(memory_->lock);
    return memory_->handle;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
    } else if (riid == IID_ZRHGlobalStream) {
      *ppv = this;
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // The private interface id adds a reference too, so GetHGlobalFromStream has to release what
    // it gets.
    AddRefImpl();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(memory_->lock);
    uint64_t size = memory_->Size();
    // The position may lie past the end after Seek or a shrinking SetSize; testing that first
    // keeps size - pos_ from wrapping. With size 10 and cb 5, position 8 gives 2 bytes and
    // position 12 gives 0.
    ULONG n = pos_ >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - pos_));
    if (n) {
      auto* p = static_cast<BYTE*>(GlobalLock(memory_->handle));
      if (!p) return STG_E_READFAULT;
      std::memcpy(pv, p + pos_, n);
      GlobalUnlock(memory_->handle);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;  // a short read at the end is not an error
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // Returns before the size check, so an empty write past the end doesn't grow the block.
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> g(memory_->lock);
    // The sum is taken in 64 bits, so a position near kMaxSize doesn't wrap, and Resize turns down
    // a sum above the limit. A write past the end leaves a zero-filled gap: size 4, position 10
    // and 2 bytes give size 12 with bytes 4 to 9 zero.
    uint64_t end = pos_ + cb;
    if (end > memory_->Size() && !memory_->Resize(end)) return STG_E_MEDIUMFULL;
    auto* p = static_cast<BYTE*>(GlobalLock(memory_->handle));
    if (!p) return STG_E_WRITEFAULT;
    std::memmove(p + pos_, pv, cb);
    GlobalUnlock(memory_->handle);
    pos_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  // Moves within 0 to kMaxSize and leaves pos_ alone on failure. Going past the end is allowed and
  // doesn't grow the block; a later Write does. With size 100, STREAM_SEEK_END and -10 give 90,
  // while -101 gives a negative target and fails.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> g(memory_->lock);
    int64_t base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = int64_t(pos_);
        break;
      case STREAM_SEEK_END:
        base = int64_t(memory_->Size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0 || uint64_t(target) > kMaxSize)
      return STG_E_INVALIDFUNCTION;
    pos_ = uint64_t(target);
    if (plibNewPosition) plibNewPosition->QuadPart = pos_;
    return S_OK;
  }

  // pos_ isn't moved, so after shrinking it may lie past the end, where Read returns 0 bytes.
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::mutex> g(memory_->lock);
    return memory_->Resize(libNewSize.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }

  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    uint64_t left = cb.QuadPart, read = 0, written = 0;
    std::vector<BYTE> chunk;
    HRESULT hr = S_OK;
    // The mutex isn't recursive: holding it across pstm->Write would deadlock when the target is a
    // clone. For 150000 bytes the chunks are 65536, 65536 and 18928. Reaching the end of this
    // stream early stops the loop with S_OK.
    while (left > 0) {
      // Read a chunk under our lock, write it without: the target may share our memory.
      ULONG got = 0;
      chunk.resize(size_t(std::min<uint64_t>(left, 64 * 1024)));
      hr = Read(chunk.data(), ULONG(chunk.size()), &got);
      if (FAILED(hr) || got == 0) break;
      read += got;
      left -= got;
      ULONG put = 0;
      hr = pstm->Write(chunk.data(), got, &put);
      written += put;
      if (FAILED(hr)) break;
      // A target that reports success but takes fewer bytes would otherwise lose the rest
      // unnoticed.
      if (put < got) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
    }
    // The counts are set on failure as well, and read can then exceed written by the part of the
    // last chunk that wasn't taken.
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // No transactions: everything is written through.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (grfStatFlag & ~DWORD(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = STGM_READWRITE;
    std::lock_guard<std::mutex> g(memory_->lock);
    pstatstg->cbSize.QuadPart = memory_->Size();
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    uint64_t pos;
    {
      std::lock_guard<std::mutex> g(memory_->lock);
      pos = pos_;
    }
    *ppstm = new (std::nothrow) HGlobalStream(memory_, pos);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::shared_ptr<Memory> memory_;
  uint64_t pos_;  // guarded by memory_->lock
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto memory = std::make_shared<Memory>();
  if (hGlobal) {
    // GlobalSize returns 0 for an empty block as well as for a bad handle, so the last error is
    // cleared first and then tells the two apart.
    SetLastError(NO_ERROR);
    if (GlobalSize(hGlobal) == 0 && GetLastError() == ERROR_INVALID_HANDLE) return E_INVALIDARG;
    memory->handle = hGlobal;
  } else {
    memory->handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
    if (!memory->handle) return E_OUTOFMEMORY;
  }
  // Without this flag the block outlives the streams and the caller must free it, even one
  // allocated here, which GetHGlobalFromStream hands out.
  memory->deleteOnRelease = fDeleteOnRelease != FALSE;
  auto* s = new (std::nothrow) HGlobalStream(std::move(memory), 0);
  if (!s) return E_OUTOFMEMORY;
  *ppstm = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  if (!pstm) return E_INVALIDARG;
  HGlobalStream* s = nullptr;
  // Works as a type test: another kind of stream fails this query, so on success the pointer is an
  // HGlobalStream.
  if (FAILED(pstm->QueryInterface(IID_ZRHGlobalStream, reinterpret_cast<void**>(&s)))) return E_INVALIDARG;
  *phglobal = s->Handle();
  s->Release();
  return S_OK;
}
