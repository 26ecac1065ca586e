// The names of media types and subtypes that the media-information object reports.
#include <cwctype>

#include "objects/media_info.h"
#include "graph/graph_walk.h"

using graphwalk::FourCCSubtype;

namespace {


// The value goes into the first GUID field and the other fields are the ones the FOURCC subtypes
// share, so the characters are read lowest byte first. 0x4C504C43 holds the bytes 43, 4C, 50, 4C,
// which read CLPL.
constexpr GUID kCLPL = FourCCSubtype(0x4C504C43);
// The five DX7 render-target subtypes have printable characters in the first field, so
// MediaTypeName would find a name for them even without their rows, but a cryptic one: 0x32335237
// reads 7R32. The rows in kTypeNames put the descriptive name first.
constexpr GUID kRGB32_DX7 = FourCCSubtype(0x32335237);
constexpr GUID kRGB16_DX7 = FourCCSubtype(0x36315237);
constexpr GUID kARGB32_DX7 = FourCCSubtype(0x38384137);
constexpr GUID kARGB4444_DX7 = FourCCSubtype(0x34344137);
constexpr GUID kARGB1555_DX7 = FourCCSubtype(0x35314137);
// This and the next constant hold a small wave format number instead of four characters. The upper
// bytes are zero, which FourChars refuses, and kTagNames has no entry for 0x0240 or 0x0241, so
// without their rows in kTypeNames both would be reported as Unknown.
constexpr GUID kRawSport = FourCCSubtype(0x00000240);
constexpr GUID kSpdif241 = FourCCSubtype(0x00000241);
// This GUID belongs to neither of the two families that MediaTypeName can take apart, so its row
// in kTypeNames is what gives it a name. The same holds for the other two GUIDs written out in
// full below, kVorbis and kVornNetVorbis.
constexpr GUID kPalNCombo = {0x0482DDEC, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}};
constexpr GUID kZMRT = FourCCSubtype(0x74726C6D);
constexpr GUID kVorbis = {0xCDDCA2D5, 0x6D75, 0x4F98, {0x84, 0x0E, 0x73, 0x7B, 0xED, 0xD5, 0xC6, 0x3B}};
constexpr GUID kVornVorbis = FourCCSubtype(0x0000564C);
constexpr GUID kVornNetVorbis = {0x60EBECC7, 0x97AD, 0x4E2C, {0x8A, 0x89, 0x90, 0x76, 0xE5, 0x7A, 0x41, 0x7F}};
constexpr GUID kVornAmr = FourCCSubtype(0x0000524C);
constexpr GUID kVornAacSubtype = FourCCSubtype(0x0000414C);
// The bytes of 0x564C464C read LFLV from the lowest up, so the row in kTypeNames is needed to
// report the plain FLV.
constexpr GUID kFlv = FourCCSubtype(0x564C464C);
constexpr GUID kWma8 = FourCCSubtype(0x00000161);
constexpr GUID kWma9 = FourCCSubtype(0x00000162);
constexpr GUID kWma9L = FourCCSubtype(0x00000163);
// The fields that a second family of GUIDs has in common, with the first field left at zero.
// MediaTypeName clears the first field of a copy before comparing, so a GUID of this family
// matches whatever four characters it carries there.
constexpr GUID kFamilyTail = {0x00000000, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};

// One row of the exact-match table. It holds the address of a GUID and not a copy, so a row may
// point only at a constant that lives as long as the program, as the namespace-scope ones here do.
struct TypeName {
  const GUID* guid;
  const char16_t* name;
};

