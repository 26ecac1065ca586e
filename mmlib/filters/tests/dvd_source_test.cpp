// The library's DVD source: the packs it reads (against ffprobe's packets of the same video object
// file and hand-made packs), and the filter played through graphs of our DirectShow.
#include <dvdmedia.h>
#include <gtest/gtest.h>
#include <mmreg.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <atlbase.h>
#include <win32/text.h>
#include <zr_sysfilters.h>

#include "dvd_cells.h"
#include "dvd_disc.h"
#include "filters/dvd_playlist_parser.h"
#include "filters/dvd_source.h"
#include "filters/dvd_source_packs.h"
#include "graph/internal_filters.h"
#include "push_sink.h"
#include "server/com_server.h"
#include "server/log_file.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

using Pack = std::vector<BYTE>;

// The disc of two titles, made once for the program.
const std::string& DiscFolder() {
  static zrtest::TempDir dir;
  static std::string folder = dvdtest::MakeDvdFolder(dir.path());
  return folder;
}

std::vector<Pack> ReadPacks(const std::string& path) {
  std::string bytes = fftest::ReadFile(path);
  std::vector<Pack> packs;
  for (size_t at = 0; at + kDVDPackBytes <= bytes.size(); at += kDVDPackBytes)
    packs.emplace_back(bytes.begin() + at, bytes.begin() + at + kDVDPackBytes);
  return packs;
}

// One packet: whether it has a time, and the time in 90 kHz units.
struct Timed {
  bool has = false;
  LONGLONG pts = 0;
  bool operator==(const Timed&) const = default;
};

// ffprobe's packets of the file without its parsers (one per packet of the stream), by the
// stream's id as ffprobe gives it (0x1e0 video, 0x80 the first AC-3 stream).
std::map<int, std::vector<Timed>> ProbePes(const std::string& path) {
  std::map<int, int> ids;
  std::istringstream streams(fftest::Run("ffprobe -v error -show_entries stream=index,id -of csv=p=0 '" + path + "'"));
  std::string line;
  while (std::getline(streams, line)) {
    int index = 0;
    unsigned id = 0;
    if (std::sscanf(line.c_str(), "%d,0x%x", &index, &id) == 2) ids[index] = int(id);
  }
  std::map<int, std::vector<Timed>> out;
  std::istringstream packets(fftest::Run("ffprobe -v error -fflags +nofillin+noparse -show_entries "
                                         "packet=stream_index,pts -of csv=p=0 '" + path + "'"));
  while (std::getline(packets, line)) {
    int index = 0;
    char pts[32] = {};
    if (std::sscanf(line.c_str(), "%d,%31s", &index, pts) != 2) continue;
    Timed t;
    t.has = std::strcmp(pts, "N/A") != 0;
    t.pts = t.has ? std::atoll(pts) : 0;
    out[ids[index]].push_back(t);
  }
  return out;
}

// The id ffprobe gives the stream of a pack.
int ProbeIdOf(const Pack& p) {
  BYTE id = p[17];
  return id == 0xBD ? p[23 + p[22]] : 0x100 | id;
}

// A pack of one packet: pack header with the clock reference (27 MHz units) and mux rate, then a
// packet of the stream id with an optional time (90 kHz) and the payload bytes.
Pack MakePack(BYTE streamId, const std::vector<BYTE>& payload, LONGLONG pts = -1, LONGLONG scr27 = 0,
              unsigned muxRate = 25200) {
  Pack p(kDVDPackBytes, 0xFF);
  LONGLONG base = scr27 / 300, ext = scr27 % 300;
  BYTE header[] = {0, 0, 1, 0xBA,
                   BYTE(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 3)), BYTE(base >> 20),
                   BYTE(0x04 | ((base >> 12) & 0xF8) | ((base >> 13) & 3)), BYTE(base >> 5),
                   BYTE(0x04 | ((base << 3) & 0xF8) | ((ext >> 7) & 3)), BYTE((ext << 1) | 1),
                   BYTE(muxRate >> 14), BYTE(muxRate >> 6), BYTE((muxRate << 2) | 3), 0xF8};
  std::memcpy(p.data(), header, sizeof header);
  size_t length = 2048 - 20;
  BYTE pes[] = {0, 0, 1, streamId, BYTE(length >> 8), BYTE(length), 0x81, BYTE(pts >= 0 ? 0x80 : 0),
                BYTE(pts >= 0 ? 5 : 0)};
  std::memcpy(p.data() + 14, pes, sizeof pes);
  size_t at = 23;
  if (pts >= 0) {
    BYTE t[] = {BYTE(0x21 | ((pts >> 29) & 0x0E)), BYTE(pts >> 22), BYTE(((pts >> 14) & 0xFE) | 1), BYTE(pts >> 7),
                BYTE((pts << 1) | 1)};
    std::memcpy(p.data() + at, t, sizeof t);
    at += 5;
  }
  std::memcpy(p.data() + at, payload.data(), std::min(payload.size(), p.size() - at));
  return p;
}

const WAVEFORMATEX* Wave(const CMediaType& t) { return reinterpret_cast<const WAVEFORMATEX*>(t.Format()); }

TEST(DvdPacks, ReadTheStreamsAndTimesFfprobeReadsInAVideoObjectFile) {
  ASSERT_FALSE(DiscFolder().empty()) << "ffmpeg or dvdauthor failed";
  std::string vob = DiscFolder() + "/VTS_01_1.VOB";
  std::map<int, std::vector<Timed>> ours;
  REFERENCE_TIME lastClock = -1;
  int widths = 0, ac3Types = 0, restarts = 0;
  for (const Pack& p : ReadPacks(vob)) {
    REFERENCE_TIME clock = 0, end = 0;
    ASSERT_EQ(0, dvdpack::ParsePackHeader(p.data(), &clock, &end));
    if (clock <= lastClock) ++restarts;  // the clock references rise within each title's stream
    EXPECT_EQ(end - clock, (5 * 25200 + 2047999999) / (5 * 25200));  // DVD mux rate 10.08 Mbit/s
    lastClock = clock;
    if (!dvdpack::IsStreamPack(p.data())) continue;
    Timed t;
    REFERENCE_TIME pts = 0;
    t.has = dvdpack::ParsePts(p.data(), &pts) == 0;
    t.pts = t.has ? pts * 9 / 1000 : 0;
    if (t.has) t.pts += (pts * 9) % 1000 ? 1 : 0;  // 100-ns times are rounded down
    ours[ProbeIdOf(p)].push_back(t);
    CMediaType type;
    if (t.has && dvdpack::DetectPackMediaType(p.data(), &type) == 0) {
      if (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
        auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.Format());
        EXPECT_EQ(352, info->hdr.bmiHeader.biWidth);
        EXPECT_EQ(288, info->hdr.bmiHeader.biHeight);
        ++widths;
      } else if (type.subtype == MEDIASUBTYPE_DOLBY_AC3) {
        EXPECT_EQ(48000u, Wave(type)->nSamplesPerSec);
        EXPECT_EQ(2, Wave(type)->nChannels);
        ++ac3Types;
      }
    }
  }
  std::map<int, std::vector<Timed>> probe = ProbePes(vob);
  probe.erase(0x1bf);  // navigation packets
  ASSERT_EQ(2u, probe.size());
  EXPECT_EQ(probe, ours);
  EXPECT_EQ(1, restarts);
  EXPECT_EQ(10, widths);  // one sequence header per group of 12 pictures, 2 x 2.4 s
  EXPECT_GT(ac3Types, 30);
}

TEST(DvdPacks, ClockReferenceAndEndClock) {
  struct Case {
    LONGLONG scr27;
    unsigned muxRate;
    REFERENCE_TIME clock, end;
  } cases[] = {
      {0, 25200, 0, 16254},                                  // ceil(2,048,000,000 / 126,000)
      {27000000, 25200, 10000000, 10016254},                 // one second
      {(LONGLONG(1) << 33) * 300 - 1, 1, 954437176888, 954437176888 + 409600000},  // largest, slowest
      {2700, 0, 1000, 1000},                                 // no mux rate: the pack takes no time
  };
  for (const Case& c : cases) {
    Pack p = MakePack(0xE0, {}, -1, c.scr27, c.muxRate);
    REFERENCE_TIME clock = -1, end = -1;
    ASSERT_EQ(0, dvdpack::ParsePackHeader(p.data(), &clock, &end));
    EXPECT_EQ(c.clock, clock) << c.scr27;
    EXPECT_EQ(c.end, end) << c.scr27;
  }
  Pack notPack(kDVDPackBytes, 0);
  EXPECT_EQ(1, dvdpack::ParsePackHeader(notPack.data(), nullptr, nullptr));
}

TEST(DvdPacks, RoutesPacksToThePinOfTheirStream) {
  struct Case {
    BYTE id;
    BYTE sub;
    int audio, subpicture;
    dvdpack::PackPin pin;
  } cases[] = {
      {0xE0, 0, -1, -1, dvdpack::PackPin::Video},       {0xE1, 0, 0, 0, dvdpack::PackPin::None},
      {0xC1, 0, 1, -1, dvdpack::PackPin::Audio},        {0xD1, 0, 1, -1, dvdpack::PackPin::Audio},
      {0xC1, 0, 0, -1, dvdpack::PackPin::None},         {0xBD, 0x81, 1, -1, dvdpack::PackPin::Audio},
      {0xBD, 0x89, 1, -1, dvdpack::PackPin::Audio},     {0xBD, 0xA1, 1, -1, dvdpack::PackPin::Audio},
      {0xBD, 0xA8, 0, -1, dvdpack::PackPin::None},      {0xBD, 0x23, 0, 3, dvdpack::PackPin::Subpicture},
      {0xBD, 0x23, 0, -1, dvdpack::PackPin::None},      {0xBD, 0x23, 0, 2, dvdpack::PackPin::None},
      {0xBE, 0, 0, 0, dvdpack::PackPin::None},          {0xBF, 0, 0, 0, dvdpack::PackPin::None},
  };
  for (const Case& c : cases) {
    Pack p = MakePack(c.id, {c.sub}, 9000);
    EXPECT_EQ(c.pin, dvdpack::PinForPack(p.data(), c.audio, c.subpicture)) << std::hex << int(c.id) << int(c.sub);
  }
  // With the chosen stream's coding mode only its format passes: streams of several formats may
  // share a number.
  struct Coded {
    BYTE id, sub;
    int coding;
    dvdpack::PackPin pin;
  } const coded[] = {
      {0xBD, 0x80, 0, dvdpack::PackPin::Audio}, {0xBD, 0x80, 4, dvdpack::PackPin::None},
      {0xC0, 0, 2, dvdpack::PackPin::Audio},    {0xC0, 0, 3, dvdpack::PackPin::Audio},
      {0xC0, 0, 0, dvdpack::PackPin::None},     {0xBD, 0xA0, 4, dvdpack::PackPin::Audio},
      {0xBD, 0xA0, 0, dvdpack::PackPin::None},  {0xBD, 0x88, 6, dvdpack::PackPin::Audio},
      {0xBD, 0x88, 0, dvdpack::PackPin::None},  {0xE0, 0, 4, dvdpack::PackPin::Video},
  };
  for (const Coded& c : coded) {
    Pack p = MakePack(c.id, {c.sub}, 9000);
    EXPECT_EQ(c.pin, dvdpack::PinForPack(p.data(), 0, -1, c.coding)) << std::hex << int(c.id) << int(c.sub) << c.coding;
    bool stream = c.id != 0xE1 && c.sub != 0xA8 && c.id != 0xBE && c.id != 0xBF;
    EXPECT_EQ(stream, dvdpack::IsStreamPack(p.data()));
    REFERENCE_TIME t = 0;
    EXPECT_EQ(stream ? 0 : 1, dvdpack::ParsePts(p.data(), &t));
  }
  Pack timed = MakePack(0xE0, {}, (LONGLONG(1) << 33) - 1);
  REFERENCE_TIME t = 0;
  ASSERT_EQ(0, dvdpack::ParsePts(timed.data(), &t));
  EXPECT_EQ(((LONGLONG(1) << 33) - 1) * 1000 / 9, t);
  EXPECT_EQ(1, dvdpack::ParsePts(MakePack(0xE0, {}).data(), &t));
}

