// The video renderer's window: frames handed over by the renderer's streaming thread are
// converted and scaled on that thread into a ready picture, which the window's own thread only
// draws into its backing store; the newest frame wins, so a slow window never makes a queue
// grow. The window's thread scales again only when its geometry changed since (resizing, a
// new destination). The renderer's IVideoWindow state (owner, position, visibility, full
// screen, message drain, border colour, cursor) is applied to the window on its own thread.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <uuids.h>
#include <zr_videosurface.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "com_object.h"
#include "ff_packed_scale.h"
#include "gdi_internal.h"
#include "ui_internal.h"
#include "win32/monitor.h"
#include "win32/window.h"

namespace zr::ui {

namespace {

// Messages the window posts to itself.
const UINT kVideoFrameMsg = WM_USER + 0x3F1;
const UINT kVideoStateMsg = WM_USER + 0x3F2;

// A frame's layout, as the renderer gave it.
struct FrameLayout {
  GUID subtype = GUID_NULL;
  LONG width = 0, height = 0;
  BOOL bottomUp = FALSE;
  LONG stride = 0;
};

// A frame's layout and bytes: the renderer's own, held by a reference, or a copy.
struct HeldFrame : FrameLayout {
  HeldFrame() = default;
  HeldFrame(const HeldFrame&) = delete;
  HeldFrame& operator=(const HeldFrame&) = delete;
  ~HeldFrame() { Keep(nullptr, nullptr); }

  const BYTE* Data() const { return keeper ? kept : bytes.empty() ? nullptr : bytes.data(); }
  void Keep(IUnknown* k, const BYTE* data) {
    if (k) k->AddRef();
    if (keeper) keeper->Release();
    keeper = k;
    kept = data;
  }

  std::vector<BYTE> bytes;
  IUnknown* keeper = nullptr;
  const BYTE* kept = nullptr;
};

// The bytes a frame of the layout needs (0 for a subtype not drawn).
size_t VideoFrameBytes(const FrameLayout& f) {
  if (f.width <= 0 || f.height <= 0 || f.stride <= 0) return 0;
  size_t rows = size_t(f.height), stride = size_t(f.stride);
  if (f.subtype == MEDIASUBTYPE_I420 || f.subtype == MEDIASUBTYPE_YV12)
    return stride * rows + 2 * (stride / 2) * ((rows + 1) / 2);
  return stride * rows;
}

AVPixelFormat VideoPixelFormat(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB32) return AV_PIX_FMT_BGR0;
  if (subtype == MEDIASUBTYPE_RGB24) return AV_PIX_FMT_BGR24;
  if (subtype == MEDIASUBTYPE_RGB565) return AV_PIX_FMT_RGB565LE;
  if (subtype == MEDIASUBTYPE_RGB555) return AV_PIX_FMT_RGB555LE;
  if (subtype == MEDIASUBTYPE_YUY2) return AV_PIX_FMT_YUYV422;
  if (subtype == MEDIASUBTYPE_UYVY) return AV_PIX_FMT_UYVY422;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) return AV_PIX_FMT_YUV420P;
  return AV_PIX_FMT_NONE;
}

int VideoBytesPerPixel(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_BGR0: return 4;
    case AV_PIX_FMT_BGR24: return 3;
    case AV_PIX_FMT_YUV420P: return 1;
    default: return 2;
  }
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What a picture is scaled for: the client area and the renderer's rectangles as the window's
// thread last applied them.
struct Geometry {
  RECT client{};
  RECT source{}, destination{};
  bool fullScreen = false;
  bool operator==(const Geometry& o) const {
    return SameRect(client, o.client) && SameRect(source, o.source) && SameRect(destination, o.destination) &&
           fullScreen == o.fullScreen;
  }
};

// A frame's picture, scaled for a geometry.
struct Picture {
  FrameLayout frame;
  QImage image;  // null: nothing to draw
  Geometry geometry;
};

// Where the picture goes in the client area: in full screen the whole area with the picture's
// aspect kept, else the renderer's destination (the whole area when it has none).
RECT DestinationOf(const Geometry& g, const FrameLayout& f) {
  const RECT& client = g.client;
  if (!g.fullScreen) {
    RECT dst = g.destination;
    return dst.right <= dst.left || dst.bottom <= dst.top ? client : dst;
  }
  LONG sw = g.source.right - g.source.left, sh = g.source.bottom - g.source.top;
  if (sw <= 0 || sh <= 0) {
    sw = f.width;
    sh = f.height;
  }
  LONG cw = client.right, ch = client.bottom;
  if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) return client;
  LONG w = cw, h = LONG((long long)cw * sh / sw);
  if (h > ch) {
    h = ch;
    w = LONG((long long)ch * sw / sh);
  }
  LONG x = (cw - w) / 2, y = (ch - h) / 2;
  return RECT{x, y, x + w, y + h};
}

