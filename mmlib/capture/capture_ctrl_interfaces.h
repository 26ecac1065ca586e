// The capture control's automation face: the chain of dual interface versions
// IzrmmCaptureCtrl1 .. IzrmmCaptureCtrl9, IzrmmCaptureCtrl, its event interface and its class.
// The forwarded members are the capture object's lists (capture_interfaces.h) without the
// window hand-over members; the control gives each its own identifier (CaptureCtrlDispid) and
// takes video geometry in scale units.
#pragma once

#include <zr_picture.h>

#include "capture/capture_interfaces.h"
#include "objects/control_types.h"
#include "objects/scale_mode.h"
#include "win32/olecontrol.h"

// {0017101A-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmCaptureCtrl, 0x0017101A, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
// {00171015-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(DIID__IzrmmCaptureCtrlEvents, 0x00171015, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E,
            0x3F);

// Event identifiers of _IzrmmCaptureCtrlEvents beside the stock input events.
enum : DISPID {
  DISPID_zrmmCaptureCtrl_Started = 1,
  DISPID_zrmmCaptureCtrl_Complete = 2,
  DISPID_zrmmCaptureCtrl_ErrorAbort = 3,
  DISPID_zrmmCaptureCtrl_Progress = 4,
  DISPID_zrmmCaptureCtrl_Resize = 5,
  DISPID_zrmmCaptureCtrl_MediaEvent = 6,
  DISPID_zrmmCaptureCtrl_RestartApplication = 7,
};

// The control's identifier of a capture member (by the capture object's identifier): the window
// hand-over members (17, 35) are left out, the scale properties take 57 to 61, AutoSize 62.
constexpr DISPID CaptureCtrlDispid(DISPID capture) {
  if (capture <= 16) return capture;
  if (capture <= 34) return capture - 1;
  if (capture <= 58) return capture - 2;
  return capture + 3;
}

// The control's own members of the first version, as X(kind, name, dispid, type): the stock
// properties (setter before getter) and the scale (getter first).
#define ZRMM_CAPTURE_CTRL_STOCK_MEMBERS(X) \
  X(PROPPUT, BackColor, DISPID_BACKCOLOR, OLE_COLOR) \
  X(PROPGET, BackColor, DISPID_BACKCOLOR, OLE_COLOR) \
  X(PROPPUT, BorderStyle, DISPID_BORDERSTYLE, zrmmBorderStyle) \
  X(PROPGET, BorderStyle, DISPID_BORDERSTYLE, zrmmBorderStyle) \
  X(PROPPUT, Enabled, DISPID_ENABLED, VARIANT_BOOL) \
  X(PROPGET, Enabled, DISPID_ENABLED, VARIANT_BOOL) \
  X(PROPGET, Window, DISPID_HWND, LONG_PTR) \
  X(PROPPUT, Appearance, DISPID_APPEARANCE, zrmmAppearance) \
  X(PROPGET, Appearance, DISPID_APPEARANCE, zrmmAppearance) \
  X(PROPPUT, MousePointer, DISPID_MOUSEPOINTER, zrmmMousePointer) \
  X(PROPGET, MousePointer, DISPID_MOUSEPOINTER, zrmmMousePointer) \
  X(PROPPUT, MouseIcon, DISPID_MOUSEICON, IPictureDisp*) \
  X(PROPPUTREF, MouseIcon, DISPID_MOUSEICON, IPictureDisp*) \
  X(PROPGET, MouseIcon, DISPID_MOUSEICON, IPictureDisp*)
#define ZRMM_CAPTURE_CTRL_SCALE_MEMBERS(X) \
  X(PROPGET, ScaleLeft, 57, float) \
  X(PROPPUT, ScaleLeft, 57, float) \
  X(PROPGET, ScaleTop, 58, float) \
  X(PROPPUT, ScaleTop, 58, float) \
  X(PROPGET, ScaleWidth, 59, float) \
  X(PROPPUT, ScaleWidth, 59, float) \
  X(PROPGET, ScaleHeight, 60, float) \
  X(PROPPUT, ScaleHeight, 60, float) \
  X(PROPGET, ScaleMode, 61, zrmmScaleMode) \
  X(PROPPUT, ScaleMode, 61, zrmmScaleMode)
// AutoSize closes the first version (capture identifier 59).
#define ZRMM_CAPTURE_CTRL_AUTOSIZE_MEMBERS(X) \
  X(PROPGET, AutoSize, 59, VARIANT_BOOL) \
  X(PROPPUT, AutoSize, 59, VARIANT_BOOL)

