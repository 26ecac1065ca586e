// Type information of the capture format collections and their entries.
#include "capture/capture_formats.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using AF = IzrmmAudioFormat;
const ti::TypeDesc kIzrmmAudioFormat = ti::Dual<AF>(u"IzrmmAudioFormat")
                                           .Doc(u"IzrmmAudioFormat Interface")
                                           .PropGet<&AF::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
                                           .PropPut<&AF::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
                                           .PropGet<&AF::get_SampleFrequency>(2, u"SampleFrequency")
                                           .PropGet<&AF::get_BitsPerSample>(3, u"BitsPerSample")
                                           .PropGet<&AF::get_Channels>(4, u"Channels");
using AFs = IzrmmAudioFormats;
const ti::TypeDesc kIzrmmAudioFormats = ti::Dual<AFs>(u"IzrmmAudioFormats")
                                            .Doc(u"IzrmmAudioFormats Interface")
                                            .PropGet<&AFs::get_Count>(1, u"Count")
                                            .Method<&AFs::Item>(2, u"Item", {u"Index"})
                                            .PropGet<&AFs::get__NewEnum>(3, u"_NewEnum")
                                            .PropGet<&AFs::get_Selection>(4, u"Selection")
                                            .PropPut<&AFs::put_Selection>(4, u"Selection", {u"Index"})
                                            .Method<&AFs::Find>(5, u"Find", {u"Freq", u"Bits", u"Channels"});

using CS = IzrmmCaptureSize;
const ti::TypeDesc kIzrmmCaptureSize = ti::Dual<CS>(u"IzrmmCaptureSize")
                                           .Doc(u"IzrmmCaptureSize Interface")
                                           .PropGet<&CS::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
                                           .PropPut<&CS::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
                                           .PropGet<&CS::get_Width>(2, u"Width")
                                           .PropGet<&CS::get_Height>(3, u"Height");
using CSs = IzrmmCaptureSizes;
const ti::TypeDesc kIzrmmCaptureSizes = ti::Dual<CSs>(u"IzrmmCaptureSizes")
                                            .Doc(u"IzrmmCaptureSizes Interface")
                                            .PropGet<&CSs::get_Count>(1, u"Count")
                                            .Method<&CSs::Item>(2, u"Item", {u"Index"})
                                            .PropGet<&CSs::get__NewEnum>(3, u"_NewEnum")
                                            .PropGet<&CSs::get_Selection>(4, u"Selection")
                                            .PropPut<&CSs::put_Selection>(4, u"Selection", {u"Index"})
                                            .Method<&CSs::Find>(5, u"Find", {u"Width", u"Height"});

