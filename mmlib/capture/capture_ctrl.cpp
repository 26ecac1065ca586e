// The capture control: the inner capture object's notifications as events, and its members
// forwarded (reads refused at design time, the saved properties' writes inside the change
// protocol).
#include "capture/capture_ctrl.h"

// ATL's object map gets its entry for the control's class from this macro, so no central table has
// to list it.
OBJECT_ENTRY_AUTO(CLSID_zrmmCaptureCtrl, CzrmmCaptureCtrl);

// The inner object sends its notifications with SendMessageW, so the client's event handler runs
// before the inner call that raised the notification goes on. wParam selects the event; an unknown
// code is ignored.
LRESULT CzrmmCaptureCtrl::OnCaptureNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // A handler may release the control's last reference: it lives until the event is fired.
  CComPtr<IUnknown> keepAlive(GetUnknown());
  // LONG keeps 32 bits, enough for an HRESULT or a progress value. In a 64-bit build it would cut
  // a pointer, so the MediaEvent case reads lParam itself.
  const LONG value = LONG(lParam);
  switch (LONG(wParam)) {
    case zrmmCapture_Notify_Started:
      Fire_Started();
      break;
    case zrmmCapture_Notify_Complete:
      Fire_Complete();
      break;
    case zrmmCapture_Notify_ErrorAbort:
      // Only a failure code goes to Error, before the event fires; S_FALSE (1), for example, would
      // skip it and still reach the client.
      if (FAILED(HRESULT(value))) Error(HRESULT(value));
      Fire_ErrorAbort(value);
      break;
    case zrmmCapture_Notify_Progress:
      Fire_Progress(value);
      break;
    case zrmmCapture_Notify_MediaEvent:
      if (lParam) {
        const auto* e = reinterpret_cast<const zrmmMediaEvent*>(lParam);
        Fire_MediaEvent(e->lEventCode, e->lParam1, e->lParam2);
      }
      break;
    case zrmmCapture_Notify_RestartApplication:
      Fire_RestartApplication();
      break;
    default:
      break;
  }
  return 0;
}

// ---- forwarded members ----

#define ZRMM_CC_IMPL(kind, name, dispid, ...) ZRMM_CC_FORWARD_ONLY(ZRMM_CC_IMPL_KIND, kind, name, dispid, __VA_ARGS__)
// Pastes the kind onto the macro name: PROPGET leads to ZRMM_CC_IMPL_PROPGET(name, dispid, type).
#define ZRMM_CC_IMPL_KIND(kind, name, dispid, ...) ZRMM_CC_IMPL_##kind(name, dispid, __VA_ARGS__)
#define ZRMM_CC_IMPL_METHOD(name, dispid, ...) ZRMM_CC_FWD_SIG(ZRMM_CAPTURE_CTRL_SIGNATURE_METHOD(name, dispid, __VA_ARGS__))
#define ZRMM_CC_IMPL_PROPGET(name, dispid, type) \
  ZRMM_CC_PICK(ANYTIME, dispid, ZRMM_CC_FWD_SIG, ZRMM_CC_READ_SIG)(ZRMM_CAPTURE_CTRL_SIGNATURE_PROPGET(name, dispid, type))
#define ZRMM_CC_IMPL_PROPPUT(name, dispid, type) \
  ZRMM_CC_PICK(PERSIST, dispid, ZRMM_CC_PERSIST_PUT, ZRMM_CC_PLAIN_PUT)(name, dispid, type)
#define ZRMM_CC_PLAIN_PUT(name, dispid, type) ZRMM_CC_FWD_SIG(ZRMM_CAPTURE_CTRL_SIGNATURE_PROPPUT(name, dispid, type))
// The lambda captures newVal by reference, so it must run before put_ returns. The local CComPtr
// keeps the inner object alive through the call even if m_inner is released meanwhile; with no
// inner object the result is E_UNEXPECTED.
#define ZRMM_CC_PERSIST_PUT(name, dispid, type)                              \
  STDMETHODIMP CzrmmCaptureCtrl::put_##name(type newVal) {                  \
    return ChangeProperty(CaptureCtrlDispid(dispid), [&]() -> HRESULT {     \
      CComPtr<IzrmmCapture> inner(m_inner);                                 \
      return inner ? inner->put_##name(newVal) : E_UNEXPECTED;              \
    }, true);                                                               \
  }
// This extra level lets the signature macro expand first, so that its result is split into
// function, params and args; passed directly, it would count as one argument.
#define ZRMM_CC_FWD_SIG(...) ZRMM_CC_FWD(__VA_ARGS__)
#define ZRMM_CC_READ_SIG(...) ZRMM_CC_READ(__VA_ARGS__)
#define ZRMM_CC_FWD(function, params, args) \
  ZRMM_CONTROL_FORWARD(CzrmmCaptureCtrl, IzrmmCapture, function, params, args)
#define ZRMM_CC_READ(function, params, args) ZRMM_CONTROL_READ(CzrmmCaptureCtrl, IzrmmCapture, function, params, args)
// The autosize members go straight to ZRMM_CC_IMPL_KIND, bypassing the ZRMM_CC_FORWARD_ONLY step.
ZRMM_CAPTURE_CTRL_ALL_CAPTURE_LISTS(ZRMM_CC_IMPL)
ZRMM_CAPTURE_CTRL_AUTOSIZE_MEMBERS(ZRMM_CC_IMPL_KIND)
#undef ZRMM_CC_READ
#undef ZRMM_CC_FWD
#undef ZRMM_CC_READ_SIG
#undef ZRMM_CC_FWD_SIG
#undef ZRMM_CC_PERSIST_PUT
#undef ZRMM_CC_PLAIN_PUT
#undef ZRMM_CC_IMPL_PROPPUT
#undef ZRMM_CC_IMPL_PROPGET
#undef ZRMM_CC_IMPL_METHOD
#undef ZRMM_CC_IMPL_KIND
#undef ZRMM_CC_IMPL

STDMETHODIMP CzrmmCaptureCtrl::InterfaceSupportsErrorInfo(REFIID riid) {
  // A new version of the control's interface needs its entry here, or clients that ask first will
  // not fetch its error text.
  static const IID* const kSupported[] = {
      &__uuidof(IzrmmCaptureCtrl),  &__uuidof(IzrmmCaptureCtrl1), &__uuidof(IzrmmCaptureCtrl2),
      &__uuidof(IzrmmCaptureCtrl3), &__uuidof(IzrmmCaptureCtrl4), &__uuidof(IzrmmCaptureCtrl5),
      &__uuidof(IzrmmCaptureCtrl6), &__uuidof(IzrmmCaptureCtrl7), &__uuidof(IzrmmCaptureCtrl8),
      &__uuidof(IzrmmCaptureCtrl9)};
  return zrmm::InterfaceInList(riid, kSupported);
}
