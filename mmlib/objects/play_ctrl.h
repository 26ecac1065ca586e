// CzrmmPlayCtrl: the playback object as a visible, always windowed ActiveX control (class
// zrmmPlayCtrl). It creates one inner playback object and, once its window exists, makes that
// window the object's video frame and notification window, so the video plays inside the control
// and the object's notifications (message 2024) become events. Around the object it keeps the
// stock appearance properties, a scale mode for positions and sizes, a fixed set of saved
// properties, mouse and keyboard events, and the source file and auto-start setting until the
// control runs in a window.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "objects/control_common.h"
#include "objects/play_ctrl_interfaces.h"
#include "objects/video_ctrl.h"
#include "server/class_registration.h"

template <class T>
class CProxy_IzrmmPlayCtrlEvents : public CzrmmControlInputEvents<T, &DIID__IzrmmPlayCtrlEvents> {
 public:
  void Fire_StateChanged(LONG lastState, LONG state) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_StateChanged, lastState, state);
  }
  void Fire_TrackingPositionChanged(LONG position) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_TrackingPositionChanged, position);
  }
  void Fire_TrackingSelectionChanged(LONG selStart, LONG selEnd) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_TrackingSelectionChanged, selStart, selEnd);
  }
  void Fire_ErrorAbort(LONG errorcode) { this->FireDispatch(DISPID_zrmmPlayCtrl_ErrorAbort, errorcode); }
  void Fire_Resize() { this->FireDispatch(DISPID_zrmmPlayCtrl_Resize); }
  void Fire_MediaEvent(LONG code, LONG param1, LONG param2) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_MediaEvent, code, param1, param2);
  }
};

