// The video renderer's window, monitors and cursors of the window layer: frames a renderer is
// given land scaled in its window's pixels, full screen leaves the owner as it was, monitors
// enumerate and a monitor added later is seen, and the cursor follows the hit-test code.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <shellapi.h>
#include <zr_sysfilters.h>
#include <zr_videosurface.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ff_support.h"
#include "renderer_test_source.h"
#include "system_objects.h"
#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// Filled by RecordingProc for whichever window of the test class got the message, in order of
// arrival. It is shared by the whole process, so SetUp empties it and tests read it through
// SeenOf.
std::vector<MSG> g_seen;
// RecordingProc answers WM_NCHITTEST with this. A test that changes it affects all windows of the
// class until SetUp puts HTCLIENT back.
LRESULT g_hitTest = HTCLIENT;
HCURSOR g_ownCursor = nullptr;  // set by the window itself in WM_SETCURSOR when not null

// The names and point of the last WM_DROPFILES, read as an application reads them.
std::vector<std::u16string> g_dropped;
// In client coordinates of the window that took the drop, not of the widget the files were let go
// over.
POINT g_dropPoint{};

// Window procedure of the class that Make uses. The four recorded input and display messages still
// go on to DefWindowProcW, so recording does not change how the window behaves; WM_DROPFILES, the
// hit test and a cursor of the window's own are answered here.
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(w);
      g_dropped.clear();
      // The index 0xFFFFFFFF asks for the number of names instead of a name.
      UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        WCHAR name[260];
        // The returned length leaves out the closing null, so it is the length of the string to
        // store.
        UINT len = DragQueryFileW(drop, i, name, 260);
        g_dropped.emplace_back(name, len);
      }
      // The point has to be read before DragFinish, which frees the block behind the handle. The
      // handle kept in g_seen's wParam is therefore just a number and must not be queried.
      DragQueryPoint(drop, &g_dropPoint);
      DragFinish(drop);
      g_seen.push_back(MSG{h, m, w, l, 0, {}, 0});
      return 0;
    }
    case WM_DISPLAYCHANGE: case WM_LBUTTONDOWN: case WM_MOUSEMOVE: case WM_KEYDOWN:
    {
      MSG seen{};
      seen.hwnd = h;
      seen.message = m;
      seen.wParam = w;
      seen.lParam = l;
      g_seen.push_back(seen);
    }
      break;
    case WM_NCHITTEST:
      return g_hitTest;
    case WM_SETCURSOR:
      // Answering TRUE without calling DefWindowProcW keeps the default handling from replacing
      // this cursor with the class cursor or a sizing cursor.
      if (g_ownCursor) {
        SetCursor(g_ownCursor);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(h, m, w, l);
}

// Dispatches what is queued for this thread and returns once the queue is empty; it does not wait
// for messages still to come. Tests call it after a step whose effect arrives through the queue,
// such as painting or WM_DROPFILES.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Gives copies, so the result stays as it was when later messages are recorded.
std::vector<MSG> SeenOf(UINT msg) {
  std::vector<MSG> out;
  for (const MSG& s : g_seen)
    if (s.message == msg) out.push_back(s);
  return out;
}

// ffmpeg's picture: 32x16, the left half red, the right half blue, as raw I420.
const int kClipW = 32, kClipH = 16;

std::string ClipFolder() {
  // Built on the first call and shared from then on, so the clip, the references and the test
  // patterns of all tests end up in one folder.
  static zrtest::TempDir dir;  // removed when the program ends
  return dir.path();
}

std::string MakeRawClip() {
  std::string path = ClipFolder() + "/halves.yuv";
  // The word ok is printed after a successful exit of ffmpeg, which is how the next step tells
  // success from an error text. On failure the result is an empty string, and the tests check for
  // that.
  std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=16x16[a];color=c=blue:s=16x16[b];[a][b]hstack' "
      "-frames:v 1 -pix_fmt yuv420p -f rawvideo '" + path + "' 2>&1 && echo ok";
  return fftest::Run(cmd).find("ok") != std::string::npos ? fftest::ReadFile(path) : std::string();
}

// ffmpeg's own conversion of the picture (or of its mirror image) to 32-bit BGRA at the given size.
std::string ReferencePixels(int w, int h, bool mirrored = false) {
  // Size and mirroring are part of the name, so references for different windows do not overwrite
  // one another. The source is halves.yuv, which MakeRawClip must have written before.
  std::string out = ClipFolder() + "/ref_" + std::to_string(w) + "x" + std::to_string(h) + (mirrored ? "_m" : "") + ".bgra";
  std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kClipW) + "x" +
                    std::to_string(kClipH) + " -i '" + ClipFolder() + "/halves.yuv' -vf " + (mirrored ? "hflip," : "") +
                    "scale=" + std::to_string(w) + ":" + std::to_string(h) +
                    ":flags=bilinear -pix_fmt bgra -f rawvideo '" + out + "' 2>&1 && echo ok";
  // An empty result on failure has the wrong size for any picture, so DiffToReference reports the
  // largest difference and the test fails instead of comparing nothing.
  return fftest::Run(cmd).find("ok") != std::string::npos ? fftest::ReadFile(out) : std::string();
}

// The I420 picture mirrored left to right: blue on the left.
std::string Mirrored(const std::string& i420) {
  std::string out = i420;
  size_t at = 0;
  // Walks the luma plane and then the two chroma planes, which have half the width and height. For
  // 32x16 the planes start at 0, 512 and 640 and end at 768; `at` runs on across them.
  for (int plane = 0; plane < 3 && at < out.size(); ++plane) {
    const int w = plane ? kClipW / 2 : kClipW, h = plane ? kClipH / 2 : kClipH;
    // The check against the size stops at the last whole row, so a picture that is too short is
    // mirrored as far as it goes and not read past its end.
    for (int y = 0; y < h && at + size_t(w) <= out.size(); ++y, at += size_t(w))
      std::reverse(out.begin() + long(at), out.begin() + long(at) + w);
  }
  return out;
}

CMediaType I420Type(LONG w, LONG h) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_I420);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER v{};
  // In units of 100 ns: 400000 is 40 ms, or 25 frames a second.
  v.AvgTimePerFrame = 400000;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = h;
  v.bmiHeader.biPlanes = 1;
  // Each pixel has 8 bits of luma, and each block of four pixels shares two 8-bit chroma samples,
  // which adds 4 bits per pixel. That gives the size below: 32x16 takes 32 * 16 * 3 / 2 = 768
  // bytes.
  v.bmiHeader.biBitCount = 12;
  v.bmiHeader.biCompression = MAKEFOURCC('I', '4', '2', '0');
  v.bmiHeader.biSizeImage = DWORD(w * h * 3 / 2);
  mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  mt.SetSampleSize(v.bmiHeader.biSizeImage);
  return mt;
}

