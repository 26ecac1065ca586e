// The audio renderer: ALSA playback or silent pacing, its reference clock and IBasicAudio.
#include "audio_renderer.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dshow_server.h"
#include "renderer_wait.h"
#include "win32/clock.h"

namespace zrrender {

namespace {

// How far ahead of its time a sample goes to the device.
constexpr REFERENCE_TIME kDeviceLead = 200 * 10000;
// Without a device: the buffer a sample is taken into ahead of its end.
constexpr REFERENCE_TIME kSilentBuffer = 500 * 10000;
// A device that takes nothing for this many waits of 20 ms is given up (silent from then).
constexpr int kStalledWaits = 100;

// Turns the clock's microseconds into the 100 ns units of REFERENCE_TIME, so 1,000 us become
// 10,000 units.
REFERENCE_TIME PlatformNow() { return REFERENCE_TIME(win32::CurrentClock().MonotonicUs()) * 10; }

// Decibels (1/100 dB, 0 or less) as a linear factor.
double Gain(LONG hundredthsDb) {
  // The bottom of the volume range is true silence rather than a very small factor.
  if (hundredthsDb <= -10000) return 0.0;
  // Amplitude in decibels is 20 times the logarithm and the input is in hundredths, hence the
  // 2000: -600 (6 dB down) gives 10^-0.3, about 0.501.
  return std::pow(10.0, double(hundredthsDb) / 2000.0);
}

// Limits the value before rounding it, so the rounded result fits T as long as lo and hi do.
template <class T>
T Clamp(double v, double lo, double hi) {
  return T(std::lround(std::min(hi, std::max(lo, v))));
}

// Both overrides do their part before the base class is called, because the base takes the
// renderer's locks. Waiting for playout under them would hold up Stop and Pause, and a flush could
// not get in while a sample is being written.
class AudioInputPin final : public CRendererInputPin {
 public:
  AudioInputPin(AudioRenderer* r, HRESULT* phr) : CRendererInputPin(r, phr, u"In"), audio_(r) {}
  // The end of the stream is passed on once the last sample has been heard.
  STDMETHODIMP EndOfStream() override {
    audio_->WaitForPlayout();
    return CRendererInputPin::EndOfStream();
  }
  STDMETHODIMP BeginFlush() override {
    // DoRenderSample runs with the renderer's locks held and may be waiting for room in the
    // device. The flag needs no lock, so it ends that wait and lets the base take the locks.
    audio_->AbortWrite();
    return CRendererInputPin::BeginFlush();
  }

 private:
  AudioRenderer* audio_;
};

}  // namespace

// ---- clock ----

AudioRendererClock::AudioRendererClock(AudioRenderer* owner, LPUNKNOWN outer, HRESULT* phr)
    : CBaseReferenceClock(NAME("Audio renderer clock"), outer, phr), owner_(owner) {}

// The advise thread calls the overridden GetPrivateTime, so it must have ended before this derived
// part and owner_ are gone; the base destructor would be too late.
AudioRendererClock::~AudioRendererClock() { StopAdviseThread(); }

// Answers the device's time while DeviceClockTime has a position, otherwise the platform time
// moved by offset_. The clock's lock is held while posLock_ is taken inside, so code under
// posLock_ must not call this clock.
REFERENCE_TIME AudioRendererClock::GetPrivateTime() {
  CAutoLock lock(this);
  REFERENCE_TIME now = PlatformNow();
  REFERENCE_TIME t = 0;
  // The offset is chosen so that the sum in the last line gives t at this same moment. With t at
  // 5,000,000, now at 2,000,000 and m_rtPrivateTime 0 it becomes 3,000,000; if the device is gone
  // 10 ms later, the answer is 2,100,000 + 3,000,000 = 5,100,000 and the clock does not jump.
  if (owner_->DeviceClockTime(now, &t)) {
    // The device leads; when it stops, the platform clock carries on from where it was.
    offset_ = t - now - m_rtPrivateTime;
    return t;
  }
  return now + offset_ + m_rtPrivateTime;
}

STDMETHODIMP AudioRendererClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                            DWORD_PTR* pdwAdviseCookie) {
  CheckPointer(pdwAdviseCookie, E_POINTER);
  *pdwAdviseCookie = 0;
  if (!hEvent || streamTime < 0) return E_INVALIDARG;
  CAutoLock lock(this);
  if (baseTime + streamTime <= GetPrivateTime()) {
    // The cookie stays 0 here: nothing was queued, so there is nothing to cancel.
    SetEvent(reinterpret_cast<HANDLE>(hEvent));
    return S_OK;
  }
  // The lock is recursive, so the base can take it again while it is held here.
  return CBaseReferenceClock::AdviseTime(baseTime, streamTime, hEvent, pdwAdviseCookie);
}