// Sets of capture identifiers, tested with ZRMM_CC_HAS(set, dispid): OMIT, not on the control
// (the window hand-over, and AutoSize, which moves to the end of the first version); SCALED,
// pixels on the object, scale units on the control; ANYTIME, reads that answer at design time;
// PERSIST, saved properties whose writes run the change protocol.
#define ZRMM_CC_OMIT_17 ~, 1
#define ZRMM_CC_OMIT_59 ~, 1
#define ZRMM_CC_SCALED_42 ~, 1
#define ZRMM_CC_SCALED_43 ~, 1
#define ZRMM_CC_SCALED_46 ~, 1
#define ZRMM_CC_SCALED_47 ~, 1
#define ZRMM_CC_SCALED_48 ~, 1
#define ZRMM_CC_SCALED_49 ~, 1
#define ZRMM_CC_SCALED_78 ~, 1
#define ZRMM_CC_ANYTIME_39 ~, 1
#define ZRMM_CC_ANYTIME_50 ~, 1
#define ZRMM_CC_ANYTIME_51 ~, 1
#define ZRMM_CC_ANYTIME_52 ~, 1
#define ZRMM_CC_ANYTIME_53 ~, 1
#define ZRMM_CC_ANYTIME_59 ~, 1
#define ZRMM_CC_ANYTIME_109 ~, 1
#define ZRMM_CC_ANYTIME_110 ~, 1
#define ZRMM_CC_PERSIST_39 ~, 1
#define ZRMM_CC_PERSIST_59 ~, 1
#define ZRMM_CC_SECOND(a, b, ...) b
#define ZRMM_CC_PROBE(...) ZRMM_CC_SECOND(__VA_ARGS__, 0, 0)
#define ZRMM_CC_HAS(set, dispid) ZRMM_CC_PROBE(ZRMM_CC_##set##_##dispid)
#define ZRMM_CC_CAT(a, b) ZRMM_CC_CAT_I(a, b)
#define ZRMM_CC_CAT_I(a, b) a##b
#define ZRMM_CC_PICK_0(yes, no) no
#define ZRMM_CC_PICK_1(yes, no) yes
// The macro yes when dispid is in the set, else no.
#define ZRMM_CC_PICK(set, dispid, yes, no) ZRMM_CC_CAT(ZRMM_CC_PICK_, ZRMM_CC_HAS(set, dispid))(yes, no)
#define ZRMM_CC_NOTHING(...)

// The capture members the control forwards in pixels: FORWARD_ONLY(X, kind, name, dispid, ...)
// passes a member of the capture lists on to X unless it is OMIT, SCALED or an OBJECT_METHOD
// (READ_METHOD becomes METHOD).
#define ZRMM_CC_FORWARD_ONLY(X, kind, name, dispid, ...) ZRMM_CC_FILTER_##kind(X, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_OBJECT_METHOD(...)
#define ZRMM_CC_FILTER_READ_METHOD(X, name, dispid, ...) ZRMM_CC_FILTER_METHOD(X, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_METHOD(X, name, dispid, ...) ZRMM_CC_FILTER_KEEP(X, METHOD, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_PROPGET(X, name, dispid, ...) ZRMM_CC_FILTER_KEEP(X, PROPGET, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_PROPPUT(X, name, dispid, ...) ZRMM_CC_FILTER_KEEP(X, PROPPUT, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_KEEP(X, kind, name, dispid, ...)                                                        \
  ZRMM_CC_PICK(OMIT, dispid, ZRMM_CC_NOTHING, ZRMM_CC_FILTER_UNSCALED)(X, kind, name, dispid, __VA_ARGS__)
#define ZRMM_CC_FILTER_UNSCALED(X, kind, name, dispid, ...) \
  ZRMM_CC_PICK(SCALED, dispid, ZRMM_CC_NOTHING, X)(kind, name, dispid, __VA_ARGS__)

