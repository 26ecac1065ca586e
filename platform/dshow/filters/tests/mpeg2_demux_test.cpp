// MPEG-2 Demultiplexer: pins and PID maps, the elementary streams of each programme of a
// transport stream made by ffmpeg against ffmpeg's own copy of them, the PSI sections, remapping
// while running, damaged input; the BDA section receivers; and a digital receiver's programme
// decoded through the tee, the demultiplexer and the system decoders.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <tuner.h>
#include <zr_sysfilters.h>
#include <zr_virtualcapture.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "ff_support.h"
#include "mpeg2_ts.h"
#include "push_sink.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

// A COM reference released at the end of the scope.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** put() { return &p; }
  void** put_void() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

template <class T>
HRESULT Query(IUnknown* from, REFIID iid, Ref<T>* out) {
  return from->QueryInterface(iid, out->put_void());
}

// ---- the stream made by ffmpeg ----

// Two programmes of two seconds: 1 is H.264 + AAC (PIDs 0x100, 0x101, PMT 0x1000), 2 is MPEG-2
// video + MP2 (0x102, 0x103, PMT 0x1001).
struct Streams {
  zrtest::TempDir dir;
  std::string ts;
  bool ok = false;
};

Streams& Made() {
  static std::unique_ptr<Streams> s([] {
    auto* m = new Streams;
    m->ts = m->dir.file("two.ts");
    m->ok = !fftest::Run(
                 "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=880:duration=2 -map 0 -map 1 -map 2 -map 3 -c:v:0 libx264 -bf 2 "
                 "-c:a:0 aac -c:v:1 mpeg2video -c:a:1 mp2 -program program_num=1:st=0:st=1 "
                 "-program program_num=2:st=2:st=3 -f mpegts '" +
                 m->ts + "' && echo ok")
                 .empty();
    return m;
  }());
  return *s;
}

// ffmpeg's copy of one stream of a programme ("v" or "a"), as its raw packet bytes.
std::string Reference(int programme, const char* stream) {
  std::string out = Made().dir.file("ref" + std::to_string(programme) + stream + ".bin");
  fftest::Run("ffmpeg -nostdin -v error -y -i '" + Made().ts + "' -map 0:p:" + std::to_string(programme) + ":" +
              stream + " -c copy -f data '" + out + "'");
  return fftest::ReadFile(out);
}

// ---- media types of the output pins ----

CMediaType VideoType(const GUID& subtype) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(v, 0, sizeof *v);
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = 160;
  v->bmiHeader.biHeight = 120;
  v->AvgTimePerFrame = UNITS / 25;
  return mt;
}

CMediaType AudioType(WORD tag, const GUID& subtype) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  std::memset(w, 0, sizeof *w);
  w->wFormatTag = tag;
  w->nChannels = 1;
  w->nSamplesPerSec = 44100;
  w->nBlockAlign = 1;
  return mt;
}

CMediaType SectionType() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_MPEG2_SECTIONS);
  mt.SetSubtype(&MEDIASUBTYPE_None);
  mt.SetFormatType(&GUID_NULL);
  return mt;
}

CMediaType TransportType(const GUID& subtype = MEDIASUBTYPE_MPEG2_TRANSPORT) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&GUID_NULL);
  return mt;
}

struct Programme {
  int number;
  ULONG videoPid, audioPid, pmtPid;
  CMediaType video, audio;
  int videoStream;  // ffprobe's index
};

std::vector<Programme> Programmes() {
  return {{1, 0x100, 0x101, 0x1000, VideoType(MEDIASUBTYPE_H264),
           AudioType(WAVE_FORMAT_MPEG_ADTS_AAC, FOURCCMap(WAVE_FORMAT_MPEG_ADTS_AAC)), 0},
          {2, 0x102, 0x103, 0x1001, VideoType(MEDIASUBTYPE_MPEG2_VIDEO),
           AudioType(WAVE_FORMAT_MPEG, MEDIASUBTYPE_MPEG2_AUDIO), 2}};
}

std::string Concat(const std::vector<dstest::Received>& samples) {
  std::string out;
  for (const dstest::Received& r : samples) out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  return out;
}

