// The DVD navigator's IDvdControl2 and IDvdInfo2: commands move the navigation library with the
// streaming thread held still; information is read from the library and from what the thread
// saw last. Menus, title parental levels, karaoke and DVD text are not supported (E_NOTIMPL).
// The general registers are the navigator's own (SetGPRM), not the navigation library's.
#include <vfwmsgs.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include <win32/text.h>
#include <zr_sysfilters.h>

#include "dvd_navigator.h"

namespace zrdvd {

namespace {

// Lets the IDvdControl2 methods run to their end inside the call: the optional out pointer is
// cleared, so a caller holds no stale object even when the method goes on to fail. The S_OK is a
// convenience that most callers drop in favour of their own result.
HRESULT NoCommand(IDvdCmd** ppCmd) {
  if (ppCmd) *ppCmd = nullptr;  // commands complete before the call returns
  return S_OK;
}

// The locale identifier (default sublanguage) of a two-letter language code, 0 for none or one
// not in the table.
LCID LcidOfLanguage(int code) {
  // code has room for two letters and the terminator, of which the lookup compares just the
  // letters; primary is the primary language number, the low ten bits of a language identifier.
  struct Entry {
    char code[3];
    WORD primary;
  };
  static const Entry kLanguages[] = {
      {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
      {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
      {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14}, {"pl", 0x15},
      {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E},
      {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
      {"vi", 0x2A}, {"hi", 0x39},
  };
  // The first letter sits in the high byte: 0x656E splits into 'e' and 'n'. A code of 0 gives two
  // zero characters, which match no entry, so it falls through to 0.
  char a = char(code >> 8), b = char(code);
  // The shift binds tighter than the OR, so English becomes 0x09 | 0x400 = 0x0409.
  for (const Entry& e : kLanguages)
    if (e.code[0] == a && e.code[1] == b) return LCID(e.primary | 1 << 10);  // SUBLANG_DEFAULT
  return 0;
}

}  // namespace

// Runs in a fixed order: stop the thread, run the command under navLock_, start the thread again.
// The command must not take navLock_ itself, a std::mutex that cannot be entered twice, and
// callers must have let go of it too. The thread is started again even when the command fails, so
// a refused command also passes through the stop and, outside titles-only delivery, the flush.
template <class F>
HRESULT DvdNavigator::Navigate(F command) {
  // CCritSec may be entered again by the thread that owns it, which lets PlayAtTimeInTitle and
  // SetRate hold it around their call.
  CAutoLock seek(&seekLock_);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // A thread that has returned from its work but was not joined still counts as running here.
  bool running = thread_.joinable();
  // Delivering titles only, what went out is kept: a command moves between menus, whose packs
  // never went out. The thread ends at its next check (a free buffer comes as the graph runs).
  const bool keep = titlesOnly_;
  // No flush on this path, so samples already queued stay in the pins.
  if (running && keep) {
    StopThread();
  } else if (running) {
    // The thread hears first: the flushing pins refuse its samples, which it must not take for
    // the end of its streams and read on meanwhile.
    RequestStop();
    // Flushing comes before the wait below, because it is what frees a thread blocked on a
    // delivery or on a free buffer.
    for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()})
      if (pin->IsConnected()) pin->DeliverBeginFlush();
    // The flush may end only once the thread is gone; otherwise a sample from the old place could
    // slip in behind it.
    StopThread();
    for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()})
      if (pin->IsConnected()) pin->DeliverEndFlush();
  }
  HRESULT hr;
  {
    // The inner scope drops navLock_ before lock_ is taken and the thread is started, so the two
    // are not held together here.
    std::lock_guard<std::mutex> l(navLock_);
    // Drops the target of an earlier time search. It must come before the command, since the
    // time-search commands set a new target from inside it.
    searched90_ = -1;
    hr = command();
  }
  // Covers a filter that is paused or running with no thread to stop: the command then starts the
  // reading as well.
  bool streaming;
  {
    CAutoLock l(&lock_);
    streaming = m_State != State_Stopped;
  }
  // Streams already ended stay ended (a conversion's command after the end of its titles).
  if ((running || streaming) && !(keep && finished_)) StartThread(true);
  return hr;
}

// ---- IDvdControl2 ----

