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
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T;
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Registers a class object for the life of the process.
void RegisterForProcess(REFCLSID clsid, zrdshow::SystemClassCreator create) {
  IClassFactory* factory = nullptr;
  if (FAILED(zrdshow::CreateClassFactory(create, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return;
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
}

struct Registrar {
  Registrar() {
    // Class registration needs an apartment; the loading thread joins one for the moment.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterForProcess(CLSID_FilterGraph, Create<FilterGraph>);
    RegisterForProcess(CLSID_FilterGraphNoThread, Create<FilterGraph>);
    RegisterForProcess(CLSID_SystemClock, Create<SystemClock>);
    if (SUCCEEDED(init)) CoUninitialize();
  }
};

Registrar g_registrar;

const zrdshow::SystemClass g_graphClass(CLSID_FilterGraph, u"Filter Graph", Create<FilterGraph>);
const zrdshow::SystemClass g_graphNoThreadClass(CLSID_FilterGraphNoThread, u"Filter Graph no thread",
                                                Create<FilterGraph>);
const zrdshow::SystemClass g_clockClass(CLSID_SystemClock, u"System Clock", Create<SystemClock>);

}  // namespace

}  // namespace zrgraph
