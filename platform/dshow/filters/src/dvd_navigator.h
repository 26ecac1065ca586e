// The system DVD navigator: a source filter over libdvdnav that plays a DVD-Video folder
// (SetDVDDirectory) and answers IDvdControl2 and IDvdInfo2. One streaming thread reads the
// disc's packs as the navigation library leads through its program chains, splits them into
// elementary streams and delivers whole frames (FFmpeg's parsers) on three output pins:
//   "Video"       MPEG-2 video (MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video)
//   "Audio"       the first title set's audio format: AC-3, MPEG audio or DVD LPCM
//                 (WAVEFORMATEX); packets of the current audio stream only
//   "SubPicture"  DVD subpicture units (MEDIASUBTYPE_DVD_SUBPICTURE) of the current stream; the
//                 program chain's colours go to the peer's IKsPropertySet (AM_KSPROPSETID_DvdSubPic)
// The graph hears EC_DVD_DOMAIN_CHANGE, EC_DVD_TITLE_CHANGE and EC_DVD_CHAPTER_START as the
// thread reaches new places. Sample times run on from one program chain to the next; a
// navigation command that moves the position flushes the pins and restarts the thread there.
#pragma once

#include <dvdmedia.h>
#include <streams.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvd_nav.h"
#include "queued_output_pin.h"
#include "dvd_pack.h"

namespace zrdvd {

class DvdNavigator;

// The pins answer IMediaSeeking for the playback rate only: places are the navigator's
// commands (IDvdControl2), so the pins neither position nor report positions.
class NavigatorPin final : public CQueuedOutputPin, public IMediaSeeking {
 public:
  NavigatorPin(DvdNavigator* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
  ~NavigatorPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP CheckCapabilities(DWORD* caps) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  // The pin reports no media type until a folder is open.
  void SetStreamType(const CMediaType& mt, int codec);


  // Streaming thread: a payload into the frame parser (or straight through); the frames it
  // completes go out with `offset` added to their 90 kHz times. S_FALSE when the pin takes no
  // more samples.
  HRESULT Feed(const PackPayload& payload, int64_t offset);
  // Forgets the parser's partial frame (after a jump).
  void ResetParser();
  // Subpicture pin: an empty sample telling the peer that the stream is whole up to `time`
  // (100 ns, on the output clock), or, without a time, that the reading thread waits for another
  // pin's buffers and reads nothing more until then. Waits for no buffer itself.
  void DeliverMark(const REFERENCE_TIME* time);
  const CMediaType& StreamType() const { return type_; }

  bool discontinuity = true;
  bool ended = false;
  REFERENCE_TIME lastEnd = 0;  // the end of the last sample delivered
  // Frames timed before this (90 kHz, the disc's times) lead up to the place a time search asked
  // for: pictures go as preroll (decoded, not shown), sound is left out.
  int64_t shownFrom = INT64_MIN;

 private:
  HRESULT DeliverFrame(const uint8_t* data, size_t size, int64_t pts90, int64_t offset);

  DvdNavigator* navigator_;
  bool leading_ = false;   // the last frame came before shownFrom
  int64_t lastPts_ = INT64_MIN;  // of the last frame with a time; INT64_MIN (no time) for none
  CMediaType type_;
  FrameSplitter splitter_;
};

// IMediaFilter::Stop and IDvdControl2::Stop share name and signature: each base routes its own
// to a member of another name.
class NavigatorFilterBase : public CBaseFilter {
 public:
  using CBaseFilter::CBaseFilter;
  STDMETHODIMP Stop() override { return StopFilter(); }
  virtual HRESULT StopFilter() = 0;
};
class NavigatorControlBase : public IDvdControl2 {
 public:
  STDMETHODIMP Stop() override { return StopNavigation(); }
  virtual HRESULT StopNavigation() = 0;

 protected:
  virtual ~NavigatorControlBase() = default;
};

class DvdNavigator final : public NavigatorFilterBase, public NavigatorControlBase, public IDvdInfo2 {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~DvdNavigator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT StopFilter() override;
  STDMETHODIMP Pause() override;

