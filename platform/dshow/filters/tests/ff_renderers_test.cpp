// Sample Grabber and Null Renderer at the end of a decoding chain.
#include <gtest/gtest.h>

#include <evcode.h>
#include <qedit.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <atomic>

#include "ff_filters.h"

namespace {

class CountingCallback final : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: the object belongs to the test that declares it and is not deleted through
  // COM.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The grabber calls this when SetCallback got 0, and BufferCB when it got 1. The separate
  // counters let a test see which of the two was used.
  STDMETHODIMP SampleCB(double t, IMediaSample* s) override {
    ++samples;
    lastTime = t;
    // The sample is on loan for the length of the call, so its size is noted and no pointer is
    // kept.
    lastSize = s->GetActualDataLength();
    return S_OK;
  }
  STDMETHODIMP BufferCB(double t, BYTE*, LONG n) override {
    ++buffers;
    lastTime = t;
    lastSize = n;
    return S_OK;
  }
  // Written on the streaming thread and read by the test, hence atomic. A lastTime of -1 means
  // that no callback has come yet.
  std::atomic<int> samples{0}, buffers{0};
  std::atomic<LONG> lastSize{0};
  std::atomic<double> lastTime{-1};
};

// File source -> splitter -> video decoder -> grabber -> null renderer.
struct GrabChain {
  fftest::EventGraph graph;
  // Holds the one reference to each filter that the destructor gives back. Walking it backwards
  // gives the order from renderer to source that Run and Stop need.
  std::vector<IBaseFilter*> filters;  // in stream order
  // Borrowed from filters and not released separately, unlike sg, which has a reference of its
  // own.
  IBaseFilter* grabber = nullptr;
  ISampleGrabber* sg = nullptr;

  IBaseFilter* Make(const CLSID& c) {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CreateSystemFilter(c, &f));
    // Joining the graph is what gives the filter an event sink; without it WaitEvent would never
    // see its EC_COMPLETE.
    f->JoinFilterGraph(&graph, u"f");
    filters.push_back(f);
    return f;
  }
  static HRESULT Link(IBaseFilter* a, const char16_t* out, IBaseFilter* b, const char16_t* in) {
    IPin* po = nullptr;
    IPin* pi = nullptr;
    if (FAILED(a->FindPin(out, &po)) || FAILED(b->FindPin(in, &pi))) return E_FAIL;
    // A null type leaves the choice to the two pins. Once they are connected they hold each other,
    // so the references from FindPin can go.
    HRESULT hr = po->Connect(pi, nullptr);
    po->Release();
    pi->Release();
    return hr;
  }
  explicit GrabChain(const std::string& path) {
    IBaseFilter* src = Make(CLSID_AsyncReader);
    IFileSourceFilter* fs = nullptr;
    src->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
    // Widens byte by byte, which is right for plain ASCII paths.
    std::u16string name(path.begin(), path.end());
    // The file is loaded before any link is made, since the splitter reads it while connecting and
    // needs its contents to know its streams.
    EXPECT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
    fs->Release();
    IBaseFilter* spl = Make(CLSID_ZrFFmpegSplitter);
    IBaseFilter* dec = Make(CLSID_ZrFFmpegVideoDecoder);
    grabber = Make(CLSID_SampleGrabber);
    IBaseFilter* nul = Make(CLSID_NullRenderer);
    EXPECT_EQ(S_OK, grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg)));
    // The fields left zero act as wildcards. It is set before linking because it limits what the
    // grabber's input accepts, which makes the decoder deliver RGB24.
    AM_MEDIA_TYPE want{};
    want.majortype = MEDIATYPE_Video;
    want.subtype = MEDIASUBTYPE_RGB24;
    EXPECT_EQ(S_OK, sg->SetMediaType(&want));
    // The links go downstream: a filter can offer output types only once its input is settled, and
    // the splitter's Video pin depends on the file read through its input.
    EXPECT_EQ(S_OK, Link(src, u"Output", spl, u"Input"));
    EXPECT_EQ(S_OK, Link(spl, u"Video", dec, u"In"));
    EXPECT_EQ(S_OK, Link(dec, u"Out", grabber, u"In"));
    EXPECT_EQ(S_OK, Link(grabber, u"Out", nul, u"In"));
  }
  void Run() {
    // Renderer first, source last, so that every receiver is ready before data reaches it. All
    // filters are paused before any of them runs.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Pause();
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Run(0);
  }
  ~GrabChain() {
    // Everything stops before the pins come apart, as a connection cannot be broken while its
    // filter is active.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Stop();
    for (IBaseFilter* f : filters) {
      for (IPin* p : fftest::Pins(f)) {
        p->Disconnect();
        p->Release();
      }
    }
    if (sg) sg->Release();
    for (IBaseFilter* f : filters) {
      // The filters leave the graph in the destructor's body, while the graph member still exists;
      // they must not report to it afterwards.
      f->JoinFilterGraph(nullptr, nullptr);
      f->Release();
    }
  }
};

