// Wave sounds played on the default ALSA device, and the alert of MessageBeep.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "shellplat_utf.h"
#include "win32/desktop.h"
#include "win32/system.h"

namespace win32 {

namespace {

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter: 2C
// 01 00 00 gives 300.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

constexpr WORD kFormatPcm = 1;
constexpr WORD kFormatFloat = 3;
constexpr WORD kFormatExtensible = 0xFFFE;
constexpr size_t kLargestFile = 64u << 20;

// ALSA's own messages would go to standard error; a missing device is not worth a word.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ParseWave lets through only 8, 16, 24 and 32 bits, so the default case means 32. The 24-bit
// format is the packed one of three bytes a sample, which agrees with the bitsPerSample / 8 used
// in PlayOnAlsa.
snd_pcm_format_t AlsaFormat(const WaveSound& s) {
  if (s.isFloat) return SND_PCM_FORMAT_FLOAT_LE;
  switch (s.bitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
  }
}

// The sink used when none is set. It blocks until the sound has played or stop is seen. False
// means the device could not be opened, set up or recovered, and that also ends a looped sound in
// Play.
bool PlayOnAlsa(const WaveSound& sound, const std::atomic<bool>& stop) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting: a device busy elsewhere must not hold the caller.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  // Back to blocking mode once the device is open: snd_pcm_writei then waits for room in the
  // buffer, and that wait paces the loop below. The latency asked for is 100000 microseconds.
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, AlsaFormat(sound), SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels,
                         sound.samplesPerSec, 1, 100000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  const size_t frameBytes = size_t(sound.channels) * (sound.bitsPerSample / 8);
  const size_t frames = sound.data.size() / frameBytes;
  const size_t chunk = std::max<size_t>(1, sound.samplesPerSec / 20);  // 50 ms between looks at stop
  size_t done = 0;
  bool ok = true;
  while (done < frames && !stop) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, sound.data.data() + done * frameBytes, std::min(chunk, frames - done));
    // A successful recovery makes n 0, so done stays put and the same chunk is written again. Only
    // an error that cannot be recovered ends the loop.
    if (n < 0) n = snd_pcm_recover(pcm, int(n), 1);
    if (n < 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // Drop discards what is still queued, so a stop takes effect at once. Drain waits for the queued
  // frames, so that closing does not cut off the end.
  if (stop || !ok) snd_pcm_drop(pcm);
  else snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  return ok;
}

// The sound started asynchronously, if any: its stop flag and whether it still plays.
struct Playing {
  std::atomic<bool> stop{false};
  bool done = false;
};

struct Sounds {
  std::mutex lock;
  std::condition_variable ended;
  SoundSink sink;
  std::shared_ptr<Playing> current;
};

Sounds& TheSounds() {
  static Sounds* s = new Sounds;  // lives as long as the process
  return *s;
}

SoundSink CurrentSink() {
  Sounds& s = TheSounds();
  std::lock_guard<std::mutex> g(s.lock);
  return s.sink ? s.sink : SoundSink(&PlayOnAlsa);
}

// Stops the asynchronous sound and waits until it has let the device go.
void StopCurrent() {
  Sounds& s = TheSounds();
  std::unique_lock<std::mutex> g(s.lock);
  std::shared_ptr<Playing> playing = s.current;
  if (!playing) return;
  playing->stop = true;
  s.ended.wait(g, [&] { return playing->done; });  // the player's thread clears current
}

bool IsPlaying() {
  Sounds& s = TheSounds();
  std::lock_guard<std::mutex> g(s.lock);
  return s.current != nullptr;
}

// Sounds from files, memory and MessageBeep all come through here. The order matters: a bad image
// or a refused SND_NOSTOP returns before StopCurrent, so the current sound goes on, and
// StopCurrent has waited for that sound to end before the new sink call.
BOOL Play(const BYTE* image, size_t size, UINT flags) {
  WaveSound sound;
  if (!ParseWave(image, size, &sound)) return FALSE;
  if ((flags & SND_NOSTOP) && IsPlaying()) return FALSE;
  StopCurrent();
  SoundSink sink = CurrentSink();
  if (!(flags & SND_ASYNC)) {
    std::atomic<bool> never{false};
    sink(sound, never);  // silent without a device
    return TRUE;
  }
  auto playing = std::make_shared<Playing>();
  Sounds& s = TheSounds();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.current = playing;
  }
  const bool loop = (flags & SND_LOOP) != 0;
  // The thread has its own samples and sink, so the caller's image may go away once Play returns.
  // SND_LOOP counts only here: the sound repeats until stop is set or the sink returns false.
  std::thread([playing, sink, loop, sound = std::move(sound)] {
    do {
      if (!sink(sound, playing->stop)) break;
    } while (loop && !playing->stop);
    Sounds& s = TheSounds();
    // StopCurrent and WaitForSounds wait with this same lock, so neither can miss the change.
    // current is cleared only if it is still this sound.
    std::lock_guard<std::mutex> g(s.lock);
    playing->done = true;
    if (s.current == playing) s.current.reset();
    s.ended.notify_all();
  }).detach();
  return TRUE;
}

