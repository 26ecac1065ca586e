// Type information of the DVD control object: its dual interface, the DVD enumerations with the
// navigator's numbers, and its coclass, which clients receive but cannot create.
#include "objects/dvd_control.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using D = IzrmmDVDControl;

// Ties each interface member to a dispatch id, a public name and, where it takes inputs, the names
// of those inputs. Script clients look an id up by name, while early-bound clients have the id
// compiled in, so an id must stay with its member once clients use it. The ids run from 1 to 78
// without a gap; a new member can take 79, but must not reuse a number that belongs to another
// one.
ZRMM_TYPE(kIzrmmDVDControl) {
  // A member pointer carries the C++ signature but no parameter names, so these are spelled out in
  // the order of the inputs. A property that can be read and written has two entries under one id,
  // since Automation tells get from put by the invoke flags: CurrentAngle is 12 in both.
  // VARIANT_BOOL is a typedef of short, so the C++ type alone cannot tell a boolean from a 16-bit
  // integer; VT_BOOL is therefore stated for IsAudioStreamEnabled, IsSubpictureStreamEnabled and
  // both halves of SubpictureOn.
  return ti::Dual<D>(u"IzrmmDVDControl")
      .Doc(u"IzrmmDVDControl Interface")
      .Method<&D::GetButtonAtPosition>(1, u"GetButtonAtPosition", {u"x", u"y"})
      .Method<&D::GetButtonTop>(2, u"GetButtonTop", {u"button"})
      .Method<&D::GetButtonLeft>(3, u"GetButtonLeft", {u"button"})
      .Method<&D::GetButtonWidth>(4, u"GetButtonWidth", {u"button"})
      .Method<&D::GetButtonHeight>(5, u"GetButtonHeight", {u"button"})
      .PropGet<&D::get_CurrentButton>(6, u"CurrentButton")
      .PropGet<&D::get_ButtonsAvailable>(7, u"ButtonsAvailable")
      .PropGet<&D::get_DefaultMenuLanguage>(8, u"DefaultMenuLanguage")
      .PropPut<&D::put_DefaultMenuLanguage>(8, u"DefaultMenuLanguage", {u"newVal"})
      .Method<&D::GetNumberOfChapters>(9, u"GetNumberOfChapters", {u"title"})
      .PropGet<&D::get_TotalTitleTime>(10, u"TotalTitleTime")
      .PropGet<&D::get_TitleTimecodeFlags>(11, u"TitleTimecodeFlags")
      .PropGet<&D::get_CurrentAngle>(12, u"CurrentAngle")
      .PropPut<&D::put_CurrentAngle>(12, u"CurrentAngle", {u"newVal"})
      .PropGet<&D::get_AnglesAvailable>(13, u"AnglesAvailable")
      .PropGet<&D::get_CurrentUOPS>(14, u"CurrentUOPS")
      .Method<&D::GetAudioLanguage>(15, u"GetAudioLanguage", {u"stream"})
      .PropGet<&D::get_CurrentAudioStream>(16, u"CurrentAudioStream")
      .PropPut<&D::put_CurrentAudioStream>(16, u"CurrentAudioStream", {u"newVal"})
      .PropGet<&D::get_AudioStreamsAvailable>(17, u"AudioStreamsAvailable")
      .PropGet<&D::get_DefaultAudioLanguage>(18, u"DefaultAudioLanguage")
      .PropGet<&D::get_DefaultAudioLanguageExt>(19, u"DefaultAudioLanguageExt")
      .Method<&D::IsAudioStreamEnabled>(20, u"IsAudioStreamEnabled", {u"stream", ti::Ret(VT_BOOL)})
      .PropGet<&D::get_CurrentSubpictureStream>(21, u"CurrentSubpictureStream")
      .PropPut<&D::put_CurrentSubpictureStream>(21, u"CurrentSubpictureStream", {u"newVal"})
      .PropGet<&D::get_SubpictureStreamsAvailable>(22, u"SubpictureStreamsAvailable")
      .PropGet<&D::get_DefaultSubpictureLanguage>(23, u"DefaultSubpictureLanguage")
      .PropGet<&D::get_DefaultSubpictureLanguageExt>(24, u"DefaultSubpictureLanguageExt")
      .Method<&D::GetSubpictureLanguage>(25, u"GetSubpictureLanguage", {u"stream"})
      .Method<&D::IsSubpictureStreamEnabled>(26, u"IsSubpictureStreamEnabled", {u"stream", ti::Ret(VT_BOOL)})
      .PropGet<&D::get_PlayerParentalLevel>(27, u"PlayerParentalLevel")
      .PropGet<&D::get_PlayerParentalCountry>(28, u"PlayerParentalCountry")
      .Method<&D::GetTitleParentalLevels>(29, u"GetTitleParentalLevels", {u"title"})
      .PropGet<&D::get_CurrentDomain>(30, u"CurrentDomain")
      .Method<&D::Pause>(31, u"Pause", {u"State"})
      .Method<&D::PlayAtTime>(32, u"PlayAtTime", {u"Timecode"})
      .Method<&D::PlayAtTimeInTitle>(33, u"PlayAtTimeInTitle", {u"title", u"Timecode"})
      .Method<&D::PlayBackwards>(34, u"PlayBackwards", {u"speed"})
      .Method<&D::PlayChapter>(35, u"PlayChapter", {u"chapter"})
      .Method<&D::PlayChapterInTitle>(36, u"PlayChapterInTitle", {u"title", u"chapter"})
      .Method<&D::PlayChaptersAutoStop>(37, u"PlayChaptersAutoStop", {u"title", u"chapter", u"chapterstoplay"})
      .Method<&D::PlayForwards>(38, u"PlayForwards", {u"speed"})
      .Method<&D::PlayNextChapter>(39, u"PlayNextChapter")
      .Method<&D::PlayPeriodInTitleAutoStop>(40, u"PlayPeriodInTitleAutoStop", {u"title", u"starttime", u"stoptime"})
      .Method<&D::PlayPrevChapter>(41, u"PlayPrevChapter")
      .Method<&D::PlayTitle>(42, u"PlayTitle", {u"title"})
      .Method<&D::ReplayChapter>(43, u"ReplayChapter")
      .Method<&D::Stop>(44, u"Stop")
      .Method<&D::ActivateAtPosition>(45, u"ActivateAtPosition", {u"x", u"y"})
      .Method<&D::ActivateButton>(46, u"ActivateButton")
      .Method<&D::Resume>(47, u"Resume")
      .Method<&D::ReturnFromSubmenu>(48, u"ReturnFromSubmenu")
      .Method<&D::SelectAtPosition>(49, u"SelectAtPosition", {u"x", u"y"})
      .Method<&D::SelectAndActivateButton>(50, u"SelectAndActivateButton", {u"button"})
      .Method<&D::SelectButton>(51, u"SelectButton", {u"button"})
      .Method<&D::SelectRelativeButton>(52, u"SelectRelativeButton", {u"dir"})
      .Method<&D::ShowMenu>(53, u"ShowMenu", {u"menu"})
      .Method<&D::StillOff>(54, u"StillOff")
      .Method<&D::SelectDefaultAudioLanguage>(55, u"SelectDefaultAudioLanguage", {u"Language", u"ext"})
      .Method<&D::SelectDefaultSubpictureLanguage>(56, u"SelectDefaultSubpictureLanguage", {u"Language", u"ext"})
      .PropGet<&D::get_CurrentTitle>(57, u"CurrentTitle")
      .PropGet<&D::get_CurrentChapter>(58, u"CurrentChapter")
      .PropGet<&D::get_CurrentDiscSide>(59, u"CurrentDiscSide")
      .PropGet<&D::get_CurrentTime>(60, u"CurrentTime")
      .PropGet<&D::get_CurrentVolume>(61, u"CurrentVolume")
      .PropGet<&D::get_VolumesAvailable>(62, u"VolumesAvailable")
      .PropGet<&D::get_TitlesAvailable>(63, u"TitlesAvailable")
      .PropGet<&D::get_DVDDirectory>(64, u"DVDDirectory")
      .PropPut<&D::put_DVDDirectory>(64, u"DVDDirectory", {u"newVal"})
      .Method<&D::GetGPRM>(65, u"GetGPRM", {u"Index"})
      .Method<&D::GetSPRM>(66, u"GetSPRM", {u"Index"})
      .Method<&D::SetGPRM>(67, u"SetGPRM", {u"Index", u"newVal"})
      .PropGet<&D::get_DVDUniqueID>(68, u"DVDUniqueID")
      .Method<&D::GetDVDTextLanguageLCID>(69, u"GetDVDTextLanguageLCID", {u"Index"})
      .PropGet<&D::get_DVDTextNumberOfLanguages>(70, u"DVDTextNumberOfLanguages")
      .Method<&D::GetDVDTextNumberOfStrings>(71, u"GetDVDTextNumberOfStrings", {u"Index"})
      .Method<&D::GetDVDTextString>(72, u"GetDVDTextString", {u"langindex", u"strindex"})
      .Method<&D::GetDVDTextStringType>(73, u"GetDVDTextStringType", {u"langindex", u"strindex"})
      .Method<&D::SelectParentalCountry>(74, u"SelectParentalCountry", {u"country", u"username", u"password"})
      .Method<&D::SelectParentalLevel>(75, u"SelectParentalLevel", {u"level", u"username", u"password"})
      .Method<&D::AcceptParentalLevelChange>(76, u"AcceptParentalLevelChange", {u"accept"})
      .Method<&D::NotifyParentalLevelChange>(77, u"NotifyParentalLevelChange", {u"notify"})
      .PropGet<&D::get_SubpictureOn>(78, u"SubpictureOn", {ti::Ret(VT_BOOL)})
      .PropPut<&D::put_SubpictureOn>(78, u"SubpictureOn", {ti::Arg(u"newVal", VT_BOOL)});
}

