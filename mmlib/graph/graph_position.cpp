// CGraphBuilder: positions, durations, rates, volume and balance over the graph's cached control
// interfaces, the dispatch between DVD, DVR and ordinary graphs, and the video window's layout.
#include "graph/graph_builder.h"

#include <cmath>

namespace {

// The largest video dimension the layout works with: far beyond any screen, small enough that
// the layout's sums of coordinates stay within 32 bits.
constexpr double kMaxDimension = 1 << 24;

// A dimension times the zoom, truncated towards zero.
LONG Zoomed(LONG value, double zoom) {
  // The product is held to the limit while still a double, because converting a double that
  // doesn't fit a LONG is undefined. Truncation drops the fraction: 721 at a zoom of 0.5 gives
  // 360.5 and so 360.
  double d = std::trunc(double(value) * zoom);
  return LONG(d > kMaxDimension ? kMaxDimension : d < -kMaxDimension ? -kMaxDimension : d);
}

}  // namespace

// ---- the cached interfaces ----

template <class I>
HRESULT CGraphBuilder::CachedGraphInterface(I** slot, I** out) {
  *out = nullptr;
  // Each failure leaves here as E_NOINTERFACE, whether the graph is missing or the query failed,
  // so callers can't tell the two apart.
  if (!m_graph) return E_NOINTERFACE;
  // The query runs on first use only. A failed one leaves the slot null, so the next call asks the
  // graph again.
  if (!*slot) {
    HRESULT hr = m_graph->QueryInterface(__uuidof(I), reinterpret_cast<void**>(slot));
    if (FAILED(hr) || !*slot) {
      *slot = nullptr;
      return E_NOINTERFACE;
    }
  }
  *out = *slot;
  // No reference is added for the caller: the slot keeps the one it got from the query, and the
  // wrappers below must not release what they are given.
  return S_OK;
}

HRESULT CGraphBuilder::MediaPosition(IMediaPosition** out) { return CachedGraphInterface(&m_mediaPosition, out); }
HRESULT CGraphBuilder::BasicAudio(IBasicAudio** out) { return CachedGraphInterface(&m_basicAudio, out); }
HRESULT CGraphBuilder::BasicVideo(IBasicVideo** out) { return CachedGraphInterface(&m_basicVideo, out); }

// ---- position wrappers (IMediaPosition: seconds) ----

HRESULT CGraphBuilder::GetCurrentPosition(GraphPositionInfo* info) {
  // Only the position field is written; the rest of the record stays as the caller set it up.
  if (!info) return E_POINTER;
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->get_CurrentPosition(&info->position);
}

HRESULT CGraphBuilder::SetCurrentPosition(double seconds) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->put_CurrentPosition(seconds);
}

HRESULT CGraphBuilder::GetDuration(double* seconds) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->get_Duration(seconds);
}

HRESULT CGraphBuilder::GetStopTime(double* seconds) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->get_StopTime(seconds);
}

HRESULT CGraphBuilder::SetStopTime(double seconds) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->put_StopTime(seconds);
}

HRESULT CGraphBuilder::GetRate(double* rate) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->get_Rate(rate);
}

HRESULT CGraphBuilder::SetRate(double rate) {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  return FAILED(hr) ? hr : p->put_Rate(rate);
}

// Turns the interface's LONG flag into S_OK for yes and S_FALSE for no. Both are success codes, so
// a caller has to compare with S_OK; SUCCEEDED would accept a no as well.
HRESULT CGraphBuilder::CanSeekForward() {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  if (FAILED(hr)) return hr;
  LONG can = 0;
  hr = p->CanSeekForward(&can);
  if (FAILED(hr)) return hr;
  return can ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::CanSeekBackward() {
  IMediaPosition* p;
  HRESULT hr = MediaPosition(&p);
  if (FAILED(hr)) return hr;
  LONG can = 0;
  hr = p->CanSeekBackward(&can);
  if (FAILED(hr)) return hr;
  return can ? S_OK : S_FALSE;
}

// ---- seeking wrappers (IMediaSeeking: the graph's time format) ----

HRESULT CGraphBuilder::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  // The positions count in the time format the graph uses at the time of the call, so a change
  // through SetTimeFormat alters what the same numbers mean.
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->SetPositions(current, currentFlags, stop, stopFlags);
}

