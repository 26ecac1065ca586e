// The AMR-NB decoder module: registered as regsvr does, picked by RenderFile for a 3GP file
// through the system splitter, its samples compared with ffmpeg's decode; samples pushed straight
// into it for the frame loop's cases: frames split and joined, the framed form, DTX frames,
// samples larger than the gathering buffer, times before zero, damaged input.
#include <gtest/gtest.h>

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "modal_driver.h"
#include "e2e_support.h"
#include "plug_support.h"
#include "zm_amrdec.h"
#include "zr_ui.h"

#include <commctrl.h>
#include <olectl.h>
#include "zmmcommon.h"

namespace {

using Frames = std::vector<std::string>;

// 8 kHz mono 16-bit PCM made by ffmpeg: a tone, or a tone with a silent middle (for DTX).
std::vector<short> Pcm(double seconds, bool silentMiddle) {
  std::string filter = "sine=frequency=300:sample_rate=8000:duration=" + std::to_string(seconds);
  if (silentMiddle) filter += ",volume=enable='between(t,0.4,1.2)':volume=0";
  std::string raw = fftest::Run("ffmpeg -nostdin -v error -f lavfi -i \"" + filter + "\" -f s16le -ac 1 -");
  std::vector<short> pcm(raw.size() / 2);
  std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  return pcm;
}

// AMR frames in the storage format, encoded by opencore-amrnb.
Frames Encode(const std::vector<short>& pcm, int mode, bool dtx) {
  Frames frames;
  void* enc = Encoder_Interface_init(dtx ? 1 : 0);
  unsigned char out[64];
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    int n = Encoder_Interface_Encode(enc, Mode(mode), pcm.data() + at, out, 0);
    frames.emplace_back(reinterpret_cast<char*>(out), size_t(n));
  }
  Encoder_Interface_exit(enc);
  return frames;
}

std::string Join(const Frames& f, size_t from = 0, size_t to = SIZE_MAX) {
  std::string s;
  for (size_t i = from; i < f.size() && i < to; ++i) s += f[i];
  return s;
}

// The 3GPP reference decode of each frame, 320 bytes each.
std::vector<std::string> Reference(const Frames& frames) {
  void* dec = Decoder_Interface_init();
  std::vector<std::string> out;
  for (const std::string& f : frames) {
    unsigned char in[64] = {};
    std::memcpy(in, f.data(), f.size());
    short pcm[160];
    Decoder_Interface_Decode(dec, in, pcm, 0);
    out.emplace_back(reinterpret_cast<char*>(pcm), 320);
  }
  Decoder_Interface_exit(dec);
  return out;
}

CMediaType AmrType(const GUID& subtype, DWORD avgBytes = 1525) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetVariableSize();
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  std::memset(w, 0, sizeof(WAVEFORMATEX));
  w->wFormatTag = WORD(subtype.Data1 < 0x10000 ? subtype.Data1 : 0x57);
  w->nChannels = 1;
  w->nSamplesPerSec = 8000;
  w->nAvgBytesPerSec = avgBytes;
  w->nBlockAlign = 1;
  w->wBitsPerSample = 16;
  return mt;
}

class AmrDec : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plugtest::RegisterModules(modules_, {ZM_MODULE_ZMAMRDec});
    dir_ = new zrtest::TempDir;
    tone_ = new Frames(Encode(Pcm(1.0, false), 7, false));
    dtx_ = new Frames(Encode(Pcm(1.6, true), 7, true));
  }
  static void TearDownTestSuite() {
    delete tone_;
    delete dtx_;
    delete dir_;
    plugtest::UnregisterModules(modules_);
  }


 public:
  // Pushes samples (bytes, start, discontinuity) and returns what the sink received.
  struct Push {
    std::string bytes;
    REFERENCE_TIME start;
    bool discontinuity = false;
    REFERENCE_TIME stop = 0;  // 0: the sample has a start time only
  };

 protected:
  static std::vector<dstest::Received> Run(const std::vector<Push>& pushes, const CMediaType& type) {
    std::vector<dstest::Received> got;
    IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMAMRDecoder);
    EXPECT_NE(nullptr, f);
    if (!f) return got;
    {
      plugtest::Chain chain(f, type, MEDIATYPE_Audio);
      EXPECT_EQ(S_OK, chain.Connect());
      EXPECT_EQ(S_OK, chain.control->Run());
      for (const Push& p : pushes) {
        IMediaSample* s = nullptr;
        EXPECT_EQ(S_OK, chain.source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0));
        if (!s) break;
        BYTE* data = nullptr;
        s->GetPointer(&data);
        std::memcpy(data, p.bytes.data(), p.bytes.size());
        s->SetActualDataLength(LONG(p.bytes.size()));
        REFERENCE_TIME start = p.start, stop = p.stop;
        s->SetTime(&start, p.stop ? &stop : nullptr);
        s->SetDiscontinuity(p.discontinuity);
        EXPECT_EQ(S_OK, chain.source->pin.Deliver(s));
        s->Release();
      }
      chain.source->End();
      EXPECT_TRUE(chain.sink->WaitEnd());
      got = chain.sink->Samples();
    }
    f->Release();
    return got;
  }

  static inline plugtest::Modules modules_;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline Frames* tone_ = nullptr;
  static inline Frames* dtx_ = nullptr;
};

