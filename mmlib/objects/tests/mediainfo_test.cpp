// The media-information object created as a client creates it (by ProgID, after the library's
// registration), checked against ffprobe on clips made at test time.
#include <gtest/gtest.h>

#include <dshow.h>
#include <qedit.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ff_support.h"
#include "graph_test_support.h"
#include "objects/media_info.h"
#include "objects/wm_profiles.h"

namespace {

using graphtest::Clip;
using graphtest::Wide;

// Text exactly as ffprobe printed it, key to value; Num does the conversion. The streams stay in
// ffprobe's order. An empty streams vector also stands for a command that could not be run, so
// callers check for that before comparing.
struct Probe {
  std::vector<std::map<std::string, std::string>> streams;
  std::map<std::string, std::string> format;
};

// ffprobe's view of a file: one map per stream, and the container's.
Probe RunProbe(const std::string& path) {
  Probe p;
  // nw=0 keeps the [STREAM] and [FORMAT] section lines, which the loop below needs to tell one map
  // from the next. The path is put between single quotes, so it must not contain one.
  std::string cmd = "ffprobe -v error -show_entries stream=codec_type,width,height,sample_rate,channels,duration"
                    " -show_entries format=duration,size -of default=nw=0 '" + path + "'";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return p;
  char line[512];
  // The map that key=value lines go into, or null between sections. emplace_back may move the
  // earlier maps, so the pointer is taken afresh after each growth and never kept across one.
  std::map<std::string, std::string>* cur = nullptr;
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s == "[STREAM]") {
      p.streams.emplace_back();
      cur = &p.streams.back();
    } else if (s == "[FORMAT]") {
      cur = &p.format;
    } else if (s.rfind("[/", 0) == 0) {
      // A closing line such as [/STREAM] ends the section, and lines outside a section are
      // dropped.
      cur = nullptr;
    } else if (cur) {
      // Splits at the first '=' only, so "width=176" becomes width and 176, and a value may itself
      // contain '='. A line without '=' is ignored.
      size_t eq = s.find('=');
      if (eq != std::string::npos) (*cur)[s.substr(0, eq)] = s.substr(eq + 1);
    }
  }
  pclose(f);
  return p;
}

// A missing key and ffprobe's "N/A" both give -1, which lets a caller test for "> 0" before
// trusting a duration. Any other text that is not a number makes std::stod throw.
double Num(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() || it->second == "N/A" ? -1 : std::stod(it->second);
}

// Takes over the BSTR and frees it, so the caller must not use or free it afterwards. The length
// comes from the BSTR itself, not from a terminator, and null gives an empty string.
std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

// Compared as text with what get_StreamType returns, so the braces and the upper-case digits
// matter.
const char16_t kVideoType[] = u"{73646976-0000-0010-8000-00AA00389B71}";

