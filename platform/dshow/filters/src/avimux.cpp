// AVI multiplexer.
#include "avimux.h"

#include <dvdmedia.h>
#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "dshow_server.h"
#include "ff_mediatype.h"

namespace zrdshow {

namespace {

// The header keeps room for all of these from the start, at 16 bytes each or 4,096 bytes per
// stream. Its size then does not depend on how many are used, so Finish can write the final header
// over the first one.
constexpr size_t kSuperEntries = 256;  // OpenDML index entries reserved per stream
// Stream numbers are written with two decimal digits in chunk ids and pin names, and this stays
// within them.
constexpr size_t kMaxInputs = 64;
constexpr DWORD kKeyFrame = 0x10;        // idx1 flag
constexpr DWORD kNotKey = 0x80000000u;   // standard index size bit
constexpr DWORD kHasIndex = 0x10, kIsInterleaved = 0x100;

// The first character goes to the lowest byte, so writing the value little-endian gives the text
// in reading order. The cast to BYTE keeps a negative char from spreading its sign.
DWORD Fcc(const char* s) {
  return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
}

// Builds ids such as "00dc" for stream 0 or "12wb" for stream 12.
DWORD StreamFcc(size_t n, const char* tail) {
  char t[4] = {char('0' + (n / 10) % 10), char('0' + n % 10), tail[0], tail[1]};
  return DWORD(BYTE(t[0])) | DWORD(BYTE(t[1])) << 8 | DWORD(BYTE(t[2])) << 16 | DWORD(BYTE(t[3])) << 24;
}

// Little-endian writing into a byte vector.
struct Out {
  // Only refers to the vector, which must outlive it. Clearing the vector and writing on through
  // the same object is fine, and CloseSegment does so.
  std::vector<BYTE>& v;
  void u8(BYTE x) { v.push_back(x); }
  void u16(WORD x) {
    u8(BYTE(x));
    u8(BYTE(x >> 8));
  }
  void u32(DWORD x) {
    u16(WORD(x));
    u16(WORD(x >> 16));
  }
  void u64(ULONGLONG x) {
    u32(DWORD(x));
    u32(DWORD(x >> 32));
  }
  void fcc(const char* s) { u32(Fcc(s)); }
  void raw(const BYTE* p, size_t n) { v.insert(v.end(), p, p + n); }
  void zeros(size_t n) { v.insert(v.end(), n, 0); }
  size_t here() const { return v.size(); }
  // Overwrites a size field left as a placeholder; the four bytes at that offset must already be
  // there.
  void patch32(size_t at, DWORD x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = BYTE(x >> (8 * i));
  }
};

// Finds the bitmap header inside either kind of video format. The pointer leads into the media
// type's own block and lives no longer than that; bytes counts from the header to the end of the
// block, so the caller can check biSize against it.
const BITMAPINFOHEADER* VideoBitmap(const CMediaType* mt, REFERENCE_TIME* frameTime, size_t* bytes) {
  if (!mt->Format()) return nullptr;
  size_t at = 0;
  if (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    at = offsetof(VIDEOINFOHEADER, bmiHeader);
    if (frameTime) *frameTime = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format())->AvgTimePerFrame;
  } else if (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo2) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    at = offsetof(VIDEOINFOHEADER2, bmiHeader);
    if (frameTime) *frameTime = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->Format())->AvgTimePerFrame;
  } else {
    return nullptr;
  }
  if (bytes) *bytes = mt->FormatLength() - at;
  return reinterpret_cast<const BITMAPINFOHEADER*>(mt->Format() + at);
}

// 16 bytes are enough, which is the older PCM format without cbSize. A caller must look at
// FormatLength before it reads that field.
const WAVEFORMATEX* AudioFormat(const CMediaType* mt) {
  if (!IsEqualGUID(*mt->FormatType(), FORMAT_WaveFormatEx) || !mt->Format() || mt->FormatLength() < 16) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
}

// Interleaved DV: its DVINFO, written as the stream's format (a type-1 DV file).
const DVINFO* DvInfo(const CMediaType* mt) {
  if (!IsEqualGUID(*mt->FormatType(), FORMAT_DvInfo) || !mt->Format() || mt->FormatLength() < sizeof(DVINFO))
    return nullptr;
  return reinterpret_cast<const DVINFO*>(mt->Format());
}

ULONGLONG Gcd(ULONGLONG a, ULONGLONG b) { return std::gcd(a, b); }

SystemFilterPins AviMuxPins() {
  static const REGPINTYPES kIn[] = {
      {&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}, {&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd}};
  static const REGPINTYPES kOut = {&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi};
  // The counts 3 and 1 must match the type tables above; the tables are static because the
  // registration keeps pointers to them.
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_MANY, 1, 3, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

const SystemClass g_aviMux(CLSID_AviDest, u"AVI Mux", CreateObject<AviMux::CreateInstance>, MERIT_DO_NOT_USE,
                           AviMuxPins);

}  // namespace

// ---- pins ----

AviMuxInput::AviMuxInput(AviMux* mux, int index, LPCWSTR name, HRESULT* phr)
    : CBaseInputPin(NAME("AVI Mux input"), mux, mux->filterLock(), phr, name), mux_(mux), index_(index) {}

STDMETHODIMP AviMuxInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IZrEncoderDelay)) return GetInterface(static_cast<IZrEncoderDelay*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT AviMuxInput::CheckMediaType(const CMediaType* pmt) {
  // A stream keeps the format its header was written with: no change once connected.
  if (IsConnected()) return *pmt == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Video)) {
    size_t bytes = 0;
    const BITMAPINFOHEADER* bmi = VideoBitmap(pmt, nullptr, &bytes);
    // StartFile reads the fixed fields of the bitmap header without checking again, so all of it
    // must be there.
    return bmi && bytes >= sizeof(BITMAPINFOHEADER) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio)) return AudioFormat(pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Interleaved))
    return IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_dvsd) && DvInfo(pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviMuxInput::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // Tells the mux that an input was used up, so that it can offer the next one.
  if (SUCCEEDED(hr)) mux_->InputConnected();
  return hr;
}

