// The video renderer: pacing and dropping, the kept frame, IBasicVideo2, IVideoWindow,
// IQualProp and the surface hook.
#include "video_renderer.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dshow_server.h"
#include "renderer_wait.h"
#include "win32/clock.h"

namespace zrrender {

// A kept frame's bytes, which a surface may hold on to past DrawFrame; made with the maker's
// reference.
class KeptFrame final : public CUnknown {
 public:
  // CUnknown starts its count at zero, so this adds the renderer's own reference. Without it the
  // first AddRef and Release pair by a surface would delete the object while frame_ or spare_
  // still pointed at it.
  KeptFrame() : CUnknown(NAME("Kept frame"), nullptr) { NonDelegatingAddRef(); }
  // Written only while Shared() is false. WritableFrame picks the object on that basis, because a
  // surface that holds a reference may still be reading these bytes.
  std::vector<BYTE> bytes;

  // Someone besides the renderer holds it.
  bool Shared() const { return __atomic_load_n(&m_cRef, __ATOMIC_ACQUIRE) > 1; }
};

namespace {

// Bounds width and height so that the size arithmetic stays within 32 bits: the largest 32-bit
// image is 16384 * 4 * 16384 = 1073741824 bytes, which fits both a DWORD and a LONG.
constexpr LONG kMaxDimension = 16384;
// A frame later than this behind its start, whose end has passed too, is dropped.
constexpr REFERENCE_TIME kLateLimit = 30 * 10000;
// However late the stream, a frame is drawn at least this often (stream time).
constexpr REFERENCE_TIME kDrawAtLeastEvery = UNITS;
// The kept frame's buffer is made ahead of the first frame up to this size.
constexpr DWORD kPreparedFrameBytes = 64u << 20;

bool IsPlanar(REFGUID s) { return IsEqualGUID(s, MEDIASUBTYPE_I420) || IsEqualGUID(s, MEDIASUBTYPE_YV12); }
bool IsPackedYuv(REFGUID s) { return IsEqualGUID(s, MEDIASUBTYPE_YUY2) || IsEqualGUID(s, MEDIASUBTYPE_UYVY); }

// Bits per pixel each accepted subtype has.
WORD BitsOf(REFGUID s) {
  if (IsEqualGUID(s, MEDIASUBTYPE_RGB32)) return 32;
  if (IsEqualGUID(s, MEDIASUBTYPE_RGB24)) return 24;
  if (IsEqualGUID(s, MEDIASUBTYPE_RGB565) || IsEqualGUID(s, MEDIASUBTYPE_RGB555)) return 16;
  if (IsPackedYuv(s)) return 16;
  if (IsPlanar(s)) return 12;
  // Zero marks a subtype that is not accepted; ParseVideoType refuses the type on it.
  return 0;
}

// The renderer's input pin. It differs from the base pin only in EndOfStream, which holds the
// streaming thread until the last drawn frame has had its full time on screen.
class VideoInputPin final : public CRendererInputPin {
 public:
  VideoInputPin(VideoRenderer* r, HRESULT* phr) : CRendererInputPin(r, phr, u"In"), video_(r) {}
  // The end of the stream is passed on once the last frame's time is over.
  STDMETHODIMP EndOfStream() override {
    // The wait must come before the base call, since that call starts the end-of-stream handling
    // and the last frame would otherwise be cut short.
    video_->WaitForLastFrame();
    return CRendererInputPin::EndOfStream();
  }

 private:
  // A plain pointer with no reference: the renderer makes this pin and keeps it in m_pInputPin, so
  // a reference back would form a cycle.
  VideoRenderer* video_;
};

BYTE Clip(int v) { return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One pixel of BT.601 video-range YUV as B, G, R, 0.
void YuvToBgrx(int y, int u, int v, BYTE* out) {
  // Fixed-point arithmetic with 8 fraction bits: 298/256 stretches luma 16..235 to 0..255, and the
  // added 128 rounds. For Y=81, U=90, V=240, c is 19370, d is -38 and e is 112. Blue is -110 >> 8
  // = -1, which Clip turns into 0; green is 2 >> 8 = 0; red is 65306 >> 8 = 255.
  int c = (y - 16) * 298, d = u - 128, e = v - 128;
  out[0] = Clip((c + 516 * d + 128) >> 8);
  out[1] = Clip((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = Clip((c + 409 * e + 128) >> 8);
  out[3] = 0;
}

// Copies by memcpy because the output position need not be aligned for a DWORD.
void StoreDword(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// Stores a result through an out pointer, or returns E_POINTER when the pointer is null. The
// IQualProp getters call it with stateLock_ held, so value is read under the lock.
template <class T>
HRESULT Put(T* out, T value) {
  CheckPointer(out, E_POINTER);
  *out = value;
  return S_OK;
}

}  // namespace

// ---- formats and DIBs ----

HRESULT ParseVideoType(const AM_MEDIA_TYPE* pmt, VideoFormat* out) {
  // CheckMediaType and SetMediaType both go through this function, so a type that is accepted on
  // checking is parsed by the same rules when it is set. The caller may pass a null out to check
  // only; out is written only on success.
  if (!pmt || !IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !pmt->pbFormat) return VFW_E_TYPE_NOT_ACCEPTED;
  WORD bits = BitsOf(pmt->subtype);
  if (!bits) return VFW_E_TYPE_NOT_ACCEPTED;
  VideoFormat f;
  BITMAPINFOHEADER bmi;
  // The length is tested before the copy, so a format block shorter than its header is refused and
  // not read past its end. Copying into a local also avoids relying on the alignment of pbFormat.
  if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    bmi = vih.bmiHeader;
    f.avgTimePerFrame = vih.AvgTimePerFrame;
    f.bitRate = vih.dwBitRate;
    f.bitErrorRate = vih.dwBitErrorRate;
  } else if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    VIDEOINFOHEADER2 vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    bmi = vih.bmiHeader;
    f.avgTimePerFrame = vih.AvgTimePerFrame;
    f.bitRate = vih.dwBitRate;
    f.bitErrorRate = vih.dwBitErrorRate;
    // The aspect ratio is taken only if both parts are nonzero and fit a LONG; otherwise the
    // picture's own width and height serve as the ratio further down.
    if (vih.dwPictAspectRatioX > 0 && vih.dwPictAspectRatioY > 0 && vih.dwPictAspectRatioX <= 0x7FFFFFFF &&
        vih.dwPictAspectRatioY <= 0x7FFFFFFF) {
      f.aspectX = LONG(vih.dwPictAspectRatioX);
      f.aspectY = LONG(vih.dwPictAspectRatioY);
    }
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The header must agree with the subtype: YV12, for example, is accepted only with a biBitCount
  // of 12. Later size computations use the subtype's value.
  if (bmi.biBitCount != bits) return VFW_E_TYPE_NOT_ACCEPTED;
  if (bmi.biWidth <= 0 || bmi.biWidth > kMaxDimension) return VFW_E_TYPE_NOT_ACCEPTED;
  // The lower bound is tested here, before the height is negated below, so the negation cannot
  // overflow even for the smallest LONG.
  if (bmi.biHeight == 0 || bmi.biHeight > kMaxDimension || bmi.biHeight < -kMaxDimension)
    return VFW_E_TYPE_NOT_ACCEPTED;
  f.subtype = pmt->subtype;
  f.bits = bits;
  f.width = bmi.biWidth;
  f.height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
  if (IsPlanar(f.subtype)) {
    f.stride = f.width;
    // Each chroma plane covers 2x2 pixel blocks, rounded up for odd sizes. A 5x3 frame has planes
    // of 3x2 = 6 bytes, so the image takes 15 + 12 = 27 bytes. WritePackedDib finds the planes
    // with the same rounding, and the two must stay in step.
    DWORD chroma = DWORD((f.width + 1) / 2) * DWORD((f.height + 1) / 2);
    f.imageSize = DWORD(f.width) * DWORD(f.height) + 2 * chroma;
  } else if (IsPackedYuv(f.subtype)) {
    // Two neighbouring pixels share one four-byte group, so an odd width would leave half a group.
    // WritePackedDib relies on this when it writes pixels x and x + 1 together.
    if (f.width % 2) return VFW_E_TYPE_NOT_ACCEPTED;
    f.stride = f.width * 2;
    f.imageSize = DWORD(f.stride) * DWORD(f.height);
  } else {
    if (bmi.biCompression != BI_RGB && bmi.biCompression != BI_BITFIELDS) return VFW_E_TYPE_NOT_ACCEPTED;
    // Only for RGB does the sign of biHeight set the row order; YUV frames are read from the top
    // whichever sign they carry.
    f.bottomUp = bmi.biHeight > 0;
    // RGB rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, or 15
    // bytes, and take a stride of 16.
    f.stride = LONG(WIDTHBYTES(DWORD(f.width) * bits));
    f.imageSize = DWORD(f.stride) * DWORD(f.height);
  }
  // Reached with no ratio for VIDEOINFOHEADER, which carries none, and for VIDEOINFOHEADER2 with
  // an unusable one. Square pixels are assumed.
  if (!f.aspectX) {
    f.aspectX = f.width;
    f.aspectY = f.height;
  }
  if (out) *out = f;
  return S_OK;
}

namespace {
// True for the RGB subtypes, whose pixels go into a DIB as they are. The YUV subtypes are
// converted to 32-bit RGB instead.
bool DibKeepsFormat(const VideoFormat& f) {
  return IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB32) || IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB24) ||
         IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB565) || IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB555);
}
}  // namespace

