// CVideoSyncFilter: turns its input into a constant-frame-rate stream. Each input picture is
// fitted into the output frame (aspect kept, black bars) by the nearest-pixel resampler and held
// until the next one arrives; held pictures are then repeated or dropped to fill the time line,
// with black frames before the first picture. Upstream it looks like a video mixer. Besides the
// packed formats it takes 4:2:0 planes (I420, IYUV, YV12) as decoders give them, so that nothing
// converts them before a later stage needs another format.
#include <dvdmedia.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "filters/base_sync.h"
#include "filters/bitmap_resample.h"

namespace {

constexpr LONGLONG kDefaultFrame = 333667;  // 29.97 frames per second
constexpr LONGLONG kShortestFrame = 166667;  // 60 frames per second
constexpr LONGLONG kBlackLead = 2000000;     // black frames end 0.2 s before the first picture
constexpr long kMinBuffers = 32;
// An input sample is held instead of copied only when its pool has this many.
constexpr long kMinPassBuffers = 4;

constexpr GUID kSubtypeGrey = ::zr::detail::ParseGuid("5952475A-0000-0010-8000-00AA00389B71");  // "ZGRY"

// The picture description of a video type: where its header and rectangles lie. Sizes are
// checked against the format block and against 32-bit arithmetic.
struct VideoFormat {
  const RECT* source = nullptr;
  const RECT* target = nullptr;
  REFERENCE_TIME* avgTimePerFrame = nullptr;
  DWORD* bitRate = nullptr;
  BITMAPINFOHEADER* header = nullptr;
  LONG width = 0, height = 0;  // height as an absolute value
  int bits = 0;
  LONG stride = 0;  // of the luma plane for 4:2:0
  LONG imageBytes = 0;
  bool planar = false;  // 4:2:0: a luma plane, then two chroma planes of half width and height
  LONG chromaWidth = 0, chromaHeight = 0;
};

bool IsPlanar420(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_YV12;
}

bool ReadVideoFormat(const AM_MEDIA_TYPE* mt, VideoFormat* f) {
  if (!mt->pbFormat) return false;
  if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vi = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    f->source = &vi->rcSource;
    f->target = &vi->rcTarget;
    f->avgTimePerFrame = &vi->AvgTimePerFrame;
    f->bitRate = &vi->dwBitRate;
    f->header = &vi->bmiHeader;
  } else if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* vi = reinterpret_cast<VIDEOINFOHEADER2*>(mt->pbFormat);
    f->source = &vi->rcSource;
    f->target = &vi->rcTarget;
    f->avgTimePerFrame = &vi->AvgTimePerFrame;
    f->bitRate = &vi->dwBitRate;
    f->header = &vi->bmiHeader;
  } else {
    return false;
  }
  const BITMAPINFOHEADER* h = f->header;
  if (h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == LONG(0x80000000)) return false;
  f->width = h->biWidth;
  f->height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  f->bits = h->biBitCount;
  f->planar = IsPlanar420(mt->subtype);
  int64_t bytes = 0;
  if (f->planar) {
    // Planes of the picture's width, chroma rounded up, as decoders lay them out.
    f->stride = f->width;
    f->chromaWidth = LONG((int64_t(f->width) + 1) / 2);
    f->chromaHeight = LONG((int64_t(f->height) + 1) / 2);
    bytes = int64_t(f->width) * f->height + 2 * int64_t(f->chromaWidth) * f->chromaHeight;
  } else {
    f->stride = BitmapStride(f->width, f->bits);
    if (f->stride <= 0) return false;
    bytes = int64_t(f->stride) * f->height;
  }
  if (bytes > 0x7FFFFFFF) return false;
  f->imageBytes = LONG(bytes);
  return true;
}

// Width and height of a rectangle, or of the whole picture where the rectangle has none.
void RectSize(const RECT* r, const VideoFormat& f, LONG* w, LONG* h) {
  *w = r->right - r->left;
  *h = r->bottom - r->top;
  if (*w == 0) *w = f.width;
  if (*h == 0) *h = f.height;
}

int ExpectedBits(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_YUY2) return 16;
  if (subtype == MEDIASUBTYPE_RGB8) return 8;
  if (IsPlanar420(subtype)) return 12;
  if (subtype == kSubtypeGrey) return -1;  // 8 or 12
  return 0;
}

LONGLONG FrameDurationOf(LONGLONG avg) {
  if (avg == 0) return kDefaultFrame;
  if (avg < kShortestFrame) return kShortestFrame;
  return avg;
}

// Black of the format: YUY2 the pattern 00 80 00 80, 4:2:0 a zero luma plane and chroma planes of
// 0x80 (the same colour), other formats zero bytes. `lumaBytes` is the size of a 4:2:0 luma plane.
void FillBlack(BYTE* data, LONG bytes, bool yuy2, LONG lumaBytes = -1) {
  if (lumaBytes >= 0) {
    if (lumaBytes > bytes) lumaBytes = bytes;
    std::memset(data, 0, size_t(lumaBytes));
    std::memset(data + lumaBytes, 0x80, size_t(bytes - lumaBytes));
    return;
  }
  if (!yuy2) {
    std::memset(data, 0, size_t(bytes));
    return;
  }
  static const BYTE kPattern[4] = {0x00, 0x80, 0x00, 0x80};
  for (LONG i = 0; i < bytes; ++i) data[i] = kPattern[i & 3];
}

class CVideoSyncFilter;

class CVideoSyncInputPin : public CBaseSyncInputPin,
                           public CNoMixerPinConfig,
                           public IPinConnection,
                           public CNoVMRStreamControl {
 public:
  CVideoSyncInputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name)
      : CBaseSyncInputPin(object, filter, phr, name) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMixerPinConfig) return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
    if (riid == IID_IVPNotify) return GetInterface(static_cast<IVPNotify*>(this), ppv);
    if (riid == IID_IPinConnection) return GetInterface(static_cast<IPinConnection*>(this), ppv);
    if (riid == IID_IVMRVideoStreamControl) return GetInterface(static_cast<IVMRVideoStreamControl*>(this), ppv);
    return CBaseSyncInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  // IPinConnection
  STDMETHODIMP DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) override { return QueryAccept(pmt); }
  STDMETHODIMP NotifyEndOfStream(HANDLE) override { return S_OK; }
  STDMETHODIMP IsEndPin() override { return S_FALSE; }
  STDMETHODIMP DynamicDisconnect() override { return Disconnect(); }
};

class CVideoSyncOutputPin : public CBaseSyncOutputPin {
 public:
  using CBaseSyncOutputPin::CBaseSyncOutputPin;
};

