// The capture graph builders: pins by category and type, RenderStream from a capture-like test
// source and from a file, the Smart Tee for a device without a preview pin, FindInterface,
// ControlStream, the output file section written to an AVI file, and capture file handling.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <evcode.h>
#include <qedit.h>
#include <streams/source.h>
#include <streams/strmctl.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "ff_support.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

// Widens each byte to one UTF-16 unit, which is right for ASCII paths and names but does not
// decode multi-byte UTF-8. The cast through unsigned char stops sign extension where char is
// signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string U16(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(char16_t(static_cast<unsigned char>(c)));
  return out;
}

// Samples per pin and run. At a tenth of a second each this is 1.2 seconds of stream time, and the
// tests compare both the grabber's count and the frames in the written AVI with it.
constexpr int kFrames = 12;
// A row is 64 * 3 = 192 bytes, already a multiple of four, so kW * kH * 3 = 9216 is the full RGB24
// image size. A width that is not a multiple of four would need row padding in GetMediaType and
// Bytes. The AVI test also spells these numbers out in the text it searches for.
constexpr LONG kW = 64, kH = 48;

// ---- a capture device stand-in: video capture pin, optional preview pin, audio capture pin ----

class DeviceStream final : public CSourceStream, public IKsPropertySet, public CBaseStreamControl {
 public:
  // The CSourceStream constructor adds the pin to the filter `f`, so the order in which pins are
  // built is the order in which they are enumerated. `audio` selects both the media type and the
  // buffer size.
  DeviceStream(HRESULT* phr, CSource* f, LPCWSTR name, const GUID& category, bool audio)
      : CSourceStream(NAME("Device stream"), phr, f, name), category_(category), audio_(audio) {}
  // Several bases bring in IUnknown. This gives the class one set of its methods, forwarding to
  // the owner, so that every interface of the pin shares one identity.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast selects the base whose vtable the caller will use, and GetInterface adds the
    // reference the caller must release.
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMStreamControl)) return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // Answers the one property by which a pin tells its category. The set is checked first, then the
  // id, then the buffer, so each kind of refusal has its own error code.
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // The buffer must hold a whole GUID before the copy below. A null or short one is refused
    // instead of being partly filled.
    if (!data || cb < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // Get only, in keeping with Set, which returns E_NOTIMPL.
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

 protected:
  // The pin has a single type, so the one-argument form is enough: the base class offers it at
  // index 0 and checks proposed types against it. The format block is allocated inside `pmt`,
  // which owns it.
  HRESULT GetMediaType(CMediaType* pmt) override {
    if (audio_) {
      auto* w = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
      std::memset(w, 0, sizeof *w);
      w->wFormatTag = WAVE_FORMAT_PCM;
      w->nChannels = 1;
      w->nSamplesPerSec = 8000;
      w->wBitsPerSample = 16;
      // One channel of 16 bits makes 2 bytes per block, and 8000 blocks a second make the 16000
      // bytes below. These fields must change together.
      w->nBlockAlign = 2;
      w->nAvgBytesPerSec = 16000;
      pmt->SetType(&MEDIATYPE_Audio);
      pmt->SetSubtype(&MEDIASUBTYPE_PCM);
      pmt->SetFormatType(&FORMAT_WaveFormatEx);
      pmt->SetSampleSize(2);
      return S_OK;
    }
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // The allocated block is not cleared by the allocation. Zeroing it leaves the rectangles empty
    // and biCompression at 0, which is BI_RGB.
    std::memset(v, 0, sizeof *v);
    // UNITS is one second in 100 ns steps, so this is 1,000,000, or 100 ms per frame. FillBuffer
    // uses the same step for its time stamps.
    v->AvgTimePerFrame = UNITS / 10;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = kW;
    v->bmiHeader.biHeight = kH;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    v->bmiHeader.biSizeImage = kW * kH * 3;
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_RGB24);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetSampleSize(kW * kH * 3);
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  // Size of one sample. Audio: 1600 bytes / 2 bytes per block = 800 blocks, which last 100 ms at
  // 8000 Hz and so match the stamps FillBuffer gives to audio and video alike. Video: one
  // 9216-byte frame.
  LONG Bytes() const { return audio_ ? 1600 : kW * kH * 3; }
  // Raises the downstream pin's request where it is too small and never lowers it: a request for 8
  // buffers stays 8, a request for 1 becomes 3.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES want = *request, actual;
    if (want.cBuffers < 3) want.cBuffers = 3;
    if (want.cbBuffer < Bytes()) want.cbBuffer = Bytes();
    HRESULT hr = alloc->SetProperties(&want, &actual);
    // SetProperties can succeed and still grant less than was asked, so the real size is checked
    // too. FillBuffer writes Bytes() bytes without looking at the buffer's capacity and relies on
    // this.
    return FAILED(hr) ? hr : (actual.cbBuffer >= Bytes() ? S_OK : E_FAIL);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE tells the base class's loop that the stream is over, and it then sends end of
    // stream. Without that the renderers would not complete and RunToEnd would wait until its
    // timeout.
    if (next_ >= kFrames) return S_FALSE;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    // Each sample gets its own fill value, from 0x20 for the first to 0x20 + 11 * 8 = 0x78 for the
    // last, all within one byte.
    std::memset(p, 0x20 + next_ * 8, size_t(Bytes()));
    sample->SetActualDataLength(Bytes());
    // Samples adjoin without gaps: number 3 runs from 300 ms to 400 ms. The stream control is not
    // consulted here, so times set through ControlStream are kept for GetInfo and do not hold back
    // samples.
    REFERENCE_TIME start = next_ * (UNITS / 10), stop = start + UNITS / 10;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++next_;
    return S_OK;
  }
  // Called on the streaming thread before its first FillBuffer. Without the reset a second run
  // would start at kFrames and end at once with no samples.
  HRESULT OnThreadStartPlay() override {
    next_ = 0;
    return S_OK;
  }

 private:
  GUID category_;
  bool audio_;
  // Index of the next sample, 0 to kFrames. FillBuffer and OnThreadStartPlay both run on the pin's
  // own streaming thread, so it needs no lock.
  int next_ = 0;
};