// Declared ahead because the fixture takes a reference to it before the class is defined.
class SurfaceCatcher;

// The suite starts the UI layer, COM and the window class once and makes the clip once. Each test
// then gets its own fixture object: windows come from Make or MakeVideoWindow, a running renderer
// from ShowPicture, and TearDown takes both away again.
class UiVideo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to be set before Initialize, because Qt picks its platform plugin when the application
    // object is created. A platform already named in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    // An I-beam differs from the default arrow, so the cursor test can tell that the class cursor
    // was really used.
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    // A system colour stands for a class brush as its index plus one, so that index 0 is not
    // mistaken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = u"ZrUiVideoTest";
    ASSERT_NE(RegisterClassW(&wc), 0);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Empty when ffmpeg failed. The suite still starts then, and the tests that need the picture
    // fail on their own check.
    raw_ = new std::string(MakeRawClip());
  }
  // Undoes SetUpTestSuite in reverse order; the UI layer goes last because the window class is
  // registered with it.
  static void TearDownTestSuite() {
    delete raw_;
    CoUninitialize();
    UnregisterClassW(u"ZrUiVideoTest", nullptr);
    zr::ui::Shutdown();
  }
  void SetUp() override {
    g_seen.clear();
    g_hitTest = HTCLIENT;
    g_ownCursor = nullptr;
    g_dropped.clear();
    // Kept so that TearDown can undo a test's SetDisplayMonitors, whose list outlives the fixture.
    monitors_ = win32::GetDisplayMonitors();
  }
  void TearDown() override {
    // The graph goes before the windows, so the renderer takes down its own window while the owner
    // still exists. After a test that already released it, this does nothing.
    ReleaseGraph();
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    // Empties the queue after the windows are gone, so messages posted to them are not left for
    // the next test. The monitor list follows last, when none of the test's windows is there to be
    // told of the change.
    Pump();
    win32::SetDisplayMonitors(monitors_);  // the list as Qt sees it again
  }
  // Windows made here belong to the fixture. A test may destroy one itself, and a child may go
  // with its parent, since TearDown asks IsWindow first.
  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(0, u"ZrUiVideoTest", u"test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }
  // A window of the video window class, its surface caught by host, and the state that shows it
  // as a visible child of owner (its size still to set).
  HWND MakeVideoWindow(SurfaceCatcher& host, HWND owner, ZrVideoWindowState* state) {
    // Created as a top-level window of 10x10. The owner, child style and size in `state` take
    // effect when the test hands the state to the surface's WindowChanged. The host goes in as the
    // creation parameter, and its surface is there as soon as the call returns.
    HWND video = CreateWindowExW(0, ZR_VIDEO_WINDOW_CLASS, u"video", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, &host);
    EXPECT_NE(video, nullptr);
    made_.push_back(video);
    *state = ZrVideoWindowState{};
    state->owner = reinterpret_cast<OAHWND>(owner);
    state->windowStyle = LONG(WS_CHILD | WS_CLIPSIBLINGS);
    state->windowState = SW_SHOWNORMAL;
    state->visible = TRUE;
    return video;
  }
  // The system video renderer showing the clip's picture (or `clip`, an I420 picture of clipW x
  // clipH), paused, in a window owned by `owner`.
  void ShowPicture(HWND owner, LONG w, LONG h, const std::string* clip = nullptr, LONG clipW = kClipW,
                   LONG clipH = kClipH) {
    // Another picture has to come with its own clipW and clipH, as the media type is built from
    // them. The graph members must be null on entry, because the calls below overwrite them; a
    // second picture in one test needs ReleaseGraph in between. A failed ASSERT leaves just this
    // helper, not the calling test.
    if (!clip) clip = raw_;
    ASSERT_FALSE(clip->empty()) << "ffmpeg made no picture";
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_VideoRenderer, &renderer_));
    renderer_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window_));
    renderer_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic_));
    rendertest::SourceConfig c;
    c.type = I420Type(clipW, clipH);
    // One frame of 40 ms is enough, since the graph is paused on it and never run.
    c.count = 1;
    c.duration = 400000;
    c.sampleBytes = LONG(clip->size());
    // The callback captures this copy, so it does not depend on how long the caller's string
    // lives.
    std::string bytes = *clip;
    // Copies the smaller of the buffer and the picture, so neither is overrun if their sizes
    // differ.
    c.fill = [bytes](int, BYTE* p, LONG n) { memcpy(p, bytes.data(), std::min<size_t>(size_t(n), bytes.size())); };
    rendertest::AddSourceAndRenderer(graph_, renderer_, u"Video Renderer", std::move(c), &source_, &stream_);
    // Owner, style and size come before the window is made visible, so it first appears as a child
    // in its final place.
    ASSERT_EQ(S_OK, window_->put_Owner(reinterpret_cast<OAHWND>(owner)));
    ASSERT_EQ(S_OK, window_->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS)));
    ASSERT_EQ(S_OK, window_->SetWindowPosition(0, 0, w, h));
    ASSERT_EQ(S_OK, window_->put_Visible(OATRUE));
    IMediaControl* control = nullptr;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    // Pause may report that the change is still under way, which is a success code other than
    // S_OK. GetState then waits up to 5000 ms for the paused state, which the renderer reaches
    // once it has a frame.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState st;
    EXPECT_EQ(S_OK, control->GetState(5000, &st));
    control->Release();
    Pump();
    // Takes the owner's first child as the renderer's window, so the owner must have no other
    // children at this point.
    video_ = GetWindow(owner, GW_CHILD);
    ASSERT_TRUE(video_);
  }
  // Stops the graph before letting go of it, since filters must not be released while running. All
  // the interface pointers end up null, so a second call finds nothing to do and ShowPicture can
  // be used again.
  void ReleaseGraph() {
    if (graph_) {
      IMediaControl* control = nullptr;
      graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
      control->Stop();
      control->Release();
    }
    // The interfaces queried from the renderer go first and the reference that created it goes
    // last, after the graph has given up its own.
    for (IUnknown** u : {reinterpret_cast<IUnknown**>(&window_), reinterpret_cast<IUnknown**>(&basic_),
                         reinterpret_cast<IUnknown**>(&graph_), reinterpret_cast<IUnknown**>(&source_),
                         reinterpret_cast<IUnknown**>(&renderer_)})
      if (*u) {
        (*u)->Release();
        *u = nullptr;
      }
    video_ = nullptr;
  }

  // Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite, and just read by the
  // tests.
  static std::string* raw_;
  std::vector<HWND> made_;
  std::vector<win32::DisplayMonitor> monitors_;
  IGraphBuilder* graph_ = nullptr;
  IBaseFilter* renderer_ = nullptr;
  IBaseFilter* source_ = nullptr;
  rendertest::TestStream* stream_ = nullptr;
  IVideoWindow* window_ = nullptr;
  IBasicVideo* basic_ = nullptr;
  // Belongs to the renderer, so it is not in made_ and ReleaseGraph merely forgets it.
  HWND video_ = nullptr;
};