class CVideoSyncFilter : public CBaseSyncFilter, public IzrmmVideoSync, public CNoVMRFilterConfig {
 public:
  CVideoSyncFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseSyncFilter(NAME("Video sync filter"), outer, CLSID_zrmmVideoSyncFilter, phr,
                        u"ZRMM Video Synchronization Filter", FALSE, TRUE) {}
  ~CVideoSyncFilter() override { ReleaseHeld(); }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IzrmmVideoSync) return GetInterface(static_cast<IzrmmVideoSync*>(this), ppv);
    if (riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
    return CBaseSyncFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  CBasePin* GetPin(int n) override {
    return PinOfPair<CVideoSyncInputPin, CVideoSyncOutputPin>(n, this, NAME("Video sync input pin"), u"Input",
                                                              NAME("Video sync output pin"), u"Output");
  }
  STDMETHODIMP GetClassID(CLSID* pClsID) override {
    CheckPointer(pClsID, E_POINTER);
    *pClsID = CLSID_zrmmOverlayMixerClass;
    return S_OK;
  }

  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mt) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
  using CBaseSyncFilter::Transform;
  HRESULT OnEndOfStream() override;
  LONGLONG RoundTimeOffset(LONGLONG offset) override {
    LONGLONG half = frameDuration_ / 2;
    if (half < 1) half = 1;
    return offset / half * half;
  }

 private:
  void ReleaseHeld() {
    if (held_) held_->Release();
    held_ = nullptr;
    heldUpstream_ = false;
  }
  // Whether the input allocator can spare the sample held for pacing.
  bool InputPoolHasRoom();
  HRESULT TakeProperties(IMediaSample* to, IMediaSample* from);
  // Holds `frame` (an input sample when `upstream`) after delivering the one held before.
  HRESULT Pace(IMediaSample* frame, bool upstream);
  // A held input sample is swapped for a copy in an output buffer.
  HRESULT HoldOwnCopy();
  HRESULT DeliverAtFrameRate(IMediaSample* frame, REFERENCE_TIME s, REFERENCE_TIME e);
  HRESULT MakeFrame(IMediaSample* frame, REFERENCE_TIME s, REFERENCE_TIME e, bool discontinuity, bool last);
  // Paints a frame of the output format black.
  void FillOutputBlack(BYTE* data, LONG bytes) const {
    VideoFormat f;
    const CMediaType& mt = m_pOutput->CurrentMediaType();
    const bool planar = ReadVideoFormat(&mt, &f) && f.planar;
    FillBlack(data, bytes, mt.subtype == MEDIASUBTYPE_YUY2, planar ? f.stride * f.height : -1);
  }

  CMediaType inputType_;
  LONGLONG frameDuration_ = kDefaultFrame;
  IMediaSample* held_ = nullptr;
  bool heldUpstream_ = false;  // held_ is an input sample, not an output buffer
  LONGLONG nextInput_ = 0;
  BOOL started_ = FALSE;
  LONGLONG nextOutput_ = 0;
  BOOL outputStarted_ = FALSE;
  BOOL blackAllowed_ = FALSE;
};

HRESULT CVideoSyncFilter::CheckInputType(const CMediaType* mt) {
  if (mt->majortype != MEDIATYPE_Video) return E_FAIL;
  const int expected = ExpectedBits(mt->subtype);
  if (expected == 0) return E_FAIL;
  VideoFormat f;
  if (!ReadVideoFormat(mt, &f)) return E_FAIL;
  if (expected > 0 ? f.bits != expected : (f.bits != 8 && f.bits != 12)) return E_FAIL;
  // The source rectangle must lie within the picture.
  const RECT* r = f.source;
  if (r->left < 0 || r->top < 0 || r->right < r->left || r->bottom < r->top || r->right > f.width ||
      r->bottom > f.height)
    return E_FAIL;
  return S_OK;
}

HRESULT CVideoSyncFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  if (out->majortype != in->majortype || out->subtype != in->subtype) return E_FAIL;
  if (out->formattype != FORMAT_VideoInfo2 && out->formattype != FORMAT_VideoInfo) return E_FAIL;
  VideoFormat fi, fo;
  if (!ReadVideoFormat(in, &fi) || !ReadVideoFormat(out, &fo) || fi.bits != fo.bits) return E_FAIL;
  // The target rectangle must lie within the output picture.
  const RECT* r = fo.target;
  if (r->left < 0 || r->top < 0 || r->right < r->left || r->bottom < r->top || r->right > fo.width ||
      r->bottom > fo.height)
    return E_FAIL;
  return S_OK;
}

