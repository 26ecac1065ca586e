// DVD graphs of the graph builder: the system navigator over a folder made by dvdauthor,
// decoded by the system decoders (compared with ffprobe's view of the titles), title and chapter
// navigation and positions through the builder; the time-code arithmetic against a stand-in
// navigator.
#include <gtest/gtest.h>

#include <evcode.h>
#include <qedit.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>

#include "dvd_disc.h"
#include "filters/dvd_source.h"
#include "dvd_test_filters.h"
#include "filters/dvd_link.h"
#include "graph/internal_filters.h"
#include "graph_test_support.h"
#include "null_dest_test_filter.h"
#include "push_sink.h"
#include "render_test_filters.h"

namespace graphtest {
namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// Counts what passes a Sample Grabber.
class SampleCounter final : public ISampleGrabberCB {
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
    ++samples;
    bytes += s->GetActualDataLength();
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
  std::atomic<int> samples{0};
  std::atomic<long> bytes{0};
};

CLSID ClassOfPinOwner(IPin* pin) {
  CLSID clsid = GUID_NULL;
  PIN_INFO info{};
  if (pin && SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
    info.pFilter->GetClassID(&clsid);
    info.pFilter->Release();
  }
  return clsid;
}

class DvdGraph : public GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    static zrtest::TempDir dir;
    Folder() = dvdtest::MakeDvdFolder(dir.path());
  }
  void SetUp() override {
    GraphTest::SetUp();
    GetInternalFilterCreators().nullDest = TestNullDest::CreateInstance;
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  void TearDown() override {
    // The navigator closes the disc when the graph lets it go (the reading library keeps its
    // pointers where the leak checker does not see them).
    if (builder_) builder_->ReleaseGraph();
    GraphTest::TearDown();
    GetInternalFilterCreators().nullDest = nullptr;
  }

  // The system navigator on the test folder, added through the source selection.
  CGraphRef<IBaseFilter> AddNavigator() {
    CGraphRef<IBaseFilter> nav;
    EXPECT_FALSE(Folder().empty()) << "ffmpeg or dvdauthor failed";
    EXPECT_EQ(S_OK, builder_->AddSourceFilter(Wide(Folder() + "/VIDEO_TS.IFO").c_str(), u"DVD", nav.put()));
    return nav;
  }

  // A stand-in navigator of the class in the graph.
  FakeNavigator* AddFake(REFCLSID clsid = GUID_NULL) {
    auto* fake = new FakeNavigator(clsid);
    fake->AddRef();
    EXPECT_EQ(S_OK, builder_->AddFilter(fake, u"Fake navigator"));
    fake->Release();  // the graph holds it
    return fake;
  }
};

TEST_F(DvdGraph, SystemDecodersDecodeTheDisc) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  std::string log = Folder() + "/../graph.log";
  ASSERT_EQ(S_OK, builder_->OpenLogFile(Wide(log).c_str(), zrmmLogFile_GraphBuilder));

  // No decoder pair of the table is installed: the generic decoders (the system's DVD video
  // decoder and its audio decoder) serve; without the mixer installed the video comes straight.
  CGraphRef<IPin> video, audio;
  ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), nullptr, audio.put(), TRUE, nullptr));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegDvdVideoDecoder, ClassOfPinOwner(video.get())));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegAudioDecoder, ClassOfPinOwner(audio.get())));
  builder_->CloseLogFile();
  std::ifstream in(log, std::ios::binary);
  std::string text, bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char c : bytes)
    if (c) text.push_back(c);  // the log's 16-bit characters, ASCII here
  EXPECT_NE(std::string::npos, text.find("CreateGenericDecoders returned 0x00000000"));

  // Title 2 played to the end through null renderers: its pictures and sound, as ffprobe sees
  // the stream it was made of.
  SampleCounter videoCount, audioCount;
  for (auto [pin, counter] : {std::pair{video.get(), &videoCount}, std::pair{audio.get(), &audioCount}}) {
    CGraphRef<IBaseFilter> grabber = CreateFilter(CLSID_SampleGrabber), out = CreateFilter(CLSID_NullRenderer);
    ASSERT_TRUE(grabber && out);
    ASSERT_EQ(S_OK, builder_->AddFilter(grabber.get(), nullptr));
    ASSERT_EQ(S_OK, builder_->AddFilter(out.get(), nullptr));
    grabber.query<ISampleGrabber>()->SetCallback(counter, 0);
    ASSERT_EQ(S_OK, builder_->ConnectFilters(pin, nullptr, nullptr, grabber.get(), FALSE));
    ASSERT_EQ(S_OK, builder_->ConnectFilters(grabber.get(), nullptr, nullptr, out.get(), FALSE));
  }
  RunWithoutClock();
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  LONG code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(20000, &code, nullptr));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(S_OK, builder_->StopGraph());
  std::string t2 = Folder() + "/../../t2.mpg";
  int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + t2 + "'").c_str());
  long samples = std::atol(fftest::Run("ffmpeg -nostdin -v error -i '" + t2 +
                                       "' -map 0:a:0 -f s16le -ac 1 - | wc -c").c_str()) / 2;
  EXPECT_GT(frames, 50);
  EXPECT_EQ(frames, videoCount.samples);
  // 16-bit stereo from the decoder: within one AC-3 frame of ffmpeg's count.
  EXPECT_NEAR(double(samples), double(audioCount.bytes / 4), 1536.0);
  builder_->ReleaseGraph();  // the grabbers let go of the counters
}