// Device is made with new and not through a class factory, so this id serves just as the filter's
// reported class.
DEFINE_GUID(CLSID_TestDevice, 0x5a52d0c0, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x77);

class Device final : public CSource {
 public:
  // Pins are built in the order capture, preview, audio, and the index cases of the FindPin test
  // depend on it: with both options on, index 2 is the audio pin, with the preview pin left out it
  // would be index 1.
  Device(bool previewPin, bool audioPin, HRESULT* phr) : CSource(NAME("Test device"), nullptr, CLSID_TestDevice) {
    capture = new DeviceStream(phr, this, u"Capture", PIN_CATEGORY_CAPTURE, false);
    if (previewPin) preview = new DeviceStream(phr, this, u"Preview", PIN_CATEGORY_PREVIEW, false);
    if (audioPin) audio = new DeviceStream(phr, this, u"Audio", PIN_CATEGORY_CAPTURE, true);
  }
  // Borrowed pointers: the CSource base deletes its pins when the filter goes away. They stay null
  // for pins that were not asked for.
  DeviceStream* capture = nullptr;
  DeviceStream* preview = nullptr;
  DeviceStream* audio = nullptr;
};

// Counts the samples passing a sample grabber. It lives on the test's stack and its reference
// counts are fixed numbers, so a grabber holding it cannot keep it alive: the test must clear the
// callback before the object leaves scope.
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
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Chosen by passing 0 as the second argument of SetCallback. BufferCB belongs to the other mode
  // and has nothing to count.
  STDMETHODIMP SampleCB(double, IMediaSample*) override {
    ++samples;
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return S_OK; }
  // Incremented on a streaming thread and read by the test thread, hence atomic.
  std::atomic<int> samples{0};
};

// Records the percentages a copy reports and can cancel it. It is a stack object with fixed
// reference counts, like CountingCallback.
class ProgressLog final : public IAMCopyCaptureFileProgress {
 public:
  // The default of 1000 lies above every percentage, so such a log never cancels. With 1, a report
  // of 0 lets the copy go on and the first report of 1 or more stops it.
  explicit ProgressLog(int cancelAt = 1000) : cancelAt_(cancelAt) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAMCopyCaptureFileProgress)) {
      *ppv = static_cast<IAMCopyCaptureFileProgress*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Progress(int percent) override {
    seen.push_back(percent);
    return percent >= cancelAt_ ? S_FALSE : S_OK;
  }
  std::vector<int> seen;

 private:
  int cancelAt_;
};

