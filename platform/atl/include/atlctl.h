// The ATL control base: CComControlBase (the state every control keeps: sites, extents, in-place
// and UI activation, dirty flag), CComControl (the control's window and its drawing through
// OnDraw with ATL_DRAWINFO), the property-notify connection point and the stock properties. The
// control interfaces' implementations are in atlctl_interfaces.h, persistence and property
// pages in atlctl_persist.h, advise holders and the registry's word on a class in
// atlctl_advise.h; all come with this header.
//
// Controls are activated in place with a window of their own (the site's window as parent),
// or without one when the site offers windowless activation and the control is not window-only
// (m_bWindowOnly): the site then hands it its messages (OnWindowMessage), draws it through
// IViewObject::Draw and holds capture, focus and DCs for it. The control's helpers below
// (InvalidateControl, GetControlDC, SetControlCapture, SetControlFocus) serve both kinds.
#pragma once

#include <oleidl.h>
#include <zr_picture.h>

#include <type_traits>

#include "atlcom.h"
#include "atlwin.h"
#include "win32/olecontrol.h"
#include <olectl.h>

namespace ATL {

// HIMETRIC (0.01 mm) and pixels at the screen's resolution, rounded to the nearest unit.
inline void _AtlScreenDpi(int* x, int* y) {
  HDC screen = ::GetDC(nullptr);
  *x = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  *y = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  if (*x <= 0) *x = 96;
  if (*y <= 0) *y = 96;
}
inline LONG _AtlMulDivRound(LONG v, LONG mul, LONG div) {
  long long n = (long long)v * mul;
  return LONG(n >= 0 ? (n + div / 2) / div : -((-n + div / 2) / div));
}
inline void AtlPixelToHiMetric(const SIZEL* pixels, SIZEL* himetric) {
  int dx, dy;
  _AtlScreenDpi(&dx, &dy);
  himetric->cx = _AtlMulDivRound(pixels->cx, 2540, dx);
  himetric->cy = _AtlMulDivRound(pixels->cy, 2540, dy);
}
inline void AtlHiMetricToPixel(const SIZEL* himetric, SIZEL* pixels) {
  int dx, dy;
  _AtlScreenDpi(&dx, &dy);
  pixels->cx = _AtlMulDivRound(himetric->cx, dx, 2540);
  pixels->cy = _AtlMulDivRound(himetric->cy, dy, 2540);
}

// What OnDraw gets: the target DC and the bounds in its coordinates.
struct ATL_DRAWINFO {
  UINT cbSize;
  DWORD dwDrawAspect;
  LONG lindex;
  DVTARGETDEVICE* ptd;
  HDC hicTargetDev;
  HDC hdcDraw;
  LPCRECTL prcBounds;
  LPCRECTL prcWBounds;
  BOOL bOptimize;
  BOOL bZoomed;
  BOOL bRectInHimetric;
  SIZEL ZoomNum;
  SIZEL ZoomDen;
};

// The registry's word on a class: its MiscStatus bits (0 when none are registered).
HRESULT AtlRegGetMiscStatus(REFCLSID clsid, DWORD aspect, DWORD* status);
// The verbs registered for the class (CLSID\{...}\Verb\<n> = "name,flags,attributes").
HRESULT AtlRegEnumVerbs(REFCLSID clsid, IEnumOLEVERB** verbs);
// Advise holders: the sinks of IOleObject::Advise and IDataObject::DAdvise.
HRESULT AtlCreateOleAdviseHolder(IOleAdviseHolder** holder);
HRESULT AtlCreateDataAdviseHolder(IDataAdviseHolder** holder);

// ---- the state of a control ----

class CComControlBase {
 public:
  explicit CComControlBase(HWND& h) : m_hWndCD(h) {
    m_sizeExtent = {5080, 5080};  // two inches
    m_sizeNatural = m_sizeExtent;
    m_rcPos = {0, 0, 0, 0};
  }
  virtual ~CComControlBase() = default;

  static DWORD _GetViewStatus() { return VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND; }

