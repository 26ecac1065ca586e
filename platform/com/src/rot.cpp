// The running object table: one per process, objects registered under monikers.
//
// An entry registered with ROTFLAGS_REGISTRATIONKEEPSALIVE holds a reference to its object; any
// other entry holds none, and its registrant revokes it before the object goes away. Every
// entry holds a reference to its moniker. Monikers are compared outside the table's lock.
#include <mutex>
#include <new>
#include <vector>

#include <objbase.h>

#include "com_internal.h"

namespace zrcom {
namespace {

// Lists the monikers that were registered when it was created. It owns one reference to each item
// until it is destroyed, whatever the position, so a moniker revoked from the table in the
// meantime can still be returned.
class CEnumMonikerSnapshot final : public IEnumMoniker, private RefCounted {
 public:
  // Takes over one reference to each moniker.
  explicit CEnumMonikerSnapshot(std::vector<IMoniker*> items, size_t pos = 0) : items_(std::move(items)), pos_(pos) {}
  ~CEnumMonikerSnapshot() override {
    for (IMoniker* m : items_) m->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumMoniker)) {
      *ppv = static_cast<IEnumMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return E_POINTER;
    if (!pceltFetched && celt > 1) return E_INVALIDARG;
    ULONG n = 0;
    while (n < celt && pos_ < items_.size()) {
      rgelt[n] = items_[pos_++];
      // The caller gets a reference of its own, apart from the one the list keeps.
      rgelt[n]->AddRef();
      ++n;
    }
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    size_t left = items_.size() - pos_;
    // Clamped so that pos_ never passes the end: with 2 monikers left, Skip(3) moves by 2 and
    // returns S_FALSE.
    pos_ += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMoniker** ppenum) override {
    if (!ppenum) return E_POINTER;
    // The constructor takes over references without adding any, so the copy's share is taken
    // first. If the allocation fails, the same number is given back.
    for (IMoniker* m : items_) m->AddRef();
    auto* copy = new (std::nothrow) CEnumMonikerSnapshot(items_, pos_);
    if (!copy) {
      for (IMoniker* m : items_) m->Release();
      *ppenum = nullptr;
      return E_OUTOFMEMORY;
    }
    *ppenum = copy;
    return S_OK;
  }

 private:
  std::vector<IMoniker*> items_;
  size_t pos_;
};

// Entries are found by moniker through Find, or by cookie in Revoke and NoteChangeTime. lock_
// guards the entries and the cookie counter. It is not recursive, so code that may call back into
// the table, such as IsEqual or Release on a foreign object, runs outside it.
class CRunningObjectTable final : public IRunningObjectTable {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRunningObjectTable)) {
      *ppv = static_cast<IRunningObjectTable*>(this);
      // No AddRef is needed, because the reference counts of this object are constants.
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The table lives for the life of the process.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // Never reports zero, so a caller that watches the result does not take the table for destroyed.
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP Register(DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) override {
    if (!pdwRegister) return E_POINTER;
    *pdwRegister = 0;
    if (!punkObject || !pmkObjectName) return E_INVALIDARG;
    // ROTFLAGS_ALLOWANYCLIENT is accepted but has no effect here, and any other bit is refused.
    if (grfFlags & ~DWORD(ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT)) return E_INVALIDARG;
    // Must run before the lock is taken, since Find locks it too. A duplicate is still registered
    // with its own cookie, and the result code just informs the caller.
    bool duplicate = Find(pmkObjectName, nullptr, nullptr);
    Entry e;
    e.keepAlive = (grfFlags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
    e.object = punkObject;
    e.moniker = pmkObjectName;
    if (e.keepAlive) punkObject->AddRef();
    // Both references are taken before the entry becomes visible, so another thread cannot revoke
    // it and release something not yet counted.
    pmkObjectName->AddRef();
    {
      std::lock_guard<std::mutex> g(lock_);
      do {
        e.cookie = nextCookie_++;
      } while (e.cookie == 0);
      entries_.push_back(e);
    }
    *pdwRegister = e.cookie;
    return duplicate ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }

  STDMETHODIMP Revoke(DWORD dwRegister) override {
    Entry gone;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = entries_.begin();
      while (it != entries_.end() && it->cookie != dwRegister) ++it;
      if (it == entries_.end()) return E_INVALIDARG;
      // The entry is copied out and erased under the lock, then its references are dropped after
      // it. Releasing can destroy the object, and its destructor may use the table.
      gone = *it;
      entries_.erase(it);
    }
    if (gone.keepAlive) gone.object->Release();
    gone.moniker->Release();
    return S_OK;
  }

  STDMETHODIMP IsRunning(IMoniker* pmkObjectName) override {
    if (!pmkObjectName) return E_INVALIDARG;
    return Find(pmkObjectName, nullptr, nullptr) ? S_OK : S_FALSE;
  }