class CapGraphTest : public ::testing::Test {
 protected:
  // Registration is done once for the suite and shared by its tests through the two static
  // members, as these functions run without a fixture object.
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(reg, mapperCookie); }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(reg, mapperCookie); }
  void SetUp() override {
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2,
                                                  reinterpret_cast<void**>(&builder)));
    // No graph has been set, so the builder makes one here. The returned reference belongs to the
    // fixture and is released in TearDown.
    ASSERT_EQ(S_OK, builder->GetFiltergraph(&graph));
    // Samples flow as fast as the filters pass them.
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    mf->SetSyncSource(nullptr);
    mf->Release();
  }
  // Stops first, so that no filter is removed while streaming, then empties and releases the
  // graph, then drops the test's own references, and the builder last. The AVI test also calls
  // this by hand, so null members and an empty list must be accepted.
  void TearDown() override {
    if (graph) {
      IMediaControl* mc = nullptr;
      graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
      mc->Stop();
      mc->Release();
      // Empty the graph so no filter keeps another alive.
      for (;;) {
        // A new enumerator for each round, because removing a filter changes the graph and leaves
        // an existing enumerator out of date.
        IEnumFilters* e = nullptr;
        graph->EnumFilters(&e);
        IBaseFilter* f = nullptr;
        bool any = e->Next(1, &f, nullptr) == S_OK;
        e->Release();
        if (!any) break;
        graph->RemoveFilter(f);
        // Balances the reference from Next. The filter itself may live on through its entry in
        // `owned`.
        f->Release();
      }
      graph->Release();
    }
    for (IBaseFilter* f : owned) f->Release();
    if (builder) builder->Release();
  }
  // The reference from creation goes into `owned` and the graph takes its own, so the returned
  // pointer is borrowed and callers must not release it. EXPECT is used since ASSERT needs a
  // function returning void.
  IBaseFilter* Add(const CLSID& clsid, const char16_t* name) {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CreateSystemFilter(clsid, &f));
    EXPECT_EQ(S_OK, graph->AddFilter(f, name));
    owned.push_back(f);
    return f;
  }
  Device* AddDevice(bool previewPin, bool audioPin) {
    HRESULT hr = S_OK;
    Device* d = new Device(previewPin, audioPin, &hr);
    EXPECT_EQ(S_OK, hr);
    // A new base-class filter starts with a count of zero. This reference, the one recorded in
    // `owned`, must exist before AddFilter, or a temporary AddRef and Release pair could delete
    // the device.
    d->AddRef();
    owned.push_back(d);
    EXPECT_EQ(S_OK, graph->AddFilter(d, u"Device"));
    return d;
  }
  // Runs the graph until every renderer has seen the end of its stream.
  void RunToEnd() {
    IMediaControl* mc = nullptr;
    IMediaEvent* me = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&me));
    // Run may return S_FALSE while the graph is still changing state, which is a success too, so
    // the test is not for S_OK.
    ASSERT_TRUE(SUCCEEDED(mc->Run()));
    LONG code = 0;
    // On a timeout the call fails and leaves no completion code, while a stream error completes
    // with another code. Checking both the result and EC_COMPLETE tells a hang from an aborted
    // run.
    EXPECT_EQ(S_OK, me->WaitForCompletion(zrtest::kHangGuardMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    mc->Stop();
    me->Release();
    mc->Release();
  }
  static std::u16string NameOf(IPin* pin) {
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo adds a reference to the owning filter, which would leak if only the name were
    // used.
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
  }
  // Returns the filter at the other end of the connection, or null when the pin is not connected.
  // The pointer is borrowed and good only while the graph holds that filter, so callers compare it
  // and do not release it.
  static IBaseFilter* Peer(IPin* pin) {
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer))) return nullptr;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    peer->Release();
    if (info.pFilter) info.pFilter->Release();  // still held by the graph
    return info.pFilter;
  }
  // Accepts null, so a missing peer yields GUID_NULL and fails the caller's comparison instead of
  // crashing the test.
  static CLSID ClassOf(IBaseFilter* f) {
    CLSID c = GUID_NULL;
    if (f) f->GetClassID(&c);
    return c;
  }

  static inline zrtest::RegistryScope* reg = nullptr;
  static inline DWORD mapperCookie = 0;
  // A member, so it is destroyed after TearDown has released the filters that may have files open
  // in it.
  zrtest::TempDir dir;
  ICaptureGraphBuilder2* builder = nullptr;
  IGraphBuilder* graph = nullptr;
  // Holds exactly one reference per entry, released in TearDown. Filters that a test releases
  // itself must not be added.
  std::vector<IBaseFilter*> owned;
};

