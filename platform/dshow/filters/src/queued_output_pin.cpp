/*
 * Sends samples and stream events through one COutputQueue while it exists, so that end of stream
 * and new segments stay behind the samples queued before them. The queued events return S_OK
 * whatever the peer answers.
 */
#include "queued_output_pin.h"

HRESULT CQueuedOutputPin::StartQueue() {
  if (queue_ || !IsConnected()) return S_OK;
  HRESULT hr = S_OK;
  // FALSE, TRUE turns off the automatic choice and uses a thread. queue_ is set only once
  // construction has succeeded.
  auto queue = std::make_unique<COutputQueue>(GetConnected(), &hr, FALSE, TRUE);
  if (FAILED(hr)) return hr;
  queue_ = std::move(queue);
  return S_OK;
}

HRESULT CQueuedOutputPin::Deliver(IMediaSample* sample) {
  if (!queue_) return CBaseOutputPin::Deliver(sample);
  sample->AddRef();  // the queue takes a reference
  return queue_->Receive(sample);
}

HRESULT CQueuedOutputPin::DeliverEndOfStream() {
  if (!queue_) return CBaseOutputPin::DeliverEndOfStream();
  queue_->EOS();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverBeginFlush() {
  if (!queue_) return CBaseOutputPin::DeliverBeginFlush();
  queue_->BeginFlush();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverEndFlush() {
  if (!queue_) return CBaseOutputPin::DeliverEndFlush();
  queue_->EndFlush();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!queue_) return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
  queue_->NewSegment(start, stop, rate);
  return S_OK;
}
