/*
 * Two threads meet here. On the subpicture side, Receive hands units to AddUnit, which decodes
 * them at once and queues the pictures, with a clear for each known end, in pending_ by time. On
 * the video side, DeliverFrame works out a frame's time, waits until the subpictures have come
 * that far, sends the newest picture due and only then the frame. The queue, the decoder and the
 * progress flags are shared under lock_, and what can end the wait is signalled through reached_.
 * StartStreaming resets the flags before a run; flushes and stopping wake the waiting frame.
 */
#include "dvd_video_decoder.h"

#include <ks.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dshow_server.h"
#include "zr_sysfilters.h"

namespace zrff {

namespace {

// Pictures waiting for their video frame; older ones go when more come.
constexpr size_t kMaxWaitingPictures = 16;

}  // namespace

// ---- subpicture input ----

SubpictureInputPin::SubpictureInputPin(DvdVideoDecoder* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Subpicture input"), filter, lock, phr, u"SubPicture"), decoder_(filter) {}

// The palette and the composition switch come in through IKsPropertySet, so the pin has to answer
// for that interface itself; the rest is the base pin's.
STDMETHODIMP SubpictureInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (riid == __uuidof(IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

namespace {

// With these major types a sample is a pack still to be split; with MEDIATYPE_Video it is one bare
// subpicture unit.
bool IsPackType(const GUID& major) {
  return IsEqualGUID(major, MEDIATYPE_DVD_ENCRYPTED_PACK) || IsEqualGUID(major, MEDIATYPE_MPEG2_PES);
}

}  // namespace

HRESULT SubpictureInputPin::CheckMediaType(const CMediaType* mt) {
  return (IsEqualGUID(*mt->Type(), MEDIATYPE_Video) || IsPackType(*mt->Type())) &&
                 IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_DVD_SUBPICTURE)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP SubpictureInputPin::Receive(IMediaSample* sample) {
  CAutoLock l(&receiveLock_);
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Anything but S_OK, such as S_FALSE while flushing, means the sample is not to be used, and
  // goes back to the sender as it is.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  const LONG n = sample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  // An empty sample with a time says that the subpictures are complete up to there; one without a
  // time says that the source stalls. Pack input has no such marks, so its empty samples are
  // passed over.
  if (n <= 0) {
    // The navigator's mark: whole up to the time, or stalled.
    if (!IsPackType(m_mt.majortype)) decoder_->SubpicturesReached(timed ? &start : nullptr);
    return S_OK;
  }
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  if (IsPackType(m_mt.majortype)) return ReceivePack(sample, data, size_t(n));
  // The unit is queued before its time is reported. The other way round, a waiting frame of that
  // time could go out before its picture is in the queue.
  hr = decoder_->AddUnit(data, size_t(n), timed, start);
  // Units come in the order of their times.
  if (timed) decoder_->SubpicturesReached(&start);
  return hr;
}

HRESULT SubpictureInputPin::ReceivePack(IMediaSample* sample, const uint8_t* data, size_t size) {
  if (splitter_.Codec() == 0) splitter_.Reset(zrdvd::CodecOfStream(zrdvd::PackStream::Subpicture));
  // After a break the partial unit cannot be completed, and the old offset between disc time and
  // sample time may no longer hold.
  if (sample->IsDiscontinuity() == S_OK) {
    splitter_.Restart();
    packOffset_ = INT64_MIN;
  }
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  payloads_.clear();
  zrdvd::ParsePack(data, size, &payloads_);  // a damaged pack gives what came before
  bool first = true;
  for (const zrdvd::PackPayload& p : payloads_) {
    if (p.kind != zrdvd::PackStream::Subpicture) continue;
    int64_t pts = zrdvd::FrameSplitter::kNoTime;
    if (p.hasPts) {
      // 90 kHz to 100 ns units: 90000 ticks become 10000000, one second.
      const int64_t t = p.pts * 1000 / 9;
      // The sample's time is that of the first packet of its pack.
      if (timed && first) packOffset_ = start - t;
      // Later packets are placed by the offset kept from the last timed pack. With a sample time
      // of 5000000 and a first payload at 10000000 the offset is -5000000, so a payload at
      // 11000000 gets 6000000. Until an offset is known the payload goes in without a time.
      if (packOffset_ != INT64_MIN) pts = t + packOffset_;
    }
    first = false;
    // The time goes in as 100 ns units, not 90 kHz; the splitter gives a unit the time of the
    // payload it starts in, so `t` comes out in the same units. The callback answers 0 to keep the
    // splitter going through all units of the payload.
    splitter_.Feed(p.data, p.size, pts, [this](const uint8_t* unit, size_t n, int64_t t) {
      const bool unitTimed = t != zrdvd::FrameSplitter::kNoTime;
      decoder_->AddUnit(unit, n, unitTimed, unitTimed ? t : 0);
      return 0;
    });
  }
  return S_OK;
}

STDMETHODIMP SubpictureInputPin::EndOfStream() {
  CAutoLock l(&receiveLock_);
  HRESULT hr = CheckStreaming();  // the output ends with the video
  // No more marks will come, so frames stop waiting. The receive lock makes this follow a Receive
  // still at work, whose unit is then already queued.
  if (hr == S_OK) decoder_->SubpicturesEnded();
  return hr;
}

STDMETHODIMP SubpictureInputPin::BeginFlush() {
  // The base pin goes first, so that new samples are turned away before the queue is emptied.
  // receiveLock_ is not taken, because a flush has to get through while a Receive is running.
  HRESULT hr = CBaseInputPin::BeginFlush();
  decoder_->SubpicturesFlushing(true);
  decoder_->ForgetPictures();
  return hr;
}

STDMETHODIMP SubpictureInputPin::EndFlush() {
  CAutoLock l(&receiveLock_);
  // Emptied a second time: a Receive that was already running when the flush began may have queued
  // a picture since. Holding receiveLock_ here means that it has finished.
  decoder_->ForgetPictures();
  decoder_->SubpicturesFlushing(false);
  splitter_.Restart();
  packOffset_ = INT64_MIN;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP SubpictureInputPin::Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size) {
  // The checks go from the set to the pointer to the property to the size, and the size is checked
  // before `data` is read as a structure.
  if (!IsEqualGUID(set, AM_KSPROPSETID_DvdSubPic)) return E_PROP_SET_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (id == AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON) {
    if (size < sizeof(AM_PROPERTY_COMPOSIT_ON)) return E_INVALIDARG;
    decoder_->SetComposition(*static_cast<const AM_PROPERTY_COMPOSIT_ON*>(data) != FALSE);
    return S_OK;
  }
  if (id != AM_PROPERTY_DVDSUBPIC_PALETTE) return E_PROP_ID_UNSUPPORTED;
  if (size < sizeof(AM_PROPERTY_SPPAL)) return E_INVALIDARG;
  decoder_->SetPalette(*static_cast<const AM_PROPERTY_SPPAL*>(data));
  return S_OK;
}

STDMETHODIMP SubpictureInputPin::Get(REFGUID set, DWORD, LPVOID, DWORD, LPVOID, DWORD, DWORD*) {
  // Nothing can be read back; the two errors tell a caller whether the set or only the property is
  // unknown.
  return IsEqualGUID(set, AM_KSPROPSETID_DvdSubPic) ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

STDMETHODIMP SubpictureInputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  CheckPointer(support, E_POINTER);
  *support = 0;
  if (!IsEqualGUID(set, AM_KSPROPSETID_DvdSubPic)) return E_PROP_SET_UNSUPPORTED;
  if (id != AM_PROPERTY_DVDSUBPIC_PALETTE && id != AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON) return E_PROP_ID_UNSUPPORTED;
  *support = KSPROPERTY_SUPPORT_SET;
  return S_OK;
}

// ---- subpicture output ----

SubpictureOutputPin::SubpictureOutputPin(DvdVideoDecoder* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Subpicture output"), filter, lock, phr, u"Subpicture Out"), decoder_(filter) {}

// Offers a single type, built from the video's size, so the pin has nothing to offer until the
// video input is connected.
HRESULT SubpictureOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  int w = 0, h = 0;
  if (!decoder_->PictureSize(&w, &h)) return E_UNEXPECTED;
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!v) return E_OUTOFMEMORY;
  std::memset(v, 0, sizeof *v);
  v->rcSource = RECT{0, 0, w, h};
  v->rcTarget = v->rcSource;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = w;
  v->bmiHeader.biHeight = h;  // YUV: top down
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = 32;
  v->bmiHeader.biCompression = MEDIASUBTYPE_AYUV.Data1;
  v->bmiHeader.biSizeImage = DWORD(w) * DWORD(h) * 4;
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_AYUV);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(v->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT SubpictureOutputPin::CheckMediaType(const CMediaType* mt) {
  int w = 0, h = 0;
  if (!decoder_->PictureSize(&w, &h)) return VFW_E_NOT_CONNECTED;
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_AYUV) ||
      !IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) || mt->FormatLength() < sizeof(VIDEOINFOHEADER))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format())->bmiHeader;
  // Either sign of the height is accepted, since YUV rows run top down with both: for 720x480
  // video, 480 and -480 pass. The size itself must match, as pictures are copied out without
  // scaling.
  return b.biWidth == w && (b.biHeight == h || b.biHeight == -h) && b.biBitCount == 32 ? S_OK
                                                                                       : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SubpictureOutputPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  int w = 0, h = 0;
  if (!decoder_->PictureSize(&w, &h)) return E_UNEXPECTED;
  // Room for one whole picture, 1382400 bytes at 720x480. A peer that asks for more keeps its
  // larger figure.
  props->cbBuffer = std::max<LONG>(props->cbBuffer, LONG(w) * h * 4);
  props->cBuffers = std::max<LONG>(props->cBuffers, 2);
  props->cbAlign = std::max<LONG>(props->cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant less than it was asked for; a buffer too small for a picture fails the
  // connection here rather than dropping pictures later.
  return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT SubpictureOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  // A mixer's subpicture stream starts switched off.
  IVMRVideoStreamControl9* control = nullptr;
  // A peer without this interface is not an error, and neither is a failed switch: the connection
  // stands either way.
  if (SUCCEEDED(receivePin->QueryInterface(__uuidof(IVMRVideoStreamControl9), reinterpret_cast<void**>(&control))) &&
      control) {
    control->SetStreamActiveState(TRUE);
    control->Release();
  }
  return S_OK;
}

// ---- line-21 output ----

Line21OutputPin::Line21OutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Line21 output"), filter, lock, phr, u"Line21 Out") {}

HRESULT Line21OutputPin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_AUXLine21Data);
  mt->SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  mt->SetFormatType(&FORMAT_None);
  mt->SetSampleSize(2);
  return S_OK;
}

