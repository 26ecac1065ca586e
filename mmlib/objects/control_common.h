// What the library's ActiveX controls share around their inner object: the design-mode test of
// the container, the wrapped object for IzrmmObjectWrapper and the interface list of
// ISupportErrorInfo.
#pragma once

#include <atlbase.h>
#include <atlctl.h>

#include <iterator>

// The COM map entries of the OLE control interfaces both controls implement, in map order.
#define ZRMM_CONTROL_COM_ENTRIES \
  COM_INTERFACE_ENTRY(IViewObjectEx) \
  COM_INTERFACE_ENTRY2(IViewObject2, IViewObjectEx) \
  COM_INTERFACE_ENTRY2(IViewObject, IViewObjectEx) \
  COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless) \
  COM_INTERFACE_ENTRY2(IOleInPlaceObject, IOleInPlaceObjectWindowless) \
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless) \
  COM_INTERFACE_ENTRY(IOleInPlaceActiveObject) \
  COM_INTERFACE_ENTRY(IOleControl) \
  COM_INTERFACE_ENTRY(IOleObject) \
  COM_INTERFACE_ENTRY(IPersistStreamInit) \
  COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit) \
  COM_INTERFACE_ENTRY(IConnectionPointContainer) \
  COM_INTERFACE_ENTRY(ISpecifyPropertyPages) \
  COM_INTERFACE_ENTRY(IQuickActivate) \
  COM_INTERFACE_ENTRY(IPersistStorage) \
  COM_INTERFACE_ENTRY(IDataObject) \
  COM_INTERFACE_ENTRY(IProvideClassInfo) \
  COM_INTERFACE_ENTRY(IProvideClassInfo2) \
  COM_INTERFACE_ENTRY(IPersistPropertyBag) \
  COM_INTERFACE_ENTRY(IOleLink) \
  COM_INTERFACE_ENTRY(IRunnableObject)

// The saved properties the video controls share, in their saving order: the extent and the
// stock appearance first, the scale rectangle and mode among the control's own.
#define ZRMM_CONTROL_STOCK_PROP_ENTRIES \
  PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4) \
  PROP_DATA_ENTRY("_cy", m_sizeExtent.cy, VT_UI4) \
  PROP_ENTRY_TYPE("Appearance", DISPID_APPEARANCE, CLSID_NULL, VT_I4) \
  PROP_ENTRY_TYPE("BackColor", DISPID_BACKCOLOR, CLSID_StockColorPage, VT_UI4) \
  PROP_ENTRY_TYPE("BorderStyle", DISPID_BORDERSTYLE, CLSID_NULL, VT_I4) \
  PROP_ENTRY_TYPE("Enabled", DISPID_ENABLED, CLSID_NULL, VT_BOOL) \
  PROP_ENTRY_TYPE("MousePointer", DISPID_MOUSEPOINTER, CLSID_NULL, VT_I4) \
  PROP_ENTRY_TYPE("MouseIcon", DISPID_MOUSEICON, CLSID_StockPicturePage, VT_DISPATCH)
#define ZRMM_CONTROL_SCALE_PROP_ENTRIES \
  PROP_ENTRY_TYPE("ScaleLeft", 57, CLSID_NULL, VT_R4) \
  PROP_ENTRY_TYPE("ScaleTop", 58, CLSID_NULL, VT_R4) \
  PROP_ENTRY_TYPE("ScaleWidth", 59, CLSID_NULL, VT_R4) \
  PROP_ENTRY_TYPE("ScaleHeight", 60, CLSID_NULL, VT_R4) \
  PROP_ENTRY_TYPE("ScaleMode", 61, CLSID_NULL, VT_I4)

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

// The definition of a control member that calls the same member of the control's inner object
// (m_inner, of interface Inner) and answers its result, with the error information set on a
// failure; the READ form first refuses the call in design mode (RefuseAtDesignTime). The inner
// object is held during the call: an event handler may release the control meanwhile.
#define ZRMM_CONTROL_FORWARD(Class, Inner, function, params, args) \
  STDMETHODIMP Class::function params {                            \
    CComPtr<Inner> inner(m_inner);                                 \
    return Checked(inner ? inner->function args : E_UNEXPECTED);   \
  }
#define ZRMM_CONTROL_READ(Class, Inner, function, params, args)                   \
  STDMETHODIMP Class::function params {                                           \
    if (HRESULT refused = RefuseAtDesignTime(); refused != S_OK) return refused; \
    CComPtr<Inner> inner(m_inner);                                                \
    return Checked(inner ? inner->function args : E_UNEXPECTED);                  \
  }