STDMETHODIMP AviMuxInput::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Anything but S_OK, such as S_FALSE during a flush, means the sample is not to be used and goes
  // back as it is.
  if (hr != S_OK) return hr;
  return mux_->ReceiveOn(this, pSample);
}

STDMETHODIMP AviMuxInput::EndOfStream() {
  {
    // The filter lock covers only this check. EndOn may write the rest of the file and deliver
    // downstream, and does so without it.
    CAutoLock lock(m_pLock);
    if (IsFlushing() || IsStopped()) return S_OK;
  }
  return mux_->EndOn(this);
}

STDMETHODIMP AviMuxInput::EndFlush() {
  // The stream counts as running again before the base lets samples through.
  mux_->FlushedOn(this);
  return CBaseInputPin::EndFlush();
}

AviMuxOutput::AviMuxOutput(AviMux* mux, HRESULT* phr)
    : CBaseOutputPin(NAME("AVI Mux output"), mux, mux->filterLock(), phr, u"AVI Out") {}

HRESULT AviMuxOutput::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_Avi) && !IsEqualGUID(*pmt->Subtype(), GUID_NULL))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AviMuxOutput::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(&MEDIASUBTYPE_Avi);
  pmt->SetFormatType(&GUID_NULL);
  return S_OK;
}

HRESULT AviMuxOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  // These are minimums: a downstream filter that asked for more or larger buffers keeps its wish.
  pProps->cBuffers = std::max<LONG>(pProps->cBuffers, 4);
  pProps->cbBuffer = std::max<LONG>(pProps->cbBuffer, 256 * 1024);
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer > 0 && actual.cBuffers > 0 ? S_OK : E_FAIL;
}

// ---- filter ----

CUnknown* WINAPI AviMux::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  AviMux* f = new (std::nothrow) AviMux(pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

AviMux::AviMux(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NAME("AVI Mux"), pUnk, &lock_, CLSID_AviDest), output_(this, phr), out_(&output_) {
  // Room for all the inputs there can be, so adding a pin never moves the array.
  inputs_.reserve(kMaxInputs);
  inputs_.push_back(std::make_unique<AviMuxInput>(this, 0, u"Input 01", phr));
  // Seeking and position requests go upstream through the first input only.
  passThru_ = new (std::nothrow) CRendererPosPassThru(NAME("AVI Mux position"), GetOwner(), phr, inputs_[0].get());
  if (!passThru_ && phr) *phr = E_OUTOFMEMORY;
}

AviMux::~AviMux() { delete passThru_; }

STDMETHODIMP AviMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IConfigAviMux)) return GetInterface(static_cast<IConfigAviMux*>(this), ppv);
  if (IsEqualIID(riid, IID_IConfigInterleaving)) return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if ((IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) && passThru_)
    return passThru_->NonDelegatingQueryInterface(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int AviMux::GetPinCount() {
  CAutoLock lock(&lock_);
  // Pin 0 is the output and the inputs follow from 1, which is why GetPin takes n - 1 and accepts
  // n equal to the number of inputs.
  return 1 + int(inputs_.size());
}

CBasePin* AviMux::GetPin(int n) {
  CAutoLock lock(&lock_);
  if (n == 0) return &output_;
  if (n < 0 || size_t(n) > inputs_.size()) return nullptr;
  return inputs_[size_t(n - 1)].get();
}

void AviMux::InputConnected() {
  CAutoLock lock(&lock_);
  // A new input is added only when no free one is left, so there is one spare until kMaxInputs is
  // reached.
  for (auto& p : inputs_)
    if (!p->IsConnected()) return;
  if (inputs_.size() >= kMaxInputs) return;
  HRESULT hr = S_OK;
  char16_t name[16];
  size_t n = inputs_.size() + 1;
  const char16_t prefix[] = u"Input ";
  size_t k = 0;
  for (; prefix[k]; ++k) name[k] = prefix[k];
  name[k++] = char16_t(u'0' + (n / 10) % 10);
  name[k++] = char16_t(u'0' + n % 10);
  name[k] = 0;
  // The index counts from 0 and the name from 1: the second input has index 1 and is called "Input
  // 02".
  auto pin = std::make_unique<AviMuxInput>(this, int(inputs_.size()), name, &hr);
  if (FAILED(hr)) return;
  inputs_.push_back(std::move(pin));
  // Lets pin enumerators that are already open notice that the list has changed.
  IncrementPinVersion();
}

// Although it has an output, the filter counts as a renderer, so the graph waits for its
// EC_COMPLETE before it reports the end.
STDMETHODIMP_(ULONG) AviMux::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

// ---- settings ----

STDMETHODIMP AviMux::SetMasterStream(LONG iStream) {
  CAutoLock lock(&lock_);
  // The settings are fixed while a file is being written: the interleaving and the header rely on
  // them from start to finish.
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  // The number is that of an input pin, not of a stream in the file, and -1 means none.
  // BuildHeader looks up the stream that belongs to it.
  if (iStream < -1 || iStream >= LONG(inputs_.size())) return E_INVALIDARG;
  master_ = iStream;
  return S_OK;
}

STDMETHODIMP AviMux::GetMasterStream(LONG* pStream) {
  CheckPointer(pStream, E_POINTER);
  CAutoLock lock(&lock_);
  *pStream = master_;
  return S_OK;
}

STDMETHODIMP AviMux::SetOutputCompatibilityIndex(BOOL fOldIndex) {
  CAutoLock lock(&lock_);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  oldIndex_ = fOldIndex ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP AviMux::GetOutputCompatibilityIndex(BOOL* pfOldIndex) {
  CheckPointer(pfOldIndex, E_POINTER);
  CAutoLock lock(&lock_);
  *pfOldIndex = oldIndex_;
  return S_OK;
}

STDMETHODIMP AviMux::put_Mode(InterleavingMode mode) {
  if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  mode_ = mode;
  return S_OK;
}

STDMETHODIMP AviMux::get_Mode(InterleavingMode* pMode) {
  CheckPointer(pMode, E_POINTER);
  CAutoLock lock(&lock_);
  *pMode = mode_;
  return S_OK;
}

STDMETHODIMP AviMux::put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) {
  CheckPointer(prtInterleave, E_POINTER);
  CheckPointer(prtPreroll, E_POINTER);
  // ReceiveOn divides by the interleave, so it must be positive; the preroll may be 0.
  if (*prtInterleave <= 0 || *prtPreroll < 0) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  interleave_ = *prtInterleave;
  preroll_ = *prtPreroll;
  return S_OK;
}

STDMETHODIMP AviMux::get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) {
  CheckPointer(prtInterleave, E_POINTER);
  CheckPointer(prtPreroll, E_POINTER);
  CAutoLock lock(&lock_);
  *prtInterleave = interleave_;
  *prtPreroll = preroll_;
  return S_OK;
}