TEST_F(CapGraphTest, BothClassesAndTheGraphMadeOnDemand) {
  ICaptureGraphBuilder* v1 = nullptr;
  // Each class exposes only the interface of its own version, although one implementation serves
  // both.
  EXPECT_EQ(E_NOINTERFACE, builder->QueryInterface(IID_ICaptureGraphBuilder, reinterpret_cast<void**>(&v1)));
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_CaptureGraphBuilder, IID_ICaptureGraphBuilder,
                                                reinterpret_cast<void**>(&v1)));
  ICaptureGraphBuilder2* v2 = nullptr;
  EXPECT_EQ(E_NOINTERFACE, v1->QueryInterface(IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&v2)));
  EXPECT_EQ(E_POINTER, v1->SetFiltergraph(nullptr));
  EXPECT_EQ(S_OK, v1->SetFiltergraph(graph));
  // The graph can be set once: a second call is refused even for the same graph.
  EXPECT_EQ(E_UNEXPECTED, v1->SetFiltergraph(graph));
  IGraphBuilder* got = nullptr;
  ASSERT_EQ(S_OK, v1->GetFiltergraph(&got));
  EXPECT_EQ(graph, got);
  got->Release();
  v1->Release();
  // The graph made on demand stays the builder's graph.
  ASSERT_EQ(S_OK, builder->GetFiltergraph(&got));
  EXPECT_EQ(graph, got);
  got->Release();
  // A graph made on demand counts as set, so it can no longer be replaced.
  EXPECT_EQ(E_UNEXPECTED, builder->SetFiltergraph(graph));
}

TEST_F(CapGraphTest, FindPinByDirectionCategoryTypeAndIndex) {
  Device* dev = AddDevice(true, true);
  // `num` is zero-based and counts matching pins, not pins of the filter. For the capture category
  // the matches are Capture and Audio, so index 1 is Audio although Preview stands between them.
  // An index past the last match and a negative one fail alike.
  struct Case {
    PIN_DIRECTION dir;
    const GUID* category;
    const GUID* type;
    int num;
    const char16_t* want;  // nullptr: E_FAIL
  } cases[] = {
      {PINDIR_OUTPUT, nullptr, nullptr, 0, u"Capture"},
      {PINDIR_OUTPUT, nullptr, nullptr, 2, u"Audio"},
      {PINDIR_OUTPUT, nullptr, nullptr, 3, nullptr},
      {PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, 1, u"Audio"},
      {PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, 0, u"Audio"},
      {PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, 0, u"Preview"},
      {PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, 0, nullptr},
      {PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, 0, nullptr},
      {PINDIR_INPUT, nullptr, nullptr, 0, nullptr},
      {PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, 1, u"Preview"},
      {PINDIR_OUTPUT, nullptr, nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << (c.want ? "" : " none"));
    IPin* pin = nullptr;
    // The cast picks one IUnknown, since the filter class inherits more than one and the
    // conversion would be ambiguous.
    HRESULT hr = builder->FindPin(static_cast<IBaseFilter*>(dev), c.dir, c.category, c.type, TRUE, c.num, &pin);
    if (!c.want) {
      EXPECT_EQ(E_FAIL, hr);
      // A failed search must also leave the out pointer null, not just return an error.
      EXPECT_EQ(nullptr, pin);
      continue;
    }
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(std::u16string(c.want), NameOf(pin));
    pin->Release();
  }
  // A pin itself: only index 0 and only when it matches.
  IPin* self = dev->preview;
  IPin* pin = nullptr;
  ASSERT_EQ(S_OK, builder->FindPin(self, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, &pin));
  EXPECT_EQ(self, pin);
  pin->Release();
  EXPECT_EQ(E_FAIL, builder->FindPin(self, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1, &pin));
  EXPECT_EQ(E_FAIL, builder->FindPin(self, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, &pin));
  EXPECT_EQ(E_FAIL, builder->FindPin(self, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pin));
  EXPECT_EQ(E_POINTER, builder->FindPin(nullptr, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &pin));
}

TEST_F(CapGraphTest, CaptureAndPreviewThroughASmartTeeWithoutAPreviewPin) {
  Device* dev = AddDevice(false, false);
  IBaseFilter* grabber = Add(CLSID_SampleGrabber, u"Grabber");
  IBaseFilter* sink = Add(CLSID_NullRenderer, u"Capture sink");
  IBaseFilter* previewSink = Add(CLSID_NullRenderer, u"Preview sink");
  CountingCallback counter;
  ISampleGrabber* sg = nullptr;
  grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
  sg->SetCallback(&counter, 0);
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(dev),
                                        grabber, sink));
  // A success code, but not S_OK: it tells the caller that the preview comes from a tee and not
  // from a pin of the device. The call has to work although the device's only pin was already
  // taken by the capture chain.
  ASSERT_EQ(VFW_S_NOPREVIEWPIN, builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                                      static_cast<IBaseFilter*>(dev), nullptr, previewSink));
  IBaseFilter* tee = Peer(dev->capture);
  ASSERT_NE(nullptr, tee);
  EXPECT_TRUE(IsEqualCLSID(CLSID_SmartTee, ClassOf(tee)));
  IBaseFilter* named = nullptr;
  ASSERT_EQ(S_OK, graph->FindFilterByName(u"Smart Tee", &named));
  EXPECT_EQ(tee, named);
  named->Release();
  // Tee capture -> grabber -> sink; tee preview -> preview sink.
  IPin* teeCapture = nullptr;
  IPin* teePreview = nullptr;
  // fUnconnected is FALSE because both tee outputs are connected by now. Index 0 is the capture
  // side and index 1 the preview side.
  ASSERT_EQ(S_OK, builder->FindPin(tee, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &teeCapture));
  ASSERT_EQ(S_OK, builder->FindPin(tee, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1, &teePreview));
  EXPECT_EQ(u"Capture", NameOf(teeCapture));
  EXPECT_EQ(grabber, Peer(teeCapture));
  EXPECT_EQ(previewSink, Peer(teePreview));
  teeCapture->Release();
  teePreview->Release();
  RunToEnd();
  // The capture side of the tee must not drop frames, so the count is exact. No such count is made
  // on the preview side.
  EXPECT_EQ(kFrames, counter.samples.load());
  // Must come before the end of the test body: `counter` is destroyed there, while the grabber
  // lives until TearDown.
  sg->SetCallback(nullptr, 0);
  sg->Release();
  // Nothing more to render: no free pin of the category.
  EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, static_cast<IBaseFilter*>(dev),
                                           nullptr, sink)));
}