// Waits (up to the hang guard) until the condition holds; the output pins deliver on threads of
// their own.
template <class F>
bool WaitFor(F done) {
  auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (!done() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// The PES packets of a PID that the bytes complete, read as the demultiplexer reads them.
size_t CompletePes(const std::string& ts, uint32_t pid) {
  zrts::PesAssembler pes;
  size_t n = 0;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    zrts::Packet p;
    if (zrts::ParsePacket(reinterpret_cast<const uint8_t*>(ts.data() + at), &p) && p.pid == pid)
      pes.Push(p, [&](const uint8_t*, size_t, const zrts::PesHeader&) { ++n; });
  }
  return n;
}

// ---- a graph: push source -> demultiplexer -> recording sinks ----

class DemuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, graph_.put_void()));
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_MPEG2Demultiplexer, IID_IBaseFilter, demux_.put_void()));
    ASSERT_EQ(S_OK, Query(demux_, IID_IMpeg2Demultiplexer, &control_));
    Ref<IMediaFilter> mf;
    ASSERT_EQ(S_OK, Query(graph_, IID_IMediaFilter, &mf));
    mf->SetSyncSource(nullptr);
    ASSERT_EQ(S_OK, graph_->AddFilter(demux_, u"Demux"));
  }
  void TearDown() override {
    if (graph_) {
      Ref<IMediaControl> mc;
      if (SUCCEEDED(Query(graph_, IID_IMediaControl, &mc))) mc->Stop();
    }
    control_.reset();
    demux_.reset();
    graph_.reset();
    if (source_) source_->NonDelegatingRelease();
    source_ = nullptr;
    for (dstest::SinkFilter* s : sinks_) s->NonDelegatingRelease();
    sinks_.clear();
    RegisterSystemFilters(FALSE);
    CoUninitialize();
  }

  void AddSource(const CMediaType& type = TransportType()) {
    source_ = new dstest::PushSource(type, 4, 64 << 10);
    source_->NonDelegatingAddRef();
    ASSERT_EQ(S_OK, graph_->AddFilter(source_, u"Source"));
    Ref<IPin> in;
    ASSERT_EQ(S_OK, demux_->FindPin(u"MPEG-2 Stream", in.put()));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(&source_->pin, in, nullptr));
  }

  // A new output pin mapped to the PIDs, connected to a new recording sink.
  dstest::SinkFilter* AddOutput(const char16_t* name, const CMediaType& type, std::vector<ULONG> pids,
                                MEDIA_SAMPLE_CONTENT content, Ref<IMPEG2PIDMap>* map = nullptr) {
    Ref<IPin> pin;
    std::u16string n(name);
    EXPECT_EQ(S_OK, control_->CreateOutputPin(const_cast<CMediaType*>(&type), n.data(), pin.put()));
    if (!pin) return nullptr;
    Ref<IMPEG2PIDMap> m;
    EXPECT_EQ(S_OK, Query(pin, IID_IMPEG2PIDMap, &m));
    if (!pids.empty()) {
      EXPECT_EQ(S_OK, m->MapPID(ULONG(pids.size()), pids.data(), content));
    }
    if (map) {
      m->AddRef();
      map->p = m.p;
    }
    auto* sink = new dstest::SinkFilter;
    sink->keepBytes = true;
    sink->NonDelegatingAddRef();
    sinks_.push_back(sink);
    EXPECT_EQ(S_OK, graph_->AddFilter(sink, n.c_str()));
    EXPECT_EQ(S_OK, graph_->ConnectDirect(pin, &sink->pin, nullptr));
    return sink;
  }

  HRESULT Run() {
    Ref<IMediaControl> mc;
    HRESULT hr = Query(graph_, IID_IMediaControl, &mc);
    return SUCCEEDED(hr) ? mc->Run() : hr;
  }
  HRESULT Stop() {
    Ref<IMediaControl> mc;
    HRESULT hr = Query(graph_, IID_IMediaControl, &mc);
    return SUCCEEDED(hr) ? mc->Stop() : hr;
  }

  // Pushes the bytes in chunks of `chunk` (not a multiple of a packet), then the end.
  void PushAll(const std::string& bytes, size_t chunk = 1000, bool end = true) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      std::string part = bytes.substr(at, chunk);
      ASSERT_EQ(S_OK, source_->Push(part, -1, -1));
    }
    if (end) source_->End();
  }

  zrtest::RegistryScope registry_;
  Ref<IGraphBuilder> graph_;
  Ref<IBaseFilter> demux_;
  Ref<IMpeg2Demultiplexer> control_;
  dstest::PushSource* source_ = nullptr;
  std::vector<dstest::SinkFilter*> sinks_;
};

// The pins and PID maps as the interfaces give them.
TEST_F(DemuxTest, PinsAndPidMaps) {
  Ref<IPin> pin;
  std::u16string name = u"Video";
  CMediaType video = VideoType(MEDIASUBTYPE_MPEG2_VIDEO);
  ASSERT_EQ(S_OK, control_->CreateOutputPin(&video, name.data(), pin.put()));
  Ref<IPin> again;
  EXPECT_EQ(E_INVALIDARG, control_->CreateOutputPin(&video, name.data(), again.put()));
  EXPECT_EQ(nullptr, again.p);
  EXPECT_EQ(E_POINTER, control_->CreateOutputPin(nullptr, name.data(), again.put()));
  // The pin offers its type.
  Ref<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.put()));
  AM_MEDIA_TYPE* first = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &first, nullptr));
  EXPECT_TRUE(IsEqualGUID(first->subtype, MEDIASUBTYPE_MPEG2_VIDEO));
  DeleteMediaType(first);

  Ref<IMPEG2PIDMap> map;
  ASSERT_EQ(S_OK, Query(pin, IID_IMPEG2PIDMap, &map));
  ULONG pids[] = {0x100, 0x1FFF, 0x31};
  EXPECT_EQ(S_OK, map->MapPID(3, pids, MEDIA_ELEMENTARY_STREAM));
  ULONG bad[] = {0x2000};
  EXPECT_EQ(E_INVALIDARG, map->MapPID(1, bad, MEDIA_ELEMENTARY_STREAM));
  EXPECT_EQ(E_INVALIDARG, map->MapPID(1, pids, MEDIA_SAMPLE_CONTENT(7)));
  EXPECT_EQ(E_INVALIDARG, map->MapPID(0, pids, MEDIA_ELEMENTARY_STREAM));
  EXPECT_EQ(S_OK, map->UnmapPID(1, &pids[2]));
  EXPECT_EQ(S_OK, map->UnmapPID(1, &pids[2]));  // not mapped: nothing to do
  Ref<IEnumPIDMap> e;
  ASSERT_EQ(S_OK, map->EnumPIDMap(e.put()));
  PID_MAP got[4] = {};
  ULONG n = 0;
  EXPECT_EQ(S_FALSE, e->Next(4, got, &n));
  ASSERT_EQ(2u, n);
  EXPECT_EQ(0x100u, got[0].ulPID);
  EXPECT_EQ(0x1FFFu, got[1].ulPID);
  EXPECT_EQ(MEDIA_ELEMENTARY_STREAM, got[1].MediaSampleContent);
  Ref<IEnumPIDMap> copy;
  ASSERT_EQ(S_OK, e->Clone(copy.put()));
  e->Reset();
  EXPECT_EQ(S_OK, e->Skip(1));
  EXPECT_EQ(S_OK, e->Next(1, got, nullptr));
  EXPECT_EQ(0x1FFFu, got[0].ulPID);

  // A type change by name; then the pin goes.
  CMediaType h264 = VideoType(MEDIASUBTYPE_H264);
  EXPECT_EQ(S_OK, control_->SetOutputPinMediaType(name.data(), &h264));
  std::u16string other = u"Nothing";
  EXPECT_EQ(VFW_E_NOT_FOUND, control_->SetOutputPinMediaType(other.data(), &h264));
  EXPECT_EQ(VFW_E_NOT_FOUND, control_->DeleteOutputPin(other.data()));
  Ref<IEnumPins> before;
  ASSERT_EQ(S_OK, demux_->EnumPins(before.put()));
  EXPECT_EQ(S_OK, control_->DeleteOutputPin(name.data()));
  std::vector<IPin*> left = fftest::Pins(demux_);
  EXPECT_EQ(1u, left.size());
  for (IPin* p : left) p->Release();
  // The deleted pin still answers its holder.
  PIN_INFO info{};
  EXPECT_EQ(S_OK, pin->QueryPinInfo(&info));
  if (info.pFilter) info.pFilter->Release();
}

// Each programme's streams equal ffmpeg's copy byte for byte, with the video's PTS steps; the
// section pin gives whole PAT and PMT sections whose CRC holds.
TEST_F(DemuxTest, ProgrammesMatchFfmpegCopy) {
  if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the stream";
  std::string ts = fftest::ReadFile(Made().ts);
  std::vector<fftest::ProbePacket> probed = fftest::ProbePackets(Made().ts);
  for (const Programme& p : Programmes()) {
    SCOPED_TRACE(p.number);
    TearDown();
    SetUp();
    AddSource();
    dstest::SinkFilter* video = AddOutput(u"Video", p.video, {p.videoPid}, MEDIA_ELEMENTARY_STREAM);
    dstest::SinkFilter* audio = AddOutput(u"Audio", p.audio, {p.audioPid}, MEDIA_ELEMENTARY_STREAM);
    dstest::SinkFilter* psi = AddOutput(u"PSI", SectionType(), {0, p.pmtPid}, MEDIA_MPEG2_PSI);
    ASSERT_TRUE(video && audio && psi);
    ASSERT_EQ(S_OK, Run());
    PushAll(ts, 1000 + size_t(p.number) * 77);
    for (dstest::SinkFilter* s : {video, audio, psi}) ASSERT_TRUE(s->WaitEnd());

    std::vector<dstest::Received> v = video->Samples(), a = audio->Samples(), sections = psi->Samples();
    EXPECT_EQ(Reference(p.number, "v"), Concat(v));
    EXPECT_EQ(Reference(p.number, "a"), Concat(a));

    // One PES per picture: the time steps are ffprobe's PTS steps.
    std::vector<double> pts;
    for (const fftest::ProbePacket& q : probed)
      if (q.stream == p.videoStream && q.hasPts) pts.push_back(q.pts);
    ASSERT_EQ(pts.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      ASSERT_TRUE(v[i].timed);
      EXPECT_NEAR(double(v[i].start - v[0].start) / UNITS, pts[i] - pts[0], 2e-4) << i;
    }
    EXPECT_TRUE(v[0].discontinuity);

    std::map<int, int> byTable;
    for (const dstest::Received& s : sections) {
      ASSERT_GE(s.bytes.size(), 12u);
      EXPECT_EQ(s.bytes.size(), 3 + (size_t(s.bytes[1] & 0x0F) << 8 | s.bytes[2]));
      EXPECT_EQ(0u, zrts::SectionCrc(s.bytes.data(), s.bytes.size()));
      ++byTable[s.bytes[0]];
    }
    EXPECT_GT(byTable[0x00], 0);  // PAT
    EXPECT_GT(byTable[0x02], 0);  // PMT
    ASSERT_EQ(S_OK, Stop());
  }
}

// Packets and payloads of a PID: whole packets as they came, payloads after their adaptation
// fields.
TEST_F(DemuxTest, PacketsAndPayloads) {
  if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the stream";
  std::string ts = fftest::ReadFile(Made().ts);
  AddSource();
  CMediaType raw = TransportType();
  dstest::SinkFilter* packets = AddOutput(u"Packets", raw, {0x1000}, MEDIA_TRANSPORT_PACKET);
  dstest::SinkFilter* payload = AddOutput(u"Payload", raw, {0x1000}, MEDIA_TRANSPORT_PAYLOAD);
  ASSERT_TRUE(packets && payload);
  ASSERT_EQ(S_OK, Run());
  PushAll(ts, 4096);
  ASSERT_TRUE(packets->WaitEnd());
  ASSERT_TRUE(payload->WaitEnd());
  std::string wantPackets, wantPayload;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    zrts::Packet p;
    ASSERT_TRUE(zrts::ParsePacket(reinterpret_cast<const uint8_t*>(ts.data() + at), &p));
    if (p.pid != 0x1000) continue;
    wantPackets.append(ts, at, 188);
    wantPayload.append(reinterpret_cast<const char*>(p.payload), size_t(p.payloadSize));
  }
  EXPECT_FALSE(wantPackets.empty());
  EXPECT_EQ(wantPackets, Concat(packets->Samples()));
  EXPECT_EQ(wantPayload, Concat(payload->Samples()));
}

// Unmapped while running, nothing more comes; mapped again, the stream resumes at its next PES.
TEST_F(DemuxTest, UnmapAndRemapWhileRunning) {
  if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the stream";
  std::string ts = fftest::ReadFile(Made().ts);
  AddSource();
  Ref<IMPEG2PIDMap> map;
  dstest::SinkFilter* video =
      AddOutput(u"Video", VideoType(MEDIASUBTYPE_MPEG2_VIDEO), {0x102}, MEDIA_ELEMENTARY_STREAM, &map);
  ASSERT_TRUE(video && map);
  ASSERT_EQ(S_OK, Run());
  size_t third = ts.size() / 3 / 188 * 188;
  PushAll(ts.substr(0, third), 188 * 7, false);
  ULONG pid = 0x102;
  const size_t before = CompletePes(ts.substr(0, third), 0x102);
  EXPECT_GT(before, 5u);
  ASSERT_TRUE(WaitFor([&] { return video->Samples().size() >= before; }));
  ASSERT_EQ(S_OK, map->UnmapPID(1, &pid));
  PushAll(ts.substr(third, third), 188 * 7, false);
  // Another programme's video on the same pin, then its own again.
  ULONG other = 0x100;
  ASSERT_EQ(S_OK, map->MapPID(1, &other, MEDIA_ELEMENTARY_STREAM));
  ASSERT_EQ(S_OK, map->UnmapPID(1, &other));
  ASSERT_EQ(S_OK, map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM));
  PushAll(ts.substr(2 * third), 188 * 7, true);
  ASSERT_TRUE(video->WaitEnd());
  std::vector<dstest::Received> v = video->Samples();
  // Nothing while unmapped; after the remap, what a fresh reading of the last third gives
  // (the end of the stream hands out the last PES too).
  size_t after = CompletePes(ts.substr(2 * third), 0x102) + 1;
  ASSERT_EQ(before + after, v.size());
  EXPECT_TRUE(v[before].discontinuity);
  // Whatever came after the remap starts with an MPEG-2 start code.
  for (size_t i = before; i < v.size(); ++i) {
    ASSERT_GE(v[i].bytes.size(), 4u);
    EXPECT_EQ(0, v[i].bytes[0] | v[i].bytes[1]);
    EXPECT_EQ(1, v[i].bytes[2]);
  }
}

// Damaged packets, lost sync and random bytes: no crash, no hang, the stream still ends, and
// sections that pass have their CRC.
TEST_F(DemuxTest, DamagedInputNeverBreaksIt) {
  if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the stream";
  std::string ts = fftest::ReadFile(Made().ts);
  std::mt19937 rng(7);
  std::string damaged = ts;
  for (size_t i = 0; i < damaged.size() / 50; ++i) damaged[rng() % damaged.size()] = char(rng());
  damaged.insert(damaged.size() / 2, std::string(1000, '\x47'));
  std::string noise(200000, '\0');
  for (char& c : noise) c = char(rng());
  AddSource();
  dstest::SinkFilter* video =
      AddOutput(u"Video", VideoType(MEDIASUBTYPE_MPEG2_VIDEO), {0x102}, MEDIA_ELEMENTARY_STREAM);
  dstest::SinkFilter* psi = AddOutput(u"PSI", SectionType(), {0, 0x1000, 0x1001}, MEDIA_MPEG2_PSI);
  dstest::SinkFilter* raw = AddOutput(u"Raw", TransportType(), {0x100, 0x101}, MEDIA_TRANSPORT_PAYLOAD);
  ASSERT_TRUE(video && psi && raw);
  ASSERT_EQ(S_OK, Run());
  PushAll(damaged, 999, false);
  PushAll(noise, 1777, false);
  PushAll(ts, 1500, true);
  for (dstest::SinkFilter* s : {video, psi, raw}) ASSERT_TRUE(s->WaitEnd());
  EXPECT_GT(video->Samples().size(), 50u);
  int valid = 0;
  for (const dstest::Received& s : psi->Samples()) valid += zrts::SectionCrc(s.bytes.data(), s.bytes.size()) == 0;
  EXPECT_GT(valid, 4);
}

