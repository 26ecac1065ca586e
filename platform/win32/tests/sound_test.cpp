// Wave sounds: the images ffmpeg writes read back to the samples ffmpeg decodes, and the playing
// rules of sndPlaySound with a sink of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <utility>

#include "child_process.h"
#include "win32/desktop.h"
#include "zr_test.h"

namespace {

// ReadFileBytes gives a string, while the images are compared and parsed as bytes.
std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

TEST(WaveTest, ReadsWhatFfmpegWritesAsFfmpegDecodesIt) {
  // Each raw format stores samples just as its codec does, so ffmpeg's raw file must equal the
  // parsed data byte for byte.
  struct Case {
    const char* codec;
    const char* raw;  // ffmpeg's raw format of the same samples
    int channels;
    int rate;
    int bits;
    bool isFloat;
  } cases[] = {{"pcm_s16le", "s16le", 2, 22050, 16, false},
               {"pcm_u8", "u8", 1, 8000, 8, false},
               {"pcm_s24le", "s24le", 2, 48000, 24, false},  // the extensible form
               {"pcm_s32le", "s32le", 1, 44100, 32, false},
               {"pcm_f32le", "f32le", 6, 44100, 32, true}};
  zrtest::TempDir dir;
  for (const Case& c : cases) {
    const std::string wav = dir.file(std::string(c.codec) + ".wav");
    const std::string raw = dir.file(std::string(c.codec) + ".raw");
    const std::string channels = std::to_string(c.channels), rate = std::to_string(c.rate);
    ASSERT_EQ(zrtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                                  "-ac", channels, "-ar", rate, "-c:a", c.codec, wav}),
              0);
    ASSERT_EQ(zrtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", c.raw, "-c:a", c.codec, raw}), 0);
    std::vector<BYTE> image = Bytes(zrtest::ReadFileBytes(wav));
    win32::WaveSound sound;
    ASSERT_TRUE(win32::ParseWave(image.data(), image.size(), &sound)) << c.codec;
    EXPECT_EQ(sound.channels, c.channels) << c.codec;
    EXPECT_EQ(sound.samplesPerSec, DWORD(c.rate)) << c.codec;
    EXPECT_EQ(sound.bitsPerSample, c.bits) << c.codec;
    EXPECT_EQ(sound.isFloat, c.isFloat) << c.codec;
    EXPECT_TRUE(sound.data == Bytes(zrtest::ReadFileBytes(raw))) << c.codec;

    // Cut short: the whole frames that are there.
    const size_t frame = size_t(c.channels) * (c.bits / 8);
    // The samples end the file, so the cut takes only sample bytes. A six-channel float frame has
    // 6 * 4 = 24 bytes and 1000 is no multiple of it (41 frames make 984), so there the cut falls
    // inside a frame and the broken one must be dropped.
    std::vector<BYTE> cut(image.begin(), image.end() - 1000);
    ASSERT_TRUE(win32::ParseWave(cut.data(), cut.size(), &sound)) << c.codec;
    EXPECT_EQ(sound.data.size() % frame, 0u);
    // The allowance of 200 bytes is for the headers before the samples, that of one frame for the
    // broken frame dropped at the end.
    EXPECT_GE(sound.data.size(), image.size() - 1000 - 200 - frame);
  }
}

TEST(WaveTest, RefusesWhatIsNotAPlayableWave) {
  auto le32 = [](std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(char(v >> (8 * i)));
  };
  // Builds the smallest image with one format and one data chunk: 12 bytes of RIFF header, 24 of
  // format and 16 of data, 52 in all. The sizes are written truthfully, so a refusal is due to the
  // arguments.
  auto make = [&](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits, bool dataFirst) {
    std::string fmt = "fmt ";
    le32(&fmt, 16);
    fmt += std::string{char(tag), char(tag >> 8), char(channels), char(channels >> 8)};
    le32(&fmt, rate);
    le32(&fmt, rate * align);
    fmt += std::string{char(align), char(align >> 8), char(bits), char(bits >> 8)};
    std::string data = "data";
    le32(&data, 8);
    data += std::string(8, '\x10');
    std::string body = "WAVE" + (dataFirst ? data + fmt : fmt + data);
    std::string riff = "RIFF";
    le32(&riff, uint32_t(body.size()));
    return Bytes(riff + body);
  };
  win32::WaveSound sound;
  // The bad images below are variations of this one, which must parse; otherwise their refusals
  // would prove nothing.
  std::vector<BYTE> good = make(1, 2, 22050, 4, 16, false);
  EXPECT_TRUE(win32::ParseWave(good.data(), good.size(), &sound));
  const std::vector<BYTE> bad[] = {
      make(1, 2, 22050, 4, 16, true),   // data before its format
      make(2, 2, 22050, 4, 16, false),  // ADPCM
      make(1, 2, 22050, 3, 16, false),  // a block that is not a frame
      make(1, 0, 22050, 0, 16, false),  // no channels
      make(1, 2, 0, 4, 16, false),      // no rate
      make(3, 1, 22050, 2, 16, false),  // 16-bit float
      make(1, 1, 22050, 2, 12, false),  // bits that are no container
  };
  for (const auto& image : bad) EXPECT_FALSE(win32::ParseWave(image.data(), image.size(), &sound));
  std::vector<BYTE> noRiff = good;
  noRiff[0] = 'X';
  EXPECT_FALSE(win32::ParseWave(noRiff.data(), noRiff.size(), &sound));
  // The samples begin at byte 12 + 24 + 8 = 44, so a shorter image lacks part of a header.
  for (size_t n = 0; n < 44; ++n) EXPECT_FALSE(win32::ParseWave(good.data(), n, &sound)) << n;
}

