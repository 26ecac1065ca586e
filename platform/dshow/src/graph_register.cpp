// Class objects of the filter graph manager (CLSID_FilterGraph, CLSID_FilterGraphNoThread) and
// the system reference clock (CLSID_SystemClock). They are registered in the process with
// CoRegisterClassObject when this library is loaded, so CoCreateInstance finds them in every
// program that loads it, without any registry set-up; they are also in the library's class
// table, so its DllGetClassObject serves them and DllRegisterServer registers them for
// programs that reach them through the registry only.
#include "dshow_server.h"
#include "graph.h"

namespace zrgraph {

namespace {

template <class T>
class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: counting does not decide its life.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory<FilterGraph> g_graphFactory;
Factory<SystemClock> g_clockFactory;

struct Registrar {
  Registrar() {
    // Class registration needs an apartment; the loading thread joins one for the moment.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_FilterGraph, &g_graphFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_FilterGraphNoThread, &g_graphFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie);
    CoRegisterClassObject(CLSID_SystemClock, &g_clockFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (SUCCEEDED(init)) CoUninitialize();
  }
};

Registrar g_registrar;

template <class T>
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : Factory<T>().CreateInstance(nullptr, riid, ppv);
}

const zrdshow::SystemClass g_graphClass(CLSID_FilterGraph, u"Filter Graph", Create<FilterGraph>);
const zrdshow::SystemClass g_graphNoThreadClass(CLSID_FilterGraphNoThread, u"Filter Graph no thread",
                                                Create<FilterGraph>);
const zrdshow::SystemClass g_clockClass(CLSID_SystemClock, u"System Clock", Create<SystemClock>);

}  // namespace

}  // namespace zrgraph