  // ---- the object's own hooks (CComControl implements them) ----
  virtual IUnknown* ControlUnknown() = 0;
  virtual HWND CreateControlWindow(HWND parent, RECT& pos) = 0;
  virtual HRESULT ControlQueryInterface(REFIID riid, void** ppv) = 0;
  virtual REFCLSID ControlClsid() = 0;
  virtual HRESULT FireOnRequestEdit(DISPID) { return S_OK; }
  virtual HRESULT FireOnChanged(DISPID) { return S_OK; }
  virtual HRESULT OnDraw(ATL_DRAWINFO&) { return S_OK; }
  virtual HRESULT OnDrawAdvanced(ATL_DRAWINFO& di) { return OnDraw(di); }
  // A container's ambient property changed (DISPID_UNKNOWN: several).
  virtual HRESULT AmbientPropertyChanged(DISPID) { return S_OK; }

  // ---- container ----
  HRESULT GetAmbientProperty(DISPID id, VARIANT& value) {
    ::VariantClear(&value);
    if (!m_spAmbientDispatch) return DISP_E_MEMBERNOTFOUND;
    return m_spAmbientDispatch.GetProperty(id, &value);
  }
  // The container's UserMode: FALSE in design mode. Fails when the container has no answer.
  HRESULT GetAmbientUserMode(BOOL& userMode) {
    CComVariant v;
    HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_USERMODE, v);
    if (FAILED(hr)) return hr;
    if (v.vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
    userMode = v.boolVal != VARIANT_FALSE;
    return S_OK;
  }

  void SetDirty(BOOL dirty) { m_bRequiresSave = dirty; }
  BOOL GetDirty() const { return m_bRequiresSave; }

