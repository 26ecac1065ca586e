// WAV Dest.
#include "wavdest.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <new>

#include "dshow_server.h"

namespace zrdshow {

namespace {

// Turns incoming audio samples into a WAVE stream written by byte position. Going from stopped to
// paused writes a header with zero sizes; each sample is then appended after it, and the sizes are
// patched in at end of stream, or in Stop if that never came. This needs a downstream that accepts
// writes at earlier offsets. Streaming state is guarded by writeLock_, separate from the filter
// lock, and where both are held lock_ is taken first.
constexpr ULONGLONG kMaxRiff = 0xFFFFFFFFull;

// Little-endian, as RIFF requires; overwrites four bytes that must already exist.
void Put32(std::vector<BYTE>& v, size_t at, DWORD x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = BYTE(x >> (8 * i));
}

void Add32(std::vector<BYTE>& v, DWORD x) {
  v.resize(v.size() + 4);
  Put32(v, v.size() - 4, x);
}

void AddFcc(std::vector<BYTE>& v, const char* s) { v.insert(v.end(), s, s + 4); }

// The tables are static because the returned value points into them.
SystemFilterPins WavDestPins() {
  static const REGPINTYPES kIn = {&MEDIATYPE_Audio, &GUID_NULL};
  static const REGPINTYPES kOut = {&MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 1, &kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

// With this merit, automatic graph building passes the filter over; it has to be added explicitly.
const SystemClass g_wavDest(CLSID_ZrWavDest, u"WAV Dest", CreateObject<WavDest::CreateInstance>, MERIT_DO_NOT_USE,
                            WavDestPins);

}  // namespace

WavDestInput::WavDestInput(WavDest* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(NAME("WAV Dest input"), filter, lock, phr, u"In"), filter_(filter) {}

HRESULT WavDestInput::CheckMediaType(const CMediaType* pmt) {
  // The file keeps the format its header was written with: no change once connected.
  if (IsConnected()) return *pmt == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  // 16 bytes is the part of the format that every fmt chunk needs; cbSize exists only from 18
  // bytes on.
  if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) || !IsEqualGUID(*pmt->FormatType(), FORMAT_WaveFormatEx) ||
      !pmt->Format() || pmt->FormatLength() < 16)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* w = reinterpret_cast<const WAVEFORMATEX*>(pmt->Format());
  // Pause copies 18 + cbSize bytes for non-PCM formats, so they must lie inside the block: a
  // cbSize of 22 needs 40 bytes.
  if (pmt->FormatLength() >= 18 && 18 + size_t(w->cbSize) > pmt->FormatLength()) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// The base class checks state, flushing and any format change first; S_FALSE during a flush goes
// back to the caller with nothing written.
STDMETHODIMP WavDestInput::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return filter_->ReceiveData(pSample);
}

STDMETHODIMP WavDestInput::EndOfStream() {
  {
    // Held only for the state check, so End takes writeLock_ without the filter lock.
    CAutoLock lock(m_pLock);
    if (IsFlushing() || IsStopped()) return S_OK;
  }
  return filter_->End();
}

// Flushing leaves dataBytes_ and the bytes already written alone, so later audio is appended after
// them.
STDMETHODIMP WavDestInput::BeginFlush() { return CBaseInputPin::BeginFlush(); }
STDMETHODIMP WavDestInput::EndFlush() { return CBaseInputPin::EndFlush(); }

WavDestOutput::WavDestOutput(WavDest* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(NAME("WAV Dest output"), filter, lock, phr, u"Out") {}

HRESULT WavDestOutput::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_WAVE) && !IsEqualGUID(*pmt->Subtype(), GUID_NULL))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT WavDestOutput::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(&MEDIASUBTYPE_WAVE);
  pmt->SetFormatType(&GUID_NULL);
  return S_OK;
}

// Raises the request to at least four buffers of 64 KB, but accepts whatever positive size the
// allocator settles on.
HRESULT WavDestOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  pProps->cBuffers = std::max<LONG>(pProps->cBuffers, 4);
  pProps->cbBuffer = std::max<LONG>(pProps->cbBuffer, 64 * 1024);
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer > 0 ? S_OK : E_FAIL;
}

