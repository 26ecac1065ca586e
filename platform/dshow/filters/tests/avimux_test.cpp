// AVI Mux: a hand-fed file checked byte by byte, the interleaving modes, real clips through
// source, splitter and decoders into the mux and the file writer (checked with ffprobe), the
// master stream, AVIX parts, progress and a stop before the end.
#include <gtest/gtest.h>

#include <amvideo.h>
#include <zr_sysfilters.h>

#include <map>

#include "avimux.h"
#include "ff_support.h"
#include "mux_support.h"
#include "zr_test.h"

namespace {

using muxtest::Graph;
using muxtest::PushSource;
using muxtest::U32;

constexpr REFERENCE_TIME kFrame = 400000;  // 25 fps

// The format block is zeroed before the fields are set, so the fields left alone are zero in the
// strf chunk the byte test compares. biSizeImage counts 3 bytes a pixel whatever the fourcc: 32 x
// 24 gives 2304, the 00090000 in that test's expected strf.
CMediaType VideoType(DWORD fourcc, LONG w, LONG h, REFERENCE_TIME frame) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  GUID sub = FOURCCMap(fourcc);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(v, 0, sizeof *v);
  v->AvgTimePerFrame = frame;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = w;
  v->bmiHeader.biHeight = h;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = 24;
  v->bmiHeader.biCompression = fourcc;
  v->bmiHeader.biSizeImage = DWORD(w * h * 3);
  mt.SetTemporalCompression(TRUE);
  return mt;
}

// Reads the four characters as a little-endian number, so the code lands in the file as the same
// four bytes: ZRV1 is 5a525631 in the expected header. The string must hold at least four
// characters, as the copy takes exactly that many.
DWORD Fourcc(const char* s) { return U32(std::string(s, 4), 0); }

// Used for two things. For a movi chunk, offset and size are those of the chunk itself; for an
// idx1 record, offset is where the 16-byte record stands in the file and size is the chunk size
// that the record states.
struct Chunk {
  std::string id;
  size_t offset;  // of the header
  DWORD size;
};

// The chunks inside every movi list, in file order, and the top-level RIFF forms.
struct Parsed {
  std::vector<std::string> forms;
  std::vector<Chunk> movi;
  std::vector<Chunk> idx1;
  // Cleared when a size runs past its container or a top-level chunk is not RIFF. Nothing sets it
  // back to true, so one bad chunk at any depth marks the whole file.
  bool ok = true;
};

