// The GDI+ controls: the stored picture record (golden bytes, damaged records), pictures from
// resources and files, the picture and label controls, the splash window, the progress bar
// drawing and the panel buttons driven through their host protocol on the manual clock.
#include <afxwin.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "core/exception.h"
#include "core/tests/archive_util.h"
#include "core/timer.h"
#include "ui/bitmap_ctrl.h"
#include "ui/gdip_bmp.h"
#include "ui/panel_button.h"
#include "ui/progress.h"
#include "ui/splash_wnd.h"
#include "ui_test_support.h"
#include "zr_test.h"

using namespace Gdiplus;
using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ToHex;

namespace {

// MFC expects one application object in the process; this one overrides nothing and exists only to
// be that object.
class CControlsTestApp : public CWinApp {
 public:
  CControlsTestApp() : CWinApp("GdipControlsTest") {}
};
// A global, so it is constructed before the tests run and before the first window class is
// registered or the first window is created.
CControlsTestApp theApp;

// A picture of width x height filled with one colour.
SmartPtr<CZRGDIPBmp> Filled(int width, int height, ARGB color) {
  // The flat GDI+ call returns a raw handle. It is not disposed here: after Attach the picture is
  // its only holder.
  GpBitmap* bitmap = nullptr;
  // Stride 0 with a null pixel pointer lets GDI+ allocate the pixel memory itself. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) GdipBitmapSetPixel(bitmap, x, y, color);
  SmartPtr<CZRGDIPBmp> picture(new CZRGDIPBmp);
  picture->Attach(bitmap);
  return picture;
}

ARGB PixelOf(CZRGDIPBmp& picture, int x, int y) {
  // If the GDI+ call fails, the result stays 0, transparent black, so a check for an opaque colour
  // fails instead of reading an unset value.
  ARGB c = 0;
  GdipBitmapGetPixel(picture.GetBitmap(), x, y, &c);
  return c;
}

// The cause of the archive exception a load throws, -1 when none.
int LoadCause(CZRGDIPBmp& picture, const std::vector<BYTE>& bytes) {
  try {
    LoadBytes(picture, bytes);
  } catch (CArchiveException* e) {
    // MFC throws this exception by pointer, so the cause is copied out before Delete frees the
    // object. Exceptions of other types pass through and fail the test.
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

// Eight bytes, lowest first, as the record stores its length: 5 becomes 05 00 00 00 00 00 00 00.
// The cast keeps the low 8 bits of each shifted value.
std::vector<BYTE> LengthLE(ULONGLONG n) {
  std::vector<BYTE> out;
  for (int i = 0; i < 8; ++i) out.push_back(BYTE(n >> (8 * i)));
  return out;
}

// Gives each test a visible top-level window as parent for its controls. PanelButtons derives from
// it and replaces both SetUp and TearDown.
class GdipControls : public ::testing::Test {
 protected:
  // Runs once per suite, and PanelButtons inherits it, so a full run calls the environment's SetUp
  // for both suites.
  static void SetUpTestSuite() { uitest::Environment::SetUp(); }
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the tests may rely on host_ having a
    // window.
    ASSERT_TRUE(host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW, CRect(10, 10, 430, 330),
                               nullptr, 0));
    host_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // Controls local to a test body are already destructed at this point. The pump then handles
    // messages still queued, so that they do not reach the next test.
    host_.DestroyWindow();
    uitest::Pump();
  }
  CWnd host_;
};

// ---- the stored picture ----

TEST_F(GdipControls, EmptyPictureStoresAsFlagOneAndLoadsBackEmpty) {
  CZRGDIPBmp empty;
  EXPECT_EQ(ToHex(StoreBytes(empty)), "01 00 00 00");
  // Starts from a filled picture, so the load has to drop the old content; an empty target would
  // pass even if loading did nothing.
  SmartPtr<CZRGDIPBmp> back = Filled(2, 2, 0xFF00FF00);
  LoadBytes(*back, FromHex("01 00 00 00"));
  EXPECT_TRUE(back->IsEmpty());
}

TEST_F(GdipControls, StoredPictureIsPngInAStreamBlockThatQtReads) {
  SmartPtr<CZRGDIPBmp> picture = Filled(3, 2, 0xFFFF0000);
  // One blue pixel in the far corner makes the picture asymmetric, so swapped colour channels or
  // mirrored rows and columns show up after decoding.
  GdipBitmapSetPixel(picture->GetBitmap(), 2, 1, 0xFF0000FF);
  std::vector<BYTE> bytes = StoreBytes(*picture);
  // 12 bytes of header (4 for the flag, 8 for the length) plus the 8-byte PNG signature. It is an
  // ASSERT because the iterators below would otherwise run past the end.
  ASSERT_GT(bytes.size(), 12u + 8u);
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 4}), "00 00 00 00");
  ULONGLONG length = 0;
  // Each byte is widened before the shift, since shifting a promoted int by 32 or more bits is
  // undefined.
  for (int i = 0; i < 8; ++i) length |= ULONGLONG(bytes[4 + i]) << (8 * i);
  // The length counts only the PNG data, not the 12 bytes before it.
  EXPECT_EQ(length, bytes.size() - 12);
  EXPECT_EQ(ToHex({bytes.begin() + 12, bytes.begin() + 20}), "89 50 4E 47 0D 0A 1A 0A");
  // Decoding with Qt rather than GDI+ checks the bytes with an independent reader, so an error
  // shared by the class's own store and load cannot hide.
  QImage decoded = QImage::fromData(bytes.data() + 12, int(length), "PNG");
  ASSERT_EQ(decoded.size(), QSize(3, 2));
  EXPECT_EQ(decoded.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(decoded.pixel(2, 1), 0xFF0000FFu);
}

TEST_F(GdipControls, RecordWrittenElsewhereLoadsAndStoresBackAsPng) {
  // A record made by hand around Qt's PNG: flag 0, the length, the bytes.
  QImage image(4, 1, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  std::vector<BYTE> png = uitest::PngOf(image), record = FromHex("00 00 00 00");
  std::vector<BYTE> length = LengthLE(png.size());
  record.insert(record.end(), length.begin(), length.end());
  record.insert(record.end(), png.begin(), png.end());
  CZRGDIPBmp picture;
  LoadBytes(picture, record);
  ASSERT_FALSE(picture.IsEmpty());
  EXPECT_EQ(picture.GetSize().cx, 4);
  // QColor(10, 200, 30) in hex is 0A C8 1E, with opaque alpha in front. Pixel 3 is the last of the
  // row.
  EXPECT_EQ(PixelOf(picture, 3, 0), 0xFF0AC81Eu);

  // A bitmap resource comes back as PNG data too.
  CZRGDIPBmp fromBmp;
  fromBmp.LoadBitmap(uitest::kButtonBmp);
  std::vector<BYTE> stored = StoreBytes(fromBmp);
  ASSERT_GT(stored.size(), 20u);
  // The PNG data starts at offset 12, after the flag and the length.
  EXPECT_EQ(ToHex({stored.begin() + 12, stored.begin() + 16}), "89 50 4E 47");
}

TEST_F(GdipControls, DamagedRecordsNeitherCrashNorTrustTheirLength) {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  std::vector<BYTE> png = uitest::PngOf(image);
  // Builds a record whose claimed length is independent of the bytes that follow: length goes into
  // the header, keep says how much of the PNG is really there. The min keeps the end iterator
  // inside the PNG.
  auto record = [&](ULONGLONG length, size_t keep) {
    std::vector<BYTE> r = FromHex("00 00 00 00"), l = LengthLE(length);
    r.insert(r.end(), l.begin(), l.end());
    r.insert(r.end(), png.begin(), png.begin() + std::min(keep, png.size()));
    return r;
  };
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    int cause;    // of the archive exception, -1 none
    bool empty;   // the picture afterwards
  };
  // Two kinds of damage are told apart. When the archive ends before the flag, the length or the
  // promised bytes are complete, the load throws endOfFile; one missing byte is enough. When the
  // record is complete but its content is unusable, nothing is thrown and the picture is just
  // empty. The two huge lengths would turn negative if taken as signed, and must end like any
  // other length beyond the data.
  const Case cases[] = {
      {"flag cut short", FromHex("00 00"), CArchiveException::endOfFile, true},
      {"no length", FromHex("00 00 00 00 05 00"), CArchiveException::endOfFile, true},
      {"length beyond the data", record(png.size() + 1, png.size()), CArchiveException::endOfFile, true},
      {"length of 2^63", record(0x8000000000000000ull, png.size()), CArchiveException::endOfFile, true},
      {"length of all ones", record(~0ull, 16), CArchiveException::endOfFile, true},
      {"length 0", record(0, 0), -1, true},
      {"bytes that are no picture", [] {
         // The length 5 matches the five bytes after it, so the archive read succeeds and only the
         // decoding can fail.
         std::vector<BYTE> r = FromHex("00 00 00 00 05 00 00 00 00 00 00 00 01 02 03 04 05");
         return r;
       }(), -1, true},
      {"PNG cut inside its length", record(png.size() - 10, png.size() - 10), -1, true},
      {"unknown flag", FromHex("07 00 00 00"), -1, true},
      {"whole", record(png.size(), png.size()), -1, false},
  };
  for (const Case& c : cases) {
    // Each case loads over a 1 x 1 picture, so an empty result proves that the old content went
    // away, also when the load threw.
    SmartPtr<CZRGDIPBmp> picture = Filled(1, 1, 0xFF000000);
    EXPECT_EQ(LoadCause(*picture, c.bytes), c.cause) << c.name;
    EXPECT_EQ(picture->IsEmpty(), c.empty) << c.name;
  }
}

// ---- loading and drawing ----

