// Helpers of the end-to-end tests: clips made by the ffmpeg program, a registry with the system
// filters registered, and playback graphs whose streams end in a Sample Grabber that counts what
// passes and a Null Renderer.
#pragma once

#include <gtest/gtest.h>

#include <evcode.h>
#include <qedit.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ff_filters.h"
#include "system_objects.h"
#include "zr_test.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace e2e {

// A clip of `seconds` made by ffmpeg: a 176x144 test pattern at 25 fps and/or a stereo 44.1 kHz
// tone, with the codec options given.
inline bool MakeClip(const std::string& path, const std::string& codecs, bool video, bool audio,
                     double seconds = 2.0) {
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y";
  if (video) cmd << " -f lavfi -i testsrc=size=176x144:rate=25:duration=" << seconds;
  if (audio) cmd << " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << seconds;
  if (audio) cmd << " -ac 2";
  cmd << " " << codecs << " '" << path << "' 2>&1 && echo ok";
  return fftest::Run(cmd.str()).find("ok") != std::string::npos;
}

// ffprobe's value of one entry of a stream ("v:0", "a:0"), e.g. "duration"; NaN when missing.
inline double ProbeStreamValue(const std::string& path, const std::string& stream, const std::string& entry) {
  std::string t = fftest::Run("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
                              " -of csv=p=0 '" + path + "'");
  if (t.empty() || t[0] == 'N') return NAN;
  return std::atof(t.c_str());
}

// ffprobe's decoded frame times (seconds, presentation order) of a stream; a frame without a
// time follows the one before by the same step as the two before it.
inline std::vector<double> ProbeFrameTimes(const std::string& path, const std::string& stream) {
  std::string t = fftest::Run("ffprobe -v error -select_streams " + stream +
                              " -show_entries frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'");
  std::vector<double> out;
  std::istringstream in(t);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != 'N') {
      out.push_back(std::atof(line.c_str()));
    } else if (out.size() >= 2) {
      out.push_back(out.back() + (out.back() - out[out.size() - 2]));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// FNV-1a of bytes.
inline uint64_t Hash(const BYTE* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// ffmpeg's decoded pictures of the first video stream as I420, one hash per picture.
inline std::vector<uint64_t> ProbePictureHashes(const std::string& path, size_t pictureBytes) {
  std::string raw = fftest::Run("ffmpeg -nostdin -v error -i '" + path +
                                "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
  std::vector<uint64_t> out;
  for (size_t at = 0; at + pictureBytes <= raw.size(); at += pictureBytes)
    out.push_back(Hash(reinterpret_cast<const BYTE*>(raw.data()) + at, pictureBytes));
  return out;
}

// The container's start time in seconds (0 when it has none).
inline double ProbeStart(const std::string& path) {
  std::string t = fftest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "'");
  return t.empty() || t[0] == 'N' ? 0 : std::atof(t.c_str());
}

// Key frame times (seconds from the container's start) of the first video stream.
inline std::vector<double> ProbeKeyTimes(const std::string& path) {
  std::string index = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=index -of csv=p=0 '" +
                                  path + "'");
  int stream = std::atoi(index.c_str());
  double start = ProbeStart(path);
  std::vector<double> keys;
  for (const fftest::ProbePacket& p : fftest::ProbePackets(path))
    if (p.stream == stream && p.key && p.hasPts) keys.push_back(p.pts - start);
  std::sort(keys.begin(), keys.end());
  return keys;
}

struct Got {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = false, discontinuity = false;
  LONG size = 0;
  uint64_t hash = 0;  // of the sample's bytes
};

// What a Sample Grabber passed on, from its streaming thread.
class Collector final : public ISampleGrabberCB {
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
    Got g;
    HRESULT t = s->GetTime(&g.start, &g.stop);
    g.timed = t == S_OK;
    g.discontinuity = s->IsDiscontinuity() == S_OK;
    g.size = s->GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(s->GetPointer(&data)) && data && g.size > 0) g.hash = Hash(data, size_t(g.size));
    std::lock_guard<std::mutex> l(m_);
    got_.push_back(g);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  std::vector<Got> Take() {
    std::lock_guard<std::mutex> l(m_);
    std::vector<Got> out;
    out.swap(got_);
    return out;
  }
  std::vector<Got> Samples() {
    std::lock_guard<std::mutex> l(m_);
    return got_;
  }

 private:
  std::mutex m_;
  std::vector<Got> got_;
};

inline LONGLONG Units(double seconds) { return LONGLONG(std::llround(seconds * UNITS)); }

// A test with its own registry holding the system filters, and COM joined.
class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &mapperCookie_));
    factory->Release();
  }
  void TearDown() override {
    if (mapperCookie_) CoRevokeClassObject(mapperCookie_);
    RegisterSystemFilters(FALSE);
    CoUninitialize();
  }

  zrtest::RegistryScope registry_;
  zrtest::TempDir dir_;
  DWORD mapperCookie_ = 0;
};

