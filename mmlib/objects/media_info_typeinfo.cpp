// Type information of the media-information object.
#include "objects/media_info.h"

namespace {

namespace ti = zr::typeinfo;

using I1 = IzrmmMediaInfo1;
using I = IzrmmMediaInfo;

// Dispatch ids are part of the contract, because early-compiled automation clients store the
// number and not the name. A property's get and put share one id, as CurrentStream does with 0x2,
// so ids drift from the method order: get_StreamType is the fourth method but has id 0x3.
ZRMM_TYPE(kIzrmmMediaInfo1) {
  // The entries follow the declaration order of the C++ interface and should be kept in step with
  // it. The template argument ties each entry to a real method, so a renamed method fails to
  // compile, but the id and the text beside it are plain literals.
  return ti::Dual<I1>(u"IzrmmMediaInfo1")
      .Doc(u"IzrmmMediaInfo1 Interface")
      .PropGet<&I1::get_OutputStreams>(0x1, u"OutputStreams")
      .PropGet<&I1::get_CurrentStream>(0x2, u"CurrentStream")
      .PropPut<&I1::put_CurrentStream>(0x2, u"CurrentStream", {u"pVal"})
      .PropGet<&I1::get_StreamType>(0x3, u"StreamType")
      .PropGet<&I1::get_StreamDuration>(0x4, u"StreamDuration")
      .PropGet<&I1::get_sourcefile>(0x5, u"sourcefile")
      .PropPut<&I1::put_sourcefile>(0x5, u"sourcefile", {u"pVal"})
      .PropGet<&I1::get_VideoFrameRate>(0x6, u"VideoFrameRate")
      .PropGet<&I1::get_StreamMediaType>(0x7, u"StreamMediaType")
      .PropGet<&I1::get_SourceMediaType>(0x8, u"SourceMediaType")
      .PropGet<&I1::get_SourceFilterClassID>(0x9, u"SourceFilterClassID")
      .PropGet<&I1::get_VideoWidth>(0xa, u"VideoWidth")
      .PropGet<&I1::get_VideoHeight>(0xb, u"VideoHeight")
      .PropGet<&I1::get_VideoBitCount>(0xc, u"VideoBitCount")
      .PropGet<&I1::get_VideoCompression>(0xd, u"VideoCompression")
      .PropGet<&I1::get_AudioFormatTag>(0xe, u"AudioFormatTag")
      .PropGet<&I1::get_AudioChannels>(0xf, u"AudioChannels")
      .PropGet<&I1::get_AudioSamplesPerSec>(0x10, u"AudioSamplesPerSec")
      .PropGet<&I1::get_AudioBitsPerSample>(0x11, u"AudioBitsPerSample")
      .PropGet<&I1::get_AudioAvgBytesPerSec>(0x12, u"AudioAvgBytesPerSec")
      .PropGet<&I1::get_VideoBitRate>(0x13, u"VideoBitRate")
      .PropGet<&I1::get_Copyright>(0x14, u"Copyright")
      .PropGet<&I1::get_Author>(0x15, u"Author")
      .PropGet<&I1::get_title>(0x16, u"title")
      .PropGet<&I1::get_Description>(0x17, u"Description")
      .PropGet<&I1::get_Rating>(0x18, u"Rating")
      .PropGet<&I1::get_SourceFormat>(0x19, u"SourceFormat")
      .PropGet<&I1::get_SourceFilter>(0x1a, u"SourceFilter")
      .PropGet<&I1::get_SourceFilterDispatch>(0x1b, u"SourceFilterDispatch")
      .PropGet<&I1::get_VideoFrames>(0x1c, u"VideoFrames")
      .Method<&I1::ResetSource>(0x1d, u"ResetSource")
      .PropGet<&I1::get_StreamTypeName>(0x1e, u"StreamTypeName")
      .PropGet<&I1::get_StreamSubtypeName>(0x1f, u"StreamSubtypeName")
      .PropGet<&I1::get_StreamSubtype>(0x20, u"StreamSubtype")
      .PropGet<&I1::get_SourceFormatName>(0x21, u"SourceFormatName");
}
// Ids continue at 0x22, right after the base interface's last id 0x21. They must not overlap,
// because a single IDispatch serves the inherited and the new members together.
ZRMM_TYPE(kIzrmmMediaInfo) {
  // The base description is obtained by calling kIzrmmMediaInfo1, so its definition has to come
  // earlier in the file.
  return ti::Dual<I>(u"IzrmmMediaInfo")
      .Doc(u"IzrmmMediaInfo Interface")
      .Inherits(kIzrmmMediaInfo1())
      .PropGet<&I::get_SourceDuration>(0x22, u"SourceDuration")
      .PropGet<&I::get_SourceFileSize>(0x23, u"SourceFileSize")
      .PropGet<&I::get_SourceBitRate>(0x24, u"SourceBitRate")
      .PropGet<&I::get_SourceFilterName>(0x25, u"SourceFilterName");
}
// Gives automation clients the names for the numbers that SourceFormat deals in.
ZRMM_TYPE(kSourceFormat) {
  // The values are written as literals and not taken from the C++ enumerators. A format added or
  // renumbered in the header still compiles without a change here, so edit both lists together.
  return ti::Enum(u"zrmmMediaInfoSourceFormat")
      .Const(u"zrmmMediaInfoSourceFormat_Unknown", 0)
      .Const(u"zrmmMediaInfoSourceFormat_Avi", 1)
      .Const(u"zrmmMediaInfoSourceFormat_Asf", 2)
      .Const(u"zrmmMediaInfoSourceFormat_WAVE", 3)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG1Audio", 4)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG1Video", 5)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG1System", 6)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG1VideoCD", 7)
      .Const(u"zrmmMediaInfoSourceFormat_Midi", 8)
      .Const(u"zrmmMediaInfoSourceFormat_QTMovie", 9)
      .Const(u"zrmmMediaInfoSourceFormat_DICOM", 10)
      .Const(u"zrmmMediaInfoSourceFormat_Still", 11)
      .Const(u"zrmmMediaInfoSourceFormat_OGG", 12)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG2_PROGRAM", 13)
      .Const(u"zrmmMediaInfoSourceFormat_ISO", 14)
      .Const(u"zrmmMediaInfoSourceFormat_MPEG2_TRANSPORT", 15)
      .Const(u"zrmmMediaInfoSourceFormat_FLV", 16)
      .Const(u"zrmmMediaInfoSourceFormat_MXF", 17)
      .Const(u"zrmmMediaInfoSourceFormat_DVR", 18)
      .Const(u"zrmmMediaInfoSourceFormat_MKV", 19);
}
// Describes the creatable class, and uses the same CLSID as the C++ class.
ZRMM_TYPE(kMediaInfoClass) {
  // IMPLTYPEFLAG_FDEFAULT marks the interface a client gets when it declares a variable of the
  // class type. Naming the newer interface is enough, since it inherits the older one's members.
  return ti::CoClass(u"zrmmMediaInfo", CLSID_zrmmMediaInfo).Implements(IID_IzrmmMediaInfo, IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace
