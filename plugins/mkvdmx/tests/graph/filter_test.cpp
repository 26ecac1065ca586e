// The demultiplexer module: the media types of the codec identifiers (tables of cases), its
// registration, and graphs on Matroska/WebM files made by ffmpeg, where RenderFile finds the
// filter by its registration alone and recording sinks take its compressed pins. Counts and times
// are checked against ffprobe.
#include <gtest/gtest.h>

#include <sstream>
#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "ff_support.h"
#include "mkv_file.h"
#include "mkv_mediatype.h"
#include "mkv_memreader.h"
#include "mkvdmx_guids.h"
#include "push_sink.h"
#include "system_objects.h"

namespace {

using zmkv::TrackFields;
using zmkv::TrackMediaType;

uint32_t U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

TrackFields Video(const char* id, std::vector<BYTE> priv = {}, uint64_t w = 64, uint64_t h = 48) {
  TrackFields t;
  t.trackType = zmkv::kTrackVideo;
  t.codecId = id;
  t.codecPrivate = std::move(priv);
  t.pixelWidth = w;
  t.pixelHeight = h;
  return t;
}

TrackFields Audio(const char* id, double rate, uint64_t channels, std::vector<BYTE> priv = {}) {
  TrackFields t;
  t.trackType = zmkv::kTrackAudio;
  t.codecId = id;
  t.samplingFrequency = rate;
  t.channels = channels;
  t.codecPrivate = std::move(priv);
  return t;
}

std::vector<BYTE> Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
  std::vector<BYTE> b(40, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = BYTE(v >> (8 * i));
  };
  put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, bits, 2);
  put(16, compression, 4);
  return b;
}

std::vector<BYTE> VorbisPrivate(size_t a, size_t b, size_t rest) {
  std::vector<BYTE> p = {0x02, BYTE(a), BYTE(b)};
  for (size_t i = 0; i < a + b + rest; ++i) p.push_back(BYTE(i));
  return p;
}

// ---- media types ----

TEST(MkvMediaType, CodecIdentifiers) {
  struct Case {
    TrackFields track;
    HRESULT hr;
    GUID subtype;
    const char16_t* name;
  };
  const Case cases[] = {
      {Video("v_vp8"), S_OK, MEDIASUBTYPE_VP80, u"VP8"},
      {Video("V_MPEG4/ISO/SP"), S_FALSE, GUID_NULL, u""},
      {Video("V_MPEGH/ISO/HEVC"), S_FALSE, GUID_NULL, u""},
      {Video("V_MS/VFW/FOURCC", Bitmap(64, 48, 24, 0)), S_OK, MEDIASUBTYPE_RGB24, u"FOURCC"},
      {Audio("A_AC3", 48000, 2), S_OK, FOURCCMap(DWORD(0x2000)), u"AC3"},
      {Audio("A_FLAC", 44100, 2, {1, 2, 3}), S_OK, zmkv::MEDIASUBTYPE_ZMFLAC, u"FLAC"},
      {Audio("A_REAL/COOK", 44100, 2), S_OK, FOURCCMap(DWORD(0x4B4F4F43)), u"REAL"},
      {Audio("A_REAL/CO", 44100, 2), S_FALSE, GUID_NULL, u""},
      {Audio("A_AAC/MPEG4/XYZ", 44100, 2), S_FALSE, GUID_NULL, u""},
      {Audio("A_VORBIS", 44100, 2, VorbisPrivate(30, 60, 7)), S_OK, zmkv::MEDIASUBTYPE_Vorbis, u"VORBIS"},
  };
  for (const Case& c : cases) {
    TrackMediaType out;
    EXPECT_EQ(c.hr, zmkv::BuildTrackMediaType(c.track, &out)) << c.track.codecId;
    if (c.hr != S_OK) continue;
    EXPECT_TRUE(IsEqualGUID(c.subtype, out.mt.subtype)) << c.track.codecId;
    EXPECT_EQ(std::u16string(c.name), out.shortName) << c.track.codecId;
  }
}

TEST(MkvMediaType, AacProfiles) {
  struct Case {
    const char* id;
    double rate;
    std::vector<BYTE> asc;
    uint32_t samplesPerSec;
  };
  const Case cases[] = {
      {"A_AAC/MPEG2/LC/SBR", 24000, {0x13, 0x10, 0x56, 0xE5, 0x98}, 48000},
      {"A_AAC/MPEG4/MAIN", 48000, {0x09, 0x90}, 48000},
  };
  for (const Case& c : cases) {
    TrackMediaType out;
    ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Audio(c.id, c.rate, 2), &out)) << c.id;
    const BYTE* f = out.mt.Format();
    ASSERT_EQ(18 + c.asc.size(), out.mt.FormatLength());
    EXPECT_EQ(0x00FF, U16(f));
    EXPECT_EQ(c.asc.size(), U16(f + 16));
    EXPECT_EQ(c.samplesPerSec, U32(f + 4)) << c.id;
    EXPECT_EQ(c.asc, std::vector<BYTE>(f + 18, f + 18 + c.asc.size())) << c.id;
  }
}

TEST(MkvMediaType, AvcSequenceHeader) {
  std::vector<BYTE> p = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 4, 0x67, 1, 2, 3, 1, 0, 2, 0x68, 9};
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG4/ISO/AVC", p), &out));
  const BYTE* f = out.mt.Format();
  ASSERT_EQ(132u + 10, out.mt.FormatLength());
  EXPECT_EQ(10u, U32(f + 116));
  EXPECT_EQ(0x42u, U32(f + 120));
  EXPECT_EQ(0x1Eu, U32(f + 124));
  EXPECT_EQ(4u, U32(f + 128));
  const std::vector<BYTE> stored = {0, 4, 0x67, 1, 2, 3, 0, 2, 0x68, 9};
  EXPECT_EQ(stored, std::vector<BYTE>(f + 132, f + 142));
  EXPECT_EQ(64 * 48 * 4, out.bufferSize);
}

TEST(MkvMediaType, MpegSequenceHeaders) {
  // MPEG-2: 720x576, aspect code 3, 25 fps, with a sequence extension.
  std::vector<BYTE> m2 = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x00,
                          0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG2", m2), &out));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_VIDEO, out.mt.subtype));
  const BYTE* f = out.mt.Format();
  EXPECT_EQ(16u, U32(f + 56));
  EXPECT_EQ(9u, U32(f + 60));
  EXPECT_EQ(720u, U32(f + 72 + 4));
  EXPECT_EQ(576u, U32(f + 72 + 8));
  EXPECT_EQ(22u, U32(f + 116));
  EXPECT_EQ(400000u, U32(f + 40));  // 25 fps
  // MPEG-1: 352x240, pel aspect code 1.
  std::vector<BYTE> m1 = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x14, 0xFF, 0xFF, 0xE0, 0x00};
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG1", m1), &out));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG1Payload, out.mt.subtype));
  f = out.mt.Format();
  EXPECT_EQ(352u * 15, U32(f + 48 + 24));
  EXPECT_EQ(240u * 22, U32(f + 48 + 28));
  EXPECT_EQ(12u, U32(f + 92));
}