STDMETHODIMP DvdNavigator::PlayChapterInTitle(ULONG ulTitle, ULONG ulChapter, DWORD, IDvdCmd** ppCmd) {
  // The shared end of the title and chapter commands: PlayTitle, PlayChapter, PlayNextChapter and
  // PlayPrevChapter come here, and ReplayChapter does so through PlayChapter.
  NoCommand(ppCmd);
  // The arguments are checked inside the command because counting chapters uses the navigation
  // library, which needs navLock_.
  return Navigate([&]() -> HRESULT {
    // The title is tested before the library is asked for its chapters. A negative chapter count,
    // the sign of failure, refuses each chapter from 1 up.
    if (ulTitle < 1 || int(ulTitle) > disc_.titles || ulChapter < 1 ||
        int(ulChapter) > nav_->Chapters(int(ulTitle)))
      return E_INVALIDARG;
    if (!nav_->PlayChapter(int(ulTitle), int(ulChapter))) return VFW_E_DVD_OPERATION_INHIBITED;
    // The place asked for is written after UpdateLocation so that it stands over what that call
    // recorded. GetCurrentLocation and the next and previous chapter commands can then work from
    // the new place before the thread has read a pack there.
    UpdateLocation();
    title_ = int(ulTitle);
    chapter_ = int(ulChapter);
    time90_ = nav_->ChapterStart(title_, chapter_);
    return S_OK;
  });
}

STDMETHODIMP DvdNavigator::PlayTitle(ULONG ulTitle, DWORD dwFlags, IDvdCmd** ppCmd) {
  return PlayChapterInTitle(ulTitle, 1, dwFlags, ppCmd);
}

STDMETHODIMP DvdNavigator::PlayChapter(ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd) {
  // Copied out under navLock_ and used after its release, since PlayChapterInTitle takes the same
  // lock again through Navigate. A title of 0 doubles as the sign that the reading is outside the
  // titles.
  int title;
  {
    std::lock_guard<std::mutex> l(navLock_);
    title = domain_ == DVD_DOMAIN_Title ? title_ : 0;
  }
  if (!title) {
    NoCommand(ppCmd);
    return VFW_E_DVD_INVALIDDOMAIN;
  }
  return PlayChapterInTitle(ULONG(title), ulChapter, dwFlags, ppCmd);
}

STDMETHODIMP DvdNavigator::ReplayChapter(DWORD dwFlags, IDvdCmd** ppCmd) {
  // Chapter 0 marks a place outside the titles, or one whose chapter is not known; both are
  // refused. PlayChapter then looks up the title for itself.
  int chapter;
  {
    std::lock_guard<std::mutex> l(navLock_);
    chapter = domain_ == DVD_DOMAIN_Title ? chapter_ : 0;
  }
  if (!chapter) {
    NoCommand(ppCmd);
    return VFW_E_DVD_INVALIDDOMAIN;
  }
  return PlayChapter(ULONG(chapter), dwFlags, ppCmd);
}

STDMETHODIMP DvdNavigator::PlayNextChapter(DWORD dwFlags, IDvdCmd** ppCmd) {
  // chapters stays 0 when the library gives no count, so the test below refuses the command
  // instead of guessing at a next chapter.
  ULONG chapter = 0, chapters = 0;
  int title;
  {
    std::lock_guard<std::mutex> l(navLock_);
    title = domain_ == DVD_DOMAIN_Title ? title_ : 0;
    chapter = ULONG(chapter_);
    int n = title ? nav_->Chapters(title) : -1;
    if (n > 0) chapters = ULONG(n);
  }
  NoCommand(ppCmd);
  if (!title) return VFW_E_DVD_INVALIDDOMAIN;
  // With 12 chapters, chapter 11 leads on to 12, and 12 is refused rather than run into the next
  // title.
  if (chapter >= chapters) return VFW_E_DVD_OPERATION_INHIBITED;  // the last chapter
  return PlayChapterInTitle(ULONG(title), chapter + 1, dwFlags, ppCmd);
}

STDMETHODIMP DvdNavigator::PlayPrevChapter(DWORD dwFlags, IDvdCmd** ppCmd) {
  ULONG chapter = 0;
  int title;
  {
    std::lock_guard<std::mutex> l(navLock_);
    title = domain_ == DVD_DOMAIN_Title ? title_ : 0;
    chapter = ULONG(chapter_);
  }
  NoCommand(ppCmd);
  if (!title) return VFW_E_DVD_INVALIDDOMAIN;
  // Also catches chapter 0, where the unsigned chapter - 1 would wrap to a huge number.
  if (chapter <= 1) return VFW_E_DVD_OPERATION_INHIBITED;  // the first chapter
  return PlayChapterInTitle(ULONG(title), chapter - 1, dwFlags, ppCmd);
}