TEST(FFSampleGrabber, GrabsEveryFrameInTheTypeAskedFor) {
  zrtest::TempDir dir;
  std::string path = dir.file("v.avi");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v mpeg4", true, false));
  GrabChain chain(path);
  CountingCallback cb;
  ASSERT_EQ(S_OK, chain.sg->SetCallback(&cb, 0));
  ASSERT_EQ(S_OK, chain.sg->SetBufferSamples(TRUE));
  LONG size = 0;
  // A null buffer asks for the size alone. Before the first sample there is nothing to measure,
  // hence the wrong state.
  EXPECT_EQ(VFW_E_WRONG_STATE, chain.sg->GetCurrentBuffer(&size, nullptr));  // nothing yet
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, chain.sg->GetConnectedMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, mt.subtype));
  // GetConnectedMediaType hands over a copy with its own format block, which the caller has to
  // free.
  FreeMediaType(mt);
  chain.Run();
  // The counters are read after the end of the stream, when no more frames are due.
  ASSERT_TRUE(chain.graph.WaitEvent(EC_COMPLETE));
  EXPECT_EQ(fftest::ProbeFrames(path, "v:0"), cb.samples.load());
  // 64 x 48 pixels of 3 bytes make 9216. A row of 192 bytes is already a multiple of 4, so no
  // padding is added.
  EXPECT_EQ(64 * 48 * 3, cb.lastSize.load());
  // At 10 frames a second the tenth and last frame starts at 0.9 s.
  EXPECT_NEAR(0.9, cb.lastTime.load(), 0.001);
  ASSERT_EQ(S_OK, chain.sg->GetCurrentBuffer(&size, nullptr));
  EXPECT_EQ(64 * 48 * 3, size);
  // LONG elements give the alignment the call's type asks for. The extra element covers a size
  // that is not a multiple of 4: here 9216 / 4 + 1 = 2305.
  std::vector<LONG> buf(size_t(size) / sizeof(LONG) + 1);
  // The size is also an input, the room in the buffer: 100 bytes cannot take a frame of 9216,
  // however large buf really is.
  LONG small = 100;
  EXPECT_EQ(E_OUTOFMEMORY, chain.sg->GetCurrentBuffer(&small, buf.data()));
  EXPECT_EQ(S_OK, chain.sg->GetCurrentBuffer(&size, buf.data()));
  // testsrc's last frame is not all one colour.
  auto* bytes = reinterpret_cast<const BYTE*>(buf.data());
  bool varied = false;
  for (LONG i = 3; i < size && !varied; ++i) varied = bytes[i] != bytes[0];
  EXPECT_TRUE(varied);
  IMediaSample* s = nullptr;
  EXPECT_EQ(E_NOTIMPL, chain.sg->GetCurrentSample(&s));
  // Only 0 and 1 name a callback method.
  EXPECT_EQ(E_INVALIDARG, chain.sg->SetCallback(&cb, 2));
}

