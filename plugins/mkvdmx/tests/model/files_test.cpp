// The file model on Matroska and WebM files made by ffmpeg at test time: tracks, cues, frames and
// their times against ffprobe, live-recorded clusters, a first cluster after time 0 and the
// attached fonts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <win32/files.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "../mkv_memreader.h"
#include "mkv_file.h"
#include "mkv_fonts.h"
#include "zr_test.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::map<std::string, std::string> Fields;

// Collects what the command writes to stdout until end of file; pclose then waits for the shell to
// exit. The exit status is not passed on, and a failed popen gives an empty string.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each name here gets a .probe file in SetUpTestSuite and is compared in
// FramesAndTracksAgreeWithFfprobe. A new name therefore needs a step there that creates the file
// before the probes start.
const char* const kFiles[] = {"vp8vorbis.webm", "multi.mkv", "live_open.webm", "late.mkv"};

// ffprobe's compact output kept beside the file: one map of key=value per line, streams first,
// then packets (those with a stream_index).
std::vector<Fields> Probe(const std::string& path, bool packets) {
  std::vector<Fields> rows;
  std::ifstream in(path + ".probe");
  std::string line;
  while (std::getline(in, line)) {
    Fields f;
    std::istringstream parts(line);
    std::string kv;
    while (std::getline(parts, kv, '|')) {
      size_t eq = kv.find('=');
      // Splits at the first '=', so a value may itself contain one; a part without '=' is dropped.
      if (eq != std::string::npos) f[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // count gives 0 or 1 on a map, so comparing it with the flag keeps rows with a stream_index
    // for packets and rows without one for streams.
    if (!f.empty() && f.count("stream_index") == size_t(packets)) rows.push_back(f);
  }
  return rows;
}

// A file that cannot be opened gives an empty vector.
Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites every Cluster's size field as the reserved all-ones value of the same width, as a
// live recorder that cannot go back writes them; the rest of the file stays as it is.
void OpenClusters(const std::string& from, const std::string& to) {
  Bytes b = Load(from);
  size_t pos = 0;
  // Reads an element ID at p and moves p past it. The leading bits of the first byte give the
  // length, and the marker bits stay in the value: 0x1F is below 0x20, so four bytes are read,
  // which lets the result be compared with mkvid::Cluster.
  auto id = [&](size_t& p) {
    size_t n = b[p] >= 0x80 ? 1 : b[p] >= 0x40 ? 2 : b[p] >= 0x20 ? 3 : 4;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | b[p++];
    return v;
  };
  // Reads a size field and moves p past it. The position of the first set bit gives the width, and
  // that bit is masked off: 0x41 0x02 has width 2, and 0x41 & 0x3F = 1, so the value is 1 * 256 +
  // 2 = 258.
  auto size = [&](size_t& p, size_t* width) {
    size_t n = 1;
    while (!(b[p] & (0x80 >> (n - 1)))) ++n;
    uint64_t v = b[p] & (0xFF >> n);
    for (size_t i = 1; i < n; ++i) v = (v << 8) | b[p + i];
    *width = n;
    p += n;
    return v;
  };
  size_t w;
  id(pos);
  // size moves pos past the field, then its result skips the payload. This relies on the right
  // side of += being evaluated before pos is read, as C++17 and later guarantee.
  pos += size(pos, &w);  // EBML header
  id(pos);
  // The length is ignored and pos stays at the start of the payload, so the loop below steps
  // through the Segment's children.
  size(pos, &w);  // the Segment (open-ended already)
  // Goes on while at least five bytes remain: room for a four-byte ID and one byte of size.
  while (pos + 4 < b.size()) {
    uint32_t child = id(pos);
    size_t field = pos;
    // The real length must be read before the field is overwritten, because the step to the next
    // child still needs it.
    uint64_t len = size(pos, &w);
    if (child == mkvid::Cluster) {
      // Keeps the marker bit and sets all value bits below it. With w = 4, a first byte of 0x10
      // becomes 0x1F and three 0xFF bytes follow; with w = 8, 0x01 stays and seven follow.
      b[field] |= uint8_t(0xFF >> w);
      for (size_t i = 1; i < w; ++i) b[field + i] = 0xFF;
    }
    pos += len;
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // ffprobe reads it.
  std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// One frame in the form in which the model's result and ffprobe's are compared; all five fields
// take part in the equality.
struct Packet {
  uint64_t track;
  int64_t time;  // 100-ns units
  size_t size;
  uint32_t crc;
  // Compared for video only; CompareWithProbe makes it false for other tracks on both sides.
  bool key;
  bool operator==(const Packet&) const = default;
};

// Lets gtest print the packets when a comparison fails. The stream is set back to decimal, or
// later numbers would come out in hex.
std::ostream& operator<<(std::ostream& o, const Packet& p) {
  return o << "{track " << p.track << " time " << p.time << " size " << p.size << " crc " << std::hex << p.crc << std::dec
           << (p.key ? " K" : "") << "}";
}

// Every frame of every Cluster, walked as the output pins walk them.
std::vector<Packet> Walk(CMkvFile& f, int* pClusters = nullptr) {
  std::vector<Packet> out;
  CMkvElement top(&f);
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  if (!seg) return out;
  std::unique_ptr<CMkvElement> c(seg->FirstChild(mkvid::Cluster, true));
  if (!c) return out;
  int clusters = 0;
  do {
    ++clusters;
    CMkvCluster rec;
    EXPECT_EQ(f.ReadClusterTimecode(c.get(), &rec), S_OK);
    std::unique_ptr<CMkvElement> b(c->FirstBlock());
    // In a do-while loop, continue jumps to the condition, so a Cluster without blocks is still
    // counted and the walk moves on to the next one.
    if (!b) continue;
    do {
      CMkvBlock blk;
      HRESULT hr = b->m_ID.Value() == mkvid::SimpleBlock ? f.ReadBlock(b.get(), &blk, true) : f.ReadBlockGroup(b.get(), &blk, true);
      EXPECT_EQ(hr, S_OK);
      // A block's timecode is relative to its Cluster, so the two are added before scaling.
      // Cluster 400 and block 100 give 500, which at a scale of 1 ms is 5,000,000 units of 100 ns.
      int64_t time = f.TimecodeToTime(int64_t(rec.Timecode.Value()) + blk.Timecode);
      // A laced block holds several frames; each becomes a packet of its own with the time and key
      // flag of the block.
      for (const auto& frame : blk.Frames)
        out.push_back({blk.TrackNumber.Value(), time, frame.size(), uint32_t(crc32(0, frame.data(), uInt(frame.size()))),
                       blk.IsKeyframe()});
    } while (b->NextBlock());
  } while (c->NextSibling(true));
  // Not reached when there is no Segment or no Cluster, so the caller must set the count
  // beforehand.
  if (pClusters) *pClusters = clusters;
  return out;
}

// Loads a whole file into memory and builds the file object on it. Parsing is left to the test,
// which calls Open() and checks its result. The reader must stay declared before file, since
// members are initialised in that order.
struct Opened {
  explicit Opened(const std::string& path) : reader(new CMkvMemoryReader(Load(path))), file(reader, true) {
    reader->Release();
  }
  CMkvMemoryReader* reader;
  CMkvFile file;
};

// From ffprobe's codec_name to the Matroska CodecID. The lookup uses at(), which throws for an
// unknown name, so a test file with a new codec needs an entry here.
const std::map<std::string, std::string> kCodecIds = {
    {"vp8", "V_VP8"}, {"vorbis", "A_VORBIS"}, {"h264", "V_MPEG4/ISO/AVC"},
    {"aac", "A_AAC"}, {"subrip", "S_TEXT/UTF8"}, {"ass", "S_TEXT/ASS"},
};

class MkvFiles : public ::testing::Test {
 protected:
  // Runs once for the suite. The order matters: write the subtitle and font inputs, encode, derive
  // live_open.webm from live.webm, and probe last, when every file exists.
  static void SetUpTestSuite() {
    dir_ = new zrtest::TempDir();
    const std::string d = dir_->path() + "/";
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    const std::string video = "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 ";
    const std::string tone = "-f lavfi -i sine=f=440:d=1:sample_rate=22050 ";
    std::ofstream(d + "subs.srt") << "1\n00:00:00,100 --> 00:00:00,400\nHello\n\n2\n00:00:00,500 --> 00:00:00,900\nWorld\n";
    std::ofstream(d + "subs.ass") << "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                     "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
                                     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                     "Dialogue: 0,0:00:00.20,0:00:00.60,Default,,0,0,0,,Styled\n";
    {
      // Not a real font, only 700 bytes of a pattern (1, 8, 15, ...) that can be recognised again;
      // the fake font functions just record the bytes they get.
      std::ofstream font(d + "font.ttf", std::ios::binary);
      for (int i = 0; i < 700; ++i) font.put(char(i * 7 + 1));
    }
    // All encodes side by side, then all probes (each program start costs more than the work).
    const std::string vp8 = ff + video + tone + "-c:v libvpx -g 5 -c:a libvorbis ";
    const std::string webm = vp8 + "'" + d + "vp8vorbis.webm'";
    // Clusters are limited to 200 ms, so one second of input gives several;
    // LiveClustersAndLateStart expects at least three.
    const std::string live = vp8 + "-f webm -live 1 -cluster_time_limit 200 '" + d + "live.webm'";
    const std::string late = vp8 + "-output_ts_offset 2 '" + d + "late.mkv'";
    // Five tracks and an attachment: video, two audio tracks of different codecs and two subtitle
    // formats. The second audio track is tagged "ger" so that a language other than the default is
    // checked, and -bf 0 keeps video frames stored in presentation order.
    const std::string mkv = ff + video + tone + "-f lavfi -i sine=f=880:d=1:sample_rate=16000 -i '" + d + "subs.srt' -i '" + d +
                            "subs.ass' -map 0:v -map 1:a -map 2:a -map 3 -map 4 -c:v libx264 -g 4 -bf 0 -c:a:0 aac " +
                            "-c:a:1 libvorbis -c:s:0 srt -c:s:1 ass -metadata:s:a:1 language=ger -attach '" + d +
                            "font.ttf' -metadata:s:t mimetype=application/x-truetype-font '" + d + "multi.mkv'";
    // The encodes run in the background; the final wait keeps Shell from returning before all have
    // ended, as live.webm is read right after.
    Shell(webm + " & " + live + " & " + late + " & " + mkv + "; wait");
    OpenClusters(d + "live.webm", d + "live_open.webm");
    std::string probes;
    for (const char* name : kFiles)
      probes += "ffprobe -v error -show_entries stream=index,codec_name,codec_type,width,height,sample_rate,channels,"
                "extradata_size:stream_tags=language:packet=stream_index,pts,size,flags,data_hash -show_data_hash CRC32 "
                "-of compact=p=0 '" + d + name + "' > '" + d + name + ".probe' & ";
    Shell(probes + "wait");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const char* name) { return dir_->file(name); }

  // The model's tracks and frames against ffprobe's streams and packets.
  static void CompareWithProbe(const std::string& path, CMkvFile& f) {
    auto streams = Probe(path, false);
    auto tracks = f.AllTracks();
    // From ffprobe's stream index to the Matroska track number, filled in the stream loop and used
    // to match the packets below.
    std::map<int, uint64_t> trackOfStream;
    size_t t = 0;
    for (const auto& s : streams) {
      // ffprobe lists attachments as streams, but the model keeps them apart from tracks. t does
      // not advance for them, and the check after the loop shows that no track is left over.
      if (s.at("codec_type") == "attachment") continue;
      ASSERT_LT(t, tracks.size()) << path;
      const CMkvTrackEntry& e = *tracks[t++];
      trackOfStream[std::stoi(s.at("index"))] = e.TrackNumber.Value();
      EXPECT_EQ(e.CodecIdText(), kCodecIds.at(s.at("codec_name"))) << path;
      if (s.at("codec_type") == "video") {
        EXPECT_EQ(e.TrackType.Value(), kMkvTrackVideo);
        EXPECT_EQ(std::to_string(e.Video.PixelWidth.Value()), s.at("width"));
        EXPECT_EQ(std::to_string(e.Video.PixelHeight.Value()), s.at("height"));
      } else if (s.at("codec_type") == "audio") {
        EXPECT_EQ(e.TrackType.Value(), kMkvTrackAudio);
        EXPECT_EQ(std::to_string(int(e.Audio.SamplingFrequency.Value())), s.at("sample_rate"));
        EXPECT_EQ(std::to_string(e.Audio.Channels.Value()), s.at("channels"));
      } else {
        EXPECT_EQ(e.TrackType.Value(), kMkvTrackSubtitle);
      }
      if (s.count("extradata_size")) {
        EXPECT_EQ(std::to_string(e.CodecPrivate.size()), s.at("extradata_size")) << path;
      }
      // "eng" is Matroska's default language and "und" means undetermined, so neither is compared.
      if (s.count("tag:language") && s.at("tag:language") != "eng" && s.at("tag:language") != "und") {
        EXPECT_EQ(e.Language, s.at("tag:language"));
      }
    }
    EXPECT_EQ(t, tracks.size()) << path;

    std::vector<Packet> expected;
    for (const auto& p : Probe(path, true)) {
      uint64_t track = trackOfStream.at(std::stoi(p.at("stream_index")));
      const CMkvTrackEntry* e = f.FindTrack(track);
      ASSERT_TRUE(e);
      bool video = e->TrackType.Value() == kMkvTrackVideo;
      // The files count in milliseconds, so pts 500 becomes 5,000,000 units of 100 ns. substr(6)
      // cuts the "CRC32:" prefix off the hash, leaving the hex digits.
      expected.push_back({track, std::stoll(p.at("pts")) * 10000, std::stoul(p.at("size")),
                          uint32_t(std::stoul(p.at("data_hash").substr(6), nullptr, 16)), video && p.at("flags")[0] == 'K'});
    }
    std::vector<Packet> got = Walk(f);
    for (auto& p : got)
      if (f.FindTrack(p.track)->TrackType.Value() != kMkvTrackVideo) p.key = false;
    // ffprobe lists packets in file order too.
    EXPECT_EQ(got, expected) << path;
    // Keeps two empty lists from passing as agreement.
    EXPECT_GT(got.size(), 10u) << path;
  }

  static zrtest::TempDir* dir_;
};

zrtest::TempDir* MkvFiles::dir_ = nullptr;

TEST_F(MkvFiles, FramesAndTracksAgreeWithFfprobe) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    Opened o(Path(name));
    ASSERT_EQ(o.file.Open(), S_OK);
    CompareWithProbe(Path(name), o.file);
  }
}

TEST_F(MkvFiles, CuesLeadToKeyframes) {
  for (const char* name : {"vp8vorbis.webm", "multi.mkv"}) {
    SCOPED_TRACE(name);
    Opened o(Path(name));
    ASSERT_EQ(o.file.Open(), S_OK);
    const CMkvSegment& s = o.file.m_Segment;
    ASSERT_EQ(s.Cues.size(), 1u);
    // A set for each side: the times of keyframes found by walking the blocks, and the times the
    // cues claim. Comparing them for equality finds both a missing cue and one that points at no
    // keyframe.
    std::set<int64_t> keyTimes;
    uint64_t cueTrack = CMkvFile::GetCueTrack(s);
    EXPECT_EQ(o.file.FindTrack(cueTrack)->TrackType.Value(), kMkvTrackVideo);
    for (const auto& p : Walk(o.file))
      if (p.track == cueTrack && p.key) keyTimes.insert(p.time);
    // A cue point for each video keyframe; other tracks (subtitles) may have their own.
    std::set<int64_t> cueTimes;
    for (const auto& c : s.Cues[0]) {
      for (const auto& pos : c.CueTrackPositions) {
        if (pos.CueTrack.Value() == cueTrack) cueTimes.insert(o.file.TimecodeToTime(int64_t(c.CueTime.Value())));
        // Cue positions count from the start of the Segment's payload, not of the file: with a
        // payload at 50, position 500 means byte 550. The header read there must be a Cluster's.
        o.file.SetPosition(s.PayloadPos + pos.CueClusterPosition.Value());
        CMkvElement e(nullptr, &o.file);
        ASSERT_EQ(e.ReadHeader(), S_OK);
        EXPECT_EQ(e.m_ID.Value(), mkvid::Cluster);
      }
    }
    EXPECT_EQ(cueTimes, keyTimes);
    // S_FALSE because the file has Cues of its own; live_open.webm below has none and gets S_OK.
    EXPECT_EQ(o.file.BuildClusterIndex(), S_FALSE);
  }
}

TEST_F(MkvFiles, LiveClustersAndLateStart) {
  {
    Opened o(Path("live_open.webm"));
    ASSERT_EQ(o.file.Open(), S_OK);
    EXPECT_TRUE(o.file.m_Segment.Cues.empty());
    int clusters = 0;
    Walk(o.file, &clusters);
    EXPECT_GE(clusters, 3);
    ASSERT_EQ(o.file.BuildClusterIndex(), S_OK);
    // The index that was built has one cue point per Cluster.
    EXPECT_EQ(int(o.file.m_Segment.Cues.at(0).size()), clusters);
  }
  {
    Opened o(Path("late.mkv"));
    ASSERT_EQ(o.file.Open(), S_OK);
    int64_t first = INT64_MAX;
    // The smallest pts over all streams, since audio may start before video. The template argument
    // is needed where int64_t is not long long, the type stoll returns.
    for (const auto& p : Probe(Path("late.mkv"), true)) first = std::min<int64_t>(first, std::stoll(p.at("pts")));
    EXPECT_GE(first, 1900);  // the offset of 2 s, less the audio encoder's delay
    EXPECT_EQ(o.file.m_ZeroPoint, first * 10000);
  }
}

// Font functions standing in for the system's; they record what they were given.
struct FakeFonts {
  static inline std::vector<std::string> files;
  static inline std::vector<Bytes> fileBytes, memBytes;
  static inline int removedMem = 0, removedFiles = 0;
  // The number of fonts AddFile reports as added; 0 means refusal. Reset leaves it alone, so a
  // case that depends on it sets it itself.
  static inline int addFileResult = 1;
  static int WINAPI AddFile(LPCSTR name, DWORD, PVOID) {
    files.push_back(name);
    // Copies the contents during the call, as the file may be gone by the time the test looks.
    fileBytes.push_back(Load(name));
    return addFileResult;
  }
  static HANDLE WINAPI AddMem(PVOID p, DWORD n, PVOID, DWORD* fonts) {
    memBytes.emplace_back(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    *fonts = 1;
    // Counts from 1, so the handle is never null, which would mean failure.
    return reinterpret_cast<HANDLE>(uintptr_t(memBytes.size()));
  }
  static BOOL WINAPI RemoveMem(HANDLE) { return ++removedMem, TRUE; }
  static BOOL WINAPI RemoveFile(LPCSTR, DWORD, PVOID) { return ++removedFiles, TRUE; }
  static void Reset() {
    files.clear();
    fileBytes.clear();
    memBytes.clear();
    removedMem = removedFiles = 0;
  }
};

TEST_F(MkvFiles, AttachedFontsInstallAndGo) {
  zrtest::TempDir tmp;
  // Declared after tmp, so the variable is restored before the directory object is destroyed.
  zrtest::EnvVarScope env("TMPDIR", tmp.path().c_str());
  Bytes font = Load(Path("font.ttf"));
  Opened o(Path("multi.mkv"));
  ASSERT_EQ(o.file.Open(), S_OK);
  ASSERT_EQ(o.file.m_Segment.Attachments.size(), 1u);
  // Refers into Attachments, which later blocks assign anew, so use it only for the checks right
  // below.
  const CMkvAttachedFile& a = o.file.m_Segment.Attachments[0].at(0);
  EXPECT_EQ(a.FileName, u"font.ttf");
  EXPECT_EQ(a.FileMimeType, "application/x-truetype-font");
  EXPECT_EQ(a.FileDataSize, font.size());

  CFontInstaller::EntryPoints e;
  e.AddFontResourceExA = FakeFonts::AddFile;
  e.AddFontMemResourceEx = FakeFonts::AddMem;
  e.RemoveFontMemResourceEx = FakeFonts::RemoveMem;
  e.RemoveFontResourceExA = FakeFonts::RemoveFile;
  {
    // As a private font file, removed with the installer.
    FakeFonts::Reset();
    FakeFonts::addFileResult = 1;
    CFontInstaller fonts(e);
    fonts.InstallAttachedFonts(&o.file);
    ASSERT_EQ(FakeFonts::files.size(), 1u);
    EXPECT_EQ(FakeFonts::fileBytes[0], font);
    EXPECT_EQ(fonts.FontFiles().size(), 1u);
    EXPECT_EQ(GetFileAttributesA(FakeFonts::files[0].c_str()) != INVALID_FILE_ATTRIBUTES, true);
    fonts.RemoveFonts();
    EXPECT_EQ(FakeFonts::removedFiles, 1);
    EXPECT_EQ(GetFileAttributesA(FakeFonts::files[0].c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    // Refused as a file: installed from memory, the temporary file gone at once.
    FakeFonts::Reset();
    FakeFonts::addFileResult = 0;
    {
      CFontInstaller fonts(e);
      fonts.InstallAttachedFonts(&o.file);
      EXPECT_EQ(fonts.MemoryFontCount(), 1u);
      ASSERT_EQ(FakeFonts::memBytes.size(), 1u);
      EXPECT_EQ(FakeFonts::memBytes[0], font);
      ASSERT_EQ(FakeFonts::files.size(), 1u);
      // Checked while the installer still exists: the file does not wait for its destruction.
      EXPECT_EQ(GetFileAttributesA(FakeFonts::files[0].c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // RemoveFonts was not called here, so the one removal comes from the installer's destructor at
    // the end of the inner scope.
    EXPECT_EQ(FakeFonts::removedMem, 1);
  }
  {
    // Other mime types are left alone; without the font functions nothing happens.
    CMkvFile& f = o.file;
    // The cases share one file object, so the attachments are put back after being changed.
    auto saved = f.m_Segment.Attachments;
    FakeFonts::Reset();
    // Near misses: a parameter added, another font type and the last letter cut off. The type must
    // match as a whole, not by prefix.
    for (const char* mime : {"application/x-truetype-font; x", "font/ttf", "application/x-truetype-fon"}) {
      f.m_Segment.Attachments[0][0].FileMimeType = mime;
      CFontInstaller fonts(e);
      fonts.InstallAttachedFonts(&f);
    }
    EXPECT_TRUE(FakeFonts::files.empty());
    EXPECT_TRUE(FakeFonts::memBytes.empty());
    f.m_Segment.Attachments = saved;
    CFontInstaller none{CFontInstaller::EntryPoints()};
    none.InstallAttachedFonts(&f);
    EXPECT_EQ(none.MemoryFontCount(), 0u);
    EXPECT_TRUE(none.FontFiles().empty());
  }
  {
    // A FileData size beyond the stream or the bound installs nothing.
    FakeFonts::Reset();
    FakeFonts::addFileResult = 1;
    auto saved = o.file.m_Segment.Attachments;
    // A size far past the end, one equal to the whole stream, which cannot fit as the data starts
    // after byte 0, and one just over the installer's bound.
    for (uint64_t size : {uint64_t(0xFFFFFFFF), o.file.GetEnd(), CFontInstaller::kMaxFontBytes + 1}) {
      o.file.m_Segment.Attachments[0][0].FileDataSize = size;
      CFontInstaller fonts(e);
      fonts.InstallAttachedFonts(&o.file);
    }
    EXPECT_TRUE(FakeFonts::files.empty());
    o.file.m_Segment.Attachments = saved;
  }
}

}  // namespace
