// The filter wrappers without a converter: each attached to a recording stand-in of its filter's
// interface, so that the calls a preset or operation makes are seen in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../framework/core/tests/archive_util.h"
#include "engine/encoder_wrappers.h"
#include "engine/mpeg2_proxy.h"
#include "engine/processor.h"
#include "engine/target_writers.h"
#include "engine/video_processors.h"
#include "filter_fakes.h"
#include "text/hresult_text.h"

namespace {

using fakes::Log;

// A wrapper counted by the test, attached to a fake (the wrapper takes over one reference).
template <class W, class F>
struct Bound {
  // Declared before the fake so that it is destroyed after it; the fake points into it.
  Log log;
  F fake{&log};
  W* wrapper = new W();
  Bound() {
    wrapper->AddRef();
    // The reference the wrapper takes over. Traced through the count: 1 at the start, 2 here, 2
    // again after Attach, which keeps its own interface and gives this one back, and 1 once the
    // wrapper is gone.
    fake.AddRef();
    wrapper->Attach(static_cast<IUnknown*>(&fake));
  }
  // Ends the wrapper and then checks the fake's count, so each test that uses Bound also tests for
  // a leaked or doubled Release, including after a call that threw. EXPECT is used because the
  // ASSERT macros return from the function, which a destructor does not allow.
  ~Bound() {
    wrapper->Release();
    EXPECT_EQ(1, fake.refs) << "references of the filter left over";
  }
  W* operator->() { return wrapper; }
};

// Turns a thrown framework exception into its text so that a failure is compared with EXPECT_EQ.
// Exceptions of unrelated types pass through and fail the test.
template <class F>
std::string Message(F&& f) {
  try {
    f();
  } catch (const CZRException& e) {
    return e.GetMessage();
  }
  // A marker instead of an empty string, so that a call that unexpectedly succeeds is told apart
  // from one that threw with no text.
  return "(no exception)";
}

std::string Text(INT32 number) { return std::string(GetMessageText(number)); }
// The form for a failed filter call: the operation's message, then the system's text for the
// HRESULT, joined by ". Details: " as ComposeErrorText does it.
std::string Details(INT32 number, HRESULT hr) { return Text(number) + ". Details: " + std::string(GetHResultText(hr)); }

// ---- the family ----

TEST(FilterWrapper, UnboundWrapperNamesItsFilter) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  // Each call runs on a fresh wrapper that was never attached. Most answer with their filter's
  // name; the AMR preset has its own sentence, and Rebind without a host gives message 125.
  const Case cases[] = {
      {"H264 preset", [] { CQVCONVConverterCompressorH264().ApplyIPodSettings(0, 320, 240); }, "H264 Codec"},
      {"MPEG4 preset", [] { CQVCONVConverterCompressorMPEG4().ApplyZENSettings(1); }, "MPEG4 Codec"},
      {"AAC preset", [] { CQVCONVConverterCompressorAAC().ApplyCodecSettings({}); }, "AAC Audio Codec"},
      {"H263 preset", [] { CQVCONVConverterCompressorH263().ApplyCodecSettings({}); }, "H263 Codec"},
      {"AMR preset", [] { CQVCONVConverterCompressorAMR().ApplyCodecSettings({}); },
       "Error occurred while applying AMR Settings"},
      {"MPEG-2 proxy", [] { CQVCONVConverterCompressorMPEG2OnlineProxy().SetProfile(1); }, "MPEG2 Video Codec"},
      {"still writer", [] { CQVCONVConverterStillWriter().GetFormat(); }, "Still Images Writer Filter"},
      {"ISO writer", [] { CQVCONVConverterISOWriter().ConfigureMultiplexer(); }, "ISO Multiplexer Filter"},
      {"resize enabled", [] { CQVCONVConverterFilterResize().IsEnabled(); }, QVCONV_RESIZE_MONIKER},
      {"crop enable", [] { CQVCONVConverterFilterCrop().SetEnabled(true); }, QVCONV_CROP_MONIKER},
      {"no host", [] { CQVCONVConverterFilterResize().Rebind(); }, Text(125)},
  };
  // EXPECT with the case's name lets the remaining rows run after a mismatch and says which one it
  // was.
  for (const Case& c : cases) EXPECT_EQ(c.message, Message(c.call)) << c.name;
  // Operations that ignore a missing interface.
  CQVCONVConverterFilterResize resize;
  // Start values other than zero, so that the zeros below prove that GetOutputSize wrote both
  // outputs.
  INT32 w = 5, h = 5;
  resize.GetOutputSize(w, h);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  EXPECT_EQ(1, resize.GetResizeMode());
  resize.Reset();
  // Passes if it does not throw: Reset and ApplySize do nothing visible without an interface,
  // where IsEnabled above throws.
  resize.ApplySize(true, 320, 240, 0, true, 2);
  EXPECT_EQ(-1.0, CQVCONVConverterFilterFrameRateCtrl().GetFrameRate());
}

// Follows the counts by hand instead of through Bound, because a second and a failing Attach are
// the point here.
TEST(FilterWrapper, AttachReleasesEveryReference) {
  Log log;
  fakes::H264 h264(&log);
  fakes::AAC aac(&log);
  auto* w = new CQVCONVConverterCompressorH264;
  w->AddRef();
  // Given away to Attach, which releases it once it has the interface it asked for.
  h264.AddRef();
  w->Attach(static_cast<IUnknown*>(&h264));
  EXPECT_EQ(2, h264.refs);  // the wrapper's interface
  // An object without the interface: no interface afterwards, the previous one already let go.
  aac.AddRef();
  // The AAC fake refuses the H264 interface, so Attach throws. The wrapper must by then have let
  // go of the old filter and also return the reference it was handed, hence 1 for both counts.
  EXPECT_THROW(w->Attach(static_cast<IUnknown*>(&aac)), CZRNoInterfaceException);
  EXPECT_EQ(1, h264.refs);
  EXPECT_EQ(1, aac.refs);
  EXPECT_FALSE(w->IsBound());
  // A null object is reported by the filter's name, the same text an unattached wrapper gives for
  // its presets.
  EXPECT_EQ("H264 Codec", Message([&] { w->Attach(static_cast<IUnknown*>(nullptr)); }));
  w->Release();
}

