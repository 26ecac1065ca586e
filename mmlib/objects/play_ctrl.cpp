// The playback control: the inner playback object and its window, notifications as events, the
// appearance, deferred, scale and scaled members, and the forwarded ones.
#include "objects/play_ctrl.h"

#include <commctrl.h>

OBJECT_ENTRY_AUTO(CLSID_zrmmPlayCtrl, CzrmmPlayCtrl);

CzrmmPlayCtrl::CzrmmPlayCtrl() : CVornScaleMode<CzrmmPlayCtrl, CLSID_zrmmPlayCtrl>(this) { m_bWindowOnly = TRUE; }

HRESULT CzrmmPlayCtrl::CreateInnerPlay() {
  return CoCreateInstance(CLSID_zrmmPlay, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmPlay),
                          reinterpret_cast<void**>(&m_inner));
}

void CzrmmPlayCtrl::FinalRelease() {
  m_inner.Release();
  if (m_customCursor) DestroyCursor(m_customCursor);
  m_customCursor = nullptr;
  m_sourceFile.Empty();
  m_pMouseIcon.Release();
}

HRESULT CzrmmPlayCtrl::RefuseAtDesignTime() {
  return zrmm::InDesignMode(*this) ? Error(CTL_E_GETNOTSUPPORTED) : S_OK;
}

template <class Change>
HRESULT CzrmmPlayCtrl::ChangeProperty(DISPID id, Change change) {
  if (FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
  HRESULT hr = change();
  SetDirty(TRUE);
  FireOnChanged(id);
  SendOnDataChange();
  return Checked(hr);
}

// ---- window ----

void CzrmmPlayCtrl::RecalcScale() {
  if (!m_hWnd) return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  RecalcScaleFor(client.right - client.left, client.bottom - client.top);
}

LRESULT CzrmmPlayCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
  CComPtr<IzrmmPlay> inner(m_inner);
  if (inner) {
    inner->SetNotifyWindow(LONG(reinterpret_cast<LONG_PTR>(m_hWnd)), zrmm::kInnerObjectNotify);
    inner->put_VideoWindowFrame(LONG(reinterpret_cast<LONG_PTR>(m_hWnd)));
  }
  if (m_appearance != zrmmFlat) ToggleClientEdge(m_hWnd);
  if (m_borderStyle != zrmmNone) ToggleBorder(m_hWnd);
  RecalcScale();
  handled = FALSE;
  if (!zrmm::InDesignMode(*this)) {
    // The window exists now: the deferred values reach the inner object.
    put_AutoStart(m_autoStart ? VARIANT_TRUE : VARIANT_FALSE);
    if (m_sourceFile.Length() > 0) {
      CComBSTR name(m_sourceFile);
      put_sourcefile(name);
    }
  }
  return 0;
}

LRESULT CzrmmPlayCtrl::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  CComPtr<IzrmmPlay> inner(m_inner);
  if (inner) {
    inner->put_VideoWindowFrame(0);
    inner->SetNotifyWindow(0, 0);
  }
  handled = FALSE;
  return 0;
}

LRESULT CzrmmPlayCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
  RecalcScale();
  Fire_Resize();
  handled = FALSE;
  return 0;
}

namespace {

// Fills the rectangle with the OLE colour (an empty opaque text, as controls erase).
void FillWithColor(HDC dc, const RECT& r, OLE_COLOR color) {
  COLORREF fill = 0;
  if (FAILED(OleTranslateColor(color, nullptr, &fill))) fill = 0;
  COLORREF previous = ::SetBkColor(dc, fill);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(dc, previous);
}

}  // namespace

LRESULT CzrmmPlayCtrl::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  FillWithColor(reinterpret_cast<HDC>(wParam), client, m_clrBackColor);
  return 1;
}

HRESULT CzrmmPlayCtrl::OnDraw(ATL_DRAWINFO& di) {
  const RECTL& b = *di.prcBounds;
  FillWithColor(di.hdcDraw, RECT{b.left, b.top, b.right, b.bottom}, m_clrBackColor);
  return S_OK;
}

LRESULT CzrmmPlayCtrl::OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  if (LOWORD(lParam) != HTCLIENT || zrmm::InDesignMode(*this)) {
    handled = FALSE;
    return 0;
  }
  static const LPCSTR kCursors[] = {IDC_ARROW,    IDC_ARROW,   IDC_CROSS,  IDC_IBEAM,   IDC_ARROW, IDC_SIZEALL,
                                    IDC_SIZENESW, IDC_SIZENS,  IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW, IDC_WAIT,
                                    IDC_NO,       IDC_APPSTARTING, IDC_HELP, IDC_SIZEALL};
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

