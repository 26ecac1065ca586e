// The encoders' configuration interfaces: every setting written and read back, values out of
// range refused with E_INVALIDARG and no change, Reset back to the values of a new filter, the
// device presets' sequences accepted, and the encoders listed by the device enumerator.
#include <functional>
#include <vector>

#include "enc_support.h"

namespace enctest {
namespace {

// The tests drive encoder filters through their COM settings interfaces, mostly by way of tables
// of slots that one shared routine works through. A slot binds a put and a get to an interface
// pointer and carries the value as a double, so integer, floating and boolean properties share one
// loop. The pointers are bare; they stay good because the fixture keeps the filters' references
// until TearDown. After the table, some tests add what it cannot express, such as null pointers, a
// shortened saved state, a preset's writes in order or a computed estimate. The last test checks
// the monikers themselves against the device enumerator.
struct Slot {
  const char* name;
  std::function<HRESULT(double)> put;
  std::function<double()> get;
  double good, bad;
};

// The lambdas copy the interface pointer, so a slot must not outlive its filter. The getter starts
// from -12345, so one that returns S_OK without writing gives a value that matches no expected
// one. A double holds a 32-bit LONG exactly, which makes the equality checks exact.
#define LONG_SLOT(I, N, good, bad)                                   \
  Slot {                                                             \
    #N, [=](double v) { return I->put_##N(LONG(v)); },               \
        [=] {                                                        \
          LONG x = -12345;                                           \
          EXPECT_EQ(S_OK, I->get_##N(&x));                           \
          return double(x);                                          \
        },                                                           \
        good, bad                                                    \
  }
// T must be the property's own type, as its address goes to the getter. The good value must be
// exact in T: 1.5 and 8 survive the trip through float, while 0.1 would come back as a slightly
// different double and fail the comparison.
#define FLOAT_SLOT(I, N, T, good, bad)                               \
  Slot {                                                             \
    #N, [=](double v) { return I->put_##N(T(v)); },                  \
        [=] {                                                        \
          T x = -12345;                                              \
          EXPECT_EQ(S_OK, I->get_##N(&x));                           \
          return double(x);                                          \
        },                                                           \
        good, bad                                                    \
  }
// The getter must give exactly VARIANT_TRUE (-1) or VARIANT_FALSE (0). Anything else, such as a
// plain 1 or the untouched 7, reads as -1.0 and fails. The bad value is NAN because a switch has
// no refusal to check.
#define BOOL_SLOT(I, N)                                              \
  Slot {                                                             \
    #N, [=](double v) { return I->put_##N(v != 0 ? VARIANT_TRUE : VARIANT_FALSE); }, \
        [=] {                                                        \
          VARIANT_BOOL x = 7;                                        \
          EXPECT_EQ(S_OK, I->get_##N(&x));                           \
          return x == VARIANT_TRUE ? 1.0 : x == VARIANT_FALSE ? 0.0 : -1.0; \
        },                                                           \
        1, NAN                                                       \
  }

// Fixture that owns one reference to each filter it makes, so the tests use interface pointers
// without releasing them.
class Settings : public EncoderSuite {
 protected:
  // The filter of a moniker and its interface.
  template <class I>
  I* Make(const std::u16string& moniker) {
    IBaseFilter* f = nullptr;
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
    // void. Failure therefore reaches the caller as a null pointer, which each test asserts on
    // before using it.
    EXPECT_EQ(S_OK, FromMoniker(moniker, &f));
    if (!f) return nullptr;
    // Stored before the query, so the filter is released in TearDown even when it lacks the
    // interface.
    filters_.push_back(f);
    I* i = Query<I>(f);
    EXPECT_NE(nullptr, i);
    if (i) i->Release();  // the filter holds it
    return i;
  }
  // GoogleTest also calls this when an ASSERT has ended the test early, so the filters are let go
  // on that path too.
  void TearDown() override {
    for (IBaseFilter* f : filters_) f->Release();
  }

  // Writes and reads back each slot, refuses its bad value, and Reset restores the first values.
  void Check(const std::vector<Slot>& slots, const std::function<HRESULT()>& reset) {
    // Read before the first write: these count as the new filter's values only if the caller has
    // set nothing yet.
    std::vector<double> initial;
    for (const Slot& s : slots) initial.push_back(s.get());
    // There is no reset between slots, so each put meets the good values of the slots ahead of it
    // in the table. Table order is therefore call order.
    for (const Slot& s : slots) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(S_OK, s.put(s.good));
      EXPECT_EQ(s.good, s.get());
      // NaN marks a slot without a refused value. It needs isnan, because NaN equals nothing,
      // itself included.
      if (!std::isnan(s.bad)) {
        EXPECT_EQ(E_INVALIDARG, s.put(s.bad));
        // The refused put must leave the good value standing, neither clamped nor half stored.
        EXPECT_EQ(s.good, s.get());
      }
    }
    EXPECT_EQ(S_OK, reset());
    // Compared only after the single reset. The name is added to the message because the trace of
    // the loop above has ended.
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(initial[i], slots[i].get()) << slots[i].name;
  }

  std::vector<IBaseFilter*> filters_;
};

TEST_F(Settings, H264) {
  IZMH264Encoder* e = Make<IZMH264Encoder>(std::u16string(kVideoCat) + ZM_H264_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  // Each row gives a property, a value it takes and one it refuses: QualityLevel takes 26 and
  // refuses 52, SettingD takes 1.5 and refuses -2.
  Check({LONG_SLOT(e, QualityLevel, 26, 52), LONG_SLOT(e, SettingA, 7, 3), LONG_SLOT(e, SettingB, 2, 17),
         LONG_SLOT(e, SettingC, 2, 3), FLOAT_SLOT(e, SettingD, float, 1.5, -2), LONG_SLOT(e, SettingE, 4, -2),
         LONG_SLOT(e, BitRate, 450000, 0), LONG_SLOT(e, SettingF, 1, 3), LONG_SLOT(e, SettingG, 4, 61),
         LONG_SLOT(e, SettingH, 3, 17), LONG_SLOT(e, SettingI, 6, 7), LONG_SLOT(e, SettingJ, 1, 2)},
        [=] { return e->Reset(); });
  EXPECT_EQ(E_POINTER, e->get_BitRate(nullptr));
  // SettingJ is set through slot 33 as well (slots counted from QueryInterface as 0).
  using Put = HRESULT(STDMETHODCALLTYPE*)(IZMH264Encoder*, LONG);
  // A COM interface pointer points at a pointer to its method table, so one dereference gives the
  // table and [33] the method, with the object passed by hand as the first argument. This pins the
  // binary layout: a method added or moved ahead of that slot would make the call land elsewhere.
  EXPECT_EQ(S_OK, (*reinterpret_cast<Put**>(e))[33](e, 1));
  LONG flash = 0;
  EXPECT_EQ(S_OK, e->get_SettingJ(&flash));
  EXPECT_EQ(1, flash);
  // Back to 0, so the state saved below holds 0 for SettingJ and differs from the 1 set just
  // before Load.
  EXPECT_EQ(S_OK, e->put_SettingJ(0));
  // A state saved before SettingJ existed (one value fewer) loads, SettingJ kept.
  {
    IPersistStream* persist = nullptr;
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    IStream* saved = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &saved));
    ASSERT_EQ(S_OK, e->put_SettingB(3));
    ASSERT_EQ(S_OK, persist->Save(saved, TRUE));
    STATSTG st{};
    ASSERT_EQ(S_OK, saved->Stat(&st, STATFLAG_NONAME));
    std::vector<BYTE> bytes(size_t(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    ULONG got = 0;
    // Save leaves the position at the end of the stream, so reading has to start with a seek to
    // the front.
    ASSERT_EQ(S_OK, saved->Seek(zero, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, saved->Read(bytes.data(), ULONG(bytes.size()), &got));
    saved->Release();
    // The count of values ahead of them (8 bytes each), as 12 wide characters "00000000012 ".
    const size_t countAt = bytes.size() - 12 * 8 - 24;
    // Twelve values of 8 bytes and 24 bytes of count put the count 120 bytes before the end. Wide
    // characters take 2 bytes each, so byte 18 is the low byte of character 9, the '1', and byte
    // 20 that of character 10, the '2'. These asserts stop the test if the layout differs, before
    // the wrong bytes are edited.
    ASSERT_EQ('1', bytes[countAt + 18]);
    ASSERT_EQ('2', bytes[countAt + 20]);
    // The count becomes 11 and the last 8 bytes go with it. Both must change together, or the
    // count would promise a value the stream does not hold.
    bytes[countAt + 20] = '1';
    bytes.resize(bytes.size() - 8);
    IStream* old = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &old));
    ASSERT_EQ(S_OK, old->Write(bytes.data(), ULONG(bytes.size()), &got));
    // Write moved the position to the end; without this seek Load would find nothing to read.
    ASSERT_EQ(S_OK, old->Seek(zero, STREAM_SEEK_SET, nullptr));
    // SettingB returns to its new-filter value before the load, and SettingJ becomes 1 where the
    // saved state had 0. After Load the first must be the stream's 3 and the second must still be
    // 1.
    ASSERT_EQ(S_OK, e->Reset());
    ASSERT_EQ(S_OK, e->put_SettingJ(1));
    EXPECT_EQ(S_OK, persist->Load(old));
    LONG b = 0;
    EXPECT_EQ(S_OK, e->get_SettingB(&b));
    EXPECT_EQ(3, b);
    EXPECT_EQ(S_OK, e->get_SettingJ(&flash));
    EXPECT_EQ(1, flash);
    old->Release();
    persist->Release();
    // The preset below starts from the new-filter values, not from the loaded state.
    ASSERT_EQ(S_OK, e->Reset());
  }
  // The base block of the PSP preset and its small-frame writes.
  const LONG base[] = {0, 5, 18, 10, 2, 1};
  EXPECT_EQ(S_OK, e->put_SettingF(base[0]));
  EXPECT_EQ(S_OK, e->put_SettingG(base[1]));
  EXPECT_EQ(S_OK, e->put_QualityLevel(base[2]));
  EXPECT_EQ(S_OK, e->put_SettingA(base[3]));
  EXPECT_EQ(S_OK, e->put_SettingB(base[4]));
  EXPECT_EQ(S_OK, e->put_SettingC(base[5]));
  // -1 is accepted here by SettingD and SettingE, though both refuse -2 in the table.
  EXPECT_EQ(S_OK, e->put_SettingD(-1.0f));
  EXPECT_EQ(S_OK, e->put_SettingE(-1));
  EXPECT_EQ(S_OK, e->put_BitRate(600000));
  EXPECT_EQ(S_OK, e->put_SettingH(0));
  EXPECT_EQ(S_OK, e->put_SettingI(0));
  // The rate scaled by frame area: 320 x 240 is 76800 pixels, so the result is 325000, replacing
  // the 600000 above. The product before the division is 24960000000, beyond 32 bits, hence the
  // uint64_t.
  EXPECT_EQ(S_OK, e->put_BitRate(LONG(uint64_t(320) * 240 * 325000 / 76800)));
  EXPECT_EQ(S_OK, e->put_SettingA(7));
}

TEST_F(Settings, Mpeg4) {
  IZMMP42Encoder* e = Make<IZMMP42Encoder>(std::u16string(kVideoCat) + ZM_MP42_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  // BitRate takes -1 but refuses 0, so -1 must not be treated as out of range.
  Check({FLOAT_SLOT(e, SettingA, double, 1.5, 0), LONG_SLOT(e, SettingB, 60, 0), LONG_SLOT(e, SettingC, 2, 5),
         LONG_SLOT(e, SettingD, 8, 65), LONG_SLOT(e, SettingE, 8, -1), LONG_SLOT(e, QualityLevel, 7, 0),
         LONG_SLOT(e, SettingF, 1, 2), LONG_SLOT(e, SettingG, 0, 2), LONG_SLOT(e, SettingH, 2, 3),
         LONG_SLOT(e, SettingI, 1, 2), LONG_SLOT(e, SettingJ, 0, 6), LONG_SLOT(e, SettingK, 1, 2),
         LONG_SLOT(e, UseBitRate, 0, 2), LONG_SLOT(e, BitRate, -1, 0), LONG_SLOT(e, SettingL, 30, 32),
         LONG_SLOT(e, SettingM, 2, 17)},
        [=] { return e->Reset(); });
  // PrepareSettings starts a preset from the new-filter values too.
  EXPECT_EQ(S_OK, e->put_SettingB(10));
  // SettingB was just set to 10, so the 300 read below shows that this call wrote it.
  EXPECT_EQ(S_OK, e->PrepareSettings());
  LONG b = 0;
  EXPECT_EQ(S_OK, e->get_SettingB(&b));
  EXPECT_EQ(300, b);
}

TEST_F(Settings, H263) {
  IZMH263Encoder* e = Make<IZMH263Encoder>(std::u16string(kVideoCat) + ZM_H263_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  // The switches are written only as VARIANT_TRUE, as their slots carry no second value.
  Check({BOOL_SLOT(e, SwitchA), BOOL_SLOT(e, SwitchB), LONG_SLOT(e, BitRate, 44000, 7999), BOOL_SLOT(e, SwitchC),
         BOOL_SLOT(e, SwitchD), BOOL_SLOT(e, SwitchE), BOOL_SLOT(e, SwitchF), BOOL_SLOT(e, SwitchG),
         BOOL_SLOT(e, SwitchH), FLOAT_SLOT(e, SettingA, float, 8, 0.5), BOOL_SLOT(e, SwitchI), BOOL_SLOT(e, SwitchJ),
         LONG_SLOT(e, SettingB, 2, 0), LONG_SLOT(e, SettingC, 30, 601), LONG_SLOT(e, SettingD, 20, 32)},
        [=] { return e->Reset(); });
}

TEST_F(Settings, Mpeg2) {
  IZMMPG2Encoder* e = Make<IZMMPG2Encoder>(std::u16string(kVideoCat) + ZM_MPG2_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  // RateControl refuses 1 although it takes 2 here and 0 further down, so its values have a gap
  // and a check of the two ends would not do.
  Check({LONG_SLOT(e, VideoType, 4, 3), LONG_SLOT(e, Profile, 2, 3), LONG_SLOT(e, Level, 0, 4),
         LONG_SLOT(e, FrameRate, 2, 5), LONG_SLOT(e, RateControl, 2, 1), LONG_SLOT(e, BitRate, 6000000, 8800001),
         LONG_SLOT(e, IFrames, 12, 33), LONG_SLOT(e, PFrames, 4, 17), LONG_SLOT(e, VBRQuality, 8, 32),
         LONG_SLOT(e, VideoFormat, 1, 6), BOOL_SLOT(e, ShowWarnings), LONG_SLOT(e, DefaultMode, 0, 3)},
        [=] { return e->Reset(); });
  // The DVD default mode writes its set; the estimate follows quality, rate and size.
  EXPECT_EQ(S_OK, e->put_DefaultMode(2));
  LONG v = 0;
  // The results of these two gets go unchecked, but a get that wrote nothing would leave 0, then
  // 2, in v and fail the comparison after it.
  e->get_FrameRate(&v);
  EXPECT_EQ(2, v);
  e->get_IFrames(&v);
  EXPECT_EQ(12, v);
  // Under rate control 2 the estimate is the set bit rate itself.
  EXPECT_EQ(S_OK, e->put_RateControl(2));
  EXPECT_EQ(S_OK, e->put_BitRate(4000000));
  EXPECT_EQ(S_OK, e->get_EstimatedBitRate(&v));
  EXPECT_EQ(4000000, v);
  EXPECT_EQ(S_OK, e->put_RateControl(0));
  EXPECT_EQ(S_OK, e->put_VBRQuality(31));
  EXPECT_EQ(S_OK, e->get_EstimatedBitRate(&v));
  // 720 x 480 x 25 x 0.9 is 7776000, and divided by 31 about 250838.7. The tolerance of 1 admits
  // both truncation and rounding to a LONG.
  EXPECT_NEAR(720.0 * 480 * 25 * 0.9 / 31, v, 1);
  EXPECT_EQ(E_POINTER, e->get_EstimatedBitRate(nullptr));
}

TEST_F(Settings, Aac) {
  IZMAACEncoder* e = Make<IZMAACEncoder>(std::u16string(kAudioCat) + u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}");
  ASSERT_NE(nullptr, e);
  // SettingE refuses 100 here yet takes 0 in the record below, so 0 is accepted apart from the
  // larger values.
  Check({LONG_SLOT(e, BitRate, 64, 513), LONG_SLOT(e, Channels, 1, 3), BOOL_SLOT(e, SwitchC),
         LONG_SLOT(e, SettingE, 16000, 100), LONG_SLOT(e, SettingC, 3, 6), LONG_SLOT(e, SettingB, 0, 2),
         LONG_SLOT(e, SettingD, 2, 3), BOOL_SLOT(e, SwitchD), LONG_SLOT(e, SettingA, 2, 3),
         LONG_SLOT(e, SampleRate, 24000, 23999), BOOL_SLOT(e, SwitchA), BOOL_SLOT(e, SwitchB)},
        [=] { return e->Reset(); });
  // The iPod record, in the order the converter writes it.
  const HRESULT ok[] = {e->put_SettingC(0), e->put_SettingE(0), e->put_SettingB(1), e->put_BitRate(128),
                        e->put_Channels(2), e->put_SampleRate(48000), e->put_SettingA(0), e->put_SwitchA(0),
                        e->put_SwitchB(0), e->put_SettingD(1), e->put_SwitchC(0), e->put_SwitchD(0)};
  // A braced list is evaluated left to right, so the puts ran in the written order, all of them
  // before the first result is checked.
  for (HRESULT hr : ok) EXPECT_EQ(S_OK, hr);
}

#ifdef ZM_MODULE_ZMAMREnc
TEST_F(Settings, Amr) {
  IZMAMREncoder* e = Make<IZMAMREncoder>(std::u16string(kAudioCat) + u"{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}");
  ASSERT_NE(nullptr, e);
  Check({LONG_SLOT(e, SettingA, 0, 8)}, [=] { return e->Reset(); });
  // A slot has room for one refused value; the table tests above the range with 8, this line below
  // it.
  EXPECT_EQ(E_INVALIDARG, e->put_SettingA(-1));
}
#endif

#ifdef ZM_MODULE_ZMMP3Enc
TEST_F(Settings, Mp3) {
  // Three monikers, from different categories and device classes, must each lead to a filter with
  // the same interface and the same limits.
  for (const char16_t* m : {u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{B8D27088-DF5F-4B7C-98DC-0E91A1696286}",
                            u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{B8D27088-FF5F-4B7C-98DC-0E91A1696286}",
                            u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3"}) {
    // Copies each UTF-16 unit into a char, which is exact because the monikers are plain ASCII.
    SCOPED_TRACE(std::string(m, m + std::char_traits<char16_t>::length(m)));
    IZMMP3Encoder* e = Make<IZMMP3Encoder>(m);
    ASSERT_NE(nullptr, e);
    Check({LONG_SLOT(e, BitRate, 192, 100), LONG_SLOT(e, Channels, 1, 0), LONG_SLOT(e, SampleRate, 22050, 44000),
           LONG_SLOT(e, Quality, 9, 10)},
          [=] { return e->Reset(); });
  }
}
#endif

TEST_F(Settings, MpegAudio) {
  IZMMPAEncoder* e = Make<IZMMPAEncoder>(std::u16string(kAudioCat) + ZM_MPA_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  Check({LONG_SLOT(e, BitRate, 128, 100), LONG_SLOT(e, Channels, 1, 3), LONG_SLOT(e, SampleRate, 44100, 8000)},
        [=] { return e->Reset(); });
}

TEST_F(Settings, Vorbis) {
  IZMVorbisEncoder* e = Make<IZMVorbisEncoder>(std::u16string(kAudioCat) + ZM_VORBIS_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  // 0 is a value of its own for the rate, the channels and the sample rate; -1 is a quality.
  Check({LONG_SLOT(e, Quality, -1, 11), LONG_SLOT(e, BitRate, 160, 31), LONG_SLOT(e, Channels, 2, 9),
         LONG_SLOT(e, SampleRate, 22050, 7999)},
        [=] { return e->Reset(); });
  // The table has 31 refused, yet 0 passes: it stands outside the range of 32 to 500 as an extra
  // value.
  EXPECT_EQ(S_OK, e->put_BitRate(0));
  EXPECT_EQ(S_OK, e->put_SampleRate(0));
  EXPECT_EQ(E_INVALIDARG, e->put_SampleRate(192001));
}

TEST_F(Settings, Vp8) {
  IZMVP8Encoder* e = Make<IZMVP8Encoder>(std::u16string(kVideoCat) + ZM_VP8_ENCODER_NAME);
  ASSERT_NE(nullptr, e);
  Check({LONG_SLOT(e, BitRate, 500000, 9999), LONG_SLOT(e, Quality, 10, 3), LONG_SLOT(e, KeyFrames, 30, 0),
         LONG_SLOT(e, Speed, 16, 17), LONG_SLOT(e, Threads, 2, 17)},
        [=] { return e->Reset(); });
  // -1 is likewise an extra value, below the lowest level of 4; with it the encoder sets no crf
  // and goes by the bit rate.
  EXPECT_EQ(S_OK, e->put_Quality(-1));
  EXPECT_EQ(E_POINTER, e->get_Quality(nullptr));
}

// The device enumerator lists each encoder in its category under the name the converter uses.
TEST_F(Settings, EnumeratedByCategory) {
  ICreateDevEnum* devenum = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_SystemDeviceEnum, IID_ICreateDevEnum,
                                                reinterpret_cast<void**>(&devenum)));
  auto names = [&](REFCLSID cat) {
    std::vector<std::u16string> out;
    IEnumMoniker* e = nullptr;
    // An empty category gives S_FALSE and no enumerator. That counts as success, so the test must
    // be against S_OK, or the loop would call through null.
    if (devenum->CreateClassEnumerator(cat, &e, 0) != S_OK) return out;
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      LPOLESTR text = nullptr;
      if (SUCCEEDED(m->GetDisplayName(nullptr, nullptr, &text))) {
        // The vector takes its own copy, so the string, which belongs to the COM task allocator,
        // can be freed at once.
        out.push_back(text);
        CoTaskMemFree(text);
      }
      m->Release();
    }
    e->Release();
    return out;
  };
  auto has = [](const std::vector<std::u16string>& v, const std::u16string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  // The names compared are full display names, category prefix included, the same strings Make
  // builds its filters from.
  std::vector<std::u16string> video = names(CLSID_VideoCompressorCategory);
  for (const char16_t* n :
       {ZM_H264_ENCODER_NAME, ZM_MP42_ENCODER_NAME, ZM_H263_ENCODER_NAME, ZM_MPG2_ENCODER_NAME, ZM_VP8_ENCODER_NAME})
    EXPECT_TRUE(has(video, std::u16string(kVideoCat) + n));
  std::vector<std::u16string> audio = names(CLSID_AudioCompressorCategory);
  EXPECT_TRUE(has(audio, std::u16string(kAudioCat) + u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"));
  // The names the MPEG, Matroska and Ogg formats recommend.
  for (const char16_t* n : {ZM_MPA_ENCODER_NAME, ZM_VORBIS_ENCODER_NAME})
    EXPECT_TRUE(has(audio, std::u16string(kAudioCat) + n));
#ifdef ZM_MODULE_ZMAMREnc
  EXPECT_TRUE(has(audio, std::u16string(kAudioCat) + u"{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}"));
#endif
#ifdef ZM_MODULE_ZMMP3Enc
  EXPECT_TRUE(has(audio, std::u16string(kAudioCat) + u"{B8D27088-DF5F-4B7C-98DC-0E91A1696286}"));
  EXPECT_TRUE(has(audio, u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3"));
#endif
  devenum->Release();
}

}  // namespace
}  // namespace enctest