DWORD PackedDibSize(const VideoFormat& f) {
  // The size must match what WritePackedDib writes, since GetCurrentImage checks the caller's
  // buffer against it. A 3x2 RGB565 frame takes a 40-byte header, 12 bytes of masks and two rows
  // of 8 bytes: 68 in all.
  WORD bits = DibKeepsFormat(f) ? f.bits : 32;
  DWORD masks = IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB565) ? 12 : 0;
  return DWORD(sizeof(BITMAPINFOHEADER)) + masks + WIDTHBYTES(DWORD(f.width) * bits) * DWORD(f.height);
}

void WritePackedDib(const VideoFormat& f, const BYTE* frame, BYTE* out) {
  // The caller provides PackedDibSize(f) bytes at out and a whole frame of f.imageSize bytes;
  // neither length is checked here. The result is always a bottom-up DIB, whatever the row order
  // of the source.
  const bool keep = DibKeepsFormat(f);
  const WORD bits = keep ? f.bits : 32;
  const bool is565 = IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB565);
  const DWORD rowBytes = WIDTHBYTES(DWORD(f.width) * bits);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = f.width;
  h.biHeight = f.height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = bits;
  // A 16-bit BI_RGB DIB means 5-5-5 by definition, so RGB555 needs no masks, while RGB565 has to
  // spell out its layout with BI_BITFIELDS.
  h.biCompression = is565 ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = rowBytes * DWORD(f.height);
  std::memcpy(out, &h, sizeof h);
  BYTE* bitsOut = out + sizeof h;
  if (is565) {
    // The red, green and blue masks, in the order BI_BITFIELDS requires. They lie between the
    // header and the pixels, so bitsOut moves on by 12 bytes.
    StoreDword(bitsOut, 0xF800);
    StoreDword(bitsOut + 4, 0x07E0);
    StoreDword(bitsOut + 8, 0x001F);
    bitsOut += 12;
  }
  const LONG w = f.width, height = f.height;
  for (LONG row = 0; row < height; ++row) {
    // DIB row `row` counts from the bottom; `src` is the frame's row from the top.
    LONG fromTop = height - 1 - row;
    BYTE* dst = bitsOut + size_t(row) * rowBytes;
    // Clears the padding at the end of the row too, which the pixel copy below does not reach: at
    // 24 bits and 5 pixels, 15 of the 16 bytes are copied.
    std::memset(dst, 0, rowBytes);
    if (keep) {
      // A bottom-up source already has the DIB's order and is copied row for row; a top-down one
      // is turned over. With height 4, DIB row 0 comes from source row 0 in the first case and
      // from source row 3 in the second.
      LONG srcRow = f.bottomUp ? row : fromTop;
      std::memcpy(dst, frame + size_t(srcRow) * size_t(f.stride), size_t(w) * (bits / 8));
      continue;
    }
    if (IsPackedYuv(f.subtype)) {
      const BYTE* s = frame + size_t(fromTop) * size_t(f.stride);
      bool yuy2 = IsEqualGUID(f.subtype, MEDIASUBTYPE_YUY2);
      for (LONG x = 0; x < w; x += 2) {
        const BYTE* q = s + size_t(x) * 2;
        // YUY2 stores a pair as Y0 U Y1 V and UYVY as U Y0 V Y1. Both pixels of the pair use the
        // same U and V.
        int y0 = yuy2 ? q[0] : q[1], u = yuy2 ? q[1] : q[0], y1 = yuy2 ? q[2] : q[3], v = yuy2 ? q[3] : q[2];
        YuvToBgrx(y0, u, v, dst + size_t(x) * 4);
        YuvToBgrx(y1, u, v, dst + size_t(x + 1) * 4);
      }
    } else {
      // The planes follow each other without padding: luma, then two chroma planes. I420 has U
      // first and YV12 has V first, so only the plane pointers are exchanged.
      LONG cw = (w + 1) / 2, ch = (height + 1) / 2;
      const BYTE* yPlane = frame;
      const BYTE* first = frame + size_t(w) * size_t(height);
      const BYTE* second = first + size_t(cw) * size_t(ch);
      bool i420 = IsEqualGUID(f.subtype, MEDIASUBTYPE_I420);
      const BYTE* uPlane = i420 ? first : second;
      const BYTE* vPlane = i420 ? second : first;
      for (LONG x = 0; x < w; ++x) {
        // Halving both coordinates gives the chroma sample of the 2x2 block. In a 5x3 frame the
        // bottom right pixel has x = 4 and fromTop = 2, so c = 1 * 3 + 2 = 5, the last byte of a
        // 6-byte plane.
        size_t c = size_t(fromTop / 2) * size_t(cw) + size_t(x / 2);
        YuvToBgrx(yPlane[size_t(fromTop) * size_t(w) + size_t(x)], uPlane[c], vPlane[c], dst + size_t(x) * 4);
      }
    }
  }
}

