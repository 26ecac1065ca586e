// IStorage, IStream and IEnumSTATSTG over the in-memory tree of a compound file, and the entry
// points StgCreateDocfile, StgOpenStorage and StgIsStorageFile.
//
// Every object opened from one root shares that root's Docfile and its lock. A storage in direct
// mode works on the element in its parent's working tree; a transacted one on a copy that Commit
// puts back (or, for the root, writes to the file) and Revert throws away. Releasing or reverting
// a storage, or destroying an element, reverts the objects opened below it (STG_E_REVERTED).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include <objbase.h>

#include "storage_internal.h"
#include "win32/text.h"

namespace zrstg {
namespace {

// The two low bits hold the access: 0 reads, 1 writes, 2 does both. They are a number and not
// separate flags, so CanRead and CanWrite compare against the one value that rules each out.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kKnownModeBits = kAccessMask | kShareMask | STGM_PRIORITY | STGM_CREATE | STGM_CONVERT |
                                 STGM_TRANSACTED | STGM_NOSCRATCH | STGM_NOSNAPSHOT | STGM_DIRECT_SWMR |
                                 STGM_SIMPLE | STGM_DELETEONRELEASE;
constexpr DWORD kKnownCommitFlags =
    STGC_OVERWRITE | STGC_ONLYIFCURRENT | STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE | STGC_CONSOLIDATE;

bool CanRead(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }
bool CanWrite(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }
bool Transacted(DWORD mode) { return (mode & STGM_TRANSACTED) != 0; }
// A writer that no other writer can join: temporary copies beside the file are nobody's.
bool KeepsWritersOut(DWORD mode) {
  const DWORD share = mode & 0x70;
  return CanWrite(mode) && (share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE);
}

// Rejects what is invalid for roots and elements alike: unknown bits, access value 3, sharing
// values above STGM_SHARE_DENY_NONE (0x50 to 0x70), and create together with convert.
HRESULT CheckModeBits(DWORD mode) {
  if (mode & ~kKnownModeBits) return STG_E_INVALIDFLAG;
  if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
  if ((mode & kShareMask) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  if ((mode & STGM_CREATE) && (mode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
  return S_OK;
}

// Rules for a whole file. Transacted and STGM_DIRECT_SWMR roots skip the sharing test below, so
// they may be opened with looser sharing than direct ones.
HRESULT CheckRootMode(DWORD mode, bool creating) {
  HRESULT hr = CheckModeBits(mode);
  if (FAILED(hr)) return hr;
  if (!creating && (mode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE))) return STG_E_INVALIDFLAG;
  if ((mode & STGM_NOSNAPSHOT) && (mode & (STGM_CREATE | STGM_CONVERT))) return STG_E_INVALIDFLAG;
  if (!Transacted(mode) && !(mode & STGM_DIRECT_SWMR)) {
    // Direct mode: a writer must exclude everyone; a reader must at least keep writers out.
    const DWORD share = mode & kShareMask;
    // For example, direct STGM_READWRITE with STGM_SHARE_DENY_WRITE is refused, while direct
    // STGM_READ with the same sharing passes.
    if (CanWrite(mode) ? share != STGM_SHARE_EXCLUSIVE
                       : share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE && !(mode & STGM_PRIORITY))
      return STG_E_INVALIDFLAG;
  }
  return S_OK;
}

// Elements must be opened with STGM_SHARE_EXCLUSIVE, which goes with IsOpen refusing a second open
// of the same element. Bits that are malformed give STG_E_INVALIDFLAG; valid ones that elements do
// not support give STG_E_INVALIDFUNCTION.
HRESULT CheckElementMode(DWORD mode, bool stream, bool creating) {
  HRESULT hr = CheckModeBits(mode);
  if (FAILED(hr)) return hr;
  if (!creating && (mode & (STGM_CREATE | STGM_CONVERT))) return STG_E_INVALIDFLAG;
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFUNCTION;
  if (mode & STGM_DELETEONRELEASE) return STG_E_INVALIDFUNCTION;
  if (stream && Transacted(mode)) return STG_E_INVALIDFUNCTION;
  if (mode & STGM_CONVERT) return STG_E_INVALIDFUNCTION;  // converting elements is not supported
  return S_OK;
}

FILETIME Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return ft;
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  // A FILETIME counts units of 100 ns from 1601, a timespec from 1970, and the constant is the
  // distance between the two. 1 s and 500 ns become 10000000 + 5 plus that constant. Times before
  // 1601 are clamped to 0.
  int64_t t = int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(t));
  ft.dwHighDateTime = DWORD(uint64_t(t) >> 32);
  return ft;
}

// A copy of the text in task memory; null when out of memory.
LPOLESTR TaskString(const std::u16string& s) {
  // Room for the terminator is included, so an empty name still gives a non-null string. The
  // receiver frees it with CoTaskMemFree.
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (p) {
    std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
    p[s.size()] = 0;
  }
  return p;
}

// Reference counting of the objects below; the last Release deletes.
class Counted {
 public:
  virtual ~Counted() = default;
  ULONG AddRefImpl() { return ++refs_; }
  ULONG ReleaseImpl() {
    // The new count is kept in a local because the object, and refs_ with it, may be gone when the
    // value is returned.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Starts at 1: the creator already holds the reference that is handed to the caller.
  std::atomic<ULONG> refs_{1};
};

// What all objects opened from one root share.
struct Docfile {
  std::recursive_mutex mu;
  std::string path;  // resolved
  ShareLock lock;
  bool dirty = false;     // the root's tree differs from the file (direct roots)
  bool unsynced = false;  // the file was last written without forcing it to the disk
  FileStamp stamp;     // the file as last read or written
};

class StorageImpl;

// An element opened through a storage.
class Opened {
 public:
  virtual ~Opened() = default;
  // The objects opened through this one (storages), or null (streams).
  virtual std::vector<Opened*>* OpenedBelow() { return nullptr; }