TEST_F(GdipControls, PicturesLoadFromResourcesAndFilesOrStayEmpty) {
  // One object is reused throughout, so each failed load also has to clear the picture loaded
  // before it.
  CZRGDIPBmp picture;
  picture.LoadPng(uitest::kButtonPng);
  EXPECT_EQ(picture.GetSize().cx, 40);
  // The shift leaves only the alpha byte, which is 0 for a fully transparent pixel.
  EXPECT_EQ(PixelOf(picture, 0, 0) >> 24, 0u) << "transparent corner kept";
  picture.LoadPng(9999);
  EXPECT_TRUE(picture.IsEmpty());
  picture.LoadBitmap(uitest::kButtonBmp);
  ASSERT_EQ(picture.GetSize().cx, 16);
  // The mask drops alpha, so only the colour is compared. One red and one blue pixel at opposite
  // ends catch a swapped channel order or a mirrored row.
  EXPECT_EQ(PixelOf(picture, 1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelOf(picture, 14, 6) & 0xFFFFFF, 0x0000FFu);
  picture.LoadBitmap(9999);
  EXPECT_TRUE(picture.IsEmpty());

  zrtest::TempDir dir;
  std::string path = dir.path() + "/p.png", junk = dir.path() + "/junk.png";
  uitest::SplashArt().save(QString::fromStdString(path), "PNG");
  // The junk file exists and can be read but holds no image, unlike the missing file tested last;
  // both must leave the picture empty.
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  picture.Load(path.c_str());
  EXPECT_EQ(picture.GetSize().cx, 639);
  picture.Load(junk.c_str());
  EXPECT_EQ(picture.GetSize().cx, 0);
  picture.Load((dir.path() + "/missing.png").c_str());
  EXPECT_TRUE(picture.IsEmpty());
}

TEST_F(GdipControls, DrawPutsTheSourcePartIntoTheDestination) {
  SmartPtr<CZRGDIPBmp> picture = Filled(4, 4, 0xFF00FF00);
  // The left column turns red and the rest stays green, so the colour drawn tells which part of
  // the source was used.
  for (int y = 0; y < 4; ++y) GdipBitmapSetPixel(picture->GetBitmap(), 0, y, 0xFFFF0000);
  Bitmap target(10, 10, PixelFormat32bppARGB);
  Graphics g(&target);
  g.Clear(Color(0xFFFFFFFF));
  // The 1 x 4 red column is stretched over a 2 x 2 square covering pixels 5 and 6 each way. So (6,
  // 6) must be red, and (4, 4), just outside, must stay white.
  Rect source(0, 0, 1, 4), destination(5, 5, 2, 2);
  EXPECT_EQ(picture->Draw(&g, &source, &destination), Ok);
  Color c;
  target.GetPixel(6, 6, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  target.GetPixel(4, 4, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);
  // Null rectangles stand for the whole picture, drawn from the origin. Pixel (2, 2) was still
  // white after the first draw, and lies in the green part of the source.
  EXPECT_EQ(picture->Draw(&g, nullptr, nullptr), Ok);
  target.GetPixel(2, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
  CZRGDIPBmp empty;
  EXPECT_NE(empty.Draw(&g, nullptr, nullptr), Ok);
}

// ---- picture and label controls ----

TEST_F(GdipControls, BitmapControlCentresSmallPicturesAndFitsLargeOnes) {
  struct Case {
    SIZE picture;
    int width, height;
    RECT expected;
  };
  // Worked through for 300 x 100 in 200 x 200: the width limits the scale to 2/3, the height
  // becomes 66.7, rounded to 67, and the top is (200 - 67) / 2 = 66.5, rounded to 67. For 100 x
  // 300 in 300 x 150 the height limits it to 1/2, giving 50 x 150 with 125 free on each side.
  const Case cases[] = {
      {{300, 100}, 200, 200, {0, 67, 200, 134}},   // 200 x 67, centred vertically
      {{50, 40}, 200, 200, {75, 80, 125, 120}},    // own size, centred
      {{200, 50}, 200, 200, {0, 75, 200, 125}},    // exactly as wide: fitted
      {{100, 300}, 300, 150, {125, 0, 175, 150}},  // a tall picture in a wide control
  };
  for (const Case& c : cases) {
    RECT r = CZRBitmapCtrl::PlacePicture(c.picture, c.width, c.height);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.picture.cx << "x" << c.picture.cy << ": " << r.left << ","
                                            << r.top << "," << r.right << "," << r.bottom;
  }

  CZRBitmapCtrl ctrl;
  ASSERT_TRUE(ctrl.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &host_, 100));
  ctrl.SetBackColor(RGB(250, 250, 250));
  // Before a bitmap is set, the control hands out an empty picture rather than null, so callers
  // can ask IsEmpty directly.
  EXPECT_TRUE(ctrl.GetPicture()->IsEmpty());
  SmartPtr<CZRGDIPBmp> red = Filled(300, 100, 0xFFFF0000);
  ctrl.SetBitmap(red);
  QImage shot = uitest::Shot(ctrl.m_hWnd);
  // The picture fills rows 67 to 133 at full width, so row 100 lies in it and row 30 shows the
  // background colour.
  EXPECT_EQ(uitest::Pixel(shot, 100, 100), RGB(255, 0, 0));
  EXPECT_EQ(uitest::Pixel(shot, 100, 30), RGB(250, 250, 250));
  // An exact count: the painted area must agree with PlacePicture to the pixel, without blended
  // edge rows.
  EXPECT_EQ(uitest::CountNear(shot, RECT{0, 0, 200, 200}, RGB(255, 0, 0), 10), 200 * 67);
  SmartPtr<CZRGDIPBmp> old = ctrl.ClearBitmap();
  // ClearBitmap gives back the same object that was set, not a copy, and leaves the control with
  // an empty picture.
  EXPECT_EQ(old.Get(), red.Get());
  EXPECT_TRUE(ctrl.GetPicture()->IsEmpty());
  uitest::SaveScreen(host_.m_hWnd, "controls_bitmap");
}

TEST_F(GdipControls, LabelDrawsTitleAndSecondTextAndKeepsItsTooltip) {
  CZRGDIPLabelCtrl label;
  ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 90), &host_, 101));
  label.SetBackColor(RGB(255, 255, 255));
  label.SetText("Apple iPhone", "H.264 video, AAC audio, 640 x 480 at 30 frames per second, for the newest models "
                                "and every one before them");
  // SetText feeds the tooltip as well as the label, so no separate tooltip call is needed.
  EXPECT_EQ(std::string(label.GetTooltip().GetTitle()), "Apple iPhone");
  QImage shot = uitest::Shot(label.m_hWnd);
  // The high tolerance also counts grey pixels as ink, since smoothed text is seldom pure black.
  // The two bands, rows 0 to 29 and 34 to 79, separate the title from the second text.
  int titleInk = uitest::CountNear(shot, RECT{0, 0, 300, 30}, RGB(0, 0, 0), 200);
  int secondInk = uitest::CountNear(shot, RECT{0, 34, 300, 80}, RGB(0, 0, 0), 200);
  EXPECT_GT(titleInk, 100);
  EXPECT_GT(secondInk, 30) << "the second text below the title";
  uitest::SaveScreen(host_.m_hWnd, "controls_label");

  // Mouse moves show the tooltip after its delay, at the pointer.
  zrtest::ManualClockScope clock;
  MSG move{label.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {0, 0}, 0};
  // The message is handed straight to PreTranslateMessage, where the label picks up mouse moves
  // for its tooltip, instead of going through a message loop.
  label.PreTranslateMessage(&move);
  clock.Advance(600);
  uitest::Pump();
  EXPECT_TRUE(label.GetTooltip().IsWindowVisible());

  label.ClearText();
  EXPECT_TRUE(label.GetText().IsEmpty());
  EXPECT_EQ(std::string(label.GetTooltip().GetText()).substr(0, 5), "H.264") << "the tooltip keeps its texts";
  shot = uitest::Shot(label.m_hWnd);
  // With the text cleared, not one dark pixel may remain, so the old text has to be painted over.
  EXPECT_EQ(uitest::CountNear(shot, RECT{0, 0, 300, 80}, RGB(0, 0, 0), 200), 0);

  // A title alone sits at the bottom, one line, cut with an ellipsis.
  label.SetText("A title far too long for the width of this label to hold on one line", "");
  shot = uitest::Shot(label.m_hWnd);
  EXPECT_EQ(uitest::CountNear(shot, RECT{0, 0, 300, 30}, RGB(0, 0, 0), 200), 0);
  EXPECT_GT(uitest::CountNear(shot, RECT{0, 45, 300, 79}, RGB(0, 0, 0), 200), 100);
}