// The registrations and the loaded library are made once for the suite, while each test gets its
// own media-information object in SetUp. The profile manager is created only when a test first
// asks for it through Manager(). Interface pointers must be gone before the library is unloaded,
// because their code lives in it.
class MediaInfoTest : public graphtest::GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    // The media detector, as the runtime's registration serves it.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &detCookie_));
    // The registration holds its own reference to the factory, so the local one can go.
    factory->Release();
    HMODULE lib = LoadLibraryA(ZRMM17_PATH);
    ASSERT_NE(nullptr, lib);
    // Run through the exported entry point, as a registration tool would do it. SetUp's ProgID
    // lookups depend on this having succeeded.
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(lib, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
    library_ = lib;
    // The returned paths are dropped; asking for the clips here does the work before the first
    // test. The tests ask for the paths again.
    for (Clip clip : {Clip::Mp4H264Aac, Clip::MpegPs, Clip::Wav}) graphtest::ClipPath(clip);
  }
  // Undoes the set-up in reverse order. The null check covers a set-up that stopped before the
  // library was registered, since library_ is set only after that.
  static void TearDownTestSuite() {
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    CoRevokeClassObject(detCookie_);
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmMediaInfo", &clsid));
    // The ProgID must lead to the same class identifier that the headers declare, so that clients
    // using either one get the same class.
    ASSERT_TRUE(IsEqualCLSID(clsid, CLSID_zrmmMediaInfo));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IzrmmMediaInfo,
                                     reinterpret_cast<void**>(&info_)));
  }
  // Releases the pointers by hand because the members' own destructors would run only after
  // GraphTest::TearDown.
  void TearDown() override {
    manager_.Release();
    info_.Release();
    GraphTest::TearDown();
  }
  // Hands back the result unchecked, because some tests expect a refusal. The string remains the
  // caller's under COM rules for input arguments, so it is freed here whatever the result.
  HRESULT Open(const std::string& path) {
    BSTR name = SysAllocString(Wide(path).c_str());
    HRESULT hr = info_->put_sourcefile(name);
    SysFreeString(name);
    return hr;
  }
  // The profile manager, created by its ProgID on first use.
  IzrmmWMProfileManager* Manager() {
    // Returns a borrowed pointer that the fixture owns. Failures are EXPECTs, as ASSERT cannot be
    // used in a function that returns a value; tests therefore start with ASSERT_TRUE(Manager())
    // and may then use manager_ directly.
    if (!manager_) {
      CLSID clsid = GUID_NULL;
      EXPECT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmWMProfileManager", &clsid));
      EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IzrmmWMProfileManager,
                                       reinterpret_cast<void**>(&manager_)));
    }
    return manager_;
  }
  // If saving fails, the test is marked failed and an empty string comes back, as text is still
  // null.
  std::u16string Save(IzrmmWMProfile* p, LONG flags) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, Manager()->SaveProfileEx(p, flags, &text));
    return Take(text);
  }
  // The first system profile with a video stream.
  CComPtr<IzrmmWMProfile> VideoProfile() {
    LONG count = 0;
    Manager()->get_SystemProfileCount(&count);
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IzrmmWMProfile> p;
      // A profile that does not load is passed over, so one bad entry does not end the search. If
      // none has a video stream the result is null, which the caller has to check.
      if (FAILED(Manager()->LoadSystemProfile(i, &p))) continue;
      LONG streams = 0;
      p->get_StreamCount(&streams);
      for (LONG s = 0; s < streams; ++s) {
        CComPtr<IzrmmWMStreamConfig> c;
        BSTR type = nullptr;
        // The order matters: c is used only once GetStream has filled it, and the type string is
        // taken, and so freed, only once it has been returned.
        if (SUCCEEDED(p->GetStream(s, &c)) && SUCCEEDED(c->get_StreamType(&type)) && Take(type) == kVideoType)
          return p;
      }
    }
    return nullptr;
  }
  static inline HMODULE library_ = nullptr;
  static inline DWORD detCookie_ = 0;
  CComPtr<IzrmmMediaInfo> info_;
  CComPtr<IzrmmWMProfileManager> manager_;
};

