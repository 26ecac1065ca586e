// The demultiplexer filter, its input pin and its seeking.
#include "mkvdmx_filter.h"

#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace zmkv {

namespace {
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// kPins gives the length of this table as a literal 3, so the two change together. The GUID_NULL
// pair is the open entry; CheckMediaType itself still insists on a Stream major type.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_ZMMatroska},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_ZMMatroskaAlt},
    {&GUID_NULL, &GUID_NULL},
};

// The output pin lists no types, since they depend on the tracks of the connected file.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 0, nullptr},
};
}  // namespace

const AMOVIESETUP_FILTER kSetupData = {&CLSID_ZMMkvDmx, kFilterName, kFilterMerit, 2, kPins};

// The product of a 64-bit signed and a 64-bit unsigned value always fits __int128, so only the
// quotient needs saturating. Division truncates toward zero: a = -7, b = 1, c = 2 gives -3. A zero
// divisor yields 0 instead of trapping.
int64_t ScaleTime(int64_t a, uint64_t b, int64_t c) {
  if (c == 0) return 0;
  __int128 v = __int128(a) * __int128(b) / c;
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return int64_t(v);
}

// The codec data comes as its own argument because CreateOutputPins first undoes the track's
// content encodings on it; t.CodecPrivate would still be the stored form.
TrackFields FieldsOf(const CMkvTrackEntry& t, const CMkvBytes& codecPrivate) {
  TrackFields f;
  f.trackType = t.TrackType.Value();
  f.codecId = t.CodecIdText();
  f.codecPrivate.assign(codecPrivate.begin(), codecPrivate.end());
  f.pixelWidth = t.Video.PixelWidth.Value();
  f.pixelHeight = t.Video.PixelHeight.Value();
  f.displayWidth = t.Video.DisplayWidth.Value();
  f.displayHeight = t.Video.DisplayHeight.Value();
  f.frameRate = t.Video.FrameRate.Value();
  f.defaultDuration = t.DefaultDuration.Value();
  f.samplingFrequency = t.Audio.SamplingFrequency.Value();
  f.channels = t.Audio.Channels.Value();
  f.bitDepth = t.Audio.BitDepth.Value();
  f.language = t.Language;
  f.name = t.Name;
  return f;
}

// ---- input pin ----

CZMMkvDmxInputPin::CZMMkvDmxInputPin(CZMMkvDmx* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("MKV input", filter, lock, phr, u"MKV input"), m_pDmx(filter) {}

CZMMkvDmxInputPin::~CZMMkvDmxInputPin() = default;

// S_FALSE is a refusal here, as the base classes accept a type on S_OK alone. A Stream with no
// subtype passes, which leaves it to CheckConnect to find out whether the content can be opened.
HRESULT CZMMkvDmxInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream)) return S_FALSE;
  const GUID& s = pmt->subtype;
  if (IsEqualGUID(s, MEDIASUBTYPE_ZMMatroska) || IsEqualGUID(s, MEDIASUBTYPE_ZMMatroskaAlt) ||
      IsEqualGUID(s, GUID_NULL))
    return S_OK;
  return S_FALSE;
}

// Opening the file here makes a source with unusable content fail before the connection is made.
// m_pFile is set only once Open has succeeded.
HRESULT CZMMkvDmxInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBaseInputPin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IAsyncReader* reader = nullptr;
  hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
  if (FAILED(hr)) return hr;
  auto file = std::unique_ptr<CMkvFile>(new (std::nothrow) CMkvFile(reader, true));
  // Gives back the QueryInterface reference before the null test, so a failed allocation does not
  // leak it.
  reader->Release();
  if (!file) return E_OUTOFMEMORY;
  hr = file->Open();
  if (FAILED(hr)) return hr;
  m_pFile = std::move(file);
  return S_OK;
}

