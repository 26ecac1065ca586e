// Type information of the playback control: its interface versions, enumerations, events and
// class.
#include "objects/play_ctrl.h"

namespace {

namespace ti = zr::typeinfo;

// One member of a version's list added to t, bound to I's member function.
#define ZRMM_PLAY_CTRL_TYPEINFO(kind, access, ...) ZRMM_PLAY_CTRL_TYPEINFO_##kind(__VA_ARGS__)
// The u"" in front turns the stringized name into a wide literal: Volume becomes u"Volume". Each
// expansion ends in a semicolon, so a list becomes a run of statements. The std::move is only a
// cast; t stays in place and goes on collecting members.
#define ZRMM_PLAY_CTRL_TYPEINFO_PROPGET(name, dispid, type) \
  std::move(t).template PropGet<&I::get_##name>(dispid, u"" #name);
#define ZRMM_PLAY_CTRL_TYPEINFO_PROPPUT(name, dispid, type) \
  std::move(t).template PropPut<&I::put_##name>(dispid, u"" #name, {u"newVal"});
// Uses the same name and dispid as the plain put; only the kind of entry and the bound function
// differ.
#define ZRMM_PLAY_CTRL_TYPEINFO_PROPPUTREF(name, dispid, type) \
  std::move(t).template PropPutRef<&I::putref_##name>(dispid, u"" #name, {u"newVal"});
// The names fill the braces, which are left empty for a method such as Run. HasDialog passes
// {u"Dialog"}, one name for two parameters.
#define ZRMM_PLAY_CTRL_TYPEINFO_METHOD(name, dispid, params, args, ...) \
  std::move(t).template Method<&I::name>(dispid, u"" #name, {__VA_ARGS__});

// Adds the members of version N (9: the last) to t.
template <class I, int N>
void AddPlayCtrlMembers(ti::TypeDesc& t) {
  if constexpr (N == 1) { ZRMM_PLAY_CTRL1_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 2) { ZRMM_PLAY_CTRL2_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 3) { ZRMM_PLAY_CTRL3_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 4) { ZRMM_PLAY_CTRL4_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 5) { ZRMM_PLAY_CTRL5_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 6) { ZRMM_PLAY_CTRL6_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 7) { ZRMM_PLAY_CTRL7_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else if constexpr (N == 8) { ZRMM_PLAY_CTRL8_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
  else { ZRMM_PLAY_CTRL_MEMBERS(ZRMM_PLAY_CTRL_TYPEINFO) }
}

#undef ZRMM_PLAY_CTRL_TYPEINFO_METHOD
#undef ZRMM_PLAY_CTRL_TYPEINFO_PROPPUTREF
#undef ZRMM_PLAY_CTRL_TYPEINFO_PROPPUT
#undef ZRMM_PLAY_CTRL_TYPEINFO_PROPGET
#undef ZRMM_PLAY_CTRL_TYPEINFO

// Builds one version's description: name and doc text, then the base, then the members this
// version adds. The base is null for version 1 only.
template <class I, int N>
ti::TypeDesc PlayCtrlVersion(const char16_t* name, const ti::TypeDesc* base) {
  ti::TypeDesc t = ti::Dual<I>(name).Doc((std::u16string(name) + u" Interface").c_str());
  if (base) std::move(t).Inherits(*base);
  AddPlayCtrlMembers<I, N>(t);
  return t;
}

// Written out by hand because the macro below needs a previous version to inherit from.
ZRMM_TYPE(kIzrmmPlayCtrl1) { return PlayCtrlVersion<IzrmmPlayCtrl1, 1>(u"IzrmmPlayCtrl1", nullptr); }
// The suffix n and the number are separate arguments because the last version has an empty suffix
// but still needs 9 to choose its member list.
#define ZRMM_PLAY_CTRL_VERSION(n, number, previous)                                                     \
  ZRMM_TYPE(kIzrmmPlayCtrl##n) {                                                                        \
    return PlayCtrlVersion<IzrmmPlayCtrl##n, number>(u"IzrmmPlayCtrl" #n, &kIzrmmPlayCtrl##previous()); \
  }
// The order matters, as each line refers to the version defined before it. This one passes
// u"IzrmmPlayCtrl2" and the address of what kIzrmmPlayCtrl1() returns.
ZRMM_PLAY_CTRL_VERSION(2, 2, 1)
ZRMM_PLAY_CTRL_VERSION(3, 3, 2)
ZRMM_PLAY_CTRL_VERSION(4, 4, 3)
ZRMM_PLAY_CTRL_VERSION(5, 5, 4)
ZRMM_PLAY_CTRL_VERSION(6, 6, 5)
ZRMM_PLAY_CTRL_VERSION(7, 7, 6)
ZRMM_PLAY_CTRL_VERSION(8, 8, 7)
ZRMM_PLAY_CTRL_VERSION(, 9, 8)
#undef ZRMM_PLAY_CTRL_VERSION

ZRMM_TYPE(kAppearance) { return ti::Enum(u"zrmmAppearance").Const(u"zrmmFlat", 0).Const(u"zrmm3d", 1); }

ZRMM_TYPE(kBorderStyle) { return ti::Enum(u"zrmmBorderStyle").Const(u"zrmmNone", 0).Const(u"zrmmFixedSingle", 1); }

// The values equal Visual Basic's MousePointer constants. They run from 0 to 15 and then jump to
// 99, so a plain range check up to 99 would let 83 undefined values through.
ZRMM_TYPE(kMousePointer) {
  return ti::Enum(u"zrmmMousePointer")
      .Const(u"zrmmDefault", 0)
      .Const(u"zrmmArrow", 1)
      .Const(u"zrmmCrosshair", 2)
      .Const(u"zrmmIbeam", 3)
      .Const(u"zrmmIconPointer", 4)
      .Const(u"zrmmSizePointer", 5)
      .Const(u"zrmmSizeNESW", 6)
      .Const(u"zrmmSizeNS", 7)
      .Const(u"zrmmSizeNWSE", 8)
      .Const(u"zrmmSizeWE", 9)
      .Const(u"zrmmUpArrow", 10)
      .Const(u"zrmmHourglass", 11)
      .Const(u"zrmmNoDrop", 12)
      .Const(u"zrmmArrowHourglass", 13)
      .Const(u"zrmmArrowQuestion", 14)
      .Const(u"zrmmSizeAll", 15)
      .Const(u"zrmmCustom", 99);
}

ZRMM_TYPE(kScaleMode) {
  return ti::Enum(u"zrmmScaleMode")
      .Const(u"zrmmUser", 0)
      .Const(u"zrmmTwips", 1)
      .Const(u"zrmmPoints", 2)
      .Const(u"zrmmPixels", 3)
      .Const(u"zrmmCharacters", 4)
      .Const(u"zrmmInches", 5)
      .Const(u"zrmmMillimeters", 6)
      .Const(u"zrmmCentimeters", 7);
}

// The input events come from the shared helper and the control's own six are added after it. Types
// and order of the parameters must match what the Fire_ functions send.
ZRMM_TYPE(kPlayCtrlEvents) {
  return WithControlInputEvents(ti::DispInterface(u"_IzrmmPlayCtrlEvents", DIID__IzrmmPlayCtrlEvents)
                                    .Doc(u"_IzrmmPlayCtrlEvents Interface"))
      .DispMethod<void(LONG, LONG)>(DISPID_zrmmPlayCtrl_StateChanged, u"StateChanged", {u"LastState", u"State"})
      .DispMethod<void(LONG)>(DISPID_zrmmPlayCtrl_TrackingPositionChanged, u"TrackingPositionChanged", {u"Position"})
      .DispMethod<void(LONG, LONG)>(DISPID_zrmmPlayCtrl_TrackingSelectionChanged, u"TrackingSelectionChanged",
                                    {u"SelStart", u"SelEnd"})
      .DispMethod<void(LONG)>(DISPID_zrmmPlayCtrl_ErrorAbort, u"ErrorAbort", {u"errorcode"})
      .DispMethod<void()>(DISPID_zrmmPlayCtrl_Resize, u"Resize")
      .DispMethod<void(LONG, LONG, LONG)>(DISPID_zrmmPlayCtrl_MediaEvent, u"MediaEvent",
                                          {u"EventCode", u"Param1", u"Param2"});
}

// Each direction has one default: IzrmmPlayCtrl for calls into the control and, marked as source,
// the event interface for calls out to the host. The earlier versions are not listed, since
// IzrmmPlayCtrl inherits them.
ZRMM_TYPE(kZrmmPlayCtrlClass) {
  return ti::CoClass(u"zrmmPlayCtrl", CLSID_zrmmPlayCtrl)
      .Doc(u"zrmmPlayCtrl Class")
      .Implements(__uuidof(IzrmmPlayCtrl), IMPLTYPEFLAG_FDEFAULT)
      .Implements(DIID__IzrmmPlayCtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
}

}  // namespace
