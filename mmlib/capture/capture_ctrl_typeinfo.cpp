// Type information of the capture control: its interface versions, events and class (the
// appearance, pointer and scale enumerations are the playback control's).
#include <string>

#include "capture/capture_ctrl.h"

namespace {

namespace ti = zr::typeinfo;

// One member added to t, bound to I's member function: own members with their identifier,
// capture members with the control's.
#define ZRMM_CC_TYPEINFO_OWN(kind, name, dispid, ...) ZRMM_CC_TYPEINFO_##kind(name, dispid, __VA_ARGS__)
// Entries in OMIT expand to nothing, so the capture lists can be applied here whole. AutoSize (59)
// is dropped at its place in the first list and added at the end through its own list, which goes
// straight to ZRMM_CC_TYPEINFO_KEPT and so passes by this test.
#define ZRMM_CC_TYPEINFO(kind, name, dispid, ...)                                          \
  ZRMM_CC_PICK(OMIT, dispid, ZRMM_CC_NOTHING, ZRMM_CC_TYPEINFO_KEPT)(kind, name, dispid, \
                                                                      __VA_ARGS__)
// Maps the capture identifier to the control's: 18 becomes 17, 36 becomes 34, and AutoSize 59
// becomes 62, the number its property map entry uses.
#define ZRMM_CC_TYPEINFO_KEPT(kind, name, dispid, ...) \
  ZRMM_CC_TYPEINFO_##kind(name, CaptureCtrlDispid(dispid), __VA_ARGS__)
// The type argument goes unused, because &I::get_... already carries the signature. Scaled
// members, which the interface declares with float, therefore need no macro of their own.
#define ZRMM_CC_TYPEINFO_PROPGET(name, dispid, type) std::move(t).template PropGet<&I::get_##name>(dispid, u"" #name);
#define ZRMM_CC_TYPEINFO_PROPPUT(name, dispid, type) \
  std::move(t).template PropPut<&I::put_##name>(dispid, u"" #name, {u"newVal"});
#define ZRMM_CC_TYPEINFO_PROPPUTREF(name, dispid, type) \
  std::move(t).template PropPutRef<&I::putref_##name>(dispid, u"" #name, {u"newVal"});
// The parameter names are what follows params and args in the list entry; the types again come
// from the member pointer.
#define ZRMM_CC_TYPEINFO_METHOD(name, dispid, params, args, ...) \
  std::move(t).template Method<&I::name>(dispid, u"" #name, {__VA_ARGS__});
#define ZRMM_CC_TYPEINFO_READ_METHOD ZRMM_CC_TYPEINFO_METHOD
// The control's interfaces declare no function for these entries, so there would be no member
// pointer to bind.
#define ZRMM_CC_TYPEINFO_OBJECT_METHOD(...)

template <class I, int N>
void AddCaptureCtrlMembers(ti::TypeDesc& t) {
  if constexpr (N == 1) {
    // Follows the declaration order of IzrmmCaptureCtrl1. Stock and scale entries already hold the
    // control's identifiers and must go through the OWN form: mapped like a capture member,
    // ScaleLeft would change from 57 to 55.
    ZRMM_CAPTURE_CTRL_STOCK_MEMBERS(ZRMM_CC_TYPEINFO_OWN)
    ZRMM_CAPTURE1_MEMBERS(ZRMM_CC_TYPEINFO)
    ZRMM_CAPTURE_CTRL_SCALE_MEMBERS(ZRMM_CC_TYPEINFO_OWN)
    ZRMM_CAPTURE_CTRL_AUTOSIZE_MEMBERS(ZRMM_CC_TYPEINFO_KEPT)
  }
  else if constexpr (N == 2) { ZRMM_CAPTURE2_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 3) { ZRMM_CAPTURE3_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 4) { ZRMM_CAPTURE4_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 5) { ZRMM_CAPTURE5_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 6) { ZRMM_CAPTURE6_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 7) { ZRMM_CAPTURE7_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 8) { ZRMM_CAPTURE8_MEMBERS(ZRMM_CC_TYPEINFO) }
  else if constexpr (N == 9) { ZRMM_CAPTURE9_MEMBERS(ZRMM_CC_TYPEINFO) }
  else { ZRMM_CAPTURE_MEMBERS(ZRMM_CC_TYPEINFO) }
}

#undef ZRMM_CC_TYPEINFO_OBJECT_METHOD
#undef ZRMM_CC_TYPEINFO_READ_METHOD
#undef ZRMM_CC_TYPEINFO_METHOD
#undef ZRMM_CC_TYPEINFO_PROPPUTREF
#undef ZRMM_CC_TYPEINFO_PROPPUT
#undef ZRMM_CC_TYPEINFO_PROPGET
#undef ZRMM_CC_TYPEINFO_KEPT
#undef ZRMM_CC_TYPEINFO
#undef ZRMM_CC_TYPEINFO_OWN

// Adds just the members that version N introduces; the earlier ones come through Inherits. A null
// base starts the chain.
template <class I, int N>
ti::TypeDesc CaptureCtrlVersion(const char16_t* name, const ti::TypeDesc* base) {
  ti::TypeDesc t = ti::Dual<I>(name).Doc((std::u16string(name) + u" Interface").c_str());
  if (base) std::move(t).Inherits(*base);
  AddCaptureCtrlMembers<I, N>(t);
  return t;
}

ZRMM_TYPE(kIzrmmCaptureCtrl1) { return CaptureCtrlVersion<IzrmmCaptureCtrl1, 1>(u"IzrmmCaptureCtrl1", nullptr); }
// n is pasted into the names and may be empty, while number picks the branch of
// AddCaptureCtrlMembers. The line (, 10, 9) thus describes IzrmmCaptureCtrl through the final
// else, based on version 9. Each version refers to the previous one, so the lines must stay in
// ascending order.
#define ZRMM_CAPTURE_CTRL_VERSION(n, number, previous)                                                              \
  ZRMM_TYPE(kIzrmmCaptureCtrl##n) {                                                                                 \
    return CaptureCtrlVersion<IzrmmCaptureCtrl##n, number>(u"IzrmmCaptureCtrl" #n, &kIzrmmCaptureCtrl##previous()); \
  }
ZRMM_CAPTURE_CTRL_VERSION(2, 2, 1)
ZRMM_CAPTURE_CTRL_VERSION(3, 3, 2)
ZRMM_CAPTURE_CTRL_VERSION(4, 4, 3)
ZRMM_CAPTURE_CTRL_VERSION(5, 5, 4)
ZRMM_CAPTURE_CTRL_VERSION(6, 6, 5)
ZRMM_CAPTURE_CTRL_VERSION(7, 7, 6)
ZRMM_CAPTURE_CTRL_VERSION(8, 8, 7)
ZRMM_CAPTURE_CTRL_VERSION(9, 9, 8)
ZRMM_CAPTURE_CTRL_VERSION(, 10, 9)
#undef ZRMM_CAPTURE_CTRL_VERSION

ZRMM_TYPE(kCaptureCtrlEvents) {
  // The identifiers, parameter counts and order must match the Fire_ methods of
  // CProxy_IzrmmCaptureCtrlEvents, since the events are sent by identifier with positional
  // arguments.
  return WithControlInputEvents(ti::DispInterface(u"_IzrmmCaptureCtrlEvents", DIID__IzrmmCaptureCtrlEvents)
                                    .Doc(u"_IzrmmCaptureCtrlEvents Interface"))
      .DispMethod<void()>(DISPID_zrmmCaptureCtrl_Started, u"Started")
      .DispMethod<void()>(DISPID_zrmmCaptureCtrl_Complete, u"Complete")
      .DispMethod<void(LONG)>(DISPID_zrmmCaptureCtrl_ErrorAbort, u"ErrorAbort", {u"errorcode"})
      .DispMethod<void(LONG)>(DISPID_zrmmCaptureCtrl_Progress, u"Progress", {u"Time"})
      .DispMethod<void()>(DISPID_zrmmCaptureCtrl_Resize, u"Resize")
      .DispMethod<void(LONG, LONG, LONG)>(DISPID_zrmmCaptureCtrl_MediaEvent, u"MediaEvent",
                                          {u"EventCode", u"Param1", u"Param2"})
      .DispMethod<void()>(DISPID_zrmmCaptureCtrl_RestartApplication, u"RestartApplication");
}

ZRMM_TYPE(kZrmmCaptureCtrlClass) {
  // The two default entries must name the same interfaces as the control's IProvideClassInfo2Impl
  // base and connection point map, because containers use this description to find the event
  // interface.
  return ti::CoClass(u"zrmmCaptureCtrl", CLSID_zrmmCaptureCtrl)
      .Doc(u"zrmmCaptureCtrl Class")
      .Implements(__uuidof(IzrmmCaptureCtrl), IMPLTYPEFLAG_FDEFAULT)
      .Implements(DIID__IzrmmCaptureCtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
}

}  // namespace