HRESULT CVideoSyncFilter::GetMediaType(int position, CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  if (position < 0 || !m_pInput || !m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& in = m_pInput->CurrentMediaType();
  VideoFormat check;
  if (!ReadVideoFormat(&in, &check)) return VFW_S_NO_MORE_ITEMS;
  // Pictures whose display aspect is not their size's keep it: VIDEOINFOHEADER2 first, then
  // the plain header for peers that take no other.
  const bool aspect = HasPictureAspect(in);
  if (position > (aspect ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = pmt->Set(in);
  if (FAILED(hr)) return hr;
  if (in.formattype == FORMAT_VideoInfo2 && !(aspect && position == 0)) {
    // Without the 24 bytes between the first 48 and the bitmap header.
    constexpr ULONG kHead = 48, kGone = 24;
    const ULONG size = in.cbFormat - kGone;
    BYTE* format = pmt->ReallocFormatBuffer(size);
    if (!format) return E_OUTOFMEMORY;
    std::memcpy(format, in.pbFormat, kHead);
    std::memcpy(format + kHead, in.pbFormat + kHead + kGone, in.cbFormat - kHead - kGone);
    pmt->formattype = FORMAT_VideoInfo;
  } else if (in.formattype != FORMAT_VideoInfo && in.formattype != FORMAT_VideoInfo2) {
    return VFW_S_NO_MORE_ITEMS;
  }
  VideoFormat f;
  if (!ReadVideoFormat(pmt, &f)) return VFW_S_NO_MORE_ITEMS;
  auto* vi = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);  // the fields both headers start with
  vi->rcSource = RECT{};
  vi->rcTarget = RECT{};
  vi->AvgTimePerFrame = FrameDurationOf(vi->AvgTimePerFrame);
  if (vi->dwBitRate == 0) {
    LONGLONG size = pmt->GetSampleSize();
    if (size == 0) size = f.imageBytes;
    vi->dwBitRate = DWORD(size * 80000000 / vi->AvgTimePerFrame);
  }
  return S_OK;
}

HRESULT CVideoSyncFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pAlloc, E_POINTER);
  ALLOCATOR_PROPERTIES request{};
  if (pProps) request = *pProps;
  request.cBuffers = kMinBuffers;
  request.cbBuffer = 1;
  request.cbAlign = 1;
  IMemAllocator* upstream = m_pInput ? m_pInput->PeekAllocator() : nullptr;
  if (m_pInput && m_pInput->IsConnected() && upstream) {
    ALLOCATOR_PROPERTIES in{};
    HRESULT hr = upstream->GetProperties(&in);
    if (FAILED(hr)) return hr;
    if (in.cBuffers > request.cBuffers) request.cBuffers = in.cBuffers;
    request.cbBuffer = in.cbBuffer < 1 ? 1 : in.cbBuffer;
    request.cbAlign = in.cbAlign < 1 ? 1 : in.cbAlign;
  }
  // A larger output picture than the input's needs larger buffers.
  VideoFormat out;
  if (m_pOutput && ReadVideoFormat(&m_pOutput->CurrentMediaType(), &out) && out.imageBytes > request.cbBuffer)
    request.cbBuffer = out.imageBytes;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer || actual.cbAlign < request.cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CVideoSyncFilter::CompleteConnect(PIN_DIRECTION dir, IPin*) {
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  if (dir != PINDIR_INPUT || IsStopped()) return S_OK;
  // A dynamic reconnection: the input's buffers take the new picture size.
  VideoFormat f;
  if (!ReadVideoFormat(&m_pInput->CurrentMediaType(), &f)) return E_FAIL;
  IMemAllocator* allocator = m_pInput->PeekAllocator();
  if (!allocator) return E_FAIL;
  {
    // The pool cannot change while a sample of it is held.
    CAutoLock lock(&m_csReceive);
    HRESULT hr = HoldOwnCopy();
    if (FAILED(hr)) return hr;
  }
  allocator->Decommit();
  ALLOCATOR_PROPERTIES request{}, actual{};
  HRESULT hr = allocator->GetProperties(&request);
  if (FAILED(hr)) return hr;
  request.cbBuffer = f.imageBytes;
  hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cbBuffer < request.cbBuffer) return E_FAIL;
  hr = allocator->Commit();
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_csReceive);
  inputType_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CVideoSyncFilter::StartStreaming() {
  started_ = outputStarted_ = blackAllowed_ = FALSE;
  nextInput_ = nextOutput_ = 0;
  inputType_ = m_pInput->CurrentMediaType();
  VideoFormat out;
  frameDuration_ = kDefaultFrame;
  if (ReadVideoFormat(&m_pOutput->CurrentMediaType(), &out)) frameDuration_ = FrameDurationOf(*out.avgTimePerFrame);
  return CBaseSyncFilter::StartStreaming();
}

HRESULT CVideoSyncFilter::StopStreaming() {
  ReleaseHeld();
  return CBaseSyncFilter::StopStreaming();
}

