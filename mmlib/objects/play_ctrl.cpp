// The playback control: the inner playback object, its notifications as events, the deferred
// members and the forwarded ones.
#include "objects/play_ctrl.h"

// Places the class in ATL's object map from this file, so no central list has to name it.
OBJECT_ENTRY_AUTO(CLSID_zrmmPlayCtrl, CzrmmPlayCtrl);

// ATL then refuses windowless activation; OnPlayNotify handles a window message and so needs a
// real window.
CzrmmPlayCtrl::CzrmmPlayCtrl() { m_bWindowOnly = TRUE; }

HRESULT CzrmmPlayCtrl::CreateInnerPlay() {
  // The object is created in-process: a media event notification carries a plain pointer, which
  // OnPlayNotify reads directly.
  return CoCreateInstance(CLSID_zrmmPlay, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmPlay),
                          reinterpret_cast<void**>(&m_inner));
}

void CzrmmPlayCtrl::FinalRelease() {
  ReleaseShared();
  m_sourceFile.Empty();
}

void CzrmmPlayCtrl::AfterCreate() {
  if (zrmm::InDesignMode(*this)) return;
  // AutoStart goes first because setting the source opens it and, with auto start on, runs it. In
  // the other order a stored FALSE would come too late to stop playback.
  put_AutoStart(m_autoStart ? VARIANT_TRUE : VARIANT_FALSE);
  if (m_sourceFile.Length() > 0) {
    CComBSTR name(m_sourceFile);
    put_sourcefile(name);
  }
}

// Unpacks the code in wParam and the value in lParam. The two packed cases differ in word order:
// 0x00020003 fires StateChanged(2, 3), but as a tracking selection it fires (3, 2).
LRESULT CzrmmPlayCtrl::OnPlayNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // A handler may release the control's last reference: it lives until the event is fired.
  CComPtr<IUnknown> keepAlive(GetUnknown());
  const LONG value = LONG(lParam);
  switch (LONG(wParam)) {
    case zrmmPlay_Notify_StateChanged:
      Fire_StateChanged(LONG(HIWORD(DWORD(value))), LONG(LOWORD(DWORD(value))));
      break;
    case zrmmPlay_Notify_Error:
      // Only failure codes go through Error; the event fires for success codes too.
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
        // The structure belongs to the sender, which waits in SendMessageW, so the pointer is good
        // only during this call. It is taken from lParam because the LONG in value would cut a
        // 64-bit pointer.
        const auto* e = reinterpret_cast<const zrmmMediaEvent*>(lParam);
        Fire_MediaEvent(e->lEventCode, e->lParam1, e->lParam2);
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---- deferred properties ----

STDMETHODIMP CzrmmPlayCtrl::put_sourcefile(BSTR value) {
  // The first argument is the property's dispatch id, as in the PERSIST macro below.
  return ChangeProperty(1, [&]() -> HRESULT {
    if (ReachesInner()) {
      // The local reference keeps the inner object alive through the call, during which its
      // synchronous notifications can run client handlers.
      CComPtr<IzrmmPlay> inner(m_inner);
      return inner ? inner->put_sourcefile(value) : E_UNEXPECTED;
    }
    // Copying by length keeps embedded nulls. The old name is replaced only once the copy exists,
    // so running out of memory leaves it unchanged; a null value clears it.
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
  // Copy gives null both for an unset name and for a failed allocation; only a name that is set
  // makes null an error.
  return m_sourceFile && !*value ? Error(E_OUTOFMEMORY) : S_OK;
}

STDMETHODIMP CzrmmPlayCtrl::put_AutoStart(VARIANT_BOOL value) {
  return ChangeProperty(27, [&]() -> HRESULT {
    if (ReachesInner()) {
      CComPtr<IzrmmPlay> inner(m_inner);
      return inner ? inner->put_AutoStart(value) : E_UNEXPECTED;
    }
    // Any nonzero value counts as true: 1 is stored as true and read back as VARIANT_TRUE, which
    // is -1.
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

// ---- forwarded members ----

#define ZRMM_PLAY_CTRL_IMPL(kind, access, ...) ZRMM_PLAY_CTRL_IMPL_##access(kind, __VA_ARGS__)
// Expands to nothing, so a member listed as OWN needs a handwritten body.
#define ZRMM_PLAY_CTRL_IMPL_OWN(...)
#define ZRMM_PLAY_CTRL_IMPL_READ(kind, ...) \
  ZRMM_PLAY_CTRL_EXPAND(ZRMM_PLAY_CTRL_READ, ZRMM_PLAY_CTRL_SIGNATURE_##kind(__VA_ARGS__))
#define ZRMM_PLAY_CTRL_IMPL_FORWARD(kind, ...) \
  ZRMM_PLAY_CTRL_EXPAND(ZRMM_PLAY_CTRL_FORWARD, ZRMM_PLAY_CTRL_SIGNATURE_##kind(__VA_ARGS__))
// Defines the setter only. Unlike put_AutoStart it stores nothing for later: without an inner
// object it fails with E_UNEXPECTED.
#define ZRMM_PLAY_CTRL_IMPL_PERSIST(kind, name, dispid, type)                                      \
  STDMETHODIMP CzrmmPlayCtrl::put_##name(type newVal) {                                            \
    return ChangeProperty(dispid, [&]() -> HRESULT {                                               \
      CComPtr<IzrmmPlay> inner(m_inner);                                                           \
      return inner ? inner->put_##name(newVal) : E_UNEXPECTED;                                     \
    });                                                                                            \
  }
// The extra pass expands the signature macro first, so that its result splits into function,
// params and args instead of arriving as one argument.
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

STDMETHODIMP CzrmmPlayCtrl::InterfaceSupportsErrorInfo(REFIID riid) {
  // An interface version added to the control must be listed here too, or callers that check will
  // not ask for its error details.
  static const IID* const kSupported[] = {&__uuidof(IzrmmPlayCtrl),  &__uuidof(IzrmmPlayCtrl1),
                                          &__uuidof(IzrmmPlayCtrl2), &__uuidof(IzrmmPlayCtrl3),
                                          &__uuidof(IzrmmPlayCtrl4), &__uuidof(IzrmmPlayCtrl5),
                                          &__uuidof(IzrmmPlayCtrl6), &__uuidof(IzrmmPlayCtrl7)};
  return zrmm::InterfaceInList(riid, kSupported);
}