// Walks the chunks in the bytes from at up to end, calling itself for each LIST. Chunks are
// collected only directly inside a movi list; a list nested in movi would be walked with inMovi
// false. The ix index chunks stand in movi too, so they are collected and callers that want only
// data must filter them out. Fewer than 8 leftover bytes are ignored without clearing ok.
void ParseList(const std::string& f, size_t at, size_t end, Parsed& p, bool inMovi) {
  while (at + 8 <= end) {
    std::string id = f.substr(at, 4);
    DWORD size = U32(f, at + 4);
    // Checked before the payload is touched, so the substr and U32 calls below stay within the
    // container. It ends only this level: the calling level carries on after the list, with ok
    // already false.
    if (at + 8 + size > end) {
      p.ok = false;
      return;
    }
    if (id == "LIST") {
      std::string type = f.substr(at + 8, 4);
      // The list type takes the first 4 bytes of the payload, so the children start 12 bytes after
      // the header. The end leaves out the pad byte, which belongs to the parent.
      ParseList(f, at + 12, at + 8 + size, p, type == "movi");
    } else if (inMovi) {
      p.movi.push_back({id, at, size});
    } else if (id == "idx1") {
      // idx1 records are 16 bytes: id, flags, offset, size. The size is therefore read at 12. A
      // partial record at the end is dropped.
      for (size_t e = at + 8; e + 16 <= at + 8 + size; e += 16) p.idx1.push_back({f.substr(e, 4), e, U32(f, e + 12)});
    }
    // Chunks start on even offsets, but the stored size leaves the pad byte out. A 5-byte payload
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
}

// Walks the top-level RIFF parts one after another: the first is the plain AVI, and a large file
// goes on with more. Each part's lists are handed to ParseList, so the movi and idx1 vectors run
// on across parts in file order.
Parsed Parse(const std::string& f) {
  Parsed p;
  size_t at = 0;
  while (at + 12 <= f.size()) {
    if (f.substr(at, 4) != "RIFF") {
      p.ok = false;
      break;
    }
    DWORD size = U32(f, at + 4);
    // Recorded before the size check, so a part that is cut short still shows up in forms while ok
    // turns false.
    p.forms.push_back(f.substr(at + 8, 4));
    if (at + 8 + size > f.size()) {
      p.ok = false;
      break;
    }
    ParseList(f, at + 12, at + 8 + size, p, false);
    at += 8 + size + (size & 1);
  }
  return p;
}

class AviMuxTest : public ::testing::Test {
 protected:
  // Each test enters COM on its own thread and leaves it in TearDown. The graphs are locals of the
  // test bodies, so they are gone before CoUninitialize runs.
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // mux -> file writer on `path`; the mux's interfaces stay held by the graph.
  IBaseFilter* AddMuxAndWriter(Graph& g, const std::string& path) {
    return muxtest::AddWithWriter(g, CLSID_AviDest, u"AVI Mux", path);
  }
  zrtest::TempDir dir_;
};

// Feeds three tiny frames and compares the file with bytes worked out by hand. The sizes 4, 5 and
// 2 give one odd chunk that needs padding, and the middle frame is not a key frame, so both index
// kinds must show a difference. A change to the mux's layout means recomputing the numbers here.
TEST_F(AviMuxTest, HandFedFileIsByteExact) {
  std::string path = dir_.file("hand.avi");
  Graph g;
  PushSource* src = new PushSource(VideoType(Fourcc("ZRV1"), 32, 24, kFrame));
  ASSERT_EQ(S_OK, g.Add(src, u"src"));
  IBaseFilter* mux = AddMuxAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(src, mux));
  ASSERT_EQ(S_OK, g.control->Run());
  EXPECT_EQ(S_OK, src->Push("AAAA", 0, kFrame, true));
  EXPECT_EQ(S_OK, src->Push("BBBBB", kFrame, 2 * kFrame, false));
  EXPECT_EQ(S_OK, src->Push("CC", 2 * kFrame, 3 * kFrame, true));
  EXPECT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  std::string f = fftest::ReadFile(path);

  // RIFF, hdrl, avih, strl with strh and strf.
  const std::string head =
      "52494646" "98120000" "41564920"                      // RIFF 4760 AVI_
      "4c495354" "ec110000" "6864726c"                      // LIST 4588 hdrl
      "61766968" "38000000"                                 // avih 56
      "409c0000" "5b000000" "00000000" "10010000"           // 40000 us, 91 bytes/s, granularity, HASINDEX|ISINTERLEAVED
      "03000000" "00000000" "01000000" "0d000000"           // 3 frames, initial, 1 stream, buffer 13
      "20000000" "18000000" "00000000000000000000000000000000"  // 32 x 24, reserved
      "4c495354" "94100000" "7374726c"                      // LIST 4244 strl
      "73747268" "38000000" "76696473" "5a525631"           // strh 56 vids ZRV1
      "00000000" "0000" "0000" "00000000"                   // flags, priority, language, initial
      "01000000" "19000000" "00000000" "03000000"           // scale 1 rate 25 start 0 length 3
      "05000000" "ffffffff" "00000000" "0000" "0000" "2000" "1800"  // buffer 5, quality, sample size, frame
      "73747266" "28000000"                                 // strf 40
      "28000000" "20000000" "18000000" "0100" "1800" "5a525631" "00090000"
      "00000000" "00000000" "00000000" "00000000"           // BITMAPINFOHEADER
      "696e6478" "18100000" "0400" "00" "00" "01000000" "30306463" "000000000000000000000000";  // indx
  ASSERT_GT(f.size(), head.size() / 2);
  EXPECT_EQ(head, muxtest::Hex(f.substr(0, head.size() / 2)));
  // A RIFF size leaves out its own 8-byte header: 4760 + 8 = 4768 bytes in the file.
  EXPECT_EQ(U32(f, 4) + 8, DWORD(f.size()));
  // The super index's one entry names the ix00 chunk.
  size_t indx = head.size() / 2;
  // A super index entry starts with a 64-bit file offset, low half first, then the 32-bit size of
  // the index chunk and the duration it covers. The size counts the chunk header as well: 8 + 24 +
  // 3 * 8 = 56.
  ULONGLONG ixAt = ULONGLONG(U32(f, indx)) | ULONGLONG(U32(f, indx + 4)) << 32;
  EXPECT_EQ(std::string("ix00"), f.substr(size_t(ixAt), 4));
  EXPECT_EQ(8u + 24 + 3 * 8, U32(f, indx + 8));
  EXPECT_EQ(3u, U32(f, indx + 12));  // frames covered

  // movi: the three chunks (the odd one padded), ix00, then idx1.
  size_t movi = f.find("movi");
  ASSERT_NE(std::string::npos, movi);
  EXPECT_EQ(std::string("LIST"), f.substr(movi - 8, 4));
  // The 4 bytes of the list type, then three chunks with their 8-byte headers: 8 + 4 = 12, 8 + 5 +
  // 1 pad = 14, and 8 + 2 = 10. Together the chunks take 36 bytes, which places ix00 right behind
  // them.
  std::string moviHex = muxtest::Hex(f.substr(movi, 4 + 12 + 14 + 10));
  EXPECT_EQ("6d6f7669" "3030646304000000" "41414141" "3030646305000000" "424242424200" "3030646302000000" "4343",
            moviHex);
  size_t ix = movi + 4 + 36;
  EXPECT_EQ(size_t(ixAt), ix);
  // The 64-bit base offset follows 20 bytes of chunk header and index fields; this reads its low
  // half. With a base of 0, the entry offsets below are positions from the start of the file.
  DWORD base = U32(f, ix + 20);
  std::string ixHex = muxtest::Hex(f.substr(ix, 32 + 24));
  EXPECT_EQ("69783030" "30000000" "0200" "00" "01" "03000000" "30306463", ixHex.substr(0, 40));
  EXPECT_EQ(0u, base);
  // Entries start 32 bytes into ix00 and take 8 bytes each, an offset and a size. The offset
  // points at the frame's data, past its chunk header, unlike the idx1 offsets further down.
  EXPECT_EQ(DWORD(movi + 4 + 8), U32(f, ix + 32));            // data of the first chunk
  EXPECT_EQ(4u, U32(f, ix + 36));
  EXPECT_EQ(DWORD(movi + 4 + 12 + 8), U32(f, ix + 40));
  // The top bit of the size marks a frame that is not a key frame; the other bits still hold its 5
  // bytes.
  EXPECT_EQ(0x80000005u, U32(f, ix + 44));                      // not a key frame
  EXPECT_EQ(2u, U32(f, ix + 52));
  EXPECT_EQ(DWORD(ix + 56 - movi), U32(f, movi - 4));           // movi LIST size
  size_t idx1 = ix + 56;
  // Each idx1 record is id, flags, offset and size. The offsets count from the movi type code to
  // the chunk's header: 4, then 4 + 12 = 16 (10 in hex), then 16 + 14 = 30 (1e in hex). Key frames
  // carry flag 0x10, and the stored size of the odd frame is 5 without its pad.
  EXPECT_EQ("69647831" "30000000"
            "3030646310000000" "0400000004000000"
            "3030646300000000" "1000000005000000"
            "3030646310000000" "1e00000002000000",
            muxtest::Hex(f.substr(idx1, 8 + 48)));
  EXPECT_EQ(idx1 + 56, f.size());

  // ffprobe agrees.
  auto packets = fftest::ProbePackets(path);
  ASSERT_EQ(3u, packets.size());
  EXPECT_TRUE(packets[0].key);
  EXPECT_FALSE(packets[1].key);
  EXPECT_TRUE(packets[2].key);
}

