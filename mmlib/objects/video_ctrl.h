// CzrmmVideoCtrl: what the library's video controls (playback and capture) share around their
// inner object. The control owns a window that becomes the inner object's video frame and
// notification window; it keeps the stock appearance properties, the scale mode in which video
// geometry and mouse positions are given, the change protocol of its saved properties, and turns
// mouse and keyboard input into the stock events. A handler may destroy the control's window or
// release the control: the handling then stops.
//
// T is the control class (CRTP): it derives from CComControl<T> and from
// CzrmmControlInputEvents<T, ...> (or a proxy derived from it), routes its messages with
// zrmm::RouteControlMessage, and may define AfterCreate() for work once its window exists.
// Inner is the inner object's interface: SetNotifyWindow, put_VideoWindowFrame, the video
// geometry getters and SetVideoWindowPos, all in pixels.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include <iterator>
#include <utility>

#include "objects/control_common.h"
#include "objects/control_types.h"
#include "objects/scale_mode.h"
#include "server/com_module.h"
#include "server/control_messages.h"
#include "server/error_text.h"
#include "server/utility.h"

// The stock mouse and keyboard events of the connection point piid.
template <class T, const IID* piid>
class CzrmmControlInputEvents : public IConnectionPointImpl<T, piid> {
 public:
  void Fire_KeyDown(SHORT* keyCode, SHORT shift) { FireKey(DISPID_zrmmCtrl_KeyDown, keyCode, shift); }
  void Fire_KeyUp(SHORT* keyCode, SHORT shift) { FireKey(DISPID_zrmmCtrl_KeyUp, keyCode, shift); }
  void Fire_KeyPress(SHORT* keyAscii) {
    VARIANTARG arg;
    arg.vt = VT_I2 | VT_BYREF;
    arg.piVal = keyAscii;
    this->FireDispatchArgs(DISPID_zrmmCtrl_KeyPress, &arg, 1);
  }
  void Fire_Click() { this->FireDispatch(DISPID_zrmmCtrl_Click); }
  void Fire_DblClick() { this->FireDispatch(DISPID_zrmmCtrl_DblClick); }
  void Fire_MouseDown(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmCtrl_MouseDown, button, shift, x, y);
  }
  void Fire_MouseMove(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmCtrl_MouseMove, button, shift, x, y);
  }
  void Fire_MouseUp(SHORT button, SHORT shift, float x, float y) {
    this->FireDispatch(DISPID_zrmmCtrl_MouseUp, button, shift, x, y);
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

// The stock input events added to the type information of a control's event interface, first.
inline zr::typeinfo::TypeDesc&& WithControlInputEvents(zr::typeinfo::TypeDesc&& t) {
  return std::move(t)
      .DispMethod<void(SHORT*, SHORT)>(DISPID_zrmmCtrl_KeyDown, u"KeyDown", {u"KeyCode", u"ShiftState"})
      .DispMethod<void(SHORT*, SHORT)>(DISPID_zrmmCtrl_KeyUp, u"KeyUp", {u"KeyCode", u"ShiftState"})
      .DispMethod<void(SHORT*)>(DISPID_zrmmCtrl_KeyPress, u"KeyPress", {u"KeyAscii"})
      .DispMethod<void()>(DISPID_zrmmCtrl_Click, u"Click")
      .DispMethod<void()>(DISPID_zrmmCtrl_DblClick, u"DblClick")
      .DispMethod<void(SHORT, SHORT, float, float)>(DISPID_zrmmCtrl_MouseDown, u"MouseDown",
                                                    {u"button", u"Shift", u"x", u"y"})
      .DispMethod<void(SHORT, SHORT, float, float)>(DISPID_zrmmCtrl_MouseMove, u"MouseMove",
                                                    {u"button", u"Shift", u"x", u"y"})
      .DispMethod<void(SHORT, SHORT, float, float)>(DISPID_zrmmCtrl_MouseUp, u"MouseUp",
                                                    {u"button", u"Shift", u"x", u"y"});
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
class ATL_NO_VTABLE CzrmmVideoCtrl : public CStockPropImpl<T, Iface, &__uuidof(Iface), &LIBID_ZRMMLib>,
                                     public CVornScaleMode<T, Clsid>,
                                     public CzrmmError<Clsid, __uuidof(Iface)>,
                                     public IzrmmObjectWrapper {
 public:
  using ScaleMode = CVornScaleMode<T, Clsid>;
  using CzrmmError<Clsid, __uuidof(Iface)>::Error;


  // Releases the inner object, the cursor and the icon.
  void ReleaseShared() {
    m_inner.Release();
    if (m_customCursor) DestroyCursor(m_customCursor);
    m_customCursor = nullptr;
    m_pMouseIcon.Release();
  }

  // The background colour over the bounds (the control's OnDraw).
  HRESULT DrawBackground(ATL_DRAWINFO& di) {
    const RECTL& b = *di.prcBounds;
    FillWithColor(di.hdcDraw, RECT{b.left, b.top, b.right, b.bottom}, m_clrBackColor);
    return S_OK;
  }

  // Recomputes the scale rectangle from the window's client size.
  void RecalcScale() {
    if (!Self().m_hWnd) return;
    RECT client{};
    ::GetClientRect(Self().m_hWnd, &client);
    this->RecalcScaleFor(client.right - client.left, client.bottom - client.top);
  }

  // Work of the control once its window exists (none here).
  void AfterCreate() {}

  // ---- window messages ----
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    T& self = Self();
    CComPtr<Inner> inner(m_inner);
    if (inner) {
      inner->SetNotifyWindow(LONG(reinterpret_cast<LONG_PTR>(self.m_hWnd)), zrmm::kInnerObjectNotify);
      inner->put_VideoWindowFrame(LONG(reinterpret_cast<LONG_PTR>(self.m_hWnd)));
    }
    if (m_appearance != zrmmFlat) ToggleClientEdge(self.m_hWnd);
    if (m_borderStyle != zrmmNone) ToggleBorder(self.m_hWnd);
    RecalcScale();
    handled = FALSE;
    self.AfterCreate();
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    CComPtr<Inner> inner(m_inner);
    if (inner) {
      inner->put_VideoWindowFrame(0);
      inner->SetNotifyWindow(0, 0);
    }
    handled = FALSE;
    return 0;
  }
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    RecalcScale();
    Self().Fire_Resize();
    handled = FALSE;
    return 0;
  }
  LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
    RECT client{};
    ::GetClientRect(Self().m_hWnd, &client);
    FillWithColor(reinterpret_cast<HDC>(wParam), client, m_clrBackColor);
    return 1;
  }
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL& handled);
  LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    ::SetFocus(Self().m_hWnd);
    ButtonDown(kLeft, msg, wParam, lParam);
    return 0;
  }
  LRESULT OnRButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return ButtonDown(kRight, msg, wParam, lParam), 0; }
  LRESULT OnMButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return ButtonDown(kMiddle, msg, wParam, lParam), 0; }
  LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return ButtonUp(kLeft, msg, wParam, lParam), 0; }
  LRESULT OnRButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return ButtonUp(kRight, msg, wParam, lParam), 0; }
  LRESULT OnMButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return ButtonUp(kMiddle, msg, wParam, lParam), 0; }
  LRESULT OnLButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    return ButtonDblClk(kLeft, msg, wParam, lParam), 0;
  }
  LRESULT OnRButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    return ButtonDblClk(kRight, msg, wParam, lParam), 0;
  }
  LRESULT OnMButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    return ButtonDblClk(kMiddle, msg, wParam, lParam), 0;
  }
  LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&);
  LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return Key(true, msg, wParam, lParam), 0; }
  LRESULT OnKeyUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) { return Key(false, msg, wParam, lParam), 0; }
  LRESULT OnChar(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&);
  LRESULT OnCancelMode(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    Self().DefWindowProc(msg, wParam, lParam);
    if (m_buttonsHeld || m_dblClickButtons) {
      ::ReleaseCapture();
      m_buttonsHeld = 0;
      m_dblClickButtons = 0;
    }
    return 0;
  }

  // ---- the control's own members ----
  STDMETHODIMP put_Appearance(zrmmAppearance value) override {
    return PutFrameStyle(DISPID_APPEARANCE, &m_appearance, value, ToggleClientEdge);
  }
  STDMETHODIMP get_Appearance(zrmmAppearance* value) override { return Read(m_appearance, value); }
  STDMETHODIMP put_BorderStyle(zrmmBorderStyle value) override {
    return PutFrameStyle(DISPID_BORDERSTYLE, &m_borderStyle, value, ToggleBorder);
  }
  STDMETHODIMP get_BorderStyle(zrmmBorderStyle* value) override { return Read(m_borderStyle, value); }
  STDMETHODIMP put_MousePointer(zrmmMousePointer value) override {
    if ((value < zrmmDefault || value > zrmmSizeAll) && value != zrmmCustom) return Error(E_INVALIDARG);
    if (value == m_mousePointer) return S_OK;
    T& self = Self();
    if (self.FireOnRequestEdit(DISPID_MOUSEPOINTER) == S_FALSE) return S_FALSE;
    self.SetDirty(TRUE);
    m_mousePointer = value;
    self.FireOnChanged(DISPID_MOUSEPOINTER);
    self.FireViewChange();
    self.SendOnDataChange();
    return S_OK;
  }
  STDMETHODIMP get_MousePointer(zrmmMousePointer* value) override { return Read(m_mousePointer, value); }

  STDMETHODIMP get_ScaleLeft(float* value) override { return Read(m_scaleLeft, value); }
  STDMETHODIMP get_ScaleTop(float* value) override { return Read(m_scaleTop, value); }
  STDMETHODIMP get_ScaleWidth(float* value) override { return Read(m_scaleWidth, value); }
  STDMETHODIMP get_ScaleHeight(float* value) override { return Read(m_scaleHeight, value); }
  STDMETHODIMP get_ScaleMode(zrmmScaleMode* value) override { return Read(zrmmScaleMode(m_scaleMode), value); }
  STDMETHODIMP put_ScaleLeft(float value) override { return PutScalePart(57, &m_scaleLeft, value); }
  STDMETHODIMP put_ScaleTop(float value) override { return PutScalePart(58, &m_scaleTop, value); }
  STDMETHODIMP put_ScaleWidth(float value) override { return PutScalePart(59, &m_scaleWidth, value); }
  STDMETHODIMP put_ScaleHeight(float value) override { return PutScalePart(60, &m_scaleHeight, value); }
  STDMETHODIMP put_ScaleMode(zrmmScaleMode value) override {
    if (DWORD(value) > zrmmCentimeters) return Error(E_INVALIDARG);
    T& self = Self();
    if (self.FireOnRequestEdit(61) == S_FALSE) return S_FALSE;
    m_scaleMode = value;
    if (value != zrmmUser) RecalcScale();
    self.SetDirty(TRUE);
    self.FireOnChanged(61);
    self.SendOnDataChange();
    return S_OK;
  }

  STDMETHODIMP get_VideoWidth(float* value) override { return ScaledRead(&Inner::get_VideoWidth, true, false, value); }
  STDMETHODIMP get_VideoHeight(float* value) override { return ScaledRead(&Inner::get_VideoHeight, true, true, value); }
  STDMETHODIMP get_VideoWindowWidth(float* value) override {
    return ScaledRead(&Inner::get_VideoWindowWidth, true, false, value);
  }
  STDMETHODIMP get_VideoWindowHeight(float* value) override {
    return ScaledRead(&Inner::get_VideoWindowHeight, true, true, value);
  }
  STDMETHODIMP get_VideoWindowLeft(float* value) override {
    return ScaledRead(&Inner::get_VideoWindowLeft, false, false, value);
  }
  STDMETHODIMP get_VideoWindowTop(float* value) override {
    return ScaledRead(&Inner::get_VideoWindowTop, false, true, value);
  }
  STDMETHODIMP SetVideoWindowPos(float Left, float Top, float Width, float Height) override {
    LONG left = 0, top = 0, width = 0, height = 0;
    HRESULT hr = this->ToPixelsLong(Height, true, true, &height);
    if (SUCCEEDED(hr)) hr = this->ToPixelsLong(Width, true, false, &width);
    if (SUCCEEDED(hr)) hr = this->ToPixelsLong(Top, false, true, &top);
    if (SUCCEEDED(hr)) hr = this->ToPixelsLong(Left, false, false, &left);
    if (FAILED(hr)) return hr;
    CComPtr<Inner> inner(m_inner);
    return Checked(inner ? inner->SetVideoWindowPos(left, top, width, height) : E_UNEXPECTED);
  }

  // ---- IzrmmObjectWrapper ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override { return zrmm::GetInnerObject(m_inner, ppObject); }
  STDMETHODIMP SetWrappedObject(IUnknown*) override { return E_NOTIMPL; }

  CComPtr<Inner> m_inner;
  WORD m_buttonsHeld = 0;      // 1 left, 2 right, 4 middle
  WORD m_dblClickButtons = 0;  // buttons whose last press was a double click
  zrmmAppearance m_appearance = zrmmFlat;
  OLE_COLOR m_clrBackColor = 0;
  zrmmBorderStyle m_borderStyle = zrmmNone;
  BOOL m_bEnabled = TRUE;
  zrmmMousePointer m_mousePointer = zrmmDefault;
  CComPtr<IPictureDisp> m_pMouseIcon;
  HCURSOR m_customCursor = nullptr;  // made from MouseIcon for zrmmCustom
  UINT m_charCodePage = CP_ACP;      // code page of the character messages
  // The scale state (CVornScaleMode).
  LONG m_scaleMode = zrmmPixels;
  float m_scaleLeft = 0.0f, m_scaleTop = 0.0f, m_scaleWidth = 0.0f, m_scaleHeight = 0.0f;
  LONG m_lastClientWidth = 0, m_lastClientHeight = 0;

 protected:
  enum : WORD { kLeft = 1, kRight = 2, kMiddle = 4 };

  T& Self() { return *static_cast<T*>(this); }

  // 0x800A018A with the error information when the container is in design mode, else S_OK.
  HRESULT RefuseAtDesignTime() { return zrmm::InDesignMode(Self()) ? Error(CTL_E_GETNOTSUPPORTED) : S_OK; }
  static HRESULT Checked(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }
  template <class V, class P>
  static HRESULT Read(V field, P* value) {
    if (!value) return Error(E_POINTER);
    *value = field;
    return S_OK;
  }

  // The change protocol of a property write: the container may refuse it (S_FALSE); then the
  // change, dirty, OnChanged, the view redrawn when asked, and the data change; a failed change
  // is returned with the error information set.
  template <class Change>
  HRESULT ChangeProperty(DISPID id, Change change, bool redraw = false) {
    T& self = Self();
    if (self.FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
    HRESULT hr = change();
    self.SetDirty(TRUE);
    self.FireOnChanged(id);
    if (redraw) self.FireViewChange();
    self.SendOnDataChange();
    return Checked(hr);
  }

 private:
  // Fills the rectangle with the OLE colour (an empty opaque text, as controls erase).
  static void FillWithColor(HDC dc, const RECT& r, OLE_COLOR color) {
    COLORREF fill = 0;
    if (FAILED(OleTranslateColor(color, nullptr, &fill))) fill = 0;
    COLORREF previous = ::SetBkColor(dc, fill);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    ::SetBkColor(dc, previous);
  }

  // Appearance and BorderStyle: 0 or 1, toggling a frame bit of the window.
  template <class Style>
  HRESULT PutFrameStyle(DISPID id, Style* field, Style value, void (*toggle)(HWND)) {
    if (value != 0 && value != 1) return Error(E_INVALIDARG);
    if (value == *field) return S_OK;
    T& self = Self();
    if (self.FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
    *field = value;
    if (self.m_hWnd) toggle(self.m_hWnd);
    if (m_scaleMode != zrmmUser) RecalcScale();  // the client area changed
    self.SetDirty(TRUE);
    self.FireOnChanged(id);
    self.FireViewChange();
    self.SendOnDataChange();
    return S_OK;
  }

  // The rectangle's parts: store, switch to the user mode, and tell.
  HRESULT PutScalePart(DISPID id, float* part, float value) {
    T& self = Self();
    if (self.FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
    *part = value;
    put_ScaleMode(zrmmUser);
    self.SetDirty(TRUE);
    self.FireOnChanged(id);
    self.SendOnDataChange();
    return S_OK;
  }

  // A scaled read: the inner object's pixel value (read) in scale units.
  HRESULT ScaledRead(HRESULT (STDMETHODCALLTYPE Inner::*read)(LONG*), bool size, bool vertical, float* value) {
    if (HRESULT refused = RefuseAtDesignTime(); refused != S_OK) return refused;
    if (!value) return Error(E_POINTER);
    CComPtr<Inner> inner(m_inner);
    LONG pixels = 0;
    HRESULT hr = inner ? (inner.p->*read)(&pixels) : E_UNEXPECTED;
    if (FAILED(hr)) return Error(hr);
    *value = this->ToScale(pixels, size, vertical);
    return hr;
  }

  // The message's position in scale units (y converted first).
  void ScalePosition(LPARAM lParam, float* x, float* y) {
    *y = this->ToScale(SHORT(HIWORD(DWORD(lParam))), false, true);
    *x = this->ToScale(SHORT(LOWORD(DWORD(lParam))), false, false);
  }

  void ButtonDown(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void ButtonUp(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void ButtonDblClk(WORD button, UINT msg, WPARAM wParam, LPARAM lParam);
  void Key(bool down, UINT msg, WPARAM wParam, LPARAM lParam);
};

template <class T, class Iface, class Inner, const CLSID& Clsid>
LRESULT CzrmmVideoCtrl<T, Iface, Inner, Clsid>::OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  if (LOWORD(lParam) != HTCLIENT || zrmm::InDesignMode(Self())) {
    handled = FALSE;
    return 0;
  }
  static const LPCSTR kCursors[] = {IDC_ARROW,    IDC_ARROW,  IDC_CROSS,    IDC_IBEAM,  IDC_ARROW,
                                    IDC_SIZEALL,  IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE,
                                    IDC_UPARROW,  IDC_WAIT,   IDC_NO,       IDC_APPSTARTING, IDC_HELP,
                                    IDC_SIZEALL};
  HCURSOR cursor = nullptr;
  if (m_mousePointer == zrmmCustom) {
    if (m_customCursor) DestroyCursor(m_customCursor);
    m_customCursor = nullptr;
    CComQIPtr<IPicture> picture(m_pMouseIcon);
    OLE_HANDLE handle = 0;
    SHORT type = PICTYPE_NONE;
    if (picture && SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_ICON &&
        SUCCEEDED(picture->get_Handle(&handle)) && handle) {
      HICON icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle));
      ICONINFO info{};
      if (GetIconInfo(icon, &info)) {
        info.fIcon = FALSE;
        m_customCursor = CreateIconIndirect(&info);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
      }
    }
    cursor = m_customCursor;
  } else if (m_mousePointer >= 0 && m_mousePointer < LONG(std::size(kCursors))) {
    cursor = LoadCursorA(nullptr, kCursors[m_mousePointer]);
  }
  if (!cursor) {
    handled = FALSE;
    return 0;
  }
  SetCursor(cursor);
  return 1;
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
void CzrmmVideoCtrl<T, Iface, Inner, Clsid>::ButtonDown(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  const HWND window = self.m_hWnd;
  if (m_buttonsHeld == 0) ::SetCapture(self.m_hWnd);
  m_buttonsHeld |= button;
  float x, y;
  ScalePosition(lParam, &x, &y);
  self.Fire_MouseDown(SHORT(button), SHORT(GetKeyModifiers()), x, y);
  if (self.m_hWnd != window) return;
  m_dblClickButtons &= WORD(~button);
  self.DefWindowProc(msg, wParam, lParam);
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
void CzrmmVideoCtrl<T, Iface, Inner, Clsid>::ButtonUp(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  self.DefWindowProc(msg, wParam, lParam);
  if (m_buttonsHeld == 0) return;  // pressed elsewhere
  m_buttonsHeld &= WORD(~button);
  if (m_buttonsHeld == 0) ::ReleaseCapture();
  float x, y;
  ScalePosition(lParam, &x, &y);
  self.Fire_MouseUp(SHORT(button), SHORT(GetKeyModifiers()), x, y);
  if (!(m_dblClickButtons & button) && self.m_hWnd) {
    RECT client{};
    ::GetClientRect(self.m_hWnd, &client);
    POINT at{SHORT(LOWORD(DWORD(lParam))), SHORT(HIWORD(DWORD(lParam)))};
    if (::PtInRect(&client, at)) self.Fire_Click();
  }
  m_dblClickButtons &= WORD(~button);
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
void CzrmmVideoCtrl<T, Iface, Inner, Clsid>::ButtonDblClk(WORD button, UINT msg, WPARAM wParam, LPARAM lParam) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  const HWND window = self.m_hWnd;
  ::SetCapture(self.m_hWnd);
  m_buttonsHeld |= button;
  self.Fire_DblClick();
  if (self.m_hWnd != window) return;
  m_dblClickButtons |= button;
  self.DefWindowProc(msg, wParam, lParam);
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
LRESULT CzrmmVideoCtrl<T, Iface, Inner, Clsid>::OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  const HWND window = self.m_hWnd;
  float x, y;
  ScalePosition(lParam, &x, &y);
  self.Fire_MouseMove(SHORT(m_buttonsHeld), SHORT(GetKeyModifiers()), x, y);
  if (self.m_hWnd != window) return 0;
  self.DefWindowProc(msg, wParam, lParam);
  return 0;
}

template <class T, class Iface, class Inner, const CLSID& Clsid>
void CzrmmVideoCtrl<T, Iface, Inner, Clsid>::Key(bool down, UINT msg, WPARAM wParam, LPARAM lParam) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  const HWND window = self.m_hWnd;
  SHORT code = SHORT(LOWORD(DWORD(wParam)));
  const SHORT shift = SHORT(GetKeyModifiers());
  if (down)
    self.Fire_KeyDown(&code, shift);
  else
    self.Fire_KeyUp(&code, shift);
  if (self.m_hWnd != window) return;
  // Only 0 cancels the key; another code does not change what default processing gets.
  if (code != 0) self.DefWindowProc(msg, wParam, lParam);
}

// A double-byte character may arrive as two WM_CHAR messages, lead byte first: KeyPress sees it
// as one value, lead byte high, and its second message is taken from the queue.
template <class T, class Iface, class Inner, const CLSID& Clsid>
LRESULT CzrmmVideoCtrl<T, Iface, Inner, Clsid>::OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  T& self = Self();
  CComPtr<IUnknown> keepAlive(self.GetUnknown());
  const HWND window = self.m_hWnd;
  WORD c = LOWORD(DWORD(wParam));
  const bool first = IsDBCSLeadByteEx(m_charCodePage, BYTE(c));
  MSG next;
  if (first && ::PeekMessageW(&next, self.m_hWnd, WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD))
    c = WORD((c << 8) | WORD(next.wParam));
  const WORD received = c;
  SHORT key = SHORT(c);
  self.Fire_KeyPress(&key);
  if (self.m_hWnd != window) return 0;
  c = WORD(key);
  bool trailTaken = false;  // the second byte's message is taken only once
  if (c != 0) {
    WPARAM pass = wParam;
    if (c != received) {
      const bool lead = IsDBCSLeadByteEx(m_charCodePage, HIBYTE(c));
      if (first) trailTaken = ::PeekMessageW(&next, self.m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
      if (lead) {
        PostCharAhead(self.m_hWnd, LOBYTE(c));
        pass = HIBYTE(c);
      } else {
        pass = c;
      }
    }
    self.DefWindowProc(WM_CHAR, pass, lParam);
  }
  // Taking another message would drop the posted second byte or a later character.
  if (first && !trailTaken) ::PeekMessageW(&next, self.m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
  return 0;
}
