// The sample grabber's allocators: the copy allocator (frame copies the grabber keeps), the
// wrapper around the downstream filter's allocator, and the sample it hands upstream (the
// upstream filter fills a copy-allocator buffer, which goes into the downstream buffer at
// delivery).
#pragma once

#include <streams.h>

#include "filters/dest_filters.h"

// A CMemAllocator whose buffers hold copies of samples; it grows its buffers to the samples.
class CCopyAllocator : public CMemAllocator, public IzrmmMemCopyAllocator {
 public:
  CCopyAllocator(LPUNKNOWN outer, HRESULT* phr) : CMemAllocator(NAME("CopyAllocator"), outer, phr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP CopySample(IMediaSample* source, IMediaSample* destination, BOOL copyData) override;
  STDMETHODIMP CreateCopy(IMediaSample* source, IMediaSample** copy, BOOL copyData) override;

 private:
  CCritSec sizeLock_;  // one resize at a time
};

// A new wrapper (one reference) around `inner` whose samples are wrapped with `callback`.
HRESULT CreateAllocatorWrapper(IMemAllocator* inner, IzrmmMemCopyAllocator* callback, IMemAllocator** wrapper);

// The wrapper's inner allocator when `allocator` is a wrapper (referenced), else allocator itself
// (referenced).
IMemAllocator* InnerAllocator(IMemAllocator* allocator);
