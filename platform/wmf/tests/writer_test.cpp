// The writer: system and built profiles written to ASF that ffprobe reads with the profile's
// streams; stored stream samples; sinks and write failures; the indexer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "wm_buffer.h"
#include "wm_test_support.h"
#include "win32/text.h"
#include "zr_test.h"

extern "C" {
#include <libavformat/avformat.h>
}

using wmtest::Ptr;

namespace {

// Drives the writer from profile to finished file and judges the result from outside, mostly with
// ffprobe. A typical test sets a profile, lets Prepare configure the inputs, names an output or
// adds a sink, and then runs BeginWriting, Feed and EndWriting in that order. Prepare records the
// picture size and sound format that Feed needs to make matching samples. Further tests replace
// the file with a sink in memory, pass compressed packets through unencoded, and run the indexer
// over a finished file.
std::u16string W(const std::string& s) { return win32::Utf8ToUtf16(s); }

// Copies the data into a buffer obtained from the writer and submits it at the given time, in 100
// ns units. The first failing step decides the result, so callers can test for refusals as well as
// success. The local reference to the buffer ends on return.
HRESULT Write(IWMWriter* w, DWORD input, QWORD time, const std::vector<BYTE>& data) {
  Ptr<INSSBuffer> b;
  HRESULT hr = w->AllocateSample(DWORD(data.size()), &b);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  b->GetBuffer(&p);
  std::memcpy(p, data.data(), data.size());
  return w->WriteSample(input, time, 0, b);
}

// Finds the writer inputs by their media type; sets the first input format on each.
struct Inputs {
  // An index of -1 means that the profile has no input of that kind; Feed then skips it.
  int video = -1, audio = -1;
  int width = 0, height = 0, rate = 0, channels = 0;
};

// Must run after the profile is set and before BeginWriting. It reports problems with EXPECT and
// carries on, since a function that returns a value cannot use ASSERT.
Inputs Prepare(IWMWriter* w) {
  Inputs in;
  DWORD n = 0;
  EXPECT_EQ(S_OK, w->GetInputCount(&n));
  for (DWORD i = 0; i < n; ++i) {
    Ptr<IWMInputMediaProps> props;
    EXPECT_EQ(S_OK, w->GetInputFormat(i, 0, &props));
    DWORD cb = 0;
    // Size query; the second call fills a buffer of that size, and mt stays valid only as long as
    // buf does.
    props->GetMediaType(nullptr, &cb);
    std::vector<BYTE> buf(cb);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
    EXPECT_EQ(S_OK, props->GetMediaType(mt, &cb));
    if (mt->majortype == MEDIATYPE_Video) {
      in.video = int(i);
      // Feed makes its pictures with I420Frame, so the first format offered has to be I420.
      EXPECT_EQ(MEDIASUBTYPE_I420, mt->subtype);
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
      in.width = vih->bmiHeader.biWidth;
      in.height = vih->bmiHeader.biHeight;
      // The pictures come at 10 frames/s.
      vih->AvgTimePerFrame = 1000000;
      // The frame time was changed only in the local buffer; without this call the props would
      // keep the old one.
      EXPECT_EQ(S_OK, props->SetMediaType(mt));
    } else {
      // Anything that is not video is treated as audio, which holds for the profiles used here.
      in.audio = int(i);
      auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
      in.rate = int(wf->nSamplesPerSec);
      in.channels = wf->nChannels;
    }
    // Hands the chosen format to the writer; until then the changes exist only in the props
    // object.
    EXPECT_EQ(S_OK, w->SetInputProps(i, props));
  }
  return in;
}

// One second of pictures at 10 frames/s and of sound in 100 ms blocks.
HRESULT Feed(IWMWriter* w, const Inputs& in, int frames = 10) {
  for (int i = 0; i < frames; ++i) {
    // 1000000 units of 100 ns are 100 ms, so frame 3 is stamped 3000000, or 0.3 s. Picture and
    // sound of one step share the stamp.
    QWORD t = QWORD(i) * 1000000;
    if (in.video >= 0) {
      HRESULT hr = Write(w, DWORD(in.video), t, wmtest::I420Frame(in.width, in.height, i));
      if (FAILED(hr)) return hr;
    }
    if (in.audio >= 0) {
      // Each block holds a tenth of a second, 4410 samples at 44100 Hz. The last argument is the
      // position of the block's first sample, so block 2 starts at 8820 and the sine runs on
      // without a jump.
      HRESULT hr = Write(w, DWORD(in.audio), t, wmtest::Tone(in.rate, in.channels, in.rate / 10, i * in.rate / 10));
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's writer comes without a profile; each test sets its own.
    ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &writer));
    ASSERT_EQ(S_OK, WMCreateProfileManager(&mgr));
  }
  zrtest::TempDir dir;
  Ptr<IWMWriter> writer;
  Ptr<IWMProfileManager> mgr;
};

