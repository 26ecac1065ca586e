// Source -> splitter -> decoders -> sinks: every frame decoded, in the type the sink asks for.
#include <gtest/gtest.h>

#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include "ff_filters.h"

namespace {

using fftest::SinkFilter;

// Runs real FFmpeg-made media through the splitter and decoder filters and compares what arrives
// at test sinks with what ffprobe and ffmpeg report for the same file. A table of cases drives the
// main test, which wires source, splitter, decoders and sinks by hand, plays the file to its end,
// then checks counts, sizes, times and the first picture. A second test only asks the decoders'
// input pins which media types they accept. The last one registers the system filters and lets a
// real filter graph find the chain by itself, then walks it back from the sink. COM references and
// pin connections are undone explicitly at the end of each test.
struct DecodeCase {
  const char* name;
  const char* codecs;
  bool video, audio;
  const GUID* videoOut;  // the subtype the video sink takes
  // Gives the expected sample size, and from 24 up also turns on the comparison of the first
  // picture with ffmpeg's.
  int bitsPerPixel;
  int width = 64;  // of the test pattern, 48 high
  // Made from these ffmpeg arguments instead of a clip; the sound's rate, and whether its
  // samples are checked to run on from the first audio packet without gaps or overlaps.
  const char* made = nullptr;
  unsigned rate = 44100;
  bool timed = false;
};

// Fields left out of a row take the defaults above: 64 wide, made by MakeClip, 44100 Hz, no timing
// check. The extension in the name also picks the container unless the arguments set one with -f.
const DecodeCase kCases[] = {
    {"a.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true, &MEDIASUBTYPE_RGB32, 32},
    {"b.avi", "-c:v mpeg4 -c:a libmp3lame", true, true, &MEDIASUBTYPE_YUY2, 16},
    {"c.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true, &MEDIASUBTYPE_I420, 12},
    {"d.asf", "-c:v wmv2 -c:a wmav2", true, true, &MEDIASUBTYPE_RGB24, 24},
    {"e.flv", "-c:v flv1 -c:a libmp3lame", true, true, &MEDIASUBTYPE_I420, 12},
    {"f.avi", "-c:v mjpeg -c:a pcm_s16le", true, true, &MEDIASUBTYPE_RGB24, 24},
    {"i.mp4", "-c:v libx264 -pix_fmt yuv420p -s 180x48", true, false, &MEDIASUBTYPE_RGB32, 32, 180},
    {"g.mp4", "-c:a ac3", false, true, nullptr, 0},
    {"h.wav", "-c:a pcm_u8", false, true, nullptr, 0},
    // MPEG program streams: a sound packet read before the first key frame, and AC-3 packets
    // that FFmpeg times by the frame beside them (from 10.1 s on).
    {"j.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true, &MEDIASUBTYPE_I420, 12, 160,
     "-f lavfi -i testsrc=size=160x48:rate=25:duration=1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1",
     48000, true},
    {"k.mpg", "-c:a ac3 -f vob", false, true, nullptr, 0, 64, "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=11",
     48000, true},
};

// ffprobe's time of the first audio packet from the start of the file, in 100 ns units.
REFERENCE_TIME FirstAudioTime(const std::string& path) {
  auto v = fftest::Probe(path, "format=start_time", "");
  // The interval %+#1 stops ffprobe after one packet, and csv=p=0 prints the bare number that atof
  // can read.
  std::string first = fftest::Run("ffprobe -v error -select_streams a:0 -read_intervals %+#1 -show_entries "
                                  "packet=pts_time -of csv=p=0 '" + path + "'");
  // Both times are in seconds and UNITS is 10,000,000, so a first packet at 0.55 s in a file
  // starting at 0.50 s gives 500,000.
  return REFERENCE_TIME(std::llround((std::atof(first.c_str()) - std::atof(v["format.start_time"].c_str())) * UNITS));
}

// googletest builds a new fixture for each case, so every clip gets a temporary directory of its
// own.
class FFDecodeClips : public ::testing::TestWithParam<DecodeCase> {
 protected:
  zrtest::TempDir dir_;
};

// Connects out -> decoder -> sink; the decoder and sink get a reference each.
void Attach(IPin* out, const CLSID& decoder, SinkFilter* sink, fftest::EventGraph* graph,
            std::vector<IBaseFilter*>* decoders) {
  IBaseFilter* d = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(decoder, &d));
  // No graph manager is involved here, so the filter is joined by hand to the object that records
  // events.
  d->JoinFilterGraph(graph, u"decoder");
  IPin* in = nullptr;
  IPin* dout = nullptr;
  ASSERT_EQ(S_OK, d->FindPin(u"In", &in));
  // The input is connected before the output, because the picture size or sound format the decoder
  // can offer follows from its input type.
  ASSERT_EQ(S_OK, out->Connect(in, nullptr));
  ASSERT_EQ(S_OK, d->FindPin(u"Out", &dout));
  ASSERT_EQ(S_OK, dout->Connect(&sink->pin, nullptr));
  in->Release();
  dout->Release();
  // The reference from CreateSystemFilter passes to the list; the test releases it during
  // teardown.
  decoders->push_back(d);
}

TEST_P(FFDecodeClips, DecodesEveryFrame) {
  const DecodeCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(c.made ? fftest::MakeFile(path, std::string(c.made) + " " + c.codecs)
                     : fftest::MakeClip(path, c.codecs, c.video, c.audio));

  fftest::EventGraph graph;
  IBaseFilter* source = nullptr;
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  splitter->JoinFilterGraph(&graph, u"splitter");
  IFileSourceFilter* fs = nullptr;
  source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  // Widens the path one byte at a time, which is right only for ASCII paths.
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  IPin* srcOut = nullptr;
  IPin* splIn = nullptr;
  source->FindPin(u"Output", &srcOut);
  splitter->FindPin(u"Input", &splIn);
  ASSERT_EQ(S_OK, srcOut->Connect(splIn, nullptr));

  std::vector<IBaseFilter*> decoders;
  std::vector<SinkFilter*> sinks;
  SinkFilter* videoSink = nullptr;
  SinkFilter* audioSink = nullptr;
  std::vector<IPin*> pins = fftest::Pins(splitter);
  // Index 0 is skipped because it is the input pin already connected to the source; the rest are
  // the outputs, one per stream.
  for (size_t i = 1; i < pins.size(); ++i) {
    AM_MEDIA_TYPE mt{};
    IEnumMediaTypes* e = nullptr;
    pins[i]->EnumMediaTypes(&e);
    AM_MEDIA_TYPE* pmt = nullptr;
    // The first type a pin offers decides whether it gets the video or the audio chain.
    ASSERT_EQ(S_OK, e->Next(1, &pmt, nullptr));
    e->Release();
    bool video = IsEqualGUID(pmt->majortype, MEDIATYPE_Video);
    DeleteMediaType(pmt);
    (void)mt;
    auto* sink = new SinkFilter(video ? MEDIATYPE_Video : MEDIATYPE_Audio);
    // The test holds its own reference, so the sink outlives its disconnection and the results can
    // still be read; NonDelegatingRelease at the end gives it back.
    sink->NonDelegatingAddRef();
    // Must be set before Attach, since the connection negotiates this type. videoOut is read only
    // for a video pin, which lets the audio-only rows leave it null.
    sink->subtype = video ? *c.videoOut : MEDIASUBTYPE_PCM;
    sinks.push_back(sink);
    (video ? videoSink : audioSink) = sink;
    // Only the picture comparison needs the bytes; for sound the sizes and times are enough.
    sink->keepBytes = video;
    Attach(pins[i], video ? CLSID_ZrFFmpegVideoDecoder : CLSID_ZrFFmpegAudioDecoder, sink, &graph, &decoders);
  }
  ASSERT_EQ(c.video, videoSink != nullptr);
  ASSERT_EQ(c.audio, audioSink != nullptr);

  // Started from the sinks upwards, so that each filter is ready to receive before the one feeding
  // it begins to deliver.
  for (SinkFilter* s : sinks) s->Pause();
  for (IBaseFilter* d : decoders) d->Pause();
  splitter->Pause();
  source->Pause();
  for (SinkFilter* s : sinks) s->Run(0);
  for (IBaseFilter* d : decoders) d->Run(0);
  splitter->Run(0);
  for (SinkFilter* s : sinks) ASSERT_TRUE(s->WaitEnd()) << c.name;

  if (videoSink) {
    AM_MEDIA_TYPE mt{};
    videoSink->pin.ConnectionMediaType(&mt);
    EXPECT_TRUE(IsEqualGUID(mt.subtype, *c.videoOut));
    FreeMediaType(mt);
    std::vector<fftest::Received> got = videoSink->Samples();
    EXPECT_EQ(fftest::ProbeFrames(path, "v:0"), int(got.size())) << c.name;
    // Multiplies before dividing, because 12 / 8 would be cut to 1: 64 * 48 * 12 / 8 is 4608 bytes
    // for I420, and 64 * 48 * 32 / 8 is 12288 for RGB32.
    LONG image = c.width * 48 * c.bitsPerPixel / 8;
    // Starting at -1 allows a first frame at time 0; after that an equal time fails as well as an
    // earlier one.
    REFERENCE_TIME last = -1;
    for (auto& r : got) {
      EXPECT_EQ(image, r.size);
      EXPECT_TRUE(r.timed);
      EXPECT_GT(r.start, last) << c.name;  // presentation order
      last = r.start;
    }
    // The frame count above is an EXPECT, which does not end the test, so an empty result has to
    // be guarded before got[0] is used.
    if (!got.empty()) {
      EXPECT_TRUE(got[0].discontinuity);
    }
    if (c.bitsPerPixel >= 24 && !got.empty() && got[0].bytes.size() == size_t(image)) {
      // The first picture against ffmpeg's decode, whole and its last columns (rows bottom-up).
      int pixel = c.bitsPerPixel / 8, stride = c.width * pixel;
      std::string want = fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt " +
                                     (pixel == 4 ? "bgra" : "bgr24") + " -");
      ASSERT_EQ(size_t(image), want.size());
      // The top row of a bottom-up picture is the last in memory. For 64 wide RGB24 the stride is
      // 192, so it starts at 192 * 47 = 9024 of 9216 bytes, and the negative stride then walks
      // down the picture.
      const BYTE* top = got[0].bytes.data() + size_t(stride) * 47;
      auto* ref = reinterpret_cast<const BYTE*>(want.data());
      EXPECT_GT(fftest::Psnr(top, -stride, ref, stride, 48, 0, c.width, pixel), 35.0) << c.name;
      // Measured apart, because errors in 8 columns out of 180 could vanish in the average over
      // the whole picture.
      EXPECT_GT(fftest::Psnr(top, -stride, ref, stride, 48, c.width - 8, c.width, pixel), 35.0) << c.name;
    }
  }
  if (audioSink) {
    std::vector<fftest::Received> got = audioSink->Samples();
    long bytes = 0;
    for (auto& r : got) bytes += r.size;
    AM_MEDIA_TYPE mt{};
    audioSink->pin.ConnectionMediaType(&mt);
    auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(16, w->wBitsPerSample);
    EXPECT_EQ(WAVE_FORMAT_PCM, w->wFormatTag);
    EXPECT_EQ(c.rate, w->nSamplesPerSec);
    // nBlockAlign covers one sample of all channels, 4 bytes for 16-bit stereo, so the quotient
    // counts samples per channel.
    EXPECT_EQ(fftest::ProbeAudioSamples(path), bytes / w->nBlockAlign) << c.name;
    if (c.timed && !got.empty()) {
      // The first sample is the first packet's, and each sample follows the one before.
      const REFERENCE_TIME sample = UNITS / REFERENCE_TIME(c.rate) + 1;
      EXPECT_NEAR(double(FirstAudioTime(path)), double(got[0].start), double(sample)) << c.name;
      for (size_t i = 1; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].timed);
        EXPECT_NEAR(double(got[i - 1].stop), double(got[i].start), double(sample)) << c.name << " sample " << i;
      }
    }
    // Freed only now, because w points into this type's format block.
    FreeMediaType(mt);
  }
  // The splitter and decoders were joined to this graph, so any event they raised while playing
  // fails the test.
  EXPECT_TRUE(graph.events.empty());

  for (SinkFilter* s : sinks) s->Stop();
  for (IBaseFilter* d : decoders) d->Stop();
  splitter->Stop();
  source->Stop();
  for (size_t i = 1; i < pins.size(); ++i) {
    IPin* peer = nullptr;
    if (pins[i]->ConnectedTo(&peer) == S_OK) {
      // Each end of a connection keeps its own state and its own reference to the other, so both
      // pins must be disconnected.
      peer->Disconnect();
      peer->Release();
    }
    pins[i]->Disconnect();
  }
  for (IBaseFilter* d : decoders) {
    IPin* out = nullptr;
    d->FindPin(u"Out", &out);
    out->Disconnect();
    out->Release();
    // The graph is a local object, so the filters must let go of it before it goes out of scope.
    d->JoinFilterGraph(nullptr, nullptr);
    d->Release();
  }
  for (SinkFilter* s : sinks) {
    s->pin.Disconnect();
    s->NonDelegatingRelease();
  }
  for (IPin* p : pins) p->Release();
  splIn->Disconnect();
  srcOut->Disconnect();
  splIn->Release();
  srcOut->Release();
  splitter->JoinFilterGraph(nullptr, nullptr);
  splitter->Release();
  source->Release();
}