TEST(MkvMediaType, VorbisHeadersSplit) {
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Audio("A_VORBIS", 44100, 2, VorbisPrivate(30, 60, 11)), &out));
  std::vector<std::vector<BYTE>> packets;
  ASSERT_TRUE(zmkv::VorbisHeaderPackets(out.mt.Format(), out.mt.FormatLength(), &packets));
  ASSERT_EQ(3u, packets.size());
  EXPECT_EQ(30u, packets[0].size());
  EXPECT_EQ(60u, packets[1].size());
  EXPECT_EQ(11u, packets[2].size());
  EXPECT_EQ(BYTE(30), packets[1][0]);
}

TEST(MkvMediaType, SubtitleInfo) {
  TrackFields t;
  t.trackType = zmkv::kTrackSubtitle;
  t.codecId = "S_TEXT/UTF8";
  t.language = "ger";
  t.name = std::u16string(300, u'n');
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(t, &out));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Subtitle, out.mt.majortype));
  EXPECT_TRUE(IsEqualGUID(zmkv::MEDIASUBTYPE_ZMSubUTF8, out.mt.subtype));
  const BYTE* f = out.mt.Format();
  ASSERT_EQ(520u, out.mt.FormatLength());
  EXPECT_EQ(520u, U32(f));
  EXPECT_EQ(std::string("ger"), std::string(reinterpret_cast<const char*>(f + 4)));
  EXPECT_EQ(u'n', U16(f + 8 + 2 * 254));
  EXPECT_EQ(0, U16(f + 8 + 2 * 255));
  EXPECT_EQ(u"ger", out.shortName);
}

// Private data shorter than the headers read, sizes past the data, negative and oversized
// pictures: no pin, and nothing read past the bytes.
TEST(MkvMediaType, DamagedPrivateDataRefused) {
  std::vector<BYTE> acmShort(16, 0);
  std::vector<BYTE> acmOver(18, 0);
  acmOver[16] = 10;  // cbSize 10 with no bytes after the header
  std::vector<BYTE> avcOver = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 40, 0x67};
  std::vector<BYTE> vorbisOver = {0x02, 0xFF, 0xFF, 0x30, 1, 2, 3};
  std::vector<BYTE> mpegMatrix = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x14, 0xFF, 0xFF, 0xE0, 0x02};
  const TrackFields cases[] = {
      Video("V_MS/VFW/FOURCC", std::vector<BYTE>(39, 0)),
      Video("V_MS/VFW/FOURCC", Bitmap(64, -48, 24, 0)),
      Video("V_VP8", {}, 1u << 31, 2),
      Video("V_VP8", {}, 65536, 65536),
      Video("V_MPEG4/ISO/AVC", avcOver),
      Video("V_MPEG1", mpegMatrix),
      Video("V_THEORA", std::vector<BYTE>(32, 0)),
      Audio("A_MS/ACM", 44100, 2, acmShort),
      Audio("A_MS/ACM", 44100, 2, acmOver),
      Audio("A_VORBIS", 44100, 2, vorbisOver),
      Audio("A_VORBIS", 44100, 2, {0x01, 5, 1, 2, 3, 4, 5, 6}),
  };
  for (const TrackFields& t : cases) {
    TrackMediaType out;
    EXPECT_EQ(S_FALSE, zmkv::BuildTrackMediaType(t, &out)) << t.codecId << " " << t.codecPrivate.size();
  }
}

// ---- the module in graphs ----

std::string Unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// Replaces every occurrence of `from` (hex) by `to` (same length) in the file; the count.
int Patch(const std::string& path, const std::string& from, const std::string& to) {
  std::string bytes = fftest::ReadFile(path), f = Unhex(from), t = Unhex(to);
  int n = 0;
  for (size_t at = bytes.find(f); at != std::string::npos; at = bytes.find(f, at + f.size())) {
    bytes.replace(at, f.size(), t);
    ++n;
  }
  fftest::WriteFile(path, bytes);
  return n;
}