HRESULT CGraphBuilder::CheckCapabilities(DWORD* capabilities) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->CheckCapabilities(capabilities);
}

HRESULT CGraphBuilder::GetTimeFormat(GUID* format) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->GetTimeFormat(format);
}

HRESULT CGraphBuilder::SetTimeFormat(const GUID* format) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->SetTimeFormat(format);
}

// S_FALSE, a success code, means that another format is in use, which is why GetMediaTimeDuration
// tests against S_OK rather than with FAILED.
HRESULT CGraphBuilder::IsUsingTimeFormat(const GUID* format) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->IsUsingTimeFormat(format);
}

HRESULT CGraphBuilder::GetSeekingPosition(LONGLONG* position) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->GetCurrentPosition(position);
}

HRESULT CGraphBuilder::GetSeekingDuration(LONGLONG* duration) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->GetDuration(duration);
}

HRESULT CGraphBuilder::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                         const GUID* sourceFormat) {
  IMediaSeeking* s;
  HRESULT hr = QueryMediaSeeking(&s);
  return FAILED(hr) ? hr : s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
}

// ---- audio and video ----

HRESULT CGraphBuilder::SetVolume(LONG volume) {
  IBasicAudio* a;
  HRESULT hr = BasicAudio(&a);
  return FAILED(hr) ? hr : a->put_Volume(volume);
}

HRESULT CGraphBuilder::SetBalance(LONG balance) {
  IBasicAudio* a;
  HRESULT hr = BasicAudio(&a);
  return FAILED(hr) ? hr : a->put_Balance(balance);
}

HRESULT CGraphBuilder::GetVideoSize(LONG* width, LONG* height) {
  IBasicVideo* v;
  HRESULT hr = BasicVideo(&v);
  return FAILED(hr) ? hr : v->GetVideoSize(width, height);
}

HRESULT CGraphBuilder::GetVideoWidth(LONG* width) {
  IBasicVideo* v;
  HRESULT hr = BasicVideo(&v);
  return FAILED(hr) ? hr : v->get_VideoWidth(width);
}

HRESULT CGraphBuilder::GetVideoHeight(LONG* height) {
  IBasicVideo* v;
  HRESULT hr = BasicVideo(&v);
  return FAILED(hr) ? hr : v->get_VideoHeight(height);
}

// ---- further position operations ----

HRESULT CGraphBuilder::GetMediaTimeDuration(LONGLONG* duration) {
  // The format is switched only when it differs, and it isn't put back: after this call the graph
  // counts in media time, that is in units of 100 nanoseconds.
  if (IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
    HRESULT hr = SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    if (FAILED(hr)) return hr;
  }
  return GetSeekingDuration(duration);
}

HRESULT CGraphBuilder::GetCurrentFrame(LONGLONG* frame) {
  if (!frame) return E_POINTER;
  if (HasDvdNavigator() == S_OK) return DvdGetCurrentFrame(frame);
  return FAILED(GetSeekingPosition(frame)) ? E_NOTIMPL : S_OK;
}

HRESULT CGraphBuilder::GetFrameDuration(LONGLONG* frames) {
  if (!frames) return E_POINTER;
  if (HasDvdNavigator() == S_OK) return DvdGetCurrentFrame(frames);
  if (IsDvrGraph() == S_OK) return GetMediaTimeDuration(frames);
  // The format in use is remembered first, since the switch to frames below is temporary and other
  // callers' positions depend on it.
  GUID kept = GUID_NULL;
  if (FAILED(GetTimeFormat(&kept))) return E_NOTIMPL;
  // A graph already counting frames is read as it stands: the duration is a frame count.
  if (kept == TIME_FORMAT_FRAME) return GetSeekingDuration(frames);
  // A graph that can't count frames refuses the format, which is reported as E_NOTIMPL with the
  // old format still in force.
  if (FAILED(SetTimeFormat(&TIME_FORMAT_FRAME))) return E_NOTIMPL;
  HRESULT hr = GetSeekingDuration(frames);
  // The old format is restored whether or not the duration could be read. The result returned is
  // that of the read, not of the restoring.
  SetTimeFormat(&kept);
  return hr;
}