TEST(DvdPacks, DetectsTheStreamFormat) {
  // AC-3 frames behind substream id, frame count and first access unit pointer (at the frame).
  auto ac3 = [](BYTE fscodByte, BYTE bsidByte, BYTE acmodByte, int at = 1, int pointer = 1) {
    std::vector<BYTE> v = {0x80, 1, BYTE(pointer >> 8), BYTE(pointer)};
    v.resize(3 + at, 0);
    std::vector<BYTE> frame = {0x0B, 0x77, 0, 0, fscodByte, bsidByte, acmodByte};
    v.insert(v.end(), frame.begin(), frame.end());
    return v;
  };
  auto dts = [](BYTE b7, BYTE b8) { return std::vector<BYTE>{0x88, 1, 0, 1, 0x7F, 0xFE, 0x80, 0x01, 0, 0, 0, b7, b8}; };
  struct Case {
    const char* label;
    BYTE id;
    std::vector<BYTE> payload;
    GUID subtype;  // GUID_NULL: no type
    WORD channels;
    DWORD rate;
    WORD bits;
  } cases[] = {
      {"AC-3 48 kHz stereo", 0xBD, ac3(0x00, 8 << 3, 2 << 5), MEDIASUBTYPE_DOLBY_AC3, 2, 48000, 0},
      {"AC-3 bsid 10", 0xBD, ac3(0x00, 10 << 3, 2 << 5), MEDIASUBTYPE_DOLBY_AC3, 2, 12000, 0},
      {"AC-3 bsid 12", 0xBD, ac3(0x00, 12 << 3, 2 << 5), GUID_NULL, 0, 0, 0},
      {"AC-3 fscod 3", 0xBD, ac3(0xC0, 8 << 3, 2 << 5), GUID_NULL, 0, 0, 0},
      {"AC-3 5.1", 0xBD, ac3(0x40, 8 << 3, (7 << 5) | 0x01), MEDIASUBTYPE_DOLBY_AC3, 6, 44100, 0},
      {"AC-3 mono LFE", 0xBD, ac3(0x80, 8 << 3, (1 << 5) | 0x10), MEDIASUBTYPE_DOLBY_AC3, 2, 32000, 0},
      {"AC-3 sync searched", 0xBD, ac3(0x00, 8 << 3, 2 << 5, 40, 7), MEDIASUBTYPE_DOLBY_AC3, 2, 48000, 0},
      {"AC-3 no frames", 0xBD, {0x80, 0, 0, 1, 0x0B, 0x77, 0, 0, 0, 0x40, 0x40}, GUID_NULL, 0, 0, 0},
      {"AC-3 frame past the pack", 0xBD, {0x80, 1, 0x08, 0, 0x0B, 0x77}, GUID_NULL, 0, 0, 0},
      {"DTS amode 9 48 kHz", 0xBD, dts(0x02, 0x40 | (13 << 2)), MEDIASUBTYPE_DTS, 5, 48000, 0},
      {"DTS user layout", 0xBD, dts(0x0F, 0xC0 | (8 << 2)), MEDIASUBTYPE_DTS, 2, 44100, 0},
      {"LPCM 16-bit stereo", 0xBD, {0xA0, 1, 0, 4, 0, 0x01}, MEDIASUBTYPE_DVD_LPCM_AUDIO, 2, 48000, 16},
      {"LPCM 24-bit 96 kHz 6ch", 0xBD, {0xA2, 1, 0, 4, 0, 0x95}, MEDIASUBTYPE_DVD_LPCM_AUDIO, 6, 96000, 24},
      {"LPCM quantisation 3", 0xBD, {0xA0, 1, 0, 4, 0, 0xC1}, GUID_NULL, 0, 0, 0},
      {"MPEG-1 layer 2", 0xC0, {0, 0xFF, 0xFD, 0x04, 0xC0}, MEDIASUBTYPE_MPEG2_AUDIO, 1, 48000, 0},
      {"MPEG-2 half rate", 0xC2, {0xFF, 0xF5, 0x08, 0x00}, MEDIASUBTYPE_MPEG2_AUDIO, 2, 16000, 0},
      {"MPEG no header", 0xC0, {0xFF, 0xE0}, GUID_NULL, 0, 0, 0},
      {"subpicture", 0xBD, {0x20, 0, 0}, GUID_NULL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Pack p = MakePack(c.id, c.payload, 900);
    std::memset(p.data() + 28 + c.payload.size(), 0, kDVDPackBytes - 28 - c.payload.size());
    CMediaType type;
    int result = dvdpack::DetectPackMediaType(p.data(), &type);
    if (c.subtype == GUID_NULL) {
      EXPECT_EQ(1, result) << c.label;
      continue;
    }
    ASSERT_EQ(0, result) << c.label;
    EXPECT_EQ(MEDIATYPE_DVD_ENCRYPTED_PACK, type.majortype) << c.label;
    EXPECT_EQ(c.subtype, type.subtype) << c.label;
    EXPECT_EQ(FORMAT_WaveFormatEx, type.formattype);
    EXPECT_EQ(ULONG(1), type.lSampleSize);
    EXPECT_EQ(c.channels, Wave(type)->nChannels) << c.label;
    EXPECT_EQ(c.rate, Wave(type)->nSamplesPerSec) << c.label;
    EXPECT_EQ(c.bits, Wave(type)->wBitsPerSample) << c.label;
    EXPECT_EQ(0, Wave(type)->wFormatTag);
  }
}

TEST(DvdPacks, SequenceHeadersAreFoundWithinTheSearchWindow) {
  struct Case {
    size_t at;        // where 00 00 01 B3 starts
    bool scrambled;
    bool found;
  } cases[] = {{28, false, true}, {2028, false, true}, {2029, false, false}, {108, true, true}, {109, true, false}};
  for (const Case& c : cases) {
    Pack p = MakePack(0xE0, {}, 3600);
    std::memset(p.data() + 28, 0, kDVDPackBytes - 28);
    BYTE seq[] = {0, 0, 1, 0xB3, 0x2C, 0x01, 0x20};  // 704 x 288
    std::memcpy(p.data() + c.at, seq, std::min(sizeof seq, kDVDPackBytes - c.at));
    if (c.scrambled) p[20] |= 0x10;
    CMediaType type;
    ASSERT_EQ(c.found ? 0 : 1, dvdpack::DetectPackMediaType(p.data(), &type)) << c.at;
    if (!c.found) continue;
    auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.Format());
    EXPECT_EQ(ULONG(sizeof(MPEG2VIDEOINFO)), type.cbFormat);
    EXPECT_EQ(704, info->hdr.bmiHeader.biWidth);
    EXPECT_EQ(288, info->hdr.bmiHeader.biHeight);
    EXPECT_EQ(4u, info->hdr.dwPictAspectRatioX);
    EXPECT_EQ(3u, info->hdr.dwPictAspectRatioY);
    EXPECT_EQ(DWORD(AM_MPEG2Profile_Main), info->dwProfile);
  }
}

// ---- the filter in a graph ----

// A graph's site that hands out a log, as the library's graph builder does.
class LogSite final : public IServiceProvider {
 public:
  explicit LogSite(IzrmmLogFile* log) : log_(log) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider)) {
      *ppv = static_cast<IServiceProvider*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(service, IID_IzrmmLogFile)) return E_NOINTERFACE;
    return log_->QueryInterface(riid, ppv);
  }

 private:
  IzrmmLogFile* log_;
  std::atomic<ULONG> refs_{1};
};

// A subpicture decoder's input as the source sees it: takes the subpicture packs and the DVD
// subpicture properties, and records both in the order they arrive.
class PropertySink final : public CBaseFilter {
 public:
  PropertySink() : CBaseFilter("property sink", nullptr, &lock_, GUID_NULL), pin_(this, &lock_, &hr_) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  IPin* Input() { return &pin_; }
  // "palette", "on", "off" and "sample NN" (the pack's substream id in hex).
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> l(m_);
    return events_;
  }
  BYTE palette[64] = {};

 private:
  class Pin final : public CBaseInputPin, public IKsPropertySet {
   public:
    Pin(PropertySink* f, CCritSec* lock, HRESULT* phr) : CBaseInputPin("in", f, lock, phr, u"In"), owner_(f) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
      if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
      return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
      return mt->subtype == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK : S_FALSE;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr != S_OK) return hr;
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      char text[16];
      std::snprintf(text, sizeof text, "sample %02X", p[23 + p[22]]);
      owner_->Add(text);
      return S_OK;
    }
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size) override {
      if (!IsEqualGUID(set, AM_KSPROPSETID_DvdSubPic)) return E_PROP_SET_UNSUPPORTED;
      if (id == AM_PROPERTY_DVDSUBPIC_PALETTE && size == 64) {
        std::memcpy(owner_->palette, data, 64);
        owner_->Add("palette");
      } else if (id == AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON && size == 4) {
        owner_->Add(*static_cast<DWORD*>(data) ? "on" : "off");
      }
      return S_OK;
    }
    STDMETHODIMP Get(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

   private:
    PropertySink* owner_;
  };
  void Add(const char* event) {
    std::lock_guard<std::mutex> l(m_);
    events_.push_back(event);
  }

  CCritSec lock_;
  HRESULT hr_ = S_OK;
  Pin pin_;
  std::mutex m_;
  std::vector<std::string> events_;
};

class DvdSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(registry_, mapperCookie_); }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(registry_, mapperCookie_); }

  void SetUp() override { ASSERT_FALSE(DiscFolder().empty()) << "ffmpeg or dvdauthor failed"; }

  // The source in a new graph with sinks on the pins of `pins` (bit 1 << index; the subpicture
  // pin's sink records the property calls too), the folder loaded; the result of Load.
  void NewGraph() {
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)));
    if (site_) {
      CComPtr<IObjectWithSite> withSite;
      EXPECT_EQ(S_OK, graph_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)));
      EXPECT_EQ(S_OK, withSite->SetSite(site_));
    }
  }
  HRESULT Build(const std::string& folder, int pins = 3) {
    NewGraph();
    EXPECT_EQ(S_OK, CreateInternalGraphFilter(GetInternalFilterCreators().dvdSource, &source_));
    EXPECT_EQ(S_OK, graph_->AddFilter(source_, u"DVD"));
    for (int i = 0; i < 3; ++i) {
      sinks_[i] = new dstest::SinkFilter();
      sinks_[i]->keepBytes = true;
      sinks_[i]->followTypes = true;
      sinks_[i]->AddRef();
    }
    CComPtr<IFileSourceFilter> load;
    source_->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
    std::u16string name = win32::Utf8ToUtf16(folder + "/VIDEO_TS.IFO");
    HRESULT hr = load->Load(name.c_str(), nullptr);
    for (int i = 0; i < 2; ++i) {
      if (!(pins & (1 << i))) continue;
      EXPECT_EQ(S_OK, graph_->AddFilter(sinks_[i], i == 0 ? u"V" : u"A"));
      EXPECT_EQ(S_OK, graph_->ConnectDirect(Pin(i), &sinks_[i]->pin, nullptr)) << i;
    }
    if (pins & 4) {
      subpictures_ = new PropertySink();
      subpictures_->AddRef();
      EXPECT_EQ(S_OK, graph_->AddFilter(subpictures_, u"S"));
      EXPECT_EQ(S_OK, graph_->ConnectDirect(Pin(2), subpictures_->Input(), nullptr));
    }
    source_->QueryInterface(IID_IzrmmDVDSource, reinterpret_cast<void**>(&dvd_));
    return hr;
  }
  // The source of `folder` with its video and subpicture pins on the DVD video decoder, whose
  // pictures (YUY2) go to sink 0 and subpictures (AYUV, each timed when it is due) to sink 2;
  // the graph has no clock.
  void BuildDecoded(const std::string& folder) {
    NewGraph();
    ASSERT_EQ(S_OK, CreateInternalGraphFilter(GetInternalFilterCreators().dvdSource, &source_));
    ASSERT_EQ(S_OK, graph_->AddFilter(source_, u"DVD"));
    CComPtr<IFileSourceFilter> load;
    source_->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
    ASSERT_EQ(S_OK, load->Load(win32::Utf8ToUtf16(folder + "/VIDEO_TS.IFO").c_str(), nullptr));
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_ZrFFmpegDvdVideoDecoder, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&decoder_)));
    ASSERT_EQ(S_OK, graph_->AddFilter(decoder_, u"decoder"));
    for (int i : {0, 2}) {
      sinks_[i] = new dstest::SinkFilter(MEDIATYPE_Video);
      sinks_[i]->AddRef();
      ASSERT_EQ(S_OK, graph_->AddFilter(sinks_[i], i == 0 ? u"V" : u"S"));
    }
    sinks_[0]->subtype = MEDIASUBTYPE_YUY2;
    sinks_[2]->keepBytes = true;
    auto decoderPin = [&](const char16_t* name) {
      CComPtr<IPin> pin;
      decoder_->FindPin(name, &pin);
      return pin;
    };
    ASSERT_EQ(S_OK, graph_->ConnectDirect(Pin(0), decoderPin(u"In"), nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(Pin(2), decoderPin(u"SubPicture"), nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(decoderPin(u"Out"), &sinks_[0]->pin, nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(decoderPin(u"Subpicture Out"), &sinks_[2]->pin, nullptr));
    CComQIPtr<IMediaFilter> timing(graph_);
    ASSERT_TRUE(timing);
    ASSERT_EQ(S_OK, timing->SetSyncSource(nullptr));
  }
  // Runs a graph of BuildDecoded until the pictures end.
  void RunDecoded() {
    CComQIPtr<IMediaControl> control(graph_);
    ASSERT_TRUE(control);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(sinks_[0]->WaitEnd());
    control->Stop();
  }

  void TearDown() override {
    if (graph_) {
      CComPtr<IMediaControl> control;
      graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
      control->Stop();
    }
    dvd_.Release();
    seeking_.Release();
    decoder_.Release();
    source_.Release();
    graph_.Release();
    for (auto*& s : sinks_) {
      if (s) s->Release();
      s = nullptr;
    }
    if (subpictures_) subpictures_->Release();
    subpictures_ = nullptr;
  }

  // What a sink recorded, read under its lock.
  int Ends(int i) {
    std::lock_guard<std::mutex> l(sinks_[i]->m_);
    return sinks_[i]->ends;
  }
  int Flushes(int i) {
    std::lock_guard<std::mutex> l(sinks_[i]->m_);
    return sinks_[i]->flushes;
  }
  std::vector<dstest::Segment> Segments(int i) {
    std::lock_guard<std::mutex> l(sinks_[i]->m_);
    return sinks_[i]->segments;
  }

  IPin* Pin(int i) {
    CComPtr<IEnumPins> pins;
    source_->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(ULONG(i));
    pins->Next(1, &pin, nullptr);
    pin->Release();  // the filter keeps its pins
    return pin;
  }
  CzrmmDVDSourceFilter* Filter() { return static_cast<CzrmmDVDSourceFilter*>(source_.p); }

  // Runs the graph until the video and audio sinks have their end of stream or an event ends it;
  // the event code (EC_COMPLETE when both ended).
  LONG RunToEnd() {
    CComPtr<IMediaControl> control;
    CComPtr<IMediaEvent> events;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    for (int waited = 0; waited < 400; ++waited) {
      LONG code = 0;
      LONG_PTR p1 = 0, p2 = 0;
      while (events->GetEvent(&code, &p1, &p2, 50) == S_OK) {
        events->FreeEventParams(code, p1, p2);
        if (code == EC_ERRORABORT) {
          lastError_ = HRESULT(p1);
          return code;
        }
      }
      if (Ends(0) && Ends(1)) return EC_COMPLETE;
    }
    return 0;
  }

  // The packs a sink received written to a file; ffprobe's frame count of it.
  int ProbeFramesOf(int pin, const char* stream) {
    std::string bytes;
    for (const dstest::Received& r : sinks_[pin]->Samples()) bytes.append(r.bytes.begin(), r.bytes.end());
    std::string path = dir_.path() + "/pin" + std::to_string(pin) + ".mpg";
    fftest::WriteFile(path, bytes);
    return fftest::ProbeFrames(path, stream);
  }

  // ffprobe's audio frames of a stream from its first picture's time on: audio timed before the
  // first picture is not delivered.
  static int AudioFramesFromFirstPicture(const std::string& path) {
    std::vector<fftest::ProbePacket> packets = fftest::ProbePackets(path);
    double first = 1e9;
    for (auto& p : packets)
      if (p.stream == 1 && p.hasPts) first = std::min(first, p.pts);
    int n = 0;
    for (auto& p : packets) n += p.stream == 2 && p.hasPts && p.pts >= first ? 1 : 0;
    return n;
  }

  // The sectors of the selected chapters' cells cut from the video object file, as a file.
  std::string SelectedCells() {
    std::string path = dir_.path() + "/cells.mpg";
    dvdtest::WriteSelectedCells(Filter(), DiscFolder(), path);
    return path;
  }

  zrtest::TempDir dir_;
  CComPtr<IGraphBuilder> graph_;
  CComPtr<IBaseFilter> source_, decoder_;
  CComPtr<IzrmmDVDSource> dvd_;
  CComPtr<IMediaSeeking> seeking_;
  dstest::SinkFilter* sinks_[3] = {};
  PropertySink* subpictures_ = nullptr;
  IUnknown* site_ = nullptr;  // the graph's site, when set before Build
  HRESULT lastError_ = S_OK;
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
};

TEST_F(DvdSource, PlaysTheMainTitleAsTheDiscStoresIt) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  LONG titles = 0;
  ASSERT_EQ(S_OK, dvd_->get_TitleCount(&titles));
  EXPECT_EQ(2, titles);
  zrmmDVDSourceSelectedState state{};
  ASSERT_EQ(S_OK, dvd_->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Main_Selected, state);  // two titles of equal length: the first
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
  EXPECT_NEAR(dvdtest::kTitleSeconds, duration / 1e7, 0.05);
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  // The packs handed out make the title's stream again: ffprobe counts its frames as in the
  // stream the title was authored from.
  std::string source = DiscFolder() + "/../../t1.mpg";
  EXPECT_EQ(fftest::ProbeFrames(source, "v:0"), ProbeFramesOf(0, "v:0"));
  std::string cells = SelectedCells();
  EXPECT_EQ(fftest::ProbeFrames(cells, "v:0"), ProbeFramesOf(0, "v:0"));
  EXPECT_NEAR(AudioFramesFromFirstPicture(cells), ProbeFramesOf(1, "a:0"), 4);
  std::vector<dstest::Received> video = sinks_[0]->Samples();
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(video[0].timed);
  EXPECT_TRUE(video[0].discontinuity);
  EXPECT_EQ(0, video[0].start);  // sample times start at the first timed pack
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_VIDEO, video[0].type.subtype);
  REFERENCE_TIME last = 0;
  for (auto& r : video) {
    EXPECT_EQ(LONG(kDVDPackBytes), r.size);
    if (r.timed) last = std::max(last, r.start);
  }
  EXPECT_NEAR(dvdtest::kTitleSeconds - 0.04, last / 1e7, 0.1);  // the last picture's time
  EXPECT_EQ(1, Ends(1));
}