// Pixels for a picture, each row padded so that swscale writes it whole in place (a tight row
// would go through scratch and be copied).
QImage NewPicture(int width, int height) {
  const int pitch = zrff::PackedScalePitch(width, 4);
  if (pitch == width * 4) return QImage(width, height, QImage::Format_RGB32);
  void* pixels = std::malloc(size_t(pitch) * size_t(height) + 64);
  if (!pixels) return QImage(width, height, QImage::Format_RGB32);
  return QImage(static_cast<uchar*>(pixels), width, height, pitch, QImage::Format_RGB32, std::free, pixels);
}

// Whether a picture's pixels can take a frame of the size as they are: not shared with the
// window's (writing would copy them first) and rows that swscale writes whole.
bool PictureFits(const QImage& image, int width, int height) {
  return image.width() == width && image.height() == height && image.isDetached() &&
         image.bytesPerLine() >= zrff::PackedScalePitch(width, 4);
}

// What one thread scales with: the contexts and buffers are kept from frame to frame.
struct Scaler {
  SwsContext* sws = nullptr;
  SwsContext* planar = nullptr;   // packed 4:2:2 to 4:2:0
  std::vector<uint8_t> scratch;   // rows too tight for swscale
  std::vector<uint8_t> planes;    // the 4:2:0 picture
  Scaler() = default;
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;
  ~Scaler() {
    sws_freeContext(sws);
    sws_freeContext(planar);
  }
};

// A packed 4:2:2 picture made smaller (most often 4:2:0 video whose chroma rows a decoder
// repeated) goes through 4:2:0 first, each pair of chroma rows averaged: swscale scales 4:2:0
// to RGB in about half the time, and the picture it makes is the same to the eye.
bool ThroughPlanar(AVPixelFormat format, int sw, int sh, int dh) {
  return (format == AV_PIX_FMT_YUYV422 || format == AV_PIX_FMT_UYVY422) && dh < sh && !((sw | sh) & 1);
}

// Converts the source rectangle of the frame (its bytes at base) into the destination's size,
// into out (its pixels reused when the size stays); out is null when there is nothing to show.
void ScalePicture(Scaler& sc, const FrameLayout& f, const BYTE* base, const Geometry& g, QImage& out) {
  RECT dst = DestinationOf(g, f);
  int dw = std::clamp<int>(dst.right - dst.left, 0, 16384), dh = std::clamp<int>(dst.bottom - dst.top, 0, 16384);
  RECT src = g.source;
  if (src.right <= src.left || src.bottom <= src.top) src = RECT{0, 0, f.width, f.height};
  src.left = std::clamp<LONG>(src.left, 0, f.width) & ~1;
  src.top = std::clamp<LONG>(src.top, 0, f.height) & ~1;
  src.right = std::clamp<LONG>(src.right, src.left, f.width);
  src.bottom = std::clamp<LONG>(src.bottom, src.top, f.height);
  int sw = src.right - src.left, sh = src.bottom - src.top;
  AVPixelFormat format = VideoPixelFormat(f.subtype);
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || format == AV_PIX_FMT_NONE || !base) {
    out = QImage();
    return;
  }
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  if (format == AV_PIX_FMT_YUV420P) {
    const int cs = f.stride / 2;
    const BYTE* y = base;
    const BYTE* c1 = base + size_t(f.stride) * f.height;
    const BYTE* c2 = c1 + size_t(cs) * ((f.height + 1) / 2);
    bool yv12 = f.subtype == MEDIASUBTYPE_YV12;
    planes[0] = y + size_t(src.top) * f.stride + src.left;
    planes[1] = (yv12 ? c2 : c1) + size_t(src.top / 2) * cs + src.left / 2;
    planes[2] = (yv12 ? c1 : c2) + size_t(src.top / 2) * cs + src.left / 2;
    strides[0] = f.stride;
    strides[1] = strides[2] = cs;
  } else {
    const int bpp = VideoBytesPerPixel(format);
    if (f.bottomUp) {
      // The top row of the picture is the last one stored.
      planes[0] = base + size_t(f.height - 1 - src.top) * f.stride + size_t(src.left) * bpp;
      strides[0] = -f.stride;
    } else {
      planes[0] = base + size_t(src.top) * f.stride + size_t(src.left) * bpp;
      strides[0] = f.stride;
    }
  }
  if (ThroughPlanar(format, sw, sh, dh)) {
    const size_t luma = size_t(sw) * size_t(sh), chroma = luma / 4;
    sc.planar = sws_getCachedContext(sc.planar, sw, sh, format, sw, sh, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (sc.planar) {
      if (sc.planes.size() < luma + 2 * chroma) sc.planes.resize(luma + 2 * chroma);
      uint8_t* p[4] = {sc.planes.data(), sc.planes.data() + luma, sc.planes.data() + luma + chroma};
      int ps[4] = {sw, sw / 2, sw / 2};
      sws_scale(sc.planar, planes, strides, 0, sh, p, ps);
      for (int i = 0; i < 3; ++i) {
        planes[i] = p[i];
        strides[i] = ps[i];
      }
      format = AV_PIX_FMT_YUV420P;
    }
  }
  sc.sws = sws_getCachedContext(sc.sws, sw, sh, format, dw, dh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                nullptr);
  if (!sc.sws) {
    out = QImage();
    return;
  }
  if (!PictureFits(out, dw, dh)) out = NewPicture(dw, dh);
  zrff::ScaleToPacked(sc.sws, planes, strides, sh, out.bits(), int(out.bytesPerLine()), dw, dh, 4, &sc.scratch);
}

