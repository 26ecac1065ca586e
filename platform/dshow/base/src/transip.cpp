// CTransInPlaceFilter and its pins.
#include <cstring>
#include <new>

#include <streams.h>
#include <streams/transip.h>

// ---- CTransInPlaceInputPin ----

CTransInPlaceInputPin::CTransInPlaceInputPin(const TCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                             LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

// The data leaves with the type it came in with, so the useful types for the input are those the
// pin downstream offers. Until the output is connected there is no such list.
STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = nullptr;
  CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
  if (!out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
  return out->GetConnected()->EnumMediaTypes(ppEnum);
}

// Offers upstream the downstream pin's allocator if the output is connected, and otherwise falls
// back on the input pin's usual one.
STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  CheckPointer(ppAllocator, E_POINTER);
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
  if (out && out->IsConnected() && out->ConnectedIMemInputPin()) {
    // Upstream writes straight into downstream's buffers.
    HRESULT hr = out->ConnectedIMemInputPin()->GetAllocator(ppAllocator);
    if (SUCCEEDED(hr) && *ppAllocator) {
      // Remember it as ours too, so that both sides use one allocator.
      (*ppAllocator)->AddRef();
      // The reference received from downstream goes to the caller, and the AddRef above pays for
      // m_pAllocator. Adding before releasing matters when both are the same object: its count
      // goes up and down by one and never touches zero.
      if (m_pAllocator) m_pAllocator->Release();
      m_pAllocator = *ppAllocator;
      return S_OK;
    }
    *ppAllocator = nullptr;
  }
  return CTransformInputPin::GetAllocator(ppAllocator);
}

// Upstream has chosen the allocator. If the filter may use its buffers, the same allocator is
// offered downstream so that samples pass through without a copy.
STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  CheckPointer(pAllocator, E_POINTER);
  CAutoLock lock(m_pLock);
  HRESULT hr = CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
  if (FAILED(hr)) return hr;
  CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
  // Pass the allocator on when the data may be changed in place (or is not changed at all).
  if (out && out->IsConnected() && out->ConnectedIMemInputPin() && !(bReadOnly && m_pTIPFilter->m_bModifiesData)) {
    // A refusal downstream is not an error. The output then keeps its own allocator,
    // UsingDifferentAllocators becomes true and Receive copies the samples.
    if (SUCCEEDED(out->ConnectedIMemInputPin()->NotifyAllocator(pAllocator, bReadOnly))) {
      pAllocator->AddRef();
      if (out->m_pAllocator) out->m_pAllocator->Release();
      out->m_pAllocator = pAllocator;
    }
  }
  return S_OK;
}

// Upstream's buffers may travel on to the downstream pin, so its requirements are the ones that
// count. With none to ask, E_NOTIMPL says there are no special wishes.
STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pProps, E_POINTER);
  CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
  if (out && out->IsConnected() && out->ConnectedIMemInputPin())
    return out->ConnectedIMemInputPin()->GetAllocatorRequirements(pProps);
  return E_NOTIMPL;
}

// Replaces the check of the ordinary transform pin: no input and output pair is tested, since one
// type serves both sides. The pin connected downstream must accept that type too.
HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
  if (out && out->IsConnected()) return out->GetConnected()->QueryAccept(pmt);
  return S_OK;
}

// ---- CTransInPlaceOutputPin ----

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const TCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                               LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

// The mirror image of the input pin: the types on offer are those of the pin connected upstream.
STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = nullptr;
  CTransInPlaceInputPin* in = m_pTIPFilter->InputPin();
  if (!in || !in->IsConnected()) return VFW_E_NOT_CONNECTED;
  return in->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  // The type passes through unchanged: it must be the input's.
  CTransInPlaceInputPin* in = m_pTIPFilter->InputPin();
  if (in && in->IsConnected() && !(in->CurrentMediaType() == *pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Tries to reuse the input's allocator and otherwise lets the base class find one. A read-only
// allocator is out of the question if the filter writes into the data.
HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  CTransInPlaceInputPin* in = m_pTIPFilter->InputPin();
  IMemAllocator* upstream = in ? in->PeekAllocator() : nullptr;
  // The input's allocator, when downstream takes it and the data may be changed in place.
  if (in && in->IsConnected() && upstream && !(in->ReadOnly() && m_pTIPFilter->m_bModifiesData)) {
    // Downstream is told whether the buffers are read-only, and it may still refuse them. The
    // AddRef below supplies the reference the caller receives in *ppAlloc.
    if (SUCCEEDED(pPin->NotifyAllocator(upstream, in->ReadOnly()))) {
      upstream->AddRef();
      *ppAlloc = upstream;
      return S_OK;
    }
  }
  // Otherwise an allocator of our own: samples are copied into it.
  return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);
}

// ---- CTransInPlaceFilter ----

CTransInPlaceFilter::CTransInPlaceFilter(const TCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT*,
                                         bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid), m_bModifiesData(bModifiesData) {}

// Overridden so that the pair is made of the in-place pin classes. The base class's FindPin calls
// this too, so the ids stay "In" and "Out" although the names differ.
CBasePin* CTransInPlaceFilter::GetPin(int n) {
  return PinOfPair<CTransInPlaceInputPin, CTransInPlaceOutputPin>(n, this, NAME("TransInPlace input pin"), u"Input",
                                                                  NAME("TransInPlace output pin"), u"Output");
}

