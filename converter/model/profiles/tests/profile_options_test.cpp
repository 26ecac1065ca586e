// The profile options: golden stored forms, the setters' store and notify rules, the size list
// and the enumerations.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/tests/archive_util.h"
#include "message_counter.h"
#include "model/profiles/profile_options.h"

namespace {

using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ToHex;

using Counter = proftest::MessageCounter;

// Attaches a fresh counter, so its counts cover only what happens after this call. Messages from
// the option's construction are not included.
template <class Option>
SmartPtr<Counter> Watch(Option* option) {
  SmartPtr<Counter> counter(new Counter);
  option->Attach(counter);
  return counter;
}

// Copies the labels into standard strings so that a whole list can be compared with == and printed
// when a check fails.
std::vector<std::string> Labels(IZREnumContainer* container) {
  CStringArray labels;
  container->GetLabels(labels);
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < labels.GetSize(); ++i) out.emplace_back(labels[i].GetString());
  return out;
}

// Pins the exact bytes of untouched options. The frame rate's 24 bytes are four 4-byte fields and
// an 8-byte double; its custom rate starts as 0.0, a value the setter itself would raise to 1.0.
TEST(ProfileOptionsTest, NewOptionsStoreTheirDefaults) {
  SmartPtr<CQVProfOptionsDeInterlaceInfo> deInterlace(new CQVProfOptionsDeInterlaceInfo);
  SmartPtr<CQVProfOptionsFrameRateInfo> rate(new CQVProfOptionsFrameRateInfo);
  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  EXPECT_EQ(ToHex(StoreBytes(*deInterlace)), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(ToHex(StoreBytes(*rate)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // Enabled twice, Mode, KeepAspectRatio 1, Method 1 (Bresenham), SecondMode, StandardSize,
  // CustomWidth 8, CustomHeight 8, no list.
  EXPECT_EQ(ToHex(StoreBytes(*resize)),
            "00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
            "08 00 00 00 08 00 00 00 00 00 00 00");
}

TEST(ProfileOptionsTest, GoldenRecordsReadAndWriteIdentically) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. Their return type has to
    // match exactly, hence the casts to the interface in the table.
    IZRSerializable* (*make)();
    const char* hex;
  };
  // Fields are little-endian. In the resize record the flag is stored twice, then come Mode 3,
  // KeepAspectRatio 0, Method 4, SecondMode 7 and StandardSize 9, a custom size of 320 x 240 (40
  // 01 is 0x140) and the count 2 ahead of the list. The values lie within the setters' limits,
  // because loading would change others and the bytes would no longer match.
  const Case cases[] = {
      {"de-interlace", [] { return static_cast<IZRSerializable*>(new CQVProfOptionsDeInterlaceInfo); },
       "01 00 00 00 01 00 00 00"},
      // Enabled, Mode 2, StandardRate 3, CustomRate 29.97.
      {"frame rate", [] { return static_cast<IZRSerializable*>(new CQVProfOptionsFrameRateInfo); },
       "01 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 B8 1E 85 EB 51 F8 3D 40"},
      // Two list sizes: 320 x 240 and 176 x 144.
      {"resize", [] { return static_cast<IZRSerializable*>(new CQVProfOptionsResizeInfo); },
       "01 00 00 00 01 00 00 00 03 00 00 00 00 00 00 00 04 00 00 00 07 00 00 00 09 00 00 00 "
       "40 01 00 00 F0 00 00 00 02 00 00 00 40 01 00 00 F0 00 00 00 B0 00 00 00 90 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IZRSerializable* option = c.make();
    LoadBytes(*option, FromHex(c.hex));
    // The expected text also passes through FromHex and ToHex, so spacing in the table cannot
    // cause a mismatch.
    EXPECT_EQ(ToHex(StoreBytes(*option)), ToHex(FromHex(c.hex)));
    delete option;
  }
}

// Loading applies the same limits as the setters, so a stored record may come back changed. Unlike
// a direct AddListSize call, a refused list size does not stop the load.
TEST(ProfileOptionsTest, LoadingGoesThroughTheSetters) {
  SmartPtr<CQVProfOptionsFrameRateInfo> rate(new CQVProfOptionsFrameRateInfo);
  // A stored custom rate of 0.0 comes back as 1.0.
  LoadBytes(*rate, FromHex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(rate->GetCustomRate(), 1.0);

  // A list of (10, 10), (320, 240), (320, 240) loads as the single entry (320, 240).
  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  SmartPtr<Counter> counter = Watch(resize.Get());
  // The count is 3: 0A is 10, below the minimum of 16, and the third pair repeats the second, so
  // one size is left.
  LoadBytes(*resize, FromHex("00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 "
                             "00 00 00 00 08 00 00 00 08 00 00 00 03 00 00 00 0A 00 00 00 0A 00 00 00 "
                             "40 01 00 00 F0 00 00 00 40 01 00 00 F0 00 00 00"));
  ASSERT_EQ(resize->GetListSizeCount(), 1);
  INT32 w = 0, h = 0;
  resize->GetListSize(0, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // The flag is stored twice, and set (and announced) twice.
  EXPECT_EQ(counter->counts[ProfileResizeEnabledChanged], 2);
  // Width and height each announce the custom size, even though both are loaded with their default
  // of 8.
  EXPECT_EQ(counter->counts[ProfileResizeCustomSizeChanged], 2);
  // One message for three stored sizes: the refused ones announce nothing.
  EXPECT_EQ(counter->counts[ProfileResizeSizeListChanged], 1);
  // The stored method 1 equals the default, and this setter is silent when nothing changes.
  EXPECT_EQ(counter->counts[ProfileResizeMethodChanged], 0);
}

TEST(ProfileOptionsTest, TruncatedRecordsEndWithTheArchiveError) {
  const std::vector<BYTE> whole = StoreBytes(*SmartPtr<CQVProfOptionsResizeInfo>(new CQVProfOptionsResizeInfo));
  // The whole record is 40 bytes, so the cuts run 0, 3, 6 up to 39. They fall both between fields
  // and inside them, and the last lacks a single byte.
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
    std::vector<BYTE> part(whole.begin(), whole.begin() + cut);
    EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { LoadBytes(*resize, part); })) << cut;
  }
  // A huge list count with no entries behind it fails at the end of the data.
  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  // Replaces the final four bytes, the list count 0, with 0x7FFFFFFF. The expected error is the
  // archive's end of data, not a failed allocation for two billion entries.
  std::vector<BYTE> damaged(whole.begin(), whole.end() - 4);
  for (BYTE b : FromHex("FF FF FF 7F")) damaged.push_back(b);
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { LoadBytes(*resize, damaged); }));
}