// ---- interleaving ----

struct ModeCase {
  const char* name;
  InterleavingMode mode;
};

class AviMuxModes : public AviMuxTest, public ::testing::WithParamInterface<ModeCase> {};

// Pushes the same 20 samples in every mode and compares the order of the chunks in the file. Both
// streams last one second in 100 ms pieces, so a 200 ms period holds two frames and two audio
// blocks.
TEST_P(AviMuxModes, ChunkOrderFollowsTheMode) {
  const InterleavingMode mode = GetParam().mode;
  std::string path = dir_.file("modes.avi");
  Graph g;
  PushSource* video = new PushSource(VideoType(Fourcc("ZRV1"), 16, 16, 1000000));  // 10 fps
  PushSource* audio = new PushSource(muxtest::PcmType(1, 8000, 16));
  ASSERT_EQ(S_OK, g.Add(video, u"video"));
  ASSERT_EQ(S_OK, g.Add(audio, u"audio"));
  IBaseFilter* mux = AddMuxAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(video, mux));
  ASSERT_EQ(S_OK, g.Connect(audio, mux));
  IConfigInterleaving* il = nullptr;
  // The interface is set up after both inputs are connected and before Run, and released before
  // the run starts.
  ASSERT_EQ(S_OK, mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&il)));
  ASSERT_EQ(S_OK, il->put_Mode(mode));
  REFERENCE_TIME period = 2000000, preroll = 0;  // 200 ms
  ASSERT_EQ(S_OK, il->put_Interleaving(&period, &preroll));
  InterleavingMode got = INTERLEAVE_NONE;
  EXPECT_EQ(S_OK, il->get_Mode(&got));
  EXPECT_EQ(mode, got);
  il->Release();

  ASSERT_EQ(S_OK, g.control->Run());
  // All the video first, then all the audio (100 ms blocks): arrival order is not time order.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, video->Push(std::string(10, char('a' + i)), i * 1000000LL, (i + 1) * 1000000LL));
  EXPECT_EQ(S_OK, video->End());
  // PCM of 8000 samples a second, mono, 16 bits is 16000 bytes a second, so 1600 bytes last
  // exactly 100 ms and match one video frame.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, audio->Push(std::string(1600, char(i)), i * 1000000LL, (i + 1) * 1000000LL));
  EXPECT_EQ(S_OK, audio->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());

  Parsed p = Parse(fftest::ReadFile(path));
  ASSERT_TRUE(p.ok);
  std::vector<Chunk> data;
  // Drops the index chunks, whose ids start with ix, so that only the media chunks count towards
  // the order.
  for (const Chunk& c : p.movi)
    if (c.id.substr(0, 2) != "ix") data.push_back(c);
  ASSERT_EQ(20u, data.size());
  std::string order;
  // An unexpected id becomes a question mark, so it fails the comparison below instead of being
  // passed over.
  for (const Chunk& c : data) order += c.id == "00dc" ? 'v' : c.id == "01wb" ? 'a' : '?';
  if (mode == INTERLEAVE_NONE || mode == INTERLEAVE_NONE_BUFFERED) {
    EXPECT_EQ("vvvvvvvvvvaaaaaaaaaa", order);
  } else if (mode == INTERLEAVE_CAPTURE) {
    // The video runs ahead of the missing audio by at most one period, then the audio's
    // periods are filled in.
    EXPECT_EQ("vvvvvvvaaaaaavaavvaa", order);
  } else {
    // Per 200 ms period: its video frames (stream 0), then its audio blocks.
    EXPECT_EQ("vvaavvaavvaavvaavvaa", order);
  }
  // Only media chunks have idx1 records: 10 frames and 10 blocks make 20, with none for the ix
  // chunks.
  EXPECT_EQ(20u, p.idx1.size());
  auto counts = fftest::CountByStream(fftest::ProbePackets(path));
  EXPECT_EQ(10, counts[0]);
  EXPECT_EQ(10, counts[1]);
}