// Sizes the output's own allocator, into which samples are copied. It starts from the upstream
// allocator's properties, so that its buffers fit, and raises each field to what downstream asked:
// 4 buffers of 1000 bytes upstream and 2 of 4096 wanted downstream give 4 of 4096.
HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  ALLOCATOR_PROPERTIES request{};
  IMemAllocator* upstream = InputPin() ? InputPin()->PeekAllocator() : nullptr;
  if (InputPin() && InputPin()->IsConnected() && upstream) {
    HRESULT hr = upstream->GetProperties(&request);
    if (FAILED(hr)) return hr;
  } else {
    request.cBuffers = 1;
    // With no upstream allocator yet, the input type's sample size is the best guide. It is 0 for
    // a type without a fixed size, and one byte is then requested as a minimum.
    ULONG size = InputPin() ? InputPin()->CurrentMediaType().GetSampleSize() : 0;
    request.cbBuffer = LONG(size ? size : 1);
    request.cbAlign = 1;
  }
  if (pProperties) {
    // What downstream asked for counts too.
    if (pProperties->cBuffers > request.cBuffers) request.cBuffers = pProperties->cBuffers;
    if (pProperties->cbBuffer > request.cbBuffer) request.cbBuffer = pProperties->cbBuffer;
    if (pProperties->cbAlign > request.cbAlign) request.cbAlign = pProperties->cbAlign;
    if (pProperties->cbPrefix > request.cbPrefix) request.cbPrefix = pProperties->cbPrefix;
  }
  if (request.cBuffers < 1) request.cBuffers = 1;
  if (request.cbBuffer < 1) request.cbBuffer = 1;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, so the result is compared with
  // the request. Too few or too small buffers fail the connection here rather than each copy
  // later.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) {
  // When the output connects after the input with a different type, the input must follow.
  if (dir == PINDIR_OUTPUT && m_pInput && m_pInput->IsConnected() && !TypesMatch())
    return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
  return CTransformFilter::CompleteConnect(dir, pReceivePin);
}

// Full equality of the two current types, format blocks included. Both pins must exist.
BOOL CTransInPlaceFilter::TypesMatch() {
  return m_pInput->CurrentMediaType() == m_pOutput->CurrentMediaType();
}

// Compares the allocators by address. The same one on both sides means a sample can be changed and
// sent on as it is; otherwise Receive has to copy it.
bool CTransInPlaceFilter::UsingDifferentAllocators() const {
  return InputPin()->PeekAllocator() != m_pOutput->m_pAllocator;
}

// Makes a copy of the sample in one of the output's buffers. Any failure gives null, with the new
// buffer already released; on success the caller owns the one reference.
IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* pSource) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  REFERENCE_TIME start = props->tStart, stop = props->tStop;
  DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  IMediaSample* dest = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&dest, (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &start : nullptr,
                                            (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr, flags);
  if (FAILED(hr) || !dest) return nullptr;

  LONG length = pSource->GetActualDataLength();
  BYTE *from = nullptr, *to = nullptr;
  // The size is checked before copying, so data longer than the output buffer is refused and not
  // cut short or written past its end.
  if (length > dest->GetSize() || FAILED(pSource->GetPointer(&from)) || FAILED(dest->GetPointer(&to))) {
    dest->Release();
    return nullptr;
  }
  if (length > 0) std::memcpy(to, from, size_t(length));
  dest->SetActualDataLength(length);

  // The same times, flags and type.
  IMediaSample2* dest2 = nullptr;
  if (SUCCEEDED(dest->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&dest2))) && dest2) {
    // The properties are copied up to, but without, pbBuffer: the new sample keeps its own memory.
    // Unlike InitializeOutputSample, this carries the type-changed flag and the media type along,
    // since the type is the same on both sides.
    AM_SAMPLE2_PROPERTIES copy = *props;
    copy.cbData = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
    copy.lActual = length;
    hr = dest2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), reinterpret_cast<const BYTE*>(&copy));
    dest2->Release();
    if (FAILED(hr)) {
      dest->Release();
      return nullptr;
    }
  } else {
    if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID)
      dest->SetTime(&start, (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
    // These three are set either way, not just when true, so a reused buffer cannot keep a flag
    // from an earlier sample.
    dest->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    dest->SetDiscontinuity((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    dest->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
    if (props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) dest->SetMediaType(props->pMediaType);
  }
  LONGLONG mediaStart, mediaEnd;
  if (pSource->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) dest->SetMediaTime(&mediaStart, &mediaEnd);
  return dest;
}

// Like the base class's Receive, but with one sample that Transform changes in place. It copies
// only when the two sides use different allocators.
HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    // A new type (checked by the input pin and downstream) passes through: both pins take it.
    CMediaType mt;
    HRESULT hr = mt.Set(*props->pMediaType);
    // Both pins change before Transform is called, so the sample that brings the new format is
    // already handled in that format. A failure stops here and the sample is not delivered.
    if (SUCCEEDED(hr)) hr = m_pInput->SetMediaType(&mt);
    if (SUCCEEDED(hr)) hr = m_pOutput->SetMediaType(&mt);
    if (FAILED(hr)) return hr;
  }

  IMediaSample* working = pSample;
  bool copied = false;
  if (UsingDifferentAllocators()) {
    working = Copy(pSample);
    if (!working) return E_UNEXPECTED;
    copied = true;
  }
  HRESULT hr = Transform(working);
  // The meaning of the result is that of the base class: S_OK delivers, S_FALSE drops and reports
  // success upstream, and a failure is returned.
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(working);
    m_bSampleSkipped = FALSE;
  } else if (hr == S_FALSE) {
    m_bSampleSkipped = TRUE;
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = TRUE;
    }
    hr = S_OK;
  }
  // Only a copy is ours to release; the original sample belongs to the caller.
  if (copied) working->Release();
  return hr;
}
