// The target format of a task: format rules, compressor offers, meta options and tags, its stored
// record, the target info and the processing options, and real conversions of each device family
// through the library's conversion object, checked with ffprobe.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <chrono>
#include <map>
#include <sstream>

#include "engine/converters_cache.h"
#include "objects/convert_interfaces.h"
#include "objects/play_interfaces.h"
#include "engine/video_processors.h"
#include "model/processing_options.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "model/target_meta_options.h"
#include "model_runtime.h"

namespace {

using modeltest::Bytes;

// Device monikers: the first braces hold the filter category (33D9A761 for audio compressors,
// 33D9A760 for video compressors), the rest names the encoder. The tests compare offers and
// choices as text, so one changed character makes it a different encoder.
const char kAAC[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
const char kAMR[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}";
const char kH263[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H263 Encoder (2.0)";

// Keeps message ids in order of arrival. Count serves checks where other messages may be mixed in;
// comparing ids itself checks number and order. Tests clear ids between steps, so that an
// expectation covers just the calls made since then.
class Recorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
  int Count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
  std::vector<int> ids;
};

std::vector<std::string> Values(IZREnumeration<CString>& e) {
  std::vector<std::string> v;
  for (int i = 0; i < e.GetCount(); ++i) v.push_back(std::string(e.GetValue(i)));
  return v;
}

template <class T>
std::vector<T> IntValues(IZREnumeration<T>& e) {
  std::vector<T> v;
  for (int i = 0; i < e.GetCount(); ++i) v.push_back(e.GetValue(i));
  return v;
}

// Turns the outcome of a call into text, so that success and the wording of an error are checked
// by one comparison; "(nothing)" means that f returned. It catches CZRException alone. Archive
// errors are thrown as CArchiveException pointers and pass through, which is why the record tests
// have try blocks of their own.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const CZRException& e) {
    return e.GetMessage();
  }
  return "(nothing)";
}

class TargetFormatTest : public modeltest::ModelRuntimeTest {
 protected:
  // With the default id of -1 the constructor's own choice of format stays. Otherwise SetFormatId
  // runs, and its exception for a refused id leaves Make, so callers pass ids that the source
  // flags permit.
  static SmartPtr<CQVCONVTargetFormat> Make(BOOL av, BOOL a, BOOL v, LONG id = -1) {
    SmartPtr<CQVCONVTargetFormat> f = new CQVCONVTargetFormat(av, a, v, 0, 0);
    if (id >= 0) f->SetFormatId(id);
    return f;
  }
};

// ---- format rules ----

TEST_F(TargetFormatTest, FormatIdsFollowTheSource) {
  struct Case {
    BOOL av, a, v;
    LONG id;
    const char* error;  // null: accepted
  } cases[] = {
      {0, 1, 0, 0, nullptr},
      {0, 1, 0, 1011, "Format is not compatible with the source file"},
      {0, 0, 1, 1001, nullptr},
      {0, 0, 1, 6, "Format is not compatible with the source file"},
      {1, 1, 1, 999, "Invalid argument specified"},
      {1, 1, 1, 10, nullptr},
      {0, 1, 0, 10, "Format is not compatible with the source file"},
  };
  for (const Case& c : cases) {
    // A fresh format for each case, so that a refused id can be compared with the untouched
    // default. Two refusals are told apart: 999 is an invalid argument, while 1011 and 6 are
    // turned down because of the source.
    SmartPtr<CQVCONVTargetFormat> f = Make(c.av, c.a, c.v);
    const LONG before = f->GetFormatId();
    const std::string got = Thrown([&] { f->SetFormatId(c.id); });
    if (c.error) {
      EXPECT_EQ(c.error, got) << c.id;
      EXPECT_EQ(before, f->GetFormatId());
    } else {
      EXPECT_EQ("(nothing)", got) << c.id;
      EXPECT_EQ(c.id, f->GetFormatId());
    }
  }
  // The defaults when no id is set: 22 for audio alone, 0 once there is video. Id 0 is accepted
  // for audio alone as well, it is just not the default there.
  EXPECT_EQ(22, Make(0, 1, 0)->GetFormatId());
  EXPECT_EQ(0, Make(1, 1, 1)->GetFormatId());
  EXPECT_EQ(0, Make(0, 0, 1)->GetFormatId());
}

TEST_F(TargetFormatTest, PredicatesNameTheirDevices) {
  struct Case {
    LONG id;
    bool (CQVCONVTargetFormat::*predicate)() const;
  } cases[] = {
      {10, &CQVCONVTargetFormat::IsStillImages},        {1001, &CQVCONVTargetFormat::IsSmartPhonesWMV},
      {1002, &CQVCONVTargetFormat::IsSmartPhonesMPEG4},  {1003, &CQVCONVTargetFormat::IsSmartPhonesMPEG4Small},
      {1004, &CQVCONVTargetFormat::IsSmartPhones3GP},   {1005, &CQVCONVTargetFormat::IsIPodOrMyVU},
      {1017, &CQVCONVTargetFormat::IsIPodOrMyVU},       {1006, &CQVCONVTargetFormat::IsIPad},
      {1008, &CQVCONVTargetFormat::IsIPhone},           {1009, &CQVCONVTargetFormat::IsIPhone4},
      {1011, &CQVCONVTargetFormat::IsPSP},              {1012, &CQVCONVTargetFormat::IsZENAVI},
      {1013, &CQVCONVTargetFormat::IsZENWMV},           {1013, &CQVCONVTargetFormat::IsWMVFormat},
      {1014, &CQVCONVTargetFormat::IsZune},             {1015, &CQVCONVTargetFormat::IsWindowsPhone7WM},
      {1016, &CQVCONVTargetFormat::IsWindowsPhone7H264}, {1011, &CQVCONVTargetFormat::SupportsTags},
  };
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1);
  for (const Case& c : cases) {
    f->SetFormatId(c.id);
    // Checked in both directions, true for the device's id and false again for format 0; otherwise
    // a predicate that answers true for everything would pass. Ids can share a predicate (1005 and
    // 1017), and one id can satisfy several (1013).
    EXPECT_TRUE((f.Get()->*c.predicate)()) << c.id;
    f->SetFormatId(0);
    EXPECT_FALSE((f.Get()->*c.predicate)()) << c.id;
  }
  f->SetFormatId(1007);
  EXPECT_FALSE(f->HasMetaOptions());
  // Callers have to ask HasMetaOptions first: for a format without them GetMetaOptions throws
  // instead of giving null.
  EXPECT_EQ("meta format settings", Thrown([&] { f->GetMetaOptions(); }));
  f->SetFormatId(1010);
  EXPECT_TRUE(f->HasMetaOptions());
}