std::string* UiVideo::raw_ = nullptr;

// The largest difference of the three colour channels; alpha is ignored. For (255,0,0) and
// (250,8,1) the differences are 5, 8 and 1, so the result is 8.
int Diff(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// How far a window's pixels are from ffmpeg's BGRA reference of the same size: the mean and the
// worst channel difference.
std::pair<double, int> DiffToReference(const QImage& got, const std::string& ref) {
  const int w = got.width(), h = got.height();
  // A reference of another size, an empty one included, counts as completely different and fails
  // any limit. For 96x48 the expected size is 96 * 48 * 4 = 18432 bytes.
  if (ref.size() != size_t(w) * size_t(h) * 4) return {255.0, 255};
  long total = 0;
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The reference rows follow each other without padding. Pixel (10, 24) of a 96 wide picture
      // is at (24 * 96 + 10) * 4 = 9256.
      const auto* p = reinterpret_cast<const uint8_t*>(ref.data()) + (size_t(y) * size_t(w) + size_t(x)) * 4;
      // The bytes are in the order blue, green, red, alpha, hence the indices from 2 down to 0.
      int d = Diff(got.pixel(x, y), qRgb(p[2], p[1], p[0]));
      total += d;
      worst = std::max(worst, d);
    }
  return {double(total) / (w * h), worst};
}

// Stands in for the renderer: keeps the surface the video window hands it.
class SurfaceCatcher final : public IZrVideoSurfaceHost {
 public:
  // Gives up the one reference SetSurface holds. Tests use the surface to drive the window as the
  // renderer would, with WindowChanged and DrawFrame.
  ~SurfaceCatcher() {
    if (surface) surface->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IZrVideoSurfaceHost)) {
      *ppv = static_cast<IZrVideoSurfaceHost*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed numbers and nothing is ever deleted, which is also why QueryInterface
  // hands out the pointer without counting. The object lives as long as the test's scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // on the test's stack
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetSurface(IZrVideoSurface* s) override {
    // The new surface is held before the old one is let go, so being given the same surface twice
    // cannot drop its last reference in between. Null clears the surface.
    if (s) s->AddRef();
    if (surface) surface->Release();
    surface = s;
    return S_OK;
  }
  // Reports an all-zero state, so the window learns its owner and size from WindowChanged alone.
  STDMETHODIMP GetWindowState(ZrVideoWindowState* state) override {
    *state = ZrVideoWindowState{};
    return S_OK;
  }
  STDMETHODIMP Repaint() override { return S_FALSE; }
  IZrVideoSurface* surface = nullptr;
};

// ---- the renderer's window ----

TEST_F(UiVideo, AFrameLandsScaledInTheVideoWindow) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 120);
  // Three times the clip's 32x16 in both directions, so the seam between red and blue falls at x =
  // 48.
  ShowPicture(owner, 96, 48);
  EXPECT_EQ(owner, GetParent(video_));
  EXPECT_TRUE(IsWindowVisible(video_));
  QImage got = zr::ui::BackingStore(video_);
  ASSERT_EQ(QSize(96, 48), got.size());
  // The two scalers need not round alike, above all at the seam. The mean limit holds for the
  // picture as a whole, while single pixels may be up to 39 off.
  auto [mean, worst] = DiffToReference(got, ReferencePixels(96, 48));
  EXPECT_LT(mean, 3.0);
  EXPECT_LT(worst, 40);
  // x = 10 and x = 85 are far from the seam, so the colours there must be nearly pure.
  EXPECT_LT(Diff(got.pixel(10, 24), qRgb(255, 0, 0)), 12);
  EXPECT_LT(Diff(got.pixel(85, 24), qRgb(0, 0, 255)), 12);

  // A larger window: the same picture scaled again, without a new frame.
  window_->SetWindowPosition(0, 0, 160, 80);
  Pump();
  // The image is fetched anew after each change; the earlier one shows the window as it was. At a
  // width of 160 the seam is at x = 80.
  got = zr::ui::BackingStore(video_);
  ASSERT_EQ(QSize(160, 80), got.size());
  EXPECT_LT(Diff(got.pixel(20, 40), qRgb(255, 0, 0)), 12);
  EXPECT_LT(Diff(got.pixel(140, 40), qRgb(0, 0, 255)), 12);

  // A destination inside the window: the rest has the border colour.
  window_->put_BorderColor(LONG(RGB(0, 255, 0)));
  // The picture now covers x from 40 to 120 and y from 20 to 60, with its seam at x = 80. So (5,
  // 5) and (150, 70) lie in the border, (50, 40) in red and (110, 40) in blue.
  basic_->SetDestinationPosition(40, 20, 80, 40);
  Pump();
  got = zr::ui::BackingStore(video_);
  EXPECT_EQ(qRgb(0, 255, 0), got.pixel(5, 5));
  EXPECT_EQ(qRgb(0, 255, 0), got.pixel(150, 70));
  EXPECT_LT(Diff(got.pixel(50, 40), qRgb(255, 0, 0)), 12);
  EXPECT_LT(Diff(got.pixel(110, 40), qRgb(0, 0, 255)), 12);

  // The picture the renderer keeps is the same one.
  LONG size = 0;
  // Without a buffer the call just reports the size needed.
  EXPECT_EQ(S_OK, basic_->GetCurrentImage(&size, nullptr));
  // With a header of 40 bytes the bound is 40 + 32 * 16 * 4 - 1 = 2087, so the size must be at
  // least the header plus the unscaled clip at 32 bits per pixel.
  EXPECT_GT(size, LONG(sizeof(BITMAPINFOHEADER) + kClipW * kClipH * 4 - 1));
}