// The stream rendering of a conversion takes the disc's video and audio through the DVD
// streams into the multiplexer.
TEST_F(DvdGraph, ConversionRendersTheDisc) {
  TestPassFilter::Scope standIns;  // the synchronisation filters, gate and corrector
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  CGraphRef<IBaseFilter> sink = CreateFilter(CLSID_AviDest);
  ASSERT_EQ(S_OK, builder_->AddFilter(sink.get(), u"AVI Mux"));
  DWORD rendered = 0, available = 0;
  GUID video = GUID_NULL, audio = GUID_NULL;
  ASSERT_EQ(S_OK, builder_->RenderStreams(nav.get(), nullptr, nullptr, sink.get(), &rendered, &available, nullptr, 0,
                                          0xFFFFFFFFu, &video, &audio, 1));
  EXPECT_EQ(3u, rendered);  // audio and video
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, video));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, audio));
}

// A link filter made as the graph builder makes it.
template <class Link>
CGraphRef<IBaseFilter> MakeLink() {
  HRESULT hr = S_OK;
  CGraphRef<IBaseFilter> link;
  CUnknown* object = Link::CreateInstance(nullptr, &hr);
  if (object && SUCCEEDED(hr)) object->NonDelegatingQueryInterface(IID_IBaseFilter, link.put_void());
  return link;
}

// A pin by its identifier ("In", "Out").
CGraphRef<IPin> PinNamed(IBaseFilter* filter, const char16_t* name) {
  CGraphRef<IPin> pin;
  filter->FindPin(name, pin.put());
  return pin;
}

// The disc's decoded title through the two link filters into sinks of the test: every picture
// as a plain VIDEOINFOHEADER picture of the title's size, the sound unchanged, one end of
// stream each; after it flushes and new segments are swallowed until the graph stops.
TEST_F(DvdGraph, LinkFiltersPassTheDecodedTitleOnAndEndOnce) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  CGraphRef<IPin> video, audio;
  ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), nullptr, audio.put(), FALSE, nullptr));
  CGraphRef<IBaseFilter> videoLink = MakeLink<CDVDVideoLinkFilter>(), audioLink = MakeLink<CDVDAudioLinkFilter>();
  ASSERT_TRUE(videoLink && audioLink);
  auto* videoSink = new dstest::SinkFilter(MEDIATYPE_Video);
  auto* audioSink = new dstest::SinkFilter(MEDIATYPE_Audio);
  videoSink->AddRef();
  audioSink->AddRef();
  struct Held {
    dstest::SinkFilter *v, *a;
    ~Held() {
      v->Release();
      a->Release();
    }
  } held{videoSink, audioSink};
  ASSERT_EQ(S_OK, builder_->AddFilter(videoLink.get(), u"DVD Video Link Filter"));
  ASSERT_EQ(S_OK, builder_->AddFilter(audioLink.get(), u"DVD Audio Link Filter"));
  ASSERT_EQ(S_OK, builder_->AddFilter(videoSink, u"video sink"));
  ASSERT_EQ(S_OK, builder_->AddFilter(audioSink, u"audio sink"));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(video.get(), nullptr, nullptr, videoLink.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(videoLink.get(), nullptr, nullptr, static_cast<IBaseFilter*>(videoSink), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(audio.get(), nullptr, nullptr, audioLink.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(audioLink.get(), nullptr, nullptr, audioSink, FALSE));

  // What a DVD video decoder asks of a renderer's pin and filter.
  CGraphRef<IPin> linkIn = PinNamed(videoLink.get(), u"In");
  ASSERT_TRUE(linkIn);
  EXPECT_EQ(S_FALSE, linkIn.query<IPinConnection>()->IsEndPin());
  EXPECT_EQ(S_OK, linkIn.query<IVMRVideoStreamControl>()->SetStreamActiveState(TRUE));
  EXPECT_EQ(E_NOTIMPL, linkIn.query<IMixerPinConfig>()->SetZOrder(1));
  EXPECT_EQ(E_NOTIMPL, linkIn.query<IVPNotify>()->RenegotiateVPParameters());
  EXPECT_EQ(E_NOTIMPL, videoLink.query<IVMRFilterConfig>()->SetNumberOfStreams(2));
  EXPECT_TRUE(videoLink.query<IzrmmDVDVideoLink>());
  EXPECT_TRUE(audioLink.query<IzrmmDVDAudioLink>());

  // The picture type: VIDEOINFOHEADER2 with the title's display aspect (4:3 for 352x288, whose
  // pixels are not square), the title's size as target.
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, videoSink->pin.ConnectionMediaType(&mt));
  ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, mt.formattype));
  ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER2));
  auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
  EXPECT_EQ(4u, vih->dwPictAspectRatioX);
  EXPECT_EQ(3u, vih->dwPictAspectRatioY);
  EXPECT_EQ(0, vih->rcTarget.left | vih->rcTarget.top);
  EXPECT_EQ(352, vih->rcTarget.right);
  EXPECT_EQ(288, vih->rcTarget.bottom);
  EXPECT_GT(vih->AvgTimePerFrame, 0);
  const LONG pictureBytes = LONG(vih->bmiHeader.biSizeImage);
  FreeMediaType(mt);
  // The sound: the decoder's own type, the only one the link offers.
  CGraphRef<IPin> audioOut = PinNamed(audioLink.get(), u"Out");
  AM_MEDIA_TYPE decoded{}, passed{};
  ASSERT_EQ(S_OK, audio->ConnectionMediaType(&decoded));
  ASSERT_EQ(S_OK, audioOut->ConnectionMediaType(&passed));
  EXPECT_TRUE(CMediaType(decoded) == CMediaType(passed));
  FreeMediaType(decoded);
  FreeMediaType(passed);

  RunWithoutClock();
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  ASSERT_TRUE(videoSink->WaitEnd());
  ASSERT_TRUE(audioSink->WaitEnd());
  std::string t2 = Folder() + "/../../t2.mpg";
  int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + t2 + "'").c_str());
  std::vector<dstest::Received> pictures = videoSink->Samples();
  EXPECT_EQ(size_t(frames), pictures.size());
  for (const dstest::Received& r : pictures) EXPECT_EQ(pictureBytes, r.size);
  long samples = std::atol(fftest::Run("ffmpeg -nostdin -v error -i '" + t2 +
                                       "' -map 0:a:0 -f s16le -ac 1 - | wc -c").c_str()) / 2;
  LONG audioBytes = 0;
  for (const dstest::Received& r : audioSink->Samples()) audioBytes += r.size;
  EXPECT_NEAR(double(samples), double(audioBytes / 4), 1536.0);

  // Past the end: one end of stream each, and nothing more goes through until a stop.
  EXPECT_EQ(1, videoSink->ends);
  EXPECT_EQ(1, audioSink->ends);
  for (IPin* pin : {linkIn.get(), PinNamed(audioLink.get(), u"In").get()}) {
    EXPECT_EQ(S_OK, pin->BeginFlush());
    EXPECT_EQ(S_OK, pin->EndFlush());
    EXPECT_EQ(S_OK, pin->NewSegment(0, 10000000, 1.0));
    EXPECT_EQ(S_OK, pin->EndOfStream());
  }
  EXPECT_EQ(0, videoSink->flushes);
  EXPECT_EQ(0, audioSink->flushes);
  EXPECT_EQ(1, videoSink->ends);
  EXPECT_EQ(1, audioSink->ends);
  // A stop clears it: title 1 goes through.
  ASSERT_EQ(S_OK, builder_->StopGraph());
  videoSink->Clear();
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(1));
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  ASSERT_TRUE(videoSink->WaitEnd(2));
  EXPECT_GT(videoSink->Samples().size(), 25u);
  ASSERT_EQ(S_OK, builder_->StopGraph());
}