TEST_F(TargetFormatTest, ChangesAreAnnounced) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1);
  SmartPtr<Recorder> r = new Recorder;
  f->Attach(r);
  // Setting the current id again is not silent in general. The new format already has id 0 and
  // setting 0 sends nothing, but 10 set on top of 10 sends FormatChanged once more, so an observer
  // can hear of a format that stayed the same.
  f->SetFormatId(0);
  EXPECT_TRUE(r->ids.empty());
  f->SetFormatId(10);
  r->ids.clear();
  f->SetFormatId(10);
  EXPECT_EQ(1, r->Count(CQVCONVTargetFormat::FormatChanged));

  f->SetFormatId(0);
  // Compressors chosen by hand for format 0 have to be emptied by the switch to 22. FormatChanged
  // arrives after the compressor messages, so an observer should wait for it before it takes the
  // change as complete.
  f->SetAudioCompressor(kAAC);
  f->SetVideoCompressor(g_strH264EncoderMoniker);
  r->ids.clear();
  f->SetFormatId(22);  // the entry names no compressors
  EXPECT_TRUE(f->IsAudioCompressorEmpty());
  EXPECT_TRUE(f->IsVideoCompressorEmpty());
  EXPECT_EQ(1, r->Count(CQVCONVTargetFormat::AudioCompressorsChanged));
  EXPECT_EQ(1, r->Count(CQVCONVTargetFormat::VideoCompressorsChanged));
  EXPECT_EQ(1, r->Count(CQVCONVTargetFormat::AudioCompressorChanged));
  EXPECT_EQ(CQVCONVTargetFormat::FormatChanged, r->ids.back());

  r->ids.clear();
  f->SetSourceCapabilities(1, 1, 1);
  EXPECT_TRUE(r->ids.empty());
  f->SetSourceCapabilities(0, 0, 1);  // MP3 cannot stay: back to the default
  EXPECT_EQ(0, f->GetFormatId());
  // Compares the last four messages alone and leaves open what the switch back to format 0 sends
  // before them. Video comes before audio, and the list before the choice.
  const std::vector<int> tail(r->ids.end() - 4, r->ids.end());
  EXPECT_EQ((std::vector<int>{CQVCONVTargetFormat::VideoCompressorsChanged, CQVCONVTargetFormat::VideoCompressorChanged,
                              CQVCONVTargetFormat::AudioCompressorsChanged, CQVCONVTargetFormat::AudioCompressorChanged}),
            tail);

  // Three calls give one message: the repeated interleave mode is silent, unlike the repeated
  // format id above, and so is SetIndexMode(0) here.
  r->ids.clear();
  f->SetInterleaveMode(2);
  f->SetInterleaveMode(2);
  f->SetIndexMode(0);
  EXPECT_EQ(std::vector<int>{CQVCONVTargetFormat::InterleaveModeChanged}, r->ids);
  f->Detach(r);
}

TEST_F(TargetFormatTest, CompressorOffersPerFormat) {
  // The lists are compared in order, because the containers select by position: for 1005 index 1
  // is the MPEG-4 encoder. The empty lists of 1013 and 22 mean that no compressor is offered
  // there.
  struct Case {
    LONG id;
    std::vector<std::string> audio, video;
  } cases[] = {
      {1005, {kAAC}, {g_strH264EncoderMoniker.GetString(), g_strMPEG4EncoderMoniker.GetString()}},
      {1016, {kAAC}, {g_strH264EncoderMoniker.GetString()}},
      {1004, {kAMR}, {kH263}},
      {1012, {g_strMP3AudioMoniker.GetString()}, {g_strMPEG4EncoderMoniker.GetString()}},
      {1013, {}, {}},
      {22, {}, {}},
  };
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1);
  for (const Case& c : cases) {
    // One format object goes through all the cases, so each switch must also drop what the
    // previous device offered.
    f->SetFormatId(c.id);
    SmartPtr<CZREnumeration<CString>> audio = new CZREnumeration<CString>, video = new CZREnumeration<CString>;
    f->FillAudioCompressors(*audio);
    f->FillVideoCompressors(*video);
    EXPECT_EQ(c.audio, Values(*audio)) << c.id;
    EXPECT_EQ(c.video, Values(*video)) << c.id;
    // The chosen compressors are among the offered ones.
    if (!c.audio.empty()) EXPECT_GE(audio->Find(f->GetAudioCompressor()), 0) << c.id;
    if (!c.video.empty()) EXPECT_GE(video->Find(f->GetVideoCompressor()), 0) << c.id;
    // The containers offer the same, and select through the setter.
    SmartPtr<CQVCONVTargetFormat::CCompressorsContainer> container = f->GetVideoCompressors();
    EXPECT_EQ(c.video, Values(*container->GetEnumeration())) << c.id;
    if (c.video.size() > 1) {
      container->SelectIndex(1);
      EXPECT_EQ(CString(c.video[1].c_str()), f->GetVideoCompressor());
      EXPECT_EQ(1, container->GetSelectedIndex());
    }
  }
  // AVI lets the user choose among everything the library accepts, "<No Recompression>" last;
  // no DMO wrapper and no excluded encoder is ever offered.
  f->SetFormatId(0);
  SmartPtr<CZREnumeration<CString>> video = new CZREnumeration<CString>;
  f->FillVideoCompressors(*video);
  // Fatal, because the next lines index the last entry. More than one entry also means that a real
  // encoder stands ahead of "<No Recompression>".
  ASSERT_GT(video->GetCount(), 1);
  EXPECT_EQ(CString(), video->GetValue(video->GetCount() - 1));
  EXPECT_EQ(CString("<No Recompression>"), video->GetLabel(video->GetCount() - 1));
  for (const std::string& v : Values(*video)) {
    EXPECT_NE(0u, v.rfind("@device:dmo", 0)) << v;
    EXPECT_EQ(-1, ExcludedEncoders().FindIdByText(v.c_str(), -1)) << v;
  }
}

