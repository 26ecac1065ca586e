// Type information of the video inputs.
#include "capture/capture_inputs.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using CIn = IzrmmCaptureInput;
// Describes the input interfaces and classes for type information, tying each method to the dispid
// and name that Automation clients use. Inherited members are described once, on the base
// interface.
ZRMM_TYPE(kIzrmmCaptureInput) {
  return ti::Dual<CIn>(u"IzrmmCaptureInput")
      .Doc(u"IzrmmCaptureInput Interface")
      .PropGet<&CIn::get_Name>(1, u"Name")
      .PropGet<&CIn::get_FriendlyName>(2, u"FriendlyName")
      .PropGet<&CIn::get_Selected>(3, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&CIn::put_Selected>(3, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
}
using CIns1 = IzrmmCaptureInputs1;
// Both halves of Selection carry dispid 4, since Automation tells a get from a put by the call's
// flags.
ZRMM_TYPE(kIzrmmCaptureInputs1) {
  return ti::Dual<CIns1>(u"IzrmmCaptureInputs1")
      .Doc(u"IzrmmCaptureInputs1 Interface")
      .PropGet<&CIns1::get_Count>(1, u"Count")
      .Method<&CIns1::Item>(2, u"Item", {u"Index"})
      .PropGet<&CIns1::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&CIns1::get_Selection>(4, u"Selection")
      .PropPut<&CIns1::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&CIns1::Find>(5, u"Find", {u"Name"});
}
// Dispids go on at 6, after the base's 1 to 5, so no number has two meanings on the derived
// interface.
ZRMM_TYPE(kIzrmmCaptureInputs) {
  return ti::Dual<IzrmmCaptureInputs>(u"IzrmmCaptureInputs")
      .Doc(u"IzrmmCaptureInputs Interface")
      .Inherits(kIzrmmCaptureInputs1())
      .PropGet<&IzrmmCaptureInputs::get_NearestSelection>(6, u"NearestSelection");
}

// An input gets its collection and route only in MakeItems.
ZRMM_TYPE(kCaptureInputsClass) {
  return NonCreatableClass(u"zrmmCaptureInputs", CLSID_zrmmCaptureInputs, IID_IzrmmCaptureInputs);
}
ZRMM_TYPE(kCaptureInputClass) {
  return NonCreatableClass(u"zrmmCaptureInput", CLSID_zrmmCaptureInput, IID_IzrmmCaptureInput);
}

}  // namespace
