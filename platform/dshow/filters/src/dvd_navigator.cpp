// The system DVD navigator: the filter, its pins and the streaming thread. The control and
// information interfaces are in dvd_navigator_control.cpp.
#include "dvd_navigator.h"

#include <dvdmedia.h>
#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <win32/text.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "dshow_server.h"

namespace zrdvd {

namespace {

constexpr int64_t kNoPts = AV_NOPTS_VALUE;

REFERENCE_TIME From90k(int64_t t) { return t * 1000 / 9; }
int64_t To90k(REFERENCE_TIME t) { return t * 9 / 1000; }

void VideoType(const DiscInfo& d, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt->SetFormatType(&FORMAT_MPEG2Video);
  mt->SetTemporalCompression(TRUE);
  mt->SetVariableSize();
  auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
  if (!v) return;
  std::memset(v, 0, sizeof(MPEG2VIDEOINFO));
  mt->cbFormat = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  v->hdr.rcSource = RECT{0, 0, d.width, d.height};
  v->hdr.rcTarget = v->hdr.rcSource;
  v->hdr.AvgTimePerFrame = d.pal ? 400000 : 333667;
  v->hdr.dwPictAspectRatioX = DWORD(d.aspectX);
  v->hdr.dwPictAspectRatioY = DWORD(d.aspectY);
  v->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->hdr.bmiHeader.biWidth = d.width;
  v->hdr.bmiHeader.biHeight = d.height;
  v->dwProfile = AM_MPEG2Profile_Main;
  v->dwLevel = AM_MPEG2Level_Main;
}

// The audio type of the disc's format; false for a format our decoders do not take (DTS).
bool AudioType(const DiscInfo& d, CMediaType* mt, int* codec) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetSampleSize(1);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!w) return false;
  std::memset(w, 0, sizeof(WAVEFORMATEX));
  w->nChannels = WORD(d.audioChannels);
  w->nSamplesPerSec = DWORD(d.audioRate);
  w->nBlockAlign = 1;
  switch (d.audio) {
    case AudioFormat::Ac3:
      mt->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
      w->wFormatTag = WAVE_FORMAT_DVM;
      w->nAvgBytesPerSec = 448000 / 8;
      *codec = AV_CODEC_ID_AC3;
      return true;
    case AudioFormat::Mpeg:
      mt->SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
      w->wFormatTag = WAVE_FORMAT_MPEG;
      w->nAvgBytesPerSec = 384000 / 8;
      *codec = AV_CODEC_ID_MP2;
      return true;
    case AudioFormat::Lpcm:
      // Each packet starts with the 3-byte LPCM header; the samples are big-endian.
      mt->SetSubtype(&MEDIASUBTYPE_DVD_LPCM_AUDIO);
      w->wFormatTag = WAVE_FORMAT_PCM;
      w->wBitsPerSample = WORD(d.audioBits);
      w->nBlockAlign = WORD(d.audioChannels * d.audioBits / 8);
      w->nAvgBytesPerSec = DWORD(w->nBlockAlign) * DWORD(d.audioRate);
      *codec = 0;
      return true;
    default:
      return false;
  }
}

void SubpictureType(CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
  mt->SetFormatType(&FORMAT_None);
  mt->SetVariableSize();
}

}  // namespace

// ---- output pins ----

NavigatorPin::NavigatorPin(DvdNavigator* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CQueuedOutputPin("DVD navigator output", filter, lock, phr, name), navigator_(filter) {}

NavigatorPin::~NavigatorPin() = default;

STDMETHODIMP NavigatorPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CQueuedOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP NavigatorPin::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = 0;
  return S_OK;
}

STDMETHODIMP NavigatorPin::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  const bool asked = *caps != 0;
  *caps = 0;
  return asked ? E_FAIL : S_OK;
}

STDMETHODIMP NavigatorPin::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP NavigatorPin::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

STDMETHODIMP NavigatorPin::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP NavigatorPin::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

