// Input the encoders cannot take: refused at connection with a clear HRESULT, or the stream
// ends with EC_ERRORABORT, never a crash or a hang.
#include <functional>
#include <thread>

#include <dvdmedia.h>

#include "enc_support.h"
#include "push_sink.h"

namespace enctest {
namespace {

using muxtest::Graph;

// Feeds encoder filters, in real filter graphs, with types and samples they must refuse or
// survive, and checks the HRESULTs, graph events and delivered samples. Build makes the usual
// graph of source, encoder and null renderer; tests that need to look at the output or at a
// special source wire their own. Refusals at connection are tested first, then a table of streams
// run through BadStreams, then the timing and threading of queued pictures. A graph must be
// connected and running before pictures are pushed, and the source must be ended before the test
// waits for the end.
CMediaType VideoType(const GUID& subtype, int w, int h, int bits) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(v, 0, sizeof(VIDEOINFOHEADER));
  // In units of 100 ns: 40 ms a picture, or 25 a second, the same step the tests use for their
  // time stamps.
  v->AvgTimePerFrame = 400000;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = w;
  v->bmiHeader.biHeight = h;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = WORD(bits);
  // The subtypes used here are made from a FOURCC, which is the first field of the GUID, so it
  // serves as the compression code too.
  v->bmiHeader.biCompression = subtype.Data1;
  // For I420 at 64x48 this is 64 * 48 * 12 / 8 = 4608 bytes, the length of kFrame.
  v->bmiHeader.biSizeImage = DWORD(w * h * bits / 8);
  mt.SetSampleSize(v->bmiHeader.biSizeImage);
  return mt;
}

std::u16string H264() { return std::u16string(kVideoCat) + ZM_H264_ENCODER_NAME; }
std::u16string H263() { return std::u16string(kVideoCat) + ZM_H263_ENCODER_NAME; }
std::u16string Mpeg2() { return std::u16string(kVideoCat) + ZM_MPG2_ENCODER_NAME; }
std::u16string Aac() { return std::u16string(kAudioCat) + u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"; }

// Shared by all the tests below. source_ is a bare pointer without a reference of its own, so it
// may be used only while the test's Graph lives.
class BadInput : public EncoderSuite {
 protected:
  // source -> encoder (set up by `config`) -> null renderer; the connection's result.
  HRESULT Build(Graph& g, const std::u16string& encoder, const CMediaType& in,
                const std::function<void(IBaseFilter*)>& config = nullptr) {
    source_ = new muxtest::PushSource(in);
    g.Add(source_, u"source");
    IBaseFilter* enc = nullptr;
    HRESULT hr = FromMoniker(encoder, &enc);
    if (FAILED(hr)) return hr;
    // The settings go in before any pin connects, because the connection is where they are judged
    // against the input and the codec.
    if (config) config(enc);
    g.Add(enc, u"encoder");
    // The graph holds its own reference after Add, so the one from FromMoniker is given back here.
    enc->Release();
    // A refused input type ends Build here; a refused combination of settings may show only when
    // the output connects below.
    hr = g.Connect(source_, enc);
    if (FAILED(hr)) return hr;
    IBaseFilter* sink = nullptr;
    hr = CreateSystemFilter(CLSID_NullRenderer, &sink);
    if (FAILED(hr)) return hr;
    g.Add(sink, u"sink");
    sink->Release();
    return g.Connect(enc, sink);
  }
  muxtest::PushSource* source_ = nullptr;
};

TEST_F(BadInput, FormatsRefusedAtConnection) {
  struct Case {
    const char* name;
    std::u16string encoder;
    CMediaType type;
    // Compared exactly only for ZM_E_H263_SIZE; the other rows ask just that the connection fails
    // and that the pin says no.
    HRESULT expected;
  };
  // Each row breaks one rule. I420 halves its colour planes in both directions, so a width of 175
  // cannot be split, and baseline H.263 has a short list of fixed sizes that 320x240 is not in.
  const Case cases[] = {
      {"compressed video into H.264", H264(), VideoType(MEDIASUBTYPE_MP4V, 176, 144, 24), VFW_E_TYPE_NOT_ACCEPTED},
      {"odd width", H264(), VideoType(MEDIASUBTYPE_I420, 175, 144, 12), VFW_E_TYPE_NOT_ACCEPTED},
      {"audio into H.264", H264(), muxtest::PcmType(2, 44100, 16), VFW_E_TYPE_NOT_ACCEPTED},
      {"video into AAC", Aac(), VideoType(MEDIASUBTYPE_I420, 176, 144, 12), VFW_E_TYPE_NOT_ACCEPTED},
      {"12-bit PCM into AAC", Aac(), muxtest::PcmType(2, 44100, 12), VFW_E_TYPE_NOT_ACCEPTED},
      {"320x240 in baseline H.263", H263(), VideoType(MEDIASUBTYPE_I420, 320, 240, 12), ZM_E_H263_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    HRESULT hr = Build(g, c.encoder, c.type);
    EXPECT_TRUE(FAILED(hr));
    // The encoder's own answer names the reason.
    IBaseFilter* enc = nullptr;
    // A second encoder, outside the graph, is asked directly, so the answer cannot come from the
    // graph's own search for a connection.
    ASSERT_EQ(S_OK, FromMoniker(c.encoder, &enc));
    IPin* in = Graph::PinOf(enc, PINDIR_INPUT);
    // S_FALSE is how a pin declines a type. It counts as success for FAILED(), so it has to be
    // compared by value.
    EXPECT_EQ(S_FALSE, in->QueryAccept(&c.type));
    in->Release();
    enc->Release();
    if (c.expected == ZM_E_H263_SIZE) {
      EXPECT_EQ(ZM_E_H263_SIZE, hr);
    }
  }
}

// MPEG-2's half sample rates have Layer II rates up to 160 kbit/s: a higher one is refused when
// the output connects.
TEST_F(BadInput, MpegAudioRateMustSuitTheSampleRate) {
  // The two values stand on either side of the limit: 224 must fail and 160, the highest allowed,
  // must connect.
  for (LONG kbps : {224, 160}) {
    SCOPED_TRACE(kbps);
    Graph g;
    HRESULT hr = Build(g, std::u16string(kAudioCat) + ZM_MPA_ENCODER_NAME, muxtest::PcmType(2, 44100, 16),
                       [=](IBaseFilter* f) {
                         IZMMPAEncoder* e = Query<IZMMPAEncoder>(f);
                         // A failed ASSERT leaves only this lambda, and Build carries on with the
                         // connection.
                         ASSERT_NE(nullptr, e);
                         // The input stays at 44100 Hz; the encoder's output rate comes from this
                         // setting. Both puts succeed even for the bad pair, since each value is
                         // valid by itself and only the codec judges them together.
                         EXPECT_EQ(S_OK, e->put_SampleRate(22050));
                         EXPECT_EQ(S_OK, e->put_BitRate(kbps));
                         e->Release();
                       });
    if (kbps > 160) EXPECT_TRUE(FAILED(hr));
    else EXPECT_EQ(S_OK, hr);
  }
}

TEST_F(BadInput, H263PlusTakesOtherSizes) {
  Graph g;
  IBaseFilter* enc = nullptr;
  ASSERT_EQ(S_OK, FromMoniker(H263(), &enc));
  IZMH263Encoder* e = Query<IZMH263Encoder>(enc);
  ASSERT_EQ(S_OK, e->put_SwitchA(VARIANT_TRUE));
  e->Release();
  IPin* in = Graph::PinOf(enc, PINDIR_INPUT);
  CMediaType ok = VideoType(MEDIASUBTYPE_I420, 320, 240, 12);
  // 322 is even, so it passes the I420 rule, but it is not a multiple of four as H.263's custom
  // sizes must be; 320 is.
  CMediaType bad = VideoType(MEDIASUBTYPE_I420, 322, 240, 12);
  EXPECT_EQ(S_OK, in->QueryAccept(&ok));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&bad));
  in->Release();
  enc->Release();
}

struct StreamCase {
  const char* name;
  bool video;
  // Each function also ends the source, since without that a stream that did not fail would never
  // send its event.
  std::function<HRESULT(muxtest::PushSource*)> push;  // the result of the bad push
  LONG event;
  // A failure code here also means that the push itself must fail, even in a row that expects
  // EC_COMPLETE.
  HRESULT param;  // for EC_ERRORABORT
};

const int kW = 64, kH = 48;
// One I420 picture of flat grey: 3072 bytes of luma and 1536 of colour, 4608 in all.
const std::string kFrame(kW * kH * 3 / 2, '\x40');

const StreamCase kStreams[] = {
    {"end with nothing sent", true, [](muxtest::PushSource* s) { return s->End(); }, EC_COMPLETE, S_OK},
    {"audio end with nothing sent", false, [](muxtest::PushSource* s) { return s->End(); }, EC_COMPLETE, S_OK},
    {"frames then the end", true,
     [](muxtest::PushSource* s) {
       for (int i = 0; i < 5; ++i) s->Push(kFrame, i * 400000LL, (i + 1) * 400000LL);
       return s->End();
     },
     EC_COMPLETE, S_OK},
    {"zero-size frame", true,
     [](muxtest::PushSource* s) {
       s->Push(kFrame, 0, 400000);
       // The result of the bad push is kept and returned; what End answers after a failure does
       // not matter.
       HRESULT hr = s->Push(std::string(), 400000, 800000);
       s->End();
       return hr;
     },
     EC_ERRORABORT, VFW_E_BUFFER_UNDERFLOW},
    {"short frame", true,
     [](muxtest::PushSource* s) {
       // Drops ten bytes, leaving 4598 of the 4608 the type calls for.
       HRESULT hr = s->Push(kFrame.substr(10), 0, 400000);
       s->End();
       return hr;
     },
     EC_ERRORABORT, VFW_E_BUFFER_UNDERFLOW},
    {"size change mid-stream", true,
     [](muxtest::PushSource* s) {
       s->Push(kFrame, 0, 400000);
       CMediaType big = VideoType(MEDIASUBTYPE_I420, kW * 2, kH, 12);
       REFERENCE_TIME t0 = 400000, t1 = 800000;
       // The data fits the new 128x48 type exactly, so the size change is the only thing wrong
       // with this sample.
       std::string f(kW * 2 * kH * 3 / 2, '\x40');
       // Pushes through the pin itself, which lets a media type travel with the sample.
       HRESULT hr = s->pin.Push(f.data(), f.size(), &t0, &t1, &big);
       s->End();
       return hr;
     },
     EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED},
    {"format change of the same size", true,
     [](muxtest::PushSource* s) {
       s->Push(kFrame, 0, 400000);
       CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, kW, kH, 16);
       REFERENCE_TIME t0 = 400000, t1 = 800000;
       // YUY2 takes two bytes a pixel, so the same 64x48 picture is now 6144 bytes. The encoder
       // must go on with the new layout.
       std::string f(kW * kH * 2, '\x40');
       s->pin.Push(f.data(), f.size(), &t0, &t1, &yuy2);
       return s->End();
     },
     EC_COMPLETE, S_OK},
    {"audio: part of a block", false,
     [](muxtest::PushSource* s) {
       // A block of 16-bit stereo is four bytes, so three cannot hold even one sample pair.
       HRESULT hr = s->Push(std::string(3, '\0'), 0, 100);
       s->End();
       return hr;
     },
     EC_ERRORABORT, VFW_E_BUFFER_UNDERFLOW},
    {"audio: change to a compressed format", false,
     [](muxtest::PushSource* s) {
       s->Push(std::string(4096, '\0'), 0, 100000);
       CMediaType mp3 = muxtest::PcmType(2, 44100, 16);
       // Only the format tag changes, to that of MP3; the rest still describes PCM.
       reinterpret_cast<WAVEFORMATEX*>(mp3.Format())->wFormatTag = 0x55;
       REFERENCE_TIME t0 = 100000, t1 = 200000;
       std::string f(4096, '\0');
       HRESULT hr = s->pin.Push(f.data(), f.size(), &t0, &t1, &mp3);
       s->End();
       return hr;
     },
     EC_COMPLETE, VFW_E_TYPE_NOT_ACCEPTED},  // refused by the input pin itself
};

class BadStreams : public BadInput, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(BadStreams, EndWithAnEvent) {
  const StreamCase& c = GetParam();
  Graph g;
  // The type agreed here is good in every row; the fault comes only once the graph runs.
  ASSERT_EQ(S_OK, Build(g, c.video ? H264() : Aac(),
                        c.video ? VideoType(MEDIASUBTYPE_I420, kW, kH, 12) : muxtest::PcmType(2, 44100, 16)));
  ASSERT_EQ(S_OK, g.control->Run());
  HRESULT pushed = c.push(source_);
  LONG_PTR p1 = 0;
  // The wait has a limit, so an encoder that hangs fails the test instead of stopping the whole
  // run.
  EXPECT_EQ(c.event, g.WaitEnd(&p1, 20000));
  if (c.event == EC_ERRORABORT) {
    // The first parameter of EC_ERRORABORT carries the HRESULT that ended the stream.
    EXPECT_EQ(c.param, HRESULT(p1));
  }
  // When param is S_OK the push result is not looked at, and the event alone decides.
  if (FAILED(c.param)) {
    EXPECT_TRUE(FAILED(pushed));
  }
  g.control->Stop();
}

// A source of a single buffer: the MPEG-2 encoder keeps the last picture to repeat it over gaps,
// but gives the source's buffer back, or the source would wait for it forever.
TEST_F(BadInput, Mpeg2TakesPicturesFromASourceOfOneBuffer) {
  Graph g;
  // The second argument is the buffer count. With one buffer, a picture still held by the encoder
  // blocks the next push.
  auto* source = new dstest::PushSource(VideoType(MEDIASUBTYPE_I420, kW, kH, 12), 1, 256 * 1024);
  g.Add(source, u"source");
  IBaseFilter* enc = nullptr;
  ASSERT_EQ(S_OK, FromMoniker(Mpeg2(), &enc));
  g.Add(enc, u"encoder");
  enc->Release();
  ASSERT_EQ(S_OK, g.Connect(source, enc));
  IBaseFilter* sink = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_NullRenderer, &sink));
  g.Add(sink, u"sink");
  sink->Release();
  ASSERT_EQ(S_OK, g.Connect(enc, sink));
  ASSERT_EQ(S_OK, g.control->Run());
  // The pushes run on their own thread because they may block, while this one waits for the end.
  // No ASSERT may stand between here and the join: an early return would destroy a joinable thread
  // and end the process.
  std::thread push([source] {
    for (int i = 0; i < 5; ++i) source->Push(kFrame, i * 400000LL, (i + 1) * 400000LL);
    source->End();
  });
  const LONG code = g.WaitEnd(nullptr, 20000);
  g.control->Stop();  // frees a push still waiting for the buffer
  push.join();
  EXPECT_EQ(EC_COMPLETE, code);
}

// The video encoders code on a thread of their own behind a short queue: a stop or a flush with
// pictures queued drops them without a fault, and what comes after is coded whole.
TEST_F(BadInput, StopAndFlushWithPicturesQueued) {
  Graph g;
  source_ = new muxtest::PushSource(VideoType(MEDIASUBTYPE_I420, kW, kH, 12));
  g.Add(source_, u"source");
  IBaseFilter* enc = nullptr;
  ASSERT_EQ(S_OK, FromMoniker(H264(), &enc));
  g.Add(enc, u"encoder");
  enc->Release();
  ASSERT_EQ(S_OK, g.Connect(source_, enc));
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Video);
  g.Add(sink, u"sink");
  ASSERT_EQ(S_OK, g.Connect(enc, sink));
  // Pictures that differ, so that each one is coded.
  auto frame = [](int i) {
    std::string f(kFrame);
    // Changes every seventh byte by position and picture number: byte 7 is 91 in picture 0 and 120
    // in picture 1.
    for (size_t k = 0; k < f.size(); k += 7) f[k] = char((k * 13 + size_t(i) * 29) & 0xff);
    return f;
  };
  // Empties the event queue without waiting and tells whether an abort was in it. Reading to the
  // end also keeps one round's events out of the next check.
  auto noAbort = [&] {
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    bool aborted = false;
    while (g.events->GetEvent(&code, &a, &b, 0) == S_OK) {
      aborted |= code == EC_ERRORABORT;
      g.events->FreeEventParams(code, a, b);
    }
    return !aborted;
  };

  // Three rounds, as a stop must also leave the encoder fit to run again.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(S_OK, g.control->Run());
    for (int i = 0; i < 40; ++i) source_->Push(frame(i), i * 400000LL, (i + 1) * 400000LL);
    EXPECT_EQ(S_OK, g.control->Stop());
    EXPECT_TRUE(noAbort()) << round;
  }

  // A flush drops what is queued; the pictures after it are all coded, a key frame first.
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 30; ++i) source_->Push(frame(i), i * 400000LL, (i + 1) * 400000LL);
  EXPECT_EQ(S_OK, source_->pin.DeliverBeginFlush());
  EXPECT_EQ(S_OK, source_->pin.DeliverEndFlush());
  // Cleared only after the flush is over, so that pictures delivered before it cannot be counted
  // among the twelve that follow.
  sink->Clear();
  const int after = 12;
  // Times start again from zero after the flush, and numbering the content from 100 sets it apart
  // from the pictures dropped.
  for (int i = 0; i < after; ++i) EXPECT_EQ(S_OK, source_->Push(frame(i + 100), i * 400000LL, (i + 1) * 400000LL));
  EXPECT_EQ(S_OK, source_->End());
  ASSERT_TRUE(sink->WaitEnd());
  std::vector<dstest::Received> got = sink->Samples();
  // An exact count catches both faults: a picture left over from before the flush and one lost
  // after it.
  ASSERT_EQ(size_t(after), got.size());
  EXPECT_TRUE(got[0].sync);
  EXPECT_EQ(0, got[0].start);
  EXPECT_TRUE(noAbort());
  EXPECT_EQ(S_OK, g.control->Stop());
}