INSTANTIATE_TEST_SUITE_P(Clips, FFDecodeClips, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& i) {
                           std::string n = i.param.name;
                           // googletest allows only letters, digits and underscores in these
                           // names, so a.mp4 becomes a_mp4. This relies on one-letter base names,
                           // and the letters must differ where extensions match.
                           n[1] = '_';
                           return n;
                         });

TEST(FFDecoders, RefuseWhatThePlugInsDecodeAndMalformedTypes) {
  IBaseFilter* d = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegVideoDecoder, &d));
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, d->FindPin(u"In", &in));
  CMediaType vp8;
  vp8.SetType(&MEDIATYPE_Video);
  vp8.SetSubtype(&MEDIASUBTYPE_VP80);
  vp8.SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(vp8.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = 64;
  v->bmiHeader.biHeight = 48;
  v->bmiHeader.biCompression = 0x30385056;
  EXPECT_EQ(S_FALSE, in->QueryAccept(&vp8));
  // The copy has its own format block with the same 64x48 size, so only the codec differs between
  // the refused and the accepted type.
  CMediaType mp4v(vp8);
  mp4v.SetSubtype(&MEDIASUBTYPE_MP4V);
  reinterpret_cast<VIDEOINFOHEADER*>(mp4v.Format())->bmiHeader.biCompression = 0x5634504D;
  EXPECT_EQ(S_OK, in->QueryAccept(&mp4v));
  // Only the width changes from the type just accepted, so the refusal must come from the size
  // check.
  reinterpret_cast<VIDEOINFOHEADER*>(mp4v.Format())->bmiHeader.biWidth = -5;
  EXPECT_EQ(S_FALSE, in->QueryAccept(&mp4v));
  in->Release();
  d->Release();

  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegAudioDecoder, &d));
  ASSERT_EQ(S_OK, d->FindPin(u"In", &in));
  CMediaType vorbis;
  vorbis.SetType(&MEDIATYPE_Audio);
  FOURCCMap vorbisTag(0x674F);  // Ogg Vorbis wave tag
  vorbis.SetSubtype(&vorbisTag);
  vorbis.SetFormatType(&FORMAT_WaveFormatEx);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(vorbis.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *w = WAVEFORMATEX{0x674F, 2, 44100, 16000, 1, 0, 0};
  EXPECT_EQ(S_FALSE, in->QueryAccept(&vorbis));
  // Keeps the channels and rate of the refused type and replaces the subtype and the format tag
  // together, so that the two agree.
  CMediaType mp3(vorbis);
  mp3.SetSubtype(&MEDIASUBTYPE_MP3);
  reinterpret_cast<WAVEFORMATEX*>(mp3.Format())->wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  EXPECT_EQ(S_OK, in->QueryAccept(&mp3));
  in->Release();
  d->Release();
}

}  // namespace

