/*
 * Caches the output type that the subclass makes and checks proposed types against it. A new input
 * type clears the cache, and a changed settings generation makes GetMediaType build the type
 * again. Streaming code reports its faults through Abort, which shares failed_ with the
 * subclasses.
 */
#include "encoder_filter.h"

#include <vfwmsgs.h>

namespace zmenc {

HRESULT EncoderFilter::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) {
  if (dir == PINDIR_INPUT) made_ = false;
  return CTransformFilter::SetMediaType(dir, mt);
}

HRESULT EncoderFilter::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  CAutoLock l(&m_csReceive);
  uint64_t gen = settings_->Generation();
  if (!made_ || gen != madeGeneration_) {
    HRESULT hr = MakeOutputType(&madeType_);
    if (FAILED(hr)) return hr;
    made_ = true;
    madeGeneration_ = gen;
  }
  *mt = madeType_;
  return S_OK;
}

// Compares major type, subtype and format type, not the format block, so a peer may propose the
// same format with different header bytes.
HRESULT EncoderFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  HRESULT hr = CheckInputType(mtIn);
  if (FAILED(hr)) return hr;
  if (!made_) {
    CMediaType mine;
    hr = GetMediaType(0, &mine);
    if (FAILED(hr)) return hr;
  }
  if (!IsEqualGUID(*mtOut->Type(), *madeType_.Type()) || !IsEqualGUID(*mtOut->Subtype(), *madeType_.Subtype()) ||
      !IsEqualGUID(*mtOut->FormatType(), *madeType_.FormatType()))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT EncoderFilter::SetBuffers(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop, LONG bytes, LONG count) {
  if (prop->cbBuffer < bytes) prop->cbBuffer = bytes;
  if (prop->cBuffers < count) prop->cBuffers = count;
  if (prop->cbAlign < 1) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

HRESULT EncoderFilter::Abort(HRESULT hr) {
  HRESULT none = S_OK;
  // The exchange succeeds for one caller until failed_ is reset to S_OK, so faults on two threads
  // send one event and one end of stream.
  if (failed_.compare_exchange_strong(none, hr)) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
    m_pOutput->DeliverEndOfStream();
  }
  return hr;
}

}  // namespace zmenc