STDMETHODIMP NavigatorPin::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP NavigatorPin::GetDuration(LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::GetStopPosition(LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::GetPositions(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::GetPreroll(LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP NavigatorPin::SetRate(double rate) { return navigator_->SetRate(rate); }

STDMETHODIMP NavigatorPin::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = navigator_->Rate();
  return S_OK;
}

void NavigatorPin::SetStreamType(const CMediaType& mt, int codec) {
  type_ = mt;
  splitter_.Reset(codec);
}

void NavigatorPin::ResetParser() {
  splitter_.Restart();
  leading_ = false;
  lastPts_ = kNoPts;
}

HRESULT NavigatorPin::CheckMediaType(const CMediaType* pmt) {
  if (!type_.IsValid() || IsEqualGUID(*type_.Type(), GUID_NULL)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(*pmt->Type(), *type_.Type()) && IsEqualGUID(*pmt->Subtype(), *type_.Subtype()) &&
      IsEqualGUID(*pmt->FormatType(), *type_.FormatType()))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT NavigatorPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0 || !type_.IsValid() || IsEqualGUID(*type_.Type(), GUID_NULL)) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(type_);
}

HRESULT NavigatorPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request;
  bool video = IsEqualGUID(*type_.Subtype(), MEDIASUBTYPE_MPEG2_VIDEO);
  // A DVD picture stays below 512 KB (the format's peak rate); audio frames and subpicture
  // units below 64 KB. The video reads ahead by about two seconds: a subpicture comes up to that
  // much later in the disc than the first picture it shows on, and the decoder waits for it.
  LONG size = video ? 512 * 1024 : 64 * 1024;
  LONG count = video ? 48 : 32;
  if (want.cbBuffer < size) want.cbBuffer = size;
  if (want.cBuffers < count) want.cBuffers = count;
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < size || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

HRESULT NavigatorPin::Feed(const PackPayload& payload, int64_t offset) {
  if (ended || !IsConnected()) return S_FALSE;
  return splitter_.Feed(payload.data, payload.size, payload.hasPts ? payload.pts : kNoPts,
                        [&](const uint8_t* data, size_t size, int64_t pts) { return DeliverFrame(data, size, pts, offset); },
                        payload.unit);
}

HRESULT NavigatorPin::DeliverFrame(const uint8_t* data, size_t size, int64_t pts90, int64_t offset) {
  if (size == 0) return S_OK;
  const bool video = IsEqualGUID(*type_.Subtype(), MEDIASUBTYPE_MPEG2_VIDEO);
  const int64_t frame90 = navigator_->Disc().pal ? 3600 : 3003;
  // Half a frame's slack: the disc's picture times against a time in whole frames. A frame
  // without a time goes as the one before it; a picture of them gets the time after that one's,
  // so that the decoder knows it as not shown.
  const bool sync = pts90 != kNoPts;
  bool before = leading_;
  if (sync) {
    before = shownFrom != INT64_MIN && pts90 < shownFrom - frame90 / 2;
    lastPts_ = pts90;
  } else if (before && video && lastPts_ != kNoPts) {
    const int64_t guess = lastPts_ += frame90;
    before = guess < shownFrom - frame90 / 2;
    if (before) pts90 = guess;
  } else if (!video && lastPts_ != kNoPts && splitter_.LastDuration90() > 0) {
    // Sound frames follow each other: a packet of the disc holds several, timed by its first.
    // Those of it at or after the place asked for are heard, the first of them with its time.
    const int64_t guess = lastPts_ += splitter_.LastDuration90();
    before = shownFrom != INT64_MIN && guess < shownFrom - frame90 / 2;
    if (leading_ && !before) pts90 = guess;
  }
  leading_ = before;
  if (before && !video) return S_OK;
  IMediaSample* sample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT);
  if (hr == VFW_E_TIMEOUT) {
    navigator_->ReadingStalls(this);
    hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  }
  if (FAILED(hr)) return hr;
  if (size_t(sample->GetSize()) < size) {
    // Larger than the disc format allows: left out.
    sample->Release();
    return S_OK;
  }
  BYTE* out = nullptr;
  sample->GetPointer(&out);
  std::memcpy(out, data, size);
  sample->SetActualDataLength(LONG(size));
  if (pts90 != kNoPts) {
    REFERENCE_TIME start = navigator_->OutputTime(From90k(pts90 + offset));
    REFERENCE_TIME stop =
        start + (video ? REFERENCE_TIME((navigator_->Disc().pal ? 400000 : 333667) / navigator_->Rate()) : 1);
    sample->SetTime(&start, &stop);
    lastEnd = std::max(lastEnd, stop);
  } else {
    sample->SetTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(sync ? TRUE : FALSE);
  sample->SetPreroll(before ? TRUE : FALSE);
  sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  discontinuity = false;
  hr = Deliver(sample);
  sample->Release();
  return hr;
}

void NavigatorPin::DeliverMark(const REFERENCE_TIME* time) {
  if (ended || !IsConnected()) return;
  IMediaSample* sample = nullptr;
  if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT)) || !sample) return;
  sample->SetActualDataLength(0);
  REFERENCE_TIME start = time ? *time : 0, stop = start;
  sample->SetTime(time ? &start : nullptr, time ? &stop : nullptr);
  Deliver(sample);
  sample->Release();
}

