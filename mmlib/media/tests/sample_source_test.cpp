// The sample source and target objects and their filters in real graphs: packets pulled from the
// system splitter by a sample target and pushed by a sample source into the system decoder, raw
// streams pushed straight into a two-stream target, the filters' handshakes and a script that
// drives a source by names.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

// The runtime's helpers name its DllGetClassObject, which the library exports too.
#include <objbase.h>
STDAPI RuntimeClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
// Without the rename the helpers would refer to the export that the library defines as well, and
// would create their system objects from the wrong module.
#define DllGetClassObject RuntimeClassObject
#include "e2e_support.h"
#undef DllGetClassObject
#include "media/sample_objects.h"

STDAPI RuntimeClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  // Looked up on the first call and then kept. The runtime has to be in the process by then,
  // because RTLD_NOLOAD will not bring it in.
  static auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
      dlsym(dlopen(ZR_DSHOW_PATH, RTLD_NOW | RTLD_NOLOAD), "DllGetClassObject"));
  return get ? get(clsid, riid, ppv) : E_UNEXPECTED;
}

namespace {

// Registers a class of the library with COM for the test, from the library's own class object
// (its DllGetClassObject is reached through the loaded module, as a client's COM would).
DWORD ServeLibraryClass(REFCLSID clsid) {
  // The module is not freed again, so the code behind the registered factory stays mapped while
  // COM can call it.
  HMODULE module = LoadLibraryA(ZR_ZRMM17_PATH);
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  EXPECT_NE(nullptr, get);
  // EXPECT records the failure but does not leave the function, so a null entry point has to be
  // caught here. The caller then gets cookie 0.
  if (!get) return 0;
  CComPtr<IClassFactory> factory;
  EXPECT_EQ(S_OK, get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  // From here on COM in this process finds the class without a registry entry. The cookie must go
  // back to CoRevokeClassObject at the end of the suite.
  if (factory) CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  return cookie;
}

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The automation objects wrap a filter, and a graph needs the filter itself. An object that wraps
// nothing, or something that is no filter, gives a null pointer.
CComPtr<IBaseFilter> FilterOf(IUnknown* object) {
  CComQIPtr<IzrmmObjectWrapper> wrapper(object);
  CComPtr<IUnknown> inner;
  if (wrapper) wrapper->GetWrappedObject(&inner);
  return CComQIPtr<IBaseFilter>(inner);
}

// Pins returns counted pointers. The wanted one gets a reference of its own before all of them are
// released, so it survives the loop. An index past the end gives null, which the tests use to show
// that a stream is gone.
CComPtr<IPin> PinOf(IBaseFilter* filter, size_t index) {
  std::vector<IPin*> pins = fftest::Pins(filter);
  CComPtr<IPin> pin;
  if (index < pins.size()) pin = pins[index];
  for (IPin* p : pins) p->Release();
  return pin;
}

CComPtr<IzrmmMediaTypeDisp> TypeObject(const AM_MEDIA_TYPE& mt) {
  CComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, CreateMediaTypeObject(&mt, &object));
  return CComQIPtr<IzrmmMediaTypeDisp>(object);
}

CComVariant Bytes(const BYTE* data, size_t n) {
  CComVariant v;
  EXPECT_EQ(S_OK, CreateByteArrayVariant(data, ULONG(n), &v));
  return v;
}

// Asks for exactly the bytes in use, not the buffer's full size. p is copied from before v is
// destroyed, so the result does not depend on the sample or the variant.
std::vector<BYTE> SampleBytes(IzrmmMediaSampleDisp* sample) {
  LONG n = 0;
  sample->get_ActualDataLength(&n);
  CComVariant v;
  EXPECT_EQ(S_OK, sample->GetData(n, &v));
  const BYTE* p = nullptr;
  ULONG count = 0;
  EXPECT_EQ(S_OK, ByteArrayOf(v, &p, &count));
  return std::vector<BYTE>(p, p + count);
}

// One pulled packet.
struct Packet {
  std::vector<BYTE> bytes;
  REFERENCE_TIME start = 0, stop = 0;
  bool sync = false;
};

// A raw stream's media type: 176x144 RGB24 video at 25 fps, or 44.1 kHz stereo 16-bit PCM.
CMediaType RawVideoType(LONGLONG frameDuration = 400000) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih = {};
  vih.AvgTimePerFrame = frameDuration;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = 176;
  vih.bmiHeader.biHeight = 144;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biSizeImage = 176 * 144 * 3;
  mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  mt.SetSampleSize(176 * 144 * 3);
  return mt;
}

