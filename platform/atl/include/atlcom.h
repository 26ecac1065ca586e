// The ATL object templates: CComObject and its kinds, creators, the class factory, CComCoClass,
// IDispatchImpl over type information, ISupportErrorInfoImpl, IProvideClassInfo2Impl and the
// connection-point templates.
#pragma once

#include <atomic>
#include <new>
#include <vector>

#include "atlbase.h"

namespace ATL {

// ---- objects ----

// A created object: counts references, holds the module lock while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  // The pointer is ignored; it is there because CComCreator passes its pv to the constructor of
  // whatever it creates.
  explicit CComObject(void* = nullptr) {
    if (_pAtlModule) _pAtlModule->Lock();
  }
  virtual ~CComObject() {
    // Sets the count to -1073741823, far from 0, so that FinalRelease may let others add and
    // release references to this object without a Release reaching 0 and deleting it again.
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
    if (_pAtlModule) _pAtlModule->Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    // Kept in a local, as members must not be read once delete has run.
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
  template <class Q>
  HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

  // A new object with no reference (FinalConstruct has run).
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlFinalConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
      // Nobody holds a reference yet, so the object is deleted directly. The destructor still runs
      // FinalRelease, which therefore has to cope with an object whose FinalConstruct failed part
      // way.
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }
};

// As CComObject, without the module lock (objects that must not keep the module loaded).
template <class Base>
class CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
};

// Cached objects (class factories): the module is locked only while someone besides the cache
// holds a reference.
template <class Base>
class CComObjectCached : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectCached(void* = nullptr) {}
  virtual ~CComObjectCached() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    ULONG l = this->InternalAddRef();
    // The cache holds the first reference, so 1 to 2 is the first outside holder and 2 to 1, in
    // Release, the last one leaving. With a second client the count goes 2, 3, 2 and the module's
    // lock does not change. If the cache's own reference locked the module, a server that had
    // handed out a factory could not be unloaded.
    if (l == 2 && _pAtlModule) _pAtlModule->Lock();
    return l;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    else if (l == 1 && _pAtlModule) _pAtlModule->Unlock();
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
};

// An object on the stack or inside another: references are not counted and never free it.
template <class Base>
class CComObjectStack : public Base {
 public:
  // A constructor cannot return the result, so whoever declares the object has to look at
  // m_hResFinalConstruct before using it.
  CComObjectStack(void* = nullptr) { m_hResFinalConstruct = this->FinalConstruct(); }
  virtual ~CComObjectStack() { this->FinalRelease(); }
  // With nothing counted, a pointer handed out must not be used after the scope or the enclosing
  // object has ended.
  STDMETHOD_(ULONG, AddRef)() override { return 0; }
  STDMETHOD_(ULONG, Release)() override { return 0; }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
  HRESULT m_hResFinalConstruct;
};

// The inner object of an aggregate: its IUnknown delegates to the outer object.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  // pv lands in the union over m_dwRef. No reference is added to the outer object: it already owns
  // the inner one, and a reference back would keep both alive for good.
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->OuterQueryInterface(iid, ppv); }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown counts references and answers the contained object's
// interfaces; everything else delegates to the outer object.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;
  explicit CComAggObject(void* pv) : m_contained(pv) {
    if (_pAtlModule) _pAtlModule->Lock();
  }
  virtual ~CComAggObject() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    m_contained.FinalRelease();
    if (_pAtlModule) _pAtlModule->Unlock();
  }
  void SetVoid(void* pv) { m_contained.SetVoid(pv); }
  // Counts for real, so the count is 1 during FinalConstruct. The matching InternalRelease brings
  // it back to 0 without deleting, which Release would do.
  void InternalFinalConstructAddRef() { this->InternalAddRef(); }
  void InternalFinalConstructRelease() { this->InternalRelease(); }
  HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  void FinalRelease() {}

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // The one interface answered with this object's own count. The outer object keeps this pointer
    // to control the inner object's life; were it to delegate, its Release would end up in the
    // outer object.
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Goes past the contained object's QueryInterface, which would ask the outer object and could
    // come back here without end. The pointer found belongs to the contained object, so its
    // reference is counted by the outer one.
    return m_contained._InternalQueryInterface(iid, ppv);
  }

  CComContainedObject<contained> m_contained;
};

