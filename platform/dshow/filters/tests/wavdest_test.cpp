// WAV Dest into the file writer: the file is the RIFF header, the fmt chunk from the input
// format and exactly the bytes fed, with the sizes written at the end (or at a stop).
#include <gtest/gtest.h>

#include <mmreg.h>
#include <zr_sysfilters.h>

#include "ff_support.h"
#include "mux_support.h"
#include "zr_test.h"

namespace {

using muxtest::Graph;
using muxtest::PushSource;
using muxtest::U32;

// Runs WAV Dest inside a small filter graph and checks the file it leaves behind. Each test
// connects a source to the dest and writer pair, runs the graph, feeds it, and reads the file only
// after Stop. The Graph is a local of each test, so it is gone before TearDown closes COM.
class WavDestTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // wav dest -> file writer on `path`.
  IBaseFilter* AddDestAndWriter(Graph& g, const std::string& path) {
    return muxtest::AddWithWriter(g, CLSID_ZrWavDest, u"WAV Dest", path);
  }
  zrtest::TempDir dir_;
};

struct PcmCase {
  const char* name;
  WORD channels;
  DWORD rate;
  WORD bits;
  std::vector<std::string> blocks;
  const char* header;  // hex of the 44 header bytes
};

class WavDestPcm : public WavDestTest, public ::testing::WithParamInterface<PcmCase> {};

TEST_P(WavDestPcm, FileIsHeaderPlusTheBytesFed) {
  const PcmCase& c = GetParam();
  std::string path = dir_.file("out.wav");
  Graph g;
  PushSource* src = new PushSource(muxtest::PcmType(c.channels, c.rate, c.bits));
  ASSERT_EQ(S_OK, g.Add(src, u"src"));
  IBaseFilter* dest = AddDestAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(src, dest));
  ASSERT_EQ(S_OK, g.control->Run());
  std::string fed;
  REFERENCE_TIME t = 0;
  for (const std::string& b : c.blocks) {
    ASSERT_EQ(S_OK, src->Push(b, t, t + 1000));
    t += 1000;
    fed += b;
  }
  ASSERT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  std::string f = fftest::ReadFile(path);
  // Guards the substr calls below, since substr(44) throws on a shorter file.
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(std::string(c.header), muxtest::Hex(f.substr(0, 44)));
  // A RIFF chunk of odd length is followed by one zero byte that its own size leaves out.
  // mono8_odd feeds 3 + 2 = 5 bytes: the data size stays 5, the RIFF size is 36 + 5 + 1 = 42 (2a
  // hex) and the file is 50 bytes long.
  std::string pad = (fed.size() & 1) ? std::string(1, '\0') : std::string();
  EXPECT_EQ(fed + pad, f.substr(44));
}

// Numbers in the header are little-endian. stereo16 feeds 4 + 8 + 4 = 16 bytes, so the data size
// is 10 hex and the RIFF size 36 + 16 = 52 (34 hex). Its byte rate is 44100 * 4 = 176400, written
// 10b10200.
INSTANTIATE_TEST_SUITE_P(
    Formats, WavDestPcm,
    ::testing::Values(
        PcmCase{"stereo16", 2, 44100, 16, {"abcd", "efghijkl", "mnop"},
                "52494646" "34000000" "57415645" "666d7420" "10000000"
                "0100" "0200" "44ac0000" "10b10200" "0400" "1000"
                "64617461" "10000000"},
        PcmCase{"mono8_odd", 1, 8000, 8, {"abc", "de"},
                "52494646" "2a000000" "57415645" "666d7420" "10000000"
                "0100" "0100" "401f0000" "401f0000" "0100" "0800"
                "64617461" "05000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WavDestTest, NonPcmFormatKeepsItsExtendedFmtChunk) {
  std::string path = dir_.file("float.wav");
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  w.nChannels = 1;
  w.nSamplesPerSec = 1000;
  w.wBitsPerSample = 32;
  w.nBlockAlign = 4;
  w.nAvgBytesPerSec = 4000;
  CMediaType mt;
  CreateAudioMediaType(&w, &mt, TRUE);
  Graph g;
  PushSource* src = new PushSource(mt);
  ASSERT_EQ(S_OK, g.Add(src, u"src"));
  IBaseFilter* dest = AddDestAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(src, dest));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(S_OK, src->Push("12345678", 0, 1));
  ASSERT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  std::string f = fftest::ReadFile(path);
  // The fmt chunk is 18 bytes (12 hex) instead of 16 because the zero cbSize field is written too.
  // The RIFF size is 4 + (8 + 18) + (8 + 8) = 46 (2e hex).
  EXPECT_EQ("52494646" "2e000000" "57415645" "666d7420" "12000000"
            "0300" "0100" "e8030000" "a00f0000" "0400" "2000" "0000"
            "64617461" "08000000" "3132333435363738",
            muxtest::Hex(f));
}

TEST_F(WavDestTest, StopBeforeTheEndStillWritesTheSizes) {
  std::string path = dir_.file("cut.wav");
  Graph g;
  PushSource* src = new PushSource(muxtest::PcmType(1, 8000, 16));
  ASSERT_EQ(S_OK, g.Add(src, u"src"));
  IBaseFilter* dest = AddDestAndWriter(g, path);
  ASSERT_EQ(S_OK, g.Connect(src, dest));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(S_OK, src->Push(std::string(100, 'x'), 0, 1));
  // End is not called, so stopping the graph is the only thing that can make the sizes be written.
  ASSERT_EQ(S_OK, g.control->Stop());
  std::string f = fftest::ReadFile(path);
  ASSERT_EQ(144u, f.size());
  // The RIFF size leaves out its own 8-byte chunk header: 144 - 8 = 136.
  EXPECT_EQ(136u, U32(f, 4));
  EXPECT_EQ(100u, U32(f, 40));
}

TEST_F(WavDestTest, WaveClipThroughSplitterIsCopiedSampleForSample) {
  std::string src = dir_.file("src.wav");
  std::string dst = dir_.file("copy.wav");
  ASSERT_TRUE(fftest::MakeClip(src, "-c:a pcm_s16le -ac 2", false, true, 1.0));
  Graph g;
  IBaseFilter* reader = nullptr;
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &reader));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  g.Add(reader, u"source");
  g.Add(splitter, u"splitter");
  // Both pointers are still used below, so from here they rely on the references the graph holds.
  reader->Release();
  splitter->Release();
  IFileSourceFilter* fs = nullptr;
  reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(src.begin(), src.end());
  // The reader needs its file before it is connected, because the connection lets the splitter
  // read the stream.
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  ASSERT_EQ(S_OK, g.Connect(reader, splitter));
  IBaseFilter* dest = AddDestAndWriter(g, dst);
  ASSERT_EQ(S_OK, g.Connect(splitter, dest));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  // The PCM of both files, as ffmpeg reads it.
  std::string a = fftest::Run("ffmpeg -v error -i '" + src + "' -f s16le -");
  std::string b = fftest::Run("ffmpeg -v error -i '" + dst + "' -f s16le -");
  // One second of 44100 stereo frames at 4 bytes each is 176400 bytes, which also rules out two
  // equal but empty outputs.
  EXPECT_EQ(44100u * 4, a.size());
  EXPECT_TRUE(a == b);
  std::string f = fftest::ReadFile(dst);
  EXPECT_EQ(f.size() - 8, U32(f, 4));
  EXPECT_EQ(44100u * 4, U32(f, 40));
}

}  // namespace