// Declared at global scope, between the unnamed namespaces, so that it names the module's entry
// point and not a local function.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

// The filter graph manager's intelligent connect with the registered system filters: a PCM
// audio sink asks for what an AVI file holds, and the graph puts the splitter and the audio
// decoder between them.
TEST(FFGraph, IntelligentConnectFindsSplitterAndDecoder) {
  // Declared first and so destroyed last, after the filters have been unregistered.
  zrtest::RegistryScope registry;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  IClassFactory* mapperFactory = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapperFactory)));
  DWORD cookie = 0;
  // Makes the mapper creatable through CoCreateInstance within this process. It must be in place
  // before the graph looks for filters, and the cookie is needed to revoke it.
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, mapperFactory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  zrtest::TempDir dir;
  std::string path = dir.file("x.avi");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:a libmp3lame", false, true));

  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)));
  IBaseFilter* source = nullptr;
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, graph->AddSourceFilter(name.c_str(), u"source", &source));
  auto* sink = new SinkFilter(MEDIATYPE_Audio);
  sink->subtype = MEDIASUBTYPE_PCM;
  // The graph takes its own reference in AddFilter; this one keeps sink->pin valid for the walk
  // below and until after the graph is released.
  sink->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
  IPin* out = nullptr;
  ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
  EXPECT_EQ(S_OK, graph->Connect(out, &sink->pin));
  out->Release();

  // source -> splitter -> audio decoder -> sink.
  std::vector<CLSID> chain;
  // Each turn goes from an input pin to the output pin feeding it, records that filter's class and
  // moves to its first input pin. The chain therefore lists the decoder first and the source last.
  IPin* at = &sink->pin;
  at->AddRef();
  for (;;) {
    IPin* up = nullptr;
    if (at->ConnectedTo(&up) != S_OK) break;
    PIN_INFO info{};
    // QueryPinInfo returns the filter with a reference added, which keeps it alive after its pin
    // is released and must be released in each turn.
    up->QueryPinInfo(&info);
    CLSID id{};
    info.pFilter->GetClassID(&id);
    chain.push_back(id);
    at->Release();
    at = nullptr;
    up->Release();
    IPin* in = nullptr;
    std::vector<IPin*> pins = fftest::Pins(info.pFilter);
    for (IPin* p : pins) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      if (d == PINDIR_INPUT && !in) {
        in = p;
        // Pins hands out a reference for each pin and the loop releases them all, so the chosen
        // pin needs one more.
        in->AddRef();
      }
      p->Release();
    }
    info.pFilter->Release();
    if (!in) break;
    at = in;
  }
  // Still set only when the walk stopped at an unconnected input; at the source, which has no
  // input pin, it is already null.
  if (at) at->Release();
  ASSERT_EQ(3u, chain.size());
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegAudioDecoder, chain[0]));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegSplitter, chain[1]));
  EXPECT_TRUE(IsEqualCLSID(CLSID_AsyncReader, chain[2]));

  // Filters and graph go before the class object is revoked and the registration removed, and
  // CoUninitialize comes after the last COM call.
  source->Release();
  graph->Release();
  sink->NonDelegatingRelease();
  CoRevokeClassObject(cookie);
  mapperFactory->Release();
  RegisterSystemFilters(FALSE);
  CoUninitialize();
}

}  // namespace
