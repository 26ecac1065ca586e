// CZMMkvDmx: the Matroska/WebM demultiplexer filter. The input pin pulls the stream through the
// upstream IAsyncReader and opens it as a CMkvFile; each supported track gets an output pin with
// a worker thread that walks the Clusters with its own cursors and delivers its track's frames.
#pragma once

#include <streams.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mkv_file.h"
#include "mkv_fonts.h"
#include "mkv_framedur.h"
#include "mkv_mediatype.h"
#include "mkvdmx_guids.h"
#include "zr_cmnimp.h"

namespace zmkv {

inline constexpr const WCHAR* kFilterName = u"Vorn MKV Demultiplexer";
inline constexpr DWORD kFilterMerit = 0x00811001;
// The filter's registration record: its input and output pins and the stream types it reads.
extern const AMOVIESETUP_FILTER kSetupData;

class CZMMkvDmx;

// The fields of a TrackEntry that the media-type builders read.
TrackFields FieldsOf(const CMkvTrackEntry& track, const CMkvBytes& codecPrivate);

// a × b / c in 64 bits, saturating instead of overflowing (times from outside input).
int64_t ScaleTime(int64_t a, uint64_t b, int64_t c);
// a + b, saturating.
inline int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
// a - b, saturating.
inline int64_t SatSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

class CZMMkvDmxInputPin final : public CBaseInputPin {
 public:
  CZMMkvDmxInputPin(CZMMkvDmx* filter, CCritSec* lock, HRESULT* phr);
  ~CZMMkvDmxInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override { return S_OK; }
  HRESULT Inactive() override;
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

  CMkvFile* File() const { return m_pFile.get(); }

 private:
  CZMMkvDmx* m_pDmx;
  std::unique_ptr<CMkvFile> m_pFile;
};

class CZMMkvDmxOutputPin final : public CAMThread, public CBaseOutputPin, public IMediaSeeking {
 public:
  enum Command : DWORD { kInit = 0, kRun = 1, kStop = 2, kExit = 3 };

  CZMMkvDmxOutputPin(CZMMkvDmx* filter, const WCHAR* name, const CMkvTrackEntry* track, const CMediaType& type,
                     LONG bufferSize, HRESULT* phr);
  ~CZMMkvDmxOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Counted on their own: the filter's list holds one reference.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

  // IMediaSeeking: the filter's.
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // Sets the cursors on the first Cluster; false when the file has no Segment.
  bool InitCursors(CMkvFile* file);
  // Puts the cursors on the last keyframe of the cue track at or before t (100-ns units, from
  // the file's zero point); false, with the cursors on the first Cluster, when none is found.
  bool SeekToTime(REFERENCE_TIME t);
  // How far before a seek's time an audio pin starts reading (100-ns units).
  static constexpr REFERENCE_TIME kAudioPreroll = 2000000;
  const CMkvTrackEntry* Track() const { return m_pTrack; }

 private:
  struct Queued {
    std::unique_ptr<CMkvBlock> block;
    uint64_t clusterTimecode;
  };

  DWORD ThreadProc() override;
  void DeliveryLoop();
  HRESULT StartDelivery();
  HRESULT SendVorbisHeaders();
  // One block of the track; S_FALSE at the end of the track.
  HRESULT DeliverNextBlock();
  // Times of a block's frames from its start and stop (stopKnown false for the track's last
  // block without BlockDuration, whose stop is start + 1 unless it is audio of a known duration).
  void BlockFrameTimes(const std::vector<CMkvBytes>& frames, REFERENCE_TIME start, REFERENCE_TIME stop,
                       bool stopKnown, std::vector<REFERENCE_TIME>* starts, std::vector<REFERENCE_TIME>* stops);
  // Reads ahead until `blocks` blocks of the track are queued or the track ends (stream lock held).
  void RefillQueue(size_t blocks = 1);
  // How many blocks a video pin reads ahead for a frame's stop: pictures are stored in decode
  // order, and a frame ends where the next one shown starts (H.264 reorders 16 at most).
  static constexpr size_t kReorderBlocks = 16;
  // The damaged places found since the last call (stream lock held), and telling them to the
  // graph (without it).
  std::vector<uint64_t> TakeDamage();
  void ReportDamage(const std::vector<uint64_t>& places);
  // Reads the current Cluster's Timecode and puts the block cursor on its first block.
  void EnterCluster();
  // A delivery buffer, polled every millisecond; null when a command arrives or the allocator
  // is gone.
  IMediaSample* WaitDeliveryBuffer();
  bool StopPending();
  CMkvFile* File() const;