TEST_F(TargetFormatTest, OfferedFormatsInTheTablesOrder) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1);
  SmartPtr<CZREnumeration<LONG>> formats = new CZREnumeration<LONG>;
  f->FillFormats(*formats);
  // The order is the table's own and not sorted by id. 1007 and 1010 are missing although
  // SetFormatId accepts them in other tests, so an id can be valid without being offered. Position
  // 13, counted from 0, is id 20, whose label is checked next.
  EXPECT_EQ((std::vector<LONG>{1, 8, 9, 10, 15, 14, 4, 2, 13, 12, 7, 0, 24, 20, 22, 1001, 1004, 1003, 1002, 1006,
                               1005, 1015, 1014, 1013, 1016, 1012, 1011, 1009, 1008, 1017}),
            IntValues(*formats));
  EXPECT_EQ(CString("MP4 (H264\\MPEG4)"), formats->GetLabel(13));
  SmartPtr<CZREnumeration<LONG>> audio = new CZREnumeration<LONG>;
  GetAvailableFormats()->AddCompatibleFormats(*audio, 0, 1, 0, 0);
  for (LONG id : IntValues(*audio)) {
    SmartPtr<CZRTargetFormat> entry;
    ASSERT_TRUE(GetAvailableFormats()->GetFormatTable()->LookupTable(id, entry));
    EXPECT_TRUE(entry->GetCapabilities() & 0x02) << id;
  }
  EXPECT_EQ((std::vector<LONG>{8, 9, 2, 12, 0, 24, 20, 22, 1001, 1004, 1003, 1002, 1006, 1005, 1015, 1014, 1013, 1016,
                               1009, 1008, 1017}),
            IntValues(*audio));
  // A source with no kind of stream gets no format. The same enumeration held 21 ids before, so
  // the count of 0 also shows that AddCompatibleFormats empties the list instead of adding to it.
  GetAvailableFormats()->AddCompatibleFormats(*audio, 0, 0, 0, 0);
  EXPECT_EQ(0, audio->GetCount());
  EXPECT_EQ(CString("unknown"), GetAvailableFormats()->GetStillExtension(0));
}

TEST_F(TargetFormatTest, CodecListsSortMakersFirst) {
  SmartPtr<CZREnumeration<CString>> list = new CZREnumeration<CString>;
  // With true, four kinds of the maker's encoders lead in a fixed order (MCMP/MJPEG, MCMW, MJ2K,
  // H263), then come the maker's other labels, then the rest, both by alphabet. The maker's prefix
  // is matched with case, so "vorn lower" lands among the rest, while the alphabet ignores case
  // there: beta stands before Gamma.
  for (const char* label : {"beta", "Vorn H263 X", "alpha", "vorn lower", "Vorn Zeta", "Vorn MJ2K Y", "Vorn MCMW Z",
                            "Vorn Alpha", "Vorn MCMP/MJPEG Q", "Gamma"})
    list->Add(CString("m:") + label, label);
  CQVCONVAvailableCodecs::SortList(*list, true);
  std::vector<std::string> labels;
  for (int i = 0; i < list->GetCount(); ++i) labels.push_back(std::string(list->GetLabel(i)));
  EXPECT_EQ((std::vector<std::string>{"Vorn MCMP/MJPEG Q", "Vorn MCMW Z", "Vorn MJ2K Y", "Vorn H263 X", "Vorn Alpha",
                                      "Vorn Zeta", "alpha", "beta", "Gamma", "vorn lower"}),
            labels);
  CQVCONVAvailableCodecs::SortList(*list, false);
  EXPECT_EQ(CString("Vorn Alpha"), list->GetLabel(0));
  // True means that the name may be offered. The match respects case: the lower-case spelling of
  // an excluded name passes.
  EXPECT_FALSE(CQVCONVAvailableCodecs::IsNotExcludedA("WMVideo9 Encoder DMO"));
  EXPECT_TRUE(CQVCONVAvailableCodecs::IsNotExcludedA("wmvideo9 encoder dmo"));
  EXPECT_TRUE(CQVCONVAvailableCodecs::IsNotExcludedA("WMVideo Encoder"));
  EXPECT_FALSE(CQVCONVAvailableCodecs::IsNotExcludedA("Intel 4 :2:0 Video V2.5"));
  EXPECT_FALSE(CQVCONVAvailableCodecs::IsNotExcludedA("Intel 4:2:0 Video V2.50"));
  EXPECT_FALSE(CQVCONVAvailableCodecs::IsNotExcludedB("Microsoft G.723.1"));
  EXPECT_TRUE(CQVCONVAvailableCodecs::IsNotExcludedB("VDOnet VDOWave"));
  // The second argument is what comes back when no entry matches, so -1 means not excluded, and 4
  // is the id of the matching entry.
  EXPECT_EQ(4, ExcludedEncoders().FindIdByText(
                   "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder", -1));
  EXPECT_EQ(-1, ExcludedEncoders().FindIdByText(g_strH264EncoderMoniker, -1));
  EXPECT_EQ(-1, ExcludedEncoders().FindIdByText(g_strMPEG2EncoderMoniker, -1));
}

// ---- meta options and tags ----

TEST_F(TargetFormatTest, MetaOptionsFollowDeviceAndEncoder) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1005);
  // m is fetched once and used through all the format changes below. It stays tied to f and
  // answers for the current format, encoder and quality, so its answers can change without a call
  // on m itself.
  SmartPtr<CQVCONVTargetFormatMetaOptions> m = f->GetMetaOptions();
  f->SetVideoCompressor(g_strMPEG4EncoderMoniker);
  SmartPtr<CZREnumeration<INT32>> sizes = new CZREnumeration<INT32>;
  m->FillSizes(*sizes);
  EXPECT_EQ((std::vector<INT32>{0, 3, 4, 5, 6, 13, 14}), IntValues(*sizes));
  EXPECT_EQ(CString("640 x 480"), sizes->GetLabel(1));
  m->SetQuality(0);
  m->FillSizes(*sizes);
  EXPECT_EQ((std::vector<INT32>{0, 3, 4, 5, 6, 13, 14}), IntValues(*sizes));
  EXPECT_TRUE(m->IsSizeAllowed(SIZE_CUSTOM));
  f->SetVideoCompressor(kH263);  // neither encoder: nothing but the custom size, no quality
  EXPECT_FALSE(m->IsSizeAllowed(SIZE_AUTO));
  EXPECT_TRUE(m->IsSizeAllowed(SIZE_CUSTOM));
  SmartPtr<CZREnumeration<INT32>> qualities = new CZREnumeration<INT32>;
  m->FillQualities(*qualities);
  EXPECT_EQ(0, qualities->GetCount());

  f->SetFormatId(1009);
  f->SetVideoCompressor(g_strH264EncoderMoniker);
  EXPECT_TRUE(m->IsSizeAllowed(SIZE_1280x720));
  f->SetVideoCompressor(g_strMPEG4EncoderMoniker);
  EXPECT_FALSE(m->IsSizeAllowed(SIZE_1280x720));

  // BlackBerry: quality 0 refused; forced anyway, every size but the custom one is refused.
  f->SetFormatId(1010);
  EXPECT_FALSE(m->IsQualityAllowed(0));
  // The size goes in before the quality, so that the forced quality is what sends it back to
  // SIZE_AUTO.
  m->SetSize(SIZE_480x360);
  m->SetQuality(0);
  EXPECT_EQ(SIZE_AUTO, m->GetSize());
  EXPECT_EQ(CSize(640, 480), m->GetFrameSize(640, 480));  // no preset allowed: the source's size
  EXPECT_EQ(CSize(0, 0), m->GetFrameSize(0, 0));

  f->SetFormatId(1015);
  m->SetQuality(1);
  EXPECT_FALSE(m->IsSizeAllowed(SIZE_800x480));
  m->SetQuality(0);
  EXPECT_TRUE(m->IsSizeAllowed(SIZE_800x480));

  // "SmartPhones (WMV)" always starts at 160 x 120.
  f->SetFormatId(1002);
  // 1002 gets a different size first, so the 160 x 120 found after the switch cannot be a
  // leftover.
  m->SetSize(SIZE_320x240);
  f->SetFormatId(1001);
  EXPECT_EQ(SIZE_160x120, m->GetSize());
  EXPECT_EQ(CSize(160, 120), m->GetFrameSize(640, 480));
}