// ---- filter ----

CUnknown* CALLBACK VideoRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // Allocation failure gives null and E_OUTOFMEMORY. A failure inside the constructor is reported
  // only through phr, and the object is still returned, so the caller has to look at both.
  auto* r = new (std::nothrow) VideoRenderer(outer, phr);
  if (!r && phr) *phr = E_OUTOFMEMORY;
  return r;
}

VideoRenderer::VideoRenderer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_VideoRenderer, NAME("Video Renderer"), outer, phr), caption_(u"ActiveMovie Window") {
  // The window defaults are filled in before the window is created, because a surface may arrive
  // during that call and SetSurface sends it window_ at once.
  window_.windowStyle = LONG(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  window_.windowState = SW_SHOWNORMAL;
  window_.width = 240;
  window_.height = 180;
  // An auto-reset event, initially not signalled, which WaitForLastFrame lends to its wait.
  endEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!endEvent_ && phr) *phr = E_OUTOFMEMORY;
  // The window layer's window, which hands back a surface while it is made (none headless).
  videoHwnd_ = CreateWindowExW(0, ZR_VIDEO_WINDOW_CLASS, caption_.c_str(), DWORD(window_.windowStyle), 0, 0,
                               window_.width, window_.height, nullptr, nullptr, nullptr,
                               static_cast<IZrVideoSurfaceHost*>(this));
}

VideoRenderer::~VideoRenderer() {
  // The surface is let go first, so nothing draws from the frames after that. Releasing the frames
  // gives up only the renderer's references; one that a surface still holds lives until the
  // surface releases it.
  SetSurface(nullptr);
  if (frame_) frame_->NonDelegatingRelease();
  if (spare_) spare_->NonDelegatingRelease();
  if (videoHwnd_) {
    // DestroyWindow works only on the thread that created the window, so from another thread the
    // window is asked by message to destroy itself.
    if (GetWindowThreadProcessId(videoHwnd_, nullptr) == GetCurrentThreadId()) DestroyWindow(videoHwnd_);
    else PostMessageW(videoHwnd_, WM_ZR_VIDEO_WINDOW_DESTROY, 0, 0);
  }
  if (endEvent_) CloseHandle(endEvent_);
}

CBasePin* VideoRenderer::GetPin(int n) {
  // The single pin is made on first request, under the lock so that two callers cannot each make
  // one. If its constructor fails it is deleted and the pointer reset, so the caller gets null and
  // a later call tries again.
  CAutoLock lock(&m_ObjectCreationLock);
  if (n != 0) return nullptr;
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new (std::nothrow) VideoInputPin(this, &hr);
    if (m_pInputPin && FAILED(hr)) {
      delete m_pInputPin;
      m_pInputPin = nullptr;
    }
  }
  return m_pInputPin;
}

void VideoRenderer::WaitForLastFrame() {
  // Everything the wait needs is copied under the locks, and the wait itself runs with neither
  // held. Holding m_InterfaceLock through it would block a stop or a state change for as long as
  // the last frame lasts.
  IReferenceClock* clock = nullptr;
  REFERENCE_TIME base = 0, end = 0;
  {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State != State_Running) return;
    {
      std::lock_guard<std::mutex> g(stateLock_);
      // With no frame drawn since Active there is no end time to wait for, and the end of stream
      // goes on at once.
      if (!anyDrawn_) return;
      end = lastEnd_;
    }
    clock = m_pClock;
    // The graph may give the filter another clock during the wait, so this one is kept alive by
    // its own reference until the wait returns.
    if (clock) clock->AddRef();
    base = m_tStart;
  }
  // The base class sets m_ThreadSignal when a stop or a flush has to free the streaming thread,
  // which is why it is passed along with the end time.
  WaitForStreamTime(clock, base, end, m_ThreadSignal, endEvent_);
  if (clock) clock->Release();
}

STDMETHODIMP VideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IBasicVideo) || IsEqualIID(riid, IID_IBasicVideo2))
    return GetInterface(static_cast<IBasicVideo2*>(this), ppv);
  // Both IBasicVideo2 and IVideoWindow derive from IDispatch, so a plain cast would be ambiguous.
  // The IBasicVideo2 one is chosen, and it has to stay the same on every query.
  if (IsEqualIID(riid, IID_IDispatch)) return GetInterface(static_cast<IBasicVideo2*>(this), ppv);
  if (IsEqualIID(riid, IID_IVideoWindow)) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (IsEqualIID(riid, IID_IQualProp)) return GetInterface(static_cast<IQualProp*>(this), ppv);
  if (IsEqualIID(riid, IID_IZrVideoSurfaceHost)) return GetInterface(static_cast<IZrVideoSurfaceHost*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// The dispatch methods are present because the interfaces derive from IDispatch, but they offer no
// type information and no late binding. Clients have to call the interfaces directly.
STDMETHODIMP VideoRenderer::GetTypeInfoCount(UINT* pctinfo) { return Put<UINT>(pctinfo, 0); }
STDMETHODIMP VideoRenderer::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
  CheckPointer(pptinfo, E_POINTER);
  *pptinfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP VideoRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP VideoRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- connection ----

HRESULT VideoRenderer::CheckMediaType(const CMediaType* pmt) { return ParseVideoType(pmt, nullptr); }

HRESULT VideoRenderer::SetMediaType(const CMediaType* pmt) {
  VideoFormat f;
  HRESULT hr = ParseVideoType(pmt, &f);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    // After BreakConnect connected_ is false, so a new connection always goes through the size
    // handling, even at the old size. A format change while connected that keeps the size leaves
    // the rectangles and the window alone.
    bool sizeChanged = !connected_ || f.width != format_.width || f.height != format_.height;
    format_ = f;
    connected_ = true;
    if (sizeChanged) {
      if (defaultSource_) source_ = RECT{0, 0, f.width, f.height};
      else {
        // A source rectangle outside the new size falls back to the whole video.
        if (source_.right > f.width || source_.bottom > f.height) {
          source_ = RECT{0, 0, f.width, f.height};
          defaultSource_ = true;
        }
      }
      // The window follows the video's size until the application sets a width or height itself.
      // The destination is updated after this, since its default is the whole of the new window.
      if (!sizedByUser_) {
        window_.width = f.width;
        window_.height = f.height;
      }
      if (defaultDestination_) destination_ = RECT{0, 0, window_.width, window_.height};
    }
  }
  // Called only after stateLock_ is released: WindowChanged takes frameLock_ and then stateLock_,
  // and neither mutex is recursive. All code here that needs both takes them in that order.
  WindowChanged();
  return CBaseRenderer::SetMediaType(pmt);
}