// Major types and subtypes share this one list, because MediaTypeName is not told which kind it
// was given. The comparison covers the whole GUID, so DVSD and dvsd, whose characters differ in
// case, are separate rows. A row also overrides the name that the first field would spell:
// MEDIATYPE_Video carries the characters vids there but is reported as Video. A GUID outside the
// two families, such as MEDIASUBTYPE_RGB24, has no name without a row.
const TypeName kTypeNames[] = {
    {&MEDIASUBTYPE_None, u"None"},
    {&kCLPL, u"CLPL"},
    {&MEDIASUBTYPE_YUYV, u"YUYV"},
    {&MEDIASUBTYPE_IYUV, u"IYUV"},
    {&MEDIASUBTYPE_YVU9, u"YVU9"},
    {&MEDIASUBTYPE_Y411, u"Y411"},
    {&MEDIASUBTYPE_Y41P, u"Y41P"},
    {&MEDIASUBTYPE_YUY2, u"YUY2"},
    {&MEDIASUBTYPE_YVYU, u"YVYU"},
    {&MEDIASUBTYPE_UYVY, u"UYVY"},
    {&MEDIASUBTYPE_Y211, u"Y211"},
    {&MEDIASUBTYPE_YV12, u"YV12"},
    {&MEDIASUBTYPE_CLJR, u"CLJR"},
    {&MEDIASUBTYPE_IF09, u"IF09"},
    {&MEDIASUBTYPE_CPLA, u"CPLA"},
    {&MEDIASUBTYPE_MJPG, u"MJPG"},
    {&MEDIASUBTYPE_TVMJ, u"TVMJ"},
    {&MEDIASUBTYPE_WAKE, u"WAKE"},
    {&MEDIASUBTYPE_CFCC, u"CFCC"},
    {&MEDIASUBTYPE_IJPG, u"IJPG"},
    {&MEDIASUBTYPE_Plum, u"Plum"},
    {&MEDIASUBTYPE_DVCS, u"DVCS"},
    {&MEDIASUBTYPE_DVSD, u"DVSD"},
    {&MEDIASUBTYPE_MDVF, u"MDVF"},
    {&MEDIASUBTYPE_RGB1, u"RGB1"},
    {&MEDIASUBTYPE_RGB4, u"RGB4"},
    {&MEDIASUBTYPE_RGB8, u"RGB8"},
    {&MEDIASUBTYPE_RGB565, u"RGB565"},
    {&MEDIASUBTYPE_RGB555, u"RGB555"},
    {&MEDIASUBTYPE_RGB24, u"RGB24"},
    {&MEDIASUBTYPE_RGB32, u"RGB32"},
    {&MEDIASUBTYPE_ARGB1555, u"ARGB1555"},
    {&MEDIASUBTYPE_ARGB4444, u"ARGB4444"},
    {&MEDIASUBTYPE_ARGB32, u"ARGB32"},
    {&MEDIASUBTYPE_AYUV, u"AYUV"},
    {&MEDIASUBTYPE_AI44, u"AI44"},
    {&MEDIASUBTYPE_IA44, u"IA44"},
    {&kRGB32_DX7, u"RGB32_D3D_DX7_RT"},
    {&kRGB16_DX7, u"RGB16_D3D_DX7_RT"},
    {&kARGB32_DX7, u"ARGB32_D3D_DX7_RT"},
    {&kARGB4444_DX7, u"ARGB4444_D3D_DX7_RT"},
    {&kARGB1555_DX7, u"ARGB1555_D3D_DX7_RT"},
    {&MEDIASUBTYPE_Overlay, u"Overlay"},
    {&MEDIASUBTYPE_MPEG1Packet, u"MPEG1Packet"},
    {&MEDIASUBTYPE_MPEG1Payload, u"MPEG1Payload"},
    {&MEDIASUBTYPE_MPEG1AudioPayload, u"MPEG1AudioPayload"},
    {&MEDIASUBTYPE_MPEG1System, u"MPEG1System"},
    {&MEDIASUBTYPE_MPEG1VideoCD, u"MPEG1VideoCD"},
    {&MEDIASUBTYPE_MPEG1Video, u"MPEG1Video"},
    {&MEDIASUBTYPE_MPEG1Audio, u"MPEG1Audio"},
    {&MEDIASUBTYPE_Avi, u"Avi"},
    {&MEDIASUBTYPE_Asf, u"Asf"},
    {&MEDIASUBTYPE_QTMovie, u"QTMovie"},
    {&MEDIASUBTYPE_QTRpza, u"QTRpza"},
    {&MEDIASUBTYPE_QTSmc, u"QTSmc"},
    {&MEDIASUBTYPE_QTRle, u"QTRle"},
    {&MEDIASUBTYPE_QTJpeg, u"QTJpeg"},
    {&MEDIASUBTYPE_PCMAudio_Obsolete, u"PCMAudio_Obsolete"},
    {&MEDIASUBTYPE_PCM, u"PCM"},
    {&MEDIASUBTYPE_WAVE, u"WAVE"},
    {&MEDIASUBTYPE_AU, u"AU"},
    {&MEDIASUBTYPE_AIFF, u"AIFF"},
    {&MEDIASUBTYPE_dvsd, u"dvsd"},
    {&MEDIASUBTYPE_dvhd, u"dvhd"},
    {&MEDIASUBTYPE_dvsl, u"dvsl"},
    {&MEDIASUBTYPE_Line21_BytePair, u"Line21_BytePair"},
    {&MEDIASUBTYPE_Line21_GOPPacket, u"Line21_GOPPacket"},
    {&MEDIASUBTYPE_Line21_VBIRawData, u"Line21_VBIRawData"},
    {&MEDIASUBTYPE_TELETEXT, u"TELETEXT"},
    {&MEDIASUBTYPE_DRM_Audio, u"DRM_Audio"},
    {&MEDIASUBTYPE_IEEE_FLOAT, u"IEEE_FLOAT"},
    {&MEDIASUBTYPE_DOLBY_AC3_SPDIF, u"DOLBY_AC3_SPDIF"},
    {&kRawSport, u"RAW_SPORT"},
    {&kSpdif241, u"SPDIF_TAG_241h"},
    {&MEDIASUBTYPE_DssVideo, u"DssVideo"},
    {&MEDIASUBTYPE_DssAudio, u"DssAudio"},
    {&MEDIASUBTYPE_VPVideo, u"VPVideo"},
    {&MEDIASUBTYPE_VPVBI, u"VPVBI"},
    {&MEDIASUBTYPE_AnalogVideo_NTSC_M, u"AnalogVideo_NTSC_M"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_B, u"AnalogVideo_PAL_B"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_D, u"AnalogVideo_PAL_D"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_G, u"AnalogVideo_PAL_G"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_H, u"AnalogVideo_PAL_H"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_I, u"AnalogVideo_PAL_I"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_M, u"AnalogVideo_PAL_M"},
    {&MEDIASUBTYPE_AnalogVideo_PAL_N, u"AnalogVideo_PAL_N"},
    {&kPalNCombo, u"AnalogVideo_PAL_N_COMBO"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_B, u"AnalogVideo_SECAM_B"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_D, u"AnalogVideo_SECAM_D"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_G, u"AnalogVideo_SECAM_G"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_H, u"AnalogVideo_SECAM_H"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_K, u"AnalogVideo_SECAM_K"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_K1, u"AnalogVideo_SECAM_K1"},
    {&MEDIASUBTYPE_AnalogVideo_SECAM_L, u"AnalogVideo_SECAM_L"},
    {&MEDIASUBTYPE_MPEG2_VIDEO, u"MPEG2_VIDEO"},
    {&MEDIASUBTYPE_MPEG2_PROGRAM, u"MPEG2_PROGRAM"},
    {&MEDIASUBTYPE_MPEG2_TRANSPORT, u"MPEG2_TRANSPORT"},
    {&MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, u"MPEG2_TRANSPORT_STRIDE"},
    {&MEDIASUBTYPE_MPEG2_AUDIO, u"MPEG2_AUDIO"},
    {&MEDIASUBTYPE_DOLBY_AC3, u"DOLBY_AC3"},
    {&MEDIASUBTYPE_DVD_SUBPICTURE, u"DVD_SUBPICTURE"},
    {&MEDIASUBTYPE_DVD_LPCM_AUDIO, u"DVD_LPCM_AUDIO"},
    {&MEDIASUBTYPE_DTS, u"DTS"},
    {&MEDIASUBTYPE_SDDS, u"SDDS"},
    {&MEDIASUBTYPE_DVD_NAVIGATION_PCI, u"DVD_NAVIGATION_PCI"},
    {&MEDIASUBTYPE_DVD_NAVIGATION_DSI, u"DVD_NAVIGATION_DSI"},
    {&MEDIASUBTYPE_DVD_NAVIGATION_PROVIDER, u"DVD_NAVIGATION_PROVIDER"},
    {&MEDIATYPE_Video, u"Video"},
    {&MEDIATYPE_Audio, u"Audio"},
    {&MEDIATYPE_Text, u"Text"},
    {&MEDIATYPE_Midi, u"Midi"},
    {&MEDIATYPE_Stream, u"Stream"},
    {&MEDIATYPE_Interleaved, u"Interleaved"},
    {&MEDIATYPE_File, u"File"},
    {&MEDIATYPE_ScriptCommand, u"ScriptCommand"},
    {&MEDIATYPE_AUXLine21Data, u"AUXLine21Data"},
    {&MEDIATYPE_VBI, u"VBI"},
    {&MEDIATYPE_Timecode, u"Timecode"},
    {&kZMRT, u"ZMRT"},
    {&MEDIATYPE_URL_STREAM, u"URL_STREAM"},
    {&MEDIATYPE_MPEG1SystemStream, u"MPEG1SystemStream"},
    {&MEDIATYPE_AnalogVideo, u"AnalogVideo"},
    {&MEDIATYPE_AnalogAudio, u"AnalogAudio"},
    {&MEDIATYPE_MPEG2_PACK, u"MPEG2_PACK"},
    {&MEDIATYPE_MPEG2_PES, u"MPEG2_PES"},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, u"DVD_ENCRYPTED_PACK"},
    {&MEDIATYPE_DVD_NAVIGATION, u"DVD_NAVIGATION"},
    {&kVorbis, u"Vorbis"},
    {&kVornVorbis, u"Vorn Vorbis"},
    {&kVornNetVorbis, u"Vorn Network Vorbis"},
    {&kVornAmr, u"Vorn AMR"},
    {&kVornAacSubtype, u"Vorn AAC"},
    {&kFlv, u"FLV"},
    {&kWma8, u"WMAudio V8"},
    {&kWma9, u"WMAudio V9"},
    {&kWma9L, u"WMAudio V9 Lossless"},
};