CMediaType RawAudioType() {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  // Two channels of 16 bits make 4 bytes per sample frame, and 44100 * 4 = 176400 bytes per
  // second. These fields have to agree with each other.
  WAVEFORMATEX wf = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  mt.SetFormat(reinterpret_cast<BYTE*>(&wf), sizeof(wf));
  // Matches the 4096-byte chunks that the two-stream test pushes.
  mt.SetSampleSize(4096);
  return mt;
}

class SampleSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(registry_, mapperCookie_);
    // The factories for media types and samples are served for the whole suite and revoked in
    // TearDownTestSuite, before the general registration is undone.
    typeCookie_ = ServeLibraryClass(CLSID_zrmmMediaType);
    sampleCookie_ = ServeLibraryClass(CLSID_zrmmMediaSample);
    dir_ = new zrtest::TempDir;
    clip_ = dir_->file("clip.mp4");
    clipMade_ = e2e::MakeClip(clip_, "-c:v libx264 -g 10 -pix_fmt yuv420p", true, false, 1.0);
    rawVideo_ = dir_->file("video.rgb");
    rawAudio_ = dir_->file("audio.pcm");
    // Both raw streams from one run of ffmpeg.
    rawMade_ = fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=0.4 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.25 -map 0:v -f rawvideo "
                           "-pix_fmt bgr24 '" + rawVideo_ + "' -map 1:a -ac 2 -f s16le -c:a pcm_s16le '" + rawAudio_ +
                           "' 2>&1 && echo ok")
                   .find("ok") != std::string::npos;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    CoRevokeClassObject(typeCookie_);
    CoRevokeClassObject(sampleCookie_);
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }

  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0, typeCookie_ = 0, sampleCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline std::string clip_, rawVideo_, rawAudio_;
  // rawMade_ is true only if ffmpeg succeeded: the "ok" it searches for is echoed after &&. Tests
  // must assert these flags before they open the files.
  static inline bool clipMade_ = false, rawMade_ = false;
};

// A graph without clock.
struct Graph {
  Graph() {
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph)));
    CComQIPtr<IMediaFilter> mf(graph);
    // With no clock, samples are not held back until their start times, so the tests run as fast
    // as data moves.
    mf->SetSyncSource(nullptr);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  }
  ~Graph() {
    // Stops the graph before the members release it, also when an assertion leaves a test early.
    // control is null if the graph could not be created.
    if (control) control->Stop();
  }
  // The events of a run that has ended: the graph posts its completion after the last end of
  // stream reached the sink, so wait (bounded) for it, then take what else is queued.
  std::vector<LONG> Events() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    bool complete = false;
    // Waits up to ten seconds for each event until EC_COMPLETE has come, then uses a timeout of 0
    // to drain the queue. A second completion already queued is thus seen, and the tests can count
    // that there is just one.
    while (events->GetEvent(&code, &p1, &p2, complete ? 0 : 10000) == S_OK) {
      codes.push_back(code);
      complete = complete || code == EC_COMPLETE;
      // Event parameters may own memory, so each event taken has to be freed.
      events->FreeEventParams(code, p1, p2);
    }
    return codes;
  }
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
};