TEST_F(DvdSource, PlaysAChapterRangeAndSeeks) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  {
    // Chapters 2 and 3 of title 2.
    CAutoLock state(&Filter()->GetTitles()[1]->m_link->lock);
    for (auto& t : Filter()->GetTitles())
      for (auto& c : t->m_chapters) c->m_selected = t->m_number == 2 && c->m_number >= 2;
  }
  Filter()->GetTitles()[1]->m_link->filter->ResetPlayback();
  zrmmDVDSourceSelectedState state{};
  ASSERT_EQ(S_OK, dvd_->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Partially_Selected, state);
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
  EXPECT_NEAR(1.44, duration / 1e7, 0.01);  // the cells' playback times: 0.48 s and 0.96 s
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  std::string reference = SelectedCells();
  int frames = ProbeFramesOf(0, "v:0");
  EXPECT_EQ(fftest::ProbeFrames(reference, "v:0"), frames);
  EXPECT_EQ(36, frames);
  EXPECT_NEAR(AudioFramesFromFirstPicture(reference), ProbeFramesOf(1, "a:0"), 4);

  // From the middle: the position reads the time asked for, within a pack.
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  control->Stop();
  for (auto* sink : sinks_) sink->Clear();
  LONGLONG start = duration / 2, stop = 0;
  ASSERT_EQ(S_OK, Pin(0)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)));
  ASSERT_EQ(S_OK, seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                         AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime));
  EXPECT_NEAR(duration / 2e7, start / 1e7, 0.05);
  EXPECT_EQ(duration, stop);
  // The same request forwarded by the audio pin is not a second seek.
  CComPtr<IMediaSeeking> audioSeeking;
  ASSERT_EQ(S_OK, Pin(1)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&audioSeeking)));
  LONGLONG again = duration / 2;
  ASSERT_EQ(S_OK, audioSeeking->SetPositions(&again, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  LONGLONG now = 0;
  ASSERT_EQ(S_OK, audioSeeking->GetCurrentPosition(&now));
  EXPECT_EQ(start, now);
  int ends = Ends(0);
  ASSERT_EQ(S_OK, control->Run());
  ASSERT_TRUE(sinks_[0]->WaitEnd(ends + 1));
  std::vector<dstest::Received> video = sinks_[0]->Samples();
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(video[0].discontinuity);
  // From the unit of pictures that holds the time: its pictures before the time come timed
  // before the segment's start (a decoder decodes them and shows none).
  EXPECT_LE(video[0].start, 0);
  EXPECT_GT(video[0].start, -6000000);
  int after = ProbeFramesOf(0, "v:0");
  EXPECT_GT(after, 0);
  EXPECT_LT(after, frames);
}

// A run after a stop starts where the positions say, not where the reading of the run before
// ended: a player cues its first picture (pause, then stop) before it runs.
TEST_F(DvdSource, ARunAfterAStopStartsAgainAtThePosition) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  const int frames = ProbeFramesOf(0, "v:0");
  ASSERT_GT(frames, 0);
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_EQ(S_OK, control->Stop());
  LONGLONG now = -1;
  ASSERT_EQ(S_OK, Filter()->GetCurrentPosition(&now));
  EXPECT_EQ(0, now);
  for (auto* sink : sinks_) sink->Clear();
  const int ends = Ends(0);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(sinks_[0]->WaitEnd(ends + 1));
  std::vector<dstest::Received> video = sinks_[0]->Samples();
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(0, video[0].start);
  EXPECT_EQ(frames, ProbeFramesOf(0, "v:0"));
}

// A copy of the disc with its video object file cut to `sectors` sectors (0: removed).
std::string DamagedCopy(const std::string& dir, long sectors) {
  std::string copy = dir + "/disc";
  if (!dvdtest::CopyDvdFolder(DiscFolder(), copy)) return {};
  std::string vob = copy + "/VTS_01_1.VOB";
  if (sectors ? !dvdtest::Truncate(vob, sectors * 2048) : std::remove(vob.c_str()) != 0) return {};
  return copy;
}

TEST_F(DvdSource, AMissingVideoObjectFileEndsWithAnError) {
  std::string copy = DamagedCopy(dir_.path(), 0);
  ASSERT_FALSE(copy.empty());
  ASSERT_EQ(S_OK, Build(copy));  // the navigation files alone describe the titles
  EXPECT_EQ(EC_ERRORABORT, RunToEnd());
  EXPECT_TRUE(FAILED(lastError_));
  EXPECT_TRUE(sinks_[0]->Samples().empty());
}

// Cut short, the video objects no longer hold the title's cells: the disc is refused rather
// than played as a shorter title.
TEST_F(DvdSource, ATruncatedVideoObjectFileIsRefused) {
  std::string copy = DamagedCopy(dir_.path(), 60);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, Build(copy));
}

TEST_F(DvdSource, InterleavedUnitsThatLoopEndWithAnError) {
  std::string copy = dir_.path() + "/loop";
  ASSERT_TRUE(dvdtest::MakeInterleaveLoopCopy(DiscFolder(), copy));
  ASSERT_EQ(S_OK, Build(copy));
  EXPECT_EQ(EC_ERRORABORT, RunToEnd());
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, lastError_);
  // A seek into the cell reads the same units: refused, the read position stays.
  LONGLONG at = 5000000;
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT,
            Filter()->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  LONGLONG now = -1;
  ASSERT_EQ(S_OK, Filter()->GetCurrentPosition(&now));
  EXPECT_EQ(0, now);
}

TEST_F(DvdSource, GetStateIsIntermediateUntilVideoAndAudioHaveAPack) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  FILTER_STATE state{};
  EXPECT_EQ(S_OK, source_->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  control->Pause();
  EXPECT_EQ(VFW_S_CANT_CUE, source_->GetState(5000, &state));
  EXPECT_EQ(State_Paused, state);
}

// A disc of one 1.2 s title with two AC-3 streams (substreams 0x80 "en" and 0x81 "fr") and two
// subtitle streams "en" and "fr", made once for the program. The ffmpeg program numbers each
// audio format's streams from 0, so streams of different formats would all be stream 0.
const std::string& TwoStreamFolder() {
  static zrtest::TempDir dir;
  static std::string folder = [] {
    const std::string d = dir.path();
    if (fftest::Run("cd '" + d + "' && ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2 "
                    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -f lavfi -i "
                    "sine=frequency=660:sample_rate=48000:duration=1.2 -map 0:v -map 1:a -map 2:a -target pal-dvd "
                    "-s 352x288 -b:v 400k -g 12 -ac 2 -b:a 128k two.mpg && ffmpeg -nostdin -v error -y -f lavfi -i "
                    "color=c=white:s=64x32 -frames:v 1 -pix_fmt rgb24 box.png && echo ok")
            .find("ok") == std::string::npos)
      return std::string();
    std::ofstream(d + "/sub.xml") << "<subpictures><stream><spu start=\"00:00:00.20\" end=\"00:00:01.00\" "
                                     "image=\"box.png\" xoffset=\"100\" yoffset=\"200\" force=\"yes\"/>"
                                     "</stream></subpictures>\n";
    std::ofstream(d + "/two.xml") << "<dvdauthor dest=\"" << d << "/two\"><vmgm /><titleset><titles>"
                                  << "<audio lang=\"en\"/><audio lang=\"fr\"/><subpicture lang=\"en\"/>"
                                  << "<subpicture lang=\"fr\"/><pgc><vob file=\"" << d << "/two2.mpg\"/></pgc>"
                                  << "</titles></titleset></dvdauthor>\n";
    if (fftest::Run("cd '" + d + "' && export VIDEO_FORMAT=PAL && spumux -s0 sub.xml <two.mpg >two1.mpg 2>/dev/null && "
                    "spumux -s1 sub.xml <two1.mpg >two2.mpg 2>/dev/null && dvdauthor -x two.xml >/dev/null 2>&1 && "
                    "echo ok")
            .find("ok") == std::string::npos)
      return std::string();
    return d + "/two/VIDEO_TS";
  }();
  return folder;
}

TEST_F(DvdSource, PlaysTheChosenAudioAndSubpictureStreams) {
  ASSERT_FALSE(TwoStreamFolder().empty()) << "ffmpeg, spumux or dvdauthor failed";
  struct Case {
    int audio, subpicture;
  } cases[] = {{0, 1}, {1, 0}, {1, -1}};
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, Build(TwoStreamFolder(), 7));
    {
      CzrmmDVDTitle* title = Filter()->GetTitles()[0];
      CAutoLock state(&title->m_link->lock);
      ASSERT_EQ(2u, title->m_audio.size());
      ASSERT_EQ(2u, title->m_subpictures.size());
      for (auto& a : title->m_audio) a->m_selected = int(a->m_position) == c.audio;
      for (auto& s : title->m_subpictures) s->m_selected = int(s->m_position) == c.subpicture;
    }
    Filter()->GetTitles()[0]->m_link->filter->ResetPlayback();  // never under the state lock
    ASSERT_EQ(EC_COMPLETE, RunToEnd()) << c.audio;
    std::vector<dstest::Received> audio = sinks_[1]->Samples();
    ASSERT_FALSE(audio.empty()) << c.audio;
    EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, audio[0].type.subtype);
    for (const dstest::Received& r : audio) ASSERT_EQ(0x80 + c.audio, r.bytes[23 + r.bytes[22]]) << c.audio;
    std::vector<std::string> events = subpictures_->Events();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ("off", events[0]);
    if (c.subpicture < 0) {
      EXPECT_EQ(1u, events.size());
    } else {
      // The chapter's colours, then composition on with the first subpicture pack.
      ASSERT_GE(events.size(), 4u);
      EXPECT_EQ("palette", events[1]);
      EXPECT_EQ("on", events[2]);
      char wanted[16];
      std::snprintf(wanted, sizeof wanted, "sample %02X", 0x20 + c.subpicture);
      for (size_t i = 3; i < events.size(); ++i) EXPECT_EQ(wanted, events[i]);
      const BYTE* colours = Filter()->GetTitles()[0]->m_chapters[0]->m_colors;
      EXPECT_EQ(0, std::memcmp(colours, subpictures_->palette, 64));
    }
    TearDown();  // the next case builds its own graph
  }
}

// The folder of three audio formats (AC-3, MPEG audio, LPCM), made once for the program.
const std::string& MultiStreamFolder() {
  static zrtest::TempDir dir;
  static std::string folder = dvdtest::MakeMultiStreamDvdFolder(dir.path());
  return folder;
}

// Each audio stream of a title of three formats plays alone: its packs and no other audio.
TEST_F(DvdSource, PlaysEachAudioFormatAlone) {
  ASSERT_FALSE(MultiStreamFolder().empty()) << "ffmpeg, spumux or dvdauthor failed";
  const int ids[] = {0x80, 0x1C1, 0xA2};  // as ProbeIdOf gives them
  for (int position = 0; position < 3; ++position) {
    ASSERT_EQ(S_OK, Build(MultiStreamFolder()));
    {
      CzrmmDVDTitle* title = Filter()->GetTitles()[0];
      CAutoLock state(&Filter()->StateLock());
      ASSERT_EQ(3u, title->m_audio.size());
      for (auto& a : title->m_audio) a->m_selected = int(a->m_position) == position;
    }
    Filter()->ResetPlayback();
    ASSERT_EQ(EC_COMPLETE, RunToEnd()) << position;
    std::vector<dstest::Received> audio = sinks_[1]->Samples();
    ASSERT_FALSE(audio.empty()) << position;
    for (const dstest::Received& r : audio) ASSERT_EQ(ids[position], ProbeIdOf(r.bytes)) << position;
    TearDown();
  }
}