TEST(FFSampleGrabber, OneShotTakesOneSampleAndEndsTheStream) {
  zrtest::TempDir dir;
  std::string path = dir.file("v.mp4");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p", true, false));
  GrabChain chain(path);
  CountingCallback cb;
  ASSERT_EQ(S_OK, chain.sg->SetCallback(&cb, 1));
  ASSERT_EQ(S_OK, chain.sg->SetOneShot(TRUE));
  chain.Run();
  // The clip has more frames than the one taken, so completion here comes from the one-shot mode
  // and not from the end of the file.
  ASSERT_TRUE(chain.graph.WaitEvent(EC_COMPLETE));
  EXPECT_EQ(1, cb.buffers.load());
  // SetCallback got 1, so the sample must arrive through BufferCB and not through both methods.
  EXPECT_EQ(0, cb.samples.load());
  EXPECT_EQ(64 * 48 * 3, cb.lastSize.load());
}

TEST(FFSampleGrabber, RefusesTypesOtherThanTheOneSet) {
  IBaseFilter* g = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_SampleGrabber, &g));
  ISampleGrabber* sg = nullptr;
  ASSERT_EQ(S_OK, g->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg)));
  AM_MEDIA_TYPE want{};
  // The major type alone is set, so the input has to take any audio type and refuse video.
  want.majortype = MEDIATYPE_Audio;
  ASSERT_EQ(S_OK, sg->SetMediaType(&want));
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, g->FindPin(u"In", &in));
  CMediaType video(&MEDIATYPE_Video);
  CMediaType audio(&MEDIATYPE_Audio);
  // S_FALSE is a success code, so SUCCEEDED would take this refusal for consent; the exact value
  // matters.
  EXPECT_EQ(S_FALSE, in->QueryAccept(&video));
  EXPECT_EQ(S_OK, in->QueryAccept(&audio));
  AM_MEDIA_TYPE mt{};
  // The type set above is a wish, not a connection, so there is still no connected type to report.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, sg->GetConnectedMediaType(&mt));
  in->Release();
  sg->Release();
  g->Release();
}

TEST(FFNullRenderer, TakesAnyTypeAndCompletes) {
  zrtest::TempDir dir;
  std::string path = dir.file("a.wav");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:a pcm_s16le", false, true));
  fftest::EventGraph graph;
  IBaseFilter* src = nullptr;
  IBaseFilter* spl = nullptr;
  IBaseFilter* nul = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &src));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &spl));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_NullRenderer, &nul));
  // All three join the graph first, so that the renderer's EC_COMPLETE reaches it.
  for (IBaseFilter* f : {src, spl, nul}) f->JoinFilterGraph(&graph, u"f");
  IFileSourceFilter* fs = nullptr;
  src->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  ASSERT_EQ(S_OK, GrabChain::Link(src, u"Output", spl, u"Input"));
  // The null renderer was given no type, so the link succeeds with whatever the splitter offers,
  // here PCM audio without a decoder.
  ASSERT_EQ(S_OK, GrabChain::Link(spl, u"Audio", nul, u"In"));
  CLSID id{};
  nul->GetClassID(&id);
  EXPECT_TRUE(IsEqualCLSID(CLSID_NullRenderer, id));
  // The same order as GrabChain::Run: the renderer is ready before the source delivers.
  for (IBaseFilter* f : {nul, spl, src}) f->Pause();
  for (IBaseFilter* f : {nul, spl, src}) f->Run(0);
  ASSERT_TRUE(graph.WaitEvent(EC_COMPLETE));
  // Stopping comes first, as the pins of an active filter cannot be disconnected.
  for (IBaseFilter* f : {nul, spl, src}) f->Stop();
  for (IBaseFilter* f : {src, spl, nul}) {
    for (IPin* p : fftest::Pins(f)) {
      p->Disconnect();
      p->Release();
    }
    f->JoinFilterGraph(nullptr, nullptr);
    f->Release();
  }
}

}  // namespace
