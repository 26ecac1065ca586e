// CAMRDecode: media types, streaming, delivery and the common control members.
#include "amrdec.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <limits>
#include <new>

#include "graph/trace.h"

namespace {

// Turns AMR samples arriving at the input pin into 16-bit PCM samples at the output pin. The pin's
// Receive takes the receive lock, handles a type change carried by the sample, and passes the
// sample to the filter's Receive. That calls ProcessSample in the base decoder, which comes back
// through GetOutputFrame and DeliverFrame once for each output frame. The formats stored by
// SetMediaType must be in place before StartStreaming, which derives the tick length and builds
// the decoder. The members at the end report names, connections and formats of the two pins.
const GUID* const kInputSubtypes[] = {&MEDIASUBTYPE_samr,         &MEDIASUBTYPE_samrIso,   &MEDIASUBTYPE_GSM_AMR_CBR,
                                      &MEDIASUBTYPE_GSM_AMR_VBR, &MEDIASUBTYPE_AMRVendor, &MEDIASUBTYPE_AMRFramed};

// The result points into the media type's own format block, so it lasts no longer than that block.
// A block shorter than WAVEFORMATEX gives null, which lets callers read the fields without
// checking the size again.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE* mt) {
  if (!mt || !IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
}

// Times are in 100 ns units, so dividing by 10000 gives milliseconds: 200000 becomes 20. The two
// extreme values are named first because their quotients would not fit in a LONG.
const char* TimeText(REFERENCE_TIME t) {
  if (t == std::numeric_limits<REFERENCE_TIME>::max()) return "MAX_INT64";
  if (t == std::numeric_limits<REFERENCE_TIME>::min()) return "MIN_INT64";
  return FormatMilliseconds(LONG(t / 10000));
}

// Accepts null, so the result of WaveFormat can be passed straight in.
bool IsMono8k16(const WAVEFORMATEX* w) {
  return w && w->wBitsPerSample == 16 && w->nSamplesPerSec == 8000 && w->nChannels == 1;
}

}  // namespace

// ---- input pin ----

CAMRTransformInputPin::CAMRTransformInputPin(const TCHAR* pObjectName, CAMRDecode* pFilter, HRESULT* phr,
                                             LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), decoder_(pFilter) {}

STDMETHODIMP CAMRTransformInputPin::Receive(IMediaSample* pSample) {
  // Held over both the type change and the decoding, so the decoder is not freed by StopStreaming
  // halfway through a sample.
  CAutoLock lock(decoder_->ReceiveLock());
  // The base call checks the streaming state and fills SampleProps, which is read below. S_FALSE,
  // returned during a flush, also ends here and goes back to the caller unchanged.
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  const AM_SAMPLE2_PROPERTIES* props = SampleProps();
  // The change comes before decoding because the bytes of this sample are already in the new type.
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType &&
      FAILED(decoder_->AcceptInputTypeChange(props->pMediaType))) {
    // With this flag set the base class refuses later samples. The end of stream goes downstream
    // before the graph is told to abort.
    m_bRunTimeError = true;
    EndOfStream();
    decoder_->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
  }
  return decoder_->Receive(pSample);
}

// ---- filter ----