TEST_F(DvdSource, NothingSelectedEndsAtOnce) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  ASSERT_EQ(S_OK, dvd_->put_Selected(zrmmDVDSource_Unselected));
  LONGLONG duration = -1;
  ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
  EXPECT_EQ(0, duration);
  double seconds = -1;
  ASSERT_EQ(S_OK, dvd_->get_SelectedDuration(&seconds));
  EXPECT_EQ(0.0, seconds);
  ASSERT_EQ(S_OK, dvd_->get_TotalDuration(&seconds));
  EXPECT_NEAR(2 * dvdtest::kTitleSeconds, seconds, 0.05);
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  control->Pause();
  ASSERT_TRUE(sinks_[0]->WaitEnd());
  // Nothing will ever be delivered: asking for the paused state without a time-out still ends.
  FILTER_STATE state{};
  EXPECT_EQ(VFW_S_CANT_CUE, source_->GetState(INFINITE, &state));
  EXPECT_EQ(State_Paused, state);
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  EXPECT_TRUE(sinks_[0]->Samples().empty());
  EXPECT_TRUE(sinks_[1]->Samples().empty());
}

TEST_F(DvdSource, AnUnconnectedVideoPinDoesNotHoldAudioBack) {
  ASSERT_EQ(S_OK, Build(DiscFolder(), 2));
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(sinks_[1]->WaitEnd());
  // All of the title's audio, also what comes before the first picture.
  EXPECT_EQ(fftest::ProbeFrames(SelectedCells(), "a:0"), ProbeFramesOf(1, "a:0"));
}

TEST_F(DvdSource, AStopPositionEndsTheStreamEarly) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  LONGLONG stop = 10000000;
  ASSERT_EQ(S_OK, Filter()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  int frames = ProbeFramesOf(0, "v:0");
  // The packs up to the stop's clock carry the pictures shown up to about half a second later.
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 50);
}

// The first picture's time of a title's stream and its subtitle units as ffprobe reads them (100 ns):
// each unit's time and the times its commands show it from and to.
struct ProbedSubtitle {
  REFERENCE_TIME firstPicture = -1;
  struct Unit {
    REFERENCE_TIME at, from, to;
  };
  std::vector<Unit> units;
};
ProbedSubtitle ProbeSubtitles(const std::string& path) {
  ProbedSubtitle out;
  std::istringstream pictures(
      fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" + path + "'"));
  for (std::string line; std::getline(pictures, line);) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const REFERENCE_TIME t = std::atoll(line.c_str()) * 1000 / 9;
    if (out.firstPicture < 0 || t < out.firstPicture) out.firstPicture = t;
  }
  std::istringstream units(fftest::Run("ffprobe -v error -select_streams s:0 -show_frames -show_entries "
                                       "subtitle=pts,start_display_time,end_display_time -of csv=p=0 '" + path + "'"));
  for (std::string line; std::getline(units, line);) {
    long long pts = 0, from = 0, to = 0;  // microseconds, milliseconds
    if (std::sscanf(line.c_str(), "%lld,%lld,%lld", &pts, &from, &to) == 3)
      out.units.push_back({pts * 10, (pts + from * 1000) * 10, (pts + to * 1000) * 10});
  }
  return out;
}

// Subtitles through the DVD video decoder, PAL and NTSC: each shows from its unit's time until
// the end its stop command gives (ffprobe's end display time), on the pictures' clock, and the
// pictures between carry it.
TEST_F(DvdSource, SubtitlesShowUntilTheEndTheirUnitGives) {
  const dvdtest::SubtitledTitle cases[] = {{}, {true, "7", "00:00:02.002", "00:00:06.006"}};
  for (const dvdtest::SubtitledTitle& c : cases) {
    SCOPED_TRACE(c.ntsc ? "NTSC" : "PAL");
    zrtest::TempDir dir;
    const std::string folder = dvdtest::MakeSubtitledDvdFolder(dir.path(), true, c);
    ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
    const ProbedSubtitle probed = ProbeSubtitles(folder + "/VTS_01_1.VOB");
    ASSERT_EQ(1u, probed.units.size());
    ASSERT_GE(probed.firstPicture, 0);
    ASSERT_NO_FATAL_FAILURE(BuildDecoded(folder));
    {
      CzrmmDVDTitle* title = Filter()->GetTitles()[0];
      CAutoLock state(&title->m_link->lock);
      ASSERT_EQ(1u, title->m_subpictures.size());
      title->m_subpictures[0]->m_selected = true;
    }
    Filter()->GetTitles()[0]->m_link->filter->ResetPlayback();  // never under the state lock
    ASSERT_NO_FATAL_FAILURE(RunDecoded());
    std::vector<dstest::Received> pictures = sinks_[0]->Samples(), subpictures;
    // (The untimed clear of the composition switched off at the chapter's start left out.)
    for (const dstest::Received& r : sinks_[2]->Samples())
      if (r.timed) subpictures.push_back(r);
    ASSERT_FALSE(pictures.empty());
    REFERENCE_TIME first = pictures[0].start;
    for (const dstest::Received& p : pictures) first = std::min(first, p.start);
    // The stream's times on the pictures' clock.
    auto clock = [&](REFERENCE_TIME t) { return first + (t - probed.firstPicture); };
    const ProbedSubtitle::Unit& unit = probed.units[0];
    ASSERT_EQ(2u, subpictures.size());
    EXPECT_TRUE(subpictures[0].timed);
    EXPECT_NEAR(double(clock(unit.from)), double(subpictures[0].start), 2000);
    EXPECT_NE(std::vector<BYTE>(subpictures[0].bytes.size(), 0), subpictures[0].bytes);
    EXPECT_TRUE(subpictures[1].timed);
    EXPECT_NEAR(double(clock(unit.to)), double(subpictures[1].start), 2000);
    EXPECT_EQ(std::vector<BYTE>(subpictures[1].bytes.size(), 0), subpictures[1].bytes);
    // The pictures that carry the box: from the first at or after its start to the last before
    // its end.
    int carrying = 0, expected = 0;
    for (const dstest::Received& p : pictures) {
      carrying += p.start >= subpictures[0].start && p.start < subpictures[1].start;
      expected += p.start >= clock(unit.from) - 1000 && p.start < clock(unit.to) - 1000;
    }
    EXPECT_EQ(expected, carrying);
    TearDown();
  }
}

// A title's pictures through the DVD video decoder come out at the times of the title's stream:
// the clock follows the packs' clock references, not their lengths at the mux rate.
TEST_F(DvdSource, PictureTimesAreThoseOfTheTitlesStream) {
  ASSERT_NO_FATAL_FAILURE(BuildDecoded(DiscFolder()));
  ASSERT_NO_FATAL_FAILURE(RunDecoded());
  std::vector<dstest::Received> pictures = sinks_[0]->Samples();
  std::vector<REFERENCE_TIME> ours, theirs;
  for (const dstest::Received& p : pictures)
    if (p.timed) ours.push_back(p.start);
  // The stream the title was authored from (dvdauthor keeps its times).
  std::istringstream probed(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" +
                                        DiscFolder() + "/../../t1.mpg'"));
  for (std::string line; std::getline(probed, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      theirs.push_back(std::atoll(line.c_str()) * 1000 / 9);
  // (ffprobe leaves a picture or two without a time.)
  ASSERT_GE(theirs.size() + 2, ours.size());
  ASSERT_FALSE(theirs.empty());
  ASSERT_FALSE(ours.empty());
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours.begin(), ours.end());
  size_t matched = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const REFERENCE_TIME t = ours[i] - ours[0] + theirs[0];
    auto near = std::lower_bound(theirs.begin(), theirs.end(), t - 200000);
    if (near == theirs.end() || *near > t + 200000) continue;
    ++matched;
    EXPECT_NEAR(double(*near), double(t), 2) << "picture " << i;
  }
  EXPECT_EQ(theirs.size(), matched);
}

// A title of audio and subpicture streams with the attribute bytes given (language type,
// language letters, extension), and one chapter of it.
struct StreamModel {
  CComPtr<CzrmmDVDTitle> title;
  CComPtr<CzrmmDVDChapter> chapter;
  StreamModel(const std::vector<std::string>& languages) {
    title = DvdNewTitle();
    chapter = DvdNewChapter();
    chapter->m_title = title;
    for (size_t i = 0; i < languages.size(); ++i) {
      CComPtr<CzrmmDVDAudioStream> a = DvdNewAudioStream();
      CComPtr<CzrmmDVDSubpictureStream> sp = DvdNewSubpictureStream();
      a->m_stream = sp->m_stream = DWORD(i);
      a->m_position = sp->m_position = DWORD(i);
      const std::string& l = languages[i];  // "" no language, else two letters and an extension digit
      if (!l.empty()) {
        a->m_attributes[0] = 1 << 2;
        sp->m_attributes[0] = 1;
        a->m_attributes[2] = sp->m_attributes[2] = BYTE(l[0]);
        a->m_attributes[3] = sp->m_attributes[3] = BYTE(l[1]);
        a->m_attributes[5] = sp->m_attributes[5] = BYTE(l[2] - '0');
      }
      title->m_audio.push_back(a);
      title->m_subpictures.push_back(sp);
    }
  }
  ~StreamModel() { chapter->m_title = nullptr; }
  // Stream i available in the chapter as substream `number` (subpictures: 4:3 number, wide +8).
  void Available(DWORD i, int number) {
    chapter->m_audioControl[2 * i] = BYTE(0x80 | number);
    chapter->m_subpictureControl[4 * i] = BYTE(0x80 | number);
    chapter->m_subpictureControl[4 * i + 1] = BYTE(number + 8);
  }
};

