// CzrmmConvertCtrl: the conversion object as an ActiveX control (class zrmmConvertCtrl). It is
// invisible at run time: it creates one inner conversion object, forwards every member of
// IzrmmConvertCtrl to it, and turns the object's notifications (sent to a hidden window of the
// control) into the events of _IzrmmConvertCtrlEvents. Its extent is fixed at 32 x 32 pixels.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include <memory>

#include "objects/control_common.h"
#include "objects/convert_ctrl_interfaces.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CzrmmConvertCtrl;

// The hidden window that receives the conversion object's notifications (message 2024) for its
// control; the back pointer is not counted.
class CConvertCtrlEventSink : public CWindowImpl<CConvertCtrlEventSink, CWindow, CNullTraits> {
 public:
  static constexpr UINT kNotifyMessage = 2024;
  explicit CConvertCtrlEventSink(CzrmmConvertCtrl* control) : m_control(control) {}

  BEGIN_MSG_MAP(CConvertCtrlEventSink)
  MESSAGE_HANDLER(kNotifyMessage, OnNotify)
  END_MSG_MAP()

  LRESULT OnNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);

  CzrmmConvertCtrl* m_control;
};

template <class T>
class CProxy_IzrmmConvertCtrlEvents : public IConnectionPointImpl<T, &DIID__IzrmmConvertCtrlEvents> {
 public:
  void Fire_Started() { this->FireDispatch(DISPID_zrmmConvertCtrl_Started); }
  void Fire_Complete() { this->FireDispatch(DISPID_zrmmConvertCtrl_Complete); }
  void Fire_ErrorAbort(LONG errorcode) { this->FireDispatch(DISPID_zrmmConvertCtrl_ErrorAbort, errorcode); }
  void Fire_UserAbort() { this->FireDispatch(DISPID_zrmmConvertCtrl_UserAbort); }
  void Fire_Progress(LONG percent) { this->FireDispatch(DISPID_zrmmConvertCtrl_Progress, percent); }
  void Fire_MediaEvent(LONG code, LONG param1, LONG param2) {
    this->FireDispatch(DISPID_zrmmConvertCtrl_MediaEvent, code, param1, param2);
  }
};

class ATL_NO_VTABLE CzrmmConvertCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IDispatchImpl<IzrmmConvertCtrl, &__uuidof(IzrmmConvertCtrl), &LIBID_ZRMMLib>,
      public CComControl<CzrmmConvertCtrl>,
      public IPersistStreamInitImpl<CzrmmConvertCtrl>,
      public IOleControlImpl<CzrmmConvertCtrl>,
      public IOleObjectImpl<CzrmmConvertCtrl>,
      public IOleInPlaceActiveObjectImpl<CzrmmConvertCtrl>,
      public IViewObjectExImpl<CzrmmConvertCtrl>,
      public IOleInPlaceObjectWindowlessImpl<CzrmmConvertCtrl>,
      public IConnectionPointContainerImpl<CzrmmConvertCtrl>,
      public IPersistStorageImpl<CzrmmConvertCtrl>,
      public ISpecifyPropertyPagesImpl<CzrmmConvertCtrl>,
      public IQuickActivateImpl<CzrmmConvertCtrl>,
      public IDataObjectImpl<CzrmmConvertCtrl>,
      public IProvideClassInfo2Impl<&CLSID_zrmmConvertCtrl, &DIID__IzrmmConvertCtrlEvents, &LIBID_ZRMMLib>,
      public IPropertyNotifySinkCP<CzrmmConvertCtrl>,
      public CComCoClass<CzrmmConvertCtrl, &CLSID_zrmmConvertCtrl>,
      public IPersistPropertyBagImpl<CzrmmConvertCtrl>,
      public CProxy_IzrmmConvertCtrlEvents<CzrmmConvertCtrl>,
      public IOleLinkImpl<CzrmmConvertCtrl>,
      public IRunnableObjectImpl<CzrmmConvertCtrl>,
      public ISupportErrorInfo,
      public CzrmmError<CLSID_zrmmConvertCtrl, __uuidof(IzrmmConvertCtrl)>,
      public IzrmmObjectWrapper {
 public:
  CzrmmConvertCtrl();

  DECLARE_ZRMM_REGISTRY(zrmmConvertCtrl)
  using CzrmmError<CLSID_zrmmConvertCtrl, __uuidof(IzrmmConvertCtrl)>::Error;

  BEGIN_COM_MAP(CzrmmConvertCtrl)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmConvertCtrl)
  ZRMM_CONTROL_COM_ENTRIES
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl1)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl2)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl3)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl4)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl5)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl6)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl7)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl8)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl9)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl10)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl11)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl12)
  COM_INTERFACE_ENTRY(IzrmmConvertCtrl13)
  END_COM_MAP()

  // Nothing of its own is saved; no property pages.
  BEGIN_PROP_MAP(CzrmmConvertCtrl)
  END_PROP_MAP()

  BEGIN_CONNECTION_POINT_MAP(CzrmmConvertCtrl)
  CONNECTION_POINT_ENTRY(DIID__IzrmmConvertCtrlEvents)
  CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  BEGIN_MSG_MAP(CzrmmConvertCtrl)
  CHAIN_MSG_MAP(CComControl<CzrmmConvertCtrl>)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  HRESULT FinalConstruct() { return CreateInnerConvert(); }
  void FinalRelease();

  // Creates the inner conversion object and the hidden window it notifies.
  HRESULT CreateInnerConvert();
  // A notification of the inner object (code, parameter) as an event.
  void OnConvertNotify(WPARAM code, LPARAM param);
  // The toolbox picture on a push-button face, centred in the bounds.
  HRESULT OnDraw(ATL_DRAWINFO& di) override;

#define ZRMM_CONVERT_CTRL_READ(name, params, args) STDMETHODIMP name params override;
#define ZRMM_CONVERT_CTRL_FORWARD ZRMM_CONVERT_CTRL_READ
  ZRMM_CONVERT_CTRL_MEMBERS
#undef ZRMM_CONVERT_CTRL_FORWARD
#undef ZRMM_CONVERT_CTRL_READ

  // ---- IzrmmObjectWrapper ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  CComPtr<IzrmmConvert> m_inner;
  std::unique_ptr<CConvertCtrlEventSink> m_eventSink;

 private:
  // 0x800A018A with the error information when the container is in design mode, else S_OK.
  HRESULT RefuseAtDesignTime();
  static HRESULT Checked(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }
};