// Finds a time in a title and leaves the exact target in searched90_, because the library's search
// lands on a unit of pictures that may begin earlier. The streaming thread uses the target to tell
// lead-in from what is to be shown.
STDMETHODIMP DvdNavigator::PlayAtTimeInTitle(ULONG ulTitle, DVD_HMSF_TIMECODE* pStartTime, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!pStartTime) return E_POINTER;
  DVD_HMSF_TIMECODE tc = *pStartTime;
  // Playing or paused, the pictures of the new place start at the stream's time now, not after
  // what was read ahead of it (a conversion's titles run on).
  CAutoLock seek(&seekLock_);
  // seekLock_ is held from setting restartAt_ to clearing it, so no other command can start the
  // thread with this start time.
  REFERENCE_TIME now = 0;
  // Without a running thread, without a clock or when delivering titles only, restartAt_ keeps its
  // -1 and the output goes on after the last sample delivered.
  if (thread_.joinable() && !titlesOnly_ && StreamNow(&now)) restartAt_ = now;
  const HRESULT result = Navigate([&]() -> HRESULT {
    // Time codes count 30 frames a second on discs that are not PAL, so a frame number of 29 is
    // the highest taken there and 24 on PAL. Hours need no limit of their own, as the title's
    // duration bounds the whole time.
    int fps = disc_.pal ? 25 : 30;
    if (tc.bMinutes > 59 || tc.bSeconds > 59 || tc.bFrames >= fps) return E_INVALIDARG;
    int title = int(ulTitle);
    // Title 0 stands for the current title, as PlayAtTime passes it.
    if (title == 0) {
      if (domain_ != DVD_DOMAIN_Title || title_ == 0) return VFW_E_DVD_INVALIDDOMAIN;
      title = title_;
    }
    if (title < 1 || title > disc_.titles) return E_INVALIDARG;
    // In 90 kHz units: 1:02:03 and frame 10 on a PAL disc is 3723 * 90000 + 10 * 90000 / 25 =
    // 335106000. The 64-bit casts matter, since 32 bits would overflow before seven hours.
    int64_t at = ((int64_t(tc.bHours) * 60 + tc.bMinutes) * 60 + tc.bSeconds) * 90000 + int64_t(tc.bFrames) * 90000 / fps;
    // A time equal to the duration is refused too: the end of a title holds no picture to go to.
    if (at >= nav_->TitleDuration(title)) return E_INVALIDARG;
    // TimeSearch is given no title, so the library must first be moved into the wanted one. When
    // the reading is already there, the title is not started again.
    if (domain_ != DVD_DOMAIN_Title || title != title_) {
      if (!nav_->PlayTitle(title)) return VFW_E_DVD_OPERATION_INHIBITED;
    }
    if (!nav_->TimeSearch(at)) return VFW_E_DVD_OPERATION_INHIBITED;
    UpdateLocation();
    // chapter_ is left as UpdateLocation set it, because the caller named a time and no chapter.
    title_ = title;
    time90_ = at;
    searched90_ = at;
    searchBack_ = 0;
    return S_OK;
  });
  restartAt_ = -1;  // unused when the reading did not start again
  return result;
}

STDMETHODIMP DvdNavigator::PlayAtTime(DVD_HMSF_TIMECODE* pTime, DWORD dwFlags, IDvdCmd** ppCmd) {
  return PlayAtTimeInTitle(0, pTime, dwFlags, ppCmd);
}

// Has two quite different paths. Delivering titles only with a thread present, it just asks the
// thread to end and returns at once; otherwise it is an ordinary navigation command that stops the
// library.
HRESULT DvdNavigator::StopNavigation() {
  if (titlesOnly_) {
    // The streaming thread ends the streams where it is, and what went out goes on: no flush, and
    // no wait for a thread that waits for a buffer.
    CAutoLock seek(&seekLock_);
    if (thread_.joinable()) {
      {
        // The flag is atomic, yet it is set under pauseLock_: a thread that has just tested its
        // wait condition could otherwise miss the notification and sleep on.
        std::lock_guard<std::mutex> l(pauseLock_);
        endRequested_ = true;
      }
      pauseChanged_.notify_all();
      return S_OK;
    }
  }
  return Navigate([&]() -> HRESULT {
    nav_->StopPlayback();
    // With the domain at Stop, the commands and queries that need a title answer
    // VFW_E_DVD_INVALIDDOMAIN.
    domain_ = DVD_DOMAIN_Stop;
    title_ = chapter_ = 0;
    return S_OK;
  });
}

// This is the disc's pause, not the filter's Pause(): it sets a flag for the streaming thread and
// leaves the filter state alone.
STDMETHODIMP DvdNavigator::Pause(BOOL bState) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  {
    std::lock_guard<std::mutex> l(pauseLock_);
    paused_ = bState != FALSE;
  }
  pauseChanged_.notify_all();
  return S_OK;
}

STDMETHODIMP DvdNavigator::StillOff() {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  {
    // The library leaves the still before the thread is woken, so the thread does not wake to find
    // it still held. The two locks are taken one after the other, not nested.
    std::lock_guard<std::mutex> l(navLock_);
    nav_->StillOff();
  }
  {
    std::lock_guard<std::mutex> l(pauseLock_);
    stillOff_ = true;
  }
  pauseChanged_.notify_all();
  return S_OK;
}