// ---- creators ----

template <class T>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* p = new (std::nothrow) T(pv);
    if (!p) return E_OUTOFMEMORY;
    // Ignored by ordinary objects; a class factory takes its creator function from here.
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlFinalConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    // Moves the count from 0 to 1, which is the caller's reference.
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    // Covers a failed construction and an interface the object lacks; in both cases the count is 0
    // and no Release would free it.
    if (FAILED(hr)) delete p;
    return hr;
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
  }
};

#define DECLARE_AGGREGATABLE(x)                                                          \
 public:                                                                                 \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                        \
                            ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;
// Written in the class itself, this typedef hides the aggregatable one from CComCoClass. A request
// with an outer object then gets CLASS_E_NOAGGREGATION before an object is made.
#define DECLARE_NOT_AGGREGATABLE(x)                                                      \
 public:                                                                                 \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                        \
                            ATL::CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                     \
 public:                                                                                 \
  typedef ATL::CComCreator2<ATL::CComFailCreator<E_FAIL>,                                \
                            ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;

// ---- the class factory ----

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregating caller must ask for IUnknown, since that is the pointer with which it
    // controls the inner object's life.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    // outer becomes a void* and is cast back to IUnknown* in CComContainedObject, so it has to be
    // passed as exactly that type.
    return m_pfnCreateInstance(outer, riid, ppv);
  }
  STDMETHOD(LockServer)(BOOL lock) override {
    if (!_pAtlModule) return S_OK;
    // A lock needs its matching unlock, or DllCanUnloadNow goes on answering S_FALSE.
    if (lock) _pAtlModule->Lock();
    else _pAtlModule->Unlock();
    return S_OK;
  }
  // The creator function, handed over by the module's object map.
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// The cached kind is used because the object map keeps the factory until Term; with CComObject
// that would hold the module lock just as long.
#define DECLARE_CLASSFACTORY_EX(cf) \
  typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)

// ---- the creatable class ----

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static LPCOLESTR WINAPI GetObjectDescription() { return nullptr; }
  static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return nullptr; }

  static HRESULT WINAPI Error(LPCOLESTR desc, const IID& iid = GUID_NULL, HRESULT hr = 0) {
    return AtlReportError(GetObjectCLSID(), desc, iid, hr);
  }
  static HRESULT WINAPI Error(LPCOLESTR desc, DWORD helpId, LPCOLESTR helpFile, const IID& iid = GUID_NULL,
                              HRESULT hr = 0) {
    return AtlSetErrorInfo(GetObjectCLSID(), desc, helpId, helpFile, iid, hr);
  }

  // A new object of the class, queried for Q.
  template <class Q>
  static HRESULT CreateInstance(IUnknown* outer, Q** pp) {
    // Skips the class factory. Going through T picks up a _CreatorClass that T declares over the
    // default one.
    return T::_CreatorClass::CreateInstance(outer, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return CreateInstance(nullptr, pp);
  }
};

// ---- type information ----

// Finds an interface's type information: in the module's own library when the LIBID is the
// module's, else in the registered library. Released when the module terminates.
class CComTypeInfoHolder {
 public:
  // The holder is set up by brace initialisation in the order of declaration, so reordering the
  // fields breaks _tih and GetClassInfo.
  const GUID* m_pguid;
  // A pointer, because the GUID behind it may be filled in after the holder is built.
  const GUID* m_plibid;
  WORD m_wMajor;
  WORD m_wMinor;
  ITypeInfo* m_pInfo = nullptr;

