// CBaseObject, CUnknown and the class factory serving a module's factory templates.
#include <streams/combase.h>

#include <new>

// Supplies the reference counting that COM objects build on and turns a module's table of
// templates into class factories. AMovieGetClassObject matches a CLSID to a template and hands out
// a CClassFactory, whose CreateInstance runs the template's function and then queries the new
// CUnknown for the wanted interface. The counter set up here moves with the CBaseObject
// constructors and destructor. Together with the lock count changed by LockServer it decides
// whether AMovieCanUnloadNow lets the module go.
LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(const TCHAR* pName) : m_pName(pName) { InterlockedIncrement(&m_cObjects); }

// A copy must be counted as well, because its destructor will decrement the counter like that of
// an object built by name.
CBaseObject::CBaseObject(const CBaseObject& other) : m_pName(other.m_pName) { InterlockedIncrement(&m_cObjects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&m_cObjects); }

// ---- CUnknown ----

CUnknown::CUnknown(const TCHAR* pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_cRef(0), m_NonDelegating(), m_pUnknown(pUnk ? pUnk : &m_NonDelegating) {
  m_NonDelegating.self = this;
}

CUnknown::CUnknown(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  // IUnknown is answered with m_NonDelegating rather than m_pUnknown, so an outer object that
  // aggregates this one gets a pointer to the inner object and not back to itself.
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(&m_NonDelegating, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) {
    // Keep the count above 0 while the destructor runs, so that a reference taken and dropped
    // on the way does not delete the object twice.
    m_cRef = 1;
    delete this;
    return 0;
  }
  // Returns the local result, since another thread may have changed m_cRef after the decrement.
  return ULONG(ref);
}

HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}

// ---- class factories ----

namespace {

LONG g_cLocked = 0;

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate)
      : CBaseObject(NAME("Class factory")), m_pTemplate(pTemplate) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) delete this;
    return ULONG(ref);
  }

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** pv) override {
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    // An aggregated object hands its non-delegating unknown to the outer object only.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!pObj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete pObj;
      return hr;
    }
    // The new object starts at a count of 0. This temporary reference makes it 1, a successful
    // query adds the caller's, and the release below drops back to 1; if the query fails, the same
    // release reaches 0 and deletes the object.
    pObj->NonDelegatingAddRef();
    hr = pObj->NonDelegatingQueryInterface(riid, pv);
    pObj->NonDelegatingRelease();
    return hr;
  }

  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock)
      InterlockedIncrement(&g_cLocked);
    else
      InterlockedDecrement(&g_cLocked);
    return S_OK;
  }

 private:
  LONG m_cRef = 0;
  const CFactoryTemplate* m_pTemplate;
};

}  // namespace

HRESULT AMovieGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid,
                             void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = nullptr;
  // The factory has only these two interfaces, so checking riid first lets the loop hand out the
  // pointer without a query.
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < count; ++i) {
    if (!templates[i].IsClassID(rclsid)) continue;
    // The factory keeps a pointer into the table, so the table must outlive it.
    CClassFactory* factory = new (std::nothrow) CClassFactory(&templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// A factory still held by a client also blocks unloading, because it derives from CBaseObject.
HRESULT AMovieCanUnloadNow() { return (g_cLocked > 0 || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK; }

BOOL AMovieEntryPoint(HINSTANCE, ULONG ulReason, const CFactoryTemplate* templates, int count) {
  if (ulReason != DLL_PROCESS_ATTACH && ulReason != DLL_PROCESS_DETACH) return TRUE;
  for (int i = 0; i < count; ++i)
    if (templates[i].m_lpfnInit) templates[i].m_lpfnInit(ulReason == DLL_PROCESS_ATTACH, templates[i].m_ClsID);
  return TRUE;
}