// ---- the filter ----

CUnknown* CALLBACK DvdNavigator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) DvdNavigator(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

DvdNavigator::DvdNavigator(LPUNKNOWN outer, HRESULT* phr)
    : NavigatorFilterBase("DVD Navigator", outer, &lock_, CLSID_DVDNavigator) {
  video_ = std::make_unique<NavigatorPin>(this, &lock_, phr, u"Video");
  audio_ = std::make_unique<NavigatorPin>(this, &lock_, phr, u"Audio");
  subpicture_ = std::make_unique<NavigatorPin>(this, &lock_, phr, u"SubPicture");
}

DvdNavigator::~DvdNavigator() {
  StopThread();
  Close();
}

STDMETHODIMP DvdNavigator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IDvdControl2)) return GetInterface(static_cast<IDvdControl2*>(this), ppv);
  if (IsEqualIID(riid, IID_IDvdInfo2)) return GetInterface(static_cast<IDvdInfo2*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int DvdNavigator::GetPinCount() { return 3; }

CBasePin* DvdNavigator::GetPin(int n) {
  switch (n) {
    case 0: return video_.get();
    case 1: return audio_.get();
    case 2: return subpicture_.get();
    default: return nullptr;
  }
}

void DvdNavigator::Close() {
  std::lock_guard<std::mutex> l(navLock_);
  nav_.reset();
}

STDMETHODIMP DvdNavigator::SetDVDDirectory(LPCWSTR pszwPath) {
  if (!pszwPath) return E_POINTER;
  CAutoLock seek(&seekLock_);
  {
    CAutoLock l(&lock_);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    for (CBasePin* pin : {static_cast<CBasePin*>(video_.get()), static_cast<CBasePin*>(audio_.get()),
                          static_cast<CBasePin*>(subpicture_.get())})
      if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  }
  // The folder itself, the folder that holds it, or its VIDEO_TS.IFO.
  std::u16string folder(pszwPath);
  size_t slash = folder.find_last_of(u"/\\");
  std::u16string last = slash == std::u16string::npos ? folder : folder.substr(slash + 1);
  std::u16string upper;
  for (char16_t c : last) upper.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
  if (upper == u"VIDEO_TS.IFO") folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash);
  std::string path = win32::Utf16ToUtf8(folder);

  DiscInfo info;
  if (!ReadDiscInfo(path, &info)) return VFW_E_INVALID_FILE_FORMAT;
  std::unique_ptr<NavSession> nav = NavSession::Open(path);
  if (!nav) return VFW_E_INVALID_FILE_FORMAT;
  Close();
  {
    std::lock_guard<std::mutex> l(navLock_);
    nav_ = std::move(nav);
    audioKind_ = info.audio == AudioFormat::Mpeg ? PackStream::Mpeg
               : info.audio == AudioFormat::Lpcm ? PackStream::Lpcm
               : info.audio == AudioFormat::Dts  ? PackStream::Dts
                                                 : PackStream::Ac3;
    disc_ = info;
    directory_ = folder;
    title_ = chapter_ = 0;
    time90_ = 0;
    domain_ = DVD_DOMAIN_FirstPlay;
    told_ = Place{};
    audioStream_ = 0;
    subpictureStream_ = 0;
    subpictureChosen_ = -1;
    subpictureByDisc_ = -1;
    std::memset(gprm_, 0, sizeof gprm_);
  }
  CMediaType mt;
  VideoType(info, &mt);
  video_->SetStreamType(mt, AV_CODEC_ID_MPEG2VIDEO);
  int codec = 0;
  CMediaType audio;
  if (AudioType(info, &audio, &codec)) audio_->SetStreamType(audio, codec);
  else audio_->SetStreamType(CMediaType(), 0);
  CMediaType sp;
  SubpictureType(&sp);
  subpicture_->SetStreamType(sp, AV_CODEC_ID_DVD_SUBTITLE);
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP DvdNavigator::Pause() {
  CAutoLock seek(&seekLock_);
  bool starting;
  HRESULT hr;
  {
    CAutoLock l(&lock_);
    starting = m_State == State_Stopped;
    REFERENCE_TIME now = 0;
    if (starting) pausedAt_ = 0;
    else if (m_State == State_Running && m_pClock && SUCCEEDED(m_pClock->GetTime(&now))) pausedAt_ = now - m_tStart;
    hr = CBaseFilter::Pause();
  }
  if (SUCCEEDED(hr) && starting && nav_) {
    deliveredTitles_.clear();
    finished_ = false;
    for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()}) {
      HRESULT q = pin->StartQueue();
      if (FAILED(q)) {
        for (NavigatorPin* p : {video_.get(), audio_.get(), subpicture_.get()}) p->EndQueue();
        return q;
      }
      pin->lastEnd = 0;
    }
    StartThread(false);
  }
  return hr;
}