TEST_F(CapGraphTest, APreviewPinIsUsedDirectly) {
  Device* dev = AddDevice(true, false);
  IBaseFilter* sink = Add(CLSID_NullRenderer, u"Preview sink");
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, static_cast<IBaseFilter*>(dev),
                                        nullptr, sink));
  EXPECT_EQ(sink, Peer(dev->preview));
  // With a preview pin present no tee is needed, and the capture pin stays free for the second
  // half of the test.
  EXPECT_EQ(nullptr, Peer(dev->capture));
  IBaseFilter* tee = nullptr;
  EXPECT_TRUE(FAILED(graph->FindFilterByName(u"Smart Tee", &tee)));
  // A pin as the source, with the old interface.
  ICaptureGraphBuilder* v1 = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_CaptureGraphBuilder, IID_ICaptureGraphBuilder,
                                                reinterpret_cast<void**>(&v1)));
  ASSERT_EQ(S_OK, v1->SetFiltergraph(graph));
  IBaseFilter* sink2 = Add(CLSID_NullRenderer, u"Capture sink");
  ASSERT_EQ(S_OK, v1->RenderStream(nullptr, static_cast<IPin*>(dev->capture), nullptr, sink2));
  EXPECT_EQ(sink2, Peer(dev->capture));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, v1->RenderStream(nullptr, static_cast<IPin*>(dev->capture), nullptr, sink2));
  v1->Release();
  // Filters outside the graph are refused.
  IBaseFilter* outside = nullptr;
  // Never added to the graph nor to `owned`, so it is released by hand below.
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_NullRenderer, &outside));
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, builder->RenderStream(nullptr, nullptr, static_cast<IBaseFilter*>(dev), nullptr,
                                                      outside));
  outside->Release();
  // The refused calls must have left both chains intact: completion arrives once both null
  // renderers have seen their end of stream.
  RunToEnd();
}

TEST_F(CapGraphTest, RenderStreamFromAFileFindsTheSplitterAndItsOtherStream) {
  std::string clip = dir.path() + "/av.mp4";
  ASSERT_TRUE(fftest::MakeClip(clip, "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true, 1.0));
  IBaseFilter* source = nullptr;
  // Returns a reference with the filter, which `owned` takes over in the next line.
  ASSERT_EQ(S_OK, graph->AddSourceFilter(U16(clip).c_str(), u"Source", &source));
  owned.push_back(source);
  IBaseFilter* grabber = Add(CLSID_SampleGrabber, u"Grabber");
  IBaseFilter* videoSink = Add(CLSID_NullRenderer, u"Video sink");
  IBaseFilter* audioSink = Add(CLSID_NullRenderer, u"Audio sink");
  CountingCallback counter;
  ISampleGrabber* sg = nullptr;
  grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
  sg->SetCallback(&counter, 0);
  ASSERT_EQ(S_OK, builder->RenderStream(nullptr, &MEDIATYPE_Video, source, grabber, videoSink));
  // The source's one byte-stream output is already in use, so this call has to find the audio pin
  // on the splitter that the video call brought in.
  ASSERT_EQ(S_OK, builder->RenderStream(nullptr, &MEDIATYPE_Audio, source, nullptr, audioSink));
  // Nothing is left: a third stream is not there.
  EXPECT_EQ(E_FAIL, builder->RenderStream(nullptr, &MEDIATYPE_Audio, source, nullptr, audioSink));
  IPin* out = nullptr;
  // The source's output is connected to the splitter, so the search must include connected pins.
  ASSERT_EQ(S_OK, builder->FindPin(source, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &out));
  IBaseFilter* splitter = Peer(out);
  out->Release();
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegSplitter, ClassOf(splitter)));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, sg->GetConnectedMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, mt.majortype));
  // GetConnectedMediaType hands out a copy whose format block belongs to the caller.
  FreeMediaType(mt);
  RunToEnd();
  // The expected number is read from the clip itself, since the encoder decides how many frames it
  // holds.
  EXPECT_EQ(fftest::ProbeFrames(clip, "v:0"), counter.samples.load());
  sg->SetCallback(nullptr, 0);
  sg->Release();
}