CUnknown* WINAPI WavDest::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  WavDest* f = new (std::nothrow) WavDest(pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

WavDest::WavDest(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NAME("WAV Dest"), pUnk, &lock_, CLSID_ZrWavDest),
      input_(this, &lock_, phr),
      output_(this, &lock_, phr),
      out_(&output_) {}

CBasePin* WavDest::GetPin(int n) {
  if (n == 0) return &input_;
  if (n == 1) return &output_;
  return nullptr;
}

STDMETHODIMP WavDest::Pause() {
  CAutoLock lock(&lock_);
  // Pausing while running keeps the file going; only a start from stopped resets the state and
  // writes a new header.
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  CAutoLock wl(&writeLock_);
  started_ = finished_ = false;
  dataBytes_ = 0;
  error_ = S_OK;
  header_.clear();
  // With a pin unconnected started_ stays false, so ReceiveData discards samples and no sizes are
  // written.
  if (!input_.IsConnected() || !output_.IsConnected()) return S_OK;
  // RIFF header, fmt chunk from the input format (16 bytes for plain PCM), data chunk header.
  const CMediaType& mt = input_.CurrentMediaType();
  const WAVEFORMATEX* w = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
  size_t fmt = 16;
  if (w->wFormatTag != WAVE_FORMAT_PCM && mt.FormatLength() >= 18) fmt = 18 + size_t(w->cbSize);
  AddFcc(header_, "RIFF");
  // Placeholder at offset 4, filled in by WriteSizes.
  Add32(header_, 0);
  AddFcc(header_, "WAVE");
  AddFcc(header_, "fmt ");
  Add32(header_, DWORD(fmt));
  header_.insert(header_.end(), mt.Format(), mt.Format() + fmt);
  // RIFF chunks start on even offsets; the pad byte is not counted in the chunk size. A cbSize of
  // 1 gives fmt 19 and one pad byte.
  if (fmt & 1) header_.push_back(0);
  AddFcc(header_, "data");
  // This size must stay the last four bytes of the header, where WriteSizes finds it. For PCM the
  // header is 12 + 8 + 16 + 8 = 44 bytes.
  Add32(header_, 0);
  out_.SetStreaming(true);
  hr = out_.WriteAt(0, header_.data(), header_.size());
  if (FAILED(hr)) return hr;
  started_ = true;
  return S_OK;
}

HRESULT WavDest::ReceiveData(IMediaSample* sample) {
  CAutoLock w(&writeLock_);
  if (!started_ || finished_) return S_OK;
  // The first failure sticks until the next start from stopped, so no data is written after a gap.
  if (FAILED(error_)) return error_;
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  LONG n = sample->GetActualDataLength();
  if (n < 0 || (n > 0 && !p)) return E_INVALIDARG;
  if (n == 0) return S_OK;
  // A RIFF file cannot describe more than 4 GB: refuse rather than write sizes that wrap.
  if (header_.size() + dataBytes_ + ULONGLONG(n) + 1 > kMaxRiff) return error_ = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  HRESULT hr = out_.WriteAt(LONGLONG(header_.size() + dataBytes_), p, size_t(n));
  if (FAILED(hr)) return error_ = hr;
  // Advanced only after a successful write, so it is both the next write position and the size
  // recorded later.
  dataBytes_ += ULONGLONG(n);
  return S_OK;
}

// Call with writeLock_ held. With a 44-byte header and 5 data bytes, the pad goes to offset 49,
// the RIFF size is 44 - 8 + 5 + 1 = 42 at offset 4, and the data size 5 goes to offset 40.
HRESULT WavDest::WriteSizes() {
  std::vector<BYTE> v(4);
  HRESULT hr = S_OK;
  if (dataBytes_ & 1) {
    BYTE pad = 0;
    hr = out_.WriteAt(LONGLONG(header_.size() + dataBytes_), &pad, 1);
    if (FAILED(hr)) return hr;
  }
  ULONGLONG riff = header_.size() - 8 + dataBytes_ + (dataBytes_ & 1);
  Put32(v, 0, DWORD(riff));
  hr = out_.WriteAt(4, v.data(), 4);
  if (FAILED(hr)) return hr;
  Put32(v, 0, DWORD(dataBytes_));
  return out_.WriteAt(LONGLONG(header_.size()) - 4, v.data(), 4);
}

HRESULT WavDest::End() {
  {
    CAutoLock w(&writeLock_);
    if (started_ && !finished_ && SUCCEEDED(error_)) {
      HRESULT hr = WriteSizes();
      // Set even on failure, so Stop does not try again and later samples are ignored.
      finished_ = true;
      if (FAILED(hr)) return error_ = hr;
    }
  }
  // Sent after the sizes and outside writeLock_.
  return output_.DeliverEndOfStream();
}

STDMETHODIMP WavDest::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    // Runs before writeLock_ is taken, so a write in progress cannot hold up the state change.
    hr = CBaseFilter::Stop();
  }
  CAutoLock w(&writeLock_);
  // Stopped before the end: the file writer has stopped; its stream takes the sizes.
  out_.SetStreaming(false);
  // Unlike End, this ignores error_: after a failed write the sizes still describe the data that
  // was written.
  if (started_ && !finished_) {
    WriteSizes();
    out_.Commit();
    finished_ = true;
  }
  started_ = false;
  return hr;
}

}  // namespace zrdshow
