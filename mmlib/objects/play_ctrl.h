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
#include "objects/scale_mode.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/control_messages.h"
#include "server/error_text.h"
#include "server/utility.h"

template <class T>
class CProxy_IzrmmPlayCtrlEvents : public IConnectionPointImpl<T, &DIID__IzrmmPlayCtrlEvents> {
 public:
  void Fire_KeyDown(SHORT* keyCode, SHORT shift) { FireKey(DISPID_zrmmPlayCtrl_KeyDown, keyCode, shift); }
  void Fire_KeyUp(SHORT* keyCode, SHORT shift) { FireKey(DISPID_zrmmPlayCtrl_KeyUp, keyCode, shift); }
  void Fire_KeyPress(SHORT* keyAscii) {
    VARIANTARG arg;
    arg.vt = VT_I2 | VT_BYREF;
    arg.piVal = keyAscii;
    this->FireDispatchArgs(DISPID_zrmmPlayCtrl_KeyPress, &arg, 1);
  }
  void Fire_Click() { this->FireDispatch(DISPID_zrmmPlayCtrl_Click); }
  void Fire_DblClick() { this->FireDispatch(DISPID_zrmmPlayCtrl_DblClick); }
  void Fire_MouseDown(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_MouseDown, button, shift, x, y);
  }
  void Fire_MouseMove(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_MouseMove, button, shift, x, y);
  }
  void Fire_MouseUp(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmPlayCtrl_MouseUp, button, shift, x, y);
  }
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

 private:
  void FireKey(DISPID id, SHORT* keyCode, SHORT shift) {
    VARIANTARG args[2];  // last first
    args[0].vt = VT_I2;
    args[0].iVal = shift;
    args[1].vt = VT_I2 | VT_BYREF;
    args[1].piVal = keyCode;
    this->FireDispatchArgs(id, args, 2);
  }
};

