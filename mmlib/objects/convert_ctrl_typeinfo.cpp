// Type information of the conversion control: its events and class (its interface versions are
// built with the conversion object's, in convert_typeinfo.cpp).
#include "objects/convert_ctrl.h"

namespace {

namespace ti = zr::typeinfo;

// Describes the events to containers that bind handlers from the type library. Identifiers,
// argument counts and types have to agree with the Fire_ methods, or handlers would receive
// arguments they do not expect. No event returns a value.
ZRMM_TYPE(kConvertCtrlEvents) {
  return ti::DispInterface(u"_IzrmmConvertCtrlEvents", DIID__IzrmmConvertCtrlEvents)
      .Doc(u"_IzrmmConvertCtrlEvents Interface")
      .DispMethod<void()>(DISPID_zrmmConvertCtrl_Started, u"Started")
      .DispMethod<void()>(DISPID_zrmmConvertCtrl_Complete, u"Complete")
      .DispMethod<void(LONG)>(DISPID_zrmmConvertCtrl_ErrorAbort, u"ErrorAbort", {u"errorcode"})
      .DispMethod<void()>(DISPID_zrmmConvertCtrl_UserAbort, u"UserAbort")
      .DispMethod<void(LONG)>(DISPID_zrmmConvertCtrl_Progress, u"Progress", {u"Percent"})
      .DispMethod<void(LONG, LONG, LONG)>(DISPID_zrmmConvertCtrl_MediaEvent, u"MediaEvent",
                                          {u"EventCode", u"Param1", u"Param2"});
}

// Both entries are defaults because they face opposite ways: one is called by the container, the
// other, marked as source, is called by the control.
ZRMM_TYPE(kZrmmConvertCtrlClass) {
  return ti::CoClass(u"zrmmConvertCtrl", CLSID_zrmmConvertCtrl)
      .Doc(u"zrmmConvertCtrl Class")
      .Implements(__uuidof(IzrmmConvertCtrl), IMPLTYPEFLAG_FDEFAULT)
      .Implements(DIID__IzrmmConvertCtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
}

}  // namespace