TEST_F(WriterTest, SystemProfilesWriteFilesWithTheirStreams) {
  struct Case {
    const GUID* id;
    const char* expect;  // ffprobe lines that must appear
  } cases[] = {
      {&WMProfile_V80_256Video, "codec_name=wmav2\nsample_rate=44100\nchannels=2\ncodec_name=wmv2\nwidth=320\nheight=240\n"},
      {&WMProfile_V40_288VideoVoice, "codec_name=wmav2\nsample_rate=8000\nchannels=1\ncodec_name=wmv1\nwidth=160\nheight=120\n"},
      {&WMProfile_V80_128StereoAudio, "codec_name=wmav2\nsample_rate=44100\nchannels=2\n"},
      {&WMProfile_V80_56VideoOnly, "codec_name=wmv2\nwidth=176\nheight=144\n"},
  };
  int k = 0;
  // Each case gets a new writer and a file name of its own, so no state carries over from one
  // profile to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    std::string path = dir.file("sys" + std::to_string(k++) + ".wmv");
    Ptr<IWMWriter> w;
    ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &w));
    ASSERT_EQ(S_OK, w->SetProfileByID(*c.id));
    Inputs in = Prepare(w);
    ASSERT_EQ(S_OK, w->SetOutputFilename(W(path).c_str()));
    ASSERT_EQ(S_OK, w->BeginWriting());
    ASSERT_EQ(S_OK, Feed(w, in));
    ASSERT_EQ(S_OK, w->EndWriting());
    std::string probe = wmtest::Probe(path);
    // The expected text is one unbroken run of lines, so this also checks the order of the
    // streams: sound comes before pictures where a profile has both.
    EXPECT_NE(std::string::npos, probe.find(c.expect)) << probe;
    EXPECT_NE(std::string::npos, probe.find("format_name=asf")) << probe;
    // Ten steps of 100 ms make one second; the margin leaves room for the codecs' framing.
    EXPECT_NEAR(1.0, wmtest::ProbeDuration(path), 0.15) << probe;
    // A profile with sound alone has no video stream whose frames could be counted.
    if (in.video >= 0) {
      EXPECT_EQ(10, wmtest::ProbeFrames(path));
    }
  }
}

// A device profile as the converter builds it: WMV3 at its own size and rate, asked for by the
// profile, written as WMV2 (FFmpeg has no WMV 9 encoder); the title in the header; a multiple
// bit-rate profile writes every stream of its exclusion.
TEST_F(WriterTest, BuiltProfileAndTitleAndMultipleBitRates) {
  Ptr<IWMCodecInfo> info;
  ASSERT_EQ(S_OK, mgr->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&info)));
  Ptr<IWMProfile> p;
  ASSERT_EQ(S_OK, mgr->CreateEmptyProfile(WMT_VER_9_0, &p));
  Ptr<IWMStreamConfig> sc;
  // This format serves only as a starting point; its size, frame time, stream number and bitrate
  // are all replaced below.
  ASSERT_EQ(S_OK, info->GetCodecFormat(MEDIATYPE_Video, 0, 0, &sc));
  Ptr<IWMMediaProps> props;
  ASSERT_EQ(S_OK, sc->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)));
  DWORD cb = 0;
  props->GetMediaType(nullptr, &cb);
  std::vector<BYTE> buf(cb);
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
  ASSERT_EQ(S_OK, props->GetMediaType(mt, &cb));
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  EXPECT_EQ(MAKEFOURCC('W', 'M', 'V', '3'), vih->bmiHeader.biCompression);
  vih->bmiHeader.biWidth = 160;
  vih->bmiHeader.biHeight = 120;
  // Both rectangles follow the new picture size, so that they do not describe the old one.
  vih->rcSource = vih->rcTarget = RECT{0, 0, 160, 120};
  // Time per frame in 100 ns units for 15 frames/s: the integer division gives 666666. It belongs
  // to the profile's stream; Prepare sets the input's own frame time to 1000000.
  vih->AvgTimePerFrame = 10000000 / 15;
  ASSERT_EQ(S_OK, props->SetMediaType(mt));
  ASSERT_EQ(S_OK, sc->SetStreamNumber(2));
  ASSERT_EQ(S_OK, sc->SetBitrate(45000));
  ASSERT_EQ(S_OK, p->AddStream(sc));
  ASSERT_EQ(S_OK, writer->SetProfile(p));
  Inputs in = Prepare(writer);
  // Shows that the input takes its size from the profile's stream, which Feed relies on for the
  // length of its pictures.
  ASSERT_EQ(160, in.width);
  Ptr<IWMHeaderInfo> header;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header)));
  std::u16string title = u"Qevaline \u00e9t\u00e9";
  // Stream number 0 addresses the file as a whole. The length is in bytes and includes the
  // terminator: 12 characters give (12 + 1) * 2 = 26.
  ASSERT_EQ(S_OK, header->SetAttribute(0, g_wszWMTitle, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title.c_str()),
                                       WORD((title.size() + 1) * 2)));
  std::string path = dir.file("built.wmv");
  ASSERT_EQ(S_OK, writer->SetOutputFilename(W(path).c_str()));
  ASSERT_EQ(S_OK, writer->BeginWriting());
  // Fifteen pictures, 100 ms apart; the profile has no audio, so only pictures are sent.
  ASSERT_EQ(S_OK, Feed(writer, in, 15));
  ASSERT_EQ(S_OK, writer->EndWriting());
  std::string probe = wmtest::Probe(path);
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmv2\nwidth=160\nheight=120")) << probe;
  // The title went in as UTF-16 and ffprobe prints UTF-8, where each accented letter is the two
  // bytes c3 a9.
  EXPECT_NE(std::string::npos, probe.find("TAG:title=Qevaline \xc3\xa9t\xc3\xa9")) << probe;
  EXPECT_EQ(15, wmtest::ProbeFrames(path));

  // Three video rates in one exclusion and one audio stream.
  Ptr<IWMWriter> mbr;
  ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &mbr));
  ASSERT_EQ(S_OK, mbr->SetProfileByID(WMProfile_V80_288100VideoMBR));
  DWORD inputs = 0;
  mbr->GetInputCount(&inputs);
  // The video streams of the exclusion are fed from one picture input, and the audio stream has
  // the other.
  EXPECT_EQ(2u, inputs);
  Inputs mi = Prepare(mbr);
  std::string mpath = dir.file("mbr.wmv");
  ASSERT_EQ(S_OK, mbr->SetOutputFilename(W(mpath).c_str()));
  ASSERT_EQ(S_OK, mbr->BeginWriting());
  ASSERT_EQ(S_OK, Feed(mbr, mi));
  ASSERT_EQ(S_OK, mbr->EndWriting());
  std::string mp = wmtest::Probe(mpath);
  size_t videos = 0;
  // Moving one character past each hit keeps find from returning the same place again.
  for (size_t at = 0; (at = mp.find("codec_name=wmv2", at)) != std::string::npos; ++at) ++videos;
  EXPECT_EQ(2u, videos) << mp;
}

