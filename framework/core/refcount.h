// Intrusive reference counting of the framework's objects and the smart pointer that holds them.
// Counted objects live on the user-interface thread only: the counts are plain integers.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

// The counting interface every counted framework object carries.
struct IRefCount {
  virtual LONG AddRef() = 0;
  virtual LONG Release() = 0;
};

// Query by GUID: the first base of the subject, observer and message interfaces.
struct IQueryGuid {
  virtual bool QueryGuid(REFGUID guid, void** ppv) = 0;
};

// The framework's one answer to QueryGuid: it knows no GUID and leaves the result untouched.
inline bool ZRQueryGuidNone(REFGUID, void**) { return false; }

// A count beside Base; the release that brings it to 0 deletes the object.
template <class Base>
class CRefCountImpl : public Base {
 public:
  CRefCountImpl() = default;
  template <class A0, class... A,
            class = std::enable_if_t<!std::is_base_of_v<CRefCountImpl, std::decay_t<A0>>>>
  explicit CRefCountImpl(A0&& a0, A&&... a) : Base(std::forward<A0>(a0), std::forward<A>(a)...) {}
  // A copy is a new object: it starts without references.
  CRefCountImpl(const CRefCountImpl& other) : Base(other), m_nRefCount(0) {}
  CRefCountImpl& operator=(const CRefCountImpl& other) {
    Base::operator=(other);
    return *this;
  }

  LONG AddRef() override { return ++m_nRefCount; }
  LONG Release() override {
    LONG n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
  }
  virtual ~CRefCountImpl() = default;

 protected:
  LONG m_nRefCount = 0;
};

// For objects owned by something else (members, stack objects) that must pass as counted ones.
template <class Base>
class CNoRefCountImpl : public Base {
 public:
  CNoRefCountImpl() = default;
  template <class A0, class... A,
            class = std::enable_if_t<!std::is_base_of_v<CNoRefCountImpl, std::decay_t<A0>>>>
  explicit CNoRefCountImpl(A0&& a0, A&&... a) : Base(std::forward<A0>(a0), std::forward<A>(a)...) {}
  CNoRefCountImpl(const CNoRefCountImpl&) = default;
  CNoRefCountImpl& operator=(const CNoRefCountImpl&) = default;

  LONG AddRef() override { return 1; }
  LONG Release() override { return 1; }
  virtual ~CNoRefCountImpl() = default;
};

// One count for a class built from two bases that each carry an IRefCount part: AddRef and
// Release of either part act on the same count, and the object is deleted once.
// Constructor arguments go to Base1.
template <class Base1, class Base2>
class CRefCountImpl2 : public Base1, public Base2 {
 public:
  CRefCountImpl2() = default;
  template <class A0, class... A,
            class = std::enable_if_t<!std::is_base_of_v<CRefCountImpl2, std::decay_t<A0>>>>
  explicit CRefCountImpl2(A0&& a0, A&&... a) : Base1(std::forward<A0>(a0), std::forward<A>(a)...), Base2() {}
  CRefCountImpl2(const CRefCountImpl2&) = delete;
  CRefCountImpl2& operator=(const CRefCountImpl2&) = delete;

  LONG AddRef() override { return ++m_nRefCount; }
  LONG Release() override {
    LONG n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
  }
  virtual ~CRefCountImpl2() = default;

 protected:
  // The count less one, without deleting: for a class that holds this one as a later base and
  // deletes itself through its own pointer.
  LONG DropReference() { return --m_nRefCount; }

  LONG m_nRefCount = 0;
};

// Holds one counted reference of a T (or nothing).
template <class T>
class SmartPtr {
 public:
  SmartPtr() = default;
  SmartPtr(std::nullptr_t) {}
  SmartPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  SmartPtr(const SmartPtr& other) : SmartPtr(other.m_p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SmartPtr(const SmartPtr<U>& other) : SmartPtr(static_cast<T*>(other.Get())) {}
  SmartPtr(SmartPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~SmartPtr() { Reset(); }

  SmartPtr& operator=(T* p) {
    // The new reference first, so that assigning the held object is harmless.
    if (p) p->AddRef();
    T* old = m_p;
    if (old) old->Release();
    m_p = p;
    return *this;
  }
  SmartPtr& operator=(const SmartPtr& other) { return *this = other.m_p; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SmartPtr& operator=(const SmartPtr<U>& other) {
    return *this = static_cast<T*>(other.Get());
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = m_p;
      m_p = other.m_p;
      other.m_p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  SmartPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Gives the reference back and becomes null.
  void Reset() {
    T* old = m_p;
    m_p = nullptr;
    if (old) old->Release();
  }
  bool IsNull() const { return m_p == nullptr; }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  operator T*() const { return m_p; }

 private:
  T* m_p = nullptr;
};