// The kept frame's buffers, written before the first frame so that the first frames do not pay
// for fresh memory; the spare only with a surface, which holds one while the next is written.
// Not on connection: a graph builder connects renderers it tries and removes.
void VideoRenderer::PrepareFrames() {
  DWORD size = 0;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (!connected_) return;
    size = format_.imageSize;
  }
  std::lock_guard<std::mutex> k(frameLock_);
  // Once a frame has been kept, the buffers are in use and there is nothing to prepare. Frames
  // above the limit get their memory when the first one arrives.
  if (haveFrame_ || size > kPreparedFrameBytes) return;
  for (KeptFrame** b : {&frame_, &spare_}) {
    if (b == &spare_ && !surface_) break;
    if (!*b) *b = new (std::nothrow) KeptFrame;
    // The resize writes zeros through the whole buffer, so its pages are really there, and the
    // clear keeps the capacity. The assign in KeepFrame then fits without a new allocation. A
    // buffer that a surface holds is left untouched.
    if (*b && !(*b)->Shared() && (*b)->bytes.capacity() < size) {
      (*b)->bytes.resize(size);
      (*b)->bytes.clear();
    }
  }
}

HRESULT VideoRenderer::BreakConnect() {
  HRESULT hr = CBaseRenderer::BreakConnect();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> g(stateLock_);
  // Only the connection flag is cleared. The kept frame stays with its own format, so
  // GetCurrentImage and Repaint still work after a disconnect.
  connected_ = false;
  return hr;
}

bool VideoRenderer::Connected() { return connected_; }

// ---- streaming ----

REFERENCE_TIME VideoRenderer::Now() {
  // Gives the time in 100 ns units from the graph's clock, or from the monotonic clock if there is
  // none or it fails; that one counts microseconds, so 2000 becomes 20000.
  REFERENCE_TIME t = 0;
  if (m_pClock && SUCCEEDED(m_pClock->GetTime(&t))) return t;
  return REFERENCE_TIME(win32::CurrentClock().MonotonicUs()) * 10;
}

HRESULT VideoRenderer::Active() {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    // The quality figures cover one run from the stopped state: each time the filter leaves it,
    // the sums and counters start at zero. Clearing anyDrawn_ also makes the next drawn frame the
    // new firstDraw_ and exempts it from being dropped.
    drawn_ = dropped_ = 0;
    syncSum_ = syncSquares_ = gapSum_ = gapSquares_ = 0;
    syncCount_ = gapCount_ = 0;
    anyDrawn_ = false;
    // AutoShow: the window appears when the renderer leaves the stopped state.
    if (autoShow_) window_.visible = TRUE;
  }
  WindowChanged();
  PrepareFrames();
  return CBaseRenderer::Active();
}

HRESULT VideoRenderer::BeginFlush() {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    // WaitForLastFrame uses this value. If the old end were kept, an end of stream that follows a
    // seek without a new frame would wait for a time belonging to the old position.
    lastEnd_ = 0;  // the times after a flush start again
  }
  return CBaseRenderer::BeginFlush();
}

HRESULT VideoRenderer::StartStreaming() {
  // The base class schedules the frame held during pause from within this call, which leads
  // through ScheduleSample to ShouldDrawSampleNow. The flag tells that method which frame it is
  // dealing with.
  starting_ = true;
  HRESULT hr = CBaseRenderer::StartStreaming();
  starting_ = false;
  return hr;
}

BOOL VideoRenderer::ScheduleSample(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, end = 0;
  HRESULT hr = GetSampleTimes(pMediaSample, &start, &end);
  // FALSE tells the base class that the sample is not to be rendered; the rejection from
  // ShouldDrawSampleNow arrives here.
  if (FAILED(hr)) return FALSE;
  // S_OK means draw without waiting, so the event the streaming thread waits on is set here.
  // S_FALSE means the frame has to wait for its start time.
  if (hr == S_OK) {
    m_RenderEvent.Set();
    return TRUE;
  }
  // The start is stream time and m_tStart is the clock time at which the stream began; together
  // they give the moment to draw. The advise cookie goes into m_dwAdvise, where the base class
  // looks for it when it cancels a pending wait.
  return SUCCEEDED(AdviseOrSignal(m_pClock, REFERENCE_TIME(m_tStart), start, m_RenderEvent, &m_dwAdvise));
}

// Decides what happens to a frame: S_FALSE lets it wait for its start, S_OK draws it at once and
// VFW_E_SAMPLE_REJECTED drops it.
HRESULT VideoRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME* ptrStart, REFERENCE_TIME* ptrEnd) {
  if (starting_) return S_FALSE;  // the frame shown while paused is never dropped
  REFERENCE_TIME now = 0;
  if (FAILED(m_pClock->GetTime(&now))) return S_FALSE;
  REFERENCE_TIME start = REFERENCE_TIME(m_tStart) + *ptrStart;
  // An end before the start is treated as a frame of no length, so the lateness test below still
  // has a sensible end.
  REFERENCE_TIME end = REFERENCE_TIME(m_tStart) + std::max(*ptrEnd, *ptrStart);
  // Both conditions must hold before a frame counts as too late. A frame for 0 to 40 ms seen at 35
  // ms is over the 30 ms limit but still current, so it is drawn; at 45 ms it goes on to the next
  // test.
  if (now - start <= kLateLimit || now < end) return S_FALSE;
  std::lock_guard<std::mutex> g(stateLock_);
  // Keeps a picture moving when the stream cannot catch up: if the last drawn frame started at 2.0
  // s, late frames are dropped until one that starts at 3.0 s or later.
  if (!anyDrawn_ || *ptrStart - lastDrawnStart_ >= kDrawAtLeastEvery) return S_OK;  // late, but drawn now
  ++dropped_;
  return VFW_E_SAMPLE_REJECTED;
}

namespace {
// The sample's bytes when it holds a whole frame of the format.
BYTE* FrameBytes(IMediaSample* sample, const VideoFormat& f) {
  // The pointer leads into the sample's own buffer, so it is good only while the caller holds the
  // sample. Bytes beyond imageSize are allowed and ignored.
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return nullptr;
  LONG length = sample->GetActualDataLength();
  // A sample shorter than a frame is not drawn.
  if (length < 0 || DWORD(length) < f.imageSize || f.imageSize == 0) return nullptr;
  return data;
}
}  // namespace