// The values equal those of DirectShow's DVD_DOMAIN, so a domain number from the navigator can be
// compared with these names without translation.
ZRMM_TYPE(kzrmmDVD_DOMAIN) {
  // The values are consecutive and start at 1, so 0 names no domain. They are plain alternatives,
  // not bits: 3 means VideoTitleSetMenu, not FirstPlay combined with VideoManagerMenu.
  return ti::Enum(u"zrmmDVD_DOMAIN")
      .Const(u"zrmmDVD_DOMAIN_FirstPlay", 1)
      .Const(u"zrmmDVD_DOMAIN_VideoManagerMenu", 2)
      .Const(u"zrmmDVD_DOMAIN_VideoTitleSetMenu", 3)
      .Const(u"zrmmDVD_DOMAIN_Title", 4)
      .Const(u"zrmmDVD_DOMAIN_Stop", 5);
}

// Names the menus with the numbers of DirectShow's DVD_MENU_ID. Early-bound clients compile such
// constants in, so changing a value here would leave existing clients passing the old number.
ZRMM_TYPE(kzrmmDVD_MENU_ID) {
  // Numbering starts at 2, so neither 0 nor 1 names a menu, and a client must not treat the value
  // as a zero-based index: the first entry, Title, is 2 and the last, Chapter, is 7.
  return ti::Enum(u"zrmmDVD_MENU_ID")
      .Const(u"zrmmDVD_MENU_Title", 2)
      .Const(u"zrmmDVD_MENU_Root", 3)
      .Const(u"zrmmDVD_MENU_Subpicture", 4)
      .Const(u"zrmmDVD_MENU_Audio", 5)
      .Const(u"zrmmDVD_MENU_Angle", 6)
      .Const(u"zrmmDVD_MENU_Chapter", 7);
}