// A sink that keeps the file in memory: the header at offset 0, data units behind it; it can be
// told to fail after some data units.
class MemorySink : public CUnknown, public IWMWriterSink {
 public:
  // A CUnknown starts with a reference count of zero, so whoever creates the sink has to take the
  // first reference.
  MemorySink() : CUnknown(NAME("test sink"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IWMWriterSink) return GetInterface(static_cast<IWMWriterSink*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP OnHeader(INSSBuffer* b) override {
    BYTE* p;
    DWORD n;
    b->GetBufferAndLength(&p, &n);
    // Grows but never shrinks. The second header arrives when data units already lie behind the
    // first, and it must replace the start of the file without cutting them off. This relies on
    // both headers having the same length; a longer one would run over the data.
    if (bytes.size() < n) bytes.resize(n);
    std::memcpy(bytes.data(), p, n);
    headers++;
    return S_OK;
  }
  STDMETHODIMP IsRealTime(BOOL* p) override {
    *p = FALSE;
    return S_OK;
  }
  STDMETHODIMP AllocateDataUnit(DWORD n, INSSBuffer** pp) override { return zrwmf::CNSSBuffer::Create(n, pp); }
  STDMETHODIMP OnDataUnit(INSSBuffer* b) override {
    // With failAfter at 1 the first unit is stored and the second refused. A refused unit is not
    // counted, so later ones fail too; -1 turns this off.
    if (failAfter >= 0 && units >= failAfter) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    BYTE* p;
    DWORD n;
    b->GetBufferAndLength(&p, &n);
    bytes.insert(bytes.end(), p, p + n);
    units++;
    return S_OK;
  }
  STDMETHODIMP OnEndWriting() override {
    ended++;
    return S_OK;
  }
  // The file image and the call counters are public so that the test can inspect and reset them
  // between runs.
  std::vector<BYTE> bytes;
  int headers = 0, units = 0, ended = 0, failAfter = -1;
};

TEST_F(WriterTest, SinkGetsHeaderFirstAndLastAndFailuresAreReported) {
  ASSERT_EQ(S_OK, writer->SetProfileByID(WMProfile_V80_256Video));
  Inputs in = Prepare(writer);
  Ptr<IWMWriterAdvanced> adv;
  // IWMWriterAdvanced2 derives from IWMWriterAdvanced, so the pointer serves for AddSink.
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IWMWriterAdvanced2, reinterpret_cast<void**>(&adv)));
  auto* sink = new MemorySink;
  // The test's own reference keeps the sink alive for the checks below, whatever the writer does
  // with its own. It is given back after the last look at the counters.
  sink->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, adv->AddSink(sink));
  ASSERT_EQ(S_OK, writer->BeginWriting());
  // The header has to arrive during BeginWriting, before any sample is sent.
  EXPECT_EQ(1, sink->headers);
  ASSERT_EQ(S_OK, Feed(writer, in));
  ASSERT_EQ(S_OK, writer->EndWriting());
  // The second header comes by the end of EndWriting and overwrites the first one in place.
  EXPECT_EQ(2, sink->headers);
  EXPECT_EQ(1, sink->ended);
  std::string path = dir.file("sink.wmv");
  // Stores the collected bytes as a file so that ffprobe can judge whether header and data units
  // fit together.
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(sink->bytes.data(), 1, sink->bytes.size(), f);
  std::fclose(f);
  EXPECT_NEAR(1.0, wmtest::ProbeDuration(path), 0.15);
  EXPECT_EQ(10, wmtest::ProbeFrames(path));

  // A sink that fails mid-run: the failure comes back, at the latest from EndWriting, and the
  // sink hears the end.
  sink->bytes.clear();
  // The same writer runs again with its profile, inputs and sink kept, so only the sink's record
  // is cleared.
  sink->headers = sink->units = sink->ended = 0;
  sink->failAfter = 1;
  ASSERT_EQ(S_OK, writer->BeginWriting());
  // Not asserted, because the failure may show here or only later. EndWriting runs in either case
  // and must report it, even if Feed already did.
  HRESULT fed = Feed(writer, in);
  HRESULT ended = writer->EndWriting();
  EXPECT_TRUE(fed == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || ended == HRESULT_FROM_WIN32(ERROR_DISK_FULL))
      << std::hex << fed << " " << ended;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), ended);
  // The sink is told of the end exactly once, even though the run failed.
  EXPECT_EQ(1, sink->ended);
  sink->NonDelegatingRelease();

  // Misuse: no writing yet, samples of the wrong size, writing twice.
  EXPECT_EQ(NS_E_INVALID_REQUEST, Write(writer, 0, 0, {1, 2, 3}));
  // The failed run is over after its EndWriting, so a second call finds nothing to end.
  EXPECT_EQ(NS_E_INVALID_REQUEST, writer->EndWriting());
}

