// Type information of the capture format collections and their entries.
#include "capture/capture_formats.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using AF = IzrmmAudioFormat;
// Describes the interface by chaining one entry for each accessor, with the method as template
// argument and its dispatch id as the first parameter. Selected states VT_BOOL outright because
// VARIANT_BOOL is a typedef of short, so the signature alone cannot tell it from VT_I2. Getter and
// setter share id 1, which makes them one read/write property; ids 2 to 4 have a getter only.
ZRMM_TYPE(kIzrmmAudioFormat) {
  return ti::Dual<AF>(u"IzrmmAudioFormat")
      .Doc(u"IzrmmAudioFormat Interface")
      .PropGet<&AF::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&AF::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&AF::get_SampleFrequency>(2, u"SampleFrequency")
      .PropGet<&AF::get_BitsPerSample>(3, u"BitsPerSample")
      .PropGet<&AF::get_Channels>(4, u"Channels");
}
using AFs = IzrmmAudioFormats;
// The names in braces go with the parameters by position, so a change to Find's signature has to
// be repeated here. Selection is read and written under id 4, and its setter's argument is
// published as Index.
ZRMM_TYPE(kIzrmmAudioFormats) {
  return ti::Dual<AFs>(u"IzrmmAudioFormats")
      .Doc(u"IzrmmAudioFormats Interface")
      .PropGet<&AFs::get_Count>(1, u"Count")
      .Method<&AFs::Item>(2, u"Item", {u"Index"})
      .PropGet<&AFs::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&AFs::get_Selection>(4, u"Selection")
      .PropPut<&AFs::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&AFs::Find>(5, u"Find", {u"Freq", u"Bits", u"Channels"});
}

using CS = IzrmmCaptureSize;
// Width and Height have no setter entry: through this interface a caller can change only whether
// the size is selected.
ZRMM_TYPE(kIzrmmCaptureSize) {
  return ti::Dual<CS>(u"IzrmmCaptureSize")
      .Doc(u"IzrmmCaptureSize Interface")
      .PropGet<&CS::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&CS::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&CS::get_Width>(2, u"Width")
      .PropGet<&CS::get_Height>(3, u"Height");
}
using CSs = IzrmmCaptureSizes;
// Uses the same ids 1 to 5 as the audio format collection; only the key of Find differs, two names
// here against three there.
ZRMM_TYPE(kIzrmmCaptureSizes) {
  return ti::Dual<CSs>(u"IzrmmCaptureSizes")
      .Doc(u"IzrmmCaptureSizes Interface")
      .PropGet<&CSs::get_Count>(1, u"Count")
      .Method<&CSs::Item>(2, u"Item", {u"Index"})
      .PropGet<&CSs::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&CSs::get_Selection>(4, u"Selection")
      .PropPut<&CSs::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&CSs::Find>(5, u"Find", {u"Width", u"Height"});
}

using ST = IzrmmCaptureSubType;
// Selected has id 3 here, while the audio format, size and video format entries have it at 1. A
// caller that binds by number depends on this, so the ids must not be brought into line with the
// others.
ZRMM_TYPE(kIzrmmCaptureSubType) {
  return ti::Dual<ST>(u"IzrmmCaptureSubType")
      .Doc(u"IzrmmCaptureSubType Interface")
      .PropGet<&ST::get_Name>(1, u"Name")
      .PropGet<&ST::get_FriendlyName>(2, u"FriendlyName")
      .PropGet<&ST::get_Selected>(3, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&ST::put_Selected>(3, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
}
using STs = IzrmmCaptureSubTypes;
ZRMM_TYPE(kIzrmmCaptureSubTypes) {
  return ti::Dual<STs>(u"IzrmmCaptureSubTypes")
      .Doc(u"IzrmmCaptureSubTypes Interface")
      .PropGet<&STs::get_Count>(1, u"Count")
      .Method<&STs::Item>(2, u"Item", {u"Index"})
      .PropGet<&STs::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&STs::get_Selection>(4, u"Selection")
      .PropPut<&STs::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&STs::Find>(5, u"Find", {u"Name"});
}

using VF = IzrmmVideoFormat;
// An entry joins a subtype with a size, so the two subtype names take ids 2 and 3 and push Width
// and Height to 4 and 5; in the plain size entry those are 2 and 3.
ZRMM_TYPE(kIzrmmVideoFormat) {
  return ti::Dual<VF>(u"IzrmmVideoFormat")
      .Doc(u"IzrmmVideoFormat Interface")
      .PropGet<&VF::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&VF::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&VF::get_SubTypeName>(2, u"SubTypeName")
      .PropGet<&VF::get_SubTypeFriendlyName>(3, u"SubTypeFriendlyName")
      .PropGet<&VF::get_Width>(4, u"Width")
      .PropGet<&VF::get_Height>(5, u"Height")
      .PropGet<&VF::get_Compression>(6, u"Compression")
      .PropGet<&VF::get_BitCount>(7, u"BitCount");
}
using VFs = IzrmmVideoFormats;
// Find's key leaves out Compression and BitCount. Entries that differ in nothing but these cannot
// be told apart by it and have to be reached through Item.
ZRMM_TYPE(kIzrmmVideoFormats) {
  return ti::Dual<VFs>(u"IzrmmVideoFormats")
      .Doc(u"IzrmmVideoFormats Interface")
      .PropGet<&VFs::get_Count>(1, u"Count")
      .Method<&VFs::Item>(2, u"Item", {u"Index"})
      .PropGet<&VFs::get__NewEnum>(3, u"_NewEnum")
      .PropGet<&VFs::get_Selection>(4, u"Selection")
      .PropPut<&VFs::put_Selection>(4, u"Selection", {u"Index"})
      .Method<&VFs::Find>(5, u"Find", {u"SubType", u"Width", u"Height"});
}

// Ties a class name and CLSID to the interface its objects show. The IID has to be the one of the
// interface described above; the same holds for each class entry that follows.
ZRMM_TYPE(kAudioFormatsClass) {
  return NonCreatableClass(u"zrmmAudioFormats", CLSID_zrmmAudioFormats, IID_IzrmmAudioFormats);
}
ZRMM_TYPE(kAudioFormatClass) {
  return NonCreatableClass(u"zrmmAudioFormat", CLSID_zrmmAudioFormat, IID_IzrmmAudioFormat);
}
ZRMM_TYPE(kCaptureSizesClass) {
  return NonCreatableClass(u"zrmmCaptureSizes", CLSID_zrmmCaptureSizes, IID_IzrmmCaptureSizes);
}
ZRMM_TYPE(kCaptureSizeClass) {
  return NonCreatableClass(u"zrmmCaptureSize", CLSID_zrmmCaptureSize, IID_IzrmmCaptureSize);
}
ZRMM_TYPE(kCaptureSubTypesClass) {
  return NonCreatableClass(u"zrmmCaptureSubTypes", CLSID_zrmmCaptureSubTypes, IID_IzrmmCaptureSubTypes);
}
ZRMM_TYPE(kCaptureSubTypeClass) {
  return NonCreatableClass(u"zrmmCaptureSubType", CLSID_zrmmCaptureSubType, IID_IzrmmCaptureSubType);
}
ZRMM_TYPE(kVideoFormatsClass) {
  return NonCreatableClass(u"zrmmVideoFormats", CLSID_zrmmVideoFormats, IID_IzrmmVideoFormats);
}
ZRMM_TYPE(kVideoFormatClass) {
  return NonCreatableClass(u"zrmmVideoFormat", CLSID_zrmmVideoFormat, IID_IzrmmVideoFormat);
}

}  // namespace