BOOL PlayFile(const std::string& path, UINT flags) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return FALSE;
  std::vector<BYTE> image;
  char buffer[65536];
  // A short last read sets the fail state, but gcount still reports bytes to keep. A file of
  // 100000 bytes gives 65536, then 34464, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    image.insert(image.end(), buffer, buffer + in.gcount());
    if (image.size() > kLargestFile) return FALSE;
  }
  return Play(image.data(), image.size(), flags);
}

// The alert of MessageBeep: a short tone made here as a 16-bit mono wave image, its pitch and
// length by the kind of alert (MB_ICONHAND and the others; anything else the default), with soft
// edges so that it does not click.
std::vector<BYTE> AlertWave(UINT type) {
  struct Tone {
    double hz;
    int ms;
  };
  Tone tone{880.0, 120};
  switch (type) {
    case MB_ICONHAND: tone = {440.0, 250}; break;
    case MB_ICONEXCLAMATION: tone = {660.0, 180}; break;
    case MB_ICONQUESTION:
    case MB_ICONASTERISK: tone = {1047.0, 120}; break;
    default: break;
  }
  constexpr DWORD kRate = 22050;
  const size_t frames = size_t(kRate) * tone.ms / 1000;
  const size_t edge = kRate / 200;  // 5 ms
  const DWORD dataBytes = DWORD(frames * 2);
  std::vector<BYTE> image;
  auto text = [&](const char* t) { image.insert(image.end(), t, t + 4); };
  auto le16 = [&](unsigned v) { image.insert(image.end(), {BYTE(v), BYTE(v >> 8)}); };
  auto le32 = [&](DWORD v) { image.insert(image.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); };
  text("RIFF");
  le32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  le32(16);
  le16(kFormatPcm);
  le16(1);
  le32(kRate);
  le32(kRate * 2);
  le16(2);
  le16(16);
  text("data");
  le32(dataBytes);
  for (size_t i = 0; i < frames; ++i) {
    double gain = 0.4;
    // The edge is 110 frames long at each end: at i = 55 the gain is 0.4 * 55 / 110 = 0.2.
    if (i < edge) gain *= double(i) / edge;
    if (frames - i < edge) gain *= double(frames - i) / edge;
    const auto sample = static_cast<int16_t>(std::lround(32767.0 * gain * std::sin(2 * M_PI * tone.hz * double(i) / kRate)));
    le16(static_cast<uint16_t>(sample));
  }
  return image;
}

}  // namespace