// Only the major type and subtype are compared, since byte pairs have no format block to check.
HRESULT Line21OutputPin::CheckMediaType(const CMediaType* mt) {
  return IsEqualGUID(*mt->Type(), MEDIATYPE_AUXLine21Data) && IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_Line21_BytePair)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Line21OutputPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  props->cbBuffer = std::max<LONG>(props->cbBuffer, 2);
  props->cBuffers = std::max<LONG>(props->cBuffers, 1);
  props->cbAlign = std::max<LONG>(props->cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

// ---- filter ----

CUnknown* CALLBACK DvdVideoDecoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The class cannot be part of an aggregate. `phr` is written on failure only, so the caller has
  // to start it at a success value.
  if (outer) {
    if (phr) *phr = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  auto* d = new (std::nothrow) DvdVideoDecoder();
  if (!d && phr) *phr = E_OUTOFMEMORY;
  return d;
}

DvdVideoDecoder::DvdVideoDecoder() : VideoDecoder("ZR FFmpeg DVD Video Decoder", CLSID_ZrFFmpegDvdVideoDecoder) {}

DvdVideoDecoder::~DvdVideoDecoder() = default;

CBasePin* DvdVideoDecoder::GetPin(int n) {
  if (n < 0 || n > 4) return nullptr;
  CBasePin* first = VideoDecoder::GetPin(0);  // the video pins come first
  if (n < 2) return n == 0 ? first : VideoDecoder::GetPin(1);
  CAutoLock l(&m_csFilter);
  // The three extra pins are made together on first request, and kept only if all of them succeed.
  // The other methods rely on this: when spIn_ is set, spOut_ and line21_ are too.
  if (!spIn_) {
    HRESULT hr = S_OK;
    auto* in = new (std::nothrow) SubpictureInputPin(this, &m_csFilter, &hr);
    auto* out = new (std::nothrow) SubpictureOutputPin(this, &m_csFilter, &hr);
    auto* line21 = new (std::nothrow) Line21OutputPin(this, &m_csFilter, &hr);
    if (!in || !out || !line21 || FAILED(hr)) {
      delete in;
      delete out;
      delete line21;
      return nullptr;
    }
    spIn_.reset(in);
    spOut_.reset(out);
    line21_.reset(line21);
  }
  if (n == 4) return line21_.get();
  return n == 2 ? static_cast<CBasePin*>(spIn_.get()) : spOut_.get();
}

STDMETHODIMP DvdVideoDecoder::FindPin(LPCWSTR id, IPin** pin) {
  CheckPointer(pin, E_POINTER);
  // GetPin(3) is called for its effect: it makes the extra pins if they do not exist yet, so the
  // three pointers below are not null.
  if (id && GetPin(3)) {
    for (CBasePin* p : {static_cast<CBasePin*>(spIn_.get()), static_cast<CBasePin*>(spOut_.get()),
                        static_cast<CBasePin*>(line21_.get())}) {
      if (std::u16string_view(id) == std::u16string_view(p->Name())) {
        *pin = p;
        p->AddRef();
        return S_OK;
      }
    }
  }
  return VideoDecoder::FindPin(id, pin);
}

// The size is worked out from the connected type at each call and not stored. On false `width` and
// `height` are left untouched.
bool DvdVideoDecoder::PictureSize(int* width, int* height) {
  CodecSetup s;
  if (!m_pInput || !m_pInput->IsConnected() || FAILED(MediaTypeToCodec(&m_pInput->CurrentMediaType(), &s)) ||
      s.width <= 0 || s.height <= 0)
    return false;
  *width = s.width;
  *height = s.height < 0 ? -s.height : s.height;
  return true;
}

void DvdVideoDecoder::SetPalette(const AM_PROPERTY_SPPAL& palette) {
  uint32_t table[16];
  for (int i = 0; i < 16; ++i) {
    const AM_DVD_YUV& c = palette.sppal[i];
    table[i] = uint32_t(c.Y) << 16 | uint32_t(c.U) << 8 | c.V;
  }
  std::lock_guard<std::mutex> l(lock_);
  // Only units decoded from now on get the new colours; pictures already waiting were coloured
  // when they were decoded.
  spDecoder_.SetPalette(table);
}

void DvdVideoDecoder::SetComposition(bool on) {
  std::lock_guard<std::mutex> l(lock_);
  // Setting the same state again must do nothing: a repeated "off" would otherwise throw away
  // forced pictures queued since the first one.
  if (on == composing_) return;
  composing_ = on;
  // Off: what is shown goes at the next picture, and units but forced ones are passed over until
  // it is on again.
  if (!on) {
    pending_.clear();
    // An empty picture without a time is a clear that is due at once, whatever the time of the
    // next frame.
    pending_.push_back(Pending{0, false, {}});
  }
}

void DvdVideoDecoder::ForgetPictures() {
  std::lock_guard<std::mutex> l(lock_);
  pending_.clear();
}

void DvdVideoDecoder::SubpicturesReached(const REFERENCE_TIME* time) {
  std::lock_guard<std::mutex> l(lock_);
  // A mark with a time also ends a stall, so frames wait again. The time reached only moves
  // forward; an earlier mark does not take it back.
  spStalled_ = !time;
  if (time) spWhole_ = std::max(spWhole_, *time);
  reached_.notify_all();
}

void DvdVideoDecoder::SubpicturesEnded() {
  std::lock_guard<std::mutex> l(lock_);
  spEnded_ = true;
  reached_.notify_all();
}

void DvdVideoDecoder::SubpicturesFlushing(bool flushing) {
  std::lock_guard<std::mutex> l(lock_);
  spFlushing_ = flushing;
  // After a flush the stream starts again from its new segment.
  spWhole_ = INT64_MIN;
  spStalled_ = spEnded_ = false;
  reached_.notify_all();
}

void DvdVideoDecoder::WaitForSubpictures(REFERENCE_TIME time) {
  std::unique_lock<std::mutex> l(lock_);
  // The wait gives up lock_, so AddUnit and the marks can get in. With subpictures whole up to
  // 5000000, a frame at 5000000 goes on at once and one at 5400000 waits. A source that sends no
  // marks (marked_ false) is not waited for at all, as nothing would end the wait.
  reached_.wait(l, [&] {
    return !marked_ || spWhole_ >= time || spStalled_ || spEnded_ || spFlushing_ || videoFlushing_ || stopping_;
  });
}

HRESULT DvdVideoDecoder::AddUnit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start) {
  int w = 0, h = 0;
  // Before the video input is connected there is no size to draw at, so the unit is dropped
  // without an error.
  if (!PictureSize(&w, &h)) return S_OK;
  // Held through the decoding too, because SetPalette changes the decoder's table from another
  // call.
  std::lock_guard<std::mutex> l(lock_);
  Pending shown{start, timed, {}};
  uint32_t fromMs = 0, toMs = 0;
  bool forced = false;
  if (!spDecoder_.Decode(data, size, w, h, &shown.picture, &fromMs, &toMs, &forced)) return S_OK;  // a damaged unit is passed over
  // With subpictures switched off only the disc's forced units show.
  if (!composing_ && !forced) return S_OK;
  // Milliseconds to 100 ns units. For a unit without a time the sum is not used, since `timed`
  // stays false.
  shown.start += REFERENCE_TIME(fromMs) * 10000;
  auto place = [&](Pending p) {
    // Entries without a time sort before all timed ones and so go out first. upper_bound puts a
    // new entry after those of equal time, so a picture that starts just when an earlier one ends
    // lands behind that one's clear and is the one seen.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), p, [](const Pending& a, const Pending& b) {
      return (a.timed ? a.start : INT64_MIN) < (b.timed ? b.start : INT64_MIN);
    });
    pending_.insert(at, std::move(p));
  };
  // A unit at 10000000 that ends after 2000 ms queues a clear at 30000000. Without a time, or
  // without an end, there is no clear and the picture stands until something replaces it.
  if (timed && toMs) place(Pending{start + REFERENCE_TIME(toMs) * 10000, true, {}});
  place(std::move(shown));
  while (pending_.size() > kMaxWaitingPictures) pending_.pop_front();
  return S_OK;
}