  STDMETHODIMP GetObject(IMoniker* pmkObjectName, IUnknown** ppunkObject) override {
    if (!ppunkObject) return E_POINTER;
    *ppunkObject = nullptr;
    if (!pmkObjectName) return E_INVALIDARG;
    // With equal monikers registered more than once, the earliest live entry supplies the object.
    // Once it is revoked, the next one takes over.
    return Find(pmkObjectName, ppunkObject, nullptr) ? S_OK : MK_E_UNAVAILABLE;
  }

  STDMETHODIMP NoteChangeTime(DWORD dwRegister, FILETIME* pfiletime) override {
    if (!pfiletime) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    for (Entry& e : entries_)
      if (e.cookie == dwRegister) {
        e.changed = *pfiletime;
        e.hasChanged = true;
        return S_OK;
      }
    return E_INVALIDARG;
  }

  STDMETHODIMP GetTimeOfLastChange(IMoniker* pmkObjectName, FILETIME* pfiletime) override {
    if (!pfiletime || !pmkObjectName) return E_INVALIDARG;
    // Filled in a local first, so the caller's time is untouched when no entry qualifies.
    FILETIME t{};
    if (!Find(pmkObjectName, nullptr, &t)) return MK_E_UNAVAILABLE;
    *pfiletime = t;
    return S_OK;
  }

  STDMETHODIMP EnumRunning(IEnumMoniker** ppenumMoniker) override {
    if (!ppenumMoniker) return E_POINTER;
    *ppenumMoniker = nullptr;
    std::vector<IMoniker*> monikers;
    // The references taken by Snapshot move into this list and on to the enumerator, so they are
    // not released here on success.
    for (const Snap& s : Snapshot()) monikers.push_back(s.moniker);
    // The list is passed as a copy, which leaves the local one usable for giving the references
    // back if the allocation fails.
    auto* e = new (std::nothrow) CEnumMonikerSnapshot(monikers);
    if (!e) {
      for (IMoniker* m : monikers) m->Release();
      return E_OUTOFMEMORY;
    }
    *ppenumMoniker = e;
    return S_OK;
  }

 private:
  struct Entry {
    DWORD cookie = 0;
    bool keepAlive = false;
    IUnknown* object = nullptr;
    IMoniker* moniker = nullptr;
    bool hasChanged = false;
    FILETIME changed{};
  };
  // Names an entry by cookie and not by its position, because entries_ can be changed by other
  // threads while the lock is free.
  struct Snap {
    DWORD cookie;
    IMoniker* moniker;  // one reference
  };

  std::vector<Snap> Snapshot() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Snap> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
      // Referenced under the lock, so the moniker survives a revoke that happens before the caller
      // has finished with it.
      e.moniker->AddRef();
      out.push_back({e.cookie, e.moniker});
    }
    return out;
  }

  // The first entry (in registration order) whose moniker equals mk and that is still
  // registered: its object (with a reference) and the time of its last noted change (an entry
  // with no change noted has none, and does not count when a time is asked for).
  bool Find(IMoniker* mk, IUnknown** object, FILETIME* changed) {
    // Comparing against a snapshot lets IsEqual, which may be foreign code, run without the lock.
    std::vector<Snap> snap = Snapshot();
    bool found = false;
    for (const Snap& s : snap) {
      if (found || mk->IsEqual(s.moniker) != S_OK) continue;
      // The lock is taken again for a match, and the cookie is looked up afresh. If the entry was
      // revoked during the comparison, the inner loop finds nothing and the search moves on to the
      // next equal moniker.
      std::lock_guard<std::mutex> g(lock_);
      for (const Entry& e : entries_) {
        if (e.cookie != s.cookie) continue;
        // Leaves found false, so a later equal entry can still supply a time. With cookie 1
        // unchanged and cookie 2 changed, a time request is answered from 2 but an object request
        // from 1.
        if (changed && !e.hasChanged) break;
        if (changed) *changed = e.changed;
        if (object) {
          *object = e.object;
          // Counted while the entry is locked in place. For an entry that holds no reference, this
          // relies on the registrant revoking it before the object is destroyed.
          e.object->AddRef();
        }
        found = true;
        break;
      }
    }
    // Gives back the snapshot's references on the found and not-found paths alike, with the lock
    // already free.
    for (const Snap& s : snap) s.moniker->Release();
    return found;
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  DWORD nextCookie_ = 1;
};

}  // namespace
}  // namespace zrcom

HRESULT GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* pprot) {
  if (!pprot) return E_INVALIDARG;
  *pprot = nullptr;
  // The static below is created on the first valid call, and the language makes that safe when
  // several threads arrive together.
  if (reserved != 0) return E_INVALIDARG;
  // Never destroyed: entries may still hold objects of modules when the process ends.
  static zrcom::CRunningObjectTable* table = new zrcom::CRunningObjectTable;
  *pprot = table;
  table->AddRef();
  return S_OK;
}