// ---- state ----

STDMETHODIMP AviMux::Pause() {
  CAutoLock lock(&lock_);
  // Only the step from stopped begins a file; pausing a running graph leaves the open one as it
  // is.
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  // The filter lock is the outer one and muxLock_ the inner one.
  CAutoLock m(&muxLock_);
  streams_.clear();
  idx1_.clear();
  started_ = finished_ = completed_ = false;
  firstRiffSize_ = 0;
  // An empty movi list already holds its own four-character name, so its size starts at 4.
  firstMoviSize_ = 4;
  error_ = S_OK;
  errorReported_ = false;
  maxPosition_ = 0;
  if (passThru_) passThru_->ResetMediaTime();
  // Must come before StartFile, which writes the first header through out_.
  out_.SetStreaming(true);
  return StartFile();
}

STDMETHODIMP AviMux::Run(REFERENCE_TIME tStart) {
  HRESULT hr = CBaseFilter::Run(tStart);
  if (FAILED(hr)) return hr;
  bool nothing;
  {
    CAutoLock m(&muxLock_);
    // Without a connected input no end of stream will ever arrive. completed_ is set under the
    // lock so that completion is reported once, and the event is sent after the lock is released.
    nothing = streams_.empty() && !completed_;
    if (nothing) completed_ = true;
  }
  // Nothing to wait for: the run is complete at once.
  if (nothing) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return hr;
}

STDMETHODIMP AviMux::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    hr = CBaseFilter::Stop();
  }
  // Taken only after the pins have stopped and the filter lock is free again, so a ReceiveOn still
  // at work can end first.
  CAutoLock m(&muxLock_);
  // The file writer downstream has stopped first: what is left goes through its stream.
  out_.SetStreaming(false);
  // The file is still open if some stream had not ended; it is closed here with what has arrived,
  // so a capture that is simply stopped gets its indexes and final header too.
  if (started_ && writing_ && !finished_) {
    Finish();
    out_.Commit();
  }
  started_ = false;
  // After Finish a queue still holds something only if writing failed or never took place.
  for (Stream& s : streams_)
    while (!s.queue.empty()) {
      Release(s.queue.front());
      s.queue.pop_front();
    }
  streams_.clear();
  idx1_.clear();
  return hr;
}