HRESULT DvdVideoDecoder::SendDue(REFERENCE_TIME time) {
  std::vector<Pending> due;
  {
    std::lock_guard<std::mutex> l(lock_);
    // What is due is moved out under the lock and sent after it is released: delivery can block,
    // and the subpicture thread needs lock_ meanwhile. With entries at 10000000, 30000000 and
    // 31000000, a frame at 32000000 takes all three and only the last is sent.
    while (!pending_.empty() && (!pending_.front().timed || pending_.front().start <= time)) {
      due.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
  }
  // Only the last picture of those due is seen (a picture that came after the video passed its
  // end is not); a clear is a transparent picture.
  if (due.empty()) return S_OK;
  const Pending& last = due.back();
  const REFERENCE_TIME* at = last.timed ? &last.start : nullptr;
  if (!last.picture.empty()) return SendPicture(last.picture, at);
  // The blank picture is made at the video's size of this moment; zero bytes give alpha 0
  // everywhere.
  int w = 0, h = 0;
  if (!PictureSize(&w, &h)) return S_OK;
  return SendPicture(std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0), at);
}

HRESULT DvdVideoDecoder::SendPicture(const std::vector<uint8_t>& picture, const REFERENCE_TIME* start) {
  if (!spOut_ || !spOut_->IsConnected()) return S_OK;
  IMediaSample* out = nullptr;
  // May block until the peer gives a buffer back, so lock_ must not be held here.
  HRESULT hr = spOut_->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr) || !out) return hr;
  BYTE* data = nullptr;
  const LONG room = out->GetSize();
  // A buffer that is too small gets no partial picture: the sample is released unsent.
  if (SUCCEEDED(out->GetPointer(&data)) && data && room >= LONG(picture.size())) {
    std::memcpy(data, picture.data(), picture.size());
    out->SetActualDataLength(LONG(picture.size()));
    out->SetSyncPoint(TRUE);
    REFERENCE_TIME t = start ? *start : 0;
    // Only a start is given, as the end is not known here; a later picture or clear takes this
    // one's place.
    out->SetTime(start ? &t : nullptr, nullptr);
    hr = spOut_->Deliver(out);
  }
  out->Release();
  return hr;
}

HRESULT DvdVideoDecoder::DeliverFrame(AVFrame* frame) {
  // The frame's time as the video decoder gives it: frames without one follow the last.
  int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  // A time that is missing or not past the last frame's is replaced by the last one plus a step:
  // the frame's own duration, or else the average of the media type. After 4000000 with a step of
  // 333667 the frame counts as 4333667; at double rate the step is 166833. At least 1 is added, so
  // the time always advances.
  if (lastStart_ != AV_NOPTS_VALUE && (t == AV_NOPTS_VALUE || t <= lastStart_)) {
    CodecSetup s;
    int64_t step = frame->pkt_duration;
    if (step <= 0 && SUCCEEDED(MediaTypeToCodec(&m_pInput->CurrentMediaType(), &s))) step = s.avgTimePerFrame;
    const double rate = m_pInput->CurrentRate();
    if (rate > 0 && rate != 1.0) step = int64_t(double(step) / rate);
    t = lastStart_ + std::max<int64_t>(step, 1);
  }
  // A subpicture the mixer refuses does not stop the video.
  if (t != AV_NOPTS_VALUE) {
    // Wait, then send, then deliver the frame: the picture is with the peer before the frame it
    // belongs to.
    WaitForSubpictures(t);
    SendDue(t);
  }
  return VideoDecoder::DeliverFrame(frame);
}