// A sink that plays until the test lets it end or the player stops it.
struct Sink {
  // Guards the fields below: Play writes them on the player's thread while the test reads them on
  // its own.
  std::mutex lock;
  std::condition_variable changed;
  // Running totals that are not reset; a stopped sound counts in ended as well.
  int started = 0, ended = 0, stopped = 0;
  // Stays set until a test clears it, so sounds started meanwhile end at once.
  bool release = false;
  std::thread::id thread;
  DWORD lastRate = 0;
  win32::WaveSound last;

  // Holds the lock except while it waits, so a test that holds it sees the counts standing still.
  // A sound both released and stopped counts as stopped.
  bool Play(const win32::WaveSound& sound, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> g(lock);
    ++started;
    thread = std::this_thread::get_id();
    lastRate = sound.samplesPerSec;
    last = sound;
    changed.notify_all();
    // The stop flag is set without this lock: look again at each wake-up and at most every 5 ms.
    while (!release && !stop) changed.wait_for(g, std::chrono::milliseconds(5));
    if (stop) ++stopped;
    ++ended;
    changed.notify_all();
    return true;
  }
  void WaitStarted(int n) {
    std::unique_lock<std::mutex> g(lock);
    // Compares with the running total, so a sound that started before this call is not missed.
    changed.wait(g, [&] { return started >= n; });
  }
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string wav = dir_.file("chime.wav");
    ASSERT_EQ(zrtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=880:duration=0.1",
                                  "-ar", "16000", "-c:a", "pcm_s16le", wav}),
              0);
    // The same sound as a path and as bytes in memory. Both are members so that they last while an
    // asynchronous sound may still use them.
    file_ = wav;
    image_ = zrtest::ReadFileBytes(wav);
    // The sink refers to this fixture, so TearDown has to wait for the sounds and put the old sink
    // back before the fixture goes.
    previous_ = win32::SetSoundSink([this](const win32::WaveSound& s, const std::atomic<bool>& stop) {
      return sink_.Play(s, stop);
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> g(sink_.lock);
      // Without this, WaitForSounds would wait for a sink that does not end. The lock is given up
      // before that wait because Play needs it to finish.
      sink_.release = true;
    }
    sink_.changed.notify_all();
    win32::WaitForSounds();
    win32::SetSoundSink(previous_);
  }
  zrtest::TempDir dir_;
  std::string file_, image_;
  Sink sink_;
  win32::SoundSink previous_;
};

TEST_F(SoundTest, AsynchronousSoundsReturnAtOnceAndANewOneStopsTheOld) {
  ASSERT_TRUE(sndPlaySoundA(image_.data(), SND_MEMORY | SND_ASYNC | SND_NODEFAULT));
  sink_.WaitStarted(1);
  EXPECT_NE(sink_.thread, std::this_thread::get_id());
  EXPECT_EQ(sink_.lastRate, 16000u);
  EXPECT_FALSE(sndPlaySoundA(file_.c_str(), SND_ASYNC | SND_NOSTOP)) << "one is playing";
  // With SND_MEMORY the pointer leads to a wave image and not to text, so the wide call takes the
  // same bytes.
  ASSERT_TRUE(sndPlaySoundW(reinterpret_cast<LPCWSTR>(image_.data()), SND_MEMORY | SND_ASYNC));
  sink_.WaitStarted(2);
  {
    std::lock_guard<std::mutex> g(sink_.lock);
    // Checked as soon as the second sound has started: the player must have ended the first before
    // it began the second.
    EXPECT_EQ(sink_.stopped, 1) << "the first was stopped";
  }
  // A null sound stops the one playing. The totals are read straight after, so the call may return
  // only once the sink has ended.
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
  std::lock_guard<std::mutex> g(sink_.lock);
  EXPECT_EQ(sink_.stopped, 2);
  EXPECT_EQ(sink_.ended, 2);
}

