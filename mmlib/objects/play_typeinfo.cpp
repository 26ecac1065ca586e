// Type information of the playback object: its interface versions, enumerations and class.
#include <string>

#include "objects/play_interfaces.h"
#include "server/com_module.h"

namespace {

namespace ti = zr::typeinfo;

// One member of a version's list (X of the lists) added to t, bound to I's member function.
#define ZRMM_PLAY_TYPEINFO(kind, ...) ZRMM_PLAY_TYPEINFO_##kind(__VA_ARGS__)
// For a member named Volume this becomes PropGet<&I::get_Volume>(dispid, u"Volume"). The type
// argument goes unused. The same t serves the next member, so a builder call must leave it usable
// despite the std::move.
#define ZRMM_PLAY_TYPEINFO_PROPGET(name, dispid, type) \
  std::move(t).template PropGet<&I::get_##name>(dispid, u"" #name);
// The single parameter of each setter is published under the name newVal.
#define ZRMM_PLAY_TYPEINFO_PROPPUT(name, dispid, type) \
  std::move(t).template PropPut<&I::put_##name>(dispid, u"" #name, {u"newVal"});
// Only the trailing arguments, the parameter names, are used; params and args serve other
// expansions of the lists.
#define ZRMM_PLAY_TYPEINFO_METHOD(name, dispid, params, args, ...) \
  std::move(t).template Method<&I::name>(dispid, u"" #name, {__VA_ARGS__});
// The lists mark object members with kinds of their own, but type information describes them like
// the others. The aliases must exist because the kind is pasted into the macro name.
#define ZRMM_PLAY_TYPEINFO_OBJECT_PROPGET ZRMM_PLAY_TYPEINFO_PROPGET
#define ZRMM_PLAY_TYPEINFO_OBJECT_PROPPUT ZRMM_PLAY_TYPEINFO_PROPPUT
#define ZRMM_PLAY_TYPEINFO_OBJECT_METHOD ZRMM_PLAY_TYPEINFO_METHOD

// Adds the members of version N (9: the last) to t.
template <class I, int N>
void AddPlayMembers(ti::TypeDesc& t) {
  // The branches must be if constexpr: those not taken are never instantiated, so an early
  // interface is not asked for member functions that only later versions declare.
  if constexpr (N == 1) { ZRMM_PLAY1_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 2) { ZRMM_PLAY2_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 3) { ZRMM_PLAY3_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 4) { ZRMM_PLAY4_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 5) { ZRMM_PLAY5_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 6) { ZRMM_PLAY6_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 7) { ZRMM_PLAY7_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else if constexpr (N == 8) { ZRMM_PLAY8_MEMBERS(ZRMM_PLAY_TYPEINFO) }
  else { ZRMM_PLAY_MEMBERS(ZRMM_PLAY_TYPEINFO) }
}

#undef ZRMM_PLAY_TYPEINFO_OBJECT_METHOD
#undef ZRMM_PLAY_TYPEINFO_OBJECT_PROPPUT
#undef ZRMM_PLAY_TYPEINFO_OBJECT_PROPGET
#undef ZRMM_PLAY_TYPEINFO_METHOD
#undef ZRMM_PLAY_TYPEINFO_PROPPUT
#undef ZRMM_PLAY_TYPEINFO_PROPGET
#undef ZRMM_PLAY_TYPEINFO

// Version N of the chain: interface I named name, extending base (null: IDispatch).
template <class I, int N>
ti::TypeDesc PlayVersion(const char16_t* name, const ti::TypeDesc* base) {
  // The description is the name plus a suffix, such as "IzrmmPlay3 Interface". The joined string
  // lives only until the end of this statement.
  ti::TypeDesc t = ti::Dual<I>(name).Doc((std::u16string(name) + u" Interface").c_str());
  if (base) std::move(t).Inherits(*base);
  // Only this version's own members are added; the earlier ones come through the base.
  AddPlayMembers<I, N>(t);
  return t;
}

// The root of the chain has no base to pass, which is why it stands outside the macro below.
ZRMM_TYPE(kIzrmmPlay1) { return PlayVersion<IzrmmPlay1, 1>(u"IzrmmPlay1", nullptr); }

// The suffix n and the number are separate because the newest interface has no digit in its name:
// ZRMM_PLAY_VERSION(, 9, 8) defines kIzrmmPlay from IzrmmPlay with member list 9, on top of
// kIzrmmPlay8.
#define ZRMM_PLAY_VERSION(n, number, previous) \
  ZRMM_TYPE(kIzrmmPlay##n) { return PlayVersion<IzrmmPlay##n, number>(u"IzrmmPlay" #n, &kIzrmmPlay##previous()); }
// Each body calls the function of the version before it, so the order must stay ascending, and
// describing the newest version leads down the chain to IzrmmPlay1.
ZRMM_PLAY_VERSION(2, 2, 1)
ZRMM_PLAY_VERSION(3, 3, 2)
ZRMM_PLAY_VERSION(4, 4, 3)
ZRMM_PLAY_VERSION(5, 5, 4)
ZRMM_PLAY_VERSION(6, 6, 5)
ZRMM_PLAY_VERSION(7, 7, 6)
ZRMM_PLAY_VERSION(8, 8, 7)
ZRMM_PLAY_VERSION(, 9, 8)
#undef ZRMM_PLAY_VERSION

ZRMM_TYPE(kzrmmPlay_State) {
  // get_State hands out m_state as a plain number, so clients compare it with these values.
  return ti::Enum(u"zrmmPlay_State")
      .Const(u"zrmmPlay_State_NotReady", 0)
      .Const(u"zrmmPlay_State_Stopped", 1)
      .Const(u"zrmmPlay_State_Paused", 2)
      .Const(u"zrmmPlay_State_Running", 3);
}

ZRMM_TYPE(kzrmmPlay_Source) {
  return ti::Enum(u"zrmmPlay_Source")
      .Const(u"zrmmPlay_Source_None", 0)
      .Const(u"zrmmPlay_Source_File", 1)
      .Const(u"zrmmPlay_Source_HGlobal", 2)
      .Const(u"zrmmPlay_Source_Array", 3)
      .Const(u"zrmmPlay_Source_Object", 4)
      .Const(u"zrmmPlay_Source_Stream", 5);
}

ZRMM_TYPE(kzrmmPlay_Stream) {
  // Each value is a single bit, so kinds can be combined: audio and video together are 3.
  return ti::Enum(u"zrmmPlay_Stream")
      .Const(u"zrmmPlay_Stream_Audio", 1)
      .Const(u"zrmmPlay_Stream_Video", 2)
      .Const(u"zrmmPlay_Stream_CC", 4)
      .Const(u"zrmmPlay_Stream_Midi", 8)
      .Const(u"zrmmPlay_Stream_Other", 16)
      .Const(u"zrmmPlay_Stream_KLV", 32);
}

ZRMM_TYPE(kzrmmPlay_StillTap) {
  // put_StillTap checks its argument against the first and last value here, so a new position
  // outside -1 to 1 needs that check changed too.
  return ti::Enum(u"zrmmPlay_StillTap")
      .Const(u"zrmmPlay_StillTap_None", -1)
      .Const(u"zrmmPlay_StillTap_Source", 0)
      .Const(u"zrmmPlay_StillTap_Processors", 1);
}

ZRMM_TYPE(kzrmmPlay_Notify) {
  // StopPlayback sends the Error value with the HRESULT in the LPARAM, ahead of the state change.
  return ti::Enum(u"zrmmPlay_Notify")
      .Const(u"zrmmPlay_Notify_StateChanged", 0)
      .Const(u"zrmmPlay_Notify_Error", 1)
      .Const(u"zrmmPlay_Notify_TrackingPositionChanged", 2)
      .Const(u"zrmmPlay_Notify_TrackingSelectionChanged", 3)
      .Const(u"zrmmPlay_Notify_MediaEvent", 4);
}

ZRMM_TYPE(kzrmmPlay_Settings) {
  // The values form bit groups, and the plural names are masks over them: Processors is 0xF,
  // Compressors 0xF0, Devices 0xF00 and Controls 0xF000. All covers the low 24 bits (0xFFFFFF),
  // while Flags covers the top 8 and is therefore negative as a signed 32-bit number. Rewind is
  // the lowest bit of that top group.
  return ti::Enum(u"zrmmPlay_Settings")
      .Const(u"zrmmPlay_Settings_AudioProcessors", 1)
      .Const(u"zrmmPlay_Settings_VideoProcessors", 2)
      .Const(u"zrmmPlay_Settings_Processors", 15)
      .Const(u"zrmmPlay_Settings_AudioCompressors", 16)
      .Const(u"zrmmPlay_Settings_VideoCompressors", 32)
      .Const(u"zrmmPlay_Settings_Compressors", 240)
      .Const(u"zrmmPlay_Settings_AudioDevices", 256)
      .Const(u"zrmmPlay_Settings_VideoDevices", 512)
      .Const(u"zrmmPlay_Settings_MidiDevices", 1024)
      .Const(u"zrmmPlay_Settings_Devices", 3840)
      .Const(u"zrmmPlay_Settings_MiscControls", 4096)
      .Const(u"zrmmPlay_Settings_Controls", 61440)
      .Const(u"zrmmPlay_Settings_All", 16777215)
      .Const(u"zrmmPlay_Settings_Rewind", 16777216)
      .Const(u"zrmmPlay_Settings_Flags", -16777216);
}

ZRMM_TYPE(kzrmmPlay_Seeking) {
  // These are single bits as well, so one value can state several abilities; Forward and Backward
  // together are 3.
  return ti::Enum(u"zrmmPlay_Seeking")
      .Const(u"zrmmPlay_Seeking_Forward", 1)
      .Const(u"zrmmPlay_Seeking_Backward", 2)
      .Const(u"zrmmPlay_Seeking_FrameForward", 4)
      .Const(u"zrmmPlay_Seeking_FrameBackward", 8);
}

ZRMM_TYPE(kzrmmPlay_Dlg) {
  // The two Sel values have no case in HasDialog or ShowDialog. They reach the default branch,
  // which looks the number up in the collections of selected processors.
  return ti::Enum(u"zrmmPlay_Dlg")
      .Const(u"zrmmPlay_Dlg_AudioProcessors", 0)
      .Const(u"zrmmPlay_Dlg_VideoProcessors", 1)
      .Const(u"zrmmPlay_Dlg_VideoRenderer", 2)
      .Const(u"zrmmPlay_Dlg_AudioRenderer", 3)
      .Const(u"zrmmPlay_Dlg_Source", 4)
      .Const(u"zrmmPlay_Dlg_VideoDecompressor", 5)
      .Const(u"zrmmPlay_Dlg_AudioDecompressor", 6)
      .Const(u"zrmmPlay_Dlg_Splitter", 7)
      .Const(u"zrmmPlay_Dlg_SelAudioProcessor", 256)
      .Const(u"zrmmPlay_Dlg_SelVideoProcessor", 512);
}

ZRMM_TYPE(kzrmmPlay_Object) {
  // The numbers differ from those of zrmmPlay_Dlg: the splitter is 6 here and 7 there.
  // GetSubObject translates them through a table, which needs the decompressors and the splitter
  // to stay consecutive.
  return ti::Enum(u"zrmmPlay_Object")
      .Const(u"zrmmPlay_Object_FilterGraph", 0)
      .Const(u"zrmmPlay_Object_SourceFilter", 1)
      .Const(u"zrmmPlay_Object_VideoRenderer", 2)
      .Const(u"zrmmPlay_Object_AudioRenderer", 3)
      .Const(u"zrmmPlay_Object_VideoDecompressor", 4)
      .Const(u"zrmmPlay_Object_AudioDecompressor", 5)
      .Const(u"zrmmPlay_Object_Splitter", 6)
      .Const(u"zrmmPlay_Object_SelAudioProcessor", 256)
      .Const(u"zrmmPlay_Object_SelVideoProcessor", 512);
}

ZRMM_TYPE(kzrmmPlay_StillFormat) {
  // SaveStillBitmap passes its Format argument on unchecked, so these numbers go straight to
  // SaveSampleAsStill.
  return ti::Enum(u"zrmmPlay_StillFormat")
      .Const(u"zrmmPlay_StillFormat_BMP", 0)
      .Const(u"zrmmPlay_StillFormat_CMP", 1)
      .Const(u"zrmmPlay_StillFormat_JPEG444", 2)
      .Const(u"zrmmPlay_StillFormat_JPEG422", 3)
      .Const(u"zrmmPlay_StillFormat_JPEG411", 4)
      .Const(u"zrmmPlay_StillFormat_PSPTHM", 5);
}

ZRMM_TYPE(kzrmmPlay_PreferredFilter) {
  // SetPreferredFilter and GetPreferredFilter pass the value to the graph builder as a slot
  // number, so it must stay below GRAPH_PREFERRED_SLOTS.
  return ti::Enum(u"zrmmPlay_PreferredFilter")
      .Const(u"zrmmPlay_PreferredFilter_Generic", 0)
      .Const(u"zrmmPlay_PreferredFilter_MPEG1Decompressor", 1)
      .Const(u"zrmmPlay_PreferredFilter_MPEG2Decompressor", 2)
      .Const(u"zrmmPlay_PreferredFilter_MPEG4Decompressor", 3)
      .Const(u"zrmmPlay_PreferredFilter_H263Decompressor", 4)
      .Const(u"zrmmPlay_PreferredFilter_H264Decompressor", 5)
      .Const(u"zrmmPlay_PreferredFilter_MJ2KDecompressor", 6)
      .Const(u"zrmmPlay_PreferredFilter_MJPGDecompressor", 7)
      .Const(u"zrmmPlay_PreferredFilter_TheoraDecompressor", 8)
      .Const(u"zrmmPlay_PreferredFilter_VP8Decompressor", 9)
      .Const(u"zrmmPlay_PreferredFilter_AC3Decompressor", 10)
      .Const(u"zrmmPlay_PreferredFilter_AACDecompressor", 11)
      .Const(u"zrmmPlay_PreferredFilter_AMRDecompressor", 12)
      .Const(u"zrmmPlay_PreferredFilter_MP3Decompressor", 13)
      .Const(u"zrmmPlay_PreferredFilter_VorbisDecompressor", 14)
      .Const(u"zrmmPlay_PreferredFilter_MPEG2ProgramDemultiplexer", 15)
      .Const(u"zrmmPlay_PreferredFilter_MPEG2TransportDemultiplexer", 16)
      .Const(u"zrmmPlay_PreferredFilter_MPEG2Demultiplexer", 17)
      .Const(u"zrmmPlay_PreferredFilter_OggDemultiplexer", 18)
      .Const(u"zrmmPlay_PreferredFilter_MXFDemultiplexer", 19)
      .Const(u"zrmmPlay_PreferredFilter_MKVDemultiplexer", 20)
      .Const(u"zrmmPlay_PreferredFilter_FLVDemultiplexer", 21)
      .Const(u"zrmmPlay_PreferredFilter_ISODemultiplexer", 22);
}

ZRMM_TYPE(kZrmmPlayClass) {
  // Only the newest interface is listed, and as the default, the one that languages such as Visual
  // Basic bind to; the earlier versions are its bases.
  return ti::CoClass(u"zrmmPlay", CLSID_zrmmPlay).Implements(__uuidof(IzrmmPlay), IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace
