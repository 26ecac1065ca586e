// The subpicture mixer filter and its subpicture pin (see submix.h).
#include "submix.h"

#include <string>
#include <dvdmedia.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graph/trace.h"

namespace {

// Draws the latest stored AYUV subpicture over YUY2 video frames, changing the frames in place.
// The subpicture pin's Receive stores a sample, first shrunk when CreateResizeObject has made a
// resizer and ShouldResizeFrame finds visible pixels below the video. For a video frame, Transform
// calls Blend, which passes the stored picture to BlendSubpicture. The two streams share the
// stored buffer, its geometry and its type, which are to be touched only under the filter's
// receive lock. Nothing is drawn until a client switches the stream on and a subpicture has been
// stored.
bool IsBitmapVideo(const AM_MEDIA_TYPE* mt, const GUID& subtype) {
  return mt && IsEqualMediaGuid(mt->majortype, MEDIATYPE_Video) && IsEqualMediaGuid(mt->subtype, subtype) &&
         (IsEqualMediaGuid(mt->formattype, FORMAT_VideoInfo) || IsEqualMediaGuid(mt->formattype, FORMAT_VideoInfo2)) &&
         GetBitmapInfoHeader(mt) != nullptr;
}

// The placement rectangle (rcTarget) of a VIDEOINFOHEADER or VIDEOINFOHEADER2 format block.
RECT TargetRect(const AM_MEDIA_TYPE& mt) {
  // Stays all zero when the format block is missing, too short or of another kind. BlendSubpicture
  // then finds an empty intersection and draws nothing.
  RECT r = {};
  if (mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER) &&
      (IsEqualMediaGuid(mt.formattype, FORMAT_VideoInfo) || IsEqualMediaGuid(mt.formattype, FORMAT_VideoInfo2)))
    r = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->rcTarget;  // same place in both
  return r;
}

}  // namespace

// Grows to exactly n bytes and leaves length_ alone, so the caller sets the length after filling
// the block. Growth may move the block, which makes earlier Data() pointers stale.
bool CBuffer::Reserve(size_t n) {
  if (n <= capacity_) return true;
  BYTE* grown = static_cast<BYTE*>(std::realloc(data_, n));
  // A failed realloc leaves the old block allocated, so data_ must not be overwritten before this
  // test.
  if (!grown) return false;
  data_ = grown;
  capacity_ = n;
  return true;
}

// ---- video input ----

CZMVSubMixInputPin::CZMVSubMixInputPin(const TCHAR* name, CZMVSubMix* filter, HRESULT* phr, LPCWSTR pinName)
    : CTransInPlaceInputPin(name, filter, phr, pinName) {}

// ---- subpicture pin ----

CZMVSubMixSubpicturePin::CZMVSubMixSubpicturePin(CZMVSubMix* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Subpicture"), filter, lock, phr, u"Subpicture"), filter_(filter) {}

STDMETHODIMP CZMVSubMixSubpicturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (riid == IID_IVMRVideoStreamControl9)
    return GetInterface(static_cast<IVMRVideoStreamControl9*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The flag starts as FALSE and gates only Blend. Receive goes on storing pictures while it is off,
// so switching it on shows the latest one at the next frame.
STDMETHODIMP CZMVSubMixSubpicturePin::SetStreamActiveState(BOOL active) {
  streamActive_ = active;
  return S_OK;
}

STDMETHODIMP CZMVSubMixSubpicturePin::GetStreamActiveState(BOOL* active) {
  CheckPointer(active, E_POINTER);
  *active = streamActive_;
  return S_OK;
}

HRESULT CZMVSubMixSubpicturePin::CheckMediaType(const CMediaType* mt) {
  return IsBitmapVideo(mt, MEDIASUBTYPE_AYUV) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Also accepts a new type while connected, which the base class would refuse. A first connection
// is passed on to the base; a later one changes the type and resizes the allocator's buffer.
STDMETHODIMP CZMVSubMixSubpicturePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  CheckPointer(connector, E_POINTER);
  CheckPointer(mt, E_POINTER);
  CAutoLock lock(m_pLock);
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) return hr;
  CMediaType type;
  hr = type.Set(*mt);
  if (FAILED(hr)) return hr;
  hr = CheckMediaType(&type);
  // Success codes other than S_OK, such as S_FALSE, also mean refusal here and must not reach the
  // caller as success.
  if (hr != S_OK) return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  if (!m_Connected) return CBaseInputPin::ReceiveConnection(connector, mt);

  // A format change on the live connection: one buffer of the new picture's size.
  hr = SetMediaType(&type);
  if (FAILED(hr)) return hr;
  // Without an agreed allocator there is no buffer to resize, so the new type alone is enough.
  if (!m_pAllocator) return S_OK;
  const BITMAPINFOHEADER* h = GetBitmapInfoHeader(&type);
  // Rows are padded to 32 bits, and the absolute value covers negative heights. For 32 bits at
  // 720x480: (23040 + 31) / 32 = 720 units, times 4 = 2880 bytes a row, times 480 = 1382400.
  const int64_t size = std::llabs(int64_t((int64_t(h->biBitCount) * h->biWidth + 31) / 32) * 4 * h->biHeight);
  // The allocator takes the size as a LONG, so anything larger would be cut by the cast below.
  if (size <= 0 || size > 0x7FFFFFFF) return VFW_E_TYPE_NOT_ACCEPTED;
  // An allocator refuses new properties while committed, so the order must be Decommit,
  // SetProperties, Commit.
  hr = m_pAllocator->Decommit();
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES want = {1, LONG(size), 1, 0}, got = {};
  hr = m_pAllocator->SetProperties(&want, &got);
  if (FAILED(hr)) return hr;
  return m_pAllocator->Commit();
}

HRESULT CZMVSubMixSubpicturePin::Active() {
  {
    CAutoLock lock(filter_->ReceiveLock());
    // Forgets the picture of an earlier run: Blend skips a zero length, so nothing old appears
    // before the first new sample. The memory is kept for reuse.
    subpicture_.SetLength(0);
    HRESULT hr = CreateResizeObject(&storedType_, filter_->VideoType());
    if (FAILED(hr)) {
      Trace("\nCZMVSubMixSubpicturePin::Active: CreateResizeObject failed %s", HResultName(hr));
      return hr;
    }
  }
  return CBaseInputPin::Active();
}

HRESULT CZMVSubMixSubpicturePin::CreateResizeObject(const AM_MEDIA_TYPE* subpictureType,
                                                    const AM_MEDIA_TYPE* videoType) {
  // Dropping the old resizer first means that every early return leaves none behind, and Receive
  // then stores samples unscaled.
  resizer_.reset();
  const BITMAPINFOHEADER* src = subpictureType ? GetBitmapInfoHeader(subpictureType) : nullptr;
  const BITMAPINFOHEADER* dst = videoType ? GetBitmapInfoHeader(videoType) : nullptr;
  if (!src || !dst) {
    Trace("\nCZMVSubMixSubpicturePin::CreateResizeObject: Error! pSrcBmi=%x, pDstBmi=%x", unsigned(uintptr_t(src)),
          unsigned(uintptr_t(dst)));
    return S_OK;
  }
  // One larger dimension is enough, and the target is then the video's full size in both. A
  // 720x576 subpicture over 1280x480 video would be scaled to 1280x480.
  if (src->biWidth > dst->biWidth || src->biHeight > dst->biHeight) {
    resizer_.reset(new (std::nothrow) CSubpictureResizer);
    if (!resizer_) {
      Trace("\nCZMVSubMixSubpicturePin::CreateResizeObject: error creating the resize object!");
      return E_OUTOFMEMORY;
    }
    Trace("\nCZMVSubMixSubpicturePin::CreateResizeObject: Resize %dx%d to %dx%d!", int(src->biWidth),
          int(src->biHeight), int(dst->biWidth), int(dst->biHeight));
    resizer_->SetDstWidth(dst->biWidth);
    resizer_->SetDstHeight(dst->biHeight);
    resizer_->SetSrcWidth(src->biWidth);
    resizer_->SetSrcHeight(src->biHeight);
    resizer_->SetBitsPerPixel(32);
    // AYUV takes 4 bytes a pixel, so rows are packed without padding: a width of 1920 gives 7680
    // bytes.
    resizer_->SetSrcStride(src->biWidth * 4);
    resizer_->SetDstStride(dst->biWidth * 4);
    resizer_->SetMode(1);
    resizer_->SetFormat(0);
  } else {
    Trace(
        "\nCZMVSubMixSubpicturePin::CreateResizeObject: subpicture data fits inside the video data! Do not create "
        "resize object");
  }
  return S_OK;
}

bool CZMVSubMixSubpicturePin::ShouldResizeFrame(const BITMAPINFOHEADER* video, const BITMAPINFOHEADER* sub,
                                                const BYTE* data, size_t size) {
  if (!video || !sub) {
    Trace("\nShouldResizeFrame: pDstBmi=%x, pSrcBmi = %x, return TRUE", unsigned(uintptr_t(video)),
          unsigned(uintptr_t(sub)));
    return true;
  }
  const size_t stride = PictureStride(*sub);
  // Guards the divisions by stride below.
  if (stride == 0) return false;
  const int64_t first = std::llabs(int64_t(video->biHeight));
  int64_t last = std::llabs(int64_t(sub->biHeight));
  // Only whole rows present in the data are scanned, so a short sample is not read past its end.
  if (int64_t(size / stride) < last) last = int64_t(size / stride);
  Trace("\nShouldResizeFrame: Looking at rows %d..%d", int(first), int(last));
  const int64_t columns = std::min<int64_t>(sub->biWidth, int64_t(stride / 4));
  // With 480 video rows and 576 subpicture rows this scans rows 480 to 575. If the subpicture is
  // no taller than the video, the loop does not run and the answer is false.
  for (int64_t y = first; y < last; ++y) {
    const BYTE* row = data + size_t(y) * stride;
    for (int64_t x = 0; x < columns; ++x) {
      // Byte 3 of an AYUV pixel is its alpha; any value but zero counts as visible, and the first
      // one settles the answer.
      if (row[x * 4 + 3] != 0) {
        Trace("\nShouldResizeFrame: found pixel on row %d. Need to resize buffer", int(y));
        return true;
      }
    }
  }
  Trace("\nShouldResizeFrame: Found no pixels on rows %d..%d. Do not need to resize buffer", int(first), int(last));
  return false;
}

STDMETHODIMP CZMVSubMixSubpicturePin::Receive(IMediaSample* sample) {
  // Transform runs under this same lock in the base class, so a frame is never blended while the
  // stored picture is being replaced.
  CAutoLock lock(filter_->ReceiveLock());
  // The base call fills m_SampleProps, which the type change test below reads.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (FAILED(hr)) return hr;
  if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType) {
    CMediaType changed(*m_SampleProps.pMediaType);
    hr = SetMediaType(&changed);
    Trace("\nCZMVSubMixSubpicturePin::Receive: SetMediaType returned %s", HResultName(hr));
    hr = CreateResizeObject(&changed, filter_->VideoType());
    // Not fatal: resizer_ is empty after a failure, so the sample is stored at its own size and
    // clipped when blended.
    if (FAILED(hr)) Trace("\nCZMVSubMixSubpicturePin::Receive: CreateResizeObject failed %s!", HResultName(hr));
  }
  BYTE* data = nullptr;
  const LONG got = sample->GetSize();
  if (FAILED(sample->GetPointer(&data)) || !data || got < 0) return E_POINTER;
  const size_t n = size_t(got);
  const BITMAPINFOHEADER* sub = GetBitmapInfoHeader(&m_mt);
  const CMediaType* videoType = filter_->VideoType();
  const BITMAPINFOHEADER* video = videoType ? GetBitmapInfoHeader(videoType) : nullptr;

  // The resizer reads a whole source picture: a shorter sample is stored as it came.
  if (resizer_ && sub && video && n >= resizer_->GetSrcSize() && resizer_->GetSrcSize() > 0 &&
      ShouldResizeFrame(video, sub, data, n)) {
    const DWORD size = resizer_->GetDstSize();
    // GetDstSize returns 0 for a size it cannot express. Leaving here also keeps zero out of the
    // stride that divides size below.
    if (size == 0) return E_FAIL;
    if (!subpicture_.Reserve(size)) return E_OUTOFMEMORY;
    hr = resizer_->Resize(data, subpicture_.Data());
    if (FAILED(hr)) return hr;
    subpicture_.SetLength(size);
    storedWidth_ = video->biWidth;
    storedStride_ = size_t(video->biWidth) * 4;
    // For 1280x720 video the size is 5120 * 720 = 3686400 bytes, which gives back 720 rows.
    storedRows_ = LONG(size / storedStride_);
  } else {
    if (!subpicture_.Reserve(n)) return E_OUTOFMEMORY;
    std::memcpy(subpicture_.Data(), data, n);
    subpicture_.SetLength(n);
    Trace("\nSubpictureReceive: m_nBufferSize = %d", int(n));
    storedWidth_ = sub ? sub->biWidth : 0;
    storedStride_ = sub ? PictureStride(*sub) : 0;
    storedRows_ = storedStride_ ? LONG(std::min<size_t>(n / storedStride_, 0x7FFFFFFF)) : 0;
  }
  // Copied only once the picture is stored, so that the placement rectangle Blend takes from it
  // belongs to the same picture.
  storedType_ = m_mt;
  return S_OK;
}