// The splitter's compressed video pulled by a sample target, then pushed by a sample source into
// the system decoder: packets, their bytes and the decoded frames agree with ffprobe.
TEST_F(SampleSourceTest, PulledPacketsPushedIntoTheSystemDecoder) {
  ASSERT_TRUE(clipMade_);
  std::vector<Packet> packets;
  // Kept outside the block below, so the type the splitter agreed on outlives the first graph and
  // can set up the source in the second.
  CComPtr<IzrmmMediaTypeDisp> connected;
  {
    Graph g;
    CComPtr<IzrmmSampleTarget> target;
    ASSERT_EQ(S_OK, CzrmmSampleTarget::Create(&target));
    AM_MEDIA_TYPE video = {};
    // Only the major type is given; subtype and format stay unset, and the splitter's compressed
    // video must still be accepted.
    video.majortype = MEDIATYPE_Video;
    ASSERT_EQ(S_OK, target->SetAcceptedMediaType(TypeObject(video)));
    CComPtr<IBaseFilter> sink = FilterOf(target);
    ASSERT_EQ(S_OK, g.graph->AddFilter(sink, nullptr));
    std::u16string name(clip_.begin(), clip_.end());
    CComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, g.graph->AddSourceFilter(name.c_str(), nullptr, &source));
    ASSERT_EQ(S_OK, g.graph->Connect(PinOf(source, 0), PinOf(sink, 0)));
    ASSERT_EQ(S_OK, target->GetConnectedMediaType(&connected));
    ASSERT_EQ(S_OK, g.control->Run());
    for (;;) {
      CComPtr<IzrmmMediaSampleDisp> sample;
      // -1 waits without limit, so the end-of-stream code is what ends the loop. It is not an
      // error, and must be tested before the assertion on hr.
      HRESULT hr = target->GetSample(-1, &sample);
      if (hr == VFW_E_SAMPLE_REJECTED_EOS) break;
      ASSERT_EQ(S_OK, hr);
      Packet p;
      p.bytes = SampleBytes(sample);
      LONG sh, sl, eh, el;
      // A sample without a time keeps the zeros that Packet starts with.
      if (sample->GetTime(&sh, &sl, &eh, &el) == S_OK) {
        // The 64-bit time comes in two LONG halves, and the low one must be widened as unsigned.
        // With high half 1 and low half 0x80000000 the result is 0x180000000; sign extension would
        // fill the upper half with ones and lose the 1.
        p.start = (LONGLONG(sh) << 32) | ULONG(sl);
        p.stop = (LONGLONG(eh) << 32) | ULONG(el);
      }
      VARIANT_BOOL sync = VARIANT_FALSE;
      sample->get_SyncPoint(&sync);
      p.sync = sync != VARIANT_FALSE;
      packets.push_back(std::move(p));
    }
    std::vector<LONG> codes = g.Events();
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), EC_COMPLETE));
  }
  std::string sizes = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" +
                                  clip_ + "'");
  std::istringstream lines(sizes);
  std::vector<size_t> expected;
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) expected.push_back(std::stoul(line));
  // Asserted, not just expected, because the loop below indexes both lists with one counter.
  ASSERT_EQ(expected.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(expected[i], packets[i].bytes.size()) << i;

  e2e::Playback play;
  CComPtr<IzrmmSampleSource> source;
  ASSERT_EQ(S_OK, CzrmmSampleSource::Create(&source));
  // The decoder is offered the very type the splitter connected with, so the format data that
  // belongs to the packets comes along.
  ASSERT_EQ(S_OK, source->SetMediaType(connected));
  CComPtr<IBaseFilter> filter = FilterOf(source);
  ASSERT_EQ(S_OK, play.graph->AddFilter(filter, nullptr));
  ASSERT_TRUE(SUCCEEDED(play.graph->Render(PinOf(filter, 0))));
  // The renderers must be replaced before Run; the decoded frames are counted from
  // play.videoSamples at the end.
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  ASSERT_EQ(S_OK, play.control->Run());
  // Delivers from a thread of its own, as an application would. An ASSERT in here leaves only the
  // lambda, not the test.
  std::thread producer([&] {
    for (const Packet& p : packets) {
      CComPtr<IzrmmMediaSampleDisp> buffer;
      ASSERT_EQ(S_OK, source->GetSampleBuffer(-1, &buffer));
      ASSERT_EQ(S_OK, buffer->SetData(LONG(p.bytes.size()), Bytes(p.bytes.data(), p.bytes.size())));
      // The reverse of the joining above: the shift yields the high half and the cast to LONG
      // keeps the low 32 bits.
      buffer->SetTime(LONG(p.start >> 32), LONG(p.start), LONG(p.stop >> 32), LONG(p.stop));
      buffer->put_SyncPoint(p.sync ? VARIANT_TRUE : VARIANT_FALSE);
      ASSERT_EQ(S_OK, source->DeliverSample(-1, buffer));
    }
    EXPECT_EQ(S_OK, source->DeliverEndOfStream(-1));
    // After the end of stream a delivery is refused for that reason at once, even with a null
    // sample and no time to wait.
    EXPECT_EQ(VFW_E_SAMPLE_REJECTED_EOS, source->DeliverSample(0, nullptr));
  });
  producer.join();
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  std::vector<double> frames = e2e::ProbeFrameTimes(clip_, "v:0");
  EXPECT_EQ(frames.size(), play.videoSamples.Samples().size());
}

