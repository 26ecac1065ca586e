// The API headers compile together and their records have the documented layouts and values.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <ksmedia.h>
#include <qedit.h>

#include <cstring>

namespace {

// Sizes and offsets are checked together, because a wrong pack setting or a missing field would
// still compile and only misplace data shared with other binaries.
TEST(DshowHeaders, RecordLayouts) {
  EXPECT_EQ(sizeof(AM_MEDIA_TYPE), 88u);  // 64-bit pointers
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, lSampleSize), 40u);
  // The fields add up to 18 bytes only with packing; natural alignment would round the record up
  // to 20.
  EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER2), 112u);
  // 48 bytes shared with VIDEOINFOHEADER plus six DWORDs put the bitmap header at 72; its own 40
  // bytes give the size of 112.
  EXPECT_EQ(offsetof(VIDEOINFOHEADER2, bmiHeader), 72u);
  // The 112-byte header and five DWORDs come first: 112 + 20 = 132.
  EXPECT_EQ(offsetof(MPEG2VIDEOINFO, dwSequenceHeader), 132u);
  EXPECT_EQ(offsetof(MPEG1VIDEOINFO, bSequenceHeader), 96u);
  EXPECT_EQ(sizeof(ALLOCATOR_PROPERTIES), 16u);
  EXPECT_EQ(sizeof(REGPINMEDIUM), 24u);
}

TEST(DshowHeaders, IdentifiersAndCodes) {
  struct Case {
    const GUID& guid;
    const char* text;
  };
  const Case cases[] = {
      {IID_IBaseFilter, "56A86895-0AD4-11CE-B03A-0020AF0BA770"},
      {IID_IPin, "56A86891-0AD4-11CE-B03A-0020AF0BA770"},
      {IID_IAMFilterData, "97F7C4D4-547B-4A5F-8332-536430AD2E4D"},
      {MEDIATYPE_Video, "73646976-0000-0010-8000-00AA00389B71"},
      {MEDIASUBTYPE_YV12, "32315659-0000-0010-8000-00AA00389B71"},
      {MEDIASUBTYPE_MPEG2_TRANSPORT, "E06D8023-DB46-11CF-B4D1-00805F6CBBEA"},
      {TIME_FORMAT_FRAME, "7B785570-8C82-11CF-BC0C-00AA00AC74F6"},
      {CLSID_LegacyAmFilterCategory, "083863F1-70DE-11D0-BD40-00A0C911CE86"},
      {PIN_CATEGORY_PREVIEW, "FB6C4282-0353-11D1-905F-0000C0CC16BA"},
      {KSCATEGORY_BDA_RECEIVER_COMPONENT, "FD0A5AF4-B41D-11D2-9C95-00C04F7971E0"},
      {CLSID_AviDest, "E2510970-F137-11CE-8B67-00AA00A3F1A6"},
  };
  for (const Case& c : cases) {
    char text[40];
    const GUID& g = c.guid;
    // Printing field by field gives the registry spelling whatever the byte order in memory; 36
    // characters and the terminator fit in 40.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    EXPECT_STREQ(text, c.text);
  }
  // The cast turns the unsigned literal into a signed HRESULT. The 8 in front marks failure, so
  // VFW_S_STATE_INTERMEDIATE, without it, passes SUCCEEDED.
  EXPECT_EQ(VFW_E_WRONG_STATE, HRESULT(0x80040227));
  EXPECT_EQ(VFW_E_CANNOT_RENDER, HRESULT(0x80040218));
  EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, HRESULT(0x00040237));
  EXPECT_EQ(EC_COMPLETE, 1);
  EXPECT_EQ(EC_FULLSCREEN_LOST, 0x12);
  EXPECT_EQ(EC_DVD_DISC_EJECTED, 0x118);
  EXPECT_EQ(ED_MODE_PLAY_SLOWEST_REV, 5032);
  EXPECT_EQ(ED_TRANSBASIC_SIGNAL_625_50_SDL, 5041);
}

TEST(DshowHeaders, ErrorTexts) {
  char text[MAX_ERROR_TEXT_LEN];
  EXPECT_GT(AMGetErrorTextA(VFW_E_NOT_FOUND, text, sizeof text), 0u);
  EXPECT_STREQ(text, "An object or name was not found.");
  WCHAR wide[MAX_ERROR_TEXT_LEN];
  DWORD n = AMGetErrorTextW(VFW_S_STATE_INTERMEDIATE, wide, MAX_ERROR_TEXT_LEN);
  // The return value counts characters without the terminator, so it can serve as the string
  // length here.
  EXPECT_EQ(std::u16string(wide, n), u"The state transition is not complete.");
  // Unknown codes have no text; a short buffer cuts the text and terminates it.
  EXPECT_EQ(AMGetErrorTextA(HRESULT(0x80050013), text, sizeof text), 0u);
  // Six characters hold five letters and the terminator, and the result counts only the letters.
  EXPECT_EQ(AMGetErrorTextA(VFW_E_NOT_FOUND, text, 6), 5u);
  EXPECT_STREQ(text, "An ob");
  EXPECT_EQ(AMGetErrorTextA(VFW_E_NOT_FOUND, text, 0), 0u);
}

}  // namespace