std::string Bytes(const dstest::Received& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

// RenderFile of a 3GP file picks the plug-in by its registration; its samples equal the 3GPP
// reference decode (opencore-amrnb) exactly and follow ffmpeg's own decoder, a floating-point one
// whose output differs in level and detail.
TEST_F(AmrDec, RenderFile3gpMatchesFfmpegDecode) {
  std::string amr = dir_->file("tone.amr"), gp = dir_->file("tone.3gp");
  fftest::WriteFile(amr, "#!AMR\n" + Join(*tone_));
  ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -i '" + amr + "' -c copy '" + gp + "' && echo ok").empty());
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(gp));
  IBaseFilter* ours = plugtest::FindByClass(p.graph, CLSID_ZMAMRDecoder);
  ASSERT_NE(nullptr, ours) << "the graph does not hold the AMR plug-in";
  ours->Release();
  ASSERT_EQ(S_OK, p.control->Run());
  EXPECT_EQ(EC_COMPLETE, p.WaitEnd());
  std::vector<e2e::Got> got = p.audioSamples.Samples();

  std::vector<std::string> ref = Reference(*tone_);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, LONGLONG(i) * 200000) << i;
    EXPECT_EQ(got[i].hash, e2e::Hash(reinterpret_cast<const BYTE*>(ref[i].data()), 320)) << "frame " << i;
  }

  std::string ff = fftest::Run("ffmpeg -nostdin -v error -i '" + gp + "' -f s16le -");
  std::string all;
  for (const std::string& r : ref) all += r;
  ASSERT_EQ(ff.size(), all.size());
  // ffmpeg's decoder follows the same waveform at its own level: compared by correlation.
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    short a, b;
    std::memcpy(&a, all.data() + i, 2);
    std::memcpy(&b, ff.data() + i, 2);
    ab += double(a) * b;
    aa += double(a) * a;
    bb += double(b) * b;
  }
  EXPECT_GT(ab / std::sqrt(aa * bb), 0.95);
}

// A 3GP whose AMR frames have damaged type bytes (comfort noise, no data, 0xFF) plays as long as
// its samples say, no longer.
TEST_F(AmrDec, DamagedTypeBytesIn3gpKeepTheLength) {
  std::string amr = dir_->file("typed.amr"), gp = dir_->file("typed.3gp");
  fftest::WriteFile(amr, "#!AMR\n" + Join(*tone_));
  ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -i '" + amr + "' -c copy '" + gp + "' && echo ok").empty());
  std::string bytes = fftest::ReadFile(gp);
  const std::pair<size_t, char> damage[] = {{7, char(8 << 3 | 4)}, {20, char(15 << 3 | 4)}, {33, char(0xFF)}};
  for (auto [frame, toc] : damage) {
    const std::string& f = (*tone_)[frame];
    size_t at = bytes.find(f);
    ASSERT_NE(std::string::npos, at) << frame;
    ASSERT_EQ(std::string::npos, bytes.find(f, at + 1)) << frame;
    bytes[at] = toc;
  }
  fftest::WriteFile(gp, bytes);
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(gp));
  ASSERT_EQ(S_OK, p.control->Run());
  EXPECT_EQ(EC_COMPLETE, p.WaitEnd());
  std::vector<e2e::Got> got = p.audioSamples.Samples();
  ASSERT_EQ(tone_->size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(LONGLONG(i) * 200000, got[i].start) << i;
}

// H.264 with AMR in 3GP, one key frame in 12 s (x264's default interval is 10 s): a seek while
// paused, backwards too, completes once the new position's first picture and sound reach the
// renderers, however far after the key frame it lies. AMR's packets of 20 ms before the time
// come as preroll while the video decoder runs from the key frame: a paused renderer must not
// hold them, or they fill the splitter's audio buffers and the pictures never come.
TEST_F(AmrDec, SeekWhilePausedCompletes) {
  std::string amr = dir_->file("long.amr"), gp = dir_->file("long.3gp");
  Frames frames;
  for (int k = 0; k < 12; ++k) frames.insert(frames.end(), tone_->begin(), tone_->end());
  fftest::WriteFile(amr, "#!AMR\n" + Join(frames));
  ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=12 -i '" +
                           amr +
                           "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p -x264-params "
                           "keyint=300:min-keyint=300:scenecut=0 -c:a copy -shortest '" +
                           gp + "' && echo ok")
                   .empty());
  ASSERT_EQ("1\n", fftest::Run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + gp +
                               "' | grep -c K"));
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(gp));
  p.control->Pause();
  OAFilterState state = State_Stopped;
  ASSERT_EQ(S_OK, p.control->GetState(20000, &state));
  EXPECT_EQ(State_Paused, state);
  for (double t : {2.0, 0.5, 11.0, 5.5, 1.7}) {
    SCOPED_TRACE(t);
    LONGLONG pos = e2e::Units(t);
    ASSERT_EQ(S_OK, p.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    state = State_Stopped;
    EXPECT_EQ(S_OK, p.control->GetState(20000, &state));
    EXPECT_EQ(State_Paused, state);
  }
}

struct LoopCase {
  const char* name;
  std::function<std::vector<AmrDec::Push>(const Frames&)> pushes;
  bool framed;
  // Expected: the frames decoded (indices into the tone's frames) and their start times.
  std::vector<int> frames;
  std::vector<REFERENCE_TIME> starts;
};

std::vector<REFERENCE_TIME> Steps(REFERENCE_TIME from, int n) {
  std::vector<REFERENCE_TIME> v;
  for (int i = 0; i < n; ++i) v.push_back(from + 200000 * i);
  return v;
}
std::vector<int> Range(int from, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

std::string Framed(const Frames& f, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += "VORN" + f[i];
  return s;
}

// The frame loop: which frames come out, with which times.
TEST_F(AmrDec, FrameLoopCases) {
  const Frames& t = *tone_;
  std::string third = t[3];
  const LoopCase cases[] = {
      {"ten frames in one sample", [](const Frames& f) { return std::vector<Push>{{Join(f, 0, 10), 0}}; }, false,
       Range(0, 10), Steps(0, 10)},
      // Each sample's frames are parsed within it: a frame cut at a sample's end is dropped, none
      // is made of bytes from two samples.
      {"frame cut at the sample's end",
       [](const Frames& f) {
         std::string a = Join(f, 0, 3) + f[3].substr(0, 10), b = Join(f, 4, 6);
         return std::vector<Push>{{a, 0}, {b, 1000000}};
       },
       false, {0, 1, 2, 4, 5}, {0, 200000, 400000, 1000000, 1200000}},
      {"framed with noise before the first marker",
       [](const Frames& f) { return std::vector<Push>{{"noise!!" + Framed(f, 0, 5), 0}}; }, true, Range(0, 5),
       Steps(0, 5)},
      {"framed marker at the very end waits",
       [](const Frames& f) { return std::vector<Push>{{Framed(f, 0, 2) + "VORN", 0}}; }, true, Range(0, 2),
       Steps(0, 2)},
      {"discontinuity restarts at the sample's start",
       [](const Frames& f) { return std::vector<Push>{{Join(f, 0, 2), 0}, {Join(f, 2, 4), 5000000, true}}; }, false,
       Range(0, 4), {0, 200000, 5000000, 5200000}},
  };
  for (const LoopCase& c : cases) {
    std::vector<dstest::Received> got = Run(c.pushes(t), AmrType(c.framed ? MEDIASUBTYPE_AMRFramed : MEDIASUBTYPE_samr));
    ASSERT_EQ(got.size(), c.frames.size()) << c.name;
    // Decoding state runs on across frames, so each case's reference decodes its frames in order
    // (from a fresh decoder after a discontinuity).
    Frames decoded;
    for (int i : c.frames) decoded.push_back(t[size_t(i)]);
    std::vector<std::string> ref = Reference(decoded);
    if (std::string(c.name).find("discontinuity") != std::string::npos) {
      std::vector<std::string> a = Reference({t[0], t[1]}), b = Reference({t[2], t[3]});
      ref = {a[0], a[1], b[0], b[1]};
    }
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.starts[i]) << c.name << " frame " << i;
      EXPECT_EQ(got[i].stop, c.starts[i] + 200000) << c.name << " frame " << i;
      EXPECT_EQ(Bytes(got[i]), ref[i]) << c.name << " frame " << i;
    }
  }
}