TEST_F(CapGraphTest, FindInterfaceByCategoryAndDirection) {
  Device* dev = AddDevice(false, true);
  IBaseFilter* grabber = Add(CLSID_SampleGrabber, u"Grabber");
  IBaseFilter* sink = Add(CLSID_NullRenderer, u"Sink");
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, static_cast<IBaseFilter*>(dev),
                                        grabber, sink));
  void* p = nullptr;
  // On the capture pin of the type.
  ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, dev, IID_IAMStreamControl, &p));
  // The pointer handed out must be the pin's own IAMStreamControl. The cast matters because that
  // base lies at a different address from the start of the object.
  EXPECT_EQ(static_cast<IAMStreamControl*>(dev->audio), p);
  static_cast<IUnknown*>(p)->Release();
  // Downstream of the capture pin: the grabber.
  ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, dev, IID_ISampleGrabber, &p));
  static_cast<IUnknown*>(p)->Release();
  // A category without a matching pin gives E_FAIL, whereas a directional search that finds no
  // such interface gives E_NOINTERFACE.
  EXPECT_EQ(E_FAIL, builder->FindInterface(&PIN_CATEGORY_CC, nullptr, dev, IID_IAMStreamControl, &p));
  EXPECT_EQ(nullptr, p);
  // Directions.
  EXPECT_EQ(S_OK, builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, dev, IID_ISampleGrabber, &p));
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(E_NOINTERFACE, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, dev, IID_ISampleGrabber, &p));
  // The search crosses more than one filter: from the sink up through the grabber to the device's
  // audio pin, which implements the property set.
  EXPECT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, sink, IID_IKsPropertySet, &p));
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(E_NOINTERFACE, builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, sink, IID_IKsPropertySet, &p));
  // No direction: the filter, then both ways.
  EXPECT_EQ(S_OK, builder->FindInterface(nullptr, nullptr, grabber, IID_IKsPropertySet, &p));
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(S_OK, builder->FindInterface(nullptr, nullptr, grabber, IID_ISampleGrabber, &p));
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(E_NOINTERFACE, builder->FindInterface(nullptr, nullptr, grabber, IID_IFileSinkFilter, &p));
  EXPECT_EQ(E_POINTER, builder->FindInterface(nullptr, nullptr, nullptr, IID_IUnknown, &p));
}

TEST_F(CapGraphTest, ControlStreamSetsStartAndStopOnTheCategoryPins) {
  Device* dev = AddDevice(true, true);
  // Five and nine seconds in 100 ns units, distinct so that swapped arguments would show.
  REFERENCE_TIME start = 5 * UNITS, stop = 9 * UNITS;
  ASSERT_EQ(S_OK, builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, dev, &start, &stop, 11, 22));
  AM_STREAM_INFO info{};
  ASSERT_EQ(S_OK, dev->capture->GetInfo(&info));
  EXPECT_EQ(start, info.tStart);
  EXPECT_EQ(stop, info.tStop);
  EXPECT_EQ(11u, info.dwStartCookie);
  EXPECT_EQ(22u, info.dwStopCookie);
  // The flags are checked besides the times, as they are what tells a time that was set from a
  // default.
  EXPECT_TRUE(info.dwFlags & AM_STREAM_INFO_START_DEFINED);
  EXPECT_TRUE(info.dwFlags & AM_STREAM_INFO_STOP_DEFINED);
  // The audio capture pin and the preview pin were not asked for.
  AM_STREAM_INFO other{};
  ASSERT_EQ(S_OK, dev->audio->GetInfo(&other));
  EXPECT_FALSE(other.dwFlags & AM_STREAM_INFO_START_DEFINED);
  ASSERT_EQ(S_OK, dev->preview->GetInfo(&other));
  EXPECT_FALSE(other.dwFlags & AM_STREAM_INFO_START_DEFINED);
  // Every filter of the graph when none is named: the older interface, all capture pins.
  ICaptureGraphBuilder* v1 = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_CaptureGraphBuilder, IID_ICaptureGraphBuilder,
                                                reinterpret_cast<void**>(&v1)));
  ASSERT_EQ(S_OK, v1->SetFiltergraph(graph));
  REFERENCE_TIME later = 7 * UNITS;
  ASSERT_EQ(S_OK, v1->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &later, &stop, 3, 4));
  // The audio pin is the telling one: the first ControlStream call left it without a start time,
  // so 7 seconds and cookie 3 can only come from this call.
  ASSERT_EQ(S_OK, dev->audio->GetInfo(&other));
  EXPECT_EQ(later, other.tStart);
  EXPECT_EQ(3u, other.dwStartCookie);
  v1->Release();
  EXPECT_EQ(E_FAIL, builder->ControlStream(&PIN_CATEGORY_CC, nullptr, dev, &start, &stop, 0, 0));
  // Unlike FindInterface, ControlStream requires a category.
  EXPECT_EQ(E_POINTER, builder->ControlStream(nullptr, nullptr, dev, &start, &stop, 0, 0));
}