// Runs the same comparison on three containers, including one with sound only. For each clip the
// streams are checked first, one by one, and then the members that describe the whole source,
// which build on the stream durations collected in the loop.
TEST_F(MediaInfoTest, AgreesWithFfprobe) {
  const std::u16string kVideo = u"{73646976-0000-0010-8000-00AA00389B71}";
  const std::u16string kAudio = u"{73647561-0000-0010-8000-00AA00389B71}";
  for (Clip clip : {Clip::Mp4H264Aac, Clip::MpegPs, Clip::Wav}) {
    std::string path = graphtest::ClipPath(clip);
    ASSERT_FALSE(path.empty());
    SCOPED_TRACE(path);
    Probe probe = RunProbe(path);
    ASSERT_FALSE(probe.streams.empty());
    ASSERT_EQ(S_OK, Open(path));
    LONG count = -1;
    ASSERT_EQ(S_OK, info_->get_OutputStreams(&count));
    ASSERT_EQ(LONG(probe.streams.size()), count);
    double longest = 0;
    int seenVideo = 0, seenAudio = 0;
    for (LONG i = 0; i < count; ++i) {
      // Selects the stream that the stream, video and audio getters below describe, so it has to
      // come before them.
      ASSERT_EQ(S_OK, info_->put_CurrentStream(i));
      BSTR type = nullptr;
      ASSERT_EQ(S_OK, info_->get_StreamType(&type));
      std::u16string t = Take(type);
      double duration = 0;
      ASSERT_EQ(S_OK, info_->get_StreamDuration(&duration));
      longest = std::max(longest, duration);
      // Streams may come in another order than ffprobe's: match by kind.
      const char* kind = t == kVideo ? "video" : t == kAudio ? "audio" : "other";
      const std::map<std::string, std::string>* ref = nullptr;
      // Position of this stream among those of its kind. For a second audio stream nth is 1: the
      // first audio entry lowers it to 0, the second matches and becomes ref, and later ones see a
      // negative number. The && means that entries of another kind do not lower it.
      int nth = t == kVideo ? seenVideo++ : seenAudio++;
      for (auto& s : probe.streams)
        if (s.at("codec_type") == kind && nth-- == 0) ref = &s;
      ASSERT_NE(nullptr, ref) << kind;
      // Some containers give no duration per stream. Num then returns -1 and the container's
      // duration is used instead.
      double refDuration = Num(*ref, "duration") > 0 ? Num(*ref, "duration") : Num(probe.format, "duration");
      EXPECT_NEAR(refDuration, duration, 0.05) << kind;
      if (t == kVideo) {
        LONG w = 0, h = 0;
        EXPECT_EQ(S_OK, info_->get_VideoWidth(&w));
        EXPECT_EQ(S_OK, info_->get_VideoHeight(&h));
        EXPECT_EQ(LONG(Num(*ref, "width")), w);
        // A DirectShow bitmap height may be negative to mark the row order, so only its size is
        // compared.
        EXPECT_EQ(LONG(Num(*ref, "height")), std::labs(h));
        LONG frames = 0;
        EXPECT_EQ(S_OK, info_->get_VideoFrames(&frames));
        EXPECT_GT(frames, 0);
      } else {
        // Only audio gets here: ffprobe has no codec type called "other", so a stream of neither
        // kind has already failed at the check of ref.
        LONG rate = 0, channels = 0;
        EXPECT_EQ(S_OK, info_->get_AudioSamplesPerSec(&rate));
        EXPECT_EQ(S_OK, info_->get_AudioChannels(&channels));
        EXPECT_EQ(LONG(Num(*ref, "sample_rate")), rate);
        EXPECT_EQ(LONG(Num(*ref, "channels")), channels);
      }
      BSTR name = nullptr;
      EXPECT_EQ(S_OK, info_->get_StreamSubtypeName(&name));
      std::u16string subtypeName = Take(name);
      if (t == kVideo) {
        // Asked of video only; an audio subtype may go without a name of its own.
        EXPECT_NE(u"Unknown", subtypeName);
      }
      EXPECT_EQ(S_OK, info_->get_StreamTypeName(&name));
      EXPECT_EQ(t == kVideo ? u"Video" : u"Audio", Take(name));
    }
    double total = 0, size = 0;
    EXPECT_EQ(S_OK, info_->get_SourceDuration(&total));
    // The source's duration is that of its longest stream, the very same number, hence the exact
    // comparison. Against ffprobe a tolerance of 0.05 seconds is allowed.
    EXPECT_DOUBLE_EQ(longest, total);
    EXPECT_NEAR(Num(probe.format, "duration"), total, 0.05);
    EXPECT_EQ(S_OK, info_->get_SourceFileSize(&size));
    EXPECT_EQ(Num(probe.format, "size"), size);
    LONG bitRate = 0;
    EXPECT_EQ(S_OK, info_->get_SourceBitRate(&bitRate));
    // An average over the whole file, container overhead included, with the fraction cut off:
    // 100000 bytes lasting 2 seconds give 400000 bits per second.
    EXPECT_EQ(LONG(size * 8 / total), bitRate);
    BSTR file = nullptr;
    EXPECT_EQ(S_OK, info_->get_sourcefile(&file));
    EXPECT_EQ(Wide(path), Take(file));
    CComPtr<IUnknown> source;
    EXPECT_EQ(S_OK, info_->get_SourceFilter(&source));
    EXPECT_TRUE(source);
    BSTR clsid = nullptr;
    EXPECT_EQ(S_OK, info_->get_SourceFilterClassID(&clsid));
    // A class identifier as text: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(38u, Take(clsid).size());
    BSTR formatName = nullptr;
    EXPECT_EQ(S_OK, info_->get_SourceFormatName(&formatName));
    EXPECT_FALSE(Take(formatName).empty());
    BSTR filterName = nullptr;
    // The name is the class key's default value in the registry.
    BSTR classText = nullptr;
    ASSERT_EQ(S_OK, info_->get_SourceFilterClassID(&classText));
    std::u16string classKey = u"CLSID\\" + Take(classText);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const char16_t kName[] = u"Source Under Test";
    // The null value name addresses the key's default value, and sizeof counts the terminator,
    // which REG_SZ data should include. The file was opened before this write, so the getter has
    // to read the registry when it is asked, not at opening.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kName), sizeof(kName));
    RegCloseKey(key);
    EXPECT_EQ(S_OK, info_->get_SourceFilterName(&filterName));
    EXPECT_EQ(u"Source Under Test", Take(filterName));
    CComPtr<IzrmmMediaTypeDisp> sourceType;
    EXPECT_EQ(S_OK, info_->get_SourceMediaType(&sourceType));
  }
}

