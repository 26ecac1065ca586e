// The multiplexers and sinks: every format written from clips through the splitter and checked
// with ffprobe, the ISO settings and moov-first layout, refusals at connection, a failing write,
// bounded queues, the DV Mux, and the module's registration.
#include <gtest/gtest.h>

#include <amvideo.h>
#include <objbase.h>
#include <zr_sysfilters.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "dvmux.h"
#include "ff_support.h"
#include "mux_support.h"
#include "muxes.h"
#include "registry_util.h"
#include "sinks.h"
#include "zr_test.h"

namespace {

using muxtest::Graph;
using muxtest::PushSource;

// Strips line ends and nothing else. Trailing spaces must survive, because brands such as "M4V "
// and "qt  " are compared with their padding.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Asks ffprobe for bare values, without keys or section marks, so a single entry comes back as its
// text alone. The path goes into single quotes on a shell command line and must not contain one.
// With no stream given, all lines of the answer are kept.
std::string Probe(const std::string& path, const std::string& what, const std::string& stream = "") {
  std::string sel = stream.empty() ? "" : " -select_streams " + stream;
  std::string t = fftest::Run("ffprobe -v error" + sel + " -show_entries " + what + " -of default=nw=1:nk=1 '" + path + "'");
  // Transport streams list their streams under the program too: the first answer.
  if (!stream.empty() && t.find('\n') != std::string::npos) t.erase(t.find('\n'));
  return Trim(t);
}


// A clip made by the ffmpeg program from a test pattern and a tone, copied to `path`; clips are
// made once per program and kept in a folder of their own.
bool MakeClip(const std::string& path, const std::string& video, const std::string& audio, const std::string& codecs) {
  // Both statics last until the program ends, so a clip is encoded once and later tests only copy
  // it. The key joins all three argument strings; any difference in them makes another clip.
  static zrtest::TempDir cache;
  static std::map<std::string, std::string> made;
  std::string key = video + "|" + audio + "|" + codecs;
  auto it = made.find(key);
  if (it == made.end()) {
    // The name has no extension, so ffmpeg cannot guess the container: codecs must carry its own
    // -f option.
    std::string file = cache.file("clip" + std::to_string(made.size()));
    std::string cmd = "ffmpeg -nostdin -v error -y";
    if (!video.empty()) cmd += " -f lavfi -i testsrc=" + video;
    // The audio text continues the option list of the sine source, which is why it starts with an
    // option such as sample_rate and not with a colon.
    if (!audio.empty()) cmd += " -f lavfi -i sine=frequency=440:" + audio;
    // Run gives back output, not an exit status, so success is turned into the word "ok" that the
    // next line looks for. A failed clip is not entered in the map and is tried again on the next
    // call.
    cmd += " " + codecs + " '" + file + "' 2>&1 && echo ok";
    if (fftest::Run(cmd).find("ok") == std::string::npos) return false;
    it = made.emplace(key, file).first;
  }
  // Each test gets its own copy, so the cached file stays as it was made.
  return std::filesystem::copy_file(it->second, path, std::filesystem::copy_options::overwrite_existing);
}

// Ten pictures of 0.1 s each; the 0.1 in the tables below is this frame length.
const char kSmall[] = "size=64x48:rate=10:duration=1";
const char kSmall25[] = "size=64x48:rate=25:duration=1";  // MPEG-1/2 rates
const char kAudio44[] = "sample_rate=44100:duration=1";
const char kAudio48[] = "sample_rate=48000:duration=1";
// The picture size and rate of PAL DV. 0.4 s at 25 pictures a second makes 10 frames, the number
// the DV Mux test expects.
const char kPal[] = "size=720x576:rate=25:duration=0.4";
const char kAudio48Short[] = "sample_rate=48000:duration=0.4";

// Builds the filter straight from its class, with no registry or module loading involved. A class
// that is none of the named ones must be in the multiplexers' table, since the result of FindMux
// is dereferenced unchecked.
IBaseFilter* NewFilter(REFCLSID clsid) {
  HRESULT hr = S_OK;
  CUnknown* u = nullptr;
  if (IsEqualGUID(clsid, CLSID_ZMDvdImageSink) || IsEqualGUID(clsid, CLSID_ZMDvrSink))
    u = new zmmux::StreamSink(clsid, nullptr, &hr);
  else if (IsEqualGUID(clsid, CLSID_ZMIsoMux))
    u = new zmmux::IsoMux(nullptr, &hr);
  else if (IsEqualGUID(clsid, CLSID_DVMux))
    u = new zrdshow::DVMux(nullptr, &hr);
  else
    u = new zmmux::Mux(*zmmux::FindMux(clsid), nullptr, &hr);
  IBaseFilter* f = nullptr;
  // A CUnknown starts with a count of zero, so this query makes the first reference. The caller
  // owns it and releases it once the graph holds its own.
  u->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  return f;
}

// A file source and splitter on `src`, added to `g`; the splitter stays held by the graph.
IBaseFilter* AddSource(Graph& g, const std::string& src) {
  IBaseFilter* reader = nullptr;
  IBaseFilter* splitter = nullptr;
  EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &reader));
  EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  g.Add(reader, u"source");
  g.Add(splitter, u"splitter");
  // Both pointers are used after these releases. That works because the graph took its own
  // references in Add.
  reader->Release();
  splitter->Release();
  IFileSourceFilter* fs = nullptr;
  reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  // Widens byte by byte, which is right for ASCII paths only.
  std::u16string name(src.begin(), src.end());
  EXPECT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  EXPECT_EQ(S_OK, g.Connect(reader, splitter));
  return splitter;
}

// A writer of class `clsid` (the file writer, or a sink) on `path`, added to `g`.
IBaseFilter* AddWriter(Graph& g, REFCLSID clsid, const std::string& path) {
  // The system's file writer comes from the runtime, the module's sinks from NewFilter; after that
  // both are driven through IFileSinkFilter2 alike. The returned pointer is borrowed from the
  // graph.
  IBaseFilter* writer = nullptr;
  if (IsEqualGUID(clsid, CLSID_FileWriter))
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_FileWriter, &writer));
  else
    writer = NewFilter(clsid);
  IFileSinkFilter2* sink = nullptr;
  writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
  std::u16string file(path.begin(), path.end());
  EXPECT_EQ(S_OK, sink->SetFileName(file.c_str(), nullptr));
  // Starts the file afresh, so bytes from an earlier file of that name cannot end up in the
  // result.
  sink->SetMode(AM_FILE_OVERWRITE);
  sink->Release();
  g.Add(writer, u"writer");
  writer->Release();
  return writer;
}

// Every output of the splitter into the mux; the connection results in pin order.
std::vector<HRESULT> ConnectAll(Graph& g, IBaseFilter* splitter, IBaseFilter* mux) {
  std::vector<HRESULT> out;
  for (int i = 0;; ++i) {
    // Index 0 is asked for on each pass: the loop counts on PinOf passing over connected pins, so
    // that the next free output comes first and null means that none is left.
    IPin* o = Graph::PinOf(splitter, PINDIR_OUTPUT, 0);
    if (!o) break;
    IPin* in = Graph::PinOf(mux, PINDIR_INPUT);
    // A multiplexer with no free input is recorded as E_FAIL, so the caller's check for S_OK
    // reports it.
    out.push_back(in ? g.gb->ConnectDirect(o, in, nullptr) : E_FAIL);
    if (in) in->Release();
    o->Release();
    // A refused output stays free and would be offered again, so the first failure ends the loop.
    // The limit on i stops it after six passes at the latest.
    if (FAILED(out.back()) || i > 4) break;
  }
  return out;
}

// Base of the tests here that write files. COM is set up once per suite in the multithreaded
// apartment, as some tests push samples from threads of their own; each test gets its own folder.
class Muxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }
  zrtest::TempDir dir_;
};

// ffprobe's view of a file in one call: container, duration and each stream's kind, codec and
// packet count.
struct StreamInfo {
  std::string type, codec;
  int packets = 0;
};
struct FileInfo {
  std::string format;
  double duration = 0;
  std::vector<StreamInfo> streams;
  // Answers for the first stream of that type, and with an empty string when there is none, so a
  // comparison with a codec name then fails.
  std::string Codec(const std::string& type) const {
    for (const StreamInfo& st : streams)
      if (st.type == type) return st.codec;
    return {};
  }
  int Count(const std::string& type) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const StreamInfo& st : streams) n += st.type == type;
    return n;
  }
  int Packets(const std::string& type) const {
    for (const StreamInfo& st : streams)
      if (st.type == type) return st.packets;
    // -1 tells a missing stream from one that is there with no packets, which gives 0.
    return -1;
  }
};

// Reads ffprobe's flat output, one key="value" per line, such as
// streams.stream.1.codec_name="aac". Lines without an equals sign are passed over. For a file
// ffprobe cannot read, the result is an empty format and no streams.
FileInfo Info(const std::string& path) {
  FileInfo f;
  std::string text = fftest::Run("ffprobe -v error -count_packets -show_entries "
                                 "format=format_name,duration:stream=codec_type,codec_name,nb_read_packets -of flat '" +
                                 path + "'");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Text values come in quotes and numbers without, so the quotes are removed only where they
    // stand.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    if (key == "format.format_name") f.format = value;
    if (key == "format.duration") f.duration = std::atof(value.c_str());
    if (key.rfind("streams.stream.", 0) != 0) continue;
    // 15 is the length of "streams.stream.", so the stream's index starts there. In
    // streams.stream.1.codec_name the index is 1, the next dot is at 16 and the field name begins
    // at 17.
    size_t dot = key.find('.', 15);
    size_t n = size_t(std::atoi(key.c_str() + 15));
    // Grows the list to the index just read, so each stream's fields land in their own entry in
    // whatever order the lines come.
    if (f.streams.size() <= n) f.streams.resize(n + 1);
    std::string field = key.substr(dot + 1);
    if (field == "codec_type") f.streams[n].type = value;
    if (field == "codec_name") f.streams[n].codec = value;
    if (field == "nb_read_packets") f.streams[n].packets = std::atoi(value.c_str());
  }
  // A live stream has no duration: where its last packet ends.
  if (f.duration <= 0)
    for (const auto& p : fftest::ProbePackets(path)) f.duration = std::max(f.duration, p.pts + p.duration);
  return f;
}

// The duration of what the ffmpeg program writes from `src` with -c copy into `muxer` (the
// reference: containers without edit lists keep the decode delay of B-frames, as ours do).
FileInfo Reference(const std::string& src, const std::string& muxer, const std::string& ref) {
  // The muxer text is pasted into the command, so it may carry options too, as "matroska -live 1"
  // does. The command's output is not looked at: if it fails, the comparison with the reference
  // does.
  fftest::Run("ffmpeg -nostdin -v error -y -i '" + src + "' -c copy -f " + muxer + " '" + ref + "'");
  return Info(ref);
}

// ---- every format ----

struct FormatCase {
  const char* name;
  const CLSID* mux;
  const CLSID* writer;  // file writer or the format's sink
  const char* video;
  const char* audio;
  const char* codecs;   // of the source clip
  const char* container;  // ffprobe's format_name of the output
  const char* vcodec;
  const char* acodec;
  // Length of one picture, used as the tolerance when durations are compared.
  double frame;  // seconds
  const char* muxer;  // ffmpeg's muxer for the reference
  bool pushed = false;  // fed by the test from libavformat's demuxer (the splitter leaves Ogg out)
};