TEST_F(WriterTest, BadInputsAreRefused) {
  Ptr<IWMWriter> w;
  ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &w));
  DWORD n = 0;
  // Without a profile there are no inputs to count, and writing cannot begin either.
  EXPECT_EQ(NS_E_NOT_CONFIGURED, w->GetInputCount(&n));
  EXPECT_EQ(NS_E_NOT_CONFIGURED, w->BeginWriting());
  ASSERT_EQ(S_OK, w->SetProfileByID(WMProfile_V80_256Video));
  Inputs in = Prepare(w);
  // An input format the writer does not take.
  Ptr<IWMInputMediaProps> props;
  ASSERT_EQ(S_OK, w->GetInputFormat(DWORD(in.video), 0, &props));
  DWORD cb = 0;
  props->GetMediaType(nullptr, &cb);
  std::vector<BYTE> buf(cb);
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
  props->GetMediaType(mt, &cb);
  // Asks for compressed pictures as an input format; the writer takes uncompressed ones here.
  mt->subtype = MEDIASUBTYPE_WMV2;
  props->SetMediaType(mt);
  EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, w->SetInputProps(DWORD(in.video), props));
  reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth = -5;
  // Back to the accepted subtype, so that the negative width is the only reason left to refuse.
  mt->subtype = MEDIASUBTYPE_I420;
  props->SetMediaType(mt);
  EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, w->SetInputProps(DWORD(in.video), props));
  // No sink and no file.
  EXPECT_EQ(NS_E_NOT_CONFIGURED, w->BeginWriting());
  // A picture shorter than the input format says.
  ASSERT_EQ(S_OK, w->SetOutputFilename(W(dir.file("short.wmv")).c_str()));
  // Succeeds because the refused formats above did not undo the ones Prepare had set.
  ASSERT_EQ(S_OK, w->BeginWriting());
  // A picture of 320 by 240 in I420 takes 320 * 240 * 3 / 2 = 115200 bytes, so 100 are too few.
  EXPECT_EQ(E_INVALIDARG, Write(w, DWORD(in.video), 0, std::vector<BYTE>(100)));
  // A sample frame of 16-bit stereo is 4 bytes; 3 bytes do not make a whole one.
  EXPECT_EQ(E_INVALIDARG, Write(w, DWORD(in.audio), 0, std::vector<BYTE>(3)));
  EXPECT_EQ(NS_E_INVALID_REQUEST, w->BeginWriting());
  // The refused samples and the second BeginWriting leave the session intact, and it ends normally
  // without one accepted sample.
  EXPECT_EQ(S_OK, w->EndWriting());
  // A file that cannot be made.
  ASSERT_EQ(S_OK, w->SetOutputFilename(W(dir.file("missing/folder/x.wmv")).c_str()));
  // The path is accepted when it is set; the missing folder shows only when the file is opened.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), w->BeginWriting());
}