// A registry of the suite's own with the system filters and this module registered, and the
// suite's files made by ffmpeg.
class MkvGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new zrtest::TempDir;
    dshowtest::RegisterForSuite(reg_, cookie_);
    module_ = LoadLibraryA(ZM_MODULE_ZMMkvDmx);
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));
    const std::string av = "-c:v libvpx -b:v 200k -g 5 -c:a libvorbis";
    fftest::WriteFile(Path("subs.srt"), "1\n00:00:00,200 --> 00:00:00,500\nOne\n\n2\n00:00:00,600 --> 00:00:00,900\nTwo\n");
    // The clips are made side by side.
    std::vector<std::function<bool()>> makers = {
        [&] { return fftest::MakeClip(Path("av.webm"), av, true, true, 2.0); },
        [&] { return fftest::MakeClip(Path("nocues.webm"), av, true, true, 2.0); },
        [&] { return fftest::MakeClip(Path("late.webm"), av + " -output_ts_offset 1", true, true, 1.0); },
        [&] { return fftest::MakeClip(Path("live.webm"), av + " -live 1", true, true, 1.0); },
        [&] { return fftest::MakeClip(Path("avc.mkv"), "-c:v libx264 -g 5 -c:a aac", true, true, 1.0); },
        [&] { return fftest::MakeClip(Path("bframes.mkv"), "-c:v libx264 -pix_fmt yuv420p", true, false, 3.0); },
        [&] { return fftest::MakeClip(Path("small.webm"), "-c:v libvpx -b:v 200k -g 5", true, false, 1.0); },
        [&] {
          return !fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -i '" +
                              Path("subs.srt") + "' -c:v libvpx -c:s srt '" + Path("subs.mkv") + "' && echo ok")
                      .empty();
        },
    };
    std::vector<char> made(makers.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < makers.size(); ++i) threads.emplace_back([&, i] { made[i] = makers[i](); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < made.size(); ++i) ASSERT_TRUE(made[i]) << "clip " << i;
    // Files as mkvmerge writes them from the first: Vorbis laced (Xiph, EBML), both tracks
    // zlib-compressed, no Cues in one Cluster and in Clusters of half a second.
    std::vector<std::string> remuxes = {
        "-o '" + Path("laced.webm") + "'",
        "--engage lacing_ebml -o '" + Path("laced_ebml.mkv") + "'",
        "--compression 0:zlib --compression 1:zlib -o '" + Path("zlib.mkv") + "'",
        "--no-cues -o '" + Path("nocues_one.webm") + "'",
        "--no-cues --cluster-length 500ms -o '" + Path("nocues_many.webm") + "'",
        // Both tracks delayed: the first Cluster lies at 1.5 s, and the Duration is the span.
        "-y 0:1500 -y 1:1500 -o '" + Path("sync.mkv") + "'",
    };
    made.assign(remuxes.size(), 0);
    threads.clear();
    for (size_t i = 0; i < remuxes.size(); ++i)
      threads.emplace_back([&, i] {
        made[i] = !fftest::Run("mkvmerge -q " + remuxes[i] + " '" + Path("av.webm") + "' && echo ok").empty();
      });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < made.size(); ++i) ASSERT_TRUE(made[i]) << remuxes[i];
    // The Cues element and its SeekHead entry become Tags, which nothing reads.
    ASSERT_GE(Patch(Path("nocues.webm"), "1C53BB6B", "1254C367"), 1);
    // The track claims a 2x2 picture: its 16-byte buffers are smaller than its frames.
    ASSERT_EQ(1, Patch(Path("small.webm"), "B08140BA8130", "B08102BA8102"));
    // ffprobe's packets of each, also side by side.
    probes_ = new std::map<std::string, std::vector<fftest::ProbePacket>>;
    const char* probed[] = {"av.webm",        "nocues.webm", "late.webm", "live.webm",     "avc.mkv",
                            "small.webm",     "laced.webm",  "zlib.mkv",  "laced_ebml.mkv", "nocues_one.webm",
                            "nocues_many.webm", "sync.mkv"};
    for (const char* f : probed) (*probes_)[f];
    threads.clear();
    for (auto& [name, packets] : *probes_)
      threads.emplace_back([&, &out = packets, n = name] { out = fftest::ProbePackets(Path(n.c_str())); });
    for (std::thread& t : threads) t.join();
  }
  static void TearDownTestSuite() {
    if (module_) {
      Call("DllUnregisterServer");
      FreeLibrary(module_);
    }
    module_ = nullptr;
    dshowtest::UnregisterForSuite(reg_, cookie_);
    delete dir_;
    delete probes_;
  }
  static const std::vector<fftest::ProbePacket>& Probe(const char* name) { return probes_->at(name); }
  static HRESULT Call(const char* name) {
    auto f = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, name));
    return f ? f() : E_FAIL;
  }
  static std::string Path(const char* name) { return dir_->file(name); }

  void SetUp() override {
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)));
    IMediaFilter* mf = nullptr;
    graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
  }
  void TearDown() override {
    if (graph_) {
      Control(&IMediaControl::Stop);
      graph_->Release();
    }
    for (dstest::SinkFilter* s : sinks_) s->Release();
  }

  // A recording sink in the graph for one major type (and subtype), which RenderFile prefers.
  dstest::SinkFilter* Sink(const GUID& major, const GUID& subtype = GUID_NULL) {
    auto* s = new dstest::SinkFilter(major);
    s->subtype = subtype;
    s->AddRef();
    sinks_.push_back(s);
    EXPECT_EQ(S_OK, graph_->AddFilter(s, nullptr));
    return s;
  }
  HRESULT Render(const std::string& path) {
    std::u16string name(path.begin(), path.end());
    return graph_->RenderFile(name.c_str(), nullptr);
  }
  HRESULT Control(HRESULT (IMediaControl::*op)()) {
    IMediaControl* c = nullptr;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c));
    HRESULT hr = (c->*op)();
    c->Release();
    return hr;
  }
  // A new graph without sinks, for the next case of a table.
  void Fresh() {
    TearDown();
    sinks_.clear();
    SetUp();
  }
  // The demultiplexer's seeking (with a reference).
  void DemuxSeeking(IMediaSeeking** seeking) {
    IBaseFilter* demux = Demux();
    ASSERT_NE(nullptr, demux);
    ASSERT_EQ(S_OK, demux->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking)));
    demux->Release();
  }
  // The demultiplexer in the graph (with a reference), found by its class id.
  IBaseFilter* Demux() {
    IEnumFilters* e = nullptr;
    graph_->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    IBaseFilter* found = nullptr;
    while (!found && e->Next(1, &f, nullptr) == S_OK) {
      CLSID id = GUID_NULL;
      f->GetClassID(&id);
      if (IsEqualGUID(id, zmkv::CLSID_ZMMkvDmx))
        found = f;
      else
        f->Release();
    }
    e->Release();
    return found;
  }
  std::vector<std::u16string> PinNames(IBaseFilter* f) {
    std::vector<std::u16string> names;
    IEnumPins* e = nullptr;
    f->EnumPins(&e);
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK) {
      PIN_INFO info{};
      p->QueryPinInfo(&info);
      if (info.dir == PINDIR_OUTPUT) names.push_back(info.achName);
      if (info.pFilter) info.pFilter->Release();
      p->Release();
    }
    e->Release();
    return names;
  }

  static zrtest::TempDir* dir_;
  static std::map<std::string, std::vector<fftest::ProbePacket>>* probes_;
  static zrtest::RegistryScope* reg_;
  static DWORD cookie_;
  static HMODULE module_;
  IGraphBuilder* graph_ = nullptr;
  std::vector<dstest::SinkFilter*> sinks_;
};

zrtest::TempDir* MkvGraph::dir_ = nullptr;
std::map<std::string, std::vector<fftest::ProbePacket>>* MkvGraph::probes_ = nullptr;
zrtest::RegistryScope* MkvGraph::reg_ = nullptr;
DWORD MkvGraph::cookie_ = 0;
HMODULE MkvGraph::module_ = nullptr;

// The first Cluster's time of the file, as the file model reads it (100-ns units).
REFERENCE_TIME ZeroPoint(const std::string& path) {
  std::string bytes = fftest::ReadFile(path);
  auto* reader = new CMkvMemoryReader(std::vector<uint8_t>(bytes.begin(), bytes.end()));  // one reference
  REFERENCE_TIME zero = -1;
  {
    CMkvFile file(reader, true);
    if (file.Open() == S_OK) zero = file.m_ZeroPoint;
  }
  reader->Release();
  return zero;
}

std::vector<fftest::ProbePacket> Stream(const std::vector<fftest::ProbePacket>& all, int index) {
  std::vector<fftest::ProbePacket> out;
  for (const auto& p : all)
    if (p.stream == index) out.push_back(p);
  return out;
}

// Samples with times (the Vorbis header packets carry 0-1, 1-2, 2-3), header packets left out.
std::vector<dstest::Received> Media(const std::vector<dstest::Received>& all, size_t headers) {
  return std::vector<dstest::Received>(all.begin() + std::min(headers, all.size()), all.end());
}