// A new segment goes downstream after the pictures that came before it (H.263 holds none back),
// and never while the codec thread delivers one.
TEST_F(BadInput, ANewSegmentFollowsThePicturesBeforeIt) {
  // One of the fixed sizes baseline H.263 takes; the 64x48 of the other tests is not.
  const int w = 128, h = 96;
  Graph g;
  source_ = new muxtest::PushSource(VideoType(MEDIASUBTYPE_I420, w, h, 12));
  g.Add(source_, u"source");
  IBaseFilter* enc = nullptr;
  ASSERT_EQ(S_OK, FromMoniker(H263(), &enc));
  g.Add(enc, u"encoder");
  enc->Release();
  ASSERT_EQ(S_OK, g.Connect(source_, enc));
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Video);
  g.Add(sink, u"sink");
  ASSERT_EQ(S_OK, g.Connect(enc, sink));
  ASSERT_EQ(S_OK, g.control->Run());
  const std::string frame(size_t(w * h * 3 / 2), '\x40');
  const int pictures = 8;
  for (int i = 0; i < pictures; ++i) EXPECT_EQ(S_OK, source_->Push(frame, i * 400000LL, (i + 1) * 400000LL));
  EXPECT_EQ(S_OK, source_->pin.DeliverNewSegment(0, pictures * 400000LL, 1.0));
  EXPECT_EQ(S_OK, source_->End());
  ASSERT_TRUE(sink->WaitEnd());
  {
    // The sink's fields are read directly here, so its lock must be held.
    std::lock_guard<std::mutex> l(sink->m_);
    ASSERT_EQ(1u, sink->segments.size());
    // Fewer than eight would mean that the segment overtook pictures still queued for the codec.
    EXPECT_EQ(size_t(pictures), sink->segments[0].samplesBefore);
    EXPECT_EQ(size_t(pictures), sink->samples.size());
  }
  EXPECT_EQ(S_OK, g.control->Stop());
}