// Gives the four directions for moving from one menu button to a neighbouring one. These are
// directions, not button numbers, so they do not belong where a member takes a button.
ZRMM_TYPE(kzrmmDVD_RELATIVE_BUTTON) {
  // The order is upper, lower, left, right, as in DirectShow's DVD_RELATIVE_BUTTON; 0 stands for
  // no direction.
  return ti::Enum(u"zrmmDVD_RELATIVE_BUTTON")
      .Const(u"zrmmDVD_Relative_Upper", 1)
      .Const(u"zrmmDVD_Relative_Lower", 2)
      .Const(u"zrmmDVD_Relative_Left", 3)
      .Const(u"zrmmDVD_Relative_Right", 4);
}

// The sides count from 1, so side A is 1 and side B is 2; 0 names neither.
ZRMM_TYPE(kzrmmDVD_DISC_SIDE) {
  return ti::Enum(u"zrmmDVD_DISC_SIDE").Const(u"zrmmDVD_SIDE_A", 1).Const(u"zrmmDVD_SIDE_B", 2);
}

// These are bit flags, unlike the plain enumerations above, so a value may hold several of them
// and has to be tested with a mask rather than compared for equality.
ZRMM_TYPE(kzrmmDVD_TIMECODE_FLAGS) {
  // Each flag has its own bit. A value of 0x6, for example, is 30fps (0x2) together with DropFrame
  // (0x4), and comparing it with 0x2 alone would miss the frame rate.
  return ti::Enum(u"zrmmDVD_TIMECODE_FLAGS")
      .Const(u"zrmmDVD_TC_FLAG_25fps", 0x1)
      .Const(u"zrmmDVD_TC_FLAG_30fps", 0x2)
      .Const(u"zrmmDVD_TC_FLAG_DropFrame", 0x4)
      .Const(u"zrmmDVD_TC_FLAG_Interpolated", 0x8);
}

