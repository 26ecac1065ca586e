// Type information of the target formats: their dual interfaces, enumerations and (not
// creatable) coclasses, entered into the library's type library.
#include "objects/target_formats.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using F1 = IzrmmTargetFormat1;
// Each property has one dispatch identifier for both its getter and its putter; the invoke kind
// tells them apart. Identifiers 1 to 9 are taken here, and the interfaces built on this one go on
// from 10, so a number added here would clash with theirs. Name and ReadOnly have a getter only.
ZRMM_TYPE(kIzrmmTargetFormat1) {
  // In C++ VARIANT_BOOL is a plain short, which the member's signature alone cannot tell from a
  // 16-bit integer. So Ret(VT_BOOL) and Arg(..., VT_BOOL) state the Boolean type for Selected and
  // ReadOnly; without them automation clients would be told of a number.
  return ti::Dual<F1>(u"IzrmmTargetFormat1")
      .Doc(u"IzrmmTargetFormat1 Interface")
      .PropGet<&F1::get_Name>(1, u"Name")
      .PropGet<&F1::get_Selected>(2, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&F1::put_Selected>(2, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&F1::get_Mux>(3, u"Mux")
      .PropPut<&F1::put_Mux>(3, u"Mux", {u"Mux"})
      .PropGet<&F1::get_Sink>(4, u"Sink")
      .PropPut<&F1::put_Sink>(4, u"Sink", {u"Sink"})
      .PropGet<&F1::get_SinkSubType>(5, u"SinkSubType")
      .PropPut<&F1::put_SinkSubType>(5, u"SinkSubType", {u"SinkSubType"})
      .PropGet<&F1::get_ReadOnly>(6, u"ReadOnly", {ti::Ret(VT_BOOL)})
      .PropGet<&F1::get_AudioCompressor>(7, u"AudioCompressor")
      .PropPut<&F1::put_AudioCompressor>(7, u"AudioCompressor", {u"AudioCompressor"})
      .PropGet<&F1::get_VideoCompressor>(8, u"VideoCompressor")
      .PropPut<&F1::put_VideoCompressor>(8, u"VideoCompressor", {u"VideoCompressor"})
      .PropGet<&F1::get_AVMux>(9, u"AVMux")
      .PropPut<&F1::put_AVMux>(9, u"AVMux", {u"AVMux"});
}

using F2 = IzrmmTargetFormat2;
// Takes over identifiers 1 to 9 through its base and adds 10 to 13. The two recommended
// compressors are read-only, as they have no putter.
ZRMM_TYPE(kIzrmmTargetFormat2) {
  // Inherits calls the base's own type function, so the base is described before this entry is
  // finished. The chain has to stay free of circles.
  return ti::Dual<F2>(u"IzrmmTargetFormat2")
      .Doc(u"IzrmmTargetFormat2 Interface")
      .Inherits(kIzrmmTargetFormat1())
      .PropGet<&F2::get_Streams>(10, u"Streams")
      .PropPut<&F2::put_Streams>(10, u"Streams", {u"Streams"})
      .Method<&F2::IsValidCompressor>(11, u"IsValidCompressor", {u"Name"})
      .PropGet<&F2::get_RecommendedAudioCompressor>(12, u"RecommendedAudioCompressor")
      .PropGet<&F2::get_RecommendedVideoCompressor>(13, u"RecommendedVideoCompressor");
}

using F = IzrmmTargetFormat;
// End of the format chain, with identifiers 14 to 18 on top of the thirteen below, and the
// interface that the coclass entry names. ObjType and Dialog both take a zrmmTargetFormat_Object
// value, so one number picks the same cached filter for fetching it and for showing its pages.
ZRMM_TYPE(kIzrmmTargetFormat) {
  // HasCacheDialog names only its input; the Boolean result is given by type, without a name.
  // ShowCacheDialog has two inputs and names both.
  return ti::Dual<F>(u"IzrmmTargetFormat")
      .Doc(u"IzrmmTargetFormat Interface")
      .Inherits(kIzrmmTargetFormat2())
      .PropGet<&F::get_UseFilterCache>(14, u"UseFilterCache", {ti::Ret(VT_BOOL)})
      .PropPut<&F::put_UseFilterCache>(14, u"UseFilterCache", {ti::Arg(u"UseFilterCache", VT_BOOL)})
      .Method<&F::GetCacheObject>(15, u"GetCacheObject", {u"ObjType"})
      .Method<&F::GetCacheObjectDispatch>(16, u"GetCacheObjectDispatch", {u"ObjType"})
      .Method<&F::HasCacheDialog>(17, u"HasCacheDialog", {u"Dialog", ti::Ret(VT_BOOL)})
      .Method<&F::ShowCacheDialog>(18, u"ShowCacheDialog", {u"Dialog", u"hWnd"});
}

using C1 = IzrmmTargetFormats1;
// The collection is a chain of its own, so its identifiers start at 1 again without touching those
// of a single format. Selection is an index, as the putter's argument name says, and Item's index
// is the number of the target format: Item(20) gives the ISO row.
ZRMM_TYPE(kIzrmmTargetFormats1) {
  return ti::Dual<C1>(u"IzrmmTargetFormats1")
      .Doc(u"IzrmmTargetFormats1 Interface")
      .PropGet<&C1::get_Count>(1, u"Count")
      .Method<&C1::Item>(2, u"Item", {u"Index"})
      .PropGet<&C1::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&C1::get_Selection>(4, u"Selection")
      .PropPut<&C1::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&C1::Find>(5, u"Find", {u"Name"})
      .Method<&C1::Remove>(6, u"Remove", {u"Index"})
      .Method<&C1::Add>(7, u"Add", {u"Name", u"Index"})
      .Method<&C1::RemoveAll>(8, u"RemoveAll");
}
// Adds no member: it has a name, a description and a base, and answers to the same identifiers 1
// to 8 as the interface below it.
ZRMM_TYPE(kIzrmmTargetFormats2) {
  return ti::Dual<IzrmmTargetFormats2>(u"IzrmmTargetFormats2")
      .Doc(u"IzrmmTargetFormats2 Interface")
      .Inherits(kIzrmmTargetFormats1());
}
// Again without members of its own, but this is the interface the collection's coclass names, so
// new members of the collection belong above identifier 8.
ZRMM_TYPE(kIzrmmTargetFormats) {
  return ti::Dual<IzrmmTargetFormats>(u"IzrmmTargetFormats")
      .Doc(u"IzrmmTargetFormats Interface")
      .Inherits(kIzrmmTargetFormats2());
}

// The values run from 0 to 33 without a gap. They serve as indexes into the format collection and
// are written as numbers into saved settings, so renumbering would make old settings select
// another format.
ZRMM_TYPE(kTargetFormatEnum) {
  // Two values carry two names: 1 is both Asf and WMV, 8 is both Asf_Compressor_Mux and WMV_Mux. A
  // value therefore does not always lead back to a single name.
  return ti::Enum(u"zrmmConvert_TargetFormat")
      .Const(u"zrmmConvert_TargetFormat_Avi", 0)
      .Const(u"zrmmConvert_TargetFormat_Asf", 1)
      .Const(u"zrmmConvert_TargetFormat_WMV", 1)
      .Const(u"zrmmConvert_TargetFormat_WAVE", 2)
      .Const(u"zrmmConvert_TargetFormat_MPEG1Audio", 3)
      .Const(u"zrmmConvert_TargetFormat_DICOM", 4)
      .Const(u"zrmmConvert_TargetFormat_dvsd", 5)
      .Const(u"zrmmConvert_TargetFormat_MP3", 6)
      .Const(u"zrmmConvert_TargetFormat_dvsd_Avi", 7)
      .Const(u"zrmmConvert_TargetFormat_Asf_Compressor_Mux", 8)
      .Const(u"zrmmConvert_TargetFormat_WMV_Mux", 8)
      .Const(u"zrmmConvert_TargetFormat_Asf_Mux", 9)
      .Const(u"zrmmConvert_TargetFormat_Still_Image", 10)
      .Const(u"zrmmConvert_TargetFormat_Stream", 11)
      .Const(u"zrmmConvert_TargetFormat_OGG", 12)
      .Const(u"zrmmConvert_TargetFormat_dvsd_OGG", 13)
      .Const(u"zrmmConvert_TargetFormat_MPEG1System", 14)
      .Const(u"zrmmConvert_TargetFormat_MPEG2_PROGRAM", 15)
      .Const(u"zrmmConvert_TargetFormat_MP3_Vorn", 16)
      .Const(u"zrmmConvert_TargetFormat_DVD", 17)
      .Const(u"zrmmConvert_TargetFormat_NET", 18)
      .Const(u"zrmmConvert_TargetFormat_MPEG2_DICOM", 19)
      .Const(u"zrmmConvert_TargetFormat_ISO", 20)
      .Const(u"zrmmConvert_TargetFormat_MP3_LAME", 21)
      .Const(u"zrmmConvert_TargetFormat_MP3_DEFAULT", 22)
      .Const(u"zrmmConvert_TargetFormat_MPEG2_TRANSPORT", 23)
      .Const(u"zrmmConvert_TargetFormat_FLV", 24)
      .Const(u"zrmmConvert_TargetFormat_FLV_H263", 25)
      .Const(u"zrmmConvert_TargetFormat_FLV_H264", 26)
      .Const(u"zrmmConvert_TargetFormat_DVR_PROGRAM", 27)
      .Const(u"zrmmConvert_TargetFormat_DVR_TRANSPORT", 28)
      .Const(u"zrmmConvert_TargetFormat_DVR", 29)
      .Const(u"zrmmConvert_TargetFormat_MXF", 30)
      .Const(u"zrmmConvert_TargetFormat_dvsd_MXF", 31)
      .Const(u"zrmmConvert_TargetFormat_MKV", 32)
      .Const(u"zrmmConvert_TargetFormat_FLV_H264_2", 33);
}
// Each value is a bit of its own, so that streams can be combined: audio and video together are 1
// + 2 = 3. A further kind would need 64.
ZRMM_TYPE(kStreamEnum) {
  return ti::Enum(u"zrmmTargetFormat_Stream")
      .Const(u"zrmmTargetFormat_Stream_Audio", 1)
      .Const(u"zrmmTargetFormat_Stream_Video", 2)
      .Const(u"zrmmTargetFormat_Stream_CC", 4)
      .Const(u"zrmmTargetFormat_Stream_Midi", 8)
      .Const(u"zrmmTargetFormat_Stream_Other", 16)
      .Const(u"zrmmTargetFormat_Stream_KLV", 32);
}
// An answer with three outcomes, so testing for nonzero is not enough: Indeterminate is 1, and
// only 2 means that the compressor is known to fit.
ZRMM_TYPE(kCompressorEnum) {
  return ti::Enum(u"zrmmTargetFormat_Compressor")
      .Const(u"zrmmTargetFormat_Compressor_Invalid", 0)
      .Const(u"zrmmTargetFormat_Compressor_Indeterminate", 1)
      .Const(u"zrmmTargetFormat_Compressor_Valid", 2);
}
// Selectors, not flags: they count from 0 and cannot be combined. Video comes before audio here
// (2, 3), the reverse of the compressor properties in the first interface (7 audio, 8 video).
ZRMM_TYPE(kObjectEnum) {
  return ti::Enum(u"zrmmTargetFormat_Object")
      .Const(u"zrmmTargetFormat_Object_Mux", 0)
      .Const(u"zrmmTargetFormat_Object_Sink", 1)
      .Const(u"zrmmTargetFormat_Object_VideoCompressor", 2)
      .Const(u"zrmmTargetFormat_Object_AudioCompressor", 3)
      .Const(u"zrmmTargetFormat_Object_AVMux", 4);
}

// Clients get the collection from a conversion object's TargetFormats property; the entry only
// ties the class identifier to the newest collection interface.
ZRMM_TYPE(kTargetFormatsClass) {
  return NonCreatableClass(u"zrmmTargetFormats", CLSID_zrmmTargetFormats, IID_IzrmmTargetFormats);
}
// A single format is likewise reached through the collection's Item, and the entry names the last
// interface of the format chain.
ZRMM_TYPE(kTargetFormatClass) {
  return NonCreatableClass(u"zrmmTargetFormat", CLSID_zrmmTargetFormat, IID_IzrmmTargetFormat);
}

}  // namespace