TEST_F(TargetFormatTest, AutoSizeFitsTheSource) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1005);
  f->SetVideoCompressor(g_strH264EncoderMoniker);
  SmartPtr<CQVCONVTargetFormatMetaOptions> m = f->GetMetaOptions();
  // The automatic size keeps the source's shape: 1280 x 720 is halved to 640 x 360, 640 x 480 and
  // 320 x 240 stay, and 64 x 48 is enlarged five times to 320 x 240. With no source size known the
  // answer is 480 x 480.
  struct Case {
    INT32 w, h;
    CSize expected;
  } cases[] = {{640, 480, CSize(640, 480)}, {1280, 720, CSize(640, 360)}, {320, 240, CSize(320, 240)},
               {0, 0, CSize(480, 480)}, {64, 48, CSize(320, 240)}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, m->GetFrameSize(c.w, c.h)) << c.w << "x" << c.h;
  m->SetSize(SIZE_CUSTOM);
  // A custom size comes back as it was set, without fitting: 100 x 80 for a 640 x 480 source,
  // although the shapes differ.
  m->SetCustomSize(100, 80);
  EXPECT_EQ(CSize(100, 80), m->GetFrameSize(640, 480));
}

TEST_F(TargetFormatTest, TagsAndTitles) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1011);
  SmartPtr<CQVCONVTargetFormatTags> tags = f->GetTags();
  SmartPtr<Recorder> r = new Recorder;
  f->Attach(r);
  // The first argument is a path that loses its folder and its last extension, so "My
  // Clip.final.mp4" gives "My Clip.final"; the second is a ready title. With both empty SetTitle
  // sends no message.
  tags->SetTitle("/media/My Clip.final.mp4", "");
  EXPECT_EQ(CString("My Clip.final"), tags->GetTag(QVTAG_MP4_TITLE));
  EXPECT_EQ(1, r->Count(CQVCONVTargetFormatTags::TagsChanged));
  tags->SetTitle("", "Given");
  EXPECT_EQ(CString("Given"), tags->GetTag(QVTAG_MP4_TITLE));
  r->ids.clear();
  tags->SetTitle("", "");
  EXPECT_TRUE(r->ids.empty());
  EXPECT_EQ("Invalid argument specified", Thrown([&] { tags->SetTag(5, "x"); }));
  f->Detach(r);
}

// ---- stored record ----

std::vector<BYTE> GoldenRecord() {
  // Stored order: the five constructor arguments, format id, audio then video compressor,
  // interleave and index mode, profile text, two numbers that are 0 here, then quality, size and
  // custom width and height, the tags after their count, and the seven still options. The profile
  // text is counted in 16-bit units, so its two characters are stored as 2 and then 61 00 E9 00.
  return Bytes()
      .u32(1).u32(1).u32(1).u32(0).u32(0)
      .u32(1012)
      .str(g_strMP3AudioMoniker.GetString())
      .str(g_strMPEG4EncoderMoniker.GetString())
      .u32(2).u32(0)
      .u32(2).u16('a').u16(0x00E9)
      .u32(0).u32(0)
      .u32(2).u32(13).u32(5).u32(6)
      .u32(1).str("T")
      .u32(0).u32(3).u32(1).u32(80).u32(1).u32(4).u32(1)
      .b;
}

SmartPtr<CQVCONVTargetFormat> GoldenFormat() {
  SmartPtr<CQVCONVTargetFormat> f = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
  // The format id goes first because it brings the device's compressors: the two monikers in
  // GoldenRecord come from this call. Quality is set before size, since a change of quality can
  // put the size back to automatic.
  f->SetFormatId(1012);
  f->SetInterleaveMode(2);
  f->SetIndexMode(0);
  f->SetWMProfileText(u"a\u00E9");
  SmartPtr<CQVCONVTargetFormatMetaOptions> m = f->GetMetaOptions();
  m->SetQuality(2);
  m->SetSize(13);
  m->SetCustomSize(5, 6);
  f->GetTags()->SetTag(QVTAG_MP4_TITLE, "T");
  CQVCONVStillOptions still;
  still.useDefaults = 0;
  still.format = 3;
  still.subFormat = 1;
  still.qualityFactor = 80;
  still.multiPage = 1;
  still.numberingDigits = 4;
  still.promptOverwrite = 1;
  f->SetStillOptions(still);
  return f;
}

TEST_F(TargetFormatTest, RecordIsByteExactBothWays) {
  SmartPtr<CQVCONVTargetFormat> f = GoldenFormat();
  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { f->Serialize(ar); });
  EXPECT_EQ(GoldenRecord(), bytes);

  SmartPtr<CQVCONVTargetFormat> loaded = Make(1, 1, 1);
  SmartPtr<Recorder> r = new Recorder;
  // Attached before loading, because the load itself has to announce the new meta options.
  loaded->Attach(r);
  modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
  EXPECT_EQ(bytes, modeltest::Store([&](CArchive& ar) { loaded->Serialize(ar); }));
  EXPECT_EQ(1012, loaded->GetFormatId());
  EXPECT_EQ(CStringW(u"a\u00E9"), loaded->GetWMProfileText());
  EXPECT_EQ(13, loaded->GetMetaOptions()->GetSize());
  EXPECT_GE(r->Count(CQVCONVTargetFormatMetaOptions::MetaOptionsChanged), 1);
  loaded->Detach(r);

  // Codec settings saved with the record come back although setting a compressor empties them.
  SmartPtr<CQVCONVTargetFormat> withSettings = GoldenFormat();
  const BYTE block[] = {1, 2, 3, 4, 5};
  // The record holds the compressors as well as these five bytes, so a load has to put the
  // settings in after it has set the compressors.
  withSettings->GetVideoCodecSettings()->WriteData(5, block);
  const std::vector<BYTE> settings = modeltest::Store([&](CArchive& ar) { withSettings->Serialize(ar); });
  SmartPtr<CQVCONVTargetFormat> back = Make(1, 1, 1);
  modeltest::Load(settings, [&](CArchive& ar) { back->Serialize(ar); });
  std::vector<BYTE> data;
  back->GetVideoCodecSettings()->ReadData(data);
  EXPECT_EQ(std::vector<BYTE>(block, block + 5), data);
}