CUnknown* CALLBACK CAMRDecode::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* f = new (std::nothrow) CAMRDecode(pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

CAMRDecode::CAMRDecode(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(NAME("Vorn AMR Decoder"), pUnk, CLSID_ZMAMRDecoder),
      CPersistStream(pUnk, phr),
      CZDAVCmnImp("SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Codecs\\ZDecAMR") {}

// Free clears the state pointer, so the second call from the base decoder's destructor finds
// nothing to release.
CAMRDecode::~CAMRDecode() { Free(); }

STDMETHODIMP CAMRDecode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (CSeekingPassThruSlot::Handles(riid)) {
    // The input pin exists once asked for.
    return seeking_.Query(GetOwner(), GetPin(0), riid, ppv);
  }
  // Each cast selects the base whose method table matches the requested interface; GetInterface
  // then adds the reference the caller must release.
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (IsEqualIID(riid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (IsEqualIID(riid, IID_IZMAVBase)) return GetInterface(static_cast<IZMAVBase*>(this), ppv);
  if (IsEqualIID(riid, IID_IZMMCommon) || IsEqualIID(riid, IID_IZMMCommon1))
    return GetInterface(static_cast<IZMMCommon*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The filter and IPersistStream both derive from IPersist, so this one override answers for both.
STDMETHODIMP CAMRDecode::GetClassID(CLSID* pClsID) { return CTransformFilter::GetClassID(pClsID); }

CBasePin* CAMRDecode::GetPin(int n) {
  return PinOfPair<CAMRTransformInputPin, CTransformOutputPin>(n, this, NAME("XForm In"), u"XForm In",
                                                               NAME("XForm Out"), u"XForm Out");
}

// The subtype must be in the list and the format must be 16-bit, 8000 Hz, mono. This holds for the
// compressed type too: one that declares 0 bits per sample is refused.
bool CAMRDecode::CheckInputSubtype(const AM_MEDIA_TYPE* mt) {
  if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Audio)) return false;
  bool known = false;
  for (const GUID* g : kInputSubtypes) known = known || IsEqualGUID(mt->subtype, *g);
  return known && IsMono8k16(WaveFormat(mt));
}

bool CAMRDecode::CheckOutputType(const AM_MEDIA_TYPE* mt) {
  if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt->subtype, MEDIASUBTYPE_PCM) ||
      mt->bTemporalCompression)
    return false;
  return IsMono8k16(WaveFormat(mt));
}

HRESULT CAMRDecode::CheckInputType(const CMediaType* mtIn) { return CheckInputSubtype(mtIn) ? S_OK : E_FAIL; }

HRESULT CAMRDecode::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  return CheckInputSubtype(mtIn) && CheckOutputType(mtOut) ? S_OK : E_INVALIDARG;
}

// Offers a single type, at position 0, whose rate comes from the connected input; hence the
// failure while the input is unconnected.
HRESULT CAMRDecode::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  DWORD rate = in->nSamplesPerSec;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  pMediaType->SetTemporalCompression(FALSE);
  pMediaType->SetSampleSize(2 * rate);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!w) return E_OUTOFMEMORY;
  // Clearing the block also leaves cbSize at 0, meaning no extra format bytes follow.
  std::memset(w, 0, sizeof(WAVEFORMATEX));
  w->wFormatTag = WAVE_FORMAT_PCM;
  w->nChannels = 1;
  w->nSamplesPerSec = rate;
  // Two bytes per mono sample: 8000 Hz gives 16000 bytes per second.
  w->nAvgBytesPerSec = 2 * rate;
  w->nBlockAlign = 2;
  w->wBitsPerSample = 16;
  return S_OK;
}

HRESULT CAMRDecode::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  // One buffer of 320 bytes holds exactly one decoded frame. With a single buffer, the next frame
  // has to wait until downstream has released the previous one.
  pprop->cBuffers = 1;
  pprop->cbBuffer = kFrameBytes;
  if (pprop->cbAlign <= 0) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked, so the actual size decides.
  return actual.cbBuffer < kFrameBytes ? E_INVALIDARG : S_OK;
}

HRESULT CAMRDecode::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  const WAVEFORMATEX* w = WaveFormat(pmt);
  // A type without a usable wave format is accepted, but the stored formats stay as they were.
  if (!w) return S_OK;
  if (direction == PINDIR_OUTPUT) {
    std::memcpy(&outFormat_, w, sizeof(WAVEFORMATEX));
  } else {
    // Just the fixed part of the format is kept. The decoder is not rebuilt here; StartStreaming
    // does that from these fields.
    std::memcpy(&inFormat_, w, sizeof(WAVEFORMATEX));
    framed_ = IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_AMRFramed);
  }
  return S_OK;
}

HRESULT CAMRDecode::StartStreaming() {
  // At 8000 Hz this is 1250 ticks of 100 ns per sample, so a 160-sample frame lasts 200000 ticks,
  // or 20 ms. A rate of 0 gives 0, with which FramesOfSpan reports no count.
  ticksPerSample_ = outFormat_.nSamplesPerSec ? 10000000.0 / double(unsigned(outFormat_.nSamplesPerSec)) : 0;
  return Init(framed_);
}

HRESULT CAMRDecode::StopStreaming() {
  // After this SendOnePacket fails with E_FAIL until the decoder is built again.
  Free();
  ticksPerSample_ = 0;
  return S_OK;
}