TEST_F(MkvGraph, RenderFilePicksTheDemultiplexerAndDeliversEveryPacket) {
  struct Case {
    const char* file;
    GUID videoSubtype;
    size_t audioHeaders;
    // ffprobe times laced frames by durations rounded to its 1 ms time base, one after another.
    double tolerance = 10000.0;
  };
  const Case cases[] = {
      {"av.webm", MEDIASUBTYPE_VP80, 3},
      {"nocues.webm", MEDIASUBTYPE_VP80, 3},
      {"late.webm", MEDIASUBTYPE_VP80, 3},
      {"live.webm", MEDIASUBTYPE_VP80, 3},
      {"avc.mkv", MEDIASUBTYPE_AVC1, 0},
      {"laced.webm", MEDIASUBTYPE_VP80, 3, 40000.0},
      {"laced_ebml.mkv", MEDIASUBTYPE_VP80, 3, 40000.0},
      {"zlib.mkv", MEDIASUBTYPE_VP80, 3, 40000.0},
      {"sync.mkv", MEDIASUBTYPE_VP80, 3, 40000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Fresh();
    dstest::SinkFilter* video = Sink(MEDIATYPE_Video, c.videoSubtype);
    dstest::SinkFilter* audio = Sink(MEDIATYPE_Audio);
    video->keepBytes = audio->keepBytes = true;
    HRESULT hr = Render(Path(c.file));
    ASSERT_TRUE(hr == S_OK || hr == VFW_S_PARTIAL_RENDER) << std::hex << hr;
    IBaseFilter* demux = Demux();
    ASSERT_NE(nullptr, demux);
    demux->Release();
    ASSERT_TRUE(video->pin.IsConnected());
    ASSERT_TRUE(audio->pin.IsConnected());
    ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
    ASSERT_TRUE(video->WaitEnd());
    ASSERT_TRUE(audio->WaitEnd());
    auto packets = Probe(c.file);
    auto v = Stream(packets, 0), a = Stream(packets, 1);
    // Times count from the first Cluster's.
    double zero = double(ZeroPoint(Path(c.file))) / 1e7;
    auto vs = video->Samples();
    auto as = Media(audio->Samples(), c.audioHeaders);
    ASSERT_EQ(v.size(), vs.size());
    ASSERT_EQ(a.size(), as.size());
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR((v[i].pts - zero) * 1e7, double(vs[i].start), c.tolerance) << "video " << i;
      EXPECT_EQ(v[i].key, vs[i].sync) << "video " << i;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_NEAR((a[i].pts - zero) * 1e7, double(as[i].start), c.tolerance) << "audio " << i;
      // Every frame has a stop, where the next one starts (the track's last: its duration).
      ASSERT_TRUE(as[i].hasStop) << "audio " << i;
      if (i + 1 < a.size()) {
        EXPECT_EQ(as[i + 1].start, as[i].stop) << "audio " << i;
      }
    }
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(a.back().duration * 1e7, double(as.back().stop - as.back().start), c.tolerance);
    // The last video frame, without BlockDuration: start + 1.
    ASSERT_FALSE(vs.empty());
    EXPECT_TRUE(vs.back().hasStop);
    EXPECT_EQ(vs.back().start + 1, vs.back().stop);
    // The frames' bytes are ffmpeg's packets, in order.
    auto joined = [](const std::vector<dstest::Received>& v) {
      std::string s;
      for (const auto& r : v) s.append(r.bytes.begin(), r.bytes.end());
      return s;
    };
    auto copied = [&](const char* map) {
      return fftest::Run("ffmpeg -nostdin -v error -i '" + Path(c.file) + "' -map " + map + " -c copy -f data -");
    };
    EXPECT_TRUE(joined(vs) == copied("0:v")) << "video bytes";
    EXPECT_TRUE(joined(as) == copied("0:a")) << "audio bytes";
    if (c.audioHeaders) {
      // The three Vorbis headers come first, whatever the first Cluster's time.
      auto all = audio->Samples();
      ASSERT_GE(all.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, all[size_t(i)].start);
        EXPECT_EQ(i + 1, all[size_t(i)].stop);
      }
      EXPECT_EQ(BYTE(1), all[0].bytes.at(0));
      EXPECT_EQ(BYTE(3), all[1].bytes.at(0));
      EXPECT_EQ(BYTE(5), all[2].bytes.at(0));
    }
  }
}

// VP8 and Vorbis have no decoder among the system filters: recording sinks take the pins.
TEST_F(MkvGraph, PinNamesFollowCodecAndKind) {
  Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  Sink(MEDIATYPE_Audio);
  HRESULT hr = Render(Path("av.webm"));
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  IBaseFilter* demux = Demux();
  ASSERT_NE(nullptr, demux);
  auto names = PinNames(demux);
  demux->Release();
  EXPECT_EQ((std::vector<std::u16string>{u"VP8 video 1", u"VORBIS audio 1"}), names);
}

// Subtitle pins: named with a tilde (automatic rendering passes them over), each cue a sample.
TEST_F(MkvGraph, SubtitleTrack) {
  Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  dstest::SinkFilter* subs = Sink(MEDIATYPE_Subtitle, zmkv::MEDIASUBTYPE_ZMSubUTF8);
  subs->keepBytes = true;
  ASSERT_TRUE(SUCCEEDED(Render(Path("subs.mkv"))));
  IBaseFilter* demux = Demux();
  ASSERT_NE(nullptr, demux);
  auto names = PinNames(demux);
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ(u"VP8 video 1", names[0]);
  EXPECT_EQ(u'~', names[1][0]);
  EXPECT_NE(std::u16string::npos, names[1].find(u"subtitle 1"));
  // RenderFile left it; asked for by name it is rendered.
  EXPECT_FALSE(subs->pin.IsConnected());
  IPin* pin = nullptr;
  ASSERT_EQ(S_OK, demux->FindPin(names[1].c_str(), &pin));
  demux->Release();
  EXPECT_EQ(S_OK, graph_->Render(pin));
  pin->Release();
  ASSERT_TRUE(subs->pin.IsConnected());
  ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
  ASSERT_TRUE(subs->WaitEnd());
  auto cues = subs->Samples();
  ASSERT_EQ(2u, cues.size());
  EXPECT_EQ(2000000, cues[0].start);
  EXPECT_EQ(5000000, cues[0].stop);
  EXPECT_EQ("Two", std::string(cues[1].bytes.begin(), cues[1].bytes.end()));
}