// A change of sound format attached to a sample reaches the next filter on that sample; going
// back to the connection's format is told as well.
TEST_F(DvdGraph, AudioLinkPassesFormatChangesOn) {
  auto wave = [](WORD channels) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *w = WAVEFORMATEX{WAVE_FORMAT_PCM, channels, 48000, 48000u * 2 * channels, WORD(2 * channels), 16, 0};
    mt.SetSampleSize(2 * channels);
    return mt;
  };
  CMediaType stereo = wave(2), mono = wave(1);
  CGraphRef<dstest::PushSource> source(new dstest::PushSource(stereo));
  CGraphRef<dstest::SinkFilter> sink(new dstest::SinkFilter(MEDIATYPE_Audio));
  sink->followTypes = true;
  CGraphRef<IBaseFilter> link = MakeLink<CDVDAudioLinkFilter>();
  ASSERT_TRUE(link);
  ASSERT_EQ(S_OK, builder_->AddFilter(source.get(), u"source"));
  ASSERT_EQ(S_OK, builder_->AddFilter(link.get(), u"link"));
  ASSERT_EQ(S_OK, builder_->AddFilter(sink.get(), u"sink"));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(static_cast<IBaseFilter*>(source.get()), nullptr, nullptr, link.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(link.get(), nullptr, nullptr, sink.get(), FALSE));
  // The link takes audio only, and while running only the type flowing on.
  CGraphRef<IPin> in = PinNamed(link.get(), u"In");
  ASSERT_TRUE(in);
  CMediaType picture;
  picture.SetType(&MEDIATYPE_Video);
  EXPECT_NE(S_OK, in->QueryAccept(&picture));
  RunWithoutClock();
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  EXPECT_EQ(S_OK, in->QueryAccept(&stereo));
  EXPECT_NE(S_OK, in->QueryAccept(&picture));
  std::vector<BYTE> block(3840);
  ASSERT_EQ(S_OK, source->pin.Push(block, nullptr, nullptr));
  ASSERT_EQ(S_OK, source->pin.Push(block, nullptr, nullptr, &mono));
  ASSERT_EQ(S_OK, source->pin.Push(block, nullptr, nullptr));
  ASSERT_EQ(S_OK, source->pin.Push(block, nullptr, nullptr, &stereo));
  ASSERT_EQ(S_OK, source->pin.Push(block, nullptr, nullptr));
  std::vector<dstest::Received> got = sink->Samples();
  ASSERT_EQ(5u, got.size());
  const CMediaType* expected[] = {&stereo, &mono, &mono, &stereo, &stereo};
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].type == *expected[i]) << i;
  ASSERT_EQ(S_OK, builder_->StopGraph());
  builder_->ReleaseGraph();
}