TEST_F(TargetFormatTest, StoredCompressorNoLongerOfferedIsReplaced) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1005);
  // The setter does not check the offer, so a record can hold an encoder the device does not
  // offer; the check comes with loading. The replacement for 1005 is the first encoder of its
  // list.
  f->SetVideoCompressor(kH263);  // not offered for the device
  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { f->Serialize(ar); });
  SmartPtr<CQVCONVTargetFormat> loaded = Make(1, 1, 1);
  modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
  EXPECT_EQ(g_strH264EncoderMoniker, loaded->GetVideoCompressor());
}

// A list of records, one of them refused and one damaged: each gives its own clear error, and
// the records after a refused one are still read from the right place.
TEST_F(TargetFormatTest, RecordListWithRefusedAndDamagedRecords) {
  SmartPtr<CQVCONVTargetFormat> audio = Make(0, 1, 0, 2);
  audio->GetTags()->SetTag(QVTAG_MP4_TITLE, "first");
  SmartPtr<CQVCONVTargetFormat> still = Make(1, 1, 1, 10);
  still->GetTags()->SetTag(QVTAG_MP4_TITLE, "refused");
  SmartPtr<CQVCONVTargetFormat> last = Make(0, 1, 0, 22);
  last->GetTags()->SetTag(QVTAG_MP4_TITLE, "last");
  std::vector<BYTE> list = modeltest::Store([&](CArchive& ar) {
    // The records follow one another without a length or a mark between them. Serialize can
    // therefore refuse the second one just after reading it to its end; throwing earlier would
    // make the third start in the middle of the second.
    audio->Serialize(ar);
    still->Serialize(ar);
    last->Serialize(ar);
  });
  std::vector<std::string> outcomes;
  modeltest::Load(list, [&](CArchive& ar) {
    for (int i = 0; i < 3; ++i) {
      // The loading object's own source flags decide: the second record was stored with all three
      // flags set, which would permit format 10, and is refused all the same because this object
      // is for audio alone.
      SmartPtr<CQVCONVTargetFormat> f = Make(0, 1, 0);
      try {
        f->Serialize(ar);
        outcomes.push_back(std::to_string(f->GetFormatId()) + ":" + std::string(f->GetTags()->GetTag(0)));
      } catch (const CZRException& e) {
        outcomes.push_back(e.GetMessage());
      }
    }
  });
  EXPECT_EQ((std::vector<std::string>{"2:first", "Format is not compatible with the source file", "22:last"}),
            outcomes);

  // A truncated record and a negative text length end with the archive's error, never a crash.
  const std::vector<BYTE> one = modeltest::Store([&](CArchive& ar) { audio->Serialize(ar); });
  // 3 ends inside the first number and size - 3 inside the last. cause starts at -1, so a load
  // that succeeds fails the check as well.
  for (size_t cut : {size_t(3), size_t(30), one.size() - 3}) {
    std::vector<BYTE> bytes(one.begin(), one.begin() + cut);
    int cause = -1;
    try {
      SmartPtr<CQVCONVTargetFormat> f = Make(0, 1, 0);
      modeltest::Load(bytes, [&](CArchive& ar) { f->Serialize(ar); });
    } catch (CArchiveException* e) {
      cause = e->m_cause;
      e->Delete();
    }
    EXPECT_EQ(CArchiveException::endOfFile, cause) << cut;
  }
  // An audio record with format 2 up to the profile text, whose length reads as the lowest
  // negative 32-bit number. The expected cause is badIndex and not endOfFile, so the length has to
  // be judged before any text is read.
  std::vector<BYTE> negative = Bytes().u32(0).u32(1).u32(0).u32(0).u32(0).u32(2).str("").str("").u32(0).u32(1)
                                   .u32(0x80000000u).b;
  int cause = -1;
  try {
    SmartPtr<CQVCONVTargetFormat> f = Make(0, 1, 0);
    modeltest::Load(negative, [&](CArchive& ar) { f->Serialize(ar); });
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(CArchiveException::badIndex, cause);
}

TEST_F(TargetFormatTest, TargetExtensions) {
  struct Case {
    BOOL av, a, v;
    LONG id;
    const char* extension;
  } cases[] = {{1, 1, 1, 0, "avi"}, {0, 1, 0, 0, "avi"}, {1, 1, 1, 20, "mp4"}, {1, 1, 1, 1004, "3gp"},
               {0, 1, 0, 22, "mp3"}, {1, 1, 1, 1013, "wmv"}, {0, 1, 0, 2, "wav"}};
  for (const Case& c : cases) EXPECT_EQ(CString(c.extension), Make(c.av, c.a, c.v, c.id)->GetTargetExtension()) << c.id;
  // An explicitly chosen still format names its own extension, not "unknown".
  SmartPtr<CQVCONVTargetFormat> still = Make(1, 1, 1, 10);
  CQVCONVStillOptions options = still->GetStillOptions();
  options.useDefaults = 0;
  still->SetStillOptions(options);
  EXPECT_NE(CString("unknown"), still->GetTargetExtension());
  EXPECT_FALSE(still->GetTargetExtension().IsEmpty());
  EXPECT_FALSE(Make(1, 1, 1, 10)->GetLibraryStillExtension().IsEmpty());
}

// ---- conversion set-up ----

TEST_F(TargetFormatTest, SetUpOfTheConversionObject) {
  // The converter comes from a process-wide cache that other tests use too, hence the Reset at the
  // end: settings left on it could reach the next user.
  SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  CComPtr<IzrmmConvert13> convert;
  // Attach takes over a reference without adding one, so GetConvertObject has to hand out a
  // counted pointer, which convert releases at the end.
  convert.Attach(converter->GetConvertObject());

  // "ZEN (AVI)" always interleaves with None_Buffered; plain AVI with its own mode.
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1012);
  f->SetInterleaveMode(1);
  // Format and converter are given the same id before each ApplyToConverter, so every SetFormatId
  // in this test has its SetTargetFormat. Here the format asks for mode 1 and the device's 3 wins.
  converter->SetTargetFormat(1012);
  f->ApplyToConverter(converter, 320, 240, 25.0);
  LONG mode = -1;
  convert->get_InterleaveMode(&mode);
  EXPECT_EQ(3, mode);
  f->SetFormatId(0);
  f->SetInterleaveMode(2);
  converter->SetTargetFormat(0);
  f->ApplyToConverter(converter, 320, 240, 25.0);
  convert->get_InterleaveMode(&mode);
  EXPECT_EQ(2, mode);

  // Plain Windows Media: no profile text hands no profile and sets the index mode; a text the
  // library refuses is reported instead of converting without the profile.
  f->SetFormatId(1);
  f->SetIndexMode(0);
  converter->SetTargetFormat(1);
  EXPECT_EQ("(nothing)", Thrown([&] { f->ApplyToConverter(converter, 320, 240, 25.0); }));
  // Starts as the opposite of what is expected, so the FALSE must come from the converter.
  VARIANT_BOOL index = VARIANT_TRUE;
  convert->get_IndexMode(&index);
  EXPECT_EQ(VARIANT_FALSE, index);
  CComPtr<IDispatch> profile;
  convert->get_WMProfile(&profile);
  EXPECT_FALSE(profile);
  f->SetWMProfileText(u"<profile broken");
  EXPECT_EQ(0u, Thrown([&] { f->ApplyToConverter(converter, 320, 240, 25.0); })
                    .rfind("The Windows Media profile could not be loaded", 0));

  // A device profile is built for the frame size and handed over.
  f->SetFormatId(1013);
  converter->SetTargetFormat(1013);
  EXPECT_EQ("(nothing)", Thrown([&] { f->ApplyToConverter(converter, 320, 240, 25.0); }));
  // The & operator of CComPtr expects an empty pointer, and writing over a held one would leak it,
  // so profile is released before it is filled again.
  profile.Release();
  convert->get_WMProfile(&profile);
  EXPECT_TRUE(profile);
  // One that cannot be made (no video stream at a frame rate of 0) is reported, not converted
  // without.
  f->SetFormatId(1014);
  converter->SetTargetFormat(1014);
  EXPECT_EQ("Could not build the Windows Media profile of the device",
            Thrown([&] { f->ApplyToConverter(converter, 320, 240, 0.0); }));

  // Empty codec settings load nothing.
  EXPECT_EQ("(nothing)", Thrown([&] {
              f->ApplyAudioCodecSettings(converter);
              f->ApplyVideoCodecSettings(converter);
            }));
  converter->Reset(false, false);
}