// One wave format number and its name. The number is 16 bits wide but is compared with the full
// 32-bit first field of the GUID, so 0x00000055 matches the row 0x0055 and 0x00010055 does not.
struct TagName {
  WORD tag;
  const char16_t* name;
};

// The rows are tried from the top and the first equal tag gives the name, so order matters where a
// tag occurs twice. The list is reached after kTypeNames has failed: tag 1 has no row here because
// MEDIASUBTYPE_PCM, whose first field is 1, is found there. Tag 0 yields the upper-case UNKNOWN,
// which a caller can tell from the Unknown returned when nothing matches.
const TagName kTagNames[] = {
    {0x0000, u"UNKNOWN"},
    {0x0002, u"ADPCM"},
    {0x0003, u"IEEE_FLOAT"},
    {0x0005, u"IBM_CVSD"},
    {0x0006, u"ALAW"},
    {0x0007, u"MULAW"},
    {0x0010, u"OKI_ADPCM"},
    {0x0011, u"DVI_ADPCM"},
    {0x0011, u"IMA_ADPCM"},
    {0x0012, u"MEDIASPACE_ADPCM"},
    {0x0013, u"SIERRA_ADPCM"},
    {0x0014, u"G723_ADPCM"},
    {0x0015, u"DIGISTD"},
    {0x0016, u"DIGIFIX"},
    {0x0017, u"DIALOGIC_OKI_ADPCM"},
    {0x0018, u"MEDIAVISION_ADPCM"},
    {0x0020, u"YAMAHA_ADPCM"},
    {0x0021, u"SONARC"},
    {0x0022, u"DSPGROUP_TRUESPEECH"},
    {0x0023, u"ECHOSC1"},
    {0x0024, u"AUDIOFILE_AF36"},
    {0x0025, u"APTX"},
    {0x0026, u"AUDIOFILE_AF10"},
    {0x0030, u"DOLBY_AC2"},
    {0x0031, u"GSM610"},
    {0x0032, u"MSNAUDIO"},
    {0x0033, u"ANTEX_ADPCME"},
    {0x0034, u"CONTROL_RES_VQLPC"},
    {0x0035, u"DIGIREAL"},
    {0x0036, u"DIGIADPCM"},
    {0x0037, u"CONTROL_RES_CR10"},
    {0x0038, u"NMS_VBXADPCM"},
    {0x0039, u"CS_IMAADPCM"},
    {0x003A, u"ECHOSC3"},
    {0x003B, u"ROCKWELL_ADPCM"},
    {0x003C, u"ROCKWELL_DIGITALK"},
    {0x003D, u"XEBEC"},
    {0x0040, u"G721_ADPCM"},
    {0x0041, u"G728_CELP"},
    {0x0050, u"MPEG"},
    {0x0055, u"MPEGLAYER3"},
    {0x0060, u"CIRRUS"},
    {0x0061, u"ESPCM"},
    {0x0062, u"VOXWARE"},
    {0x0063, u"CANOPUS_ATRAC"},
    {0x0064, u"G726_ADPCM"},
    {0x0065, u"G722_ADPCM"},
    {0x0066, u"DSAT"},
    {0x0067, u"DSAT_DISPLAY"},
    {0x0080, u"SOFTSOUND"},
    {0x00FF, u"AAC"},
    {0x0100, u"RHETOREX_ADPCM"},
    {0x0200, u"CREATIVE_ADPCM"},
    {0x0202, u"CREATIVE_FASTSPEECH8"},
    {0x0203, u"CREATIVE_FASTSPEECH10"},
    {0x0220, u"QUARTERDECK"},
    {0x0300, u"FM_TOWNS_SND"},
    {0x0400, u"BTV_DIGITAL"},
    {0x1000, u"OLIGSM"},
    {0x1001, u"OLIADPCM"},
    {0x1002, u"OLICELP"},
    {0x1003, u"OLISBC"},
    {0x1004, u"OLIOPR"},
    {0x1100, u"LH_CODEC"},
    {0x1400, u"NORRIS"},
    {0x1600, u"AAC"},
    {0x1610, u"AAC"},
    {0x2000, u"DOLBY_AC3"},
    {0x0161, u"WMAudio V8"},
    {0x0162, u"WMAudio V9"},
    {0x0163, u"WMAudio V9 Lossless"},
};