// The video link copies the source rectangle of each picture into the whole output picture: a
// picture whose source rectangle is its white left half comes out white all over. A sample
// shorter than its picture is dropped, not read past its end.
TEST_F(DvdGraph, VideoLinkScalesTheSourceRectangleAndDropsShortPictures) {
  constexpr LONG kWidth = 64, kHeight = 48;
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo2);
  mt.SetSampleSize(kWidth * kHeight * 4);
  auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  memset(v2, 0, sizeof(VIDEOINFOHEADER2));
  v2->rcSource = RECT{0, 0, kWidth / 2, kHeight};
  v2->AvgTimePerFrame = 400000;
  v2->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v2->bmiHeader.biWidth = kWidth;
  v2->bmiHeader.biHeight = kHeight;
  v2->bmiHeader.biPlanes = 1;
  v2->bmiHeader.biBitCount = 32;
  v2->bmiHeader.biSizeImage = kWidth * kHeight * 4;
  CGraphRef<dstest::PushSource> source(new dstest::PushSource(mt));
  CGraphRef<dstest::SinkFilter> sink(new dstest::SinkFilter(MEDIATYPE_Video));
  sink->keepBytes = true;
  CGraphRef<IBaseFilter> link = MakeLink<CDVDVideoLinkFilter>();
  ASSERT_TRUE(link);
  ASSERT_EQ(S_OK, builder_->AddFilter(static_cast<IBaseFilter*>(source.get()), u"source"));
  ASSERT_EQ(S_OK, builder_->AddFilter(link.get(), u"DVD Video Link Filter"));
  ASSERT_EQ(S_OK, builder_->AddFilter(static_cast<IBaseFilter*>(sink.get()), u"sink"));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(static_cast<IBaseFilter*>(source.get()), nullptr, nullptr, link.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(link.get(), nullptr, nullptr, static_cast<IBaseFilter*>(sink.get()), FALSE));
  RunWithoutClock();
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  std::vector<BYTE> picture(size_t(kWidth * kHeight * 4), 0);
  for (LONG y = 0; y < kHeight; ++y)
    memset(&picture[size_t(y * kWidth * 4)], 0xFF, size_t(kWidth / 2 * 4));
  ASSERT_EQ(S_OK, source->pin.PushFrame(picture, 0));
  EXPECT_EQ(S_OK, source->pin.PushFrame(std::vector<BYTE>(100, 0xFF), 400000));
  ASSERT_EQ(S_OK, source->End());
  ASSERT_TRUE(sink->WaitEnd());
  std::vector<dstest::Received> got = sink->Samples();
  ASSERT_EQ(1u, got.size());
  ASSERT_EQ(size_t(kWidth * kHeight * 4), got[0].bytes.size());
  EXPECT_EQ(std::string::npos, std::string(got[0].bytes.begin(), got[0].bytes.end()).find('\0'));
  ASSERT_EQ(S_OK, builder_->StopGraph());
  builder_->ReleaseGraph();
}

// Playback asks for the closed captions too: the system video decoder's line-21 output.
TEST_F(DvdGraph, PlaybackTakesTheSystemDecodersCaptionOutput) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  CGraphRef<IPin> video, caption, audio;
  ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), caption.put(), audio.put(), FALSE, nullptr));
  ASSERT_TRUE(caption);
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegDvdVideoDecoder, ClassOfPinOwner(caption.get())));
  CMediaType mt;
  CGraphRef<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, caption->EnumMediaTypes(types.put()));
  AM_MEDIA_TYPE* first = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &first, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_AUXLine21Data, first->majortype));
  DeleteMediaType(first);
}

TEST_F(DvdGraph, NavigatesThroughTheBuilder) {
  // Rendered into null renderers that keep to the graph's clock, a clock that stands still: they
  // hold their first samples, so while the graph runs the navigator reads only as far as its
  // pins' buffers reach (about 1.5 s of sound past where it starts), however slow the machine.
  zrtest::ManualClockScope clock;
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  CGraphRef<IPin> video, audio;
  ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), nullptr, audio.put(), FALSE, nullptr));
  for (IPin* pin : {video.get(), audio.get()}) {
    CGraphRef<IBaseFilter> out = CreateFilter(CLSID_NullRenderer);
    ASSERT_EQ(S_OK, builder_->AddFilter(out.get(), nullptr));
    ASSERT_EQ(S_OK, builder_->ConnectFilters(pin, nullptr, nullptr, out.get(), FALSE));
  }
  CGraphRef<IDvdControl2> control = nav.query<IDvdControl2>();
  ULONG title = 0, chapter = 0;
  GraphPositionInfo pos{};
  LONGLONG frame = 0;
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, title);
  EXPECT_EQ(1u, chapter);
  ASSERT_EQ(S_OK, control->PlayChapter(3, 0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(3u, chapter);
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&pos));
  EXPECT_NEAR(1.6, pos.position, 0.25);  // chapters start on a group of pictures
  EXPECT_EQ(S_OK, builder_->GetCurrentFrame(&frame));
  EXPECT_NEAR(40, frame, 6);
  pos.duration = -1;
  EXPECT_EQ(S_OK, builder_->GetMediaDuration(&pos));
  EXPECT_NEAR(dvdtest::kTitleSeconds, pos.duration, 0.1);
  // Next and previous chapters, and seeking by frame.
  ASSERT_EQ(S_OK, control->PlayPrevChapter(0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, chapter);
  ASSERT_EQ(S_OK, control->PlayNextChapter(0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(3u, chapter);
  ASSERT_EQ(S_OK, builder_->SetCurrentFrame(25));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, chapter);
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&pos));
  EXPECT_NEAR(1.0, pos.position, 0.05);

  DVD_DOMAIN domain{};
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentDomain(&domain));
  EXPECT_EQ(DVD_DOMAIN_Title, domain);
  ULONG button = 7, uops = 0;
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentButton(&button));
  EXPECT_EQ(0u, button);
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentUOPS(&uops));
  EXPECT_EQ(E_POINTER, builder_->DvdGetCurrentUOPS(nullptr));
  EXPECT_EQ(E_POINTER, builder_->DvdGetCurrentLocation(nullptr, &chapter));
  EXPECT_EQ(S_OK, builder_->CheckDvdDirectory());
  // A position in seconds plays from there and leaves the graph stopped as it was. From the
  // title's start, neither the play before the seek nor the one after it reads up to the title's
  // end, and the stop leaves the navigator where reading stalled.
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  EXPECT_EQ(S_OK, builder_->SetMediaPosition(0.6, FALSE));
  OAFilterState state = State_Running;
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Stopped, state);
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, title);
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&pos));
  EXPECT_GE(pos.position, 0.3);  // a group of pictures before 0.6 s, or later once played
  EXPECT_LT(pos.position, dvdtest::kTitleSeconds);
}