// ---- filter ----

CUnknown* CALLBACK AudioRenderer::CreateDSound(LPUNKNOWN outer, HRESULT* phr) {
  // One class serves both CLSIDs; only the class id and the name differ from CreateWaveOut.
  // Failures inside the constructor are reported through phr, and only a failed allocation is
  // reported here.
  auto* r = new (std::nothrow) AudioRenderer(CLSID_DSoundRender, NAME("Default DirectSound Device"), outer, phr);
  if (!r && phr) *phr = E_OUTOFMEMORY;
  return r;
}

CUnknown* CALLBACK AudioRenderer::CreateWaveOut(LPUNKNOWN outer, HRESULT* phr) {
  auto* r = new (std::nothrow) AudioRenderer(CLSID_AudioRender, NAME("Default WaveOut Device"), outer, phr);
  if (!r && phr) *phr = E_OUTOFMEMORY;
  return r;
}

AudioRenderer::AudioRenderer(REFCLSID clsid, const TCHAR* name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(clsid, name, outer, phr) {
  // The clock shares the filter's outer unknown, so a caller holding its IReferenceClock can query
  // back to the filter, and its references count on the filter.
  clock_ = new (std::nothrow) AudioRendererClock(this, GetOwner(), phr);
  // Auto-reset and initially unset; WaitForPlayout hands it to its wait for the end of the last
  // sample.
  playoutEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if ((!clock_ || !playoutEvent_) && phr) *phr = E_OUTOFMEMORY;
}

AudioRenderer::~AudioRenderer() {
  // The clock's thread reads this object: it ends first.
  delete clock_;
  clock_ = nullptr;
  {
    std::lock_guard<std::mutex> g(outLock_);
    out_.reset();
  }
  if (playoutEvent_) CloseHandle(playoutEvent_);
}

STDMETHODIMP AudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IReferenceClock)) {
    if (!clock_) return E_NOINTERFACE;
    // The non-delegating query is needed: the clock's ordinary one goes to the shared owner, which
    // would come back here without end.
    return clock_->NonDelegatingQueryInterface(riid, ppv);
  }
  // IBasicAudio derives from IDispatch, so the same pointer answers for both.
  if (IsEqualIID(riid, IID_IBasicAudio) || IsEqualIID(riid, IID_IDispatch))
    return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMAudioRendererStats))
    return GetInterface(static_cast<IAMAudioRendererStats*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// Makes the pin on the first request, so that it is an AudioInputPin and not the base's own pin
// class. A failed construction leaves m_pInputPin null, and the next call tries again.
CBasePin* AudioRenderer::GetPin(int n) {
  CAutoLock lock(&m_ObjectCreationLock);
  if (n != 0) return nullptr;
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new (std::nothrow) AudioInputPin(this, &hr);
    if (m_pInputPin && FAILED(hr)) {
      delete m_pInputPin;
      m_pInputPin = nullptr;
    }
  }
  return m_pInputPin;
}

// ---- IDispatch ----