// ---- splash ----

TEST_F(GdipControls, SplashIsACentredToolWindowWithAStatusLine) {
  // Allocated with new because Close deletes the object; a splash on the stack would be destroyed
  // twice.
  auto* splash = new CZRGDIPSplashWnd;
  ASSERT_TRUE(splash->Create(uitest::kSplashPng, "Loading Profiles..."));
  // The handle is kept apart, since the object is gone after Close and only the handle can still
  // be asked whether the window exists.
  HWND hwnd = splash->m_hWnd;
  CRect r;
  ::GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.Width(), 639);
  EXPECT_EQ(r.Height(), 422);
  // The window takes its 639 x 422 size from the picture, and the position follows from it with
  // integer division.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 639) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 422) / 2);
  LONG_PTR ex = GetWindowLongPtr(hwnd, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex & WS_EX_TOPMOST) << "not topmost once shown";
  EXPECT_TRUE(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_POPUP);
  char title[32] = {};
  ::GetWindowText(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "QevaSplashWnd");

  // The status line is painted at once, white, in the bottom 20 pixels.
  const RECT status{20, 402, 639, 422};
  QImage shot = uitest::Shot(hwnd);
  EXPECT_GT(uitest::CountNear(shot, status, RGB(255, 255, 255), 120), 20);
  uitest::SaveScreen(hwnd, "splash");
  splash->SetStatusText("");
  // No Pump or Shot stands between setting the text and reading the pixels, so SetStatusText has
  // to repaint by itself.
  shot = zr::ui::BackingStore(hwnd);
  // A count of 0 works because the art has no near-white pixels in this strip; new splash art with
  // light colours there would break the check.
  EXPECT_EQ(uitest::CountNear(shot, status, RGB(255, 255, 255), 120), 0) << "only the picture";
  splash->SetStatusText("Loading Tasks... and a status far too long to fit on the one line the splash has for it");
  shot = zr::ui::BackingStore(hwnd);
  EXPECT_GT(uitest::CountNear(shot, status, RGB(255, 255, 255), 120), 20);
  // The band just above the status line must hold no white, which shows that the long text was not
  // wrapped upwards.
  EXPECT_EQ(uitest::CountNear(shot, RECT{20, 380, 639, 401}, RGB(255, 255, 255), 60), 0) << "no second line";
  splash->Close();  // deletes the object (ASan reports otherwise)
  EXPECT_FALSE(::IsWindow(hwnd));

  auto* bare = new CZRGDIPSplashWnd;
  // Create succeeds even when the picture resource does not exist; the window then simply has no
  // size.
  ASSERT_TRUE(bare->Create(9999, ""));
  ::GetWindowRect(bare->m_hWnd, &r);
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  bare->Close();
}