INSTANTIATE_TEST_SUITE_P(Modes, AviMuxModes,
                         ::testing::Values(ModeCase{"none", INTERLEAVE_NONE}, ModeCase{"capture", INTERLEAVE_CAPTURE},
                                           ModeCase{"full", INTERLEAVE_FULL},
                                           ModeCase{"none_buffered", INTERLEAVE_NONE_BUFFERED}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- real clips ----

struct ClipCase {
  const char* name;
  const char* codecs;
  bool decode;  // through the decoders (raw video and PCM into the mux)
  const char* vcodec;
  const char* acodec;
};

class AviMuxClips : public AviMuxTest, public ::testing::WithParamInterface<ClipCase> {};

// Renders one splitter output into the mux, through a decoder when asked.
void Into(Graph& g, IPin* out, IBaseFilter* mux, bool decode, bool video) {
  // Stays equal to out when no decoder is used; the release at the end depends on that. The
  // assertions in this helper leave only the helper itself, so the calling test goes on after a
  // failure here.
  IPin* from = out;
  IBaseFilter* dec = nullptr;
  if (decode) {
    ASSERT_EQ(S_OK, CreateSystemFilter(video ? CLSID_ZrFFmpegVideoDecoder : CLSID_ZrFFmpegAudioDecoder, &dec));
    ASSERT_EQ(S_OK, g.Add(dec, video ? u"vdec" : u"adec"));
    // The graph's own reference keeps the decoder alive from here on, which is why dec is still
    // used below.
    dec->Release();
    IPin* din = Graph::PinOf(dec, PINDIR_INPUT);
    ASSERT_EQ(S_OK, g.gb->ConnectDirect(out, din, nullptr));
    din->Release();
    from = Graph::PinOf(dec, PINDIR_OUTPUT);
  }
  // The helper runs once per stream, so the second call needs an input that is still free:
  // ConnectDirect fails on a connected pin.
  IPin* in = Graph::PinOf(mux, PINDIR_INPUT);
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(S_OK, g.gb->ConnectDirect(from, in, nullptr));
  in->Release();
  // The decoder's output pin was fetched here and is released here; out belongs to the caller,
  // which releases it itself.
  if (from != out) from->Release();
}

// Gives -1 when ffprobe prints nothing, such as for a stream that does not exist. Text that is not
// a number comes out as 0.
double ProbeDuration(const std::string& path, const std::string& stream) {
  std::string t = fftest::Run("ffprobe -v error -select_streams " + stream +
                              " -show_entries stream=duration -of csv=p=0 '" + path + "'");
  return t.empty() ? -1 : std::atof(t.c_str());
}

// Where a stream's last packet ends, in seconds (ffprobe gives no duration to PCM in AVI).
double StreamEnd(const std::string& path, int stream) {
  // Takes the greatest packet end, not the last one read, so the order of packets does not matter.
  // A stream without packets gives 0.
  double end = 0;
  for (const auto& p : fftest::ProbePackets(path))
    if (p.stream == stream) end = std::max(end, p.pts + p.duration);
  return end;
}

std::string ProbeCodec(const std::string& path, const std::string& stream) {
  std::string t = fftest::Run("ffprobe -v error -select_streams " + stream +
                              " -show_entries stream=codec_name -of csv=p=0 '" + path + "'");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// Makes a two-second clip, runs it through source, splitter and optional decoders into the mux,
// then compares source and result with ffprobe. The codec options name the container themselves
// with -f, since the source file has no extension.
TEST_P(AviMuxClips, ConvertedFileHasEveryFrameAndSample) {
  const ClipCase& c = GetParam();
  std::string src = dir_.file(std::string("src_") + c.name);
  std::string dst = dir_.file("out.avi");
  ASSERT_TRUE(fftest::MakeClip(src, c.codecs, true, true, 2.0));
  Graph g;
  IBaseFilter* reader = nullptr;
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &reader));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  ASSERT_EQ(S_OK, g.Add(reader, u"source"));
  ASSERT_EQ(S_OK, g.Add(splitter, u"splitter"));
  // Both filters are used after these releases; the graph holds them until it goes out of scope.
  reader->Release();
  splitter->Release();
  IFileSourceFilter* fs = nullptr;
  reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(src.begin(), src.end());
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  ASSERT_EQ(S_OK, g.Connect(reader, splitter));
  IBaseFilter* mux = AddMuxAndWriter(g, dst);
  // The splitter's outputs, video and audio.
  IPin* outs[2] = {Graph::PinOf(splitter, PINDIR_OUTPUT, 0), Graph::PinOf(splitter, PINDIR_OUTPUT, 1)};
  ASSERT_NE(nullptr, outs[0]);
  ASSERT_NE(nullptr, outs[1]);
  for (IPin* o : outs) {
    AM_MEDIA_TYPE mt{};
    o->ConnectionMediaType(&mt);
    IEnumMediaTypes* e = nullptr;
    o->EnumMediaTypes(&e);
    AM_MEDIA_TYPE* first = nullptr;
    // The first type a pin offers decides whether the stream is treated as video or audio, and so
    // which decoder Into creates.
    e->Next(1, &first, nullptr);
    e->Release();
    bool video = IsEqualGUID(first->majortype, MEDIATYPE_Video);
    DeleteMediaType(first);
    Into(g, o, mux, c.decode, video);
    o->Release();
  }
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  // Progress reached the end: the graph's position comes from the mux.
  IMediaSeeking* seeking = nullptr;
  // Read after completion but before Stop, while the graph is still at the end of the run. Times
  // are in 100 ns units, so dividing by 1e7 gives seconds.
  g.gb->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  LONGLONG pos = 0, dur = 0;
  EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
  EXPECT_EQ(S_OK, seeking->GetDuration(&dur));
  EXPECT_NEAR(2.0, double(pos) / 1e7, 0.15);
  EXPECT_NEAR(2.0, double(dur) / 1e7, 0.15);
  seeking->Release();
  ASSERT_EQ(S_OK, g.control->Stop());

  EXPECT_EQ(c.vcodec, ProbeCodec(dst, "v:0"));
  EXPECT_EQ(c.acodec, ProbeCodec(dst, "a:0"));
  EXPECT_EQ(fftest::ProbeFrames(src, "v:0"), fftest::ProbeFrames(dst, "v:0"));
  long srcSamples = fftest::ProbeAudioSamples(src), dstSamples = fftest::ProbeAudioSamples(dst);
  // Decoded audio is written as PCM and must keep every sample. The copied stream is MP3, whose
  // frames hold 1152 samples here, so the two counts may differ by up to one frame.
  if (c.decode) {
    EXPECT_EQ(srcSamples, dstSamples);
  } else {
    EXPECT_NEAR(double(srcSamples), double(dstSamples), 1152.0);
  }
  EXPECT_NEAR(2.0, ProbeDuration(dst, "v:0"), 0.15);
  EXPECT_NEAR(2.0, StreamEnd(dst, 1), 0.15);
  // ffprobe prints one line per stream, so the newline count is the number of streams; a third
  // stream would fail here.
  std::string streams = fftest::Run("ffprobe -v error -show_entries stream=index -of csv=p=0 '" + dst + "'");
  EXPECT_EQ(2, std::count(streams.begin(), streams.end(), '\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, AviMuxClips,
    ::testing::Values(ClipCase{"mpeg4_mp3", "-c:v mpeg4 -c:a libmp3lame -f avi", false, "mpeg4", "mp3"},
                      ClipCase{"h264_aac_decoded", "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", true, "rawvideo",
                               "pcm_s16le"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- master stream, AVIX parts, stop before the end, settings ----

struct TwoStreams {
  Graph g;
  PushSource* video;
  PushSource* audio;
  IBaseFilter* mux = nullptr;
};

// A free function cannot reach the fixture's protected AddMuxAndWriter, so the caller passes a
// pointer to a public member that forwards to it. That pointer is cast from AviMuxMore to its
// base, so t must really be an AviMuxMore. Video is connected first, which makes it stream 0 and
// the audio stream 1.
void MakeTwo(AviMuxTest* t, TwoStreams& s, const std::string& path, IBaseFilter* (AviMuxTest::*add)(Graph&, const std::string&)) {
  s.video = new PushSource(VideoType(Fourcc("ZRV1"), 16, 16, 1000000));
  s.audio = new PushSource(muxtest::PcmType(1, 8000, 16));
  s.g.Add(s.video, u"video");
  s.g.Add(s.audio, u"audio");
  s.mux = (t->*add)(s.g, path);
  EXPECT_EQ(S_OK, s.g.Connect(s.video, s.mux));
  EXPECT_EQ(S_OK, s.g.Connect(s.audio, s.mux));
}

class AviMuxMore : public AviMuxTest {
 public:
  IBaseFilter* Add(Graph& g, const std::string& path) { return AddMuxAndWriter(g, path); }
};

// The master stream's clock rules: PCM whose bytes ran 1.5 times its stream times stretches the
// video as much; PCM that agrees with its times leaves the video's rate alone however much longer
// it lasts (the streams of a conversion rarely end together).
TEST_F(AviMuxMore, MasterStreamGivesTheOthersItsClock) {
  struct Run {
    int audioBytes;  // per 0.1 s of stream time
    int audioSamples;
    double videoSeconds, audioEnd;
  };
  for (const Run& r : {Run{2400, 10, 1.5, 1.5}, Run{1600, 15, 1.0, 1.5}}) {
    SCOPED_TRACE(r.audioBytes);
    std::string path = dir_.file("master" + std::to_string(r.audioBytes) + ".avi");
    TwoStreams s;
    MakeTwo(this, s, path, static_cast<IBaseFilter* (AviMuxTest::*)(Graph&, const std::string&)>(&AviMuxMore::Add));
    IConfigAviMux* cfg = nullptr;
    ASSERT_EQ(S_OK, s.mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&cfg)));
    // Starts at a value the mux would not return, so the -1, meaning no master, must have been
    // written by the call.
    LONG m = 7;
    EXPECT_EQ(S_OK, cfg->GetMasterStream(&m));
    EXPECT_EQ(-1, m);
    EXPECT_EQ(E_INVALIDARG, cfg->SetMasterStream(5));
    ASSERT_EQ(S_OK, cfg->SetMasterStream(1));  // the audio input
    ASSERT_EQ(S_OK, s.g.control->Run());
    // The master can be chosen only while the graph is stopped; a running mux refuses even a valid
    // index.
    EXPECT_EQ(VFW_E_WRONG_STATE, cfg->SetMasterStream(0));
    // 10 frames at 10 fps (1 s).
    for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 1000000LL, (i + 1) * 1000000LL));
    for (int i = 0; i < r.audioSamples; ++i)
      ASSERT_EQ(S_OK, s.audio->Push(std::string(size_t(r.audioBytes), '\0'), i * 1000000LL, (i + 1) * 1000000LL));
    s.video->End();
    s.audio->End();
    EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
    s.g.control->Stop();
    cfg->Release();
    EXPECT_NEAR(r.videoSeconds, ProbeDuration(path, "v:0"), 0.01);
    EXPECT_NEAR(r.audioEnd, StreamEnd(path, 1), 0.01);
  }
}

// Without stream times the master stream's length is imposed.
TEST_F(AviMuxMore, UntimedMasterStreamGivesTheOthersItsDuration) {
  std::string path = dir_.file("master_untimed.avi");
  TwoStreams s;
  MakeTwo(this, s, path, static_cast<IBaseFilter* (AviMuxTest::*)(Graph&, const std::string&)>(&AviMuxMore::Add));
  IConfigAviMux* cfg = nullptr;
  ASSERT_EQ(S_OK, s.mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&cfg)));
  ASSERT_EQ(S_OK, cfg->SetMasterStream(1));
  ASSERT_EQ(S_OK, s.g.control->Run());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 1000000LL, (i + 1) * 1000000LL));
  // A time of -1 sends the block without stream times. The 15 blocks hold 24000 bytes, 1.5 s of
  // sound, so the 10 frames are spread over 1.5 s. The same bytes with matching times leave the
  // video at 1.0 s in the test above.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(S_OK, s.audio->Push(std::string(1600, '\0'), -1, -1));
  s.video->End();
  s.audio->End();
  EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
  s.g.control->Stop();
  cfg->Release();
  EXPECT_NEAR(1.5, ProbeDuration(path, "v:0"), 0.01);
}