// A button's command may move the position, so it goes through Navigate, with the thread stopped.
STDMETHODIMP DvdNavigator::ActivateButton() {
  return Navigate([&]() -> HRESULT {
    if (!nav_->ActivateButton()) return VFW_E_DVD_NO_BUTTON;
    UpdateLocation();
    return S_OK;
  });
}

// Only the highlight moves, so the thread keeps running and navLock_ is enough.
STDMETHODIMP DvdNavigator::SelectButton(ULONG ulButton) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // The limit of 255 is tested before the cast, so a huge number cannot reach the library as a
  // negative one.
  return ulButton <= 255 && nav_->SelectButton(int(ulButton)) ? S_OK : VFW_E_DVD_NO_BUTTON;
}

// The two steps lock separately: SelectButton has released navLock_ by the time ActivateButton
// takes it through Navigate. A refused selection activates nothing.
STDMETHODIMP DvdNavigator::SelectAndActivateButton(ULONG ulButton) {
  HRESULT hr = SelectButton(ulButton);
  return FAILED(hr) ? hr : ActivateButton();
}

STDMETHODIMP DvdNavigator::SelectRelativeButton(DVD_RELATIVE_BUTTON buttonDir) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  if (buttonDir < DVD_Relative_Upper || buttonDir > DVD_Relative_Right) return E_INVALIDARG;
  return nav_->SelectRelativeButton(int(buttonDir)) ? S_OK : VFW_E_DVD_NO_BUTTON;
}

STDMETHODIMP DvdNavigator::SelectAudioStream(ULONG ulAudio, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  if (ulAudio > 7 || !nav_->AudioStreamEnabled(int(ulAudio))) return E_INVALIDARG;
  // The thread picks the new stream up from this atomic. Nothing is flushed here, so sound already
  // queued from the old stream is not withdrawn.
  audioStream_ = int(ulAudio);
  return S_OK;
}

STDMETHODIMP DvdNavigator::SelectSubpictureStream(ULONG ulSubPicture, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Any number from 0 to 31 is accepted, whether or not the library reports that stream as
  // enabled. Whether subpictures are shown is a separate choice, made in SetSubpictureState.
  if (ulSubPicture > 31) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(navLock_);
  subpictureStream_ = int(ulSubPicture);
  return S_OK;
}

HRESULT DvdNavigator::SetRate(double rate) {
  // Written as a negated test so that a NaN, for which each comparison is false, is refused along
  // with zero and negative rates.
  if (!(rate > 0)) return E_INVALIDARG;
  CAutoLock seek(&seekLock_);
  if (rate == rate_) return S_OK;
  REFERENCE_TIME now = 0;
  // Without a thread, a disc or a clock, or when delivering titles only, there is no place on show
  // to go back to, so the rate is just stored.
  if (!thread_.joinable() || titlesOnly_ || !nav_ || !StreamNow(&now)) {
    rate_ = rate;  // from the next start
    return S_OK;
  }
  // The place on show must be read before Navigate, while the running thread's record of delivered
  // units still stands. If there is none, the reading position serves; outside the titles title
  // stays 0.
  int title = 0, chapter = 0;
  int64_t at = 0;
  {
    std::lock_guard<std::mutex> l(navLock_);
    if (!ShownPlace(now, &title, &chapter, &at) && domain_ == DVD_DOMAIN_Title) {
      title = title_;
      at = time90_;
    }
  }
  // The new segment starts at the stream time now, and OutputTime divides distances from there by
  // the rate: at rate 2, a picture 4 s into the segment is due 2 s after now.
  restartAt_ = now;
  const HRESULT hr = Navigate([&]() -> HRESULT {
    // Changed inside the command, while the thread is stopped, so that no sample is timed with the
    // new rate against the old segment start.
    rate_ = rate;
    // Outside the titles (a menu) the reading goes on where it is.
    if (title < 1) return S_OK;
    // A refused title start or search still returns S_OK: the rate has changed, and the reading
    // goes on from wherever the library is.
    if ((domain_ != DVD_DOMAIN_Title || title != title_) && !nav_->PlayTitle(title)) return S_OK;
    if (!nav_->TimeSearch(at)) return S_OK;
    UpdateLocation();
    title_ = title;
    time90_ = at;
    searched90_ = at;
    searchBack_ = 0;
    return S_OK;
  });
  restartAt_ = -1;  // unused when the reading did not start again
  return hr;
}