// ---- progress ----

TEST_F(GdipControls, ProgressDrawsGoldBarAndTwoColouredText) {
  SmartPtr<CZRProgressDrawImpl> draw(new CZRProgressDrawImpl);
  uitest::MemoryCanvas half(200, 24, RGB(0, 0, 0)), none(200, 24, RGB(0, 0, 0));
  // The last three arguments are position, text size and background. COLORREF(-1) selects the
  // default background, and the second canvas passes white to show that an explicit colour is used
  // as given.
  draw->Draw(half.dc(), 0, 0, 200, 24, 50, 9, COLORREF(-1));
  draw->Draw(none.dc(), 0, 0, 200, 24, 0, 9, RGB(255, 255, 255));
  EXPECT_EQ(half.at(190, 1), RGB(238, 241, 242)) << "default background above the track";
  EXPECT_EQ(none.at(2, 1), RGB(255, 255, 255));
  // At 50 the bar ends near x = 100 of 200, so x = 20 lies on the bar and x = 185 on the bare
  // track.
  EXPECT_LT(uitest::Distance(half.at(20, 12), RGB(255, 215, 0)), 60) << "the bar";
  EXPECT_LT(uitest::Distance(half.at(185, 12), RGB(0x5B, 0x5C, 0x5C)), 60) << "the track";
  EXPECT_EQ(none.CountNear(none.all(), RGB(255, 215, 0), 40), 0) << "no bar at 0";
  // "50%" crosses the bar's end: orange-red over the bar, white over the track.
  EXPECT_GT(half.CountNear(RECT{80, 3, 100, 21}, RGB(255, 69, 0), 60), 3);
  EXPECT_EQ(half.CountNear(RECT{80, 3, 100, 21}, RGB(255, 255, 255), 40), 0);
  EXPECT_GT(half.CountNear(RECT{104, 3, 125, 21}, RGB(255, 255, 255), 40), 3);
  EXPECT_EQ(none.CountNear(none.all(), RGB(255, 69, 0), 60), 0) << "all white at 0";
  EXPECT_GT(none.CountNear(RECT{80, 3, 125, 21}, RGB(255, 255, 255), 40), 3);

  CZRProgress progress(200, 24);
  // A draw leaves the element not dirty, even with a null device context. The checks below start
  // from that state.
  progress.Draw(nullptr);
  EXPECT_FALSE(progress.IsDirty());
  progress.SetTextSize(20);
  EXPECT_FALSE(progress.IsDirty()) << "the text size alone does not repaint";
  progress.SetPos(0);
  // These bounds equal the size given to the constructor, so nothing changes and no repaint is
  // due; only the new position 40 below asks for one.
  progress.SetBounds(0, 0, 200, 24);
  EXPECT_FALSE(progress.IsDirty());
  progress.SetPos(40);
  EXPECT_TRUE(progress.IsDirty());
  RECT margins;
  progress.GetMargins(&margins);
  EXPECT_EQ(margins.right, 200);
}

TEST_F(GdipControls, ProgressControlShowsPositionOverItsRange) {
  CZRGDIPProgressCtrl ctrl;
  ASSERT_TRUE(ctrl.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 250, 34), &host_, 102));
  struct Case {
    int lower, upper, pos, percent;
  };
  // The percent is not clamped: 300 of 200 gives 150. An empty range counts as 1 wide, so 0..0 at
  // 5 gives 500. In 10..10 at 1 the lower bound is not subtracted from the position: the result is
  // 100, not a negative value.
  const Case cases[] = {{0, 100, 40, 40}, {0, 0, 5, 500}, {0, 200, 300, 150}, {10, 10, 1, 100}};
  for (const Case& c : cases) {
    ctrl.SetRange(c.lower, c.upper);
    ctrl.SetPos(c.pos);
    // Invalidate and Shot force a paint before the percent is read; the picture that Shot returns
    // is not needed here.
    ctrl.Invalidate();
    uitest::Shot(ctrl.m_hWnd);
    EXPECT_EQ(ctrl.GetProgress()->GetPos(), c.percent) << c.lower << ".." << c.upper << " at " << c.pos;
  }
  ctrl.SetRange(0, 100);
  ctrl.SetPos(65);
  ctrl.Invalidate();
  QImage shot = uitest::Shot(ctrl.m_hWnd);
  // At 65 percent of 240 pixels the bar reaches about x = 156, so x = 30 lies well inside it.
  EXPECT_LT(uitest::Distance(uitest::Pixel(shot, 30, 12), RGB(255, 215, 0)), 60);
  uitest::SaveScreen(host_.m_hWnd, "controls_progress");
}