TEST_F(SoundTest, SynchronousSoundsPlayOnTheCallersThread) {
  {
    std::lock_guard<std::mutex> g(sink_.lock);
    // Set beforehand: the sound plays on this very thread, which could not release it later.
    sink_.release = true;
  }
  std::u16string wide(file_.begin(), file_.end());
  ASSERT_TRUE(sndPlaySoundW(reinterpret_cast<LPCWSTR>(wide.c_str()), SND_SYNC));
  std::lock_guard<std::mutex> g(sink_.lock);
  EXPECT_EQ(sink_.started, 1);
  EXPECT_EQ(sink_.ended, 1);
  EXPECT_EQ(sink_.thread, std::this_thread::get_id());
  // The lock is still held here and is not recursive, so these two calls must fail before they
  // reach the sink.
  EXPECT_FALSE(sndPlaySoundA(dir_.file("missing.wav").c_str(), SND_SYNC | SND_NODEFAULT));
  EXPECT_FALSE(sndPlaySoundA("not a wave", SND_MEMORY | SND_SYNC));
}

// The tone's pitch in Hz from its rising zero crossings, and its length in ms.
std::pair<double, double> PitchAndLength(const win32::WaveSound& s) {
  std::vector<int16_t> samples(s.data.size() / 2);
  std::memcpy(samples.data(), s.data.data(), samples.size() * 2);
  // One rising crossing per cycle. A 440 Hz tone of 250 ms has 110 cycles; if one is lost at an
  // edge, 109 / 0.25 gives 436 Hz, well within the 5 % the test allows.
  int rising = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
  const double seconds = double(samples.size()) / s.samplesPerSec;
  return {rising / seconds, seconds * 1000};
}

TEST_F(SoundTest, MessageBeepPlaysTheAlertOfItsKindWithoutWaitingAndLeavesASoundPlaying) {
  struct Case {
    UINT type;
    double hz, ms;
  } cases[] = {{0, 880, 120}, {0xFFFFFFFF, 880, 120}, {MB_ICONHAND, 440, 250}, {MB_ICONEXCLAMATION, 660, 180},
               {MB_ICONASTERISK, 1047, 120}, {MB_ICONQUESTION, 1047, 120}};
  int played = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(MessageBeep(c.type));
    // The sink's total goes on across the cases, so each beep waits for the next number and not
    // for 1.
    sink_.WaitStarted(++played);
    {
      std::lock_guard<std::mutex> g(sink_.lock);
      EXPECT_NE(sink_.thread, std::this_thread::get_id()) << "the caller does not wait";
      ASSERT_EQ(sink_.last.channels, 1);
      ASSERT_EQ(sink_.last.bitsPerSample, 16);
      const auto [hz, ms] = PitchAndLength(sink_.last);
      EXPECT_NEAR(hz, c.hz, c.hz * 0.05);
      EXPECT_NEAR(ms, c.ms, 1);
      sink_.release = true;
    }
    sink_.changed.notify_all();
    win32::WaitForSounds();
    std::lock_guard<std::mutex> g(sink_.lock);
    // Cleared only after the sound has ended, so that the next beep is held again while it is
    // examined.
    sink_.release = false;
  }
  // A sound playing is not cut short by a beep, and the beep is not played over it.
  ASSERT_TRUE(sndPlaySoundA(image_.data(), SND_MEMORY | SND_ASYNC | SND_NODEFAULT));
  sink_.WaitStarted(++played);
  // TRUE although no beep is played: the sink's total must stay as it was.
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  std::lock_guard<std::mutex> g(sink_.lock);
  EXPECT_EQ(sink_.started, played);
  EXPECT_EQ(sink_.stopped, 0);
}

// Without a sound device (ALSA's configuration names none) a sound plays silently at once.
TEST(SoundDeviceTest, WithoutADeviceSoundsAreSilent) {
  zrtest::TempDir dir;
  zrtest::WriteFileBytes(dir.file("asound.conf"), "\n");
  zrtest::EnvVarScope config("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str());
  const std::string wav = dir.file("a.wav");
  ASSERT_EQ(zrtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=5", "-c:a",
                                "pcm_s16le", wav}),
            0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sndPlaySoundA(wav.c_str(), SND_SYNC));
  EXPECT_TRUE(sndPlaySoundA(wav.c_str(), SND_ASYNC));
  win32::WaitForSounds();
  EXPECT_TRUE(MessageBeep(MB_ICONERROR));
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  win32::WaitForSounds();
  // One sound played at its real speed would take 5 s and so pass the limit alone. The
  // asynchronous one counts too, since WaitForSounds comes before the clock is read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "5 s of sound took its time";
}

}  // namespace
