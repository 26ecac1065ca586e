// The Vorbis decoder module registered as regsvr registers it: behind the system splitter (Ogg,
// Matroska and WebM files made by ffmpeg at test time) and behind a source of crafted samples
// (the "ZV" framing, damaged and oversized packets, refused headers). Decoded samples are checked
// against ffmpeg's own decode of the same file.
#include <dshow.h>
#include <gtest/gtest.h>
#include <qedit.h>
#include <streams.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "e2e_support.h"
#include "ff_support.h"
#include "system_objects.h"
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

class VorbisDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(reg_, cookie_);
    module_ = LoadLibraryA(ZV_MODULE_PATH);
    ASSERT_NE(nullptr, module_);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
    dir_ = new zrtest::TempDir;
    clips_ = new std::vector<Clip>;
    // Mono, stereo and 5.1 in Ogg; stereo and 5.1 in Matroska audio; stereo in WebM.
    struct Make {
      const char* name;
      int channels, rate;
      const char* layout;
    } const makes[] = {{"mono.ogg", 1, 44100, "mono"},  {"stereo.ogg", 2, 48000, "stereo"},
                       {"surround.ogg", 6, 48000, "5.1"}, {"stereo.mka", 2, 44100, "stereo"},
                       {"surround.mka", 6, 44100, "5.1"}, {"stereo.webm", 2, 48000, "stereo"}};
    for (const Make& m : makes) {
      Clip c;
      c.path = dir_->file(m.name);
      c.channels = m.channels;
      c.rate = m.rate;
      std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=1.3:r=" + std::to_string(m.rate) +
                        "' -f lavfi -i 'anoisesrc=d=1.3:a=0.3:r=" + std::to_string(m.rate) +
                        ":seed=7' -filter_complex '[0][1]amix=inputs=2,aformat=channel_layouts=" + m.layout +
                        "' -c:a libvorbis -q:a 3 '" + c.path + "' && echo ok";
      ASSERT_EQ("ok\n", fftest::Run(cmd)) << m.name;
      std::string raw = c.path + ".f32";
      ASSERT_EQ("ok\n", fftest::Run("ffmpeg -nostdin -v error -y -c:a vorbis -i '" + c.path + "' -f f32le '" + raw +
                                    "' && echo ok"));
      c.reference = ReadFloats(raw);
      std::string first = fftest::Run("ffprobe -v error -select_streams a:0 -show_entries frame=pts -of csv=p=0 '" +
                                      c.path + "' | head -1");
      double pts = std::atof(first.c_str());
      // Ogg counts in samples; Matroska in milliseconds.
      c.firstSample = c.path.find(".ogg") != std::string::npos ? int64_t(pts) : int64_t(std::llround(pts * c.rate / 1000));
      clips_->push_back(std::move(c));
    }
  }
  static void TearDownTestSuite() {
    delete clips_;
    delete dir_;
    if (module_) {
      auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllUnregisterServer"));
      if (unreg) unreg();
      FreeLibrary(module_);
    }
    dshowtest::UnregisterForSuite(reg_, cookie_);
  }

  static const Clip& ClipNamed(const std::string& name) {
    for (const Clip& c : *clips_)
      if (c.path.size() >= name.size() && c.path.compare(c.path.size() - name.size(), name.size(), name) == 0)
        return c;
    static Clip none;
    return none;
  }

  static IBaseFilter* NewDecoder() {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VornVorbisDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    return f;
  }

  static inline zrtest::RegistryScope* reg_ = nullptr;
  static inline DWORD cookie_ = 0;
  static inline HMODULE module_ = nullptr;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline std::vector<Clip>* clips_ = nullptr;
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

  // Runs to the end; the event code that ended it (0 on time-out).
  LONG RunToEnd() {
    if (FAILED(control->Run())) return 0;
    LONG code = 0;
    if (events->WaitForCompletion(20000, &code) != S_OK) return 0;
    return code;
  }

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
};

class FileCases : public VorbisDecoderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCases, DecodesAsFfmpegDoes) {
  const Clip& c = ClipNamed(GetParam().name);
  ASSERT_FALSE(c.path.empty());
  Graph g;
  IBaseFilter* decoder = nullptr;
  int64_t extra = 0;  // frames beyond ffmpeg's: the end padding a packet without stop time keeps
  if (c.path.find(".ogg") != std::string::npos) {
    // Through the system splitter, our decoder picked by its registration alone.
    std::u16string name(c.path.begin(), c.path.end());
    ASSERT_EQ(S_OK, g.graph->RenderFile(name.c_str(), nullptr));
    decoder = g.FindClass(CLSID_VornVorbisDecoder);
    ASSERT_NE(nullptr, decoder) << "our decoder is not in the graph";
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
  ExpectContiguous(got, c, frameBytes, extra || c.path.find(".ogg") == std::string::npos ? 10000.0 : 2.0);
  size_t expected = c.reference.size() + size_t(extra) * size_t(c.channels);
  if (GetParam().asFloat) {
    std::vector<float> ours = AsFloats(got);
    ASSERT_EQ(expected, ours.size());
    // libvorbis and FFmpeg's own decoder agree to float rounding, not bit for bit.
    EXPECT_LT(MaxDifference(ours, c.reference), 1e-5);
  } else {
    std::vector<int16_t> ours = AsShorts(got);
    ASSERT_EQ(expected, ours.size());
    int worst = 0;
    for (size_t i = 0; i < c.reference.size(); ++i)
      worst = std::max(worst, std::abs(int(ours[i]) - int(zvorbis::ToPcm16(c.reference[i], 1.0f))));
    EXPECT_LE(worst, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileCases,
                         ::testing::Values(FileCase{"mono.ogg", false}, FileCase{"stereo.ogg", true},
                                           FileCase{"surround.ogg", false}, FileCase{"surround.ogg", true},
                                           FileCase{"stereo.mka", false}, FileCase{"surround.mka", true},
                                           FileCase{"stereo.webm", true}));

}  // namespace
