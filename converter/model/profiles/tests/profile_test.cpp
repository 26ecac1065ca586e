// Profile infos and profiles: golden records, the setters' rules, pictures, and what a stored
// profile holds for each kind of source.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/tests/archive_util.h"
#include "message_counter.h"
#include "model/profiles/profile.h"
#include "profiles_test_support.h"

namespace {

using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ToHex;

using Counter = proftest::MessageCounter;

SmartPtr<CZRGDIPBmp> Picture(int width, int height) {
  // With a null pixel pointer and stride 0, GDI+ allocates the pixel memory itself, so no buffer
  // has to outlive the picture.
  Gdiplus::GpBitmap* bitmap = nullptr;
  EXPECT_EQ(Gdiplus::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap),
            Gdiplus::Ok);
  SmartPtr<CZRGDIPBmp> picture(new CZRGDIPBmp);
  picture->Attach(bitmap);
  return picture;
}

class ProfileInfoTest : public proftest::ProfilesTest {};

// Strings carry a length byte: 00 for the empty name, 10 (16) before "Qevaline Profile" and 06
// before "Custom". The empty picture is the single field 01 00 00 00; a filled one starts with 0
// instead, as PictureRecordHoldsAPngStreamBlock shows.
TEST_F(ProfileInfoTest, NewInfoStoresItsDefaults) {
  SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
  EXPECT_EQ(ToHex(StoreBytes(*info)),
            // Name, DisplayName "Qevaline Profile", Category "Custom", empty picture, the three
            // capabilities, Description, size choice, extra flags, Notes, AllowedStreams -1.
            "00 10 51 65 76 61 6C 69 6E 65 20 50 72 6F 66 69 6C 65 06 43 75 73 74 6F 6D "
            "01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 FF FF FF FF");
  EXPECT_TRUE(info->IsCompatible(1, 1, 1));
}

TEST_F(ProfileInfoTest, GoldenRecordReadsAndWritesIdentically) {
  // Name "P1", DisplayName "iPod", Category "IPOD", empty picture, audio+video only, a
  // 300-character description (16-bit length), size choice, both extra flags, a 70000-character
  // note (32-bit length), AllowedStreams 5.
  std::string hex = "02 50 31 04 69 50 6F 64 04 49 50 4F 44 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 ";
  // A length that does not fit one byte is written as FF and 16 bits: 2C 01 is 0x012C, 300. Beyond
  // 16 bits come FF FF FF and 32 bits: 70 11 01 00 is 0x11170, 70000.
  hex += "FF 2C 01";
  for (int i = 0; i < 300; ++i) hex += " 61";
  hex += " 01 00 00 00 01 00 00 00 01 00 00 00 FF FF FF 70 11 01 00";
  for (int i = 0; i < 70000; ++i) hex += " 62";
  hex += " 05 00 00 00";
  SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
  LoadBytes(*info, FromHex(hex));
  EXPECT_EQ(info->GetName(), "P1");
  EXPECT_EQ(info->GetDescription().GetLength(), 300);
  EXPECT_EQ(info->GetNotes().GetLength(), 70000);
  EXPECT_FALSE(info->GetAudioOnly());
  EXPECT_EQ(info->GetAllowedStreams(), 5);
  EXPECT_TRUE(StoreBytes(*info) == FromHex(hex));
}

TEST_F(ProfileInfoTest, SettersStoreAndNotifyByTheirRules) {
  SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
  SmartPtr<Counter> counter(new Counter);
  info->Attach(counter);
  info->SetName("A");
  // An empty name is refused silently and the old one kept, whereas an empty category below is
  // stored.
  info->SetName("");
  EXPECT_EQ(info->GetName(), "A");
  EXPECT_EQ(counter->counts[ProfileInfoNameChanged], 1);
  // A change sends two messages, the one for its field and this general one; the refused name adds
  // neither.
  EXPECT_EQ(counter->counts[ProfileInfoChanged], 1);
  info->SetCategory("");
  EXPECT_EQ(info->GetCategory(), "");
  EXPECT_EQ(counter->counts[ProfileInfoCategoryChanged], 1);
  // Differs from the default display name only in case, and still counts as a change.
  info->SetDisplayName("qevaline profile");
  EXPECT_EQ(counter->counts[ProfileInfoDisplayNameChanged], 1);
  info->SetCapabilities(5, 1, 1);  // truth values unchanged
  EXPECT_EQ(counter->counts[ProfileInfoCapabilitiesChanged], 0);
  // Note the order: audio and video, video, audio.
  info->SetCapabilities(0, 0, 1);
  EXPECT_FALSE(info->GetAudioVideo());
  EXPECT_FALSE(info->GetVideoOnly());
  EXPECT_TRUE(info->GetAudioOnly());
  // One shared capability is enough: only audio is left on, and the request for all three still
  // matches.
  EXPECT_TRUE(info->IsCompatible(1, 1, 1));
  info->SetCapabilities(0, 0, 0);
  EXPECT_FALSE(info->IsCompatible(1, 1, 1));
  // These are the default values, so none of the three setters may announce anything.
  info->SetExtraFlags(0, 0);
  info->SetAllowedStreams(-1);
  info->SetAllowSizeChoice(0);
  EXPECT_EQ(counter->counts[ProfileInfoExtraFlagsChanged] + counter->counts[ProfileInfoAllowedStreamsChanged] +
                counter->counts[ProfileInfoSizeChoiceChanged],
            0);
  info->Detach(counter);
}