HRESULT CGraphBuilder::GetMediaPosition(GraphPositionInfo* info) {
  if (!info) return E_POINTER;
  // The order decides: DVD is asked first, then DVR, and the ordinary path takes the rest. On that
  // last path just the position field is filled in.
  if (HasDvdNavigator() == S_OK) return DvdGetCurrentPosition(info);
  if (IsDvrGraph() == S_OK) return GetDvrPosition(info);
  return GetCurrentPosition(info);
}

HRESULT CGraphBuilder::SetMediaPosition(double seconds, BOOL flag) {
  if (HasDvdNavigator() == S_OK) return SetDvdPosition(seconds);
  // The flag matters to a DVR graph only; the other two paths drop it.
  if (IsDvrGraph() == S_OK) return SetDvrCurrentPosition(seconds, flag);
  return SetCurrentPosition(seconds);
}

HRESULT CGraphBuilder::GetMediaDuration(GraphPositionInfo* info) {
  if (!info) return E_POINTER;
  if (HasDvdNavigator() == S_OK) return DvdGetDuration(info);
  if (IsDvrGraph() == S_OK) return GetDvrDuration(info);
  // An ordinary graph fills in the duration alone, so a caller's preset of -1 remains when the
  // call fails before the interface is reached.
  return GetDuration(&info->duration);
}

// ---- the video window ----

HRESULT CGraphBuilder::SetVideoSizeFlags(DWORD bits, BOOL relayout) {
  m_videoSizeBits = bits;
  // The bits are stored before the layout, which reads them. Its result is dropped, so S_OK comes
  // back even when there is no window to lay out yet.
  if (relayout) LayoutVideoWindow();
  return S_OK;
}

HRESULT CGraphBuilder::SetVideoScale(double zoom, BOOL relayout) {
  // NaN differs from every number, itself included, so it can't slip past this comparison and is
  // caught by the test inside. Zero is accepted, negative and infinite values are not, and a
  // refused zoom changes nothing.
  if (zoom != m_zoom) {
    if (zoom < 0 || !std::isfinite(zoom)) return E_INVALIDARG;
    m_zoom = zoom;
  }
  if (relayout) LayoutVideoWindow();
  return S_OK;
}

HRESULT CGraphBuilder::GetAutoSize(SHORT* autoSize) {
  if (!autoSize) return E_POINTER;
  *autoSize = m_autoSize;
  return S_OK;
}

HRESULT CGraphBuilder::SetAutoSize(SHORT autoSize) {
  // Only a change between zero and nonzero is stored: with -1 held, setting 1 keeps the -1, and
  // GetAutoSize goes on returning it.
  if ((autoSize != 0) != (m_autoSize != 0)) m_autoSize = autoSize;
  return S_OK;
}

