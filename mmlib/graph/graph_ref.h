// A counted interface pointer for the graph builder's own code (the builder keeps its long-lived
// members as plain counted pointers; this serves locals and out parameters).
#pragma once

#include <unknwn.h>

#include <utility>

template <class T>
class CGraphRef {
 public:
  CGraphRef() = default;
  CGraphRef(T* p) : p_(p) {  // NOLINT: takes its own reference
    if (p_) p_->AddRef();
  }
  CGraphRef(const CGraphRef& o) : CGraphRef(o.p_) {}
  CGraphRef(CGraphRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~CGraphRef() { reset(); }
  CGraphRef& operator=(const CGraphRef& o) {
    CGraphRef t(o);
    std::swap(p_, t.p_);
    return *this;
  }
  CGraphRef& operator=(CGraphRef&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The place for an out parameter; drops what is held first.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Hands the reference out.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // Takes over a reference without adding one.
  void attach(T* p) {
    reset();
    p_ = p;
  }
  template <class Q>
  CGraphRef<Q> query() const {
    CGraphRef<Q> q;
    if (p_) p_->QueryInterface(__uuidof(Q), q.put_void());
    return q;
  }

 private:
  T* p_ = nullptr;
};

// Hands a counted pointer to an optional out place, or drops it.
template <class T>
inline void GiveOut(CGraphRef<T>& ref, T** out) {
  if (out)
    *out = ref.detach();
  else
    ref.reset();
}