HRESULT DvdVideoDecoder::EndOfStream() {
  HRESULT hr = VideoDecoder::EndOfStream();
  // The extra outputs are ended here, after the video, because the subpicture input does not pass
  // its own end on.
  if (spOut_ && spOut_->IsConnected()) spOut_->DeliverEndOfStream();
  if (line21_ && line21_->IsConnected()) line21_->DeliverEndOfStream();
  return hr;
}

HRESULT DvdVideoDecoder::BeginFlush() {
  {
    std::lock_guard<std::mutex> l(lock_);
    // Set before the base class flushes: a frame held in WaitForSubpictures would otherwise stay
    // there until the subpictures moved on.
    videoFlushing_ = true;
    reached_.notify_all();
  }
  HRESULT hr = VideoDecoder::BeginFlush();
  if (line21_ && line21_->IsConnected()) line21_->DeliverBeginFlush();
  return hr;
}

HRESULT DvdVideoDecoder::EndFlush() {
  {
    std::lock_guard<std::mutex> l(lock_);
    // Cleared before the base class ends the flush, so that the first new frames wait for their
    // subpictures again.
    videoFlushing_ = false;
  }
  if (line21_ && line21_->IsConnected()) line21_->DeliverEndFlush();
  return VideoDecoder::EndFlush();
}