// ---- panel buttons ----

constexpr UINT kCmdBoth = 33001, kCmdHandlerOnly = 33002, kCmdNone = 33003, kCmdOff = 33004;

// Records the commands that reach it, in order. The four commands cover the ways MFC settles a
// command's state: handler and update handler, handler alone (enabled by default), neither
// (disabled), and an update handler that says no until offEnabled is set.
class CTestFrame : public CFrameWnd {
 public:
  std::vector<UINT> commands;
  // Read at each update, so a test can change the answer while a button is alive.
  bool offEnabled = false;

 protected:
  void OnBoth() { commands.push_back(kCmdBoth); }
  void OnHandlerOnly() { commands.push_back(kCmdHandlerOnly); }
  void OnOff() { commands.push_back(kCmdOff); }
  void OnUpdateBoth(CCmdUI* ui) { ui->Enable(TRUE); }
  void OnUpdateOff(CCmdUI* ui) { ui->Enable(offEnabled); }
  DECLARE_MESSAGE_MAP()
};

// kCmdNone has no entry on purpose: command routing finds no handler for it, which is what
// disables its button.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(kCmdBoth, OnBoth)
ON_COMMAND(kCmdHandlerOnly, OnHandlerOnly)
ON_COMMAND(kCmdOff, OnOff)
ON_UPDATE_COMMAND_UI(kCmdBoth, OnUpdateBoth)
ON_UPDATE_COMMAND_UI(kCmdOff, OnUpdateOff)
END_MESSAGE_MAP()

class PanelButtons : public GdipControls {
 protected:
  // Does not call the base SetUp, because host_ can hold only one window and here it has to be a
  // child of the frame.
  void SetUp() override {
    // A CFrameWnd deletes itself once its window is destroyed, so it must come from new and is
    // never deleted here.
    frame_ = new CTestFrame;
    ASSERT_TRUE(frame_->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    frame_->ShowWindow(SW_SHOW);
    ASSERT_TRUE(host_.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 100),
                               frame_, 0));
  }
  void TearDown() override {
    // Destroying the frame destroys its child host_ too, so the base TearDown is not called.
    // Buttons made in a test body are released before this, while the frame they point to still
    // exists.
    frame_->DestroyWindow();  // deletes the frame
    uitest::Pump();
  }
  // The button sits at (20, 10) and its picture is 40 wide, so the tests use (40, 30) as a point
  // on it and (21, 11) as a point in its transparent corner.
  SmartPtr<CZRPanelButton> Make(UINT command, bool hideWhenDisabled = false, bool glow = true,
                                bool rectangular = false, LPCTSTR title = "Play", ARGB back = 0) {
    SmartPtr<CZRPanelButton> b(new CZRPanelButton(&host_, frame_, command, uitest::kButtonPng, uitest::kHoverPng,
                                                  hideWhenDisabled, false, glow, title, "", rectangular, back));
    b->SetPosition(20, 10);
    return b;
  }
  CTestFrame* frame_ = nullptr;
};

TEST_F(PanelButtons, CommandStateFollowsTheFramesHandlers) {
  struct Case {
    UINT command;
    int state;  // after the first draw
  };
  const Case cases[] = {{kCmdBoth, PanelCtrlStateNormal},
                        {kCmdHandlerOnly, PanelCtrlStateNormal},
                        {kCmdNone, PanelCtrlStateDisabled},
                        {kCmdOff, PanelCtrlStateDisabled}};
  uitest::MemoryCanvas canvas(100, 60, RGB(255, 255, 255));
  for (const Case& c : cases) {
    SmartPtr<CZRPanelButton> b = Make(c.command);
    // A new button is Normal whatever its command; the frame is first asked when the button is
    // drawn.
    EXPECT_EQ(b->GetState(), PanelCtrlStateNormal);
    CDC* dc = CDC::FromHandle(canvas.dc());
    b->Draw(dc);
    EXPECT_EQ(b->GetState(), c.state) << c.command;
  }
  // Ticks follow the update handler.
  SmartPtr<CZRPanelButton> off = Make(kCmdOff);
  off->UpdateCommandState();
  EXPECT_FALSE(off->IsEnabled());
  frame_->offEnabled = true;
  // The tick is called directly, so neither a timer nor a clock is needed to have the state looked
  // up again.
  off->OnTimerTick(nullptr, nullptr);
  EXPECT_TRUE(off->IsEnabled());
}