HRESULT DvdNavigator::StopFilter() {
  CAutoLock seek(&seekLock_);
  RequestStop();
  HRESULT hr;
  {
    // Decommitting the allocators releases a thread waiting for a buffer.
    CAutoLock l(&lock_);
    hr = CBaseFilter::Stop();
  }
  StopThread();
  for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()}) pin->EndQueue();
  return hr;
}

void DvdNavigator::StartThread(bool afterJump) {
  if (thread_.joinable()) return;
  stopRequested_ = false;
  REFERENCE_TIME base = 0;
  for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()}) {
    pin->discontinuity = true;
    pin->ended = !pin->IsConnected();
    pin->ResetParser();
    pin->shownFrom = INT64_MIN;
    if (afterJump) base = std::max(base, pin->lastEnd);
  }
  if (afterJump && restartAt_ >= 0) base = restartAt_;
  restartAt_ = -1;
  segmentStart_ = base;
  {
    std::lock_guard<std::mutex> l(navLock_);
    shown_.clear();
    started_ = domain_ == DVD_DOMAIN_Title ? Shown{0, time90_, 0, title_, chapter_} : Shown{};
  }
  haveOffset_ = false;
  base90_ = To90k(base);
  marked_ = base;
  told_.chapter = -1;  // a chapter played again starts again
  toldShown_ = -1;
  if (!afterJump) lastNavDomain_ = lastNavTitle_ = 0;
  endRequested_ = false;
  stillOff_ = false;
  thread_ = std::thread([this, base] {
    for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()})
      if (pin->IsConnected()) pin->DeliverNewSegment(base, MAX_TIME, rate_);
    ThreadMain();
  });
}

void DvdNavigator::RequestStop() {
  {
    // Under the pause lock, so that a thread about to wait for the pause to end sees it.
    std::lock_guard<std::mutex> l(pauseLock_);
    stopRequested_ = true;
  }
  pauseChanged_.notify_all();
}