  HRESULT GetTI(ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    HRESULT hr = Load();
    if (FAILED(hr)) return hr;
    *pp = m_pInfo;
    m_pInfo->AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return GetTI(pp);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT n, LCID, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = Load();
    return FAILED(hr) ? hr : m_pInfo->GetIDsOfNames(names, n, ids);
  }
  HRESULT Invoke(IDispatch* self, DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = Load();
    // self must be the very interface that the type information describes, as the call goes
    // through its function table.
    return FAILED(hr) ? hr : m_pInfo->Invoke(self, id, flags, dp, result, excep, argErr);
  }

 private:
  static void Cleanup(void* p) {
    auto* h = static_cast<CComTypeInfoHolder*>(p);
    if (h->m_pInfo) h->m_pInfo->Release();
    // Cleared so that a late call loads again and does not use a released pointer.
    h->m_pInfo = nullptr;
  }
  HRESULT Load() {
    if (m_pInfo) return S_OK;
    CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
    // Looked at again under the lock, since another thread may have loaded it while this one
    // waited.
    if (m_pInfo) return S_OK;
    CComPtr<ITypeLib> lib;
    // The module's own LIBID is answered from its tables, which works before anything is
    // registered; a foreign one needs a registered library.
    HRESULT hr = *m_plibid == _pAtlModule->m_libid ? _pAtlModule->GetTypeLib(&lib)
                                                   : ::LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, 0, &lib);
    if (FAILED(hr)) return hr;
    ITypeInfo* info = nullptr;
    hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
    if (FAILED(hr)) return hr;
    m_pInfo = info;
    // AddTermFunc takes the same section itself, so it is left first; the guard's destructor then
    // does nothing. Cleanup is registered once per successful load.
    lock.Unlock();
    _pAtlModule->AddTermFunc(&Cleanup, this);
    return S_OK;
  }
};

// The LIBID a template names, or the module's when it names none.
template <const GUID* p>
struct _AtlLibid {
  static const GUID& Get() { return *p; }
};
template <>
struct _AtlLibid<nullptr> {
  static const GUID& Get() { return _pAtlModule->m_libid; }
};

// IDispatch of a dual interface, answered from the interface's type information; Invoke calls
// the interface's member functions on this object.
template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  typedef tihclass _tihclass;
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
    return _tih().GetTypeInfo(itinfo, lcid, pptinfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT n, LCID lcid, DISPID* ids) override {
    return _tih().GetIDsOfNames(riid, names, n, lcid, ids);
  }
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* result,
                    EXCEPINFO* excep, UINT* argErr) override {
    return _tih().Invoke(static_cast<T*>(this), id, riid, lcid, flags, dp, result, excep, argErr);
  }

 protected:
  // One holder per interface and module.
  ATL_MODULE_LOCAL static tihclass& _tih() {
    // Assigned anew on each call, not once at construction: with no plibid it is the module's
    // LIBID, which Init may set after the first use. The holder sees the change through its
    // pointer.
    static GUID libid;
    static tihclass holder{piid, &libid, wMajor, wMinor};
    libid = _AtlLibid<plibid>::Get();
    return holder;
  }
};

template <const IID* piid>
class ATL_NO_VTABLE ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class ATL_NO_VTABLE IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  STDMETHOD(GetClassInfo)(ITypeInfo** pptinfo) override {
    static GUID libid;
    static tihclass holder{pcoclsid, &libid, wMajor, wMinor};
    libid = _AtlLibid<plibid>::Get();
    return holder.GetTI(pptinfo);
  }
  STDMETHOD(GetGUID)(DWORD kind, GUID* pGUID) override {
    if (!pGUID) return E_POINTER;
    // Without a source interface, or for another kind, the caller gets GUID_NULL and E_FAIL.
    if (kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID && psrcid != nullptr) {
      *pGUID = *psrcid;
      return S_OK;
    }
    *pGUID = GUID_NULL;
    return E_FAIL;
  }
};

// ---- connection points ----

