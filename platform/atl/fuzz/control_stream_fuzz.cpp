// Fuzz target: a control's saved stream through the property-map loader (members by their
// bytes, properties through IDispatch, strings with their lengths).
#include <atlctl.h>

#include <cstddef>
#include <cstdint>

namespace {

// Takes every property write, converting it as a property of the entry's type would.
class AcceptingDispatch : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the object is a plain member of Host: its life ends with the
  // Host, however many references the loader takes or gives back.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    // A property write carries its new value as the single argument, so a call with no DISPPARAMS
    // or with another count is refused.
    if (!dp || dp->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    CComVariant v;
    // Id 1 ("Text") has to convert to a string and the others to a 32-bit integer, so "Any" (id 2)
    // holding the text "abc" gives a failure here, while "12" passes. v frees the converted value
    // on return.
    return v.ChangeType(id == 1 ? VT_BSTR : VT_I4, &dp->rgvarg[0]);
  }
};

struct Host {
  ULONG cx = 0, cy = 0;
  SHORT flag = 0;
  double ratio = 0;
  BOOL dirty = FALSE;
  AcceptingDispatch dispatch;

  BEGIN_PROP_MAP(Host)
  PROP_DATA_ENTRY("_cx", cx, VT_UI4)
  PROP_DATA_ENTRY("_cy", cy, VT_UI4)
  PROP_DATA_ENTRY("Flag", flag, VT_I2)
  PROP_DATA_ENTRY("Ratio", ratio, VT_R8)
  PROP_ENTRY_TYPE("Text", 1, CLSID_NULL, VT_BSTR)
  PROP_ENTRY("Any", 2, CLSID_NULL)
  PROP_ENTRY_TYPE("Count", 3, CLSID_NULL, VT_I4)
  END_PROP_MAP()

  IUnknown* ControlUnknown() { return &dispatch; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IStream* stream = nullptr;
  // TRUE hands the memory block to the stream, so the last Release frees it.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return 0;
  ULONG written = 0;
  stream->Write(data, ULONG(size), &written);
  LARGE_INTEGER zero{};
  // Write leaves the position behind the last byte; without going back to the start, Load would
  // find nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  Host host;
  if (SUCCEEDED(ATL::_AtlPropMapPersist<Host>::Load(&host, stream))) {
    // What loaded saves again.
    IStream* out = nullptr;
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &out))) {
      ATL::_AtlPropMapPersist<Host>::Save(&host, out);
      out->Release();
    }
  }
  stream->Release();
  return 0;
}