void DvdNavigator::StopThread() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void DvdNavigator::EndAll() {
  for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()})
    if (!pin->ended) {
      PackPayload drain;
      pin->Feed(drain, offset90_);
      pin->ended = true;
      pin->DeliverEndOfStream();
    }
}

void DvdNavigator::ReadingStalls(NavigatorPin* pin) {
  if (pin != subpicture_.get()) subpicture_->DeliverMark(nullptr);
}

void DvdNavigator::SendSubpictureColours(AM_PROPERTY_SPPAL& clut) {
  IPin* peer = subpicture_ ? subpicture_->GetConnected() : nullptr;
  IKsPropertySet* set = nullptr;
  if (!peer || FAILED(peer->QueryInterface(__uuidof(IKsPropertySet), reinterpret_cast<void**>(&set))) || !set) return;
  set->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_PALETTE, nullptr, 0, &clut, sizeof clut);
  set->Release();
}

void DvdNavigator::SendSubpictureShown() {
  // Nothing is told before the disc or the caller decided.
  const int shown = SubpictureState();
  if (shown < 0 || shown == toldShown_) return;
  IPin* peer = subpicture_ ? subpicture_->GetConnected() : nullptr;
  IKsPropertySet* set = nullptr;
  if (!peer || FAILED(peer->QueryInterface(__uuidof(IKsPropertySet), reinterpret_cast<void**>(&set))) || !set) return;
  AM_PROPERTY_COMPOSIT_ON on = shown;
  if (SUCCEEDED(set->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON, nullptr, 0, &on, sizeof on)))
    toldShown_ = shown;
  set->Release();
}

bool DvdNavigator::StreamNow(REFERENCE_TIME* now) {
  CAutoLock l(&lock_);
  if (!m_pClock) return false;
  if (m_State == State_Paused) {
    *now = pausedAt_;
    return true;
  }
  REFERENCE_TIME clock = 0;
  if (m_State != State_Running || FAILED(m_pClock->GetTime(&clock))) return false;
  *now = clock - m_tStart;
  return true;
}

bool DvdNavigator::ShownPlace(REFERENCE_TIME now, int* title, int* chapter, int64_t* time90) {
  const int64_t now90 = To90k(now);
  // Before the first unit comes on show, the place the reading started at (the first unit's
  // start when it started outside the titles).
  if (shown_.empty() || now90 < shown_.front().out90) {
    const Shown& first = started_.title || shown_.empty() ? started_ : shown_.front();
    if (!first.title) return false;
    *title = first.title;
    *chapter = first.chapter;
    *time90 = first.time90;
    return true;
  }
  const Shown* at = &shown_.front();
  for (const Shown& s : shown_) {
    if (s.out90 > now90) break;
    at = &s;
  }
  const int64_t into = int64_t(double(now90 - at->out90) * rate_);
  *title = at->title;
  *chapter = at->chapter;
  *time90 = at->time90 + std::min(into, at->length90);
  return true;
}

void DvdNavigator::UpdateLocation(bool withTime) {
  NavSession::Location l = nav_->Where();
  title_ = l.title;
  chapter_ = l.chapter;
  domain_ = l.domain;
  if (withTime) time90_ = l.time;
}