// A table-of-contents byte of a type that AMR-NB does not have (damage) is one frame of silence in
// its place: the frames after it in the sample are still found, no noise is made of the bytes that
// follow, and the times never run back.
TEST_F(AmrDec, DamagedFrameTypeIsOneFrameOfSilence) {
  const Frames& t = *tone_;
  struct Case {
    const char* name;
    size_t bad;  // the frame whose type byte is damaged, in the first of two samples of five
  };
  for (const Case& c : {Case{"inside_the_sample", 2}, Case{"first_of_the_sample", 0}, Case{"last_of_the_sample", 4}}) {
    SCOPED_TRACE(c.name);
    Frames first(t.begin(), t.begin() + 5);
    first[c.bad][0] = char((first[c.bad][0] & 0x87) | (13 << 3));
    std::vector<Push> pushes = {{Join(first), 0}, {Join(t, 5, 10), 1000000}};
    std::vector<dstest::Received> got = Run(pushes, AmrType(MEDIASUBTYPE_samr));
    Frames decoded;
    for (size_t i = 0; i < 10; ++i)
      if (i != c.bad) decoded.push_back(t[i]);
    std::vector<std::string> ref = Reference(decoded);
    ref.insert(ref.begin() + ptrdiff_t(c.bad), std::string(320, '\0'));
    // The first frame has no earlier speech frame to take its length from: it takes its sample.
    size_t want = c.bad == 0 ? 6 : 10;
    ASSERT_EQ(want, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      size_t k = c.bad == 0 && i > 0 ? i + 4 : i;
      EXPECT_EQ(REFERENCE_TIME(k) * 200000, got[i].start) << "frame " << i;
      if (c.bad != 0) EXPECT_EQ(ref[k], Bytes(got[i])) << "frame " << i;
    }
    EXPECT_EQ(std::string(320, '\0'), Bytes(got[c.bad == 0 ? 0 : c.bad]));
  }
}

// A type byte damaged into another type AMR-NB has (comfort noise, no data, 0xFF, a shorter
// speech mode) gives no frames of its own: a sample whose times hold n frames gives n frames,
// the damaged one as silence, the others as the reference decodes them; one frame per sample and
// five.
TEST_F(AmrDec, WrongButValidTypeKeepsTheSampleCount) {
  const Frames& t = *tone_;
  const size_t count = 30;
  struct Case {
    const char* name;
    BYTE toc;
  };
  const Case cases[] = {{"sid", BYTE(8 << 3 | 4)}, {"no_data", BYTE(15 << 3 | 4)}, {"all_ones", 0xFF},
                        {"mode_0", BYTE(0 << 3 | 4)}};
  for (size_t perSample : {size_t(1), size_t(5)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " per sample " + std::to_string(perSample));
      const size_t bad = 12;
      Frames damaged(t.begin(), t.begin() + count);
      damaged[bad][0] = char(c.toc);
      std::vector<Push> pushes;
      for (size_t i = 0; i < count; i += perSample)
        pushes.push_back({Join(damaged, i, i + perSample), REFERENCE_TIME(i) * 200000, false,
                          REFERENCE_TIME(i + perSample) * 200000});
      std::vector<dstest::Received> got = Run(pushes, AmrType(MEDIASUBTYPE_samr));
      ASSERT_EQ(count, got.size());
      Frames decoded;
      for (size_t i = 0; i < count; ++i)
        if (i != bad) decoded.push_back(t[i]);
      std::vector<std::string> ref = Reference(decoded);
      ref.insert(ref.begin() + ptrdiff_t(bad), std::string(320, '\0'));
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(REFERENCE_TIME(i) * 200000, got[i].start) << "frame " << i;
        EXPECT_EQ(ref[i], Bytes(got[i])) << "frame " << i;
      }
    }
  }
}

