// The library's own DVD source: plays the selected chapters of the selected titles of one
// DVD-Video folder as one timeline and delivers the folder's 2048-byte packs unchanged on three
// pins (video, audio, subpicture) for a DVD decoder downstream. Its worker thread walks the cells
// sector by sector (dvd_source_loop.cpp); the pins deliver through queues that also carry the
// subpicture palette and composition changes in order with the samples.
//
// Locks: the filter lock (state, connections; also the pins' lock) before the state lock (read
// position, timeline, the title model; shared with the model's objects). Flushes and the
// worker's commands are never waited for with the state lock held.
#pragma once

#include <streams.h>
#include <streams/outputq.h>

#include <atomic>
#include <memory>
#include <string>

#include "filters/dvd_source_packs.h"
#include "filters/dvd_structure.h"
#include "filters/internal_filter.h"
#include "media/settings_serialize.h"
#include "objects/dvd_objects.h"
#include "server/log_file.h"

inline constexpr CLSID CLSID_zrmmDVDSource = ::zr::detail::ParseGuid("001710A5-B1BA-11CE-ABC6-F5B2E79D9E3F");

// The source's own interface: what is played, as selections of titles and chapters.
enum zrmmDVDSourceSelectedState : LONG {
  zrmmDVDSource_Unselected = 0,
  zrmmDVDSource_Selected = 1,
  zrmmDVDSource_Main_Selected = 2,
  zrmmDVDSource_Partially_Selected = 3,
};

ZR_INTERFACE(IzrmmDVDSource, "001710A6-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_TitleCount)(LONG * pCount) PURE;
  STDMETHOD(GetTitle)(LONG index, IzrmmDVDTitle * *ppTitle) PURE;
  STDMETHOD(get_TotalDuration)(double* pSeconds) PURE;
  STDMETHOD(get_SelectedDuration)(double* pSeconds) PURE;
  STDMETHOD(get_Selected)(zrmmDVDSourceSelectedState * pState) PURE;
  STDMETHOD(put_Selected)(zrmmDVDSourceSelectedState state) PURE;
  STDMETHOD(get_PlayList)(BSTR * pText) PURE;
  STDMETHOD(put_PlayList)(BSTR text) PURE;
};

class CzrmmDVDSourceFilter;

// One of the source's pins: "Video" (0), "AC3" (1) or "SubPicture" (2).
class CDVDOutputPin final : public CBaseOutputPin, public IMediaSeeking {
 public:
  CDVDOutputPin(CzrmmDVDSourceFilter* filter, CCritSec* lock, HRESULT* phr, int index);
  ~CDVDOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // One pack as one sample; a time (100 ns) and a media type when the pack has them. S_FALSE
  // when the pin is not connected.
  HRESULT DeliverPack(const BYTE* pack, const REFERENCE_TIME* time, const CMediaType* type);
  // Passed to the connected pin's IKsPropertySet (DVD subpicture set), in order with the samples.
  HRESULT SetSubpicturePalette(const BYTE palette[64]);
  HRESULT SetSubpictureComposition(bool on);
  // The next delivered sample starts a new stream: discontinuity pending, no media type yet.
  void MarkDiscontinuity();
  bool IsDiscontinuityPending() const { return discontinuity_; }

  int Index() const { return index_; }
  char Letter() const { return "VAS"[index_]; }
  int stream = -1;  // audio 0-7 or subpicture 0-31 passed, -1 none (the worker's)
  int coding = -1;  // the audio stream's coding mode, -1 any (the worker's)

  // IMediaSeeking: the filter's, with this pin's index for positioning.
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

 private:
  class PropertyControl;
  HRESULT SetSubpictureProperty(DWORD id, const void* data, DWORD size);

  CzrmmDVDSourceFilter* filter_;
  int index_;
  bool discontinuity_ = true;
  CMediaType lastType_;
  std::unique_ptr<COutputQueue> queue_;
};