HRESULT CVideoSyncFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  CMediaType attached;
  if (GetAttachedMediaType(pIn, &attached) == S_OK) {
    // A type change in the stream is checked like a connection's type.
    if (CheckInputType(&attached) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    inputType_ = attached;
  }
  pOut->SetMediaType(nullptr);

  VideoFormat in, out;
  if (!ReadVideoFormat(&inputType_, &in) || !ReadVideoFormat(&m_pOutput->CurrentMediaType(), &out) ||
      in.bits != out.bits || in.planar != out.planar)
    return VFW_E_INVALIDMEDIATYPE;
  LONG srcW = 0, srcH = 0, dstW = 0, dstH = 0;
  RectSize(in.source, in, &srcW, &srcH);
  RectSize(out.target, out, &dstW, &dstH);
  // Neither picture may reach beyond its buffer.
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  if (FAILED(pIn->GetPointer(&src)) || FAILED(pOut->GetPointer(&dst))) return E_UNEXPECTED;
  const LONG inLength = pIn->GetActualDataLength();
  if (inLength < in.imageBytes || pIn->GetSize() < in.imageBytes) return VFW_E_BUFFER_OVERFLOW;
  if (pOut->GetSize() < out.imageBytes) return VFW_E_BUFFER_OVERFLOW;
  if (srcW > in.width || srcH > in.height || dstW > out.width || dstH > out.height) return VFW_E_INVALIDMEDIATYPE;

  const bool yuy2 = inputType_.subtype == MEDIASUBTYPE_YUY2;
  const bool even = yuy2 || in.planar || (inputType_.subtype == kSubtypeGrey && in.bits == 12);
  // The picture keeps the shape it shows at (its pixels may not be square) in the output's pixels:
  // shapeW x shapeH of them.
  int64_t inX = 0, inY = 0, outX = 0, outY = 0;
  PictureShape(inputType_, in.width, in.height, &inX, &inY);
  PictureShape(m_pOutput->CurrentMediaType(), out.width, out.height, &outX, &outY);
  const double shapeW = double(inX) * double(outY) * double(out.width);
  const double shapeH = double(inY) * double(outX) * double(out.height);
  // Worked out in doubles and bounded by the target before they become sizes: a stated aspect may
  // be far from any picture's.
  LONG fitW = dstW;
  const double tall = double(dstW) * shapeH / shapeW;
  LONG fitH = tall > double(dstH) ? dstH + 1 : LONG(tall);
  if (fitH > dstH) {
    fitH = dstH;
    fitW = LONG(std::min(double(dstW), double(dstH) * shapeW / shapeH));
  }
  // A whole input picture that is the whole output frame would be copied row by row unchanged:
  // the input sample itself is held and goes on instead.
  if (srcW == in.width && srcH == in.height && dstW == out.width && dstH == out.height && fitW == dstW &&
      fitH == dstH && in.width == out.width && in.height == out.height && in.stride == out.stride &&
      (in.bits % 8 == 0 || in.planar) && !(yuy2 && (in.width & 1)) && pIn != held_ && !m_pInput->IsReadOnly() &&
      InputPoolHasRoom()) {
    HRESULT hr = TakeProperties(pIn, pOut);
    if (FAILED(hr)) return hr;
    pIn->SetMediaType(nullptr);
    pIn->SetActualDataLength(out.imageBytes);
    hr = Pace(pIn, true);
    return FAILED(hr) ? hr : S_FALSE;
  }
  LONG x = 0, y = 0;
  if (fitW != dstW || fitH != dstH) {
    FillBlack(dst, out.imageBytes, yuy2, out.planar ? out.stride * out.height : -1);
    x = (dstW - fitW) / 2;
    y = (dstH - fitH) / 2;
    if (even) {
      x &= ~1;
      fitW &= ~1;
    }
    if (in.planar) {
      y &= ~1;
      fitH &= ~1;
    }
  }
  if (in.planar) {
    if (fitW > 0 && fitH > 0) {
      // Each plane on its own: luma at the fitted size, chroma at half of it.
      HRESULT hr = ResampleNearest(src, srcW, srcH, in.stride, dst + size_t(y) * out.stride + size_t(x), fitW, fitH,
                                   out.stride, 8, false);
      const size_t inLuma = size_t(in.stride) * in.height, inChroma = size_t(in.chromaWidth) * in.chromaHeight;
      const size_t outLuma = size_t(out.stride) * out.height, outChroma = size_t(out.chromaWidth) * out.chromaHeight;
      const size_t at = size_t(y / 2) * out.chromaWidth + size_t(x / 2);
      for (int plane = 0; plane < 2 && SUCCEEDED(hr); ++plane)
        hr = ResampleNearest(src + inLuma + plane * inChroma, (srcW + 1) / 2, (srcH + 1) / 2, in.chromaWidth,
                             dst + outLuma + plane * outChroma + at, (fitW + 1) / 2, (fitH + 1) / 2, out.chromaWidth, 8,
                             false);
      if (FAILED(hr)) return hr;
    }
  } else if (fitW > 0 && fitH > 0) {
    BYTE* area = dst + size_t(y) * out.stride + size_t(int64_t(x) * out.bits / 8);
    HRESULT hr = ResampleNearest(src, srcW, srcH, in.stride, area, fitW, fitH, out.stride, in.bits, yuy2);
    if (FAILED(hr)) return hr;
  }
  pOut->SetActualDataLength(out.imageBytes);
  HRESULT hr = Pace(pOut, false);
  return FAILED(hr) ? hr : S_FALSE;  // delivered by the pacing
}