TEST_F(DvdGraph, TheLibrarysOwnSourceLoadsTheFolderWhenAsked) {
  ASSERT_FALSE(Folder().empty()) << "ffmpeg or dvdauthor failed";
  builder_->SetUseDVDSource(TRUE);
  CGraphRef<IBaseFilter> source;
  ASSERT_EQ(S_OK, builder_->AddSourceFilter(Wide(Folder() + "/VIDEO_TS.IFO").c_str(), u"DVD", source.put()));
  EXPECT_EQ(S_OK, builder_->IsOwnDvdSource(source.get()));
  CGraphRef<IzrmmDVDSource> dvd = source.query<IzrmmDVDSource>();
  ASSERT_TRUE(dvd);
  LONG titles = 0;
  ASSERT_EQ(S_OK, dvd->get_TitleCount(&titles));
  EXPECT_EQ(2, titles);
  builder_->SetUseDVDSource(FALSE);
}

TEST_F(DvdGraph, WithoutNavigatorTheWrappersFindNone) {
  ULONG title, chapter, value;
  GraphPositionInfo pos{};
  LONGLONG frame;
  DVD_DOMAIN domain;
  const HRESULT results[] = {builder_->DvdActivateButton(),
                             builder_->DvdPlayTitle(1),
                             builder_->DvdStillOff(),
                             builder_->DvdGetCurrentDomain(&domain),
                             builder_->DvdGetCurrentLocation(&title, &chapter),
                             builder_->DvdGetCurrentButton(&value),
                             builder_->DvdGetCurrentUOPS(&value),
                             builder_->CheckDvdDirectory(),
                             builder_->DvdGetCurrentPosition(&pos),
                             builder_->DvdGetDuration(&pos),
                             builder_->DvdGetCurrentFrame(&frame),
                             builder_->SetCloseCaptioning(TRUE),
                             builder_->DvdPause(),
                             builder_->DvdPlay(),
                             builder_->DvdStop(),
                             builder_->DvdSeekToFrame(1),
                             builder_->SetDvdPosition(1.0)};
  for (HRESULT hr : results) EXPECT_EQ(E_NOINTERFACE, hr);
  EXPECT_EQ(S_FALSE, builder_->IsOwnDvdSource(nullptr));
  // Without a navigator the graph itself runs and stops.
  EXPECT_EQ(S_OK, builder_->PlayGraph());
  EXPECT_EQ(S_OK, builder_->StopGraph());
}

// Time codes of each rate flag, both ways.
TEST_F(DvdGraph, TimeCodeArithmetic) {
  struct Case {
    const char* what;
    ULONG flags;
    DVD_HMSF_TIMECODE at;
    double seconds;       // the position the builder reports
    LONGLONG frame;       // the frame it reports (-1: E_NOTIMPL)
    LONGLONG seekFrame;   // a frame to seek to
    const char* seekTo;   // the time code of that seek
  };
  const Case cases[] = {
      {"25 fps", DVD_TC_FLAG_25fps, {0, 1, 23, 12}, 83.48, 83 * 25 + 12, 2097, "0:1:23:22 0"},
      {"30 fps", DVD_TC_FLAG_30fps, {1, 0, 0, 15}, 3600.5, 3600 * 30 + 15, 95, "0:0:3:5 0"},
      {"29.97 fps", DVD_TC_FLAG_DropFrame, {0, 0, 10, 0}, 10.0, 299, 2997, "0:1:40:0 0"},
      {"no rate", 0, {0, 0, 10, 5}, 10.0, -1, 10, ""},
  };
  FakeNavigator* fake = AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake->dvd.calls.clear();
    fake->dvd.location.TimeCode = c.at;
    fake->dvd.location.TimeCodeFlags = c.flags;
    fake->dvd.total = c.at;
    fake->dvd.totalFlags = c.flags;
    GraphPositionInfo pos{};
    EXPECT_EQ(S_OK, builder_->DvdGetCurrentPosition(&pos));
    EXPECT_NEAR(c.seconds, pos.position, 0.01);
    EXPECT_EQ(S_OK, builder_->DvdGetDuration(&pos));
    EXPECT_NEAR(c.seconds, pos.duration, 0.01);
    LONGLONG frame = 0;
    EXPECT_EQ(c.frame < 0 ? E_NOTIMPL : S_OK, builder_->DvdGetCurrentFrame(&frame));
    if (c.frame >= 0) {
      EXPECT_EQ(c.frame, frame);
    }
    EXPECT_EQ(c.frame < 0 ? E_NOTIMPL : S_OK, builder_->DvdSeekToFrame(c.seekFrame));
    if (*c.seekTo) {
      ASSERT_EQ(1u, fake->dvd.calls.size());
      EXPECT_EQ(std::string("PlayAtTime ") + c.seekTo, fake->dvd.calls[0]);
    }
  }
}

