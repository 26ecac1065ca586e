// Type information of the conversion object (its interface versions, enumerations and class) and
// of the conversion control's interface versions.
#include <string>
#include <type_traits>

#include "objects/convert.h"
#include "objects/convert_ctrl_interfaces.h"

namespace {

namespace ti = zr::typeinfo;

// The control has no SetNotifyWindow (10): its members up to UsingDVDecoder (48) take the
// identifier below the object's; from InterleaveMode (49) on they are the object's.
constexpr DISPID ConvertCtrlDispid(DISPID object) { return object > 10 && object <= 48 ? object - 1 : object; }

// One member of a version's list (X of the lists) added to t, bound to I's member function.
#define ZRMM_CONVERT_TYPEINFO(kind, ...) ZRMM_CONVERT_TYPEINFO_##kind(__VA_ARGS__)
#define ZRMM_CONVERT_TYPEINFO_PROPGET(name, dispid, type) \
  std::move(t).template PropGet<&I::get_##name>(Id(dispid), u"" #name);
// A setter has one parameter, always described as newVal. Getter and setter of a property are told
// apart by PropGet and PropPut, not by their identifier.
#define ZRMM_CONVERT_TYPEINFO_PROPPUT(name, dispid, type) \
  std::move(t).template PropPut<&I::put_##name>(Id(dispid), u"" #name, {u"newVal"});
// The params and args of the list entry are dropped here; what follows them fills the braces as
// the parameter names. A method without parameters leaves the braces empty.
#define ZRMM_CONVERT_TYPEINFO_METHOD(name, dispid, params, args, ...) \
  std::move(t).template Method<&I::name>(Id(dispid), u"" #name, {__VA_ARGS__});
// Type information makes no difference between this kind of list entry and an ordinary method.
#define ZRMM_CONVERT_TYPEINFO_READ_METHOD ZRMM_CONVERT_TYPEINFO_METHOD
// For entries the control lacks. kCtrl depends on the template parameter I, so for a control the
// branch is discarded without being instantiated, and &I::name may name a member that doesn't
// exist there. A plain if would not compile.
#define ZRMM_CONVERT_TYPEINFO_OBJECT_METHOD(...) \
  if constexpr (!kCtrl) {                          \
    ZRMM_CONVERT_TYPEINFO_METHOD(__VA_ARGS__)      \
  }

// Adds the members of version N (14: the last) to t, an interface of the object's chain or the
// control's.
template <class I, int N>
void AddConvertMembers(ti::TypeDesc& t) {
  // is_base_of also holds for a class and itself, so this is true for IzrmmConvertCtrl1 as well as
  // for the versions derived from it.
  constexpr bool kCtrl = std::is_base_of_v<IzrmmConvertCtrl1, I>;
  // For the object the identifier passes unchanged. For a control 11 becomes 10, 48 becomes 47 and
  // 49 stays 49. Since 10 also stays 10, an entry numbered 10 would collide with 11 in a control,
  // so it has to be an object-only entry.
  auto Id = [](DISPID object) { return kCtrl ? ConvertCtrlDispid(object) : object; };
  if constexpr (N == 1) { ZRMM_CONVERT1_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 2) { ZRMM_CONVERT2_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 3) { ZRMM_CONVERT3_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 4) { ZRMM_CONVERT4_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 5) { ZRMM_CONVERT5_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 6) { ZRMM_CONVERT6_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 7) { ZRMM_CONVERT7_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 8) { ZRMM_CONVERT8_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 9) { ZRMM_CONVERT9_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 10) { ZRMM_CONVERT10_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 11) { ZRMM_CONVERT11_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 12) { ZRMM_CONVERT12_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else if constexpr (N == 13) { ZRMM_CONVERT13_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
  else { ZRMM_CONVERT_MEMBERS(ZRMM_CONVERT_TYPEINFO) }
}

#undef ZRMM_CONVERT_TYPEINFO_OBJECT_METHOD
#undef ZRMM_CONVERT_TYPEINFO_READ_METHOD
#undef ZRMM_CONVERT_TYPEINFO_METHOD
#undef ZRMM_CONVERT_TYPEINFO_PROPPUT
#undef ZRMM_CONVERT_TYPEINFO_PROPGET
#undef ZRMM_CONVERT_TYPEINFO

// Version N of a chain: interface I named name, extending base (null: IDispatch).
template <class I, int N>
ti::TypeDesc ConvertVersion(const char16_t* name, const ti::TypeDesc* base) {
  // Builds, for example, "IzrmmConvert3 Interface" as the description. The joined string is a
  // temporary that lives until the end of this statement, so its pointer must not be used later.
  ti::TypeDesc t = ti::Dual<I>(name).Doc((std::u16string(name) + u" Interface").c_str());
  // The base is linked before this version's own members go in. It is passed by address so that
  // the first version can pass null.
  if (base) std::move(t).Inherits(*base);
  AddConvertMembers<I, N>(t);
  return t;
}

// The first versions are written out because the macro below always takes the address of a
// previous version.
ZRMM_TYPE(kIzrmmConvert1) { return ConvertVersion<IzrmmConvert1, 1>(u"IzrmmConvert1", nullptr); }
// The control's chain starts separately and doesn't extend the object's first version, although
// both are filled from the same member list.
ZRMM_TYPE(kIzrmmConvertCtrl1) { return ConvertVersion<IzrmmConvertCtrl1, 1>(u"IzrmmConvertCtrl1", nullptr); }

// Version n of both chains (n empty: the last, numbered 14 here), extending version previous.
#define ZRMM_CONVERT_VERSION(n, number, previous)                                                               \
  ZRMM_TYPE(kIzrmmConvert##n) {                                                                                 \
    return ConvertVersion<IzrmmConvert##n, number>(u"IzrmmConvert" #n, &kIzrmmConvert##previous());             \
  }                                                                                                             \
  ZRMM_TYPE(kIzrmmConvertCtrl##n) {                                                                             \
    return ConvertVersion<IzrmmConvertCtrl##n, number>(u"IzrmmConvertCtrl" #n, &kIzrmmConvertCtrl##previous()); \
  }
// This line defines kIzrmmConvert2 from IzrmmConvert2 with member list 2 and base
// kIzrmmConvert1(), and the same for the control. Each line refers to the functions of the line
// before, so they must stay in rising order. The last one leaves n empty, which yields the
// unnumbered names kIzrmmConvert and IzrmmConvert, while 14 selects the final branch of
// AddConvertMembers.
ZRMM_CONVERT_VERSION(2, 2, 1)
ZRMM_CONVERT_VERSION(3, 3, 2)
ZRMM_CONVERT_VERSION(4, 4, 3)
ZRMM_CONVERT_VERSION(5, 5, 4)
ZRMM_CONVERT_VERSION(6, 6, 5)
ZRMM_CONVERT_VERSION(7, 7, 6)
ZRMM_CONVERT_VERSION(8, 8, 7)
ZRMM_CONVERT_VERSION(9, 9, 8)
ZRMM_CONVERT_VERSION(10, 10, 9)
ZRMM_CONVERT_VERSION(11, 11, 10)
ZRMM_CONVERT_VERSION(12, 12, 11)
ZRMM_CONVERT_VERSION(13, 13, 12)
ZRMM_CONVERT_VERSION(, 14, 13)
#undef ZRMM_CONVERT_VERSION

ZRMM_TYPE(kzrmmConvert_State) {
  // Here and in the enumerations below the numbers are literals, not taken from the C++
  // enumerators. A value changed or added on one side has to be changed on the other by hand, or
  // clients of the type information will see different numbers.
  return ti::Enum(u"zrmmConvert_State")
      .Const(u"zrmmConvert_State_NotReady", 0)
      .Const(u"zrmmConvert_State_Stopped", 1)
      .Const(u"zrmmConvert_State_Running", 2)
      .Const(u"zrmmConvert_State_Paused", 3);
}

// Don't exchange these numbers with those of zrmmConvert_Target: an array is 3 here but 2 there,
// an object 4 here but 3 there. None, File and Stream happen to agree.
ZRMM_TYPE(kzrmmConvert_Source) {
  return ti::Enum(u"zrmmConvert_Source")
      .Const(u"zrmmConvert_Source_None", 0)
      .Const(u"zrmmConvert_Source_File", 1)
      .Const(u"zrmmConvert_Source_HGlobal", 2)
      .Const(u"zrmmConvert_Source_Array", 3)
      .Const(u"zrmmConvert_Source_Object", 4)
      .Const(u"zrmmConvert_Source_Stream", 5);
}

// Device exists only for targets and HGlobal only for sources, which is why the numbers between
// File and Stream differ.
ZRMM_TYPE(kzrmmConvert_Target) {
  return ti::Enum(u"zrmmConvert_Target")
      .Const(u"zrmmConvert_Target_None", 0)
      .Const(u"zrmmConvert_Target_File", 1)
      .Const(u"zrmmConvert_Target_Array", 2)
      .Const(u"zrmmConvert_Target_Object", 3)
      .Const(u"zrmmConvert_Target_Device", 4)
      .Const(u"zrmmConvert_Target_Stream", 5);
}

// Each value is a single bit, so they can be added: audio with video is 1 + 2 = 3. A new stream
// kind needs the next free bit, 64, and not 33.
ZRMM_TYPE(kzrmmConvert_Stream) {
  return ti::Enum(u"zrmmConvert_Stream")
      .Const(u"zrmmConvert_Stream_Audio", 1)
      .Const(u"zrmmConvert_Stream_Video", 2)
      .Const(u"zrmmConvert_Stream_CC", 4)
      .Const(u"zrmmConvert_Stream_Midi", 8)
      .Const(u"zrmmConvert_Stream_Other", 16)
      .Const(u"zrmmConvert_Stream_KLV", 32);
}

// These are plain numbers and not bits: 3 is JPEG422, not CMP combined with JPEG444.
ZRMM_TYPE(kzrmmConvert_StillFormat) {
  return ti::Enum(u"zrmmConvert_StillFormat")
      .Const(u"zrmmConvert_StillFormat_BMP", 0)
      .Const(u"zrmmConvert_StillFormat_CMP", 1)
      .Const(u"zrmmConvert_StillFormat_JPEG444", 2)
      .Const(u"zrmmConvert_StillFormat_JPEG422", 3)
      .Const(u"zrmmConvert_StillFormat_JPEG411", 4)
      .Const(u"zrmmConvert_StillFormat_PSPTHM", 5);
}

// The numbers run without gaps in groups: 0 is the generic entry, 1 to 9 video decompressors, 10
// to 14 audio decompressors and 15 to 22 demultiplexers. An addition to an earlier group has to go
// at the end, from 23, if existing numbers are to stay valid.
ZRMM_TYPE(kzrmmConvert_PreferredFilter) {
  return ti::Enum(u"zrmmConvert_PreferredFilter")
      .Const(u"zrmmConvert_PreferredFilter_Generic", 0)
      .Const(u"zrmmConvert_PreferredFilter_MPEG1Decompressor", 1)
      .Const(u"zrmmConvert_PreferredFilter_MPEG2Decompressor", 2)
      .Const(u"zrmmConvert_PreferredFilter_MPEG4Decompressor", 3)
      .Const(u"zrmmConvert_PreferredFilter_H263Decompressor", 4)
      .Const(u"zrmmConvert_PreferredFilter_H264Decompressor", 5)
      .Const(u"zrmmConvert_PreferredFilter_MJ2KDecompressor", 6)
      .Const(u"zrmmConvert_PreferredFilter_MJPGDecompressor", 7)
      .Const(u"zrmmConvert_PreferredFilter_TheoraDecompressor", 8)
      .Const(u"zrmmConvert_PreferredFilter_VP8Decompressor", 9)
      .Const(u"zrmmConvert_PreferredFilter_AC3Decompressor", 10)
      .Const(u"zrmmConvert_PreferredFilter_AACDecompressor", 11)
      .Const(u"zrmmConvert_PreferredFilter_AMRDecompressor", 12)
      .Const(u"zrmmConvert_PreferredFilter_MP3Decompressor", 13)
      .Const(u"zrmmConvert_PreferredFilter_VorbisDecompressor", 14)
      .Const(u"zrmmConvert_PreferredFilter_MPEG2ProgramDemultiplexer", 15)
      .Const(u"zrmmConvert_PreferredFilter_MPEG2TransportDemultiplexer", 16)
      .Const(u"zrmmConvert_PreferredFilter_MPEG2Demultiplexer", 17)
      .Const(u"zrmmConvert_PreferredFilter_OggDemultiplexer", 18)
      .Const(u"zrmmConvert_PreferredFilter_MXFDemultiplexer", 19)
      .Const(u"zrmmConvert_PreferredFilter_MKVDemultiplexer", 20)
      .Const(u"zrmmConvert_PreferredFilter_FLVDemultiplexer", 21)
      .Const(u"zrmmConvert_PreferredFilter_ISODemultiplexer", 22);
}

// 0 to 8 are cases of the switches in HasDialog and ShowDialog. 256 and 512 are not: they reach
// the default branch, where the number is used to look up one of the selected audio or video
// processors.
ZRMM_TYPE(kzrmmConvert_Dlg) {
  return ti::Enum(u"zrmmConvert_Dlg")
      .Const(u"zrmmConvert_Dlg_VideoCompressor", 0)
      .Const(u"zrmmConvert_Dlg_AudioCompressor", 1)
      .Const(u"zrmmConvert_Dlg_TargetFormat", 2)
      .Const(u"zrmmConvert_Dlg_AudioProcessors", 3)
      .Const(u"zrmmConvert_Dlg_VideoProcessors", 4)
      .Const(u"zrmmConvert_Dlg_Source", 5)
      .Const(u"zrmmConvert_Dlg_VideoDecompressor", 6)
      .Const(u"zrmmConvert_Dlg_AudioDecompressor", 7)
      .Const(u"zrmmConvert_Dlg_Splitter", 8)
      .Const(u"zrmmConvert_Dlg_SelAudioProcessor", 256)
      .Const(u"zrmmConvert_Dlg_SelVideoProcessor", 512);
}

// The processor values 256 and 512 match those of zrmmConvert_Dlg, but the low numbers don't: the
// video compressor is 3 here and 0 there, the splitter 7 here and 8 there.
ZRMM_TYPE(kzrmmConvert_Object) {
  return ti::Enum(u"zrmmConvert_Object")
      .Const(u"zrmmConvert_Object_FilterGraph", 0)
      .Const(u"zrmmConvert_Object_SourceFilter", 1)
      .Const(u"zrmmConvert_Object_TargetFilter", 2)
      .Const(u"zrmmConvert_Object_VideoCompressor", 3)
      .Const(u"zrmmConvert_Object_AudioCompressor", 4)
      .Const(u"zrmmConvert_Object_VideoDecompressor", 5)
      .Const(u"zrmmConvert_Object_AudioDecompressor", 6)
      .Const(u"zrmmConvert_Object_Splitter", 7)
      .Const(u"zrmmConvert_Object_VideoCompressorOutputPin", 8)
      .Const(u"zrmmConvert_Object_AudioCompressorOutputPin", 9)
      .Const(u"zrmmConvert_Object_Sink", 10)
      .Const(u"zrmmConvert_Object_TargetAVMux", 11)
      .Const(u"zrmmConvert_Object_TargetVideoCompressor", 12)
      .Const(u"zrmmConvert_Object_TargetAudioCompressor", 13)
      .Const(u"zrmmConvert_Object_SelAudioProcessor", 256)
      .Const(u"zrmmConvert_Object_SelVideoProcessor", 512);
}

// A conversion's end has three separate codes, 1 to 3, so a client waiting for it has to test for
// all of them and not just for Complete.
ZRMM_TYPE(kzrmmConvert_Notify) {
  return ti::Enum(u"zrmmConvert_Notify")
      .Const(u"zrmmConvert_Notify_Started", 0)
      .Const(u"zrmmConvert_Notify_Complete", 1)
      .Const(u"zrmmConvert_Notify_ErrorAbort", 2)
      .Const(u"zrmmConvert_Notify_UserAbort", 3)
      .Const(u"zrmmConvert_Notify_Progress", 4)
      .Const(u"zrmmConvert_Notify_MediaEvent", 5);
}

// Bits to be combined. The five parts together are 1 + 2 + 16 + 32 + 4096 = 4147. Rewind,
// 0x1000000, selects no part; it is an option of the stream methods and sits far above the part
// bits.
ZRMM_TYPE(kzrmmConvert_Settings) {
  return ti::Enum(u"zrmmConvert_Settings")
      .Const(u"zrmmConvert_Settings_AudioProcessors", 1)
      .Const(u"zrmmConvert_Settings_VideoProcessors", 2)
      .Const(u"zrmmConvert_Settings_AudioCompressors", 16)
      .Const(u"zrmmConvert_Settings_VideoCompressors", 32)
      .Const(u"zrmmConvert_Settings_MiscControls", 4096)
      .Const(u"zrmmConvert_Settings_Rewind", 16777216);
}

// The published type name differs from the function's name and from the prefix of its constants.
// None_Buffered, 3, is the mode that a settings load puts back before reading.
ZRMM_TYPE(kInterleave) {
  return ti::Enum(u"zrmmConvert_InterleavingMode")
      .Const(u"zrmmConvert_Interleave_None", 0)
      .Const(u"zrmmConvert_Interleave_Convert", 1)
      .Const(u"zrmmConvert_Interleave_Full", 2)
      .Const(u"zrmmConvert_Interleave_None_Buffered", 3);
}

// 1000 to 1003 are the numbers of DirectShow's own DVRESOLUTION constants, so they can't be
// renumbered; 0 lies outside that range.
ZRMM_TYPE(kDVResolution) {
  return ti::Enum(u"zrmmDVResolution")
      .Const(u"zrmmDVResolution_Default", 0)
      .Const(u"zrmmDVResolution_Full", 1000)
      .Const(u"zrmmDVResolution_Half", 1001)
      .Const(u"zrmmDVResolution_Quarter", 1002)
      .Const(u"zrmmDVResolution_DC", 1003);
}

// These constants carry no type name in front. Enumerators of a type library usually share one
// scope in C and C++ clients, so short names such as zrmmFit must not be used again in another
// enumeration.
ZRMM_TYPE(kSizeMode) {
  return ti::Enum(u"zrmmSizeMode")
      .Const(u"zrmmFit", 0)
      .Const(u"zrmmStretch", 1)
      .Const(u"zrmmNormal", 2)
      .Const(u"zrmmThreeQuarter", 3)
      .Const(u"zrmmHalf", 4)
      .Const(u"zrmmDouble", 5);
}

// The values are those of the DirectShow event codes of the same names: the DVD events run from
// 0x101 (257) to 0x11B (283), while EC_BUILT and EC_UNBUILT are 0x300 and 0x301. They have to stay
// equal to the system's numbers.
ZRMM_TYPE(kMediaEventCode) {
  return ti::Enum(u"zrmmMediaEventCode")
      .Const(u"zrmmEC_DVD_DOMAIN_CHANGE", 257)
      .Const(u"zrmmEC_DVD_TITLE_CHANGE", 258)
      .Const(u"zrmmEC_DVD_CHAPTER_START", 259)
      .Const(u"zrmmEC_DVD_AUDIO_STREAM_CHANGE", 260)
      .Const(u"zrmmEC_DVD_SUBPICTURE_STREAM_CHANGE", 261)
      .Const(u"zrmmEC_DVD_ANGLE_CHANGE", 262)
      .Const(u"zrmmEC_DVD_BUTTON_CHANGE", 263)
      .Const(u"zrmmEC_DVD_VALID_UOPS_CHANGE", 264)
      .Const(u"zrmmEC_DVD_STILL_ON", 265)
      .Const(u"zrmmEC_DVD_STILL_OFF", 266)
      .Const(u"zrmmEC_DVD_CURRENT_TIME", 267)
      .Const(u"zrmmEC_DVD_ERROR", 268)
      .Const(u"zrmmEC_DVD_WARNING", 269)
      .Const(u"zrmmEC_DVD_CHAPTER_AUTOSTOP", 270)
      .Const(u"zrmmEC_DVD_NO_FP_PGC", 271)
      .Const(u"zrmmEC_DVD_PLAYBACK_RATE_CHANGE", 272)
      .Const(u"zrmmEC_DVD_PARENTAL_LEVEL_CHANGE", 273)
      .Const(u"zrmmEC_DVD_PLAYBACK_STOPPED", 274)
      .Const(u"zrmmEC_DVD_ANGLES_AVAILABLE", 275)
      .Const(u"zrmmEC_DVD_PLAYPERIOD_AUTOSTOP", 276)
      .Const(u"zrmmEC_DVD_BUTTON_AUTO_ACTIVATED", 277)
      .Const(u"zrmmEC_DVD_CMD_START", 278)
      .Const(u"zrmmEC_DVD_CMD_END", 279)
      .Const(u"zrmmEC_DVD_DISC_EJECTED", 280)
      .Const(u"zrmmEC_DVD_DISC_INSERTED", 281)
      .Const(u"zrmmEC_DVD_CURRENT_HMSF_TIME", 282)
      .Const(u"zrmmEC_DVD_KARAOKE_MODE", 283)
      .Const(u"zrmmEC_BUILT", 768)
      .Const(u"zrmmEC_UNBUILT", 769);
}

// Only the newest interface is listed, and as the default one. The earlier versions are its bases,
// so their members are reached through it. When a newer version is added, this entry has to name
// that one.
ZRMM_TYPE(kZrmmConvertClass) {
  return ti::CoClass(u"zrmmConvert", CLSID_zrmmConvert).Implements(__uuidof(IzrmmConvert), IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace
