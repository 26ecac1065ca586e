// A test container of the library's ActiveX controls: an event sink that writes each event as
// "Name arg arg ...", a client and in-place site with the ambient UserMode and a property-notify
// sink, and a property bag.
#pragma once

#include <gtest/gtest.h>

#include <atlbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctrltest {

// The event sink: each event as "Name arg arg ..."; byRef tells what handlers write back.
class EventSink : public IDispatch {
 public:
  // The map keeps bare pointers to the names, so these must outlive the sink, as string literals
  // do.
  EventSink(const IID& events, std::map<DISPID, const char*> names) : events_(events), names_(std::move(names)) {}
  std::vector<std::string> events;
  // Runs after the event has been recorded and gets the raw arguments, so a handler can write
  // through the by-reference ones. Their order is COM's, last argument first.
  std::function<void(DISPID, DISPPARAMS*)> onEvent;

  // An event interface is a dispinterface and has no vtable beyond IDispatch, so the same pointer
  // serves for all three identifiers.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
      *ppv = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the test owns the sink, and no Release ever deletes it. It has to live until the
  // control has let go of it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    EXPECT_EQ(WORD(DISPATCH_METHOD), flags);
    auto name = names_.find(id);
    // An event without a name in the map is recorded by its number, so an unexpected one still
    // shows up in the comparison.
    std::string e = name == names_.end() ? std::to_string(id) : name->second;
    // DISPPARAMS holds the arguments last first, so counting down restores the call order: for a
    // call with (1, 2), rgvarg[1] is 1 and the text ends in " 1 2". Decrementing inside the test
    // keeps the unsigned index from running below zero.
    for (UINT i = dp->cArgs; i-- > 0;) {
      const VARIANT& v = dp->rgvarg[i];
      char text[32];
      switch (v.vt) {
        case VT_I2: snprintf(text, sizeof text, " %d", v.iVal); break;
        // The ampersand marks a by-reference argument. The value is the one before the handler
        // ran; what the handler writes is not in the record.
        case VT_I2 | VT_BYREF: snprintf(text, sizeof text, " &%d", *v.piVal); break;
        case VT_I4: snprintf(text, sizeof text, " %d", int(v.lVal)); break;
        case VT_R4: snprintf(text, sizeof text, " %g", double(v.fltVal)); break;
        // Other types leave only their type number, so a string argument (VT_BSTR, 8) reads "
        // vt8".
        default: snprintf(text, sizeof text, " vt%d", v.vt); break;
      }
      e += text;
    }
    events.push_back(e);
    // Called after the push, so the handler finds its own event last in the list, and events it
    // sets off are recorded behind it.
    if (onEvent) onEvent(id, dp);
    return S_OK;
  }
 private:
  IID events_;
  std::map<DISPID, const char*> names_;
};

// Client site, in-place site, ambient properties and property-notify sink in one.
class Container : public IOleClientSite, public IOleInPlaceSite, public IDispatch, public IPropertyNotifySink {
 public:
  HWND window = nullptr;
  // Given to the control as both its position and its clipping rectangle, so nothing of it is
  // clipped.
  RECT pos{0, 0, 400, 300};
  VARIANT userMode{};  // VT_EMPTY: no answer
  bool refuseEdit = false;
  std::vector<DISPID> changed;

  // Each base brings an IUnknown of its own, so every answer needs its explicit cast. IUnknown
  // always comes from the client site, because COM compares objects by that one pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow)
      *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IDispatch)
      *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IPropertyNotifySink)
      *ppv = static_cast<IPropertyNotifySink*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* h) override { return *h = window, S_OK; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // S_OK lets the control activate in place; S_FALSE would refuse it.
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT p, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO) override {
    *frame = nullptr;
    *doc = nullptr;
    *p = pos;
    *clip = pos;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  // A control's wish to move is accepted, but pos stays as the test set it.
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IDispatch: the ambient properties
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // UserMode is the one ambient property known here. While it is VT_EMPTY the control meets a
    // container that does not answer, which differs from one that answers False.
    if (id != DISPID_AMBIENT_USERMODE || userMode.vt == VT_EMPTY) return DISP_E_MEMBERNOTFOUND;
    return VariantCopy(result, &userMode);
  }
  // IPropertyNotifySink
  STDMETHODIMP OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  // A refusal is S_FALSE, which is a success code: a caller that checks only with SUCCEEDED would
  // miss it.
  STDMETHODIMP OnRequestEdit(DISPID) override { return refuseEdit ? S_FALSE : S_OK; }
};

// A minimal property bag.
class MapBag : public IPropertyBag {
 public:
  std::map<std::u16string, CComVariant> values;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) return *ppv = this, S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = values.find(name);
    // A missing name is an error and leaves the caller's variant untouched, so a default in it
    // survives.
    if (it == values.end()) return E_INVALIDARG;
    // The copy has the type that was stored, whatever type the caller asked for in v.
    return VariantCopy(v, &it->second);
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
    // Stores a copy of its own, so the caller may clear its variant afterwards; a second write
    // under the same name replaces the first.
    values[name] = *v;
    return S_OK;
  }
};

}  // namespace ctrltest