TEST_F(DvdGraph, SetPositionPlaysThereAndRestoresTheState) {
  FakeNavigator* fake = AddFake();
  fake->dvd.totalFlags = DVD_TC_FLAG_25fps;
  EXPECT_EQ(S_OK, builder_->SetDvdPosition(83.5));
  // Stopped before: played (navigator resumed), seeking with flush and block, stopped again.
  const std::vector<std::string> stopped = {"Pause 0", "PlayAtTime 0:1:23:12 5", "Pause 0"};
  EXPECT_EQ(stopped, fake->dvd.calls);
  OAFilterState state = State_Running;
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Stopped, state);
  fake->dvd.calls.clear();
  ASSERT_EQ(S_OK, builder_->Pause());
  EXPECT_EQ(S_OK, builder_->SetDvdPosition(1.04));
  const std::vector<std::string> paused = {"Pause 0", "PlayAtTime 0:0:1:1 5", "Pause 1"};
  EXPECT_EQ(paused, fake->dvd.calls);
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Paused, state);
  // The graph's pause, play and stop go through the navigator.
  fake->dvd.calls.clear();
  EXPECT_EQ(S_OK, builder_->PlayGraph());
  EXPECT_EQ(S_OK, builder_->PauseGraph());
  EXPECT_EQ(S_OK, builder_->StopGraph());
  const std::vector<std::string> control = {"Pause 0", "Pause 1", "Pause 0"};
  EXPECT_EQ(control, fake->dvd.calls);
  // The other wrappers pass the navigator's answers on.
  ULONG button = 0, uops = 0;
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentButton(&button));
  EXPECT_EQ(2u, button);
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentUOPS(&uops));
  EXPECT_EQ(ULONG(UOP_FLAG_Play_Backwards), uops);
  EXPECT_EQ(S_OK, builder_->CheckDvdDirectory());
  fake->dvd.directory = u"/nothing/here";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), builder_->CheckDvdDirectory());
}

// The pair table's classes (video decoder, audio decoder) as the tests install them.
constexpr CLSID kPairClasses[][2] = {
    {zr::detail::ParseGuid("212690FB-83E5-4526-8FD7-74478B7939CD"), zr::detail::ParseGuid("E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9")},
    {zr::detail::ParseGuid("8ACD52ED-9C2D-4008-9129-DCE955D86065"), zr::detail::ParseGuid("284DC28A-4A7D-442C-BC2E-D7480556E4D8")},
    {zr::detail::ParseGuid("05C00632-3625-41D8-A41A-17FF9DE49ED5"), zr::detail::ParseGuid("28C8B8C1-12CF-4C25-8A8E-C1599884D59D")},
    {zr::detail::ParseGuid("9BC1B781-85E3-11D2-98D0-0080C84E9C39"), zr::detail::ParseGuid("9BC1B780-85E3-11D2-98D0-0080C84E9C39")},
    {zr::detail::ParseGuid("CA0F0A87-7547-4F09-8D7B-BA40AD2FFE5B"), zr::detail::ParseGuid("5C75174C-B31E-46BA-A7BD-82455C15C232")},
};
constexpr CLSID kMixer = zr::detail::ParseGuid("09FC6825-4BAC-40A7-8F16-C238BDC55A95");
constexpr CLSID kSourceWithPairD = zr::detail::ParseGuid("10D5F9E1-0360-11D5-8F2A-0080C84E9C39");
constexpr CLSID kPlainSource = zr::detail::ParseGuid("5A52E111-2222-4C2B-9A01-001122334477");

