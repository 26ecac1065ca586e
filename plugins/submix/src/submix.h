// CZMVSubMix: an in-place filter that blends the latest AYUV subpicture (pin "Subpicture") into
// every YUY2 video frame passing from "Input" to "Output", while the subpicture stream is
// switched on through IVMRVideoStreamControl9. Subpictures larger than the video are shrunk to
// its size when they have visible pixels outside it.
#pragma once

#include <streams.h>

#include <memory>

#include "subpicture_resizer.h"
#include "zr_cmnimp.h"

// {09FC6825-4BAC-40A7-8F16-C238BDC55A95}
DEFINE_GUID(CLSID_ZMVSubMix, 0x09fc6825, 0x4bac, 0x40a7, 0x8f, 0x16, 0xc2, 0x38, 0xbd, 0xc5, 0x5a, 0x95);
// {A5B6C508-C87A-42D7-BD50-3905F3E9CF85}
DEFINE_GUID(LIBID_ZMVSubMixLib, 0xa5b6c508, 0xc87a, 0x42d7, 0xbd, 0x50, 0x39, 0x05, 0xf3, 0xe9, 0xcf, 0x85);

// The filter's dispatch interface; it has no members.
ZR_INTERFACE(IZMVSubMix, "4A6E3368-EA9A-4E60-9D14-B341F0B93FDC") : public IDispatch{};

#define ZMV_SUBMIX_NAME u"Vorn Video Subpicture Mixer"

class CZMVSubMix;

// A stored subpicture as the blend reads it: AYUV rows of `stride` bytes, `width` pixels wide,
// `rows` rows, placed at `target`.
struct StoredSubpicture {
  const BYTE* data = nullptr;
  size_t length = 0, stride = 0;
  LONG width = 0, rows = 0;
  RECT target = {};
};

// Blends the subpicture into a YUY2 frame of `size` bytes of the given type, inside the
// intersection of both placement rectangles and within both pictures as they really are.
void BlendSubpicture(const StoredSubpicture& sub, const AM_MEDIA_TYPE& videoType, BYTE* frame, size_t size);

// A heap block that grows by reallocation and never shrinks, with the length in use.
class CBuffer {
 public:
  CBuffer() = default;
  ~CBuffer() { std::free(data_); }
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;
  // False when the block cannot grow to n bytes (it is kept as it was).
  bool Reserve(size_t n);
  BYTE* Data() const { return data_; }
  size_t Length() const { return length_; }
  void SetLength(size_t n) { length_ = n; }

 private:
  BYTE* data_ = nullptr;
  size_t capacity_ = 0, length_ = 0;
};

class CZMVSubMixInputPin : public CTransInPlaceInputPin {
 public:
  CZMVSubMixInputPin(const TCHAR* name, CZMVSubMix* filter, HRESULT* phr, LPCWSTR pinName);
};

class CZMVSubMixSubpicturePin : public CBaseInputPin, public IVMRVideoStreamControl9 {
 public:
  CZMVSubMixSubpicturePin(CZMVSubMix* filter, CCritSec* lock, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetStreamActiveState(BOOL active) override;
  STDMETHODIMP GetStreamActiveState(BOOL* active) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Active() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return CBaseInputPin::BeginFlush(); }
  STDMETHODIMP EndFlush() override { return CBaseInputPin::EndFlush(); }

  // Blends the stored subpicture into one YUY2 frame of `size` bytes; the caller holds the
  // filter's receive lock.
  void Blend(const AM_MEDIA_TYPE& videoType, BYTE* frame, size_t size);

  // Whether rows below the video's height hold a visible pixel (those decide a resize).
  bool ShouldResizeFrame(const BITMAPINFOHEADER* video, const BITMAPINFOHEADER* subpicture, const BYTE* data,
                         size_t size);
  HRESULT CreateResizeObject(const AM_MEDIA_TYPE* subpictureType, const AM_MEDIA_TYPE* videoType);

 private:
  CZMVSubMix* filter_;
  CBuffer subpicture_;
  BOOL streamActive_ = FALSE;
  CMediaType storedType_;
  // Geometry of the stored picture: its own, or the video's after a resize.
  LONG storedWidth_ = 0, storedRows_ = 0;
  size_t storedStride_ = 0;
  std::unique_ptr<CSubpictureResizer> resizer_;
};

class CZMVSubMix : public CTransInPlaceFilter, public CFilterDispatchImpl<IZMVSubMix> {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;
  // By the pins' names ("Input", "Subpicture", "Output"), and "In" and "Out" as a transform's.
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

  HRESULT CheckInputType(const CMediaType* mt) override;
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample* sample) override;
  using CTransInPlaceFilter::Transform;

  CCritSec* ReceiveLock() { return &m_csReceive; }
  const CMediaType* VideoType() { return m_pInput ? &m_pInput->CurrentMediaType() : nullptr; }

 private:
  CZMVSubMix(LPUNKNOWN outer, HRESULT* phr);
  ~CZMVSubMix() override;
  std::unique_ptr<CZMVSubMixSubpicturePin> subpicture_;
};

// Row size in bytes of a picture: ((bits x width + 31) / 8) rounded down to a multiple of 4.
inline size_t PictureStride(const BITMAPINFOHEADER& h) {
  const int64_t bits = int64_t(h.biBitCount) * int64_t(h.biWidth) + 31;
  return bits > 0 ? size_t(bits / 8) & ~size_t(3) : 0;
}