// The separator appears when both parts have text; with one part empty the other stands alone, and
// a null first part counts as empty.
TEST(FilterWrapper, ComposeErrorText) {
  EXPECT_EQ("a. Details: b", std::string(ComposeErrorText("a", "b")));
  EXPECT_EQ("b", std::string(ComposeErrorText("", "b")));
  EXPECT_EQ("a", std::string(ComposeErrorText("a", "")));
  EXPECT_EQ("", std::string(ComposeErrorText(nullptr, "")));
}

TEST(FilterWrapper, ProcessorFailuresNameTheMoniker) {
  Bound<CQVCONVConverterFilterResize, fakes::Resize> r;
  std::string name = QVCONV_RESIZE_MONIKER;
  r.log.failOn = "get_Enabled";
  CString expected;
  // Messages 113, 114 and 115 are format strings that take the moniker, so the expected text is
  // built from the same table the wrapper uses and does not depend on its wording.
  expected.Format(GetMessageText(113), name.c_str());
  EXPECT_EQ(std::string(expected) + ". Details: " + std::string(GetHResultText(E_INVALIDARG)),
            Message([&] { r->IsEnabled(); }));
  r.log.failOn = "put_Enabled";
  expected.Format(GetMessageText(114), name.c_str());
  // find returning 0 means that the message begins with the expected text; the details after it
  // are left open here, having been compared in full for the getter above.
  EXPECT_EQ(0u, Message([&] { r->SetEnabled(true); }).find(std::string(expected)));
  r.log.failOn = "Reset";
  expected.Format(GetMessageText(115), name.c_str());
  EXPECT_EQ(0u, Message([&] { r->Reset(); }).find(std::string(expected)));
  r.log.failOn.clear();
  r.log.calls.clear();
  r->SetEnabled(true);
  EXPECT_TRUE(r->IsEnabled());
  // true is written as VARIANT_TRUE, which the fake logs as -1, and any earlier refused calls were
  // cleared from the log first.
  EXPECT_EQ("put_Enabled=-1 get_Enabled", r.log.Joined());
}

// ---- encoder presets ----

const char* const kH264Base[3] = {
    // iPod, iPad, PSP: the eleven writes of the base block
    "put_SettingF=0 put_SettingG=4 put_QualityLevel=10 put_SettingA=15 put_SettingB=0 put_SettingC=0 "
    "put_SettingD=-1 put_SettingE=-1 put_BitRate=600000 put_SettingH=0 put_SettingI=0",
    "put_SettingF=0 put_SettingG=10 put_QualityLevel=10 put_SettingA=15 put_SettingB=0 put_SettingC=0 "
    "put_SettingD=-1 put_SettingE=-1 put_BitRate=600000 put_SettingH=0 put_SettingI=0",
    "put_SettingF=0 put_SettingG=5 put_QualityLevel=18 put_SettingA=10 put_SettingB=2 put_SettingC=1 "
    "put_SettingD=-1 put_SettingE=-1 put_BitRate=600000 put_SettingH=0 put_SettingI=0",
};

// Builds the expected write sequence for each row from the device's base block and the row's two
// distinguishing writes, then compares it with the whole log. A write added, dropped or moved in a
// preset shows up here.
TEST(EncoderPresets, H264WritesPerDeviceQualityAndSize) {
  struct Case {
    int device;  // 0 iPod, 1 iPad, 2 PSP
    INT32 quality, width, height;
    const char* qualityBlock;  // the quality block's QualityLevel and BitRate writes
    bool smallFrame;
  };
  // The rates scale with the frame area against 320x240: at quality 2, 176x144 gives 375000 *
  // 25344 / 76800 = 123750. Quality 7 gets the same as 3, and on the PSP quality 0 does too. PSP
  // quality 1 writes the rate twice, 1000000 and then the scaled 450000.
  const Case cases[] = {
      {0, 0, 320, 240, "put_QualityLevel=10 put_BitRate=600000", true},
      {0, 1, 320, 240, "put_QualityLevel=18 put_BitRate=450000", true},
      {0, 2, 320, 240, "put_QualityLevel=26 put_BitRate=375000", true},
      {0, 3, 320, 240, "put_QualityLevel=27 put_BitRate=325000", true},
      {0, 7, 320, 240, "put_QualityLevel=27 put_BitRate=325000", true},
      {0, 0, 320, 480, "put_QualityLevel=10 put_BitRate=1200000", true},
      {0, 1, 640, 480, "put_QualityLevel=18 put_BitRate=1800000", false},
      {1, 0, 640, 480, "put_QualityLevel=10 put_BitRate=2400000", false},
      {1, 1, 640, 480, "put_QualityLevel=18 put_BitRate=1800000", false},
      {1, 2, 640, 480, "put_QualityLevel=26 put_BitRate=1500000", false},
      {1, 3, 640, 480, "put_QualityLevel=27 put_BitRate=1300000", false},
      {1, 2, 176, 144, "put_QualityLevel=26 put_BitRate=123750", true},
      {2, 0, 320, 240, "put_QualityLevel=27 put_BitRate=325000", false},
      {2, 3, 320, 240, "put_QualityLevel=27 put_BitRate=325000", false},
      {2, 1, 320, 240, "put_QualityLevel=18 put_BitRate=1000000 put_BitRate=450000", false},
      {2, 2, 480, 272, "put_QualityLevel=26 put_BitRate=637500", false},
  };
  for (const Case& c : cases) {
    // A fresh wrapper and log per row, so that no writes of the previous preset remain in the
    // comparison.
    Bound<CQVCONVConverterCompressorH264, fakes::H264> w;
    if (c.device == 0) w->ApplyIPodSettings(c.quality, c.width, c.height);
    if (c.device == 1) w->ApplyIPadSettings(c.quality, c.width, c.height);
    if (c.device == 2) w->ApplyPSPSettings(c.quality, c.width, c.height);
    // The quality block: the base block's first ten rows with the quality's level and rates.
    std::string base = kH264Base[c.device];
    // Cuts the base block into the writes before QualityLevel (head) and those from SettingA up to
    // BitRate (mid). mid keeps its leading space, which is why it is appended below without a
    // separator.
    std::string head = base.substr(0, base.find(" put_QualityLevel"));
    std::string mid = base.substr(base.find(" put_SettingA"));
    mid = mid.substr(0, mid.find(" put_BitRate"));
    // The row's text is split at its first space: QualityLevel goes before mid, and the one or two
    // BitRate writes go after it.
    std::string block = head + " " + std::string(c.qualityBlock).substr(0, std::string(c.qualityBlock).find(" ")) +
                        mid + std::string(c.qualityBlock).substr(std::string(c.qualityBlock).find(" ")) +
                        " put_SettingH=0";
    std::string expected = base + " " + block + " put_SettingI=0";
    // Small frames get two more writes at the end, which override the base block's SettingA and
    // SettingB. Among the rows, 320x480 on the iPod still gets them, while 320x240 on the PSP does
    // not.
    if (c.smallFrame) expected += " put_SettingA=7 put_SettingB=0";
    EXPECT_EQ(expected, w.log.Joined()) << c.device << " q" << c.quality << " " << c.width << "x" << c.height;
  }
}

