// An output pin that delivers through its own queue and thread while the filter streams, so that
// a source filter's reading thread is not held by a slow downstream peer of one of its pins.
#pragma once

#include <streams.h>
#include <streams/outputq.h>

#include <memory>

class CQueuedOutputPin : public CBaseOutputPin {
 public:
  using CBaseOutputPin::CBaseOutputPin;

  // The queue is made while the filter streams (before its reading thread starts) and ended
  // after that thread has stopped; without one the pin delivers directly.
  HRESULT StartQueue();
  void EndQueue() { queue_.reset(); }
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  std::unique_ptr<COutputQueue> queue_;
};