STDMETHODIMP DvdVideoDecoder::Stop() {
  // A frame waiting for its subpictures holds the receive lock that stopping takes.
  {
    std::lock_guard<std::mutex> l(lock_);
    // The flag stays set until StartStreaming, so no frame begins a new wait during the stop.
    // lock_ is released before the base class stops, as the woken frame needs it to leave its
    // wait.
    stopping_ = true;
    reached_.notify_all();
  }
  return VideoDecoder::Stop();
}

HRESULT DvdVideoDecoder::StartStreaming() {
  // Only the DVD navigator tells how far its subpicture stream is whole.
  bool marked = false;
  IPin* peer = spIn_ ? spIn_->GetConnected() : nullptr;
  PIN_INFO info{};
  // QueryPinInfo hands out a reference to the filter, which is released below whatever its class
  // turns out to be.
  if (peer && SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
    CLSID clsid{};
    marked = SUCCEEDED(info.pFilter->GetClassID(&clsid)) && IsEqualGUID(clsid, CLSID_DVDNavigator);
    info.pFilter->Release();
  }
  {
    std::lock_guard<std::mutex> l(lock_);
    marked_ = marked;
    spWhole_ = INT64_MIN;
    // Flags left from the last run, stopping_ above all, would let every frame pass without
    // waiting. They are reset before the base class starts streaming.
    spStalled_ = spEnded_ = spFlushing_ = videoFlushing_ = stopping_ = false;
  }
  return VideoDecoder::StartStreaming();
}

