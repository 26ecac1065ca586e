// The ATL smart types: CComPtr, CComQIPtr, CComBSTR, CComVariant, and the dispatch driver.
#pragma once

#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <memory>
#include <utility>

namespace ATL {

// A counted interface pointer.
template <class T>
class CComPtr {
 public:
  // Counts as one reference whenever it is non-null. Writing to it directly bypasses the counting,
  // so go through the assignment, Attach or Detach.
  T* p = nullptr;

  CComPtr() = default;
  // Takes a reference of its own and leaves the caller's alone. To take over a reference already
  // held, use Attach.
  CComPtr(T* lp) : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& o) : CComPtr(o.p) {}
  CComPtr(CComPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }
  // The new pointer is AddRef'd before the old one is released. With p = p and a count of 1 the
  // count goes 1, 2, 1; the other order would reach 0 and destroy the object. p is switched before
  // Release too, so code that runs during the release already sees the new value.
  CComPtr& operator=(T* lp) {
    if (lp) lp->AddRef();
    T* old = p;
    p = lp;
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& o) { return *this = o.p; }
  CComPtr& operator=(CComPtr&& o) noexcept {
    // std::addressof is needed because the overloaded operator& yields the address of p, not of
    // the CComPtr.
    if (this != std::addressof(o)) {
      Release();
      p = o.p;
      o.p = nullptr;
    }
    return *this;
  }

  operator T*() const { return p; }
  T& operator*() const { return *p; }
  T* operator->() const { return p; }
  // For out parameters: the pointer must be empty.
  T** operator&() { return &p; }
  bool operator!() const { return p == nullptr; }
  bool operator==(T* o) const { return p == o; }

  // Use this rather than p->Release(), which would leave p set and make the destructor release a
  // second time. p is nulled first, so a re-entrant or repeated call finds nothing to do.
  void Release() {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  // Adopts lp without AddRef: the caller must hand over a reference that it owns.
  void Attach(T* lp) {
    if (p) p->Release();
    p = lp;
  }
  // The reference passes to the caller, who must release it.
  T* Detach() {
    T* r = p;
    p = nullptr;
    return r;
  }
  // The caller gets its own reference. An empty pointer also succeeds and stores null in *pp.
  HRESULT CopyTo(T** pp) const {
    if (!pp) return E_POINTER;
    *pp = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  // Writes straight into p without releasing an old value, so the pointer must be empty, as for
  // operator&.
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) {
    return ::CoCreateInstance(clsid, outer, ctx, __uuidof(T), reinterpret_cast<void**>(&p));
  }
  HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    return FAILED(hr) ? hr : CoCreateInstance(clsid, outer, ctx);
  }
  bool IsEqualObject(IUnknown* other) const;
};

// A counted pointer filled by QueryInterface from any interface.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(T* lp) : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& o) : CComPtr<T>(o.p) {}
  // The HRESULT is dropped, so callers learn that the interface is unsupported by testing the
  // pointer for null.
  CComQIPtr(IUnknown* unk) { Query(unk); }
  // Takes the remaining interface types only; a T* needs no query, just an AddRef, and goes to the
  // constructor above.
  template <class Q>
    requires(!std::is_same_v<Q, T> && !std::is_same_v<Q, IUnknown>)
  CComQIPtr(Q* q) {
    Query(q);
  }
  CComQIPtr& operator=(T* lp) {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& o) {
    CComPtr<T>::operator=(o.p);
    return *this;
  }
  // A null or failed query leaves np null, which empties this pointer. QueryInterface has already
  // counted np, hence Attach and not an assignment, which would count it twice. The old pointer is
  // released only after the query is over.
  CComQIPtr& operator=(IUnknown* unk) {
    T* np = nullptr;
    if (unk) unk->QueryInterface(*piid, reinterpret_cast<void**>(&np));
    this->Attach(np);
    return *this;
  }

 private:
  // Overwrites p without a release, which is right only in the constructors, where p is still
  // null.
  void Query(IUnknown* unk) {
    if (unk) unk->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
};

