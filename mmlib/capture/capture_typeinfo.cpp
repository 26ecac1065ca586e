// Type information of the capture object: its interface versions, enumerations and class.
#include <string>

#include "capture/capture.h"

namespace {

namespace ti = zr::typeinfo;

// One member of a version's list added to t, bound to I's member function.
#define ZRMM_CAPTURE_TYPEINFO(kind, ...) ZRMM_CAPTURE_TYPEINFO_##kind(__VA_ARGS__)
// The call changes t in place; std::move only selects the builder's rvalue form, so the returned
// value can be dropped and t goes on collecting members.
#define ZRMM_CAPTURE_TYPEINFO_PROPGET(name, dispid, type) \
  std::move(t).template PropGet<&I::get_##name>(dispid, u"" #name);
#define ZRMM_CAPTURE_TYPEINFO_PROPPUT(name, dispid, type) \
  std::move(t).template PropPut<&I::put_##name>(dispid, u"" #name, {u"newVal"});
// The parameter names arrive as the trailing arguments; params and args of the list entry are not
// used here.
#define ZRMM_CAPTURE_TYPEINFO_METHOD(name, dispid, params, args, ...) \
  std::move(t).template Method<&I::name>(dispid, u"" #name, {__VA_ARGS__});
// The member lists tell these two kinds from plain methods, but in the type information they are
// described the same way.
#define ZRMM_CAPTURE_TYPEINFO_READ_METHOD ZRMM_CAPTURE_TYPEINFO_METHOD
#define ZRMM_CAPTURE_TYPEINFO_OBJECT_METHOD ZRMM_CAPTURE_TYPEINFO_METHOD

template <class I, int N>
void AddCaptureMembers(ti::TypeDesc& t) {
  if constexpr (N == 1) { ZRMM_CAPTURE1_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 2) { ZRMM_CAPTURE2_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 3) { ZRMM_CAPTURE3_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 4) { ZRMM_CAPTURE4_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 5) { ZRMM_CAPTURE5_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 6) { ZRMM_CAPTURE6_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 7) { ZRMM_CAPTURE7_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 8) { ZRMM_CAPTURE8_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else if constexpr (N == 9) { ZRMM_CAPTURE9_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
  else { ZRMM_CAPTURE_MEMBERS(ZRMM_CAPTURE_TYPEINFO) }
}

#undef ZRMM_CAPTURE_TYPEINFO_OBJECT_METHOD
#undef ZRMM_CAPTURE_TYPEINFO_READ_METHOD
#undef ZRMM_CAPTURE_TYPEINFO_METHOD
#undef ZRMM_CAPTURE_TYPEINFO_PROPPUT
#undef ZRMM_CAPTURE_TYPEINFO_PROPGET
#undef ZRMM_CAPTURE_TYPEINFO

// Describes one version with its own members only; those of earlier versions come in through
// Inherits. A null base marks the start of the chain.
template <class I, int N>
ti::TypeDesc CaptureVersion(const char16_t* name, const ti::TypeDesc* base) {
  // The temporary string lives until the end of this statement, which covers the Doc call.
  ti::TypeDesc t = ti::Dual<I>(name).Doc((std::u16string(name) + u" Interface").c_str());
  if (base) std::move(t).Inherits(*base);
  AddCaptureMembers<I, N>(t);
  return t;
}

// The root of the chain, written out by hand because the macro below needs a previous version.
ZRMM_TYPE(kIzrmmCapture1) { return CaptureVersion<IzrmmCapture1, 1>(u"IzrmmCapture1", nullptr); }

// The suffix n and the number are separate because the current interface has no suffix: with n
// empty, the names become kIzrmmCapture and IzrmmCapture while the number 10 still selects the
// member list.
#define ZRMM_CAPTURE_VERSION(n, number, previous)                                                   \
  ZRMM_TYPE(kIzrmmCapture##n) {                                                                     \
    return CaptureVersion<IzrmmCapture##n, number>(u"IzrmmCapture" #n, &kIzrmmCapture##previous()); \
  }
// Each line refers to the description before it, so the order must stay ascending. A new version
// needs its member list, a branch in AddCaptureMembers and a line here.
ZRMM_CAPTURE_VERSION(2, 2, 1)
ZRMM_CAPTURE_VERSION(3, 3, 2)
ZRMM_CAPTURE_VERSION(4, 4, 3)
ZRMM_CAPTURE_VERSION(5, 5, 4)
ZRMM_CAPTURE_VERSION(6, 6, 5)
ZRMM_CAPTURE_VERSION(7, 7, 6)
ZRMM_CAPTURE_VERSION(8, 8, 7)
ZRMM_CAPTURE_VERSION(9, 9, 8)
ZRMM_CAPTURE_VERSION(, 10, 9)
#undef ZRMM_CAPTURE_VERSION

ZRMM_TYPE(kzrmmCapture_State) {
  // The numbers here and in the enumerations below are literals, not taken from the C++
  // enumerators; a change to one side has to be repeated on the other.
  return ti::Enum(u"zrmmCapture_State")
      .Const(u"zrmmCapture_State_NotReady", 0)
      .Const(u"zrmmCapture_State_Stopped", 1)
      .Const(u"zrmmCapture_State_Previewing", 2)
      .Const(u"zrmmCapture_State_Pending", 3)
      .Const(u"zrmmCapture_State_Running", 4)
      .Const(u"zrmmCapture_State_Paused", 5);
}

// The modes count from 0 to 8, while InhibitRun is bit 24 and can be combined with any of them:
// 0x1000003 is Audio with InhibitRun.
ZRMM_TYPE(kzrmmCapture_Mode) {
  return ti::Enum(u"zrmmCapture_Mode")
      .Const(u"zrmmCapture_Mode_VideoOrAudio", 0)
      .Const(u"zrmmCapture_Mode_VideoAndAudio", 1)
      .Const(u"zrmmCapture_Mode_Video", 2)
      .Const(u"zrmmCapture_Mode_Audio", 3)
      .Const(u"zrmmCapture_Mode_ManualFrames", 4)
      .Const(u"zrmmCapture_Mode_AutoFrames", 5)
      .Const(u"zrmmCapture_Mode_Still", 6)
      .Const(u"zrmmCapture_Mode_ManualFramesAndAudio", 7)
      .Const(u"zrmmCapture_Mode_AutoFramesAndAudio", 8)
      .Const(u"zrmmCapture_Mode_InhibitRun", 0x1000000);
}

// Clients see these names through the type information, so both the spelling and the number of an
// entry are part of the interface.
ZRMM_TYPE(kzrmmCapture_Target) {
  return ti::Enum(u"zrmmCapture_Target")
      .Const(u"zrmmCapture_Target_None", 0)
      .Const(u"zrmmCapture_Target_File", 1)
      .Const(u"zrmmCapture_Target_Array", 2)
      .Const(u"zrmmCapture_Target_Object", 3)
      .Const(u"zrmmCapture_Target_Device", 4)
      .Const(u"zrmmCapture_Target_Stream", 5);
}

// Here 0 means both streams, not none, so a zeroed value asks for video and audio.
ZRMM_TYPE(kzrmmCapture_Preview) {
  return ti::Enum(u"zrmmCapture_Preview")
      .Const(u"zrmmCapture_Preview_VideoAndAudio", 0)
      .Const(u"zrmmCapture_Preview_Video", 1)
      .Const(u"zrmmCapture_Preview_Audio", 2);
}

// The values also serve as indexes into the tap pin arrays, as OnTunerProgramChanged does with
// Source, so they have to stay dense and start at 0.
ZRMM_TYPE(kzrmmCapture_PreviewTap) {
  return ti::Enum(u"zrmmCapture_PreviewTap")
      .Const(u"zrmmCapture_PreviewTap_Source", 0)
      .Const(u"zrmmCapture_PreviewTap_Processors", 1)
      .Const(u"zrmmCapture_PreviewTap_Compressor", 2);
}

// Audio comes before Video here, the reverse of zrmmCapture_Preview; the two sets of numbers
// cannot be interchanged.
ZRMM_TYPE(kzrmmCapture_MasterStream) {
  return ti::Enum(u"zrmmCapture_MasterStream")
      .Const(u"zrmmCapture_MasterStream_None", 0)
      .Const(u"zrmmCapture_MasterStream_Audio", 1)
      .Const(u"zrmmCapture_MasterStream_Video", 2);
}

// The published type name is zrmmCapture_InterleavingMode, while the constants keep the shorter
// zrmmCapture_Interleave prefix. The buffered form of None has the value 3, so a test for 0 does
// not cover it.
ZRMM_TYPE(kzrmmCapture_Interleave) {
  return ti::Enum(u"zrmmCapture_InterleavingMode")
      .Const(u"zrmmCapture_Interleave_None", 0)
      .Const(u"zrmmCapture_Interleave_Capture", 1)
      .Const(u"zrmmCapture_Interleave_Full", 2)
      .Const(u"zrmmCapture_Interleave_None_Buffered", 3);
}

ZRMM_TYPE(kzrmmCapture_StillFormat) {
  return ti::Enum(u"zrmmCapture_StillFormat")
      .Const(u"zrmmCapture_StillFormat_BMP", 0)
      .Const(u"zrmmCapture_StillFormat_CMP", 1)
      .Const(u"zrmmCapture_StillFormat_JPEG444", 2)
      .Const(u"zrmmCapture_StillFormat_JPEG422", 3)
      .Const(u"zrmmCapture_StillFormat_JPEG411", 4)
      .Const(u"zrmmCapture_StillFormat_PSPTHM", 5);
}

// RestartApplication is what RunTunerOperation sends when a tuner operation answers S_FALSE.
ZRMM_TYPE(kzrmmCapture_Notify) {
  return ti::Enum(u"zrmmCapture_Notify")
      .Const(u"zrmmCapture_Notify_Started", 0)
      .Const(u"zrmmCapture_Notify_Complete", 1)
      .Const(u"zrmmCapture_Notify_ErrorAbort", 2)
      .Const(u"zrmmCapture_Notify_Progress", 3)
      .Const(u"zrmmCapture_Notify_MediaEvent", 4)
      .Const(u"zrmmCapture_Notify_RestartApplication", 5);
}

// A bit mask in groups of four: Processors is 0xF, Compressors 0xF0, Devices 0xF00 and Controls
// 0xF000. A group covers bits that have no name of their own, so AudioDevices, VideoDevices and
// MidiDevices give 0x700 of the 0xF00. All is 0xFFFFFF; Rewind is the next bit above it, is
// therefore not part of All and must be added explicitly.
ZRMM_TYPE(kzrmmCapture_Settings) {
  return ti::Enum(u"zrmmCapture_Settings")
      .Const(u"zrmmCapture_Settings_AudioProcessors", 1)
      .Const(u"zrmmCapture_Settings_VideoProcessors", 2)
      .Const(u"zrmmCapture_Settings_Processors", 15)
      .Const(u"zrmmCapture_Settings_AudioCompressors", 16)
      .Const(u"zrmmCapture_Settings_VideoCompressors", 32)
      .Const(u"zrmmCapture_Settings_Compressors", 240)
      .Const(u"zrmmCapture_Settings_AudioDevices", 256)
      .Const(u"zrmmCapture_Settings_VideoDevices", 512)
      .Const(u"zrmmCapture_Settings_MidiDevices", 1024)
      .Const(u"zrmmCapture_Settings_Devices", 3840)
      .Const(u"zrmmCapture_Settings_MiscControls", 4096)
      .Const(u"zrmmCapture_Settings_Controls", 61440)
      .Const(u"zrmmCapture_Settings_All", 16777215)
      .Const(u"zrmmCapture_Settings_Rewind", 0x1000000);
}

// The default interface is the unnumbered one, at the end of the inheritance chain, so a client
// that uses the default sees the members of the numbered versions too.
ZRMM_TYPE(kZrmmCaptureClass) {
  return ti::CoClass(u"zrmmCapture", CLSID_zrmmCapture).Implements(__uuidof(IzrmmCapture), IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace
