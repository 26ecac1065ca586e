// The Vorbis decoder module registered as regsvr registers it: behind the system splitter (Ogg,
// Matroska and WebM files made by ffmpeg at test time) and behind a source of crafted samples
// (the "ZV" framing, damaged and oversized packets, refused headers). Decoded samples are checked
// against ffmpeg's own decode of the same file.
#include <dshow.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <qedit.h>
#include <streams.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "e2e_support.h"
#include "ff_support.h"
#include "system_objects.h"
#include "vorbis_decoder.h"
#include "vorbis_pcm.h"
#include "vorbis_stream.h"
#include "vorbis_types.h"
#include "zr_test.h"
#include "zv_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- media made by ffmpeg, and its view of them ----

struct Clip {
  std::string path;
  int channels = 0, rate = 0;
  std::vector<float> reference;  // ffmpeg's decode, interleaved, WAVE channel order
  int64_t firstSample = 0;       // ffmpeg's time of its first decoded sample, in samples
};

std::vector<float> ReadFloats(const std::string& path) {
  std::string b = fftest::ReadFile(path);
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

// The packets of a file's first audio stream and its private data.
struct Packets {
  Bytes extradata;
  std::vector<Bytes> packets;
  std::vector<int64_t> pts;  // in samples
  int64_t discardAtEnd = 0;  // samples the last packet's side data leaves out
  int channels = 0, rate = 0;
};

Packets ReadPackets(const std::string& path) {
  Packets out;
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fc, nullptr);
  int s = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s >= 0) {
    AVCodecParameters* p = fc->streams[s]->codecpar;
    out.extradata.assign(p->extradata, p->extradata + p->extradata_size);
    out.channels = p->ch_layout.nb_channels;
    out.rate = p->sample_rate;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fc, pkt) >= 0) {
      if (pkt->stream_index == s) {
        out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
        out.pts.push_back(av_rescale_q(pkt->pts, fc->streams[s]->time_base, AVRational{1, p->sample_rate}));
        size_t n = 0;
        const uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &n);
        out.discardAtEnd = skip && n >= 8 ? int64_t(AV_RL32(skip + 4)) : 0;
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fc);
  return out;
}

// The three header packets of Xiph-laced private data.
std::vector<Bytes> SplitHeaders(const Bytes& x) {
  std::vector<Bytes> h;
  if (x.size() < 3 || x[0] != 2) return h;
  size_t at = 1, sizes[2] = {0, 0};
  for (size_t& n : sizes) {
    while (at < x.size() && x[at] == 255) n += x[at++];
    if (at < x.size()) n += x[at++];
  }
  h.emplace_back(x.begin() + long(at), x.begin() + long(at + sizes[0]));
  h.emplace_back(x.begin() + long(at + sizes[0]), x.begin() + long(at + sizes[0] + sizes[1]));
  h.emplace_back(x.begin() + long(at + sizes[0] + sizes[1]), x.end());
  return h;
}

// The Matroska demultiplexer module's class.
DEFINE_GUID(kMkvDemultiplexer, 0x1dcc5ce0, 0x171a, 0x4cbc, 0xa7, 0xe0, 0x18, 0xcc, 0x12, 0xd7, 0x6f, 0xe8);

// ---- what reaches the end of a graph ----

struct Out {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = false;
  Bytes data;
};

class Grab final : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample* s) override {
    Out o;
    o.timed = s->GetTime(&o.start, &o.stop) == S_OK;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG n = s->GetActualDataLength();
    if (p && n > 0) o.data.assign(p, p + n);
    std::lock_guard<std::mutex> l(m_);
    got_.push_back(std::move(o));
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
  std::vector<Out> Take() {
    std::lock_guard<std::mutex> l(m_);
    return std::move(got_);
  }

 private:
  std::mutex m_;
  std::vector<Out> got_;
};

CMediaType PcmType(int channels, int rate, bool asFloat) {
  CMediaType mt;
  int bytes = asFloat ? 4 : 2;
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  std::memset(w, 0, sizeof *w);
  w->wFormatTag = asFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  w->nChannels = WORD(channels);
  w->nSamplesPerSec = DWORD(rate);
  w->nBlockAlign = WORD(channels * bytes);
  w->nAvgBytesPerSec = w->nSamplesPerSec * w->nBlockAlign;
  w->wBitsPerSample = WORD(8 * bytes);
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetSampleSize(w->nAvgBytesPerSec);
  return mt;
}

// ---- a source of crafted samples ----

struct Crafted {
  Bytes data;
  bool timed = true, hasStop = true;
  REFERENCE_TIME start = 0, stop = 0;
  bool discontinuity = false;
};

class CraftedStream final : public CSourceStream {
 public:
  CraftedStream(HRESULT* phr, CSource* filter, const CMediaType& mt, std::vector<Crafted> samples)
      : CSourceStream(NAME("Crafted stream"), phr, filter, u"Out"), mt_(mt), samples_(std::move(samples)) {}

 protected:
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = mt_;
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    size_t largest = 1;
    for (const Crafted& c : samples_) largest = std::max(largest, c.data.size());
    ALLOCATOR_PROPERTIES want = *request, actual{};
    want.cBuffers = std::max<LONG>(want.cBuffers, 2);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(largest));
    if (want.cbAlign < 1) want.cbAlign = 1;
    HRESULT hr = alloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= LONG(largest) ? S_OK : E_FAIL;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (next_ >= samples_.size()) return S_FALSE;
    const Crafted& c = samples_[next_++];
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    if (!c.data.empty()) std::memcpy(p, c.data.data(), c.data.size());
    sample->SetActualDataLength(LONG(c.data.size()));
    REFERENCE_TIME start = c.start, stop = c.stop;
    if (c.timed)
      sample->SetTime(&start, c.hasStop ? &stop : nullptr);
    else
      sample->SetTime(nullptr, nullptr);
    sample->SetDiscontinuity(c.discontinuity ? TRUE : FALSE);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  CMediaType mt_;
  std::vector<Crafted> samples_;
  size_t next_ = 0;
};

class CraftedSource final : public CSource {
 public:
  CraftedSource(const CMediaType& mt, std::vector<Crafted> samples, HRESULT* phr)
      : CSource(NAME("Crafted source"), nullptr, GUID_NULL) {
    new CraftedStream(phr, this, mt, std::move(samples));
  }
};

// ---- the suite ----

struct ClipList {
  static inline std::vector<Clip> clips;
};

const Clip& ClipNamed(const std::string& name) {
  for (const Clip& c : ClipList::clips)
    if (c.path.size() >= name.size() && c.path.compare(c.path.size() - name.size(), name.size(), name) == 0) return c;
  static Clip none;
  return none;
}

// The module registered and the clips made once for the whole program.
class VorbisEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    dshowtest::RegisterForSuite(reg_, cookie_);
    module_ = LoadLibraryA(ZV_MODULE_PATH);
    ASSERT_NE(nullptr, module_);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
    mkvModule_ = LoadLibraryA(ZV_MKV_MODULE_PATH);
    ASSERT_NE(nullptr, mkvModule_);
    auto regMkv = reinterpret_cast<HRESULT (*)()>(GetProcAddress(mkvModule_, "DllRegisterServer"));
    ASSERT_NE(nullptr, regMkv);
    ASSERT_EQ(S_OK, regMkv());
    dir_ = std::make_unique<zrtest::TempDir>();
    // Mono, stereo and 5.1 in Ogg; stereo and 5.1 in Matroska audio; stereo in WebM: one ffmpeg
    // run makes them all, another decodes them all.
    // WebM whose first Cluster lies at 0.5 s also.
    struct Make {
      const char* name;
      int channels, rate;
      const char* layout;
      const char* options = "";
    } const makes[] = {{"mono.ogg", 1, 44100, "mono"},  {"stereo.ogg", 2, 48000, "stereo"},
                       {"surround.ogg", 6, 48000, "5.1"}, {"stereo.mka", 2, 44100, "stereo"},
                       {"surround.mka", 6, 44100, "5.1"}, {"stereo.webm", 2, 48000, "stereo"},
                       {"late.webm", 2, 48000, "stereo", " -output_ts_offset 0.5"},
                       {"low.webm", 2, 22050, "stereo"}};
    const size_t count = sizeof makes / sizeof makes[0];
    std::string graph = "[0][1]amix=inputs=2,asplit=" + std::to_string(count);
    for (size_t i = 0; i < count; ++i) graph += "[s" + std::to_string(i) + "]";
    std::string encode = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=1.3:r=48000' -f lavfi "
                         "-i 'anoisesrc=d=1.3:a=0.3:r=48000:seed=7' -filter_complex '" + graph;
    std::string outputs, decode = "ffmpeg -nostdin -v error -y", decodeOutputs;
    for (size_t i = 0; i < count; ++i) {
      const Make& m = makes[i];
      std::string n = std::to_string(i);
      encode += ";[s" + n + "]aresample=" + std::to_string(m.rate) + ",aformat=channel_layouts=" + m.layout + "[o" +
                n + "]";
      Clip c;
      c.path = dir_->file(m.name);
      c.channels = m.channels;
      c.rate = m.rate;
      outputs += " -map '[o" + n + "]' -c:a libvorbis -q:a 3" + m.options + " '" + c.path + "'";
      decode += " -c:a vorbis -i '" + c.path + "'";
      decodeOutputs += " -map " + n + ":a -f f32le '" + c.path + ".f32'";
      clips_.push_back(std::move(c));
    }
    ASSERT_EQ("ok\n", fftest::Run(encode + "'" + outputs + " && echo ok"));
    // WebM as mkvmerge writes it again: laced, timed to the sample; at the low rate a lace lasts
    // longer than the demultiplexer's audio lead before a seek point.
    for (const char* from : {"stereo.webm", "low.webm"}) {
      Clip c = ClipNamed(from);
      c.path = c.path.substr(0, c.path.size() - 5) + "_mkvmerge.mka";
      ASSERT_EQ("ok\n", fftest::Run("mkvmerge -q -o '" + c.path + "' '" + ClipNamed(from).path + "' && echo ok"));
      decode += " -c:a vorbis -i '" + c.path + "'";
      decodeOutputs += " -map " + std::to_string(clips_.size()) + ":a -f f32le '" + c.path + ".f32'";
      clips_.push_back(std::move(c));
    }
    // The stereo WebM's sound beside pictures: VP8 in WebM, H.264 with B-frames in Matroska, a key
    // frame every half second (seeks go to the pictures' key frames).
    for (auto [name, video] : {std::pair<const char*, const char*>{"av_vp8.webm", "-c:v libvpx -g 5"},
                               std::pair<const char*, const char*>{"av_h264.mkv", "-c:v libx264 -pix_fmt yuv420p -g 5"}}) {
      Clip c = ClipNamed("stereo.webm");
      const std::string from = c.path;
      c.path = dir_->file(name);
      ASSERT_EQ("ok\n", fftest::Run("ffmpeg -nostdin -v error -y -i '" + from +
                                    "' -f lavfi -i testsrc=size=64x48:rate=10:d=1.3 -map 1:v -map 0:a -c:a copy " +
                                    video + " '" + c.path + "' && echo ok"));
      decode += " -c:a vorbis -i '" + c.path + "'";
      decodeOutputs += " -map " + std::to_string(clips_.size()) + ":a -f f32le '" + c.path + ".f32'";
      clips_.push_back(std::move(c));
    }
    ASSERT_EQ("ok\n", fftest::Run(decode + decodeOutputs + " && echo ok"));
    for (Clip& c : clips_) {
      c.reference = ReadFloats(c.path + ".f32");
      // ffmpeg's first decoded samples are those of the second packet, at its time.
      Packets p = ReadPackets(c.path);
      ASSERT_GT(p.pts.size(), 2u);
      c.firstSample = p.pts[1];
      // Matroska times count from the first Cluster's.
      if (c.path.find(".ogg") == std::string::npos) c.firstSample -= p.pts[0];
    }
    // The 48 kHz WebM with a wrong SamplingFrequency in its track (44.1 kHz, or 0): the stream's
    // own identification header tells the rate, the sound is the same.
    for (auto [suffix, value] : {std::pair<const char*, uint64_t>{"_rate44k.webm", 0x40E5888000000000ull},
                                 std::pair<const char*, uint64_t>{"_rate0.webm", 0}}) {
      Clip c = ClipNamed("stereo.webm");
      std::string bytes = fftest::ReadFile(c.path);
      // SamplingFrequency (0xB5), an 8-byte float of 48000.
      const std::string field("\xB5\x88\x40\xE7\x70\x00\x00\x00\x00\x00", 10);
      size_t at = bytes.find(field);
      ASSERT_NE(std::string::npos, at);
      for (int i = 0; i < 8; ++i) bytes[at + 2 + size_t(i)] = char(value >> (56 - 8 * i));
      c.path = c.path.substr(0, c.path.size() - 5) + suffix;
      fftest::WriteFile(c.path, bytes);
      clips_.push_back(std::move(c));
    }
  }
  void TearDown() override {
    clips_.clear();
    dir_.reset();
    for (HMODULE m : {module_, mkvModule_}) {
      if (!m) continue;
      auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, "DllUnregisterServer"));
      if (unreg) unreg();
      FreeLibrary(m);
    }
    dshowtest::UnregisterForSuite(reg_, cookie_);
  }

  static inline std::vector<Clip>& clips_ = ClipList::clips;

 private:
  zrtest::RegistryScope* reg_ = nullptr;
  DWORD cookie_ = 0;
  HMODULE module_ = nullptr;
  HMODULE mkvModule_ = nullptr;
  std::unique_ptr<zrtest::TempDir> dir_;
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new VorbisEnvironment);

class VorbisDecoderTest : public ::testing::Test {
 protected:
  static const Clip& ClipNamed(const std::string& name) { return ::ClipNamed(name); }

  static IBaseFilter* NewDecoder() {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VornVorbisDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    return f;
  }

};

// A graph of file -> ... -> decoder -> grabber -> null renderer, or crafted source -> decoder ->
// grabber -> null renderer; no clock.
class Graph {
 public:
  Graph() {
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph)));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
  }
  ~Graph() {
    if (control) control->Stop();
    for (IBaseFilter* f : held_) f->Release();
    events->Release();
    control->Release();
    graph->Release();
  }

  // The graph's filter of that class (a reference), or null.
  IBaseFilter* FindClass(REFCLSID clsid) {
    IEnumFilters* e = nullptr;
    graph->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    IBaseFilter* found = nullptr;
    while (!found && e->Next(1, &f, nullptr) == S_OK) {
      CLSID id = GUID_NULL;
      f->GetClassID(&id);
      if (IsEqualGUID(id, clsid))
        found = f;
      else
        f->Release();
    }
    e->Release();
    return found;
  }

  // Decoder output -> grabber (on `mt`) -> null renderer, replacing what the output fed.
  HRESULT GrabFrom(IBaseFilter* decoder, const CMediaType& mt) {
    IPin* out = nullptr;
    HRESULT hr = decoder->FindPin(u"Out", &out);
    if (FAILED(hr)) return hr;
    IPin* peer = nullptr;
    if (out->ConnectedTo(&peer) == S_OK) {
      PIN_INFO info{};
      peer->QueryPinInfo(&info);
      peer->Release();
      if (info.pFilter) {
        graph->RemoveFilter(info.pFilter);
        info.pFilter->Release();
      }
    }
    IBaseFilter* grabber = nullptr;
    IBaseFilter* null = nullptr;
    hr = CreateSystemFilter(CLSID_SampleGrabber, &grabber);
    if (SUCCEEDED(hr)) hr = CreateSystemFilter(CLSID_NullRenderer, &null);
    if (grabber) held_.push_back(grabber);
    if (null) held_.push_back(null);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(grabber, u"grabber");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(null, u"null");
    ISampleGrabber* sg = nullptr;
    if (SUCCEEDED(hr)) hr = grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
    if (SUCCEEDED(hr)) {
      sg->SetCallback(&grab, 0);
      sg->Release();
    }
    IPin* in = nullptr;
    IPin* gout = nullptr;
    IPin* nin = nullptr;
    if (SUCCEEDED(hr)) hr = grabber->FindPin(u"In", &in);
    if (SUCCEEDED(hr)) hr = grabber->FindPin(u"Out", &gout);
    if (SUCCEEDED(hr)) hr = null->FindPin(u"In", &nin);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out, in, &mt);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(gout, nin, nullptr);
    for (IPin* p : {out, in, gout, nin})
      if (p) p->Release();
    return hr;
  }

  // Crafted source -> decoder, connected directly.
  HRESULT FromCrafted(const CMediaType& mt, std::vector<Crafted> samples, IBaseFilter* decoder) {
    HRESULT hr = S_OK;
    auto* src = new CraftedSource(mt, std::move(samples), &hr);
    src->AddRef();
    held_.push_back(src);
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(src, u"crafted");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(decoder, u"decoder");
    IPin* out = nullptr;
    IPin* in = nullptr;
    if (SUCCEEDED(hr)) hr = src->FindPin(u"Out", &out);
    if (SUCCEEDED(hr)) hr = decoder->FindPin(u"In", &in);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out, in, nullptr);
    if (out) out->Release();
    if (in) in->Release();
    return hr;
  }

  // Runs to the end; the event code that ended it (0 on time-out). Every event seen is kept in
  // `seen`.
  LONG RunToEnd() {
    if (FAILED(control->Run())) return 0;
    // From the queue: an error may come while the graph still starts.
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 20000) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      seen.push_back(code);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) return code;
    }
    return 0;
  }
  long Seen(LONG code) const { return long(std::count(seen.begin(), seen.end(), code)); }

  std::vector<LONG> seen;

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  Grab grab;

 private:
  std::vector<IBaseFilter*> held_;
};

std::vector<float> AsFloats(const std::vector<Out>& got) {
  std::vector<float> v;
  for (const Out& o : got) {
    size_t at = v.size();
    v.resize(at + o.data.size() / 4);
    std::memcpy(v.data() + at, o.data.data(), o.data.size() / 4 * 4);
  }
  return v;
}

std::vector<int16_t> AsShorts(const std::vector<Out>& got) {
  std::vector<int16_t> v;
  for (const Out& o : got) {
    size_t at = v.size();
    v.resize(at + o.data.size() / 2);
    std::memcpy(v.data() + at, o.data.data(), o.data.size() / 2 * 2);
  }
  return v;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, double(std::fabs(a[i] - b[i])));
  return d;
}

// Start times continue from the first, each sample's stop the next one's start (within `slack`
// units: rounding, or Matroska's whole milliseconds), and the first sample starts where ffmpeg's
// does.
void ExpectContiguous(const std::vector<Out>& got, const Clip& c, size_t bytesPerFrame, double slack) {
  ASSERT_FALSE(got.empty());
  int64_t frames = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].timed) << i;
    REFERENCE_TIME expect = (c.firstSample + frames) * 10000000LL / c.rate;
    EXPECT_NEAR(double(got[i].start), double(expect), slack) << i;
    frames += int64_t(got[i].data.size() / bytesPerFrame);
    REFERENCE_TIME expectStop = (c.firstSample + frames) * 10000000LL / c.rate;
    EXPECT_NEAR(double(got[i].stop), double(expectStop), slack) << i;
  }
}

// ---- through the system splitter, or packets as a Matroska demultiplexer delivers them ----

// The in-band form: VorbisFormat (channels, rate) and the three headers first, then one packet per
// sample starting at its own time (without a stop time, as Matroska blocks give it).
CMediaType InBandType(int channels, int rate) {
  CMediaType mt;
  DWORD format[6] = {DWORD(channels), DWORD(rate), 0, 0, 0, 0};
  mt.SetFormat(reinterpret_cast<BYTE*>(format), sizeof format);
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_Vorbis);
  mt.SetFormatType(&FORMAT_VorbisFormat);
  return mt;
}

std::vector<Crafted> InBandSamples(const Packets& p) {
  std::vector<Crafted> out;
  for (Bytes& h : SplitHeaders(p.extradata)) {
    Crafted c;
    c.data = std::move(h);
    c.timed = false;
    out.push_back(std::move(c));
  }
  for (size_t i = 0; i < p.packets.size(); ++i) {
    Crafted c;
    c.data = p.packets[i];
    c.start = p.pts[i] * 10000000LL / p.rate;
    c.hasStop = false;
    c.discontinuity = i == 0;
    out.push_back(std::move(c));
  }
  return out;
}

struct FileCase {
  const char* name;
  bool asFloat;
  bool viaDemultiplexer = false;  // Matroska: rendered through the demultiplexer module
};

class FileCases : public VorbisDecoderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCases, DecodesAsFfmpegDoes) {
  const Clip& c = ClipNamed(GetParam().name);
  ASSERT_FALSE(c.path.empty());
  Graph g;
  IBaseFilter* decoder = nullptr;
  int64_t extra = 0;  // frames beyond ffmpeg's: the end padding a packet without stop time keeps
  if (c.path.find(".ogg") != std::string::npos || GetParam().viaDemultiplexer) {
    // Through the system splitter or the Matroska demultiplexer, our decoder picked by its
    // registration alone.
    std::u16string name(c.path.begin(), c.path.end());
    ASSERT_EQ(S_OK, g.graph->RenderFile(name.c_str(), nullptr));
    decoder = g.FindClass(CLSID_VornVorbisDecoder);
    ASSERT_NE(nullptr, decoder) << "our decoder is not in the graph";
    if (GetParam().viaDemultiplexer) {
      // The last block stops where its packet's own length ends: its end padding stays.
      extra = ReadPackets(c.path).discardAtEnd;
      IBaseFilter* demux = g.FindClass(kMkvDemultiplexer);
      EXPECT_NE(nullptr, demux);
      if (demux) demux->Release();
    }
  } else {
    Packets p = ReadPackets(c.path);
    ASSERT_EQ(c.channels, p.channels);
    extra = p.discardAtEnd;
    decoder = NewDecoder();
    ASSERT_EQ(S_OK, g.FromCrafted(InBandType(c.channels, c.rate), InBandSamples(p), decoder));
  }
  ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(c.channels, c.rate, GetParam().asFloat)));
  decoder->Release();
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  std::vector<Out> got = g.grab.Take();
  size_t frameBytes = size_t(c.channels) * (GetParam().asFloat ? 4 : 2);
  const std::vector<float>& reference = c.reference;
  // Matroska times are whole milliseconds.
  ExpectContiguous(got, c, frameBytes, extra || c.path.find(".ogg") == std::string::npos ? 10000.0 : 2.0);
  size_t expected = reference.size() + size_t(extra) * size_t(c.channels);
  auto checkCount = [&](size_t size) { return size == expected; };
  if (GetParam().asFloat) {
    std::vector<float> ours = AsFloats(got);
    ASSERT_TRUE(checkCount(ours.size())) << expected << " " << ours.size();
    // libvorbis and FFmpeg's own decoder agree to float rounding, not bit for bit.
    EXPECT_LT(MaxDifference(ours, reference), 1e-5);
  } else {
    std::vector<int16_t> ours = AsShorts(got);
    ASSERT_TRUE(checkCount(ours.size())) << expected << " " << ours.size();
    int worst = 0;
    for (size_t i = 0; i < reference.size(); ++i)
      worst = std::max(worst, std::abs(int(ours[i]) - int(zvorbis::ToPcm16(reference[i], 1.0f))));
    EXPECT_LE(worst, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileCases,
                         ::testing::Values(FileCase{"mono.ogg", false}, FileCase{"stereo.ogg", true},
                                           FileCase{"surround.ogg", false}, FileCase{"surround.ogg", true},
                                           FileCase{"stereo.mka", false}, FileCase{"surround.mka", true},
                                           FileCase{"stereo.webm", true}, FileCase{"surround.mka", false, true},
                                           FileCase{"stereo.webm", true, true}, FileCase{"late.webm", true, true},
                                           FileCase{"late.webm", false, true},
                                           FileCase{"stereo_rate44k.webm", true, true},
                                           FileCase{"stereo_rate0.webm", false, true}));

// ffmpeg's decoded frames of a file's audio: times from the file's start time, in samples, and
// where each one's samples begin in its decode.
struct RefFrame {
  double at;
  int64_t samples, offset;
};

std::vector<RefFrame> ProbeFrames(const Clip& c) {
  std::string start = fftest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + c.path + "'");
  std::string t = fftest::Run("ffprobe -v error -select_streams a:0 -show_entries frame=pts_time,nb_samples "
                              "-of csv=p=0 '" + c.path + "'");
  double zero = std::atof(start.c_str());
  std::vector<RefFrame> frames;
  std::istringstream in(t);
  int64_t offset = 0;
  for (std::string line; std::getline(in, line);) {
    double at = 0;
    long long n = 0;
    if (std::sscanf(line.c_str(), "%lf,%lld", &at, &n) != 2) continue;
    frames.push_back({(at - zero) * c.rate, n, offset});
    offset += n;
  }
  return frames;
}

// Probed once a clip, for the cases that share it.
const std::vector<RefFrame>& ReferenceFrames(const Clip& c) {
  static std::map<std::string, std::vector<RefFrame>> probed;
  auto it = probed.find(c.path);
  if (it == probed.end()) it = probed.emplace(c.path, ProbeFrames(c)).first;
  return it->second;
}

struct TimingCase {
  const char* name;
  double seek;  // seconds; 0: from the start
  bool running = false;  // the seek comes while the graph runs, after it played to the end
  bool video = false;    // the file has pictures (rendered as far as the graph can)
};

class TimingCases : public VorbisDecoderTest, public ::testing::WithParamInterface<TimingCase> {};

// Every decoded sample carries ffmpeg's time of the same sound, within one sample, from the start
// and after a seek; after a seek the sound begins at the seek point, none of it missing. Also with
// pictures in the file (the demultiplexer seeks by their key frames), and while the graph runs.
TEST_P(TimingCases, TimesAreFfmpegsFromTheStartAndAfterASeek) {
  const Clip& c = ClipNamed(GetParam().name);
  ASSERT_FALSE(c.path.empty());
  const std::vector<RefFrame>& frames = ReferenceFrames(c);
  ASSERT_GT(frames.size(), 10u);
  Graph g;
  std::u16string name(c.path.begin(), c.path.end());
  const HRESULT rendered = g.graph->RenderFile(name.c_str(), nullptr);
  if (GetParam().video) {
    // VP8 has no decoder in this graph: its pin stays unconnected.
    ASSERT_TRUE(SUCCEEDED(rendered)) << std::hex << rendered;
  } else {
    ASSERT_EQ(S_OK, rendered);
  }
  IBaseFilter* decoder = g.FindClass(CLSID_VornVorbisDecoder);
  ASSERT_NE(nullptr, decoder);
  ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(c.channels, c.rate, true)));
  const double seek = GetParam().seek;
  if (GetParam().running) {
    ASSERT_EQ(EC_COMPLETE, g.RunToEnd());
    g.grab.Take();
  }
  if (seek > 0) {
    // While running, through the graph, as a player seeks: the graph runs on from the new place.
    IMediaSeeking* seeking = nullptr;
    IUnknown* seeker = GetParam().running ? static_cast<IUnknown*>(g.graph) : decoder;
    ASSERT_EQ(S_OK, seeker->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    LONGLONG at = LONGLONG(seek * 1e7);
    ASSERT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    seeking->Release();
  }
  decoder->Release();
  if (GetParam().running) {
    LONG code = 0;
    EXPECT_EQ(S_OK, g.events->WaitForCompletion(zrtest::kHangGuardMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
  } else {
    EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  }
  std::vector<Out> got = g.grab.Take();
  ASSERT_FALSE(got.empty());
  const double tick = 1e7 / c.rate;  // one sample in 100-ns units
  if (seek > 0) {
    EXPECT_GE(double(got[0].start), -tick);
    EXPECT_LE(double(got[0].start), tick);
  } else {
    EXPECT_NEAR(frames[0].at * tick, double(got[0].start), tick);
  }
  size_t checked = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(got[i].timed);
    int64_t n = int64_t(got[i].data.size() / 4 / size_t(c.channels));
    EXPECT_NEAR(double(got[i].stop - got[i].start), double(n) * tick, 2.0);
    // Where ffmpeg has this sample: the frame that begins within one sample of it (a piece cut at
    // the seek point: the frame that holds it, and the place in that frame).
    double at = double(got[i].start) / tick + seek * c.rate;
    const RefFrame* f = nullptr;
    for (const RefFrame& r : frames)
      if (i > 0 ? std::fabs(at - r.at) <= 1.0 : r.at - 1 <= at && at < r.at + double(r.samples) - 0.5) f = &r;
    // The end padding ffmpeg leaves out (the demultiplexer does not read it) comes last.
    if (!f && at >= frames.back().at + double(frames.back().samples) - 1) break;
    ASSERT_NE(nullptr, f) << "no frame of ffmpeg's at " << at;
    // A piece cut at the seek point begins within one sample of where ffmpeg's times put it.
    int64_t into = i > 0 ? 0 : std::max<int64_t>(0, std::llround(at - f->at));
    std::vector<float> ours(got[i].data.size() / 4);
    std::memcpy(ours.data(), got[i].data.data(), ours.size() * 4);
    const std::vector<float>& ref = c.reference;
    double worst = 1e9;
    size_t count = 0;
    for (int64_t shift : i > 0 ? std::vector<int64_t>{0} : std::vector<int64_t>{0, -1, 1}) {
      if (into + shift < 0) continue;
      size_t from = size_t(f->offset + into + shift) * size_t(c.channels);
      size_t len = std::min(ours.size(), ref.size() > from ? ref.size() - from : 0);
      double w = 0;
      for (size_t k = 0; k < len; ++k) w = std::max(w, double(std::fabs(ours[k] - ref[from + k])));
      if (w < worst) worst = w, count = len;
    }
    EXPECT_LT(worst, 1e-4) << at << " " << f->at;
    checked += count;
  }
  // Most of the sound after the seek point was there to check.
  double rest = frames.back().at + double(frames.back().samples) - seek * c.rate;
  EXPECT_GT(double(checked), 0.9 * rest * c.channels);
}

INSTANTIATE_TEST_SUITE_P(Files, TimingCases,
                         ::testing::Values(TimingCase{"stereo.ogg", 0}, TimingCase{"stereo.ogg", 0.5},
                                           TimingCase{"mono.ogg", 0.37}, TimingCase{"stereo.webm", 0},
                                           TimingCase{"stereo.webm", 0.5}, TimingCase{"late.webm", 0.61},
                                           TimingCase{"surround.mka", 0.43}, TimingCase{"stereo_mkvmerge.mka", 0},
                                           TimingCase{"stereo_mkvmerge.mka", 0.21},
                                           TimingCase{"stereo_mkvmerge.mka", 0.95},
                                           TimingCase{"low_mkvmerge.mka", 0.55},
                                           TimingCase{"stereo.webm", 0.5, true},
                                           TimingCase{"av_vp8.webm", 0.63, false, true},
                                           TimingCase{"av_vp8.webm", 0.63, true, true},
                                           TimingCase{"av_h264.mkv", 0.87, false, true},
                                           TimingCase{"av_h264.mkv", 0.37, true, true}),
                         [](const ::testing::TestParamInfo<TimingCase>& i) {
                           std::string n = std::string(i.param.name) + "_" + std::to_string(int(i.param.seek * 100));
                           if (i.param.running) n += "_running";
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Matroska without a Duration, or with an Info that cannot be read: a seek past the duration
// lands at the duration, and the graph's position is where it landed, the time its sound counts
// from.
TEST_F(VorbisDecoderTest, ASeekPastTheDurationMovesTheGraphsPosition) {
  struct Case {
    const char* file;
    std::string from, to;  // bytes changed in a copy of stereo.mka
  };
  const Case cases[] = {{"_noduration.mka", std::string("\x44\x89\x88", 3), std::string("\x44\x61\x88", 3)},
                        {"_noinfo.mka", "\x15\x49\xA9\x66", "\x15\x49\xA9\x67"}};
  const Clip& c = ClipNamed("stereo.mka");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::string bytes = fftest::ReadFile(c.path);
    size_t changed = 0;
    for (size_t at = bytes.find(k.from); at != std::string::npos; at = bytes.find(k.from, at + 1), ++changed)
      bytes.replace(at, k.to.size(), k.to);
    ASSERT_GE(changed, 1u);
    std::string path = c.path.substr(0, c.path.size() - 4) + k.file;
    fftest::WriteFile(path, bytes);
    e2e::Playback p;
    ASSERT_EQ(S_OK, p.Render(path));
    // Through the demultiplexer module.
    IBaseFilter* demux = nullptr;
    IEnumFilters* e = nullptr;
    ASSERT_EQ(S_OK, p.graph->EnumFilters(&e));
    for (IBaseFilter* f = nullptr; !demux && e->Next(1, &f, nullptr) == S_OK;) {
      CLSID id = GUID_NULL;
      f->GetClassID(&id);
      if (IsEqualGUID(id, kMkvDemultiplexer)) demux = f;
      else f->Release();
    }
    e->Release();
    ASSERT_NE(nullptr, demux);
    demux->Release();
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, p.seeking->GetDuration(&duration));
    EXPECT_GT(duration, 10000000);
    p.control->Pause();
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, p.control->GetState(20000, &state));
    LONGLONG far = duration + 20000000;
    ASSERT_EQ(S_OK, p.seeking->SetPositions(&far, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
    EXPECT_EQ(duration, far);
    ASSERT_EQ(S_OK, p.control->GetState(20000, &state));
    LONGLONG now = -1;
    EXPECT_EQ(S_OK, p.seeking->GetCurrentPosition(&now));
    EXPECT_EQ(duration, now);
  }
}

// Seeking asked of the decoder (the filter or its output pin: one pass-through) reaches the
// splitter; after a seek the decoder starts again from the new position.
TEST_F(VorbisDecoderTest, SeeksThroughToTheSplitter) {
  const Clip& c = ClipNamed("stereo.ogg");
  Graph g;
  std::u16string name(c.path.begin(), c.path.end());
  ASSERT_EQ(S_OK, g.graph->RenderFile(name.c_str(), nullptr));
  IBaseFilter* decoder = g.FindClass(CLSID_VornVorbisDecoder);
  ASSERT_NE(nullptr, decoder);
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, decoder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  IPin* out = nullptr;
  ASSERT_EQ(S_OK, decoder->FindPin(u"Out", &out));
  IMediaSeeking* pinSeeking = nullptr;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pinSeeking)));
  out->Release();
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  pinSeeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);  // both the filter
  a->Release();
  b->Release();
  pinSeeking->Release();
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_NEAR(double(duration), 13000000.0, 200000.0);
  ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(c.channels, c.rate, true)));
  decoder->Release();
  LONGLONG at = 5000000;
  ASSERT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  seeking->Release();
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  std::vector<Out> got = g.grab.Take();
  ASSERT_FALSE(got.empty());
  // Times count from the new start; about 0.8 s of audio follows it.
  EXPECT_LT(got[0].start, 200000);
  size_t frames = AsFloats(got).size() / size_t(c.channels);
  EXPECT_NEAR(double(frames), 0.8 * c.rate, 0.1 * c.rate);
}

// ---- the "ZV" framing ----

Bytes ZVFrame(const Bytes& payload, uint32_t order) {
  size_t size = payload.size() + 6;
  Bytes f = {0xFF, 0x88, uint8_t(size >> 8), uint8_t(size), uint8_t(order >> 24), uint8_t(order >> 16),
             uint8_t(order >> 8), uint8_t(order)};
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// The header-carrying wave format of the framed subtypes.
CMediaType FramedType(const GUID& subtype, int channels, int rate, const std::vector<Bytes>& headers) {
  Bytes block(kFramedHeadersOffset, 0);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(block.data());
  w->wFormatTag = kWaveFormatVorbisFramed;
  w->nChannels = WORD(channels);
  w->nSamplesPerSec = DWORD(rate);
  for (size_t i = 0; i < 3; ++i) {
    uint32_t n = uint32_t(headers[i].size());
    std::memcpy(block.data() + kFramedLengthsOffset + 4 * i, &n, 4);
  }
  for (const Bytes& h : headers) block.insert(block.end(), h.begin(), h.end());
  CMediaType mt;
  mt.SetFormat(block.data(), ULONG(block.size()));
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  return mt;
}

struct FramedCase {
  const char* label;
  const GUID* subtype;
  uint32_t firstOrder;  // order number of the first packet
  size_t chunk;         // input sample size the byte stream is cut into
  bool garbage;         // bytes (and frames too short for their header) between the frames
  int64_t firstStart;   // expected time of the first output sample, in samples
};

class FramedCases : public VorbisDecoderTest, public ::testing::WithParamInterface<FramedCase> {};

TEST_P(FramedCases, DecodesTheFramedStream) {
  const FramedCase& fc = GetParam();
  const Clip& c = ClipNamed("stereo.ogg");
  Packets p = ReadPackets(c.path);
  ASSERT_GT(p.packets.size(), 10u);
  Bytes stream;
  for (size_t i = 0; i < p.packets.size(); ++i) {
    if (fc.garbage) {
      Bytes junk = {0x00, 0xFF, 0x12, 0x88, 0xFF, 0x00, 0x55};
      if (i % 3 == 1) junk.insert(junk.end(), {0xFF, 0x88, 0x00, 0x03, 0, 0, 0, 7, 0x11});  // size below 6
      stream.insert(stream.end(), junk.begin(), junk.end());
    }
    Bytes f = ZVFrame(p.packets[i], fc.firstOrder + uint32_t((p.pts[i] - p.pts[0]) / 32));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  std::vector<Crafted> samples;
  for (size_t at = 0; at < stream.size(); at += fc.chunk) {
    Crafted s;
    s.data.assign(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + fc.chunk)));
    s.discontinuity = at == 0;
    samples.push_back(std::move(s));
  }
  Graph g;
  IBaseFilter* decoder = NewDecoder();
  ASSERT_EQ(S_OK, g.FromCrafted(FramedType(*fc.subtype, c.channels, c.rate, SplitHeaders(p.extradata)),
                                std::move(samples), decoder));
  ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(c.channels, c.rate, true)));
  decoder->Release();
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  std::vector<Out> got = g.grab.Take();
  ASSERT_FALSE(got.empty());
  std::vector<float> ours = AsFloats(got);
  // Every packet once: the end is not trimmed on this path.
  ASSERT_EQ(c.reference.size() + size_t(p.discardAtEnd) * size_t(c.channels), ours.size());
  ours.resize(c.reference.size());
  EXPECT_LT(MaxDifference(ours, c.reference), 1e-5);
  // The first packet only primes the decoder: the output starts at the second one's position.
  EXPECT_EQ((fc.firstStart + p.pts[1] - p.pts[0]) * 10000000 / c.rate, got[0].start);
}

const FramedCase kFramedCases[] = {
    // Frames in place, one input sample holding many.
    {"whole", &MEDIASUBTYPE_VorbisFramed, 0, 4096, false, 0},
    // Every frame split across samples, with garbage between frames.
    {"split", &MEDIASUBTYPE_VorbisFramed, 0, 37, true, 0},
    // The positions re-based on the first packet after a discontinuity.
    {"rebased", &MEDIASUBTYPE_VorbisHeaders, 1000, 101, true, 0},
    // Without re-basing, positions count from the last new segment (0).
    {"counted", &MEDIASUBTYPE_VorbisFramed, 1000, 101, false, 32000},
};

INSTANTIATE_TEST_SUITE_P(Framing, FramedCases, ::testing::ValuesIn(kFramedCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A framed type whose headers libvorbis refuses, or whose stream is not of the declared channels:
// the graph does not start, rather than run a decoder without its set-up.
TEST_F(VorbisDecoderTest, RefusedFramedHeadersFailTheStart) {
  const Clip& c = ClipNamed("stereo.ogg");
  Packets p = ReadPackets(c.path);
  std::vector<Bytes> good = SplitHeaders(p.extradata);
  ASSERT_EQ(3u, good.size());
  struct Case {
    const char* label;
    int channels;
    int damaged;  // header index made unreadable, -1 for none
  } const cases[] = {{"identification", 2, 0}, {"setup", 2, 2}, {"mono declared", 1, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    std::vector<Bytes> headers = good;
    if (k.damaged >= 0) std::fill(headers[size_t(k.damaged)].begin() + 1, headers[size_t(k.damaged)].end(), 0x5A);
    std::vector<Crafted> samples(1);
    samples[0].data = ZVFrame(p.packets[1], 4);
    Graph g;
    IBaseFilter* decoder = NewDecoder();
    ASSERT_EQ(S_OK, g.FromCrafted(FramedType(MEDIASUBTYPE_VorbisFramed, k.channels, c.rate, headers), samples,
                                  decoder));
    ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(k.channels, c.rate, false)));
    decoder->Release();
    HRESULT hr = g.control->Pause();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    g.control->Stop();
    EXPECT_TRUE(g.grab.Take().empty());
  }
}

// ---- damaged in-band input never crashes ----

struct DamageCase {
  const char* label;
  const char* clip;
  int declaredChannels;
  int kind;  // 0 bit flips, 1 cut packets, 2 an oversized sample, 3 audio before the headers,
             // 4 a setup header that does not decode
};

class DamageCases : public VorbisDecoderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageCases, NeverCrash) {
  const DamageCase& d = GetParam();
  const Clip& c = ClipNamed(d.clip);
  Packets p = ReadPackets(c.path);
  std::vector<Crafted> samples = InBandSamples(p);
  std::mt19937 rng(1234);
  for (size_t i = 3; i < samples.size(); ++i) {
    Bytes& b = samples[i].data;
    if (d.kind == 0 && i % 2 == 0)
      for (int k = 0; k < 4 && !b.empty(); ++k) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
    if (d.kind == 1 && i % 3 == 0) b.resize(b.size() / 3);
  }
  if (d.kind == 2) {
    Crafted big;
    big.data.assign(70000, 0x00);  // an audio packet larger than a queue slot
    big.start = samples.back().start + 1;
    big.hasStop = false;
    samples.insert(samples.begin() + 10, big);
  }
  if (d.kind == 3) samples.erase(samples.begin(), samples.begin() + 3);
  if (d.kind == 4) {
    Bytes& setup = samples[2].data;
    for (size_t k = 7; k < setup.size(); k += 3) setup[k] = uint8_t(setup[k] ^ 0xA5);
  }
  Graph g;
  IBaseFilter* decoder = NewDecoder();
  ASSERT_EQ(S_OK, g.FromCrafted(InBandType(d.declaredChannels, c.rate), std::move(samples), decoder));
  ASSERT_EQ(S_OK, g.GrabFrom(decoder, PcmType(d.declaredChannels, c.rate, d.kind % 2 == 1)));
  decoder->Release();
  LONG code = g.RunToEnd();
  // A damaged stream never aborts the graph: the other streams of a file go on.
  EXPECT_EQ(EC_COMPLETE, code);
  size_t frameBytes = size_t(d.declaredChannels) * (d.kind % 2 == 1 ? 4 : 2);
  std::vector<Out> got = g.grab.Take();
  for (const Out& o : got) EXPECT_EQ(0u, o.data.size() % frameBytes);
  if (d.declaredChannels != c.channels || d.kind >= 3) {
    // Headers that do not decode: reported once, nothing delivered, the stream ended.
    EXPECT_EQ(1, g.Seen(EC_STREAM_ERROR_STILLPLAYING));
    EXPECT_TRUE(got.empty());
  }
}

const DamageCase kDamageCases[] = {
    {"flipped_bits", "stereo.ogg", 2, 0},
    {"cut_packets", "surround.ogg", 6, 1},
    {"oversized_sample", "stereo.ogg", 2, 2},
    {"audio_before_headers", "stereo.ogg", 2, 3},
    {"damaged_setup_header", "stereo.ogg", 2, 4},
    // The stream's channels are not the declared ones: refused, never written past the output.
    {"more_channels_than_declared", "surround.ogg", 2, 0},
    {"fewer_channels_than_declared", "mono.ogg", 6, 1},
};

INSTANTIATE_TEST_SUITE_P(Damage, DamageCases, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The common control interface and the persistent stream are carried, not handed out.
TEST_F(VorbisDecoderTest, CommonInterfaceIsCarriedNotHandedOut) {
  IBaseFilter* f = NewDecoder();
  ASSERT_NE(nullptr, f);
  void* p = nullptr;
  EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IZMMCommon, &p));
  EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IPersistStream, &p));
  IZMAVBase* base = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IZMAVBase, reinterpret_cast<void**>(&base)));
  BSTR name = nullptr;
  EXPECT_EQ(S_OK, base->GetName(&name));
  EXPECT_EQ(std::u16string(u"Vorn Vorbis Decoder"), std::u16string(name));
  SysFreeString(name);
  base->Release();
  f->Release();

  HRESULT hr = S_OK;
  CUnknown* made = zvorbis::CVorbisDecoder::CreateInstance(nullptr, &hr);
  ASSERT_EQ(S_OK, hr);
  auto* d = dynamic_cast<zvorbis::CVorbisDecoder*>(made);
  ASSERT_NE(nullptr, d);
  d->NonDelegatingAddRef();
  IZMMCommon* common = d;
  LONG v = 0;
  EXPECT_EQ(S_OK, common->get_InputPinsCount(&v));
  EXPECT_EQ(1, v);
  BSTR pin = nullptr;
  EXPECT_EQ(S_OK, common->get_InputPinName(0, &pin));
  EXPECT_EQ(std::u16string(u"XForm In"), std::u16string(pin));
  SysFreeString(pin);
  EXPECT_EQ(E_INVALIDARG, common->get_OutputPinName(1, &pin));
  for (auto get : {&IZMMCommon::get_InChannels, &IZMMCommon::get_OutChannels, &IZMMCommon::get_InBitsPerSample,
                   &IZMMCommon::get_OutBitsPerSample}) {
    EXPECT_EQ(S_OK, (common->*get)(0, &v));
    EXPECT_EQ(-1, v);  // unconnected
  }
  EXPECT_EQ(E_NOTIMPL, common->LoadSettings());
  EXPECT_EQ(E_NOTIMPL, common->WriteToMemory(nullptr, &v));
  ULARGE_INTEGER size{};
  EXPECT_EQ(S_OK, static_cast<IPersistStream*>(d)->GetSizeMax(&size));
  EXPECT_EQ(24u, size.QuadPart);
  d->NonDelegatingRelease();
}

// ---- the parts on their own ----

TEST(ZVPacketParser, FramesSplitShortAndHidden) {
  Bytes payload = {1, 2, 3, 4, 5, 6, 7};
  Bytes stream = {0x12, 0xFF};  // garbage ending in half a sync word
  // A frame too short to hold its header, then a real one starting right after a lone 0xFF.
  Bytes shortFrame = {0xFF, 0x88, 0x00, 0x02, 0, 0, 0, 9};
  stream.insert(stream.end(), shortFrame.begin(), shortFrame.end());
  stream.push_back(0xFF);
  Bytes f = ZVFrame(payload, 1378);
  stream.insert(stream.end(), f.begin(), f.end());
  Bytes empty = ZVFrame({}, 5);
  stream.insert(stream.end(), empty.begin(), empty.end());
  for (size_t cut : {size_t(1), size_t(3), size_t(5), stream.size()}) {
    SCOPED_TRACE(cut);
    zvorbis::CZVPacketParser parser;
    std::vector<std::pair<Bytes, uint32_t>> got;
    for (size_t at = 0; at < stream.size(); at += cut) {
      parser.SetInput(stream.data() + at, std::min(cut, stream.size() - at));
      zvorbis::ZVPacket pk;
      while (parser.GetNextPacket(&pk)) got.emplace_back(Bytes(pk.data, pk.data + pk.size), pk.order);
    }
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(payload, got[0].first);
    EXPECT_EQ(1378u, got[0].second);
    EXPECT_TRUE(got[1].first.empty());
    EXPECT_EQ(5u, got[1].second);
  }
}

TEST(VorbisTimeStamper, TimesOfOrderNumbers) {
  zvorbis::CVorbisTimeStamper t;
  t.Init(44100);
  t.AddPacket(256, 0);
  t.AddPacket(2048, 1378);  // position 44,096
  REFERENCE_TIME start, stop;
  t.GetTimes(&start, &stop);
  EXPECT_EQ(9999092, start);
  EXPECT_EQ(REFERENCE_TIME((44096 + 576) * (10000000.0 / 44100)), stop);
  t.Rebase(1000);
  t.AddPacket(2048, 1000);
  t.GetTimes(&start, &stop);
  EXPECT_EQ(0, start);
  EXPECT_EQ(zvorbis::MulDivRound(10000000, 3, 2), 15000000);
  EXPECT_EQ(zvorbis::MulDivRound(1, 5, 2), 2);  // an exact half rounds down
  EXPECT_EQ(zvorbis::MulDivRound(1, 7, 4), 2);
}

TEST(VorbisPcm, ClipsAndMapsChannels) {
  EXPECT_EQ(32767, zvorbis::ToPcm16(1.2f, 1.0f));
  EXPECT_EQ(-32768, zvorbis::ToPcm16(-1.2f, 1.0f));
  EXPECT_EQ(16383, zvorbis::ToPcm16(1.0f, 0.5f));
  EXPECT_EQ(0, zvorbis::ToPcm16(std::nanf(""), 1.0f));
  EXPECT_EQ((std::vector<int>{0, 2, 1, 4, 5, 3}), zvorbis::ChannelMap(6));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), zvorbis::ChannelMap(5));
  // Six decoded channels written in the wave order.
  float planes[6][1] = {{1}, {2}, {3}, {4}, {5}, {6}};
  float* pcm[6] = {planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]};
  float out[6] = {};
  std::vector<int> map = zvorbis::ChannelMap(6);
  zvorbis::WriteMappedFrames(reinterpret_cast<uint8_t*>(out), pcm, 1, 6, map.data(), true, false, 1.0f);
  EXPECT_EQ((std::vector<float>{1, 3, 2, 6, 4, 5}), std::vector<float>(out, out + 6));
  // The framed path writes nothing for more than two channels.
  float framed[6] = {9, 9, 9, 9, 9, 9};
  zvorbis::ConvertFramedPcm(reinterpret_cast<uint8_t*>(framed), pcm, 3, 1, 6);
  EXPECT_EQ(9.0f, framed[0]);
}

}  // namespace
