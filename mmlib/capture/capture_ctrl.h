// CzrmmCaptureCtrl: the capture object as a visible, always windowed ActiveX control (class
// zrmmCaptureCtrl). It creates one inner capture object and, once its window exists, makes that
// window the object's video frame and notification window, so the preview shows inside the
// control and the object's notifications (message 2024) become events. Around the object it
// keeps the stock appearance properties, the scale mode, a fixed set of saved properties, and
// mouse and keyboard events (CzrmmVideoCtrl).
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "capture/capture_ctrl_interfaces.h"
#include "objects/control_common.h"
#include "objects/video_ctrl.h"
#include "server/class_registration.h"
#include "server/com_module.h"

// A member's function name, (parameters) and (arguments), for the control's declarations and
// forwarding.
#define ZRMM_CAPTURE_CTRL_SIGNATURE_PROPGET(name, dispid, type) get_##name, (type * pVal), (pVal)
#define ZRMM_CAPTURE_CTRL_SIGNATURE_PROPPUT(name, dispid, type) put_##name, (type newVal), (newVal)
#define ZRMM_CAPTURE_CTRL_SIGNATURE_METHOD(name, dispid, params, args, ...) name, params, args

template <class T>
class CProxy_IzrmmCaptureCtrlEvents : public CzrmmControlInputEvents<T, &DIID__IzrmmCaptureCtrlEvents> {
 public:
  void Fire_Started() { this->FireDispatch(DISPID_zrmmCaptureCtrl_Started); }
  void Fire_Complete() { this->FireDispatch(DISPID_zrmmCaptureCtrl_Complete); }
  void Fire_ErrorAbort(LONG errorcode) { this->FireDispatch(DISPID_zrmmCaptureCtrl_ErrorAbort, errorcode); }
  void Fire_Progress(LONG time) { this->FireDispatch(DISPID_zrmmCaptureCtrl_Progress, time); }
  void Fire_Resize() { this->FireDispatch(DISPID_zrmmCaptureCtrl_Resize); }
  void Fire_MediaEvent(LONG code, LONG param1, LONG param2) {
    this->FireDispatch(DISPID_zrmmCaptureCtrl_MediaEvent, code, param1, param2);
  }
  void Fire_RestartApplication() { this->FireDispatch(DISPID_zrmmCaptureCtrl_RestartApplication); }
};