// Builds one Stream for each connected input and writes a provisional header. Stream numbers run
// over the connected pins only, so with inputs 0 and 2 connected the latter becomes stream 1.
HRESULT AviMux::StartFile() {
  for (auto& p : inputs_) {
    if (!p->IsConnected()) continue;
    const CMediaType& mt = p->CurrentMediaType();
    Stream s;
    s.pin = p.get();
    size_t n = streams_.size();
    if (IsEqualGUID(*mt.Type(), MEDIATYPE_Video)) {
      size_t bytes = 0;
      const BITMAPINFOHEADER* bmi = VideoBitmap(&mt, &s.frameTime, &bytes);
      if (!bmi) return VFW_E_TYPE_NOT_ACCEPTED;
      s.video = true;
      // Takes as many bytes as biSize claims, but no fewer than the plain header and no more than
      // the block holds: a biSize of 56 in a block with 50 bytes left gives 50.
      size_t size = std::max<size_t>(sizeof(BITMAPINFOHEADER), std::min<size_t>(bytes, bmi->biSize));
      size = std::min(size, bytes);
      const BYTE* b = reinterpret_cast<const BYTE*>(bmi);
      s.strf.assign(b, b + size);
      s.handler = bmi->biCompression;
      s.width = bmi->biWidth;
      // A negative height only marks a top-down image; the header fields get the plain number of
      // lines.
      s.height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
      // "db" marks uncompressed frames and "dc" compressed ones.
      s.chunkId = StreamFcc(n, bmi->biCompression == BI_RGB ? "db" : "dc");
    } else if (IsEqualGUID(*mt.Type(), MEDIATYPE_Interleaved)) {
      const DVINFO* info = DvInfo(&mt);
      if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
      // The VAUX source pack's 50/60 bit: 625 lines at 25 frames a second, else 525 at 29.97.
      bool pal = (info->dwDVVAuxSrc & 0x00200000) != 0;
      s.video = s.interleaved = true;
      s.frameTime = pal ? 400000 : 333667;
      const BYTE* b = mt.Format();
      s.strf.assign(b, b + sizeof(DVINFO));
      s.handler = Fcc("dvsd");
      s.width = 720;
      s.height = pal ? 576 : 480;
      s.chunkId = StreamFcc(n, "dc");
    } else {
      const WAVEFORMATEX* w = AudioFormat(&mt);
      if (!w) return VFW_E_TYPE_NOT_ACCEPTED;
      // 18 bytes are a WAVEFORMATEX including cbSize. A 16-byte format is padded with zeros to
      // that length, and one with a cbSize of 22 gives 40 if that many bytes are there.
      size_t size = 18;
      if (mt.FormatLength() >= 18) size = std::min<size_t>(mt.FormatLength(), 18 + size_t(w->cbSize));
      const BYTE* b = mt.Format();
      s.strf.assign(b, b + std::min<size_t>(size, mt.FormatLength()));
      s.strf.resize(std::max<size_t>(s.strf.size(), 18), 0);
      // cbSize as written
      WORD extra = WORD(s.strf.size() - 18);
      // cbSize is written anew from the bytes really kept, so it never points past the end of the
      // stored format.
      s.strf[16] = BYTE(extra);
      s.strf[17] = BYTE(extra >> 8);
      // Never 0, because the index and the stream length divide by it.
      s.blockAlign = w->nBlockAlign ? w->nBlockAlign : 1;
      s.avgBytes = w->nAvgBytesPerSec;
      // True when the byte rate is exactly the sample rate times the block size, as with 48,000 *
      // 4 = 192,000. Bytes then count samples, which MasterDrift relies on.
      s.pcm = s.avgBytes && s.avgBytes == w->nSamplesPerSec * s.blockAlign;
      s.chunkId = StreamFcc(n, "wb");
    }
    streams_.push_back(std::move(s));
  }
  // Without a connected output the samples are still accepted and their times followed, but
  // nothing is queued or written.
  writing_ = output_.IsConnected() && !streams_.empty();
  started_ = true;
  if (!writing_) return S_OK;
  std::vector<BYTE> header = BuildHeader();
  headerSize_ = header.size();
  riffPos_ = 0;
  // The header ends with the 12 bytes of the movi list's head ("LIST", size, "movi"), so the list
  // begins 12 bytes before its end and the first chunk goes directly after it.
  moviPos_ = LONGLONG(headerSize_) - 12;
  end_ = LONGLONG(headerSize_);
  segments_ = 0;
  // Sizes, lengths and indexes in it are provisional; Finish writes the final values over it.
  return out_.WriteAt(0, header.data(), header.size());
}

// ---- receiving ----

void AviMux::Release(Queued& q) {
  // Clearing keeps the memory, so ReceiveOn can fill the buffer again without allocating. At most
  // 256 are kept.
  q.data.clear();
  if (spare_.size() < 256) spare_.push_back(std::move(q.data));
}

bool AviMux::AllEnded() const {
  for (const Stream& s : streams_)
    if (!s.ended) return false;
  return true;
}

HRESULT AviMux::ReceiveOn(AviMuxInput* pin, IMediaSample* sample) {
  CAutoLock m(&muxLock_);
  // Samples outside a file are accepted and dropped, so upstream does not see an error.
  if (!started_ || finished_) return S_OK;
  // The first failure sticks: later samples get the same error until Pause starts a new file.
  if (FAILED(error_)) return error_;
  Stream* sp = nullptr;
  for (Stream& s : streams_)
    if (s.pin == pin) sp = &s;
  if (!sp) return S_OK;  // connected after the start: not in this file
  Stream& s = *sp;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
  // Interleaved DV: the first frame's size tells 625 from 525 lines, whatever the format said.
  if (s.interleaved && s.chunks == 0 && (length == 144000 || length == 120000)) {
    bool pal = length == 144000;
    s.frameTime = pal ? 400000 : 333667;
    s.height = pal ? 576 : 480;
    // This is the same 50/60 bit that StartFile tests: 0x00200000 of a little-endian field at
    // offset 16 is bit 0x20 of byte 18. The corrected format reaches the file when Finish rewrites
    // the header.
    if (s.strf.size() >= 20) s.strf[18] = BYTE(pal ? s.strf[18] | 0x20 : s.strf[18] & ~0x20);
  }

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT th = sample->GetTime(&start, &stop);
  bool timed = SUCCEEDED(th);
  REFERENCE_TIME t;
  if (timed) {
    t = start;
  } else if (s.video) {
    t = s.chunks ? s.lastTime + (s.frameTime > 0 ? s.frameTime : 0) : 0;
  } else {
    t = s.avgBytes ? REFERENCE_TIME(double(s.bytes) * 10000000.0 / double(s.avgBytes)) : s.lastTime;
  }
  if (timed) {
    // The first start, last start and last stop give the time span for MasterDrift and the frame
    // rate fallback in StreamRate. One sample without a stop time is enough to make the span
    // unusable for the drift.
    if (!s.anyTime) s.firstStart = start;
    s.anyTime = true;
    s.lastStart = start;
    if (th == S_OK) s.lastStop = stop;
    else s.stops = false;
  }
  if (s.chunks && t < s.lastTime) t = s.lastTime;
  s.lastTime = t;
  // Everything but video can be decoded from any chunk, so it is always marked as a key.
  bool key = !s.video || sample->IsSyncPoint() == S_OK;

  // Position for progress: the latest time received, on the segment's timeline.
  REFERENCE_TIME end = (th == S_OK && stop > t) ? stop : t;
  end += pin->CurrentStartTime();
  // The position only moves forward, though the streams arrive unevenly.
  if (passThru_ && end > maxPosition_) {
    maxPosition_ = end;
    passThru_->RegisterMediaTime(end, end);
  }

  HRESULT hr = S_OK;
  if (!writing_) return S_OK;
  // Without interleaving, chunks are written in the order they arrive and need no copy.
  if (mode_ == INTERLEAVE_NONE || mode_ == INTERLEAVE_NONE_BUFFERED) {
    hr = WriteChunk(s, data, DWORD(length), key);
  } else {
    Queued q;
    if (!spare_.empty()) {
      q.data = std::move(spare_.back());
      spare_.pop_back();
    }
    // Copied because the sample goes back to its allocator once this call returns, while the chunk
    // may wait for other streams.
    q.data.assign(data, data + length);
    q.key = key;
    // Audio is treated as if it were earlier by the preroll, which puts it ahead of its video in
    // the file. With an interleave of 1 s and a preroll of 0.5 s, audio at 1.2 s falls into period
    // 0 and video at 1.2 s into period 1.
    REFERENCE_TIME shifted = t - (s.video ? 0 : preroll_);
    q.time = shifted;
    // Integer division rounds towards zero, so -0.3 s would land in period 0 beside 0.3 s; times
    // before zero get a period of their own.
    q.period = shifted < 0 ? -1 : shifted / interleave_;
    s.queue.push_back(std::move(q));
    hr = Drain(false);
  }
  if (FAILED(hr)) {
    error_ = hr;
    // A failed delivery was reported by the writer downstream.
    if (!errorReported_ && SUCCEEDED(out_.error())) {
      errorReported_ = true;
      NotifyEvent(EC_ERRORABORT, hr, 0);
    }
  }
  return hr;
}