// Gives a picture the pixels for a size, written once so that the memory is already in place
// when a frame is scaled into it.
void PreparePicture(QImage& image, QSize size) {
  if (size.isEmpty() || image.size() == size) return;
  image = NewPicture(size.width(), size.height());
  image.fill(Qt::black);
}

// The size of the picture for a destination (empty when not known yet).
QSize PictureSize(const RECT& r) {
  return QSize(std::clamp<int>(r.right - r.left, 0, 16384), std::clamp<int>(r.bottom - r.top, 0, 16384));
}

class VideoSurface final : public OneInterfaceObject<VideoSurface, IZrVideoSurface, IID_IZrVideoSurface> {
 public:
  explicit VideoSurface(HWND hwnd) : hwnd_(hwnd) {}

  // Any thread: keeps a copy of the frame (for scaling it again), converts and scales it for
  // the window's geometry, hands the picture over and asks the window to draw it, once.
  STDMETHODIMP DrawFrame(const ZrVideoFrame* frame) override {
    if (!frame || !frame->data) return E_POINTER;
    FrameLayout f;
    f.subtype = frame->subtype;
    f.width = frame->width;
    f.height = frame->height;
    f.bottomUp = frame->bottomUp;
    f.stride = frame->stride;
    size_t need = VideoFrameBytes(f);
    if (need == 0 || frame->size < need || VideoPixelFormat(frame->subtype) == AV_PIX_FMT_NONE) return E_INVALIDARG;
    std::lock_guard<std::mutex> w(workLock_);
    {
      std::lock_guard<std::mutex> l(latestLock_);
      static_cast<FrameLayout&>(latest_) = f;
      // The renderer's bytes are kept as they are; others are copied.
      latest_.Keep(frame->keeper, frame->data);
      if (frame->keeper) latest_.bytes.clear();
      else latest_.bytes.assign(frame->data, frame->data + need);
    }
    work_.frame = f;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!hwnd_) return S_OK;  // no window to show it any more
      work_.geometry = geometry_;
    }
    ScalePicture(workScaler_, f, frame->data, work_.geometry, work_.image);
    std::lock_guard<std::mutex> g(lock_);
    std::swap(pending_, work_);  // the buffers are reused all round
    havePending_ = true;
    if (hwnd_ && !framePosted_) framePosted_ = PostMessageW(hwnd_, kVideoFrameMsg, 0, 0) != FALSE;
    return S_OK;
  }

  STDMETHODIMP WindowChanged(const ZrVideoWindowState* state) override {
    if (!state) return E_POINTER;
    if (!state->fullScreen) PrepareForFrames(state->source, PictureSize(state->destination));
    std::lock_guard<std::mutex> g(lock_);
    state_ = *state;
    haveState_ = true;
    if (hwnd_ && !statePosted_) statePosted_ = PostMessageW(hwnd_, kVideoStateMsg, 0, 0) != FALSE;
    return S_OK;
  }

  // The window's thread from here on.
  void WindowGone() {
    std::lock_guard<std::mutex> g(lock_);
    hwnd_ = nullptr;
  }

  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class OneInterfaceObject<VideoSurface, IZrVideoSurface, IID_IZrVideoSurface>;
  ~VideoSurface() = default;
  void TakeFrame();
  void ApplyState();
  // Takes the window's geometry as it is now and scales the current frame for it, when its
  // picture was made for another.
  void Relayout();
  // Scales the newest frame for the geometry into the current picture.
  void ScaleLatest(const Geometry& g);
  // Before the first frame: the scaler's 4:2:0 copy gets room for a video of the source's size
  // and the pictures waiting for frames get their pixels, so that the first frames do not pay for fresh
  // memory. Any thread.
  void PrepareForFrames(const RECT& source, QSize picture);
  void Paint(HWND hwnd);
  bool DrainInput(UINT msg, WPARAM wParam, LPARAM lParam);
  ZrVideoWindowState State() {
    std::lock_guard<std::mutex> g(lock_);
    return state_;
  }

  std::mutex workLock_;  // DrawFrame: one frame at a time, taken before the others
  Picture work_;
  Scaler workScaler_;

  std::mutex latestLock_;
  HeldFrame latest_;  // the newest frame

  std::mutex lock_;  // what the threads hand each other
  HWND hwnd_;
  Picture pending_;
  bool havePending_ = false, framePosted_ = false;
  ZrVideoWindowState state_{};
  bool haveState_ = false, statePosted_ = false;
  Geometry geometry_;  // set by the window's thread

  // The window's thread only.
  Picture current_;
  bool haveCurrent_ = false;
  Scaler scaler_;
  bool fullScreen_ = false;
};

