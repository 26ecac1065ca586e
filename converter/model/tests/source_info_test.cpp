// The source of a task: its kind from the path, its facts from the library's media information
// (checked on clips made by ffmpeg), its stored record and its streams.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "model/source_info.h"
#include "model_runtime.h"

namespace {

using modeltest::Bytes;

class SourceInfoTest : public modeltest::ModelRuntimeTest {};

// A source info whose record the test sets field by field.
class RecordSourceInfo : public CQVCONVSourceInfo {
 public:
  // Sets the protected fields directly, so no file has to exist at the path. The values must agree
  // with Golden below, which spells out the same record by hand. The file size needs more than 32
  // bits: 0x123456789 is stored as 89 67 45 23 01 00 00 00, so dropping the upper half would show.
  void Fill() {
    m_strPath = "/media/clip.mp4";
    m_bDVD = 0;
    m_dDuration = 12.5;
    m_bHasAudio = 1;
    m_bHasVideo = 1;
    m_bCapability1 = m_bCapability2 = m_bCapability3 = 1;
    m_nWidth = 320;
    m_nHeight = 240;
    m_nReserved = 7;
    m_strVideoSubtype = "{34363248-0000-0010-8000-00AA00389B71}";
    m_strAudioSubtype = "{000000FF-0000-0010-8000-00AA00389B71}";
    m_nFileSize = 0x123456789ull;
  }
};

// The record in stored order: path, DVD flag, duration, five flags, width, height, reserved value,
// the two subtypes and the file size. Texts carry a one-byte length, here 15 for the path and 38
// for each subtype, and the whole comes to 146 bytes. A change of order or width here means that
// records stored earlier no longer load.
std::vector<BYTE> Golden() {
  return Bytes()
      .str("/media/clip.mp4")
      .u32(0)
      .f64(12.5)
      .u32(1)
      .u32(1)
      .u32(1)
      .u32(1)
      .u32(1)
      .u32(320)
      .u32(240)
      .u32(7)
      .str("{34363248-0000-0010-8000-00AA00389B71}")
      .str("{000000FF-0000-0010-8000-00AA00389B71}")
      .u64(0x123456789ull)
      .b;
}

TEST_F(SourceInfoTest, RecordIsByteExactBothWays) {
  SmartPtr<RecordSourceInfo> info = new RecordSourceInfo;
  info->Fill();
  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { info->Serialize(ar); });
  EXPECT_EQ(Golden(), bytes);

  SmartPtr<CQVCONVSourceInfo> loaded = new CQVCONVSourceInfo;
  modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
  // Storing again compares the whole record at once, including fields that no later line asks for,
  // such as the duration.
  EXPECT_EQ(bytes, modeltest::Store([&](CArchive& ar) { loaded->Serialize(ar); }));
  EXPECT_EQ(CString("/media/clip.mp4"), loaded->m_strPath);
  EXPECT_EQ(CSize(320, 240), loaded->GetVideoSize());
  EXPECT_EQ(0x123456789ull, loaded->GetFileSize());
  EXPECT_EQ(7, loaded->GetReservedValue());
  EXPECT_FALSE(loaded->IsMP3Audio());
}

TEST_F(SourceInfoTest, TruncatedRecordRaisesTheArchiveError) {
  const std::vector<BYTE> golden = Golden();
  // Of the 146 bytes, 0 ends before the path's length, 5 inside the path, 20 between the DVD flag
  // and the duration (1 + 15 + 4 = 20), and 145 one byte short of the file size.
  for (size_t cut : {size_t(0), size_t(5), size_t(20), golden.size() - 1}) {
    std::vector<BYTE> bytes(golden.begin(), golden.begin() + cut);
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo;
    bool failed = false;
    try {
      modeltest::Load(bytes, [&](CArchive& ar) { info->Serialize(ar); });
    } catch (CArchiveException* e) {
      // Archive errors are thrown as pointers that the catcher has to delete. If loading ends
      // normally or with another cause, failed stays false and the check below names the cut.
      failed = e->m_cause == CArchiveException::endOfFile;
      e->Delete();
    }
    EXPECT_TRUE(failed) << cut;
  }
}