// Walks the chunks that follow the 12-byte header and skips those it does not know. The format
// must come before the data, and *out is written only when the result is true.
bool ParseWave(const BYTE* image, size_t size, WaveSound* out) {
  if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return false;
  WaveSound s;
  bool haveFormat = false;
  size_t pos = 12;
  WORD blockAlign = 0;
  while (pos + 8 <= size) {
    const BYTE* chunk = image + pos;
    const size_t length = Le32(chunk + 4);
    const size_t start = pos + 8;
    const size_t available = size - start;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || length > available) return false;
      WORD tag = Le16(chunk + 8);
      s.channels = Le16(chunk + 10);
      s.samplesPerSec = Le32(chunk + 12);
      blockAlign = Le16(chunk + 20);
      s.bitsPerSample = Le16(chunk + 22);
      if (tag == kFormatExtensible) {
        if (length < 40) return false;
        tag = Le16(chunk + 8 + 24);  // the sub-format GUID starts with the format tag
      }
      s.isFloat = tag == kFormatFloat;
      if (tag != kFormatPcm && tag != kFormatFloat) return false;
      if (s.isFloat ? s.bitsPerSample != 32 : (s.bitsPerSample % 8 != 0 || s.bitsPerSample < 8 || s.bitsPerSample > 32))
        return false;
      if (s.channels == 0 || s.channels > 8 || s.samplesPerSec < 1000 || s.samplesPerSec > 384000) return false;
      // For 16-bit stereo this must be 2 * 2 = 4. It cannot be 0 from here on, which the remainder
      // taken in the data branch relies on.
      if (blockAlign != s.channels * (s.bitsPerSample / 8)) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      // A data length that runs past the image is cut to what is there, then to whole frames: 10
      // bytes with a block of 4 leave 8.
      size_t bytes = std::min(length, available);
      bytes -= bytes % blockAlign;
      s.data.assign(image + start, image + start + bytes);
      *out = std::move(s);
      return true;
    }
    if (length > available) return false;
    // Chunks start at even offsets: a length of 5 is followed by a pad byte, so the walk moves on
    // by 6.
    pos = start + length + (length & 1);
  }
  return false;
}

SoundSink SetSoundSink(SoundSink sink) {
  Sounds& s = TheSounds();
  std::lock_guard<std::mutex> g(s.lock);
  SoundSink previous = std::move(s.sink);
  s.sink = std::move(sink);
  return previous;
}

// Waits for an asynchronous sound only. A looped one has to be stopped, or its sink has to fail,
// before this returns.
void WaitForSounds() {
  Sounds& s = TheSounds();
  std::unique_lock<std::mutex> g(s.lock);
  s.ended.wait(g, [&] { return !s.current; });
}

}  // namespace win32

BOOL sndPlaySoundA(LPCSTR lpszSound, UINT fuSound) {
  if (!lpszSound) {
    win32::StopCurrent();
    return TRUE;
  }
  if (fuSound & SND_MEMORY) {
    // The image's length is in its RIFF header.
    const BYTE* image = reinterpret_cast<const BYTE*>(lpszSound);
    if (std::memcmp(image, "RIFF", 4) != 0) return FALSE;
    // The length in the header leaves out the first 8 bytes, hence the + 8. The caller's memory
    // must be as long as the header says.
    return win32::Play(image, size_t(win32::Le32(image + 4)) + 8, fuSound);
  }
  return win32::PlayFile(lpszSound, fuSound);
}

BOOL MessageBeep(UINT uType) {
  // Played as sounds are, without waiting; a sound already playing is left to end.
  const std::vector<BYTE> alert = win32::AlertWave(uType);
  win32::Play(alert.data(), alert.size(), SND_ASYNC | SND_NOSTOP);
  return TRUE;
}

BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound) {
  if (!lpszSound) return sndPlaySoundA(nullptr, fuSound);
  if (fuSound & SND_MEMORY) return sndPlaySoundA(reinterpret_cast<LPCSTR>(lpszSound), fuSound);
  return sndPlaySoundA(win32::shellplat::Utf16ToUtf8(win32::shellplat::WideView(lpszSound)).c_str(), fuSound);
}
