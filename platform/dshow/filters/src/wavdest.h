// WAV Dest: writes the audio it receives as a RIFF WAVE file through a file writer downstream.
#pragma once

#include <streams.h>

#include "filewriter.h"

namespace zrdshow {

// Declares a filter with one audio input and one stream output. The input pin hands samples and
// end of stream to the filter, which writes through out_ at explicit positions on the output pin.
class WavDest;

class WavDestInput final : public CBaseInputPin {
 public:
  WavDestInput(WavDest* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  // The filter that contains this pin; not owned.
  WavDest* filter_;
};

class WavDestOutput final : public CBaseOutputPin {
 public:
  WavDestOutput(WavDest* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
};

class WavDest final : public CBaseFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  WavDest(LPUNKNOWN pUnk, HRESULT* phr);

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  HRESULT ReceiveData(IMediaSample* sample);
  HRESULT End();

 private:
  HRESULT WriteSizes();
  CCritSec lock_;
  // Guards the members from out_ down while streaming; never take lock_ while holding it.
  CCritSec writeLock_;
  WavDestInput input_;
  WavDestOutput output_;
  PositionedOutput out_;
  // Kept after it is written because its size is the offset of the first data byte.
  std::vector<BYTE> header_;
  // Audio bytes written so far, without header or padding.
  ULONGLONG dataBytes_ = 0;
  bool started_ = false, finished_ = false;
  HRESULT error_ = S_OK;
};

}  // namespace zrdshow
