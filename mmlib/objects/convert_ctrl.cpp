// The conversion control: construction of the inner conversion object and its notification
// window, notifications as events, drawing, and the forwarded members.
#include "objects/convert_ctrl.h"

#include "objects/control_common.h"
#include "server/control_pictures.h"

// Registers the control class with ATL and runs it as a shell around one inner conversion object.
// CreateInnerConvert makes that object first, then a hidden window, and only then hands the window
// to the object. A notification travels as a window message to CConvertCtrlEventSink::OnNotify, on
// to OnConvertNotify, and leaves as a Fire_ call to the container's handlers. FinalRelease undoes
// this in the order object, back pointer, window.
OBJECT_ENTRY_AUTO(CLSID_zrmmConvertCtrl, CzrmmConvertCtrl);

LRESULT CConvertCtrlEventSink::OnNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (m_control) m_control->OnConvertNotify(wParam, lParam);
  handled = TRUE;
  return 0;
}

CzrmmConvertCtrl::CzrmmConvertCtrl() {
  // ATL keeps extents in HIMETRIC units of 0.01 mm: at 96 dpi, 32 pixels become 32 * 2540 / 96,
  // rounded to 847.
  SIZEL pixels{32, 32};
  AtlPixelToHiMetric(&pixels, &m_sizeExtent);
  m_sizeNatural = m_sizeExtent;
  // Tells ATL that the control cannot take any other size.
  m_bAutoSize = TRUE;
}

HRESULT CzrmmConvertCtrl::CreateInnerConvert() {
  HRESULT hr = CoCreateInstance(CLSID_zrmmConvert, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert),
                                reinterpret_cast<void**>(&m_inner));
  if (FAILED(hr)) return hr;
  m_eventSink = std::make_unique<CConvertCtrlEventSink>(this);
  if (!m_eventSink->Create(nullptr, RECT{0, 0, 0, 0}, nullptr, 0, 0)) {
    m_eventSink.reset();
    m_inner.Release();
    return E_OUTOFMEMORY;
  }
  // The window must exist by now, because its handle is passed here. A window handle has only 32
  // significant bits, so it fits a LONG even in a 64-bit process.
  hr = m_inner->SetNotifyWindow(LONG(reinterpret_cast<LONG_PTR>(m_eventSink->m_hWnd)),
                                CConvertCtrlEventSink::kNotifyMessage);
  if (FAILED(hr)) {
    m_eventSink->DestroyWindow();
    m_eventSink.reset();
    m_inner.Release();
    return hr;
  }
  return S_OK;
}

void CzrmmConvertCtrl::FinalRelease() {
  m_inner.Release();
  // The sink is empty here if CreateInnerConvert failed, since ATL calls FinalRelease even then.
  if (m_eventSink) {
    // From here OnNotify swallows any late message. The window has to go before the sink is
    // deleted, because its window procedure uses that object.
    m_eventSink->m_control = nullptr;
    if (m_eventSink->m_hWnd) m_eventSink->DestroyWindow();
    m_eventSink.reset();
  }
}

void CzrmmConvertCtrl::OnConvertNotify(WPARAM code, LPARAM param) {
  // A handler may release the control's last reference: it lives until the event is fired.
  CComPtr<IUnknown> keepAlive(GetUnknown());
  switch (LONG(code)) {
    case zrmmConvert_Notify_Started:
      Fire_Started();
      break;
    case zrmmConvert_Notify_Complete:
      Fire_Complete();
      break;
    case zrmmConvert_Notify_ErrorAbort:
      // For this code param holds an HRESULT. The event fires with the same bits even if they are
      // no failure; E_FAIL arrives as -2147467259.
      if (FAILED(HRESULT(param))) Error(HRESULT(param));
      Fire_ErrorAbort(LONG(param));
      break;
    case zrmmConvert_Notify_UserAbort:
      Fire_UserAbort();
      break;
    case zrmmConvert_Notify_Progress:
      Fire_Progress(LONG(param));
      break;
    case zrmmConvert_Notify_MediaEvent:
      // Here param is a pointer; null raises no event.
      if (param) {
        const auto* e = reinterpret_cast<const zrmmMediaEvent*>(param);
        Fire_MediaEvent(e->lEventCode, e->lParam1, e->lParam2);
      }
      break;
    default:
      break;
  }
}

HRESULT CzrmmConvertCtrl::OnDraw(ATL_DRAWINFO& di) {
  const RECTL& b = *di.prcBounds;
  RECT bounds{b.left, b.top, b.right, b.bottom};
  HBITMAP picture = zrmm::LoadLibraryBitmap3D(zrmm::kConvertCtrlBitmap);
  HDC memory = CreateCompatibleDC(di.hdcDraw);
  HGDIOBJ previous = memory && picture ? SelectObject(memory, picture) : nullptr;
  DrawFrameControl(di.hdcDraw, &bounds, DFC_BUTTON, DFCS_BUTTONPUSH);
  if (previous) {
    // Centres 16 x 16 pixels: bounds of 0 to 32 give an offset of (0 + 32 - 16) / 2 = 8.
    BitBlt(di.hdcDraw, (bounds.left + bounds.right - 16) / 2, (bounds.top + bounds.bottom - 16) / 2, 16, 16, memory, 0,
           0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context.
    SelectObject(memory, previous);
  }
  if (memory) DeleteDC(memory);
  if (picture) DeleteObject(picture);
  return S_OK;
}

HRESULT CzrmmConvertCtrl::RefuseAtDesignTime() {
  return zrmm::InDesignMode(*this) ? Error(CTL_E_GETNOTSUPPORTED) : S_OK;
}

#define ZRMM_CONVERT_CTRL_FORWARD(name, params, args) \
  ZRMM_CONTROL_FORWARD(CzrmmConvertCtrl, IzrmmConvert, name, params, args)
#define ZRMM_CONVERT_CTRL_READ(name, params, args) \
  ZRMM_CONTROL_READ(CzrmmConvertCtrl, IzrmmConvert, name, params, args)
ZRMM_CONVERT_CTRL_MEMBERS
#undef ZRMM_CONVERT_CTRL_FORWARD
#undef ZRMM_CONVERT_CTRL_READ

STDMETHODIMP CzrmmConvertCtrl::GetWrappedObject(IUnknown** ppObject) { return zrmm::GetInnerObject(m_inner, ppObject); }

// The inner object is fixed at construction, so replacing it is refused.
STDMETHODIMP CzrmmConvertCtrl::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CzrmmConvertCtrl::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kSupported[] = {
      &__uuidof(IzrmmConvertCtrl),   &__uuidof(IzrmmConvertCtrl1),  &__uuidof(IzrmmConvertCtrl2),
      &__uuidof(IzrmmConvertCtrl3),  &__uuidof(IzrmmConvertCtrl4),  &__uuidof(IzrmmConvertCtrl5),
      &__uuidof(IzrmmConvertCtrl6),  &__uuidof(IzrmmConvertCtrl7),  &__uuidof(IzrmmConvertCtrl8),
      &__uuidof(IzrmmConvertCtrl9),  &__uuidof(IzrmmConvertCtrl10), &__uuidof(IzrmmConvertCtrl11),
      &__uuidof(IzrmmConvertCtrl12)};
  return zrmm::InterfaceInList(riid, kSupported);
}
