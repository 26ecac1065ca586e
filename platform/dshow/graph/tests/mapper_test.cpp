// The filter mapper: the stored registration form (golden bytes), registration in the
// category's instance key, categories, and the search by merit and media type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <olectl.h>
#include <streams.h>

#include "system_objects.h"
#include "zr_test.h"

namespace {

// Turns digit pairs into bytes, high digit first: "a8" gives 10 << 4 | 8 = 0xA8. Other characters
// are skipped, so the spaces that group the golden text have no effect, and a last digit without a
// partner is dropped.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> out;
  int hi = -1;
  for (const char* p = text; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else continue;
    // A negative hi means that no first digit is waiting; zero could not serve, as it is a valid
    // digit.
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(BYTE(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// A version-2 registration: an input pin of one type, and an output pin with two types (the
// second repeats the input's GUIDs), a medium and a category.
const REGPINTYPES kInTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
// The repeated pair is deliberate: it makes the writer show that equal GUIDs share one stored
// copy.
const REGPINTYPES kOutTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
                                 {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
const REGPINMEDIUM kMedium = {KSMEDIUMSETID_Standard, 0, 0};
// The fields are flags, instances, type count and types, medium count and mediums, category. One
// pin leaves the optional parts empty and the other fills them, so both forms are covered.
const REGFILTERPINS2 kPins2[] = {
    {0, 0, 1, kInTypes, 0, nullptr, nullptr},
    {REG_PINFLAG_B_OUTPUT, 1, 2, kOutTypes, 1, &kMedium, &PIN_CATEGORY_CAPTURE},
};

// Returning by value is fine because rgPins2 points at the static kPins2. The version selects
// which pin list of the record is in use, so dwVersion must agree with cPins2 and rgPins2.
REGFILTER2 Version2(DWORD merit) {
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = merit;
  rf.cPins2 = 2;
  rf.rgPins2 = kPins2;
  return rf;
}

// Numbers are little-endian DWORDs and offsets count from the start of the data. The records fill
// the first 120 bytes: 16 for the header, 24 + 16 for pin 0, 28 + 32 for pin 1 and 4 for the
// medium's offset. GUIDs and the medium follow, up to 224. A pin with a category is one DWORD
// longer, since the sixth DWORD only says whether a category offset comes next.
const char kGolden[] =
    // header: version 2, merit 0x600000, 2 pins, 0
    "02000000 00006000 02000000 00000000"
    // pin 0: "0pi3", flags 0, instances 0, 1 type, 0 mediums, no category
    "30706933 00000000 00000000 01000000 00000000 00000000"
    //   type 0: "0ty3", 0, major at 120, minor at 136
    "30747933 00000000 78000000 88000000"
    // pin 1: "1pi3", output, 1 instance, 2 types, 1 medium, category at 152
    "31706933 08000000 01000000 02000000 01000000 01000000 98000000"
    //   type 0: major at 168 (Video), minor at 184 (MPEG2_VIDEO)
    "30747933 00000000 a8000000 b8000000"
    //   type 1: the input's GUIDs again, stored once
    "31747933 00000000 78000000 88000000"
    //   medium at 200
    "c8000000"
    // 120: MEDIATYPE_Stream, 136: MEDIASUBTYPE_MPEG2_PROGRAM, 152: PIN_CATEGORY_CAPTURE
    "83eb36e4 4f52ce11 9f530020 af0ba770"
    "22806de0 46dbcf11 b4d10080 5f6cbbea"
    "81426cfb 5303d111 905f0000 c0cc16ba"
    // 168: MEDIATYPE_Video, 184: MEDIASUBTYPE_MPEG2_VIDEO, 200: the medium
    "76696473 00001000 800000aa 00389b71"
    "26806de0 46dbcf11 b4d10080 5f6cbbea"
    "20b34747 ce62cf11 a5d628db 04c10000 00000000 00000000";

// Holds one mapper object through two of its interfaces. As a member, registry is constructed
// before SetUp runs and destroyed after TearDown, so it spans all use of the mapper.
class MapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(dshowtest::CreateSystemObject(CLSID_FilterMapper2, IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)),
              S_OK);
    ASSERT_EQ(mapper->QueryInterface(IID_IAMFilterData, reinterpret_cast<void**>(&data)), S_OK);
  }
  // This also runs when an ASSERT in SetUp has failed, hence the null checks. Both references go
  // before CoUninitialize, which ends COM on this thread.
  void TearDown() override {
    if (data) data->Release();
    if (mapper) mapper->Release();
    CoUninitialize();
  }

  // Takes a copy because CreateFilterData wants a non-const record. The bytes move into a vector
  // so that the COM allocation is freed here and callers own nothing.
  std::vector<BYTE> Create(REGFILTER2 rf) {
    BYTE* bytes = nullptr;
    ULONG size = 0;
    EXPECT_EQ(data->CreateFilterData(&rf, &bytes, &size), S_OK);
    std::vector<BYTE> out(bytes, bytes + size);
    CoTaskMemFree(bytes);
    return out;
  }

  // The class identifiers that EnumMatchingFilters gives, in order.
  std::vector<CLSID> Matching(DWORD merit, BOOL exact, DWORD cIn, const GUID* in, DWORD cOut, const GUID* out,
                              BOOL render = FALSE, BOOL inputNeeded = FALSE) {
    // cIn and cOut count pairs of GUIDs, major type then subtype, not single GUIDs. Note that
    // EnumMatchingFilters takes exact before merit, the reverse of this helper's order.
    IEnumMoniker* e = nullptr;
    std::vector<CLSID> result;
    EXPECT_EQ(mapper->EnumMatchingFilters(&e, 0, exact, merit, inputNeeded, cIn, in, nullptr, nullptr, render, FALSE,
                                          cOut, out, nullptr, nullptr),
              S_OK);
    // An ASSERT can't be used in a function that returns a value, so a failed call is recorded
    // above and a null enumerator ends the search here.
    if (!e) return result;
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
      VARIANT v;
      VariantInit(&v);
      // The type set before Read asks the bag for a string, which makes bstrVal the valid member
      // afterwards.
      v.vt = VT_BSTR;
      EXPECT_EQ(bag->Read(u"CLSID", &v, nullptr), S_OK);
      CLSID clsid;
      CLSIDFromString(v.bstrVal, &clsid);
      result.push_back(clsid);
      // Frees the string, so the CLSID has to be parsed before this point.
      VariantClear(&v);
      bag->Release();
      m->Release();
    }
    e->Release();
    return result;
  }

  zrtest::RegistryScope registry;
  IFilterMapper2* mapper = nullptr;
  IAMFilterData* data = nullptr;
};

TEST_F(MapperTest, FilterDataGoldenBytes) {
  // Vector equality covers the length too, so a GUID stored twice fails even if all offsets were
  // right.
  EXPECT_EQ(Create(Version2(MERIT_NORMAL)), Hex(kGolden));
}

TEST_F(MapperTest, FilterDataParsesBack) {
  std::vector<BYTE> golden = Hex(kGolden);
  BYTE* block = nullptr;
  ASSERT_EQ(data->ParseFilterData(golden.data(), ULONG(golden.size()), &block), S_OK);
  // rf, in and out all look into block, so it is freed only at the end, after CreateFilterData has
  // read the record again.
  const REGFILTER2* rf = reinterpret_cast<const REGFILTER2*>(block);
  EXPECT_EQ(rf->dwVersion, 2u);
  EXPECT_EQ(rf->dwMerit, DWORD(MERIT_NORMAL));
  // Counts are asserted fatally before the arrays are indexed; a wrong count then stops the test
  // instead of reading past the end.
  ASSERT_EQ(rf->cPins2, 2u);
  const REGFILTERPINS2& in = rf->rgPins2[0];
  EXPECT_EQ(in.dwFlags, 0u);
  ASSERT_EQ(in.nMediaTypes, 1u);
  // Compares the GUID values, not the addresses: the parsed pointers need not be those of the
  // constants used for registration.
  EXPECT_EQ(*in.lpMediaType[0].clsMajorType, MEDIATYPE_Stream);
  EXPECT_EQ(*in.lpMediaType[0].clsMinorType, MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(in.clsPinCategory, nullptr);
  const REGFILTERPINS2& out = rf->rgPins2[1];
  EXPECT_EQ(out.dwFlags, DWORD(REG_PINFLAG_B_OUTPUT));
  EXPECT_EQ(out.cInstances, 1u);
  ASSERT_EQ(out.nMediaTypes, 2u);
  EXPECT_EQ(*out.lpMediaType[0].clsMinorType, MEDIASUBTYPE_MPEG2_VIDEO);
  ASSERT_EQ(out.nMediums, 1u);
  EXPECT_EQ(out.lpMedium[0].clsMedium, KSMEDIUMSETID_Standard);
  ASSERT_NE(out.clsPinCategory, nullptr);
  EXPECT_EQ(*out.clsPinCategory, PIN_CATEGORY_CAPTURE);
  // The parsed record stores the same bytes again.
  BYTE* again = nullptr;
  ULONG size = 0;
  // The cast only satisfies the parameter type. Getting the golden bytes back shows that parsing
  // lost nothing the stored form holds.
  ASSERT_EQ(data->CreateFilterData(const_cast<REGFILTER2*>(rf), &again, &size), S_OK);
  EXPECT_EQ(std::vector<BYTE>(again, again + size), golden);
  CoTaskMemFree(again);
  CoTaskMemFree(block);
}

TEST_F(MapperTest, Version1RegistrationKeepsItsVersion) {
  static const REGPINTYPES types[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  // After the name come the flags rendered, output, zero and many. The two pins set opposite
  // values for all four, so swapped or merged flags show up below.
  static const REGFILTERPINS pins[] = {
      {nullptr, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, types},
      {nullptr, FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 0, nullptr},
  };
  REGFILTER2 rf{};
  rf.dwVersion = 1;
  rf.dwMerit = 0x1234;
  rf.cPins = 2;
  rf.rgPins = pins;
  std::vector<BYTE> bytes = Create(rf);
  BYTE* block = nullptr;
  ASSERT_EQ(data->ParseFilterData(bytes.data(), ULONG(bytes.size()), &block), S_OK);
  const REGFILTER2* back = reinterpret_cast<const REGFILTER2*>(block);
  EXPECT_EQ(back->dwVersion, 1u);
  EXPECT_EQ(back->dwMerit, 0x1234u);
  // Version 1 fills cPins and rgPins rather than the version 2 pair, so the result must be read
  // through the same members.
  ASSERT_EQ(back->cPins, 2u);
  EXPECT_TRUE(back->rgPins[0].bRendered);
  EXPECT_FALSE(back->rgPins[0].bOutput);
  EXPECT_EQ(*back->rgPins[0].lpMediaType[0].clsMinorType, MEDIASUBTYPE_PCM);
  EXPECT_TRUE(back->rgPins[1].bOutput && back->rgPins[1].bZero && back->rgPins[1].bMany);
  CoTaskMemFree(block);
}

TEST_F(MapperTest, DamagedFilterDataIsRefused) {
  std::vector<BYTE> golden = Hex(kGolden);
  // Every cut short of the whole, and offsets pointing outside.
  for (size_t n = 0; n < golden.size(); n += 4) {
    // Reset on each round, so a pointer from an earlier cut is never freed twice.
    BYTE* block = nullptr;
    HRESULT hr = data->ParseFilterData(golden.data(), ULONG(n), &block);
    // Below 120 bytes at least one record is cut, so parsing must fail. From 120 on only GUID or
    // medium data is missing; either result is accepted, and a success hands over a block to free.
    if (n < 120) {
      EXPECT_TRUE(FAILED(hr)) << n;
    }
    if (SUCCEEDED(hr)) CoTaskMemFree(block);
  }
  std::vector<BYTE> bad = golden;
  // Header 16 + pin 24 + 8 into the type record = 48, the low byte of the major offset. It changes
  // from 120 to 255, past the 224 bytes present.
  bad[48] = 0xFF;  // a type's major offset far outside
  BYTE* block = nullptr;
  EXPECT_EQ(data->ParseFilterData(bad.data(), ULONG(bad.size()), &block), E_INVALIDARG);
  // Starting again from the golden bytes keeps each case to a single fault, so a refusal can be
  // traced to that change.
  bad = golden;
  // The low byte of the pin count: 255 pins of at least 24 bytes need over 6000 bytes.
  bad[8] = 0xFF;  // a pin count the data cannot hold
  EXPECT_EQ(data->ParseFilterData(bad.data(), ULONG(bad.size()), &block), E_INVALIDARG);
  bad = golden;
  bad[0] = 3;  // an unknown version
  EXPECT_EQ(data->ParseFilterData(bad.data(), ULONG(bad.size()), &block), E_INVALIDARG);
  // None of the three refusals may hand out a block, since a caller would not free one after a
  // failure.
  EXPECT_EQ(block, nullptr);
}

TEST_F(MapperTest, RegisterFilterWritesTheInstanceKey) {
  const CLSID clsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  REGFILTER2 rf = Version2(MERIT_NORMAL);
  IMoniker* moniker = nullptr;
  // Category and instance are both null. The display name below shows what stands in for them: the
  // DirectShow filter category and the filter's own CLSID as the instance name.
  ASSERT_EQ(mapper->RegisterFilter(clsid, u"Golden Filter", &moniker, nullptr, nullptr, &rf), S_OK);
  ASSERT_NE(moniker, nullptr);
  LPOLESTR name = nullptr;
  ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
  EXPECT_EQ(std::u16string(name),
            u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{11111111-2222-3333-4444-555555555555}");
  CoTaskMemFree(name);
  moniker->Release();

  const char* key = "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{11111111-2222-3333-4444-555555555555}";
  BYTE value[512];
  DWORD size = sizeof value, type = 0;
  // Any type is accepted here so that a value of the wrong type fails on the type check, not as a
  // failed read.
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, key, "FilterData", RRF_RT_ANY, &type, value, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(value, value + size), Hex(kGolden));
  char text[256];
  // RegGetValueA overwrites size with the length it read, so it must be set again before each
  // call.
  size = sizeof text;
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, key, "FriendlyName", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "Golden Filter");
  size = sizeof text;
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, key, "CLSID", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "{11111111-2222-3333-4444-555555555555}");

  // The same null category and instance must resolve to the key that RegisterFilter wrote.
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, clsid), S_OK);
  EXPECT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, key, "CLSID", RRF_RT_ANY, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  // A second removal finds no key and reports it, unlike AMovieSetupRegisterFilter2, which treats
  // that as success.
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, clsid), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Only Data1 varies, so each small number gives a distinct CLSID, and expected results can be
// written as lists of numbers.
CLSID Numbered(DWORD n) { return CLSID{0xC0DE0000 + n, 0x1, 0x2, {0, 0, 0, 0, 0, 0, 0, 1}}; }

