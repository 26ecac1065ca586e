// The settings of one processor: checked writes, grouped updates, defaults, and the memory image
// through Serialize. S is a plain struct with `bool Valid() const` and
// `HRESULT Exchange(CZRArchive&)` (its fields in image order).
#pragma once

#include <streams.h>

#include "zr_persist.h"

namespace zmv {

template <class S>
class SettingsBox {
 public:
  explicit SettingsBox(CCritSec* lock) : lock_(lock) {}

  // One write: `set` changes a copy; a copy that is not valid is refused and nothing changes.
  template <class F>
  HRESULT Put(F set) {
    CAutoLock l(lock_);
    S next = Target();
    set(next);
    if (!next.Valid()) return E_INVALIDARG;
    Target() = next;
    return S_OK;
  }

  // The settings as written (inside an update, with its writes).
  S Current() {
    CAutoLock l(lock_);
    return Target();
  }
  // The settings in force.
  S Committed() {
    CAutoLock l(lock_);
    return cur_;
  }

  HRESULT Reset() {
    CAutoLock l(lock_);
    cur_ = pending_ = S{};
    updating_ = 0;
    return S_OK;
  }

  // Writes between Begin and End(0) take effect together; End(non-zero) drops them.
  HRESULT Begin() {
    CAutoLock l(lock_);
    if (updating_++ == 0) pending_ = cur_;
    return S_OK;
  }
  HRESULT End(LONG discard) {
    CAutoLock l(lock_);
    if (updating_ == 0) return E_UNEXPECTED;
    if (--updating_ == 0 && !discard) cur_ = pending_;
    return S_OK;
  }

  // The memory image: a load takes the values only when all of them read and are valid.
  HRESULT Serialize(CZRArchive& ar) {
    S copy = Committed();
    HRESULT hr = copy.Exchange(ar);
    if (FAILED(hr) || ar.IsStoring()) return hr;
    if (!copy.Valid()) return E_INVALIDARG;
    CAutoLock l(lock_);
    cur_ = copy;
    if (updating_) pending_ = copy;
    return hr;
  }

 private:
  S& Target() { return updating_ ? pending_ : cur_; }

  CCritSec* lock_;
  S cur_{}, pending_{};
  int updating_ = 0;
};

}  // namespace zmv