// The parser alone: PES headers and sections cut at every length are refused or read within
// their bytes.
TEST(TransportParser, CutHeadersAndSections) {
  const uint8_t pes[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10, 0x31, 0, 0x05, 0xBF, 0x21,
                         0x11, 0, 0x05, 0xA3, 0x1B, 0, 0, 1, 0xB3};
  zrts::PesHeader h;
  ASSERT_TRUE(zrts::ParsePesHeader(pes, sizeof pes, &h));
  EXPECT_TRUE(h.hasPts && h.hasDts);
  EXPECT_EQ(90000, h.pts);
  EXPECT_EQ(19u, h.payloadOffset);
  for (size_t n = 0; n < 19; ++n) EXPECT_FALSE(zrts::ParsePesHeader(pes, n, &h)) << n;
  // A PTS flag without room for it.
  uint8_t shortHeader[sizeof pes];
  std::memcpy(shortHeader, pes, sizeof pes);
  shortHeader[8] = 4;
  EXPECT_FALSE(zrts::ParsePesHeader(shortHeader, sizeof shortHeader, &h));
  // An adaptation field longer than the packet.
  uint8_t packet[188] = {0x47, 0x41, 0x00, 0x30, 184};
  zrts::Packet p;
  EXPECT_FALSE(zrts::ParsePacket(packet, &p));
  packet[4] = 183;  // no room left for the payload the header announces
  EXPECT_FALSE(zrts::ParsePacket(packet, &p));
  packet[4] = 182;
  ASSERT_TRUE(zrts::ParsePacket(packet, &p));
  EXPECT_EQ(0x100u, p.pid);
  EXPECT_EQ(1, p.payloadSize);
  EXPECT_EQ(int64_t(-10), zrts::PtsDelta(5, (int64_t(1) << 33) - 5));
}

// ---- the BDA section receivers ----

TEST_F(DemuxTest, SectionReceiversByClassAndDisplayName) {
  Ref<IBaseFilter> data;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Mpeg2Data, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, data.put_void()));
  Ref<IBindCtx> ctx;
  ASSERT_EQ(S_OK, CreateBindCtx(0, ctx.put()));
  Ref<IMoniker> moniker;
  ULONG eaten = 0;
  ASSERT_EQ(S_OK, MkParseDisplayName(
                      ctx, u"@device:sw:{A2E3074F-6C3D-11D3-B653-00C04F79498E}\\BDA MPEG2 Transport Information Filter",
                      &eaten, moniker.put()));
  Ref<IBaseFilter> tif;
  ASSERT_EQ(S_OK, moniker->BindToObject(ctx, nullptr, IID_IBaseFilter, tif.put_void()));
  CLSID clsid{};
  tif->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrTransportInformation, clsid));

  // Each takes one section pin of the demultiplexer.
  AddSource();
  Ref<IPin> a, b;
  std::u16string n1 = u"PSI", n2 = u"Tables";
  CMediaType sections = SectionType();
  ASSERT_EQ(S_OK, control_->CreateOutputPin(&sections, n1.data(), a.put()));
  ASSERT_EQ(S_OK, control_->CreateOutputPin(&sections, n2.data(), b.put()));
  ULONG pat = 0;
  for (IPin* pin : {a.p, b.p}) {
    Ref<IMPEG2PIDMap> map;
    ASSERT_EQ(S_OK, Query(pin, IID_IMPEG2PIDMap, &map));
    map->MapPID(1, &pat, MEDIA_MPEG2_PSI);
  }
  ASSERT_EQ(S_OK, graph_->AddFilter(data, u"Data"));
  ASSERT_EQ(S_OK, graph_->AddFilter(tif, u"TIF"));
  std::vector<IPin*> dataPins = fftest::Pins(data), tifPins = fftest::Pins(tif);
  ASSERT_EQ(1u, dataPins.size());
  ASSERT_EQ(1u, tifPins.size());
  EXPECT_EQ(S_OK, graph_->ConnectDirect(a, dataPins[0], nullptr));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(b, tifPins[0], nullptr));
  // Nothing else goes in.
  Ref<IPin> video;
  std::u16string n3 = u"Video";
  CMediaType vt = VideoType(MEDIASUBTYPE_MPEG2_VIDEO);
  ASSERT_EQ(S_OK, control_->CreateOutputPin(&vt, n3.data(), video.put()));
  Ref<IBaseFilter> spare;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Mpeg2Data, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, spare.put_void()));
  ASSERT_EQ(S_OK, graph_->AddFilter(spare, u"Spare"));
  std::vector<IPin*> sparePins = fftest::Pins(spare);
  EXPECT_NE(S_OK, graph_->ConnectDirect(video, sparePins[0], nullptr));
  for (IPin* p : sparePins) p->Release();
  for (IPin* p : dataPins) p->Release();
  for (IPin* p : tifPins) p->Release();
  if (Made().ok) {
    ASSERT_EQ(S_OK, Run());
    PushAll(fftest::ReadFile(Made().ts), 2048);
    const size_t pats = [] {
      std::string ts = fftest::ReadFile(Made().ts);
      size_t n = 0;
      for (size_t at = 0; at + 188 <= ts.size(); at += 188) n += ts[at + 1] == 0x40 && ts[at + 2] == 0;
      return n;
    }();
    for (IBaseFilter* f : {data.p, tif.p}) {
      Ref<IZrSectionCount> count;
      ASSERT_EQ(S_OK, Query(f, IID_IZrSectionCount, &count));
      LONG all = 0, valid = 0, table = -1;
      EXPECT_TRUE(WaitFor([&] {
        count->GetCounts(&all, &valid, &table);
        return size_t(all) >= pats;
      }));
      EXPECT_EQ(pats, size_t(all));
      EXPECT_GT(all, 0);
      EXPECT_EQ(all, valid);
      EXPECT_EQ(0, table);
    }
  }
}