// The video bit rate is the one the stream states, as ffprobe reads it, and none (0) for an
// MPEG-2 stream made at a fixed quantiser, which states no rate: never the rate of the
// uncompressed pictures.
TEST_F(MediaInfoTest, VideoBitRateIsTheStatedOne) {
  struct {
    const char* name;
    const char* codecs;
    // Whether ffprobe is expected to report a bit rate for the clip.
    bool stated;
  } cases[] = {
      {"quantised.mpg", "-c:v mpeg2video -q:v 4 -f vob", false},
      {"quantised.m2v", "-c:v mpeg2video -q:v 4 -f mpeg2video", false},
      {"rated.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -b:v 300k", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the path is wanted here; ffmpeg's -y lets it overwrite the empty file.
    std::string path = graphtest::WriteTempFile(c.name, "");
    ASSERT_NE("", fftest::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=1 ") +
                              c.codecs + " '" + path + "' 2>&1 && echo ok"));
    std::string probed = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 '" +
                                     path + "'");
    ASSERT_FALSE(probed.empty());
    // ffprobe prints "N/A" where the stream states no rate, which corresponds to 0 from the
    // object. Otherwise std::stol reads the digits and stops at the line end.
    LONG expected = probed[0] == 'N' ? 0 : LONG(std::stol(probed));
    // Checks the clip itself: had the encoder written a rate where none is meant, or the reverse,
    // the case would not test what it is there for.
    EXPECT_EQ(c.stated, expected > 0) << probed;
    ASSERT_EQ(S_OK, Open(path));
    LONG count = 0;
    ASSERT_EQ(S_OK, info_->get_OutputStreams(&count));
    bool seen = false;
    for (LONG i = 0; i < count; ++i) {
      ASSERT_EQ(S_OK, info_->put_CurrentStream(i));
      BSTR type = nullptr;
      ASSERT_EQ(S_OK, info_->get_StreamType(&type));
      if (Take(type) != kVideoType) continue;
      seen = true;
      // rate starts at -1 so that an expected 0 must really have been written by the getter.
      LONG width = 0, rate = -1;
      EXPECT_EQ(S_OK, info_->get_VideoWidth(&width));
      EXPECT_EQ(176, width);
      EXPECT_EQ(S_OK, info_->get_VideoBitRate(&rate));
      EXPECT_EQ(expected, rate);
    }
    // Without this, a clip in which no video stream was found would pass with nothing compared.
    EXPECT_TRUE(seen);
  }
}