TEST_F(ProfileInfoTest, LargePicturesAreScaledToFit) {
  struct Case {
    int w, h, outW, outH;
  };
  // The longer side is limited to 128 and the other follows in proportion: 256 x 64 is halved to
  // 128 x 32, and 64 x 300 gives 64 * 128 / 300 = 27.3, stored as 27. A picture already within the
  // limit keeps its size.
  for (const Case& c : {Case{256, 64, 128, 32}, Case{100, 100, 100, 100}, Case{64, 300, 27, 128}}) {
    SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
    SmartPtr<Counter> counter(new Counter);
    info->Attach(counter);
    info->SetImage(Picture(c.w, c.h));
    SIZE size = info->GetImage()->GetSize();
    EXPECT_EQ(size.cx, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(size.cy, c.outH) << c.w << "x" << c.h;
    // Scaling is part of the same call and must not cause a second message.
    EXPECT_EQ(counter->counts[ProfileInfoImageChanged], 1);
    info->Detach(counter);
    // The picture is stored as PNG and comes back in its size.
    std::vector<BYTE> bytes = StoreBytes(*info);
    SmartPtr<CQVProfProfileInfo> back(new CQVProfProfileInfo);
    LoadBytes(*back, bytes);
    EXPECT_EQ(back->GetImage()->GetSize().cx, c.outW);
    // Storing the loaded info again gives the same bytes, so repeated saves do not alter the
    // picture or the record.
    EXPECT_TRUE(StoreBytes(*back) == bytes);
  }
  try {
    // A null picture must raise an error; reaching the next line means that nothing was thrown.
    SmartPtr<CQVProfProfileInfo>(new CQVProfProfileInfo)->SetImage(nullptr);
    ADD_FAILURE();
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Error Occurred while setting the profile image ");
  }
}

TEST_F(ProfileInfoTest, PictureRecordHoldsAPngStreamBlock) {
  SmartPtr<CZRGDIPBmp> picture = Picture(4, 3);
  std::vector<BYTE> bytes = StoreBytes(*picture);
  // The checks below read up to byte 16, so a shorter record has to end the test here.
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(ToHex(std::vector<BYTE>(bytes.begin(), bytes.begin() + 4)), "00 00 00 00");
  // The record is a 4-byte marker, an 8-byte length and the PNG data. The length therefore
  // excludes the 12 bytes in front of the data, which begins with the PNG signature.
  uint64_t length = 0;
  memcpy(&length, bytes.data() + 4, 8);
  EXPECT_EQ(length, bytes.size() - 12);
  EXPECT_EQ(ToHex(std::vector<BYTE>(bytes.begin() + 12, bytes.begin() + 16)), "89 50 4E 47");
  // A block that does not decode leaves the picture empty, and the data after it readable.
  SmartPtr<CZRGDIPBmp> back(new CZRGDIPBmp);
  // The length 3 is correct for the bytes that follow, but 01 02 03 is no image; loading must not
  // throw for it.
  LoadBytes(*back, FromHex("00 00 00 00 03 00 00 00 00 00 00 00 01 02 03"));
  EXPECT_TRUE(back->IsEmpty());
}

class ProfileTest : public proftest::ProfilesTest {
 protected:
  // The flags come in the order of SetCapabilities: audio and video together, video only, audio
  // only. Swapping them would compile without complaint, as all are BOOL.
  static SmartPtr<CQVProfProfile> Make(BOOL audioVideo, BOOL video, BOOL audio, LONG formatId) {
    SmartPtr<CQVProfProfile> profile(new CQVProfProfile);
    profile->GetProfileInfo()->SetName("test");
    profile->GetProfileInfo()->SetCapabilities(audioVideo, video, audio);
    profile->GetTargetFormat()->SetFormatId(formatId);
    return profile;
  }
};

TEST_F(ProfileTest, StoredProfileHoldsTheOptionsOnlyForVideo) {
  struct Case {
    BOOL audioVideo, video, audio;
    LONG format;
    bool options;
  };
  // One case for each kind of source: audio only, video only, and both together. Only the first
  // has no option parts.
  for (const Case& c : {Case{0, 0, 1, 2, false}, Case{0, 1, 0, 0, true}, Case{1, 0, 0, 1005, true}}) {
    SCOPED_TRACE(c.format);
    SmartPtr<CQVProfProfile> profile;
    try {
      profile = Make(c.audioVideo, c.video, c.audio, c.format);
    } catch (const CZRException& e) {
      FAIL() << e.GetMessage();
    }
    // A custom rate of 0.0 would come back as 1.0.
    if (c.options) profile->GetFrameRateInfo()->SetCustomRate(25.0);
    std::vector<BYTE> info = StoreBytes(*profile->GetProfileInfo());
    std::vector<BYTE> format = StoreBytes(*profile->GetTargetFormat());
    // The expected record is joined from the parts as they store themselves: info, target format,
    // then resize, frame rate and de-interlace. That order is part of the stored form.
    std::vector<BYTE> expected = info;
    expected.insert(expected.end(), format.begin(), format.end());
    if (c.options) {
      for (IZRSerializable* option : std::initializer_list<IZRSerializable*>{
               profile->GetResizeInfo().Get(), profile->GetFrameRateInfo().Get(), profile->GetDeInterlaceInfo().Get()}) {
        std::vector<BYTE> bytes = StoreBytes(*option);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
      }
    } else {
      // For an audio-only profile the parts do not exist at all, so callers must test for null
      // before using them.
      EXPECT_TRUE(profile->GetResizeInfo().IsNull());
      EXPECT_TRUE(profile->GetFrameRateInfo().IsNull());
      EXPECT_TRUE(profile->GetDeInterlaceInfo().IsNull());
    }
    std::vector<BYTE> stored = StoreBytes(*profile);
    EXPECT_TRUE(stored == expected) << c.format;
    // The options add 40 + 24 + 8 = 72 bytes. The exact sum also shows that no marker is written
    // to say whether options follow.
    EXPECT_EQ(stored.size(), info.size() + format.size() + (c.options ? 40u + 24u + 8u : 0u));

    // Read back into a new profile: the same bytes.
    SmartPtr<CQVProfProfile> back(new CQVProfProfile);
    LoadBytes(*back, stored);
    EXPECT_EQ(back->GetTargetFormat()->GetFormatId(), c.format);
    EXPECT_EQ(ToHex(StoreBytes(*back)), ToHex(stored));
  }
}

// The profile passes on the messages of its parts as its own ProfileChanged, one for one. A part
// that announces an unchanged value therefore makes the profile announce as well.
TEST_F(ProfileTest, EveryChangeOfAPartIsOneProfileChanged) {
  SmartPtr<CQVProfProfile> profile(new CQVProfProfile);
  SmartPtr<Counter> counter(new Counter);
  profile->Attach(counter);
  profile->GetDeInterlaceInfo()->SetEnabled(0);  // no change, still one message
  EXPECT_EQ(counter->counts[ProfileChanged], 1);
  // Two messages arrive because the info sends both, taking the count from 1 to 3. Repeating the
  // same text sends none.
  profile->GetProfileInfo()->SetDescription("new");  // its own message and ProfileInfoChanged
  EXPECT_EQ(counter->counts[ProfileChanged], 3);
  profile->GetProfileInfo()->SetDescription("new");
  EXPECT_EQ(counter->counts[ProfileChanged], 3);
  profile->GetResizeInfo()->AddListSize(320, 240);
  EXPECT_EQ(counter->counts[ProfileChanged], 4);
  // The total equals the ProfileChanged count, so the parts' own message numbers do not reach an
  // observer of the profile.
  EXPECT_EQ(counter->Total(), 4);
  profile->Detach(counter);
}

TEST_F(ProfileTest, TruncatedProfileRecordsFailWithTheArchiveError) {
  std::vector<BYTE> whole = StoreBytes(*Make(1, 1, 1, 1005));
  // The cuts hit an empty record, the info, the middle, and a record one byte short. Byte 10 lies
  // inside the display name: "test" takes 5 bytes with its length, then come the next length byte
  // and four of sixteen characters.
  for (size_t cut : {size_t{0}, size_t{10}, whole.size() / 2, whole.size() - 1}) {
    SmartPtr<CQVProfProfile> back(new CQVProfProfile);
    std::vector<BYTE> part(whole.begin(), whole.begin() + cut);
    bool failed = false;
    try {
      LoadBytes(*back, part);
    } catch (CException* e) {
      e->Delete();
      failed = true;
    } catch (const CZRException&) {
      failed = true;
    }
    EXPECT_TRUE(failed) << cut;
  }
}

}  // namespace