// Writes queued chunks in file order: it picks the stream whose oldest chunk has the lowest
// period, the lower stream number winning a tie, and repeats. With all set it empties the queues;
// otherwise it stops as soon as a missing chunk could still belong earlier.
HRESULT AviMux::Drain(bool all) {
  for (;;) {
    Stream* best = nullptr;
    for (Stream& s : streams_) {
      if (s.queue.empty()) continue;
      if (!best) {
        best = &s;
        continue;
      }
      // Earlier interleave period first; within a period, stream by stream.
      if (s.queue.front().period < best->queue.front().period) best = &s;
    }
    if (!best) return S_OK;
    if (!all) {
      bool ready = true;
      // A stream that is still running but has nothing queued may yet deliver an earlier period.
      // One that has ended holds nothing up.
      for (const Stream& s : streams_)
        if (!s.ended && s.queue.empty()) ready = false;
      if (!ready && mode_ == INTERLEAVE_CAPTURE) {
        // Approximate: a stream that lags by more than an interleave period is not waited for.
        REFERENCE_TIME newest = best->queue.front().time;
        for (const Stream& s : streams_)
          if (!s.queue.empty()) newest = std::max(newest, s.queue.back().time);
        // With an interleave of 1 s, a chunk at 2.0 s is written once something at 3.5 s has
        // arrived, although another stream is still empty.
        if (newest - best->queue.front().time > interleave_) ready = true;
      }
      if (!ready) return S_OK;
    }
    Queued& q = best->queue.front();
    HRESULT hr = WriteChunk(*best, q.data.data(), DWORD(q.data.size()), q.key);
    // The buffer goes back to the spares before the entry is removed, since q refers into the
    // queue.
    Release(q);
    best->queue.pop_front();
    if (FAILED(hr)) return hr;
  }
}