TEST_F(MediaInfoTest, NamesThatAreRefused) {
  for (const char* name : {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", "/cd/Track01.CDA"}) {
    EXPECT_EQ(E_NOTIMPL, Open(name)) << name;
    CComPtr<IErrorInfo> error;
    // GetErrorInfo hands over the thread's error object and clears it, so the second name has to
    // set an error of its own to pass. With no error set it would return S_FALSE.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &error));
    BSTR text = nullptr;
    error->GetDescription(&text);
    // Position 0 means that the description starts with this prefix.
    EXPECT_EQ(0u, Take(text).find(u"ZRMM Error"));
  }
  EXPECT_EQ(E_POINTER, info_->put_sourcefile(nullptr));
  LONG count = -1;
  // A refused name leaves the object usable and with no streams. The count starts at -1, so the 0
  // has to come from the call.
  EXPECT_EQ(S_OK, info_->get_OutputStreams(&count));
  EXPECT_EQ(0, count);
  // Without a source filter the source members have nothing to describe.
  LONG format = -1;
  EXPECT_EQ(E_NOTIMPL, info_->get_SourceFormat(&format));
  // No source is open here either, yet the result is E_POINTER: the null argument is noticed
  // before the missing source.
  EXPECT_EQ(E_POINTER, info_->get_SourceDuration(nullptr));

  std::string junk = graphtest::WriteTempFile("junk.bin", std::string(300, '\x5a'));
  // The result is deliberately not checked; what matters is that unrecognisable content yields no
  // streams.
  Open(junk);
  EXPECT_EQ(S_OK, info_->get_OutputStreams(&count));
  EXPECT_EQ(0, count);
}

TEST_F(MediaInfoTest, DetectorThroughTheWrapperAndDispatch) {
  CComQIPtr<IzrmmObjectWrapper> wrapper(info_);
  ASSERT_TRUE(wrapper);
  CComPtr<IUnknown> det;
  EXPECT_EQ(S_OK, wrapper->GetWrappedObject(&det));
  CComQIPtr<IMediaDet> asDet(det);
  EXPECT_TRUE(asDet);
  // The detector can be read through the wrapper but not replaced, unlike the objects in the
  // profile wrappers, whose SetWrappedObject does look at what it is given.
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));

  CComQIPtr<IDispatch> disp(info_);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"sourcefile")};
  DISPID id = 0;
  ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  // Clients may have this number compiled in, so it has to stay the same when members are added or
  // moved.
  EXPECT_EQ(5, id);
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(Wide(graphtest::ClipPath(Clip::Wav)).c_str());
  // For a property put, Invoke expects the new value as a named argument carrying this special
  // identifier, hence one argument and one named argument in params.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&arg, &put, 1, 1};
  EXPECT_EQ(S_OK, disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                               nullptr));
  // The caller still owns the arguments after Invoke; this frees the string.
  VariantClear(&arg);
  LONG count = 0;
  EXPECT_EQ(S_OK, info_->get_OutputStreams(&count));
  EXPECT_EQ(1, count);
  LONG tag = 0;
  // No stream has been selected since the file was opened, so this also shows that the getters
  // work on a current stream without put_CurrentStream.
  EXPECT_EQ(S_OK, info_->get_AudioFormatTag(&tag));
  EXPECT_EQ(1, tag);
  LONG width = 0;
  // A video member asked of an audio stream fails instead of returning a zero width.
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, info_->get_VideoWidth(&width));
}