TEST_F(SourceInfoTest, KindFromThePath) {
  const std::string dvd = Out("disc/VIDEO_TS");
  // The .ifo is created empty, so the picture size and the streams checked below cannot have been
  // read from it; they follow from the path.
  ASSERT_EQ(0, system(("mkdir -p '" + dvd + "' && touch '" + dvd + "/video_ts.ifo'").c_str()));
  SmartPtr<CQVCONVSourceInfo> disc = new CQVCONVSourceInfo((dvd + "/video_ts.ifo").c_str());
  EXPECT_TRUE(disc->IsDVD());
  EXPECT_TRUE(disc->HasAudio() && disc->HasVideo());
  EXPECT_EQ(CSize(720, 576), disc->GetVideoSize());
  EXPECT_FALSE(disc->HasDuration());
  EXPECT_EQ(0u, disc->GetFileSize());
  EXPECT_TRUE(disc->GetCapabilityFlag1() && disc->GetCapabilityFlag2() && disc->GetCapabilityFlag3());

  // Nothing here creates this file, so the audio-only answer rests on the path alone. The
  // upper-case extension has to be recognised too.
  SmartPtr<CQVCONVSourceInfo> track = new CQVCONVSourceInfo("/cdrom/track01.CDA");
  EXPECT_FALSE(track->IsDVD());
  EXPECT_TRUE(track->HasAudio());
  EXPECT_FALSE(track->HasVideo());
  EXPECT_EQ(CSize(0, 0), track->GetVideoSize());
}

TEST_F(SourceInfoTest, MediaFilesAreReadThroughTheLibrary) {
  // Two names are traps: tone.cda.mp3 has .cda in the middle and must not be taken for a CD track,
  // and mp3.wav holds MP3 audio in a WAV file, so IsMP3Audio has to go by the stream and not by
  // the extension.
  struct Case {
    const char* name;
    const char* codecs;
    bool video, audio, mp3;
  } cases[] = {
      {"av.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest", true, true, false},
      {"video.avi", "-c:v mpeg4", true, false, false},
      {"tone.cda.mp3", "-c:a libmp3lame -b:a 64k", false, true, true},
      {"mp3.wav", "-c:a libmp3lame -b:a 64k -f wav", false, true, true},
  };
  for (const Case& c : cases) {
    const std::string path = Clip(c.name, c.codecs, c.video, c.audio);
    SmartPtr<CQVCONVSourceInfo> info;
    try {
      info = new CQVCONVSourceInfo(path.c_str());
    } catch (const CZRException& e) {
      // A clip the library refuses is reported by name and the loop goes on, so one failure does
      // not hide the results of the others.
      ADD_FAILURE() << c.name << ": " << e.GetMessage();
      continue;
    }
    EXPECT_EQ(c.video, info->HasVideo() != 0) << c.name;
    EXPECT_EQ(c.audio, info->HasAudio() != 0) << c.name;
    EXPECT_EQ(c.mp3, info->IsMP3Audio() != 0) << c.name << " " << LPCSTR(info->GetAudioSubtype());
    EXPECT_EQ(c.video ? CSize(64, 48) : CSize(0, 0), info->GetVideoSize()) << c.name;
    EXPECT_TRUE(info->HasDuration()) << c.name;
    EXPECT_NEAR(1.0, info->GetDuration(), 0.2) << c.name;
    struct stat st{};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(ULONGLONG(st.st_size), info->GetFileSize()) << c.name;
    EXPECT_FALSE(info->IsDVD());
    if (!c.audio) EXPECT_TRUE(info->GetAudioSubtype().IsEmpty());
    // What was read comes back from the record unchanged.
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { info->Serialize(ar); });
    SmartPtr<CQVCONVSourceInfo> copy = new CQVCONVSourceInfo;
    modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
    EXPECT_EQ(bytes, modeltest::Store([&](CArchive& ar) { copy->Serialize(ar); }));
  }
}