// Works from the native size in three steps: zoom, fit to the client area, place. Bits 0x040 and
// 0x080 zoom width and height; 0x004 and 0x008 let them grow to the client size, 0x001 and 0x002
// let them shrink to it; 0x100 keeps the aspect ratio; 0x010 and 0x020 centre across and down.
HRESULT CGraphBuilder::ComputeVideoRect(RECT* out, const RECT& client, DWORD bits) {
  if (!out) return E_POINTER;
  LONG W = 0, H = 0;
  // Without a video size the result is an empty rectangle at the client's top left corner, still
  // with S_OK, so LayoutVideoWindow can use it without a check.
  if (FAILED(GetVideoSize(&W, &H))) {
    *out = RECT{client.left, client.top, client.left, client.top};
    return S_OK;
  }
  W = Zoomed(W, 1.0);  // held to the layout's range
  H = Zoomed(H, 1.0);
  const LONG w0 = (bits & 0x040) ? Zoomed(W, m_zoom) : W;
  const LONG h0 = (bits & 0x080) ? Zoomed(H, m_zoom) : H;
  const LONG CW = client.right - client.left, CH = client.bottom - client.top;
  // The zoomed size decides whether a side is fitted at all. The ratio used further down is that
  // of the native size, so zooming one side only has no effect on a fitted picture that keeps its
  // ratio.
  const bool fitWidth = ((bits & 0x004) && w0 < CW) || ((bits & 0x001) && w0 > CW);
  const bool fitHeight = ((bits & 0x008) && h0 < CH) || ((bits & 0x002) && h0 > CH);
  // A native size of 0 has no aspect ratio to keep: the sides are then fitted each on its own.
  const bool keepRatio = (bits & 0x100) && W > 0 && H > 0;
  LONG w = w0, h = h0;
  if (!keepRatio) {
    if (fitWidth) w = CW;
    if (fitHeight) h = CH;
  } else if (fitWidth) {
    w = CW;
    // The product is taken in 64 bits, as two 32-bit sides could overflow. With 720x576 video, an
    // 800x600 client and bits 0x10F, the width becomes 800 and the height 800 * 576 / 720 = 640.
    h = LONG(LONGLONG(CW) * H / W);
    // If the height may shrink and is now too large, it becomes the side that leads: in the same
    // example 640 exceeds 600, so the width is 600 * 720 / 576 = 750. Without bit 0x002 the
    // picture would stay 640 high and reach beyond the client.
    if ((bits & 0x002) && h > CH) {
      w = LONG(LONGLONG(CH) * W / H);
      h = CH;
    }
  } else if (fitHeight) {
    h = CH;
    w = LONG(LONGLONG(CH) * W / H);
    // The mirror case, reached when the width needed no fitting of its own: 400x600 video in a
    // 400x800 client with bits 0x10B grows to 533x800, is then too wide, and returns to 400x600.
    if ((bits & 0x001) && w > CW) {
      w = CW;
      h = LONG(LONGLONG(CW) * H / W);
    }
  }
  // A picture wider than the client gets a start left of it, so that both sides are cut equally:
  // 1000 in a client from 0 to 800 starts at -100.
  const LONG x = (bits & 0x010) ? (client.left + client.right - w) / 2 : client.left;
  const LONG y = (bits & 0x020) ? (client.top + client.bottom - h) / 2 : client.top;
  *out = RECT{x, y, x + w, y + h};
  return S_OK;
}

HRESULT CGraphBuilder::SetVideoWindowPos(LONG left, LONG top, LONG width, LONG height) {
  if (!m_videoWindow) return E_NOINTERFACE;
  return m_videoWindow->SetWindowPosition(left, top, width, height);
}

HRESULT CGraphBuilder::GetVideoWindowHandle(HWND* window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  if (!m_videoWindow) return E_NOINTERFACE;
  OAHWND owner = 0;
  HRESULT hr = m_videoWindow->get_Owner(&owner);
  if (FAILED(hr)) return hr;
  *window = GetWindow(reinterpret_cast<HWND>(owner), GW_CHILD);
  return S_OK;
}

HRESULT CGraphBuilder::GetVideoWindowWidth(LONG* width) {
  if (!width) return E_POINTER;
  if (!m_videoWindow) return E_NOINTERFACE;
  // The frame window isn't used for the width itself; it is a precondition, as for the layout.
  if (!m_frameWindow.GetHwnd()) return E_FAIL;
  return m_videoWindow->get_Width(width);
}

HRESULT CGraphBuilder::GetVideoWindowHeight(LONG* height) {
  if (!height) return E_POINTER;
  if (!m_videoWindow) return E_NOINTERFACE;
  if (!m_frameWindow.GetHwnd()) return E_FAIL;
  return m_videoWindow->get_Height(height);
}

HRESULT CGraphBuilder::LayoutVideoWindow() {
  if (!m_videoWindow) return E_NOINTERFACE;
  HWND frame = m_frameWindow.GetHwnd();
  if (!frame) return E_FAIL;
  RECT client{};
  if (!GetClientRect(frame, &client)) return E_FAIL;
  RECT video{};
  ComputeVideoRect(&video, client, m_videoSizeBits);
  // SetWindowPosition takes a size and not a right and bottom edge, hence the differences.
  return m_videoWindow->SetWindowPosition(video.left, video.top, video.right - video.left, video.bottom - video.top);
}

