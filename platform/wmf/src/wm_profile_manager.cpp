// The profile manager: the system profiles, empty profiles, profile texts, and the codecs our
// writer offers (IWMCodecInfo). Audio is Windows Media Audio (tag 0x161, FFmpeg's wmav2); video is
// offered as WMV3, WMV2 and WMV1, and WMV3 is written as WMV2 (FFmpeg has no WMV 9 encoder).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "wm_codecs.h"
#include "wm_profile.h"
#include "wm_profile_text.h"
#include "win32/text.h"

namespace zrwmf {

namespace {

// One row entry of the built-in profile table. The flag video decides how a, b and c are read, so
// an entry must be built with the matching helper below; bitrate is in bits per second for both
// kinds.
struct SysStream {
  bool video;
  DWORD bitrate;
  int a, b, c;  // audio: sample rate, channels; video: width, height, frames per second
};

// One built-in profile in compact form; BuildSystemProfile expands it into a full ProfileData when
// it is asked for. The order of streams matters, because stream numbers are handed out in that
// order, and the name also serves as the description.
struct SysProfile {
  const GUID* id;
  WMT_VERSION version;
  const char16_t* name;
  std::vector<SysStream> streams;  // video streams of a multiple-bit-rate profile share one input
};

// Shorthands for the table rows. A(10000, 11025, 1) is a 10 Kbps mono audio stream at 11025 Hz,
// with the unused c set to 0; V(18000, 176, 144, 10) is an 18 Kbps video stream of 176 by 144
// pixels at 10 frames per second.
SysStream A(DWORD br, int rate, int ch) { return {false, br, rate, ch, 0}; }
SysStream V(DWORD br, int w, int h, int fps) { return {true, br, w, h, fps}; }

// The table is a function-local static: it is built on the first call and stays unchanged for the
// life of the program, so callers may keep pointers to its rows. Row order is visible from
// outside, since LoadSystemProfile counts the rows of one version in this order; inserting a row
// in the middle shifts the indexes after it. Rows with sound list the audio stream first, which
// makes it stream 1.
const std::vector<SysProfile>& SystemProfiles() {
  static const std::vector<SysProfile> table = {
      {&WMProfile_V40_DialUpMBR, WMT_VER_4_0, u"Video for dial-up modems (multiple bit rates)",
       {A(10000, 11025, 1), V(18000, 176, 144, 10), V(28000, 176, 144, 12)}},
      {&WMProfile_V40_IntranetMBR, WMT_VER_4_0, u"Video for intranets (multiple bit rates)",
       {A(32000, 22050, 2), V(100000, 320, 240, 15), V(200000, 320, 240, 15), V(300000, 320, 240, 15)}},
      {&WMProfile_V40_2856100MBR, WMT_VER_4_0, u"Video for 28.8, 56 and 100 Kbps",
       {A(10000, 11025, 1), V(18000, 176, 144, 10), V(38000, 176, 144, 12), V(80000, 240, 176, 15)}},
      {&WMProfile_V40_6VoiceAudio, WMT_VER_4_0, u"Voice audio (6 Kbps)", {A(6000, 8000, 1)}},
      {&WMProfile_V40_16AMRadio, WMT_VER_4_0, u"AM radio quality audio (16 Kbps)", {A(16000, 16000, 1)}},
      {&WMProfile_V40_288FMRadioMono, WMT_VER_4_0, u"FM radio quality audio, mono (28.8 Kbps)", {A(20000, 22050, 1)}},
      {&WMProfile_V40_288FMRadioStereo, WMT_VER_4_0, u"FM radio quality audio, stereo (28.8 Kbps)",
       {A(20000, 22050, 2)}},
      {&WMProfile_V40_56DialUpStereo, WMT_VER_4_0, u"Stereo audio for 56 Kbps dial-up", {A(32000, 32000, 2)}},
      {&WMProfile_V40_64Audio, WMT_VER_4_0, u"Near CD quality audio (64 Kbps)", {A(64000, 44100, 2)}},
      {&WMProfile_V40_96Audio, WMT_VER_4_0, u"CD quality audio (96 Kbps)", {A(96000, 44100, 2)}},
      {&WMProfile_V40_128Audio, WMT_VER_4_0, u"CD quality audio (128 Kbps)", {A(128000, 44100, 2)}},
      {&WMProfile_V40_288VideoVoice, WMT_VER_4_0, u"Video with voice (28.8 Kbps)",
       {A(6000, 8000, 1), V(16000, 160, 120, 8)}},
      {&WMProfile_V40_288VideoAudio, WMT_VER_4_0, u"Video with audio (28.8 Kbps)",
       {A(10000, 11025, 1), V(12000, 160, 120, 8)}},
      {&WMProfile_V40_288VideoWebServer, WMT_VER_4_0, u"Video for web servers (28.8 Kbps)",
       {A(10000, 11025, 1), V(12000, 160, 120, 8)}},
      {&WMProfile_V40_56DialUpVideo, WMT_VER_4_0, u"Video for 56 Kbps dial-up", {A(16000, 16000, 1), V(24000, 176, 144, 15)}},
      {&WMProfile_V40_56DialUpVideoWebServer, WMT_VER_4_0, u"Video for web servers (56 Kbps)",
       {A(16000, 16000, 1), V(24000, 176, 144, 15)}},
      {&WMProfile_V40_100Video, WMT_VER_4_0, u"Video (100 Kbps)", {A(16000, 16000, 1), V(80000, 240, 176, 15)}},
      {&WMProfile_V40_250Video, WMT_VER_4_0, u"Video (250 Kbps)", {A(32000, 22050, 2), V(200000, 320, 240, 15)}},
      {&WMProfile_V40_512Video, WMT_VER_4_0, u"Video (512 Kbps)", {A(64000, 44100, 2), V(440000, 320, 240, 30)}},
      {&WMProfile_V40_1MBVideo, WMT_VER_4_0, u"Video (1 Mbps)", {A(64000, 44100, 2), V(900000, 320, 240, 30)}},
      {&WMProfile_V40_3MBVideo, WMT_VER_4_0, u"Video (3 Mbps)", {A(128000, 44100, 2), V(2800000, 640, 480, 30)}},
      {&WMProfile_V70_DialUpMBR, WMT_VER_7_0, u"Windows Media Video 7 for dial-up modems (multiple bit rates)",
       {A(10000, 11025, 1), V(18000, 176, 144, 10), V(28000, 176, 144, 12)}},
      {&WMProfile_V70_IntranetMBR, WMT_VER_7_0, u"Windows Media Video 7 for intranets (multiple bit rates)",
       {A(32000, 22050, 2), V(100000, 320, 240, 15), V(200000, 320, 240, 15), V(300000, 320, 240, 15)}},
      {&WMProfile_V70_2856100MBR, WMT_VER_7_0, u"Windows Media Video 7 for 28.8, 56 and 100 Kbps",
       {A(10000, 11025, 1), V(18000, 176, 144, 10), V(38000, 176, 144, 12), V(80000, 240, 176, 15)}},
      {&WMProfile_V70_288VideoVoice, WMT_VER_7_0, u"Windows Media Video 7 with voice (28.8 Kbps)",
       {A(6000, 8000, 1), V(16000, 160, 120, 8)}},
      {&WMProfile_V70_288VideoAudio, WMT_VER_7_0, u"Windows Media Video 7 with audio (28.8 Kbps)",
       {A(10000, 11025, 1), V(12000, 160, 120, 8)}},
      {&WMProfile_V70_288VideoWebServer, WMT_VER_7_0, u"Windows Media Video 7 for web servers (28.8 Kbps)",
       {A(10000, 11025, 1), V(12000, 160, 120, 8)}},
      {&WMProfile_V70_56VideoWebServer, WMT_VER_7_0, u"Windows Media Video 7 for web servers (56 Kbps)",
       {A(16000, 16000, 1), V(24000, 176, 144, 15)}},
      {&WMProfile_V70_64VideoISDN, WMT_VER_7_0, u"Windows Media Video 7 for ISDN (64 Kbps)",
       {A(16000, 16000, 1), V(40000, 240, 176, 15)}},
      {&WMProfile_V70_100Video, WMT_VER_7_0, u"Windows Media Video 7 (100 Kbps)", {A(16000, 16000, 1), V(80000, 240, 176, 15)}},
      {&WMProfile_V70_256Video, WMT_VER_7_0, u"Windows Media Video 7 for LAN (256 Kbps)",
       {A(32000, 44100, 2), V(220000, 320, 240, 30)}},
      {&WMProfile_V70_384Video, WMT_VER_7_0, u"Windows Media Video 7 for LAN (384 Kbps)",
       {A(32000, 44100, 2), V(350000, 320, 240, 30)}},
      {&WMProfile_V70_768Video, WMT_VER_7_0, u"Windows Media Video 7 for LAN (768 Kbps)",
       {A(64000, 44100, 2), V(700000, 320, 240, 30)}},
      {&WMProfile_V70_1500Video, WMT_VER_7_0, u"Windows Media Video 7 for broadband (1.5 Mbps)",
       {A(64000, 44100, 2), V(1400000, 640, 480, 30)}},
      {&WMProfile_V70_2000Video, WMT_VER_7_0, u"Windows Media Video 7 for broadband (2 Mbps)",
       {A(128000, 44100, 2), V(1850000, 640, 480, 30)}},
      {&WMProfile_V70_700FilmContentVideo, WMT_VER_7_0, u"Windows Media Video 7 for film content (700 Kbps)",
       {A(64000, 44100, 2), V(630000, 320, 240, 24)}},
      {&WMProfile_V70_1500FilmContentVideo, WMT_VER_7_0, u"Windows Media Video 7 for film content (1.5 Mbps)",
       {A(64000, 44100, 2), V(1400000, 640, 480, 24)}},
      {&WMProfile_V70_6VoiceAudio, WMT_VER_7_0, u"Windows Media Audio 7 voice (6 Kbps)", {A(6000, 8000, 1)}},
      {&WMProfile_V70_288FMRadioMono, WMT_VER_7_0, u"Windows Media Audio 7 FM radio, mono (28.8 Kbps)",
       {A(20000, 22050, 1)}},
      {&WMProfile_V70_288FMRadioStereo, WMT_VER_7_0, u"Windows Media Audio 7 FM radio, stereo (28.8 Kbps)",
       {A(20000, 22050, 2)}},
      {&WMProfile_V70_56DialUpStereo, WMT_VER_7_0, u"Windows Media Audio 7 for 56 Kbps dial-up", {A(32000, 32000, 2)}},
      {&WMProfile_V70_64AudioISDN, WMT_VER_7_0, u"Windows Media Audio 7 for ISDN (64 Kbps)", {A(48000, 44100, 2)}},
      {&WMProfile_V70_64Audio, WMT_VER_7_0, u"Windows Media Audio 7 near CD quality (64 Kbps)", {A(64000, 44100, 2)}},
      {&WMProfile_V70_96Audio, WMT_VER_7_0, u"Windows Media Audio 7 CD quality (96 Kbps)", {A(96000, 44100, 2)}},
      {&WMProfile_V70_128Audio, WMT_VER_7_0, u"Windows Media Audio 7 CD quality (128 Kbps)", {A(128000, 44100, 2)}},
      {&WMProfile_V70_225VideoPDA, WMT_VER_7_0, u"Windows Media Video 7 for handheld PCs (225 Kbps)",
       {A(32000, 44100, 2), V(190000, 208, 160, 20)}},
      {&WMProfile_V70_150VideoPDA, WMT_VER_7_0, u"Windows Media Video 7 for handheld PCs (150 Kbps)",
       {A(32000, 22050, 2), V(115000, 208, 160, 15)}},
      {&WMProfile_V80_255VideoPDA, WMT_VER_8_0, u"Windows Media Video 8 for Pocket PCs (255 Kbps)",
       {A(64000, 44100, 2), V(190000, 208, 160, 20)}},
      {&WMProfile_V80_150VideoPDA, WMT_VER_8_0, u"Windows Media Video 8 for Pocket PCs (150 Kbps)",
       {A(32000, 44100, 2), V(115000, 208, 160, 15)}},
      {&WMProfile_V80_28856VideoMBR, WMT_VER_8_0, u"Windows Media Video 8 for dial-up modems (28.8 to 56 Kbps)",
       {A(16000, 16000, 1), V(12000, 160, 120, 8), V(32000, 176, 144, 15)}},
      {&WMProfile_V80_100768VideoMBR, WMT_VER_8_0, u"Windows Media Video 8 for LAN, cable or DSL (100 to 768 Kbps)",
       {A(32000, 44100, 2), V(60000, 320, 240, 15), V(220000, 320, 240, 30), V(700000, 320, 240, 30)}},
      {&WMProfile_V80_288100VideoMBR, WMT_VER_8_0, u"Windows Media Video 8 for dial-up or cable (28.8 to 100 Kbps)",
       {A(16000, 16000, 1), V(12000, 160, 120, 8), V(80000, 240, 176, 15)}},
      {&WMProfile_V80_288Video, WMT_VER_8_0, u"Windows Media Video 8 for dial-up modems (28.8 Kbps)",
       {A(10000, 11025, 1), V(12000, 160, 120, 8)}},
      {&WMProfile_V80_56Video, WMT_VER_8_0, u"Windows Media Video 8 for dial-up modems (56 Kbps)",
       {A(16000, 16000, 1), V(24000, 176, 144, 15)}},
      {&WMProfile_V80_100Video, WMT_VER_8_0, u"Windows Media Video 8 for LAN, cable or DSL (100 Kbps)",
       {A(16000, 16000, 1), V(80000, 240, 176, 15)}},
      {&WMProfile_V80_256Video, WMT_VER_8_0, u"Windows Media Video 8 for LAN, cable or DSL (256 Kbps)",
       {A(32000, 44100, 2), V(220000, 320, 240, 30)}},
      {&WMProfile_V80_384Video, WMT_VER_8_0, u"Windows Media Video 8 for LAN, cable or DSL (384 Kbps)",
       {A(32000, 44100, 2), V(350000, 320, 240, 30)}},
      {&WMProfile_V80_768Video, WMT_VER_8_0, u"Windows Media Video 8 for LAN, cable or DSL (768 Kbps)",
       {A(64000, 44100, 2), V(700000, 320, 240, 30)}},
      {&WMProfile_V80_700NTSCVideo, WMT_VER_8_0, u"Windows Media Video 8 for broadband, NTSC (700 Kbps)",
       {A(64000, 44100, 2), V(630000, 320, 240, 30)}},
      {&WMProfile_V80_1400NTSCVideo, WMT_VER_8_0, u"Windows Media Video 8 for broadband, NTSC (1400 Kbps)",
       {A(64000, 44100, 2), V(1300000, 640, 480, 30)}},
      {&WMProfile_V80_384PALVideo, WMT_VER_8_0, u"Windows Media Video 8 for broadband, PAL (384 Kbps)",
       {A(64000, 44100, 2), V(320000, 384, 288, 25)}},
      {&WMProfile_V80_700PALVideo, WMT_VER_8_0, u"Windows Media Video 8 for broadband, PAL (700 Kbps)",
       {A(64000, 44100, 2), V(630000, 384, 288, 25)}},
      {&WMProfile_V80_288MonoAudio, WMT_VER_8_0, u"Windows Media Audio 8 for dial-up modems, mono (28.8 Kbps)",
       {A(20000, 22050, 1)}},
      {&WMProfile_V80_288StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 for dial-up modems, stereo (28.8 Kbps)",
       {A(20000, 22050, 2)}},
      {&WMProfile_V80_32StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 (32 Kbps)", {A(32000, 32000, 2)}},
      {&WMProfile_V80_48StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 (48 Kbps)", {A(48000, 44100, 2)}},
      {&WMProfile_V80_64StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 (64 Kbps)", {A(64000, 44100, 2)}},
      {&WMProfile_V80_96StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 (96 Kbps)", {A(96000, 44100, 2)}},
      {&WMProfile_V80_128StereoAudio, WMT_VER_8_0, u"Windows Media Audio 8 (128 Kbps)", {A(128000, 44100, 2)}},
      {&WMProfile_V80_288VideoOnly, WMT_VER_8_0, u"Windows Media Video 8 for dial-up modems, no audio (28.8 Kbps)",
       {V(22000, 160, 120, 10)}},
      {&WMProfile_V80_56VideoOnly, WMT_VER_8_0, u"Windows Media Video 8 for dial-up modems, no audio (56 Kbps)",
       {V(40000, 176, 144, 15)}},
      {&WMProfile_V80_FAIRVBRVideo, WMT_VER_8_0, u"Windows Media Video 8 fair quality, variable bit rate",
       {A(64000, 44100, 2), V(600000, 320, 240, 30)}},
      {&WMProfile_V80_HIGHVBRVideo, WMT_VER_8_0, u"Windows Media Video 8 high quality, variable bit rate",
       {A(96000, 44100, 2), V(1000000, 640, 480, 30)}},
      {&WMProfile_V80_BESTVBRVideo, WMT_VER_8_0, u"Windows Media Video 8 best quality, variable bit rate",
       {A(128000, 44100, 2), V(1500000, 640, 480, 30)}},
  };
  // The rows cover versions 4, 7 and 8 only, so a search for version 9 finds nothing here.
  return table;
}

// Expands a table row into profile data that the caller owns. Streams are numbered from 1, and two
// or more video streams are tied together in one mutual exclusion. For WMProfile_V40_DialUpMBR the
// result is audio as stream 1, video as streams 2 and 3, and an exclusion that lists 2 and 3.
ProfileData BuildSystemProfile(const SysProfile& sp) {
  ProfileData p;
  p.version = sp.version;
  p.name = sp.name;
  p.description = sp.name;
  // A non-null identifier is what marks the profile as a system profile; profiles that start from
  // a plain ProfileData keep GUID_NULL.
  p.id = *sp.id;
  // Stream numbers start at 1, not 0, so they differ from the zero-based position in p.streams:
  // the stream at position 0 has number 1.
  WORD number = 1;
  // Keeps the default type of MutexData, exclusion by bit rate: the listed streams are
  // alternatives of which one is meant to play at a time.
  MutexData videoRates;
  int videoCount = 0;
  // The count needs a pass of its own. The main loop has to know at the first video stream whether
  // others follow, or that first stream would be left out of the exclusion.
  for (const SysStream& s : sp.streams) videoCount += s.video ? 1 : 0;
  for (const SysStream& s : sp.streams) {
    // The three numbers of the row are passed on according to the kind of stream; audio has no use
    // for s.c. Video starts out as WMV2 in all versions and is switched to the older codec below
    // where the version calls for it.
    StreamData d = s.video ? VideoStream(MEDIASUBTYPE_WMV2, s.bitrate, s.a, s.b, s.c)
                           : AudioStream(s.bitrate, s.a, s.b);
    // Version 7 and later profiles name the newer codec; WMV1 for version 4.
    if (s.video && sp.version == WMT_VER_4_0) SetVideoCodec(&d, MEDIASUBTYPE_WMV1);
    // The number must be set before the lines below, which record it in the exclusion and copy the
    // finished stream into the profile.
    d.number = number++;
    // In milliseconds: video gets a longer window than audio, 5 seconds against 3.
    d.bufferWindow = s.video ? 5000 : 3000;
    // With a single video stream there is nothing to choose between, so videoRates stays empty and
    // no exclusion is written.
    if (s.video && videoCount > 1) videoRates.streams.push_back(d.number);
    p.streams.push_back(d);
  }
  // An empty list here means an audio-only profile or one with a single video stream; adding it
  // anyway would give the profile an exclusion without members.
  if (!videoRates.streams.empty()) p.mutexes.push_back(videoRates);
  return p;
}

// One object answers for both profiles and codecs. Its only state of its own is version_, which
// selects the system profiles that are counted and loaded by index; the rest comes from shared
// tables, and the profiles and stream configurations it returns are new objects.
class CWMProfileManager : public CUnknown, public IWMProfileManager2, public IWMCodecInfo3 {
 public:
  // The null outer object means the manager is not aggregated. CUnknown starts with a count of
  // zero, so the creator has to add the first reference.
  CWMProfileManager() : CUnknown(NAME("WM profile manager"), nullptr) {}
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The newer interface derives from the older one, so one pointer serves both identifiers. The
    // cast picks the base explicitly, since the class inherits IUnknown along more than one path;
    // GetInterface also adds the reference that the caller must release.
    if (riid == IID_IWMProfileManager || riid == IID_IWMProfileManager2)
      return GetInterface(static_cast<IWMProfileManager2*>(this), ppv);
    // The three codec interfaces form a single chain of inheritance too, and the most derived one
    // stands in for the others.
    if (riid == IID_IWMCodecInfo || riid == IID_IWMCodecInfo2 || riid == IID_IWMCodecInfo3)
      return GetInterface(static_cast<IWMCodecInfo3*>(this), ppv);
    // IUnknown itself is answered by the base class, which keeps the object's identity the same
    // whichever interface the caller asks from.
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // Gives a profile with a version but no name, streams or exclusions. Like the other loaders it
  // clears the result before the remaining checks, so a caller sees null after a rejected
  // argument.
  STDMETHODIMP CreateEmptyProfile(WMT_VERSION v, IWMProfile** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (v != WMT_VER_4_0 && v != WMT_VER_7_0 && v != WMT_VER_8_0 && v != WMT_VER_9_0) return E_INVALIDARG;
    ProfileData d;
    d.version = v;
    return CWMProfile::Create(d, pp);
  }

  // Searches the rows of all versions, so the result does not depend on SetSystemProfileVersion.
  STDMETHODIMP LoadProfileByID(REFGUID id, IWMProfile** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // GUID_NULL is the identifier of a profile that is not a system profile, so it is refused as a
    // bad argument; a real identifier that is not in the table gets a different error below.
    if (id == GUID_NULL) return E_INVALIDARG;
    for (const SysProfile& sp : SystemProfiles())
      if (*sp.id == id) return CWMProfile::Create(BuildSystemProfile(sp), pp);
    return E_INVALIDPROFILE;
  }

  STDMETHODIMP LoadProfileByData(const WCHAR* text, IWMProfile** pp) override {
    if (!pp || !text) return E_POINTER;
    *pp = nullptr;
    ProfileData d;
    // A parse error goes back to the caller unchanged, and no profile object is created from
    // partly filled data.
    HRESULT hr = LoadProfileText(text, &d);
    if (FAILED(hr)) return hr;
    return CWMProfile::Create(d, pp);
  }

  // Follows the two-call pattern: text may be null to ask for the length, but pcch is required.
  // The text is produced afresh on each call, so a profile changed between the two calls may need
  // a different length.
  STDMETHODIMP SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* pcch) override {
    if (!profile || !pcch) return E_POINTER;
    ProfileData d;
    // Snapshot reads the values straight from our own profile class, including the exclusions held
    // as objects; a profile implemented elsewhere cannot be read this way and is refused.
    if (!CWMProfile::Snapshot(profile, &d)) return E_INVALIDARG;
    return CopyOut(SaveProfileText(d), text, pcch);
  }

  // Counts only the rows of the selected version: 27 with the default of version 8, and 0 after
  // version 9 has been selected.
  STDMETHODIMP GetSystemProfileCount(DWORD* pc) override {
    if (!pc) return E_POINTER;
    *pc = DWORD(VersionProfiles().size());
    return S_OK;
  }

  // The index is a position among the rows of the selected version, not in the whole table. With
  // version 8, index 0 is WMProfile_V80_255VideoPDA; after a change of version the same index
  // names another profile, so count and load belong under one setting.
  STDMETHODIMP LoadSystemProfile(DWORD i, IWMProfile** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::vector<const SysProfile*> list = VersionProfiles();
    if (i >= list.size()) return E_INVALIDARG;
    return CWMProfile::Create(BuildSystemProfile(*list[i]), pp);
  }

  STDMETHODIMP GetSystemProfileVersion(WMT_VERSION* p) override {
    if (!p) return E_POINTER;
    *p = version_;
    return S_OK;
  }

  // Takes effect on the next count or load by index, as the list is rebuilt each time; profiles
  // already handed out are not touched. An unknown version leaves the old setting in place.
  STDMETHODIMP SetSystemProfileVersion(WMT_VERSION v) override {
    if (v != WMT_VER_4_0 && v != WMT_VER_7_0 && v != WMT_VER_8_0 && v != WMT_VER_9_0) return E_INVALIDARG;
    version_ = v;
    return S_OK;
  }

  // IWMCodecInfo
  STDMETHODIMP GetCodecInfoCount(REFGUID type, DWORD* pc) override {
    if (!pc) return E_POINTER;
    *pc = DWORD(Codecs(type).size());
    return S_OK;
  }

  // Codecs and formats are addressed by zero-based position in the list for the given type, so a
  // valid index is below the count, and an index equal to the count is refused.
  STDMETHODIMP GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* pc) override {
    if (!pc) return E_POINTER;
    const std::vector<CodecEntry>& c = Codecs(type);
    if (codec >= c.size()) return E_INVALIDARG;
    *pc = DWORD(c[codec].formats.size());
    return S_OK;
  }

  // The configuration is built over a copy of the listed stream, so a caller may change what it
  // receives without altering the list for later callers.
  STDMETHODIMP GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    const CodecFormat* f = Format(type, codec, format);
    if (!f) return E_INVALIDARG;
    return CWMStreamConfig::Create(f->stream, pp);
  }

  STDMETHODIMP GetCodecName(REFGUID type, DWORD codec, WCHAR* name, DWORD* pcch) override {
    const std::vector<CodecEntry>& c = Codecs(type);
    if (codec >= c.size()) return E_INVALIDARG;
    return CopyOut(c[codec].name, name, pcch);
  }

  // Returns the description and, if pp is given, a stream configuration as well. A caller that
  // first asks for the text length can leave pp null in that call and avoid creating an object it
  // does not need.
  STDMETHODIMP GetCodecFormatDesc(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** pp, WCHAR* desc,
                                  DWORD* pcch) override {
    const CodecFormat* f = Format(type, codec, format);
    if (!f) return E_INVALIDARG;
    if (pp) {
      HRESULT hr = CWMStreamConfig::Create(f->stream, pp);
      if (FAILED(hr)) return hr;
    }
    return CopyOut(f->description, desc, pcch);
  }

  // The indexes are only checked for validity; the answer comes from BoolProp and is the same for
  // all formats.
  STDMETHODIMP GetCodecFormatProp(REFGUID type, DWORD codec, DWORD format, const WCHAR* name, WMT_ATTR_DATATYPE* pt,
                                  BYTE* value, DWORD* size) override {
    if (!Format(type, codec, format) || !name) return E_INVALIDARG;
    return BoolProp(name, pt, value, size);
  }

  STDMETHODIMP GetCodecProp(REFGUID type, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE* pt, BYTE* value,
                            DWORD* size) override {
    if (codec >= Codecs(type).size() || !name) return E_INVALIDARG;
    return BoolProp(name, pt, value, size);
  }

  // The value is neither read nor stored, so a later GetCodecEnumerationSetting still reports
  // variable bit rate off and one pass.
  STDMETHODIMP SetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE t,
                                          const BYTE*, DWORD) override {
    if (codec >= Codecs(type).size() || !name) return E_INVALIDARG;
    // Formats are the same with and without variable bit rate and for any number of passes.
    if (std::u16string(name) == g_wszVBREnabled && t == WMT_TYPE_BOOL) return S_OK;
    if (std::u16string(name) == g_wszNumPasses && t == WMT_TYPE_DWORD) return S_OK;
    // Reached for an unknown name and also for a known name given with the wrong data type.
    return NS_E_UNSUPPORTED_PROPERTY;
  }

  STDMETHODIMP GetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE* pt,
                                          BYTE* value, DWORD* size) override {
    if (codec >= Codecs(type).size() || !name) return E_INVALIDARG;
    return BoolProp(name, pt, value, size);
  }

