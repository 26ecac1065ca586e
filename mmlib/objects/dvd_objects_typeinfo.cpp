// Type information of the DVD title, chapter, audio stream and subpicture stream objects.
#include "objects/dvd_objects.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;
using T = IzrmmDVDTitle;
using C = IzrmmDVDChapter;
using A = IzrmmDVDAudioStream;
using S = IzrmmDVDSubpictureStream;

// Describes the DVD interfaces, enums and classes to the type library through builder chains, one
// description per ZRMM_TYPE entry. Each interface entry ties a C++ member pointer to a dispatch
// identifier and a name, so signatures come from the header while numbers and names are set here.
// The enum entries repeat the header's values as literals and must be kept equal to them by hand.
// The class entries join a CLSID to the interface it exposes and mark it as not creatable, since
// these objects are obtained from a title or its source.
ZRMM_TYPE(kIzrmmDVDChapter) {
  // VARIANT_BOOL is a typedef of short, so the member pointer alone cannot tell a boolean from a
  // 16-bit integer. Selected therefore names VT_BOOL explicitly for the getter's result and the
  // setter's argument, whereas Duration's double needs no such help.
  return ti::Dual<C>(u"IzrmmDVDChapter")
      .Doc(u"IzrmmDVDChapter Interface")
      .PropGet<&C::get_Duration>(1, u"Duration")
      .PropGet<&C::get_Selected>(2, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&C::put_Selected>(2, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
}
ZRMM_TYPE(kIzrmmDVDAudioStream) {
  // A property's getter and setter share one dispatch identifier, here 1 for Selected;
  // IDispatch::Invoke tells them apart by its flags. Late-bound clients may have stored these
  // numbers, so a new property should take the next free one, 10, rather than shift the others.
  return ti::Dual<A>(u"IzrmmDVDAudioStream")
      .Doc(u"IzrmmDVDAudioStream Interface")
      .PropGet<&A::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&A::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&A::get_AppMode>(2, u"AppMode")
      .PropGet<&A::get_AppModeData>(3, u"AppModeData")
      .PropGet<&A::get_AudioFormat>(4, u"AudioFormat")
      .PropGet<&A::get_Language>(5, u"Language")
      .PropGet<&A::get_LanguageExtension>(6, u"LanguageExtension")
      .PropGet<&A::get_Frequency>(7, u"Frequency")
      .PropGet<&A::get_Quantization>(8, u"Quantization")
      .PropGet<&A::get_Channels>(9, u"Channels");
}
ZRMM_TYPE(kIzrmmDVDSubpictureStream) {
  // These identifiers are separate from the audio stream's, although the names overlap: Language
  // is 4 here and 5 there.
  return ti::Dual<S>(u"IzrmmDVDSubpictureStream")
      .Doc(u"IzrmmDVDSubpictureStream Interface")
      .PropGet<&S::get_Selected>(1, u"Selected", {ti::Ret(VT_BOOL)})
      .PropPut<&S::put_Selected>(1, u"Selected", {ti::Arg(u"Selected", VT_BOOL)})
      .PropGet<&S::get_Type>(2, u"Type")
      .PropGet<&S::get_CodingMode>(3, u"CodingMode")
      .PropGet<&S::get_Language>(4, u"Language")
      .PropGet<&S::get_LanguageExtension>(5, u"LanguageExtension");
}
ZRMM_TYPE(kIzrmmDVDTitle) {
  // Selected needs no VT_BOOL override here because its C++ type is an enum, unlike the boolean
  // properties from PanscanPermitted on. The children are methods, not properties, since each
  // takes an index. The setters for the selected streams publish their argument as Index although
  // the header calls it position; the published name is the one a client using named arguments
  // sees.
  return ti::Dual<T>(u"IzrmmDVDTitle")
      .Doc(u"IzrmmDVDTitle Interface")
      .PropGet<&T::get_TotalDuration>(1, u"TotalDuration")
      .PropGet<&T::get_ChapterCount>(2, u"ChapterCount")
      .Method<&T::GetChapter>(3, u"GetChapter", {u"Index"})
      .PropGet<&T::get_Selected>(4, u"Selected")
      .PropPut<&T::put_Selected>(4, u"Selected", {u"Selected"})
      .PropGet<&T::get_SelectedDuration>(5, u"SelectedDuration")
      .PropGet<&T::get_AudioStreamCount>(6, u"AudioStreamCount")
      .Method<&T::GetAudioStream>(7, u"GetAudioStream", {u"Index"})
      .PropGet<&T::get_SubpictureStreamCount>(8, u"SubpictureStreamCount")
      .Method<&T::GetSubpictureStream>(9, u"GetSubpictureStream", {u"Index"})
      .PropGet<&T::get_SelectedAudioStream>(10, u"SelectedAudioStream")
      .PropPut<&T::put_SelectedAudioStream>(10, u"SelectedAudioStream", {u"Index"})
      .PropGet<&T::get_SelectedSubpictureStream>(11, u"SelectedSubpictureStream")
      .PropPut<&T::put_SelectedSubpictureStream>(11, u"SelectedSubpictureStream", {u"Index"})
      .PropGet<&T::get_PanscanPermitted>(12, u"PanscanPermitted", {ti::Ret(VT_BOOL)})
      .PropGet<&T::get_LetterboxPermitted>(13, u"LetterboxPermitted", {ti::Ret(VT_BOOL)})
      .PropGet<&T::get_AspectX>(14, u"AspectX")
      .PropGet<&T::get_AspectY>(15, u"AspectY")
      .PropGet<&T::get_FrameRate>(16, u"FrameRate")
      .PropGet<&T::get_FrameHeight>(17, u"FrameHeight")
      .PropGet<&T::get_Compression>(18, u"Compression")
      .PropGet<&T::get_Line21Field1InGOP>(19, u"Line21Field1InGOP", {ti::Ret(VT_BOOL)})
      .PropGet<&T::get_Line21Field2InGOP>(20, u"Line21Field2InGOP", {ti::Ret(VT_BOOL)})
      .PropGet<&T::get_SourceResolutionX>(21, u"SourceResolutionX")
      .PropGet<&T::get_SourceResolutionY>(22, u"SourceResolutionY")
      .PropGet<&T::get_IsSourceLetterboxed>(23, u"IsSourceLetterboxed", {ti::Ret(VT_BOOL)})
      .PropGet<&T::get_IsFilmMode>(24, u"IsFilmMode", {ti::Ret(VT_BOOL)});
}
ZRMM_TYPE(kTitleSelectedState) {
  // Some is 2, after All, so the values do not form a scale from nothing to everything; compare
  // them for equality only.
  return ti::Enum(u"zrmmDVDTitleSelectedState")
      .Const(u"zrmmDVDTitleSelected_None", 0)
      .Const(u"zrmmDVDTitleSelected_All", 1)
      .Const(u"zrmmDVDTitleSelected_Some", 2);
}
ZRMM_TYPE(kAudioAppMode) {
  return ti::Enum(u"zrmmDVD_AUDIO_APPMODE")
      .Const(u"zrmmDVD_AudioMode_None", 0)
      .Const(u"zrmmDVD_AudioMode_Karaoke", 1)
      .Const(u"zrmmDVD_AudioMode_Surround", 2)
      .Const(u"zrmmDVD_AudioMode_Other", 3);
}
ZRMM_TYPE(kAudioFormat) {
  // The literals are not checked against zrmmDVD_AUDIO_FORMAT by the compiler. If DTS were moved
  // from 6 in the header alone, scripts would go on comparing with 6 and misread the property.
  return ti::Enum(u"zrmmDVD_AUDIO_FORMAT")
      .Const(u"zrmmDVD_AudioFormat_AC3", 0)
      .Const(u"zrmmDVD_AudioFormat_MPEG1", 1)
      .Const(u"zrmmDVD_AudioFormat_MPEG1_DRC", 2)
      .Const(u"zrmmDVD_AudioFormat_MPEG2", 3)
      .Const(u"zrmmDVD_AudioFormat_MPEG2_DRC", 4)
      .Const(u"zrmmDVD_AudioFormat_LPCM", 5)
      .Const(u"zrmmDVD_AudioFormat_DTS", 6)
      .Const(u"zrmmDVD_AudioFormat_SDDS", 7)
      .Const(u"zrmmDVD_AudioFormat_Other", 8);
}
ZRMM_TYPE(kSubpictureType) {
  return ti::Enum(u"zrmmDVD_SUBPICTURE_TYPE")
      .Const(u"zrmmDVD_SPType_NotSpecified", 0)
      .Const(u"zrmmDVD_SPType_Language", 1)
      .Const(u"zrmmDVD_SPType_Other", 2);
}
ZRMM_TYPE(kSubpictureCoding) {
  return ti::Enum(u"zrmmDVD_SUBPICTURE_CODING")
      .Const(u"zrmmDVD_SPCoding_RunLength", 0)
      .Const(u"zrmmDVD_SPCoding_Extended", 1)
      .Const(u"zrmmDVD_SPCoding_Other", 2);
}
// The interface given with each class is the one a client gets for it by default. The identifier
// pairs must stay matched, as nothing in the types ties a CLSID to its IID.
ZRMM_TYPE(kTitleClass) { return NonCreatableClass(u"zrmmDVDTitle", CLSID_zrmmDVDTitle, IID_IzrmmDVDTitle); }
ZRMM_TYPE(kChapterClass) { return NonCreatableClass(u"zrmmDVDChapter", CLSID_zrmmDVDChapter, IID_IzrmmDVDChapter); }
ZRMM_TYPE(kAudioStreamClass) {
  return NonCreatableClass(u"zrmmDVDAudioStream", CLSID_zrmmDVDAudioStream, IID_IzrmmDVDAudioStream);
}
ZRMM_TYPE(kSubpictureStreamClass) {
  return NonCreatableClass(u"zrmmDVDSubpictureStream", CLSID_zrmmDVDSubpictureStream, IID_IzrmmDVDSubpictureStream);
}

}  // namespace