// A BDA transport input gives the default pins: video and audio preview pins without PIDs and
// two section pins.
TEST_F(DemuxTest, DefaultPinsOnBdaInput) {
  AddSource(TransportType(KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT));
  std::vector<IPin*> pins = fftest::Pins(demux_);
  std::vector<std::u16string> names;
  for (IPin* p : pins) {
    names.push_back(fftest::PinName(p));
    p->Release();
  }
  EXPECT_EQ((std::vector<std::u16string>{u"MPEG-2 Stream", u"Video", u"Audio", u"PSI", u"PSIP"}), names);
  // A file's transport stream: none.
  TearDown();
  SetUp();
  AddSource();
  pins = fftest::Pins(demux_);
  EXPECT_EQ(1u, pins.size());
  for (IPin* p : pins) p->Release();
}

// ---- end to end: the digital receiver model -> tee -> demultiplexer -> decoders ----

using e2e::Got;
using e2e::Playback;
class ReceiverPreview : public e2e::E2ETest {};

HRESULT Tune(IBaseFilter* receiver, LONG physical) {
  Ref<ITuningSpaceContainer> spaces;
  HRESULT hr = dshowtest::CreateSystemObject(CLSID_SystemTuningSpaces, IID_ITuningSpaceContainer, spaces.put_void());
  if (FAILED(hr)) return hr;
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = 2;
  Ref<ITuningSpace> space;
  if (FAILED(hr = spaces->get_Item(v, space.put()))) return hr;
  Ref<IATSCLocator> locator;
  if (FAILED(hr = dshowtest::CreateSystemObject(CLSID_ATSCLocator, IID_IATSCLocator, locator.put_void()))) return hr;
  locator->put_PhysicalChannel(physical);
  Ref<ITuneRequest> request;
  if (FAILED(hr = space->CreateTuneRequest(request.put()))) return hr;
  request->put_Locator(locator);
  Ref<IScanningTuner> tuner;
  if (FAILED(hr = Query(receiver, IID_IScanningTuner, &tuner))) return hr;
  tuner->put_TuningSpace(space);
  return tuner->put_TuneRequest(request);
}