// Setters follow two rules: some announce every call, others only a real change. Observers depend
// on the difference, so each setter is pinned separately.
TEST(ProfileOptionsTest, SettersStoreAndNotifyByTheirRules) {
  SmartPtr<CQVProfOptionsFrameRateInfo> rate(new CQVProfOptionsFrameRateInfo);
  SmartPtr<Counter> rates = Watch(rate.Get());
  // The custom rate is limited to 1.0 to 100.0: 250.0 becomes 100.0 and 0.5 becomes 1.0. Every
  // call announces, which gives three messages below.
  for (auto [in, out] : {std::pair{250.0, 100.0}, {0.5, 1.0}, {29.97, 29.97}}) {
    rate->SetCustomRate(in);
    EXPECT_EQ(rate->GetCustomRate(), out) << in;
  }
  EXPECT_EQ(rates->counts[ProfileFrameRateCustomChanged], 3);
  rate->SetStandardRate(CQVProfOptionsFrameRateInfo::RATE_23_976);
  EXPECT_EQ(rates->counts[ProfileFrameRateStandardChanged], 0);
  // Mode is already 0 here, yet one message is expected; the standard rate above stays silent for
  // its current value.
  rate->SetMode(0);
  EXPECT_EQ(rates->counts[ProfileFrameRateModeChanged], 1);
  EXPECT_EQ(rate->GetRateValue(CQVProfOptionsFrameRateInfo::RATE_29_97), 29.97);

  // SetEnabled(5) over 1 keeps the raw 1 but still notifies.
  SmartPtr<CQVProfOptionsDeInterlaceInfo> deInterlace(new CQVProfOptionsDeInterlaceInfo);
  SmartPtr<Counter> flags = Watch(deInterlace.Get());
  deInterlace->SetEnabled(1);
  deInterlace->SetEnabled(5);
  EXPECT_EQ(deInterlace->GetEnabled(), 1);
  EXPECT_EQ(flags->counts[ProfileDeInterlaceEnabledChanged], 2);

  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  SmartPtr<Counter> sizes = Watch(resize.Get());
  // None of these three calls changes anything: the size and the method are the defaults, and 7 is
  // the same truth value as the stored 1. Total() covers all message numbers, so no other message
  // slips through.
  resize->SetStandardSize(CQVProfOptionsResizeInfo::SIZE_640x480);
  resize->SetKeepAspectRatio(7);
  resize->SetMethod(ResizeMethod_Bresenham);
  EXPECT_EQ(sizes->Total(), 0);
  EXPECT_EQ(resize->GetKeepAspectRatio(), 1);
  // The first three calls repeat the current values and still announce; the aspect flag announces
  // because it really goes from 1 to 0.
  resize->SetMode(0);
  resize->SetSecondMode(0);
  resize->SetCustomWidth(8);
  resize->SetKeepAspectRatio(0);
  EXPECT_EQ(sizes->counts[ProfileResizeModeChanged], 1);
  EXPECT_EQ(sizes->counts[ProfileResizeSecondModeChanged], 1);
  EXPECT_EQ(sizes->counts[ProfileResizeCustomSizeChanged], 1);
  EXPECT_EQ(sizes->counts[ProfileResizeKeepAspectChanged], 1);
  // Position 18 is the same one whose label the enumeration test reads as "720 X 480"; table and
  // labels must stay in step.
  EXPECT_EQ(resize->GetSizeValue(static_cast<CQVProfOptionsResizeInfo::ENUM_SIZE>(18)), std::make_pair(720, 480));
}

