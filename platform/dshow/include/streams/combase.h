// COM object bases of the base classes: the object counter, the non-delegating unknown with
// aggregation, and the factory template that DllGetClassObject serves.
#pragma once

#include "wxutil.h"

// Every object of the base classes counts itself here, so a module knows when it may unload.
class CBaseObject {
 public:
  explicit CBaseObject(const TCHAR* pName);
  CBaseObject(const CBaseObject& other);
  CBaseObject& operator=(const CBaseObject&) { return *this; }
  virtual ~CBaseObject();
  static LONG ObjectsActive() { return m_cObjects; }
  const TCHAR* Name() const { return m_pName; }

 private:
  static LONG m_cObjects;
  const TCHAR* m_pName;
};

// The unknown of an object that may be aggregated: its own reference count and interfaces,
// reached by the outer object (or by clients when there is none).
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Base of the COM objects of the base classes. The owner (GetOwner) is the outer unknown when
// the object is aggregated, else the object's own non-delegating unknown; the IUnknown methods
// of the object's interfaces go to the owner (DECLARE_IUNKNOWN). The reference count starts at
// 0; the last NonDelegatingRelease deletes the object.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  CUnknown(const TCHAR* pName, LPUNKNOWN pUnk);
  CUnknown(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  LPUNKNOWN GetOwner() const { return m_pUnknown; }
  // The object's own (non-delegating) IUnknown: what a class factory hands to an aggregating
  // outer object, and what IID_IUnknown answers on the object itself.
  LPUNKNOWN GetNonDelegatingUnknown() { return &m_NonDelegating; }

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

 protected:
  volatile LONG m_cRef;

 private:
  // A real IUnknown in front of the non-delegating methods.
  struct NonDelegating : public IUnknown {
    CUnknown* self;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return self->NonDelegatingQueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return self->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return self->NonDelegatingRelease(); }
  };
  NonDelegating m_NonDelegating;
  const LPUNKNOWN m_pUnknown;
};

// Hands out pUnk with a reference through ppv.
HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown of an interface implemented by a CUnknown: it goes to the owner.
#define DECLARE_IUNKNOWN                                                         \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                \
    return GetOwner()->QueryInterface(riid, ppv);                                \
  }                                                                              \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }        \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// ---- factory templates ----
struct AMOVIESETUP_FILTER_;
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One entry of a module's class table (g_Templates).
class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const struct AMOVIESETUP_FILTER_* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID rclsid) const { return m_ClsID && IsEqualCLSID(*m_ClsID, rclsid); }
  CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// A module's class table, defined by each module that serves DirectShow classes; hidden, so
// that every module reaches its own table.
extern CFactoryTemplate g_Templates[] __attribute__((visibility("hidden")));
extern int g_cTemplates __attribute__((visibility("hidden")));

// ---- serving the class table (the module entry points call these) ----
// DllGetClassObject over a table: a class factory for the matching template (riid must be
// IUnknown or IClassFactory, else E_NOINTERFACE); CLASS_E_CLASSNOTAVAILABLE for no match.
HRESULT AMovieGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid,
                             void** ppv);
// S_OK when no object of the base classes is alive and no class factory is locked.
HRESULT AMovieCanUnloadNow();
// Process attach/detach: remembers the module and calls each template's init routine.
BOOL AMovieEntryPoint(HINSTANCE hInstance, ULONG ulReason, const CFactoryTemplate* templates, int count);
// The module's own instance handle, set by its DllEntryPoint (hidden: one per module).
extern HINSTANCE g_hInst __attribute__((visibility("hidden")));