// Two raw streams pushed straight into a two-stream target: every byte arrives in order, the
// target takes the streams in turn, and the end of both ends the run once.
TEST_F(SampleSourceTest, TwoRawStreamsArriveWhole) {
  ASSERT_TRUE(rawMade_);
  std::vector<BYTE> video = ReadFile(rawVideo_), audio = ReadFile(rawAudio_);
  const size_t frame = 176 * 144 * 3, chunk = 4096;
  ASSERT_EQ(0u, video.size() % frame);

  Graph g;
  CComPtr<IzrmmMultiStreamSource> source;
  CComPtr<IzrmmMultiStreamTarget> target;
  ASSERT_EQ(S_OK, CzrmmMultiStreamSource::Create(&source));
  ASSERT_EQ(S_OK, CzrmmMultiStreamTarget::Create(&target));
  // The counts come first, since a new object has one stream and index 1 would be refused.
  ASSERT_EQ(S_OK, source->put_StreamCount(2));
  ASSERT_EQ(S_OK, target->put_StreamCount(2));
  CMediaType types[2] = {RawVideoType(), RawAudioType()};
  for (LONG s = 0; s < 2; ++s) {
    ASSERT_EQ(S_OK, source->SetMediaType(s, TypeObject(types[s])));
    ASSERT_EQ(S_OK, target->SetAcceptedMediaType(s, TypeObject(types[s])));
  }
  CComPtr<IBaseFilter> from = FilterOf(source), to = FilterOf(target);
  ASSERT_EQ(S_OK, g.graph->AddFilter(from, nullptr));
  ASSERT_EQ(S_OK, g.graph->AddFilter(to, nullptr));
  // Pin names count from zero, so the second pin is "Stream 1".
  EXPECT_EQ(u"Stream 1", fftest::PinName(PinOf(from, 1)));
  // ConnectDirect puts no filter in between, so the bytes must arrive exactly as they were pushed.
  for (size_t s = 0; s < 2; ++s) ASSERT_EQ(S_OK, g.graph->ConnectDirect(PinOf(from, s), PinOf(to, s), nullptr));
  ASSERT_EQ(S_OK, g.control->Run());

  const std::vector<BYTE>* data[2] = {&video, &audio};
  const size_t step[2] = {frame, chunk};
  std::vector<std::thread> producers;
  // One thread for each stream, because the calls wait without limit and a stream that is held up
  // must not stop the other. s is captured by value, as the loop variable changes while the
  // threads run.
  for (LONG s = 0; s < 2; ++s) {
    producers.emplace_back([&, s] {
      const std::vector<BYTE>& d = *data[s];
      for (size_t pos = 0; pos < d.size(); pos += step[s]) {
        // The last piece may be shorter: 10000 bytes would go out as 4096, 4096 and 1808.
        size_t n = std::min(step[s], d.size() - pos);
        CComPtr<IzrmmMediaSampleDisp> buffer;
        ASSERT_EQ(S_OK, source->GetSampleBuffer(s, -1, &buffer));
        ASSERT_EQ(S_OK, buffer->SetData(LONG(n), Bytes(d.data() + pos, n)));
        ASSERT_EQ(S_OK, source->DeliverSample(s, -1, buffer));
      }
      EXPECT_EQ(S_OK, source->DeliverEndOfStream(s, -1));
    });
  }
  std::vector<BYTE> got[2];
  std::vector<LONG> order;
  for (;;) {
    LONG s = -1;
    HRESULT hr = target->WaitForSample(-1, &s);
    // Once both streams have ended there is nothing left to wait for, and WaitForSample says so
    // with VFW_E_WRONG_STATE.
    if (hr == VFW_E_WRONG_STATE) break;
    ASSERT_EQ(S_OK, hr);
    CComPtr<IzrmmMediaSampleDisp> sample;
    // WaitForSample has just named a stream with a sample ready and this is the only consumer, so
    // a timeout of 0 is enough.
    ASSERT_EQ(S_OK, target->GetSample(s, 0, &sample));
    std::vector<BYTE> b = SampleBytes(sample);
    got[s].insert(got[s].end(), b.begin(), b.end());
    order.push_back(s);
  }
  for (std::thread& t : producers) t.join();
  // A plain comparison, so a mismatch does not print every byte of the stream.
  EXPECT_TRUE(got[0] == video);
  EXPECT_TRUE(got[1] == audio);
  // One sample for each frame plus the audio chunks rounded up: 10000 bytes of audio would count
  // as (10000 + 4095) / 4096 = 3.
  EXPECT_EQ(video.size() / frame + (audio.size() + chunk - 1) / chunk, order.size());
  std::vector<LONG> codes = g.Events();
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), EC_COMPLETE));
  CComPtr<IMediaSample> dummy;
  EXPECT_EQ(VFW_E_SAMPLE_REJECTED_EOS,
            CComQIPtr<IzrmmSampleTargetFilter>(to)->GetSample(0, 0, &dummy));

  // Stopped: the second streams go and the first one's type changes; their connections are
  // broken through the graph, outside the filters' locks.
  ASSERT_EQ(S_OK, g.control->Stop());
  // Taken while the pins exist, so the disconnection can be checked at both ends later.
  CComPtr<IPin> first = PinOf(from, 0), firstIn = PinOf(to, 0);
  ASSERT_EQ(S_OK, source->put_StreamCount(1));
  ASSERT_EQ(S_OK, target->put_StreamCount(1));
  EXPECT_EQ(nullptr, PinOf(from, 1).p);
  EXPECT_EQ(nullptr, PinOf(to, 1).p);
  CComPtr<IPin> peer;
  // Dropping the second stream must leave the first one connected; only the change of type below
  // breaks that connection.
  ASSERT_EQ(S_OK, first->ConnectedTo(&peer));
  ASSERT_EQ(S_OK, source->SetMediaType(0, TypeObject(RawAudioType())));
  // peer has to be empty before its address is passed to ConnectedTo again.
  peer.Release();
  EXPECT_EQ(VFW_E_NOT_CONNECTED, first->ConnectedTo(&peer));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, firstIn->ConnectedTo(&peer));
}

