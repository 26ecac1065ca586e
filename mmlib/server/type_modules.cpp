// The type library's modules for scripting clients: zrmmFunctions (the exported error-text
// function) and zrmmConstants (texts naming media types, subtypes, format types, Windows Media
// system profiles and filters, as the library's methods accept them).
#include <uuids.h>
#include <wmsdk.h>

#include <string>
#include <utility>
#include <vector>

#include "server/com_module.h"

namespace {

namespace ti = zr::typeinfo;

// Identity of the zrmmConstants module in the type library. Clients that look the module up by
// GUID depend on it, so it has to stay the same when constants are added or changed; kFunctions
// describes its module with GUID_NULL instead.
const GUID kConstantsModule = {0x0017105D, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};

// Formats a GUID in braces with upper-case hexadecimal digits, grouped 8-4-4-4-12. Tag, DirectShow
// and the entries built from SDK symbols go through here, so their texts have one spelling. The
// texts passed to Given and Filter are typed by hand in the same form and do not pass through this
// function.
std::u16string Text(const GUID& g) {
  // Braces, 32 digits and 4 hyphens make 38 characters, 39 with the terminator, so 40 is enough.
  // StringFromGUID2 fails just when the buffer is too small, which is why its result is not looked
  // at. A shorter buffer would leave buf without a text to return.
  OLECHAR buf[40];
  ::StringFromGUID2(g, buf, 40);
  // The conversion copies up to the terminator into a string of its own, so nothing points at buf
  // after the return. It also needs OLECHAR to be char16_t, as std::u16string cannot be built from
  // other character types.
  return buf;
}

// {xxxxxxxx-0000-0010-8000-00AA00389B71} with the first field from a 16-bit tag.
std::u16string Tag(DWORD tag) {
  // The tag fills the whole first field: Tag(0x50) gives {00000050-0000-0010-8000-00AA00389B71},
  // Tag(0x435A) gives {0000435A-0000-0010-8000-00AA00389B71}. The parameter is a DWORD, not a
  // WORD, because FourCC passes all 32 bits; narrowing it would cut off the last two characters of
  // a code.
  return Text(GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}});
}
// The same with four characters in memory order.
std::u16string FourCC(const char (&c)[5]) {
  // The first character goes to the lowest byte: "vids" is 76 69 64 73, which packs to 0x73646976
  // and gives {73646976-0000-0010-8000-00AA00389B71}. Each char passes through BYTE first, since a
  // negative char would otherwise spread ones over the higher bytes, and is widened to DWORD
  // before the shift. The array reference of length 5 accepts literals of exactly four characters,
  // so shorter codes carry a blank: "rle " packs to 0x20656C72.
  return Tag(DWORD(BYTE(c[0])) | DWORD(BYTE(c[1])) << 8 | DWORD(BYTE(c[2])) << 16 | DWORD(BYTE(c[3])) << 24);
}
// {E436EBxx-524F-11CE-9F53-0020AF0BA770}.
std::u16string DirectShow(BYTE xx) {
  // The lowest byte of the constant is zero, so the OR just drops xx in: 0x83 makes the first
  // field 0xE436EB83 and gives {E436EB83-524F-11CE-9F53-0020AF0BA770}. The BYTE parameter keeps a
  // larger value from reaching the other bytes.
  return Text(GUID{0xE436EB00u | xx, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}});
}
// Passes a text on unchanged, for GUIDs that none of the patterns above covers and for values that
// are plain words, such as "Don't Care". Nothing parses or checks it, so braces, hyphens and
// digits have to be right in the table. The pointer must not be null, as std::u16string cannot be
// built from one.
std::u16string Given(const char16_t* text) { return text; }
// The device-moniker display name of a filter in the DirectShow filter category.
std::u16string Filter(const char16_t* clsid) {
  // The class ID follows the category after one backslash and brings its own braces:
  // {3AE86B20-7BE8-11D1-ABE6-00A0C905F375} gives
  // @device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}. The
  // left side is made a std::u16string first because two character pointers cannot be added.
  return std::u16string(u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\") + clsid;
}

// Used for both the major type and the subtype named _NULL. Objects at namespace scope are
// initialised in the order of their definitions in the file, so this has to stay above any object
// whose initialisation calls Constants(), or the table would copy a string not yet constructed.
const std::u16string kNull = u"{00000000-0000-0000-0000-000000000000}";

// Builds the whole table anew on each call and hands it over by value, so the caller may move the
// texts out of it. The names are pointers to literals, which live as long as the program; the
// texts are owned strings, since the builders compose them at run time. The order here is the
// order in which the constants are added to the module.
std::vector<std::pair<const char16_t*, std::u16string>> Constants() {
  // An entry's name is what a script writes and its text what the script gets, so renaming an
  // entry breaks its users. Names have to differ, texts need not: zrmmMEDIATYPE_ZMRT and
  // zrmmMEDIATYPE_URL_STREAM both hold the text of "mlrt". The case of a four-character code
  // counts: "DVSD" packs to 0x44535644 and "dvsd" to 0x64737664, two different subtypes. The _Jpeg
  // and _JPEG_ names differ by more than case, which keeps them apart for clients that ignore
  // case.
  return {
      // format types
      {u"zrmmFORMAT_None", Text(FORMAT_None)},
      {u"zrmmFORMAT_VideoInfo", Text(FORMAT_VideoInfo)},
      {u"zrmmFORMAT_VideoInfo2", Text(FORMAT_VideoInfo2)},
      {u"zrmmFORMAT_WaveFormatEx", Text(FORMAT_WaveFormatEx)},
      {u"zrmmFORMAT_MPEGVideo", Text(FORMAT_MPEGVideo)},
      {u"zrmmFORMAT_MPEGStreams", Text(FORMAT_MPEGStreams)},
      {u"zrmmFORMAT_DvInfo", Text(FORMAT_DvInfo)},
      // major types
      {u"zrmmMEDIATYPE_NULL", kNull},
      {u"zrmmMEDIATYPE_Video", FourCC("vids")},
      {u"zrmmMEDIATYPE_Audio", FourCC("auds")},
      {u"zrmmMEDIATYPE_Text", FourCC("txts")},
      {u"zrmmMEDIATYPE_Midi", FourCC("mids")},
      {u"zrmmMEDIATYPE_Stream", DirectShow(0x83)},
      {u"zrmmMEDIATYPE_Interleaved", FourCC("iavs")},
      {u"zrmmMEDIATYPE_File", FourCC("file")},
      {u"zrmmMEDIATYPE_ScriptCommand", FourCC("dmcs")},
      {u"zrmmMEDIATYPE_AUXLine21Data", Given(u"{670AEA80-3A82-11D0-B79B-00AA003767A7}")},
      {u"zrmmMEDIATYPE_VBI", Given(u"{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}")},
      {u"zrmmMEDIATYPE_Timecode", Given(u"{0482DEE3-7817-11CF-8A03-00AA006ECB65}")},
      {u"zrmmMEDIATYPE_ZMRT", FourCC("mlrt")},
      {u"zrmmMEDIATYPE_URL_STREAM", FourCC("mlrt")},
      // subtypes
      {u"zrmmMEDIASUBTYPE_NULL", kNull},
      {u"zrmmMEDIASUBTYPE_CLPL", FourCC("CLPL")},
      {u"zrmmMEDIASUBTYPE_YUYV", FourCC("YUYV")},
      {u"zrmmMEDIASUBTYPE_IYUV", FourCC("IYUV")},
      {u"zrmmMEDIASUBTYPE_YVU9", FourCC("YVU9")},
      {u"zrmmMEDIASUBTYPE_Y411", FourCC("Y411")},
      {u"zrmmMEDIASUBTYPE_Y41P", FourCC("Y41P")},
      {u"zrmmMEDIASUBTYPE_YUY2", FourCC("YUY2")},
      {u"zrmmMEDIASUBTYPE_YVYU", FourCC("YVYU")},
      {u"zrmmMEDIASUBTYPE_UYVY", FourCC("UYVY")},
      {u"zrmmMEDIASUBTYPE_Y211", FourCC("Y211")},
      {u"zrmmMEDIASUBTYPE_YV12", FourCC("YV12")},
      {u"zrmmMEDIASUBTYPE_CLJR", FourCC("CLJR")},
      {u"zrmmMEDIASUBTYPE_IF09", FourCC("IF09")},
      {u"zrmmMEDIASUBTYPE_CPLA", FourCC("CPLA")},
      {u"zrmmMEDIASUBTYPE_MJPG", FourCC("MJPG")},
      {u"zrmmMEDIASUBTYPE_TVMJ", FourCC("TVMJ")},
      {u"zrmmMEDIASUBTYPE_WAKE", FourCC("WAKE")},
      {u"zrmmMEDIASUBTYPE_CFCC", FourCC("CFCC")},
      {u"zrmmMEDIASUBTYPE_IJPG", FourCC("IJPG")},
      {u"zrmmMEDIASUBTYPE_Plum", FourCC("Plum")},
      {u"zrmmMEDIASUBTYPE_DVCS", FourCC("DVCS")},
      {u"zrmmMEDIASUBTYPE_FASTDVSD", FourCC("DVSD")},
      {u"zrmmMEDIASUBTYPE_MDVF", FourCC("MDVF")},
      {u"zrmmMEDIASUBTYPE_RGB1", DirectShow(0x78)},
      {u"zrmmMEDIASUBTYPE_RGB4", DirectShow(0x79)},
      {u"zrmmMEDIASUBTYPE_RGB8", DirectShow(0x7A)},
      {u"zrmmMEDIASUBTYPE_RGB565", DirectShow(0x7B)},
      {u"zrmmMEDIASUBTYPE_RGB555", DirectShow(0x7C)},
      {u"zrmmMEDIASUBTYPE_RGB24", DirectShow(0x7D)},
      {u"zrmmMEDIASUBTYPE_RGB32", DirectShow(0x7E)},
      {u"zrmmMEDIASUBTYPE_ARGB1555", Given(u"{297C55AF-E209-4CB3-B757-C76D6B9C88A8}")},
      {u"zrmmMEDIASUBTYPE_ARGB4444", Given(u"{6E6415E6-5C24-425F-93CD-80102B3D1CCA}")},
      {u"zrmmMEDIASUBTYPE_ARGB32", Given(u"{773C9AC0-3274-11D0-B724-00AA006C1A01}")},
      {u"zrmmMEDIASUBTYPE_AYUV", FourCC("AYUV")},
      {u"zrmmMEDIASUBTYPE_AI44", FourCC("AI44")},
      {u"zrmmMEDIASUBTYPE_RGB32_D3D_DX7_RT", FourCC("7R32")},
      {u"zrmmMEDIASUBTYPE_RGB16_D3D_DX7_RT", FourCC("7R16")},
      {u"zrmmMEDIASUBTYPE_ARGB32_D3D_DX7_RT", FourCC("7A88")},
      {u"zrmmMEDIASUBTYPE_ARGB4444_D3D_DX7_RT", FourCC("7A44")},
      {u"zrmmMEDIASUBTYPE_ARGB1555_D3D_DX7_RT", FourCC("7A15")},
      {u"zrmmMEDIASUBTYPE_Overlay", DirectShow(0x7F)},
      {u"zrmmMEDIASUBTYPE_MPEGPacket", DirectShow(0x80)},
      {u"zrmmMEDIASUBTYPE_MPEG1Payload", DirectShow(0x81)},
      {u"zrmmMEDIASUBTYPE_MPEG1AudioPayload", Tag(0x50)},
      {u"zrmmMEDIASUBTYPE_MPEG1SystemStream", DirectShow(0x82)},
      {u"zrmmMEDIASUBTYPE_MPEG1System", DirectShow(0x84)},
      {u"zrmmMEDIASUBTYPE_MPEG1VideoCD", DirectShow(0x85)},
      {u"zrmmMEDIASUBTYPE_MPEG1Video", DirectShow(0x86)},
      {u"zrmmMEDIASUBTYPE_MPEG1Audio", DirectShow(0x87)},
      {u"zrmmMEDIASUBTYPE_Avi", DirectShow(0x88)},
      {u"zrmmMEDIASUBTYPE_Asf", Given(u"{3DB80F90-9412-11D1-ADED-0000F8754B99}")},
      {u"zrmmMEDIASUBTYPE_QTMovie", DirectShow(0x89)},
      {u"zrmmMEDIASUBTYPE_Rpza", FourCC("rpza")},
      {u"zrmmMEDIASUBTYPE_Smc", FourCC("smc ")},
      {u"zrmmMEDIASUBTYPE_Rle", FourCC("rle ")},
      {u"zrmmMEDIASUBTYPE_Jpeg", FourCC("jpeg")},
      {u"zrmmMEDIASUBTYPE_PCMAudio_Obsolete", DirectShow(0x8A)},
      {u"zrmmMEDIASUBTYPE_PCM", Tag(0x1)},
      {u"zrmmMEDIASUBTYPE_WAVE", DirectShow(0x8B)},
      {u"zrmmMEDIASUBTYPE_AU", DirectShow(0x8C)},
      {u"zrmmMEDIASUBTYPE_AIFF", DirectShow(0x8D)},
      {u"zrmmMEDIASUBTYPE_dvsd", FourCC("dvsd")},
      {u"zrmmMEDIASUBTYPE_dvhd", FourCC("dvhd")},
      {u"zrmmMEDIASUBTYPE_dvsl", FourCC("dvsl")},
      {u"zrmmMEDIASUBTYPE_Line21_BytePair", Given(u"{6E8D4A22-310C-11D0-B79A-00AA003767A7}")},
      {u"zrmmMEDIASUBTYPE_Line21_GOPPacket", Given(u"{6E8D4A23-310C-11D0-B79A-00AA003767A7}")},
      {u"zrmmMEDIASUBTYPE_Line21_VBIRawData", Given(u"{6E8D4A24-310C-11D0-B79A-00AA003767A7}")},
      {u"zrmmMEDIASUBTYPE_TELETEXT", Given(u"{F72A76E3-EB0A-11D0-ACE4-0000C0CC16BA}")},
      {u"zrmmMEDIASUBTYPE_DRM_Audio", Tag(0x9)},
      {u"zrmmMEDIASUBTYPE_IEEE_FLOAT", Tag(0x3)},
      {u"zrmmMEDIASUBTYPE_DOLBY_AC3_SPDIF", Tag(0x92)},
      {u"zrmmMEDIASUBTYPE_RAW_SPORT", Tag(0x240)},
      {u"zrmmMEDIASUBTYPE_SPDIF_TAG_241h", Tag(0x241)},
      {u"zrmmMEDIASUBTYPE_DssVideo", Given(u"{A0AF4F81-E163-11D0-BAD9-00609744111A}")},
      {u"zrmmMEDIASUBTYPE_DssAudio", Given(u"{A0AF4F82-E163-11D0-BAD9-00609744111A}")},
      {u"zrmmMEDIASUBTYPE_VPVideo", Given(u"{5A9B6A40-1A22-11D1-BAD9-00609744111A}")},
      {u"zrmmMEDIASUBTYPE_VPVBI", Given(u"{5A9B6A41-1A22-11D1-BAD9-00609744111A}")},
      {u"zrmmMEDIASUBTYPE_Vorn", FourCC("VORN")},
      {u"zrmmMEDIASUBTYPE_Z263", FourCC("Z263")},
      {u"zrmmMEDIASUBTYPE_ZCMW", FourCC("ZCMW")},
      {u"zrmmMEDIASUBTYPE_ZCW2", FourCC("ZCW2")},
      {u"zrmmMEDIASUBTYPE_ZJ2K", FourCC("ZJ2K")},
      {u"zrmmMEDIASUBTYPE_dmb1", FourCC("dmb1")},
      {u"zrmmMEDIASUBTYPE_Zjpg", FourCC("Zjpg")},
      {u"zrmmMEDIASUBTYPE_ZGRY", FourCC("ZGRY")},
      {u"zrmmMEDIASUBTYPE_JPEG_", FourCC("JPEG")},
      {u"zrmmMEDIASUBTYPE_ZCMA", Tag(0x435A)},
      // mutual exclusion
      {u"zrmmWMMUTEX_Bitrate", Given(u"{D6E22A01-35DA-11D1-9034-00A0C90349BE}")},
      // Windows Media system profiles
      {u"zrmmWMProfile_V40_DialUpMBR", Text(WMProfile_V40_DialUpMBR)},
      {u"zrmmWMProfile_V40_IntranetMBR", Text(WMProfile_V40_IntranetMBR)},
      {u"zrmmWMProfile_V40_2856100MBR", Text(WMProfile_V40_2856100MBR)},
      {u"zrmmWMProfile_V40_6VoiceAudio", Text(WMProfile_V40_6VoiceAudio)},
      {u"zrmmWMProfile_V40_16AMRadio", Text(WMProfile_V40_16AMRadio)},
      {u"zrmmWMProfile_V40_288FMRadioMono", Text(WMProfile_V40_288FMRadioMono)},
      {u"zrmmWMProfile_V40_288FMRadioStereo", Text(WMProfile_V40_288FMRadioStereo)},
      {u"zrmmWMProfile_V40_56DialUpStereo", Text(WMProfile_V40_56DialUpStereo)},
      {u"zrmmWMProfile_V40_64Audio", Text(WMProfile_V40_64Audio)},
      {u"zrmmWMProfile_V40_96Audio", Text(WMProfile_V40_96Audio)},
      {u"zrmmWMProfile_V40_128Audio", Text(WMProfile_V40_128Audio)},
      {u"zrmmWMProfile_V40_288VideoVoice", Text(WMProfile_V40_288VideoVoice)},
      {u"zrmmWMProfile_V40_288VideoAudio", Text(WMProfile_V40_288VideoAudio)},
      {u"zrmmWMProfile_V40_288VideoWebServer", Text(WMProfile_V40_288VideoWebServer)},
      {u"zrmmWMProfile_V40_56DialUpVideo", Text(WMProfile_V40_56DialUpVideo)},
      {u"zrmmWMProfile_V40_56DialUpVideoWebServer", Text(WMProfile_V40_56DialUpVideoWebServer)},
      {u"zrmmWMProfile_V40_100Video", Text(WMProfile_V40_100Video)},
      {u"zrmmWMProfile_V40_250Video", Text(WMProfile_V40_250Video)},
      {u"zrmmWMProfile_V40_512Video", Text(WMProfile_V40_512Video)},
      {u"zrmmWMProfile_V40_1MBVideo", Text(WMProfile_V40_1MBVideo)},
      {u"zrmmWMProfile_V40_3MBVideo", Text(WMProfile_V40_3MBVideo)},
      {u"zrmmWMProfile_V70_DialUpMBR", Text(WMProfile_V70_DialUpMBR)},
      {u"zrmmWMProfile_V70_IntranetMBR", Text(WMProfile_V70_IntranetMBR)},
      {u"zrmmWMProfile_V70_2856100MBR", Text(WMProfile_V70_2856100MBR)},
      {u"zrmmWMProfile_V70_288VideoVoice", Text(WMProfile_V70_288VideoVoice)},
      {u"zrmmWMProfile_V70_288VideoAudio", Text(WMProfile_V70_288VideoAudio)},
      {u"zrmmWMProfile_V70_288VideoWebServer", Text(WMProfile_V70_288VideoWebServer)},
      {u"zrmmWMProfile_V70_56VideoWebServer", Text(WMProfile_V70_56VideoWebServer)},
      {u"zrmmWMProfile_V70_64VideoISDN", Text(WMProfile_V70_64VideoISDN)},
      {u"zrmmWMProfile_V70_100Video", Text(WMProfile_V70_100Video)},
      {u"zrmmWMProfile_V70_256Vide", Text(WMProfile_V70_256Video)},
      {u"zrmmWMProfile_V70_384Vide", Text(WMProfile_V70_384Video)},
      {u"zrmmWMProfile_V70_768Video", Text(WMProfile_V70_768Video)},
      {u"zrmmWMProfile_V70_1500Video", Text(WMProfile_V70_1500Video)},
      {u"zrmmWMProfile_V70_2000Video", Text(WMProfile_V70_2000Video)},
      {u"zrmmWMProfile_V70_700FilmContentVideo", Text(WMProfile_V70_700FilmContentVideo)},
      {u"zrmmWMProfile_V70_1500FilmContentVideo", Text(WMProfile_V70_1500FilmContentVideo)},
      {u"zrmmWMProfile_V70_6VoiceAudio", Text(WMProfile_V70_6VoiceAudio)},
      {u"zrmmWMProfile_V70_288FMRadioMono", Text(WMProfile_V70_288FMRadioMono)},
      {u"zrmmWMProfile_V70_288FMRadioStereo", Text(WMProfile_V70_288FMRadioStereo)},
      {u"zrmmWMProfile_V70_56DialUpStereo", Text(WMProfile_V70_56DialUpStereo)},
      {u"zrmmWMProfile_V70_64AudioISDN", Text(WMProfile_V70_64AudioISDN)},
      {u"zrmmWMProfile_V70_64Audio", Text(WMProfile_V70_64Audio)},
      {u"zrmmWMProfile_V70_96Audio", Text(WMProfile_V70_96Audio)},
      {u"zrmmWMProfile_V70_128Audio", Text(WMProfile_V70_128Audio)},
      {u"zrmmWMProfile_V70_225VideoPDA", Text(WMProfile_V70_225VideoPDA)},
      {u"zrmmWMProfile_V70_150VideoPDA", Text(WMProfile_V70_150VideoPDA)},
      {u"zrmmWMProfile_V80_255VideoPDA", Text(WMProfile_V80_255VideoPDA)},
      {u"zrmmWMProfile_V80_150VideoPDA", Text(WMProfile_V80_150VideoPDA)},
      {u"zrmmWMProfile_V80_28856VideoMBR", Text(WMProfile_V80_28856VideoMBR)},
      {u"zrmmWMProfile_V80_100768VideoMBR", Text(WMProfile_V80_100768VideoMBR)},
      {u"zrmmWMProfile_V80_288100VideoMBR", Text(WMProfile_V80_288100VideoMBR)},
      {u"zrmmWMProfile_V80_288Video", Text(WMProfile_V80_288Video)},
      {u"zrmmWMProfile_V80_56Video", Text(WMProfile_V80_56Video)},
      {u"zrmmWMProfile_V80_100Video", Text(WMProfile_V80_100Video)},
      {u"zrmmWMProfile_V80_256Video", Text(WMProfile_V80_256Video)},
      {u"zrmmWMProfile_V80_384Video", Text(WMProfile_V80_384Video)},
      {u"zrmmWMProfile_V80_768Video", Text(WMProfile_V80_768Video)},
      {u"zrmmWMProfile_V80_700NTSCVideo", Text(WMProfile_V80_700NTSCVideo)},
      {u"zrmmWMProfile_V80_1400NTSCVideo", Text(WMProfile_V80_1400NTSCVideo)},
      {u"zrmmWMProfile_V80_384PALVideo", Text(WMProfile_V80_384PALVideo)},
      {u"zrmmWMProfile_V80_700PALVideo", Text(WMProfile_V80_700PALVideo)},
      {u"zrmmWMProfile_V80_288MonoAudio", Text(WMProfile_V80_288MonoAudio)},
      {u"zrmmWMProfile_V80_288StereoAudio", Text(WMProfile_V80_288StereoAudio)},
      {u"zrmmWMProfile_V80_32StereoAudio", Text(WMProfile_V80_32StereoAudio)},
      {u"zrmmWMProfile_V80_48StereoAudio", Text(WMProfile_V80_48StereoAudio)},
      {u"zrmmWMProfile_V80_64StereoAudio", Text(WMProfile_V80_64StereoAudio)},
      {u"zrmmWMProfile_V80_96StereoAudio", Text(WMProfile_V80_96StereoAudio)},
      {u"zrmmWMProfile_V80_128StereoAudio", Text(WMProfile_V80_128StereoAudio)},
      {u"zrmmWMProfile_V80_288VideoOnly", Text(WMProfile_V80_288VideoOnly)},
      {u"zrmmWMProfile_V80_56VideoOnly", Text(WMProfile_V80_56VideoOnly)},
      {u"zrmmWMProfile_V80_FAIRVBRVideo", Text(WMProfile_V80_FAIRVBRVideo)},
      {u"zrmmWMProfile_V80_HIGHVBRVideo", Text(WMProfile_V80_HIGHVBRVideo)},
      {u"zrmmWMProfile_V80_BESTVBRVideo", Text(WMProfile_V80_BESTVBRVideo)},
      // filters (preferred-filter values)
      {u"zrmmFilter_Vorn_MPEG2TransportDemultiplexer", Filter(u"{E2B7DF1A-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_MPEG2ProgramDemultiplexer", Filter(u"{E2B7DF10-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_MPEG2_Splitter", Filter(u"{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}")},
      {u"zrmmFilter_MPEG2_Demux", Filter(u"{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}")},
      {u"zrmmFilter_MS_DTV_DVD_VideoDecoder", Filter(u"{212690FB-83E5-4526-8FD7-74478B7939CD}")},
      {u"zrmmFilter_DontCare", Given(u"Don't Care")},
      {u"zrmmFilter_VornDefault", Given(u"Vorn Default")},
      {u"zrmmFilter_Vorn_MPEG2Decompressor", Filter(u"{E2B7DCCA-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_MPEG4Decompressor", Filter(u"{E2B7DF46-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_H264Decompressor", Filter(u"{E2B7DF25-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_H263Decompressor", Filter(u"{E2B7DCD8-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_AACDecompressor", Filter(u"{E2B7DD77-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_ISODemultiplexer", Filter(u"{E2B7DB7F-38C5-11D5-91F6-00104BDB8FF9}")},
      {u"zrmmFilter_Vorn_FLVDemultiplexer", Filter(u"{E2B7DF43-38C5-11D5-91F6-00104BDB8FF9}")},
  };
}

// Turns the table into the zrmmConstants module, one constant for each entry, so a new constant
// needs a line in Constants() and no change here.
ZRMM_TYPE(kConstants) {
  // Just a name and a GUID: unlike in kFunctions, no DLL is named, since constants are read from
  // the type library itself and there is no entry point to load.
  ti::TypeDesc t = ti::Module(u"zrmmConstants", kConstantsModule);
  // The loop keeps the returned vector alive until it ends. The bindings refer to non-const
  // elements, which is what lets the text be moved out below; with const auto& the same std::move
  // would quietly copy.
  for (auto& [name, text] : Constants()) {
    // Made from a literal so that the value starts out as a text; the table's string then replaces
    // its content. Each round needs a fresh one because v is moved from at the end of the round.
    ti::Value v(u"");
    // Leaves the table's element in an unspecified state. That is allowed because each entry is
    // visited once and the table is gone after the loop.
    v.s = std::move(text);
    // std::move is just a cast here, to call Const on an rvalue; t itself is not replaced. The
    // loop counts on Const adding to t in place, as its result is dropped and t is used again in
    // the next round. VT_LPSTR is the type declared for the constant, the same for all of them,
    // whatever the text stands for.
    static_cast<void>(std::move(t).Const(name, std::move(v), VT_LPSTR));
  }
  // Hands over the one description that all rounds of the loop have added to.
  return t;
}

// Describes a function that lives in a DLL, so that clients can call it through the type library
// without a declaration of their own. Nothing here ties the description to the function's C++
// source: a change to its name, parameter or return type there has to be repeated here, or clients
// call it with the wrong signature.
ZRMM_TYPE(kFunctions) {
  // The third argument names the DLL in which clients find zrmmGetErrorText. The function takes
  // one signed 32-bit number, so a code with its top bit set, such as 0x80004005, is passed as
  // -2147467259. By the Automation rules the returned BSTR belongs to the caller, who frees it
  // with SysFreeString.
  return ti::Module(u"zrmmFunctions", GUID_NULL, u"ZRMM17.DLL")
      .Doc(u"ZRMM Functions")
      .DllFunc(u"zrmmGetErrorText", 10, VT_BSTR, {ti::Arg(u"errorcode", VT_I4)});
}

}  // namespace