void CZMVSubMixSubpicturePin::Blend(const AM_MEDIA_TYPE& videoType, BYTE* frame, size_t size) {
  if (!streamActive_ || subpicture_.Length() == 0) return;
  StoredSubpicture sub;
  sub.data = subpicture_.Data();
  sub.length = subpicture_.Length();
  sub.stride = storedStride_;
  sub.width = storedWidth_;
  sub.rows = storedRows_;
  sub.target = TargetRect(storedType_);
  BlendSubpicture(sub, videoType, frame, size);
}

void BlendSubpicture(const StoredSubpicture& sub, const AM_MEDIA_TYPE& videoType, BYTE* frame, size_t size) {
  const BITMAPINFOHEADER* video = GetBitmapInfoHeader(&videoType);
  if (!video || !sub.data || sub.stride == 0) return;
  const RECT a = TargetRect(videoType), b = sub.target;
  // Both rectangles share one coordinate system, and subpicture pixel (x, y) lands on video pixel
  // (x, y) with no offset. An empty rectangle on either side means nothing is drawn.
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return;

  // Within both pictures as they really are: the frame's rows and width, the stored rows and width.
  const size_t sv = PictureStride(*video);
  if (sv == 0) return;
  const int64_t videoRows = std::min<int64_t>(std::llabs(int64_t(video->biHeight)), int64_t(size / sv));
  // YUY2 holds two pixels in 4 bytes, so an odd last column is dropped: a width of 721 becomes
  // 720.
  const int64_t videoWidth = std::min<int64_t>(video->biWidth, int64_t(sv / 2)) & ~int64_t(1);
  const int64_t subRows = std::min<int64_t>(sub.rows, int64_t(sub.length / sub.stride));
  const int64_t subWidth = std::min<int64_t>(sub.width, int64_t(sub.stride / 4));
  const int64_t left = std::max<int64_t>(r.left, 0), top = std::max<int64_t>(r.top, 0);
  const int64_t right = std::min<int64_t>({r.right, videoWidth, subWidth});
  const int64_t bottom = std::min<int64_t>({r.bottom, videoRows, subRows});

  for (int64_t y = top; y < bottom; ++y) {
    BYTE* v = frame + size_t(y) * sv;
    const BYTE* s = sub.data + size_t(y) * sub.stride;
    for (int64_t x = left; x < right; ++x) {
      const BYTE* p = s + x * 4;  // V U Y A
      const unsigned alpha = p[3];
      // A fully transparent pixel would leave the frame unchanged, so it is skipped.
      if (alpha == 0) continue;
      BYTE* pair = v + (x / 2) * 4;  // Y0 U Y1 V
      const unsigned keep = 255 - alpha;
      if (x & 1) {
        // Weighted mean with the fraction cut off: alpha 128, subpicture luma 200 and video luma
        // 100 give (25600 + 12700) / 255 = 150. Alpha 255 replaces the video value exactly.
        pair[2] = BYTE((p[2] * alpha + pair[2] * keep) / 255);
      } else {
        pair[0] = BYTE((p[2] * alpha + pair[0] * keep) / 255);
        // The pair shares one U and one V, so they are blended only at the even pixel, with that
        // pixel's alpha; the odd pixel changes just its own luma.
        pair[1] = BYTE((pair[1] * keep + p[1] * alpha) / 255);
        pair[3] = BYTE((p[0] * alpha + pair[3] * keep) / 255);
      }
    }
  }
}