HRESULT DvdVideoDecoder::StopStreaming() {
  // Pictures still waiting belong to this run's times and must not show up in the next.
  ForgetPictures();
  return VideoDecoder::StopStreaming();
}

namespace {

// Picked by intelligent connect for DVD packs only: MPEG-2 video and subpictures in, pictures
// and AYUV subpictures out. Other MPEG-2 video is the plain video decoder's.
zrdshow::SystemFilterPins DvdVideoDecoderPins() {
  // These tables are static because the returned description points into them after the call. The
  // type counts in kPins (2, 4, 3, 1) and the pin count below are written by hand and must follow
  // any change to the lists.
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
                                    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_VIDEO}};
  static const REGPINTYPES kSubIn[] = {{&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_DVD_SUBPICTURE},
                                       {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_DVD_SUBPICTURE},
                                       {&MEDIATYPE_Video, &MEDIASUBTYPE_DVD_SUBPICTURE}};
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_I420}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  static const REGPINTYPES kSubOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_AYUV}};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 2, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 4, kOut, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_ZERO, 1, 3, kSubIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO, 1, 1, kSubOut, 0, nullptr,
                                          &GUID_NULL}};
  return {kPins, 4};
}

const zrdshow::SystemClass g_dvdVideoDecoder(CLSID_ZrFFmpegDvdVideoDecoder, u"ZR FFmpeg DVD Video Decoder",
                                             zrdshow::CreateObject<DvdVideoDecoder::CreateInstance>,
                                             ZR_FFMPEG_DECODER_MERIT, DvdVideoDecoderPins);

}  // namespace

}  // namespace zrff