// Compressed samples stored as they come (inputs without input properties): MPEG-4 packets read
// from an AVI file are written as stream samples and read back unchanged.
TEST_F(WriterTest, StreamSamplesAreStoredUnchanged) {
  std::string src = dir.file("src.avi");
  // Run returns output but no exit status, so the echo after && serves as the sign that ffmpeg
  // succeeded.
  ASSERT_NE(std::string::npos,
            wmtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=10:duration=1 -c:v mpeg4 "
                        "-vtag XVID '" + src + "' && echo ok").find("ok"));
  AVFormatContext* in = nullptr;
  ASSERT_GE(avformat_open_input(&in, src.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
  // Owned by the input context, so it may be used only until avformat_close_input.
  AVCodecParameters* par = in->streams[0]->codecpar;

  // The profile built from the input's media type, as the raw ASF multiplexer does.
  Ptr<IWMProfile> p;
  ASSERT_EQ(S_OK, mgr->CreateEmptyProfile(WMT_VER_7_0, &p));
  Ptr<IWMStreamConfig> sc;
  ASSERT_EQ(S_OK, p->CreateNewStream(MEDIATYPE_Video, &sc));
  // The format block is the fixed video header with the codec's extra data directly behind it, so
  // both must fit in one allocation.
  std::vector<BYTE> fmt(sizeof(VIDEOINFOHEADER) + size_t(par->extradata_size));
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(fmt.data());
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = par->width;
  vih->bmiHeader.biHeight = par->height;
  vih->bmiHeader.biCompression = MAKEFOURCC('X', 'V', 'I', 'D');
  vih->AvgTimePerFrame = 1000000;
  // vih + 1 is the first byte after the header. Without extra data there is nothing to copy, and
  // the source pointer may be null.
  if (par->extradata_size) std::memcpy(vih + 1, par->extradata, size_t(par->extradata_size));
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  // The first field of the subtype is the FOURCC read as a little-endian number: X, V, I, D are
  // 58, 56, 49, 44, which gives 44495658.
  mt.subtype = ::zr::detail::ParseGuid("44495658-0000-0010-8000-00AA00389B71");
  mt.formattype = FORMAT_VideoInfo;
  mt.bTemporalCompression = TRUE;
  mt.cbFormat = ULONG(fmt.size());
  // Points into fmt, which keeps ownership and has to stay alive while mt is in use.
  mt.pbFormat = fmt.data();
  Ptr<IWMMediaProps> props;
  ASSERT_EQ(S_OK, sc->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)));
  ASSERT_EQ(S_OK, props->SetMediaType(&mt));
  ASSERT_EQ(S_OK, p->AddStream(sc));
  ASSERT_EQ(S_OK, writer->SetProfile(p));
  // Null props mark the input as carrying samples that are already compressed, so no encoder
  // stands between them and the file.
  ASSERT_EQ(S_OK, writer->SetInputProps(0, nullptr));
  std::string path = dir.file("raw.asf");
  ASSERT_EQ(S_OK, writer->SetOutputFilename(W(path).c_str()));
  ASSERT_EQ(S_OK, writer->BeginWriting());
  Ptr<IWMWriterAdvanced> adv;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IWMWriterAdvanced, reinterpret_cast<void**>(&adv)));
  AVPacket* pkt = av_packet_alloc();
  std::vector<std::vector<BYTE>> sent;
  while (av_read_frame(in, pkt) >= 0) {
    // Converts from the stream's time base to 100 ns units: a pts of 3 at a tenth of a second per
    // tick becomes 3000000.
    QWORD t = QWORD(av_rescale_q(pkt->pts, in->streams[0]->time_base, AVRational{1, 10000000}));
    Ptr<INSSBuffer> b;
    ASSERT_EQ(S_OK, zrwmf::CNSSBuffer::Create(pkt->data, DWORD(pkt->size), &b));
    // Stream 1 with a duration of 100 ms. Key frames are flagged as clean points, the places where
    // decoding can start.
    ASSERT_EQ(S_OK, adv->WriteStreamSample(1, t, 0, 1000000, (pkt->flags & AV_PKT_FLAG_KEY) ? WM_SF_CLEANPOINT : 0, b));
    // Keeps a copy for the comparison, since the packet's data goes away with the unref below.
    sent.emplace_back(pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt);
  }
  avformat_close_input(&in);
  ASSERT_EQ(S_OK, writer->EndWriting());
  // Read back: the same packets, and it decodes.
  AVFormatContext* back = nullptr;
  ASSERT_GE(avformat_open_input(&back, path.c_str(), nullptr, nullptr), 0);
  size_t i = 0;
  while (av_read_frame(back, pkt) >= 0) {
    // Stops before sent is read past its end if the file yields more packets than were written.
    ASSERT_LT(i, sent.size());
    EXPECT_EQ(sent[i], std::vector<BYTE>(pkt->data, pkt->data + pkt->size)) << i;
    ++i;
    av_packet_unref(pkt);
  }
  // The loop alone would pass if packets were missing at the end; this catches that.
  EXPECT_EQ(sent.size(), i);
  av_packet_free(&pkt);
  avformat_close_input(&back);
  EXPECT_EQ(10, wmtest::ProbeFrames(path));
}