class CzrmmDVDSourceFilter : public CBaseFilter,
                                   public CAMThread,
                                   public CFilterInfoImpl,
                                   public IFileSourceFilter,
                                   public IMediaSeeking,
                                   public ATL::IDispatchImpl<IzrmmDVDSource>,
                                   private CzrmmDVDModelOwner {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CzrmmDVDSourceFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CzrmmDVDSourceFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBaseFilter
  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

  // IzrmmDVDSource
  STDMETHODIMP get_TitleCount(LONG* count) override;
  STDMETHODIMP GetTitle(LONG index, IzrmmDVDTitle** title) override;
  // IDispatch from the library's type library; only type information 0.
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP get_TotalDuration(double* seconds) override;
  STDMETHODIMP get_SelectedDuration(double* seconds) override;
  STDMETHODIMP get_Selected(zrmmDVDSourceSelectedState* state) override;
  STDMETHODIMP put_Selected(zrmmDVDSourceSelectedState state) override;
  STDMETHODIMP get_PlayList(BSTR* text) override;
  STDMETHODIMP put_PlayList(BSTR text) override;

  // IMediaSeeking (media time only)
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

  // Positioning asked by a pin (-1: the filter's own IMediaSeeking).
  HRESULT SetPositions(int pin, LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
  // The pin that asked last forgets it was (its connection broke).
  void ForgetSeekingPin();

  // What the pins ask of the filter.
  HRESULT CheckPinMediaType(int pin, const CMediaType* mt);
  HRESULT GetPinMediaType(int pin, int position, CMediaType* mt);
  IzrmmLogFile* Log() const { return m_log; }
  // The model (read it under the state lock).
  const DvdTitleList& GetTitles() const { return m_titles; }
  // Writes a line to the log when it takes the flag.
  void LogLine(LONG flag, const char* format, ...);

  // The stream numbers a chapter plays for the title's selected audio (list position, -1 none)
  // and subpicture stream.
  // `coding`, when given, gets the coding mode of the stream chosen (-1 for none).
  static int MapAudioStream(const CzrmmDVDChapter& chapter, int selected, int* coding = nullptr);
  static int MapSubpictureStream(const CzrmmDVDChapter& chapter, int selected, const BYTE video[2]);
  // The index of the longest title (the first of equals), -1 without titles.
  int GetMainTitle() const;
  void ApplySelection(int mode);

  // The lock of the read position, the timeline and the title model.
  CCritSec& StateLock() { return m_link->lock; }
  // Reads a playlist (dvd_playlist.h) into the selection, loading the folder it names; the
  // caller holds the state lock.
  HRESULT ReadPlaylist(CSerialize& s);
  // Flushes, rewinds to the start of the selection and restarts streaming (never under the
  // state lock).
  void ResetPlayback() override;

 protected:
  // A variant of the source under its own name and class.
  CzrmmDVDSourceFilter(LPCTSTR name, LPCWSTR displayName, REFCLSID clsid, LPUNKNOWN outer, HRESULT* phr);

 private:
  DWORD ThreadProc() override;
  HRESULT SetDirectory(LPCWSTR path);
  HRESULT LoadVideoManager();
  void PauseStreaming(bool flush);
  void RestartStreaming(bool endFlush);
  HRESULT SetPositionsInternal(int pin, REFERENCE_TIME start, REFERENCE_TIME stop);
  HRESULT Seek(REFERENCE_TIME start);
  // Under the state lock: the read position becomes where each run from a stop starts; the
  // position goes back there when the filter stops.
  void MarkRunStart();
  void ReturnToRunStart();
  REFERENCE_TIME SelectedDuration() const;
  void DropTitles();

  // The worker loop (dvd_source_loop.cpp).
  HRESULT RunLoop();
  struct Next {
    CzrmmDVDTitle* title;
    CzrmmDVDChapter* chapter;
    CzrmmDVDCell* cell;
    DWORD sector;
  };
  bool FindNextCell(Next* next);
  void AdvanceSector();

  CCritSec m_filterLock;
  DvdModelLinkPtr m_link;  // m_link->lock is the state lock
  IzrmmLogFile* m_log = nullptr;
  DWORD m_title = 0, m_chapter = 0, m_cell = 0, m_relative = 0;
  REFERENCE_TIME m_clock = 0, m_position = 0, m_stop = 0, m_duration = 0;
  REFERENCE_TIME m_lastSeekStart = 0, m_lastSeekStop = 0;
  // The playback rate: sample times are the timeline's divided by it from the segment's start.
  double m_rate = 1.0;
  // The sample time (timeline clock) of the first picture shown after a positioning: the
  // pictures of its unit read before it lead up to it. -1: the first picture read. The position
  // stays at the one asked for while that lead is read (m_positionLag of the clock to go).
  REFERENCE_TIME m_shownFrom = -1, m_positionLag = 0;
  struct ReadPosition {
    DWORD title = 0, chapter = 0, cell = 0, relative = 0;
    REFERENCE_TIME clock = 0, position = 0, shownFrom = -1, positionLag = 0;
  } m_runStart;  // the read position of the last positioning or reset
  // The reading moved on by `clock` (under the state lock).
  void Advance(REFERENCE_TIME clock) {
    m_clock += clock;
    const REFERENCE_TIME held = clock < m_positionLag ? clock : m_positionLag;
    m_positionLag -= held;
    m_position += clock - held;
  }
  int m_seekingPin = -1;
  std::unique_ptr<CDVDOutputPin> m_pins[3];
  std::u16string m_folder;  // ends with a separator (or is a disc image); empty before a load
  DvdTitleList m_titles;
  std::atomic<DWORD> m_lastDeliveryTick{0};
  CAMEvent m_cued{TRUE};
  CAMEvent m_runEnded{TRUE};  // set when the worker's run has ended: nothing more will cue
};