// Covers the ways a name is found. 0x44495658 is stored as the bytes 58 56 49 44, which spell
// XVID; small values such as 0x55 are wave format tags with names of their own. The avc1 entry has
// a different tail, with which four characters are still read but 0x301 is Unknown. ZMRT is not
// what the bytes of its value spell, so listed names must be tried before spelling out the bytes.
TEST(MediaTypeNameTest, Table) {
  struct {
    GUID guid;
    const char16_t* name;
  } cases[] = {
      {{0x44495658, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"XVID"},
      {{0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"MPEGLAYER3"},
      {{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"PCM"},
      {{0x00000011, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"DVI_ADPCM"},
      {{0x00000163, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"WMAudio V9 Lossless"},
      {{0x31637661, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}}, u"avc1"},
      {{0x00000301, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}}, u"Unknown"},
      {{0x74726C6D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"ZMRT"},
      {MEDIATYPE_Video, u"Video"},
      {MEDIASUBTYPE_MPEG2_VIDEO, u"MPEG2_VIDEO"},
      {{0x12345678, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}}, u"Unknown"},
  };
  for (auto& c : cases) {
    // Room for four characters and the terminator, for names spelled from the identifier. The
    // result may point into this buffer, so it is copied into a string while the buffer still
    // exists.
    char16_t buffer[5];
    EXPECT_EQ(std::u16string(c.name), std::u16string(MediaTypeName(c.guid, buffer)));
  }
}

// ---- Windows Media profiles ----



TEST_F(MediaInfoTest, SystemProfileReferenceRoundTrip) {
  ASSERT_TRUE(Manager());
  LONG count = 0;
  ASSERT_EQ(S_OK, manager_->get_SystemProfileCount(&count));
  ASSERT_GT(count, 0);
  CComPtr<IzrmmWMProfile> system;
  ASSERT_EQ(S_OK, manager_->LoadSystemProfile(0, &system));
  std::u16string line = Save(system, zrmmWMProfileManager_Save_System);
  ASSERT_EQ(0u, line.find(u"<profile-system guid=\"{"));
  // Five characters: the closing quote, the slash, the bracket and the line end.
  EXPECT_EQ(u"\"/>\r\n", line.substr(line.size() - 5));
  std::u16string full = Save(system, zrmmWMProfileManager_Save_Default);
  EXPECT_NE(line, full);

  // The reference loads the same profile; single quotes and extra blanks are read too.
  std::u16string id = line.substr(22, 38);
  for (std::u16string text : {line, u"  <  profile-system\tguid =  '" + id + u"'/>", u"<profile-system guid=" + id}) {
    CComPtr<IzrmmWMProfile> again;
    BSTR b = SysAllocString(text.c_str());
    EXPECT_EQ(S_OK, manager_->LoadProfileByData(b, &again));
    SysFreeString(b);
    ASSERT_TRUE(again);
    EXPECT_EQ(full, Save(again, zrmmWMProfileManager_Save_Default));
  }
  // Unquoted and directly followed by "/>": the identifier does not parse.
  BSTR bad = SysAllocString((u"<profile-system guid=" + id + u"/>").c_str());
  CComPtr<IzrmmWMProfile> none;
  // With no quote to end it, the token runs on through the slash and bracket, as the Pattern test
  // shows for {X}/>.
  EXPECT_EQ(CO_E_CLASSSTRING, manager_->LoadProfileByData(bad, &none));
  SysFreeString(bad);

  // The runtime's own text loads back to the same text.
  BSTR fullText = SysAllocString(full.c_str());
  CComPtr<IzrmmWMProfile> fromText;
  EXPECT_EQ(S_OK, manager_->LoadProfileByData(fullText, &fromText));
  SysFreeString(fullText);
  ASSERT_TRUE(fromText);
  // Saved with the system flag, yet the full text is expected: a profile loaded from full text is
  // no longer tied to a system identifier, so no short reference can be written for it.
  EXPECT_EQ(full, Save(fromText, zrmmWMProfileManager_Save_System));

  // An empty profile has no identifier: the full text either way.
  CComPtr<IzrmmWMProfile> empty;
  ASSERT_EQ(S_OK, manager_->CreateEmptyProfile(zrmmWMT_VER_8_0, &empty));
  EXPECT_EQ(Save(empty, zrmmWMProfileManager_Save_Default), Save(empty, zrmmWMProfileManager_Save_System));
  LONG version = 0;
  EXPECT_EQ(S_OK, empty->get_Version(&version));
  EXPECT_EQ(zrmmWMT_VER_8_0, version);
}

TEST_F(MediaInfoTest, StreamsAndExclusions) {
  ASSERT_TRUE(Manager());
  CComPtr<IzrmmWMProfile> profile = VideoProfile();
  ASSERT_TRUE(profile);
  CComPtr<IzrmmWMStreamConfig> a, b, byNumber;
  ASSERT_EQ(S_OK, profile->GetStream(0, &a));
  ASSERT_EQ(S_OK, profile->GetStream(0, &b));
  // Each call makes a new wrapper, so pointers cannot be compared to find out whether two streams
  // are the same.
  EXPECT_NE(a.p, b.p);
  LONG number = 0;
  ASSERT_EQ(S_OK, a->get_StreamNumber(&number));
  // Stream numbers are 16 bits wide inside and the upper bits are dropped: 65536 + 1 asks for
  // stream 1.
  ASSERT_EQ(S_OK, profile->GetStreamByNumber(65536 + number, &byNumber));
  LONG again = 0;
  byNumber->get_StreamNumber(&again);
  EXPECT_EQ(number, again);

  // Key-frame spacing: seconds outside, 100-ns units inside.
  CComPtr<IzrmmWMStreamConfig> video;
  LONG streams = 0;
  profile->get_StreamCount(&streams);
  for (LONG i = 0; i < streams && !video; ++i) {
    CComPtr<IzrmmWMStreamConfig> c;
    BSTR type = nullptr;
    profile->GetStream(i, &c);
    if (SUCCEEDED(c->get_StreamType(&type)) && Take(type) == kVideoType) video = c;
  }
  ASSERT_TRUE(video);
  double seconds = 0;
  ASSERT_EQ(S_OK, video->put_MaxKeyFrameSpacing(8.0));
  ASSERT_EQ(S_OK, video->get_MaxKeyFrameSpacing(&seconds));
  EXPECT_DOUBLE_EQ(8.0, seconds);
  // This is 1.5 units of 100 ns. The fraction is dropped, leaving 1 unit, which reads back as 1e-7
  // seconds.
  ASSERT_EQ(S_OK, video->put_MaxKeyFrameSpacing(0.00000015));
  ASSERT_EQ(S_OK, video->get_MaxKeyFrameSpacing(&seconds));
  EXPECT_DOUBLE_EQ(1e-7, seconds);
  // Too large for a 64-bit count of units, and the next value is not a number at all. Converting
  // either to an integer is undefined in C++, so they have to be refused beforehand.
  EXPECT_EQ(E_INVALIDARG, video->put_MaxKeyFrameSpacing(1e300));
  EXPECT_EQ(E_INVALIDARG, video->put_MaxKeyFrameSpacing(std::nan("")));
  CComPtr<IzrmmMediaTypeDisp> type;
  EXPECT_EQ(S_OK, video->GetMediaType(&type));
  EXPECT_TRUE(type);

  CComPtr<IzrmmWMMutualExclusion> me;
  ASSERT_EQ(S_OK, profile->CreateNewMutualExclusion(&me));
  ASSERT_EQ(S_OK, me->AddStream(1));
  // Cut to 16 bits like the number above: 65538 - 65536 = 2, which is what index 1 returns below.
  ASSERT_EQ(S_OK, me->AddStream(65538));
  LONG count = 0, stream = 0;
  EXPECT_EQ(S_OK, me->get_StreamCount(&count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(DISP_E_BADINDEX, me->GetStream(-1, &stream));
  // Valid indexes run from 0 to count - 1, so count itself is already outside.
  EXPECT_EQ(DISP_E_BADINDEX, me->GetStream(count, &stream));
  EXPECT_EQ(S_OK, me->GetStream(1, &stream));
  EXPECT_EQ(2, stream);
  BSTR mutex = SysAllocString(u"{D6E22A01-35DA-11D1-9034-00A0C90349BE}");
  EXPECT_EQ(S_OK, me->put_Type(mutex));
  SysFreeString(mutex);
  BSTR got = nullptr;
  EXPECT_EQ(S_OK, me->get_Type(&got));
  EXPECT_EQ(u"{D6E22A01-35DA-11D1-9034-00A0C90349BE}", Take(got));
}

TEST_F(MediaInfoTest, EmptyWrappersAndCodecs) {
  ASSERT_TRUE(Manager());
  CComPtr<IzrmmObjectWrapper> wrapper;
  ASSERT_EQ(S_OK, CreateZrmmWMProfile(&wrapper));
  CComQIPtr<IzrmmWMProfile> profile(wrapper);
  ASSERT_TRUE(profile);
  BSTR name = nullptr;
  EXPECT_EQ(E_NOINTERFACE, profile->get_Name(&name));
  // With nothing wrapped, this member reports the missing object even for a null argument.
  // get_Bitrate below does it the other way round and checks the pointer first.
  EXPECT_EQ(E_NOINTERFACE, profile->get_Name(nullptr));
  CComPtr<IUnknown> inner;
  EXPECT_EQ(E_NOINTERFACE, wrapper->GetWrappedObject(&inner));
  // A wrapped object of the wrong kind is refused and the old one kept.
  EXPECT_EQ(E_NOINTERFACE, wrapper->SetWrappedObject(manager_));

  CComPtr<IzrmmObjectWrapper> config;
  ASSERT_EQ(S_OK, CreateZrmmWMStreamConfig(&config));
  CComQIPtr<IzrmmWMStreamConfig> c(config);
  EXPECT_EQ(E_POINTER, c->get_Bitrate(nullptr));
  LONG rate = 0;
  EXPECT_EQ(E_NOINTERFACE, c->get_Bitrate(&rate));

  BSTR video = SysAllocString(kVideoType);
  LONG codecs = 0;
  EXPECT_EQ(S_OK, manager_->GetCodecInfoCount(video, &codecs));
  // The number of codecs depends on the installed runtime and may be 0, so a name is asked for
  // only if there is one.
  if (codecs > 0) {
    BSTR codec = nullptr;
    EXPECT_EQ(S_OK, manager_->GetCodecName(video, 0, &codec));
    EXPECT_FALSE(Take(codec).empty());
  }
  BSTR bad = SysAllocString(u"video");
  EXPECT_EQ(CO_E_CLASSSTRING, manager_->GetCodecInfoCount(bad, &codecs));
  SysFreeString(bad);
  SysFreeString(video);
}

// What the pattern accepts: leading blanks, either kind of quote or none, and blanks around the
// equals sign. The tag's end is not required, the tag name is case-sensitive, and an empty
// identifier is no match. Without quotes the identifier takes in whatever follows it.
TEST(SystemProfileReferenceTest, Pattern) {
  struct {
    const char16_t* text;
    bool match;
    const char16_t* id;
  } cases[] = {
      {u"<profile-system guid=\"{X}\"/>", true, u"{X}"},
      {u"<profile-system guid='{X}'/>", true, u"{X}"},
      {u"\r\n\t<profile-system guid = {X}", true, u"{X}"},
      {u"<profile-system guid={X}/>", true, u"{X}/>"},
      {u"<Profile-system guid={X}", false, u""},
      {u"<profile-system guid=", false, u""},
      {u"<profile version=\"589824\"", false, u""},
  };
  for (auto& c : cases) {
    std::u16string id;
    EXPECT_EQ(c.match, ParseSystemProfileReference(c.text, &id));
    // The identifier is compared only after a match; for a refused text its content is left open.
    if (c.match) {
      EXPECT_EQ(std::u16string(c.id), id);
    }
  }
  // An identifier of 1024 characters is over the permitted length and is refused as a whole, not
  // cut short.
  std::u16string longToken = u"<profile-system guid=" + std::u16string(1024, u'a');
  std::u16string id;
  EXPECT_FALSE(ParseSystemProfileReference(longToken.c_str(), &id));
}

}  // namespace