  // IDvdControl2
  STDMETHODIMP PlayTitle(ULONG ulTitle, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayChapterInTitle(ULONG ulTitle, ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayAtTimeInTitle(ULONG ulTitle, DVD_HMSF_TIMECODE* pStartTime, DWORD dwFlags,
                                 IDvdCmd** ppCmd) override;
  STDMETHODIMP ReturnFromSubmenu(DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayAtTime(DVD_HMSF_TIMECODE* pTime, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayChapter(ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayPrevChapter(DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP ReplayChapter(DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayNextChapter(DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayForwards(double dSpeed, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayBackwards(double dSpeed, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP ShowMenu(DVD_MENU_ID MenuID, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP Resume(DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SelectRelativeButton(DVD_RELATIVE_BUTTON buttonDir) override;
  STDMETHODIMP ActivateButton() override;
  STDMETHODIMP SelectButton(ULONG ulButton) override;
  STDMETHODIMP SelectAndActivateButton(ULONG ulButton) override;
  STDMETHODIMP StillOff() override;
  STDMETHODIMP Pause(BOOL bState) override;
  STDMETHODIMP SelectAudioStream(ULONG ulAudio, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SelectSubpictureStream(ULONG ulSubPicture, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SetSubpictureState(BOOL bState, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SelectAngle(ULONG ulAngle, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SelectParentalLevel(ULONG ulParentalLevel) override;
  STDMETHODIMP SelectParentalCountry(BYTE bCountry[2]) override;
  STDMETHODIMP SelectKaraokeAudioPresentationMode(ULONG ulMode) override;
  STDMETHODIMP SelectVideoModePreference(ULONG ulPreferredDisplayMode) override;
  STDMETHODIMP SetDVDDirectory(LPCWSTR pszwPath) override;
  STDMETHODIMP ActivateAtPosition(POINT point) override;
  STDMETHODIMP SelectAtPosition(POINT point) override;
  STDMETHODIMP PlayChaptersAutoStop(ULONG ulTitle, ULONG ulChapter, ULONG ulChaptersToPlay, DWORD dwFlags,
                                    IDvdCmd** ppCmd) override;
  STDMETHODIMP AcceptParentalLevelChange(BOOL bAccept) override;
  STDMETHODIMP SetOption(DVD_OPTION_FLAG flag, BOOL fState) override;
  STDMETHODIMP SetState(IDvdState* pState, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP PlayPeriodInTitleAutoStop(ULONG ulTitle, DVD_HMSF_TIMECODE* pStartTime, DVD_HMSF_TIMECODE* pEndTime,
                                         DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SetGPRM(ULONG ulIndex, WORD wValue, DWORD dwFlags, IDvdCmd** ppCmd) override;
  STDMETHODIMP SelectDefaultMenuLanguage(LCID Language) override;
  STDMETHODIMP SelectDefaultAudioLanguage(LCID Language, DVD_AUDIO_LANG_EXT audioExtension) override;
  STDMETHODIMP SelectDefaultSubpictureLanguage(LCID Language, DVD_SUBPICTURE_LANG_EXT subpictureExtension) override;

  // IDvdInfo2
  STDMETHODIMP GetCurrentDomain(DVD_DOMAIN* pDomain) override;
  STDMETHODIMP GetCurrentLocation(DVD_PLAYBACK_LOCATION2* pLocation) override;
  STDMETHODIMP GetTotalTitleTime(DVD_HMSF_TIMECODE* pTotalTime, ULONG* ulTimeCodeFlags) override;
  STDMETHODIMP GetCurrentButton(ULONG* pulButtonsAvailable, ULONG* pulCurrentButton) override;
  STDMETHODIMP GetCurrentAngle(ULONG* pulAnglesAvailable, ULONG* pulCurrentAngle) override;
  STDMETHODIMP GetCurrentAudio(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream) override;
  STDMETHODIMP GetCurrentSubpicture(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream, BOOL* pbIsDisabled) override;
  STDMETHODIMP GetCurrentUOPS(ULONG* pulUOPs) override;
  STDMETHODIMP GetAllSPRMs(SPRMARRAY* pRegisterArray) override;
  STDMETHODIMP GetAllGPRMs(GPRMARRAY* pRegisterArray) override;
  STDMETHODIMP GetAudioLanguage(ULONG ulStream, LCID* pLanguage) override;
  STDMETHODIMP GetSubpictureLanguage(ULONG ulStream, LCID* pLanguage) override;
  STDMETHODIMP GetTitleAttributes(ULONG ulTitle, DVD_MenuAttributes* pMenu, DVD_TitleAttributes* pTitle) override;
  STDMETHODIMP GetVMGAttributes(DVD_MenuAttributes* pATR) override;
  STDMETHODIMP GetCurrentVideoAttributes(DVD_VideoAttributes* pATR) override;
  STDMETHODIMP GetAudioAttributes(ULONG ulStream, DVD_AudioAttributes* pATR) override;
  STDMETHODIMP GetKaraokeAttributes(ULONG ulStream, DVD_KaraokeAttributes* pAttributes) override;
  STDMETHODIMP GetSubpictureAttributes(ULONG ulStream, DVD_SubpictureAttributes* pATR) override;
  STDMETHODIMP GetDVDVolumeInfo(ULONG* pulNumOfVolumes, ULONG* pulVolume, DVD_DISC_SIDE* pSide,
                                ULONG* pulNumOfTitles) override;
  STDMETHODIMP GetDVDTextNumberOfLanguages(ULONG* pulNumOfLangs) override;
  STDMETHODIMP GetDVDTextLanguageInfo(ULONG ulLangIndex, ULONG* pulNumOfStrings, LCID* pLangCode,
                                      DVD_TextCharSet* pbCharacterSet) override;
  STDMETHODIMP GetDVDTextStringAsNative(ULONG ulLangIndex, ULONG ulStringIndex, BYTE* pbBuffer, ULONG ulMaxBufferSize,
                                        ULONG* pulActualSize, DVD_TextStringType* pType) override;
  STDMETHODIMP GetDVDTextStringAsUnicode(ULONG ulLangIndex, ULONG ulStringIndex, WCHAR* pchwBuffer,
                                         ULONG ulMaxBufferSize, ULONG* pulActualSize,
                                         DVD_TextStringType* pType) override;
  STDMETHODIMP GetPlayerParentalLevel(ULONG* pulParentalLevel, BYTE pbCountryCode[2]) override;
  STDMETHODIMP GetNumberOfChapters(ULONG ulTitle, ULONG* pulNumOfChapters) override;
  STDMETHODIMP GetTitleParentalLevels(ULONG ulTitle, ULONG* pulParentalLevels) override;
  STDMETHODIMP GetDVDDirectory(LPWSTR pszwPath, ULONG ulMaxSize, ULONG* pulActualSize) override;
  STDMETHODIMP IsAudioStreamEnabled(ULONG ulStreamNum, BOOL* pbEnabled) override;
  STDMETHODIMP GetDiscID(LPCWSTR pszwPath, ULONGLONG* pullDiscID) override;
  STDMETHODIMP GetState(IDvdState** pStateData) override;
  STDMETHODIMP GetMenuLanguages(LCID* pLanguages, ULONG ulMaxLanguages, ULONG* pulActualLanguages) override;
  STDMETHODIMP GetButtonAtPosition(POINT point, ULONG* pulButtonIndex) override;
  STDMETHODIMP GetCmdFromEvent(LONG_PTR lParam1, IDvdCmd** pCmdObj) override;
  STDMETHODIMP GetDefaultMenuLanguage(LCID* pLanguage) override;
  STDMETHODIMP GetDefaultAudioLanguage(LCID* pLanguage, DVD_AUDIO_LANG_EXT* pAudioExtension) override;
  STDMETHODIMP GetDefaultSubpictureLanguage(LCID* pLanguage, DVD_SUBPICTURE_LANG_EXT* pSubpictureExtension) override;
  STDMETHODIMP GetDecoderCaps(DVD_DECODER_CAPS* pCaps) override;
  STDMETHODIMP GetButtonRect(ULONG ulButton, RECT* pRect) override;
  STDMETHODIMP IsSubpictureStreamEnabled(ULONG ulStreamNum, BOOL* pbEnabled) override;

  // IDvdControl2::Stop.
  HRESULT StopNavigation() override;
  const DiscInfo& Disc() const { return disc_; }

  // The playback rate (forward only). A new rate while streaming goes on from the place shown
  // now: the pins flush and the reading starts there again, its times at the new rate from the
  // stream time now.
  HRESULT SetRate(double rate);
  double Rate() const { return rate_; }
  // Streaming thread: the output time of a time on the disc's running timeline (100 ns): from
  // the segment's start at the rate.
  REFERENCE_TIME OutputTime(REFERENCE_TIME timeline) const {
    return segmentStart_ + REFERENCE_TIME(double(timeline - segmentStart_) / rate_);
  }

 private:
  DvdNavigator(LPUNKNOWN outer, HRESULT* phr);

  // A navigation command: runs `command` on the navigation library with the streaming thread
  // held still (the pins flushed when it ran), then lets the thread go on at the new place.
  // `command` returns an HRESULT.
  template <class F>
  HRESULT Navigate(F command);
  void Close();
  void StartThread(bool afterJump);
  // Tells the streaming thread to stop at its next check (also out of a pause).
  void RequestStop();
  void StopThread();
  void ThreadMain();
  void EndAll();
  // Hands the program chain's subpicture colours to the subpicture pin's peer (its
  // IKsPropertySet, the DVD subpicture palette), when it takes them.
  void SendSubpictureColours(AM_PROPERTY_SPPAL& clut);
  // Tells the peer whether subpictures are shown (the DVD subpicture composition), when it changed.
  void SendSubpictureShown();
  // The 90 kHz time the reading position is at in its title (under navLock_).
  void UpdateLocation(bool withTime = true);
  // The stream time now, when the filter has a clock; false without one.
  bool StreamNow(REFERENCE_TIME* now);
  // The title, chapter and 90 kHz time of the picture on show at stream time `now` (under
  // navLock_); before the first unit shows, where the reading started. False when the reading
  // has been in no title since it started.
  bool ShownPlace(REFERENCE_TIME now, int* title, int* chapter, int64_t* time90);

 public:
  // Streaming thread: `pin` has no free buffer and the thread is about to wait for one.
  void ReadingStalls(NavigatorPin* pin);

 private:

  CCritSec lock_;      // filter state and pins
  CCritSec seekLock_;  // commands, and starting/stopping the thread
  std::mutex navLock_;  // the navigation library
  std::unique_ptr<NavigatorPin> video_, audio_, subpicture_;
  std::unique_ptr<NavSession> nav_;
  PackStream audioKind_ = PackStream::Ac3;
  std::u16string directory_;
  DiscInfo disc_;

  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;       // IDvdControl2::Pause
  std::atomic<int> audioStream_{0};  // the physical streams selected (by the disc or a call)
  std::atomic<int> subpictureStream_{0};
  // Whether the selected subpicture stream is shown: the caller's choice (SetSubpictureState),
  // else the disc's (its display flag, as the navigation library reports it); -1 for none yet.
  // A stream not shown still goes to the decoder, which then mixes only its forced units.
  std::atomic<int> subpictureChosen_{-1};
  std::atomic<int> subpictureByDisc_{-1};
  int SubpictureState() const {
    const int chosen = subpictureChosen_.load();
    return chosen >= 0 ? chosen : subpictureByDisc_.load();
  }
  bool SubpicturesShown() const { return SubpictureState() == 1; }
  int toldShown_ = -1;  // what the decoder was last told (streaming thread)
  // The general registers as set through SetGPRM (the navigation library keeps its own out of
  // reach), and the player's parental settings (under navLock_).
  GPRMARRAY gprm_ = {};
  ULONG parentalLevel_ = 8;
  BYTE parentalCountry_[2] = {};
  // DVD_ZrTitlesOnly: what the streaming thread delivers and when it ends (see zr_sysfilters.h).
  std::atomic<bool> titlesOnly_{false};
  std::vector<int> deliveredTitles_;  // titles delivered since the filter started (streaming thread)
  int lastNavDomain_ = 0, lastNavTitle_ = 0;  // of the navigation packet read last
  std::atomic<bool> finished_{false};  // the thread ended the streams and read no more
  std::atomic<bool> endRequested_{false};  // Stop while delivering titles only
  bool stillOff_ = false;  // StillOff for a held menu still (under pauseLock_)
  // Time mapping of the streaming thread: output = pts + offset (90 kHz).
  bool haveOffset_ = false;
  int64_t offset90_ = 0;
  int64_t lastVobuEnd_ = 0;
  int64_t base90_ = 0;  // where the next mapping starts
  // The title time a time search asked for, until the reading reaches it (under navLock_); -1
  // for none. The search lands on the unit of pictures that holds it.
  int64_t searched90_ = -1;
  int searchBack_ = 0;  // searches again, further back each time (streaming thread)
  REFERENCE_TIME marked_ = 0;  // the reading position last told on the subpicture pin
  // Where the units delivered since the reading started lie on the output times and in their
  // titles (under navLock_): the place on show follows the stream time through them.
  struct Shown {
    int64_t out90, time90, length90;
    int title, chapter;
  };
  std::deque<Shown> shown_;
  Shown started_{};  // the place the reading started at; title 0 outside the titles
  std::atomic<double> rate_{1.0};
  REFERENCE_TIME segmentStart_ = 0;  // the output time the reading started at
  REFERENCE_TIME restartAt_ = -1;    // where the next start after a jump starts, -1 after the last delivered
  REFERENCE_TIME pausedAt_ = 0;      // the stream time while paused (under lock_)
  // The reading position, for GetCurrentLocation (under navLock_).
  int title_ = 0, chapter_ = 0;
  int64_t time90_ = 0;
  int domain_ = DVD_DOMAIN_Stop;
  // The place the streaming thread last told the graph of (events).
  struct Place {
    int domain = 0, title = 0, chapter = 0;
  };
  Place told_;
};

}  // namespace zrdvd