TEST(DvdSourceStreams, AChapterPlaysTheSelectedStreamOrTheBestMatch) {
  struct Case {
    const char* label;
    std::vector<std::string> languages;
    std::vector<int> available;  // per stream: substream number, -1 not in the chapter
    int selected;
    int audio;  // the answer
  } cases[] = {
      {"selected is available", {"en0", "fr0"}, {0, 5}, 1, 5},
      {"same language and extension", {"en0", "fr0", "en1", "en0"}, {-1, 1, 2, 3}, 0, 3},
      {"same language over same extension", {"fr1", "en1", "fr0"}, {-1, 1, 2}, 0, 2},
      {"same extension over none", {"fr1", "en0", "de1"}, {-1, 1, 2}, 0, 2},
      {"first available without a language", {"", "en0", "fr0"}, {-1, 1, 2}, 0, 1},
      {"a candidate without a language scores 0", {"en0", "", "de0"}, {-1, 1, 2}, 0, 2},
      {"nothing available", {"en0", "fr0"}, {-1, -1}, 0, -1},
      {"none selected", {"en0"}, {0}, -1, -1},
      {"beyond the list", {"en0"}, {0}, 1, -1},
  };
  for (const Case& c : cases) {
    StreamModel m(c.languages);
    for (size_t i = 0; i < c.available.size(); ++i)
      if (c.available[i] >= 0) m.Available(DWORD(i), c.available[i]);
    EXPECT_EQ(c.audio, CzrmmDVDSourceFilter::MapAudioStream(*m.chapter, c.selected)) << c.label;
    const BYTE narrow[2] = {0x00, 0}, wide[2] = {0x0C, 0}, other[2] = {0x04, 0};
    EXPECT_EQ(c.audio, CzrmmDVDSourceFilter::MapSubpictureStream(*m.chapter, c.selected, narrow)) << c.label;
    EXPECT_EQ(c.audio < 0 ? -1 : c.audio + 8, CzrmmDVDSourceFilter::MapSubpictureStream(*m.chapter, c.selected, wide))
        << c.label;
    EXPECT_EQ(-1, CzrmmDVDSourceFilter::MapSubpictureStream(*m.chapter, c.selected, other)) << c.label;
  }
}

TEST_F(DvdSource, SeeksAndSelectionChangesWhileRunningFlushAndStartAgain) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(sinks_[0]->WaitEnd());
  // A seek on the running graph: the pins flush, a new segment starts at the new position.
  LONGLONG start = 12000000;
  ASSERT_EQ(S_OK, Filter()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  ASSERT_TRUE(sinks_[0]->WaitEnd(2));
  EXPECT_GE(Flushes(0), 1);
  ASSERT_GE(Segments(0).size(), 2u);
  EXPECT_NEAR(1.2, Segments(0).back().start / 1e7, 0.05);
  // Selecting both titles while running: a new timeline of both from 0.
  sinks_[0]->Clear();
  ASSERT_EQ(S_OK, dvd_->put_Selected(zrmmDVDSource_Selected));
  ASSERT_TRUE(sinks_[0]->WaitEnd(3));
  EXPECT_EQ(0, Segments(0).back().start);
  EXPECT_NEAR(2 * dvdtest::kTitleSeconds, Segments(0).back().stop / 1e7, 0.05);
  EXPECT_EQ(120, ProbeFramesOf(0, "v:0"));
  // Repeated seeks while the packs flow end cleanly.
  for (int i = 0; i < 5; ++i) {
    LONGLONG at = LONGLONG(i) * 7000000;
    EXPECT_EQ(S_OK, Filter()->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  }
  EXPECT_TRUE(sinks_[0]->WaitEnd(4));
  EXPECT_EQ(S_OK, control->Stop());
}

TEST_F(DvdSource, FollowsTheFilterConventions) {
  ASSERT_EQ(S_OK, Build(DiscFolder(), 0));
  FILTER_INFO info{};
  ASSERT_EQ(S_OK, source_->QueryFilterInfo(&info));
  EXPECT_EQ(std::u16string(u"DVD Navigator"), std::u16string(info.achName));
  EXPECT_EQ(graph_.p, static_cast<IGraphBuilder*>(static_cast<IFilterGraph*>(info.pGraph)) ? graph_.p : nullptr);
  if (info.pGraph) info.pGraph->Release();
  CLSID clsid{};
  ASSERT_EQ(S_OK, source_->GetClassID(&clsid));
  EXPECT_EQ(CLSID_zrmmDVDSource, clsid);
  const char16_t* names[] = {u"Video", u"AC3", u"SubPicture"};
  const GUID subtypes[] = {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_DOLBY_AC3, MEDIASUBTYPE_DVD_SUBPICTURE};
  for (int i = 0; i < 3; ++i) {
    PIN_INFO pin{};
    ASSERT_EQ(S_OK, Pin(i)->QueryPinInfo(&pin));
    EXPECT_EQ(std::u16string(names[i]), std::u16string(pin.achName));
    EXPECT_EQ(PINDIR_OUTPUT, pin.dir);
    if (pin.pFilter) pin.pFilter->Release();
    CComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, Pin(i)->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
    EXPECT_EQ(MEDIATYPE_DVD_ENCRYPTED_PACK, mt->majortype);
    EXPECT_EQ(subtypes[i], mt->subtype);
    EXPECT_EQ(S_OK, Pin(i)->QueryAccept(mt));
    mt->subtype = MEDIASUBTYPE_MPEG2_AUDIO;
    EXPECT_EQ(S_FALSE, Pin(i)->QueryAccept(mt));
    DeleteMediaType(mt);
    EXPECT_EQ(S_FALSE, types->Next(1, &mt, nullptr));
  }
  CComPtr<IFileSourceFilter> file;
  source_->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, file->GetCurFile(&name, &mt));
  std::string folder = win32::Utf16ToUtf8(name);
  EXPECT_EQ("video_ts.ifo", folder.substr(folder.size() - 12));
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_VIDEO, mt.subtype);
  CoTaskMemFree(name);
  FreeMediaType(mt);
  // A disc image is loaded as the disc it holds and named as it is.
  const std::string iso = dir_.path() + "/disc.iso";
  ASSERT_TRUE(dvdtest::MakeDvdImage(DiscFolder(), iso)) << "genisoimage failed";
  EXPECT_EQ(S_OK, file->Load(win32::Utf8ToUtf16(iso).c_str(), nullptr));
  LONG imageTitles = 0;
  ASSERT_EQ(S_OK, dvd_->get_TitleCount(&imageTitles));
  EXPECT_EQ(2, imageTitles);
  ASSERT_EQ(S_OK, file->GetCurFile(&name, nullptr));
  EXPECT_EQ(iso, win32::Utf16ToUtf8(name));
  CoTaskMemFree(name);
  // A folder without a disc: no titles, and playing it ends at once.
  EXPECT_TRUE(FAILED(file->Load(win32::Utf8ToUtf16(dir_.path() + "/VIDEO_TS.IFO").c_str(), nullptr)));
  LONG titles = -1;
  ASSERT_EQ(S_OK, dvd_->get_TitleCount(&titles));
  EXPECT_EQ(0, titles);
  EXPECT_EQ(E_FAIL, file->GetCurFile(&name, nullptr));
  CComPtr<IzrmmDVDTitle> title;
  EXPECT_EQ(DISP_E_BADINDEX, dvd_->GetTitle(0, &title));
  DWORD caps = 0xFF;
  EXPECT_EQ(S_FALSE, Filter()->CheckCapabilities(&caps));
  EXPECT_EQ(0x3Fu, caps);
  // Forward rates only, as the file sources.
  for (double refused : {0.0, -1.0}) EXPECT_EQ(E_INVALIDARG, Filter()->SetRate(refused));
  double rate = 0;
  EXPECT_EQ(S_OK, Filter()->SetRate(2.0));
  EXPECT_EQ(S_OK, Filter()->GetRate(&rate));
  EXPECT_EQ(2.0, rate);
  EXPECT_EQ(S_OK, Filter()->SetRate(1.0));
  EXPECT_EQ(E_INVALIDARG, Filter()->SetTimeFormat(&TIME_FORMAT_FRAME));
}

TEST_F(DvdSource, AfterADiscontinuityPacksNeedATimeAndAFormat) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  ASSERT_EQ(S_OK, dvd_->put_Selected(zrmmDVDSource_Unselected));  // the worker ends at once
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  ASSERT_TRUE(sinks_[0]->WaitEnd());
  auto* video = static_cast<CDVDOutputPin*>(Pin(0));
  auto* audio = static_cast<CDVDOutputPin*>(Pin(1));
  CMediaType videoType, audioType;
  ASSERT_EQ(S_OK, dvdpack::MakeVideoPackType(&videoType, MEDIASUBTYPE_MPEG2_VIDEO, 352, 288));
  ASSERT_EQ(S_OK, dvdpack::MakeAudioPackType(&audioType, MEDIASUBTYPE_DOLBY_AC3, 2, 48000, 0));
  Pack pack = MakePack(0xE0, {}, 900);
  REFERENCE_TIME t = 5000;
  video->MarkDiscontinuity();
  audio->MarkDiscontinuity();
  EXPECT_EQ(S_OK, video->DeliverPack(pack.data(), nullptr, &videoType));  // no time: dropped
  EXPECT_EQ(S_OK, video->DeliverPack(pack.data(), &t, nullptr));          // no format: dropped
  EXPECT_EQ(S_OK, audio->DeliverPack(pack.data(), &t, nullptr));
  EXPECT_EQ(S_OK, video->DeliverPack(pack.data(), &t, &videoType));
  EXPECT_EQ(S_OK, video->DeliverPack(pack.data(), nullptr, &videoType));  // same type: not attached again
  EXPECT_EQ(S_OK, audio->DeliverPack(pack.data(), &t, &audioType));
  EXPECT_EQ(S_FALSE, static_cast<CDVDOutputPin*>(Pin(2))->DeliverPack(pack.data(), &t, nullptr));  // unconnected
  // The queue passes the samples on its own thread.
  auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while ((sinks_[0]->Samples().size() < 2 || sinks_[1]->Samples().empty()) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<dstest::Received> v = sinks_[0]->Samples(), a = sinks_[1]->Samples();
  ASSERT_EQ(2u, v.size());
  EXPECT_TRUE(v[0].discontinuity);
  EXPECT_TRUE(v[0].sync);
  EXPECT_EQ(5000, v[0].start);
  EXPECT_EQ(5001, v[0].stop);
  EXPECT_EQ(LONG(kDVDPackBytes), v[0].size);
  EXPECT_EQ(pack, v[0].bytes);
  EXPECT_FALSE(v[1].discontinuity);
  EXPECT_FALSE(v[1].timed);
  EXPECT_FALSE(v[1].sync);
  ASSERT_EQ(1u, a.size());
  EXPECT_TRUE(a[0].discontinuity);
  EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, a[0].type.subtype);
}