class ATL_NO_VTABLE CzrmmPlayCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CStockPropImpl<CzrmmPlayCtrl, IzrmmPlayCtrl, &__uuidof(IzrmmPlayCtrl), &LIBID_ZRMMLib>,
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
      public CVornScaleMode<CzrmmPlayCtrl, CLSID_zrmmPlayCtrl>,
      public ISupportErrorInfo,
      public CzrmmError<CLSID_zrmmPlayCtrl, __uuidof(IzrmmPlayCtrl)>,
      public IzrmmObjectWrapper {
 public:
  CzrmmPlayCtrl();

  DECLARE_ZRMM_REGISTRY(zrmmPlayCtrl)
  using CzrmmError<CLSID_zrmmPlayCtrl, __uuidof(IzrmmPlayCtrl)>::Error;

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
  PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4)
  PROP_DATA_ENTRY("_cy", m_sizeExtent.cy, VT_UI4)
  PROP_ENTRY_TYPE("Appearance", DISPID_APPEARANCE, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("BackColor", DISPID_BACKCOLOR, CLSID_StockColorPage, VT_UI4)
  PROP_ENTRY_TYPE("BorderStyle", DISPID_BORDERSTYLE, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("Enabled", DISPID_ENABLED, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("MousePointer", DISPID_MOUSEPOINTER, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("MouseIcon", DISPID_MOUSEICON, CLSID_StockPicturePage, VT_DISPATCH)
  PROP_ENTRY_TYPE("AutoRewind", 28, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("AutoSize", 62, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("AutoStart", 27, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("Balance", 7, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("Mute", 13, CLSID_NULL, VT_BOOL)
  PROP_ENTRY_TYPE("PlayCount", 22, CLSID_NULL, VT_I4)
  PROP_ENTRY_TYPE("ScaleLeft", 57, CLSID_NULL, VT_R4)
  PROP_ENTRY_TYPE("ScaleTop", 58, CLSID_NULL, VT_R4)
  PROP_ENTRY_TYPE("ScaleWidth", 59, CLSID_NULL, VT_R4)
  PROP_ENTRY_TYPE("ScaleHeight", 60, CLSID_NULL, VT_R4)
  PROP_ENTRY_TYPE("ScaleMode", 61, CLSID_NULL, VT_I4)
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
  // The background colour over the bounds.
  HRESULT OnDraw(ATL_DRAWINFO& di) override;
  // Recomputes the scale rectangle from the window's client size.
  void RecalcScale();

  // ---- window messages ----
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnPlayNotify(UINT, WPARAM, LPARAM, BOOL& handled);
  // Mouse and keyboard (play_ctrl_input.cpp).
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnMButtonDown(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnRButtonUp(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnMButtonUp(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnRButtonDblClk(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnMButtonDblClk(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnKeyUp(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnCancelMode(UINT, WPARAM, LPARAM, BOOL& handled);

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
  STDMETHODIMP put_BorderStyle(zrmmBorderStyle value) override;
  STDMETHODIMP get_BorderStyle(zrmmBorderStyle* value) override;
  STDMETHODIMP put_Appearance(zrmmAppearance value) override;
  STDMETHODIMP get_Appearance(zrmmAppearance* value) override;
  STDMETHODIMP put_MousePointer(zrmmMousePointer value) override;
  STDMETHODIMP get_MousePointer(zrmmMousePointer* value) override;
  STDMETHODIMP get_sourcefile(BSTR* value) override;
  STDMETHODIMP put_sourcefile(BSTR value) override;
  STDMETHODIMP get_AutoStart(VARIANT_BOOL* value) override;
  STDMETHODIMP put_AutoStart(VARIANT_BOOL value) override;
  STDMETHODIMP get_VideoWidth(float* value) override;
  STDMETHODIMP get_VideoHeight(float* value) override;
  STDMETHODIMP get_VideoWindowWidth(float* value) override;
  STDMETHODIMP get_VideoWindowHeight(float* value) override;
  STDMETHODIMP get_VideoWindowLeft(float* value) override;
  STDMETHODIMP get_VideoWindowTop(float* value) override;
  STDMETHODIMP get_ScaleLeft(float* value) override;
  STDMETHODIMP put_ScaleLeft(float value) override;
  STDMETHODIMP get_ScaleTop(float* value) override;
  STDMETHODIMP put_ScaleTop(float value) override;
  STDMETHODIMP get_ScaleWidth(float* value) override;
  STDMETHODIMP put_ScaleWidth(float value) override;
  STDMETHODIMP get_ScaleHeight(float* value) override;
  STDMETHODIMP put_ScaleHeight(float value) override;
  STDMETHODIMP get_ScaleMode(zrmmScaleMode* value) override;
  STDMETHODIMP put_ScaleMode(zrmmScaleMode value) override;
  STDMETHODIMP SetVideoWindowPos(float Left, float Top, float Width, float Height) override;

  // ---- IzrmmObjectWrapper ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  CComPtr<IzrmmPlay> m_inner;
  WORD m_buttonsHeld = 0;        // 1 left, 2 right, 4 middle
  WORD m_dblClickButtons = 0;    // buttons whose last press was a double click
  zrmmAppearance m_appearance = zrmmFlat;
  OLE_COLOR m_clrBackColor = 0;
  zrmmBorderStyle m_borderStyle = zrmmNone;
  BOOL m_bEnabled = TRUE;
  BOOL m_autoStart = TRUE;       // kept while the control has no window or is in design mode
  CComBSTR m_sourceFile;         // likewise
  zrmmMousePointer m_mousePointer = zrmmDefault;
  CComPtr<IPictureDisp> m_pMouseIcon;
  HCURSOR m_customCursor = nullptr;  // made from MouseIcon for zrmmCustom
  UINT m_charCodePage = CP_ACP;      // code page of the character messages
  // The scale state (CVornScaleMode).
  LONG m_scaleMode = zrmmPixels;
  float m_scaleLeft = 0.0f, m_scaleTop = 0.0f, m_scaleWidth = 0.0f, m_scaleHeight = 0.0f;
  LONG m_lastClientWidth = 0, m_lastClientHeight = 0;

 private:
  using ScaleMode = CVornScaleMode<CzrmmPlayCtrl, CLSID_zrmmPlayCtrl>;

  // 0x800A018A with the error information when the container is in design mode, else S_OK.
  HRESULT RefuseAtDesignTime();
  static HRESULT Checked(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }
  // Deferred properties reach the inner object only in run mode with a window.
  bool ReachesInner() { return m_hWnd && !zrmm::InDesignMode(*this); }
  // The change protocol of a property write: the container may refuse it (S_FALSE); then the
  // change, dirty, OnChanged and the data change; a failed change is returned with the error
  // information set.
  template <class Change>
  HRESULT ChangeProperty(DISPID id, Change change);
  // Appearance and BorderStyle: 0 or 1, toggling a frame bit of the window.
  template <class Style>
  HRESULT PutFrameStyle(DISPID id, Style* field, Style value, void (*toggle)(HWND));
  // A scaled read: the inner object's pixel value (read) in scale units.
  HRESULT ScaledRead(HRESULT (STDMETHODCALLTYPE IzrmmPlay::*read)(LONG*), bool size, bool vertical, float* value);
  // The rectangle's parts: store, switch to the user mode, and tell.
  HRESULT PutScalePart(DISPID id, float* part, float value);
  // Mouse and keyboard steps (play_ctrl_input.cpp).
  void ButtonDown(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void ButtonUp(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void ButtonDblClk(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void Key(bool down, UINT msg, WPARAM wParam, LPARAM lParam);
  // The message's position in scale units (y converted first).
  void ScalePosition(LPARAM lParam, float* x, float* y);
};