  // Redraw: the window (or the windowless site) when active in place, else the view's advise sink.
  HRESULT FireViewChange() {
    if (m_bInPlaceActive && (m_hWndCD || m_bWndLess)) return InvalidateControl(nullptr, TRUE);
    if (m_spAdviseSink) m_spAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
    return S_OK;
  }
  HRESULT SendOnDataChange(DWORD advf = 0) {
    if (!m_spDataAdviseHolder) return S_OK;
    CComPtr<IDataObject> data;
    if (FAILED(ControlQueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)))) return S_OK;
    return m_spDataAdviseHolder->SendOnDataChange(data, 0, advf);
  }
  HRESULT SendOnViewChange(DWORD aspect, LONG index = -1) {
    if (m_spAdviseSink) m_spAdviseSink->OnViewChange(aspect, index);
    return S_OK;
  }
  HRESULT SetControlFocus(BOOL focus) {
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->SetFocus(focus);
    if (m_hWndCD) ::SetFocus(focus ? m_hWndCD : ::GetParent(m_hWndCD));
    return S_OK;
  }

  // ---- the surface, windowed or not ----
  // The site while the control is active without a window, else null.
  IOleInPlaceSiteWindowless* WindowlessSite() const {
    return m_bWndLess && m_spInPlaceSite ? static_cast<IOleInPlaceSiteWindowless*>(m_spInPlaceSite.p) : nullptr;
  }
  // rect null: the whole control. Windowless, rectangles are in the site window's coordinates.
  HRESULT InvalidateControl(LPCRECT rect, BOOL erase) {
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->InvalidateRect(rect ? rect : &m_rcPos, erase);
    if (!m_hWndCD) return E_FAIL;
    return ::InvalidateRect(m_hWndCD, rect, erase) ? S_OK : E_FAIL;
  }
  // A DC to draw on the control at once; give it back with ReleaseControlDC.
  HRESULT GetControlDC(LPCRECT rect, DWORD flags, HDC* hdc) {
    if (!hdc) return E_POINTER;
    *hdc = nullptr;
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->GetDC(rect ? rect : &m_rcPos, flags, hdc);
    if (!m_hWndCD) return E_FAIL;
    *hdc = ::GetDC(m_hWndCD);
    return *hdc ? S_OK : E_FAIL;
  }
  HRESULT ReleaseControlDC(HDC hdc) {
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->ReleaseDC(hdc);
    if (!m_hWndCD) return E_FAIL;
    return ::ReleaseDC(m_hWndCD, hdc) ? S_OK : E_FAIL;
  }
  HRESULT SetControlCapture(BOOL capture) {
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->SetCapture(capture);
    if (!m_hWndCD) return E_FAIL;
    if (capture)
      ::SetCapture(m_hWndCD);
    else if (::GetCapture() == m_hWndCD)
      ::ReleaseCapture();
    return S_OK;
  }
  // S_OK while the control has the mouse captured, else S_FALSE.
  HRESULT GetControlCapture() {
    if (IOleInPlaceSiteWindowless* site = WindowlessSite()) return site->GetCapture();
    return m_hWndCD && ::GetCapture() == m_hWndCD ? S_OK : S_FALSE;
  }

  // ---- activation ----
  HRESULT InPlaceActivate(LONG verb, const RECT* pos = nullptr) {
    if (!m_spClientSite) return S_OK;
    BOOL noRedraw = TRUE;  // a fresh windowless activation redraws unless the site says not to
    if (!m_bInPlaceActive) {
      CComPtr<IOleInPlaceSiteEx> siteEx;
      CComPtr<IOleInPlaceSiteWindowless> siteWindowless;
      m_bWndLess = FALSE;
      if (!m_bWindowOnly &&
          SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                                   reinterpret_cast<void**>(&siteWindowless))) &&
          siteWindowless && siteWindowless->CanWindowlessActivate() == S_OK) {
        siteEx = siteWindowless;
        m_spInPlaceSite = siteWindowless;
        m_bInPlaceSiteEx = TRUE;
        m_bWndLess = TRUE;
      } else if (SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleInPlaceSiteEx,
                                                          reinterpret_cast<void**>(&siteEx))) &&
                 siteEx) {
        m_spInPlaceSite = siteEx;
        m_bInPlaceSiteEx = TRUE;
      } else {
        m_spInPlaceSite.Release();
        m_spClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&m_spInPlaceSite));
        m_bInPlaceSiteEx = FALSE;
      }
      if (!m_spInPlaceSite) return E_FAIL;
      if (m_spInPlaceSite->CanInPlaceActivate() != S_OK) {
        m_spInPlaceSite.Release();
        m_bWndLess = FALSE;
        return E_FAIL;
      }
      m_bInPlaceActive = TRUE;
      HRESULT hr;
      if (m_bInPlaceSiteEx) {
        noRedraw = FALSE;
        hr = siteEx->OnInPlaceActivateEx(&noRedraw, m_bWndLess ? ACTIVATE_WINDOWLESS : 0);
      } else {
        hr = m_spInPlaceSite->OnInPlaceActivate();
      }
      if (FAILED(hr)) {
        m_bInPlaceActive = FALSE;
        m_bWndLess = FALSE;
        m_spInPlaceSite.Release();
        return hr;
      }
    }

    CComPtr<IOleInPlaceFrame> frame;
    CComPtr<IOleInPlaceUIWindow> doc;
    RECT rcPos{}, rcClip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof(frameInfo);
    HRESULT hr = m_spInPlaceSite->GetWindowContext(&frame, &doc, &rcPos, &rcClip, &frameInfo);
    if (FAILED(hr)) return hr;
    if (pos) rcPos = *pos;
    if (m_bWndLess) {
      m_rcPos = rcPos;
      if (!noRedraw) InvalidateControl(nullptr, TRUE);
    } else {
      hr = PlaceControlWindow(rcPos);
      if (FAILED(hr)) return hr;
    }

    if (verb == OLEIVERB_PRIMARY || verb == OLEIVERB_UIACTIVATE) {
      if (!m_bUIActive) {
        m_bUIActive = TRUE;
        hr = m_spInPlaceSite->OnUIActivate();
        if (FAILED(hr)) {
          m_bUIActive = FALSE;
          return hr;
        }
        SetControlFocus(TRUE);
        CComPtr<IOleInPlaceActiveObject> active;
        ControlQueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active));
        if (frame) {
          frame->SetActiveObject(active, nullptr);
          frame->SetBorderSpace(nullptr);
        }
        if (doc) {
          doc->SetActiveObject(active, nullptr);
          doc->SetBorderSpace(nullptr);
        }
      }
    }
    m_spClientSite->ShowObject();
    return S_OK;
  }

  // Creates or moves the control's window to pos in the site's window and shows it.
  HRESULT PlaceControlWindow(const RECT& pos) {
    HWND parent = nullptr;
    HRESULT hr = m_spInPlaceSite->GetWindow(&parent);
    if (FAILED(hr)) return hr;
    m_rcPos = pos;
    if (!m_hWndCD) {
      RECT r = pos;
      if (!CreateControlWindow(parent, r)) return E_FAIL;
    } else if (::GetParent(m_hWndCD) != parent) {
      ::SetParent(m_hWndCD, parent);
    }
    ::MoveWindow(m_hWndCD, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, TRUE);
    if (!::IsWindowVisible(m_hWndCD)) ::ShowWindow(m_hWndCD, SW_SHOW);
    return S_OK;
  }

  HRESULT UIDeactivateControl() {
    if (!m_bUIActive) return S_OK;
    m_bUIActive = FALSE;
    // A windowless control gives the focus back to its site.
    if (IOleInPlaceSiteWindowless* windowless = WindowlessSite())
      if (windowless->GetFocus() == S_OK) windowless->SetFocus(FALSE);
    if (m_spInPlaceSite) {
      CComPtr<IOleInPlaceFrame> frame;
      CComPtr<IOleInPlaceUIWindow> doc;
      RECT rcPos{}, rcClip{};
      OLEINPLACEFRAMEINFO frameInfo{};
      frameInfo.cb = sizeof(frameInfo);
      if (SUCCEEDED(m_spInPlaceSite->GetWindowContext(&frame, &doc, &rcPos, &rcClip, &frameInfo))) {
        if (doc) doc->SetActiveObject(nullptr, nullptr);
        if (frame) frame->SetActiveObject(nullptr, nullptr);
      }
      m_spInPlaceSite->OnUIDeactivate(FALSE);
    }
    return S_OK;
  }

  HRESULT InPlaceDeactivateControl() {
    if (!m_bInPlaceActive) return S_OK;
    UIDeactivateControl();
    if (IOleInPlaceSiteWindowless* windowless = WindowlessSite())
      if (windowless->GetCapture() == S_OK) windowless->SetCapture(FALSE);
    m_bInPlaceActive = FALSE;
    m_bWndLess = FALSE;
    if (m_hWndCD) ::DestroyWindow(m_hWndCD);
    if (m_spInPlaceSite) {
      CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;  // the site may drop the control
      m_spInPlaceSite.Release();
      if (m_bInPlaceSiteEx)
        static_cast<IOleInPlaceSiteEx*>(site.p)->OnInPlaceDeactivateEx(TRUE);
      else
        site->OnInPlaceDeactivate();
    }
    return S_OK;
  }

  HRESULT SetObjectRectsControl(LPCRECT pos, LPCRECT clip) {
    if (!pos || !clip) return E_POINTER;
    m_rcPos = *pos;
    if (m_hWndCD)
      ::SetWindowPos(m_hWndCD, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
  }

  // ---- property pages ----
  // The container's own frame when its site shows one; otherwise the property frame over the
  // pages the control names, placed at the control in the owner window, run modally.
  HRESULT DoVerbProperties(LPCRECT, HWND hwndParent) {
    if (m_spClientSite) {
      CComPtr<IOleControlSite> site;
      if (SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&site))) && site &&
          SUCCEEDED(site->ShowPropertyFrame()))
        return S_OK;
    }