// Seeks with the file's Cues and with the index made from the Clusters land on the last key
// frame at or before the time asked for; the frames before the time come as preroll.
TEST_F(MkvGraph, SeekLandsOnTheKeyFrameBefore) {
  for (const char* file : {"av.webm", "nocues.webm", "nocues_one.webm", "nocues_many.webm", "sync.mkv"}) {
    SCOPED_TRACE(file);
    Fresh();
    dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    dstest::SinkFilter* audio = Sink(MEDIATYPE_Audio);
    // Positions count from the first Cluster's time.
    double zero = double(ZeroPoint(Path(file))) / 1e7;
    ASSERT_TRUE(SUCCEEDED(Render(Path(file))));
    IMediaSeeking* seeking = nullptr;
    ASSERT_NO_FATAL_FAILURE(DemuxSeeking(&seeking));
    // The file's Duration, with Cues or without.
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_GT(duration, 19000000);
    ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
    ASSERT_TRUE(video->WaitEnd());
    ASSERT_TRUE(audio->WaitEnd());
    auto packets = Stream(Probe(file), 0);
    for (double asked : {0.75, 1.25, 0.3}) {
      SCOPED_TRACE(asked);
      double t = std::min(asked, double(duration) / 1e7);
      double key = 0;
      for (const auto& p : packets)
        if (p.key && p.pts - zero <= t + 1e-6) key = p.pts - zero;
      int ends = video->ends, audioEnds = audio->ends;
      video->Clear();
      audio->Clear();
      LONGLONG pos = LONGLONG(asked * 1e7);
      ASSERT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0));
      ASSERT_TRUE(video->WaitEnd(ends + 1));
      ASSERT_TRUE(audio->WaitEnd(audioEnds + 1));
      auto vs = video->Samples();
      ASSERT_FALSE(vs.empty());
      EXPECT_TRUE(vs[0].sync);
      EXPECT_TRUE(vs[0].discontinuity);
      EXPECT_NEAR((key - t) * 1e7, double(vs[0].start), 10000.0);
      EXPECT_EQ(vs[0].start < 0 && vs[0].stop < 0, vs[0].preroll);
      // Audio begins with two packets or more wholly before the time asked, as preroll, so that
      // a decoder has the packet before the one that holds the time.
      auto as = Media(audio->Samples(), 3);
      ASSERT_GE(as.size(), 3u);
      EXPECT_TRUE(as[0].preroll && as[1].preroll);
      EXPECT_LE(as[1].stop, 0);
      // Each at ffprobe's time of its packet, the preroll too (laced frames after a seek follow a
      // packet that was not read).
      auto ap = Stream(Probe(file), 1);
      size_t j = 0;
      while (j < ap.size() && (ap[j].pts - zero - t) * 1e7 < double(as[0].start) - 20000.0) ++j;
      ASSERT_LE(j + as.size(), ap.size());
      for (size_t k = 0; k < as.size(); ++k)
        EXPECT_NEAR((ap[j + k].pts - zero - t) * 1e7, double(as[k].start), 40000.0) << "audio " << k;
    }
    // Beyond the end the seek lands at the duration; before the start at 0.
    LONGLONG far = duration * 2;
    ASSERT_EQ(S_OK, seeking->SetPositions(&far, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
    EXPECT_EQ(duration, far);
    LONGLONG before = -5;
    ASSERT_EQ(S_OK, seeking->SetPositions(&before, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
    EXPECT_EQ(0, before);
    seeking->Release();
  }
}

// Sample times follow the playback rate: at 2x and 0.5x each picture comes at its file time
// divided by the rate, from the start and after a seek.
TEST_F(MkvGraph, PicturesFollowThePlaybackRate) {
  auto packets = Stream(Probe("av.webm"), 0);
  ASSERT_GT(packets.size(), 10u);
  // Positions count from the first Cluster's time.
  const double zero = double(ZeroPoint(Path("av.webm"))) / 1e7;
  for (double rate : {2.0, 0.5}) {
    SCOPED_TRACE(rate);
    Fresh();
    dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    Sink(MEDIATYPE_Audio);
    ASSERT_TRUE(SUCCEEDED(Render(Path("av.webm"))));
    IMediaSeeking* seeking = nullptr;
    ASSERT_NO_FATAL_FAILURE(DemuxSeeking(&seeking));
    ASSERT_EQ(S_OK, seeking->SetRate(rate));
    ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
    ASSERT_TRUE(video->WaitEnd());
    auto vs = video->Samples();
    ASSERT_EQ(packets.size(), vs.size());
    for (size_t i = 0; i < vs.size(); ++i)
      EXPECT_NEAR((packets[i].pts - zero) / rate * 1e7, double(vs[i].start), 10000.0) << i;
    int ends = video->ends;
    video->Clear();
    LONGLONG pos = 10000000;
    ASSERT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    ASSERT_TRUE(video->WaitEnd(ends + 1));
    vs = video->Samples();
    ASSERT_FALSE(vs.empty());
    const auto last = vs.back();
    EXPECT_NEAR((packets.back().pts - zero - 1.0) / rate * 1e7, double(last.start), 10000.0);
    seeking->Release();
  }
}

// A run from a stop starts where the positions say, not where the last run's reading stopped:
// the cue and stop before a play lose nothing.
TEST_F(MkvGraph, ARunFromAStopStartsAtTheStartPosition) {
  Fresh();
  dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  Sink(MEDIATYPE_Audio);
  ASSERT_TRUE(SUCCEEDED(Render(Path("av.webm"))));
  ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
  ASSERT_TRUE(video->WaitEnd());
  const auto first = video->Samples();
  const size_t all = first.size();
  ASSERT_GT(all, 1u);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(S_OK, Control(&IMediaControl::Stop));
    int ends = video->ends;
    video->Clear();
    ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
    ASSERT_TRUE(video->WaitEnd(ends + 1));
    auto vs = video->Samples();
    ASSERT_EQ(all, vs.size());
    EXPECT_TRUE(vs[0].sync);
    EXPECT_EQ(first[0].start, vs[0].start);
    EXPECT_EQ(first.back().start, vs.back().start);
  }
}

// H.264 with B-frames (ffmpeg's defaults: one key frame, B-pyramid), as the pin delivers it: the
// blocks come in decode order, and each frame stops where the next picture shown starts (the
// track's last: start + 1), not where the next block stored starts. After a seek only the frames
// that end by the time asked for are preroll; the one that holds it is not.
TEST_F(MkvGraph, BFrameStopsAreWhereTheNextPictureStarts) {
  dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_AVC1);
  ASSERT_TRUE(SUCCEEDED(Render(Path("bframes.mkv"))));
  ASSERT_TRUE(video->pin.IsConnected());
  std::vector<double> shown;  // ffprobe's packet times, in the order shown
  for (const auto& p : fftest::ProbePackets(Path("bframes.mkv"))) shown.push_back(p.pts);
  std::sort(shown.begin(), shown.end());
  ASSERT_EQ(30u, shown.size());
  const double zero = double(ZeroPoint(Path("bframes.mkv"))) / 1e7;
  // The stop ffprobe's times give a frame starting at `start` (seconds after the seek point);
  // false for the last picture.
  auto expectedStop = [&](double start, double at, double* stop) {
    auto next = std::upper_bound(shown.begin(), shown.end(), start + zero + at + 1e-4);
    if (next == shown.end()) return false;
    *stop = *next - zero - at;
    return true;
  };
  IMediaSeeking* seeking = nullptr;
  ASSERT_NO_FATAL_FAILURE(DemuxSeeking(&seeking));
  ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
  ASSERT_TRUE(video->WaitEnd());
  for (double at : {0.0, 1.53, 0.5, 2.27}) {
    SCOPED_TRACE(at);
    if (at > 0) {
      int ends = video->ends;
      video->Clear();
      LONGLONG pos = LONGLONG(at * 1e7);
      ASSERT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0));
      ASSERT_TRUE(video->WaitEnd(ends + 1));
    }
    auto vs = video->Samples();
    ASSERT_EQ(30u, vs.size());  // one key frame: every seek decodes from the first
    int holding = 0;
    for (size_t i = 0; i < vs.size(); ++i) {
      ASSERT_TRUE(vs[i].hasStop) << i;
      double stop = 0;
      if (expectedStop(double(vs[i].start) / 1e7, at, &stop)) {
        EXPECT_NEAR(stop * 1e7, double(vs[i].stop), 10000.0) << i;
      } else {
        EXPECT_EQ(vs[i].start + 1, vs[i].stop) << i;
      }
      EXPECT_EQ(vs[i].stop <= 0, vs[i].preroll) << i;
      holding += vs[i].start <= 0 && vs[i].stop > 0;
    }
    EXPECT_EQ(1, holding);
  }
  seeking->Release();
}

// The same decoded by the system decoder: after a seek to the middle every frame from the one that
// holds the time asked for comes once, at its time (that one before the seek point), and none
// before it.
TEST_F(MkvGraph, DecodedBFramesFromTheSeekPoint) {
  dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_I420);
  ASSERT_TRUE(SUCCEEDED(Render(Path("bframes.mkv"))));
  ASSERT_TRUE(video->pin.IsConnected());
  std::string t = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
                              "-of csv=p=0 '" + Path("bframes.mkv") + "'");
  std::vector<double> frames;
  std::istringstream in(t);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) frames.push_back(std::atof(line.c_str()));
  ASSERT_EQ(30u, frames.size());
  double zero = double(ZeroPoint(Path("bframes.mkv"))) / 1e7;
  IBaseFilter* demux = Demux();
  ASSERT_NE(nullptr, demux);
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, demux->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  demux->Release();
  ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
  ASSERT_TRUE(video->WaitEnd());
  for (double at : {1.5, 0.52, 2.1, 1.17}) {
    SCOPED_TRACE(at);
    int ends = video->ends;
    video->Clear();
    LONGLONG pos = LONGLONG(at * 1e7);
    ASSERT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    ASSERT_TRUE(video->WaitEnd(ends + 1));
    auto vs = video->Samples();
    std::vector<double> want;
    for (size_t i = 0; i < frames.size(); ++i)
      if (i + 1 == frames.size() || frames[i + 1] - zero > at + 1e-4) want.push_back(frames[i] - zero - at);
    ASSERT_EQ(want.size(), vs.size());
    EXPECT_LE(want[0], 0.0);
    for (size_t i = 0; i < vs.size(); ++i) EXPECT_NEAR(want[i] * 1e7, double(vs[i].start), 10000.0) << i;
  }
  seeking->Release();
}