// One sequence spelled out by hand, as a check on the string cutting in the test above: base
// block, quality block, then the small-frame writes.
TEST(EncoderPresets, H264IPodAtQualityZeroInFull) {
  Bound<CQVCONVConverterCompressorH264, fakes::H264> w;
  w->ApplyIPodSettings(0, 320, 240);
  EXPECT_EQ(
      "put_SettingF=0 put_SettingG=4 put_QualityLevel=10 put_SettingA=15 put_SettingB=0 put_SettingC=0 "
      "put_SettingD=-1 put_SettingE=-1 put_BitRate=600000 put_SettingH=0 put_SettingI=0 "
      "put_SettingF=0 put_SettingG=4 put_QualityLevel=10 put_SettingA=15 put_SettingB=0 put_SettingC=0 "
      "put_SettingD=-1 put_SettingE=-1 put_BitRate=600000 put_SettingH=0 put_SettingI=0 "
      "put_SettingA=7 put_SettingB=0",
      w.log.Joined());
}

TEST(EncoderPresets, H264ScaledBitRateKeepsTheLow32Bits) {
  // 320x240 is the reference size, 76800 pixels, so the rate comes back unchanged; 640x480 has
  // four times the area and gets four times the rate.
  EXPECT_EQ(600000, CQVCONVConverterCompressorH264::ScaledBitRate(320, 240, 600000));
  EXPECT_EQ(2400000, CQVCONVConverterCompressorH264::ScaledBitRate(640, 480, 600000));
  // 1920 x 1080 x 600000 / 76800 = 16200000, formed in 64 bits.
  EXPECT_EQ(16200000, CQVCONVConverterCompressorH264::ScaledBitRate(1920, 1080, 600000));
  // A zero width makes the product zero; it is not treated as an error.
  EXPECT_EQ(0, CQVCONVConverterCompressorH264::ScaledBitRate(0, 240, 600000));
}