bool VideoRenderer::KeepFrame(IMediaSample* sample, const VideoFormat& f) {
  BYTE* data = FrameBytes(sample, f);
  if (!data) return false;
  REFERENCE_TIME start = 0, end = 0;
  bool timed = SUCCEEDED(sample->GetTime(&start, &end));
  // The lock is held until DrawFrame returns, so neither the frame nor the surface can be replaced
  // meanwhile. A surface must therefore not call SetSurface, Repaint or GetCurrentImage from
  // inside DrawFrame: they take the same non-recursive mutex.
  std::lock_guard<std::mutex> g(frameLock_);
  KeptFrame* kept = WritableFrame();
  if (!kept) return false;
  // The bytes are copied because the sample goes back to its allocator after rendering and its
  // buffer is filled again. If no writable buffer was found, the earlier frame stays as it was.
  kept->bytes.assign(data, data + f.imageSize);
  frameFormat_ = f;
  frameStart_ = timed ? start : 0;
  haveFrame_ = true;
  if (surface_) {
    // The last member is the object that owns the bytes. A surface that wants them after DrawFrame
    // adds a reference to it, and that makes Shared() true for the next WritableFrame.
    ZrVideoFrame vf{f.subtype, f.width, f.height, f.bottomUp, f.stride, kept->bytes.data(), f.imageSize, frameStart_,
                    kept->GetNonDelegatingUnknown()};
    surface_->DrawFrame(&vf);
  }
  return true;
}

KeptFrame* VideoRenderer::WritableFrame() {
  // Called with frameLock_ held. With no surface holding on, the same buffer is used again and
  // again. If a surface holds frame A, the spare B is swapped in and A becomes the spare; once the
  // surface has moved on to B, A is free and is swapped back.
  if (frame_ && !frame_->Shared()) return frame_;
  if (spare_ && spare_->Shared()) {
    // Both buffers are held, so the renderer gives up its reference to the spare and makes a new
    // one. The old object goes away when its last holder releases it.
    spare_->NonDelegatingRelease();
    spare_ = nullptr;
  }
  if (!spare_) spare_ = new (std::nothrow) KeptFrame;
  // Nothing has been swapped yet, so frame_ is still the last complete frame for Repaint and
  // GetCurrentImage.
  if (!spare_) return nullptr;
  std::swap(frame_, spare_);
  return frame_;
}

void VideoRenderer::OnReceiveFirstSample(IMediaSample* pMediaSample) {
  // Keeps and shows the frame that arrives while paused. The counters are left alone, since the
  // base class passes the same sample to DoRenderSample once the graph runs.
  VideoFormat f;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    f = format_;
  }
  KeepFrame(pMediaSample, f);
}

HRESULT VideoRenderer::DoRenderSample(IMediaSample* pMediaSample) {
  VideoFormat f;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    f = format_;
  }
  // Checked before any counting, so a sample without a whole frame is not reported as drawn. S_OK
  // lets the stream carry on.
  if (!FrameBytes(pMediaSample, f)) return S_OK;
  REFERENCE_TIME start = 0, end = 0;
  bool timed = SUCCEEDED(pMediaSample->GetTime(&start, &end));
  REFERENCE_TIME now = Now();
  {
    // Counted before the surface sees the frame.
    std::lock_guard<std::mutex> g(stateLock_);
    // A gap needs two frames, so the first one only sets firstDraw_, and n frames give n - 1 gaps.
    if (anyDrawn_) {
      double gap = double(now - lastDraw_) / 10000.0;
      gapSum_ += gap;
      gapSquares_ += gap * gap;
      ++gapCount_;
    } else {
      firstDraw_ = now;
    }
    lastDraw_ = now;
    if (timed && m_pClock) {
      // Milliseconds between the due time and now, positive when late. With m_tStart at 50000000,
      // a start of 400000 and now at 50450000, the offset is 50000 units, or 5 ms.
      double offset = double(now - (REFERENCE_TIME(m_tStart) + start)) / 10000.0;
      syncSum_ += offset;
      syncSquares_ += offset * offset;
      ++syncCount_;
    }
    if (timed) {
      // lastDrawnStart_ feeds the once-a-second rule in ShouldDrawSampleNow and lastEnd_ the wait
      // at the end of the stream. A frame without times leaves both as they were.
      lastDrawnStart_ = start;
      lastEnd_ = std::max(start, end);
    }
    anyDrawn_ = true;
    ++drawn_;
  }
  // stateLock_ is free again here, so a surface may call GetWindowState from within DrawFrame.
  KeepFrame(pMediaSample, f);
  return S_OK;
}

// ---- IQualProp ----

STDMETHODIMP VideoRenderer::get_FramesDroppedInRenderer(int* pcFrames) {
  std::lock_guard<std::mutex> g(stateLock_);
  return Put(pcFrames, dropped_);
}

STDMETHODIMP VideoRenderer::get_FramesDrawn(int* pcFramesDrawn) {
  std::lock_guard<std::mutex> g(stateLock_);
  return Put(pcFramesDrawn, drawn_);
}

STDMETHODIMP VideoRenderer::get_AvgFrameRate(int* piAvgFrameRate) {
  std::lock_guard<std::mutex> g(stateLock_);
  // Frames per second times 100, over the time between the first and the last frame drawn.
  int rate = 0;
  // There is one interval fewer than there are frames: 26 frames with one second between first and
  // last give 25 * 100 = 2500, which is 25 frames per second. Fewer than two frames, or no time
  // between them, give 0.
  if (drawn_ > 1 && lastDraw_ > firstDraw_) rate = int(std::lround(double(drawn_ - 1) * 100.0 * UNITS / double(lastDraw_ - firstDraw_)));
  return Put(piAvgFrameRate, rate);
}

STDMETHODIMP VideoRenderer::get_Jitter(int* iJitter) {
  std::lock_guard<std::mutex> g(stateLock_);
  int j = 0;
  if (gapCount_ > 0) {
    // Standard deviation of the gaps in milliseconds, from the running sums alone. Gaps of 30 and
    // 50 give a mean of 40 and a mean square of 1700, so the result is the root of 1700 - 1600,
    // which is 10. The max keeps a tiny negative rounding error away from the root.
    double mean = gapSum_ / gapCount_;
    j = int(std::lround(std::sqrt(std::max(0.0, gapSquares_ / gapCount_ - mean * mean))));
  }
  return Put(iJitter, j);
}

STDMETHODIMP VideoRenderer::get_AvgSyncOffset(int* piAvg) {
  std::lock_guard<std::mutex> g(stateLock_);
  // The mean offset in milliseconds, positive when frames are drawn late; 0 when no frame had both
  // a time and a clock to compare with.
  return Put(piAvg, syncCount_ ? int(std::lround(syncSum_ / syncCount_)) : 0);
}

STDMETHODIMP VideoRenderer::get_DevSyncOffset(int* piDev) {
  std::lock_guard<std::mutex> g(stateLock_);
  int d = 0;
  if (syncCount_ > 0) {
    // Same computation as get_Jitter, over the sync offsets instead of the gaps.
    double mean = syncSum_ / syncCount_;
    d = int(std::lround(std::sqrt(std::max(0.0, syncSquares_ / syncCount_ - mean * mean))));
  }
  return Put(piDev, d);
}

// ---- IBasicVideo2 ----