class DvdDecoderPairs : public DvdGraph {
 protected:
  void TearDown() override {
    Uninstall();
    DvdGraph::TearDown();
  }
  // Serves the class through COM and enters it in the legacy filter category.
  void Install(REFCLSID clsid, std::vector<FakePinDesc> in, std::vector<FakePinDesc> out, bool refuse = false) {
    auto* f = new FakeFactory(clsid, std::move(in), std::move(out), refuse, &created_);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    f->Release();
    cookies_.push_back(cookie);
    CGraphRef<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.put_void()));
    REGFILTER2 rf{};
    rf.dwVersion = 2;
    rf.dwMerit = MERIT_DO_NOT_USE;
    ASSERT_EQ(S_OK, mapper->RegisterFilter(clsid, u"Fake", nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf));
    classes_.push_back(clsid);
  }
  void InstallPair(int pair, bool refuse = false) {
    Install(kPairClasses[pair][0],
            {{u"Video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}, {u"SubPicture", MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE}},
            {{u"Video Out", MEDIATYPE_Video, MEDIASUBTYPE_YUY2},
             {u"Subpicture Out", MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE},
             {u"Line21 Out", MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_BytePair}},
            refuse);
    Install(kPairClasses[pair][1], {{u"Audio", MEDIATYPE_Audio, GUID_NULL}},
            {{u"Audio Out", MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}, refuse);
  }
  void InstallMixer() {
    Install(kMixer, {{u"Video In", MEDIATYPE_Video, MEDIASUBTYPE_YUY2}, {u"Sub In", MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE}},
            {{u"Mixed Out", MEDIATYPE_Video, MEDIASUBTYPE_YUY2}});
  }
  void Uninstall() {
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    cookies_.clear();
    CGraphRef<IFilterMapper2> mapper;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.put_void())))
      for (const CLSID& c : classes_) mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, c);
    classes_.clear();
    created_.clear();
  }
  // A source with the navigator's three outputs, of the class.
  CGraphRef<IBaseFilter> AddSource(REFCLSID clsid) {
    auto* filter = new FakeFilter(clsid, {},
                                  {{u"Video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO},
                                   {u"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3},
                                   {u"SubPicture", MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE}},
                                  false);
    filter->AddRef();
    CGraphRef<IBaseFilter> source;
    source.attach(filter);
    EXPECT_EQ(S_OK, builder_->AddFilter(source.get(), u"Source"));
    return source;
  }

  std::vector<CLSID> created_;
  std::vector<DWORD> cookies_;
  std::vector<CLSID> classes_;
};

TEST_F(DvdDecoderPairs, ChoiceOfPairAndMixer) {
  struct Case {
    const char* what;
    CLSID source;
    std::vector<int> installed;
    int refusing;                // a pair that is created but takes no stream (-1: none)
    bool mixer;                  // the subpicture mixer installed
    BOOL wantMixer;
    bool caption;
    int used;                    // the pair that decodes
    std::vector<CLSID> created;  // every decoder made, in order
    bool viaMixer;
  };
  auto V = [](int p) { return kPairClasses[p][0]; };
  auto A = [](int p) { return kPairClasses[p][1]; };
  const Case cases[] = {
      {"the source's own pair first", kSourceWithPairD, {0, 3}, -1, false, FALSE, false, 3, {V(3), A(3)}, false},
      {"own pair missing: A, B, C, D again, E", kSourceWithPairD, {4}, 0, false, FALSE, false, 4,
       {V(0), A(0), V(4), A(4)}, false},
      {"pair A converting: mixer behind the link", kPlainSource, {0}, -1, true, TRUE, false, 0, {V(0), A(0)}, true},
      {"pair A playing: no mixer, captions", kPlainSource, {0}, -1, true, FALSE, true, 0, {V(0), A(0)}, false},
      {"mixer not installed", kPlainSource, {0}, -1, false, TRUE, false, 0, {V(0), A(0)}, false},
      {"another pair converting: no mixer", kPlainSource, {1}, -1, true, TRUE, false, 1, {V(1), A(1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Uninstall();
    builder_->ReleaseGraph();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    for (int p : c.installed) InstallPair(p);
    if (c.refusing >= 0) InstallPair(c.refusing, true);
    if (c.mixer) InstallMixer();
    CGraphRef<IBaseFilter> source = AddSource(c.source);
    CGraphBuilder::FilterCreator slot = GetInternalFilterCreators().dvdVideoLink;
    CGraphRef<IPin> video, caption, audio;
    ASSERT_EQ(S_OK, builder_->CreateDVDStreams(source.get(), video.put(), c.caption ? caption.put() : nullptr,
                                               audio.put(), c.wantMixer, &slot));
    std::vector<CLSID> decoders;
    for (const CLSID& k : created_)
      if (!IsEqualCLSID(k, kMixer)) decoders.push_back(k);
    EXPECT_EQ(c.created.size(), decoders.size());
    for (size_t i = 0; i < std::min(c.created.size(), decoders.size()); ++i)
      EXPECT_TRUE(IsEqualCLSID(c.created[i], decoders[i])) << i;
    EXPECT_TRUE(IsEqualCLSID(c.viaMixer ? kMixer : V(c.used), ClassOfPinOwner(video.get())));
    EXPECT_TRUE(IsEqualCLSID(A(c.used), ClassOfPinOwner(audio.get())));
    EXPECT_EQ(c.caption, bool(caption));
    std::vector<std::string> names = FilterNames();
    bool link = std::find(names.begin(), names.end(), "DVD Video Link Filter") != names.end();
    EXPECT_EQ(c.viaMixer, link);
    EXPECT_EQ(c.viaMixer, slot == nullptr);
    // A refused pair leaves nothing behind: the source and the used pair's decoders (and the
    // mixer and link) only.
    EXPECT_EQ(3 + (c.viaMixer ? 2 : 0), FilterCount());
  }
}

// The system's DVD video decoder takes the place of pair A's: a conversion mixes its
// subpictures behind the video link filter, a playback takes its pictures straight.
TEST_F(DvdDecoderPairs, SystemDvdDecoderFeedsTheMixer) {
  for (BOOL wantMixer : {TRUE, FALSE}) {
    SCOPED_TRACE(wantMixer);
    Uninstall();
    builder_->ReleaseGraph();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    Install(kMixer, {{u"Input", MEDIATYPE_Video, MEDIASUBTYPE_YUY2}, {u"Subpicture", MEDIATYPE_Video, MEDIASUBTYPE_AYUV}},
            {{u"Output", MEDIATYPE_Video, MEDIASUBTYPE_YUY2}});
    CGraphRef<IBaseFilter> nav = AddNavigator();
    ASSERT_TRUE(nav);
    CGraphBuilder::FilterCreator slot = GetInternalFilterCreators().dvdVideoLink;
    CGraphRef<IPin> video, audio;
    ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), nullptr, audio.put(), wantMixer, &slot));
    EXPECT_TRUE(IsEqualCLSID(wantMixer ? kMixer : CLSID_ZrFFmpegDvdVideoDecoder, ClassOfPinOwner(video.get())));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegAudioDecoder, ClassOfPinOwner(audio.get())));
    std::vector<std::string> names = FilterNames();
    EXPECT_EQ(bool(wantMixer), std::find(names.begin(), names.end(), "DVD Video Link Filter") != names.end());
    // The decoder's subpictures go to the mixer's subpicture pin.
    CFilterArray filters;
    builder_->GetFilters(filters);
    IBaseFilter* decoder = nullptr;
    for (int i = 0; i < filters.GetCount() && filters[i]; ++i) {
      CLSID clsid = GUID_NULL;
      filters[i]->GetClassID(&clsid);
      if (IsEqualCLSID(clsid, CLSID_ZrFFmpegDvdVideoDecoder)) decoder = filters[i];
    }
    ASSERT_TRUE(decoder);
    CGraphRef<IPin> out, peer;
    ASSERT_EQ(S_OK, decoder->FindPin(u"Subpicture Out", out.put()));
    EXPECT_EQ(wantMixer ? S_OK : VFW_E_NOT_CONNECTED, out->ConnectedTo(peer.put()));
    if (wantMixer) {
      EXPECT_TRUE(IsEqualCLSID(kMixer, ClassOfPinOwner(peer.get())));
    }
    nav.reset();
  }
}

