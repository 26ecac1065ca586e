// Sound output of the audio renderer: a PCM device taking interleaved frames, opened on ALSA.
//
// Environment:
//   ZR_AUDIO_SILENT  when set to anything but "" or "0", no device is ever opened: the audio
//                    renderers pace silently on the clock (tests set it so they never play).
//   ZR_AUDIO_DEVICE  the ALSA PCM to open ("default" when unset or empty).
#pragma once

#include <windows.h>

#include <memory>

namespace zraudio {

// The frames the renderer hands over, as they sit in memory.
struct PcmFormat {
  DWORD rate = 0;
  WORD channels = 0;
  WORD containerBits = 0;  // 8 (unsigned), 16, 24 (packed), 32
  WORD validBits = 0;      // the significant bits of a 32-bit container
  bool isFloat = false;    // 32-bit IEEE float
  DWORD FrameBytes() const { return DWORD(channels) * containerBits / 8; }
};

// A playback device. Calls may come from the streaming thread and the control thread at once.
class AudioOutput {
 public:
  virtual ~AudioOutput();
  // Takes up to `frames` frames without blocking; answers how many it took (0 when full).
  virtual DWORD Write(const BYTE* data, DWORD frames) = 0;
  // Waits at most `ms` milliseconds for room in the buffer; false when there is none.
  virtual bool WaitForRoom(DWORD ms) = 0;
  // Frames written but not heard yet.
  virtual DWORD Delay() = 0;
  // Holds or resumes playback; what is buffered stays.
  virtual void SetPaused(bool paused) = 0;
  // Drops everything buffered; the next write starts playback afresh.
  virtual void Reset() = 0;
  // Frames the device buffers at most.
  virtual DWORD BufferFrames() const = 0;
};

// True when ZR_AUDIO_SILENT asks for silence.
bool SilenceForced();

// Opens the device for the format; null when silence is forced or no device opens.
std::unique_ptr<AudioOutput> OpenAudioOutput(const PcmFormat& format);

// Replaces the opener (tests give a device of their own); null restores ALSA.
typedef std::unique_ptr<AudioOutput> (*AudioOutputOpener)(const PcmFormat& format);
void SetAudioOutputOpener(AudioOutputOpener opener);

}  // namespace zraudio