class ATL_NO_VTABLE CzrmmPlayCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CzrmmVideoCtrl<CzrmmPlayCtrl, IzrmmPlayCtrl, IzrmmPlay, CLSID_zrmmPlayCtrl>,
      public CComControl<CzrmmPlayCtrl>,
      public IPersistStreamInitImpl<CzrmmPlayCtrl>,
      public IOleControlImpl<CzrmmPlayCtrl>,
      public IOleObjectImpl<CzrmmPlayCtrl>,
      public IOleInPlaceActiveObjectImpl<CzrmmPlayCtrl>,
      public IViewObjectExImpl<CzrmmPlayCtrl>,
      public IOleInPlaceObjectWindowlessImpl<CzrmmPlayCtrl>,
      public IConnectionPointContainerImpl<CzrmmPlayCtrl>,
      public IPersistStorageImpl<CzrmmPlayCtrl>,
      public ISpecifyPropertyPagesImpl<CzrmmPlayCtrl>,
      public IQuickActivateImpl<CzrmmPlayCtrl>,
      public IDataObjectImpl<CzrmmPlayCtrl>,
      public IProvideClassInfo2Impl<&CLSID_zrmmPlayCtrl, &DIID__IzrmmPlayCtrlEvents, &LIBID_ZRMMLib>,
      public IPropertyNotifySinkCP<CzrmmPlayCtrl>,
      public CComCoClass<CzrmmPlayCtrl, &CLSID_zrmmPlayCtrl>,
      public IPersistPropertyBagImpl<CzrmmPlayCtrl>,
      public CProxy_IzrmmPlayCtrlEvents<CzrmmPlayCtrl>,
      public IOleLinkImpl<CzrmmPlayCtrl>,
      public IRunnableObjectImpl<CzrmmPlayCtrl>,
      public ISupportErrorInfo {
 public:
  CzrmmPlayCtrl();

  DECLARE_ZRMM_REGISTRY(zrmmPlayCtrl)
  using Base = CzrmmVideoCtrl<CzrmmPlayCtrl, IzrmmPlayCtrl, IzrmmPlay, CLSID_zrmmPlayCtrl>;
  using Base::Error;
  using Base::GetWrappedObject;
  using Base::SetWrappedObject;

  BEGIN_COM_MAP(CzrmmPlayCtrl)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmPlayCtrl)
  ZRMM_CONTROL_COM_ENTRIES
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl1)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl2)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl3)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl4)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl5)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl6)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl7)
  COM_INTERFACE_ENTRY(IzrmmPlayCtrl8)
  END_COM_MAP()

  // Saved in this order; loading writes them back through the dispatch interface.
  BEGIN_PROP_MAP(CzrmmPlayCtrl)
  ZRMM_CONTROL_STOCK_PROP_ENTRIES
  PROP_ENTRY_TYPE("AutoRewind", 28, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("AutoSize", 62, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("AutoStart", 27, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("Balance", 7, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("Mute", 13, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("PlayCount", 22, CLSID_NULL, VT_I4)
  ZRMM_CONTROL_SCALE_PROP_ENTRIES
  PROP_ENTRY_TYPE("SourceFile", 1, CLSID_NULL, VT_BSTR)
  PROP_ENTRY_TYPE("VideoWindowSizeMode", 31, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("Volume", 6, CLSID_NULL, VT_I4)
  END_PROP_MAP()

  BEGIN_CONNECTION_POINT_MAP(CzrmmPlayCtrl)
  CONNECTION_POINT_ENTRY(DIID__IzrmmPlayCtrlEvents)
  CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  BEGIN_MSG_MAP(CzrmmPlayCtrl)
  CHAIN_MSG_MAP(CComControl<CzrmmPlayCtrl>)
  DEFAULT_REFLECTION_HANDLER()
  if (zrmm::RouteControlMessage<CzrmmPlayCtrl, &CzrmmPlayCtrl::OnPlayNotify>(this, uMsg, wParam, lParam, &lResult))
    return TRUE;
  END_MSG_MAP()

  HRESULT FinalConstruct() { return CreateInnerPlay(); }
  void FinalRelease();

  // Creates the inner playback object.
  HRESULT CreateInnerPlay();
  // The deferred values reach the inner object once the window exists.
  void AfterCreate();
  HRESULT OnDraw(ATL_DRAWINFO& di) override { return DrawBackground(di); }

  LRESULT OnPlayNotify(UINT, WPARAM, LPARAM, BOOL& handled);

  // ---- forwarded members ----
#define ZRMM_PLAY_CTRL_DECL(kind, access, ...) ZRMM_PLAY_CTRL_DECL_##access(kind, __VA_ARGS__)
#define ZRMM_PLAY_CTRL_DECL_OWN(...)
#define ZRMM_PLAY_CTRL_DECL_READ(kind, ...) ZRMM_PLAY_CTRL_DECL_EXPAND(ZRMM_PLAY_CTRL_SIGNATURE_##kind(__VA_ARGS__))
#define ZRMM_PLAY_CTRL_DECL_FORWARD ZRMM_PLAY_CTRL_DECL_READ
#define ZRMM_PLAY_CTRL_DECL_PERSIST ZRMM_PLAY_CTRL_DECL_READ
#define ZRMM_PLAY_CTRL_DECL_EXPAND(...) ZRMM_PLAY_CTRL_DECL_MEMBER(__VA_ARGS__)
#define ZRMM_PLAY_CTRL_DECL_MEMBER(function, params, args) STDMETHODIMP function params override;
  ZRMM_PLAY_CTRL_ALL_MEMBERS(ZRMM_PLAY_CTRL_DECL)
#undef ZRMM_PLAY_CTRL_DECL_MEMBER
#undef ZRMM_PLAY_CTRL_DECL_EXPAND
#undef ZRMM_PLAY_CTRL_DECL_PERSIST
#undef ZRMM_PLAY_CTRL_DECL_FORWARD
#undef ZRMM_PLAY_CTRL_DECL_READ
#undef ZRMM_PLAY_CTRL_DECL_OWN
#undef ZRMM_PLAY_CTRL_DECL

  // ---- the control's own members ----
  STDMETHODIMP get_sourcefile(BSTR* value) override;
  STDMETHODIMP put_sourcefile(BSTR value) override;
  STDMETHODIMP get_AutoStart(VARIANT_BOOL* value) override;
  STDMETHODIMP put_AutoStart(VARIANT_BOOL value) override;

  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  BOOL m_autoStart = TRUE;  // kept while the control has no window or is in design mode
  CComBSTR m_sourceFile;    // likewise

 private:
  // Deferred properties reach the inner object only in run mode with a window.
  bool ReachesInner() { return m_hWnd && !zrmm::InDesignMode(*this); }
};