  // A plain pointer without a reference. It is usable because a storage reverts what was opened
  // through it before it goes away, which sets this to null; code has to test it or reverted under
  // the lock.
  StorageImpl* parent = nullptr;  // null once reverted
  // Shared ownership keeps the element alive for an open object even after it has been removed
  // from the tree.
  ElementPtr element;             // in the parent's working tree
  bool reverted = false;
};

// Reverts the objects and everything opened through them, without deep recursion.
void RevertAll(std::vector<Opened*> objects) {
  while (!objects.empty()) {
    Opened* o = objects.back();
    objects.pop_back();
    o->reverted = true;
    o->parent = nullptr;
    if (std::vector<Opened*>* below = o->OpenedBelow()) {
      objects.insert(objects.end(), below->begin(), below->end());
      // These objects have lost their parent and will not call Forget when released, so their
      // entries must go now, before they can dangle.
      below->clear();
    }
  }
}

class StreamImpl;

class StorageImpl final : public IStorage, public Opened, private Counted {
 public:
  StorageImpl(std::shared_ptr<Docfile> doc, StorageImpl* parentStorage, ElementPtr base, DWORD mode, bool root)
      : doc_(std::move(doc)), mode_(mode), root_(root) {
    parent = parentStorage;
    element = std::move(base);
    // A direct storage edits the parent's element itself; a transacted one gets its own copy and
    // keeps element as the state to go back to.
    work_ = Transacted(mode) ? CloneTree(*element) : element;
    // One transacted storage on the way up makes this false for everything below it, because
    // changes there reach the file by a commit and not directly. A root has no parent, so root is
    // tested first.
    directToRoot_ = !Transacted(mode) && (root || parentStorage->directToRoot_);
  }
  ~StorageImpl() override;

  void SetDeleteOnRelease(bool on) { deleteOnRelease_ = on; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStorage) {
      *ppv = static_cast<IStorage*>(this);
      AddRefImpl();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // IStorage
  STDMETHODIMP CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                            IStream** ppstm) override;
  STDMETHODIMP OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                          IStream** ppstm) override;
  STDMETHODIMP CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                             IStorage** ppstg) override;
  STDMETHODIMP OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                           DWORD reserved, IStorage** ppstg) override;
  STDMETHODIMP CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override;
  STDMETHODIMP MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                             DWORD grfFlags) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) override;
  STDMETHODIMP DestroyElement(const OLECHAR* pwcsName) override;
  STDMETHODIMP RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override;
  STDMETHODIMP SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                               const FILETIME* pmtime) override;
  STDMETHODIMP SetClass(REFCLSID clsid) override;
  STDMETHODIMP SetStateBits(DWORD grfStateBits, DWORD grfMask) override;
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

  std::vector<Opened*>* OpenedBelow() override { return &open_; }

  // Called with the docfile locked.
  void Forget(Opened* o) { open_.erase(std::remove(open_.begin(), open_.end(), o), open_.end()); }
  void Remember(Opened* o) { open_.push_back(o); }
  // A change to this storage's working tree; the file is behind when the tree is the root's.
  void MarkModified() {
    if (directToRoot_) doc_->dirty = true;
  }
  // Writes the file when this storage and all above it are direct and something changed.
  // A commit without STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE also forces earlier writes to the disk.
  HRESULT FlushUp(DWORD flags) {
    // With a transacted storage above, the change has already reached the tree it belongs to and
    // there is nothing to write yet.
    if (!directToRoot_) return S_OK;
    if (!doc_->dirty) {
      // The file is complete but may still sit in the disk cache. If releasing a stream wrote it
      // and a commit with STGC_DEFAULT follows, only SyncFile runs and the file is not written
      // again.
      if (!doc_->unsynced || (flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE)) return S_OK;
      HRESULT hr = SyncFile(doc_->path);
      if (SUCCEEDED(hr)) doc_->unsynced = false;
      return hr;
    }
    // The root's tree is the one that gets written, whichever storage asked for it.
    StorageImpl* s = this;
    while (!s->root_) {
      s = s->parent;
      if (!s) return S_OK;
    }
    return s->WriteRoot(flags);
  }
  // The release of a stream or storage opened below writes the file, but leaves forcing it to the
  // disk to the next commit or the root's release.
  HRESULT FlushUpOnRelease() { return FlushUp(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE); }

 private:
  bool IsOpen(const Element* e) const {
    // Compares element identity, not names. It sees just what was opened through this storage,
    // which also covers deeper levels: something open further down needs its own storage to be
    // open here.
    for (const Opened* o : open_)
      if (o->element.get() == e) return true;
    return false;
  }
  bool AccessWithin(DWORD childMode) const {
    // An element may not be opened with more access than this storage has. Below a write-only
    // storage, a child mode that reads is refused.
    return (!CanRead(childMode) || CanRead(mode_)) && (!CanWrite(childMode) || CanWrite(mode_));
  }
  HRESULT WriteRoot(DWORD flags);
  HRESULT RemoveChild(size_t index);

  std::shared_ptr<Docfile> doc_;
  // The tree this storage reads and edits: the same object as element in direct mode, a private
  // copy in transacted mode.
  ElementPtr work_;
  const DWORD mode_;
  const bool root_;
  bool directToRoot_ = false;
  bool deleteOnRelease_ = false;
  std::vector<Opened*> open_;
};