// Both limits are inclusive, as 16 x 2048 is accepted. A refused size leaves the list alone, so
// six attempts end with two entries.
TEST(ProfileOptionsTest, SizeListRefusesRangeAndDuplicates) {
  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  struct Case {
    INT32 w, h;
    const char* error;  // null: added
  };
  const Case cases[] = {
      {16, 2048, nullptr},
      {15, 100, "Size range from 16 to 2048"},
      {2049, 100, "Size range from 16 to 2048"},
      {100, 15, "Size range from 16 to 2048"},
      {320, 240, nullptr},
      {320, 240, "Size already exist"},
  };
  // Checks both directions: a call that returns must have no expected error, and one that throws
  // must have one, with exactly that text.
  for (const Case& c : cases) {
    try {
      resize->AddListSize(c.w, c.h);
      EXPECT_EQ(c.error, nullptr) << c.w << "x" << c.h;
    } catch (const CZRException& e) {
      ASSERT_NE(c.error, nullptr) << c.w << "x" << c.h;
      EXPECT_STREQ(e.GetMessage(), c.error);
    }
  }
  EXPECT_EQ(resize->GetListSizeCount(), 2);
  EXPECT_EQ(resize->FindListSize(320, 240), 1);
  // Width and height are not interchangeable: 240 x 320 does not match the listed 320 x 240.
  EXPECT_EQ(resize->FindListSize(240, 320), -1);
  INT32 w = 0, h = 0;
  // With two entries the valid indexes are 0 and 1, so these are the nearest invalid ones on
  // either side.
  for (int bad : {-1, 2}) {
    try {
      resize->GetListSize(bad, w, h);
      ADD_FAILURE() << bad;
    } catch (const CZRException& e) {
      EXPECT_STREQ(e.GetMessage(), "Error: Index out of scope");
    }
  }
}

TEST(ProfileOptionsTest, EnumerationsListTheirLabelsInOrder) {
  SmartPtr<CQVProfOptionsResizeInfo> resize(new CQVProfOptionsResizeInfo);
  EXPECT_EQ(Labels(resize->GetMethodEnumeration()),
            (std::vector<std::string>{"Normal", "Resample", "Bresenham", "Bicubic"}));
  std::vector<std::string> sizes = Labels(resize->GetSizeEnumeration());
  // Asserted before indexing, since sizes[24] would read past the end of a shorter list. The
  // labels are compared exactly, including the change from "x" to "X" at position 18.
  ASSERT_EQ(sizes.size(), 25u);
  EXPECT_EQ(sizes[0], "640 x 480");
  EXPECT_EQ(sizes[17], "128 x 96");
  EXPECT_EQ(sizes[18], "720 X 480");
  EXPECT_EQ(sizes[24], "352 X 576");
  // Selecting an entry goes to the setter.
  resize->GetMethodEnumeration()->SelectIndex(3);
  EXPECT_EQ(resize->GetMethod(), ResizeMethod_Bicubic);
  // Reads the selection back through the enumeration, so the mapping between index and value is
  // checked both ways.
  EXPECT_EQ(resize->GetMethodEnumeration()->GetSelectedIndex(), 3);

  SmartPtr<CQVProfOptionsFrameRateInfo> rate(new CQVProfOptionsFrameRateInfo);
  std::vector<std::string> rates = Labels(rate->GetRateEnumeration());
  ASSERT_EQ(rates.size(), 5u);
  EXPECT_EQ(rates[0], "23.976 fps - NTSC encapsulated film rate");
  EXPECT_EQ(rates[4], "30.00 fps - NTSC drop-frame (525/60) video frame rate");
}

}  // namespace