#define ZR_NEED_CONNECTION()                        \
  std::lock_guard<std::mutex> g(stateLock_);         \
  if (!connected_) return VFW_E_NOT_CONNECTED

// Converts 100 ns units to seconds: 400000 becomes 0.04. The null check comes first in these
// getters, so a null pointer gives E_POINTER even without a connection.
STDMETHODIMP VideoRenderer::get_AvgTimePerFrame(REFTIME* p) {
  CheckPointer(p, E_POINTER);
  // The macro declares the lock guard in the enclosing block, so the lock also covers the reads
  // after it, up to the closing brace.
  ZR_NEED_CONNECTION();
  *p = double(format_.avgTimePerFrame) / UNITS;
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_BitRate(LONG* p) {
  CheckPointer(p, E_POINTER);
  // The rate is a DWORD in the format but a LONG in the interface, so the read below caps larger
  // values at 0x7FFFFFFF to keep them from turning negative.
  ZR_NEED_CONNECTION();
  *p = LONG(std::min<DWORD>(format_.bitRate, 0x7FFFFFFF));
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_BitErrorRate(LONG* p) {
  CheckPointer(p, E_POINTER);
  ZR_NEED_CONNECTION();
  *p = LONG(std::min<DWORD>(format_.bitErrorRate, 0x7FFFFFFF));
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_VideoWidth(LONG* p) {
  CheckPointer(p, E_POINTER);
  ZR_NEED_CONNECTION();
  *p = format_.width;
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_VideoHeight(LONG* p) {
  CheckPointer(p, E_POINTER);
  ZR_NEED_CONNECTION();
  *p = format_.height;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  CheckPointer(pWidth, E_POINTER);
  CheckPointer(pHeight, E_POINTER);
  ZR_NEED_CONNECTION();
  *pWidth = format_.width;
  *pHeight = format_.height;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetPreferredAspectRatio(LONG* plAspectX, LONG* plAspectY) {
  CheckPointer(plAspectX, E_POINTER);
  CheckPointer(plAspectY, E_POINTER);
  ZR_NEED_CONNECTION();
  *plAspectX = format_.aspectX;
  *plAspectY = format_.aspectY;
  return S_OK;
}

HRESULT VideoRenderer::SetSource(RECT r) {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (!connected_) return VFW_E_NOT_CONNECTED;
    // Within the video, and not empty.
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > format_.width ||
        r.bottom > format_.height)
      return E_INVALIDARG;
    source_ = r;
    // A rectangle equal to the whole video counts as the default again, so for a 640x480 video {0,
    // 0, 640, 480} will follow a later change of format.
    defaultSource_ = r.left == 0 && r.top == 0 && r.right == format_.width && r.bottom == format_.height;
  }
  WindowChanged();
  return S_OK;
}

HRESULT VideoRenderer::SetDestination(RECT r) {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (!connected_) return VFW_E_NOT_CONNECTED;
    // Unlike the source, the destination may lie partly or wholly outside the window; only an
    // empty or inverted rectangle is refused.
    if (r.right <= r.left || r.bottom <= r.top) return E_INVALIDARG;
    destination_ = r;
    defaultDestination_ = r.left == 0 && r.top == 0 && r.right == window_.width && r.bottom == window_.height;
  }
  WindowChanged();
  return S_OK;
}

namespace {
// Width and height stay at least 1 while one edge moves; LONG arithmetic cannot overflow
// (values outside the 32-bit range are refused).
bool Fits(LONGLONG v) { return v >= -0x7FFFFFFFLL && v <= 0x7FFFFFFFLL; }
}  // namespace

// Each setter changes one value of the rectangle and keeps the other three, so moving an edge
// keeps the size. The lock is released before the setter function is called, because that function
// takes it again. The sums are made in 64 bits and checked before they are narrowed.
#define ZR_RECT_PUT(name, rect, setter, edit)                 \
  STDMETHODIMP VideoRenderer::name(LONG value) {              \
    RECT r;                                                   \
    {                                                         \
      std::lock_guard<std::mutex> g(stateLock_);              \
      if (!connected_) return VFW_E_NOT_CONNECTED;            \
      r = rect;                                               \
    }                                                         \
    LONGLONG left = r.left, top = r.top;                      \
    LONGLONG width = r.right - r.left, height = r.bottom - r.top; \
    edit;                                                     \
    if (!Fits(left + width) || !Fits(top + height)) return E_INVALIDARG; \
    return setter(RECT{LONG(left), LONG(top), LONG(left + width), LONG(top + height)}); \
  }

// The result is checked as a whole, so order matters to callers: on a full 640x480 source, setting
// the left to 10 gives a right edge of 650 and is refused. The width has to be reduced first.
ZR_RECT_PUT(put_SourceLeft, source_, SetSource, left = value)
ZR_RECT_PUT(put_SourceTop, source_, SetSource, top = value)
ZR_RECT_PUT(put_SourceWidth, source_, SetSource, width = value)
ZR_RECT_PUT(put_SourceHeight, source_, SetSource, height = value)
ZR_RECT_PUT(put_DestinationLeft, destination_, SetDestination, left = value)
ZR_RECT_PUT(put_DestinationTop, destination_, SetDestination, top = value)
ZR_RECT_PUT(put_DestinationWidth, destination_, SetDestination, width = value)
ZR_RECT_PUT(put_DestinationHeight, destination_, SetDestination, height = value)
#undef ZR_RECT_PUT

#define ZR_RECT_GET(name, rect, expr)      \
  STDMETHODIMP VideoRenderer::name(LONG* p) { \
    CheckPointer(p, E_POINTER);             \
    ZR_NEED_CONNECTION();                   \
    const RECT& r = rect;                   \
    *p = expr;                              \
    return S_OK;                            \
  }

ZR_RECT_GET(get_SourceLeft, source_, r.left)
ZR_RECT_GET(get_SourceTop, source_, r.top)
ZR_RECT_GET(get_SourceWidth, source_, r.right - r.left)
ZR_RECT_GET(get_SourceHeight, source_, r.bottom - r.top)
ZR_RECT_GET(get_DestinationLeft, destination_, r.left)
ZR_RECT_GET(get_DestinationTop, destination_, r.top)
ZR_RECT_GET(get_DestinationWidth, destination_, r.right - r.left)
ZR_RECT_GET(get_DestinationHeight, destination_, r.bottom - r.top)
#undef ZR_RECT_GET

STDMETHODIMP VideoRenderer::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  // The sums are checked in 64 bits first, so the LONG additions in the next line cannot overflow.
  // SetSource then checks the rectangle against the video.
  if (!Fits(LONGLONG(Left) + Width) || !Fits(LONGLONG(Top) + Height)) return E_INVALIDARG;
  return SetSource(RECT{Left, Top, Left + Width, Top + Height});
}

STDMETHODIMP VideoRenderer::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (!Fits(LONGLONG(Left) + Width) || !Fits(LONGLONG(Top) + Height)) return E_INVALIDARG;
  return SetDestination(RECT{Left, Top, Left + Width, Top + Height});
}