TEST_F(DvdSource, AnswersThroughDispatchAndItsTitlesChooseWhatPlays) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, source_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  UINT count = 0;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  CComPtr<ITypeInfo> info;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, dispatch->GetTypeInfo(1, 0, &info));
  ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
  std::u16string name = u"TitleCount";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(2, result.lVal);
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            dispatch->Invoke(id, IID_IzrmmDVDSource, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  // The second title chosen through its own object: the timeline becomes that title.
  CComPtr<IzrmmDVDTitle> first, second;
  ASSERT_EQ(S_OK, dvd_->GetTitle(0, &first));
  ASSERT_EQ(S_OK, dvd_->GetTitle(1, &second));
  ASSERT_EQ(S_OK, first->put_Selected(zrmmDVDTitleSelected_None));
  ASSERT_EQ(S_OK, second->put_Selected(zrmmDVDTitleSelected_All));
  zrmmDVDSourceSelectedState state{};
  ASSERT_EQ(S_OK, dvd_->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Partially_Selected, state);  // one full title, not the main one
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  EXPECT_EQ(fftest::ProbeFrames(DiscFolder() + "/../../t2.mpg", "v:0"), ProbeFramesOf(0, "v:0"));
}

TEST_F(DvdSource, WritesWhereItReadsToTheGraphsLog) {
  HRESULT hr = S_OK;
  CComPtr<IzrmmLogFile> log;
  CLogFile* file = new CLogFile(nullptr, &hr);
  ASSERT_EQ(S_OK, file->NonDelegatingQueryInterface(IID_IzrmmLogFile, reinterpret_cast<void**>(&log)));
  std::string path = dir_.path() + "/source.log";
  ASSERT_EQ(S_OK, log->Open(win32::Utf8ToUtf16(path).c_str(), zrmmLogFile_SourceInfo));
  LogSite site(log);
  site_ = &site;
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  ASSERT_EQ(EC_COMPLETE, RunToEnd());
  TearDown();  // the graph lets the site and the log go
  log->Close();
  std::string bytes = fftest::ReadFile(path), text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];  // UTF-16LE, ASCII here
  EXPECT_NE(std::string::npos, text.find(") vts = 1")) << text.substr(0, 400);
  EXPECT_NE(std::string::npos, text.find(") title = 0"));
  EXPECT_NE(std::string::npos, text.find(") chapter = 1"));
  EXPECT_NE(std::string::npos, text.find(") lba = 98"));  // the title's last sector
  EXPECT_EQ(std::string::npos, text.find(") title = 1"));
  EXPECT_NE(std::string::npos, text.find("DVD Source Filter (0x"));
  EXPECT_NE(std::string::npos, text.find("video sample"));
}

TEST_F(DvdSource, APlaylistTextGivesTheSelectionBack) {
  ASSERT_EQ(S_OK, Build(DiscFolder()));
  CComBSTR text;
  ASSERT_EQ(S_OK, dvd_->get_PlayList(&text));
  ASSERT_TRUE(text);
  ASSERT_EQ(S_OK, dvd_->put_Selected(zrmmDVDSource_Unselected));
  LONGLONG duration = -1;
  ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
  EXPECT_EQ(0, duration);
  ASSERT_EQ(S_OK, dvd_->put_PlayList(text));
  zrmmDVDSourceSelectedState state{};
  ASSERT_EQ(S_OK, dvd_->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Main_Selected, state);
  ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
  EXPECT_NEAR(dvdtest::kTitleSeconds, duration / 1e7, 0.05);
  // The text names the folder: a filter that loaded nothing loads it from the text.
  CComPtr<IBaseFilter> other;
  ASSERT_EQ(S_OK, CreateInternalGraphFilter(GetInternalFilterCreators().dvdSource, &other));
  CComPtr<IzrmmDVDSource> otherDvd;
  ASSERT_EQ(S_OK, other->QueryInterface(IID_IzrmmDVDSource, reinterpret_cast<void**>(&otherDvd)));
  ASSERT_EQ(S_OK, otherDvd->put_PlayList(text));
  LONG titles = 0;
  ASSERT_EQ(S_OK, otherDvd->get_TitleCount(&titles));
  EXPECT_EQ(2, titles);
  ASSERT_EQ(S_OK, otherDvd->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Main_Selected, state);
  // The text reads as it is written: characters from the root line on.
  const std::u16string characters(text.m_str, text.Length());
  EXPECT_EQ(0u, characters.find(u"<ZDVP version=\"2\">\r\n<DVD value=\"" + win32::Utf8ToUtf16(DiscFolder())));
  // A text written by hand picks its own chapters: the second of title 2 only.
  const CComBSTR written((u"<ZDVP version=\"2\">\r\n<DVD value=\"" + win32::Utf8ToUtf16(DiscFolder()) +
                          u"/\">\r\n<TITLE value=\"2\" audio=\"1\" subpicture=\"0\">\r\n"
                          u"<CHAPTER value=\"2\" selected=\"true\"/>\r\n</TITLE>\r\n</DVD>\r\n</ZDVP>\r\n")
                             .c_str());
  ASSERT_EQ(S_OK, dvd_->put_PlayList(written));
  ASSERT_EQ(S_OK, dvd_->get_Selected(&state));
  EXPECT_EQ(zrmmDVDSource_Partially_Selected, state);
  CComBSTR back;
  ASSERT_EQ(S_OK, dvd_->get_PlayList(&back));
  const std::u16string again(back.m_str, back.Length());
  EXPECT_NE(std::u16string::npos, again.find(u"<TITLE value=\"2\" audio=\"1\" subpicture=\"0\">\r\n"
                                             u"<CHAPTER value=\"1\" selected=\"false\"/>\r\n"
                                             u"<CHAPTER value=\"2\" selected=\"true\"/>\r\n"
                                             u"<CHAPTER value=\"3\" selected=\"false\"/>\r\n</TITLE>"))
      << win32::Utf16ToUtf8(again);
}

// ---- playlist files ----

// The byte form of a playlist text as files hold it: the root line in 8-bit characters, the rest
// in 16-bit little-endian ones.
std::string PlaylistBytes(const std::string& text) {
  size_t root = text.find("\r\n");
  root = root == std::string::npos ? text.size() : root + 2;
  std::string bytes = text.substr(0, root);
  for (char16_t c : win32::Utf8ToUtf16(text.substr(root))) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

// What the video and audio sinks received: the times of the timed packs, and the pack counts.
struct Played {
  size_t video = 0, audio = 0;
  std::vector<REFERENCE_TIME> videoTimes, audioTimes;
  bool operator==(const Played&) const = default;
};

// The library registered as regsvr registers it: the playlist parser and the .dvp file type.
class DvdPlaylistParser : public DvdSource {
 protected:
  static void SetUpTestSuite() {
    DvdSource::SetUpTestSuite();
    module_ = LoadLibraryA(ZRMM17_PATH);
    ASSERT_NE(nullptr, module_);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
  }
  static void TearDownTestSuite() {
    if (module_) {
      auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllUnregisterServer"));
      if (unreg) unreg();
      FreeLibrary(module_);
    }
    module_ = nullptr;
    DvdSource::TearDownTestSuite();
  }

  std::string WritePlaylist(const std::string& name, const std::string& bytes) {
    std::string path = dir_.path() + "/" + name;
    fftest::WriteFile(path, bytes);
    return path;
  }

  // A new graph holding sinks for video packs, audio packs and subpictures, then the file
  // rendered into it; source_ is the parser when the graph holds one. RenderFile's result.
  HRESULT Render(const std::string& path) {
    NewGraph();
    const GUID subtypes[2] = {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_DOLBY_AC3};
    for (int i = 0; i < 2; ++i) {
      sinks_[i] = new dstest::SinkFilter(MEDIATYPE_DVD_ENCRYPTED_PACK);
      sinks_[i]->subtype = subtypes[i];
      sinks_[i]->keepBytes = true;
      sinks_[i]->followTypes = true;
      sinks_[i]->AddRef();
      EXPECT_EQ(S_OK, graph_->AddFilter(sinks_[i], i == 0 ? u"V" : u"A"));
    }
    subpictures_ = new PropertySink();
    subpictures_->AddRef();
    EXPECT_EQ(S_OK, graph_->AddFilter(subpictures_, u"S"));
    std::u16string name = win32::Utf8ToUtf16(path);
    HRESULT hr = graph_->RenderFile(name.c_str(), nullptr);
    CComPtr<IEnumFilters> filters;
    graph_->EnumFilters(&filters);
    for (CComPtr<IBaseFilter> f; filters->Next(1, &f, nullptr) == S_OK; f.Release()) {
      CLSID clsid = GUID_NULL;
      f->GetClassID(&clsid);
      if (IsEqualGUID(clsid, zrmm::CLSID_zrmmDVDPlaylistParser)) source_ = f;
    }
    return hr;
  }

  Played Record() {
    Played p;
    for (int i = 0; i < 2; ++i) {
      std::vector<dstest::Received> samples = sinks_[i]->Samples();
      (i ? p.audio : p.video) = samples.size();
      for (const dstest::Received& r : samples)
        if (r.timed) (i ? p.audioTimes : p.videoTimes).push_back(r.start);
    }
    return p;
  }

  // The filter a pin of ours is connected to, or none.
  static CComPtr<IBaseFilter> PeerFilter(IPin* pin) {
    CComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer))) return nullptr;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    CComPtr<IBaseFilter> filter;
    filter.Attach(info.pFilter);
    return filter;
  }

  static inline HMODULE module_ = nullptr;
};