class IndexCallback : public IWMStatusCallback {
 public:
  // The callback lives on the test's stack, so the reference counts are fixed numbers and nothing
  // deletes it. It has to outlive the indexer that calls it.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatus(WMT_STATUS s, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*) override {
    if (s == WMT_CLOSED) {
      // Stored before the flag: the call comes from the indexer's thread, and whoever sees closed
      // set may then read result.
      result = hr;
      closed = true;
    }
    return S_OK;
  }
  std::atomic<bool> closed{false};
  // Starts as a failure, so a missing report cannot pass for success.
  HRESULT result = E_FAIL;
};

TEST_F(WriterTest, IndexerRewritesTheFileAndReportsClosed) {
  ASSERT_EQ(S_OK, writer->SetProfileByID(WMProfile_V80_256Video));
  Inputs in = Prepare(writer);
  std::string path = dir.file("index.wmv");
  ASSERT_EQ(S_OK, writer->SetOutputFilename(W(path).c_str()));
  ASSERT_EQ(S_OK, writer->BeginWriting());
  ASSERT_EQ(S_OK, Feed(writer, in));
  ASSERT_EQ(S_OK, writer->EndWriting());
  struct Case {
    std::string file;
    bool ok;
  } cases[] = {{path, true}, {dir.file("none.wmv"), false}};
  // A missing file still lets StartIndexing return S_OK; the failure arrives only with the closed
  // status.
  for (const Case& c : cases) {
    // Declared outside the inner block so that it is destroyed after the indexer has been
    // released.
    IndexCallback cb;
    {
      Ptr<IWMIndexer> ix;
      ASSERT_EQ(S_OK, WMCreateIndexer(&ix));
      ASSERT_EQ(S_OK, ix->StartIndexing(W(c.file).c_str(), &cb, nullptr));
    }  // the indexer's release waits for its thread
    ASSERT_TRUE(cb.closed);
    EXPECT_EQ(c.ok, SUCCEEDED(cb.result));
  }
  // The pictures must still be readable after the rewrite, not merely reported as indexed.
  EXPECT_EQ(10, wmtest::ProbeFrames(path));
}

// The rewrite goes through a file of its own: a link planted beside the target is not written
// through, the target stays a plain file with its permissions, and nothing is left behind.
TEST_F(WriterTest, IndexerNeverWritesThroughAPlantedLink) {
  ASSERT_EQ(S_OK, writer->SetProfileByID(WMProfile_V80_256Video));
  Inputs in = Prepare(writer);
  std::string path = dir.file("planted.wmv");
  ASSERT_EQ(S_OK, writer->SetOutputFilename(W(path).c_str()));
  ASSERT_EQ(S_OK, writer->BeginWriting());
  ASSERT_EQ(S_OK, Feed(writer, in));
  ASSERT_EQ(S_OK, writer->EndWriting());
  // A mode set on purpose, so that a replacement file created with default permissions would be
  // noticed below.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
  std::string outside = dir.file("outside.txt");
  zrtest::WriteFileBytes(outside, "keep");
  // The link takes a name next to the target and leads to the text file, whose content would
  // change if the indexer wrote through it.
  ASSERT_EQ(0, ::symlink(outside.c_str(), (path + ".index-tmp").c_str()));
  IndexCallback cb;
  {
    Ptr<IWMIndexer> ix;
    ASSERT_EQ(S_OK, WMCreateIndexer(&ix));
    ASSERT_EQ(S_OK, ix->StartIndexing(W(path).c_str(), &cb, nullptr));
  }
  ASSERT_TRUE(cb.closed);
  EXPECT_EQ(S_OK, cb.result);
  EXPECT_EQ("keep", zrtest::ReadFileBytes(outside));
  struct stat st;
  // lstat does not follow links, so a target that had itself become a link would be seen as one.
  ASSERT_EQ(0, ::lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(10, wmtest::ProbeFrames(path));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted before comparing. The link itself must
  // still be there, and no further file may have appeared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"outside.txt", "planted.wmv", "planted.wmv.index-tmp"}), names);
}

}  // namespace