TEST_F(TargetFormatTest, ProcessingOptionsOnTheConversionObject) {
  SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  // The cached converter may still hold processors from an earlier use, and the counts below start
  // from zero.
  converter->ClearSelectedVideoProcessors();
  SmartPtr<CQVCONVCropInfo> crop = new CQVCONVCropInfo;
  SmartPtr<CQVCONVDeInterlaceInfo> deinterlace = new CQVCONVDeInterlaceInfo;
  crop->ApplyToConverter(converter);
  deinterlace->ApplyToConverter(converter);
  EXPECT_EQ(0, converter->GetVideoProcessorCount());  // disabled options add nothing
  crop->SetEnabled(1);
  deinterlace->SetEnabled(1);
  crop->ApplyToConverter(converter);
  deinterlace->ApplyToConverter(converter);
  EXPECT_EQ(2, converter->GetVideoProcessorCount());
  // Index 0 is the crop processor because crop was applied first. The option is disabled before
  // reading, so the enabled state found afterwards must come from the processor.
  crop->SetEnabled(0);
  crop->ReadFromConverterProcessor(converter, 0);  // the processor was enabled by the option
  EXPECT_TRUE(crop->IsEnabled());

  // The 4:3 and 16:9 modes keep one side of the processor's size and fit the other.
  struct Case {
    // Mode 0 for 480 x 640 keeps the height: 640 * 4 / 3 = 853.3, cut to 853. Mode 1 for 720 x 576
    // keeps the width: 720 * 9 / 16 = 405. 640 x 480 is 4:3 already and stays.
    INT32 w, h, mode;
    CSize expected;
  } cases[] = {{640, 480, 0, CSize(640, 480)}, {480, 640, 0, CSize(853, 640)}, {720, 576, 1, CSize(720, 405)}};
  for (const Case& c : cases) {
    converter->ClearSelectedVideoProcessors();
    SmartPtr<CQVCONVResizeInfo> resize = new CQVCONVResizeInfo(c.w, c.h);
    resize->SetEnabled(1);
    // The processor is first added in mode 2 and given the case's size through the wrapper. Then
    // the mode changes and ApplyToConverterProcessor works on that existing processor, so the
    // result follows from the size it holds.
    resize->SetResizeParam(2);
    resize->ApplyToConverter(converter);
    SmartPtr<CQVCONVConverterFilterResize> size = new CQVCONVConverterFilterResize;
    size->Attach(converter->GetSelectedVideoProcessor(0));
    size->ApplySize(true, c.w, c.h, 0, false, 1);
    resize->SetResizeParam(c.mode);
    resize->ApplyToConverterProcessor(converter, 0);
    INT32 w = 0, h = 0;
    size->GetOutputSize(w, h);
    EXPECT_EQ(c.expected, CSize(w, h)) << c.w << "x" << c.h << " mode " << c.mode;
  }
  converter->Reset(false, false);
}

TEST_F(TargetFormatTest, ProcessingOptionsOnThePlayObject) {
  CComPtr<IzrmmPlay> play;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_zrmmPlay, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmPlay),
                                   reinterpret_cast<void**>(&play)));
  SmartPtr<CQVCONVDeInterlaceInfo> deinterlace = new CQVCONVDeInterlaceInfo;
  SmartPtr<CQVCONVResizeInfo> resize = new CQVCONVResizeInfo(320, 240);
  deinterlace->ApplyToPlayer(play);
  CComPtr<IzrmmProcessors> selected;
  // The collection is fetched once and asked again after the options were applied, so it must be a
  // live view of the player's processors and not a snapshot.
  ASSERT_EQ(S_OK, play->get_SelectedVideoProcessors(&selected));
  LONG count = -1;
  selected->get_Count(&count);
  EXPECT_EQ(0, count);
  deinterlace->SetEnabled(1);
  resize->SetEnabled(1);
  resize->SetResizeParam(0);
  EXPECT_EQ("(nothing)", Thrown([&] {
              deinterlace->ApplyToPlayer(play);
              resize->ApplyToPlayer(play);
            }));
  selected->get_Count(&count);
  EXPECT_EQ(2, count);
}