// The sinks of one connection point. A removed sink leaves a hole, so that positions (and the
// cookies, which are positions + 1) stay stable while events are fired.
class CComDynamicUnkArray {
 public:
  CComDynamicUnkArray() = default;
  ~CComDynamicUnkArray() {
    for (IUnknown* p : m_items)
      if (p) p->Release();
  }
  CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
  CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

  // Takes over one reference; the cookie (never 0).
  DWORD Add(IUnknown* p) {
    // The first hole is used again: after cookies 1, 2 and 3, Remove(2) empties position 1 and the
    // next Add returns 2. A client must therefore forget its cookie after Unadvise, as it may name
    // another sink later.
    for (size_t i = 0; i < m_items.size(); ++i)
      if (!m_items[i]) {
        m_items[i] = p;
        return DWORD(i + 1);
      }
    m_items.push_back(p);
    return DWORD(m_items.size());
  }
  // Releases the sink; FALSE for an unknown cookie.
  BOOL Remove(DWORD cookie) {
    if (cookie == 0 || cookie > m_items.size() || !m_items[cookie - 1]) return FALSE;
    IUnknown* p = m_items[cookie - 1];
    // Emptied before the Release, which can run the sink's own code and come back to this array.
    m_items[cookie - 1] = nullptr;
    p->Release();
    return TRUE;
  }
  // Counts holes too, so it is the limit for positions and not the number of sinks.
  int GetSize() const { return int(m_items.size()); }
  IUnknown* GetAt(int i) const { return i >= 0 && size_t(i) < m_items.size() ? m_items[size_t(i)] : nullptr; }
  IUnknown** begin() { return m_items.data(); }
  IUnknown** end() { return m_items.data() + m_items.size(); }
  static DWORD WINAPI GetCookie(IUnknown** pp) { return DWORD(reinterpret_cast<uintptr_t>(*pp)); }

 private:
  std::vector<IUnknown*> m_items;
};

// Locates the connection point of one interface inside an object.
template <const IID* piid>
class _ICPLocator {
 public:
  // piid is part of the type, so a class with several connection points has a separate base for
  // each, and CONNECTION_POINT_ENTRY can choose one with a static_cast.
  virtual IConnectionPoint* _GetConnectionPoint() = 0;
  virtual ~_ICPLocator() = default;
};