// The video link's output type: a plain VIDEOINFOHEADER picture of the input's, or the input's
// VIDEOINFOHEADER2 when its pixels are not square and the aspect is kept.
TEST(DvdVideoLink, OutputTypeOfDecodedPictures) {
  CMediaType in;
  in.SetType(&MEDIATYPE_Video);
  in.SetSubtype(&MEDIASUBTYPE_YUY2);
  in.SetFormatType(&FORMAT_VideoInfo2);
  in.SetSampleSize(64 * 48 * 2);
  auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(in.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2) + 4));
  memset(v2, 0, sizeof(VIDEOINFOHEADER2) + 4);
  v2->rcSource = RECT{1, 2, 3, 4};
  v2->dwBitRate = 0;
  v2->AvgTimePerFrame = 0;
  v2->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v2->bmiHeader.biWidth = 64;
  v2->bmiHeader.biHeight = -48;
  reinterpret_cast<BYTE*>(v2)[sizeof(VIDEOINFOHEADER2)] = 0x5A;
  CMediaType out;
  ASSERT_EQ(S_OK, CDVDVideoLinkFilter::OutputTypeOf(in, &out, true));  // square: no aspect to keep
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, *out.FormatType()));
  v2->dwPictAspectRatioX = 16;
  v2->dwPictAspectRatioY = 9;
  ASSERT_EQ(S_OK, CDVDVideoLinkFilter::OutputTypeOf(in, &out, true));
  ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, *out.FormatType()));
  ASSERT_EQ(sizeof(VIDEOINFOHEADER2) + 4, out.FormatLength());
  auto* kept = reinterpret_cast<VIDEOINFOHEADER2*>(out.Format());
  EXPECT_EQ(16u, kept->dwPictAspectRatioX);
  EXPECT_EQ(9u, kept->dwPictAspectRatioY);
  EXPECT_EQ(64, kept->rcTarget.right);
  EXPECT_EQ(-48, kept->bmiHeader.biHeight);
  ASSERT_EQ(S_OK, CDVDVideoLinkFilter::OutputTypeOf(in, &out, false));
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, *out.FormatType()));
  ASSERT_EQ(sizeof(VIDEOINFOHEADER) + 4, out.FormatLength());
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(out.Format());
  EXPECT_EQ(0, v->rcSource.right);
  EXPECT_EQ(64, v->rcTarget.right);
  EXPECT_EQ(48, v->rcTarget.bottom);
  EXPECT_EQ(333667, v->AvgTimePerFrame);
  EXPECT_EQ(DWORD(64LL * 48 * 2 * 80000000 / 333667), v->dwBitRate);
  EXPECT_EQ(-48, v->bmiHeader.biHeight);
  EXPECT_EQ(0x5A, out.Format()[sizeof(VIDEOINFOHEADER)]);
  CMediaType other;
  other.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_EQ(E_INVALIDARG, CDVDVideoLinkFilter::OutputTypeOf(other, &out, true));
}

}  // namespace
}  // namespace graphtest