bool CVideoSyncFilter::InputPoolHasRoom() {
  IMemAllocator* allocator = m_pInput->PeekAllocator();
  ALLOCATOR_PROPERTIES props{};
  return allocator && SUCCEEDED(allocator->GetProperties(&props)) && props.cBuffers >= kMinPassBuffers;
}

// The times and marks the base gave the output buffer, onto the input sample that replaces it.
HRESULT CVideoSyncFilter::TakeProperties(IMediaSample* to, IMediaSample* from) {
  REFERENCE_TIME s = 0, e = 0;
  const HRESULT timed = from->GetTime(&s, &e);
  HRESULT hr = timed == S_OK                 ? to->SetTime(&s, &e)
               : timed == VFW_S_NO_STOP_TIME ? to->SetTime(&s, nullptr)
                                             : to->SetTime(nullptr, nullptr);
  if (FAILED(hr)) return hr;
  to->SetSyncPoint(from->IsSyncPoint() == S_OK);
  to->SetPreroll(from->IsPreroll() == S_OK);
  to->SetDiscontinuity(from->IsDiscontinuity() == S_OK);
  return S_OK;
}

HRESULT CVideoSyncFilter::Pace(IMediaSample* frame, bool upstream) {
  if (held_) {
    REFERENCE_TIME hs = nextInput_, he = 0;
    if (FAILED(held_->GetTime(&hs, &he))) hs = nextInput_;
    if (!started_) {
      held_->SetDiscontinuity(TRUE);
      nextInput_ = hs;
      started_ = TRUE;
    } else {
      held_->SetDiscontinuity(FALSE);
    }
  }
  REFERENCE_TIME ns = nextInput_, ne = 0;
  if (FAILED(frame->GetTime(&ns, &ne))) ns = nextInput_;
  if (held_) {
    if (ns <= nextInput_) return S_OK;  // dropped; the held frame stays
    REFERENCE_TIME s = nextInput_, e = ns;
    held_->SetTime(&s, &e);
    HRESULT hr = DeliverAtFrameRate(held_, s, e);
    ReleaseHeld();
    nextInput_ = ns;
    if (FAILED(hr)) return hr;
  }
  frame->AddRef();
  held_ = frame;
  heldUpstream_ = upstream;
  return S_OK;
}