// Gives one bit to each kind of user operation, so that a single 32-bit number can describe them
// all at once. The bits match DirectShow's VALID_UOP_FLAG and must not be moved, or a mask from
// the navigator would be read as different operations.
ZRMM_TYPE(kzrmmVALID_UOP_FLAG) {
  // The 25 flags fill bits 0 to 24 without a gap, so a mask with all of them is 0x1FFFFFF and
  // still fits a signed 32-bit integer. For example, 0x408 combines ShowMenu_Title (0x400) and
  // Stop (0x8).
  return ti::Enum(u"zrmmVALID_UOP_FLAG")
      .Const(u"zrmmUOP_FLAG_Play_Title_Or_AtTime", 0x1)
      .Const(u"zrmmUOP_FLAG_Play_Chapter", 0x2)
      .Const(u"zrmmUOP_FLAG_Play_Title", 0x4)
      .Const(u"zrmmUOP_FLAG_Stop", 0x8)
      .Const(u"zrmmUOP_FLAG_ReturnFromSubMenu", 0x10)
      .Const(u"zrmmUOP_FLAG_Play_Chapter_Or_AtTime", 0x20)
      .Const(u"zrmmUOP_FLAG_PlayPrev_Or_Replay_Chapter", 0x40)
      .Const(u"zrmmUOP_FLAG_PlayNext_Chapter", 0x80)
      .Const(u"zrmmUOP_FLAG_Play_Forwards", 0x100)
      .Const(u"zrmmUOP_FLAG_Play_Backwards", 0x200)
      .Const(u"zrmmUOP_FLAG_ShowMenu_Title", 0x400)
      .Const(u"zrmmUOP_FLAG_ShowMenu_Root", 0x800)
      .Const(u"zrmmUOP_FLAG_ShowMenu_SubPic", 0x1000)
      .Const(u"zrmmUOP_FLAG_ShowMenu_Audio", 0x2000)
      .Const(u"zrmmUOP_FLAG_ShowMenu_Angle", 0x4000)
      .Const(u"zrmmUOP_FLAG_ShowMenu_Chapter", 0x8000)
      .Const(u"zrmmUOP_FLAG_Resume", 0x10000)
      .Const(u"zrmmUOP_FLAG_Select_Or_Activate_Button", 0x20000)
      .Const(u"zrmmUOP_FLAG_Still_Off", 0x40000)
      .Const(u"zrmmUOP_FLAG_Pause_On", 0x80000)
      .Const(u"zrmmUOP_FLAG_Select_Audio_Stream", 0x100000)
      .Const(u"zrmmUOP_FLAG_Select_SubPic_Stream", 0x200000)
      .Const(u"zrmmUOP_FLAG_Select_Angle", 0x400000)
      .Const(u"zrmmUOP_FLAG_Select_Karaoke_Audio_Presentation_Mode", 0x800000)
      .Const(u"zrmmUOP_FLAG_Select_Video_Mode_Preference", 0x1000000);
}

// Qualifies an audio language with the purpose of the track. The numbers differ in meaning from
// those of the subpicture enumeration below: 3 is DirectorComments1 here, but Caption_Children
// there, so the two must not be mixed.
ZRMM_TYPE(kzrmmDVD_AUDIO_LANG_EXT) {
  // Here 0 is a named value, NotSpecified, so it is a valid choice and not a sign of failure.
  return ti::Enum(u"zrmmDVD_AUDIO_LANG_EXT")
      .Const(u"zrmmDVD_AUD_EXT_NotSpecified", 0)
      .Const(u"zrmmDVD_AUD_EXT_Captions", 1)
      .Const(u"zrmmDVD_AUD_EXT_VisuallyImpaired", 2)
      .Const(u"zrmmDVD_AUD_EXT_DirectorComments1", 3)
      .Const(u"zrmmDVD_AUD_EXT_DirectorComments2", 4);
}

// Qualifies a subpicture language with the kind of text and its size or audience.
ZRMM_TYPE(kzrmmDVD_SUBPICTURE_LANG_EXT) {
  // The numbering has gaps: 4, 8 and 10 to 12 have no name. A client should therefore not loop
  // from 0 to 15 and expect a name for each value. Captions take 1 to 3, closed captions 5 to 7
  // and director comments 13 to 15, each in the order normal, big, children.
  return ti::Enum(u"zrmmDVD_SUBPICTURE_LANG_EXT")
      .Const(u"zrmmDVD_SP_EXT_NotSpecified", 0)
      .Const(u"zrmmDVD_SP_EXT_Caption_Normal", 1)
      .Const(u"zrmmDVD_SP_EXT_Caption_Big", 2)
      .Const(u"zrmmDVD_SP_EXT_Caption_Children", 3)
      .Const(u"zrmmDVD_SP_EXT_CC_Normal", 5)
      .Const(u"zrmmDVD_SP_EXT_CC_Big", 6)
      .Const(u"zrmmDVD_SP_EXT_CC_Children", 7)
      .Const(u"zrmmDVD_SP_EXT_Forced", 9)
      .Const(u"zrmmDVD_SP_EXT_DirectorComments_Normal", 13)
      .Const(u"zrmmDVD_SP_EXT_DirectorComments_Big", 14)
      .Const(u"zrmmDVD_SP_EXT_DirectorComments_Children", 15);
}