LRESULT CzrmmPlayCtrl::OnPlayNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // A handler may release the control's last reference: it lives until the event is fired.
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const LONG value = LONG(lParam);
  switch (LONG(wParam)) {
    case zrmmPlay_Notify_StateChanged:
      Fire_StateChanged(LONG(HIWORD(DWORD(value))), LONG(LOWORD(DWORD(value))));
      break;
    case zrmmPlay_Notify_Error:
      if (FAILED(HRESULT(value))) Error(HRESULT(value));
      Fire_ErrorAbort(value);
      break;
    case zrmmPlay_Notify_TrackingPositionChanged:
      Fire_TrackingPositionChanged(value);
      break;
    case zrmmPlay_Notify_TrackingSelectionChanged:
      Fire_TrackingSelectionChanged(LONG(LOWORD(DWORD(value))), LONG(HIWORD(DWORD(value))));
      break;
    case zrmmPlay_Notify_MediaEvent:
      if (lParam) {
        const auto* e = reinterpret_cast<const zrmmMediaEvent*>(lParam);
        Fire_MediaEvent(e->lEventCode, e->lParam1, e->lParam2);
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---- appearance ----

template <class Style>
HRESULT CzrmmPlayCtrl::PutFrameStyle(DISPID id, Style* field, Style value, void (*toggle)(HWND)) {
  if (value != 0 && value != 1) return Error(E_INVALIDARG);
  if (value == *field) return S_OK;
  if (FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
  *field = value;
  if (m_hWnd) toggle(m_hWnd);
  if (m_scaleMode != zrmmUser) RecalcScale();  // the client area changed
  SetDirty(TRUE);
  FireOnChanged(id);
  FireViewChange();
  SendOnDataChange();
  return S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_Appearance(zrmmAppearance value) {
  return PutFrameStyle(DISPID_APPEARANCE, &m_appearance, value, ToggleClientEdge);
}

STDMETHODIMP CzrmmPlayCtrl::get_Appearance(zrmmAppearance* value) {
  if (!value) return Error(E_POINTER);
  *value = m_appearance;
  return S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_BorderStyle(zrmmBorderStyle value) {
  return PutFrameStyle(DISPID_BORDERSTYLE, &m_borderStyle, value, ToggleBorder);
}

STDMETHODIMP CzrmmPlayCtrl::get_BorderStyle(zrmmBorderStyle* value) {
  if (!value) return Error(E_POINTER);
  *value = m_borderStyle;
  return S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_MousePointer(zrmmMousePointer value) {
  if ((value < zrmmDefault || value > zrmmSizeAll) && value != zrmmCustom) return Error(E_INVALIDARG);
  if (value == m_mousePointer) return S_OK;
  if (FireOnRequestEdit(DISPID_MOUSEPOINTER) == S_FALSE) return S_FALSE;
  SetDirty(TRUE);
  m_mousePointer = value;
  FireOnChanged(DISPID_MOUSEPOINTER);
  FireViewChange();
  SendOnDataChange();
  return S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::get_MousePointer(zrmmMousePointer* value) {
  if (!value) return Error(E_POINTER);
  *value = m_mousePointer;
  return S_OK;
}

// ---- deferred properties ----

STDMETHODIMP CzrmmPlayCtrl::put_sourcefile(BSTR value) {
  return ChangeProperty(1, [&]() -> HRESULT {
    if (ReachesInner()) {
      CComPtr<IzrmmPlay> inner(m_inner);
      return inner ? inner->put_sourcefile(value) : E_UNEXPECTED;
    }
    BSTR copy = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    if (value && !copy) return E_OUTOFMEMORY;
    m_sourceFile.Attach(copy);
    return S_OK;
  });
}

STDMETHODIMP CzrmmPlayCtrl::get_sourcefile(BSTR* value) {
  if (ReachesInner()) {
    CComPtr<IzrmmPlay> inner(m_inner);
    return Checked(inner ? inner->get_sourcefile(value) : E_UNEXPECTED);
  }
  if (!value) return Error(E_POINTER);
  *value = m_sourceFile.Copy();
  return m_sourceFile && !*value ? Error(E_OUTOFMEMORY) : S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_AutoStart(VARIANT_BOOL value) {
  return ChangeProperty(27, [&]() -> HRESULT {
    if (ReachesInner()) {
      CComPtr<IzrmmPlay> inner(m_inner);
      return inner ? inner->put_AutoStart(value) : E_UNEXPECTED;
    }
    m_autoStart = value != VARIANT_FALSE;
    return S_OK;
  });
}

STDMETHODIMP CzrmmPlayCtrl::get_AutoStart(VARIANT_BOOL* value) {
  if (ReachesInner()) {
    CComPtr<IzrmmPlay> inner(m_inner);
    return Checked(inner ? inner->get_AutoStart(value) : E_UNEXPECTED);
  }
  if (!value) return Error(E_POINTER);
  *value = m_autoStart ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- scale ----

STDMETHODIMP CzrmmPlayCtrl::get_ScaleLeft(float* value) {
  if (!value) return Error(E_POINTER);
  *value = m_scaleLeft;
  return S_OK;
}
STDMETHODIMP CzrmmPlayCtrl::get_ScaleTop(float* value) {
  if (!value) return Error(E_POINTER);
  *value = m_scaleTop;
  return S_OK;
}
STDMETHODIMP CzrmmPlayCtrl::get_ScaleWidth(float* value) {
  if (!value) return Error(E_POINTER);
  *value = m_scaleWidth;
  return S_OK;
}
STDMETHODIMP CzrmmPlayCtrl::get_ScaleHeight(float* value) {
  if (!value) return Error(E_POINTER);
  *value = m_scaleHeight;
  return S_OK;
}
STDMETHODIMP CzrmmPlayCtrl::get_ScaleMode(zrmmScaleMode* value) {
  if (!value) return Error(E_POINTER);
  *value = zrmmScaleMode(m_scaleMode);
  return S_OK;
}

HRESULT CzrmmPlayCtrl::PutScalePart(DISPID id, float* part, float value) {
  if (FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
  *part = value;
  put_ScaleMode(zrmmUser);
  SetDirty(TRUE);
  FireOnChanged(id);
  SendOnDataChange();
  return S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_ScaleLeft(float value) { return PutScalePart(57, &m_scaleLeft, value); }
STDMETHODIMP CzrmmPlayCtrl::put_ScaleTop(float value) { return PutScalePart(58, &m_scaleTop, value); }
STDMETHODIMP CzrmmPlayCtrl::put_ScaleWidth(float value) { return PutScalePart(59, &m_scaleWidth, value); }
STDMETHODIMP CzrmmPlayCtrl::put_ScaleHeight(float value) { return PutScalePart(60, &m_scaleHeight, value); }

STDMETHODIMP CzrmmPlayCtrl::put_ScaleMode(zrmmScaleMode value) {
  if (DWORD(value) > zrmmCentimeters) return Error(E_INVALIDARG);
  if (FireOnRequestEdit(61) == S_FALSE) return S_FALSE;
  m_scaleMode = value;
  if (value != zrmmUser) RecalcScale();
  SetDirty(TRUE);
  FireOnChanged(61);
  SendOnDataChange();
  return S_OK;
}

HRESULT CzrmmPlayCtrl::ScaledRead(HRESULT (STDMETHODCALLTYPE IzrmmPlay::*read)(LONG*), bool size, bool vertical,
                                  float* value) {
  if (HRESULT refused = RefuseAtDesignTime(); refused != S_OK) return refused;
  if (!value) return Error(E_POINTER);
  CComPtr<IzrmmPlay> inner(m_inner);
  LONG pixels = 0;
  HRESULT hr = inner ? (inner.p->*read)(&pixels) : E_UNEXPECTED;
  if (FAILED(hr)) return Error(hr);
  *value = ToScale(pixels, size, vertical);
  return hr;
}

STDMETHODIMP CzrmmPlayCtrl::get_VideoWidth(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoWidth, true, false, value);
}
STDMETHODIMP CzrmmPlayCtrl::get_VideoHeight(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoHeight, true, true, value);
}
STDMETHODIMP CzrmmPlayCtrl::get_VideoWindowWidth(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoWindowWidth, true, false, value);
}
STDMETHODIMP CzrmmPlayCtrl::get_VideoWindowHeight(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoWindowHeight, true, true, value);
}
STDMETHODIMP CzrmmPlayCtrl::get_VideoWindowLeft(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoWindowLeft, false, false, value);
}
STDMETHODIMP CzrmmPlayCtrl::get_VideoWindowTop(float* value) {
  return ScaledRead(&IzrmmPlay::get_VideoWindowTop, false, true, value);
}

STDMETHODIMP CzrmmPlayCtrl::SetVideoWindowPos(float Left, float Top, float Width, float Height) {
  LONG left = 0, top = 0, width = 0, height = 0;
  HRESULT hr = ToPixelsLong(Height, true, true, &height);
  if (SUCCEEDED(hr)) hr = ToPixelsLong(Width, true, false, &width);
  if (SUCCEEDED(hr)) hr = ToPixelsLong(Top, false, true, &top);
  if (SUCCEEDED(hr)) hr = ToPixelsLong(Left, false, false, &left);
  if (FAILED(hr)) return hr;
  CComPtr<IzrmmPlay> inner(m_inner);
  return Checked(inner ? inner->SetVideoWindowPos(left, top, width, height) : E_UNEXPECTED);
}

// ---- forwarded members ----

#define ZRMM_PLAY_CTRL_IMPL(kind, access, ...) ZRMM_PLAY_CTRL_IMPL_##access(kind, __VA_ARGS__)
#define ZRMM_PLAY_CTRL_IMPL_OWN(...)
#define ZRMM_PLAY_CTRL_IMPL_READ(kind, ...) \
  ZRMM_PLAY_CTRL_EXPAND(ZRMM_PLAY_CTRL_READ, ZRMM_PLAY_CTRL_SIGNATURE_##kind(__VA_ARGS__))
#define ZRMM_PLAY_CTRL_IMPL_FORWARD(kind, ...) \
  ZRMM_PLAY_CTRL_EXPAND(ZRMM_PLAY_CTRL_FORWARD, ZRMM_PLAY_CTRL_SIGNATURE_##kind(__VA_ARGS__))
#define ZRMM_PLAY_CTRL_IMPL_PERSIST(kind, name, dispid, type)                                      \
  STDMETHODIMP CzrmmPlayCtrl::put_##name(type newVal) {                                            \
    return ChangeProperty(dispid, [&]() -> HRESULT {                                               \
      CComPtr<IzrmmPlay> inner(m_inner);                                                           \
      return inner ? inner->put_##name(newVal) : E_UNEXPECTED;                                     \
    });                                                                                            \
  }
#define ZRMM_PLAY_CTRL_EXPAND(macro, ...) macro(__VA_ARGS__)
#define ZRMM_PLAY_CTRL_FORWARD(function, params, args) \
  ZRMM_CONTROL_FORWARD(CzrmmPlayCtrl, IzrmmPlay, function, params, args)
#define ZRMM_PLAY_CTRL_READ(function, params, args) ZRMM_CONTROL_READ(CzrmmPlayCtrl, IzrmmPlay, function, params, args)
ZRMM_PLAY_CTRL_ALL_MEMBERS(ZRMM_PLAY_CTRL_IMPL)
#undef ZRMM_PLAY_CTRL_READ
#undef ZRMM_PLAY_CTRL_FORWARD
#undef ZRMM_PLAY_CTRL_EXPAND
#undef ZRMM_PLAY_CTRL_IMPL_PERSIST
#undef ZRMM_PLAY_CTRL_IMPL_FORWARD
#undef ZRMM_PLAY_CTRL_IMPL_READ
#undef ZRMM_PLAY_CTRL_IMPL_OWN
#undef ZRMM_PLAY_CTRL_IMPL

STDMETHODIMP CzrmmPlayCtrl::GetWrappedObject(IUnknown** ppObject) { return zrmm::GetInnerObject(m_inner, ppObject); }

STDMETHODIMP CzrmmPlayCtrl::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CzrmmPlayCtrl::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kSupported[] = {&__uuidof(IzrmmPlayCtrl),  &__uuidof(IzrmmPlayCtrl1),
                                          &__uuidof(IzrmmPlayCtrl2), &__uuidof(IzrmmPlayCtrl3),
                                          &__uuidof(IzrmmPlayCtrl4), &__uuidof(IzrmmPlayCtrl5),
                                          &__uuidof(IzrmmPlayCtrl6), &__uuidof(IzrmmPlayCtrl7)};
  return zrmm::InterfaceInList(riid, kSupported);
}