// A connection point for the interface *piid as a base of T; T must also derive from
// IConnectionPointContainerImpl<T>. The point itself is a member object whose references are
// the container's.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
 public:
  IConnectionPoint* _GetConnectionPoint() override { return &m_point; }

  // Calls IDispatch::Invoke(id) on every sink, as events are fired: the number of connections is
  // taken first, each sink is held during its call, answers are ignored. Arguments in call order.
  template <class... A>
  void FireDispatch(DISPID id, const A&... args) {
    // The extra element keeps the array from having size 0 when the event has no arguments.
    CComVariant values[sizeof...(A) + 1] = {CComVariant(args)...};
    VARIANTARG reversed[sizeof...(A) + 1];
    // DISPPARAMS wants the last argument first: of three, reversed[0] is values[2]. The copies are
    // shallow; values goes on owning strings and interfaces and clears them after the calls.
    for (size_t i = 0; i < sizeof...(A); ++i) reversed[i] = values[sizeof...(A) - 1 - i];
    FireDispatchArgs(id, reversed, UINT(sizeof...(A)));
  }
  // As FireDispatch, with the arguments already in DISPPARAMS order (last first).
  void FireDispatchArgs(DISPID id, VARIANTARG* reversed, UINT n) {
    T* pT = static_cast<T*>(this);
    pT->Lock();
    // A sink appended while the event is fired lies beyond this count and is not called; one put
    // into a hole not yet reached is.
    int count = m_vec.GetSize();
    pT->Unlock();
    for (int i = 0; i < count; ++i) {
      pT->Lock();
      // The reference keeps the sink alive if it is unadvised during the call. The lock covers
      // just this read, so that the sink may connect, disconnect or wait for other threads without
      // blocking the object.
      CComPtr<IUnknown> sink = m_vec.GetAt(i);
      pT->Unlock();
      if (!sink) continue;
      DISPPARAMS dp = {n ? reversed : nullptr, nullptr, n, 0};
      // The cast holds because Advise stored the result of QueryInterface for *piid; that
      // interface has to derive from IDispatch.
      static_cast<IDispatch*>(sink.p)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr,
                                             nullptr, nullptr);
    }
  }

  CDV m_vec;

 private:
  class Point final : public IConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* o) : owner(o) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      // The point is a COM object of its own: asked for the container's interfaces it refuses, and
      // a client uses GetConnectionPointContainer.
      if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // Holding the point holds the whole object, inside which it lives; a count of its own could
    // not keep it valid.
    STDMETHOD_(ULONG, AddRef)() override { return Outer()->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return Outer()->Release(); }
    STDMETHOD(GetConnectionInterface)(IID* pIID) override {
      if (!pIID) return E_POINTER;
      *pIID = *piid;
      return S_OK;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** pp) override {
      if (!pp) return E_POINTER;
      return Outer()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(pp));
    }
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override {
      if (!sink || !cookie) return E_POINTER;
      *cookie = 0;
      IUnknown* p = nullptr;
      // Done before the lock, as it calls foreign code. The reference it returns passes to m_vec.
      if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || !p) return CONNECT_E_CANNOTCONNECT;
      T* pT = static_cast<T*>(owner);
      pT->Lock();
      *cookie = owner->m_vec.Add(p);
      pT->Unlock();
      // CComDynamicUnkArray does not return 0; this is for a CDV with a limited number of places.
      if (*cookie == 0) {
        p->Release();
        return CONNECT_E_ADVISELIMIT;
      }
      return S_OK;
    }
    STDMETHOD(Unadvise)(DWORD cookie) override {
      T* pT = static_cast<T*>(owner);
      pT->Lock();
      BOOL removed = owner->m_vec.Remove(cookie);
      pT->Unlock();
      return removed ? S_OK : CONNECT_E_NOCONNECTION;
    }
    STDMETHOD(EnumConnections)(IEnumConnections** pp) override;

   private:
    IUnknown* Outer() { return static_cast<T*>(owner)->GetUnknown(); }
    IConnectionPointImpl* owner;
  };
  Point m_point{this};
};

// A small reference-counted object answering IUnknown and one interface.
template <class I>
class _AtlOneInterface : public I {
 public:
  virtual ~_AtlOneInterface() = default;
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(I)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Starts with the creator's reference, so a new object can be stored in an out parameter as it
  // is.
  std::atomic<ULONG> m_refs{1};
};