class ATL_NO_VTABLE CzrmmCaptureCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CzrmmVideoCtrl<CzrmmCaptureCtrl, IzrmmCaptureCtrl, IzrmmCapture, CLSID_zrmmCaptureCtrl>,
      public CComControl<CzrmmCaptureCtrl>,
      public IPersistStreamInitImpl<CzrmmCaptureCtrl>,
      public IOleControlImpl<CzrmmCaptureCtrl>,
      public IOleObjectImpl<CzrmmCaptureCtrl>,
      public IOleInPlaceActiveObjectImpl<CzrmmCaptureCtrl>,
      public IViewObjectExImpl<CzrmmCaptureCtrl>,
      public IOleInPlaceObjectWindowlessImpl<CzrmmCaptureCtrl>,
      public IConnectionPointContainerImpl<CzrmmCaptureCtrl>,
      public IPersistStorageImpl<CzrmmCaptureCtrl>,
      public ISpecifyPropertyPagesImpl<CzrmmCaptureCtrl>,
      public IQuickActivateImpl<CzrmmCaptureCtrl>,
      public IDataObjectImpl<CzrmmCaptureCtrl>,
      public IProvideClassInfo2Impl<&CLSID_zrmmCaptureCtrl, &DIID__IzrmmCaptureCtrlEvents, &LIBID_ZRMMLib>,
      public IPropertyNotifySinkCP<CzrmmCaptureCtrl>,
      public CComCoClass<CzrmmCaptureCtrl, &CLSID_zrmmCaptureCtrl>,
      public IPersistPropertyBagImpl<CzrmmCaptureCtrl>,
      public CProxy_IzrmmCaptureCtrlEvents<CzrmmCaptureCtrl>,
      public IOleLinkImpl<CzrmmCaptureCtrl>,
      public IRunnableObjectImpl<CzrmmCaptureCtrl>,
      public ISupportErrorInfo {
 public:
  CzrmmCaptureCtrl() { m_bWindowOnly = TRUE; }

  DECLARE_ZRMM_REGISTRY(zrmmCaptureCtrl)
  using Base = CzrmmVideoCtrl<CzrmmCaptureCtrl, IzrmmCaptureCtrl, IzrmmCapture, CLSID_zrmmCaptureCtrl>;
  using Base::Error;

  BEGIN_COM_MAP(CzrmmCaptureCtrl)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureCtrl)
  ZRMM_CONTROL_COM_ENTRIES
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl1)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl2)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl3)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl4)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl5)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl6)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl7)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl8)
  COM_INTERFACE_ENTRY(IzrmmCaptureCtrl9)
  END_COM_MAP()

  // Saved in this order; loading writes them back through the dispatch interface.
  BEGIN_PROP_MAP(CzrmmCaptureCtrl)
  ZRMM_CONTROL_STOCK_PROP_ENTRIES
  PROP_ENTRY_TYPE("AutoSize", 62, CLSID_NULL, VT_BOOL)
  ZRMM_CONTROL_SCALE_PROP_ENTRIES
  PROP_ENTRY_TYPE("VideoWindowSizeMode", 37, CLSID_NULL, VT_I4)
  END_PROP_MAP()

  BEGIN_CONNECTION_POINT_MAP(CzrmmCaptureCtrl)
  CONNECTION_POINT_ENTRY(DIID__IzrmmCaptureCtrlEvents)
  CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  BEGIN_MSG_MAP(CzrmmCaptureCtrl)
  CHAIN_MSG_MAP(CComControl<CzrmmCaptureCtrl>)
  DEFAULT_REFLECTION_HANDLER()
  if (zrmm::RouteControlMessage<CzrmmCaptureCtrl, &CzrmmCaptureCtrl::OnCaptureNotify>(this, uMsg, wParam, lParam,
                                                                                      &lResult))
    return TRUE;
  END_MSG_MAP()

  // Creates the inner capture object; its failure fails the control's creation.
  HRESULT FinalConstruct() {
    return CoCreateInstance(CLSID_zrmmCapture, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmCapture),
                            reinterpret_cast<void**>(&m_inner));
  }
  void FinalRelease() { ReleaseShared(); }
  HRESULT OnDraw(ATL_DRAWINFO& di) override { return DrawBackground(di); }

  // The inner object's notifications as events.
  LRESULT OnCaptureNotify(UINT, WPARAM, LPARAM, BOOL& handled);

  // ---- forwarded members ----
#define ZRMM_CC_DECL(kind, name, dispid, ...) ZRMM_CC_FORWARD_ONLY(ZRMM_CC_DECL_KIND, kind, name, dispid, __VA_ARGS__)
#define ZRMM_CC_DECL_KIND(kind, ...) ZRMM_CC_DECL_EXPAND(ZRMM_CAPTURE_CTRL_SIGNATURE_##kind(__VA_ARGS__))
#define ZRMM_CC_DECL_EXPAND(...) ZRMM_CC_DECL_MEMBER(__VA_ARGS__)
#define ZRMM_CC_DECL_MEMBER(function, params, args) STDMETHODIMP function params override;
  ZRMM_CAPTURE_CTRL_ALL_CAPTURE_LISTS(ZRMM_CC_DECL)
  ZRMM_CAPTURE_CTRL_AUTOSIZE_MEMBERS(ZRMM_CC_DECL_KIND)
#undef ZRMM_CC_DECL_MEMBER
#undef ZRMM_CC_DECL_EXPAND
#undef ZRMM_CC_DECL_KIND
#undef ZRMM_CC_DECL

  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
};