TEST_F(PanelButtons, ReleaseOverTheButtonPostsItsCommand) {
  SmartPtr<CZRPanelButton> b = Make(kCmdBoth);
  b->OnLButtonDown(40, 30);
  EXPECT_EQ(b->GetState(), PanelCtrlStatePressed);
  // A press sets the glow to full at once instead of letting it climb tick by tick.
  EXPECT_EQ(b->GetGlowLevel(), 255);
  b->OnLButtonUp(40, 30);
  EXPECT_EQ(b->GetState(), PanelCtrlStateNormal);
  // The command is posted, not sent, so it reaches the frame only when messages are pumped.
  uitest::Pump();
  ASSERT_EQ(frame_->commands.size(), 1u);
  EXPECT_EQ(frame_->commands[0], kCmdBoth);
  // Pressed elsewhere, released over it: a click all the same. Released outside: none.
  b->OnLButtonDown(250, 90);
  b->OnLButtonUp(40, 30);
  b->OnLButtonDown(40, 30);
  b->OnLButtonUp(250, 90);
  uitest::Pump();
  // One command from before plus one from the first pair; where the button is released decides,
  // not where it was pressed.
  EXPECT_EQ(frame_->commands.size(), 2u);
  // The transparent corner of the round picture is not the button; the rectangular region is.
  EXPECT_FALSE(b->HitTest(21, 11));
  EXPECT_TRUE(b->HitTest(40, 30));
  EXPECT_TRUE(Make(kCmdBoth, false, true, true)->HitTest(21, 11));
  // A modal window disables the frame: nothing is hit, nothing turns hot.
  frame_->EnableWindow(FALSE);
  b->OnMouseMove(40, 30);
  EXPECT_EQ(b->GetState(), PanelCtrlStateNormal);
  frame_->EnableWindow(TRUE);
  b->OnMouseMove(40, 30);
  EXPECT_EQ(b->GetState(), PanelCtrlStateHot);
  // A disabled command clicks nothing; PressLater clicks at the next draw.
  SmartPtr<CZRPanelButton> none = Make(kCmdNone);
  none->Click();
  b->PressLater();
  EXPECT_EQ(b->GetState(), PanelCtrlStatePressed);
  uitest::MemoryCanvas canvas(100, 60, RGB(255, 255, 255));
  // The draw carries out the pending click: the state returns to Normal and the command is posted,
  // to arrive with the next pump.
  b->Draw(CDC::FromHandle(canvas.dc()));
  EXPECT_EQ(b->GetState(), PanelCtrlStateNormal);
  uitest::Pump();
  // Two from before plus the one from PressLater.
  EXPECT_EQ(frame_->commands.size(), 3u);
}

TEST_F(PanelButtons, GlowRisesWhileHotAndFadesOnTheHostsTimer) {
  // Comes before the timer, so that the timer runs on the manual clock from the start.
  zrtest::ManualClockScope clock;
  SmartPtr<CZRTimer> timer(new CZRTimer);
  timer->SetPeriod(50);
  SmartPtr<CZRPanelButton> b = Make(kCmdBoth);
  timer->Attach(b);
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // Moves one period at a time and pumps after each step, so that the button gets one tick per
      // step.
      clock.Advance(50);
      uitest::Pump();
    }
  };
  b->OnMouseMove(40, 30);
  ASSERT_EQ(b->GetState(), PanelCtrlStateHot);
  tick(3);
  // The glow rises by 10 a tick: three ticks give 30.
  EXPECT_EQ(b->GetGlowLevel(), 30);
  tick(30);
  // 33 ticks would make 330; the level stops at 255, the highest alpha.
  EXPECT_EQ(b->GetGlowLevel(), 255);
  b->OnMouseLeave();
  tick(2);
  // Fading runs at the same rate: 255 less two steps of 10.
  EXPECT_EQ(b->GetGlowLevel(), 235);
  EXPECT_TRUE(b->IsDirty());
  // Detached first, so that the 600 ms below drive only the tooltip and no longer tick the button.
  timer->Detach(b);

  // Hot shows the tooltip below the button after its delay.
  EXPECT_TRUE(b->HasTooltip());
  b->OnMouseMove(40, 30);
  clock.Advance(600);
  uitest::Pump();
  EXPECT_TRUE(b->GetTooltip().IsWindowVisible());
  EXPECT_EQ(std::string(b->GetTooltip().GetTitle()), "Play");
}