// Forward speeds are the playback rate; backwards the navigator does not play.
STDMETHODIMP DvdNavigator::PlayForwards(double dSpeed, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  // Checked here as well as in SetRate so that the caller gets the DVD error code for a bad speed
  // instead of E_INVALIDARG.
  if (!(dSpeed > 0)) return VFW_E_DVD_WRONG_SPEED;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  return SetRate(dSpeed);
}
STDMETHODIMP DvdNavigator::PlayBackwards(double, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  return VFW_E_DVD_WRONG_SPEED;
}
// The comma expression clears the caller's pointer first and then yields E_NOTIMPL; the other
// unsupported commands with an IDvdCmd do the same.
STDMETHODIMP DvdNavigator::ShowMenu(DVD_MENU_ID, DWORD, IDvdCmd** ppCmd) { return NoCommand(ppCmd), E_NOTIMPL; }
STDMETHODIMP DvdNavigator::Resume(DWORD, IDvdCmd** ppCmd) { return NoCommand(ppCmd), E_NOTIMPL; }
STDMETHODIMP DvdNavigator::ReturnFromSubmenu(DWORD, IDvdCmd** ppCmd) { return NoCommand(ppCmd), E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SetSubpictureState(BOOL bState, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Once set, the caller's choice outranks the disc's display flag in SubpictureState. The
  // streaming thread passes it on to the decoder, so no lock or flush is needed.
  subpictureChosen_ = bState != FALSE ? 1 : 0;
  return S_OK;
}

STDMETHODIMP DvdNavigator::SelectAngle(ULONG ulAngle, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // Both start at 1, a single angle, in case the library fills in nothing.
  int current = 1, count = 1;
  nav_->Angles(&current, &count);
  // The fixed limit of 9 comes before the cast, so the comparison with count sees a small positive
  // number.
  if (ulAngle < 1 || ulAngle > 9 || int(ulAngle) > count) return E_INVALIDARG;
  return nav_->SelectAngle(int(ulAngle)) ? S_OK : VFW_E_DVD_OPERATION_INHIBITED;
}

STDMETHODIMP DvdNavigator::SelectParentalLevel(ULONG ulParentalLevel) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  if (ulParentalLevel < 1 || ulParentalLevel > 8) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(navLock_);
  // Kept for GetPlayerParentalLevel and system register 13; this call does not pass it to the
  // library.
  parentalLevel_ = ulParentalLevel;
  return S_OK;
}

STDMETHODIMP DvdNavigator::SelectParentalCountry(BYTE bCountry[2]) {
  if (!bCountry) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  parentalCountry_[0] = bCountry[0];
  parentalCountry_[1] = bCountry[1];
  return S_OK;
}
STDMETHODIMP DvdNavigator::SelectKaraokeAudioPresentationMode(ULONG) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SelectVideoModePreference(ULONG) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::ActivateAtPosition(POINT) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SelectAtPosition(POINT) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::PlayChaptersAutoStop(ULONG, ULONG, ULONG, DWORD, IDvdCmd** ppCmd) {
  return NoCommand(ppCmd), E_NOTIMPL;
}
STDMETHODIMP DvdNavigator::AcceptParentalLevelChange(BOOL) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SetOption(DVD_OPTION_FLAG flag, BOOL on) {
  // Other flags are accepted without effect. No disc is needed, so the option can be set before a
  // folder is opened.
  if (flag == DVD_ZrTitlesOnly) titlesOnly_ = on != FALSE;
  return S_OK;
}
STDMETHODIMP DvdNavigator::SetState(IDvdState*, DWORD, IDvdCmd** ppCmd) { return NoCommand(ppCmd), E_NOTIMPL; }
STDMETHODIMP DvdNavigator::PlayPeriodInTitleAutoStop(ULONG, DVD_HMSF_TIMECODE*, DVD_HMSF_TIMECODE*, DWORD,
                                                     IDvdCmd** ppCmd) {
  return NoCommand(ppCmd), E_NOTIMPL;
}
STDMETHODIMP DvdNavigator::SetGPRM(ULONG ulIndex, WORD wValue, DWORD, IDvdCmd** ppCmd) {
  NoCommand(ppCmd);
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // The bound comes from the array itself, so an index one past the last register is already
  // refused.
  if (ulIndex >= std::size(gprm_)) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(navLock_);
  gprm_[ulIndex] = wValue;
  return S_OK;
}
STDMETHODIMP DvdNavigator::SelectDefaultMenuLanguage(LCID) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SelectDefaultAudioLanguage(LCID, DVD_AUDIO_LANG_EXT) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::SelectDefaultSubpictureLanguage(LCID, DVD_SUBPICTURE_LANG_EXT) { return E_NOTIMPL; }

// ---- IDvdInfo2 ----

STDMETHODIMP DvdNavigator::GetCurrentDomain(DVD_DOMAIN* pDomain) {
  if (!pDomain) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // This is the domain of the reading, which may run ahead of the picture on show, unlike the
  // place GetCurrentLocation gives.
  std::lock_guard<std::mutex> l(navLock_);
  *pDomain = DVD_DOMAIN(domain_);
  return S_OK;
}