using ST = IzrmmCaptureSubType;
const ti::TypeDesc kIzrmmCaptureSubType = ti::Dual<ST>(u"IzrmmCaptureSubType")
                                              .Doc(u"IzrmmCaptureSubType Interface")
                                              .PropGet<&ST::get_Name>(1, u"Name")
                                              .PropGet<&ST::get_FriendlyName>(2, u"FriendlyName")
                                              .PropGet<&ST::get_Selected>(3, u"Selected", {ti::Ret(VT_BOOL)})
                                              .PropPut<&ST::put_Selected>(3, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
using STs = IzrmmCaptureSubTypes;
const ti::TypeDesc kIzrmmCaptureSubTypes = ti::Dual<STs>(u"IzrmmCaptureSubTypes")
                                               .Doc(u"IzrmmCaptureSubTypes Interface")
                                               .PropGet<&STs::get_Count>(1, u"Count")
                                               .Method<&STs::Item>(2, u"Item", {u"Index"})
                                               .PropGet<&STs::get__NewEnum>(3, u"_NewEnum")
                                               .PropGet<&STs::get_Selection>(4, u"Selection")
                                               .PropPut<&STs::put_Selection>(4, u"Selection", {u"Index"})
                                               .Method<&STs::Find>(5, u"Find", {u"Name"});

using VF = IzrmmVideoFormat;
const ti::TypeDesc kIzrmmVideoFormat = ti::Dual<VF>(u"IzrmmVideoFormat")
                                           .Doc(u"IzrmmVideoFormat Interface")
                                           .PropGet<&VF::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
                                           .PropPut<&VF::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
                                           .PropGet<&VF::get_SubTypeName>(2, u"SubTypeName")
                                           .PropGet<&VF::get_SubTypeFriendlyName>(3, u"SubTypeFriendlyName")
                                           .PropGet<&VF::get_Width>(4, u"Width")
                                           .PropGet<&VF::get_Height>(5, u"Height")
                                           .PropGet<&VF::get_Compression>(6, u"Compression")
                                           .PropGet<&VF::get_BitCount>(7, u"BitCount");
using VFs = IzrmmVideoFormats;
const ti::TypeDesc kIzrmmVideoFormats = ti::Dual<VFs>(u"IzrmmVideoFormats")
                                            .Doc(u"IzrmmVideoFormats Interface")
                                            .PropGet<&VFs::get_Count>(1, u"Count")
                                            .Method<&VFs::Item>(2, u"Item", {u"Index"})
                                            .PropGet<&VFs::get__NewEnum>(3, u"_NewEnum")
                                            .PropGet<&VFs::get_Selection>(4, u"Selection")
                                            .PropPut<&VFs::put_Selection>(4, u"Selection", {u"Index"})
                                            .Method<&VFs::Find>(5, u"Find", {u"SubType", u"Width", u"Height"});

const ti::TypeDesc kAudioFormatsClass =
    NonCreatableClass(u"zrmmAudioFormats", CLSID_zrmmAudioFormats, IID_IzrmmAudioFormats);
const ti::TypeDesc kAudioFormatClass = NonCreatableClass(u"zrmmAudioFormat", CLSID_zrmmAudioFormat, IID_IzrmmAudioFormat);
const ti::TypeDesc kCaptureSizesClass =
    NonCreatableClass(u"zrmmCaptureSizes", CLSID_zrmmCaptureSizes, IID_IzrmmCaptureSizes);
const ti::TypeDesc kCaptureSizeClass = NonCreatableClass(u"zrmmCaptureSize", CLSID_zrmmCaptureSize, IID_IzrmmCaptureSize);
const ti::TypeDesc kCaptureSubTypesClass =
    NonCreatableClass(u"zrmmCaptureSubTypes", CLSID_zrmmCaptureSubTypes, IID_IzrmmCaptureSubTypes);
const ti::TypeDesc kCaptureSubTypeClass =
    NonCreatableClass(u"zrmmCaptureSubType", CLSID_zrmmCaptureSubType, IID_IzrmmCaptureSubType);
const ti::TypeDesc kVideoFormatsClass =
    NonCreatableClass(u"zrmmVideoFormats", CLSID_zrmmVideoFormats, IID_IzrmmVideoFormats);
const ti::TypeDesc kVideoFormatClass = NonCreatableClass(u"zrmmVideoFormat", CLSID_zrmmVideoFormat, IID_IzrmmVideoFormat);

ZRMM_TYPE_INFO(kIzrmmAudioFormat);
ZRMM_TYPE_INFO(kIzrmmAudioFormats);
ZRMM_TYPE_INFO(kIzrmmCaptureSize);
ZRMM_TYPE_INFO(kIzrmmCaptureSizes);
ZRMM_TYPE_INFO(kIzrmmCaptureSubType);
ZRMM_TYPE_INFO(kIzrmmCaptureSubTypes);
ZRMM_TYPE_INFO(kIzrmmVideoFormat);
ZRMM_TYPE_INFO(kIzrmmVideoFormats);
ZRMM_TYPE_INFO(kAudioFormatsClass);
ZRMM_TYPE_INFO(kAudioFormatClass);
ZRMM_TYPE_INFO(kCaptureSizesClass);
ZRMM_TYPE_INFO(kCaptureSizeClass);
ZRMM_TYPE_INFO(kCaptureSubTypesClass);
ZRMM_TYPE_INFO(kCaptureSubTypeClass);
ZRMM_TYPE_INFO(kVideoFormatsClass);
ZRMM_TYPE_INFO(kVideoFormatClass);

}  // namespace