HRESULT AviMux::EndOn(AviMuxInput* pin) {
  {
    CAutoLock m(&muxLock_);
    if (!started_) return S_OK;
    for (Stream& s : streams_)
      if (s.pin == pin) s.ended = true;
    if (!AllEnded()) {
      if (!writing_ || finished_ || FAILED(error_)) return S_OK;
      // The stream that just ended may have been the one the others were waiting for.
      HRESULT hr = Drain(false);
      if (FAILED(hr)) error_ = hr;
      return S_OK;
    }
    // The closing steps run once for a file, even if an end of stream is repeated.
    if (completed_) return S_OK;
    completed_ = true;
    if (writing_ && !finished_ && SUCCEEDED(error_)) {
      HRESULT hr = Finish();
      if (FAILED(hr)) {
        error_ = hr;
        return hr;
      }
    }
  }
  // Delivered after muxLock_ is released, so the filters and the application reacting to it can
  // call back into the mux.
  if (output_.IsConnected()) output_.DeliverEndOfStream();
  if (passThru_) passThru_->EOS();
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

void AviMux::FlushedOn(AviMuxInput* pin) {
  CAutoLock m(&muxLock_);
  // A stream can go on after a flush, but not once the file is complete.
  for (Stream& s : streams_)
    if (s.pin == pin && !completed_) s.ended = false;
}

// ---- writing ----

HRESULT AviMux::WriteChunk(Stream& s, const BYTE* data, DWORD size, bool key) {
  // Eight bytes of id and size, the data, and a pad byte that keeps chunks on even offsets: 101
  // bytes of data take 110.
  LONGLONG need = 8 + LONGLONG(size) + (size & 1);
  // Room for this part's indexes, written when the part closes.
  LONGLONG reserve = 0;
  bool any = false;
  for (const Stream& o : streams_) {
    // What CloseSegment will write for each stream: 32 bytes of index head and 8 per chunk, with
    // one more entry for the chunk at hand.
    reserve += 32 + 8 * LONGLONG(o.segment.size() + 1);
    any = any || !o.segment.empty();
  }
  if (segments_ == 0 && oldIndex_) reserve += 8 + 16 * LONGLONG(idx1_.size() + 1);
  // A part without chunks is never closed, so a single chunk larger than the limit is still
  // written instead of opening parts without end.
  if (any && end_ - riffPos_ + need + reserve > riffLimit_) {
    HRESULT hr = CloseSegment(false);
    if (FAILED(hr)) return hr;
    hr = OpenSegment();
    if (FAILED(hr)) return hr;
  }
  BYTE head[8];
  for (int i = 0; i < 4; ++i) {
    head[i] = BYTE(s.chunkId >> (8 * i));
    head[4 + i] = BYTE(size >> (8 * i));
  }
  static const BYTE kPad = 0;
  HRESULT hr = out_.Begin(end_);
  if (SUCCEEDED(hr)) hr = out_.Append(head, 8);
  if (SUCCEEDED(hr) && size) hr = out_.Append(data, size);
  if (SUCCEEDED(hr) && (size & 1)) hr = out_.Append(&kPad, 1);
  if (SUCCEEDED(hr)) hr = out_.End();
  if (FAILED(hr)) return hr;
  // Recorded only after the write has succeeded, so no index points to a chunk that is not there.
  s.segment.push_back({end_, size, key});
  if (segments_ == 0) {
    // Offsets in this index count from the "movi" name, 8 bytes into the list; the first chunk
    // therefore has offset 4.
    idx1_.push_back({s.chunkId, key ? kKeyFrame : 0, DWORD(end_ - (moviPos_ + 8)), size});
    ++s.chunksFirstRiff;
  }
  ++s.chunks;
  s.bytes += size;
  s.maxChunk = std::max(s.maxChunk, size);
  end_ += need;
  return S_OK;
}

// Ends the current RIFF part in file order: a standard index for each stream inside the movi list,
// the list's size, for the first part the old index behind the list, and last the size of the
// part.
HRESULT AviMux::CloseSegment(bool) {
  std::vector<BYTE> buf;
  for (size_t i = 0; i < streams_.size(); ++i) {
    Stream& s = streams_[i];
    if (s.segment.empty()) continue;
    buf.clear();
    Out o{buf};
    DWORD n = DWORD(s.segment.size());
    // 'ix' followed by the stream number
    char id[4] = {'i', 'x', char('0' + (i / 10) % 10), char('0' + i % 10)};
    o.u32(Fcc(id));
    // The 24 bytes are the fields between this size and the first entry, and each entry has two
    // 32-bit values.
    o.u32(24 + 8 * n);
    o.u16(2);  // longs per entry
    o.u8(0);   // sub type
    o.u8(1);   // index of chunks
    o.u32(n);
    o.u32(s.chunkId);
    o.u64(ULONGLONG(riffPos_));
    o.u32(0);
    ULONGLONG ticks = 0;
    for (const IndexEntry& e : s.segment) {
      // Entries point to the data, past the 8-byte chunk head, and count from the start of this
      // part given as the base offset above. That keeps them within 32 bits however long the file
      // gets.
      o.u32(DWORD(e.offset + 8 - riffPos_));
      o.u32(e.size | (e.key ? 0 : kNotKey));
      // The duration is counted in the stream's own units: one per frame for video, blocks for
      // audio, so 1,920 bytes with a block size of 4 add 480.
      ticks += s.video ? 1 : e.size / s.blockAlign;
    }
    HRESULT hr = out_.WriteAt(end_, buf.data(), buf.size());
    if (FAILED(hr)) return hr;
    // The header has room for kSuperEntries of these per stream, so no more are kept.
    if (s.super.size() < kSuperEntries) s.super.push_back({end_, DWORD(buf.size()), DWORD(ticks)});
    end_ += LONGLONG(buf.size());
    s.segment.clear();
  }
  buf.clear();
  Out o{buf};
  // A list's size leaves out its own first 8 bytes but includes the "movi" name and the standard
  // indexes.
  DWORD moviSize = DWORD(end_ - (moviPos_ + 8));
  o.u32(moviSize);
  HRESULT hr = out_.WriteAt(moviPos_ + 4, buf.data(), 4);
  if (FAILED(hr)) return hr;
  // Remembered along with the RIFF size below, because Finish writes the header again and must put
  // the same values there.
  if (segments_ == 0) firstMoviSize_ = moviSize;
  // The old index belongs to the first part only and stands after the movi list, so it is not
  // counted in the list's size.
  if (segments_ == 0 && oldIndex_) {
    buf.clear();
    o.fcc("idx1");
    o.u32(DWORD(16 * idx1_.size()));
    for (const Idx1& e : idx1_) {
      o.u32(e.id);
      o.u32(e.flags);
      o.u32(e.offset);
      o.u32(e.size);
    }
    hr = out_.WriteAt(end_, buf.data(), buf.size());
    if (FAILED(hr)) return hr;
    end_ += LONGLONG(buf.size());
  }
  buf.clear();
  DWORD riffSize = DWORD(end_ - (riffPos_ + 8));
  o.u32(riffSize);
  if (segments_ == 0) firstRiffSize_ = riffSize;
  return out_.WriteAt(riffPos_ + 4, buf.data(), 4);
}

HRESULT AviMux::OpenSegment() {
  std::vector<BYTE> buf;
  Out o{buf};
  o.fcc("RIFF");
  // "AVIX", "LIST", the list size and "movi" make 16 bytes. CloseSegment puts the real sizes here
  // and in the list.
  o.u32(16);
  o.fcc("AVIX");
  o.fcc("LIST");
  o.u32(4);
  o.fcc("movi");
  riffPos_ = end_;
  // The list begins after the 12 bytes of "RIFF", size and "AVIX".
  moviPos_ = end_ + 12;
  HRESULT hr = out_.WriteAt(end_, buf.data(), buf.size());
  if (FAILED(hr)) return hr;
  end_ += LONGLONG(buf.size());
  ++segments_;
  return S_OK;
}

// Writes out the queues, closes the last part and then replaces the header. The order matters,
// since the header holds the lengths, sizes and index positions the first two steps produce.
HRESULT AviMux::Finish() {
  HRESULT hr = Drain(true);
  if (SUCCEEDED(hr)) hr = CloseSegment(true);
  if (SUCCEEDED(hr)) {
    std::vector<BYTE> header = BuildHeader();
    // The first chunk lies directly behind the header, so one of another length would overwrite it
    // or leave a gap.
    hr = header.size() == headerSize_ ? out_.WriteAt(0, header.data(), header.size()) : E_UNEXPECTED;
  }
  // Set on failure too, so that Stop does not try to finish the same file a second time.
  finished_ = true;
  return hr;
}

REFERENCE_TIME AviMux::StreamDuration(const Stream& s) {
  DWORD scale = 1, rate = 1, length = 0;
  StreamRate(s, &scale, &rate, &length);
  // 300 units at a scale of 1001 and a rate of 30000 give 10.01 s.
  return rate ? REFERENCE_TIME(double(length) * scale * 10000000.0 / rate) : 0;
}

// How much faster the master stream's own clock ran than the stream times: PCM audio counts its
// samples in its bytes (a capture device's clock against the graph's); other streams keep to
// their times. 0 when its samples were not all timed.
double AviMux::MasterDrift(const Stream& s) {
  if (!s.anyTime || !s.stops || s.lastStop <= s.firstStart) return 0;
  if (s.video || !s.pcm) return 1;
  // Duration by sample count over duration by time stamps: 480,480 samples at 48,000 a second are
  // 10.01 s, and against 10.00 s of stream time the drift is 1.001.
  return double(StreamDuration(s)) / double(s.lastStop - s.firstStart);
}

// Natural rate of a stream (before the master stream's adjustment).
void AviMux::StreamRate(const Stream& s, DWORD* scale, DWORD* rate, DWORD* length) {
  if (s.video) {
    REFERENCE_TIME ft = s.frameTime;
    // Without a frame duration in the format, the average distance between starts is used. 250
    // frames have 249 gaps, so starts from 0 to 9.96 s give 400,000 units. If that fails as well,
    // 25 frames a second are assumed.
    if (ft <= 0 && s.chunks > 1 && s.lastStart > s.firstStart) ft = (s.lastStart - s.firstStart) / LONGLONG(s.chunks - 1);
    if (ft <= 0) ft = 400000;
    // 15 and 30000/1001 frames a second, not their durations rounded to 100 ns.
    const AVRational r = zrff::FrameRateOfDuration(ft);
    *scale = DWORD(r.den);
    *rate = DWORD(r.num);
    *length = DWORD(s.chunks);
  } else {
    *scale = s.blockAlign;
    DWORD avg = s.avgBytes;
    // A missing byte rate becomes one block a second, which keeps the rate from being 0.
    if (!avg) avg = s.blockAlign;
    *rate = avg;
    *length = DWORD(s.bytes / s.blockAlign);
  }
}

// Builds the whole header from the streams' present state, once with provisional values when the
// file starts and again when it ends. Nothing that changes while writing may alter its length.
std::vector<BYTE> AviMux::BuildHeader() {
  std::vector<BYTE> v;
  Out o{v};
  // Rates, with the master stream's clock imposed on the others: its drift against the stream
  // times when they are known (the others' times are right by the graph's clock), else its
  // duration.
  size_t n = streams_.size();
  std::vector<DWORD> scale(n), rate(n), length(n);
  for (size_t i = 0; i < n; ++i) StreamRate(streams_[i], &scale[i], &rate[i], &length[i]);
  LONG masterStream = -1;
  // Stays -1 when the chosen master pin is not connected, and the natural rates are then kept.
  for (size_t i = 0; i < n; ++i)
    if (master_ >= 0 && streams_[i].pin->index() == master_) masterStream = LONG(i);
  const double drift = masterStream >= 0 ? MasterDrift(streams_[size_t(masterStream)]) : 0;
  if (masterStream >= 0 && n >= 2 && drift > 0) {
    // Within 0.02% the clocks agree: the times' rounding.
    for (size_t i = 0; i < n && std::fabs(drift - 1) > 0.0002; ++i) {
      if (LONG(i) == masterStream || !length[i] || !rate[i]) continue;
      if (streams_[i].video) {
        // Each frame is stretched by the drift. 25 frames a second with a drift of 1.001 give
        // 400,400 units, and dividing by the common factor 400 leaves a scale of 1001 and a rate
        // of 25000.
        ULONGLONG ft = ULONGLONG(std::llround(double(scale[i]) * 10000000.0 / double(rate[i]) * drift));
        if (!ft) continue;
        ULONGLONG g = Gcd(ft, 10000000ULL);
        scale[i] = DWORD(ft / g);
        rate[i] = DWORD(10000000ULL / g);
      } else {
        // Audio plays slower by the same factor: 192,000 bytes a second become 191,808. A result
        // that does not fit the 32-bit field leaves the rate unchanged.
        ULONGLONG r = ULONGLONG(double(rate[i]) / drift + 0.5);
        if (r && r <= 0xFFFFFFFFull) rate[i] = DWORD(r);
      }
    }
  } else if (masterStream >= 0 && n >= 2 && streams_[size_t(masterStream)].chunks > 0) {
    // The drift is unknown here, so the other streams are made to last as long as the master: 250
    // frames against 10 s give 400,000 units each.
    REFERENCE_TIME dur = StreamDuration(streams_[size_t(masterStream)]);
    for (size_t i = 0; i < n && dur > 0; ++i) {
      if (LONG(i) == masterStream || !length[i]) continue;
      const Stream& s = streams_[i];
      if (s.video) {
        ULONGLONG ft = ULONGLONG(dur / REFERENCE_TIME(length[i]));
        if (!ft) continue;
        ULONGLONG g = Gcd(ft, 10000000ULL);
        scale[i] = DWORD(ft / g);
        rate[i] = DWORD(10000000ULL / g);
      } else {
        ULONGLONG r = ULONGLONG(double(s.bytes) * 10000000.0 / double(dur) + 0.5);
        if (r && r <= 0xFFFFFFFFull) rate[i] = DWORD(r);
      }
    }
  }

  const Stream* video = nullptr;
  ULONGLONG totalBytes = 0;
  DWORD suggested = 0;
  for (const Stream& s : streams_) {
    if (s.video && !video) video = &s;
    totalBytes += s.bytes;
    // A reader's buffer has to hold the largest chunk with its 8-byte head.
    suggested = std::max(suggested, s.maxChunk + 8);
  }
  REFERENCE_TIME longest = 0;
  for (size_t i = 0; i < n; ++i)
    if (rate[i]) longest = std::max(longest, REFERENCE_TIME(double(length[i]) * scale[i] * 10000000.0 / rate[i]));

  o.fcc("RIFF");
  o.u32(firstRiffSize_);
  o.fcc("AVI ");
  o.fcc("LIST");
  size_t hdrlSize = o.here();
  // A placeholder, filled in by patch32 once everything in the list has been written.
  o.u32(0);
  o.fcc("hdrl");
  // avih
  o.fcc("avih");
  o.u32(56);
  size_t vi = 0;
  for (size_t i = 0; i < n; ++i)
    if (&streams_[i] == video) vi = i;
  // Microseconds per frame of the first video stream: a scale of 1 and a rate of 25 give 40,000.
  o.u32(video && rate[vi] ? DWORD(ULONGLONG(scale[vi]) * 1000000ULL / rate[vi]) : 0);
  o.u32(longest > 0 ? DWORD(double(totalBytes) * 10000000.0 / double(longest)) : 0);
  o.u32(0);
  o.u32(kHasIndex * (oldIndex_ ? 1 : 0) |
        ((mode_ == INTERLEAVE_NONE || mode_ == INTERLEAVE_NONE_BUFFERED) ? 0 : kIsInterleaved));
  // This field counts only the frames of the first RIFF part; the total over all parts goes into
  // dmlh below.
  o.u32(video ? DWORD(video->chunksFirstRiff) : 0);
  o.u32(0);
  o.u32(DWORD(n));
  o.u32(suggested);
  o.u32(video ? DWORD(video->width) : 0);
  o.u32(video ? DWORD(video->height) : 0);
  o.zeros(16);
  for (size_t i = 0; i < n; ++i) {
    const Stream& s = streams_[i];
    o.fcc("LIST");
    size_t strlSize = o.here();
    o.u32(0);
    o.fcc("strl");
    o.fcc("strh");
    o.u32(56);
    o.fcc(s.interleaved ? "iavs" : s.video ? "vids" : "auds");
    o.u32(s.video ? s.handler : 0);
    o.u32(0);   // flags
    o.u16(0);   // priority
    o.u16(0);   // language
    o.u32(0);   // initial frames
    o.u32(scale[i]);
    o.u32(rate[i]);
    o.u32(0);   // start
    o.u32(length[i]);
    o.u32(s.maxChunk);
    o.u32(0xFFFFFFFFu);  // quality
    // 0 says that each chunk is one sample of its own size; audio gives its block size, so a
    // position can be computed from bytes.
    o.u32(s.video ? 0 : s.blockAlign);
    o.u16(0);
    o.u16(0);
    o.u16(WORD(s.video ? s.width : 0));
    o.u16(WORD(s.video ? s.height : 0));
    o.fcc("strf");
    o.u32(DWORD(s.strf.size()));
    o.raw(s.strf.data(), s.strf.size());
    // The pad byte is not part of the chunk's size, but the enclosing list counts it.
    if (s.strf.size() & 1) o.u8(0);
    // OpenDML super index
    o.fcc("indx");
    o.u32(DWORD(24 + 16 * kSuperEntries));
    o.u16(4);
    o.u8(0);
    o.u8(0);  // index of indexes
    o.u32(DWORD(s.super.size()));
    o.u32(s.chunkId);
    o.zeros(12);
    // Unused entries are written as zeros so that the table always takes its full room.
    for (size_t k = 0; k < kSuperEntries; ++k) {
      if (k < s.super.size()) {
        o.u64(ULONGLONG(s.super[k].offset));
        o.u32(s.super[k].size);
        o.u32(s.super[k].duration);
      } else {
        o.zeros(16);
      }
    }
    // Counts what follows the size field, hence the 4 bytes taken off for the field itself.
    o.patch32(strlSize, DWORD(o.here() - strlSize - 4));
  }
  o.fcc("LIST");
  // The "odml" name, the 8-byte head of dmlh and its 248 bytes of data.
  o.u32(4 + 8 + 248);
  o.fcc("odml");
  o.fcc("dmlh");
  o.u32(248);
  o.u32(video ? DWORD(video->chunks) : 0);
  o.zeros(244);
  o.patch32(hdrlSize, DWORD(o.here() - hdrlSize - 4));
  o.fcc("LIST");
  o.u32(firstMoviSize_);
  o.fcc("movi");
  return v;
}

}  // namespace zrdshow