// Pictures off the codec's frame grid (a stream whose first picture comes 15 ms or 25 ms in, at
// 25 frames a second) are coded on the grid and come out at their own times, every one: the
// sound beside them stays where it was.
TEST_F(BadInput, PicturesKeepTheirTimesOffTheFrameGrid) {
  Graph g;
  source_ = new muxtest::PushSource(VideoType(MEDIASUBTYPE_I420, kW, kH, 12));
  g.Add(source_, u"source");
  IBaseFilter* enc = nullptr;
  ASSERT_EQ(S_OK, FromMoniker(H264(), &enc));
  g.Add(enc, u"encoder");
  enc->Release();
  ASSERT_EQ(S_OK, g.Connect(source_, enc));
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Video);
  g.Add(sink, u"sink");
  ASSERT_EQ(S_OK, g.Connect(enc, sink));
  const REFERENCE_TIME kPeriod = 400000;
  // Each run takes its own phase.
  for (REFERENCE_TIME phase : {150000LL, 250000LL, 0LL}) {
    // The same graph serves all three runs, so the samples of the run before must go first.
    sink->Clear();
    ASSERT_EQ(S_OK, g.control->Run());
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(S_OK, source_->Push(kFrame, phase + i * kPeriod, phase + (i + 1) * kPeriod));
    EXPECT_EQ(S_OK, source_->End());
    ASSERT_TRUE(sink->WaitEnd());
    std::vector<dstest::Received> got = sink->Samples();
    ASSERT_EQ(6u, got.size()) << phase;
    for (int i = 0; i < 6; ++i) {
      // With a phase of 150000, picture 1 must start at 550000 and stop at 950000, though neither
      // is a multiple of the 400000 period.
      EXPECT_EQ(phase + i * kPeriod, got[size_t(i)].start) << phase << " picture " << i;
      EXPECT_EQ(phase + (i + 1) * kPeriod, got[size_t(i)].stop) << phase << " picture " << i;
    }
    EXPECT_EQ(S_OK, g.control->Stop());
  }
}

// GoogleTest takes only letters, digits and underscores in a test name, so "audio: part of a
// block" becomes "audio__part_of_a_block". Names in the table must stay distinct after this
// change.
INSTANTIATE_TEST_SUITE_P(Encoders, BadStreams, ::testing::ValuesIn(kStreams), [](const auto& i) {
  std::string n = i.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
}  // namespace enctest
