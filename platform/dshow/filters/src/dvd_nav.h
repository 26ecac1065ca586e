// The binding to libdvdnav and libdvdread for the DVD navigator: the disc's structure and a
// navigation session, in types of our own (the libraries' names clash with DirectShow's DVD
// names, so only dvd_nav.cpp includes them). Not thread-safe: the navigator serialises calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct dvdnav_s;

namespace zrdvd {

enum class AudioFormat { None, Ac3, Mpeg, Lpcm, Dts };

// The title count and the first title set's video and audio attributes.
struct DiscInfo {
  int titles = 0;
  bool pal = true;
  int width = 720, height = 576;
  int aspectX = 4, aspectY = 3;
  AudioFormat audio = AudioFormat::None;
  int audioRate = 48000, audioChannels = 2, audioBits = 16;
};

// False when the folder (or disc image file) holds no readable DVD-Video structure.
bool ReadDiscInfo(const std::string& folder, DiscInfo* info);
// A 64-bit identifier of the disc in the folder: a hash of its control and title-set files'
// names and sizes and of the bytes of VIDEO_TS.IFO and the first title set's control file. The
// same folder (or a copy of it) gives the same identifier. False when the folder holds no
// VIDEO_TS.IFO. A disc image's identifier is the reading library's digest of its control files.
bool DiscId(const std::string& folder, uint64_t* id);

class NavSession {
 public:
  // Null when the library cannot open the folder.
  static std::unique_ptr<NavSession> Open(const std::string& folder);
  ~NavSession();
  NavSession(const NavSession&) = delete;
  NavSession& operator=(const NavSession&) = delete;

  enum class Event { Block, NavPacket, AudioChange, SpuChange, ClutChange, Moved, Stop, Still, Other, Error };
  struct Step {
    Event event = Event::Other;
    int length = 0;                  // Block: bytes in the buffer
    int64_t vobuStart = 0, vobuEnd = 0;  // NavPacket: the unit's presentation times (90 kHz)
    int stream = -1;                 // AudioChange, SpuChange: the physical stream
    uint32_t clut[16] = {};          // ClutChange: the subpicture colours, 0x00YYCrCb
  };
  // The next block (2048 bytes into `block`) or event; still frames and waits end at once, but
  // with `holdMenuStills` an endless still of a menu with buttons is told (Still) and read again
  // until StillOff or a command ends it.
  Step Read(uint8_t* block, bool holdMenuStills = false);

  // Domains numbered as DVD_DOMAIN: 1 first play, 2 manager menu, 3 title-set menu, 4 title,
  // 5 stopped.
  struct Location {
    int title = 0, chapter = 0;
    int domain = 5;
    int64_t time = 0;  // 90 kHz into the title
  };
  Location Where();

  bool PlayChapter(int title, int chapter);
  bool PlayTitle(int title);
  bool TimeSearch(int64_t time90);
  void StopPlayback();
  void StillOff();
  // -1 for a title the disc does not have.
  int Chapters(int title);
  int64_t TitleDuration(int title);
  int64_t ChapterStart(int title, int chapter);
  // The prohibited user operations in the order of the disc format's user-operation bits.
  uint32_t Restrictions();
  int Buttons();
  int CurrentButton();
  bool ActivateButton();
  bool SelectButton(int button);
  // 1 up, 2 down, 3 left, 4 right.
  bool SelectRelativeButton(int direction);
  bool AudioStreamEnabled(int stream);
  bool SubpictureStreamEnabled(int stream);
  void Angles(int* current, int* count);
  bool SelectAngle(int angle);
  // The stream's language as its two-letter code in one number (first letter in the high byte),
  // 0 when the disc names none.
  int AudioLanguage(int stream);
  int SubpictureLanguage(int stream);
  int RegionMask();

 private:
  NavSession() = default;
  // The library's next block or event, without what Read holds back.
  Step Next(uint8_t* block, bool holdMenuStills);
  void Jumped();
  // Whether the library can run a button's command (its 8 bytes) where it is.
  bool ButtonCommandRuns(const uint8_t bytes[8]);
  // What the library reads into: a block and the 130 KB a navigation pack's lengths may take
  // its parsing past it (2048 + 6 + 65,535 + 6 + 65,535 + 7 + 1,018 bytes, rounded up).
  static constexpr size_t kBufferBytes = 2048 * 66;
  ::dvdnav_s* nav_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  bool jumped_ = false;     // a jump the library has not read its way to yet
  std::vector<Step> held_;  // events read before a time search, for the next Reads
};

}  // namespace zrdvd