// The handshakes' edge cases, on the filters and through the objects.
TEST_F(SampleSourceTest, HandshakeEdges) {
  CComPtr<IzrmmMultiStreamSource> source;
  ASSERT_EQ(S_OK, CzrmmMultiStreamSource::Create(&source));
  CComPtr<IzrmmMediaTypeDisp> type;
  // A new source has a single stream, so index 1 is already out of range until the count is
  // raised.
  EXPECT_EQ(E_INVALIDARG, source->GetMediaType(1, &type));
  ASSERT_EQ(S_OK, source->put_StreamCount(3));
  EXPECT_EQ(S_OK, source->GetMediaType(1, &type));
  CComPtr<IBaseFilter> filter = FilterOf(source);
  EXPECT_EQ(u"Stream 2", fftest::PinName(PinOf(filter, 2)));
  ASSERT_EQ(S_OK, source->put_StreamCount(1));
  EXPECT_FALSE(PinOf(filter, 1));
  CComQIPtr<IzrmmObjectWrapper> wrapper(source);
  // The wrapper made its own filter, and another one cannot be put in its place.
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));

  ASSERT_EQ(S_OK, source->SetMediaType(0, TypeObject(RawAudioType())));
  CComPtr<IzrmmMediaSampleDisp> buffer;
  // Outside a graph the filter is stopped, so no buffer can be had, however long the caller would
  // wait.
  EXPECT_EQ(VFW_E_WRONG_STATE, source->GetSampleBuffer(0, 0, &buffer));
  CComPtr<IErrorInfo> info;
  // The failed call left its description in the thread's error slot. GetErrorInfo takes it out, so
  // it must be read on the same thread and before another call replaces it.
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  CComBSTR text;
  info->GetDescription(&text);
  EXPECT_EQ(0, std::memcmp(text.m_str, u"ZRMM Error", 20));

  // Paused but unconnected: no thread takes anything.
  Graph g;
  ASSERT_EQ(S_OK, g.graph->AddFilter(filter, nullptr));
  ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
  // The state is now right but no buffer can be had, so a timeout of 0 gives VFW_E_TIMEOUT instead
  // of the wrong-state error above.
  EXPECT_EQ(VFW_E_TIMEOUT, source->GetSampleBuffer(0, 0, &buffer));
  EXPECT_FALSE(buffer);
  CComQIPtr<IzrmmSampleSourceFilter> raw(filter);
  BYTE bytes[16] = {};
  HRESULT hr = S_OK;
  // A sample over local memory with no allocator. The test holds its own reference until after
  // Stop, so the sample outlives whatever the filter keeps of it.
  auto* own = new CMediaSample(NAME("own"), nullptr, &hr, bytes, sizeof(bytes));
  own->AddRef();
  // The first sample is accepted and stays, as nothing takes it away. With a timeout of 0, a
  // second delivery and an end of stream then both fail.
  EXPECT_EQ(S_OK, raw->DeliverSample(0, 0, own));
  EXPECT_EQ(E_FAIL, raw->DeliverSample(0, 0, own));
  EXPECT_EQ(E_FAIL, raw->DeliverEndOfStream(0, 0));
  g.control->Stop();
  own->Release();

  // The target's accepted video type admits a little drift of the frame duration.
  CComPtr<IzrmmSampleTarget> target;
  ASSERT_EQ(S_OK, CzrmmSampleTarget::Create(&target));
  ASSERT_EQ(S_OK, target->SetAcceptedMediaType(TypeObject(RawVideoType(400000))));
  CComPtr<IPin> in = PinOf(FilterOf(target), 0);
  struct Case {
    LONGLONG duration;
    // Against an accepted 400000, differences of 900 and 1000 units pass and 1001 is refused,
    // which fits a limit of 1000 units, or 0.1 ms.
    HRESULT accept;
  } cases[] = {{400000, S_OK}, {400900, S_OK}, {399000, S_OK}, {401001, S_FALSE}};
  for (const Case& c : cases) {
    CMediaType offer = RawVideoType(c.duration);
    EXPECT_EQ(c.accept, in->QueryAccept(&offer)) << c.duration;
  }
  CMediaType layer4 = RawAudioType();
  layer4.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  // WAVEFORMATEX takes 18 bytes, so four more are added behind it and wf[18] is the first byte of
  // the MPEG-1 fields. Only the old length may be copied; the rest stays zero.
  std::vector<BYTE> wf(layer4.FormatLength() + 4, 0);
  std::memcpy(wf.data(), layer4.Format(), layer4.FormatLength());
  wf[18] = 4;
  layer4.SetFormat(wf.data(), ULONG(wf.size()));
  // Null lifts the restriction to one type. PCM is then accepted, yet the MPEG audio type with the
  // changed field is still refused, so that check does not depend on the accepted type.
  ASSERT_EQ(S_OK, target->SetAcceptedMediaType(nullptr));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&layer4));
  CMediaType pcm = RawAudioType();
  EXPECT_EQ(S_OK, in->QueryAccept(&pcm));
  CComPtr<IzrmmMediaTypeDisp> none;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, target->GetConnectedMediaType(&none));
}

