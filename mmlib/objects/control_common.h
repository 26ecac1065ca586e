// What the library's ActiveX controls share around their inner object: the design-mode test of
// the container, the wrapped object for IzrmmObjectWrapper and the interface list of
// ISupportErrorInfo.
#pragma once

#include <atlbase.h>
#include <atlctl.h>

#include <iterator>

namespace zrmm {

// True when the container is in design mode (ambient UserMode false). A control without a client
// site, or whose container does not answer with a Boolean, runs.
inline bool InDesignMode(ATL::CComControlBase& control) {
  BOOL userMode = TRUE;
  return SUCCEEDED(control.GetAmbientUserMode(userMode)) && !userMode;
}

// IzrmmObjectWrapper::GetWrappedObject of a control: the inner object's IUnknown.
inline HRESULT GetInnerObject(IUnknown* inner, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!inner) return E_NOINTERFACE;
  return inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// ISupportErrorInfo's answer: S_OK for the interfaces of the list, else S_FALSE.
template <size_t N>
HRESULT InterfaceInList(REFIID riid, const IID* const (&list)[N]) {
  for (const IID* iid : list)
    if (*iid == riid) return S_OK;
  return S_FALSE;
}

}  // namespace zrmm
