// The profile manager: system profiles, empty profiles, profile texts and codec information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wm_profile_text.h"
#include "wmsdk.h"

namespace {

// Exercises the profile manager through its COM interfaces and the profile text loader directly.
// The main check is a round trip: a profile is saved to text, loaded from that text and saved
// again, and the two texts must match. The fixture supplies one manager under two interfaces, and
// Save turns a profile into a string for the comparisons. The pointer template releases what it
// holds on destruction, but taking its address hands out the bare slot, so a slot is passed as an
// out parameter only while it is null.
template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

// Asks for the length with a null buffer first, then fetches the text into a buffer of that size.
// The length counts the terminating zero, which is cut off so that strings compare by their text
// alone: a reported 6 leaves 5 characters. A length of 0 gives an empty string instead of wrapping
// around.
std::u16string Save(IWMProfileManager* m, IWMProfile* p) {
  DWORD n = 0;
  EXPECT_EQ(S_OK, m->SaveProfile(p, nullptr, &n));
  std::u16string s(n, u'\0');
  EXPECT_EQ(S_OK, m->SaveProfile(p, s.data(), &n));
  s.resize(n ? n - 1 : 0);
  return s;
}

class ProfileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, WMCreateProfileManager(&mgr));
    // Both pointers reach the same manager, so a version set through mgr2 governs what mgr counts
    // and loads. A failed ASSERT here keeps the test body from running with null pointers.
    ASSERT_EQ(S_OK, mgr->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&mgr2)));
  }
  Ptr<IWMProfileManager> mgr;
  Ptr<IWMProfileManager2> mgr2;
};

TEST_F(ProfileManagerTest, SystemProfilesPerVersionRoundTripThroughText) {
  struct {
    WMT_VERSION version;
    // Number of system profiles expected for the version. Version 9.0 has none, so the inner loop
    // does not run for it.
    DWORD count;
  } versions[] = {{WMT_VER_4_0, 21}, {WMT_VER_7_0, 26}, {WMT_VER_8_0, 27}, {WMT_VER_9_0, 0}};
  WMT_VERSION v = 0;
  ASSERT_EQ(S_OK, mgr2->GetSystemProfileVersion(&v));
  // This must be read before the loop sets a version, because it checks the manager's initial
  // choice.
  EXPECT_EQ(DWORD(WMT_VER_8_0), v);
  for (auto& c : versions) {
    ASSERT_EQ(S_OK, mgr2->SetSystemProfileVersion(c.version));
    DWORD n = 0;
    ASSERT_EQ(S_OK, mgr->GetSystemProfileCount(&n));
    EXPECT_EQ(c.count, n);
    for (DWORD i = 0; i < n; ++i) {
      Ptr<IWMProfile> p;
      ASSERT_EQ(S_OK, mgr->LoadSystemProfile(i, &p));
      Ptr<IWMProfile2> p2;
      ASSERT_EQ(S_OK, p->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&p2)));
      // Starts as the null id so that a call which succeeds without filling it in is caught two
      // lines on.
      GUID id = GUID_NULL;
      ASSERT_EQ(S_OK, p2->GetProfileID(&id));
      EXPECT_NE(GUID_NULL, id);
      WMT_VERSION pv = 0;
      p->GetVersion(&pv);
      EXPECT_EQ(c.version, pv);
      DWORD streams = 0;
      p->GetStreamCount(&streams);
      EXPECT_GE(streams, 1u);
      // By id, the same profile; saved, loaded and saved again, the same text.
      Ptr<IWMProfile> byId;
      ASSERT_EQ(S_OK, mgr->LoadProfileByID(id, &byId));
      std::u16string text = Save(mgr, p);
      EXPECT_EQ(text, Save(mgr, byId));
      Ptr<IWMProfile> loaded;
      ASSERT_EQ(S_OK, mgr->LoadProfileByData(text.c_str(), &loaded));
      EXPECT_EQ(text, Save(mgr, loaded));
    }
  }
  // A version outside the known set is refused rather than rounded to a neighbour.
  EXPECT_EQ(E_INVALIDARG, mgr2->SetSystemProfileVersion(0x50000));
}

TEST_F(ProfileManagerTest, LoadByIdRefusesUnknownAndNull) {
  Ptr<IWMProfile> p;
  // A well-formed id that belongs to no profile. It gets a different error from the null id, which
  // counts as a bad argument.
  GUID unknown = ::zr::detail::ParseGuid("11111111-2222-3333-0102-030405060708");
  EXPECT_EQ(E_INVALIDPROFILE, mgr->LoadProfileByID(unknown, &p));
  // The slot must still be null after a failure, as it is passed out again below and an object
  // left in it would leak.
  EXPECT_EQ(nullptr, p.p);
  EXPECT_EQ(E_INVALIDARG, mgr->LoadProfileByID(GUID_NULL, &p));
  ASSERT_EQ(S_OK, mgr->LoadProfileByID(WMProfile_V80_256Video, &p));
}

