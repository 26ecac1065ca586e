// The desktop's services behind Win32 calls: sounds (sndPlaySound), the screen saver
// (SC_SCREENSAVE) and optical drives' events (WM_DEVICECHANGE), with what tests replace.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win32/types.h"

namespace win32 {

// ---- sounds ----
// sndPlaySound plays a wave sound (a .wav file's name, or with SND_MEMORY its image in memory: PCM
// of 8, 16, 24 or 32 bits, or 32-bit float) on the default ALSA device; silent, and still TRUE,
// without a device. SND_SYNC returns when it has played; SND_ASYNC at once, the sound copied
// (SND_LOOP repeats it until the next call). A new sound stops the one playing, unless SND_NOSTOP:
// then FALSE. Null stops the sound playing. FALSE for a sound that is not a readable wave.

// A wave sound's samples: interleaved frames as stored in the file.
struct WaveSound {
  WORD channels = 0;
  DWORD samplesPerSec = 0;
  WORD bitsPerSample = 0;
  bool isFloat = false;
  std::vector<BYTE> data;  // whole frames only
};

// Reads a RIFF WAVE image (PCM, IEEE float, or the extensible form of either). Chunk sizes are
// checked against the image; a data chunk longer than the image is cut to what is there.
bool ParseWave(const BYTE* image, size_t size, WaveSound* out);

// Where sounds go: plays one sound to its end, or until *stop turns true. Returns false when it
// could not play. The default drives ALSA; tests put their own in place.
using SoundSink = std::function<bool(const WaveSound& sound, const std::atomic<bool>& stop)>;
// Puts a sink in place (empty: ALSA again) and answers the one it replaces.
SoundSink SetSoundSink(SoundSink sink);
// Waits until no sound started asynchronously is playing (tests; the process's end).
void WaitForSounds();

// ---- the screen saver ----

// Asks this thread's visible top-level windows, by WM_SYSCOMMAND SC_SCREENSAVE, whether the screen
// saver may start; a window refuses by not passing the command to DefWindowProc. While one
// refuses, the desktop's screen-saver inhibit is held (the session's org.freedesktop.ScreenSaver,
// else logind's idle lock); once none does, it is released. The window layer asks once a minute.
// Returns whether the inhibit is held.
bool PollScreenSaver();

// ---- optical drives: WM_DEVICECHANGE ----

// One event of the system's devices (a udev uevent of the block subsystem).
struct DeviceEvent {
  std::string action;   // "add", "remove", "change"
  std::string devnode;  // "/dev/sr0"
  std::vector<std::pair<std::string, std::string>> properties;  // ID_CDROM, ID_CDROM_MEDIA, ...
};

// What a broadcast says: DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE of the volume with the
// drive bits of unitmask (DBTF_MEDIA).
struct DeviceChange {
  UINT event = 0;
  DWORD unitmask = 0;
};

// Turns the events of optical drives and changes of the mount table into broadcasts: a medium
// in (or mounted) arrives, a medium out (the drive gone, or unmounted) is removed. The drive's bit
// is remembered for its removal, when its root has changed.
class DeviceChangeTracker {
 public:
  DeviceChangeTracker();
  std::vector<DeviceChange> OnDeviceEvent(const DeviceEvent& event);
  std::vector<DeviceChange> OnMountsChanged();

 private:
  struct Drive {
    int bit = -1;
    bool mounted = false;
    int media = -1;  // -1: not known
  };
  std::vector<std::pair<std::string, Drive>> drives_;  // by device node
  Drive& DriveOf(const std::string& devnode);
  int CurrentBit(const std::string& devnode, bool* mounted);
};

// The system's device events: a libudev monitor of block disks. Fd() is readable when Next()
// has an event; Next() answers false when there is none now.
class DeviceEventSource {
 public:
  virtual ~DeviceEventSource() = default;
  virtual int Fd() const = 0;
  virtual bool Next(DeviceEvent* event) = 0;
};
// The udev monitor, or null when the system has none.
std::unique_ptr<DeviceEventSource> OpenDeviceEventSource();

// Sends WM_DEVICECHANGE with a DEV_BROADCAST_VOLUME to this thread's top-level windows.
void BroadcastDeviceChange(const DeviceChange& change);

}  // namespace win32