TEST(EncoderPresets, Mpeg4AppleByWidth) {
  // The writes that precede the row's tail for the iPod. The iPad differs from it in SettingB
  // alone, which the loop replaces.
  const std::string step2ipod =
      "PrepareSettings put_SettingJ=3 put_SettingM=0 put_SettingL=30 put_SettingA=-1 put_SettingB=300 put_SettingC=0 "
      "put_SettingF=0 put_SettingD=16 put_SettingE=16 put_SettingG=1 put_SettingH=1 put_SettingI=1";
  struct Case {
    bool ipod;
    INT32 quality, width;
    const char* tail;
  };
  // Width picks the group of rows: 320 works by quality with UseBitRate off, 480 and above by bit
  // rate. 480 and 481 mark a boundary: at quality 0 both write 2500000, but QualityLevel goes from
  // 3 to 5.
  const Case cases[] = {
      {true, 0, 320, "put_UseBitRate=0 put_BitRate=-1 put_QualityLevel=2"},
      {true, 1, 320, "put_UseBitRate=0 put_BitRate=-1 put_QualityLevel=3"},
      {true, 2, 320, "put_UseBitRate=0 put_BitRate=-1 put_QualityLevel=4"},
      {true, 3, 320, "put_UseBitRate=0 put_BitRate=-1 put_QualityLevel=5"},
      {true, 0, 480, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=3 put_BitRate=2500000"},
      {true, 1, 480, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=4 put_BitRate=2250000"},
      {true, 2, 480, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=5 put_BitRate=2000000"},
      {true, 3, 480, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=5 put_BitRate=1500000"},
      {true, 0, 481, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=5 put_BitRate=2500000"},
      {false, 1, 640, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=6 put_BitRate=2250000"},
      {false, 2, 1024, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=6 put_BitRate=2000000"},
      {false, 3, 640, "put_SettingJ=3 put_UseBitRate=1 put_QualityLevel=7 put_BitRate=1500000"},
  };
  for (const Case& c : cases) {
    Bound<CQVCONVConverterCompressorMPEG4, fakes::MP42> w;
    if (c.ipod) w->ApplyIPodSettings(c.quality, c.width, 240);
    else w->ApplyIPadSettings(c.quality, c.width, 480);
    std::string step2 = step2ipod;
    // 16 is the length of "put_SettingB=300", so exactly that write is exchanged. With another
    // length the neighbouring text would be damaged and each iPad row would fail.
    if (!c.ipod) step2.replace(step2.find("put_SettingB=300"), 16, "put_SettingB=60");
    EXPECT_EQ(step2 + " " + c.tail, w.log.Joined()) << c.quality << " " << c.width;
  }
}

TEST(EncoderPresets, Mpeg4SmallDevices) {
  struct Case {
    int preset;  // 0 PSP, 1 ZEN, 2 SmartPhone
    // q, g, h and j are the expected QualityLevel, SettingG, SettingH and SettingJ; the other
    // writes are the same for the three presets.
    INT32 quality, q, g, h, j;
  };
  // Includes qualities outside the usual range: ZEN at 9 gives QualityLevel 5, and SmartPhone at
  // -1 gives the same writes as at 0 and 2.
  const Case cases[] = {
      {0, 0, 8, 0, 2, 0}, {0, 1, 6, 0, 2, 0}, {0, 2, 7, 0, 2, 0}, {0, 3, 8, 0, 2, 0},
      {1, 0, 2, 1, 1, 2}, {1, 1, 3, 1, 1, 2}, {1, 2, 4, 1, 2, 2}, {1, 9, 5, 1, 2, 2},
      {2, 0, 5, 1, 2, 0}, {2, 1, 4, 1, 1, 0}, {2, 2, 5, 1, 2, 0}, {2, -1, 5, 1, 2, 0},
  };
  for (const Case& c : cases) {
    Bound<CQVCONVConverterCompressorMPEG4, fakes::MP42> w;
    if (c.preset == 0) w->ApplyPSPSettings(c.quality);
    if (c.preset == 1) w->ApplyZENSettings(c.quality);
    if (c.preset == 2) w->ApplySmartPhoneSettings(c.quality);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "PrepareSettings put_SettingA=-1 put_SettingB=10 put_SettingC=0 put_SettingD=8 put_SettingE=8 "
                  "put_QualityLevel=%d put_SettingF=0 put_SettingG=%d put_SettingH=%d put_SettingI=0 put_SettingJ=%d "
                  "put_SettingK=0",
                  c.q, c.g, c.h, c.j);
    EXPECT_EQ(expected, w.log.Joined()) << c.preset << " q" << c.quality;
  }
}

TEST(EncoderPresets, AacStopsAtTheFirstRefusal) {
  // Only three fields are changed, so the remaining values in the expected text are the record's
  // defaults. SwitchC is set to 1 and must arrive as -1, the VARIANT_BOOL for true.
  CQVCONVAACSettings s;
  s.BitRate = 64;
  s.SampleRate = 16000;
  s.SwitchC = 1;
  {
    Bound<CQVCONVConverterCompressorAAC, fakes::AAC> w;
    w->ApplyCodecSettings(s);
    EXPECT_EQ(
        "put_SettingC=0 put_SettingE=0 put_SettingB=1 put_BitRate=64 put_Channels=2 put_SampleRate=16000 "
        "put_SettingA=0 put_SwitchA=0 put_SwitchB=0 put_SettingD=1 put_SwitchC=-1 put_SwitchD=0",
        w.log.Joined());
  }
  Bound<CQVCONVConverterCompressorAAC, fakes::AAC> w;
  // SettingB is the third of twelve writes, so the log shows both that two went through before it
  // and that none followed the refusal.
  w.log.failOn = "put_SettingB";
  w.log.failHr = E_FAIL;
  EXPECT_EQ(Details(83, E_FAIL), Message([&] { w->ApplyCodecSettings(s); }));
  // The refused write is in the log because the fake records a call before it answers.
  EXPECT_EQ("put_SettingC=0 put_SettingE=0 put_SettingB=1", w.log.Joined());
}

TEST(EncoderPresets, H263AndAmrWriteTheirRecords) {
  CQVCONVH263Settings s;
  s.SwitchA = 1;
  // 5 checks that a nonzero switch is turned into VARIANT_TRUE rather than passed on as a number;
  // the log shows -1.
  s.SwitchJ = 5;
  {
    Bound<CQVCONVConverterCompressorH263, fakes::H263> w;
    w.log.failOn = "put_SwitchB";  // not examined
    w->ApplyCodecSettings(s);
    // All fifteen writes are there although the second was refused: this preset goes on where the
    // AAC preset stops.
    EXPECT_EQ(
        "put_SwitchA=-1 put_SwitchB=0 put_BitRate=64000 put_SwitchC=0 put_SwitchD=0 put_SwitchE=0 put_SwitchF=0 "
        "put_SwitchG=0 put_SwitchH=0 put_SettingA=-1 put_SwitchI=0 put_SwitchJ=-1 put_SettingB=1 put_SettingC=60 "
        "put_SettingD=0",
        w.log.Joined());
  }
  Bound<CQVCONVConverterCompressorAMR, fakes::AMR> amr;
  amr->ApplyCodecSettings({});
  EXPECT_EQ("put_SettingA=7", amr.log.Joined());
}

// ---- MPEG-2 proxy ----

TEST(Mpeg2Proxy, GopRule) {
  struct Case {
    LONG i, p, expectedI;
  };
  // The I-frame distance is raised to a multiple of the P-frame distance: 15 with 4 becomes 16,
  // while 10 with 5 stays. It also spans at least two P distances: 3 with 6 becomes 12, not 6, and
  // 1 with 16 becomes 32.
  const Case cases[] = {{15, 4, 16}, {10, 5, 10}, {3, 6, 12}, {15, 3, 15}, {1, 16, 32}, {20, 1, 20}};
  for (const Case& c : cases) {
    Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
    // Stored directly in the fake, so the proxy finds a present I-frame distance when it reads the
    // encoder back in SetPFrames.
    w.log.values["IFrames"] = c.i;
    w->SetPFrames(c.p);
    INT32 i = 0;
    w->GetIFrames(i);
    EXPECT_EQ(c.expectedI, i) << c.i << "/" << c.p;
  }
  // A P-frame distance outside 1 to 16 has no rule: nothing is written.
  Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
  w.log.values["IFrames"] = 7;
  w->SetPFrames(0);
  // The new value is still written and both distances are read, but no put_IFrames follows, so the
  // 7 stays.
  EXPECT_EQ("put_PFrames=0 get_PFrames get_IFrames", w.log.Joined());
}

TEST(Mpeg2Proxy, OptionLists) {
  Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
  // Joins a list's labels with commas, so that order, count and text are compared in one go.
  auto labels = [](CQVCONVConverterCompressorMPEG2Proxy::Options* o) {
    CStringArray a;
    o->GetLabels(a);
    std::string s;
    for (INT_PTR k = 0; k < a.GetSize(); ++k) s += (k ? "," : "") + std::string(a[k]);
    return s;
  };
  w.log.values["PFrames"] = 1;
  std::string all;
  for (int v = 1; v <= 32; ++v) all += (v > 1 ? "," : "") + std::to_string(v);
  EXPECT_EQ(all, labels(w->GetIFrameDistances()));
  w.log.values["PFrames"] = 3;
  // The P distance was changed in the fake, not through the proxy, so the list is invalidated by
  // hand before its labels are read again.
  w->GetIFrameDistances()->Invalidate();
  // The multiples of 3 within 1 to 32: the next one, 33, would be beyond the longest distance.
  EXPECT_EQ("3,6,9,12,15,18,21,24,27,30", labels(w->GetIFrameDistances()));
  w.log.values["PFrames"] = 0;  // guarded: every distance
  w->GetIFrameDistances()->Invalidate();
  EXPECT_EQ(all, labels(w->GetIFrameDistances()));
  EXPECT_EQ("DVD 1", labels(w->GetVideoTypes()));
  EXPECT_EQ(
      "23.976 fps - NTSC encapsulated film rate,24.00 fps - Standard international cinema film rate,"
      "25.00 fps - PAL (625/50) video frame rate,29.97 fps - NTSC video frame rate,"
      "30.00 fps - NTSC drop-frame (525/60) video frame rate",
      labels(w->GetFrameRates()));
  // 16 matches the range of P-frame distances for which the rule tested above applies.
  EXPECT_EQ(16, w->GetPFrameDistances()->GetEnumeration()->GetCount());
  EXPECT_EQ(31, w->GetVBRQualities()->GetEnumeration()->GetCount());
  // Selecting through a list writes the encoder.
  w->GetFrameRates()->SelectIndex(2);
  // Read from the fake's values, so it proves that the selection reached the encoder and was not
  // just noted in the list.
  EXPECT_EQ(2, w.log.values["FrameRate"]);
}

TEST(Mpeg2Proxy, DefaultsLimitsAndFailures) {
  {
    Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
    w->ApplyDefaults();
    // Ends with two reads and no second put_IFrames, because 15 is already a multiple of 3. The
    // order counts: IFrames goes first so that the check after PFrames sees the new value.
    EXPECT_EQ(
        "put_Profile=1 put_Level=1 put_VideoType=4 put_RateControl=0 put_VBRQuality=4 put_BitRate=5500000 "
        "put_FrameRate=3 put_IFrames=15 put_PFrames=3 get_PFrames get_IFrames",
        w.log.Joined());
    INT32 max = 0;
    // Relies on the video type 4 that ApplyDefaults has just stored; the same call fails further
    // down once the type is 2.
    w->GetMaxBitRate(max);
    EXPECT_EQ(8800000, max);
    w.log.calls.clear();
    w->ApplyDVDDefaults();
    EXPECT_EQ("put_Profile=1 put_Level=1 put_RateControl=0 get_VideoType put_VBRQuality=4 put_BitRate=5500000",
              w.log.Joined());
    // The limit is inclusive: an estimate of 6000000 is accepted and 6000001 is not. The fake has
    // no setter for the estimate, so it is placed in the values.
    w.log.values["EstimatedBitRate"] = 6000000;
    EXPECT_TRUE(w->IsBitRateWithinLimit());
    w.log.values["EstimatedBitRate"] = 6000001;
    EXPECT_FALSE(w->IsBitRateWithinLimit());
    w->SetConstantBitRate(4000000);
    // Each flag starts as the opposite of the expected answer, so a getter that wrote nothing
    // would fail the check.
    bool cbr = false, vbr = true;
    w->IsConstantBitRate(cbr);
    w->GetVariableBitRate(vbr);
    EXPECT_TRUE(cbr);
    EXPECT_FALSE(vbr);
    w->SetShowWarnings(true);
    bool warn = false;
    w->GetShowWarnings(warn);
    EXPECT_TRUE(warn);
    w->SetVideoType(2);
    // An unsupported video type is the proxy's own complaint, not a failed call, so message 123
    // comes without details.
    EXPECT_EQ(Text(123), Message([&] { INT32 m; w->GetMaxBitRate(m); }));
    EXPECT_EQ(Text(123), Message([&] { w->ApplyDVDDefaults(); }));
  }
  struct Case {
    const char* failOn;
    INT32 text;
    std::function<void(CQVCONVConverterCompressorMPEG2OnlineProxy*)> call;
  };
  // The message belongs to the operation, not to the encoder's method: a refused put_BitRate is 97
  // from SetConstantBitRate and 95 from SetBitRate. Likewise ReapplyVideoType gives 87 or 88
  // depending on whether its write or its read failed.
  const Case cases[] = {
      {"put_Profile", 85, [](auto* p) { p->ApplyDefaults(); }},
      {"put_Level", 86, [](auto* p) { p->SetLevel(1); }},
      {"put_VideoType", 87, [](auto* p) { p->ReapplyVideoType(); }},
      {"get_VideoType", 88, [](auto* p) { p->ReapplyVideoType(); }},
      {"put_BitRate", 97, [](auto* p) { p->SetConstantBitRate(1); }},
      {"put_BitRate", 95, [](auto* p) { p->SetBitRate(1); }},
      {"get_IFrames", 101, [](auto* p) { p->SetPFrames(2); }},
      {"get_EstimatedBitRate", 108, [](auto* p) { p->IsBitRateWithinLimit(); }},
      {"put_ShowWarnings", 109, [](auto* p) { p->SetShowWarnings(false); }},
      {"get_DefaultMode", 105, [](auto* p) { INT32 v; p->GetDefaultMode(v); }},
      {"put_VideoFormat", 106, [](auto* p) { p->SetVideoFormat(1); }},
  };
  for (const Case& c : cases) {
    Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
    w.log.failOn = c.failOn;
    EXPECT_EQ(Details(c.text, E_INVALIDARG), Message([&] { c.call(w.wrapper); })) << c.failOn;
  }
  // A failed write inside the defaults ends them.
  Bound<CQVCONVConverterCompressorMPEG2OnlineProxy, fakes::MPG2> w;
  w.log.failOn = "put_VBRQuality";
  EXPECT_THROW(w->ApplyDefaults(), CZRHRFailedException);
  // VBRQuality is the fifth write; bit rate, frame rate and the two distances are not attempted
  // after it.
  EXPECT_EQ("put_Profile=1 put_Level=1 put_VideoType=4 put_RateControl=0 put_VBRQuality=4", w.log.Joined());
}

// ---- video processors ----

TEST(VideoProcessors, ResizeWrites) {
  struct Case {
    bool enabled;
    INT32 width, height;
    bool keepAspect;
    const char* calls;
  };
  // 4x6 comes out as 8x8 for both the frame and the output size, while 640x360 is kept. The aspect
  // flag ends up in SettingA as 1 or 0. A zero width or height counts as disabled, whatever the
  // flag says, and costs a single write.
  const Case cases[] = {
      {true, 4, 6, true,
       "BeginUpdate put_SettingG=1 put_SettingC=1 put_SettingD=2 put_FrameWidth=8 put_FrameHeight=8 put_SettingF=3 "
       "put_SettingE=3 put_OutputWidth=8 put_OutputHeight=8 put_Enabled=-1 put_ResizeMode=2 put_SettingA=1 "
       "put_SettingB=0 EndUpdate=0"},
      {true, 640, 360, false,
       "BeginUpdate put_SettingG=1 put_SettingC=1 put_SettingD=2 put_FrameWidth=640 put_FrameHeight=360 "
       "put_SettingF=3 put_SettingE=3 put_OutputWidth=640 put_OutputHeight=360 put_Enabled=-1 put_ResizeMode=2 "
       "put_SettingA=0 put_SettingB=0 EndUpdate=0"},
      {true, 0, 240, false, "put_Enabled=0"},
      {true, 320, 0, true, "put_Enabled=0"},
      {false, 320, 240, true, "put_Enabled=0"},
  };
  for (const Case& c : cases) {
    Bound<CQVCONVConverterFilterResize, fakes::Resize> r;
    r->ApplySize(c.enabled, c.width, c.height, 0, c.keepAspect, 2);
    EXPECT_EQ(c.calls, r.log.Joined()) << c.width << "x" << c.height;
  }
  Bound<CQVCONVConverterFilterResize, fakes::Resize> r;
  r.log.failOn = "put_SettingG";  // answers inside the update are not examined
  r->ApplySize(true, 320, 240, 0, true, 1);
  // Fifteen entries, the length of a full update, so the refused SettingG did not cut the sequence
  // short.
  EXPECT_EQ(16u - 1u, r.log.calls.size());
  r.log.failOn = "put_Enabled";
  // With the resize off, put_Enabled is the one call made, and there its answer is examined.
  EXPECT_EQ(Details(76, E_INVALIDARG), Message([&] { r->ApplySize(false, 0, 0, 0, true, 1); }));
  r.log.failOn = "put_ResizeMode";
  r.log.calls.clear();
  EXPECT_EQ(Details(76, E_INVALIDARG), Message([&] { r->SetResizeMode(4); }));
  EXPECT_EQ("BeginUpdate put_ResizeMode=4", r.log.Joined());
  r.log.failOn = "GetOutputHeight";
  EXPECT_EQ(Details(77, E_INVALIDARG), Message([&] { INT32 w, h; r->GetOutputSize(w, h); }));
  r.log.failOn.clear();
  r.log.values["OutputWidth"] = 176;  // what GetOutputWidth reads in the stand-in
  r.log.values["OutputHeight"] = 144;
  r->SetResizeMode(4);
  EXPECT_EQ(4, r->GetResizeMode());
  r.log.calls.clear();
  r->ApplySettings();
  // The settings step resets the filter and leaves it off; a later ApplySize has to turn it on.
  EXPECT_EQ("Reset put_Enabled=0", r.log.Joined());
}

TEST(VideoProcessors, CropDeinterlaceAndFrameRate) {
  Bound<CQVCONVConverterFilterCrop, fakes::Crop> crop;
  crop->ApplyCrop(true, 10, 20, 100, 5);
  // Right and bottom are positions made from left plus width and top plus height: 10 + 100 = 110.
  // The height of 5 is raised to 8, giving 20 + 8 = 28. The filter is off while its edges change
  // and is enabled last.
  EXPECT_EQ("put_Enabled=0 put_Left=10 put_Top=20 put_Right=110 put_Bottom=28 put_Enabled=-1", crop.log.Joined());
  crop.log.calls.clear();
  crop->ApplySettings();
  EXPECT_EQ("put_Enabled=0", crop.log.Joined());
  crop.log.failOn = "put_Top";
  crop.log.calls.clear();
  EXPECT_EQ(Details(78, E_INVALIDARG), Message([&] { crop->ApplyCrop(true, 0, 0, 8, 8); }));
  // The refusal ends the sequence before the enabling write, so the crop stays off rather than
  // running with half of its edges.
  EXPECT_EQ("put_Enabled=0 put_Left=0 put_Top=0", crop.log.Joined());

  Bound<CQVCONVConverterFilterDeInterlace, fakes::Deinterlace> d;
  d->ApplyDeInterlace(true);
  d->ApplyDeInterlace(false);
  d->SelectMode(true);
  d->SelectMode(false);
  d->ApplySettings();
  // The log is not cleared between the five calls, so this is their output end to end. Enabling
  // follows the crop's pattern: off, the setting, then on.
  EXPECT_EQ("put_Enabled=0 put_SettingB=1 put_Enabled=-1 put_Enabled=0 put_SettingB=1 put_SettingA=0 Reset",
            d.log.Joined());
  d.log.failOn = "put_SettingB";
  EXPECT_EQ(Details(79, E_INVALIDARG), Message([&] { d->SelectMode(true); }));

  Bound<CQVCONVConverterFilterFrameRateCtrl, fakes::FrameRate> f;
  f->SetFrameRate(12.5);
  // 12.5 is exact in binary, so comparing for equality is sound. The value comes back through the
  // fake's stored FrameRate.
  EXPECT_EQ(12.5, f->GetFrameRate());
  f->SetModeFlag(true);
  EXPECT_EQ("put_FrameRate=12.5 get_FrameRate put_SettingA=-1", f.log.Joined());
  f.log.failOn = "put_SettingA";
  EXPECT_EQ(Details(80, E_INVALIDARG), Message([&] { f->SetModeFlag(false); }));
  f.log.failOn = "get_FrameRate";
  EXPECT_EQ(Details(81, E_INVALIDARG), Message([&] { f->GetFrameRate(); }));
}

// ---- target writers ----

TEST(TargetWriters, StillOptions) {
  struct Case {
    CQVCONVStillOptions options;
    const char* calls;
  };
  // The first row has a nonzero first field and makes no call at all. Format 1 reports no
  // sub-formats, multi-page or quality, so the second row skips those three writes; format 2
  // supports them and the third row gets each after its query.
  const Case cases[] = {
      {{1, 2, 1, 80, 1, 3, 1}, ""},
      {{0, 1, 2, 80, 1, 3, 1},
       "put_Format=1 GetSubFormatCount=1 get_SupportsMultiPage put_PromptOverwrite=-1 put_NumberingDigits=3 "
       "get_SupportsQualityFactor"},
      {{0, 2, 2, 75, 1, 4, 0},
       "put_Format=2 GetSubFormatCount=2 put_SubFormat=2 get_SupportsMultiPage put_MultiPage=-1 "
       "put_PromptOverwrite=0 put_NumberingDigits=4 get_SupportsQualityFactor put_QualityFactor=75"},
  };
  for (const Case& c : cases) {
    Bound<CQVCONVConverterStillWriter, fakes::Still> w;
    w->ApplyStillOptions(c.options);
    EXPECT_EQ(c.calls, w.log.Joined());
  }
  Bound<CQVCONVConverterStillWriter, fakes::Still> w;
  w.log.failOn = "put_QualityFactor";
  // A refused quality factor is reported with a fixed sentence and without the HRESULT's text,
  // unlike SetFormat below, which gives that text alone.
  EXPECT_EQ("Couldn't set the specified quality factor.",
            Message([&] { w->ApplyStillOptions({0, 2, 0, 101, 0, 2, 0}); }));
  EXPECT_EQ(2, w.log.values["NumberingDigits"]);  // the earlier options stay written
  EXPECT_THROW(w->SetQualityFactor(5), CZRInvalidArgumentException);
  w.log.failOn = "put_Format";
  EXPECT_EQ(std::string(GetHResultText(E_INVALIDARG)), Message([&] { w->SetFormat(3); }));
  w.log.failOn = "put_PromptOverwrite";
  EXPECT_THROW(w->ApplySettings(), CZRHRFailedException);
}

TEST(TargetWriters, ExtensionsAndTitle) {
  // Leading dots are stripped however many there are, so "..png" gives "png", and a name made of
  // dots ends up empty rather than running past its end.
  const char* answers[][2] = {{"jpg", "jpg"}, {".jpg", "jpg"}, {"..png", "png"}, {"...", ""}, {"", ""}};
  for (auto& a : answers) {
    Bound<CQVCONVConverterStillWriter, fakes::Still> w;
    w.log.texts["extension"] = a[0];
    EXPECT_EQ(a[1], std::string(w->GetExtension(2))) << a[0];
  }
  Bound<CQVCONVConverterISOWriter, fakes::Iso> iso;
  iso->SetTitle("My clip");
  iso->ConfigureMultiplexer();
  EXPECT_EQ("put_Title=My clip put_SettingA=3", iso.log.Joined());
  iso.log.failOn = "put_Title";
  EXPECT_THROW(iso->SetTitle("x"), CZRHRFailedException);
}

// ---- processor settings ----

struct CommonFake {
  // The log comes before the fake for the same reason as in Bound: the fake points to it.
  Log log;
  fakes::Common fake{&log};
  // A reference for the processor to take over.
  IZMMCommon* Give() {
    // Matches the Release the processor makes when it is done. The tests see 1 afterwards whether
    // the call succeeded or threw.
    fake.AddRef();
    return &fake;
  }
};

TEST(Processor, StoredFormIsByteExact) {
  CommonFake f;
  f.log.values["size"] = 3;
  CQVCONVProcessor p;
  p.SetNames("@device:sw:x", "");
  p.ReadSettingsFromFilter(f.Give());
  EXPECT_EQ(1, f.fake.refs);
  EXPECT_EQ(3, p.GetDataSize());
  // 0C is the length of the 12-character moniker, followed by its ASCII codes; 00 is the empty
  // name; 03 00 00 00 is the block's size as a little-endian 32-bit number; 00 01 02 are the
  // fake's three bytes. Stored records depend on this layout.
  EXPECT_EQ("0C 40 64 65 76 69 63 65 3A 73 77 3A 78 00 03 00 00 00 00 01 02", fwtest::ToHex(fwtest::StoreBytes(p)));

  CQVCONVProcessor q;
  fwtest::LoadBytes(q, fwtest::FromHex("01 6D 01 6E 02 00 00 00 07 08"));
  EXPECT_EQ("m", std::string(q.GetMoniker()));
  EXPECT_EQ("n", std::string(q.GetName()));
  // ASSERT, not EXPECT, because the next line reads the data and must not run without a block.
  ASSERT_EQ(2, q.GetDataSize());
  EXPECT_EQ(7, q.GetData()[0]);
  EXPECT_EQ("01 6D 01 6E 02 00 00 00 07 08", fwtest::ToHex(fwtest::StoreBytes(q)));

  // An empty block from the filter: stored as a zero size and no bytes.
  f.log.values["size"] = 0;
  p.ReadSettingsFromFilter(f.Give());
  // A block of size zero still counts as data after a read from a filter, though a stored size of
  // zero loads as no block, as the damaged records below show.
  EXPECT_TRUE(p.HasData());
  EXPECT_EQ("0C 40 64 65 76 69 63 65 3A 73 77 3A 78 00 00 00 00 00", fwtest::ToHex(fwtest::StoreBytes(p)));
}

TEST(Processor, DamagedRecords) {
  struct Case {
    const char* hex;
    bool throws;
  };
  // A size of zero or below is accepted as "no block", while a size larger than the bytes that
  // follow is an error. The 2 GB row also requires that the announced size does not get the better
  // of the two bytes present.
  const Case cases[] = {
      {"00 00 00 00 00 00", false},          // size 0: no block
      {"00 00 FF FF FF FF", false},          // size -1: no block
      {"00 00 FF FF FF 7F 01 02", true},     // 2 GB announced, 2 bytes there
      {"00 00 05 00 00 00 01 02 03 04", true},
      {"00 00 01 00", true},                 // the size itself cut short
      {"05 61 62", true},                    // a text cut short
  };
  for (const Case& c : cases) {
    CQVCONVProcessor p;
    bool threw = false;
    try {
      fwtest::LoadBytes(p, fwtest::FromHex(c.hex));
    } catch (CException* e) {
      e->Delete();
      threw = true;
    }
    EXPECT_EQ(c.throws, threw) << c.hex;
    // Holds after a failure as well: a load that broke off in the middle must not leave a partial
    // block behind.
    EXPECT_FALSE(p.HasData()) << c.hex;
    // Nothing to write into a filter then.
    CommonFake f;
    f.log.values["size"] = 0;
    p.ApplySettingsToFilter(f.Give());
    // Without a block the filter is not even asked for its size, yet the reference it came with is
    // given back.
    EXPECT_EQ("", f.log.Joined());
    EXPECT_EQ(1, f.fake.refs);
  }
}

TEST(Processor, WritesBackOnlyASettingsBlockOfTheSameSize) {
  CommonFake from;
  from.log.values["size"] = 120;
  CQVCONVProcessor p;
  p.ReadSettingsFromFilter(from.Give());
  CommonFake other;
  other.log.values["size"] = 124;
  p.ApplySettingsToFilter(other.Give());
  // Just the size query: 124 does not match the stored 120, so the block is not loaded and no
  // exception is raised.
  EXPECT_EQ("WriteToMemory", other.log.Joined());
  EXPECT_TRUE(other.fake.loaded.empty());
  CommonFake same;
  same.log.values["size"] = 120;
  p.ApplySettingsToFilter(same.Give());
  ASSERT_EQ(120u, same.fake.loaded.size());
  // The fake fills byte i with i, so the last byte being 119 shows that the whole block of 120
  // arrived in order.
  EXPECT_EQ(119, same.fake.loaded[119]);
  EXPECT_EQ(1, same.fake.refs);
  same.log.failOn = "LoadFromMemory";
  EXPECT_EQ(Details(67, E_INVALIDARG), Message([&] { p.ApplySettingsToFilter(same.Give()); }));
  // The reference is returned on the throwing path too.
  EXPECT_EQ(1, same.fake.refs);
}

TEST(Processor, ReadFailuresLeaveNoBlock) {
  struct Case {
    const char* failOn;
    double fill;  // the size the filter claims to have written; 0: the true one
    std::string message;
  };
  // The first two rows refuse the size query and the filling call in turn, with a message for
  // each. The third refuses neither, since no method has an empty name, but claims 64 bytes for a
  // 16-byte buffer and must be rejected as E_UNEXPECTED.
  const Case cases[] = {
      {"WriteToMemory", 0, Details(65, E_INVALIDARG)},
      {"WriteToMemory(buffer)", 0, Details(66, E_INVALIDARG)},
      {"", 64, Details(66, E_UNEXPECTED)},  // more than the buffer it was given
  };
  for (const Case& c : cases) {
    CommonFake f;
    f.log.values["size"] = 16;
    // Set just for the row that needs it, because the fake looks at whether "fill" is present, and
    // a stored 0 would be reported as the size.
    if (c.fill) f.log.values["fill"] = c.fill;
    f.log.failOn = c.failOn;
    CQVCONVProcessor p;
    EXPECT_EQ(c.message, Message([&] { p.ReadSettingsFromFilter(f.Give()); })) << c.failOn;
    EXPECT_FALSE(p.HasData());
    EXPECT_EQ(0, p.GetDataSize());
    EXPECT_EQ(1, f.fake.refs);
  }
  CQVCONVProcessor p;
  // A null filter is accepted quietly and leaves the processor without a block.
  p.ReadSettingsFromFilter(nullptr);
  EXPECT_FALSE(p.HasData());
}

}  // namespace