void VideoSurface::TakeFrame() {
  {
    std::lock_guard<std::mutex> g(lock_);
    framePosted_ = false;
    if (!havePending_) return;
    std::swap(current_, pending_);
    havePending_ = false;
  }
  haveCurrent_ = true;
  // Scaled for a geometry that has changed since: again here.
  if (!(current_.geometry == geometry_)) ScaleLatest(geometry_);
}

void VideoSurface::ScaleLatest(const Geometry& g) {
  std::lock_guard<std::mutex> l(latestLock_);
  current_.frame = latest_;
  ScalePicture(scaler_, latest_, latest_.Data(), g, current_.image);
  current_.geometry = g;
}

void VideoSurface::Relayout() {
  Geometry g;
  ZrVideoWindowState s = State();
  GetClientRect(hwnd_, &g.client);
  g.source = s.source;
  g.destination = s.destination;
  g.fullScreen = fullScreen_;
  {
    std::lock_guard<std::mutex> l(lock_);
    geometry_ = g;
  }
  if (!haveCurrent_) {
    PrepareForFrames(g.source, PictureSize(DestinationOf(g, FrameLayout{})));
    PreparePicture(current_.image, PictureSize(DestinationOf(g, FrameLayout{})));
    return;
  }
  if (current_.geometry == g) return;
  ScaleLatest(g);
}

void VideoSurface::PrepareForFrames(const RECT& source, QSize picture) {
  std::unique_lock<std::mutex> w(workLock_, std::try_to_lock);
  if (!w.owns_lock()) return;  // a frame is being drawn: too late
  {
    std::lock_guard<std::mutex> l(latestLock_);
    if (latest_.Data()) return;  // playing already
    // The renderer's frames are held, not copied: only the 4:2:0 copy of a packed frame that is
    // made smaller needs room.
    const size_t pixels = size_t(std::clamp<LONG>(source.right - source.left, 0, 4096)) *
                          size_t(std::clamp<LONG>(source.bottom - source.top, 0, 4096));
    if (workScaler_.planes.size() < pixels * 3 / 2) workScaler_.planes.resize(pixels * 3 / 2);
  }
  std::lock_guard<std::mutex> l(lock_);
  if (!hwnd_ || havePending_) return;
  PreparePicture(work_.image, picture);
  PreparePicture(pending_.image, picture);
}