// A video stream's rate is the one its frame duration stands for: 15 and 30000/1001 frames a
// second, not their durations rounded to 100 ns.
TEST_F(AviMuxMore, VideoRateIsTheFrameRate) {
  struct Rate {
    REFERENCE_TIME frame;
    DWORD scale, rate;
  };
  // 1/15 s is 666666.67 units of 100 ns, stored as 666667, and 1001/30000 s is 333666.67, stored
  // as 333667. Writing the rounded durations as the rate would drift over a long file, so the
  // exact fractions are expected. 25 fps needs no rounding.
  for (const Rate& r : {Rate{666667, 1, 15}, Rate{333667, 1001, 30000}, Rate{400000, 1, 25}}) {
    SCOPED_TRACE(r.frame);
    const std::string path = dir_.file("rate" + std::to_string(r.frame) + ".avi");
    Graph g;
    PushSource* src = new PushSource(VideoType(Fourcc("ZRV1"), 32, 24, r.frame));
    ASSERT_EQ(S_OK, g.Add(src, u"src"));
    ASSERT_EQ(S_OK, g.Connect(src, Add(g, path)));
    ASSERT_EQ(S_OK, g.control->Run());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, src->Push("AAAA", i * r.frame, (i + 1) * r.frame, true));
    EXPECT_EQ(S_OK, src->End());
    EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
    ASSERT_EQ(S_OK, g.control->Stop());
    const std::string f = fftest::ReadFile(path);
    const size_t strh = f.find("strh");
    ASSERT_NE(std::string::npos, strh);
    // The strh payload starts 8 bytes after its id; the scale stands 20 bytes into it and the rate
    // 24.
    EXPECT_EQ(r.scale, U32(f, strh + 8 + 20));
    EXPECT_EQ(r.rate, U32(f, strh + 8 + 24));
  }
}