// A profile built stream by stream the way the converter builds its device profiles: codec
// formats chosen from the codec information, changed, added; then saved and loaded.
TEST_F(ProfileManagerTest, BuiltProfileKeepsEverythingThroughText) {
  Ptr<IWMCodecInfo2> info;
  ASSERT_EQ(S_OK, mgr->QueryInterface(IID_IWMCodecInfo2, reinterpret_cast<void**>(&info)));
  DWORD codecs = 0;
  ASSERT_EQ(S_OK, info->GetCodecInfoCount(MEDIATYPE_Audio, &codecs));
  // With exactly one audio codec, index 0 in the calls below covers all the audio formats.
  ASSERT_EQ(1u, codecs);
  DWORD formats = 0;
  ASSERT_EQ(S_OK, info->GetCodecFormatCount(MEDIATYPE_Audio, 0, &formats));
  // The formats the device profiles look for: tag 0x161 at these rates.
  struct {
    DWORD bitrate, rate, channels;
  } wanted[] = {{16000, 22050, 1}, {128000, 44100, 2}};
  for (auto& w : wanted) {
    bool found = false;
    // Stops at the first match, but each format visited on the way must also pass the checks on
    // tag and block alignment.
    for (DWORD f = 0; f < formats && !found; ++f) {
      Ptr<IWMStreamConfig> sc;
      ASSERT_EQ(S_OK, info->GetCodecFormat(MEDIATYPE_Audio, 0, f, &sc));
      Ptr<IWMMediaProps> props;
      ASSERT_EQ(S_OK, sc->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)));
      DWORD cb = 0;
      // The first call yields the size of the whole media type, format block included. The buffer
      // has to outlive mt and wf, which point into what it holds.
      ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &cb));
      std::vector<BYTE> buf(cb);
      auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
      ASSERT_EQ(S_OK, props->GetMediaType(mt, &cb));
      ASSERT_EQ(FORMAT_WaveFormatEx, mt->formattype);
      auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
      EXPECT_EQ(0x161, wf->wFormatTag);
      EXPECT_GT(wf->nBlockAlign, 0);
      // The wave format counts bytes per second and the table bits: 16000 bits/s matches 2000
      // bytes/s, and 128000 matches 16000.
      found = wf->nAvgBytesPerSec * 8 == w.bitrate && wf->nSamplesPerSec == w.rate && wf->nChannels == w.channels;
    }
    EXPECT_TRUE(found) << w.bitrate;
  }
  DWORD n = 0;
  ASSERT_EQ(S_OK, info->GetCodecName(MEDIATYPE_Video, 0, nullptr, &n));
  std::u16string name(n, u'\0');
  ASSERT_EQ(S_OK, info->GetCodecName(MEDIATYPE_Video, 0, name.data(), &n));
  // Going through c_str() drops the terminator that the reported length includes; comparing name
  // itself would fail on it.
  EXPECT_EQ(u"Windows Media Video 9", std::u16string(name.c_str()));

  Ptr<IWMProfile> p;
  ASSERT_EQ(S_OK, mgr->CreateEmptyProfile(WMT_VER_9_0, &p));
  // Quotes, angle brackets and the ampersand have meaning in the profile text, so this name
  // survives the round trip only if it is escaped on saving and restored on loading.
  ASSERT_EQ(S_OK, p->SetName(u"WMV For SmartPhones \"<&>\""));
  Ptr<IWMStreamConfig> video;
  ASSERT_EQ(S_OK, info->GetCodecFormat(MEDIATYPE_Video, 0, 0, &video));
  Ptr<IWMVideoMediaProps> vp;
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&vp)));
  // Time is in 100 ns units, so this is 8 seconds.
  ASSERT_EQ(S_OK, vp->SetMaxKeyFrameSpacing(80000000));
  ASSERT_EQ(S_OK, vp->SetQuality(0));
  // Taking number 2 first leaves 1 free, which the new audio stream is expected to receive below.
  ASSERT_EQ(S_OK, video->SetStreamNumber(2));
  ASSERT_EQ(S_OK, video->SetBitrate(45000));
  ASSERT_EQ(S_OK, p->AddStream(video));
  EXPECT_EQ(NS_E_INVALID_STREAM, p->AddStream(video));  // stream number taken
  Ptr<IWMStreamConfig> audio;
  ASSERT_EQ(S_OK, p->CreateNewStream(MEDIATYPE_Audio, &audio));
  WORD num = 0;
  audio->GetStreamNumber(&num);
  EXPECT_EQ(1, num);
  Ptr<IWMPropertyVault> vault;
  ASSERT_EQ(S_OK, audio->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault)));
  BOOL yes = TRUE;
  // The vault takes raw bytes plus a type and a size; a BOOL is four bytes wide, not one.
  ASSERT_EQ(S_OK, vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&yes), sizeof yes));
  ASSERT_EQ(S_OK, p->AddStream(audio));
  Ptr<IWMMutualExclusion> me;
  ASSERT_EQ(S_OK, p->CreateNewMutualExclusion(&me));
  // The exclusion refers to the stream by its number, not by its index in the profile.
  ASSERT_EQ(S_OK, me->AddStream(2));
  ASSERT_EQ(S_OK, p->AddMutualExclusion(me));

  std::u16string text = Save(mgr, p);
  Ptr<IWMProfile> back;
  ASSERT_EQ(S_OK, mgr->LoadProfileByData(text.c_str(), &back));
  // Equal texts alone would not reveal a value dropped already by the first save, so the name, key
  // frame spacing and exclusion are also read back one by one.
  EXPECT_EQ(text, Save(mgr, back));
  DWORD len = 0;
  back->GetName(nullptr, &len);
  std::u16string nm(len, u'\0');
  back->GetName(nm.data(), &len);
  EXPECT_EQ(u"WMV For SmartPhones \"<&>\"", std::u16string(nm.c_str()));
  Ptr<IWMStreamConfig> v2;
  ASSERT_EQ(S_OK, back->GetStreamByNumber(2, &v2));
  Ptr<IWMVideoMediaProps> vp2;
  ASSERT_EQ(S_OK, v2->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&vp2)));
  LONGLONG spacing = 0;
  vp2->GetMaxKeyFrameSpacing(&spacing);
  EXPECT_EQ(80000000, spacing);
  DWORD mes = 0;
  back->GetMutualExclusionCount(&mes);
  EXPECT_EQ(1u, mes);
  // GetStream hands out copies: a change counts only after ReconfigStream.
  Ptr<IWMStreamConfig> copy;
  ASSERT_EQ(S_OK, back->GetStream(0, &copy));
  copy->SetBitrate(1);
  Ptr<IWMStreamConfig> again;
  back->GetStream(0, &again);
  DWORD br = 0;
  again->GetBitrate(&br);
  // The bitrate of 1 was set on the earlier copy only, so a fresh copy must not show it.
  EXPECT_NE(1u, br);
  ASSERT_EQ(S_OK, back->ReconfigStream(copy));
  Ptr<IWMStreamConfig> after;
  back->GetStream(0, &after);
  after->GetBitrate(&br);
  EXPECT_EQ(1u, br);
}