STDMETHODIMP AudioRenderer::GetTypeInfoCount(UINT* pctinfo) {
  CheckPointer(pctinfo, E_POINTER);
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP AudioRenderer::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
  CheckPointer(pptinfo, E_POINTER);
  *pptinfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP AudioRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP AudioRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- IBasicAudio ----

STDMETHODIMP AudioRenderer::put_Volume(LONG lVolume) {
  // A value out of range is refused and the old one stays. An accepted one is heard from the next
  // sample on, since DoRenderSample scales each sample before writing it.
  if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
  // The levels have a lock of their own because DoRenderSample keeps outLock_ for a whole write,
  // and a volume change should not have to wait for that.
  std::lock_guard<std::mutex> g(levelLock_);
  volume_ = lVolume;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Volume(LONG* plVolume) {
  CheckPointer(plVolume, E_POINTER);
  std::lock_guard<std::mutex> g(levelLock_);
  *plVolume = volume_;
  return S_OK;
}

STDMETHODIMP AudioRenderer::put_Balance(LONG lBalance) {
  if (lBalance < -10000 || lBalance > 10000) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(levelLock_);
  balance_ = lBalance;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Balance(LONG* plBalance) {
  CheckPointer(plBalance, E_POINTER);
  std::lock_guard<std::mutex> g(levelLock_);
  *plBalance = balance_;
  return S_OK;
}

// ---- IAMAudioRendererStats ----

STDMETHODIMP AudioRenderer::GetStatParam(DWORD dwParam, DWORD* pdwParam1, DWORD* pdwParam2) {
  CheckPointer(pdwParam1, E_POINTER);
  if (pdwParam2) *pdwParam2 = 0;
  switch (dwParam) {
    case AM_AUDREND_STAT_PARAM_BREAK_COUNT:
      *pdwParam1 = breaks_;
      return S_OK;
    // Measures how far the end of the last rendered sample lies ahead of the clock, as a share of
    // the nominal buffer. With a device, 100 ms ahead gives 1,000,000 * 100 / 2,000,000 = 50. When
    // not running, or without a clock, ahead stays 0 and so does the result; a sample that is
    // already over would be negative and is clamped to 0.
    case AM_AUDREND_STAT_PARAM_BUFFERFULLNESS: {
      REFERENCE_TIME ahead = 0, now = 0;
      CAutoLock lock(&m_InterfaceLock);
      if (m_State == State_Running && m_pClock && SUCCEEDED(m_pClock->GetTime(&now)))
        ahead = lastEnd_ - (now - REFERENCE_TIME(m_tStart));
      REFERENCE_TIME buffer = hasDevice_ ? kDeviceLead : kSilentBuffer;
      *pdwParam1 = DWORD(std::clamp<REFERENCE_TIME>(ahead * 100 / buffer, 0, 100));
      return S_OK;
    }
    default:
      *pdwParam1 = 0;
      return E_NOTIMPL;
  }
}

// ---- media type ----

HRESULT AudioRenderer::CheckMediaType(const CMediaType* pmt) {
  if (!pmt || !IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || !pmt->pbFormat || pmt->cbFormat < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX wfx;
  // Copied out because the format block need not be aligned for the structure.
  std::memcpy(&wfx, pmt->pbFormat, sizeof wfx);
  bool isFloat = false;
  WORD valid = wfx.wBitsPerSample;
  if (wfx.wFormatTag == WAVE_FORMAT_PCM) {
  } else if (wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    isFloat = true;
  } else if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // 22 is the number of bytes WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX, so both the block and
    // its own size field must cover them before they are read.
    if (pmt->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || wfx.cbSize < 22) return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEXTENSIBLE ext;
    std::memcpy(&ext, pmt->pbFormat, sizeof ext);
    if (IsEqualGUID(ext.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT))
      isFloat = true;
    else if (!IsEqualGUID(ext.SubFormat, KSDATAFORMAT_SUBTYPE_PCM))
      return VFW_E_TYPE_NOT_ACCEPTED;
    // Zero valid bits means that the whole container counts.
    valid = ext.Samples.wValidBitsPerSample ? ext.Samples.wValidBitsPerSample : wfx.wBitsPerSample;
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The subtype only has to be one of the known ones or empty; integer or float was already
  // decided from the format block above.
  if (!IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM) && !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_IEEE_FLOAT) &&
      !IsEqualGUID(pmt->subtype, GUID_NULL))
    return VFW_E_TYPE_NOT_ACCEPTED;
  WORD bits = wfx.wBitsPerSample;
  if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (valid == 0 || valid > bits) return VFW_E_TYPE_NOT_ACCEPTED;
  if (wfx.nChannels == 0 || wfx.nChannels > 32) return VFW_E_TYPE_NOT_ACCEPTED;
  // The lower bound also keeps a zero rate out of the divisions in DoRenderSample.
  if (wfx.nSamplesPerSec < 1000 || wfx.nSamplesPerSec > 768000) return VFW_E_TYPE_NOT_ACCEPTED;
  // Frames must be packed without gaps, because FrameBytes computes their size from channels and
  // bits: two channels of 24 bits must give 6.
  if (wfx.nBlockAlign != DWORD(wfx.nChannels) * bits / 8) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioRenderer::SetMediaType(const CMediaType* pmt) {
  // Checked again so that the copies below stay inside the format block, whoever calls.
  HRESULT hr = CheckMediaType(pmt);
  if (FAILED(hr)) return hr;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, pmt->pbFormat, sizeof wfx);
  zraudio::PcmFormat f;
  f.rate = wfx.nSamplesPerSec;
  f.channels = wfx.nChannels;
  f.containerBits = wfx.wBitsPerSample;
  f.validBits = wfx.wBitsPerSample;
  f.isFloat = wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    WAVEFORMATEXTENSIBLE ext;
    std::memcpy(&ext, pmt->pbFormat, sizeof ext);
    f.isFloat = IsEqualGUID(ext.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    if (ext.Samples.wValidBitsPerSample) f.validBits = ext.Samples.wValidBitsPerSample;
  }
  // Active opens the device with this format, so it has to be in place before the filter leaves
  // the stopped state.
  format_ = f;
  return CBaseRenderer::SetMediaType(pmt);
}

// ---- states ----

HRESULT AudioRenderer::Active() {
  // Starts a new session: the abort flag that Stop left set is cleared and the counters begin at
  // zero. No device is an ordinary outcome here; the renderer then paces silently.
  abortWrite_ = false;
  rendered_ = false;
  lastEnd_ = 0;
  breaks_ = 0;
  // Opened before outLock_ is taken, so a slow open does not hold up others waiting for the lock.
  std::unique_ptr<zraudio::AudioOutput> out = zraudio::OpenAudioOutput(format_);
  {
    std::lock_guard<std::mutex> g(outLock_);
    out_ = std::move(out);
    // An atomic copy of "out_ is not null", so that ScheduleSample and GetStatParam can ask
    // without waiting for outLock_.
    hasDevice_ = out_ != nullptr;
  }
  ForgetDevicePosition();
  return CBaseRenderer::Active();
}

HRESULT AudioRenderer::Inactive() {
  {
    std::lock_guard<std::mutex> g(outLock_);
    out_.reset();
    hasDevice_ = false;
  }
  ForgetDevicePosition();
  return CBaseRenderer::Inactive();
}

STDMETHODIMP AudioRenderer::Stop() {
  // Set before the base asks for its locks, which the streaming thread may hold while it waits for
  // room in the device.
  abortWrite_ = true;
  return CBaseRenderer::Stop();
}

STDMETHODIMP AudioRenderer::Pause() {
  bool wasRunning = m_State == State_Running;
  // Same order as in Stop. The flag then stays set until Run clears it.
  if (wasRunning) abortWrite_ = true;
  HRESULT hr = CBaseRenderer::Pause();
  if (wasRunning) {
    {
      std::lock_guard<std::mutex> g(outLock_);
      if (out_) out_->SetPaused(true);
    }
    // Otherwise DeviceClockTime would go on extrapolating from the last reading although the
    // device is held; now the clock carries on from the platform time.
    ForgetDevicePosition();
  }
  return hr;
}

STDMETHODIMP AudioRenderer::Run(REFERENCE_TIME tStart) {
  {
    CAutoLock lock(&m_InterfaceLock);
    // A second Run changes nothing, not even the start time.
    if (m_State == State_Running) return S_OK;
    // From stopped, the base pauses first (the device opens there).
    if (m_State == State_Stopped) {
      HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    abortWrite_ = false;
    {
      std::lock_guard<std::mutex> g(outLock_);
      if (out_) out_->SetPaused(false);
    }
    {
      std::lock_guard<std::mutex> g(posLock_);
      // DeviceClockTime adds this to a stream position to get clock time. posValid_ is still false
      // at this point, so the device takes over the clock only with its first write.
      runStart_ = tStart;
    }
  }
  return CBaseRenderer::Run(tStart);
}

HRESULT AudioRenderer::BeginFlush() {
  // First the flag, then the lock: a write in progress holds outLock_ and lets go of it only once
  // it sees the flag.
  abortWrite_ = true;
  {
    std::lock_guard<std::mutex> g(outLock_);
    if (out_) out_->Reset();
  }
  ForgetDevicePosition();
  // If the end of the stream follows with no new sample, WaitForPlayout then has nothing to wait
  // for.
  rendered_ = false;
  return CBaseRenderer::BeginFlush();
}

HRESULT AudioRenderer::EndFlush() {
  abortWrite_ = false;
  return CBaseRenderer::EndFlush();
}

// ---- samples ----

BOOL AudioRenderer::ScheduleSample(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, end = 0;
  HRESULT hr = GetSampleTimes(pMediaSample, &start, &end);
  if (FAILED(hr)) return FALSE;
  // S_OK means the sample is to be rendered without regard to time, so the event the base waits
  // for is set at once.
  if (hr == S_OK) {
    m_RenderEvent.Set();
    return TRUE;
  }
  REFERENCE_TIME now = 0;
  // Preroll is not meant to be heard, so its lateness is not a break. A sample starting at 2.0 s
  // that arrives at 2.1 s counts as one.
  if (pMediaSample->IsPreroll() != S_OK && SUCCEEDED(m_pClock->GetTime(&now)) && now - REFERENCE_TIME(m_tStart) > start)
    ++breaks_;  // its time has come already: what plays before it ran out
  // Silent, a sample is taken when the buffer has room for it; a device gets it ahead of its
  // time.
  REFERENCE_TIME due = hasDevice_ ? start - kDeviceLead : end - kSilentBuffer;
  // Stream time cannot start before 0: a device sample starting at 0.1 s would be due at -0.1 s
  // and is taken at 0. Without a device, one ending at 1.0 s is due at 0.5 s.
  if (due < 0) due = 0;
  hr = AdviseOrSignal(m_pClock, REFERENCE_TIME(m_tStart), due, m_RenderEvent, &m_dwAdvise);
  if (FAILED(hr)) {
    // A time the clock cannot be asked for (at or before its zero) is due now.
    m_dwAdvise = 0;
    m_RenderEvent.Set();
  }
  return TRUE;
}

HRESULT AudioRenderer::DoRenderSample(IMediaSample* pMediaSample) {
  BYTE* data = nullptr;
  // A sample without data is passed over without an error, so the stream goes on.
  if (FAILED(pMediaSample->GetPointer(&data)) || !data) return S_OK;
  LONG bytes = pMediaSample->GetActualDataLength();
  DWORD frameBytes = format_.FrameBytes();
  if (bytes <= 0 || frameBytes == 0 || format_.rate == 0) return S_OK;
  // An incomplete frame at the end is dropped. The length then follows from whole frames: 480 at
  // 48,000 a second last 100,000 units, or 10 ms.
  DWORD frames = DWORD(bytes) / frameBytes;
  REFERENCE_TIME length = REFERENCE_TIME(frames) * UNITS / format_.rate;
  REFERENCE_TIME start = 0, end = 0;
  HRESULT timed = pMediaSample->GetTime(&start, &end);
  // An untimed sample follows directly on the one before it.
  if (FAILED(timed)) {
    start = lastEnd_;
    end = start + length;
  } else if (timed == VFW_S_NO_STOP_TIME || end <= start) {
    end = start + length;
  }
  // Kept in silent mode too: WaitForPlayout and the buffer statistics depend on it, not on the
  // device.
  lastEnd_ = end;
  rendered_ = true;

  // Held until the sample is written, so the device cannot be closed in between. Whoever wants
  // this lock quickly must set abortWrite_ first, as Stop, Pause and BeginFlush do.
  std::lock_guard<std::mutex> g(outLock_);
  if (!out_ || frames == 0) return S_OK;
  const BYTE* src = data;
  LONG volume, balance;
  {
    std::lock_guard<std::mutex> l(levelLock_);
    volume = volume_;
    balance = balance_;
  }
  if (volume != 0 || balance != 0) {
    // The levels are applied to a copy, since the sample's buffer belongs to its allocator and may
    // be read by others.
    scratch_.assign(data, data + size_t(frames) * frameBytes);
    ApplyVolume(scratch_.data(), frames);
    src = scratch_.data();
  }
  DWORD done = 0;
  int stalled = 0;
  while (done < frames && !abortWrite_) {
    DWORD n = out_->Write(src + size_t(done) * frameBytes, frames - done);
    if (n) {
      done += n;
      stalled = 0;
      // Stream time at the end of what was written; the device's delay taken off gives what is
      // heard now. For a sample starting at 1.0 s at 48,000, 4,800 frames written give a head of
      // 1.1 s, and a delay of 2,400 frames gives 1.05 s heard.
      REFERENCE_TIME head = start + REFERENCE_TIME(done) * UNITS / format_.rate;
      REFERENCE_TIME heard = head - REFERENCE_TIME(out_->Delay()) * UNITS / format_.rate;
      // posLock_ is taken inside outLock_ here; taking them the other way round elsewhere could
      // deadlock.
      std::lock_guard<std::mutex> p(posLock_);
      writeHead_ = head;
      heardAtStamp_ = heard;
      stamp_ = PlatformNow();
      posValid_ = true;
      continue;
    }
    // Only waits that end without room are counted, and a successful write starts the count again.
    // 100 waits of 20 ms make about two seconds.
    if (!out_->WaitForRoom(20) && ++stalled >= kStalledWaits) {
      // The device takes nothing any more: go on silently.
      out_.reset();
      hasDevice_ = false;
      ForgetDevicePosition();
      break;
    }
  }
  return S_OK;
}

void AudioRenderer::ApplyVolume(BYTE* data, DWORD frames) {
  LONG volume, balance;
  {
    std::lock_guard<std::mutex> l(levelLock_);
    volume = volume_;
    balance = balance_;
  }
  double g = Gain(volume);
  // A positive balance lowers the left channel and a negative one the right; neither raises
  // anything. A balance of -2000 leaves the left channel alone and takes the right to 0.1.
  double left = g * (balance > 0 ? Gain(-balance) : 1.0);
  double right = g * (balance < 0 ? Gain(balance) : 1.0);
  const WORD channels = format_.channels;
  const DWORD bytes = format_.containerBits / 8;
  for (DWORD f = 0; f < frames; ++f) {
    for (WORD c = 0; c < channels; ++c) {
      // Mono has no sides, and channels beyond the first two belong to neither, so they follow the
      // volume alone.
      double k = channels < 2 ? g : (c == 0 ? left : (c == 1 ? right : g));
      BYTE* p = data + (size_t(f) * channels + c) * bytes;
      // Integer samples are limited to their range after scaling. 8-bit ones rest at 128, not 0,
      // so they are scaled around that: 200 at a factor of 0.5 is 72 * 0.5 + 128 = 164.
      if (format_.isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        v = float(v * k);
        std::memcpy(p, &v, 4);
      } else if (bytes == 1) {
        *p = Clamp<BYTE>((double(*p) - 128.0) * k + 128.0, 0, 255);
      } else if (bytes == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        v = Clamp<int16_t>(v * k, -32768, 32767);
        std::memcpy(p, &v, 2);
      } else if (bytes == 3) {
        // The three bytes go to the top of a 32-bit word and are shifted back down, which copies
        // the sign: FF FF FF becomes FFFFFF00 and then -1.
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        v = Clamp<int32_t>(v * k, -8388608.0, 8388607.0);
        p[0] = BYTE(v);
        p[1] = BYTE(v >> 8);
        p[2] = BYTE(v >> 16);
      } else {
        int32_t v;
        std::memcpy(&v, p, 4);
        v = int32_t(std::llround(std::min(2147483647.0, std::max(-2147483648.0, v * k))));
        std::memcpy(p, &v, 4);
      }
    }
  }
}

// ---- position and clock ----

void AudioRenderer::ForgetDevicePosition() {
  // The old readings stay in place but no longer count; the next write stores fresh ones and makes
  // them valid again.
  std::lock_guard<std::mutex> p(posLock_);
  posValid_ = false;
}

bool AudioRenderer::HasDevice() { return hasDevice_; }

bool AudioRenderer::DeviceClockTime(REFERENCE_TIME platformNow, REFERENCE_TIME* clockTime) {
  std::lock_guard<std::mutex> p(posLock_);
  if (!posValid_) return false;
  // Between readings the device plays on at its rate, but never past what it was given.
  REFERENCE_TIME heard = heardAtStamp_ + std::max<REFERENCE_TIME>(0, platformNow - stamp_);
  // With 1.05 s heard at the stamp and a head of 1.1 s, 30 ms later gives 1.08 s, while 200 ms
  // later stays at 1.1 s until more is written.
  heard = std::min(heard, writeHead_);
  *clockTime = runStart_ + heard;
  return true;
}

void AudioRenderer::WaitForPlayout() {
  if (m_State != State_Running || !rendered_) return;
  IReferenceClock* clock = nullptr;
  REFERENCE_TIME base = 0;
  {
    // The clock gets a reference of its own, as the graph may replace it while the wait below runs
    // without locks.
    CAutoLock lock(&m_InterfaceLock);
    if (m_State != State_Running) return;
    clock = m_pClock;
    if (clock) clock->AddRef();
    base = m_tStart;
  }
  bool reached = WaitForStreamTime(clock, base, lastEnd_, m_ThreadSignal, playoutEvent_);
  if (clock) clock->Release();
  if (!reached) return;  // stopped or flushing
  // A device plays out what it holds.
  for (;;) {
    DWORD delay;
    {
      std::lock_guard<std::mutex> g(outLock_);
      if (!out_) return;
      // The lock is taken only for each reading, so the device can be closed between two of them;
      // that also ends the wait.
      delay = out_->Delay();
    }
    if (delay == 0) return;
    // Sleeps up to 10 ms between readings and leaves early when a stop or flush signals.
    if (WaitForSingleObject(m_ThreadSignal, 10) == WAIT_OBJECT_0) return;
  }
}

// ---- registration ----

namespace {

zrdshow::SystemFilterPins AudioRendererPins() {
  // The tables are static because the returned structure only points to them. The type count in
  // kPins must match the entries here.
  static const REGPINTYPES kTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_IEEE_FLOAT}};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_RENDERER, 1, 2, kTypes, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

// Intelligent connect picks the DirectSound one; the waveOut one is made by class.
const zrdshow::SystemClass g_dsound(CLSID_DSoundRender, u"Default DirectSound Device",
                                    zrdshow::CreateObject<AudioRenderer::CreateDSound>, MERIT_PREFERRED,
                                    AudioRendererPins, &CLSID_AudioRendererCategory);
// This merit keeps it out of automatic graph building; it has to be created by its class id.
const zrdshow::SystemClass g_waveOut(CLSID_AudioRender, u"Default WaveOut Device",
                                     zrdshow::CreateObject<AudioRenderer::CreateWaveOut>, MERIT_DO_NOT_USE,
                                     AudioRendererPins, &CLSID_AudioRendererCategory);

}  // namespace

}  // namespace zrrender