// Sixty frames of 5000 to 5059 bytes make 301770 bytes, more than four times the 65536-byte limit
// set here, so the file has to be split. Every second frame has an odd size, which puts padding
// into each part's sums.
TEST_F(AviMuxMore, LargeFilesContinueInAvixParts) {
  std::string path = dir_.file("big.avi");
  Graph g;
  PushSource* video = new PushSource(VideoType(Fourcc("ZRV1"), 16, 16, 1000000));
  g.Add(video, u"video");
  IBaseFilter* mux = AddMuxAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(video, mux));
  // The cast holds because the mux filter runs in this process as this very class. The limit is
  // set before Run so that it applies from the first part.
  static_cast<zrdshow::AviMux*>(mux)->SetRiffLimit(64 * 1024);
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(S_OK, video->Push(std::string(5000 + i, char(i)), i * 1000000LL, (i + 1) * 1000000LL, i % 10 == 0));
  video->End();
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  std::string f = fftest::ReadFile(path);
  Parsed p = Parse(f);
  ASSERT_TRUE(p.ok);
  ASSERT_GE(p.forms.size(), 4u);
  EXPECT_EQ("AVI ", p.forms[0]);
  for (size_t i = 1; i < p.forms.size(); ++i) EXPECT_EQ("AVIX", p.forms[i]);
  // idx1 covers the first part only; the OpenDML indexes cover all.
  EXPECT_LT(p.idx1.size(), 60u);
  auto packets = fftest::ProbePackets(path);
  ASSERT_EQ(60u, packets.size());
  // The key flags are checked over all 60 packets, including those in later parts that idx1 does
  // not list. The last one starts at 59 * 0.1 = 5.9 s.
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(i % 10 == 0, packets[i].key) << i;
  EXPECT_NEAR(5.9, packets.back().pts, 0.01);
}