// ---- filter ----

CZMVSubMix::CZMVSubMix(LPUNKNOWN outer, HRESULT* phr) : CTransInPlaceFilter(nullptr, outer, CLSID_ZMVSubMix, phr, true) {}

CZMVSubMix::~CZMVSubMix() = default;

CUnknown* WINAPI CZMVSubMix::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  CZMVSubMix* filter = new (std::nothrow) CZMVSubMix(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

STDMETHODIMP CZMVSubMix::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (riid == IID_IDispatch || riid == IID_IZMVSubMix) return GetInterface(static_cast<IZMVSubMix*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CZMVSubMix::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  CheckPointer(Id, E_POINTER);
  *ppPin = nullptr;
  {
    CAutoLock lock(&m_csFilter);
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->Name() && std::u16string(pin->Name()) == std::u16string(Id)) {
        // The caller receives its own reference and must release it.
        pin->AddRef();
        *ppPin = pin;
        return S_OK;
      }
    }
  }
  return CTransInPlaceFilter::FindPin(Id, ppPin);
}

CBasePin* CZMVSubMix::GetPin(int n) {
  // Pins are made on the first call, and m_pInput marks that this is done. The subpicture pin is
  // kept only after the input and output pair exists; a failure deletes it and returns null.
  if (!m_pInput) {
    HRESULT hr = S_OK;
    auto* sub = new (std::nothrow) CZMVSubMixSubpicturePin(this, &m_csFilter, &hr);
    if (!sub || FAILED(hr)) {
      delete sub;
      return nullptr;
    }
    if (!PinOfPair<CZMVSubMixInputPin, CTransInPlaceOutputPin>(0, this, TEXT("Input"), u"Input", TEXT("Output"),
                                                                u"Output")) {
      delete sub;
      return nullptr;
    }
    subpicture_.reset(sub);
  }
  switch (n) {
    case 0: return m_pInput;
    case 1: return subpicture_.get();
    case 2: return m_pOutput;
    default: return nullptr;
  }
}

HRESULT CZMVSubMix::CheckInputType(const CMediaType* mt) {
  return IsBitmapVideo(mt, MEDIASUBTYPE_YUY2) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CZMVSubMix::Transform(IMediaSample* sample) {
  AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // A type sent with the sample describes this very frame, so it must be in place before Blend
  // reads the current type.
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    CMediaType changed(*props->pMediaType);
    m_pInput->SetMediaType(&changed);
  }
  BYTE* data = nullptr;
  const LONG size = sample->GetSize();
  if (subpicture_ && SUCCEEDED(sample->GetPointer(&data)) && data && size > 0)
    subpicture_->Blend(m_pInput->CurrentMediaType(), data, size_t(size));
  // The frame goes downstream even when there was nothing to blend or its data could not be
  // reached.
  return S_OK;
}