HRESULT CAMRDecode::AcceptInputTypeChange(const AM_MEDIA_TYPE* mt) {
  CMediaType type;
  // Checked before Free, so a refused type leaves the current decoder untouched. Passing the check
  // also guarantees a full WAVEFORMATEX and a rate of 8000, which the copy and the division below
  // rely on.
  if (FAILED(type.Set(*mt)) || CheckInputType(&type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  Free();
  std::memcpy(&inFormat_, type.Format(), sizeof(WAVEFORMATEX));
  ticksPerSample_ = 10000000.0 / double(inFormat_.nSamplesPerSec);
  return Init(framed_);
}

HRESULT CAMRDecode::Receive(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG length = pSample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT times = pSample->GetTime(&start, &stop);
  // A sample without times has its frames stamped from 0.
  if (FAILED(times)) start = 0;
  bool discontinuity = (m_pInput->SampleProps()->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0;
  // GetOutputFrame takes the output sample's properties from here. The pointer holds no reference,
  // so it is cleared as soon as the frames are done.
  input_ = pSample;
  // The span counts frames only on S_OK: with VFW_S_NO_STOP_TIME the start is real but the stop is
  // not. A span of 600000 ticks at 1250 per sample gives 3 frames.
  hr = ProcessSample(data, length, start, discontinuity, times == S_OK ? FramesOfSpan(start, stop, length) : 0);
  input_ = nullptr;
  return hr;
}

HRESULT CAMRDecode::GetOutputFrame(OutputFrame* frame) {
  IMediaSample* out = nullptr;
  HRESULT hr = input_ ? InitializeOutputSample(input_, &out) : E_UNEXPECTED;
  if (FAILED(hr)) {
    OutputDebugStringA(" Error InitializeOutputSample \n");
    return hr;
  }
  BYTE* data = nullptr;
  // The sample is not yet in the frame's token here, so it must be released by hand.
  if (FAILED(out->GetPointer(&data)) || out->GetSize() < kFrameBytes) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  frame->data = data;
  frame->token = out;
  return S_OK;
}

// Clearing the token makes a second call do nothing.
void CAMRDecode::ReleaseFrame(OutputFrame& frame) {
  if (frame.token) static_cast<IMediaSample*>(frame.token)->Release();
  frame.token = nullptr;
}

// Stamps and sends one frame, then gives up its reference whether or not that succeeded. A frame
// from -100000 to 100000 at 1250 ticks per sample keeps 80 samples: the last 160 bytes move to the
// front and the start becomes 0.
HRESULT CAMRDecode::DeliverFrame(OutputFrame& frame, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop) {
  auto* out = static_cast<IMediaSample*>(frame.token);
  if (TraceFlags & TRACE_ON)
    Trace("\nAMRDECODE: SendOnePacket(0x%08X, %s, %s, %d)", unsigned(reinterpret_cast<uintptr_t>(out)),
          TimeText(start), TimeText(stop), int(bytes));
  HRESULT hr = out->SetActualDataLength(bytes);
  if (SUCCEEDED(hr)) hr = out->SetSyncPoint(TRUE);
  if (SUCCEEDED(hr)) {
    Delivery d{};
    hr = PlanDelivery(start, stop, ticksPerSample_, bytes, &d);
    if (SUCCEEDED(hr)) {
      if (d.keepBytes != bytes) {
        // The ranges overlap when more than half the frame is kept, so memcpy would not do.
        std::memmove(frame.data, frame.data + (bytes - d.keepBytes), size_t(d.keepBytes));
        out->SetActualDataLength(d.keepBytes);
      }
      // Replaces the times copied from the input sample, which span all of its frames.
      out->SetTime(&d.start, &d.stop);
      out->SetPreroll(d.preroll);
      out->SetSyncPoint(TRUE);
      hr = m_pOutput->Deliver(out);
    }
  }
  ReleaseFrame(frame);
  return hr;
}

STDMETHODIMP CAMRDecode::GetPages(CAUUID* pPages) {
  CheckPointer(pPages, E_POINTER);
  pPages->cElems = 0;
  // The caller frees the array with CoTaskMemFree. The count stays 0 until the allocation has
  // succeeded.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_ZMAMRDecoderAbout;
  pPages->cElems = 1;
  return S_OK;
}

STDMETHODIMP CAMRDecode::GetName(BSTR* name) {
  CheckPointer(name, E_POINTER);
  *name = SysAllocString(ZM_AMR_DECODER_NAME);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CAMRDecode::get_FilterState(LONG* pVal) {
  CheckPointer(pVal, E_POINTER);
  FILTER_STATE state = State_Stopped;
  HRESULT hr = GetState(1000, &state);
  *pVal = LONG(state);
  return hr;
}

STDMETHODIMP CAMRDecode::get_InputPinsCount(LONG* pVal) {
  CheckPointer(pVal, E_POINTER);
  *pVal = 1;
  return S_OK;
}

STDMETHODIMP CAMRDecode::get_OutputPinsCount(LONG* pVal) {
  CheckPointer(pVal, E_POINTER);
  *pVal = 1;
  return S_OK;
}

CBasePin* CAMRDecode::PinAt(bool output) { return GetPin(output ? 1 : 0); }

// Each direction has one pin, so index 0 is the sole valid one. The caller frees the string with
// SysFreeString.
HRESULT CAMRDecode::PinName(bool output, LONG index, BSTR* pName) {
  if (index != 0) return E_INVALIDARG;
  CheckPointer(pName, E_POINTER);
  CBasePin* pin = PinAt(output);
  if (!pin) return E_FAIL;
  PIN_INFO info{};
  HRESULT hr = pin->QueryPinInfo(&info);
  if (FAILED(hr)) return E_FAIL;
  // QueryPinInfo adds a reference to the filter; without this release the filter would never be
  // destroyed.
  if (info.pFilter) info.pFilter->Release();
  *pName = SysAllocString(info.achName);
  return *pName ? S_OK : E_OUTOFMEMORY;
}

// A missing pin counts as unconnected here, while PinName and PinWaveField fail on it.
HRESULT CAMRDecode::PinConnected(bool output, LONG index, VARIANT_BOOL* pVal) {
  if (index != 0) return E_INVALIDARG;
  CheckPointer(pVal, E_POINTER);
  CBasePin* pin = PinAt(output);
  *pVal = pin && pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Gives -1 with S_OK when the pin is unconnected or its type has no wave format; otherwise bits
// chooses between sample width and channel count.
HRESULT CAMRDecode::PinWaveField(bool output, LONG index, bool bits, LONG* pVal) {
  if (index != 0) return E_INVALIDARG;
  CheckPointer(pVal, E_POINTER);
  CBasePin* pin = PinAt(output);
  if (!pin) return E_FAIL;
  const WAVEFORMATEX* w = pin->IsConnected() ? WaveFormat(&pin->CurrentMediaType()) : nullptr;
  *pVal = !w ? -1 : bits ? LONG(w->wBitsPerSample) : LONG(w->nChannels);
  return S_OK;
}

STDMETHODIMP CAMRDecode::get_InputPinName(LONG i, BSTR* p) { return PinName(false, i, p); }
STDMETHODIMP CAMRDecode::get_OutputPinName(LONG i, BSTR* p) { return PinName(true, i, p); }
STDMETHODIMP CAMRDecode::get_IsVornInputPinConnected(LONG i, VARIANT_BOOL* p) { return PinConnected(false, i, p); }
STDMETHODIMP CAMRDecode::get_IsVornOutputPinConnected(LONG i, VARIANT_BOOL* p) { return PinConnected(true, i, p); }
STDMETHODIMP CAMRDecode::get_InputPinStreamType(LONG i, LONG* p) {
  if (i != 0) return E_INVALIDARG;
  CheckPointer(p, E_POINTER);
  *p = 0;
  return S_OK;
}
STDMETHODIMP CAMRDecode::get_OutputPinStreamType(LONG i, LONG* p) { return get_InputPinStreamType(i, p); }
STDMETHODIMP CAMRDecode::get_InChannels(LONG i, LONG* p) { return PinWaveField(false, i, false, p); }
STDMETHODIMP CAMRDecode::get_OutChannels(LONG i, LONG* p) { return PinWaveField(true, i, false, p); }
STDMETHODIMP CAMRDecode::get_InBitsPerSample(LONG i, LONG* p) { return PinWaveField(false, i, true, p); }
STDMETHODIMP CAMRDecode::get_OutBitsPerSample(LONG i, LONG* p) { return PinWaveField(true, i, true, p); }