TEST_F(AviMuxMore, StopBeforeTheEndStillWritesTheHeaderAndIndex) {
  std::string path = dir_.file("cut.avi");
  TwoStreams s;
  MakeTwo(this, s, path, static_cast<IBaseFilter* (AviMuxTest::*)(Graph&, const std::string&)>(&AviMuxMore::Add));
  ASSERT_EQ(S_OK, s.g.control->Run());
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(S_OK, s.video->Push("frame", i * 1000000LL, (i + 1) * 1000000LL));
    ASSERT_EQ(S_OK, s.audio->Push(std::string(1600, '\0'), i * 1000000LL, (i + 1) * 1000000LL));
  }
  // The file is read as soon as Stop returns, so by then the mux must have written what it held
  // back, patched the header and added the indexes. Five frames and five blocks give the 10 idx1
  // records.
  ASSERT_EQ(S_OK, s.g.control->Stop());  // no end of stream
  std::string f = fftest::ReadFile(path);
  Parsed p = Parse(f);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(U32(f, 4) + 8, DWORD(f.size()));
  EXPECT_EQ(10u, p.idx1.size());
  auto counts = fftest::CountByStream(fftest::ProbePackets(path));
  EXPECT_EQ(5, counts[0]);
  EXPECT_EQ(5, counts[1]);
}

TEST_F(AviMuxMore, WriteFailureDownstreamAbortsTheRun) {
  // On Linux /dev/full opens normally, but every write to it fails for lack of space, which
  // imitates a full disk. Systems without it skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Graph g;
  PushSource* video = new PushSource(VideoType(Fourcc("ZRV1"), 16, 16, 1000000));
  g.Add(video, u"video");
  IBaseFilter* mux = AddMuxAndWriter(g, "/dev/full");
  ASSERT_EQ(S_OK, g.Connect(video, mux));
  ASSERT_EQ(S_OK, g.control->Run());
  // The results are not checked: once a write has failed, a later Push may fail as well, and the
  // test cares only about the event.
  for (int i = 0; i < 3; ++i) video->Push("frame", i * 1000000LL, (i + 1) * 1000000LL);
  video->End();
  // The first parameter of EC_ERRORABORT carries the error code that stopped the run, here the
  // writer's disk-full error passed on through the graph.
  LONG_PTR p1 = 0;
  EXPECT_EQ(EC_ERRORABORT, g.WaitEnd(&p1));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), HRESULT(p1));
  g.control->Stop();
}

// Checks the mux on its own, without a graph or a connection: pin names, accepted types, default
// settings and refused values.
TEST_F(AviMuxMore, PinsAndSettings) {
  IBaseFilter* mux = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AviDest, &mux));
  IPin* in = nullptr;
  EXPECT_EQ(S_OK, mux->FindPin(u"Input 01", &in));
  IPin* out = nullptr;
  EXPECT_EQ(S_OK, mux->FindPin(u"AVI Out", &out));
  // Video of another format is refused; VIDEOINFOHEADER and WAVEFORMATEX are taken.
  CMediaType mpeg2;
  mpeg2.InitMediaType();
  mpeg2.SetType(&MEDIATYPE_Video);
  mpeg2.SetFormatType(&FORMAT_MPEG2Video);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&mpeg2));
  CMediaType v = VideoType(Fourcc("H264"), 16, 16, kFrame);
  EXPECT_EQ(S_OK, in->QueryAccept(&v));
  CMediaType a = muxtest::PcmType(2, 44100, 16);
  EXPECT_EQ(S_OK, in->QueryAccept(&a));
  CMediaType avi = muxtest::StreamType(MEDIASUBTYPE_Avi);
  EXPECT_EQ(S_OK, out->QueryAccept(&avi));
  // AVI has no place for an audio encoder's delay: its inputs say so.
  IZrEncoderDelay* delay = nullptr;
  ASSERT_EQ(S_OK, in->QueryInterface(IID_IZrEncoderDelay, reinterpret_cast<void**>(&delay)));
  EXPECT_EQ(S_FALSE, delay->StatesEncoderDelay());
  delay->Release();
  in->Release();
  out->Release();

  IConfigAviMux* cfg = nullptr;
  ASSERT_EQ(S_OK, mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&cfg)));
  // Starts as FALSE so that the TRUE below can come only from the mux: the idx1 index is on by
  // default.
  BOOL old = FALSE;
  EXPECT_EQ(S_OK, cfg->GetOutputCompatibilityIndex(&old));
  EXPECT_TRUE(old);
  EXPECT_EQ(S_OK, cfg->SetOutputCompatibilityIndex(FALSE));
  EXPECT_EQ(S_OK, cfg->GetOutputCompatibilityIndex(&old));
  EXPECT_FALSE(old);
  cfg->Release();
  IConfigInterleaving* il = nullptr;
  ASSERT_EQ(S_OK, mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&il)));
  // The defaults are one second of interleaving, 10000000 units of 100 ns, and no preroll. A
  // period of zero and a mode outside the enumeration must both be refused.
  REFERENCE_TIME i = 0, p = 0;
  EXPECT_EQ(S_OK, il->get_Interleaving(&i, &p));
  EXPECT_EQ(10000000, i);
  EXPECT_EQ(0, p);
  REFERENCE_TIME bad = 0;
  EXPECT_EQ(E_INVALIDARG, il->put_Interleaving(&bad, &p));
  EXPECT_EQ(E_INVALIDARG, il->put_Mode(InterleavingMode(9)));
  il->Release();
  IAMFilterMiscFlags* flags = nullptr;
  ASSERT_EQ(S_OK, mux->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags)));
  // The mux has an output pin, yet it reports itself as a renderer, so the graph manager counts it
  // among the filters whose end of stream completes the run.
  EXPECT_EQ(ULONG(AM_FILTER_MISC_FLAGS_IS_RENDERER), flags->GetMiscFlags());
  flags->Release();
  IMediaSeeking* seeking = nullptr;
  EXPECT_EQ(S_OK, mux->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  if (seeking) seeking->Release();
  mux->Release();
}