#if __has_include("win32/propframe.h")
    CComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(ControlQueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify)
      return E_NOTIMPL;
    CAUUID pages{0, nullptr};
    HRESULT hr = specify->GetPages(&pages);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> self;
    ControlQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
    IUnknown* objects[] = {self.p};
    if (pages.cElems == 0)
      hr = E_NOTIMPL;  // no page to show
    else
      hr = ::OleCreatePropertyFrame(hwndParent, UINT(m_rcPos.left), UINT(m_rcPos.top), nullptr, 1, objects,
                                    pages.cElems, pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    ::CoTaskMemFree(pages.pElems);
    return hr;
#else
    (void)hwndParent;
    return E_NOTIMPL;  // no window layer in this module
#endif
  }

  // ---- drawing ----
  // Draws through OnDrawAdvanced into hdc within bounds (the position rectangle when null and
  // active in place).
  HRESULT DrawControl(DWORD aspect, LONG index, DVTARGETDEVICE* target, HDC targetDev, HDC hdc, LPCRECTL bounds,
                      LPCRECTL wbounds) {
    if (!hdc) return E_INVALIDARG;
    RECTL local;
    if (!bounds) {
      if (!m_bInPlaceActive) return E_INVALIDARG;
      local = {m_rcPos.left, m_rcPos.top, m_rcPos.right, m_rcPos.bottom};
      bounds = &local;
    }
    ATL_DRAWINFO di{};
    di.cbSize = sizeof(di);
    di.dwDrawAspect = aspect;
    di.lindex = index;
    di.ptd = target;
    di.hicTargetDev = targetDev;
    di.hdcDraw = hdc;
    di.prcBounds = bounds;
    di.prcWBounds = wbounds;
    di.ZoomNum = {bounds->right - bounds->left, bounds->bottom - bounds->top};
    SIZEL ext;
    AtlHiMetricToPixel(&m_sizeExtent, &ext);
    di.ZoomDen = ext;
    di.bZoomed = di.ZoomNum.cx != di.ZoomDen.cx || di.ZoomNum.cy != di.ZoomDen.cy;
    // The target DC is the container's: whatever the drawing selects or sets is undone.
    int saved = ::SaveDC(hdc);
    HRESULT hr = OnDrawAdvanced(di);
    if (saved) ::RestoreDC(hdc, saved);
    return hr;
  }

  HWND& m_hWndCD;
  CComPtr<IOleClientSite> m_spClientSite;
  CComDispatchDriver m_spAmbientDispatch;
  CComPtr<IOleInPlaceSite> m_spInPlaceSite;
  CComPtr<IAdviseSink> m_spAdviseSink;  // the view's sink
  DWORD m_dwViewAdviseFlags = 0;
  CComPtr<IOleAdviseHolder> m_spOleAdviseHolder;
  CComPtr<IDataAdviseHolder> m_spDataAdviseHolder;
  SIZEL m_sizeExtent;   // HIMETRIC
  SIZEL m_sizeNatural;  // HIMETRIC
  RECT m_rcPos;         // in the site's window, pixels
  int m_nFreezeEvents = 0;
  BOOL m_bInPlaceActive = FALSE;
  BOOL m_bUIActive = FALSE;
  BOOL m_bInPlaceSiteEx = FALSE;
  BOOL m_bWindowOnly = FALSE;           // never activated without a window
  BOOL m_bWndLess = FALSE;              // active in place without a window
  BOOL m_bRequiresSave = FALSE;
  BOOL m_bAutoSize = FALSE;             // the extent is fixed to the natural extent
  BOOL m_bRecomposeOnResize = FALSE;
  BOOL m_bResizeNatural = FALSE;        // a new extent also becomes the natural one
};