// Widths that are no multiple of 16, shown at their own size: the picture matches ffmpeg's
// conversion of the frame, over the whole picture and its first and last 8 columns.
TEST_F(UiVideo, OddWidthsKeepEveryColumn) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 240, 120);
  const int h = 48;
  // Divided by 16 these leave 4 and 10 columns over. Both are even, as 4:2:0 chroma needs, but 170
  // has an odd chroma width of 85.
  for (int w : {180, 170}) {
    SCOPED_TRACE(w);
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string yuv = ClipFolder() + "/pattern_" + size + ".yuv";
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                              " -frames:v 1 -pix_fmt yuv420p -f rawvideo '" + yuv + "' && echo ok"));
    std::string clip = fftest::ReadFile(yuv);
    // The reference comes back through standard output. It has no error text mixed in, and the
    // size check below catches a run that failed or was cut short.
    std::string want = fftest::Run("ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s " + size + " -i '" + yuv +
                                   "' -sws_flags bilinear -pix_fmt bgra -f rawvideo -");
    ASSERT_EQ(size_t(w) * h * 4, want.size());
    ShowPicture(owner, w, h, &clip, w, h);
    // On a little-endian machine this format stores blue, green, red and a filler byte, the same
    // order as ffmpeg's bgra, so the bytes can be compared directly.
    QImage got = zr::ui::BackingStore(video_).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(QSize(w, h), got.size());
    const auto* ref = reinterpret_cast<const uint8_t*>(want.data());
    // The edges are measured on their own because a fault in a few columns would hardly show in
    // the mean of the whole picture. For 170 the ranges are 0 to 170, 0 to 8 and 162 to 170.
    for (auto [x0, x1] : {std::pair{0, w}, std::pair{0, 8}, std::pair{w - 8, w}})
      EXPECT_GT(fftest::Psnr(got.constBits(), got.bytesPerLine(), ref, w * 4, h, x0, x1, 4), 35.0) << x0;
    // The next width calls ShowPicture again. Without this the old references would be
    // overwritten, and the owner would still have the old video window as a child.
    ReleaseGraph();
    Pump();
  }
}

// A frame's bytes in a buffer of their own, counted while alive.
class KeptBytes final : public IUnknown {
 public:
  // Starts with one reference, which belongs to whoever created it. `live` goes up here and down
  // in the destructor, so it is the number of buffers still held by anyone.
  KeptBytes(std::string bytes, std::atomic<int>& live) : bytes_(std::move(bytes)), live_(live) { ++live_; }
  const BYTE* Data() const { return reinterpret_cast<const BYTE*>(bytes_.data()); }
  DWORD Size() const { return DWORD(bytes_.size()); }
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the object may be gone after the delete. The
    // counter is atomic since references are given up on the streaming thread as well as by the
    // window.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Private, so a buffer can end through Release alone and cannot be put on the stack.
  ~KeptBytes() { --live_; }
  std::string bytes_;
  std::atomic<int>& live_;
  std::atomic<ULONG> refs_{1};
};

TEST_F(UiVideo, FramesScaledOnTheStreamingThreadShowTheLastOneHandedOver) {
  ASSERT_FALSE(raw_->empty()) << "ffmpeg made no picture";
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 120);
  SurfaceCatcher host;
  ZrVideoWindowState state;
  HWND video = MakeVideoWindow(host, owner, &state);
  ASSERT_TRUE(video);
  ASSERT_TRUE(host.surface);
  state.width = 96;
  state.height = 48;
  state.destination = RECT{0, 0, 96, 48};
  state.borderColor = LONG(RGB(0, 255, 0));
  ASSERT_EQ(S_OK, host.surface->WindowChanged(&state));
  Pump();  // the window in its place: frames are scaled for it where they are handed over
  // The pixels made ready for the pictures are not shown before a frame comes.
  QImage empty = zr::ui::BackingStore(video);
  ASSERT_EQ(QSize(96, 48), empty.size());
  // With no frame yet the whole destination has the border colour, green, even though it covers
  // the window.
  EXPECT_EQ(qRgb(0, 255, 0), empty.pixel(48, 24));

  // The picture and its mirror image in turn, from another thread, while the window waits: the
  // last one handed over is the one shown, at the window's size.
  // Each comes in a buffer of its own that the window may hold (as the renderer's frames do),
  // given up by the thread once handed over: the window holds the last one only.
  const std::string pictures[2] = {*raw_, Mirrored(*raw_)};
  std::atomic<int> live{0};
  std::thread streaming([&] {
    // Six frames, k from 0 to 5. The last one has 5 % 2 = 1 and is the mirrored picture, which the
    // reference below is made for.
    for (int k = 0; k < 6; ++k) {
      auto* buffer = new KeptBytes(pictures[k % 2], live);
      ZrVideoFrame f{MEDIASUBTYPE_I420, kClipW, kClipH, FALSE, kClipW, buffer->Data(), buffer->Size(),
                     REFERENCE_TIME(k) * 400000, buffer};
      EXPECT_EQ(S_OK, host.surface->DrawFrame(&f));
      // Gives up the creator's reference. The buffer lives on just as long as the window holds one
      // of its own.
      buffer->Release();
    }
  });
  // This thread does not pump messages while it waits, so DrawFrame must return without needing
  // the window's thread; otherwise the join would never end.
  streaming.join();
  // Checked before Pump: five of the six buffers are already gone, so a replaced frame is let go
  // at the handover and not at the next paint.
  EXPECT_EQ(1, live.load());
  Pump();
  QImage got = zr::ui::BackingStore(video);
  ASSERT_EQ(QSize(96, 48), got.size());
  auto [mean, worst] = DiffToReference(got, ReferencePixels(96, 48, true));
  EXPECT_LT(mean, 3.0);
  EXPECT_LT(worst, 40);
  // Blue on the left tells the mirrored picture from the plain one, which would be red here.
  EXPECT_LT(Diff(got.pixel(10, 24), qRgb(0, 0, 255)), 12);

  // A new size: the window scales the frame it holds again.
  state.width = 160;
  state.height = 80;
  state.destination = RECT{0, 0, 160, 80};
  // No frame is handed over after this, so the match at 160x80 can come just from the frame the
  // window kept.
  ASSERT_EQ(S_OK, host.surface->WindowChanged(&state));
  Pump();
  got = zr::ui::BackingStore(video);
  ASSERT_EQ(QSize(160, 80), got.size());
  std::tie(mean, worst) = DiffToReference(got, ReferencePixels(160, 80, true));
  EXPECT_LT(mean, 3.0);
  EXPECT_LT(worst, 40);

  // A frame too short for its size is refused and the picture stays.
  ZrVideoFrame shortFrame{MEDIASUBTYPE_I420, kClipW, kClipH, FALSE, kClipW, reinterpret_cast<const BYTE*>(raw_->data()),
                          DWORD(raw_->size() / 2), 0, nullptr};
  // Half of the clip is 384 bytes, while I420 at 32x16 needs 768.
  EXPECT_EQ(E_INVALIDARG, host.surface->DrawFrame(&shortFrame));
  Pump();
  // x = 20 is still blue, the left half of the mirrored picture; the refused frame held rows of
  // the plain picture, with red there.
  EXPECT_LT(Diff(zr::ui::BackingStore(video).pixel(20, 40), qRgb(0, 0, 255)), 12);
}

