// The layer's small COM objects: one interface, a reference count, deleted at the last Release.
#pragma once

#include <atomic>

#include <unknwn.h>

namespace zr::ui {

// Self derives from OneInterfaceObject<Self, Interface, Iid> and starts with one reference.
template <class Self, class Interface, const IID& Iid>
class OneInterfaceObject : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (!n) delete static_cast<Self*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace zr::ui