// A playlist file opened through intelligent connect plays what the same selection plays on the
// source: the same packs at the same times. The file holds what the source's PlayList gives, or
// a text written by hand in the wider form the reader takes.
TEST_F(DvdPlaylistParser, APlaylistFilePlaysItsSelectionAsTheSourceDoes) {
  struct Case {
    const char* label;
    std::vector<std::pair<int, int>> chapters;  // title and chapter numbers
    bool byHand;
  } cases[] = {
      {"chapters 2 and 3 of title 2, from PlayList", {{2, 2}, {2, 3}}, false},
      {"chapter 1 of title 1 and chapter 3 of title 2, by hand", {{1, 1}, {2, 3}}, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, Build(DiscFolder()));
    {
      CAutoLock state(&Filter()->StateLock());
      for (auto& t : Filter()->GetTitles())
        for (auto& k : t->m_chapters)
          k->m_selected = std::find(c.chapters.begin(), c.chapters.end(),
                                    std::make_pair(int(t->m_number), int(k->m_number))) != c.chapters.end();
    }
    Filter()->ResetPlayback();
    std::string bytes;
    if (c.byHand) {
      std::string text = "<ZDVP version=\"2\">\r\n<dvd Value='" + DiscFolder() + "/'>\r\n";
      for (int t = 1; t <= 2; ++t) {
        text += "<Title value=\" " + std::to_string(t) + "\" audio='1'>\r\n<NOTE>x</NOTE>\r\n";
        for (auto& [title, chapter] : c.chapters)
          if (title == t) text += "<chapter value=\"" + std::to_string(chapter) + "\" selected=\"Yes\"/>\r\n";
        text += "</title>\r\n";
      }
      bytes = PlaylistBytes(text + "</dvd>\r\n</ZDVP>\r\n");
    } else {
      CComBSTR text;
      ASSERT_EQ(S_OK, dvd_->get_PlayList(&text));
      const std::string characters = win32::Utf16ToUtf8(std::u16string(text.m_str, text.Length()));
      ASSERT_EQ(0u, characters.find("<ZDVP version=\"2\">\r\n<DVD value=\"")) << characters;
      bytes = PlaylistBytes(characters);
    }
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, Filter()->GetDuration(&duration));
    ASSERT_EQ(EC_COMPLETE, RunToEnd()) << c.label;
    const Played direct = Record();
    ASSERT_GT(direct.video, 0u);
    TearDown();

    HRESULT hr = Render(WritePlaylist("selection.dvp", bytes));
    ASSERT_TRUE(SUCCEEDED(hr)) << c.label << " " << std::hex << hr;
    ASSERT_TRUE(source_) << c.label;
    EXPECT_EQ(source_, PeerFilter(&sinks_[0]->pin));
    EXPECT_EQ(source_, PeerFilter(&sinks_[1]->pin));
    EXPECT_EQ(source_, PeerFilter(subpictures_->Input()));
    LONGLONG parsed = 0;
    ASSERT_EQ(S_OK, Filter()->GetDuration(&parsed));
    EXPECT_EQ(duration, parsed);
    ASSERT_EQ(EC_COMPLETE, RunToEnd()) << c.label;
    EXPECT_TRUE(direct == Record()) << c.label;
    TearDown();
  }
}

// Damaged and hostile playlist files: RenderFile fails, and so does connecting the file to the
// parser, with the error the plain source gives for the same folder where a folder is at fault.
TEST_F(DvdPlaylistParser, DamagedPlaylistFilesGiveAnError) {
  auto playlist = [](const std::string& folder) {
    return PlaylistBytes("<ZDVP version=\"2\">\r\n<DVD value=\"" + folder +
                         "/\">\r\n<TITLE value=\"1\" audio=\"1\" subpicture=\"0\">\r\n"
                         "<CHAPTER value=\"1\" selected=\"true\"/>\r\n</TITLE>\r\n</DVD>\r\n</ZDVP>\r\n");
  };
  auto loadError = [](const std::string& folder) {
    CComPtr<IBaseFilter> plain;
    EXPECT_EQ(S_OK, CreateInternalGraphFilter(GetInternalFilterCreators().dvdSource, &plain));
    CComPtr<IFileSourceFilter> load;
    plain->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
    return load->Load(win32::Utf8ToUtf16(folder + "/VIDEO_TS.IFO").c_str(), nullptr);
  };
  const std::string good = playlist(DiscFolder()), missing = dir_.path() + "/none/VIDEO_TS";
  std::string longPath, wide;
  while (longPath.size() < 6000) longPath += "/folder";
  const size_t rootLine = good.find("\r\n") + 2;
  for (size_t i = 0; i < rootLine; ++i) wide += std::string{good[i], '\0'};
  wide += good.substr(rootLine);
  struct Case {
    const char* label;
    std::string name, bytes;
    HRESULT connect;  // S_OK: any failure
  } cases[] = {
      {"truncated", "cut.dvp", good.substr(0, good.size() / 2), S_OK},
      {"empty", "empty.dvp", "", S_OK},
      {"8 MB without a tag", "huge.dvp", "<ZDVP version=\"2\">\r\n" + std::string(8 << 20, 0x61), S_OK},
      {"wrong check bytes", "other.dvp", "<ZDVQ" + good.substr(5), VFW_E_INVALID_FILE_FORMAT},
      {"wrong check bytes, other extension", "other.bin", "<ZDVQ" + good.substr(5), S_OK},
      {"16-bit throughout", "wide.dvp", wide, VFW_E_INVALID_FILE_FORMAT},
      {"a folder that does not exist", "missing.dvp", playlist(missing), loadError(missing)},
      {"a very long folder path", "long.dvp", playlist(longPath), loadError(longPath)},
  };
  for (const Case& c : cases) {
    std::string path = WritePlaylist(c.name, c.bytes);
    HRESULT hr = Render(path);
    EXPECT_TRUE(FAILED(hr)) << c.label << " " << std::hex << hr;
    EXPECT_FALSE(sinks_[0]->pin.IsConnected()) << c.label;
    TearDown();

    NewGraph();
    CComPtr<IBaseFilter> file, parser;
    if (FAILED(graph_->AddSourceFilter(win32::Utf8ToUtf16(path).c_str(), u"file", &file))) {
      TearDown();
      continue;  // the file source itself refuses it
    }
    ASSERT_EQ(S_OK, CoCreateInstance(zrmm::CLSID_zrmmDVDPlaylistParser, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, reinterpret_cast<void**>(&parser)));
    ASSERT_EQ(S_OK, graph_->AddFilter(parser, u"parser"));
    CComPtr<IPin> out, in;
    CComPtr<IEnumPins> pins;
    file->EnumPins(&pins);
    ASSERT_EQ(S_OK, pins->Next(1, &out, nullptr));
    ASSERT_EQ(S_OK, parser->FindPin(u"Input", &in));
    hr = graph_->ConnectDirect(out, in, nullptr);
    EXPECT_TRUE(FAILED(hr)) << c.label << " " << std::hex << hr;
    if (c.connect != S_OK) {
      EXPECT_EQ(c.connect, hr) << c.label;
    }
    CComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectedTo(&peer)) << c.label;
    TearDown();
  }
  EXPECT_TRUE(FAILED(loadError(missing)));
  EXPECT_TRUE(FAILED(loadError(longPath)));
}

// Each connection of the input pin reads the playlist of the stream it connects to.
TEST_F(DvdPlaylistParser, ReconnectingReadsThePlaylistAgain) {
  auto playlist = [](int title, int chapter) {
    return PlaylistBytes("<ZDVP version=\"2\">\r\n<DVD value=\"" + DiscFolder() + "/\">\r\n<TITLE value=\"" +
                         std::to_string(title) + "\"><CHAPTER value=\"" + std::to_string(chapter) +
                         "\"/></TITLE></DVD></ZDVP>\r\n");
  };
  const std::string paths[] = {WritePlaylist("first.dvp", playlist(1, 1)), WritePlaylist("second.dvp", playlist(2, 2))};
  const double seconds[] = {0.96, 0.48};  // the chapters start on groups of pictures
  NewGraph();
  CComPtr<IBaseFilter> parser;
  ASSERT_EQ(S_OK, CoCreateInstance(zrmm::CLSID_zrmmDVDPlaylistParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&parser)));
  ASSERT_EQ(S_OK, graph_->AddFilter(parser, u"parser"));
  CComPtr<IPin> in;
  ASSERT_EQ(S_OK, parser->FindPin(u"Input", &in));
  CComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  for (int i = 0; i < 2; ++i) {
    CComPtr<IBaseFilter> file;
    ASSERT_EQ(S_OK, graph_->AddSourceFilter(win32::Utf8ToUtf16(paths[i]).c_str(), nullptr, &file));
    CComPtr<IEnumPins> pins;
    CComPtr<IPin> out;
    file->EnumPins(&pins);
    ASSERT_EQ(S_OK, pins->Next(1, &out, nullptr));
    if (i) {
      ASSERT_EQ(S_OK, graph_->Disconnect(in));
    }
    ASSERT_EQ(S_OK, graph_->ConnectDirect(out, in, nullptr)) << i;
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_NEAR(seconds[i], duration / 1e7, 0.05) << i;
  }
}

// The parser's own face: its dispatch interface, the source's interfaces refused, the input pin
// before the source's three, and the playlist subtype taken under any major type.
TEST_F(DvdPlaylistParser, AnswersItsOwnInterfaceAndTakesPlaylistStreams) {
  CComPtr<IBaseFilter> parser;
  ASSERT_EQ(S_OK, CoCreateInstance(zrmm::CLSID_zrmmDVDPlaylistParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&parser)));
  CComPtr<IUnknown> refused;
  EXPECT_EQ(E_NOINTERFACE, parser->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&refused)));
  EXPECT_EQ(E_NOINTERFACE, parser->QueryInterface(IID_IzrmmDVDSource, reinterpret_cast<void**>(&refused)));
  EXPECT_EQ(nullptr, refused.p);
  CComPtr<IMediaSeeking> seeking;
  EXPECT_EQ(S_OK, parser->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  CComPtr<IDispatch> dispatch, own;
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IzrmmDVDPlaylistParser, reinterpret_cast<void**>(&own)));
  EXPECT_EQ(dispatch.p, own.p);
  CComPtr<IUnknown> a, b;
  dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  parser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
  UINT count = 0;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  CComPtr<ITypeInfo> info, none;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, dispatch->GetTypeInfo(1, 0, &none));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(IID_IzrmmDVDPlaylistParser, attr->guid);
  EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
  info->ReleaseTypeAttr(attr);
  CComBSTR name;
  ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"IzrmmDVDPlaylistParser", std::u16string(name.m_str));
  DISPID id = 0;
  LPOLESTR member = const_cast<LPOLESTR>(u"PlayList");
  EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, &member, 1, 0, &id));

  std::vector<std::pair<std::u16string, PIN_DIRECTION>> pins;
  CComPtr<IEnumPins> e;
  ASSERT_EQ(S_OK, parser->EnumPins(&e));
  for (CComPtr<IPin> p; e->Next(1, &p, nullptr) == S_OK; p.Release()) {
    PIN_INFO pi{};
    p->QueryPinInfo(&pi);
    if (pi.pFilter) pi.pFilter->Release();
    pins.emplace_back(pi.achName, pi.dir);
  }
  ASSERT_EQ(4u, pins.size());
  EXPECT_EQ(u"Input", pins[0].first);
  EXPECT_EQ(PINDIR_INPUT, pins[0].second);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(PINDIR_OUTPUT, pins[i].second) << i;

  CComPtr<IPin> input;
  ASSERT_EQ(S_OK, parser->FindPin(u"Input", &input));
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&zrmm::MEDIASUBTYPE_zrmmDVDPlaylist);
  EXPECT_EQ(S_OK, input->QueryAccept(&mt));
  mt.SetType(&MEDIATYPE_Video);
  EXPECT_EQ(S_OK, input->QueryAccept(&mt));
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_NE(S_OK, input->QueryAccept(&mt));
}

}  // namespace
