// The ALSA playback device behind the audio renderer.
#include "audio_out_alsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace zraudio {

// Plays PCM through an ALSA device opened in non-blocking mode. OpenAudioOutput hands the request
// to an installed opener if there is one, otherwise returns null when silence is forced, and
// otherwise opens the device. Write takes what fits at once, WaitForRoom sleeps until more fits,
// and Delay tells how much is still to be heard. One mutex guards the pause flag and the device
// state these calls share with SetPaused and Reset.
AudioOutput::~AudioOutput() = default;

namespace {

std::atomic<AudioOutputOpener> g_opener{nullptr};

// Goes by the container size alone, so 24 means three packed bytes per sample. An unknown result
// makes OpenAlsa refuse the format.
snd_pcm_format_t AlsaFormat(const PcmFormat& f) {
  if (f.isFloat) return f.containerBits == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_UNKNOWN;
  switch (f.containerBits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

// ALSA's own messages would go to stderr; the renderer reports failures itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public AudioOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, DWORD bufferFrames, bool canPause)
      : pcm_(pcm), bufferFrames_(bufferFrames), canPause_(canPause) {}
  ~AlsaOutput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  // Returns the frames accepted, which can be fewer than offered, so the caller keeps the rest.
  // Zero means paused, a full buffer or a device that did not recover.
  DWORD Write(const BYTE* data, DWORD frames) override {
    std::lock_guard<std::mutex> g(lock_);
    if (paused_ || frames == 0) return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, frames);
      if (n >= 0) return DWORD(n);
      if (n == -EAGAIN) return 0;
      // An underrun or a suspend: make the device ready again and try once more.
      if (snd_pcm_recover(pcm_, int(n), 1) < 0) return 0;
    }
    return 0;
  }

  bool WaitForRoom(DWORD ms) override {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (paused_) return false;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail > 0) return true;
      if (avail < 0) {
        snd_pcm_recover(pcm_, int(avail), 1);
        return true;
      }
    }
    // The lock is released by now, so a wait of up to ms does not hold up Write or SetPaused.
    int r = snd_pcm_wait(pcm_, int(ms));
    return r > 0;
  }

  DWORD Delay() override {
    std::lock_guard<std::mutex> g(lock_);
    snd_pcm_state_t st = snd_pcm_state(pcm_);
    // In other states, such as prepared or after an underrun, nothing is playing and the delay
    // counts as zero.
    if (st != SND_PCM_STATE_RUNNING && st != SND_PCM_STATE_PAUSED && st != SND_PCM_STATE_DRAINING) return 0;
    snd_pcm_sframes_t d = 0;
    if (snd_pcm_delay(pcm_, &d) < 0 || d < 0) return 0;
    return DWORD(d);
  }

  void SetPaused(bool paused) override {
    std::lock_guard<std::mutex> g(lock_);
    if (paused == paused_) return;
    paused_ = paused;
    snd_pcm_state_t st = snd_pcm_state(pcm_);
    if (paused) {
      if (st == SND_PCM_STATE_RUNNING) {
        if (!canPause_ || snd_pcm_pause(pcm_, 1) < 0) {
          // Without pausing in the device, what was buffered is given up.
          snd_pcm_drop(pcm_);
          // A dropped stream accepts no frames until it is prepared again. Resuming then finds it
          // prepared, not paused, and the next Write starts it.
          snd_pcm_prepare(pcm_);
        }
      }
    } else if (st == SND_PCM_STATE_PAUSED) {
      if (snd_pcm_pause(pcm_, 0) < 0) {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
      }
    }
  }

  // Discards what is buffered and also lifts a pause, leaving the device ready for Write.
  void Reset() override {
    std::lock_guard<std::mutex> g(lock_);
    paused_ = false;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  DWORD BufferFrames() const override { return bufferFrames_; }

 private:
  std::mutex lock_;
  snd_pcm_t* pcm_;
  DWORD bufferFrames_;
  bool canPause_;
  bool paused_ = false;
};

std::unique_ptr<AudioOutput> OpenAlsa(const PcmFormat& f) {
  snd_pcm_format_t format = AlsaFormat(f);
  if (format == SND_PCM_FORMAT_UNKNOWN || f.channels == 0 || f.rate == 0) return nullptr;
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
  const char* env = std::getenv("ZR_AUDIO_DEVICE");
  std::string name = env && *env ? env : "default";
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  // Half a second of buffer: room for the renderer's lead and a large sample.
  if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.rate, 1, 500000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  // ALSA may settle on another size than asked for: half a second at 48000 Hz is 24000 frames, but
  // BufferFrames reports what was granted.
  snd_pcm_uframes_t buffer = 0, period = 0;
  snd_pcm_get_params(pcm, &buffer, &period);
  // Playback starts with the first frame written, not when the buffer is full.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    // Waiting ends once a whole period is free, which avoids waking for a few frames.
    if (period) snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_sw_params(pcm, sw);
  }
  bool canPause = false;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_current(pcm, hw) == 0) canPause = snd_pcm_hw_params_can_pause(hw) != 0;
  return std::unique_ptr<AudioOutput>(new AlsaOutput(pcm, DWORD(buffer), canPause));
}

}  // namespace

// Unset, empty and "0" mean no; any other value, even "no", forces silence.
bool SilenceForced() {
  const char* v = std::getenv("ZR_AUDIO_SILENT");
  return v && *v && std::strcmp(v, "0") != 0;
}

std::unique_ptr<AudioOutput> OpenAudioOutput(const PcmFormat& format) {
  // Checked first, so an installed opener is used even when silence is forced.
  if (AudioOutputOpener opener = g_opener.load()) return opener(format);
  if (SilenceForced()) return nullptr;
  return OpenAlsa(format);
}

void SetAudioOutputOpener(AudioOutputOpener opener) { g_opener.store(opener); }

}  // namespace zraudio