// A graph seeks by asking every stream's renderer, each of which asks its way up to a pin of
// the demultiplexer: the same request through each pin seeks once; asked again through a pin
// that passed it on already, it is a new seek to the same place.
TEST_F(MkvGraph, OneRequestThroughEveryPinSeeksOnce) {
  dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  dstest::SinkFilter* audio = Sink(MEDIATYPE_Audio);
  ASSERT_TRUE(SUCCEEDED(Render(Path("av.webm"))));
  IMediaSeeking* seekers[2] = {};
  for (int i = 0; i < 2; ++i) {
    IPin* pin = (i ? audio : video)->pin.GetConnected();
    ASSERT_NE(nullptr, pin);
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seekers[i])));
  }
  ASSERT_EQ(S_OK, Control(&IMediaControl::Pause));
  ASSERT_TRUE(video->WaitEnd());
  ASSERT_TRUE(audio->WaitEnd());
  int flushes = video->flushes;
  ASSERT_EQ(flushes, audio->flushes);
  auto seek = [&](IMediaSeeking* through, LONGLONG at) {
    int ends = video->ends, audioEnds = audio->ends;
    LONGLONG pos = at;
    EXPECT_EQ(S_OK, through->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
    EXPECT_EQ(at, pos);
    // The pins read on to the end before the next call: their current position moved on.
    EXPECT_TRUE(video->WaitEnd(ends + 1));
    EXPECT_TRUE(audio->WaitEnd(audioEnds + 1));
  };
  seek(seekers[0], 10000000);
  EXPECT_EQ(flushes + 1, video->flushes);
  EXPECT_EQ(flushes + 1, audio->flushes);
  // The same request through the other pin: the graph handing it to the other stream.
  LONGLONG pos = 10000000;
  EXPECT_EQ(S_OK, seekers[1]->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
  EXPECT_EQ(10000000, pos);
  EXPECT_EQ(flushes + 1, video->flushes);
  EXPECT_EQ(flushes + 1, audio->flushes);
  // Asked again through the first pin: a seek of its own.
  seek(seekers[0], 10000000);
  EXPECT_EQ(flushes + 2, video->flushes);
  EXPECT_EQ(flushes + 2, audio->flushes);
  for (IMediaSeeking* s : seekers) s->Release();
}

TEST_F(MkvGraph, SeekingCapabilities) {
  Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  ASSERT_TRUE(SUCCEEDED(Render(Path("av.webm"))));
  IBaseFilter* demux = Demux();
  ASSERT_NE(nullptr, demux);
  IMediaSeeking* s = nullptr;
  ASSERT_EQ(S_OK, demux->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s)));
  demux->Release();
  struct Case {
    DWORD asked;
    HRESULT hr;
  };
  const Case cases[] = {{AM_SEEKING_CanSeekAbsolute, S_OK},
                        {AM_SEEKING_CanGetCurrentPos, E_FAIL},
                        {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos, S_FALSE},
                        {0, S_OK}};
  for (const Case& c : cases) {
    DWORD caps = c.asked;
    EXPECT_EQ(c.hr, s->CheckCapabilities(&caps)) << c.asked;
    EXPECT_EQ(c.asked, caps);
  }
  EXPECT_EQ(S_FALSE, s->IsFormatSupported(&TIME_FORMAT_FRAME));
  EXPECT_EQ(E_INVALIDARG, s->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(E_INVALIDARG, s->SetRate(0));
  s->Release();
}

// Frames larger than the pin's buffers are dropped whole; the others arrive intact.
TEST_F(MkvGraph, FrameLargerThanBufferIsDropped) {
  dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  ASSERT_TRUE(SUCCEEDED(Render(Path("small.webm"))));
  ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
  ASSERT_TRUE(video->WaitEnd());
  for (const auto& s : video->Samples()) EXPECT_LE(s.size, 16);
  EXPECT_LT(video->Samples().size(), Stream(Probe("small.webm"), 0).size());
}