// A graph that plays a file into Sample Grabber -> Null Renderer pairs: one for decoded video
// (I420) and one for PCM audio, added before RenderFile, which takes filters already in the graph
// first. No sync source: samples flow as fast as they are decoded.
class Playback {
 public:
  Playback() {
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph)));
    if (!graph) return;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    NoClock();
  }
  ~Playback() {
    if (control) control->Stop();
    for (IBaseFilter* f : added_) f->Release();
    if (seeking) seeking->Release();
    if (events) events->Release();
    if (control) control->Release();
    if (graph) graph->Release();
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  void NoClock() {
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    EXPECT_EQ(S_OK, mf->SetSyncSource(nullptr));
    mf->Release();
  }

  // RenderFile, then every renderer it chose is replaced by a Sample Grabber (calling the
  // video or audio collector back) and a Null Renderer, on the same media type.
  HRESULT Render(const std::string& path) {
    std::u16string name(path.begin(), path.end());
    HRESULT hr = graph->RenderFile(name.c_str(), nullptr);
    if (FAILED(hr)) return hr;
    for (IBaseFilter* r : Renderers()) {
      HRESULT s = Replace(r);
      r->Release();
      if (FAILED(s)) return s;
    }
    return hr;
  }

  // The graph's filters with connected input pins and no output pins (each with a reference).
  std::vector<IBaseFilter*> Renderers() {
    std::vector<IBaseFilter*> out;
    IEnumFilters* e = nullptr;
    if (FAILED(graph->EnumFilters(&e))) return out;
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      bool outputs = false, connected = false;
      for (IPin* p : fftest::Pins(f)) {
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        IPin* peer = nullptr;
        if (d == PINDIR_OUTPUT) outputs = true;
        else if (p->ConnectedTo(&peer) == S_OK) connected = true;
        if (peer) peer->Release();
        p->Release();
      }
      if (!outputs && connected) out.push_back(f);
      else f->Release();
    }
    e->Release();
    return out;
  }

  // The filter's class.
  static CLSID ClassOf(IBaseFilter* f) {
    CLSID id = GUID_NULL;
    f->GetClassID(&id);
    return id;
  }

  // Puts Sample Grabber -> Null Renderer where the renderer was.
  HRESULT Replace(IBaseFilter* renderer) {
    std::vector<IPin*> pins = fftest::Pins(renderer);
    if (pins.empty()) return E_FAIL;
    IPin* up = nullptr;
    HRESULT hr = pins[0]->ConnectedTo(&up);
    AM_MEDIA_TYPE mt{};
    if (SUCCEEDED(hr)) hr = pins[0]->ConnectionMediaType(&mt);
    for (IPin* p : pins) p->Release();
    if (FAILED(hr)) {
      if (up) up->Release();
      return hr;
    }
    bool video = IsEqualGUID(mt.majortype, MEDIATYPE_Video);
    hr = graph->RemoveFilter(renderer);  // disconnects it
    IBaseFilter* grabber = nullptr;
    IBaseFilter* null = nullptr;
    if (SUCCEEDED(hr)) hr = CreateSystemFilter(CLSID_SampleGrabber, &grabber);
    if (SUCCEEDED(hr)) hr = CreateSystemFilter(CLSID_NullRenderer, &null);
    if (grabber) added_.push_back(grabber);
    if (null) added_.push_back(null);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(grabber, video ? u"video grabber" : u"audio grabber");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(null, video ? u"video null" : u"audio null");
    ISampleGrabber* sg = nullptr;
    if (SUCCEEDED(hr)) hr = grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
    if (SUCCEEDED(hr)) {
      AM_MEDIA_TYPE want{};
      want.majortype = mt.majortype;
      want.subtype = mt.subtype;
      sg->SetMediaType(&want);
      sg->SetCallback(video ? &videoSamples : &audioSamples, 0);
      sg->Release();
    }
    IPin* in = nullptr;
    IPin* out = nullptr;
    IPin* nullIn = nullptr;
    if (SUCCEEDED(hr)) hr = grabber->FindPin(u"In", &in);
    if (SUCCEEDED(hr)) hr = grabber->FindPin(u"Out", &out);
    if (SUCCEEDED(hr)) hr = null->FindPin(u"In", &nullIn);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(up, in, &mt);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out, nullIn, nullptr);
    for (IPin* p : {in, out, nullIn, up})
      if (p) p->Release();
    FreeMediaType(mt);
    return hr;
  }

  // Waits (up to 30 s) for the end of the stream; the code that ended it.
  LONG WaitEnd() {
    LONG code = 0;
    if (events->WaitForCompletion(zrtest::kHangGuardMs, &code) != S_OK) return 0;
    return code;
  }

  // Every queued event code, parameters freed.
  std::vector<LONG> DrainEvents() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      codes.push_back(code);
      events->FreeEventParams(code, p1, p2);
    }
    return codes;
  }

  // The format of the audio reaching the grabber.
  WAVEFORMATEX AudioFormat() {
    WAVEFORMATEX w{};
    for (IBaseFilter* f : added_) {
      ISampleGrabber* sg = nullptr;
      if (FAILED(f->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg)))) continue;
      AM_MEDIA_TYPE mt{};
      if (SUCCEEDED(sg->GetConnectedMediaType(&mt))) {
        if (IsEqualGUID(mt.majortype, MEDIATYPE_Audio) && mt.cbFormat >= sizeof(WAVEFORMATEX))
          std::memcpy(&w, mt.pbFormat, sizeof w);
        FreeMediaType(mt);
      }
      sg->Release();
    }
    return w;
  }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IMediaSeeking* seeking = nullptr;
  Collector videoSamples, audioSamples;

 private:
  std::vector<IBaseFilter*> added_;
};

}  // namespace e2e