// With T as IUnknown the general template would declare the same IUnknown* constructor twice. This
// form always queries, even for an IUnknown*, because that yields the object's identity pointer.
template <>
class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() = default;
  CComQIPtr(IUnknown* unk) {
    if (unk) unk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&p));
  }
};

// COM guarantees a stable address only for the IUnknown obtained by QueryInterface; two other
// interfaces of one object may well have different addresses. So both sides are queried for
// IUnknown and those results are compared.
template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const {
  if (!p && !other) return true;
  if (!p || !other) return false;
  CComQIPtr<IUnknown> a(static_cast<IUnknown*>(p)), b(other);
  return a.p == b.p;
}

// An owned BSTR.
class CComBSTR {
 public:
  BSTR m_str = nullptr;

  CComBSTR() = default;
  CComBSTR(LPCOLESTR s) : m_str(s ? ::SysAllocString(s) : nullptr) {}
  // Copies exactly len characters, embedded nulls included. With a null s it only reserves room
  // for len characters, which the caller fills in.
  CComBSTR(int len, LPCOLESTR s = nullptr) : m_str(::SysAllocStringLen(s, UINT(len))) {}
  // UTF-8 text.
  explicit CComBSTR(LPCSTR s);
  // An empty string gives a non-null BSTR of length 0, whereas a null LPCOLESTR gives a null
  // m_str.
  CComBSTR(const std::u16string& s) : m_str(::SysAllocStringLen(s.data(), UINT(s.size()))) {}
  CComBSTR(const CComBSTR& o) : m_str(o.Copy()) {}
  CComBSTR(CComBSTR&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
  ~CComBSTR() { ::SysFreeString(m_str); }
  CComBSTR& operator=(const CComBSTR& o) {
    if (this != std::addressof(o)) {
      BSTR n = o.Copy();
      ::SysFreeString(m_str);
      m_str = n;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& o) noexcept {
    if (this != std::addressof(o)) {
      ::SysFreeString(m_str);
      m_str = o.m_str;
      o.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR s) {
    // Assigning the string's own buffer changes nothing. A pointer into the middle of it, such as
    // m_str + 2, also works, since the copy is made before the old buffer is freed.
    if (s != m_str) {
      BSTR n = s ? ::SysAllocString(s) : nullptr;
      ::SysFreeString(m_str);
      m_str = n;
    }
    return *this;
  }

  operator BSTR() const { return m_str; }
  // Does not free the current string, so call Empty first when reusing the object for an out
  // parameter.
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }
  bool operator==(LPCOLESTR s) const;
  bool operator!=(LPCOLESTR s) const { return !(*this == s); }
  bool operator==(const CComBSTR& o) const { return *this == static_cast<LPCOLESTR>(o.m_str); }

  // Counts characters without the terminator, while ByteLength counts bytes: "abc" gives 3 and 6.
  unsigned int Length() const { return ::SysStringLen(m_str); }
  unsigned int ByteLength() const { return ::SysStringByteLen(m_str); }
  // Copying by byte length keeps embedded nulls and odd-sized binary data. A null string stays
  // null.
  BSTR Copy() const { return m_str ? ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), ByteLength()) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    // A null result is an error only if there was something to copy.
    return *out || !m_str ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT CopyTo(VARIANT* out) const;
  // Takes ownership of s, which must therefore come from the SysAllocString family.
  void Attach(BSTR s) {
    if (s != m_str) {
      ::SysFreeString(m_str);
      m_str = s;
    }
  }
  BSTR Detach() {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() {
    ::SysFreeString(m_str);
    m_str = nullptr;
  }
  HRESULT Append(LPCOLESTR s, int len);
  HRESULT Append(LPCOLESTR s);
  HRESULT Append(const CComBSTR& s) { return Append(s.m_str, int(s.Length())); }
  // &c has no terminator, so the length must be passed.
  HRESULT Append(OLECHAR c) { return Append(&c, 1); }
  CComBSTR& operator+=(LPCOLESTR s) {
    // The operator cannot report a failure; call Append itself where the HRESULT matters.
    Append(s);
    return *this;
  }
  CComBSTR& operator+=(const CComBSTR& s) {
    Append(s);
    return *this;
  }
  HRESULT ToLower();
  HRESULT ToUpper();
  // The characters as UTF-8.
  std::string ToUtf8() const;
};

// An owned VARIANT.
class CComVariant : public tagVARIANT {
 public:
  CComVariant() { ::VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT& v) {
    ::VariantInit(this);
    // VariantCopy clears its destination first, so vt must already be valid here.
    InternalCopy(&v);
  }
  CComVariant(const CComVariant& v) : CComVariant(static_cast<const VARIANT&>(v)) {}
  // The bits move over with whatever they own, and v is then reset to VT_EMPTY so that its
  // destructor does not free the same string or interface.
  CComVariant(CComVariant&& v) noexcept {
    *static_cast<VARIANT*>(this) = v;
    ::VariantInit(&v);
  }
  CComVariant(LPCOLESTR s) {
    ::VariantInit(this);
    vt = VT_BSTR;
    // A null s becomes an empty BSTR, not a null one.
    bstrVal = ::SysAllocString(s ? s : u"");
  }
  CComVariant(const CComBSTR& s) : CComVariant(static_cast<LPCOLESTR>(s.m_str)) {}
  explicit CComVariant(LPCSTR s);
  CComVariant(bool b) {
    ::VariantInit(this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, so a plain 1 must not be stored.
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(int v, VARTYPE t = VT_I4) { SetInt(v, t); }
  CComVariant(SHORT v) {
    ::VariantInit(this);
    vt = VT_I2;
    iVal = v;
  }
  CComVariant(BYTE v) {
    ::VariantInit(this);
    vt = VT_UI1;
    bVal = v;
  }
  // Widening to LONGLONG first keeps large values positive: 4294967295 does not turn into -1.
  CComVariant(unsigned int v, VARTYPE t = VT_UI4) { SetInt(LONGLONG(v), t); }
  CComVariant(LONGLONG v) {
    ::VariantInit(this);
    vt = VT_I8;
    llVal = v;
  }
  CComVariant(ULONGLONG v) {
    ::VariantInit(this);
    vt = VT_UI8;
    ullVal = v;
  }
  CComVariant(float v) {
    ::VariantInit(this);
    vt = VT_R4;
    fltVal = v;
  }
  CComVariant(double v, VARTYPE t = VT_R8) {
    ::VariantInit(this);
    // Any type other than VT_DATE is stored as VT_R8. A date is a double as well and shares the
    // same storage.
    vt = t == VT_DATE ? VT_DATE : VT_R8;
    dblVal = v;
  }
  CComVariant(IDispatch* p) {
    ::VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    // Balances the Release that VariantClear makes for a non-null interface.
    if (p) p->AddRef();
  }
  CComVariant(IUnknown* p) {
    ::VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) p->AddRef();
  }
  CComVariant& operator=(const CComVariant& v) {
    if (this != &v) InternalCopy(&v);
    return *this;
  }
  CComVariant& operator=(const VARIANT& v) {
    if (static_cast<VARIANT*>(this) != &v) InternalCopy(&v);
    return *this;
  }
  CComVariant& operator=(CComVariant&& v) noexcept {
    if (this != &v) {
      Clear();
      *static_cast<VARIANT*>(this) = v;
      ::VariantInit(&v);
    }
    return *this;
  }
  bool operator==(const VARIANT& v) const;
  bool operator!=(const VARIANT& v) const { return !(*this == v); }
  // Exact matches, so that C++20's reversed candidates of the VARIANT forms are no rival.
  bool operator==(const CComVariant& v) const { return *this == static_cast<const VARIANT&>(v); }
  bool operator!=(const CComVariant& v) const { return !(*this == v); }

  HRESULT Clear() { return ::VariantClear(this); }
  HRESULT Copy(const VARIANT* src) { return ::VariantCopy(this, src); }
  HRESULT CopyTo(BSTR* out) const;
  HRESULT Attach(VARIANT* src) {
    if (!src) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    // Only the type is reset: the contents now belong to this object, and clearing src would free
    // them.
    src->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    // dest must be initialised beforehand, since VariantClear acts on its current type.
    HRESULT hr = ::VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *static_cast<VARIANT*>(this);
    vt = VT_EMPTY;
    return S_OK;
  }
  // Without src the value is converted in place.
  HRESULT ChangeType(VARTYPE t, const VARIANT* src = nullptr) {
    return ::VariantChangeType(this, src ? src : this, 0, t);
  }

  // The stream form: the 2-byte VARTYPE, then the value (see atlcomcli.cpp).
  HRESULT WriteToStream(IStream* stream) const;
  HRESULT ReadFromStream(IStream* stream);
  HRESULT GetSizeMax(ULARGE_INTEGER* size) const;

 private:
  void SetInt(LONGLONG v, VARTYPE t);
  // Constructors and assignments cannot return an HRESULT, so a failed copy shows up as a VT_ERROR
  // value. Use Copy to get the actual code.
  void InternalCopy(const VARIANT* src) {
    if (FAILED(::VariantCopy(this, src))) {
      vt = VT_ERROR;
      scode = E_OUTOFMEMORY;
    }
  }
};

// Calls on an IDispatch by name (what a script does). Results go to initialised VARIANTs
// (CComVariant), whose old values are cleared first.
class CComDispatchDriver : public CComPtr<IDispatch> {
 public:
  CComDispatchDriver() = default;
  CComDispatchDriver(IDispatch* p) : CComPtr<IDispatch>(p) {}
  // An object without IDispatch leaves p null, and the calls by name then return E_POINTER.
  CComDispatchDriver(IUnknown* unk) {
    if (unk) unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&p));
  }

  HRESULT GetIDOfName(LPCOLESTR name, DISPID* id) const {
    return p ? p->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(&name), 1, LOCALE_USER_DEFAULT, id) : E_POINTER;
  }
  HRESULT GetProperty(DISPID id, VARIANT* out) const { return Call(id, DISPATCH_PROPERTYGET, nullptr, 0, out); }
  // Looks the name up on every call; for repeated access keep the DISPID from GetIDOfName and use
  // GetProperty.
  HRESULT GetPropertyByName(LPCOLESTR name, VARIANT* out) const {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return FAILED(hr) ? hr : GetProperty(id, out);
  }
  HRESULT PutProperty(DISPID id, VARIANT* value) const;
  HRESULT PutPropertyByName(LPCOLESTR name, VARIANT* value) const {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return FAILED(hr) ? hr : PutProperty(id, value);
  }
  // Arguments in call order (they are reversed for DISPPARAMS).
  HRESULT InvokeN(DISPID id, VARIANT* args, int n, VARIANT* result = nullptr) const;
  HRESULT InvokeN(LPCOLESTR name, VARIANT* args, int n, VARIANT* result = nullptr) const {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return FAILED(hr) ? hr : InvokeN(id, args, n, result);
  }
  HRESULT Invoke0(LPCOLESTR name, VARIANT* result = nullptr) const { return InvokeN(name, nullptr, 0, result); }
  // The single argument is passed as an array of one.
  HRESULT Invoke1(LPCOLESTR name, VARIANT* a, VARIANT* result = nullptr) const { return InvokeN(name, a, 1, result); }

 private:
  // Expects the arguments last first, as DISPPARAMS does: f(1, 2) arrives as {2, 1}.
  HRESULT Call(DISPID id, WORD flags, VARIANT* reversed, UINT n, VARIANT* result) const;
};

}  // namespace ATL