void DvdNavigator::ThreadMain() {
  std::vector<uint8_t> block(2048);
  std::vector<PackPayload> payloads;
  for (;;) {
    {
      std::unique_lock<std::mutex> l(pauseLock_);
      pauseChanged_.wait(l, [&] { return stopRequested_ || !paused_; });
    }
    if (stopRequested_) return;
    if (endRequested_) {
      EndAll();
      finished_ = true;
      return;
    }
    bool stop = false, failed = false, newClut = false, clocked = false, repeated = false, held = false, left = false;
    int64_t scr = 0;
    int buttons = 0, button = 0;
    AM_PROPERTY_SPPAL clut{};
    Place here;
    payloads.clear();
    {
      std::lock_guard<std::mutex> l(navLock_);
      NavSession::Step step = nav_->Read(block.data(), titlesOnly_);
      switch (step.event) {
        case NavSession::Event::Error:
          failed = true;
          break;
        case NavSession::Event::Block:
          // Read gives a block's length within 0 to 2048.
          ParsePack(block.data(), size_t(step.length), &payloads);
          clocked = PackClock(block.data(), size_t(step.length), &scr);
          break;
        case NavSession::Event::AudioChange:
          if (step.stream >= 0) audioStream_ = step.stream;
          break;
        case NavSession::Event::SpuChange:
          // The high bit: the disc has the stream's display switched off.
          if (step.stream >= 0) {
            subpictureStream_ = step.stream & 0x1F;
            subpictureByDisc_ = (step.stream & 0x80) == 0 ? 1 : 0;
          }
          break;
        case NavSession::Event::ClutChange:
          for (int i = 0; i < 16; ++i)
            clut.sppal[i] = AM_DVD_YUV{0, UCHAR(step.clut[i] >> 16), UCHAR(step.clut[i] >> 8), UCHAR(step.clut[i])};
          newClut = true;
          break;
        case NavSession::Event::NavPacket: {
          UpdateLocation();
          const bool entered = domain_ == DVD_DOMAIN_Title && (lastNavDomain_ != DVD_DOMAIN_Title || title_ != lastNavTitle_);
          // Out of the titles: the parsers give up the last picture and sound they hold (a
          // command would otherwise restart them without).
          left = titlesOnly_ && domain_ != DVD_DOMAIN_Title && lastNavDomain_ == DVD_DOMAIN_Title;
          lastNavDomain_ = domain_;
          lastNavTitle_ = title_;
          if (titlesOnly_ && domain_ != DVD_DOMAIN_Title) break;  // neither delivered nor timed
          if (titlesOnly_ && entered) {
            if (std::find(deliveredTitles_.begin(), deliveredTitles_.end(), title_) != deliveredTitles_.end()) {
              repeated = true;
              break;
            }
            deliveredTitles_.push_back(title_);
          }
          // A time search may land on a unit after the time (its own rounding): the search goes
          // back a unit's length at a time until it lands on the unit that holds the time.
          if (!haveOffset_ && searched90_ >= 0 && time90_ > searched90_ && searchBack_ < 8) {
            const int64_t back = searched90_ - int64_t(++searchBack_) * 45000;
            if (nav_->TimeSearch(back > 0 ? back : 0)) break;
          }
          // Output times run on across the program chains' own time stamps. After a time search
          // the picture asked for starts them: the unit's pictures before it lead up to it.
          if (!haveOffset_) {
            int64_t lead = 0;
            if (searched90_ >= 0 && searched90_ > time90_) lead = searched90_ - time90_;
            for (NavigatorPin* pin : {video_.get(), audio_.get()})
              pin->shownFrom = lead > 0 ? step.vobuStart + lead : INT64_MIN;
            offset90_ = base90_ - (step.vobuStart + lead);
          } else if (step.vobuStart != lastVobuEnd_) {
            offset90_ = lastVobuEnd_ + offset90_ - step.vobuStart;
          }
          haveOffset_ = true;
          lastVobuEnd_ = step.vobuEnd;
          if (domain_ == DVD_DOMAIN_Title) {
            if (shown_.size() >= 256) shown_.pop_front();
            shown_.push_back(Shown{To90k(OutputTime(From90k(step.vobuStart + offset90_))), time90_,
                                   step.vobuEnd - step.vobuStart, title_, chapter_});
          }
          // Until the reading reaches it, the place is the one searched for.
          if (searched90_ >= 0) {
            if (time90_ < searched90_) time90_ = searched90_;
            else searched90_ = -1;
          }
          break;
        }
        case NavSession::Event::Moved:
          // Until its first navigation packet a new cell tells only where the cell starts, not
          // where a jump into it landed: the time follows with that packet.
          UpdateLocation(false);
          break;
        case NavSession::Event::Stop:
          domain_ = DVD_DOMAIN_Stop;
          stop = true;
          break;
        case NavSession::Event::Still:
          held = true;
          buttons = nav_->Buttons();
          button = nav_->CurrentButton();
          break;
        case NavSession::Event::Other:
          break;
      }
      here = Place{domain_, title_, chapter_};
    }
    // The graph hears of each new domain, title and chapter.
    if (here.domain != told_.domain) NotifyEvent(EC_DVD_DOMAIN_CHANGE, here.domain, 0);
    if (here.domain == DVD_DOMAIN_Title) {
      if (here.title != told_.title) NotifyEvent(EC_DVD_TITLE_CHANGE, here.title, 0);
      if (here.title != told_.title || here.chapter != told_.chapter) NotifyEvent(EC_DVD_CHAPTER_START, here.chapter, 0);
    }
    told_ = here;
    if (newClut) SendSubpictureColours(clut);
    SendSubpictureShown();
    if (failed) {
      NotifyEvent(EC_ERRORABORT, VFW_E_INVALID_FILE_FORMAT, 0);
      EndAll();
      return;
    }
    if (stop || repeated) {
      EndAll();
      finished_ = true;
      return;
    }
    if (left) {
      for (NavigatorPin* pin : {video_.get(), audio_.get(), subpicture_.get()})
        if (!pin->ended) {
          PackPayload drain;
          pin->Feed(drain, offset90_);
        }
      if (stopRequested_) return;
    }
    if (held) {
      // A menu waiting for its button: the graph hears of its buttons (a client that looked
      // before they were there looks again); read on when a command, StillOff or Stop comes.
      NotifyEvent(EC_DVD_BUTTON_CHANGE, buttons, button);
      std::unique_lock<std::mutex> l(pauseLock_);
      pauseChanged_.wait(l, [&] { return stopRequested_ || endRequested_ || stillOff_; });
      stillOff_ = false;
      continue;
    }
    if (!haveOffset_) continue;  // no time mapping before the first navigation packet
    if (titlesOnly_ && here.domain != DVD_DOMAIN_Title) continue;
    for (const PackPayload& p : payloads) {
      NavigatorPin* pin = nullptr;
      if (p.kind == PackStream::Video) pin = video_.get();
      else if (p.kind == PackStream::Subpicture && p.index == subpictureStream_)
        pin = subpicture_.get();
      else if (p.kind != PackStream::Subpicture && p.kind == audioKind_ && p.index == audioStream_)
        pin = audio_.get();
      if (!pin || pin->ended) continue;
      HRESULT hr = pin->Feed(p, offset90_);
      if (stopRequested_) return;
      // Downstream stopped or failed (the graph stops its filters downstream first): reading on
      // with nobody taking the samples would only run the place on, up to the title's end. The
      // thread reads nothing more until this filter stops or a command moves the place.
      if (FAILED(hr)) return;
      if (hr != S_OK) {
        // The pin takes no more: its stream ends.
        pin->ended = true;
        pin->DeliverEndOfStream();
      }
    }
    // Every subpicture unit is in the disc before its time: once the packs read reach a time,
    // the subpicture stream is whole up to it. Told about twice a frame.
    if (clocked) {
      const REFERENCE_TIME at = OutputTime(From90k(scr + offset90_));
      if (at >= marked_ + 200000) {
        marked_ = at;
        subpicture_->DeliverMark(&at);
        if (stopRequested_) return;
      }
    }
  }
}

namespace {

// No input; video, audio and subpicture out. Made by class, never by intelligent connect.
zrdshow::SystemFilterPins NavigatorPins() {
  static const REGPINTYPES kVideo[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
                                       {&MEDIATYPE_Video, &MEDIASUBTYPE_DVD_SUBPICTURE}};
  static const REGPINTYPES kAudio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 2, kVideo, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, kAudio, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

const zrdshow::SystemClass g_navigator(CLSID_DVDNavigator, u"DVD Navigator",
                                       zrdshow::CreateObject<DvdNavigator::CreateInstance>, MERIT_DO_NOT_USE,
                                       NavigatorPins);

}  // namespace

}  // namespace zrdvd