// Packed 4:2:2 frames made smaller (the pictures of a 4:2:0 decode with each chroma row
// repeated, as decoders hand them on) match ffmpeg's conversion of the same frame, and a larger
// window then shows the frame it holds scaled again.
TEST_F(UiVideo, PackedFramesMadeSmallerMatchFfmpegs) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200);
  const int w = 176, h = 96;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // Pairs a media subtype with ffmpeg's name for the same byte layout.
  const struct {
    const GUID* subtype;
    const char* format;
  } kCases[] = {{&MEDIASUBTYPE_YUY2, "yuyv422"}, {&MEDIASUBTYPE_UYVY, "uyvy422"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    std::string packed = ClipFolder() + "/pattern_" + c.format + ".raw";
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                              ",format=yuv420p,scale=flags=neighbor,format=" + c.format + " -frames:v 1 -f rawvideo '" +
                              packed + "' && echo ok"));
    std::string frame = fftest::ReadFile(packed);
    // Packed 4:2:2 takes two bytes per pixel: 176 * 96 * 2 = 33792.
    ASSERT_EQ(size_t(w) * h * 2, frame.size());
    // A new host and window for each format, so a frame left from the format before cannot make a
    // case pass.
    SurfaceCatcher host;
    ZrVideoWindowState state;
    HWND video = MakeVideoWindow(host, owner, &state);
    ASSERT_TRUE(video);
    ASSERT_TRUE(host.surface);
    // The order matters: 240x128 is larger than the 176x96 frame and comes last, when the window
    // holds the frame drawn at 88x48.
    for (auto [dw, dh] : {std::pair{120, 64}, std::pair{88, 48}, std::pair{240, 128}}) {
      SCOPED_TRACE(dw);
      state.width = dw;
      state.height = dh;
      state.destination = RECT{0, 0, dw, dh};
      ASSERT_EQ(S_OK, host.surface->WindowChanged(&state));
      Pump();
      // The larger size scales the frame the window holds; the others draw a new one.
      if (dw < w) {
        // A row is w * 2 = 352 bytes. The frame has no owner object to keep its bytes alive;
        // `frame` stays in scope through all three sizes.
        ZrVideoFrame f{*c.subtype, w, h, FALSE, w * 2, reinterpret_cast<const BYTE*>(frame.data()),
                       DWORD(frame.size()), 0, nullptr};
        ASSERT_EQ(S_OK, host.surface->DrawFrame(&f));
        Pump();
      }
      // The reference is scaled from the packed file itself, so both sides start from the same
      // chroma.
      std::string want = fftest::Run("ffmpeg -nostdin -v error -f rawvideo -pix_fmt " + std::string(c.format) +
                                     " -s " + size + " -i '" + packed + "' -vf scale=" + std::to_string(dw) + ":" +
                                     std::to_string(dh) + ":flags=bilinear -pix_fmt bgra -f rawvideo -");
      ASSERT_EQ(size_t(dw) * dh * 4, want.size());
      QImage got = zr::ui::BackingStore(video).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(QSize(dw, dh), got.size());
      EXPECT_GT(fftest::Psnr(got.constBits(), got.bytesPerLine(), reinterpret_cast<const uint8_t*>(want.data()), dw * 4,
                             dh, 0, dw, 4),
                33.0);
    }
  }
}

TEST_F(UiVideo, FullScreenCoversTheMonitorAndGivesTheOwnerItsVideoBack) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 200, 120);
  ShowPicture(owner, 80, 40);
  RECT ownerBefore{};
  GetWindowRect(owner, &ownerBefore);
  // An offset other than 0 makes it visible later whether the old place in the owner was restored.
  window_->SetWindowPosition(10, 5, 80, 40);
  Pump();

  ASSERT_EQ(S_OK, window_->put_FullScreenMode(OATRUE));
  Pump();
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi));
  RECT r{};
  GetWindowRect(video_, &r);
  // While it covers the monitor the window is a top-level one, which is why the way back has to
  // restore both the parent and WS_CHILD.
  EXPECT_EQ(nullptr, GetParent(video_));
  EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, r.right - r.left);
  EXPECT_EQ(mi.rcMonitor.bottom - mi.rcMonitor.top, r.bottom - r.top);
  // ShowCursor returns the counter after the change, so subtracting 1 gives the value before the
  // call: -1 goes to 0, and 0 - 1 is -1. The call after it puts the counter back.
  EXPECT_EQ(-1, ShowCursor(TRUE) - 1) << "full screen hides the cursor";
  ShowCursor(FALSE);
  QImage got = zr::ui::BackingStore(video_);
  // An eighth of the width is well inside the red half, whatever the size of the monitor.
  EXPECT_LT(Diff(got.pixel(got.width() / 8, got.height() / 2), qRgb(255, 0, 0)), 12);

  ASSERT_EQ(S_OK, window_->put_FullScreenMode(OAFALSE));
  Pump();
  EXPECT_EQ(owner, GetParent(video_));
  EXPECT_TRUE(GetWindowLongPtrW(video_, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(video_));
  GetWindowRect(video_, &r);
  POINT at{r.left, r.top};
  // GetWindowRect answers in screen coordinates; the place set before was relative to the owner's
  // client area.
  ScreenToClient(owner, &at);
  EXPECT_EQ((std::vector<LONG>{10, 5, 80, 40}), (std::vector<LONG>{at.x, at.y, r.right - r.left, r.bottom - r.top}));
  RECT ownerAfter{};
  GetWindowRect(owner, &ownerAfter);
  EXPECT_EQ((std::vector<LONG>{ownerBefore.left, ownerBefore.top, ownerBefore.right, ownerBefore.bottom}),
            (std::vector<LONG>{ownerAfter.left, ownerAfter.top, ownerAfter.right, ownerAfter.bottom}));
  EXPECT_TRUE(IsWindowVisible(owner));
  // The same reading of the counter: 0 goes to 1, and 1 - 1 is 0.
  EXPECT_EQ(0, ShowCursor(TRUE) - 1) << "the cursor shows again";
  ShowCursor(FALSE);
}