TEST_F(MapperTest, EnumMatchingFiltersByMeritAndType) {
  // Decoders of MPEG-2 video at three merits, a demultiplexer, and a renderer.
  struct Reg {
    DWORD n;
    DWORD merit;
    const GUID* inMajor;
    const GUID* inMinor;
    const GUID* outMajor;
    bool renderer;
  };
  const Reg regs[] = {
      {1, MERIT_NORMAL, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIATYPE_Video, false},
      {2, MERIT_PREFERRED, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIATYPE_Video, false},
      {3, MERIT_DO_NOT_USE, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIATYPE_Video, false},
      {4, MERIT_UNLIKELY, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM, &MEDIATYPE_Video, false},
      {5, MERIT_NORMAL, &MEDIATYPE_Video, &GUID_NULL, nullptr, true},
  };
  for (const Reg& r : regs) {
    // These types and the pins live for one round only; the searches further down depend entirely
    // on what RegisterFilter has stored.
    REGPINTYPES inType{r.inMajor, r.inMinor};
    REGPINTYPES outType{r.outMajor, &GUID_NULL};
    REGFILTERPINS2 pins[2] = {{r.renderer ? DWORD(REG_PINFLAG_B_RENDERER) : 0, 0, 1, &inType, 0, nullptr, nullptr},
                              {REG_PINFLAG_B_OUTPUT, 0, 1, &outType, 0, nullptr, nullptr}};
    REGFILTER2 rf{};
    rf.dwVersion = 2;
    rf.dwMerit = r.merit;
    // The renderer has no output type, and a count of 1 keeps the second pin, with its null major
    // type, out of the registration.
    rf.cPins2 = r.renderer ? 1 : 2;
    rf.rgPins2 = pins;
    ASSERT_EQ(mapper->RegisterFilter(Numbered(r.n), u"Test", nullptr, nullptr, nullptr, &rf), S_OK);
  }
  const GUID mpeg2[] = {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
  const GUID program[] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM};
  // GUID_NULL as subtype stands for any subtype, here on the side of the search rather than of the
  // registration.
  const GUID video[] = {MEDIATYPE_Video, GUID_NULL};
  // A null in or out leaves that side unconstrained. The order in expected matters, as the lists
  // are compared element by element.
  struct Case {
    const char* what;
    DWORD merit;
    BOOL exact;
    const GUID* in;
    const GUID* out;
    BOOL render;
    std::vector<DWORD> expected;
  };
  // The merit limit is inclusive: filter 3 appears at MERIT_DO_NOT_USE and vanishes one above it.
  // Filters 1 and 5 have equal merit and are expected in that order. The render search drops the
  // decoders, which lack the renderer flag, and the search by output drops 5, which has no output
  // pin.
  const std::vector<Case> cases = {
      // By merit, highest first; the renderer registered for any video subtype matches unless
      // an exact match is asked for.
      {"MPEG-2 video in", MERIT_DO_NOT_USE + 1, FALSE, mpeg2, nullptr, FALSE, {2, 1, 5}},
      {"exact", MERIT_DO_NOT_USE + 1, TRUE, mpeg2, nullptr, FALSE, {2, 1}},
      {"down to DO_NOT_USE", MERIT_DO_NOT_USE, TRUE, mpeg2, nullptr, FALSE, {2, 1, 3}},
      {"normal and above", MERIT_NORMAL, FALSE, mpeg2, nullptr, FALSE, {2, 1, 5}},
      {"program stream in", 0, FALSE, program, nullptr, FALSE, {4}},
      {"renders video", 0, FALSE, video, nullptr, TRUE, {5}},
      {"video out", MERIT_UNLIKELY, FALSE, nullptr, video, FALSE, {2, 1, 4}},
  };
  for (const Case& c : cases) {
    // Each array holds exactly one pair, so the count is 1, or 0 when the side is null.
    std::vector<CLSID> got = Matching(c.merit, c.exact, c.in ? 1 : 0, c.in, c.out ? 1 : 0, c.out, c.render);
    std::vector<CLSID> want;
    for (DWORD n : c.expected) want.push_back(Numbered(n));
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST_F(MapperTest, CategoriesBelowDoNotUseAreSkippedAboveIt) {
  // A decoder registered only in the video compressor category (a DO_NOT_USE category).
  REGPINTYPES inType{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
  REGFILTERPINS2 pin = {0, 0, 1, &inType, 0, nullptr, nullptr};
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = MERIT_PREFERRED;
  rf.cPins2 = 1;
  rf.rgPins2 = &pin;
  // The category's low merit is set against the filter's MERIT_PREFERRED, so the result shows
  // which of the two decides.
  ASSERT_EQ(mapper->CreateCategory(CLSID_VideoCompressorCategory, MERIT_DO_NOT_USE, u"Video Compressors"), S_OK);
  ASSERT_EQ(mapper->RegisterFilter(Numbered(9), u"Compressor", nullptr, &CLSID_VideoCompressorCategory, nullptr, &rf),
            S_OK);
  const GUID yuy2[] = {MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
  // The filter's own merit would pass this limit; it is the category's that keeps it out. With a
  // limit of 0 the next search reaches it.
  EXPECT_TRUE(Matching(MERIT_DO_NOT_USE + 1, TRUE, 1, yuy2, 0, nullptr).empty());
  EXPECT_EQ(Matching(0, TRUE, 1, yuy2, 0, nullptr), std::vector<CLSID>{Numbered(9)});
  // A category of its own with a high merit is searched.
  const CLSID myCategory = Numbered(100);
  ASSERT_EQ(mapper->CreateCategory(myCategory, MERIT_NORMAL, u"Mine"), S_OK);
  ASSERT_EQ(mapper->RegisterFilter(Numbered(10), u"Mine", nullptr, &myCategory, nullptr, &rf), S_OK);
  // Filter 9 has the same registration record but stays hidden in its category, so only 10 is
  // returned.
  EXPECT_EQ(Matching(MERIT_DO_NOT_USE + 1, TRUE, 1, yuy2, 0, nullptr), std::vector<CLSID>{Numbered(10)});
}

TEST_F(MapperTest, SetupRegistrationOfAFilter) {
  static const AMOVIESETUP_MEDIATYPE types[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  static const AMOVIESETUP_PIN pins[] = {{nullptr, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, types}};
  const CLSID clsid = Numbered(42);
  // The merit is one above MERIT_NORMAL, so the search from MERIT_NORMAL upwards includes it.
  AMOVIESETUP_FILTER setup = {&clsid, u"Setup Filter", 0x00600001, 1, pins};
  // TRUE registers and FALSE removes. No mapper is passed in, yet the fixture's own mapper must
  // find the filter afterwards.
  ASSERT_EQ(AMovieSetupRegisterFilter2(&setup, nullptr, TRUE), S_OK);
  const GUID pcm[] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
  EXPECT_EQ(Matching(MERIT_NORMAL, TRUE, 1, pcm, 0, nullptr), std::vector<CLSID>{clsid});
  ASSERT_EQ(AMovieSetupRegisterFilter2(&setup, nullptr, FALSE), S_OK);
  // Searching from merit 0 makes an empty result mean that the filter is gone, not merely below
  // the limit.
  EXPECT_TRUE(Matching(0, TRUE, 1, pcm, 0, nullptr).empty());
  // Removing what is not registered succeeds.
  EXPECT_EQ(AMovieSetupRegisterFilter2(&setup, nullptr, FALSE), S_OK);
}

// The library registers its classes, the ProgID of device monikers and the standard categories.
TEST(DshowRegistration, RegistersClassesAndCategories) {
  // Declared first, so it is destroyed last, after DllUnregisterServer and CoUninitialize have
  // run.
  zrtest::RegistryScope registry;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Must come before the CoCreateInstance calls, which look the classes up by their registration.
  // The fixture above gets its mapper from CreateSystemObject instead.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  IFilterMapper2* mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void**>(&mapper)),
            S_OK);
  mapper->Release();
  ICreateDevEnum* devenum = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                             reinterpret_cast<void**>(&devenum)),
            S_OK);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"device", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_CDeviceMoniker);
  // The category of categories lists the DirectShow filters with their merit.
  IEnumMoniker* categories = nullptr;
  // An empty category would give S_FALSE and a null enumerator, so only S_OK allows the loop below
  // to use the pointer.
  ASSERT_EQ(devenum->CreateClassEnumerator(CLSID_ActiveMovieCategories, &categories, 0), S_OK);
  bool found = false;
  IMoniker* m = nullptr;
  while (categories->Next(1, &m, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT name, merit;
    // Both are initialized because both are cleared on every round, even when Merit is not read or
    // FriendlyName is missing.
    VariantInit(&name);
    VariantInit(&merit);
    // The success check comes first, as bstrVal holds a string only after a successful read.
    if (SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && std::u16string(name.bstrVal) == u"DirectShow Filters") {
      found = true;
      ASSERT_EQ(bag->Read(u"Merit", &merit, nullptr), S_OK);
      // The variant went in empty, so the type seen here is the bag's own choice rather than one
      // requested by the caller.
      EXPECT_EQ(merit.vt, VT_I4);
      EXPECT_EQ(merit.lVal, MERIT_NORMAL);
    }
    VariantClear(&name);
    VariantClear(&merit);
    bag->Release();
    m->Release();
  }
  categories->Release();
  devenum->Release();
  // Without this check the test would pass when the category is not listed, since the merit is
  // compared only inside the match.
  EXPECT_TRUE(found);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  // The ProgID resolved earlier in this test, so the error now shows that unregistering removed
  // it.
  EXPECT_EQ(CLSIDFromProgID(u"device", &clsid), CO_E_CLASSSTRING);
  CoUninitialize();
}

}  // namespace