// Enumerates copies: connections (with a reference on each sink) or connection points.
template <class Itf, class Item, class Traits>
class _CopyEnum final : public _AtlOneInterface<Itf> {
 public:
  // keep is the object the items belong to, held for as long as the enumerator lives. The caller's
  // raw pointers get their own references here, which must happen while they are still valid.
  _CopyEnum(std::vector<Item> items, IUnknown* keep) : m_items(std::move(items)), m_keep(keep) {
    for (Item& i : m_items) Traits::AddRef(i);
  }
  ~_CopyEnum() {
    for (Item& i : m_items) Traits::Release(i);
  }
  STDMETHOD(Next)(ULONG n, Item* out, ULONG* fetched) override {
    // fetched may be missing for a single item, where the result alone tells whether one came.
    if (!out || (n > 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    while (got < n && m_pos < m_items.size()) {
      out[got] = m_items[m_pos++];
      Traits::AddRef(out[got]);
      ++got;
    }
    if (fetched) *fetched = got;
    // With three items, Next(2) gives two and S_OK, and a further Next(2) gives one and S_FALSE.
    return got == n ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG n) override {
    size_t left = m_items.size() - m_pos;
    // Stops at the end: at position 1 of 3, Skip(5) moves by 2 and answers S_FALSE.
    m_pos += n < left ? n : left;
    return n <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    m_pos = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(Itf** pp) override {
    if (!pp) return E_POINTER;
    // The vector is copied and the constructor adds a second set of references, so both
    // enumerators release independently.
    auto* c = new (std::nothrow) _CopyEnum(m_items, m_keep);
    if (!c) return E_OUTOFMEMORY;
    c->m_pos = m_pos;
    *pp = c;
    return S_OK;
  }

 private:
  std::vector<Item> m_items;
  CComPtr<IUnknown> m_keep;
  size_t m_pos = 0;
};

struct _CopyConnection {
  static void AddRef(CONNECTDATA& d) { d.pUnk->AddRef(); }
  static void Release(CONNECTDATA& d) { d.pUnk->Release(); }
};
struct _CopyInterface {
  template <class I>
  static void AddRef(I* p) {
    p->AddRef();
  }
  template <class I>
  static void Release(I* p) {
    p->Release();
  }
};

template <class T, const IID* piid, class CDV>
HRESULT IConnectionPointImpl<T, piid, CDV>::Point::EnumConnections(IEnumConnections** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  std::vector<CONNECTDATA> items;
  T* pT = static_cast<T*>(owner);
  // Held until the enumerator is built, because its constructor adds the references; before that,
  // an Unadvise on another thread could release a sink already collected.
  pT->Lock();
  // Holes are skipped but keep their numbers: of three positions with the middle one empty, the
  // cookies are 1 and 3.
  for (int i = 0; i < owner->m_vec.GetSize(); ++i)
    if (IUnknown* p = owner->m_vec.GetAt(i)) items.push_back({p, DWORD(i + 1)});
  auto* e = new (std::nothrow) _CopyEnum<IEnumConnections, CONNECTDATA, _CopyConnection>(std::move(items), Outer());
  pT->Unlock();
  if (!e) return E_OUTOFMEMORY;
  *pp = e;
  return S_OK;
}

template <class T>
struct _ATL_CONNMAP_ENTRY {
  const IID* piid;
  IConnectionPoint* (*pGet)(T* pThis);
};

template <class T>
class ATL_NO_VTABLE IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    T* pT = static_cast<T*>(this);
    std::vector<IConnectionPoint*> points;
    // The pointers carry no references until _CopyEnum adds them; the null piid of the last row
    // ends the loop.
    for (const _ATL_CONNMAP_ENTRY<T>* e = T::GetConnMap(); e->piid; ++e) points.push_back(e->pGet(pT));
    auto* en = new (std::nothrow)
        _CopyEnum<IEnumConnectionPoints, IConnectionPoint*, _CopyInterface>(std::move(points), pT->GetUnknown());
    if (!en) return E_OUTOFMEMORY;
    *pp = en;
    return S_OK;
  }
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    T* pT = static_cast<T*>(this);
    for (const _ATL_CONNMAP_ENTRY<T>* e = T::GetConnMap(); e->piid; ++e)
      if (*e->piid == riid) {
        *pp = e->pGet(pT);
        (*pp)->AddRef();
        return S_OK;
      }
    return CONNECT_E_NOCONNECTION;
  }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                             \
  typedef x _atl_conn_classtype;                                  \
  static const ATL::_ATL_CONNMAP_ENTRY<x>* GetConnMap() {         \
    static const ATL::_ATL_CONNMAP_ENTRY<x> _entries[] = {
// iid must name a constant with a fixed address, as it is both stored and a template argument, and
// it must be the same one that IConnectionPointImpl was given.
#define CONNECTION_POINT_ENTRY(iid)                                                             \
  {&iid, [](_atl_conn_classtype* p) -> IConnectionPoint* {                                      \
     return static_cast<ATL::_ICPLocator<&iid>*>(p)->_GetConnectionPoint();                     \
   }},
#define END_CONNECTION_POINT_MAP() \
  {nullptr, nullptr}};             \
  return _entries;                 \
  }

}  // namespace ATL