// While the graph plays (not delivering titles only), the place is that of the picture on show
// (the reading runs ahead of it by the pictures queued); otherwise, and before the first unit
// read, where the reading is.
STDMETHODIMP DvdNavigator::GetCurrentLocation(DVD_PLAYBACK_LOCATION2* pLocation) {
  if (!pLocation) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  REFERENCE_TIME now = 0;
  // The clock is asked before navLock_ is taken, so that lock is not held over the call.
  const bool clocked = !titlesOnly_ && StreamNow(&now);
  std::lock_guard<std::mutex> l(navLock_);
  int title = title_, chapter = chapter_;
  int64_t time = time90_;
  if (!(clocked && ShownPlace(now, &title, &chapter, &time)) && (domain_ != DVD_DOMAIN_Title || title_ == 0))
    return VFW_E_DVD_INVALIDDOMAIN;
  int fps = disc_.pal ? 25 : 30;
  // The reverse of the sum in PlayAtTimeInTitle: 335106000 gives 3723 s, so 1:02:03, and the
  // remaining 36000 * 25 / 90000 gives frame 10. A frame lasts a whole number of units (3600 or
  // 3000), so a time code set there reads back unchanged.
  int64_t seconds = time / 90000;
  pLocation->TitleNum = ULONG(title);
  pLocation->ChapterNum = ULONG(chapter);
  pLocation->TimeCode.bHours = BYTE(seconds / 3600);
  pLocation->TimeCode.bMinutes = BYTE(seconds / 60 % 60);
  pLocation->TimeCode.bSeconds = BYTE(seconds % 60);
  // The remainder is below 90000, so the frame number stays below fps.
  pLocation->TimeCode.bFrames = BYTE(time % 90000 * fps / 90000);
  pLocation->TimeCodeFlags = disc_.pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetTotalTitleTime(DVD_HMSF_TIMECODE* pTotalTime, ULONG* ulTimeCodeFlags) {
  if (!pTotalTime) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  REFERENCE_TIME now = 0;
  const bool clocked = !titlesOnly_ && StreamNow(&now);
  std::lock_guard<std::mutex> l(navLock_);
  // The title on show.
  int title = title_, chapter = 0;
  int64_t time = 0;
  if (!(clocked && ShownPlace(now, &title, &chapter, &time)) && (domain_ != DVD_DOMAIN_Title || title_ == 0))
    return VFW_E_DVD_INVALIDDOMAIN;
  int64_t total = nav_->TitleDuration(title);
  int fps = disc_.pal ? 25 : 30;
  int64_t seconds = total / 90000;
  pTotalTime->bHours = BYTE(seconds / 3600);
  pTotalTime->bMinutes = BYTE(seconds / 60 % 60);
  pTotalTime->bSeconds = BYTE(seconds % 60);
  pTotalTime->bFrames = BYTE(total % 90000 * fps / 90000);
  if (ulTimeCodeFlags) *ulTimeCodeFlags = disc_.pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentButton(ULONG* pulButtonsAvailable, ULONG* pulCurrentButton) {
  if (!pulButtonsAvailable || !pulCurrentButton) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  *pulButtonsAvailable = 0;
  *pulCurrentButton = 0;
  *pulButtonsAvailable = ULONG(nav_->Buttons());
  *pulCurrentButton = ULONG(nav_->CurrentButton());
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentUOPS(ULONG* pulUOPs) {
  if (!pulUOPs) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  *pulUOPs = nav_->Restrictions();
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentAngle(ULONG* pulAnglesAvailable, ULONG* pulCurrentAngle) {
  if (!pulAnglesAvailable || !pulCurrentAngle) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  int current = 1, count = 1;
  nav_->Angles(&current, &count);
  *pulAnglesAvailable = ULONG(count);
  *pulCurrentAngle = ULONG(current);
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentAudio(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream) {
  if (!pulStreamsAvailable || !pulCurrentStream) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // The current stream is a physical number and the count is of enabled streams, so the two need
  // not line up: with streams 0 and 2 enabled, the count is 2 and the current stream may be 2.
  ULONG n = 0;
  for (int i = 0; i < 8; ++i)
    if (nav_->AudioStreamEnabled(i)) ++n;
  *pulStreamsAvailable = n;
  *pulCurrentStream = ULONG(audioStream_.load());
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentSubpicture(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream,
                                                BOOL* pbIsDisabled) {
  if (!pulStreamsAvailable || !pulCurrentStream || !pbIsDisabled) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // The disabled flag below is set with no enabled stream, and also while neither the caller nor
  // the disc has decided, since SubpictureState is then -1.
  ULONG n = 0;
  for (int i = 0; i < 32; ++i)
    if (nav_->SubpictureStreamEnabled(i)) ++n;
  *pulStreamsAvailable = n;
  *pulCurrentStream = ULONG(subpictureStream_.load());
  *pbIsDisabled = n == 0 || !SubpicturesShown();
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetDVDVolumeInfo(ULONG* pulNumOfVolumes, ULONG* pulVolume, DVD_DISC_SIDE* pSide,
                                            ULONG* pulNumOfTitles) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Each output is optional. The folder is reported as side A of a single volume; just the title
  // count comes from the disc.
  if (pulNumOfVolumes) *pulNumOfVolumes = 1;
  if (pulVolume) *pulVolume = 1;
  if (pSide) *pSide = DVD_SIDE_A;
  if (pulNumOfTitles) *pulNumOfTitles = ULONG(disc_.titles);
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetNumberOfChapters(ULONG ulTitle, ULONG* pulNumOfChapters) {
  if (!pulNumOfChapters) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // A title out of range becomes -1, the same as a failed library call, so one test covers both. A
  // count of 0 would be reported as a success.
  int n = ulTitle >= 1 && int(ulTitle) <= disc_.titles ? nav_->Chapters(int(ulTitle)) : -1;
  if (n < 0) return E_INVALIDARG;
  *pulNumOfChapters = ULONG(n);
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetDVDDirectory(LPWSTR pszwPath, ULONG ulMaxSize, ULONG* pulActualSize) {
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Counted in characters with the terminator: D:\VIDEO_TS has 11 and needs 12.
  ULONG need = ULONG(directory_.size() + 1);
  if (pulActualSize) *pulActualSize = need;
  // A null buffer with a size pointer asks only for the length. With a buffer that is too small
  // the length has also been reported, and nothing is copied.
  if (!pszwPath) return pulActualSize ? S_OK : E_POINTER;
  if (ulMaxSize < need) return E_OUTOFMEMORY;
  std::memcpy(pszwPath, directory_.c_str(), need * sizeof(char16_t));
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetCurrentVideoAttributes(DVD_VideoAttributes* pATR) {
  if (!pATR) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Fields not set below read as zero.
  std::memset(pATR, 0, sizeof *pATR);
  pATR->ulAspectX = ULONG(disc_.aspectX);
  pATR->ulAspectY = ULONG(disc_.aspectY);
  // Twice the 25 or 30 frames a second that the time codes count.
  pATR->ulFrameRate = disc_.pal ? 50 : 60;
  pATR->ulFrameHeight = ULONG(disc_.pal ? 576 : 480);
  pATR->Compression = DVD_VideoCompression_MPEG2;
  pATR->ulSourceResolutionX = ULONG(disc_.width);
  pATR->ulSourceResolutionY = ULONG(disc_.height);
  return S_OK;
}

STDMETHODIMP DvdNavigator::IsAudioStreamEnabled(ULONG ulStreamNum, BOOL* pbEnabled) {
  if (!pbEnabled) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  // Tested before the cast and the library call, so the library sees only stream numbers 0 to 7.
  if (ulStreamNum > 7) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(navLock_);
  *pbEnabled = nav_->AudioStreamEnabled(int(ulStreamNum));
  return S_OK;
}

STDMETHODIMP DvdNavigator::IsSubpictureStreamEnabled(ULONG ulStreamNum, BOOL* pbEnabled) {
  if (!pbEnabled) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  if (ulStreamNum > 31) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(navLock_);
  *pbEnabled = nav_->SubpictureStreamEnabled(int(ulStreamNum));
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetDecoderCaps(DVD_DECODER_CAPS* pCaps) {
  if (!pCaps) return E_POINTER;
  // The caller's structure size is saved across the clearing and put back. No disc is needed,
  // since the answer does not depend on one.
  DWORD size = pCaps->dwSize;
  std::memset(pCaps, 0, sizeof *pCaps);
  pCaps->dwSize = size;
  pCaps->dwAudioCaps = DVD_AUDIO_CAPS_AC3 | DVD_AUDIO_CAPS_MPEG2 | DVD_AUDIO_CAPS_LPCM;
  pCaps->dFwdMaxRateVideo = pCaps->dFwdMaxRateAudio = pCaps->dFwdMaxRateSP = 1.0;
  return S_OK;
}

// The system registers the navigator knows: 1 audio stream, 2 subpicture stream (bit 6: shown),
// 3 angle, 4 title, 7 chapter, 8 highlighted button (times 1024), 12 parental country, 13
// parental level, 20 region mask; the others read 0.
STDMETHODIMP DvdNavigator::GetAllSPRMs(SPRMARRAY* pRegisterArray) {
  if (!pRegisterArray) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // A reference to the whole array, so sizeof r covers all the registers and not just a pointer.
  SPRMARRAY& r = *pRegisterArray;
  std::memset(r, 0, sizeof r);
  int angle = 1, angles = 1;
  nav_->Angles(&angle, &angles);
  bool title = domain_ == DVD_DOMAIN_Title;
  r[1] = WORD(audioStream_.load());
  // Stream 3 reads 0x43 when shown and 0x03 when not.
  r[2] = WORD(subpictureStream_.load() | (SubpicturesShown() ? 0x40 : 0));
  r[3] = WORD(angle);
  // Title and chapter read 0 outside the titles, even if title_ and chapter_ hold other values
  // then.
  r[4] = WORD(title ? title_ : 0);
  r[7] = WORD(title ? chapter_ : 0);
  // The shift multiplies by 1024: button 2 reads 2048.
  r[8] = WORD(nav_->CurrentButton() << 10);
  // The first letter goes in the high byte, so 'U', 'S' reads 0x5553.
  r[12] = WORD(parentalCountry_[0] << 8 | parentalCountry_[1]);
  r[13] = WORD(parentalLevel_);
  r[20] = WORD(nav_->RegionMask());
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetAllGPRMs(GPRMARRAY* pRegisterArray) {
  if (!pRegisterArray) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  std::memcpy(*pRegisterArray, gprm_, sizeof gprm_);
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetAudioLanguage(ULONG ulStream, LCID* pLanguage) {
  if (!pLanguage) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  // A stream that is not enabled is an error, whereas an enabled one with an unknown language
  // succeeds with an identifier of 0.
  if (ulStream > 7 || !nav_->AudioStreamEnabled(int(ulStream))) return E_INVALIDARG;
  *pLanguage = LcidOfLanguage(nav_->AudioLanguage(int(ulStream)));
  return S_OK;
}

STDMETHODIMP DvdNavigator::GetSubpictureLanguage(ULONG ulStream, LCID* pLanguage) {
  if (!pLanguage) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  if (ulStream > 31 || !nav_->SubpictureStreamEnabled(int(ulStream))) return E_INVALIDARG;
  *pLanguage = LcidOfLanguage(nav_->SubpictureLanguage(int(ulStream)));
  return S_OK;
}
STDMETHODIMP DvdNavigator::GetTitleAttributes(ULONG, DVD_MenuAttributes*, DVD_TitleAttributes*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetVMGAttributes(DVD_MenuAttributes*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetAudioAttributes(ULONG, DVD_AudioAttributes*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetKaraokeAttributes(ULONG, DVD_KaraokeAttributes*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetSubpictureAttributes(ULONG, DVD_SubpictureAttributes*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDVDTextNumberOfLanguages(ULONG*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDVDTextLanguageInfo(ULONG, ULONG*, LCID*, DVD_TextCharSet*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDVDTextStringAsNative(ULONG, ULONG, BYTE*, ULONG, ULONG*, DVD_TextStringType*) {
  return E_NOTIMPL;
}
STDMETHODIMP DvdNavigator::GetDVDTextStringAsUnicode(ULONG, ULONG, WCHAR*, ULONG, ULONG*, DVD_TextStringType*) {
  return E_NOTIMPL;
}
STDMETHODIMP DvdNavigator::GetPlayerParentalLevel(ULONG* pulParentalLevel, BYTE pbCountryCode[2]) {
  if (!pulParentalLevel || !pbCountryCode) return E_POINTER;
  if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
  std::lock_guard<std::mutex> l(navLock_);
  *pulParentalLevel = parentalLevel_;
  pbCountryCode[0] = parentalCountry_[0];
  pbCountryCode[1] = parentalCountry_[1];
  return S_OK;
}
STDMETHODIMP DvdNavigator::GetTitleParentalLevels(ULONG, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDiscID(LPCWSTR pszwPath, ULONGLONG* pullDiscID) {
  if (!pullDiscID) return E_POINTER;
  std::u16string folder;
  // A given path is looked up without an open disc; a null path means the folder now open and
  // needs one.
  if (pszwPath) {
    folder = pszwPath;
  } else {
    if (!nav_) return VFW_E_DVD_GRAPHNOTREADY;
    folder = directory_;
  }
  // A local takes the result, so the caller's value is left untouched when the folder yields no
  // identifier.
  uint64_t id = 0;
  if (!DiscId(win32::Utf16ToUtf8(folder), &id)) return VFW_E_DVD_INVALID_DISC;
  *pullDiscID = id;
  return S_OK;
}
STDMETHODIMP DvdNavigator::GetState(IDvdState**) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetMenuLanguages(LCID*, ULONG, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetButtonAtPosition(POINT, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetCmdFromEvent(LONG_PTR, IDvdCmd**) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDefaultMenuLanguage(LCID*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDefaultAudioLanguage(LCID*, DVD_AUDIO_LANG_EXT*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetDefaultSubpictureLanguage(LCID*, DVD_SUBPICTURE_LANG_EXT*) { return E_NOTIMPL; }
STDMETHODIMP DvdNavigator::GetButtonRect(ULONG, RECT*) { return E_NOTIMPL; }

}  // namespace zrdvd