TEST_F(UiVideo, InputOfTheVideoWindowGoesToTheMessageDrain) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 200, 120);
  HWND drain = Make(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
  ShowPicture(owner, 80, 40);
  window_->put_MessageDrain(reinterpret_cast<OAHWND>(drain));
  Pump();
  SendMessageW(video_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  SendMessageW(video_, WM_KEYDOWN, VK_SPACE, 1);
  Pump();
  auto clicks = SeenOf(WM_LBUTTONDOWN);
  // The owner is of the recording class too, so a count of one also shows that the click did not
  // reach it in addition to the drain.
  ASSERT_EQ(1u, clicks.size());
  EXPECT_EQ(drain, clicks[0].hwnd);
  EXPECT_EQ(MAKELPARAM(3, 4), clicks[0].lParam);
  ASSERT_EQ(1u, SeenOf(WM_KEYDOWN).size());
  EXPECT_EQ(WPARAM(VK_SPACE), SeenOf(WM_KEYDOWN)[0].wParam);
}

TEST_F(UiVideo, ARendererGoingAwayTakesItsWindowAlong) {
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 200, 120);
  ShowPicture(owner, 80, 40);
  // Copied because ReleaseGraph sets video_ to null.
  HWND video = video_;
  ReleaseGraph();
  Pump();
  EXPECT_FALSE(IsWindow(video));
}

// ---- monitors ----

TEST_F(UiVideo, MonitorsEnumerateAndOneAddedLaterIsSeen) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Holds on a platform with a single screen, such as the offscreen one chosen by default in
  // SetUpTestSuite.
  EXPECT_EQ(1, GetSystemMetrics(SM_CMONITORS));
  EXPECT_EQ(screen.width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen.height(), GetSystemMetrics(SM_CYSCREEN));
  std::vector<std::pair<HMONITOR, RECT>> seen;
  // Captures nothing, so it converts to the plain callback the API takes; the vector travels
  // through the LPARAM. Returning TRUE keeps the enumeration going.
  auto collect = [](HMONITOR m, HDC, LPRECT r, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(p)->push_back({m, *r});
    return TRUE;
  };
  EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(1u, seen.size());
  HMONITOR first = seen[0].first;
  MONITORINFOEXW info{};
  // The size tells the call that the larger structure was passed, the one with room for the device
  // name.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(first, &info));
  EXPECT_EQ(std::u16string(u"\\\\.\\DISPLAY1"), std::u16string(info.szDevice));
  EXPECT_EQ(DWORD(MONITORINFOF_PRIMARY), info.dwFlags);

  // Made before the list changes, because WM_DISPLAYCHANGE goes to the top-level windows that
  // exist then. It is not visible and must be told all the same.
  HWND top = Make(WS_OVERLAPPEDWINDOW, 0, 0, 50, 50);
  // A second screen to the right of the first (the offscreen platform has one: the list behind
  // the monitor API stands for Qt's).
  auto monitors = win32::GetDisplayMonitors();
  win32::DisplayMonitor added;
  // Starts at the right edge of the first screen, so the virtual screen below is the two widths
  // added together.
  added.rect = RECT{screen.width(), 0, screen.width() + 640, 480};
  added.work = added.rect;
  added.name = u"\\\\.\\DISPLAY2";
  monitors.push_back(added);
  win32::SetDisplayMonitors(monitors);
  Pump();
  auto changes = SeenOf(WM_DISPLAYCHANGE);
  ASSERT_EQ(1u, changes.size());
  EXPECT_EQ(top, changes[0].hwnd);
  // The message carries the size of the primary monitor, which the added one does not change.
  EXPECT_EQ(MAKELPARAM(screen.width(), screen.height()), changes[0].lParam);
  EXPECT_EQ(2, GetSystemMetrics(SM_CMONITORS));
  EXPECT_EQ(screen.width() + 640, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  HMONITOR second = MonitorFromPoint(POINT{screen.width() + 10, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL)) << "a monitor keeps its handle";
  MONITORINFOEXA infoA{};
  infoA.cbSize = sizeof infoA;
  ASSERT_TRUE(GetMonitorInfoA(second, &infoA));
  EXPECT_STREQ("\\\\.\\DISPLAY2", infoA.szDevice);
  EXPECT_EQ(0u, infoA.dwFlags);
  EXPECT_EQ(640, infoA.rcMonitor.right - infoA.rcMonitor.left);
  // The window now lies wholly inside the second monitor, from 100 to 150 in both directions
  // counted from its corner.
  MoveWindow(top, screen.width() + 100, 100, 50, 50, FALSE);
  EXPECT_EQ(second, MonitorFromWindow(top, MONITOR_DEFAULTTONULL));
  // No monitor contains this point, so the flag decides: null with the first call, the primary
  // monitor with the next.
  EXPECT_EQ(nullptr, MonitorFromPoint(POINT{-5000, -5000}, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(first, MonitorFromPoint(POINT{-5000, -5000}, MONITOR_DEFAULTTOPRIMARY));

  // The same list again is no change.
  win32::SetDisplayMonitors(monitors);
  Pump();
  EXPECT_EQ(1u, SeenOf(WM_DISPLAYCHANGE).size());
  // Removed: gone from the list, its handle no longer answers.
  monitors.pop_back();
  win32::SetDisplayMonitors(monitors);
  Pump();
  // The count includes the message for the added monitor; the removal brought the second one.
  EXPECT_EQ(2u, SeenOf(WM_DISPLAYCHANGE).size());
  EXPECT_EQ(1, GetSystemMetrics(SM_CMONITORS));
  EXPECT_FALSE(GetMonitorInfoA(second, &infoA));
}

// ---- cursors ----

TEST_F(UiVideo, TheCursorFollowsTheHitTestCode) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  QWidget* peer = zr::ui::PeerOf(top);
  ASSERT_TRUE(peer);
  // The hit-test code the window answers, the cursor it sets itself (null leaves the choice to the
  // default handling) and the shape Qt must then show.
  struct Case {
    LRESULT hit;
    HCURSOR own;
    Qt::CursorShape shape;
  } cases[] = {
      {HTCLIENT, nullptr, Qt::IBeamCursor},  // the class cursor
      {HTLEFT, nullptr, Qt::SizeHorCursor},
      {HTBOTTOM, nullptr, Qt::SizeVerCursor},
      {HTTOPLEFT, nullptr, Qt::SizeFDiagCursor},
      {HTBOTTOMLEFT, nullptr, Qt::SizeBDiagCursor},
      {HTCAPTION, nullptr, Qt::ArrowCursor},
      {HTCLIENT, LoadCursorW(nullptr, IDC_HAND), Qt::PointingHandCursor},  // the window's own choice
      {HTCLIENT, LoadCursorW(nullptr, IDC_WAIT), Qt::WaitCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.hit));
    g_hitTest = c.hit;
    g_ownCursor = c.own;
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Delivered directly, so no Pump is needed: the peer asks for the hit test and the cursor
    // while handling the move, and its shape can be read at once.
    QApplication::sendEvent(peer, &move);
    EXPECT_EQ(c.shape, peer->cursor().shape());
  }
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  // The position of the last simulated move counts as the cursor's position.
  EXPECT_EQ(10, p.x);
  EXPECT_TRUE(SetCursorPos(33, 44));
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ((std::vector<LONG>{33, 44}), (std::vector<LONG>{p.x, p.y}));

  // The show counter: hidden below 0, a null cursor hides it too.
  EXPECT_EQ(-1, ShowCursor(FALSE));
  EXPECT_EQ(Qt::BlankCursor, peer->cursor().shape());
  EXPECT_EQ(0, ShowCursor(TRUE));
  // The cursor chosen by the last case above, IDC_WAIT, comes back when the counter is at 0 again;
  // hiding did not replace it.
  EXPECT_EQ(Qt::WaitCursor, peer->cursor().shape());
  HCURSOR before = SetCursor(nullptr);
  // SetCursor returns the cursor it replaced, and loading a system cursor again gives the same
  // handle, so the two can be compared.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), before);
  EXPECT_EQ(Qt::BlankCursor, peer->cursor().shape());
  // The current cursor belongs to the whole process, so a visible one is put back in place of
  // null.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(nullptr, LoadCursorW(nullptr, ZR_IDC(1234)));
}