TEST_F(CapGraphTest, AllocCapFileMakesRoomWithoutShrinking) {
  std::string path = dir.path() + "/cap.avi";
  ASSERT_EQ(S_OK, builder->AllocCapFile(U16(path).c_str(), 300000));
  struct stat st{};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(300000, st.st_size);
  // Asking for less than the file already has succeeds and keeps all 300000 bytes.
  ASSERT_EQ(S_OK, builder->AllocCapFile(U16(path).c_str(), 1000));
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(300000, st.st_size);
  // Missing parent directories are not created.
  EXPECT_TRUE(FAILED(builder->AllocCapFile(U16(dir.path() + "/no/such/dir/x.avi").c_str(), 10)));
  EXPECT_EQ(E_POINTER, builder->AllocCapFile(nullptr, 10));
}

TEST_F(CapGraphTest, CopyCaptureFileCopiesTheValidPartWithProgressAndCancel) {
  std::string clip = dir.path() + "/clip.avi";
  ASSERT_TRUE(fftest::MakeClip(clip, "-c:v mpeg4 -c:a pcm_s16le", true, true, 2.0));
  std::string data = fftest::ReadFile(clip);
  // The clip must exceed 25000 bytes, so that the copy below is not a trivially small one.
  ASSERT_GT(data.size(), 100000u / 4);
  // A preallocated capture file: the AVI, then a long tail of old bytes.
  std::string capture = dir.path() + "/capture.avi";
  // The file is four times the clip's size: a 100000-byte clip gives 400000 bytes. The copy must
  // therefore end where the AVI ends, not where the file does.
  fftest::WriteFile(capture, data + std::string(data.size() * 3, '\x77'));
  std::string copy = dir.path() + "/copy.avi";
  // Named, non-const strings, because the method takes LPOLESTR and needs writable pointers that
  // outlive the call.
  std::u16string from = U16(capture), to = U16(copy);
  ProgressLog progress;
  ASSERT_EQ(S_OK, builder->CopyCaptureFile(from.data(), to.data(), FALSE, &progress));
  EXPECT_TRUE(fftest::ReadFile(copy) == data);
  ASSERT_GE(progress.seen.size(), 2u);
  EXPECT_EQ(0, progress.seen.front());
  EXPECT_EQ(100, progress.seen.back());
  // Strictly rising: a percentage may be skipped but not reported twice.
  for (size_t i = 1; i < progress.seen.size(); ++i) EXPECT_LT(progress.seen[i - 1], progress.seen[i]);
  // Cancelled: S_FALSE and no partial file.
  std::string cancelled = dir.path() + "/cancelled.avi";
  std::u16string to2 = U16(cancelled);
  // Lets the opening 0 pass and cancels at the first later report, so the copy is stopped after it
  // has begun.
  ProgressLog stopper(1);
  EXPECT_EQ(S_FALSE, builder->CopyCaptureFile(from.data(), to2.data(), TRUE, &stopper));
  struct stat st{};
  EXPECT_NE(0, stat(cancelled.c_str(), &st));
  EXPECT_LT(stopper.seen.back(), 100);
  // Without a callback.
  ASSERT_EQ(S_OK, builder->CopyCaptureFile(from.data(), to2.data(), FALSE, nullptr));
  EXPECT_TRUE(fftest::ReadFile(cancelled) == data);
  // Bad input.
  std::u16string missing = U16(dir.path() + "/missing.avi");
  EXPECT_EQ(E_INVALIDARG, builder->CopyCaptureFile(missing.data(), to2.data(), FALSE, nullptr));
  std::string text = dir.path() + "/text.avi";
  fftest::WriteFile(text, "not a riff file at all");
  std::u16string textName = U16(text);
  EXPECT_EQ(E_FAIL, builder->CopyCaptureFile(textName.data(), to2.data(), FALSE, nullptr));
  std::u16string self = U16(capture);
  EXPECT_EQ(E_INVALIDARG, builder->CopyCaptureFile(from.data(), self.data(), FALSE, nullptr));
  // The refused copy onto itself must leave the source whole: the clip plus three times its size
  // in tail bytes.
  EXPECT_EQ(data.size() * 4, fftest::ReadFile(capture).size());
  EXPECT_EQ(E_POINTER, builder->CopyCaptureFile(nullptr, to2.data(), FALSE, nullptr));
}