// Each row is a full run: the source clip, the multiplexer and writer, and what ffprobe must find.
// The last two rows put a sink in place of the file writer; dvd_image uses the ordinary program
// multiplexer, and the sink behind it is what makes it write DVD packs, hence "dvd" as its
// reference.
const FormatCase kFormats[] = {
    {"iso", &CLSID_ZMIsoMux, &CLSID_FileWriter, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4",
     "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 0.1, "mp4"},
    {"mpeg1_system", &CLSID_ZMMpeg1SystemMux, &CLSID_FileWriter, kSmall25, kAudio44, "-c:v mpeg1video -c:a mp2 -f mpeg",
     "mpeg", "mpeg1video", "mp2", 0.04, "mpeg"},
    {"mpeg2_program", &CLSID_ZMMpeg2ProgramMux, &CLSID_FileWriter, kSmall25, kAudio48,
     "-c:v mpeg2video -c:a mp2 -f vob", "mpeg", "mpeg2video", "mp2", 0.04, "vob"},
    {"mpeg2_transport", &CLSID_ZMMpeg2TransportMux, &CLSID_FileWriter, kSmall, kAudio44,
     "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "mpegts", "h264", "aac", 0.1, "mpegts"},
    {"flv", &CLSID_ZMFlvMux, &CLSID_FileWriter, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "flv",
     "h264", "aac", 0.1, "flv"},
    {"mxf", &CLSID_ZMMxfMux, &CLSID_FileWriter, kPal, kAudio48Short, "-pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le -ac 2 -f avi",
     "mxf", "dvvideo", "pcm_s16le", 0.04, "mxf"},
    {"mkv", &CLSID_ZMMkvMux, &CLSID_FileWriter, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4",
     "matroska,webm", "h264", "aac", 0.1, "matroska"},
    {"ogg", &CLSID_ZMOggMux, &CLSID_FileWriter, kSmall, kAudio44, "-c:v libtheora -c:a libvorbis -f ogg", "ogg",
     "theora", "vorbis", 0.1, "ogg", true},
    {"network", &CLSID_ZMNetworkMux, &CLSID_FileWriter, kSmall, kAudio44,
     "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "matroska,webm", "h264", "aac", 0.1, "matroska -live 1"},
    {"dvd_image", &CLSID_ZMMpeg2ProgramMux, &CLSID_ZMDvdImageSink, kPal, kAudio48Short,
     "-c:v mpeg2video -c:a mp2 -f vob", "mpeg", "mpeg2video", "mp2", 0.04, "dvd"},
    {"dvr", &CLSID_ZMMpeg2TransportMux, &CLSID_ZMDvrSink, kSmall25, kAudio48, "-c:v mpeg2video -c:a mp2 -f vob",
     "mpegts", "mpeg2video", "mp2", 0.04, "mpegts"},
};

class MuxFormats : public Muxes, public ::testing::WithParamInterface<FormatCase> {};

// Push sources for the streams of `path`, connected to the mux; Feed() pushes its packets in file
// order and ends every stream.
struct Feeder {
  AVFormatContext* fmt = nullptr;
  // Indexed by the stream's number in the file, so a packet's stream_index picks its source
  // directly. The graph owns the filters.
  std::vector<PushSource*> sources;

  // Sources are added and connected in stream order. On failure the context stays open and the
  // destructor closes it.
  bool Open(Graph& g, const std::string& path, IBaseFilter* mux) {
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      CMediaType mt;
      if (FAILED(zrff::StreamToMediaType(fmt->streams[i], &mt))) return false;
      sources.push_back(new PushSource(mt));
      g.Add(sources.back(), u"push");
      if (FAILED(g.Connect(sources.back(), mux))) return false;
    }
    return true;
  }
  // Runs on the caller's thread, one packet after another, so the multiplexer must take the file's
  // own interleaving without blocking for long on either input.
  void Feed() {
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      AVStream* st = fmt->streams[pkt->stream_index];
      // The presentation time is preferred; a packet without one uses its decoding time, and with
      // neither it starts at 0.
      int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      REFERENCE_TIME start = zrff::ToRefTime(ts == AV_NOPTS_VALUE ? 0 : ts, st->time_base);
      REFERENCE_TIME stop = start + zrff::ToRefTime(pkt->duration, st->time_base);
      // The payload is copied into a string, so the packet can be released right after the call.
      sources[size_t(pkt->stream_index)]->Push(std::string(reinterpret_cast<char*>(pkt->data), size_t(pkt->size)),
                                               start, stop, (pkt->flags & AV_PKT_FLAG_KEY) != 0);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The graph completes only when each input has ended, so all sources are ended, including any
    // that had no packet.
    for (PushSource* p : sources) p->End();
  }
  // Does nothing for a Feeder that was not opened: avformat_close_input accepts a null context,
  // which is the case in the rows that use the splitter.
  ~Feeder() { avformat_close_input(&fmt); }
};

TEST_P(MuxFormats, ClipIsWrittenWithItsStreamsAndDuration) {
  const FormatCase& c = GetParam();
  std::string src = dir_.file(std::string("src_") + c.name);
  std::string dst = dir_.file(std::string("out_") + c.name);
  ASSERT_TRUE(MakeClip(src, c.video, c.audio, c.codecs));
  Graph g;
  Feeder feeder;
  IBaseFilter* mux = NewFilter(*c.mux);
  g.Add(mux, u"mux");
  mux->Release();
  IBaseFilter* writer = AddWriter(g, *c.writer, dst);
  // The output is connected before the inputs, so the multiplexer already has its sink when the
  // streams arrive.
  ASSERT_EQ(S_OK, g.Connect(mux, writer));
  if (c.pushed) {
    ASSERT_TRUE(feeder.Open(g, src, mux));
  } else {
    for (HRESULT hr : ConnectAll(g, AddSource(g, src), mux)) EXPECT_EQ(S_OK, hr);
  }
  ASSERT_EQ(S_OK, g.control->Run());
  // Pushing starts after Run, because the sources have no thread of their own here and deliver on
  // this one.
  if (c.pushed) feeder.Feed();
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());

  // The same clip, copied by ffmpeg into the same kind of container, is the yardstick. This takes
  // in start offsets and decode delays that a plain "one second" would not.
  FileInfo out = Info(dst), ref = Reference(src, c.muxer, dir_.file("ref"));
  EXPECT_EQ(c.container, out.format);
  EXPECT_EQ(c.vcodec, out.Codec("video"));
  EXPECT_EQ(c.acodec, out.Codec("audio"));
  // One stream of each kind (DVD packs add their navigation data stream).
  EXPECT_EQ(1, out.Count("video"));
  EXPECT_EQ(1, out.Count("audio"));
  // One picture of slack plus a millisecond for rounding: 0.041 s at 25 pictures a second, 0.101 s
  // at 10.
  EXPECT_NEAR(ref.duration, out.duration, c.frame + 1e-3);
  // No picture may be lost or doubled. Audio is checked by codec and stream count only.
  EXPECT_EQ(ref.Packets("video"), out.Packets("video"));
  // A DVD image is made of 2048-byte packs.
  if (c.writer == &CLSID_ZMDvdImageSink) {
    EXPECT_EQ(0u, fftest::ReadFile(dst).size() % 2048);
  }
}

INSTANTIATE_TEST_SUITE_P(All, MuxFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ISO settings ----

struct IsoCase {
  const char* name;
  LONG mode;
  const char* codecs;
  const char* brand;
  bool titled;
  const char* muxer;  // ffmpeg's, for the reference duration  // ffprobe shows the title (3GPP files keep theirs in their own asset box)
};

// Brands are four characters, padded with spaces. The 3GP brand depends on the video: H.264 gives
// 3gp6, H.263 gives 3gp4. The last row asks for MP4 and expects 3GP, the fallback of
// IsoMux::MuxerFor; it also scales the pictures to 176x144, because H.263 allows only certain
// sizes.
const IsoCase kIsoModes[] = {
    {"mp4", ZMIso_MP4, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "isom", true, "mp4"},
    {"3gp", ZMIso_3GP, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "3gp6", false, "3gp"},
    {"3g2", ZMIso_3G2, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "3g2b", false, "3g2"},
    {"device", ZMIso_Device, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "M4V ", true, "ipod"},
    {"f4v", ZMIso_F4V, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "f4v ", true, "f4v"},
    {"mov", ZMIso_MOV, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", "qt  ", true, "mov"},
    {"mpeg4_mp4", ZMIso_MP4, "-c:v mpeg4 -c:a aac -f mp4", "isom", true, "mp4"},
    {"h263_in_mp4_mode", ZMIso_MP4, "-s 176x144 -c:v h263 -c:a aac -f 3gp", "3gp4", false, "3gp"},
};

class IsoModes : public Muxes, public ::testing::WithParamInterface<IsoCase> {};

TEST_P(IsoModes, BrandTitleAndMovieHeaderFirst) {
  const IsoCase& c = GetParam();
  std::string src = dir_.file("src"), dst = dir_.file("out");
  ASSERT_TRUE(MakeClip(src, kSmall, kAudio44, c.codecs));
  Graph g;
  IBaseFilter* splitter = AddSource(g, src);
  IBaseFilter* mux = NewFilter(CLSID_ZMIsoMux);
  g.Add(mux, u"mux");
  mux->Release();
  IZMIsoMux* iso = nullptr;
  ASSERT_EQ(S_OK, mux->QueryInterface(IID_IZMIsoMux, reinterpret_cast<void**>(&iso)));
  EXPECT_EQ(S_OK, iso->put_SettingA(c.mode));
  // The two refused values come after the valid one, so the brand check further down also shows
  // that a refusal keeps the mode already set.
  EXPECT_EQ(E_INVALIDARG, iso->put_SettingA(6));
  EXPECT_EQ(E_INVALIDARG, iso->put_SettingA(-1));
  // The accented letter shows that the title goes through a real UTF-16 to UTF-8 conversion and
  // not a cut to bytes.
  BSTR title = SysAllocString(u"Tést title");
  EXPECT_EQ(S_OK, iso->put_Title(title));
  // Freed before the graph runs: the title must have been copied by put_Title.
  SysFreeString(title);
  iso->Release();
  IBaseFilter* writer = AddWriter(g, CLSID_FileWriter, dst);
  ASSERT_EQ(S_OK, g.Connect(mux, writer));
  for (HRESULT hr : ConnectAll(g, splitter, mux)) EXPECT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());

  EXPECT_EQ(c.brand, Probe(dst, "format_tags=major_brand"));
  if (c.titled) {
    EXPECT_EQ("Tést title", Probe(dst, "format_tags=title"));
  } else {
    // The 3GPP box is looked for by its name in the raw bytes, since ffprobe does not report this
    // title.
    EXPECT_NE(std::string::npos, fftest::ReadFile(dst).find("titl"));
  }
  EXPECT_NEAR(Reference(src, c.muxer, dir_.file("ref")).duration, Info(dst).duration, 0.1 + 1e-3);
  std::string bytes = fftest::ReadFile(dst);
  // Finds the first place of each box name. The movie header before the media data means that the
  // second pass of faststart took place.
  size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
  ASSERT_NE(std::string::npos, moov);
  ASSERT_NE(std::string::npos, mdat);
  EXPECT_LT(moov, mdat);
}

INSTANTIATE_TEST_SUITE_P(Modes, IsoModes, ::testing::ValuesIn(kIsoModes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- refusals ----

struct RefuseCase {
  const char* name;
  const CLSID* mux;
  const char* video;
  const char* audio;
  const char* codecs;
  bool videoOk, audioOk;
};

// Each row pairs a clip with a multiplexer that lacks at least one of its codecs. The flags tell
// the streams apart: in iso_mp3 the MPEG-4 video is accepted and the MP3 audio refused, and in
// ogg_h264_aac both are refused.
const RefuseCase kRefusals[] = {
    {"iso_mp3", &CLSID_ZMIsoMux, kSmall, kAudio44, "-c:v mpeg4 -c:a libmp3lame -f avi", true, false},
    {"iso_mpeg2", &CLSID_ZMIsoMux, kSmall, kAudio44, "-c:v mpeg2video -c:a aac -f mp4", false, true},
    {"program_aac", &CLSID_ZMMpeg2ProgramMux, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", true,
     false},
    {"mpeg1_h264", &CLSID_ZMMpeg1SystemMux, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a mp2 -f mpeg", false,
     true},
    {"ogg_h264_aac", &CLSID_ZMOggMux, kSmall, kAudio44, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", false, false},
    {"mxf_aac_44k", &CLSID_ZMMxfMux, kSmall, kAudio44, "-c:v mpeg2video -c:a aac -f mp4", true, false},
    {"flv_mpeg4_mp2", &CLSID_ZMFlvMux, kSmall, kAudio44, "-c:v mpeg4 -c:a mp2 -f avi", false, false},
};

class MuxRefusals : public Muxes, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(MuxRefusals, StreamsTheFormatCannotHoldAreRefusedAtConnection) {
  const RefuseCase& c = GetParam();
  std::string src = dir_.file("src");
  ASSERT_TRUE(MakeClip(src, c.video, c.audio, c.codecs));
  Graph g;
  IBaseFilter* splitter = AddSource(g, src);
  IBaseFilter* mux = NewFilter(*c.mux);
  g.Add(mux, u"mux");
  mux->Release();
  // The clip has one video and one audio stream. Nothing gets connected in this loop, so index i
  // goes on meaning the same output.
  for (int i = 0; i < 2; ++i) {
    IPin* o = Graph::PinOf(splitter, PINDIR_OUTPUT, i);
    ASSERT_NE(nullptr, o);
    AM_MEDIA_TYPE* mt = nullptr;
    IEnumMediaTypes* e = nullptr;
    o->EnumMediaTypes(&e);
    // Only the first type the output offers is tried; it decides whether this is the video or the
    // audio pass.
    e->Next(1, &mt, nullptr);
    e->Release();
    bool video = IsEqualGUID(mt->majortype, MEDIATYPE_Video);
    bool ok = video ? c.videoOk : c.audioOk;
    IPin* in = Graph::PinOf(mux, PINDIR_INPUT);
    // QueryAccept says no with S_FALSE, which is a success code. The VFW error is seen only when a
    // connection is attempted, so refused types are tried that way as well.
    EXPECT_EQ(ok ? S_OK : S_FALSE, in->QueryAccept(mt)) << (video ? "video" : "audio");
    if (!ok) {
      EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, in->ReceiveConnection(o, mt));
    }
    DeleteMediaType(mt);
    in->Release();
    o->Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MuxRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- faults and queues ----

TEST_F(Muxes, WriteFailureMidRunAbortsWithDiskFull) {
  // Linux's /dev/full opens normally and fails each write with "no space left", which gives a full
  // disk without filling one.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::string src = dir_.file("src");
  // Larger pictures at a low quantizer (-qp 10) compress little, so the clip gives the writer
  // plenty of data.
  ASSERT_TRUE(MakeClip(src, "size=320x240:rate=25:duration=2", kAudio44,
                       "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -qp 10 -c:a aac -f mp4"));
  Graph g;
  IBaseFilter* splitter = AddSource(g, src);
  IBaseFilter* mux = NewFilter(CLSID_ZMIsoMux);
  g.Add(mux, u"mux");
  mux->Release();
  IBaseFilter* writer = AddWriter(g, CLSID_FileWriter, "/dev/full");
  ASSERT_EQ(S_OK, g.Connect(mux, writer));
  for (HRESULT hr : ConnectAll(g, splitter, mux)) EXPECT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, g.control->Run());
  LONG_PTR p1 = 0;
  EXPECT_EQ(EC_ERRORABORT, g.WaitEnd(&p1));
  // The first parameter of EC_ERRORABORT carries the HRESULT of the failed write, so the cause
  // reaches the application unchanged.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), HRESULT(p1));
  g.control->Stop();
}

// A minimal 16x16 MPEG-4 video type for made-up samples. The payloads pushed with it are no real
// pictures; a multiplexer stores them without decoding.
CMediaType Mpeg4Type() {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  GUID sub = FOURCCMap(MAKEFOURCC('M', 'P', '4', 'V'));
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // The new format block is not cleared by the allocation, so fields that are not set below would
  // hold arbitrary bytes.
  std::memset(v, 0, sizeof *v);
  // In units of 100 ns: 400000 is 40 ms, or 25 pictures a second. The tests below step their video
  // times by the same amount unless they say otherwise.
  v->AvgTimePerFrame = 400000;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = 16;
  v->bmiHeader.biHeight = 16;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = 24;
  v->bmiHeader.biCompression = MAKEFOURCC('M', 'P', '4', 'V');
  // Marks the stream as having delta frames, so the key flag of each pushed sample means
  // something.
  mt.SetTemporalCompression(TRUE);
  return mt;
}

// The three pointers are borrowed; the graph owns the filters and they stay valid as long as g
// does.
struct Pushed {
  Graph g;
  PushSource* video = nullptr;
  PushSource* audio = nullptr;
  zrdshow::FFMux* mux = nullptr;
};

// Builds video and mono PCM into the Matroska multiplexer and a file. Video is connected first and
// so becomes stream 0, audio stream 1, the order the packet counts rely on. The audio runs at 8000
// samples of 2 bytes a second, so 1600 bytes last 0.1 s.
void MakePushed(Pushed& s, const std::string& path, size_t limit) {
  s.video = new PushSource(Mpeg4Type());
  s.audio = new PushSource(muxtest::PcmType(1, 8000, 16));
  s.g.Add(s.video, u"video");
  s.g.Add(s.audio, u"audio");
  HRESULT hr = S_OK;
  // Created directly instead of through NewFilter, because the tests need the FFMux pointer to set
  // the queue limit and read the high-water mark.
  s.mux = new zmmux::Mux(*zmmux::FindMux(CLSID_ZMMkvMux), nullptr, &hr);
  s.mux->SetQueueLimit(limit);
  IBaseFilter* f = nullptr;
  s.mux->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  s.g.Add(f, u"mux");
  f->Release();
  IBaseFilter* writer = AddWriter(s.g, CLSID_FileWriter, path);
  EXPECT_EQ(S_OK, s.g.Connect(f, writer));
  EXPECT_EQ(S_OK, s.g.Connect(s.video, f));
  EXPECT_EQ(S_OK, s.g.Connect(s.audio, f));
}

TEST_F(Muxes, InputEndingEarlyLeavesTheQueuesBounded) {
  std::string dst = dir_.file("early.mkv");
  Pushed s;
  MakePushed(s, dst, 8);
  ASSERT_EQ(S_OK, s.g.control->Run());
  std::string pcm(1600, '\0');
  // Two blocks cover 0 to 0.2 s; then the audio ends while 12 s of video are still to come.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(S_OK, s.audio->Push(pcm, i * 1000000LL, (i + 1) * 1000000LL));
  EXPECT_EQ(S_OK, s.audio->End());
  // One thread does all the pushing. If the multiplexer went on waiting for the ended audio, a
  // full queue would block this loop for good.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 400000LL, (i + 1) * 400000LL, i % 10 == 0));
  EXPECT_EQ(S_OK, s.video->End());
  EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
  // 300 pictures passed through a queue of 8: they were written as they came and not collected
  // until the end.
  EXPECT_LE(s.mux->QueueHighWater(), 8u);
  s.g.control->Stop();
  auto counts = fftest::CountByStream(fftest::ProbePackets(dst));
  EXPECT_EQ(300, counts[0]);
  EXPECT_EQ(2, counts[1]);
}

TEST_F(Muxes, StalledInputBlocksTheOtherProducerAtTheLimit) {
  std::string dst = dir_.file("stall.mkv");
  Pushed s;
  MakePushed(s, dst, 4);
  ASSERT_EQ(S_OK, s.g.control->Run());
  std::atomic<int> pushed{0};
  // The producer needs its own thread, since it is meant to block inside Push. The counter is
  // atomic because this test reads it while the thread runs.
  std::thread producer([&] {
    // All 20 pictures together last 0.8 s and four of them 0.16 s, so the one-second exception of
    // the next test does not come into play.
    for (int i = 0; i < 20; ++i) {
      s.video->Push("frame", i * 400000LL, (i + 1) * 400000LL, true);
      ++pushed;
    }
    s.video->End();
  });
  // The audio input sends nothing: video fills its queue and its producer waits there.
  auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (s.mux->QueueHighWater() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The queue stands exactly at its limit. At most four calls have returned; the one for the fifth
  // picture is held until the audio moves.
  EXPECT_EQ(4u, s.mux->QueueHighWater());
  EXPECT_LE(pushed.load(), 4);
  // Audio arrives and ends: everything drains, nothing was dropped.
  EXPECT_EQ(S_OK, s.audio->Push(std::string(1600, '\0'), 0, 1000000));
  // The end of the audio matters as much as its packet: afterwards no picture has to wait for
  // sound that might still come.
  EXPECT_EQ(S_OK, s.audio->End());
  producer.join();
  // Read after the join, so the count is final.
  EXPECT_EQ(20, pushed.load());
  EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
  // Draining did not push the queue above its limit either.
  EXPECT_EQ(4u, s.mux->QueueHighWater());
  s.g.control->Stop();
  auto counts = fftest::CountByStream(fftest::ProbePackets(dst));
  EXPECT_EQ(20, counts[0]);
  EXPECT_EQ(1, counts[1]);
}

// A full queue spanning a second or more does not wait for a partner that has nothing: that
// partner's producer may be waiting for this one (one splitter thread, an encoder's look-ahead).
TEST_F(Muxes, StarvedPartnerIsNotWaitedForBeyondASecond) {
  std::string dst = dir_.file("ahead.mkv");
  Pushed s;
  MakePushed(s, dst, 4);
  // The video that follows is pushed from this same thread before any audio, so a wait for the
  // audio would hang the test.
  ASSERT_EQ(S_OK, s.g.control->Run());
  // 400 ms frames: four of them span more than a second.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 4000000LL, (i + 1) * 4000000LL, true));
  // The queue went one over its limit of 4 and no further, though 20 pictures came: the older ones
  // were written without their partner.
  EXPECT_EQ(5u, s.mux->QueueHighWater());
  // This sound starts at 0, long before the pictures already written. It is still stored, as the
  // count of 1 at the end shows.
  EXPECT_EQ(S_OK, s.audio->Push(std::string(1600, '\0'), 0, 1000000));
  EXPECT_EQ(S_OK, s.audio->End());
  EXPECT_EQ(S_OK, s.video->End());
  EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
  s.g.control->Stop();
  auto counts = fftest::CountByStream(fftest::ProbePackets(dst));
  EXPECT_EQ(20, counts[0]);
  EXPECT_EQ(1, counts[1]);
}

// MXF writes its header with the first picture and takes nothing before it: sound that arrives
// well ahead of the first picture (a decoder and encoder starting up) and on a pin connected
// before the video's waits for it, and the file leads with the video stream.
TEST_F(Muxes, MxfWaitsForThePictureAheadOfEarlierSound) {
  std::string src = dir_.file("src.mkv");
  std::string dst = dir_.file("late.mxf");
  ASSERT_TRUE(MakeClip(src, "size=64x48:rate=25:duration=2", "sample_rate=48000:duration=2",
                       "-c:v mpeg2video -c:a pcm_s16le -ac 2 -f matroska"));
  Graph g;
  Feeder feeder;
  // Opened by hand because Feeder::Open would connect the pins in file order, and this test needs
  // the sound first.
  ASSERT_EQ(0, avformat_open_input(&feeder.fmt, src.c_str(), nullptr, nullptr));
  ASSERT_GE(avformat_find_stream_info(feeder.fmt, nullptr), 0);
  ASSERT_EQ(2u, feeder.fmt->nb_streams);
  HRESULT hr = S_OK;
  auto* mux = new zmmux::Mux(*zmmux::FindMux(CLSID_ZMMxfMux), nullptr, &hr);
  mux->SetQueueLimit(4);
  IBaseFilter* f = nullptr;
  mux->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  g.Add(f, u"mux");
  f->Release();
  ASSERT_EQ(S_OK, g.Connect(f, AddWriter(g, CLSID_FileWriter, dst)));
  // The sound's pin first.
  feeder.sources.resize(2);
  // Stream 1 is the sound. The sources still go in at their stream number, so only the order of
  // connection is reversed.
  for (int i : {1, 0}) {
    CMediaType mt;
    ASSERT_EQ(S_OK, zrff::StreamToMediaType(feeder.fmt->streams[i], &mt));
    ASSERT_EQ(i == 0 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, feeder.fmt->streams[i]->codecpar->codec_type);
    feeder.sources[size_t(i)] = new PushSource(mt);
    g.Add(feeder.sources[size_t(i)], u"push");
    ASSERT_EQ(S_OK, g.Connect(feeder.sources[size_t(i)], f));
  }
  ASSERT_EQ(S_OK, g.control->Run());
  // All the sound, then the pictures.
  std::vector<AVPacket*> pictures;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(feeder.fmt, pkt) >= 0) {
    AVStream* st = feeder.fmt->streams[pkt->stream_index];
    REFERENCE_TIME start = zrff::ToRefTime(pkt->pts, st->time_base);
    REFERENCE_TIME stop = start + zrff::ToRefTime(pkt->duration, st->time_base);
    if (pkt->stream_index == 0) {
      // Pictures are held back here. A clone keeps its own reference to the data, so it outlives
      // the unref at the end of the pass.
      pictures.push_back(av_packet_clone(pkt));
    } else {
      // Runs through all the sound with no picture delivered and a limit of 4. It can return only
      // if the queue is allowed to grow, which the check of the high-water mark confirms.
      ASSERT_EQ(S_OK, feeder.sources[1]->Push(std::string(reinterpret_cast<char*>(pkt->data), size_t(pkt->size)),
                                               start, stop, true));
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  EXPECT_GT(mux->QueueHighWater(), 4u);  // more than a second ahead of the pictures
  EXPECT_EQ(S_OK, feeder.sources[1]->End());
  // The loop variable is a reference, so av_packet_free also clears the pointer kept in the
  // vector.
  for (AVPacket*& p : pictures) {
    AVStream* st = feeder.fmt->streams[0];
    REFERENCE_TIME start = zrff::ToRefTime(p->pts, st->time_base);
    EXPECT_EQ(S_OK, feeder.sources[0]->Push(std::string(reinterpret_cast<char*>(p->data), size_t(p->size)), start,
                                            start + zrff::ToRefTime(p->duration, st->time_base),
                                            (p->flags & AV_PKT_FLAG_KEY) != 0));
    av_packet_free(&p);
  }
  EXPECT_EQ(S_OK, feeder.sources[0]->End());
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  FileInfo out = Info(dst);
  EXPECT_EQ("mxf", out.format);
  ASSERT_EQ(2u, out.streams.size());
  // Video is stream 0 although its pin was connected second: this is what Mux::VideoLeads asks for
  // in MXF.
  EXPECT_EQ("video", out.streams[0].type);
  // 2 s at 25 pictures a second.
  EXPECT_EQ(50, out.streams[0].packets);
  EXPECT_EQ("audio", out.streams[1].type);
  // 2 s at 48000 Hz: none of the early sound was dropped while it waited.
  EXPECT_EQ(96000, fftest::ProbeAudioSamples(dst));
}

// MXF places each packet by its place in the file (a content package an edit unit): sound that
// got ahead of the pictures (an encoder slow to start, a busy machine) and goes out before them
// still lands beside its own pictures, so the decoded sound's times step by its edit units.
TEST_F(Muxes, MxfPlacesSoundThatRanAheadBesideItsPictures) {
  std::string src = dir_.file("pictures.mkv");
  std::string dst = dir_.file("ahead.mxf");
  ASSERT_TRUE(MakeClip(src, "size=64x48:rate=25:duration=2", "sample_rate=48000:duration=2",
                       "-c:v mpeg2video -c:a pcm_s16le -ac 2 -f matroska"));
  Graph g;
  Feeder feeder;
  HRESULT hr = S_OK;
  auto* mux = new zmmux::Mux(*zmmux::FindMux(CLSID_ZMMxfMux), nullptr, &hr);
  mux->SetQueueLimit(4);
  IBaseFilter* f = nullptr;
  mux->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  g.Add(f, u"mux");
  f->Release();
  ASSERT_EQ(S_OK, g.Connect(f, AddWriter(g, CLSID_FileWriter, dst)));
  // Here the pins are connected in file order, pictures first; the test is about timing, not pin
  // order.
  ASSERT_TRUE(feeder.Open(g, src, f));
  ASSERT_EQ(AVMEDIA_TYPE_VIDEO, feeder.fmt->streams[0]->codecpar->codec_type);
  std::vector<AVPacket*> pictures;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(feeder.fmt, pkt) >= 0) {
    // Only the pictures are kept. The clip's own sound is left aside and replaced by silent blocks
    // of exactly one edit unit each.
    if (pkt->stream_index == 0) pictures.push_back(av_packet_clone(pkt));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  ASSERT_EQ(50u, pictures.size());
  // Pushes picture i as a sample of 40 ms, on whichever thread calls it. The result is returned
  // for the caller to check.
  auto picture = [&](size_t i) {
    AVStream* st = feeder.fmt->streams[0];
    REFERENCE_TIME start = zrff::ToRefTime(pictures[i]->pts, st->time_base);
    return feeder.sources[0]->Push(std::string(reinterpret_cast<char*>(pictures[i]->data), size_t(pictures[i]->size)),
                                   start, start + 400000, (pictures[i]->flags & AV_PKT_FLAG_KEY) != 0);
  };
  // An edit unit of sound: 1920 stereo samples.
  auto sound = [&](int i) { return feeder.sources[1]->Push(std::string(1920 * 4, '\0'), i * 400000LL, (i + 1) * 400000LL, true); };
  ASSERT_EQ(S_OK, g.control->Run());
  // 1.2 s of sound before the first picture; with that picture out, a packet more, which lets
  // the queued sound out ahead of the pictures; then the rest, each stream on its own thread.
  std::promise<void> ahead, first, more;
  // Three promises fix the order between the threads. Sounds 0 to 29 go in and "ahead" is set; the
  // main thread pushes picture 0 and sets "first"; sound 30 goes in and "more" is set. From then
  // on both threads push freely.
  std::thread sounds([&] {
    for (int i = 0; i < 50; ++i) {
      if (i == 30) {
        ahead.set_value();
        // Holds sound 30 back until the first picture is in; without this wait the picture could
        // come later than planned and the case would vary from run to run.
        first.get_future().wait();
      }
      EXPECT_EQ(S_OK, sound(i));
      if (i == 30) more.set_value();
    }
    EXPECT_EQ(S_OK, feeder.sources[1]->End());
  });
  ahead.get_future().wait();
  EXPECT_EQ(S_OK, picture(0));
  first.set_value();
  // The second picture must not go in before sound 30, the packet that releases the queued sound.
  more.get_future().wait();
  // Runs side by side with the sound thread, so either stream may have to wait for the other in
  // the multiplexer.
  for (size_t i = 1; i < pictures.size(); ++i) EXPECT_EQ(S_OK, picture(i));
  EXPECT_EQ(S_OK, feeder.sources[0]->End());
  // The thread uses the feeder and the promises by reference, so it has to finish before the test
  // goes on to check the file.
  sounds.join();
  for (AVPacket*& p : pictures) av_packet_free(&p);
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  EXPECT_EQ(96000, fftest::ProbeAudioSamples(dst));
  // Reads the time of each decoded sound frame. A unit stored in the wrong content package would
  // show up as a jump in these times.
  std::istringstream times(fftest::Run("ffprobe -v error -select_streams a:0 -show_entries frame=pts_time "
                                       "-of csv=p=0 '" + dst + "'"));
  std::string line;
  int n = 0;
  while (std::getline(times, line)) {
    if (line.empty()) continue;
    // Frame n belongs at n times 0.04 s, so frame 30 at 1.2 s; half a millisecond is left for
    // rounding.
    EXPECT_NEAR(n * 0.04, std::atof(line.c_str()), 0.0005) << "sound frame " << n;
    ++n;
  }
  // 50 frames of 1920 samples are the 96000 counted above. Without this check an empty answer from
  // ffprobe would pass the loop.
  EXPECT_EQ(50, n);
}

TEST_F(Muxes, StopBeforeTheEndStillFinishesTheFile) {
  std::string dst = dir_.file("stopped.mkv");
  Pushed s;
  // A limit of 64 is far above the 11 samples pushed, so no call waits on a full queue.
  MakePushed(s, dst, 64);
  ASSERT_EQ(S_OK, s.g.control->Run());
  // The sound covers 0.1 s and the pictures 0.4 s, so pictures beyond the sound can still be
  // queued when Stop comes.
  EXPECT_EQ(S_OK, s.audio->Push(std::string(1600, '\0'), 0, 1000000));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 400000LL, (i + 1) * 400000LL, true));
  // No end of stream: the user stops; what was queued is written and the file closed properly.
  ASSERT_EQ(S_OK, s.g.control->Stop());
  FileInfo out = Info(dst);
  EXPECT_EQ("matroska,webm", out.format);
  // All ten pictures and the one sound packet are in the file, so Stop wrote out what was queued
  // and discarded nothing.
  EXPECT_EQ(10, out.Packets("video"));
  EXPECT_EQ(1, out.Packets("audio"));
}

TEST_F(Muxes, EmptySamplesAreSkipped) {
  // A stream of nothing but empty packets made the program stream muxer loop for ever at the end.
  std::string dst = dir_.file("empty.mpg");
  Graph g;
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_MPEG;
  w.nChannels = 2;
  w.nSamplesPerSec = 48000;
  w.nBlockAlign = 1;
  // 24000 bytes a second, which is 192 kbit/s.
  w.nAvgBytesPerSec = 24000;
  CMediaType mp2;
  CreateAudioMediaType(&w, &mp2, TRUE);
  auto* video = new PushSource(Mpeg4Type());
  auto* audio = new PushSource(mp2);
  g.Add(video, u"video");
  g.Add(audio, u"audio");
  IBaseFilter* mux = NewFilter(CLSID_ZMMpeg2ProgramMux);
  g.Add(mux, u"mux");
  mux->Release();
  IBaseFilter* writer = AddWriter(g, CLSID_FileWriter, dst);
  ASSERT_EQ(S_OK, g.Connect(mux, writer));
  ASSERT_EQ(S_OK, g.Connect(video, mux));
  ASSERT_EQ(S_OK, g.Connect(audio, mux));
  ASSERT_EQ(S_OK, g.control->Run());
  EXPECT_EQ(S_OK, audio->Push(std::string(16, 'a'), 400000, 800000));
  // The video input gets nothing but empty samples, so it has no packet to write, yet it still
  // counts as an input that must end.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S_OK, video->Push(std::string(), i * 400000LL, (i + 1) * 400000LL));
  // An empty sample between two filled ones, with a time before that of the first: if it were not
  // skipped it would also step back in time.
  EXPECT_EQ(S_OK, audio->Push(std::string(), 0, 400000));
  EXPECT_EQ(S_OK, audio->Push(std::string(3, 'b'), 400000, 800000));
  EXPECT_EQ(S_OK, video->End());
  EXPECT_EQ(S_OK, audio->End());
  // Reaching the end at all is the main point; a muxer stuck in its trailer would not signal it.
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  EXPECT_EQ(0u, fftest::ReadFile(dst).size() % 2048);
}

// ---- Vorbis headers in band ----

// A Vorbis clip made by ffmpeg as the system splitter gives it: its type (the headers not in the
// format block), the three header packets and the audio packets with their times.
struct VorbisClip {
  CMediaType type;
  std::vector<std::string> headers;
  std::vector<std::pair<std::string, REFERENCE_TIME>> packets;
};

// Reads the whole clip into memory. After the file is open, failures only clear ok, so the packet
// and the context are released on each path. A clip without packets counts as a failure too.
bool ReadVorbis(const std::string& path, VorbisClip* c) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(fc, nullptr) >= 0 &&
            SUCCEEDED(zrff::StreamToSplitterType(fc->streams[0], &c->type));
  const uint8_t* packets[3];
  size_t sizes[3];
  const AVCodecParameters* par = fc->streams[0]->codecpar;
  // libavformat keeps the three headers packed together in extradata; this splits them into
  // separate pointers and sizes.
  ok = ok && zrff::SplitVorbisHeaders(par->extradata, size_t(par->extradata_size), packets, sizes);
  // Copied into strings, because the context that owns the extradata is closed before the function
  // returns.
  for (int i = 0; ok && i < 3; ++i) c->headers.emplace_back(reinterpret_cast<const char*>(packets[i]), sizes[i]);
  AVPacket* pkt = av_packet_alloc();
  while (ok && av_read_frame(fc, pkt) >= 0) {
    c->packets.emplace_back(std::string(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size)),
                            zrff::ToRefTime(pkt->pts, fc->streams[0]->time_base));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fc);
  return ok && !c->packets.empty();
}

// Video and Vorbis into the Matroska multiplexer, one thread feeding both inputs.
struct VorbisPushed {
  Graph g;
  PushSource* video = nullptr;
  PushSource* audio = nullptr;
  zrdshow::FFMux* mux = nullptr;
};

// Same layout as MakePushed, video as stream 0 and sound as stream 1, but with the clip's Vorbis
// type and a fixed limit of 4.
void MakeVorbisPushed(VorbisPushed& s, const VorbisClip& clip, const std::string& path) {
  s.video = new PushSource(Mpeg4Type());
  s.audio = new PushSource(clip.type);
  s.g.Add(s.video, u"video");
  s.g.Add(s.audio, u"audio");
  HRESULT hr = S_OK;
  s.mux = new zmmux::Mux(*zmmux::FindMux(CLSID_ZMMkvMux), nullptr, &hr);
  s.mux->SetQueueLimit(4);
  IBaseFilter* f = nullptr;
  s.mux->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  s.g.Add(f, u"mux");
  f->Release();
  IBaseFilter* writer = AddWriter(s.g, CLSID_FileWriter, path);
  EXPECT_EQ(S_OK, s.g.Connect(f, writer));
  EXPECT_EQ(S_OK, s.g.Connect(s.video, f));
  EXPECT_EQ(S_OK, s.g.Connect(s.audio, f));
}

// The file's header waits for the headers that come in band, the video queueing past its limit
// meanwhile (one thread feeds both: waiting there would never end); the headers become the
// track's private data and no packet, and the sound decodes as the clip's.
TEST_F(Muxes, VorbisHeadersInBandBecomeTheTracksPrivateData) {
  const std::string src = dir_.file("v.ogg"), dst = dir_.file("v.mkv");
  // This is the helper from ff_support, not the cached MakeClip above.
  ASSERT_TRUE(fftest::MakeClip(src, "-c:a libvorbis", false, true));
  VorbisClip clip;
  ASSERT_TRUE(ReadVorbis(src, &clip));
  VorbisPushed s;
  MakeVorbisPushed(s, clip, dst);
  ASSERT_EQ(S_OK, s.g.control->Run());
  // Ten pictures against a limit of 4, from the only thread there is, with the sound's headers
  // still to come.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 400000LL, (i + 1) * 400000LL, true));
  // Exactly all ten: no picture left the queue, since the file's header was not written yet.
  EXPECT_EQ(10u, s.mux->QueueHighWater());
  EXPECT_EQ(S_OK, s.video->End());
  // The three headers go in as ordinary samples, ahead of the sound; their times carry no meaning.
  for (const std::string& h : clip.headers) ASSERT_EQ(S_OK, s.audio->Push(h, 0, 1));
  for (const auto& [bytes, t] : clip.packets) ASSERT_EQ(S_OK, s.audio->Push(bytes, t, t));
  // Headers again (a new run of the source) are not packets either.
  for (const std::string& h : clip.headers) ASSERT_EQ(S_OK, s.audio->Push(h, 0, 1));
  EXPECT_EQ(S_OK, s.audio->End());
  EXPECT_EQ(EC_COMPLETE, s.g.WaitEnd());
  s.g.control->Stop();
  FileInfo out = Info(dst);
  EXPECT_EQ(10, out.Packets("video"));
  // Six header samples were pushed, three before the sound and three after, and none of them is
  // counted as a packet.
  EXPECT_EQ(int(clip.packets.size()), out.Packets("audio"));
  EXPECT_EQ("vorbis", Probe(dst, "stream=codec_name", "a:0"));
  // Compares decoded lengths, allowing 1024 samples. Sound whose headers had been stored wrongly
  // would not decode to such a length.
  EXPECT_NEAR(double(fftest::ProbeAudioSamples(src)), double(fftest::ProbeAudioSamples(dst)), 1024);
}

// Vorbis whose headers never come cannot be written: the run fails, it does not end as if whole.
TEST_F(Muxes, VorbisWithoutItsHeadersFailsTheRun) {
  const std::string src = dir_.file("v.ogg"), dst = dir_.file("v.mkv");
  ASSERT_TRUE(fftest::MakeClip(src, "-c:a libvorbis", false, true, 0.3));
  VorbisClip clip;
  ASSERT_TRUE(ReadVorbis(src, &clip));
  VorbisPushed s;
  MakeVorbisPushed(s, clip, dst);
  ASSERT_EQ(S_OK, s.g.control->Run());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, s.video->Push("frame", i * 400000LL, (i + 1) * 400000LL, true));
  // Sound packets are accepted although the headers are missing. The failure appears only as an
  // event at the end of the run.
  for (const auto& [bytes, t] : clip.packets) ASSERT_EQ(S_OK, s.audio->Push(bytes, t, t));
  // The results are not checked, because the run is expected to fail around here and either call
  // may already report it.
  s.video->End();
  s.audio->End();
  LONG_PTR p1 = 0;
  EXPECT_EQ(EC_ERRORABORT, s.g.WaitEnd(&p1));
  // The same code a refused connection gives: without its headers the Vorbis type is one the file
  // cannot hold.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(p1));
  s.g.control->Stop();
}

// ---- DV Mux ----

TEST_F(Muxes, DvMuxPutsTheAudioIntoTheFrames) {
  std::string src = dir_.file("src.avi"), dst = dir_.file("out.dv");
  ASSERT_TRUE(MakeClip(src, kPal, kAudio48Short, "-pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le -ac 2 -f avi"));
  Graph g;
  IBaseFilter* splitter = AddSource(g, src);
  IBaseFilter* mux = NewFilter(CLSID_DVMux);
  g.Add(mux, u"dv mux");
  mux->Release();
  // Accepts the interleaved type, in which a single stream carries picture and sound. keepBytes
  // makes it store the payloads for the file written below.
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Interleaved);
  sink->keepBytes = true;
  g.Add(sink, u"sink");
  ASSERT_EQ(S_OK, g.Connect(mux, sink));
  for (HRESULT hr : ConnectAll(g, splitter, mux)) EXPECT_EQ(S_OK, hr);
  // One stream of each kind: no third input.
  EXPECT_EQ(nullptr, Graph::PinOf(mux, PINDIR_INPUT));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(sink->WaitEnd());
  g.control->Stop();
  std::string bytes;
  auto samples = sink->Samples();
  for (size_t i = 0; i < samples.size(); ++i) {
    // 144000 bytes is the fixed size of a 25 Mbit/s DV frame in PAL. The sound fills space
    // reserved inside the frame, so the size stays the same.
    EXPECT_EQ(144000, samples[i].size);
    // Frames follow each other every 40 ms from 0 with no gap: frame 3 starts at 1200000.
    EXPECT_EQ(REFERENCE_TIME(i) * 400000, samples[i].start);
    bytes.append(samples[i].bytes.begin(), samples[i].bytes.end());
  }
  EXPECT_EQ(10u, samples.size());
  // Raw DV has no container of its own: the frames one after another are already a valid file,
  // which ffprobe can then read.
  fftest::WriteFile(dst, bytes);
  FileInfo out = Info(dst);
  EXPECT_EQ("dv", out.format);
  EXPECT_EQ("dvvideo", out.Codec("video"));
  // The file was made from the video samples alone, so sound found in it must have been placed
  // inside the frames.
  EXPECT_EQ("pcm_s16le", out.Codec("audio"));
  EXPECT_NEAR(0.4, out.duration, 0.04 + 1e-3);
}

// ---- the module ----

TEST(MuxModule, RegistersEveryClassInTheFiltersCategory) {
  // Set up before the first registration and, as a local, torn down after the last call of the
  // test.
  zrtest::RegistryScope registry;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  // The module is looked for in the folder of the runtime library, so the test does not depend on
  // the current directory.
  std::string runtime = win32::ModulePath(GetModuleHandleA("zr_dshow"));
  std::string dir = runtime.substr(0, runtime.find_last_of('/') + 1);
  HMODULE m = LoadLibraryA((dir + "ZMMux.so").c_str());
  ASSERT_NE(nullptr, m);
  auto reg = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(m, "DllRegisterServer"));
  ASSERT_NE(nullptr, reg);
  ASSERT_EQ(S_OK, reg());
  // The same eleven classes as in g_Templates; a class added there needs a place here to be
  // covered.
  const CLSID* classes[] = {&CLSID_ZMIsoMux, &CLSID_ZMMpeg1SystemMux, &CLSID_ZMMpeg2ProgramMux,
                            &CLSID_ZMMpeg2TransportMux, &CLSID_ZMFlvMux, &CLSID_ZMMxfMux, &CLSID_ZMMkvMux,
                            &CLSID_ZMOggMux, &CLSID_ZMNetworkMux, &CLSID_ZMDvdImageSink, &CLSID_ZMDvrSink};
  for (const CLSID* c : classes) {
    std::u16string text = zrdshow::GuidText(*c);
    // Through the moniker the library builds: "@device:sw:{filters category}\{class}".
    std::u16string name = u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\" + text;
    IBindCtx* ctx = nullptr;
    ASSERT_EQ(S_OK, CreateBindCtx(0, &ctx));
    IMoniker* mk = nullptr;
    ULONG eaten = 0;
    // Resolving the name proves that the class was entered under the filters category, and not
    // just as a plain COM class.
    ASSERT_EQ(S_OK, MkParseDisplayName(ctx, name.c_str(), &eaten, &mk)) << zrdshow::Narrow(text);
    IBaseFilter* f = nullptr;
    // Creates the filter through the registered module, by way of g_Templates and the creator in
    // it.
    ASSERT_EQ(S_OK, mk->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    CLSID got{};
    f->GetClassID(&got);
    EXPECT_TRUE(IsEqualGUID(*c, got));
    bool sink = c == &CLSID_ZMDvdImageSink || c == &CLSID_ZMDvrSink;
    IUnknown* u = nullptr;
    // Only the sinks take a file name. A multiplexer must answer E_NOINTERFACE, so an application
    // can tell the two kinds apart.
    EXPECT_EQ(sink ? S_OK : E_NOINTERFACE, f->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
    // Cleared so that the second query starts from null and the release after it cannot act on the
    // first pointer again.
    u = nullptr;
    EXPECT_EQ(c == &CLSID_ZMIsoMux ? S_OK : E_NOINTERFACE, f->QueryInterface(IID_IZMIsoMux, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
    // The multiplexers pass no audio encoder's delay to their formats: their inputs say so.
    if (!sink) {
      IEnumPins* pins = nullptr;
      ASSERT_EQ(S_OK, f->EnumPins(&pins));
      IPin* pin = nullptr;
      int inputs = 0;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        IZrEncoderDelay* delay = nullptr;
        // Output pins are skipped by the direction test before the query is made. Each input that
        // has the interface is counted.
        if (dir == PINDIR_INPUT && SUCCEEDED(pin->QueryInterface(IID_IZrEncoderDelay, reinterpret_cast<void**>(&delay)))) {
          ++inputs;
          EXPECT_EQ(S_FALSE, delay->StatesEncoderDelay());
          delay->Release();
        }
        pin->Release();
      }
      pins->Release();
      // Without this count a multiplexer whose inputs lacked the interface would pass, as the
      // check inside the loop would not run.
      EXPECT_GT(inputs, 0) << zrdshow::Narrow(text);
    }
    // The test holds the last reference, so a count other than zero means a leak. The filter must
    // also be gone before FreeLibrary, since its code lives in that module.
    EXPECT_EQ(0u, f->Release());
    mk->Release();
    ctx->Release();
  }
  // Both entry points take no arguments and return an HRESULT, so one function type serves for the
  // two.
  auto unreg = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(m, "DllUnregisterServer"));
  EXPECT_EQ(S_OK, unreg());
  FreeLibrary(m);
  // The system filters were registered first and are taken back last, after the module that was
  // loaded on top of them.
  RegisterSystemFilters(FALSE);
  CoUninitialize();
}

}  // namespace