// The four bytes of the first field, lowest first, when all are letters or digits.
bool FourChars(DWORD d1, char16_t (&buffer)[5]) {
  // The shift takes the bytes from the lowest up, the order in which a FOURCC is stored: for
  // 0x4C504C43 the rounds give 43, 4C, 50 and 4C, so the buffer ends as CLPL.
  for (int i = 0; i < 4; ++i) {
    char16_t c = char16_t((d1 >> (8 * i)) & 0xFF);
    // One unsuitable byte rejects the whole value, so a code padded with a space or a number with
    // zero upper bytes has no character name. The buffer may then be partly filled and lack its
    // terminator, so it must not be read after a false result.
    if (!std::iswalnum(wint_t(c))) return false;
    buffer[i] = c;
  }
  buffer[4] = 0;
  return true;
}

}  // namespace

// Returns either a string constant or the caller's own buffer, so the result is valid only as long
// as that buffer is and may change when the buffer is used for another call. The result is not
// null, but the buffer itself is filled only for names spelled from the first field, so callers
// must use the returned pointer.
const char16_t* MediaTypeName(REFGUID guid, char16_t (&buffer)[5]) {
  for (const TypeName& row : kTypeNames)
    if (IsEqualGUID(*row.guid, guid)) return row.name;
  // The first field is cleared in a copy, because the original value in guid.Data1 is still needed
  // for the tag search and the characters.
  GUID tail = guid;
  tail.Data1 = 0;
  if (IsEqualGUID(tail, kFamilyTail)) return FourChars(guid.Data1, buffer) ? buffer : u"Unknown";
  // FourCCSubtype(0) is the family's GUID with an empty first field, so this asks whether the
  // remaining fields are those of the FOURCC subtypes.
  if (IsEqualGUID(tail, FourCCSubtype(0))) {
    for (const TagName& row : kTagNames)
      if (row.tag == guid.Data1) return row.name;
    // Tags and characters cannot be confused: a 16-bit tag leaves the two upper bytes zero, and
    // FourChars rejects those. An unlisted tag therefore falls through to Unknown, while an
    // unlisted code such as 0x34363248 is reported as H264.
    if (FourChars(guid.Data1, buffer)) return buffer;
  }
  return u"Unknown";
}