 private:
  // Collects pointers to the rows of the selected version in table order. They stay valid after
  // the call because the table is static; only the list itself belongs to the caller.
  std::vector<const SysProfile*> VersionProfiles() const {
    std::vector<const SysProfile*> out;
    for (const SysProfile& sp : SystemProfiles())
      if (sp.version == version_) out.push_back(&sp);
    return out;
  }

  // Shared bounds check for codec and format; null means one of them is out of range. The codec is
  // tested first, since c[codec] may be read only once it is known to exist. The pointer leads
  // into the list behind Codecs, so that list has to outlive its use.
  static const CodecFormat* Format(REFGUID type, DWORD codec, DWORD format) {
    const std::vector<CodecEntry>& c = Codecs(type);
    if (codec >= c.size() || format >= c[codec].formats.size()) return nullptr;
    return &c[codec].formats[format];
  }

  // The codecs answer the variable-bit-rate question: supported, one pass.
  static HRESULT BoolProp(const WCHAR* name, WMT_ATTR_DATATYPE* pt, BYTE* value, DWORD* size) {
    // The type and size are required even for a size query; only value may be null. The callers
    // have already turned away a null name, which the string below could not be built from.
    if (!pt || !size) return E_POINTER;
    // Making a string of the name lets the comparisons below look at the text rather than at
    // addresses.
    std::u16string n(name);
    DWORD v;
    if (n == g_wszIsVBRSupported || n == g_wszVBREnabled) {
      *pt = WMT_TYPE_BOOL;
      // Variable bit rate is reported as supported (1) but not enabled (0). Both a BOOL and a
      // DWORD take four bytes here, so one DWORD variable serves all three names.
      v = n == g_wszIsVBRSupported ? 1 : 0;
    } else if (n == g_wszNumPasses) {
      *pt = WMT_TYPE_DWORD;
      v = 1;
    } else {
      return NS_E_UNSUPPORTED_PROPERTY;
    }
    // With a null value the caller learns the type and the size, 4. With a buffer, a *size of 2
    // gives the error and leaves *size as it was, while 4 or more copies the value and sets *size
    // to 4.
    if (value) {
      if (*size < sizeof v) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(value, &v, sizeof v);
    }
    *size = sizeof v;
    return S_OK;
  }

  // Until the caller selects another version, counting and loading by index work on the version 8
  // profiles.
  WMT_VERSION version_ = WMT_VER_8_0;
};

}  // namespace

}  // namespace zrwmf

// Exported with C linkage so that callers find it under its plain name. The caller receives the
// manager with one reference and destroys it by releasing that reference.
extern "C" HRESULT STDMETHODCALLTYPE WMCreateProfileManager(IWMProfileManager** pp) {
  if (!pp) return E_POINTER;
  auto* m = new zrwmf::CWMProfileManager;
  // Raises the count from zero to one for the caller; without it the first matching AddRef and
  // Release pair would already delete the object.
  m->NonDelegatingAddRef();
  *pp = static_cast<IWMProfileManager2*>(m);
  return S_OK;
}
