// The pins of the multiplexers' writing core.
#include "ff_mux.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace zrdshow {

namespace {

// Connects a multiplexer to the filter graph through its input pins and its output pin, which all
// use the mux's filter lock. An input lets the mux judge its type, reports a finished connection,
// and hands samples, end of stream and flushes on to it. The output offers one byte-stream type
// or, for framed formats, an interleaved and a video type. Those two are filled in from the types
// the inputs are connected with, so they say more once the inputs are connected.
constexpr LONG kStreamBuffer = 256 * 1024;
constexpr LONG kFrameBuffer = 600000;  // the largest DV frame (100 Mbit/s, 1080 lines)

}  // namespace

// ---- pins ----

FFMuxInput::FFMuxInput(FFMux* mux, int index, LPCWSTR name, HRESULT* phr)
    : CBaseInputPin(NAME("Mux input"), mux, mux->filterLock(), phr, name), mux_(mux), index_(index) {}

STDMETHODIMP FFMuxInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IZrEncoderDelay)) return GetInterface(static_cast<IZrEncoderDelay*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FFMuxInput::CheckMediaType(const CMediaType* pmt) {
  // A connected pin takes no type but its present one, format block included, so a change of
  // format in mid-stream is refused here without asking the mux.
  if (IsConnected()) return *pmt == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  return mux_->CheckInput(pmt, index_);
}

HRESULT FFMuxInput::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // Told only after the base class has succeeded, so the mux does not count a connection that
  // failed.
  if (SUCCEEDED(hr)) mux_->InputConnected();
  return hr;
}

STDMETHODIMP FFMuxInput::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Not just errors stop here: the base class answers S_FALSE while flushing, and such a sample
  // must not reach the mux.
  if (hr != S_OK) return hr;
  return mux_->ReceiveOn(this, pSample);
}

STDMETHODIMP FFMuxInput::EndOfStream() {
  {
    // The lock covers only the state test and is let go before the mux is called. An end of stream
    // that comes while flushing or stopped is dropped with S_OK.
    CAutoLock lock(m_pLock);
    if (IsFlushing() || IsStopped()) return S_OK;
  }
  return mux_->EndOn(this);
}

STDMETHODIMP FFMuxInput::BeginFlush() {
  // The mux hears of the flush before the base class marks the pin as flushing; EndFlush keeps the
  // same order.
  mux_->FlushOn(this, true);
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP FFMuxInput::EndFlush() {
  mux_->FlushOn(this, false);
  return CBaseInputPin::EndFlush();
}

FFMuxOutput::FFMuxOutput(FFMux* mux, HRESULT* phr)
    : CBaseOutputPin(NAME("Mux output"), mux, mux->filterLock(), phr, u"Output"), mux_(mux) {}

HRESULT FFMuxOutput::CheckMediaType(const CMediaType* pmt) {
  const MuxFormat& f = mux_->format();
  bool major = IsEqualGUID(*pmt->Type(), *f.outMajor) || (f.framed && IsEqualGUID(*pmt->Type(), MEDIATYPE_Video));
  if (!major) return VFW_E_TYPE_NOT_ACCEPTED;
  // A null subtype passes too, so a partial type that leaves the subtype open can still match.
  if (!IsEqualGUID(*pmt->Subtype(), *f.outSubtype) && !IsEqualGUID(*pmt->Subtype(), GUID_NULL))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT FFMuxOutput::GetMediaType(int iPosition, CMediaType* pmt) {
  const MuxFormat& f = mux_->format();
  if (iPosition < 0) return E_INVALIDARG;
  // Framed formats have positions 0 and 1, the others only 0.
  if (iPosition > (f.framed ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetSubtype(f.outSubtype);
  if (!f.framed) {
    pmt->SetType(f.outMajor);
    pmt->SetFormatType(&GUID_NULL);
    return S_OK;
  }
  // Frames carrying their audio: as an interleaved stream, or as video for writers that take
  // only audio and video.
  pmt->SetTemporalCompression(FALSE);
  pmt->SetVariableSize();
  if (iPosition == 0) {
    pmt->SetType(&MEDIATYPE_Interleaved);
    pmt->SetFormatType(&FORMAT_DvInfo);
    auto* info = reinterpret_cast<DVINFO*>(pmt->AllocFormatBuffer(sizeof(DVINFO)));
    if (!info) return E_OUTOFMEMORY;
    // Zero bits already mean the 60-field system and 48 kHz audio, so only the other cases are set
    // below.
    std::memset(info, 0, sizeof(DVINFO));
    // The packs are in the frames themselves; with the inputs connected the format also tells
    // the system (the VAUX source pack's 50/60 bit) and the audio rate (the AAUX SMP field).
    for (int n = 1; n <= 2; ++n) {
      // Whether a pin brings video or audio is read from its type, not from its number; an
      // unconnected pin is skipped and leaves the defaults.
      IPin* in = mux_->GetPin(n);
      CMediaType src;
      zrff::CodecSetup c;
      if (!in || FAILED(in->ConnectionMediaType(&src))) continue;
      if (SUCCEEDED(zrff::MediaTypeToCodec(&src, &c))) {
        // The sign of the height tells only the row order, so both signs count as 576 lines.
        if (c.kind == AVMEDIA_TYPE_VIDEO && (c.height == 576 || c.height == -576)) info->dwDVVAuxSrc |= 0x00200000;
        if (c.kind == AVMEDIA_TYPE_AUDIO && c.sampleRate == 44100) info->dwDVAAuxSrc |= 1u << 27;
        if (c.kind == AVMEDIA_TYPE_AUDIO && c.sampleRate == 32000) info->dwDVAAuxSrc |= 2u << 27;
      }
      // ConnectionMediaType gave us our own copy of the format block, which has to be freed on
      // each turn.
      FreeMediaType(src);
    }
    return S_OK;
  }
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!v) return E_OUTOFMEMORY;
  std::memset(v, 0, sizeof *v);
  IPin* in = mux_->GetPin(1);
  CMediaType src;
  // Without a connected video input the size and frame time stay zero, and the type is still
  // offered.
  if (in && SUCCEEDED(in->ConnectionMediaType(&src))) {
    zrff::CodecSetup c;
    if (SUCCEEDED(zrff::MediaTypeToCodec(&src, &c)) && c.kind == AVMEDIA_TYPE_VIDEO) {
      v->bmiHeader.biWidth = c.width;
      v->bmiHeader.biHeight = c.height;
      v->AvgTimePerFrame = c.avgTimePerFrame;
    }
    FreeMediaType(src);
  }
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = 24;
  v->bmiHeader.biCompression = f.outSubtype->Data1;
  return S_OK;
}

HRESULT FFMuxOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  LONG size = mux_->format().framed ? kFrameBuffer : kStreamBuffer;
  // The downstream wishes are only ever raised: 2 buffers of 1,000,000 bytes for a framed format
  // become 4 of 1,000,000.
  pProps->cBuffers = std::max<LONG>(pProps->cBuffers, 4);
  pProps->cbBuffer = std::max<LONG>(pProps->cbBuffer, size);
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer > 0 && actual.cBuffers > 0 ? S_OK : E_FAIL;
}

}  // namespace zrdshow