class StreamImpl final : public IStream, public Opened, private Counted {
 public:
  StreamImpl(std::shared_ptr<Docfile> doc, StorageImpl* parentStorage, ElementPtr e, DWORD mode, uint64_t pos)
      : doc_(std::move(doc)), mode_(mode), pos_(pos) {
    parent = parentStorage;
    element = std::move(e);
  }
  ~StreamImpl() override {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    // parent is null when the storage above has been released or reverted; the bytes then belong
    // to no live tree and there is nothing to write.
    if (StorageImpl* p = parent) {
      p->Forget(this);
      p->FlushUpOnRelease();
    }
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRefImpl();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
    const uint64_t size = element->Size();
    // At or past the end this gives 0 bytes and S_OK, so a reader sees the end from the count.
    // With size 10 and position 8, a request for 5 bytes gives 2.
    const ULONG n = pos_ >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - pos_));
    if (n) std::memcpy(pv, element->data->data() + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    // Writing nothing does not extend the stream, even when the position lies past its end.
    if (cb == 0) return S_OK;
    // Cannot wrap: Seek keeps the position within the positive 64-bit signed range, and cb has 32
    // bits.
    const uint64_t end = pos_ + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    try {
      // MutableData is used instead of data because the bytes may be shared with a CopyTo in
      // progress, which must go on seeing the old ones.
      std::vector<BYTE>& data = element->MutableData();
      // Fills a gap left by seeking past the end with zeros. With size 10, position 15 and 5 bytes
      // to write, the stream grows to 20 and bytes 10 to 14 are 0.
      if (end > data.size()) data.resize(size_t(end));
      std::memcpy(data.data() + pos_, pv, cb);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    // Moved after the bytes are in place, so running out of memory leaves the position where it
    // was.
    pos_ = end;
    parent->MarkModified();
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    int64_t base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = int64_t(pos_);
        break;
      case STREAM_SEEK_END:
        base = int64_t(element->Size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    // The sum is checked for overflow and for a negative result before pos_ changes. A position
    // past the end is accepted; the size does not change until a write.
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    pos_ = uint64_t(target);
    if (plibNewPosition) plibNewPosition->QuadPart = pos_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    // Returning early avoids marking the file as changed, and so a rewrite of it, when the size
    // stays the same.
    if (libNewSize.QuadPart == element->Size()) return S_OK;
    try {
      element->MutableData().resize(size_t(libNewSize.QuadPart));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    parent->MarkModified();
    return S_OK;
  }

  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    // A second owner of the bytes. Together with from and n it is everything the copy needs once
    // the lock is gone.
    std::shared_ptr<std::vector<BYTE>> data;
    uint64_t from, n;
    {
      std::lock_guard<std::recursive_mutex> g(doc_->mu);
      if (reverted) return STG_E_REVERTED;
      if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
      data = element->data;  // a writer copies before it changes shared bytes
      const uint64_t size = data->size();
      from = pos_;
      n = pos_ >= size ? 0 : std::min<uint64_t>(cb.QuadPart, size - pos_);
      // The position moves by the amount taken from this stream, before it is known how much the
      // target accepts. pcbRead reports the same amount and pcbWritten what arrived.
      pos_ += n;
    }
    // Written without our lock: the target may be any stream, one of this file too.
    uint64_t written = 0;
    HRESULT hr = S_OK;
    while (written < n) {
      // At most 1 MiB per call, which also keeps the length within a ULONG. 2.5 MiB take three
      // calls, the last of half a MiB.
      const ULONG piece = ULONG(std::min<uint64_t>(n - written, 1u << 20));
      ULONG put = 0;
      hr = pstm->Write(data->data() + from + written, piece, &put);
      written += put;
      if (FAILED(hr)) break;
      // A target that takes less without reporting an error is treated as full; otherwise the loop
      // could go on without progress.
      if (put < piece) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
    }
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  STDMETHODIMP Commit(DWORD grfCommitFlags) override {
    if (grfCommitFlags & ~kKnownCommitFlags) return STG_E_INVALIDFLAG;
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    // The stream's bytes are already in the parent's tree, so a commit just asks for the file to
    // be written. Below a transacted storage that has no effect until the storage commits.
    return parent->FlushUp(grfCommitFlags);
  }

  STDMETHODIMP Revert() override {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    return reverted ? STG_E_REVERTED : S_OK;  // streams are direct: nothing to throw away
  }

  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (grfStatFlag & ~DWORD(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    if (!(grfStatFlag & STATFLAG_NONAME)) {
      pstatstg->pwcsName = TaskString(element->name);
      if (!pstatstg->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = element->Size();
    pstatstg->grfMode = mode_;
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    // The clone works on the same element, so writes through one are seen by the other, but it has
    // its own position, starting from this one's.
    auto* s = new (std::nothrow) StreamImpl(doc_, parent, element, mode_, pos_);
    if (!s) return E_OUTOFMEMORY;
    // The parent has to know the clone as well, both to revert it and to treat the element as open
    // until the original and its clones are released.
    parent->Remember(s);
    *ppstm = s;
    return S_OK;
  }

 private:
  std::shared_ptr<Docfile> doc_;
  const DWORD mode_;
  uint64_t pos_;
};

// ---- enumeration ----

struct EnumEntry {
  std::u16string name;
  DWORD type;
  uint64_t size;
  CLSID clsid;
  DWORD stateBits;
  FILETIME ctime, mtime, atime;
};

class EnumImpl final : public IEnumSTATSTG, private Counted {
 public:
  EnumImpl(std::shared_ptr<const std::vector<EnumEntry>> entries, size_t pos)
      : entries_(std::move(entries)), pos_(pos) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumSTATSTG) {
      *ppv = static_cast<IEnumSTATSTG*>(this);
      AddRefImpl();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt) return STG_E_INVALIDPOINTER;
    // Without a count the caller could not tell how many entries were filled, so null is accepted
    // just for a request of one.
    if (!pceltFetched && celt != 1) return STG_E_INVALIDPARAMETER;
    std::lock_guard<std::mutex> g(mu_);
    ULONG got = 0;
    while (got < celt && pos_ < entries_->size()) {
      const EnumEntry& e = (*entries_)[pos_];
      STATSTG& s = rgelt[got];
      std::memset(&s, 0, sizeof s);
      s.pwcsName = TaskString(e.name);
      if (!s.pwcsName) {
        // All or nothing: the names handed out so far are freed and the position goes back, so the
        // same call can be repeated without losing entries.
        for (ULONG i = 0; i < got; ++i) {
          CoTaskMemFree(rgelt[i].pwcsName);
          rgelt[i].pwcsName = nullptr;
        }
        pos_ -= got;
        return STG_E_INSUFFICIENTMEMORY;
      }
      s.type = e.type;
      s.cbSize.QuadPart = e.size;
      s.clsid = e.clsid;
      s.grfStateBits = e.stateBits;
      s.ctime = e.ctime;
      s.mtime = e.mtime;
      s.atime = e.atime;
      ++got;
      ++pos_;
    }
    if (pceltFetched) *pceltFetched = got;
    // S_FALSE tells that the end came first: asking for 5 with 3 left fills 3 entries.
    return got == celt ? S_OK : S_FALSE;
  }

  STDMETHODIMP Skip(ULONG celt) override {
    std::lock_guard<std::mutex> g(mu_);
    // pos_ does not go past the number of entries, so this does not wrap, and comparing with what
    // is left avoids adding first.
    const size_t left = entries_->size() - pos_;
    if (celt > left) {
      pos_ = entries_->size();
      return S_FALSE;
    }
    pos_ += celt;
    return S_OK;
  }

  STDMETHODIMP Reset() override {
    std::lock_guard<std::mutex> g(mu_);
    pos_ = 0;
    return S_OK;
  }

  STDMETHODIMP Clone(IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(mu_);
    *ppenum = new (std::nothrow) EnumImpl(entries_, pos_);
    return *ppenum ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const std::vector<EnumEntry>> entries_;
  size_t pos_;
};

// ---- copying through the public interface of any storage ----

HRESULT WriteStreamBytes(IStorage* dest, const std::u16string& name, const std::vector<BYTE>& bytes) {
  IStream* s = nullptr;
  HRESULT hr = dest->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return hr;
  size_t done = 0;
  while (SUCCEEDED(hr) && done < bytes.size()) {
    const ULONG piece = ULONG(std::min<size_t>(bytes.size() - done, 1u << 20));
    ULONG put = 0;
    hr = s->Write(bytes.data() + done, piece, &put);
    if (SUCCEEDED(hr) && put < piece) hr = STG_E_MEDIUMFULL;
    done += put;
  }
  s->Release();
  return hr;
}

// Copies the children of src into dest (storages merged, streams replaced) and src's class.
// Exclusions apply to src's own children.
HRESULT CopyChildren(const Element& src, IStorage* dest, bool streams, bool storages, SNB exclude) {
  // One level of the walk. The frames take the place of recursion, so a deeply nested tree cannot
  // exhaust the call stack.
  struct Frame {
    const Element* src;
    IStorage* dest;  // one reference
    size_t next;
  };
  auto excluded = [&](const Element& e) {
    if (!(e.isStorage ? storages : streams)) return true;
    for (SNB p = exclude; p && *p; ++p)
      if (SameName(*p, e.name)) return true;
    return false;
  };
  // A null class is not passed on, so dest then keeps the class it has.
  HRESULT hr = src.clsid != GUID_NULL ? dest->SetClass(src.clsid) : S_OK;
  if (FAILED(hr)) return hr;
  // The first frame gets a reference like the ones below it, so popping a frame can release its
  // storage without a special case for the caller's.
  dest->AddRef();
  std::vector<Frame> stack{{&src, dest, 0}};
  while (!stack.empty() && SUCCEEDED(hr)) {
    Frame& f = stack.back();
    if (f.next >= f.src->children.size()) {
      f.dest->Release();
      stack.pop_back();
      continue;
    }
    const Element& c = *f.src->children[f.next++];
    // A stack of one frame means the children of src itself; deeper elements are copied whatever
    // the exclusions say.
    if (stack.size() == 1 && excluded(c)) continue;
    // Taken out of the frame because push_back further down may move the frames and leave f
    // dangling.
    IStorage* target = f.dest;
    if (!c.isStorage) {
      hr = WriteStreamBytes(target, c.name, *c.data);
      continue;
    }
    IStorage* sub = nullptr;
    // An existing storage is opened and merged into. Only when none is found is one created, and
    // STGM_CREATE then also replaces a stream of that name in a target that allows it.
    hr = target->OpenStorage(c.name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
    if (hr == STG_E_FILENOTFOUND)
      hr = target->CreateStorage(c.name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
    if (SUCCEEDED(hr) && c.clsid != GUID_NULL) hr = sub->SetClass(c.clsid);
    if (FAILED(hr)) {
      if (sub) sub->Release();
      break;
    }
    stack.push_back({&c, sub, 0});
  }
  // After an error the levels still on the stack hold their references; after success the stack is
  // empty.
  for (Frame& f : stack) f.dest->Release();
  return hr;
}

// ---- StorageImpl ----

StorageImpl::~StorageImpl() {
  // Locked for the whole teardown, so that no object below can use its parent pointer while this
  // storage disappears. For a transacted storage, work_ goes with it and changes that were not
  // committed are lost.
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  std::vector<Opened*> below = std::move(open_);
  open_.clear();
  if (root_) {
    // A direct root with changes writes them now; nobody can hear of a failure here.
    if (!Transacted(mode_) && CanWrite(mode_) && !deleteOnRelease_) FlushUp(STGC_DEFAULT);
    RevertAll(std::move(below));
    doc_->lock.Release();
    if (deleteOnRelease_) ::unlink(doc_->path.c_str());
    return;
  }
  RevertAll(std::move(below));
  // Still set if the parent is alive. It has to drop its entry before the flush, and the flush
  // covers direct changes made here that are not yet in the file.
  if (StorageImpl* p = parent) {
    p->Forget(this);
    p->FlushUpOnRelease();
  }
}

HRESULT StorageImpl::WriteRoot(DWORD flags) {
  // Compares the file as it is now with the stamp of our last read or write, so a change made by
  // someone else is not overwritten. Without a valid stamp the test is skipped.
  if ((flags & STGC_ONLYIFCURRENT) && doc_->stamp.valid && !(StampOf(doc_->path) == doc_->stamp))
    return STG_E_NOTCURRENT;
  FileStamp stamp;
  HRESULT hr = SaveCompoundFile(doc_->path, *work_, !(flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE), &stamp);
  if (FAILED(hr)) return hr;
  // The stamp is replaced after each save; with the old one our own write would look like a
  // foreign change at the next STGC_ONLYIFCURRENT commit.
  doc_->stamp = stamp;
  doc_->dirty = false;
  doc_->unsynced = (flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE) != 0;
  // What was just written becomes the state that a later Revert goes back to. It is a copy because
  // work_ goes on changing.
  if (Transacted(mode_)) element = CloneTree(*work_);
  return S_OK;
}

HRESULT StorageImpl::RemoveChild(size_t index) {
  const Element* e = work_->children[index].get();
  // Collected first, because Forget changes open_ and must not do so while it is being walked.
  // There can be several objects on one element, a stream and its clones.
  std::vector<Opened*> onIt;
  for (Opened* o : open_)
    if (o->element.get() == e) onIt.push_back(o);
  for (Opened* o : onIt) Forget(o);
  // Done before the element leaves the tree, so that no open object goes on working on something
  // that will no longer be saved.
  RevertAll(std::move(onIt));
  work_->children.erase(work_->children.begin() + ptrdiff_t(index));
  MarkModified();
  return S_OK;
}

STDMETHODIMP StorageImpl::CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                       IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
  std::u16string name;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckElementMode(grfMode, true, true))) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_) || !AccessWithin(grfMode)) return STG_E_ACCESSDENIED;
  size_t index;
  // With STGM_CREATE an existing element of this name, stream or storage, makes way for the new
  // one unless it is open. Without the flag the call fails and changes nothing.
  if (ElementPtr old = FindChild(*work_, name, &index)) {
    if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (IsOpen(old.get())) return STG_E_ACCESSDENIED;
    RemoveChild(index);
  }
  try {
    ElementPtr e = NewStream(std::move(name));
    auto* s = new StreamImpl(doc_, this, e, grfMode, 0);
    work_->children.push_back(std::move(e));
    Remember(s);
    *ppstm = s;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  MarkModified();
  return S_OK;
}

STDMETHODIMP StorageImpl::OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                                     IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
  std::u16string name;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckElementMode(grfMode, true, false))) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  ElementPtr e = FindChild(*work_, name);
  // A storage of that name counts as not found; OpenStorage treats streams the same way.
  if (!e || e->isStorage) return STG_E_FILENOTFOUND;
  // Asking for too much access and opening an element that is already open give the same error.
  if (!AccessWithin(grfMode) || IsOpen(e.get())) return STG_E_ACCESSDENIED;
  auto* s = new (std::nothrow) StreamImpl(doc_, this, std::move(e), grfMode, 0);
  if (!s) return STG_E_INSUFFICIENTMEMORY;
  Remember(s);
  *ppstm = s;
  return S_OK;
}