// On a failure here the base class calls BreakConnect, which also removes any output pins already
// created.
HRESULT CZMMkvDmxInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  if (!m_pFile) return E_UNEXPECTED;
  m_pFile->BuildClusterIndex();
  hr = m_pDmx->CreateOutputPins();
  return FAILED(hr) ? hr : S_OK;
}

// The output pins go first: they hold raw pointers to the file's track entries, which must not
// outlive m_pFile.
HRESULT CZMMkvDmxInputPin::BreakConnect() {
  m_pDmx->RemoveOutputPins();
  m_pFile.reset();
  return CBaseInputPin::BreakConnect();
}

// Replaces the base version, which fails when there is no allocator. This pin pulls through
// IAsyncReader and may never have been given one.
HRESULT CZMMkvDmxInputPin::Inactive() {
  m_bRunTimeError = false;
  m_bFlushing = false;
  if (m_pAllocator) m_pAllocator->Decommit();
  return S_OK;
}

// ---- filter ----

CUnknown* CALLBACK CZMMkvDmx::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  auto* f = new (std::nothrow) CZMMkvDmx(outer, &hr);
  if (!f) {
    if (phr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  // The constructor reports failure only through hr, so a half-built filter is deleted here. The
  // destructor copes with a null input pin.
  if (FAILED(hr)) {
    delete f;
    if (phr) *phr = hr;
    return nullptr;
  }
  return f;
}

CZMMkvDmx::CZMMkvDmx(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("Vorn MKV Demultiplexer", outer, &m_FilterLock, CLSID_ZMMkvDmx) {
  m_pInput = new (std::nothrow) CZMMkvDmxInputPin(this, &m_FilterLock, phr);
  if (!m_pInput && phr) *phr = E_OUTOFMEMORY;
}

// Same order as BreakConnect: output pins before the input pin, which owns the file they point
// into.
CZMMkvDmx::~CZMMkvDmx() {
  RemoveOutputPins();
  delete m_pInput;
  if (m_pTypeInfo) m_pTypeInfo->Release();
}

HRESULT CZMMkvDmx::LoadTypeInfo() {
  // Loaded on first use and then kept; the destructor drops this one reference.
  if (m_pTypeInfo) return S_OK;
  std::string path = win32::ModulePath(win32::ThisModule());
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  // One unit per byte plus the terminator, which the length of -1 below makes the call convert
  // too.
  std::u16string wide(path.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), int(wide.size()));
  if (n <= 0) return E_FAIL;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(wide.c_str(), &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(IID_IZMMkvDmx, &m_pTypeInfo);
  lib->Release();
  return hr;
}

STDMETHODIMP CZMMkvDmx::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
  CheckPointer(ppTInfo, E_POINTER);
  *ppTInfo = nullptr;
  if (iTInfo != 0) return TYPE_E_ELEMENTNOTFOUND;
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  // The caller gets a reference of its own, apart from the cached one.
  m_pTypeInfo->AddRef();
  *ppTInfo = m_pTypeInfo;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  HRESULT hr = LoadTypeInfo();
  return FAILED(hr) ? hr : m_pTypeInfo->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP CZMMkvDmx::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excep, UINT* argErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  // The cast matters: the type info calls through the interface's vtable, so it needs the
  // IZMMkvDmx base of this object and not the object's start.
  return m_pTypeInfo->Invoke(static_cast<IZMMkvDmx*>(this), id, flags, params, result, excep, argErr);
}

STDMETHODIMP CZMMkvDmx::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IZMMkvDmx))
    return GetInterface(static_cast<IZMMkvDmx*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CZMMkvDmx::GetPinCount() {
  CAutoLock lock(&m_FilterLock);
  return 1 + int(m_Outputs.size());
}

// Pin 0 is the input and output n sits at index n - 1. With two outputs GetPinCount is 3, pins 0
// to 2 exist, and 3 returns null. No reference is added for the caller.
CBasePin* CZMMkvDmx::GetPin(int n) {
  CAutoLock lock(&m_FilterLock);
  if (n == 0) return m_pInput;
  if (n >= 1 && n <= int(m_Outputs.size())) return m_Outputs[size_t(n - 1)];
  return nullptr;
}

const AMOVIESETUP_FILTER* CZMMkvDmx::GetSetupData() { return &kSetupData; }

// Builds one pin for each track whose encodings can be undone and whose codec has a media type;
// other tracks are skipped without failing the connection. An error part way returns at once and
// leaves the pins made so far to BreakConnect.
HRESULT CZMMkvDmx::CreateOutputPins() {
  RemoveOutputPins();
  CMkvFile* file = File();
  if (!file) return E_UNEXPECTED;
  m_DamageReported = 0;  // a new file: none of its damage was told yet
  bool fontsDone = false;
  std::vector<const CMkvTrackEntry*> tracks = file->AllTracks();
  for (const CMkvTrackEntry* track : tracks) {
    CMkvBytes priv = track->CodecPrivate;
    if (!CMkvFile::ApplyContentEncodings(*track, priv, 2)) continue;
    // Frames under an encoding that cannot be undone (encryption, bzlib, lzo) would reach the
    // decoder as garbage.
    if (!CMkvFile::CanDecodeContent(*track, 1)) continue;
    int kind;
    // The kinds are single bits so that m_KindsUsed can hold a set: after a video and an audio pin
    // it is 3. The default's continue belongs to the for loop and skips the track.
    switch (track->TrackType.Value()) {
      case kTrackVideo: kind = 1; break;
      case kTrackAudio: kind = 2; break;
      case kTrackSubtitle: kind = 4; break;
      default: continue;
    }
    // Fonts are installed once per file, ahead of the first subtitle pin. RemoveOutputPins takes
    // them out again.
    if (kind == 4 && !fontsDone) {
      m_Fonts.InstallAttachedFonts(file);
      fontsDone = true;
    }
    TrackMediaType type;
    HRESULT hr = BuildTrackMediaType(FieldsOf(*track, priv), &type);
    // S_FALSE means no media type for this track and is not a failure code, so FAILED alone would
    // let it through to CreateOutputPin.
    if (hr == S_FALSE) continue;
    if (FAILED(hr)) return hr;
    hr = CreateOutputPin(track, type, kind);
    if (FAILED(hr)) return hr;
  }
  if (m_Outputs.empty()) {
    // Nothing to render: a header cut short or damaged, or no track of a handled codec.
    return tracks.empty() ? VFW_E_INVALID_FILE_FORMAT : VFW_E_UNSUPPORTED_STREAM;
  }
  if (!file->m_bHasCluster) {
    // Tracks but not one Cluster: the file ends after its header and holds no media.
    RemoveOutputPins();
    return VFW_E_FILE_TOO_SHORT;
  }
  // Counted from the first Cluster's time, where the pins' times and the seeks count from (as
  // ffmpeg counts from its start time).
  REFERENCE_TIME duration = file->MediaDuration();
  CAutoLock lock(&m_PositionLock);
  m_Duration = m_StopPosition = duration;
  m_Current = m_SegmentStart = 0;
  return S_OK;
}

HRESULT CZMMkvDmx::CreateOutputPin(const CMkvTrackEntry* track, const TrackMediaType& type, int kindBit) {
  const char16_t* kind = kindBit == 1 ? u"video" : kindBit == 2 ? u"audio" : kindBit == 4 ? u"subtitle" : u"unknown";
  int count = ++m_KindCounts[kind];
  std::u16string name;
  // The filter graph manager does not render pins whose name starts with a tilde by itself. The
  // first video and the first audio pin stay plain; later ones of the same kind, and every
  // subtitle pin, get the tilde. The bit is set only after this test, or the first pin would be
  // marked too.
  if ((m_KindsUsed & kindBit) || kindBit == 4) name = u"~";
  std::string number = std::to_string(count);
  name += type.shortName + u" " + kind + u" " + std::u16string(number.begin(), number.end());
  m_KindsUsed |= kindBit;
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CZMMkvDmxOutputPin(this, name.c_str(), track, type.mt, type.bufferSize, &hr);
  if (!pin) return E_OUTOFMEMORY;
  // This is the reference that m_Outputs holds. If the constructor failed, releasing it destroys
  // the pin.
  pin->NonDelegatingAddRef();
  if (FAILED(hr)) {
    pin->NonDelegatingRelease();
    return hr;
  }
  // The cursors are set before the pin enters the list, so GetPin never hands out a pin without
  // them.
  pin->InitCursors(File());
  CAutoLock lock(&m_FilterLock);
  m_Outputs.push_back(pin);
  // Tells existing pin enumerators that their view is out of date.
  IncrementPinVersion();
  return S_OK;
}

void CZMMkvDmx::RemoveOutputPins() {
  CAutoLock lock(&m_FilterLock);
  IncrementPinVersion();
  for (CZMMkvDmxOutputPin* pin : m_Outputs) {
    // Disconnect clears only the side it is called on, so both are needed. The peer goes first,
    // because the pin's own Disconnect gives up its reference to the peer.
    if (IPin* peer = pin->GetConnected()) {
      peer->Disconnect();
      pin->Disconnect();
    }
    pin->NonDelegatingRelease();
  }
  m_Outputs.clear();
  m_Fonts.RemoveFonts();
  m_KindCounts.clear();
  m_KindsUsed = 0;
  CAutoLock position(&m_PositionLock);
  // m_Rate is not reset and so carries over to the next file.
  m_Duration = m_Current = m_SegmentStart = m_StopPosition = 0;
  m_LastRequest = SeekRequest{};
  // These are raw pin pointers; a later pin at the same address would otherwise count as having
  // passed the request on.
  m_RequestSeenBy.clear();
}

// ---- IMediaSeeking ----

STDMETHODIMP CZMMkvDmx::GetCapabilities(DWORD* pCapabilities) {
  CheckPointer(pCapabilities, E_POINTER);
  *pCapabilities = kCapabilities;
  return S_OK;
}

// Asking for absolute seeking plus AM_SEEKING_CanPlayBackwards gives S_FALSE, as only part is
// offered. Asking for the latter alone gives E_FAIL, and asking for nothing gives S_OK.
STDMETHODIMP CZMMkvDmx::CheckCapabilities(DWORD* pCapabilities) {
  CheckPointer(pCapabilities, E_POINTER);
  DWORD asked = *pCapabilities;
  if (asked == 0) return S_OK;
  DWORD have = asked & kCapabilities;
  if (have == 0) return E_FAIL;
  return have == asked ? S_OK : S_FALSE;
}

STDMETHODIMP CZMMkvDmx::IsFormatSupported(const GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CZMMkvDmx::QueryPreferredFormat(GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }
STDMETHODIMP CZMMkvDmx::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

STDMETHODIMP CZMMkvDmx::SetTimeFormat(const GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CZMMkvDmx::GetDuration(LONGLONG* pDuration) {
  CheckPointer(pDuration, E_POINTER);
  CAutoLock lock(&m_PositionLock);
  *pDuration = m_Duration;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetStopPosition(LONGLONG* pStop) {
  CheckPointer(pStop, E_POINTER);
  CAutoLock lock(&m_PositionLock);
  *pStop = m_StopPosition;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetCurrentPosition(LONGLONG* pCurrent) {
  CheckPointer(pCurrent, E_POINTER);
  CAutoLock lock(&m_PositionLock);
  *pCurrent = m_Current;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }

HRESULT CZMMkvDmx::SetPositionsFrom(const CZMMkvDmxOutputPin* from, LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                    LONGLONG* pStop, DWORD dwStopFlags) {
  // Held across the whole seek, so a second pin with the same request waits for the first and then
  // finds it recorded. SetPositions takes it again, which works because a critical section is
  // recursive.
  CAutoLock seek(&m_SeekLock);
  DWORD cm = dwCurrentFlags & AM_SEEKING_PositioningBitsMask, sm = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  if ((cm && !pCurrent) || (sm && !pStop)) return E_POINTER;
  // Decided on the calls alone, never on how far the pins read meanwhile.
  SeekRequest request{cm, sm, cm ? *pCurrent : 0, sm ? *pStop : 0};
  {
    CAutoLock lock(&m_PositionLock);
    // Say pins A and B pass on one request. A's call seeks and leaves A in the list; B's call
    // matches, is added and returns without a seek. The same request from A once more finds A
    // listed and seeks again. A request with no positioning bits equals the cleared record, and
    // skipping it loses nothing.
    bool seen = std::find(m_RequestSeenBy.begin(), m_RequestSeenBy.end(), from) != m_RequestSeenBy.end();
    if (request == m_LastRequest && !seen) {
      m_RequestSeenBy.push_back(from);
      // The segment's start and not m_Current, which the restarted pins may already have moved.
      if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent) *pCurrent = m_SegmentStart;
      if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop) *pStop = m_StopPosition;
      return S_OK;
    }
  }
  HRESULT hr = SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
  CAutoLock lock(&m_PositionLock);
  // Stored after the call, since SetPositions clears the record itself.
  m_LastRequest = request;
  m_RequestSeenBy.assign(1, from);
  return hr;
}

STDMETHODIMP CZMMkvDmx::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  CAutoLock seek(&m_SeekLock);
  {
    // Asked of the filter itself: the next request through a pin is a new one.
    CAutoLock lock(&m_PositionLock);
    m_LastRequest = SeekRequest{};
    m_RequestSeenBy.clear();
  }
  REFERENCE_TIME current, stop;
  bool newRate;
  {
    CAutoLock lock(&m_PositionLock);
    current = m_Current;
    stop = m_StopPosition;
    // True when SetRate has changed the rate since SeekPins last took it over.
    newRate = m_Rate != m_SegmentRate;
  }
  DWORD cm = dwCurrentFlags & AM_SEEKING_PositioningBitsMask, sm = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  if ((cm && !pCurrent) || (sm && !pStop)) return E_POINTER;
  REFERENCE_TIME newCurrent = current, newStop = stop;
  if (cm == AM_SEEKING_AbsolutePositioning) newCurrent = *pCurrent;
  else if (cm) newCurrent = SatAdd(current, *pCurrent);
  // Incremental stops count from the new start, relative ones from the old stop. With stop 100 and
  // a seek to 20, a value of 30 gives 50 when incremental and 130 when relative.
  if (sm == AM_SEEKING_AbsolutePositioning) newStop = *pStop;
  else if (sm == AM_SEEKING_RelativePositioning) newStop = SatAdd(stop, *pStop);
  else if (sm == AM_SEEKING_IncrementalPositioning) newStop = SatAdd(newCurrent, *pStop);
  // A rate change alone waits for a request that positions the start; that one then restarts the
  // segment even at an unchanged position.
  if (newCurrent != current || newStop != stop || (newRate && cm)) {
    // Lock order is seek, filter, position, here and in the other methods that nest them.
    CAutoLock lock(&m_FilterLock);
    bool active = m_State != State_Stopped;
    if (active) {
      // Every connected pin is flushed before a worker is stopped: a worker blocked downstream
      // could not answer kStop, and CallWorker waits for the answer.
      for (CZMMkvDmxOutputPin* pin : m_Outputs)
        if (pin->IsConnected()) pin->DeliverBeginFlush();
      for (CZMMkvDmxOutputPin* pin : m_Outputs)
        if (pin->ThreadExists()) pin->CallWorker(CZMMkvDmxOutputPin::kStop);
    }
    // The workers stand still here, so the cursors can be moved. In the stopped state this is all
    // that happens.
    SeekPins(newCurrent, newStop);
    {
      // What the seek set, before the restarted pins move the current position on.
      CAutoLock position(&m_PositionLock);
      newCurrent = m_Current;
      newStop = m_StopPosition;
    }
    if (active) {
      // The flush must end before the workers run, or downstream would refuse the first samples of
      // the new segment.
      for (CZMMkvDmxOutputPin* pin : m_Outputs)
        if (pin->IsConnected()) pin->DeliverEndFlush();
      for (CZMMkvDmxOutputPin* pin : m_Outputs)
        if (pin->ThreadExists() && m_State != State_Stopped) pin->CallWorker(CZMMkvDmxOutputPin::kRun);
    }
  }
  if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent) *pCurrent = newCurrent;
  if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop) *pStop = newStop;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::Pause() {
  CAutoLock lock(&m_FilterLock);
  // Only a start from stopped places the cursors; pausing a running filter must not move them. It
  // comes before the base call, which activates the pins.
  if (m_State == State_Stopped && File()) {
    REFERENCE_TIME start, stop;
    {
      CAutoLock position(&m_PositionLock);
      // m_SegmentStart keeps the last seek's time while m_Current moves on during a run, so a
      // restart goes back to that time.
      start = m_SegmentStart;
      stop = m_StopPosition;
    }
    SeekPins(start, stop);
  }
  return CBaseFilter::Pause();
}

void CZMMkvDmx::SeekPins(REFERENCE_TIME start, REFERENCE_TIME stop) {
  REFERENCE_TIME duration;
  {
    CAutoLock lock(&m_PositionLock);
    duration = m_Duration;
  }
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  start = std::clamp<REFERENCE_TIME>(start, 0, std::max<REFERENCE_TIME>(duration, 0));
  // With a duration of 100, start 40 and stop 250 become 40 and 100. Start 60 with stop 30 becomes
  // 60 and 60, an empty segment.
  if (start <= stop)
    stop = std::min(stop, duration);
  else
    stop = start;
  bool all = true;
  // No early exit: each pin is asked, and if one cannot reach the time all go back to 0, so the
  // tracks start together.
  for (CZMMkvDmxOutputPin* pin : m_Outputs)
    if (!pin->SeekToTime(start)) all = false;
  if (!all) {
    start = 0;
    for (CZMMkvDmxOutputPin* pin : m_Outputs) pin->SeekToTime(0);
  }
  CAutoLock lock(&m_PositionLock);
  m_Current = m_SegmentStart = start;
  m_StopPosition = stop;
  // Marks the rate as taken over, so SetPositions no longer sees a new one.
  m_SegmentRate = m_Rate;
}

STDMETHODIMP CZMMkvDmx::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  CAutoLock lock(&m_PositionLock);
  if (pCurrent) *pCurrent = m_Current;
  if (pStop) *pStop = m_StopPosition;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) {
    CAutoLock lock(&m_PositionLock);
    *pLatest = m_Duration;
  }
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::SetRate(double dRate) {
  // Written as a negation so that NaN is refused along with zero and negative rates. The value is
  // only stored; the next SeekPins puts it into effect.
  if (!(dRate > 0)) return E_INVALIDARG;
  CAutoLock lock(&m_PositionLock);
  m_Rate = dRate;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetRate(double* pdRate) {
  CheckPointer(pdRate, E_POINTER);
  CAutoLock lock(&m_PositionLock);
  *pdRate = m_Rate;
  return S_OK;
}

STDMETHODIMP CZMMkvDmx::GetPreroll(LONGLONG* pllPreroll) {
  // The audio pins' earlier reading start, kAudioPreroll, is not reported here.
  CheckPointer(pllPreroll, E_POINTER);
  *pllPreroll = 0;
  return S_OK;
}

}  // namespace zmkv