  CZMMkvDmx* m_pDmx;
  const CMkvTrackEntry* m_pTrack;
  CMediaType m_TrackType;
  LONG m_BufferSize;
  CFrameDurations m_Durations;
  bool m_bAtTrackStart = true;  // the cursors stand at the track's first block
  bool m_bDiscontinuity = true;
  std::unique_ptr<CMkvElement> m_pTop, m_pSegment, m_pCluster, m_pBlock;
  uint64_t m_ClusterTimecode = 0;
  std::deque<Queued> m_Queue;
  // The starts of the video blocks delivered last, before the zero point (a picture stored
  // before another may be shown after it).
  std::deque<REFERENCE_TIME> m_RecentStarts;
  LONG m_cOwnRef = 0;
};

class CZMMkvDmx final : public CBaseFilter, public IMediaSeeking, public CFilterDispatchImpl<IZMMkvDmx> {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CZMMkvDmx() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  // Each run from a stop starts where the positions say, not where the last run's reading
  // stopped.
  STDMETHODIMP Pause() override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  const AMOVIESETUP_FILTER* GetSetupData() override;

  // A seek asked through an output pin. The same request again through a pin that has not passed
  // it on yet is the graph handing one request to every stream: it seeks once.
  HRESULT SetPositionsFrom(const CZMMkvDmxOutputPin* from, LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                           DWORD dwStopFlags);

  // IDispatch of IZMMkvDmx over the type library of the module's own file.
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

 private:
  HRESULT LoadTypeInfo();

  friend class CZMMkvDmxInputPin;
  friend class CZMMkvDmxOutputPin;

  explicit CZMMkvDmx(LPUNKNOWN outer, HRESULT* phr);

  HRESULT CreateOutputPins();
  HRESULT CreateOutputPin(const CMkvTrackEntry* track, const TrackMediaType& type, int kindBit);
  void RemoveOutputPins();
  void SeekPins(REFERENCE_TIME start, REFERENCE_TIME stop);
  CMkvFile* File() const { return m_pInput ? m_pInput->File() : nullptr; }

  CCritSec m_SeekLock, m_PositionLock, m_StreamLock, m_FilterLock;
  CFontInstaller m_Fonts;
  CZMMkvDmxInputPin* m_pInput = nullptr;
  std::vector<CZMMkvDmxOutputPin*> m_Outputs;
  std::map<std::u16string, int> m_KindCounts;
  int m_KindsUsed = 0;
  REFERENCE_TIME m_Duration = 0, m_Current = 0, m_SegmentStart = 0, m_StopPosition = 0;
  double m_SegmentRate = 1.0;  // the rate the pins' current segment runs at
  // Damaged places of the file already reported to the graph (under the stream lock).
  size_t m_DamageReported = 0;
  double m_Rate = 1.0;
  // The last seek asked through the pins, and the pins that passed it on (under the position lock).
  struct SeekRequest {
    DWORD currentFlags = 0, stopFlags = 0;
    LONGLONG current = 0, stop = 0;
    bool operator==(const SeekRequest&) const = default;
  };
  SeekRequest m_LastRequest;
  std::vector<const CZMMkvDmxOutputPin*> m_RequestSeenBy;
  ITypeInfo* m_pTypeInfo = nullptr;
};

}  // namespace zmkv