// ---- target info ----

class FakeTask : public CRefCountImpl<ISubjectImpl>, public IQVCONVTargetInfoHost {
 public:
  // Plays the task that a target info belongs to: it supplies the source path and the format, and
  // the info writes into its two property bags, where the tests read the "target" entry.
  explicit FakeTask(LPCSTR source, CQVCONVTargetFormat* format) : m_source(source), m_format(format) {}
  bool QueryGuid(REFGUID g, void** p) override { return ZRQueryGuidNone(g, p); }
  // The counting and observer calls are sent to one base, so the object has one reference count
  // and one list of observers, whether it is used as a subject or as the info's host.
  LONG AddRef() override { return CRefCountImpl<ISubjectImpl>::AddRef(); }
  LONG Release() override { return CRefCountImpl<ISubjectImpl>::Release(); }
  void Attach(IObserver* o) override { ISubjectImpl::Attach(o); }
  void Detach(IObserver* o) override { ISubjectImpl::Detach(o); }
  void Notify(IObserver* e, IMessage* m) override { ISubjectImpl::Notify(e, m); }
  CString GetSourceFilePath() override { return m_source; }
  SmartPtr<CQVCONVTargetFormat> GetTargetFormat() override { return m_format; }
  CZRPropertyBag& GetProperties() override { return m_properties; }
  CZRPropertyBag& GetPropertyFormats() override { return m_formats; }
  void SendPropertyChanged() override { ++changes; }

  CString m_source;
  SmartPtr<CQVCONVTargetFormat> m_format;
  CZRPropertyBag m_properties, m_formats;
  int changes = 0;
};

class TargetInfoTest : public TargetFormatTest {
 protected:
  SmartPtr<CQVCONVTargetInfo> Bind(FakeTask* task) {
    SmartPtr<CQVCONVTargetInfo> info = new CQVCONVTargetInfo;
    // Setting the host is what fills the info: folder and file name are there right afterwards.
    // Tests end with Unbind, which cuts the tie while the task still exists.
    info->SetHost(task);
    return info;
  }
  void Unbind(CQVCONVTargetInfo* info) { info->SetHost(nullptr); }
};

TEST_F(TargetInfoTest, StartsFromTheSourceAndFollowsTheFormat) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 20);
  SmartPtr<FakeTask> task = new FakeTask("/videos/a<b>|c.avi", f);
  SmartPtr<CQVCONVTargetInfo> info = Bind(task);
  EXPECT_EQ(CString("/videos/"), info->GetFolder());
  // Characters not valid in Windows file names are replaced: < and > become round brackets and |
  // an underscore. The source's .avi gives way to the format's .mp4, while the task's property
  // shows the name without an extension.
  EXPECT_EQ(CString("a(b)_c.mp4"), info->GetFileName());
  EXPECT_EQ(CString("/videos/a(b)_c.mp4"), info->GetTargetPath());
  EXPECT_EQ(CString("a(b)_c"), task->m_properties.GetValueText("target"));
  EXPECT_EQ(CString("1"), task->m_formats.GetValueText("target"));

  f->SetFormatId(0);
  EXPECT_EQ(CString("a(b)_c.avi"), info->GetFileName());
  EXPECT_EQ(CString("a(b)_c.avi"), info->GetAlternateFileName());
  EXPECT_EQ(CString("/videos/a(b)_c.avi"), info->GetOutputPath());

  f->SetFormatId(20);
  info->SetFileName("plain", FALSE);
  EXPECT_EQ(CString("plain.mp4"), info->GetFileName());
  // A refused name throws and leaves the earlier one in place, so a caller can report the error
  // and carry on.
  EXPECT_EQ(0u, std::string(Thrown([&] { info->SetFileName("bad:name", FALSE); })).rfind("Invalid target file name.", 0));
  EXPECT_EQ(CString("plain.mp4"), info->GetFileName());

  // The folder has 252 characters with its two slashes. abc.mp4 adds 7 and makes 259, which is
  // accepted; abcd.mp4 makes 260 and is refused, as the Windows limit of 260 counts the closing
  // zero.
  const std::string folder = "/" + std::string(250, 'f') + "/";
  EXPECT_EQ("(nothing)", Thrown([&] { info->SetTargetPath((folder + "abc.mp4").c_str(), TRUE); }));  // 259
  EXPECT_EQ("File name or extension is too long.",
            Thrown([&] { info->SetTargetPath((folder + "abcd.mp4").c_str(), TRUE); }));  // 260
  Unbind(info);
}

TEST_F(TargetInfoTest, PSPAndStillTargets) {
  SmartPtr<CQVCONVTargetFormat> f = Make(1, 1, 1, 1011);
  f->SetVideoCompressor(g_strH264EncoderMoniker);
  f->GetTags()->SetTag(QVTAG_MP4_TITLE, "Title");
  SmartPtr<FakeTask> task = new FakeTask("/media/50%off/clip.avi", f);
  SmartPtr<CQVCONVTargetInfo> info = Bind(task);
  EXPECT_TRUE(info->IsPSPH264());
  // Folder and name follow the encoder: 101ANV01 with H.264 here, 100MNV01 with MPEG-4 below. The
  // five # hold the place of a number not yet known, which FormatPSPName fills with leading zeros:
  // 42 becomes 00042.
  EXPECT_EQ(CString("/media/50%off/MP_ROOT/101ANV01/MAQ#####.MP4"), info->GetTargetPath());
  EXPECT_EQ(CString("Title"), task->m_properties.GetValueText("target"));
  // A '%' of the folder never acts as a format directive.
  EXPECT_EQ(CString("/media/50%%off/MP_ROOT/101ANV01/MAQ%.5d.MP4"), info->GetPSPNameFormatPath());
  EXPECT_EQ(CString("/media/50%off/MP_ROOT/101ANV01/MAQ00042.MP4"), info->FormatPSPName(42));
  f->SetVideoCompressor(g_strMPEG4EncoderMoniker);
  // For the output path just the file name counts: /x/ gives way to the device's folder. The
  // stored record checked below still keeps the text as it was given.
  info->SetPSPFileName("/x/M4V00007.MP4");
  EXPECT_EQ(CString("/media/50%off/MP_ROOT/100MNV01/M4V00007.MP4"), info->GetOutputPath());

  f->SetFormatId(10);
  EXPECT_TRUE(info->IsStillTarget());
  const CString shown = task->m_properties.GetValueText("target");
  EXPECT_EQ(0, shown.Find("clip###")) << LPCSTR(shown);

  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { info->Serialize(ar); });
  EXPECT_EQ(Bytes()
                .str("/media/50%off/")
                .str(std::string(info->GetFileName()))
                .str("/x/M4V00007.MP4")
                .str(std::string(info->GetAlternateFileName()))
                .b,
            bytes);
  SmartPtr<CQVCONVTargetInfo> copy = new CQVCONVTargetInfo;
  modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_EQ(info->GetFolder(), copy->GetFolder());
  Unbind(info);
}