// Tells what a DVD text string describes. The low values mark structure, such as a volume or a
// title, while values from 0x30 up mark content, such as a name or a comment. They are codes to be
// compared whole, not flags to be masked.
ZRMM_TYPE(kzrmmDVD_TextStringType) {
  // The three title groups start at 0x38, 0x40 and 0x48 and repeat one pattern, so the same kind
  // of title lies 8 apart: Movie is 0x39, Sub_Movie 0x41 and Orig_Movie 0x49. Within a group the
  // offsets 5 and 6 are unnamed and Other is offset 7, as in 0x38 + 7 = 0x3f.
  return ti::Enum(u"zrmmDVD_TextStringType")
      .Const(u"zrmmDVD_Struct_Volume", 0x1)
      .Const(u"zrmmDVD_Struct_Title", 0x2)
      .Const(u"zrmmDVD_Struct_ParentalID", 0x3)
      .Const(u"zrmmDVD_Struct_PartOfTitle", 0x4)
      .Const(u"zrmmDVD_Struct_Cell", 0x5)
      .Const(u"zrmmDVD_Stream", 0x10)
      .Const(u"zrmmDVD_Channel", 0x20)
      .Const(u"zrmmDVD_General_Name", 0x30)
      .Const(u"zrmmDVD_General_Comments", 0x31)
      .Const(u"zrmmDVD_Title_Series", 0x38)
      .Const(u"zrmmDVD_Title_Movie", 0x39)
      .Const(u"zrmmDVD_Title_Video", 0x3a)
      .Const(u"zrmmDVD_Title_Album", 0x3b)
      .Const(u"zrmmDVD_Title_Song", 0x3c)
      .Const(u"zrmmDVD_Title_Other", 0x3f)
      .Const(u"zrmmDVD_Title_Sub_Series", 0x40)
      .Const(u"zrmmDVD_Title_Sub_Movie", 0x41)
      .Const(u"zrmmDVD_Title_Sub_Video", 0x42)
      .Const(u"zrmmDVD_Title_Sub_Album", 0x43)
      .Const(u"zrmmDVD_Title_Sub_Song", 0x44)
      .Const(u"zrmmDVD_Title_Sub_Other", 0x47)
      .Const(u"zrmmDVD_Title_Orig_Series", 0x48)
      .Const(u"zrmmDVD_Title_Orig_Movie", 0x49)
      .Const(u"zrmmDVD_Title_Orig_Video", 0x4a)
      .Const(u"zrmmDVD_Title_Orig_Album", 0x4b)
      .Const(u"zrmmDVD_Title_Orig_Song", 0x4c)
      .Const(u"zrmmDVD_Title_Orig_Other", 0x4f)
      .Const(u"zrmmDVD_Other_Scene", 0x50)
      .Const(u"zrmmDVD_Other_Cut", 0x51)
      .Const(u"zrmmDVD_Other_Take", 0x52);
}

// Gives each parental level its own bit, so that one mask can hold a set of levels. These are not
// the level numbers themselves: level 3 is 0x0400, not 3.
ZRMM_TYPE(kzrmmDVD_PARENTAL_LEVEL) {
  // Level n is bit n + 7, so level 1 is 0x0100 and level 8 is 0x8000, and the low byte stays
  // clear. A mask for levels 1 and 3 is 0x0100 + 0x0400 = 0x0500.
  return ti::Enum(u"zrmmDVD_PARENTAL_LEVEL")
      .Const(u"zrmmDVD_PARENTAL_LEVEL_8", 0x8000)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_7", 0x4000)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_6", 0x2000)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_5", 0x1000)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_4", 0x0800)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_3", 0x0400)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_2", 0x0200)
      .Const(u"zrmmDVD_PARENTAL_LEVEL_1", 0x0100);
}

// Joins the class name and its CLSID to the interface described at the top. The interface id must
// remain that of IzrmmDVDControl, since it tells clients which members the object offers.
ZRMM_TYPE(kDVDControlClass) {
  return zrmm::NonCreatableClass(u"zrmmDVDControl", CLSID_zrmmDVDControl, IID_IzrmmDVDControl);
}

}  // namespace