TEST(ProfileText, DamagedTextsAreRefused) {
  // Each entry breaks one thing, among them an unclosed tag, a wrong root element, an unknown
  // version, stream number 0, a stream without a media type, a major type that is no GUID, codec
  // data with an odd count of hex digits, and an exclusion naming stream 7 that the profile lacks.
  // The version 589824 is 0x90000, the value of WMT_VER_9_0, so those entries are refused for
  // their own defect.
  const char16_t* bad[] = {
      u"",
      u"<profile",
      u"<notaprofile/>",
      u"<profile version=\"12345\"/>",
      u"<profile version=\"589824\"><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
      u"streamnumber=\"0\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\"/></streamconfig></profile>",
      u"<profile version=\"589824\"><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
      u"streamnumber=\"1\"/></profile>",
      u"<profile version=\"589824\"><streamconfig majortype=\"nonsense\" streamnumber=\"1\"/></profile>",
      u"<profile version=\"589824\"><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
      u"streamnumber=\"1\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\"><waveformatex "
      u"codecdata=\"ABC\"/></wmmediatype></streamconfig></profile>",
      u"<profile version=\"589824\"><mutualexclusion type=\"{D6E22A01-35DA-11D1-9034-00A0C90349BE}\">"
      u"<streamnumber value=\"7\"/></mutualexclusion></profile>",
  };
  for (const char16_t* t : bad) {
    zrwmf::ProfileData p;
    // The texts are plain ASCII, so narrowing them character by character for the failure message
    // loses nothing.
    EXPECT_EQ(E_INVALIDPROFILE, zrwmf::LoadProfileText(t, &p)) << std::string(t, t + std::char_traits<char16_t>::length(t));
  }
}

}  // namespace