// ---- processing options ----

TEST_F(TargetFormatTest, ResizeRecordAndMessages) {
  SmartPtr<CQVCONVResizeInfo> resize = new CQVCONVResizeInfo(720, 576);
  SmartPtr<Recorder> r = new Recorder;
  resize->Attach(r);
  resize->SetResizeQuality(1);
  EXPECT_TRUE(r->ids.empty());
  resize->SetResizeParam(2);
  EXPECT_EQ(std::vector<int>{CQVCONVResizeInfo::ResizeInfoModeChanged}, r->ids);
  resize->SetResizeQuality(4);
  resize->SetResizeParam(1);
  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { resize->Serialize(ar); });
  // The record ends with the quality of 4 and the mode of 1. The size given to the constructor is
  // not in it, so the copy keeps its own 320 x 240 after loading the record of a 720 x 576 option.
  EXPECT_EQ(Bytes().u32(0).str(g_strResizeProcessorMoniker.GetString()).str("").u32(0).u32(0).u32(4).u32(1).b, bytes);
  SmartPtr<CQVCONVResizeInfo> copy = new CQVCONVResizeInfo(320, 240);
  modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_EQ(4, copy->GetResizeQuality());
  EXPECT_EQ(1, copy->GetResizeParam());
  EXPECT_EQ(CSize(320, 240), copy->GetTargetSize());
  SmartPtr<CZREnumContainer<CQVCONVResizeInfo, INT32>> methods = copy->GetMethodsContainer();
  EXPECT_EQ((std::vector<INT32>{0, 2, 1, 4}), IntValues(*methods->GetEnumeration()));
  resize->Detach(r);

  SmartPtr<CQVCONVCropInfo> crop = new CQVCONVCropInfo;
  SmartPtr<Recorder> c = new Recorder;
  crop->Attach(c);
  crop->SetEnabled(1);
  // SetEnabled announces both calls although the second changes nothing, unlike the target
  // format's SetInterleaveMode.
  crop->SetEnabled(1);
  EXPECT_EQ(2, c->Count(CQVCONVCropInfo::CropInfoEnabledChanged));
  EXPECT_EQ(Bytes().u32(1).str(g_strCropProcessorMoniker.GetString()).str("").u32(0).b,
            modeltest::Store([&](CArchive& ar) { crop->Serialize(ar); }));
  crop->Detach(c);
}

}  // namespace

namespace {

// ---- real conversions ----

struct Family {
  // Serves as output file name, as name of the conversion and as gtest's parameter name, so it
  // must be unique and hold just letters, digits and underscores.
  const char* label;
  LONG id;
  bool audioOnly;
  const char* container;  // a name of ffprobe's format_name list
  const char* video;      // codec names; null: no stream of the kind
  const char* audio;
};

// What each format gives with its own settings, except for the avi row, whose encoders the test
// chooses. The ipod row expects MPEG-4 although the H.264 encoder comes first in that format's
// offer, so the default is not simply the first entry.
const Family kFamilies[] = {
    {"ipod", 1005, false, "mp4", "mpeg4", "aac"},
    {"iphone4", 1009, false, "mp4", "mpeg4", "aac"},
    {"wp7h264", 1016, false, "mp4", "h264", "aac"},
    {"psp", 1011, false, "mp4", "mpeg4", "aac"},
    {"phone3gp", 1004, false, "3gp", "h263", "amr_nb"},
    {"zenavi", 1012, false, "avi", "mpeg4", "mp3"},
    {"zenwmv", 1013, false, "asf", "wmv2", "wmav2"},
    {"avi", 0, false, "avi", "mpeg4", "mp3"},
    {"mp3", 22, true, "mp3", nullptr, "mp3"},
};

class DeviceConversionTest : public modeltest::ModelRuntimeTest, public ::testing::WithParamInterface<Family> {};

TEST_P(DeviceConversionTest, ConvertsWithTheFormatsSetUp) {
  const Family& family = GetParam();
  const std::string src = Clip("av.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  const bool video = !family.audioOnly;
  SmartPtr<CQVCONVTargetFormat> format = new CQVCONVTargetFormat(video, 1, video, 0, 0);
  format->SetFormatId(family.id);
  // Format 0 leaves the choice to the user, so the encoders are fixed here to have known codecs to
  // compare with.
  if (family.id == 0) {
    format->SetVideoCompressor(g_strMPEG4EncoderMoniker);
    format->SetAudioCompressor(g_strMP3AudioMoniker);
  }
  if (format->SupportsTags()) format->GetTags()->SetTitle(src.c_str(), "");
  CSize frame(64, 48);
  // Devices with meta options choose the frame, which may differ from the clip's 64 x 48; the
  // probed size is compared with this value.
  if (format->HasMetaOptions()) frame = format->GetMetaOptions()->GetFrameSize(64, 48);
  ASSERT_GT(frame.cx, 0);

  const std::string out = Out(std::string(family.label) + "." + std::string(format->GetTargetExtension()));
  ConvertWithFormat(format, src, out, frame, video, true, family.label);
  // A fatal check inside ConvertWithFormat leaves just that function, so the test has to stop
  // itself; otherwise it would probe an output that may not exist.
  if (HasFatalFailure()) return;

  std::map<std::string, std::string> p = enginetest::Probe(out);
  // ffprobe can give several names for one container, such as mov,mp4,m4a,3gp,3g2,mj2, so the
  // expected one is searched for in the list. mp4 and 3gp share that list, so this check does not
  // tell the two apart.
  EXPECT_NE(std::string::npos, p["format.format_name"].find(family.container)) << p["format.format_name"];
  if (family.video) {
    EXPECT_EQ(family.video, p["video.codec_name"]);
    EXPECT_EQ(std::to_string(frame.cx), p["video.width"]);
    EXPECT_EQ(std::to_string(frame.cy), p["video.height"]);
  } else {
    EXPECT_EQ(0u, p.count("video.codec_name"));
  }
  EXPECT_EQ(family.audio, p["audio.codec_name"]);
  // The title was made from the source path by SetTitle: av.mp4 gives "av", and the line break is
  // ffprobe's.
  if (family.id == 1011)
    EXPECT_EQ("av\n", fftest::Run("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 '" + out + "'"));
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceConversionTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.label); });

}  // namespace