// Each programme, chosen on the default pins, is decoded into pictures and sound.
TEST_F(ReceiverPreview, ProgrammeDecodedThroughDefaultPins) {
  if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the stream";
  for (const Programme& p : Programmes()) {
    SCOPED_TRACE(p.number);
    Playback g;
    ASSERT_TRUE(g.graph);
    Ref<IBaseFilter> receiver, tee, demux;
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_ZrVirtualDigitalTuner, IID_IBaseFilter, receiver.put_void()));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_InfTee, tee.put()));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_MPEG2Demultiplexer, demux.put()));
    Ref<IZrVirtualTuner> model;
    ASSERT_EQ(S_OK, Query(receiver, IID_IZrVirtualTuner, &model));
    std::u16string file(Made().ts.begin(), Made().ts.end());
    model->SetChannelFile(27, file.c_str());
    model->SetPlayCount(1);
    ASSERT_EQ(S_OK, Tune(receiver, 27));
    ASSERT_EQ(S_OK, g.graph->AddFilter(receiver, u"Receiver"));
    ASSERT_EQ(S_OK, g.graph->AddFilter(tee, u"Tee"));
    ASSERT_EQ(S_OK, g.graph->AddFilter(demux, u"Tunning"));
    std::vector<IPin*> rp = fftest::Pins(receiver), tp = fftest::Pins(tee);
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(rp[0], tp[0], nullptr));
    for (IPin* x : rp) x->Release();
    for (IPin* x : tp) x->Release();
    tp = fftest::Pins(tee);
    Ref<IPin> demuxIn;
    ASSERT_EQ(S_OK, demux->FindPin(u"MPEG-2 Stream", demuxIn.put()));
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(tp[1], demuxIn, nullptr));
    for (IPin* x : tp) x->Release();

    // The default pins take the programme's types and PIDs, then are rendered.
    Ref<IMpeg2Demultiplexer> control;
    ASSERT_EQ(S_OK, Query(demux, IID_IMpeg2Demultiplexer, &control));
    std::u16string videoName = u"Video", audioName = u"Audio";
    CMediaType vt = p.video, at = p.audio;
    ASSERT_EQ(S_OK, control->SetOutputPinMediaType(videoName.data(), &vt));
    ASSERT_EQ(S_OK, control->SetOutputPinMediaType(audioName.data(), &at));
    for (auto [name, pid] : {std::pair{u"Video", p.videoPid}, std::pair{u"Audio", p.audioPid}}) {
      Ref<IPin> pin;
      ASSERT_EQ(S_OK, demux->FindPin(name, pin.put()));
      Ref<IMPEG2PIDMap> map;
      ASSERT_EQ(S_OK, Query(pin, IID_IMPEG2PIDMap, &map));
      ULONG id = pid;
      ASSERT_EQ(S_OK, map->MapPID(1, &id, MEDIA_ELEMENTARY_STREAM));
      ASSERT_EQ(S_OK, g.graph->Render(pin));
    }
    for (IBaseFilter* r : g.Renderers()) {
      CLSID clsid{};
      r->GetClassID(&clsid);
      bool replace = !IsEqualCLSID(clsid, CLSID_Mpeg2Data) && !IsEqualCLSID(clsid, CLSID_ZrTransportInformation);
      if (replace) {
        EXPECT_EQ(S_OK, g.Replace(r));
      }
      r->Release();
    }
    ASSERT_EQ(S_OK, g.control->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, g.events->WaitForCompletion(zrtest::kHangGuardMs, &code));
    g.control->Stop();
    // 2 s at 25 pictures per second, and about 2 s of sound.
    std::vector<Got> pictures = g.videoSamples.Samples(), sound = g.audioSamples.Samples();
    EXPECT_GE(pictures.size(), 45u);
    LONG bytes = 0;
    for (const Got& s : sound) bytes += s.size;
    EXPECT_GT(bytes, 44100 * 2 * 3 / 2);  // 16-bit mono, 1.5 s at least

    // Stopped: a rendered pin takes its type again and then goes; the graph reconnects and
    // disconnects it outside the demultiplexer's lock.
    EXPECT_EQ(S_OK, control->SetOutputPinMediaType(videoName.data(), &vt));
    for (std::u16string name : {videoName, audioName}) {
      Ref<IPin> pin, peer, none;
      ASSERT_EQ(S_OK, demux->FindPin(name.c_str(), pin.put()));
      ASSERT_EQ(S_OK, pin->ConnectedTo(peer.put()));
      EXPECT_EQ(S_OK, control->DeleteOutputPin(name.data()));
      EXPECT_EQ(VFW_E_NOT_CONNECTED, peer->ConnectedTo(none.put()));
    }
  }
}

}  // namespace