// Random type bytes in random frames, samples of one to seven frames with their times: never
// more sound than the samples hold, never less, and the times never run back.
TEST_F(AmrDec, RandomTypeBytesNeverChangeTheLength) {
  const Frames& t = *tone_;
  std::mt19937 random(4867);
  for (int file = 0; file < 36; ++file) {
    SCOPED_TRACE(file);
    Frames damaged(t.begin(), t.end());
    for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()][0] = char(random() & 0xFF);
    std::vector<Push> pushes;
    for (size_t i = 0; i < damaged.size();) {
      size_t n = std::min<size_t>(1 + random() % 7, damaged.size() - i);
      pushes.push_back({Join(damaged, i, i + n), REFERENCE_TIME(i) * 200000, false, REFERENCE_TIME(i + n) * 200000});
      i += n;
    }
    std::vector<dstest::Received> got = Run(pushes, AmrType(MEDIASUBTYPE_samr));
    ASSERT_EQ(damaged.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(REFERENCE_TIME(i) * 200000, got[i].start) << "frame " << i;
  }
}

// Comfort-noise (SID) and no-data frames of a DTX stream are decoded like the others: nothing
// gathered before them is lost and the times run on frame by frame.
TEST_F(AmrDec, DtxFramesKeepFramesAndTimes) {
  const Frames& d = *dtx_;
  size_t sid = 0, none = 0;
  for (const std::string& f : d) {
    int type = (f[0] >> 3) & 0x0F;
    sid += type == 8;
    none += type == 15;
  }
  ASSERT_GT(sid, 0u);
  ASSERT_GT(none, 0u);
  // Five frames per sample, so that SID and no-data frames sit among speech frames.
  std::vector<Push> pushes;
  for (size_t i = 0; i < d.size(); i += 5) pushes.push_back({Join(d, i, i + 5), REFERENCE_TIME(i) * 200000});
  std::vector<dstest::Received> got = Run(pushes, AmrType(MEDIASUBTYPE_samr));
  std::vector<std::string> ref = Reference(d);
  ASSERT_EQ(got.size(), d.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * 200000) << i;
    EXPECT_EQ(Bytes(got[i]), ref[i]) << "frame " << i;
  }
}

// A sample larger than the gathering buffer (twice the declared bytes per second) is decoded
// whole, piece by piece.
TEST_F(AmrDec, SampleLargerThanTheBuffer) {
  Frames many;
  for (int k = 0; k < 6; ++k) many.insert(many.end(), tone_->begin(), tone_->end());
  std::string all = Join(many);
  ASSERT_GT(all.size(), 8192u);
  std::vector<dstest::Received> got = Run({{all, 0}}, AmrType(MEDIASUBTYPE_samr, 1525));
  std::vector<std::string> ref = Reference(many);
  ASSERT_EQ(got.size(), many.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * 200000) << i;
    EXPECT_EQ(Bytes(got[i]), ref[i]) << "frame " << i;
  }
}

// Frames before time 0: the part from 0 on is kept; a frame wholly before 0 is preroll.
TEST_F(AmrDec, FramesBeforeZero) {
  std::vector<dstest::Received> got = Run({{Join(*tone_, 0, 2), -100000}}, AmrType(MEDIASUBTYPE_samr));
  std::vector<std::string> ref = Reference({(*tone_)[0], (*tone_)[1]});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].start, 0);
  EXPECT_EQ(got[0].stop, 100000);
  EXPECT_FALSE(got[0].preroll);
  EXPECT_EQ(Bytes(got[0]), ref[0].substr(320 - 160));  // the last 80 samples
  EXPECT_EQ(got[1].start, 100000);

  got = Run({{Join(*tone_, 0, 1), -250000}}, AmrType(MEDIASUBTYPE_samr));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].preroll);
  EXPECT_EQ(got[0].stop, -50000);
}

// Damaged input (random bytes, cut frames, markers without frames) never crashes.
TEST_F(AmrDec, DamagedInputNeverCrashes) {
  for (const GUID* sub : {&MEDIASUBTYPE_samr, &MEDIASUBTYPE_AMRFramed}) {
    std::vector<Push> pushes;
    uint32_t x = 12345;
    for (int i = 0; i < 40; ++i) {
      std::string s(size_t(x % 300), '\0');
      for (char& c : s) {
        x = x * 1103515245 + 12345;
        c = char(x >> 16);
      }
      if (i % 5 == 0) s += "VORN";
      pushes.push_back({s, i * 200000LL, i % 7 == 0});
    }
    std::vector<dstest::Received> got = Run(pushes, AmrType(*sub));
    for (const dstest::Received& r : got) EXPECT_LE(r.bytes.size(), 320u);
  }
}