TEST_F(CapGraphTest, OutputFileSectionWritesAnAviThatFfprobeReads) {
  Device* dev = AddDevice(false, true);
  std::string path = dir.path() + "/out.avi";
  IBaseFilter* mux = nullptr;
  IFileSinkFilter* sink = nullptr;
  ASSERT_EQ(S_OK, builder->SetOutputFileName(&MEDIASUBTYPE_Avi, U16(path).c_str(), &mux, &sink));
  ASSERT_NE(nullptr, mux);
  ASSERT_NE(nullptr, sink);
  EXPECT_TRUE(IsEqualCLSID(CLSID_AviDest, ClassOf(mux)));
  IBaseFilter* named = nullptr;
  ASSERT_EQ(S_OK, graph->FindFilterByName(u"AVI Mux", &named));
  EXPECT_EQ(mux, named);
  named->Release();
  // The writer is added to the graph under the output path as its name, which is how the test
  // finds it.
  ASSERT_EQ(S_OK, graph->FindFilterByName(U16(path).c_str(), &named));
  EXPECT_TRUE(IsEqualCLSID(CLSID_FileWriter, ClassOf(named)));
  named->Release();
  LPOLESTR current = nullptr;
  ASSERT_EQ(S_OK, sink->GetCurFile(&current, nullptr));
  EXPECT_EQ(U16(path), std::u16string(current));
  // The returned name is allocated for the caller, who frees it with CoTaskMemFree.
  CoTaskMemFree(current);
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(dev),
                                        nullptr, mux));
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, static_cast<IBaseFilter*>(dev),
                                        nullptr, mux));
  RunToEnd();
  // These two references are the test's own and are not in `owned`. They must go before TearDown,
  // or the mux and writer would outlive it and could keep the file open.
  sink->Release();
  mux->Release();
  // Run early so that the filters are gone and the file is complete before ffprobe reads it.
  TearDown();
  // The framework calls TearDown again after the test. Clearing the two pointers and the list
  // makes that second call do nothing instead of releasing twice.
  graph = nullptr;
  builder = nullptr;
  owned.clear();
  std::string streams =
      fftest::Run("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" + path + "'");
  EXPECT_NE(std::string::npos, streams.find("video,64,48")) << streams;
  EXPECT_NE(std::string::npos, streams.find("audio")) << streams;
  EXPECT_EQ(kFrames, fftest::ProbeFrames(path, "v:0"));
}

TEST_F(CapGraphTest, SetOutputFileNameChecksItsArguments) {
  IBaseFilter* mux = nullptr;
  EXPECT_EQ(E_POINTER, builder->SetOutputFileName(nullptr, u"x.avi", &mux, nullptr));
  EXPECT_EQ(E_POINTER, builder->SetOutputFileName(&MEDIASUBTYPE_Avi, nullptr, &mux, nullptr));
  EXPECT_EQ(E_POINTER, builder->SetOutputFileName(&MEDIASUBTYPE_Avi, u"x.avi", nullptr, nullptr));
  // A class that is no filter at all: nothing is left in the graph.
  EXPECT_TRUE(FAILED(builder->SetOutputFileName(&MEDIATYPE_Video, u"x.avi", &mux, nullptr)));
  EXPECT_EQ(nullptr, mux);
  IEnumFilters* e = nullptr;
  graph->EnumFilters(&e);
  IBaseFilter* f = nullptr;
  // An empty graph yields no filter, so this shows that the failed call took back whatever it had
  // added.
  EXPECT_NE(S_OK, e->Next(1, &f, nullptr));
  e->Release();
  // A file writer by class: it is the sink and the returned filter.
  std::string path = dir.path() + "/raw.bin";
  IFileSinkFilter* sink = nullptr;
  ASSERT_EQ(S_OK, builder->SetOutputFileName(&CLSID_FileWriter, U16(path).c_str(), &mux, &sink));
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  // The two interface pointers may differ even on one object. COM guarantees equal pointers only
  // for IUnknown obtained through QueryInterface, so that is what is compared.
  mux->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  sink->Release();
  mux->Release();
}

}  // namespace