// ---- the control ----

template <class T, class WinBase = CWindowImpl<T>>
class ATL_NO_VTABLE CComControl : public CComControlBase, public WinBase {
 public:
  CComControl() : CComControlBase(this->m_hWnd) {}

  IUnknown* ControlUnknown() override { return static_cast<T*>(this)->GetUnknown(); }
  HRESULT ControlQueryInterface(REFIID riid, void** ppv) override {
    return ControlUnknown()->QueryInterface(riid, ppv);
  }
  REFCLSID ControlClsid() override { return T::GetObjectCLSID(); }
  HWND CreateControlWindow(HWND parent, RECT& pos) override { return static_cast<T*>(this)->Create(parent, pos); }

  // The container's property-notify sinks: may the property change? S_FALSE when one refuses.
  HRESULT FireOnRequestEdit(DISPID id) override { return NotifySinks(id, true); }
  HRESULT FireOnChanged(DISPID id) override { return NotifySinks(id, false); }

  BEGIN_MSG_MAP(CComControl)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  MESSAGE_HANDLER(WM_MOUSEACTIVATE, OnMouseActivate)
  END_MSG_MAP()

  LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&) {
    RECT rc;
    if (m_bWndLess) {
      // From a windowless site only with its DC: the control sits at its position there.
      if (!wParam) return 0;
      rc = m_rcPos;
    } else {
      ::GetClientRect(this->m_hWnd, &rc);
    }
    RECTL bounds{rc.left, rc.top, rc.right, rc.bottom};
    if (wParam) {
      DrawControl(DVASPECT_CONTENT, -1, nullptr, nullptr, reinterpret_cast<HDC>(wParam), &bounds, nullptr);
      return 0;
    }
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(this->m_hWnd, &ps);
    if (hdc) DrawControl(DVASPECT_CONTENT, -1, nullptr, nullptr, hdc, &bounds, nullptr);
    ::EndPaint(this->m_hWnd, &ps);
    return 0;
  }
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (m_bInPlaceActive && !m_bUIActive) InPlaceActivate(OLEIVERB_UIACTIVATE);
    NotifyFocus(TRUE);
    handled = FALSE;
    return 0;
  }
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    NotifyFocus(FALSE);
    handled = FALSE;
    return 0;
  }
  LRESULT OnMouseActivate(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (m_bInPlaceActive && !m_bUIActive) InPlaceActivate(OLEIVERB_UIACTIVATE);
    handled = FALSE;
    return 0;
  }

 private:
  void NotifyFocus(BOOL got) {
    if (!m_spClientSite) return;
    CComPtr<IOleControlSite> site;
    if (SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&site))) && site)
      site->OnFocus(got);
  }
  HRESULT NotifySinks(DISPID id, bool request);
};