// A member's declaration on an interface: own members as listed, forwarded ones as the capture
// object declares them, scaled ones with float values.
#define ZRMM_CC_DECLARE_OWN(kind, name, dispid, type) ZRMM_CC_DECLARE_OWN_##kind(name, type)
#define ZRMM_CC_DECLARE_OWN_PROPGET(name, type) STDMETHOD(get_##name)(type * pVal) PURE;
#define ZRMM_CC_DECLARE_OWN_PROPPUT(name, type) STDMETHOD(put_##name)(type newVal) PURE;
#define ZRMM_CC_DECLARE_OWN_PROPPUTREF(name, type) STDMETHOD(putref_##name)(type newVal) PURE;
#define ZRMM_CC_DECLARE_SCALED(kind, name, dispid, ...) ZRMM_CC_DECLARE_SCALED_##kind(name)
#define ZRMM_CC_DECLARE_SCALED_PROPGET(name) STDMETHOD(get_##name)(float* pVal) PURE;
#define ZRMM_CC_DECLARE_SCALED_METHOD(name) STDMETHOD(name)(float Left, float Top, float Width, float Height) PURE;
#define ZRMM_CC_DECLARE_SCALED_READ_METHOD ZRMM_CC_DECLARE_SCALED_METHOD
#define ZRMM_CC_DECLARE(kind, name, dispid, ...)                                         \
  ZRMM_CC_PICK(OMIT, dispid, ZRMM_CC_NOTHING, ZRMM_CC_DECLARE_KEPT)(kind, name, dispid, \
                                                                     __VA_ARGS__)
#define ZRMM_CC_DECLARE_KEPT(kind, name, dispid, ...) \
  ZRMM_CC_PICK(SCALED, dispid, ZRMM_CC_DECLARE_SCALED, ZRMM_CC_DECLARE_KIND)(kind, name, dispid, __VA_ARGS__)
#define ZRMM_CC_DECLARE_KIND(kind, ...) ZRMM_CC_DECLARE_KIND_##kind(__VA_ARGS__)
#define ZRMM_CC_DECLARE_KIND_OBJECT_METHOD(...)
#define ZRMM_CC_DECLARE_KIND_PROPGET ZRMM_CAPTURE_DECLARE_PROPGET
#define ZRMM_CC_DECLARE_KIND_PROPPUT ZRMM_CAPTURE_DECLARE_PROPPUT
#define ZRMM_CC_DECLARE_KIND_METHOD ZRMM_CAPTURE_DECLARE_METHOD
#define ZRMM_CC_DECLARE_KIND_READ_METHOD ZRMM_CAPTURE_DECLARE_METHOD

ZR_INTERFACE(IzrmmCaptureCtrl1, "00171012-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  ZRMM_CAPTURE_CTRL_STOCK_MEMBERS(ZRMM_CC_DECLARE_OWN)
  ZRMM_CAPTURE1_MEMBERS(ZRMM_CC_DECLARE)
  ZRMM_CAPTURE_CTRL_SCALE_MEMBERS(ZRMM_CC_DECLARE_OWN)
  ZRMM_CAPTURE_CTRL_AUTOSIZE_MEMBERS(ZRMM_CC_DECLARE_OWN)
};
ZR_INTERFACE(IzrmmCaptureCtrl2, "0017102C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl1 {
  ZRMM_CAPTURE2_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl3, "00171036-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl2 {
  ZRMM_CAPTURE3_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl4, "0017104C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl3 {
  ZRMM_CAPTURE4_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl5, "00171068-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl4 {
  ZRMM_CAPTURE5_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl6, "00171077-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl5 {
  ZRMM_CAPTURE6_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl7, "00171084-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl6 {
  ZRMM_CAPTURE7_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl8, "0017109A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl7 {
  ZRMM_CAPTURE8_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl9, "001710B8-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl8 {
  ZRMM_CAPTURE9_MEMBERS(ZRMM_CC_DECLARE)
};
ZR_INTERFACE(IzrmmCaptureCtrl, "001710BB-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureCtrl9 {
  ZRMM_CAPTURE_MEMBERS(ZRMM_CC_DECLARE)
};

// Every version's capture list in slot order, each applied to X.
#define ZRMM_CAPTURE_CTRL_ALL_CAPTURE_LISTS(X)                                                       \
  ZRMM_CAPTURE1_MEMBERS(X) ZRMM_CAPTURE2_MEMBERS(X) ZRMM_CAPTURE3_MEMBERS(X) ZRMM_CAPTURE4_MEMBERS(X) \
  ZRMM_CAPTURE5_MEMBERS(X) ZRMM_CAPTURE6_MEMBERS(X) ZRMM_CAPTURE7_MEMBERS(X) ZRMM_CAPTURE8_MEMBERS(X) \
  ZRMM_CAPTURE9_MEMBERS(X) ZRMM_CAPTURE_MEMBERS(X)