void VideoSurface::Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  static const QImage none;
  const QImage& picture = haveCurrent_ ? current_.image : none;  // prepared pixels are not a picture yet
  RECT client{};
  GetClientRect(hwnd, &client);
  RECT dst = DestinationOf(current_.geometry, current_.frame);
  const COLORREF border = fullScreen_ ? RGB(0, 0, 0) : COLORREF(State().borderColor);
  const QRect all(0, 0, client.right, client.bottom);
  const QRect target(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
  if (auto dc = DcOf(hdc)) {
    Surface* pixels = dc->kind == DeviceContext::kWindow && !dc->wholeWindow ? dc->surface.get() : nullptr;
    if (pixels && !picture.isNull() && target == all && pixels->image.size() == picture.size() &&
        pixels->image.format() == picture.format()) {
      // The picture covers the window: the window's pixels become it, shared rather than copied.
      pixels->image = picture;
      dc->Drawn();
    } else {
      dc->Paint([&](QPainter& p) {
        QRegion rest = QRegion(all) - QRegion(picture.isNull() ? QRect() : target);
        for (const QRect& r : rest) p.fillRect(r, ToQColor(border));
        if (!picture.isNull()) p.drawImage(target.topLeft(), picture);
      });
    }
  }
  EndPaint(hwnd, &ps);
}

void VideoSurface::ApplyState() {
  ZrVideoWindowState s;
  {
    std::lock_guard<std::mutex> g(lock_);
    statePosted_ = false;
    if (!haveState_) return;
    s = state_;
  }
  HWND hwnd = hwnd_;
  HWND owner = reinterpret_cast<HWND>(s.owner);
  if (owner && !IsWindow(owner)) owner = nullptr;
  const LONG_PTR visibleBit = GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE;
  if (s.fullScreen) {
    if (!fullScreen_) {
      fullScreen_ = true;
      ShowCursor(FALSE);
    }
    // The whole monitor the owner (or the window) is on.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | visibleBit);
    if (GetParent(hwnd)) SetParent(hwnd, nullptr);
    SetWindowPos(hwnd, HWND_TOPMOST, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                 mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOW);
  } else {
    if (fullScreen_) {
      fullScreen_ = false;
      ShowCursor(TRUE);
    }
    LONG_PTR style = LONG_PTR(DWORD(s.windowStyle)) & ~LONG_PTR(WS_VISIBLE);
    if (owner) style = (style | WS_CHILD) & ~LONG_PTR(WS_POPUP);
    else style &= ~LONG_PTR(WS_CHILD);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | visibleBit);
    if (GetParent(hwnd) != owner) SetParent(hwnd, owner);
    SetWindowPos(hwnd, owner ? nullptr : HWND_NOTOPMOST, s.left, s.top, std::max<LONG>(s.width, 0),
                 std::max<LONG>(s.height, 0), SWP_NOACTIVATE | (owner ? SWP_NOZORDER : 0));
    ShowWindow(hwnd, s.visible ? SW_SHOWNA : SW_HIDE);
  }
  Relayout();
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool VideoSurface::DrainInput(UINT msg, WPARAM wParam, LPARAM lParam) {
  bool input = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
  if (!input) return false;
  HWND drain = reinterpret_cast<HWND>(State().messageDrain);
  if (!drain || !IsWindow(drain)) return false;
  PostMessageW(drain, msg, wParam, lParam);
  return true;
}

LRESULT VideoSurface::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (DrainInput(msg, wParam, lParam)) return 0;
  switch (msg) {
    case kVideoFrameMsg:
      TakeFrame();
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
      return 0;
    case kVideoStateMsg:
      ApplyState();
      UpdateWindow(hwnd);
      return 0;
    case WM_SIZE:
      Relayout();
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && (fullScreen_ || State().cursorHidden)) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // The renderer decides when its window goes; closing hides it.
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_ZR_VIDEO_WINDOW_DESTROY:
      DestroyWindow(hwnd);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK VideoWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* surface = reinterpret_cast<VideoSurface*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    surface = new VideoSurface(hwnd);  // the window's reference
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(surface));
    if (auto* host = static_cast<IZrVideoSurfaceHost*>(cs->lpCreateParams)) host->SetSurface(surface);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (!surface) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    surface->WindowGone();
    surface->Release();
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return surface->OnMessage(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterVideoWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = VideoWindowProc;
  wc.lpszClassName = ZR_VIDEO_WINDOW_CLASS;
  RegisterClassExW(&wc);  // once per process; again is refused and harmless
}

}  // namespace zr::ui