STDMETHODIMP StorageImpl::CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                        IStorage** ppstg) {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
  std::u16string name;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckElementMode(grfMode, false, true))) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_) || !AccessWithin(grfMode)) return STG_E_ACCESSDENIED;
  size_t index;
  if (ElementPtr old = FindChild(*work_, name, &index)) {
    if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (IsOpen(old.get())) return STG_E_ACCESSDENIED;
    RemoveChild(index);
  }
  try {
    ElementPtr e = NewStorage(std::move(name));
    // Storages carry their own times, so a new one is stamped here; SetElementTimes can change
    // them later.
    e->ctime = e->mtime = Now();
    work_->children.push_back(e);
    MarkModified();
    auto* s = new StorageImpl(doc_, this, std::move(e), grfMode, false);
    Remember(s);
    *ppstg = s;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

STDMETHODIMP StorageImpl::OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                      SNB snbExclude, DWORD reserved, IStorage** ppstg) {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
  std::u16string name;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckElementMode(grfMode, false, false))) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  ElementPtr e = FindChild(*work_, name);
  if (!e || !e->isStorage) return STG_E_FILENOTFOUND;
  // The element is still open while an earlier storage object on it has not been released, even if
  // the new mode would just read.
  if (!AccessWithin(grfMode) || IsOpen(e.get())) return STG_E_ACCESSDENIED;
  try {
    auto* s = new StorageImpl(doc_, this, std::move(e), grfMode, false);
    Remember(s);
    *ppstg = s;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

STDMETHODIMP StorageImpl::CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) {
  if (!pstgDest) return STG_E_INVALIDPOINTER;
  if (ciidExclude && !rgiidExclude) return STG_E_INVALIDPOINTER;
  bool streams = true, storages = true;
  // Leaving out IID_IStream or IID_IStorage drops the direct children of that kind; other
  // identifiers have no effect.
  for (DWORD i = 0; i < ciidExclude; ++i) {
    if (rgiidExclude[i] == IID_IStream) streams = false;
    if (rgiidExclude[i] == IID_IStorage) storages = false;
  }
  ElementPtr snapshot;
  {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
    try {
      // The snapshot fixes what is copied, so a target inside this storage cannot make the walk
      // run into elements it has just created.
      snapshot = CloneTree(*work_);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
  }
  // Written without our lock: the target may be any storage, one of this file too.
  return CopyChildren(*snapshot, pstgDest, streams, storages, snbExclude);
}

STDMETHODIMP StorageImpl::MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                                        DWORD grfFlags) {
  if (!pstgDest) return STG_E_INVALIDPOINTER;
  if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
  std::u16string name, newName;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr) || FAILED(hr = CheckName(pwcsNewName, &newName))) return hr;
  bool sameStorage = false;
  IUnknown* destIdentity = nullptr;
  // COM gives one IUnknown pointer per object, so comparing those pointers tells whether the
  // target is this storage, whichever interface pointer was passed in.
  if (SUCCEEDED(pstgDest->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&destIdentity)))) {
    sameStorage = destIdentity == static_cast<IUnknown*>(static_cast<IStorage*>(this));
    destIdentity->Release();
  }
  ElementPtr copy;
  {
    std::lock_guard<std::recursive_mutex> g(doc_->mu);
    if (reverted) return STG_E_REVERTED;
    ElementPtr e = FindChild(*work_, name);
    if (!e) return STG_E_FILENOTFOUND;
    // An open element cannot be moved or copied. This also rules out moving a storage into one
    // opened below it, since that would need the storage itself to be open.
    if (!CanRead(mode_) || IsOpen(e.get())) return STG_E_ACCESSDENIED;
    if (grfFlags == STGMOVE_MOVE && !CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (sameStorage && SameName(name, newName)) return STG_E_ACCESSDENIED;  // onto itself
    try {
      copy = CloneTree(*e);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
  }
  if (copy->isStorage) {
    IStorage* sub = nullptr;
    // STGM_CREATE replaces an element of the new name in the target, so the result is not merged
    // with old contents.
    hr = pstgDest->CreateStorage(newName.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
    if (SUCCEEDED(hr)) {
      hr = CopyChildren(*copy, sub, true, true, nullptr);
      sub->Release();
    }
  } else {
    hr = WriteStreamBytes(pstgDest, newName, *copy->data);
  }
  // The original is removed only after the copy has succeeded; a failure on the way leaves it in
  // place.
  if (FAILED(hr) || grfFlags == STGMOVE_COPY) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  size_t index;
  // Looked up again because the lock was free during the copy and the earlier position may no
  // longer be right.
  if (FindChild(*work_, name, &index) && !IsOpen(work_->children[index].get())) RemoveChild(index);
  return S_OK;
}

STDMETHODIMP StorageImpl::Commit(DWORD grfCommitFlags) {
  if (grfCommitFlags & ~kKnownCommitFlags) return STG_E_INVALIDFLAG;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return S_OK;  // nothing can have changed
  // A direct storage has already made its changes in the tree above, so committing means writing
  // the file.
  if (!Transacted(mode_)) return FlushUp(grfCommitFlags);
  if (root_) return WriteRoot(grfCommitFlags);
  try {
    // Puts the contents into the existing element instead of swapping the pointer, so the parent's
    // tree and its IsOpen comparison still refer to the same object.
    AssignTree(*element, *work_);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  // The commit is itself a change to the parent's tree. If the parent is transacted too, the data
  // stops there until the parent commits.
  parent->MarkModified();
  return parent->FlushUp(grfCommitFlags);
}

STDMETHODIMP StorageImpl::Revert() {
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!Transacted(mode_)) return S_OK;
  ElementPtr fresh;
  try {
    // Copied before anything is dropped, so running out of memory leaves the working tree and the
    // open objects as they were.
    fresh = CloneTree(*element);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  // Objects opened below work on elements of the tree that is about to be replaced, so they have
  // to be reverted with it.
  std::vector<Opened*> below = std::move(open_);
  open_.clear();
  RevertAll(std::move(below));
  work_ = std::move(fresh);
  return S_OK;
}

STDMETHODIMP StorageImpl::EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) {
  if (!ppenum) return STG_E_INVALIDPOINTER;
  *ppenum = nullptr;
  if (reserved1 || reserved2 || reserved3) return STG_E_INVALIDPARAMETER;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  try {
    // A fixed list: elements created, renamed or destroyed afterwards do not show up in the
    // enumerator or in its clones.
    auto entries = std::make_shared<std::vector<EnumEntry>>();
    entries->reserve(work_->children.size());
    for (const ElementPtr& c : work_->children) {
      entries->push_back({c->name, DWORD(c->isStorage ? STGTY_STORAGE : STGTY_STREAM), c->Size(), c->clsid,
                          c->stateBits, c->ctime, c->mtime, c->atime});
    }
    std::sort(entries->begin(), entries->end(),
              [](const EnumEntry& a, const EnumEntry& b) { return CompareNames(a.name, b.name) < 0; });
    *ppenum = new EnumImpl(std::move(entries), 0);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

STDMETHODIMP StorageImpl::DestroyElement(const OLECHAR* pwcsName) {
  std::u16string name;
  HRESULT hr = CheckName(pwcsName, &name);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  size_t index;
  if (!FindChild(*work_, name, &index)) return STG_E_FILENOTFOUND;
  // Unlike creating over an element, destroying one is allowed while it is open; RemoveChild
  // reverts the objects on it.
  return RemoveChild(index);
}

STDMETHODIMP StorageImpl::RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) {
  std::u16string oldName, newName;
  HRESULT hr = CheckName(pwcsOldName, &oldName);
  if (FAILED(hr) || FAILED(hr = CheckName(pwcsNewName, &newName))) return hr;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  ElementPtr e = FindChild(*work_, oldName);
  if (!e) return STG_E_FILENOTFOUND;
  ElementPtr other = FindChild(*work_, newName);
  // Finding the element itself is allowed, so a name can be changed to one that SameName treats as
  // equal.
  if (other && other != e) return STG_E_FILEALREADYEXISTS;
  if (IsOpen(e.get())) return STG_E_ACCESSDENIED;
  e->name = std::move(newName);
  MarkModified();
  return S_OK;
}

STDMETHODIMP StorageImpl::SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                          const FILETIME* pmtime) {
  std::u16string name;
  if (pwcsName) {
    HRESULT hr = CheckName(pwcsName, &name);
    if (FAILED(hr)) return hr;
  }
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  // Without a name the times of this storage itself are set. A null time pointer leaves that time
  // as it is.
  ElementPtr e = pwcsName ? FindChild(*work_, name) : work_;
  if (!e) return STG_E_FILENOTFOUND;
  if (!e->isStorage) return S_OK;  // streams have no times in a compound file
  if (pctime) e->ctime = *pctime;
  if (patime) e->atime = *patime;
  if (pmtime) e->mtime = *pmtime;
  MarkModified();
  return S_OK;
}

STDMETHODIMP StorageImpl::SetClass(REFCLSID clsid) {
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  work_->clsid = clsid;
  MarkModified();
  return S_OK;
}

STDMETHODIMP StorageImpl::SetStateBits(DWORD grfStateBits, DWORD grfMask) {
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  work_->stateBits = (work_->stateBits & ~grfMask) | (grfStateBits & grfMask);
  return S_OK;
}

STDMETHODIMP StorageImpl::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  if (grfStatFlag & ~DWORD(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
  std::lock_guard<std::recursive_mutex> g(doc_->mu);
  if (reverted) return STG_E_REVERTED;
  std::memset(pstatstg, 0, sizeof *pstatstg);
  if (!(grfStatFlag & STATFLAG_NONAME)) {
    // The root reports the resolved path of its file, other storages their name in the tree.
    pstatstg->pwcsName = TaskString(root_ ? win32::Utf8ToUtf16(doc_->path) : work_->name);
    if (!pstatstg->pwcsName) return STG_E_INSUFFICIENTMEMORY;
  }
  pstatstg->type = STGTY_STORAGE;
  pstatstg->ctime = work_->ctime;
  pstatstg->mtime = work_->mtime;
  pstatstg->atime = work_->atime;
  struct stat st;
  // Used when the root has no modification time stored. Both mtime and ctime then come from the
  // file's modification time.
  if (root_ && IsZero(work_->mtime) && ::stat(doc_->path.c_str(), &st) == 0) {
    // The root entry has no times of its own: the file's.
    pstatstg->mtime = pstatstg->ctime = FileTimeFromTimespec(st.st_mtim);
    pstatstg->atime = FileTimeFromTimespec(st.st_atim);
  }
  pstatstg->grfMode = mode_;
  pstatstg->clsid = work_->clsid;
  pstatstg->grfStateBits = work_->stateBits;
  return S_OK;
}

// ---- entry points ----

HRESULT PathFromName(const WCHAR* name, std::string* out) {
  bool invalid = false;
  // Names that are not valid UTF-16 are refused instead of being opened under an altered path.
  std::string path = win32::Utf16ToUtf8(name, &invalid);
  if (invalid || path.empty()) return STG_E_INVALIDNAME;
  *out = std::move(path);
  return S_OK;
}

HRESULT CreateDocfile(const WCHAR* pwcsName, DWORD grfMode, IStorage** ppstgOpen) {
  HRESULT hr = CheckRootMode(grfMode, true);
  if (FAILED(hr)) return hr;
  std::string given;
  if (pwcsName) {
    if (FAILED(hr = PathFromName(pwcsName, &given))) return hr;
  } else {
    // A new file with a unique name, made empty now and replaced below.
    char folder[MAX_PATH + 1], file[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    // A length of sizeof folder or more means that the path did not fit and the buffer cannot be
    // used.
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "stg", 0, file)) return STG_E_ACCESSDENIED;
    given = file;
    // GetTempFileNameA has already made the file, so without STGM_CREATE the call would fail as
    // existing. STGM_CONVERT goes because the two may not be combined.
    grfMode = (grfMode & ~DWORD(STGM_CONVERT)) | STGM_CREATE;
  }
  std::string path;
  bool exists = false;
  if (FAILED(hr = ResolvePath(given, &path, &exists))) return hr;

  auto doc = std::make_shared<Docfile>();
  doc->path = path;
  // The lock comes before the file is examined or written, so the checks that follow hold against
  // others who respect it.
  if (FAILED(hr = doc->lock.Acquire(path, grfMode))) return hr;
  if (KeepsWritersOut(grfMode)) RemoveStaleCopies(path);
  struct stat st;
  // Asked again under the lock, since the answer from ResolvePath may be out of date. lstat does
  // not follow links, so a link that has taken the resolved path's place is refused as not a
  // regular file.
  exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return STG_E_ACCESSDENIED;
  if (exists && !(grfMode & (STGM_CREATE | STGM_CONVERT))) return STG_E_FILEALREADYEXISTS;
  if (exists && CanWrite(grfMode) && ::access(path.c_str(), W_OK) != 0) return STG_E_ACCESSDENIED;

  bool placeholder = false;
  if (!exists) {
    // Claims the name, so that two creators cannot both think the file new.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : HResultFromErrno(errno, STG_E_ACCESSDENIED);
    ::close(fd);
    // Remembered so that a failure while building or saving the tree removes the empty file made
    // here, but not one that was there before.
    placeholder = true;
  }
  HRESULT success = S_OK;
  ElementPtr tree;
  try {
    tree = NewStorage(u"Root Entry");
    // The old file becomes a stream named CONTENTS inside the new storage, and the caller gets
    // STG_S_CONVERTED instead of S_OK.
    if (exists && (grfMode & STGM_CONVERT)) {
      ElementPtr contents = NewStream(u"CONTENTS");
      std::vector<uint8_t> old;
      if (FAILED(hr = ReadWholeFile(path, &old))) return hr;
      if (old.size() > kMaxStreamSize) return STG_E_DOCFILETOOLARGE;
      contents->data->assign(old.begin(), old.end());
      tree->children.push_back(std::move(contents));
      success = STG_S_CONVERTED;
    }
  } catch (const std::bad_alloc&) {
    if (placeholder) ::unlink(path.c_str());
    return STG_E_INSUFFICIENTMEMORY;
  }
  // Transacted mode replaces an existing file only when the root is committed.
  if (!Transacted(grfMode) || !exists) {
    hr = SaveCompoundFile(path, *tree, true, &doc->stamp);
    if (FAILED(hr)) {
      if (placeholder) ::unlink(path.c_str());
      return hr;
    }
  } else {
    // Nothing has been written yet, so the stamp describes the file about to be replaced; a commit
    // with STGC_ONLYIFCURRENT compares against it.
    doc->stamp = StampOf(path);
  }
  auto* root = new (std::nothrow) StorageImpl(doc, nullptr, std::move(tree), grfMode, true);
  if (!root) return STG_E_INSUFFICIENTMEMORY;
  root->SetDeleteOnRelease((grfMode & STGM_DELETEONRELEASE) != 0);
  *ppstgOpen = root;
  return success;
}

HRESULT OpenStorageFile(const WCHAR* pwcsName, DWORD grfMode, SNB snbExclude, IStorage** ppstgOpen) {
  HRESULT hr = CheckRootMode(grfMode, false);
  if (FAILED(hr)) return hr;
  std::string given, path;
  if (FAILED(hr = PathFromName(pwcsName, &given))) return hr;
  bool exists = false;
  if (FAILED(hr = ResolvePath(given, &path, &exists))) return hr;
  if (!exists) return STG_E_FILENOTFOUND;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return HResultFromErrno(errno, STG_E_FILENOTFOUND);
  if (!S_ISREG(st.st_mode)) return STG_E_ACCESSDENIED;
  if (CanWrite(grfMode) && ::access(path.c_str(), W_OK) != 0) return STG_E_ACCESSDENIED;

  auto doc = std::make_shared<Docfile>();
  doc->path = path;
  if (FAILED(hr = doc->lock.Acquire(path, grfMode))) return hr;
  if (KeepsWritersOut(grfMode)) RemoveStaleCopies(path);
  // Taken before reading: if the file changes in between, the stamp is older than the contents and
  // STGC_ONLYIFCURRENT notices, where a later stamp would hide the change.
  doc->stamp = StampOf(path);
  ElementPtr tree;
  try {
    std::vector<uint8_t> bytes;
    if (FAILED(hr = ReadWholeFile(path, &bytes))) return hr;
    if (FAILED(hr = DecodeCompoundFile(bytes.data(), bytes.size(), &tree))) return hr;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  // Excluded elements open empty (and stay so when the root is written).
  for (SNB p = snbExclude; p && *p; ++p) {
    if (ElementPtr e = FindChild(*tree, *p)) {
      if (e->isStorage) {
        e->children.clear();
      } else {
        e->data = std::make_shared<std::vector<BYTE>>();
      }
      if (!Transacted(grfMode)) doc->dirty = true;
    }
  }
  auto* root = new (std::nothrow) StorageImpl(doc, nullptr, std::move(tree), grfMode, true);
  if (!root) return STG_E_INSUFFICIENTMEMORY;
  *ppstgOpen = root;
  return S_OK;
}

}  // namespace
}  // namespace zrstg

WINOLEAPI StgCreateDocfile(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (reserved) return STG_E_INVALIDPARAMETER;
  return zrstg::CreateDocfile(pwcsName, grfMode, ppstgOpen);
}

WINOLEAPI StgOpenStorage(const WCHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                         DWORD reserved, IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (pstgPriority) return STG_E_INVALIDFUNCTION;  // reopening in priority mode is not supported
  if (!pwcsName) return STG_E_INVALIDNAME;
  if (reserved) return STG_E_INVALIDPARAMETER;
  return zrstg::OpenStorageFile(pwcsName, grfMode, snbExclude, ppstgOpen);
}

// S_OK means yes and S_FALSE no; a file that cannot be opened gives an error. Only the start of
// the file is examined, so S_OK does not promise that StgOpenStorage can decode the rest.
WINOLEAPI StgIsStorageFile(const WCHAR* pwcsName) {
  if (!pwcsName) return STG_E_INVALIDNAME;
  std::string path;
  HRESULT hr = zrstg::PathFromName(pwcsName, &path);
  if (FAILED(hr)) return hr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zrstg::HResultFromErrno(errno, STG_E_FILENOTFOUND);
  uint8_t header[512];
  size_t got = 0;
  // read may return less than asked for or be interrupted by a signal, so it is repeated until the
  // header is full or the file ends.
  while (got < sizeof header) {
    ssize_t r = ::read(fd, header + got, sizeof header - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A file shorter than 512 bytes gives S_FALSE even when its first eight bytes match.
  return got == sizeof header && std::memcmp(header, kSignature, sizeof kSignature) == 0 ? S_OK : S_FALSE;
}