// Damaged files open and play to their end, or are refused; never a crash or a hang.
TEST_F(MkvGraph, DamagedFilesNeverHang) {
  std::string good = fftest::ReadFile(Path("av.webm"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"cut_header", good.substr(0, 40)},
      {"cut_tracks", good.substr(0, 300)},
      {"cut_half", good.substr(0, good.size() / 2)},
      {"cut_end", good.substr(0, good.size() - 7)},
  };
  std::string flipped = good;
  for (size_t i = 400; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
  cases.push_back({"flipped", flipped});
  std::string zeroed = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 64 && i < zeroed.size(); ++i) zeroed[i] = 0;
  cases.push_back({"zeroed", zeroed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Path((std::string(c.name) + ".webm").c_str());
    fftest::WriteFile(path, c.bytes);
    dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    dstest::SinkFilter* audio = Sink(MEDIATYPE_Audio);
    HRESULT hr = Render(path);
    if (FAILED(hr)) continue;
    ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
    if (video->pin.IsConnected()) {
      EXPECT_TRUE(video->WaitEnd());
    }
    if (audio->pin.IsConnected()) {
      EXPECT_TRUE(audio->WaitEnd());
    }
  }
}

// The duration is the file's Duration as ffprobe gives it, with Cues or without, in one Cluster or
// many, and when mkvmerge delayed every track; positions count from the first Cluster's time,
// ffprobe's start time. mkvmerge's Duration is the span of the packets; ffmpeg's own muxer writes
// the end time (late.webm, whose first Cluster starts late): there the duration is that end less
// the start, the media's span.
TEST_F(MkvGraph, DurationIsTheFilesAsFfprobeGivesIt) {
  struct Case {
    const char* file;
    bool span;  // the Duration is the packets' span
  };
  const Case cases[] = {{"av.webm", true},         {"nocues.webm", true}, {"nocues_one.webm", true},
                        {"nocues_many.webm", true}, {"late.webm", false},  {"laced.webm", true},
                        {"sync.mkv", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Fresh();
    Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    Sink(MEDIATYPE_Audio);
    ASSERT_TRUE(SUCCEEDED(Render(Path(c.file))));
    IMediaSeeking* seeking = nullptr;
    ASSERT_NO_FATAL_FAILURE(DemuxSeeking(&seeking));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    seeking->Release();
    std::string probed =
        fftest::Run("ffprobe -v error -show_entries format=start_time,duration -of csv=p=0 '" + Path(c.file) + "'");
    double start = 0, probedDuration = 0;
    ASSERT_EQ(2, std::sscanf(probed.c_str(), "%lf,%lf", &start, &probedDuration)) << probed;
    EXPECT_NEAR(c.span ? probedDuration : probedDuration - start, double(duration) / 1e7, 0.002);
    EXPECT_NEAR(start, double(ZeroPoint(Path(c.file))) / 1e7, 0.002);
    double first = 1e9, last = 0;
    for (const auto& p : Probe(c.file)) {
      first = std::min(first, p.pts);
      last = std::max(last, p.pts + p.duration);
    }
    EXPECT_NEAR(last - first, double(duration) / 1e7, 0.15);
  }
}

// A Cluster whose size is damaged loses at most that Cluster's frames: the walk goes on at the
// next Cluster, whether the size runs past the file, past the next Cluster or falls short.
TEST_F(MkvGraph, DamagedClusterSizeLosesOnlyThatCluster) {
  // Clusters of half a second.
  std::string good = fftest::ReadFile(Path("nocues_many.webm"));
  // The size field of a Cluster of frames after the first (a Cluster begins with its Timecode;
  // the SeekHead may name the Cluster ID too).
  auto widthAt = [&](size_t field) {
    int w = 1;
    while (w < 8 && !(uint8_t(good[field]) & (0x80 >> (w - 1)))) ++w;
    return w;
  };
  auto sizeAt = [&](size_t field) {
    int w = widthAt(field);
    uint64_t v = uint8_t(good[field]) & (0xFF >> w);
    for (int i = 1; i < w; ++i) v = v << 8 | uint8_t(good[field + size_t(i)]);
    return v;
  };
  size_t field = 0;
  int clusters = 0;
  for (size_t at = good.find(Unhex("1F43B675")); at != std::string::npos && !field;
       at = good.find(Unhex("1F43B675"), at + 4))
    if (good[at + 4 + size_t(widthAt(at + 4))] == char(0xE7) && ++clusters > 1 && sizeAt(at + 4) > 1000) field = at + 4;
  ASSERT_NE(0u, field);
  int width = widthAt(field);
  uint64_t size = sizeAt(field);
  auto withSize = [&](uint64_t v) {
    std::string b = good;
    for (int i = width - 1; i >= 0; --i, v >>= 8) b[field + size_t(i)] = char(uint8_t(v));
    b[field] = char(uint8_t(b[field]) | (0x80 >> (width - 1)));
    return b;
  };
  const uint64_t max = (uint64_t(1) << (7 * width)) - 2;
  auto videoPackets = Stream(Probe("nocues_many.webm"), 0);
  const size_t perCluster = 6;
  struct Case {
    const char* name;
    uint64_t size;  // 0: a size field that is no valid length at all (a first byte of 0)
    bool reported;  // the skip is told to the graph as a stream error while playing
  };
  const Case cases[] = {{"past_the_file", std::min<uint64_t>(max, good.size() * 4), false},
                        {"past_the_next", size + size / 2, true},
                        {"short", size - 150, true},
                        {"invalid", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Path((std::string("cluster_") + c.name + ".webm").c_str());
    std::string bytes = c.size ? withSize(c.size) : good;
    if (!c.size) bytes[field] = 0;
    fftest::WriteFile(path, bytes);
    dstest::SinkFilter* video = Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    ASSERT_TRUE(SUCCEEDED(Render(path)));
    IMediaEvent* events = nullptr;
    ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
    ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
    ASSERT_TRUE(video->WaitEnd());
    int errors = 0;
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      if (code == EC_STREAM_ERROR_STILLPLAYING) ++errors;
      events->FreeEventParams(code, p1, p2);
    }
    events->Release();
    EXPECT_EQ(c.reported ? 1 : 0, errors);
    auto vs = video->Samples();
    EXPECT_GE(vs.size() + perCluster, videoPackets.size());
    // The last Cluster's frames arrive.
    ASSERT_FALSE(vs.empty());
    double zero = double(ZeroPoint(path)) / 1e7;
    EXPECT_NEAR((videoPackets.back().pts - zero) * 1e7, double(vs.back().start), 10000.0);
  }
}

// A size field at `at`: its width and value.
std::pair<int, uint64_t> SizeField(const std::string& b, size_t at) {
  int w = 1;
  while (w < 8 && !(uint8_t(b[at]) & (0x80 >> (w - 1)))) ++w;
  uint64_t v = uint8_t(b[at]) & (0xFF >> w);
  for (int i = 1; i < w; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return {w, v};
}

// The file with the Vorbis comment header grown to `bytes`: the Segment, Tracks and the track's
// TrackEntry become open-ended so that no size or position before the Clusters needs fixing.
std::string WithLargeComment(const std::string& good, size_t bytes, std::string* comment) {
  auto allOnes = [](std::string& b, size_t at, int w) {
    b[at] = char(0xFF >> (w - 1));
    for (int i = 1; i < w; ++i) b[at + size_t(i)] = char(0xFF);
  };
  size_t segment = good.find(Unhex("18538067"));
  size_t tracks = std::string::npos;
  for (size_t at = good.find(Unhex("1654AE6B")); at != std::string::npos; at = good.find(Unhex("1654AE6B"), at + 4))
    if (good[at + 4 + size_t(SizeField(good, at + 4).first)] == char(0xAE)) {
      tracks = at;
      break;
    }
  if (segment == std::string::npos || tracks == std::string::npos) return "";
  auto [tw, tsize] = SizeField(good, tracks + 4);
  size_t end = tracks + 4 + size_t(tw) + tsize;
  // The TrackEntry that holds a CodecPrivate.
  for (size_t entry = tracks + 4 + size_t(tw); entry < end;) {
    auto [ew, esize] = SizeField(good, entry + 1);
    size_t payload = entry + 1 + size_t(ew), entryEnd = payload + esize;
    size_t priv = good.find(Unhex("63A2"), payload);
    if (priv != std::string::npos && priv < entryEnd) {
      auto [pw, psize] = SizeField(good, priv + 2);
      std::string cp = good.substr(priv + 2 + size_t(pw), psize);
      std::vector<std::vector<BYTE>> packets;
      if (!zmkv::SplitXiphPackets(reinterpret_cast<const BYTE*>(cp.data()), cp.size(), &packets) || packets.size() != 3)
        return "";
      std::string field = "COMMENT=" + std::string(bytes, 'x');
      std::string c = std::string("\x03vorbis", 7) + std::string("\x04\0\0\0test", 8) + std::string("\x01\0\0\0", 4);
      for (int i = 0; i < 4; ++i) c += char(uint8_t(field.size() >> (8 * i)));
      c += field + "\x01";
      *comment = c;
      std::string lacing = "\x02";
      for (size_t n : {packets[0].size(), c.size()}) {
        lacing.append(n / 255, char(0xFF));
        lacing += char(n % 255);
      }
      std::string newCp = lacing + std::string(packets[0].begin(), packets[0].end()) + c +
                          std::string(packets[2].begin(), packets[2].end());
      std::string element = Unhex("63A2") + "\x01";
      for (int i = 6; i >= 0; --i) element += char(uint8_t(uint64_t(newCp.size()) >> (8 * i)));
      element += newCp;
      std::string out = good;
      out.replace(priv, 2 + size_t(pw) + psize, element);
      allOnes(out, entry + 1, ew);
      allOnes(out, tracks + 4, tw);
      allOnes(out, segment + 4, SizeField(good, segment + 4).first);
      return out;
    }
    entry = entryEnd;
  }
  return "";
}

// Vorbis headers larger than the audio buffers (a 2 MB comment): the buffers are made for them
// and the three headers go out before the audio.
TEST_F(MkvGraph, LargeVorbisHeadersAreSent) {
  std::string comment;
  std::string bytes = WithLargeComment(fftest::ReadFile(Path("av.webm")), 2000000, &comment);
  ASSERT_FALSE(bytes.empty());
  std::string path = Path("large_comment.webm");
  fftest::WriteFile(path, bytes);
  Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
  dstest::SinkFilter* audio = Sink(MEDIATYPE_Audio);
  audio->keepBytes = true;
  ASSERT_TRUE(SUCCEEDED(Render(path)));
  ASSERT_TRUE(audio->pin.IsConnected());
  ASSERT_EQ(S_OK, Control(&IMediaControl::Run));
  ASSERT_TRUE(audio->WaitEnd());
  auto all = audio->Samples();
  ASSERT_EQ(Stream(Probe("av.webm"), 1).size() + 3, all.size());
  EXPECT_EQ(BYTE(1), all[0].bytes.at(0));
  EXPECT_TRUE(std::string(all[1].bytes.begin(), all[1].bytes.end()) == comment);
  EXPECT_EQ(BYTE(5), all[2].bytes.at(0));
}

// A header cut short or damaged leaves no track: the connection fails with a clear error
// instead of a graph that never ends.
TEST_F(MkvGraph, NoTrackFailsTheConnection) {
  std::string good = fftest::ReadFile(Path("av.webm"));
  // The Tracks element (the SeekHead names its ID too): its first child is a TrackEntry.
  size_t tracks = 0, entry = 0;
  for (size_t at = good.find(Unhex("1654AE6B")); at != std::string::npos && !entry;
       at = good.find(Unhex("1654AE6B"), at + 4)) {
    int width = 1;
    while (width < 8 && !(uint8_t(good[at + 4]) & (0x80 >> (width - 1)))) ++width;
    if (good[at + 4 + size_t(width)] == char(0xAE)) tracks = at, entry = at + 4 + size_t(width);
  }
  ASSERT_NE(0u, entry);
  // Its ID made invalid: the walk of Tracks ends there.
  std::string damaged = good;
  damaged[entry] = 0;
  // Cut where the first Cluster begins: tracks, and no media.
  size_t cluster = good.find(Unhex("1F43B675"), tracks);
  ASSERT_NE(std::string::npos, cluster);
  struct Case {
    const char* name;
    std::string bytes;
    bool noMedia = false;
  };
  const Case cases[] = {{"cut_in_the_tracks", good.substr(0, tracks + 20)},
                        {"damaged_tracks", damaged},
                        {"header_only", good.substr(0, cluster), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Path((std::string(c.name) + ".webm").c_str());
    fftest::WriteFile(path, c.bytes);
    Sink(MEDIATYPE_Video, MEDIASUBTYPE_VP80);
    Sink(MEDIATYPE_Audio);
    HRESULT hr = Render(path);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    if (c.noMedia) {
      EXPECT_EQ(VFW_E_FILE_TOO_SHORT, hr);
    }
    // The demultiplexer refused the stream itself.
    IFileSourceFilter* source = nullptr;
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(zmkv::CLSID_ZMMkvDmx, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    IBaseFilter* async = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&async)));
    ASSERT_EQ(S_OK, async->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source)));
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, source->Load(name.c_str(), nullptr));
    source->Release();
    IGraphBuilder* g = nullptr;
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&g)));
    g->AddFilter(async, u"source");
    g->AddFilter(f, u"demux");
    IEnumPins* e = nullptr;
    IPin *out = nullptr, *in = nullptr;
    async->EnumPins(&e);
    e->Next(1, &out, nullptr);
    e->Release();
    f->EnumPins(&e);
    e->Next(1, &in, nullptr);
    e->Release();
    HRESULT connected = g->ConnectDirect(out, in, nullptr);
    if (c.noMedia)
      EXPECT_EQ(VFW_E_FILE_TOO_SHORT, connected);
    else
      EXPECT_TRUE(connected == VFW_E_INVALID_FILE_FORMAT || connected == VFW_E_UNSUPPORTED_STREAM) << std::hex
                                                                                                   << connected;
    EXPECT_TRUE(PinNames(f).empty());
    out->Release();
    in->Release();
    g->Release();
    async->Release();
    f->Release();
  }
}