// ---- dropped files ----

// Records what a drop target is told; answers copy.
class RecordingDropTarget final : public IDropTarget {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *ppv = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes; the count is there so tests can see when a window takes and gives up its
  // reference.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // on the test's stack
  STDMETHODIMP DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("enter");
    entered = Names(data);
    at = pt;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("over");
    at = pt;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("drop");
    dropped = Names(data);
    at = pt;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  // The CF_HDROP names of the data, as a view reads them.
  static std::vector<std::u16string> Names(IDataObject* data) {
    std::vector<std::u16string> out;
    // Asks for the whole content (index -1) as a global memory block, the form an HDROP has.
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    // No data object, or one without file names, gives an empty list.
    if (!data || data->GetData(&f, &m) != S_OK) return out;
    auto drop = reinterpret_cast<HDROP>(m.hGlobal);
    for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
      WCHAR name[260];
      UINT len = DragQueryFileW(drop, i, name, 260);
      out.emplace_back(name, len);
    }
    // Releasing the medium frees the block, so DragFinish must not be called on it as well.
    ReleaseStgMedium(&m);
    return out;
  }
  // One reference stands for the test itself; a registration brings the count to 2.
  std::atomic<ULONG> refs{1};
  std::vector<std::string> calls;
  std::vector<std::u16string> entered, dropped;
  // The point of the last enter, over or drop, in screen coordinates.
  POINTL at{};
};

// The caller owns the result. The third address is not a local file, and kDroppedNames expects it
// to be left out.
QMimeData* FileMime() {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile("/tmp/a clip.avi"), QUrl::fromLocalFile("/tmp/b.mp4"), QUrl("http://x/y.mp4")});
  return mime;
}

// Drags the files over the widget at (x, y) and drops them there (or leaves); answers whether
// the drop was taken.
bool DragFiles(QWidget* w, int x, int y, bool drop) {
  // The events just point to the data, so it is kept until the function returns.
  std::unique_ptr<QMimeData> mime(FileMime());
  QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  // A widget that refuses the enter gets no move or drop, just as in a real drag.
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(QPoint(x, y), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  if (!drop) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(w, &leave);
    return false;
  }
  QDropEvent dropped(QPointF(x, y), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &dropped);
  // The source offers move as well as copy, so accepting is not enough: the target must have
  // settled on copy.
  return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

const std::vector<std::u16string> kDroppedNames = {u"/tmp/a clip.avi", u"/tmp/b.mp4"};

TEST_F(UiVideo, FilesDroppedOnAWindowThatAcceptsThemArriveAsDropFiles) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 10, 50, 50, top);
  // Neither the child nor its parent has asked for files, so the enter is refused.
  EXPECT_FALSE(DragFiles(zr::ui::PeerOf(child), 5, 5, true)) << "no window takes files yet";
  DragAcceptFiles(top, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // Dropped on the child, taken by its parent.
  EXPECT_TRUE(DragFiles(zr::ui::PeerOf(child), 5, 6, true));
  // WM_DROPFILES comes through the queue, and RecordingProc reads the names when it is dispatched.
  Pump();
  ASSERT_EQ(1u, SeenOf(WM_DROPFILES).size());
  EXPECT_EQ(top, SeenOf(WM_DROPFILES)[0].hwnd);
  EXPECT_EQ(kDroppedNames, g_dropped);
  // The child sits at (20, 10) in its parent and the drop was at (5, 6) in the child, which makes
  // (25, 16) in the window that took it.
  EXPECT_EQ((std::vector<LONG>{25, 16}), (std::vector<LONG>{g_dropPoint.x, g_dropPoint.y}));
  DragAcceptFiles(top, FALSE);
  EXPECT_FALSE(DragFiles(zr::ui::PeerOf(top), 5, 5, true));
}

TEST_F(UiVideo, AnOleDropTargetIsToldOfTheDragAndGetsTheFileNames) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 100);
  RecordingDropTarget target;
  ASSERT_EQ(S_OK, RegisterDragDrop(top, &target));
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(top, &target));
  EXPECT_EQ(DRAGDROP_E_INVALIDHWND, RegisterDragDrop(nullptr, &target));
  // One reference for the test and one for the registration; the two calls that failed took none.
  EXPECT_EQ(2u, target.refs.load());

  // False because the drag leaves; the recorded calls show that the target was asked all the same.
  EXPECT_FALSE(DragFiles(zr::ui::PeerOf(top), 7, 8, false));
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "leave"}), target.calls);
  EXPECT_EQ(kDroppedNames, target.entered);

  target.calls.clear();
  EXPECT_TRUE(DragFiles(zr::ui::PeerOf(top), 7, 8, true));
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "drop"}), target.calls);
  EXPECT_EQ(kDroppedNames, target.dropped);
  POINT screen{7, 8};
  // The conversion allows for the window's position and its frame, if it has one.
  ClientToScreen(top, &screen);
  EXPECT_EQ((std::vector<LONG>{screen.x, screen.y}), (std::vector<LONG>{target.at.x, target.at.y})) << "screen coordinates";
  // A registered target gets the files by itself, without a WM_DROPFILES message in addition.
  EXPECT_EQ(0u, SeenOf(WM_DROPFILES).size());

  EXPECT_EQ(S_OK, RevokeDragDrop(top));
  EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(top));
  EXPECT_EQ(1u, target.refs.load());
  // A window destroyed while registered lets its target go.
  ASSERT_EQ(S_OK, RegisterDragDrop(top, &target));
  // The reference is given up during the destruction itself, with no Pump. TearDown skips this
  // window because IsWindow is false for it by then.
  DestroyWindow(top);
  EXPECT_EQ(1u, target.refs.load());
}