STDMETHODIMP VideoRenderer::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  CheckPointer(pLeft, E_POINTER);
  CheckPointer(pTop, E_POINTER);
  CheckPointer(pWidth, E_POINTER);
  CheckPointer(pHeight, E_POINTER);
  ZR_NEED_CONNECTION();
  *pLeft = source_.left;
  *pTop = source_.top;
  *pWidth = source_.right - source_.left;
  *pHeight = source_.bottom - source_.top;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  CheckPointer(pLeft, E_POINTER);
  CheckPointer(pTop, E_POINTER);
  CheckPointer(pWidth, E_POINTER);
  CheckPointer(pHeight, E_POINTER);
  ZR_NEED_CONNECTION();
  *pLeft = destination_.left;
  *pTop = destination_.top;
  *pWidth = destination_.right - destination_.left;
  *pHeight = destination_.bottom - destination_.top;
  return S_OK;
}

STDMETHODIMP VideoRenderer::SetDefaultSourcePosition() {
  {
    // The inner block ends the lock before WindowChanged, which takes stateLock_ itself.
    ZR_NEED_CONNECTION();
    source_ = RECT{0, 0, format_.width, format_.height};
    defaultSource_ = true;
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::SetDefaultDestinationPosition() {
  {
    ZR_NEED_CONNECTION();
    destination_ = RECT{0, 0, window_.width, window_.height};
    defaultDestination_ = true;
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::IsUsingDefaultSource() {
  ZR_NEED_CONNECTION();
  // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED is true either
  // way.
  return defaultSource_ ? S_OK : S_FALSE;
}

STDMETHODIMP VideoRenderer::IsUsingDefaultDestination() {
  ZR_NEED_CONNECTION();
  return defaultDestination_ ? S_OK : S_FALSE;
}

STDMETHODIMP VideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG* pRetrieved, LONG*) {
  CheckPointer(pRetrieved, E_POINTER);
  *pRetrieved = 0;
  {
    ZR_NEED_CONNECTION();
  }
  // None of the accepted formats has a palette.
  return VFW_E_NO_PALETTE_AVAILABLE;
}

STDMETHODIMP VideoRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
  CheckPointer(pBufferSize, E_POINTER);
  std::lock_guard<std::mutex> g(frameLock_);
  // No frame has been kept yet, so there is neither an image nor a size to report.
  if (!haveFrame_) return E_UNEXPECTED;
  // Uses the format stored with the frame and not format_, which may already describe a newer
  // connection or size than the kept bytes. The lock keeps the streaming thread from replacing the
  // frame during the copy.
  DWORD need = PackedDibSize(frameFormat_);
  // A null buffer asks for the size only. Callers do this first, allocate that many bytes and call
  // again.
  if (!pDIBImage) {
    *pBufferSize = LONG(need);
    return S_OK;
  }
  if (*pBufferSize < 0 || DWORD(*pBufferSize) < need) return E_OUTOFMEMORY;
  WritePackedDib(frameFormat_, frame_->bytes.data(), reinterpret_cast<BYTE*>(pDIBImage));
  *pBufferSize = LONG(need);
  return S_OK;
}

// ---- IVideoWindow ----

void VideoRenderer::WindowChanged() {
  // Sends the surface a snapshot of the window. frameLock_ stays held during the call so the
  // surface cannot be replaced, while stateLock_ is released first so the surface may call
  // GetWindowState. Callers must hold neither lock.
  std::lock_guard<std::mutex> f(frameLock_);
  if (!surface_) return;
  ZrVideoWindowState state;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    state = window_;
    state.source = source_;
    state.destination = destination_;
  }
  surface_->WindowChanged(&state);
}

// The check argument is pasted in under the lock, where it can return an error or rewrite value
// before it is stored.
#define ZR_WINDOW_PUT(name, type, field, check) \
  STDMETHODIMP VideoRenderer::name(type value) { \
    {                                            \
      std::lock_guard<std::mutex> g(stateLock_); \
      check;                                     \
      field = value;                             \
    }                                            \
    WindowChanged();                             \
    return S_OK;                                 \
  }
#define ZR_WINDOW_GET(name, type, expr)          \
  STDMETHODIMP VideoRenderer::name(type* p) {    \
    CheckPointer(p, E_POINTER);                  \
    std::lock_guard<std::mutex> g(stateLock_);   \
    *p = expr;                                   \
    return S_OK;                                 \
  }

// (void)0 stands for no check. Of the two flags below, AutoShow takes any nonzero value and stores
// it as -1, while BackgroundPalette refuses all but 0 and -1.
ZR_WINDOW_PUT(put_WindowStyleEx, LONG, window_.windowStyleEx, (void)0)
ZR_WINDOW_GET(get_WindowStyleEx, LONG, window_.windowStyleEx)
ZR_WINDOW_GET(get_WindowStyle, LONG, window_.windowStyle)
ZR_WINDOW_PUT(put_AutoShow, LONG, autoShow_, value = value ? -1 : 0)
ZR_WINDOW_GET(get_AutoShow, LONG, autoShow_)
ZR_WINDOW_GET(get_WindowState, LONG, window_.windowState)
ZR_WINDOW_PUT(put_BackgroundPalette, LONG, backgroundPalette_,
              if (value != 0 && value != -1) return E_INVALIDARG)
ZR_WINDOW_GET(get_BackgroundPalette, LONG, backgroundPalette_)
ZR_WINDOW_GET(get_Visible, LONG, window_.visible ? -1 : 0)
ZR_WINDOW_PUT(put_Left, LONG, window_.left, (void)0)
ZR_WINDOW_GET(get_Left, LONG, window_.left)
ZR_WINDOW_PUT(put_Top, LONG, window_.top, (void)0)
ZR_WINDOW_GET(get_Top, LONG, window_.top)
ZR_WINDOW_GET(get_Width, LONG, window_.width)
ZR_WINDOW_GET(get_Height, LONG, window_.height)
ZR_WINDOW_PUT(put_Owner, OAHWND, window_.owner, (void)0)
ZR_WINDOW_GET(get_Owner, OAHWND, window_.owner)
ZR_WINDOW_PUT(put_MessageDrain, OAHWND, window_.messageDrain, (void)0)
ZR_WINDOW_GET(get_MessageDrain, OAHWND, window_.messageDrain)
ZR_WINDOW_PUT(put_BorderColor, LONG, window_.borderColor, (void)0)
ZR_WINDOW_GET(get_BorderColor, LONG, window_.borderColor)
ZR_WINDOW_GET(get_FullScreenMode, LONG, window_.fullScreen ? -1 : 0)
ZR_WINDOW_GET(IsCursorHidden, LONG, window_.cursorHidden ? -1 : 0)
#undef ZR_WINDOW_PUT
#undef ZR_WINDOW_GET

STDMETHODIMP VideoRenderer::put_Caption(BSTR strCaption) {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    caption_ = strCaption ? std::u16string(strCaption) : std::u16string();
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Caption(BSTR* strCaption) {
  CheckPointer(strCaption, E_POINTER);
  std::lock_guard<std::mutex> g(stateLock_);
  *strCaption = SysAllocStringLen(caption_.c_str(), UINT(caption_.size()));
  // The caller owns the string and frees it with SysFreeString. An empty caption still yields a
  // valid empty BSTR, so null here means only that memory ran out.
  return *strCaption ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP VideoRenderer::put_WindowStyle(LONG WindowStyle) {
  // Styles the renderer manages itself cannot be set.
  const DWORD refused = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE;
  if (DWORD(WindowStyle) & refused) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.windowStyle = WindowStyle;
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_WindowState(LONG WindowState) {
  if (WindowState < SW_HIDE || WindowState > SW_FORCEMINIMIZE) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    // Hiding leaves windowState as it was, so get_WindowState keeps reporting the last shown state
    // and put_Visible can bring the window back in it.
    if (WindowState == SW_HIDE) {
      window_.visible = FALSE;
    } else {
      window_.visible = TRUE;
      window_.windowState = WindowState;
    }
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Visible(LONG Visible) {
  // Automation booleans are 0 and -1. The value is stored as FALSE or TRUE, and get_Visible turns
  // it back into 0 or -1.
  if (Visible != 0 && Visible != -1) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.visible = Visible ? TRUE : FALSE;
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Width(LONG Width) {
  if (Width <= 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.width = Width;
    // From now on a new video size no longer resizes the window; see SetMediaType. A destination
    // still at its default keeps filling the window.
    sizedByUser_ = true;
    if (defaultDestination_) destination_ = RECT{0, 0, window_.width, window_.height};
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Height(LONG Height) {
  if (Height <= 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.height = Height;
    sizedByUser_ = true;
    if (defaultDestination_) destination_ = RECT{0, 0, window_.width, window_.height};
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_FullScreenMode(LONG FullScreenMode) {
  if (FullScreenMode != 0 && FullScreenMode != -1) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.fullScreen = FullScreenMode ? TRUE : FALSE;
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::SetWindowForeground(LONG Focus) {
  // Headless there is no focus to move.
  if (Focus != 0 && Focus != -1) return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP VideoRenderer::NotifyOwnerMessage(OAHWND, LONG uMsg, LONG_PTR, LONG_PTR) {
  // The owner passes on the messages a top-level window would have had; headless there is
  // nothing to redo for any of them (palette, colour and display changes, activation).
  switch (uMsg) {
    case WM_SYSCOLORCHANGE: case WM_DEVMODECHANGE: case WM_ACTIVATEAPP: case WM_DISPLAYCHANGE:
    case WM_QUERYNEWPALETTE: case WM_PALETTEISCHANGING: case WM_PALETTECHANGED:
      Repaint();
      return S_OK;
    default:
      return S_OK;
  }
}

STDMETHODIMP VideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width <= 0 || Height <= 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.left = Left;
    window_.top = Top;
    window_.width = Width;
    window_.height = Height;
    // All four values change under one lock and are reported once, so the surface does not see a
    // half-moved window.
    sizedByUser_ = true;
    if (defaultDestination_) destination_ = RECT{0, 0, Width, Height};
  }
  WindowChanged();
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  CheckPointer(pLeft, E_POINTER);
  CheckPointer(pTop, E_POINTER);
  CheckPointer(pWidth, E_POINTER);
  CheckPointer(pHeight, E_POINTER);
  std::lock_guard<std::mutex> g(stateLock_);
  *pLeft = window_.left;
  *pTop = window_.top;
  *pWidth = window_.width;
  *pHeight = window_.height;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  // Headless the window is never minimised or maximised on screen: its own position.
  return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}

STDMETHODIMP VideoRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) {
  CheckPointer(pWidth, E_POINTER);
  CheckPointer(pHeight, E_POINTER);
  ZR_NEED_CONNECTION();
  // Any size can be drawn; the video's own is the ideal.
  *pWidth = format_.width;
  *pHeight = format_.height;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) {
  // There are no scaling limits to report, so the largest ideal size is the same as the smallest:
  // the video's own.
  return GetMinIdealImageSize(pWidth, pHeight);
}

STDMETHODIMP VideoRenderer::HideCursor(LONG hide) {
  if (hide != 0 && hide != -1) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    window_.cursorHidden = hide ? TRUE : FALSE;
  }
  WindowChanged();
  return S_OK;
}

#undef ZR_NEED_CONNECTION

// ---- IZrVideoSurfaceHost ----

STDMETHODIMP VideoRenderer::SetSurface(IZrVideoSurface* surface) {
  {
    std::lock_guard<std::mutex> f(frameLock_);
    // The new surface is referenced before the old one is released, so setting the same surface
    // again cannot destroy it in between.
    if (surface) surface->AddRef();
    if (surface_) surface_->Release();
    surface_ = surface;
  }
  if (!surface) return S_OK;
  // Outside the block because both calls take frameLock_. The surface learns the window's size and
  // rectangles first and then gets the kept frame, if there is one, without waiting for the
  // stream.
  WindowChanged();
  Repaint();
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetWindowState(ZrVideoWindowState* state) {
  CheckPointer(state, E_POINTER);
  std::lock_guard<std::mutex> g(stateLock_);
  *state = window_;
  state->source = source_;
  state->destination = destination_;
  return S_OK;
}

STDMETHODIMP VideoRenderer::Repaint() {
  std::lock_guard<std::mutex> f(frameLock_);
  // S_FALSE says there is no frame yet. With a frame but no surface the call succeeds and does
  // nothing.
  if (!haveFrame_) return S_FALSE;
  if (surface_) {
    const VideoFormat& v = frameFormat_;
    ZrVideoFrame vf{v.subtype, v.width, v.height, v.bottomUp, v.stride, frame_->bytes.data(), v.imageSize, frameStart_,
                    frame_->GetNonDelegatingUnknown()};
    surface_->DrawFrame(&vf);
  }
  return S_OK;
}

// ---- registration ----

namespace {

// The arrays are static because the returned structure only points to them. The list names the
// same subtypes as BitsOf, and a new one has to be added in both places.
zrdshow::SystemFilterPins VideoRendererPins() {
  static const REGPINTYPES kTypes[] = {
      {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},  {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_I420},  {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}};
  static const REGFILTERPINS2 kPins[] = {
      {REG_PINFLAG_B_RENDERER, 1, sizeof kTypes / sizeof kTypes[0], kTypes, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

// MERIT_PREFERRED ranks above MERIT_NORMAL, so a graph builder tries this renderer before filters
// of normal merit.
const zrdshow::SystemClass g_videoRenderer(CLSID_VideoRenderer, u"Video Renderer",
                                           zrdshow::CreateObject<VideoRenderer::CreateInstance>, MERIT_PREFERRED,
                                           VideoRendererPins);

}  // namespace

}  // namespace zrrender