// A picture whose pixels are not square is shown wider or narrower than it is stored: 720 x 576 at
// 64:45 (PAL 16:9) as 1024 x 576, at 16:15 (PAL 4:3) as 768 x 576; square pixels as stored. The
// shape is not part of the record: a loaded record gives the stored size.
TEST_F(SourceInfoTest, DisplaySizeFollowsThePixelShape) {
  const struct {
    const char* pixels;
    CSize shown;
  } cases[] = {{"64/45", CSize(1024, 576)}, {"16/15", CSize(768, 576)}, {"1/1", CSize(720, 576)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    // The shown width goes into the name (pal-1024.mp4, pal-768.mp4, pal-720.mp4), so the three
    // clips do not overwrite one another.
    const std::string path = Out(std::string("pal-") + std::to_string(c.shown.cx) + ".mp4");
    ASSERT_TRUE(fftest::MakeFile(path, std::string("-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 -vf setsar=") +
                                           c.pixels + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p"));
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(path.c_str());
    EXPECT_EQ(CSize(720, 576), info->GetVideoSize());
    EXPECT_EQ(c.shown, info->GetVideoDisplaySize());
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { info->Serialize(ar); });
    SmartPtr<CQVCONVSourceInfo> copy = new CQVCONVSourceInfo;
    modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
    EXPECT_EQ(CSize(720, 576), copy->GetVideoDisplaySize());
  }
}

TEST_F(SourceInfoTest, BadPathsAndFilesAreRefusedWithTheirTexts) {
  const std::string junk = Out("junk.mp4");
  ASSERT_EQ(0, system(("head -c 4096 /dev/urandom > '" + junk + "'").c_str()));
  // The second path has 260 characters and gets the file-name text although no such file exists,
  // so the length is judged before the file is looked for. The junk file does exist and is refused
  // for its content, with the same text as a missing one.
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {"", "Invalid or empty file name"},
      {"/" + std::string(259, 'a'), "Invalid or empty file name"},
      {Out("missing.mp4"), "Invalid source file specified."},
      {junk, "Invalid source file specified."},
  };
  for (const Case& c : cases) {
    try {
      SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(c.path.c_str());
      ADD_FAILURE() << c.path;
    } catch (const CZRException& e) {
      EXPECT_STREQ(c.text, e.GetMessage()) << c.path;
    }
  }
}

TEST_F(SourceInfoTest, DurationTest) {
  class Timed : public CQVCONVSourceInfo {
   public:
    // Sets the duration without a file. 0.0004 s is under half a millisecond, so a HasDuration
    // that rounded to milliseconds would answer wrongly.
    explicit Timed(double d) { m_dDuration = d; }
  };
  SmartPtr<Timed> shortOne = new Timed(0.0004);
  EXPECT_TRUE(shortOne->HasDuration());
  SmartPtr<Timed> none = new Timed(0.0);
  EXPECT_FALSE(none->HasDuration());
}

TEST_F(SourceInfoTest, LocalProxy) {
  SmartPtr<CQVCONVLocalSourceFileProxy> proxy = new CQVCONVLocalSourceFileProxy("/media/a.mp4");
  EXPECT_EQ(0, proxy->GetState());
  EXPECT_EQ(0, proxy->GetPreparePercent());
  EXPECT_EQ(CString("/media/a.mp4"), proxy->GetLocalPath());
  try {
    proxy->Prepare();
    ADD_FAILURE();
  } catch (const CZRInternalException& e) {
    EXPECT_STREQ("An internal error occurred", e.GetMessage());
  }
}

// Keeps the message ids in order of arrival, so one comparison with a list checks their number and
// order together.
class CountingObserver : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
  std::vector<int> ids;
};

TEST_F(SourceInfoTest, StreamsRecordKeepsOnlyAvailableStreams) {
  // 31 makes the streams of bits 0 to 4 available. Loading 63 asks for bit 5 as well, which is
  // dropped: 63 & 31 = 31. The selection was 31 before, yet the load sends StreamsInfoChanged
  // once, so observers must not take the message as proof of a new value.
  SmartPtr<CQVCONVStreamsInfo> streams = new CQVCONVStreamsInfo(31);
  EXPECT_EQ(Bytes().u32(31).b, modeltest::Store([&](CArchive& ar) { streams->Serialize(ar); }));
  SmartPtr<CountingObserver> observer = new CountingObserver;
  streams->Attach(observer);
  modeltest::Load(Bytes().u32(63).b, [&](CArchive& ar) { streams->Serialize(ar); });
  EXPECT_EQ(31u, streams->m_nSelected);
  EXPECT_EQ(std::vector<int>{CQVCONVStreamsInfo::StreamsInfoChanged}, observer->ids);
  modeltest::Load(Bytes().u32(2).b, [&](CArchive& ar) { streams->Serialize(ar); });
  EXPECT_EQ(2u, streams->m_nSelected);
  streams->Detach(observer);
}

}  // namespace