TEST_F(UiVideo, DropFilesBlocksAreReadWithinTheirBounds) {
  struct Case {
    const char* what;
    std::vector<BYTE> block;  // after a DROPFILES header whose pFiles is 20 unless patched
    // Offset of the names from the start of the block; 20 is the size of the header, so the names
    // follow it directly.
    DWORD pFiles;
    BOOL wide;
    // The names that can be read. A name without its closing null does not count: 'a', 0, 'b', 'c'
    // gives one name. The wide case reads as the 16-bit units x, y, 0, 0 and is one name as well.
    UINT count;
    std::string first;
  } cases[] = {
      {"two narrow names", {'a', 0, 'b', 'c', 0, 0}, 20, FALSE, 2, "a"},
      {"wide names", {'x', 0, 'y', 0, 0, 0, 0, 0}, 20, TRUE, 1, "xy"},
      {"a name without its end", {'a', 0, 'b', 'c'}, 20, FALSE, 1, "a"},
      {"names beyond the block", {'a', 0, 0}, 4000, FALSE, 0, ""},
      {"names inside the header", {'a', 0, 0}, 4, FALSE, 0, ""},
      {"no names", {0, 0}, 20, TRUE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A movable block has to be locked to get its address. Its handle, not that address, is what
    // serves as the HDROP.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + c.block.size());
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    DROPFILES header{c.pFiles, {3, 4}, FALSE, c.wide};
    memcpy(p, &header, sizeof header);
    memcpy(p + sizeof header, c.block.data(), c.block.size());
    GlobalUnlock(h);
    auto drop = reinterpret_cast<HDROP>(h);
    EXPECT_EQ(c.count, DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
    char name[8] = "?";
    // The length leaves out the closing null and is 0 when there is no name.
    EXPECT_EQ(UINT(c.first.size()), DragQueryFileA(drop, 0, name, sizeof name));
    if (c.count) {
      EXPECT_EQ(c.first, std::string(name));
    }
    // Names are numbered from 0, so the count itself is the first index without one.
    EXPECT_EQ(0u, DragQueryFileA(drop, c.count, name, sizeof name)) << "past the last name";
    // Frees the block, so there is no GlobalFree here.
    DragFinish(drop);
  }
  // A small buffer gets what fits, null-ended.
  std::u16string names[] = {u"abcdef"};
  HDROP drop = zr::ui::MakeDropFiles(names, 1, POINT{1, 2});
  WCHAR small[4];
  // Four characters hold three of the name and the null, and the answer is the number copied.
  // Without a buffer, as below, it is the full length, 6.
  EXPECT_EQ(3u, DragQueryFileW(drop, 0, small, 4));
  EXPECT_EQ(std::u16string(u"abc"), std::u16string(small));
  EXPECT_EQ(6u, DragQueryFileW(drop, 0, nullptr, 0));
  POINT pt{};
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  EXPECT_EQ(2, pt.y);
  DragFinish(drop);
}

// ---- scrolling ----

TEST_F(UiVideo, ScrollWindowMovesThePixelsAndInvalidatesWhatItUncovers) {
  // A popup without a frame at (0, 0): window, client and screen coordinates are the same, so the
  // rectangles below need no conversion.
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
  // Not visible, so it does not cover any of the pixels that are checked, but it can still be
  // moved along.
  HWND child = Make(WS_CHILD, 5, 30, 10, 5, top);
  // Lets the first paint happen before the test draws; a later one would erase the stripe.
  Pump();
  HDC dc = GetDC(top);
  RECT all{0, 0, 40, 40}, stripe{0, 20, 40, 25};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, white);
  FillRect(dc, &stripe, red);
  ReleaseDC(top, dc);
  DeleteObject(white);
  DeleteObject(red);
  // Empties the update region, so what is reported later comes from the scrolling alone.
  ValidateRect(top, nullptr);

  RECT update{};
  // 2 is SIMPLEREGION, meaning the uncovered area is one rectangle: moving up by 10 leaves rows 30
  // to 40 without content.
  EXPECT_EQ(2, ScrollWindowEx(top, 0, -10, nullptr, nullptr, nullptr, &update, SW_INVALIDATE | SW_SCROLLCHILDREN));
  QImage got = zr::ui::BackingStore(top);
  EXPECT_EQ(qRgb(255, 0, 0), got.pixel(20, 12)) << "the stripe moved up by 10";
  // The stripe went from rows 20 to 25 up to rows 10 to 15, so row 22 now shows what was white at
  // row 32.
  EXPECT_EQ(qRgb(255, 255, 255), got.pixel(20, 22));
  EXPECT_EQ((std::vector<LONG>{0, 30, 40, 40}), (std::vector<LONG>{update.left, update.top, update.right, update.bottom}));
  RECT invalid{};
  ASSERT_TRUE(GetUpdateRect(top, &invalid, FALSE));
  EXPECT_EQ((std::vector<LONG>{0, 30, 40, 40}),
            (std::vector<LONG>{invalid.left, invalid.top, invalid.right, invalid.bottom}));
  RECT r{};
  GetWindowRect(child, &r);
  // From 30 up by 10.
  EXPECT_EQ(20, r.top) << "the child moved along";
  ValidateRect(top, nullptr);

  // Only inside the scroll rectangle; the child stays.
  RECT part{0, 0, 20, 40};
  EXPECT_EQ(2, ScrollWindowEx(top, 5, 0, &part, nullptr, nullptr, &update, SW_INVALIDATE | SW_SCROLLCHILDREN));
  // Moving 5 to the right inside columns 0 to 20 uncovers columns 0 to 5.
  EXPECT_EQ((std::vector<LONG>{0, 0, 5, 40}), (std::vector<LONG>{update.left, update.top, update.right, update.bottom}));
  got = zr::ui::BackingStore(top);
  EXPECT_EQ(qRgb(255, 0, 0), got.pixel(22, 12)) << "outside: as it was";
  // Column 19 got its pixel from column 14, also part of the stripe.
  EXPECT_EQ(qRgb(255, 0, 0), got.pixel(19, 12));
  // 1 is NULLREGION: nothing moved, so nothing was uncovered. The next call has no window and
  // answers 0, ERROR.
  EXPECT_EQ(1, ScrollWindowEx(top, 0, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(0, ScrollWindowEx(nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(ScrollWindow(top, 0, 1, nullptr, nullptr));
}

}  // namespace