TEST_F(AviMuxMore, WithoutCompatibilityIndexOnlyOpenDmlIndexes) {
  std::string path = dir_.file("noidx1.avi");
  Graph g;
  PushSource* video = new PushSource(VideoType(Fourcc("ZRV1"), 16, 16, 1000000));
  g.Add(video, u"video");
  IBaseFilter* mux = AddMuxAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(video, mux));
  IConfigAviMux* cfg = nullptr;
  mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&cfg));
  ASSERT_EQ(S_OK, cfg->SetOutputCompatibilityIndex(FALSE));
  cfg->Release();
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 4; ++i) ASSERT_EQ(S_OK, video->Push("xyz", i * 1000000LL, (i + 1) * 1000000LL));
  video->End();
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  std::string f = fftest::ReadFile(path);
  EXPECT_EQ(std::string::npos, f.find("idx1"));
  // The avih payload starts at 12 (RIFF) + 12 (hdrl list) + 8 (chunk header) = 32, and its flags
  // are the fourth field, 12 bytes in. Bit 0x10 announces an idx1, so it must go when the index
  // does.
  EXPECT_EQ(0u, U32(f, 32 + 12) & 0x10);  // avih flags: no HASINDEX
  EXPECT_EQ(4u, fftest::ProbePackets(path).size());
}

}  // namespace

// Interleaved DV is one 'iavs' stream with the DVINFO as its format; the frames' size tells the
// system when the format does not (625 lines: 25 frames a second). ffprobe reads the picture and
// the sound inside the frames.
TEST_F(AviMuxMore, InterleavedDvIsOneTypeOneStream) {
  const std::string dv = dir_.file("pal.dv"), path = dir_.file("pal.avi");
  fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=0.4:rate=25 -f lavfi -i "
              "sine=sample_rate=48000:duration=0.4 -ac 2 -target pal-dv '" + dv + "'");
  const std::string frames = fftest::ReadFile(dv);
  // 0.4 s at 25 frames a second is 10 frames, and a 625-line DV frame takes 144000 bytes. This
  // also stops the test when ffmpeg made no clip, before the frames are cut out below.
  ASSERT_EQ(10u * 144000u, frames.size());
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Interleaved);
  mt.SetSubtype(&MEDIASUBTYPE_dvsd);
  mt.SetFormatType(&FORMAT_DvInfo);
  BYTE* info = mt.AllocFormatBuffer(sizeof(DVINFO));
  std::memset(info, 0, sizeof(DVINFO));  // says nothing of the system
  Graph g;
  PushSource* src = new PushSource(mt);
  ASSERT_EQ(S_OK, g.Add(src, u"src"));
  ASSERT_EQ(S_OK, g.Connect(src, Add(g, path)));
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(S_OK, src->Push(frames.substr(size_t(i) * 144000, 144000), i * 400000LL, (i + 1) * 400000LL, true));
  EXPECT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  const std::string f = fftest::ReadFile(path);
  const size_t strh = f.find("strh");
  ASSERT_NE(std::string::npos, strh);
  // The strh payload opens with the stream type, followed by the handler code 4 bytes later.
  EXPECT_EQ("iavs", f.substr(strh + 8, 4));
  EXPECT_EQ("dvsd", f.substr(strh + 12, 4));
  EXPECT_EQ(1u, U32(f, strh + 8 + 20));
  EXPECT_EQ(25u, U32(f, strh + 8 + 24));
  const size_t strf = f.find("strf", strh);
  ASSERT_NE(std::string::npos, strf);
  EXPECT_EQ(DWORD(sizeof(DVINFO)), U32(f, strf + 4));
  // The video source word is the fifth DWORD of DVINFO, 16 bytes in. The format went in with this
  // bit clear, so the mux must have set it from the size of the frames.
  EXPECT_EQ(0x00200000u, U32(f, strf + 8 + 16) & 0x00200000u);  // the 50/60 bit now set
  // No stream header of type auds may exist: the sound stays inside the DV frames, even though
  // ffprobe lists it as audio below.
  EXPECT_EQ(std::string::npos, f.find("auds"));
  auto p = fftest::Probe(path, "stream=codec_type,codec_name,width,height,sample_rate", "");
  EXPECT_EQ("dvvideo", p["video.codec_name"]);
  EXPECT_EQ("576", p["video.height"]);
  EXPECT_EQ("pcm_s16le", p["audio.codec_name"]);
  EXPECT_EQ("48000", p["audio.sample_rate"]);
  EXPECT_EQ(10, fftest::ProbeFrames(path, "v:0"));
}