// The connection point for the container's property-notify sink.
template <class T>
class IPropertyNotifySinkCP : public IConnectionPointImpl<T, &IID_IPropertyNotifySink, CComDynamicUnkArray> {};

template <class T, class WinBase>
HRESULT CComControl<T, WinBase>::NotifySinks(DISPID id, bool request) {
  if constexpr (std::is_base_of_v<IPropertyNotifySinkCP<T>, T>) {
    T* pT = static_cast<T*>(this);
    auto& sinks = static_cast<IConnectionPointImpl<T, &IID_IPropertyNotifySink, CComDynamicUnkArray>*>(pT)->m_vec;
    for (int i = 0; i < sinks.GetSize(); ++i) {
      CComPtr<IUnknown> unk = sinks.GetAt(i);
      if (!unk) continue;
      auto* sink = static_cast<IPropertyNotifySink*>(unk.p);
      if (request) {
        if (sink->OnRequestEdit(id) == S_FALSE) return S_FALSE;
      } else {
        sink->OnChanged(id);
      }
    }
  } else {
    (void)id;
    (void)request;
  }
  return S_OK;
}

// ---- stock properties ----

// IDispatch of a control's dual interface together with the stock properties that interface
// declares: BackColor (m_clrBackColor), Enabled (m_bEnabled), Window (the control's window) and
// MouseIcon (m_pMouseIcon). Every write runs the change protocol: the container may refuse it
// (S_FALSE, nothing changes); else the value is stored, the control is marked dirty, the
// container is told and the view redrawn.
template <class T, class InterfaceName, const IID* piid = &__uuidof(InterfaceName), const GUID* plibid = nullptr,
          WORD wMajor = 1, WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class ATL_NO_VTABLE CStockPropImpl : public IDispatchImpl<InterfaceName, piid, plibid, wMajor, wMinor, tihclass> {
 public:
  STDMETHOD(put_BackColor)(OLE_COLOR color) {
    return StockChange(DISPID_BACKCOLOR, [&](T* pT) { pT->m_clrBackColor = color; });
  }
  STDMETHOD(get_BackColor)(OLE_COLOR* color) {
    if (!color) return E_POINTER;
    *color = static_cast<T*>(this)->m_clrBackColor;
    return S_OK;
  }
  STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) {
    return StockChange(DISPID_ENABLED, [&](T* pT) { pT->m_bEnabled = enabled != VARIANT_FALSE; });
  }
  STDMETHOD(get_Enabled)(VARIANT_BOOL* enabled) {
    if (!enabled) return E_POINTER;
    *enabled = static_cast<T*>(this)->m_bEnabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(get_Window)(LONG_PTR* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = reinterpret_cast<LONG_PTR>(static_cast<T*>(this)->m_hWndCD);
    return S_OK;
  }
  STDMETHOD(put_MouseIcon)(IPictureDisp* picture) { return putref_MouseIcon(picture); }
  STDMETHOD(putref_MouseIcon)(IPictureDisp* picture) {
    return StockChange(DISPID_MOUSEICON, [&](T* pT) { pT->m_pMouseIcon = picture; });
  }
  STDMETHOD(get_MouseIcon)(IPictureDisp** picture) {
    if (!picture) return E_POINTER;
    *picture = static_cast<T*>(this)->m_pMouseIcon;
    if (*picture) (*picture)->AddRef();
    return S_OK;
  }

 protected:
  template <class Apply>
  HRESULT StockChange(DISPID id, Apply apply) {
    T* pT = static_cast<T*>(this);
    if (pT->FireOnRequestEdit(id) == S_FALSE) return S_FALSE;
    apply(pT);
    pT->SetDirty(TRUE);
    pT->FireOnChanged(id);
    pT->FireViewChange();
    pT->SendOnDataChange();
    return S_OK;
  }
};

// The view status a control reports (opaque, solid background unless the class says otherwise).
#define DECLARE_VIEW_STATUS(statusFlags) \
  static DWORD _GetViewStatus() { return statusFlags; }
#define DECLARE_OLEMISC_STATUS(x)

}  // namespace ATL

#include "atlctl_advise.h"
#include "atlctl_interfaces.h"
#include "atlctl_persist.h"