TEST_F(PanelButtons, PicturesStatesAndTipsFromResources) {
  // Drawn: the picture over its background; a hidden or hidden-when-disabled button draws nothing.
  uitest::MemoryCanvas shown(100, 60, RGB(255, 255, 255)), hidden(100, 60, RGB(255, 255, 255));
  // The 0 after the button picture means no hover picture, so Normal draws the button picture
  // itself. The last argument is an opaque background, 0x20 being 32 in each channel.
  SmartPtr<CZRPanelButton> b(new CZRPanelButton(&host_, frame_, kCmdBoth, uitest::kButtonPng, 0, false, false, false,
                                                "Play", "", false, 0xFF202020));
  b->SetPosition(20, 10);
  b->Draw(CDC::FromHandle(shown.dc()));
  EXPECT_EQ(shown.at(40, 12), RGB(30, 110, 200));
  EXPECT_EQ(shown.at(21, 11), RGB(32, 32, 32)) << "the background colour under the transparent corner";
  // With a hover picture, normal draws as hot (the hover picture), so that the glow can fade.
  uitest::MemoryCanvas hot(100, 60, RGB(255, 255, 255));
  Make(kCmdBoth)->Draw(CDC::FromHandle(hot.dc()));
  EXPECT_EQ(hot.at(40, 12), RGB(70, 160, 240));
  SmartPtr<CZRPanelButton> gone = Make(kCmdNone, true);
  gone->Draw(CDC::FromHandle(hidden.dc()));
  EXPECT_EQ(gone->GetState(), PanelCtrlStateDisabled);
  // All 6000 pixels must still be white, so not even the background may be drawn.
  EXPECT_EQ(hidden.CountNear(hidden.all(), RGB(255, 255, 255), 1), 100 * 60);
  // Disabled without hiding: faint.
  SmartPtr<CZRPanelButton> faint = Make(kCmdNone);
  uitest::MemoryCanvas faded(100, 60, RGB(255, 255, 255));
  faint->Draw(CDC::FromHandle(faded.dc()));
  // The expected colour is the button's (30, 110, 200) at one fifth over white: 255 - 225 / 5 =
  // 210, 255 - 145 / 5 = 226, 255 - 55 / 5 = 244.
  EXPECT_LT(uitest::Distance(faded.at(40, 12), RGB(210, 226, 244)), 30);

  // With title and text both empty, the tooltip takes them from the string resource of the
  // command. kCmdBoth below has no such string and so gets no tooltip.
  SmartPtr<CZRPanelButton> fromStrings(new CZRPanelButton(&host_, frame_, uitest::kCmdFromStrings, uitest::kButtonPng,
                                                          0, false, false, false, "", "", false, 0));
  ASSERT_TRUE(fromStrings->HasTooltip());
  EXPECT_EQ(std::string(fromStrings->GetTooltip().GetTitle()), "Start");
  EXPECT_EQ(std::string(fromStrings->GetTooltip().GetText()), "Converts the queued tasks");
  SmartPtr<CZRPanelButton> noTip(
      new CZRPanelButton(&host_, frame_, kCmdBoth, uitest::kButtonPng, 0, false, false, false, "", "", false, 0));
  EXPECT_FALSE(noTip->HasTooltip());

  bool threw = false;
  try {
    // The constructor itself throws when the button picture is missing, so no half-made button can
    // exist. A different message leaves threw false and fails the test.
    CZRPanelButton missing(&host_, frame_, kCmdBoth, 9999, 0, false, false, false, "", "", false, 0);
  } catch (const CZRException& e) {
    threw = std::string(e.GetMessage()) == "Failed to load vital resources";
  }
  EXPECT_TRUE(threw);
}

// ---- pictures for reviews (ZR_SCREENS_DIR) ----

// A host of panel elements: paints them over the application background.
class CPanelHost : public CWnd {
 public:
  // Shared ownership keeps the elements alive for each paint; they are drawn in the order they
  // were added.
  std::vector<SmartPtr<CZRPanelCtrl>> elements;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kZRAppBackground);
    for (auto& e : elements) e->Draw(&dc);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanelHost, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(GdipControls, ScreensOfThePanelAndProgressBars) {
  if (!getenv("ZR_SCREENS_DIR")) GTEST_SKIP() << "writes pictures only when ZR_SCREENS_DIR is set";
  // A panel: three buttons in their states, and progress bars at several values.
  CTestFrame* frame = new CTestFrame;
  // Created without WS_VISIBLE and shown only after the elements are in place, so that the first
  // paint already has them all.
  ASSERT_TRUE(frame->Create(nullptr, "Panel", WS_OVERLAPPEDWINDOW, CRect(0, 0, 420, 260)));
  CPanelHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 220), frame, 0));
  const UINT commands[] = {kCmdBoth, kCmdHandlerOnly, kCmdNone};
  for (int i = 0; i < 3; ++i) {
    SmartPtr<CZRPanelButton> b(new CZRPanelButton(&host, frame, commands[i], uitest::kButtonPng, uitest::kHoverPng,
                                                  false, false, true, "Play", "", false, 0));
    b->SetPosition(20 + i * 60, 16);
    if (i == 1) {
      // Twenty pixels in from the left edge of the second button, which starts at x = 80, so it
      // turns hot. Twelve ticks of 10 then bring its glow to 120, about half of full.
      b->OnMouseMove(20 + i * 60 + 20, 36);
      for (int t = 0; t < 12; ++t) b->OnTimerTick(nullptr, nullptr);
    }
    host.elements.push_back(SmartPtr<CZRPanelCtrl>(b));
  }
  const int values[] = {0, 35, 100};
  for (int i = 0; i < 3; ++i) {
    SmartPtr<CZRProgress> p(new CZRProgress(360, 26));
    p->SetTextSize(10);
    p->SetPos(values[i]);
    // The bars start at y = 80, 120 and 160; at 26 high they leave 14 pixels between them.
    p->SetBounds(20, 80 + i * 40, 360, 26);
    host.elements.push_back(SmartPtr<CZRPanelCtrl>(p));
  }
  frame->ShowWindow(SW_SHOW);
  host.Invalidate();
  uitest::Shot(host.m_hWnd);
  uitest::SaveScreen(host.m_hWnd, "controls_panel");
  // The host is a local object and its window is destroyed first. The frame deletes itself in the
  // next call and must not be touched after it.
  host.DestroyWindow();
  frame->DestroyWindow();
  uitest::Pump();
}

}  // namespace