// A script drives a source by names; its failures carry the library's text.
TEST_F(SampleSourceTest, ScriptDrivesSourceByName) {
  CComPtr<IzrmmMultiStreamSource> source;
  ASSERT_EQ(S_OK, CzrmmMultiStreamSource::Create(&source));
  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));
  auto id = [&](const char16_t* name) {
    DISPID d = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &d));
    return d;
  };
  // The arguments are turned round because Invoke expects the last one first, and a property put
  // needs its value named DISPID_PROPERTYPUT. args keeps ownership of what the copies in rev point
  // to until Invoke returns.
  auto call = [&](const char16_t* name, WORD flags, std::vector<CComVariant> args, VARIANT* result,
                  EXCEPINFO* ex = nullptr) {
    std::vector<VARIANTARG> rev(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS p = {rev.data(), isPut ? &put : nullptr, UINT(rev.size()), isPut ? 1u : 0u};
    return disp->Invoke(id(name), IID_NULL, 0, flags, &p, result, ex, nullptr);
  };
  // Scripts may store these numbers, so they must stay as they are.
  EXPECT_EQ(1, id(u"StreamCount"));
  EXPECT_EQ(6, id(u"DeliverEndOfStream"));
  EXPECT_EQ(S_OK, call(u"StreamCount", DISPATCH_PROPERTYPUT, {CComVariant(LONG(2))}, nullptr));
  CComVariant r;
  EXPECT_EQ(S_OK, call(u"StreamCount", DISPATCH_PROPERTYGET, {}, &r));
  EXPECT_EQ(2, r.lVal);
  // The variant takes its own reference, so the temporary type object may go at the end of the
  // statement.
  CComVariant type(static_cast<IDispatch*>(TypeObject(RawVideoType()).p));
  EXPECT_EQ(S_OK, call(u"SetMediaType", DISPATCH_METHOD, {CComVariant(LONG(1)), type}, nullptr));
  r.Clear();
  EXPECT_EQ(S_OK, call(u"GetMediaType", DISPATCH_METHOD, {CComVariant(LONG(1))}, &r));
  ASSERT_EQ(VT_DISPATCH, r.vt);
  // What comes back is an object; asking it for the native interface lets the test check that the
  // subtype set through the script arrived.
  CComQIPtr<IzrmmMediaType> back(r.pdispVal);
  ASSERT_TRUE(back);
  GUID sub = GUID_NULL;
  back->GetSubtype(&sub);
  EXPECT_EQ(MEDIASUBTYPE_RGB24, sub);
  r.Clear();
  EXCEPINFO ex = {};
  // Stream 5 does not exist among two. The member's own code, E_INVALIDARG, arrives in ex.scode,
  // and Invoke itself reports DISP_E_EXCEPTION.
  EXPECT_EQ(DISP_E_EXCEPTION, call(u"GetSampleBuffer", DISPATCH_METHOD, {CComVariant(LONG(5)), CComVariant(LONG(0))},
                                   &r, &ex));
  EXPECT_EQ(E_INVALIDARG, ex.scode);
  ASSERT_NE(nullptr, ex.bstrDescription);
  EXPECT_EQ(0, std::memcmp(ex.bstrDescription, u"ZRMM Error", 20));
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrHelpFile);
  // The end of a stream reports no error information.
  EXPECT_EQ(VFW_E_WRONG_STATE, call(u"DeliverEndOfStream", DISPATCH_METHOD, {CComVariant(LONG(0)), CComVariant(LONG(0))},
                                    nullptr));
}

}  // namespace