// Made through COM from its registration; its dispatch interface is described by the module's
// registered type library.
TEST_F(MkvGraph, CreatedFromItsRegistration) {
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(zmkv::CLSID_ZMMkvDmx, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  IDispatch* d = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IZMMkvDmx, reinterpret_cast<void**>(&d)));
  UINT count = 0;
  EXPECT_EQ(S_OK, d->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, d->GetTypeInfo(0, 0, &info));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_IZMMkvDmx, attr->guid));
  info->ReleaseTypeAttr(attr);
  info->Release();
  ITypeLib* lib = nullptr;
  EXPECT_EQ(S_OK, LoadRegTypeLib(zmkv::LIBID_ZMMkvDmxLib, 1, 0, 0, &lib));
  if (lib) lib->Release();
  d->Release();
  // Unconnected: the input pin alone.
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  int pins = 0;
  while (e->Next(1, &p, nullptr) == S_OK) ++pins, p->Release();
  e->Release();
  EXPECT_EQ(1, pins);
  f->Release();
}

TEST_F(MkvGraph, RegistrationKeepsOtherProductsEntries) {
  auto text = [](const GUID& g) {
    OLECHAR w[40];
    StringFromGUID2(g, w, 40);
    return std::u16string(w);
  };
  const std::u16string stream = u"Media Type\\" + text(MEDIATYPE_Stream);
  const std::u16string ours = stream + u"\\" + text(zmkv::MEDIASUBTYPE_ZMMatroska);
  const std::u16string nullKey = u"Media Type\\" + text(GUID_NULL) + u"\\" + text(zmkv::MEDIASUBTYPE_ZMMatroska);
  const std::u16string ext = u"Media Type\\Extensions\\.mkv";
  auto exists = [](const std::u16string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  };
  auto value = [](const std::u16string& key, const char16_t* name) {
    char16_t buf[128] = {};
    DWORD size = sizeof buf - 2, type = 0;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::u16string();
    RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return std::u16string(buf);
  };
  EXPECT_EQ(std::u16string(u"0,4,,1A45DFA3"), value(ours, u"0"));
  EXPECT_EQ(text(CLSID_AsyncReader), value(ours, u"Source Filter"));
  for (const std::u16string& key : {ext, nullKey}) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &k, nullptr));
    RegCloseKey(k);
  }
  EXPECT_EQ(S_OK, Call("DllRegisterServer"));
  EXPECT_TRUE(exists(ext));
  EXPECT_TRUE(exists(nullKey));
  EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
  EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
  EXPECT_FALSE(exists(ours));
  EXPECT_TRUE(exists(ext));
  EXPECT_TRUE(exists(nullKey));
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ext.c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, nullKey.c_str());
  EXPECT_EQ(S_OK, Call("DllRegisterServer"));
  EXPECT_TRUE(exists(ours));
}

}  // namespace