// Makes the frame window fit the video, the reverse of LayoutVideoWindow. Only the zoom bits count
// here; the fitting bits have no say.
HRESULT CGraphBuilder::ApplyAutoSize() {
  if (!m_autoSize) return S_OK;
  HWND frame = m_frameWindow.GetHwnd();
  if (!frame) return E_FAIL;
  LONG w = 0, h = 0;
  HRESULT hr = GetVideoSize(&w, &h);
  if (FAILED(hr)) return hr;
  if (m_videoSizeBits & 0x040) w = Zoomed(w, m_zoom);
  if (m_videoSizeBits & 0x080) h = Zoomed(h, m_zoom);
  RECT client{}, outer{};
  if (!GetClientRect(frame, &client) || !GetWindowRect(frame, &outer)) return E_FAIL;
  // Borders and caption are measured as outer size less client size, then added to the video size.
  // An 816x639 window with an 800x600 client has 16 and 39 to add, so 640x480 video needs a
  // 656x519 window.
  const LONG extraW = (outer.right - outer.left) - (client.right - client.left);
  const LONG extraH = (outer.bottom - outer.top) - (client.bottom - client.top);
  SetWindowPos(frame, nullptr, 0, 0, w + extraW, h + extraH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

// The video window's position is kept relative to its owner's client area (the screen without
// an owner); it is taken to the screen and from there into the frame window's client area.
HRESULT CGraphBuilder::VideoWindowOffset(POINT* offset) {
  if (!m_videoWindow) return E_NOINTERFACE;
  HWND frame = m_frameWindow.GetHwnd();
  if (!frame) return E_FAIL;
  LONG left = 0, top = 0, width = 0, height = 0;
  HRESULT hr = m_videoWindow->GetWindowPosition(&left, &top, &width, &height);
  if (FAILED(hr)) return hr;
  OAHWND owner = 0;
  // The result isn't checked because the owner starts as 0: if nothing is written, the position is
  // treated as screen coordinates.
  m_videoWindow->get_Owner(&owner);
  POINT p{left, top};
  if (owner && !ClientToScreen(reinterpret_cast<HWND>(owner), &p)) return E_FAIL;
  if (!ScreenToClient(frame, &p)) return E_FAIL;
  *offset = p;
  return S_OK;
}

HRESULT CGraphBuilder::GetVideoWindowLeft(LONG* left) {
  if (!left) return E_POINTER;
  POINT p{};
  HRESULT hr = VideoWindowOffset(&p);
  if (SUCCEEDED(hr)) *left = p.x;
  return hr;
}

HRESULT CGraphBuilder::GetVideoWindowTop(LONG* top) {
  if (!top) return E_POINTER;
  POINT p{};
  HRESULT hr = VideoWindowOffset(&p);
  if (SUCCEEDED(hr)) *top = p.y;
  return hr;
}

HRESULT CGraphBuilder::VideoToFramePoints(POINT* points, int count) {
  POINT offset{};
  HRESULT hr = VideoWindowOffset(&offset);
  if (FAILED(hr)) return hr;
  // In full screen the points stay as they are. The offset is asked for before this test, so a
  // missing window is an error even then.
  if (m_fullScreenWindow || !points) return S_OK;
  for (int i = 0; i < count; ++i) {
    points[i].x += offset.x;
    points[i].y += offset.y;
  }
  return S_OK;
}

// The inverse of VideoToFramePoints: with an offset of (25, 0), the frame point (30, 5) becomes
// the video point (5, 5).
HRESULT CGraphBuilder::FrameToVideoPoints(POINT* points, int count) {
  POINT offset{};
  HRESULT hr = VideoWindowOffset(&offset);
  if (FAILED(hr)) return hr;
  if (m_fullScreenWindow || !points) return S_OK;
  for (int i = 0; i < count; ++i) {
    points[i].x -= offset.x;
    points[i].y -= offset.y;
  }
  return S_OK;
}