// The control interface, persistence and seeking as the filter answers them unconnected.
TEST_F(AmrDec, InterfacesOfTheFilter) {
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMAMRDecoder);
  ASSERT_NE(nullptr, f);
  IZMMCommon* common = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&common)));
  BSTR name = nullptr;
  EXPECT_EQ(S_OK, common->get_FilterName(&name));
  EXPECT_EQ(std::u16string(name), u"Vorn AMR Decoder");
  SysFreeString(name);
  EXPECT_EQ(S_OK, common->get_InputPinName(0, &name));
  EXPECT_EQ(std::u16string(name), u"XForm In");
  SysFreeString(name);
  EXPECT_EQ(E_INVALIDARG, common->get_InputPinName(1, &name));
  LONG v = 0;
  EXPECT_EQ(S_OK, common->get_InChannels(0, &v));
  EXPECT_EQ(-1, v);
  EXPECT_EQ(E_NOTIMPL, common->get_InWidth(0, &v));
  common->Release();

  IPersistStream* ps = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&ps)));
  ULARGE_INTEGER size{};
  EXPECT_EQ(S_OK, ps->GetSizeMax(&size));
  EXPECT_EQ(24u, size.QuadPart);
  CLSID id = GUID_NULL;
  EXPECT_EQ(S_OK, ps->GetClassID(&id));
  EXPECT_TRUE(IsEqualGUID(id, CLSID_ZMAMRDecoder));
  ps->Release();

  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
  LONGLONG duration = 0;
  EXPECT_EQ(E_NOTIMPL, ms->GetDuration(&duration));  // nothing upstream
  ms->Release();
  EXPECT_EQ(0u, f->Release());
}

// The About page, made by its class from the module's registration, in the system's frame: the
// filter's name as product line and the help file of its topic.
std::function<void(HWND)>& g_aboutDrive = zrtest::ModalDrive();

TEST_F(AmrDec, AboutPageShowsInAPropertyFrame) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(zr::ui::Initialize());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = zrtest::ModalDriverProc;
  wc.lpszClassName = u"AmrAboutDriver";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"AmrAboutDriver", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMAMRDecoder);
  ASSERT_NE(nullptr, f);
  std::string product, notice;
  std::u16string tab;
  bool help = false;
  SIZE picture{0, 0};
  g_aboutDrive = [&](HWND frame) {
    WCHAR t[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = t;
    item.cchTextMax = 64;
    SendMessageW(GetDlgItem(frame, 12320), TCM_GETITEMW, 0, LPARAM(&item));
    tab = t;
    HWND page = nullptr;
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      WCHAR cls[16] = {};
      GetClassNameW(c, cls, 16);
      if (IsWindowVisible(c) && std::u16string(cls) == u"#32770") page = c;
    }
    ASSERT_NE(page, nullptr);
    char buf[512] = {};
    GetDlgItemTextA(page, 5244, buf, 512);
    product = buf;
    GetDlgItemTextA(page, 5245, buf, 512);
    notice = buf;
    picture = plugtest::StaticPictureSize(GetDlgItem(page, 5243), IMAGE_ICON);
    help = IsWindowEnabled(GetDlgItem(frame, 104));
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  IUnknown* object = f;
  EXPECT_EQ(S_OK, OleCreatePropertyFrame(owner, 0, 0, u"AMR", 1, &object, 0, nullptr, 0, 0, nullptr));
  g_aboutDrive = nullptr;
  EXPECT_EQ(tab, u"About");
  EXPECT_EQ(product, "Vorn AMR Decoder");
  EXPECT_NE(notice.find("2010"), std::string::npos) << notice;
  EXPECT_EQ(picture.cx, 32) << "the page's icon";
  EXPECT_EQ(picture.cy, 32);
  EXPECT_TRUE(help);
  f->Release();
  DestroyWindow(owner);
  UnregisterClassW(u"AmrAboutDriver", nullptr);
  zr::ui::Shutdown();
}

}  // namespace