HRESULT CVideoSyncFilter::HoldOwnCopy() {
  if (!held_ || !heldUpstream_) return S_OK;
  IMediaSample* copy = nullptr;
  if (FAILED(m_pOutput->GetDeliveryBuffer(&copy, nullptr, nullptr, 0)) || !copy) return E_FAIL;
  const LONG length = held_->GetActualDataLength();
  BYTE* to = nullptr;
  BYTE* from = nullptr;
  HRESULT hr = S_OK;
  if (length < 0 || length > copy->GetSize() || FAILED(copy->GetPointer(&to)) || FAILED(held_->GetPointer(&from)))
    hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = TakeProperties(copy, held_);
  if (FAILED(hr)) {
    copy->Release();
    return hr;
  }
  if (length > 0) std::memcpy(to, from, size_t(length));
  copy->SetActualDataLength(length);
  copy->SetMediaType(nullptr);
  ReleaseHeld();
  held_ = copy;
  return S_OK;
}

HRESULT CVideoSyncFilter::DeliverAtFrameRate(IMediaSample* frame, REFERENCE_TIME s, REFERENCE_TIME e) {
  if (!outputStarted_) {
    // A first picture within the black lead of the start opens the time line at its own time:
    // copies of it ahead of that time would be pictures the source does not have.
    nextOutput_ = s > 0 && s < kBlackLead ? s : 0;
    blackAllowed_ = TRUE;
    outputStarted_ = TRUE;
  }
  const LONGLONG half = frameDuration_ / 2;
  if (e <= nextOutput_ + half) return S_OK;
  bool first = true;
  do {
    LONGLONG length = e - nextOutput_;
    if (length - frameDuration_ > 1 || frameDuration_ - length > 1) length = frameDuration_;
    if (nextOutput_ + kBlackLead >= s) blackAllowed_ = FALSE;
    const bool last = !(nextOutput_ + length + half < e);
    HRESULT hr = MakeFrame(frame, nextOutput_, nextOutput_ + length, first, last);
    if (FAILED(hr)) return hr;
    first = false;
    nextOutput_ += length;
  } while (nextOutput_ + half < e);
  return S_OK;
}

HRESULT CVideoSyncFilter::MakeFrame(IMediaSample* frame, REFERENCE_TIME s, REFERENCE_TIME e, bool discontinuity,
                                    bool last) {
  // A picture goes out in its own buffer without a copy the last time it is shown; the times
  // before are copies of it, taken while nothing downstream can have written into it.
  IMediaSample* out = nullptr;
  if (last && !blackAllowed_) {
    out = frame;
    out->AddRef();
  } else if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) {
    return E_FAIL;
  }
  out->SetTime(&s, &e);
  out->SetSyncPoint(frame->IsSyncPoint() == S_OK);
  out->SetPreroll(frame->IsPreroll() == S_OK);
  out->SetDiscontinuity(discontinuity && frame->IsDiscontinuity() == S_OK);
  out->SetMediaType(nullptr);
  out->SetMediaTime(nullptr, nullptr);
  const LONG length = frame->GetActualDataLength();
  BYTE* to = nullptr;
  BYTE* from = nullptr;
  if (length < 0 || length > out->GetSize() || FAILED(out->GetPointer(&to)) || FAILED(frame->GetPointer(&from))) {
    out->Release();
    return E_FAIL;
  }
  if (blackAllowed_)
    FillOutputBlack(to, length);
  else if (length > 0 && to != from)
    std::memcpy(to, from, size_t(length));
  out->SetActualDataLength(length);
  HRESULT hr = DeliverDownstream(out);
  out->Release();
  return hr;
}

HRESULT CVideoSyncFilter::OnEndOfStream() {
  if (!held_) return S_OK;
  if (!started_) {
    REFERENCE_TIME hs = nextInput_, he = 0;
    if (FAILED(held_->GetTime(&hs, &he))) hs = nextInput_;
    held_->SetDiscontinuity(TRUE);
    nextInput_ = hs;
    started_ = TRUE;
  }
  REFERENCE_TIME s = nextInput_, e = nextInput_ + frameDuration_;
  held_->SetTime(&s, &e);
  HRESULT hr = DeliverAtFrameRate(held_, s, e);
  ReleaseHeld();
  return hr;
}

}  // namespace

CUnknown* WINAPI CreateVideoSyncFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CVideoSyncFilter>(pUnk, phr);
}
