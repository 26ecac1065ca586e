/*
 * Exercises a GDI+ and visual-styles implementation by drawing into small pictures, window
 * surfaces and memory DCs, then comparing pixels read back with colours worked out by hand.
 * Table-driven tests run a list of cases through one loop, and the per-channel colour distance
 * decides whether a pixel is near enough. The fixture starts the UI layer and GDI+ once per suite
 * and keeps the token and a temporary directory in static members. The layered-window fixture
 * inherits that set-up and adds a window class per test, plus a list of windows to destroy.
 */
#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win32/dllversion.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

using namespace Gdiplus;

namespace {

struct Probe {
  int x, y;
  ARGB expected;
};

// Returns the largest difference over the four 8-bit channels, alpha included, so one bad channel
// is not averaged away. For 0x80FF0000 against 0x80800000 the red bytes give 255 - 128 = 127. The
// bytes become int before the subtraction because an unsigned difference would wrap when b's byte
// is the larger.
int channelDistance(ARGB a, ARGB b) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return worst;
}

std::string hex(ARGB v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", unsigned(v));
  return b;
}

// A drawing case: a function drawing on a 32 x 32 transparent ARGB picture, and probe pixels.
struct DrawCase {
  const char* name;
  // The cases draw through the Graphics alone; the bitmap behind it is passed as well but left
  // unnamed by the lambdas here.
  std::function<void(Graphics&, Bitmap&)> draw;
  std::vector<Probe> probes;
  // Largest channel distance a probe may show; 0 demands the exact colour, so it suits shapes
  // whose edges fall on whole pixels.
  int tolerance;
};

// An untouched pixel must be zero in its colour channels too, since channelDistance compares all
// four bytes even when alpha is 0.
const ARGB kNone = 0x00000000;
const ARGB kRed = 0xFFFF0000;
const ARGB kBlue = 0xFF0000FF;

// Builds the table afresh on each call. Probes sit on both sides of an edge where they can, so a
// shape that is one pixel too large fails as surely as one that is too small.
std::vector<DrawCase> drawCases() {
  return {
      {"solid rectangle, no smoothing",
       [](Graphics& g, Bitmap&) {
         SolidBrush b(Color{kRed});
         // Right and bottom edges are exclusive: start 2 and size 10 paint pixels 2 to 11, so (11,
         // 11) is red while (12, 12) is still clear.
         g.FillRectangle(&b, 2, 2, 10, 10);
       },
       {{2, 2, kRed}, {11, 11, kRed}, {12, 12, kNone}, {1, 1, kNone}, {12, 5, kNone}},
       0},
      {"anti-aliased ellipse",
       [](Graphics& g, Bitmap&) {
         g.SetSmoothingMode(SmoothingModeAntiAlias);
         SolidBrush b(Color{kBlue});
         // The circle has radius 16 about (16, 16). Pixel (1, 1) has its centre about 20.5 away
         // and stays clear; the wide tolerance is for (16, 1), close to the smoothed rim.
         g.FillEllipse(&b, 0, 0, 32, 32);
       },
       {{16, 16, kBlue}, {1, 1, kNone}, {30, 30, kNone}, {16, 1, kBlue}},
       60},
      {"one-pixel line sits on its row",
       [](Graphics& g, Bitmap&) {
         Pen p(Color(0xFF00FF00));
         g.DrawLine(&p, 0, 5, 31, 5);
       },
       {{10, 5, 0xFF00FF00}, {10, 4, kNone}, {10, 6, kNone}},
       0},
      {"outlined rectangle",
       [](Graphics& g, Bitmap&) {
         Pen p(Color(0xFF000000));
         // An outline reaches one pixel further than a fill of the same size: its far sides are
         // drawn at 4 + 20 = 24, where a fill would end at 23.
         g.DrawRectangle(&p, 4, 4, 20, 20);
       },
       {{4, 10, 0xFF000000}, {24, 10, 0xFF000000}, {10, 4, 0xFF000000}, {10, 24, 0xFF000000}, {10, 10, kNone}},
       0},
      {"thick dashed pen has gaps",
       [](Graphics& g, Bitmap&) {
         Pen p(Color{kRed}, 2);
         // Dash lengths count in pen widths, three on and one off. With a width of 2 that is 6
         // pixels of ink and a gap of 2, so x = 0 to 5 is red, 6 and 7 are clear, and red resumes
         // at 8.
         p.SetDashStyle(DashStyleDash);
         g.DrawLine(&p, 0, 10, 32, 10);
       },
       {{1, 10, kRed}, {7, 10, kNone}, {9, 10, kRed}},
       0},
      {"triangle",
       [](Graphics& g, Bitmap&) {
         SolidBrush b(Color{kRed});
         // The slanted side is the line x + y = 30: (28, 1) sums to 29 and is inside, (25, 25)
         // sums to 50 and is outside.
         Point pts[] = {Point(0, 0), Point(30, 0), Point(0, 30)};
         g.FillPolygon(&b, pts, 3);
       },
       {{3, 3, kRed}, {25, 25, kNone}, {28, 1, kRed}},
       0},
      {"rounded rectangle path from arcs",
       [](Graphics& g, Bitmap&) {
         GraphicsPath path;
         // The arcs must be added in clockwise order, because each AddArc joins its start to the
         // previous end with a straight line. This one ends at (8, 0) and the next starts at (23,
         // 0), which makes the top side; CloseFigure supplies the left side.
         path.AddArc(0, 0, 16, 16, 180, 90);
         path.AddArc(15, 0, 16, 16, 270, 90);
         path.AddArc(15, 15, 16, 16, 0, 90);
         path.AddArc(0, 15, 16, 16, 90, 90);
         path.CloseFigure();
         SolidBrush b(Color{kBlue});
         g.FillPath(&b, &path);
       },
       {{16, 16, kBlue}, {0, 0, kNone}, {31, 31, kNone}, {16, 1, kBlue}, {1, 16, kBlue}},
       0},
      {"clip rectangle",
       [](Graphics& g, Bitmap&) {
         g.SetClip(Rect(8, 8, 8, 8));
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 32, 32);
       },
       {{8, 8, kRed}, {15, 15, kRed}, {7, 8, kNone}, {16, 16, kNone}},
       0},
      {"clip region with a hole, then reset",
       [](Graphics& g, Bitmap&) {
         Region r(Rect(0, 0, 20, 20));
         r.Exclude(Rect(5, 5, 5, 5));
         g.SetClip(&r);
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 32, 32);
         // Without the reset the blue square at (28, 28) would be lost, as the region ends at 20.
         g.ResetClip();
         SolidBrush blue(Color{kBlue});
         g.FillRectangle(&blue, 28, 28, 4, 4);
       },
       {{2, 2, kRed}, {6, 6, kNone}, {19, 19, kRed}, {21, 21, kNone}, {30, 30, kBlue}},
       0},
      {"clip path (ellipse) intersected with a rectangle",
       [](Graphics& g, Bitmap&) {
         GraphicsPath path;
         path.AddEllipse(0, 0, 32, 32);
         g.SetClip(&path);
         // Intersecting narrows the ellipse clip instead of replacing it. (24, 16) is inside the
         // ellipse but right of x = 16, and (0, 0) is inside the rectangle but outside the
         // ellipse, so both must stay clear.
         g.IntersectClip(Rect(0, 0, 16, 32));
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 32, 32);
       },
       {{8, 16, kRed}, {24, 16, kNone}, {0, 0, kNone}},
       0},
      {"translated",
       [](Graphics& g, Bitmap&) {
         g.TranslateTransform(10, 10);
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 5, 5);
       },
       {{10, 10, kRed}, {14, 14, kRed}, {9, 9, kNone}, {15, 15, kNone}},
       0},
      {"scaled",
       [](Graphics& g, Bitmap&) {
         g.ScaleTransform(2, 2);
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 5, 5);
       },
       {{9, 9, kRed}, {10, 10, kNone}},
       0},
      {"rotated a quarter turn",
       [](Graphics& g, Bitmap&) {
         g.TranslateTransform(20, 0);
         // The rotation is prepended, so it acts before the shift: (x, y) lands at (20 - y, x).
         // The 10 x 4 rectangle therefore covers x from 16 to 20 and y from 0 to 10, which puts
         // (18, 5) inside and (18, 12) below it.
         g.RotateTransform(90);
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 10, 4);
       },
       {{18, 5, kRed}, {17, 2, kRed}, {21, 5, kNone}, {18, 12, kNone}},
       0},
      {"source copy keeps the brush's alpha",
       [](Graphics& g, Bitmap&) {
         SolidBrush w(Color(0xFFFFFFFF));
         g.FillRectangle(&w, 0, 0, 32, 32);
         // Source copy replaces the destination, alpha included. Blending over the opaque white
         // would leave alpha at 0xFF, not the 0x80 the probe wants.
         g.SetCompositingMode(CompositingModeSourceCopy);
         SolidBrush b(Color(0x80FF0000));
         g.FillRectangle(&b, 0, 0, 8, 8);
       },
       {{2, 2, 0x80FF0000}, {10, 10, 0xFFFFFFFF}},
       1},
      {"half-transparent brush blends over",
       [](Graphics& g, Bitmap&) {
         g.Clear(Color(0xFFFFFFFF));
         SolidBrush b(Color(0x80000000));
         // Black at alpha 128 leaves 255 x (1 - 128/255) = 127 of the white, which is 0x7F in each
         // colour channel, while the result stays opaque.
         g.FillRectangle(&b, 0, 0, 8, 8);
       },
       {{2, 2, 0xFF7F7F7F}, {10, 10, 0xFFFFFFFF}},
       2},
      {"part of a picture at a place",
       [](Graphics& g, Bitmap&) {
         Bitmap src(4, 4, PixelFormat32bppARGB);
         for (int y = 0; y < 4; ++y)
           for (int x = 0; x < 4; ++x) src.SetPixel(x, y, Color(x < 2 ? kRed : kBlue));
         // The source area starts at column 2, so only the blue half is taken. It is drawn at its
         // own size, filling columns 10 and 11 and rows 10 to 13.
         g.DrawImage(&src, 10, 10, 2, 0, 2, 4, UnitPixel);
       },
       {{10, 10, kBlue}, {11, 13, kBlue}, {12, 10, kNone}, {9, 10, kNone}},
       0},
      {"picture stretched into a rectangle, nearest neighbour",
       [](Graphics& g, Bitmap&) {
         Bitmap src(2, 1, PixelFormat32bppARGB);
         src.SetPixel(0, 0, Color{kRed});
         src.SetPixel(1, 0, Color{kBlue});
         g.SetInterpolationMode(InterpolationModeNearestNeighbor);
         // With the half-pixel offset each of the two source pixels covers exactly ten columns,
         // red in 0 to 9 and blue in 10 to 19. The default offset would shift the border between
         // them.
         g.SetPixelOffsetMode(PixelOffsetModeHalf);
         g.DrawImage(&src, Rect(0, 0, 20, 10));
       },
       {{2, 5, kRed}, {17, 5, kBlue}, {25, 5, kNone}},
       0},
      {"texture repeats its picture",
       [](Graphics& g, Bitmap&) {
         Bitmap tile(2, 1, PixelFormat32bppARGB);
         tile.SetPixel(0, 0, Color{kRed});
         tile.SetPixel(1, 0, Color{kBlue});
         TextureBrush b(&tile);
         // The tile is two wide and one high, so the colour depends on x alone: even columns are
         // red and odd ones blue, on each of the four rows.
         g.FillRectangle(&b, 0, 0, 8, 4);
       },
       {{0, 0, kRed}, {1, 2, kBlue}, {6, 3, kRed}, {7, 1, kBlue}, {9, 1, kNone}},
       0},
      {"path gradient runs from the centre to the outline, corners included",
       [](Graphics& g, Bitmap&) {
         GraphicsPath square;
         square.AddRectangle(Rect(0, 0, 32, 32));
         PathGradientBrush b(&square);
         b.SetCenterColor(Color{kRed});
         Color blue{kBlue};
         // The count is passed by address because the call also writes to it. One colour serves
         // all the corners of the outline.
         INT one = 1;
         b.SetSurroundColors(&blue, &one);
         g.FillRectangle(&b, 0, 0, 32, 32);
       },
       // A quarter of the way from a corner to the centre holds a quarter of the centre colour.
       {{16, 16, 0xFFF7000F}, {4, 4, 0xFF3F00BF}, {27, 27, 0xFF3F00BF}, {0, 16, 0xFF0700F7}},
       12},
      {"saved state comes back",
       [](Graphics& g, Bitmap&) {
         GraphicsState s = g.Save();
         g.TranslateTransform(16, 0);
         g.SetClip(Rect(0, 0, 4, 4));
         // Both the shift and the clip must be undone. If the shift survived, (6, 6) would stay
         // clear; if neither were undone, red would appear at (18, 2).
         g.Restore(s);
         SolidBrush b(Color{kRed});
         g.FillRectangle(&b, 0, 0, 8, 8);
       },
       {{6, 6, kRed}, {18, 2, kNone}},
       0},
  };
}

class UiGdiplus : public ::testing::Test {
 protected:
  // The UI layer comes up before GDI+, and the tear-down stops GDI+ before it. An ASSERT here
  // leaves the function at once, so later steps do not run on a failed start.
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    dir = std::filesystem::temp_directory_path() / ("zr_gdiplus_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() {
    // GDI+ objects must be gone by now; the tests hold theirs in locals and unique_ptrs, which end
    // with the test body.
    GdiplusShutdown(token);
    std::filesystem::remove_all(dir);
    zr::ui::Shutdown();
  }
  // Finds an encoder by MIME type in two calls: the first gives the count and the size in bytes,
  // the second fills the buffer. The MIME strings are stored in that buffer too, so only the
  // CLSID, copied by value, may leave the function. With no match it records a failure and returns
  // a zero CLSID. EXPECT is used since ASSERT cannot stand in a function that returns a value.
  static CLSID encoder(const char16_t* mime) {
    UINT n = 0, size = 0;
    EXPECT_EQ(GdipGetImageEncodersSize(&n, &size), Ok);
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
    EXPECT_EQ(GdipGetImageEncoders(n, size, codecs), Ok);
    for (UINT i = 0; i < n; ++i)
      if (std::u16string(codecs[i].MimeType) == mime) return codecs[i].Clsid;
    ADD_FAILURE() << "no encoder";
    return CLSID{};
  }
  // Returns a temporary, so a pointer from c_str() holds only until the end of the calling
  // expression.
  static std::u16string path(const char* name) { return (dir / name).u16string(); }
  static ULONG_PTR token;
  static std::filesystem::path dir;
};
ULONG_PTR UiGdiplus::token = 0;
std::filesystem::path UiGdiplus::dir;

TEST_F(UiGdiplus, DrawingCasesGiveTheExpectedPixels) {
  for (const DrawCase& c : drawCases()) {
    Bitmap bmp(32, 32, PixelFormat32bppARGB);
    {
      // The inner scope ends the Graphics before the bitmap is read.
      Graphics g(&bmp);
      ASSERT_EQ(g.GetLastStatus(), Ok);
      c.draw(g, bmp);
    }
    for (const Probe& p : c.probes) {
      Color got;
      ASSERT_EQ(bmp.GetPixel(p.x, p.y, &got), Ok);
      // A miss is reported without stopping, so one run lists all the wrong probes along with
      // their case name and position.
      EXPECT_LE(channelDistance(got.GetValue(), p.expected), c.tolerance)
          << c.name << " at (" << p.x << ", " << p.y << "): " << hex(got.GetValue()) << " wanted " << hex(p.expected);
    }
  }
}

TEST_F(UiGdiplus, LinearGradientsFollowTheirAxisAndBlend) {
  struct Case {
    const char* name;
    // Returns a new brush that the loop takes over in a unique_ptr. A factory is needed because
    // brushes cannot be copied into a table and some need calls after construction.
    std::function<LinearGradientBrush*()> make;
    std::vector<std::pair<int, ARGB>> along;  // x -> colour on row 0 (or y on column 0 when vertical)
    bool vertical;
  };
  const ARGB black = 0xFF000000, white = 0xFFFFFFFF;
  std::vector<Case> cases = {
      {"horizontal",
       [&] {
         // Colours follow the pixel centre: x = 99 is sampled at 99.5 of 100, and 0.995 x 255 is
         // about 253.7, hence 0xFD. At x = 0 the true value is about 1, which the tolerance of 4
         // absorbs.
         return new LinearGradientBrush(Rect(0, 0, 100, 10), Color{black}, Color{white}, LinearGradientModeHorizontal);
       },
       {{0, black}, {50, 0xFF808080}, {99, 0xFFFDFDFD}},
       false},
      {"vertical",
       [&] {
         return new LinearGradientBrush(Rect(0, 0, 10, 100), Color{black}, Color{white}, LinearGradientModeVertical);
       },
       {{0, black}, {25, 0xFF404040}, {75, 0xFFBFBFBF}},
       true},
      {"points, red to blue",
       [&] { return new LinearGradientBrush(Point(0, 0), Point(100, 0), Color{kRed}, Color{kBlue}); },
       {{0, kRed}, {50, 0xFF800080}},
       false},
      {"triangular blend peaks at the focus",
       [&] {
         auto* b =
             new LinearGradientBrush(Rect(0, 0, 100, 10), Color{black}, Color{white}, LinearGradientModeHorizontal);
         // The end colour is reached at the focus, here x = 50, and the blend then runs back to
         // the start colour. At x = 25 it is halfway up, so 0x80.
         b->SetBlendTriangularShape(0.5f);
         return b;
       },
       {{0, black}, {50, white}, {25, 0xFF808080}},
       false},
      {"preset colours",
       [&] {
         auto* b =
             new LinearGradientBrush(Rect(0, 0, 100, 10), Color{black}, Color{white}, LinearGradientModeHorizontal);
         Color colors[] = {Color(0x00FFFA0F), Color(0x32FF960F), Color(0x00FFFA0F)};
         REAL pos[] = {0, 0.5f, 1};
         // The preset colours take the place of the black and white given to the constructor.
         // Their positions must begin at 0 and end at 1.
         b->SetInterpolationColors(colors, pos, 3);
         return b;
       },
       {{50, 0x32FF960F}, {0, 0x00FFFA0F}},
       false},
  };
  for (const Case& c : cases) {
    Bitmap bmp(100, 100, PixelFormat32bppARGB);
    std::unique_ptr<LinearGradientBrush> brush(c.make());
    ASSERT_EQ(brush->GetLastStatus(), Ok) << c.name;
    {
      Graphics g(&bmp);
      // Copying puts the brush's own alpha and colour into the bitmap, which the translucent
      // preset case needs for a direct comparison.
      g.SetCompositingMode(CompositingModeSourceCopy);
      g.FillRectangle(brush.get(), 0, 0, 100, 100);
    }
    for (auto& [at, want] : c.along) {
      Color got;
      bmp.GetPixel(c.vertical ? 0 : at, c.vertical ? at : 0, &got);
      // Where the colour is fully transparent only its alpha means anything.
      ARGB seen = (want >> 24) == 0 ? got.GetValue() & 0xFF000000 : got.GetValue();
      // A fully transparent expectation masks both sides down to alpha: 0x00FFFA0F becomes 0, and
      // whatever colour bytes were read are ignored.
      EXPECT_LE(channelDistance(seen, want & ((want >> 24) == 0 ? 0xFF000000 : 0xFFFFFFFF)), 4)
          << c.name << " at " << at << ": " << hex(got.GetValue());
    }
  }
}

TEST_F(UiGdiplus, ImageAttributesChangeColoursAsDrawn) {
  // Rows are the inputs red, green, blue, alpha and a constant; columns are the outputs. The 0.5
  // on the diagonal turns alpha 255 into 127.5, expected as 0x80.
  ColorMatrix alphaHalf = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
  // Each input row puts the same weight in all three colour outputs. Pure green gives 0.587 x 255
  // = 149.7, so the expected grey is 0x96.
  ColorMatrix grey = {{{0.299f, 0.299f, 0.299f, 0, 0},
                       {0.587f, 0.587f, 0.587f, 0, 0},
                       {0.114f, 0.114f, 0.114f, 0, 0},
                       {0, 0, 0, 1, 0},
                       {0, 0, 0, 0, 1}}};
  // Alpha 128 times 1.7 is 217.6, hence the expected 0xD9.
  ColorMatrix brighter = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1.7f, 0}, {0, 0, 0, 0, 1}}};
  struct Case {
    const char* name;
    ARGB source;
    std::function<void(ImageAttributes&)> set;
    ARGB expected;
  };
  // A colour key clears a pixel when each colour channel lies within the low and high colours,
  // ends included. 0xFF00FF meets the high end exactly and vanishes; 0x00FF00 has red 0, below
  // 0xF0, and is kept.
  std::vector<Case> cases = {
      {"alpha times 0.5", kRed, [&](ImageAttributes& a) { a.SetColorMatrix(&alphaHalf); }, 0x80FF0000},
      {"grey", 0xFF00FF00, [&](ImageAttributes& a) { a.SetColorMatrix(&grey); }, 0xFF969696},
      {"alpha clamps at 1", 0x80FF0000, [&](ImageAttributes& a) { a.SetColorMatrix(&brighter); }, 0xD9FF0000},
      {"colour key removes the key", 0xFFFF00FF,
       [&](ImageAttributes& a) { a.SetColorKey(Color(0xFFF000F0), Color(0xFFFF00FF)); }, 0x00000000},
      {"colour key keeps the rest", 0xFF00FF00,
       [&](ImageAttributes& a) { a.SetColorKey(Color(0xFFF000F0), Color(0xFFFF00FF)); }, 0xFF00FF00},
      {"bitmap-only matrix", kRed,
       [&](ImageAttributes& a) { a.SetColorMatrix(&alphaHalf, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap); },
       0x80FF0000},
  };
  for (const Case& c : cases) {
    Bitmap src(4, 4, PixelFormat32bppARGB);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src.SetPixel(x, y, Color(c.source));
    ImageAttributes attrs;
    c.set(attrs);
    Bitmap dst(4, 4, PixelFormat32bppARGB);
    {
      Graphics g(&dst);
      // Source and target have the same size, so no scaling mixes neighbouring pixels, and a
      // keyed-out pixel leaves the fresh target at zero.
      g.DrawImage(&src, Rect(0, 0, 4, 4), 0, 0, 4, 4, UnitPixel, &attrs);
    }
    Color got;
    dst.GetPixel(1, 1, &got);
    EXPECT_LE(channelDistance(got.GetValue(), c.expected), 2) << c.name << ": " << hex(got.GetValue());
  }
}

// A picture with four quadrants and a half-transparent corner.
void paintQuadrants(Bitmap& b) {
  // Indexed by 2 for the lower half plus 1 for the right half: (12, 2) gives 1, green, and (12,
  // 12) gives 3, white. The colours are opaque, so a format without alpha can hold them. The split
  // at 8 suits the 16 x 16 pictures the callers pass.
  const ARGB q[4] = {kRed, 0xFF00FF00, kBlue, 0xFFFFFFFF};
  for (UINT y = 0; y < b.GetHeight(); ++y)
    for (UINT x = 0; x < b.GetWidth(); ++x) b.SetPixel(INT(x), INT(y), Color(q[(y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)]));
}

// The RGB bytes ffmpeg decodes from a file.
std::vector<unsigned char> ffmpegRgb(const std::string& file) {
  std::string cmd = "ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::vector<unsigned char> out;
  FILE* f = popen(cmd.c_str(), "r");
  // Failure is reported as an empty or short result, both here and when ffmpeg prints nothing, and
  // the caller's size check catches it.
  if (!f) return out;
  unsigned char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(f);
  return out;
}

// Writes the same picture in three formats and reads each with a decoder other than the one under
// test, so an encoder and decoder sharing one mistake cannot hide it.
TEST_F(UiGdiplus, SavedPicturesReadBackInAnotherDecoder) {
  struct Case {
    const char* mime;
    const char* file;
    int tolerance;
    bool viaFfmpeg;
  };
  for (const Case& c : {Case{"image/png", "q.png", 0, false}, Case{"image/bmp", "q.bmp", 0, false},
                        Case{"image/jpeg", "q.jpg", 24, true}}) {
    Bitmap b(16, 16, PixelFormat32bppARGB);
    paintQuadrants(b);
    // Widening byte by byte is enough because MIME types are plain ASCII.
    std::u16string mime(c.mime, c.mime + std::strlen(c.mime));
    CLSID clsid = encoder(mime.c_str());
    ULONG quality = 95;
    EncoderParameters params;
    params.Count = 1;
    // The parameter holds only a pointer to quality, so that variable must live until Save
    // returns.
    params.Parameter[0] = EncoderParameter{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality};
    ASSERT_EQ(b.Save(path(c.file).c_str(), &clsid, &params), Ok) << c.mime;
    std::string file = (dir / c.file).string();
    // Independent reading: Qt's readers for PNG and BMP, ffmpeg for JPEG.
    std::vector<ARGB> pixels;
    if (c.viaFfmpeg) {
      std::vector<unsigned char> rgb = ffmpegRgb(file);
      // Three bytes for each of 256 pixels, 768 in all. This must stop the test, as the loop below
      // indexes the buffer without checking.
      ASSERT_EQ(rgb.size(), 16u * 16u * 3u) << "ffmpeg could not decode " << file;
      for (size_t i = 0; i < 256; ++i)
        pixels.push_back(Color::MakeARGB(255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    } else {
      QImage q(QString::fromStdString(file));
      ASSERT_FALSE(q.isNull()) << file;
      ASSERT_EQ(q.size(), QSize(16, 16));
      // Alpha is forced to opaque here, so this comparison covers colour only; the stream test
      // checks alpha.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(q.pixel(x, y) | 0xFF000000);
    }
    // Positions 2 and 12 lie well inside the quadrants. JPEG blurs colour across the borders at 8,
    // so a probe there could miss even the tolerance of 24.
    for (int y : {2, 12})
      for (int x : {2, 12}) {
        Color want;
        b.GetPixel(x, y, &want);
        EXPECT_LE(channelDistance(pixels[size_t(y * 16 + x)], want.GetValue()), c.tolerance)
            << c.file << " " << x << "," << y;
      }
    // And back through GDI+ itself.
    Bitmap again(path(c.file).c_str());
    ASSERT_EQ(again.GetLastStatus(), Ok);
    EXPECT_EQ(again.GetWidth(), 16u);
    Color got;
    again.GetPixel(12, 12, &got);
    EXPECT_LE(channelDistance(got.GetValue(), 0xFFFFFFFF), c.tolerance) << c.file;
  }
}

TEST_F(UiGdiplus, StreamRoundTripAndBadInput) {
  Bitmap b(16, 16, PixelFormat32bppARGB);
  paintQuadrants(b);
  // A translucent pixel shows whether alpha and the straight colour survive PNG.
  b.SetPixel(0, 0, Color(0x40102030));
  b.SetResolution(150, 150);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  CLSID png = encoder(u"image/png");
  ASSERT_EQ(b.Save(stream, &png), Ok);
  LARGE_INTEGER zero{};
  // Save leaves the position at the end of what it wrote, so reading must start from a rewound
  // stream.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::unique_ptr<Bitmap> back(Bitmap::FromStream(stream));
  // Our reference goes before the picture is used, so the checks below also show that the picture
  // does not depend on the caller keeping the stream.
  stream->Release();
  ASSERT_EQ(back->GetLastStatus(), Ok);
  EXPECT_EQ(back->GetPixelFormat(), PixelFormat32bppARGB);
  // PNG stores whole pixels per metre: 150 dpi is about 5905.5, which rounds and comes back
  // slightly off 150.
  EXPECT_NEAR(back->GetHorizontalResolution(), 150, 0.5) << "the resolution travels with the picture";
  GUID raw;
  back->GetRawFormat(&raw);
  EXPECT_TRUE(IsEqualGUID(raw, ImageFormatPNG));
  Color c;
  back->GetPixel(0, 0, &c);
  EXPECT_LE(channelDistance(c.GetValue(), 0x40102030), 1) << hex(c.GetValue());

  // Garbage and missing files leave a picture without an image.
  IStream* junk = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &junk), S_OK);
  junk->Write("not a picture at all", 20, nullptr);
  junk->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::unique_ptr<Bitmap> bad(Bitmap::FromStream(junk));
  junk->Release();
  // A failed load still returns an object, so the status has to be checked rather than the
  // pointer.
  EXPECT_NE(bad->GetLastStatus(), Ok);
  EXPECT_EQ(bad->GetWidth(), 0u);
  std::unique_ptr<Bitmap> missing(Bitmap::FromFile(path("nothing.png").c_str()));
  EXPECT_EQ(missing->GetLastStatus(), FileNotFound);
}

TEST_F(UiGdiplus, LockBitsPremultipliesAndWritesBack) {
  Bitmap b(4, 2, PixelFormat32bppARGB);
  b.SetPixel(1, 0, Color(0x80FF0000));
  BitmapData d;
  Rect r(0, 0, 4, 2);
  // Read fills the buffer from the picture and write copies it back at UnlockBits; both are
  // needed, because one pixel is inspected and another changed.
  ASSERT_EQ(b.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &d), Ok);
  EXPECT_EQ(d.Width, 4u);
  // Four pixels of four bytes need at least 16; rows may be padded, so the code steps by Stride.
  EXPECT_GE(d.Stride, 16);
  auto* row0 = static_cast<uint32_t*>(d.Scan0);
  // Premultiplying scales red by alpha: 0xFF x 0x80 / 0xFF = 0x80.
  EXPECT_LE(channelDistance(row0[1], 0x80800000), 1) << hex(row0[1]);
  // A picture can be locked only once at a time. The refused call must leave d as it was, because
  // the code below still writes through it and unlocks with it.
  EXPECT_EQ(b.LockBits(&r, ImageLockModeRead, PixelFormat32bppARGB, &d), WrongState);
  auto* row1 = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(d.Scan0) + d.Stride);
  row1[2] = 0x40004000;  // premultiplied half-green at a quarter alpha
  ASSERT_EQ(b.UnlockBits(&d), Ok);
  Color c;
  b.GetPixel(2, 1, &c);
  // Writing back undoes the premultiplication: green 0x40 over alpha 0x40 becomes 0xFF.
  EXPECT_LE(channelDistance(c.GetValue(), 0x4000FF00), 2) << hex(c.GetValue());

  // A caller's buffer, bottom-up: Scan0 is its last row and the stride is negative.
  uint32_t rows[2][4] = {{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
                         {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}};
  BitmapData mine;
  mine.Stride = -16;
  mine.Scan0 = rows[1];
  // Row 0 is read at Scan0, which is rows[1], red; row 1 is 16 bytes earlier, rows[0], blue. With
  // write but not read, the caller's pixels are the input and reach the picture at UnlockBits.
  ASSERT_EQ(b.LockBits(&r, ImageLockModeWrite | ImageLockModeUserInputBuf, PixelFormat32bppARGB, &mine), Ok);
  ASSERT_EQ(b.UnlockBits(&mine), Ok);
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), kRed) << "the first row is the buffer's last";
  b.GetPixel(3, 1, &c);
  EXPECT_EQ(c.GetValue(), kBlue);

  // 24-bit pictures come as B, G, R bytes.
  Bitmap rgb(2, 1, PixelFormat24bppRGB);
  rgb.SetPixel(0, 0, Color(0xFF112233));
  ASSERT_EQ(rgb.LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &d), Ok);
  auto* bytes = static_cast<BYTE*>(d.Scan0);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x11);
  rgb.UnlockBits(&d);

  // Graphics draw on every pixel format a picture may have, e.g. a decoded JPEG's 24 bits.
  for (PixelFormat f : {PixelFormat24bppRGB, PixelFormat32bppRGB, PixelFormat32bppPARGB, PixelFormat16bppRGB565}) {
    Bitmap any(6, 6, f);
    {
      Graphics g(&any);
      ASSERT_EQ(g.GetLastStatus(), Ok);
      SolidBrush red(Color{kRed});
      g.FillRectangle(&red, 0, 0, 3, 6);
    }
    Color got;
    any.GetPixel(1, 1, &got);
    // Pure red is exact even in RGB565, where a full 5-bit channel expands to 255, so no tolerance
    // is needed.
    EXPECT_EQ(got.GetValue(), kRed) << std::hex << f;
    any.GetPixel(4, 1, &got);
    EXPECT_NE(got.GetValue(), kRed) << std::hex << f;
    EXPECT_EQ(any.GetPixelFormat(), f);
  }

  // A clone of an area in another format.
  std::unique_ptr<Bitmap> part(b.Clone(2, 1, 2, 1, PixelFormat32bppRGB));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetWidth(), 2u);
  EXPECT_EQ(part->GetPixelFormat(), PixelFormat32bppRGB);
  // Columns 3 and 4 are asked for, but the picture is 4 wide and ends at column 3.
  EXPECT_EQ(b.Clone(3, 1, 2, 1, PixelFormat32bppRGB), nullptr) << "outside the picture";
}

TEST_F(UiGdiplus, HbitmapsGoBothWays) {
  Bitmap b(8, 8, PixelFormat32bppARGB);
  b.SetPixel(1, 1, Color{kRed});
  HBITMAP hbm = nullptr;
  // The colour given here goes behind transparent pixels, so the untouched (5, 5) turns blue while
  // the opaque red pixel is unchanged.
  ASSERT_EQ(b.GetHBITMAP(Color(0xFF0000FF), &hbm), Ok);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, hbm);
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 5, 5), RGB(0, 0, 255)) << "transparent shows the background";
  {
    // GDI+ on the memory DC draws into the selected bitmap.
    Graphics g(mem);
    SolidBrush green(Color(0xFF00FF00));
    g.FillRectangle(&green, 4, 4, 2, 2);
  }
  EXPECT_EQ(GetPixel(mem, 4, 4), RGB(0, 255, 0));
  // The bitmap is taken out of the DC before it is read as a picture and deleted, since GDI does
  // not expect either while it is selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  std::unique_ptr<Bitmap> back(Bitmap::FromHBITMAP(hbm, nullptr));
  ASSERT_EQ(back->GetLastStatus(), Ok);
  EXPECT_EQ(back->GetPixelFormat(), PixelFormat32bppRGB);
  Color c;
  back->GetPixel(4, 4, &c);
  // The new picture has no alpha channel, so its pixels read as opaque.
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
  DeleteObject(hbm);
}

TEST_F(UiGdiplus, GetHdcOfAPictureWritesBack) {
  Bitmap b(8, 8, PixelFormat32bppRGB);
  Graphics g(&b);
  HDC dc = g.GetHDC();
  ASSERT_NE(dc, nullptr);
  RECT r{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  DeleteObject(red);
  // What GDI drew belongs to the picture only after this call, so the pixel is read afterwards.
  // The Graphics must not draw between GetHDC and ReleaseHDC.
  g.ReleaseHDC(dc);
  Color c;
  b.GetPixel(2, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
}

// Bounds of the pixels that differ from white.
QRect inked(Bitmap& b) {
  QRect r;
  for (UINT y = 0; y < b.GetHeight(); ++y)
    for (UINT x = 0; x < b.GetWidth(); ++x) {
      Color c;
      b.GetPixel(INT(x), INT(y), &c);
      // The threshold ignores faint smoothing at glyph edges. Uniting with the initial empty
      // rectangle gives the first pixel, and a blank picture returns it still empty, which the
      // caller tests for.
      if (channelDistance(c.GetValue(), 0xFFFFFFFF) > 40) r |= QRect(INT(x), INT(y), 1, 1);
    }
  return r;
}

TEST_F(UiGdiplus, MeasuredStringsHoldWhatIsDrawn) {
  FontFamily family(u"DejaVu Sans");
  // The test needs this font installed and stops here without it.
  ASSERT_TRUE(family.IsAvailable());
  Font font(&family, 12, FontStyleBold, UnitPoint);
  struct Case {
    const char* name;
    const char16_t* text;
    RectF layout;
    INT flags;
    StringAlignment align, lineAlign;
    StringTrimming trimming;
  };
  std::vector<Case> cases = {
      {"left top", u"Hello GDI+", RectF(4, 4, 180, 60), 0, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingNone},
      {"centred", u"Centre", RectF(0, 0, 200, 60), StringFormatFlagsNoWrap, StringAlignmentCenter,
       StringAlignmentCenter, StringTrimmingNone},
      {"bottom right", u"Far", RectF(0, 0, 200, 60), 0, StringAlignmentFar, StringAlignmentFar, StringTrimmingNone},
      {"wrapped", u"one two three four five six", RectF(0, 0, 80, 80), 0, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingWord},
      {"cut with an ellipsis", u"A title much too long for its box", RectF(0, 0, 90, 30), StringFormatFlagsNoWrap,
       StringAlignmentNear, StringAlignmentFar, StringTrimmingEllipsisCharacter},
  };
  for (const Case& c : cases) {
    Bitmap bmp(200, 80, PixelFormat32bppARGB);
    Graphics g(&bmp);
    g.Clear(Color(0xFFFFFFFF));
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    StringFormat fmt(c.flags);
    fmt.SetAlignment(c.align);
    fmt.SetLineAlignment(c.lineAlign);
    fmt.SetTrimming(c.trimming);
    SolidBrush black(Color(0xFF000000));
    ASSERT_EQ(g.DrawString(c.text, -1, &font, c.layout, &fmt, &black), Ok) << c.name;
    RectF box;
    INT fitted = 0, lines = 0;
    ASSERT_EQ(g.MeasureString(c.text, -1, &font, c.layout, &fmt, &box, &fitted, &lines), Ok);
    QRect ink = inked(bmp);
    ASSERT_FALSE(ink.isEmpty()) << c.name;
    // One extra pixel on each side allows for smoothed edges spilling past the measured box; the
    // layout check below has no such margin.
    QRectF measured(box.X - 1, box.Y - 1, box.Width + 2, box.Height + 2);
    EXPECT_TRUE(measured.contains(QRectF(ink)))
        << c.name << ": ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height() << " outside "
        << box.X << "," << box.Y << " " << box.Width << "x" << box.Height;
    QRectF layout(c.layout.X, c.layout.Y, c.layout.Width, c.layout.Height);
    EXPECT_TRUE(layout.contains(QRectF(ink))) << c.name << " drew outside its layout";
    if (std::string(c.name) == "wrapped") {
      EXPECT_GT(lines, 1);
    }
    if (std::string(c.name) == "cut with an ellipsis") {
      // The ellipsis takes the place of the dropped text, so fewer characters fit than the string
      // holds.
      EXPECT_LT(fitted, INT(std::u16string(c.text).size()));
      EXPECT_EQ(lines, 1);
    }
  }
}

TEST_F(UiGdiplus, PathsRegionsAndMatrices) {
  GraphicsPath path;
  path.AddRectangle(Rect(10, 10, 20, 10));
  RectF bounds;
  path.GetBounds(&bounds);
  EXPECT_FLOAT_EQ(bounds.X, 10);
  EXPECT_FLOAT_EQ(bounds.Width, 20);
  Pen wide(Color{kRed}, 4);
  std::unique_ptr<GraphicsPath> widened(path.Clone());
  // Widen replaces the path with the outline of its stroke, so it works on a clone; the original
  // is needed again below. A pen of 4 reaches 2 to each side, which moves the left edge from 10 to
  // 8.
  widened->Widen(&wide);
  widened->GetBounds(&bounds);
  EXPECT_NEAR(bounds.X, 8, 0.01);
  EXPECT_TRUE(widened->IsVisible(10, 15));
  EXPECT_FALSE(widened->IsVisible(20, 15)) << "a widened outline is hollow";

  Region r(Rect(0, 0, 10, 10));
  r.Union(Rect(20, 0, 10, 10));
  EXPECT_TRUE(r.IsVisible(25, 5));
  EXPECT_FALSE(r.IsVisible(15, 5));
  // Xor flips 5 to 24: 5 to 9 and 20 to 24 drop out, the gap from 10 to 19 fills in, and 25 to 29
  // is untouched.
  r.Xor(Rect(5, 0, 20, 10));
  EXPECT_FALSE(r.IsVisible(7, 5));
  EXPECT_TRUE(r.IsVisible(15, 5));
  Region inf;
  EXPECT_TRUE(inf.IsInfinite(nullptr));
  inf.Intersect(&path);
  EXPECT_FALSE(inf.IsInfinite(nullptr));
  EXPECT_TRUE(inf.IsVisible(15, 15));
  inf.MakeEmpty();
  EXPECT_TRUE(inf.IsEmpty(nullptr));

  Matrix m;
  m.Translate(10, 0);
  m.Scale(2, 2);  // prepended: scale first, then translate
  PointF p(1, 1);
  m.TransformPoints(&p);
  EXPECT_FLOAT_EQ(p.X, 12);
  EXPECT_FLOAT_EQ(p.Y, 2);
  // Appending makes the turn act after the existing shift, so the offset (10, 0) itself is turned
  // to (0, 10); elements 4 and 5 hold that offset.
  m.Rotate(90, MatrixOrderAppend);
  REAL e[6];
  m.GetElements(e);
  EXPECT_NEAR(e[4], 0, 1e-4);
  EXPECT_NEAR(e[5], 10, 1e-4);
  EXPECT_TRUE(m.IsInvertible());
  // With all elements zero the determinant is zero, so there is no inverse.
  Matrix flat(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(flat.Invert(), InvalidParameter);
}

TEST_F(UiGdiplus, DrawsIntoWindowsAndDcs) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrGdiplusTest";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hwnd =
      CreateWindowExW(0, u"ZrGdiplusTest", u"g", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  {
    Graphics g(hwnd);
    ASSERT_EQ(g.GetLastStatus(), Ok);
    SolidBrush b(Color{kBlue});
    g.FillRectangle(&b, 5, 5, 10, 10);
  }
  // The window is never shown, so the pixels come from its backing store. WS_POPUP without a
  // border makes client and window coordinates agree.
  QImage shot = zr::ui::BackingStore(hwnd);
  EXPECT_EQ(shot.pixel(7, 7) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shot.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  DestroyWindow(hwnd);
  UnregisterClassW(u"ZrGdiplusTest", nullptr);
}

TEST_F(UiGdiplus, FontsAndFamilies) {
  FontFamily none(u"No Such Family Anywhere");
  EXPECT_FALSE(none.IsAvailable());
  EXPECT_EQ(none.GetLastStatus(), FontFamilyNotFound);
  // The generic family is a shared object owned by GDI+, so it is not deleted here.
  const FontFamily* mono = FontFamily::GenericMonospace();
  ASSERT_TRUE(mono->IsAvailable());
  WCHAR name[32];
  mono->GetFamilyName(name);
  EXPECT_FALSE(std::u16string(name).empty());
  Font f(mono, 8, FontStyleRegular, UnitPoint);
  EXPECT_FLOAT_EQ(f.GetSize(), 8);
  EXPECT_EQ(f.GetUnit(), UnitPoint);
  // 8 points at 96 dpi are 8 x 96 / 72 = 10.67 pixels, and a line is taller than that em size.
  EXPECT_GT(f.GetHeight(96.0f), 10.0f);
  Font byName(u"Lucida Sans Unicode", 20, FontStyleBold);  // not installed: a sans-serif stands in
  EXPECT_TRUE(byName.IsAvailable());
  EXPECT_EQ(byName.GetStyle(), FontStyleBold);
}

TEST_F(UiGdiplus, ClipAndPageStateReadBack) {
  Bitmap bmp(40, 40, PixelFormat32bppARGB);
  Graphics g(&bmp);
  RectF bounds;
  g.GetClipBounds(&bounds);
  EXPECT_FLOAT_EQ(bounds.Width, 40) << "no clip: the whole picture";
  g.TranslateTransform(10, 0);
  // The rectangle is in world units and becomes device columns 10 to 19 through the current shift.
  g.SetClip(Rect(0, 0, 10, 10));
  g.GetClipBounds(&bounds);
  EXPECT_FLOAT_EQ(bounds.X, 0) << "bounds in world units";
  g.ResetTransform();
  g.GetClipBounds(&bounds);
  EXPECT_FLOAT_EQ(bounds.X, 10) << "the clip stayed where it was set, in device units";
  // The clip moves from (10, 0) to (15, 5), so (16, 6) is now inside and (11, 1) outside.
  g.TranslateClip(5, 5);
  Region r;
  g.GetClip(&r);
  EXPECT_TRUE(r.IsVisible(16, 6));
  EXPECT_FALSE(r.IsVisible(11, 1));
  // The clip ends at column 24, so nothing is shared with a rectangle starting at 30.
  g.IntersectClip(Rect(30, 30, 5, 5));
  EXPECT_TRUE(g.IsClipEmpty());
  g.ResetClip();
  EXPECT_FALSE(g.IsClipEmpty());

  g.SetPageUnit(UnitPoint);  // 1 point = 96/72 pixels
  SolidBrush red(Color{kRed});
  // 15 points are 20 pixels, so the fill ends at pixel 19 and (21, 21) stays clear.
  g.FillRectangle(&red, 0.0f, 0.0f, 15.0f, 15.0f);
  Color c;
  bmp.GetPixel(19, 19, &c);
  EXPECT_EQ(c.GetValue(), kRed);
  bmp.GetPixel(21, 21, &c);
  EXPECT_EQ(c.GetValue(), kNone);
  EXPECT_EQ(g.GetPageUnit(), UnitPoint);
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeNone);
  EXPECT_EQ(g.GetCompositingMode(), CompositingModeSourceOver);
  EXPECT_FLOAT_EQ(g.GetDpiX(), 96);
}

TEST_F(UiGdiplus, GdiRegionsIconsAndFontsCrossOver) {
  Region r(Rect(2, 2, 6, 4));
  r.Union(Rect(20, 20, 2, 2));
  HRGN h = r.GetHRGN(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(PtInRegion(h, 3, 3));
  EXPECT_TRUE(PtInRegion(h, 21, 21));
  EXPECT_FALSE(PtInRegion(h, 10, 10));
  Region back(h);
  EXPECT_TRUE(back.Equals(&r, nullptr));
  DeleteObject(h);
  Region infinite;
  // An infinite region has no GDI counterpart, so a null handle is the right answer here and not a
  // failure.
  EXPECT_EQ(infinite.GetHRGN(nullptr), nullptr);

  Bitmap art(4, 4, PixelFormat32bppARGB);
  art.SetPixel(1, 1, Color{kRed});
  HBITMAP colour = nullptr;
  art.GetHBITMAP(Color{0xFF000000}, &colour);
  HBITMAP mask = CreateCompatibleBitmap(nullptr, 4, 4);  // black: every pixel is drawn
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  std::unique_ptr<Bitmap> fromIcon(Bitmap::FromHICON(icon));
  ASSERT_EQ(fromIcon->GetLastStatus(), Ok);
  Color c;
  fromIcon->GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), kRed);
  // CreateIconIndirect copies the two bitmaps, so the icon, the mask and the colour bitmap are
  // each released separately.
  DestroyIcon(icon);
  DeleteObject(mask);
  DeleteObject(colour);

  LOGFONTW lf{};
  // A negative height asks for the em size in pixels rather than the cell height, hence the size
  // near 16 below.
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  std::u16string face = u"DejaVu Sans";
  // The zeroed structure supplies the terminator after the 11 copied characters.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HDC screen = GetDC(nullptr);
  Font f(screen, &lf);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(f.IsAvailable());
  EXPECT_EQ(f.GetStyle() & FontStyleBold, FontStyleBold);
  EXPECT_NEAR(f.GetSize(), 16, 1);
}

// ---- visual styles ----

struct ThemeCase {
  const char16_t* cls;
  int part;
  std::vector<int> states;
};

// A picture of one part in one state: a magenta 48 x 28 bitmap with the part drawn at (4, 4)-(44, 24).
std::vector<COLORREF> drawPart(HTHEME theme, int part, int state) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(mem, 48, 28);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, 48, 28}, r{4, 4, 44, 24};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(mem, &all, magenta);
  DeleteObject(magenta);
  EXPECT_EQ(DrawThemeBackground(theme, mem, part, state, &r, nullptr), S_OK);
  // Pixels go in row by row, so (x, y) is found at y * 48 + x, as the caller's lambda assumes.
  std::vector<COLORREF> px;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 48; ++x) px.push_back(GetPixel(mem, x, y));
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return px;
}

TEST_F(UiGdiplus, ThemePartsFillTheirRectsAndDifferByState) {
  const std::vector<ThemeCase> cases = {
      {u"BUTTON", BP_PUSHBUTTON, {PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED, PBS_DEFAULTED}},
      {u"BUTTON", BP_CHECKBOX, {CBS_UNCHECKEDNORMAL, CBS_CHECKEDNORMAL, CBS_MIXEDNORMAL, CBS_UNCHECKEDHOT}},
      {u"BUTTON", BP_RADIOBUTTON, {RBS_UNCHECKEDNORMAL, RBS_CHECKEDNORMAL}},
      {u"PROGRESS", PP_BAR, {0}},
      {u"PROGRESS", PP_CHUNK, {0}},
      {u"PROGRESS", PP_FILL, {PBFS_NORMAL, PBFS_ERROR, PBFS_PAUSED}},
      {u"Combobox", CP_DROPDOWNBUTTON, {CBXS_NORMAL, CBXS_HOT, CBXS_PRESSED, CBXS_DISABLED}},
      {u"tooltip", TTP_STANDARD, {TSS_NORMAL}},
      {u"Edit", EP_EDITTEXT, {ETS_NORMAL, ETS_FOCUSED, ETS_DISABLED}},
  };
  const COLORREF magenta = RGB(255, 0, 255);
  for (const ThemeCase& c : cases) {
    HTHEME theme = OpenThemeData(nullptr, c.cls);
    ASSERT_NE(theme, nullptr);
    std::vector<std::vector<COLORREF>> pictures;
    for (int state : c.states) {
      std::vector<COLORREF> px = drawPart(theme, c.part, state);
      auto at = [&](int x, int y) { return px[size_t(y * 48 + x)]; };
      std::string where = std::to_string(c.part) + "/" + std::to_string(state);
      EXPECT_NE(at(24, 14), magenta) << where;
      // Check boxes and radio buttons are square marks in the middle of the rectangle.
      bool mark = std::u16string(c.cls) == u"BUTTON" && (c.part == BP_CHECKBOX || c.part == BP_RADIOBUTTON);
      // Both ranges start a little inside the drawn rectangle, so rounded corners count for
      // little: columns 6 to 41 for parts that fill it, 18 to 29 for the centred marks.
      int x0 = mark ? 18 : 6, x1 = mark ? 30 : 42, covered = 0;
      for (int y = 6; y < 22; ++y)
        for (int x = x0; x < x1; ++x) covered += at(x, y) != magenta;
      // Filling parts need more than 518 of 576 pixels covered, nine tenths. Marks need more than
      // 134 of 192, as a round button leaves its corners bare.
      EXPECT_GT(covered, 16 * (x1 - x0) * (mark ? 7 : 9) / 10) << where << " leaves its rectangle unpainted";
      // The part may touch columns 4 to 43 and rows 4 to 23, and each probe lies outside that on
      // some side.
      for (auto [x, y] : {std::pair{1, 1}, {46, 26}, {2, 14}, {45, 14}, {24, 1}, {24, 26}})
        EXPECT_EQ(at(x, y), magenta) << where << " painted outside at " << x << "," << y;
      // Each picture is compared with all earlier ones of the same part, so two states that look
      // alike fail.
      for (const auto& earlier : pictures) EXPECT_NE(earlier, px) << where << " looks like another state";
      pictures.push_back(px);
    }
    EXPECT_EQ(CloseThemeData(theme), S_OK);
  }
  EXPECT_EQ(OpenThemeData(nullptr, u"NoSuchClass"), nullptr);
  HTHEME listed = OpenThemeData(nullptr, u"Unknown;Progress");
  EXPECT_NE(listed, nullptr) << "the first known class of a list";
  EXPECT_FALSE(IsThemeBackgroundPartiallyTransparent(listed, PP_CHUNK, 0));
  CloseThemeData(listed);
  EXPECT_EQ(CloseThemeData(listed), E_HANDLE);
}

TEST_F(UiGdiplus, ThemeTextEdgesAndMetrics) {
  HTHEME button = OpenThemeData(nullptr, u"BUTTON");
  ASSERT_NE(button, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(mem, 80, 30);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, 80, 30}, r{10, 5, 70, 25};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_EQ(DrawThemeText(button, mem, BP_PUSHBUTTON, PBS_NORMAL, u"Play", -1, 0x25 /* centred, one line */, 0, &r),
            S_OK);
  int inside = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (GetPixel(mem, x, y) != RGB(255, 255, 255)) (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);

  HTHEME combo = OpenThemeData(nullptr, u"Combobox");
  RECT content{};
  // Wipes the text away first, so that the middle pixel tested below can only be marked by the
  // edge call.
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_EQ(
      DrawThemeEdge(combo, mem, CP_DROPDOWNBUTTON, CBXS_NORMAL, &r, 0x5 /* raised */, 0xF /* all sides */, &content),
      S_OK);
  EXPECT_EQ(content.left, r.left + 2);
  EXPECT_EQ(content.bottom, r.bottom - 2);
  EXPECT_NE(GetPixel(mem, r.left, 15), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 40, 15), RGB(255, 255, 255)) << "no middle without the middle flag";
  CloseThemeData(combo);

  RECT inner;
  ASSERT_EQ(GetThemeBackgroundContentRect(button, mem, BP_PUSHBUTTON, PBS_NORMAL, &r, &inner), S_OK);
  EXPECT_EQ(inner.left, r.left + 3);
  RECT outer;
  // The reverse of the call above: growing the content rectangle by the same margins must give
  // back the original right side, 70.
  GetThemeBackgroundExtent(button, mem, BP_PUSHBUTTON, PBS_NORMAL, &inner, &outer);
  EXPECT_EQ(outer.right, r.right);
  SIZE box{};
  ASSERT_EQ(GetThemePartSize(button, mem, BP_CHECKBOX, CBS_CHECKEDNORMAL, nullptr, TS_TRUE, &box), S_OK);
  EXPECT_GT(box.cx, 8);
  // Both start equal, so the check also fails if neither call writes a colour.
  COLORREF disabled = 0, normal = 0;
  GetThemeColor(button, BP_PUSHBUTTON, PBS_DISABLED, TMT_TEXTCOLOR, &disabled);
  GetThemeColor(button, BP_PUSHBUTTON, PBS_NORMAL, TMT_TEXTCOLOR, &normal);
  EXPECT_NE(disabled, normal);
  int value = -1;
  // The HRESULT form of the Win32 error for an element that was not found.
  EXPECT_EQ(GetThemeInt(button, 1, 1, 12345, &value), HRESULT(0x80070490));
  MARGINS m{};
  ASSERT_EQ(GetThemeMargins(button, mem, BP_PUSHBUTTON, PBS_NORMAL, TMT_CONTENTMARGINS, nullptr, &m), S_OK);
  EXPECT_EQ(m.cxLeftWidth, 3);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  CloseThemeData(button);
}

TEST_F(UiGdiplus, ThemeLibraryIsBoundByNameAndWindowsCanOptOut) {
  HMODULE ux = LoadLibraryA("UXTHEME.DLL");
  ASSERT_NE(ux, nullptr);
  // The name is matched without regard to case or extension and gives the same handle. Each load
  // counts, so two FreeLibrary calls follow below.
  EXPECT_EQ(LoadLibraryA("uxtheme"), ux);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ux, "OpenThemeData")), reinterpret_cast<void*>(&OpenThemeData));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ux, "DrawThemeEdge")), reinterpret_cast<void*>(&DrawThemeEdge));
  EXPECT_EQ(GetProcAddress(ux, "GetThemeFilename"), nullptr) << "what is not provided binds to nothing";
  using IsThemedFn = BOOL (*)();
  auto isAppThemed = reinterpret_cast<IsThemedFn>(GetProcAddress(ux, "IsAppThemed"));
  ASSERT_NE(isAppThemed, nullptr);
  EXPECT_TRUE(isAppThemed());
  EXPECT_TRUE(FreeLibrary(ux));
  EXPECT_TRUE(FreeLibrary(ux));

  HMODULE cc = LoadLibraryA("COMCTL32.DLL");
  ASSERT_NE(cc, nullptr);
  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(cc, "DllGetVersion"));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO v{};
  // Five DWORD fields of four bytes; the call refuses a smaller size, as the second structure
  // shows.
  v.cbSize = 20;
  ASSERT_EQ(getVersion(&v), S_OK);
  // Major and minor are packed into one number, so this demands version 6 or later: 6.0 gives
  // 393216, just above the limit of 393215, while 5.82 gives 327762.
  EXPECT_GT(v.dwMajorVersion * 65536 + v.dwMinorVersion, 5u * 65536 + 65535);
  DLLVERSIONINFO small{};
  small.cbSize = 8;
  EXPECT_EQ(getVersion(&small), E_INVALIDARG);
  FreeLibrary(cc);

  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrThemeOptOut";
  RegisterClassW(&wc);
  HWND hwnd =
      CreateWindowExW(0, u"ZrThemeOptOut", u"", WS_OVERLAPPEDWINDOW, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  HTHEME t = OpenThemeData(hwnd, u"BUTTON");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetWindowTheme(hwnd), t);
  CloseThemeData(t);
  ASSERT_EQ(SetWindowTheme(hwnd, u"", u""), S_OK);
  EXPECT_EQ(OpenThemeData(hwnd, u"BUTTON"), nullptr);
  // Null for both names brings back the normal theme, so the same class can be opened again.
  SetWindowTheme(hwnd, nullptr, nullptr);
  t = OpenThemeData(hwnd, u"BUTTON");
  EXPECT_NE(t, nullptr);
  CloseThemeData(t);
  DestroyWindow(hwnd);
  UnregisterClassW(u"ZrThemeOptOut", nullptr);
}

LRESULT CALLBACK parentErasesRedWithBlueSquare(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_ERASEBKGND) return DefWindowProcW(h, m, w, l);
  // For this message wParam carries the DC to erase. Drawing uses the parent's own coordinates, so
  // the caller must have shifted the DC for the child's position. Returning 1 says the background
  // is done.
  HDC dc = reinterpret_cast<HDC>(w);
  RECT c, sq{30, 30, 40, 40};
  GetClientRect(h, &c);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &c, red);
  FillRect(dc, &sq, blue);
  DeleteObject(red);
  DeleteObject(blue);
  return 1;
}

TEST_F(UiGdiplus, ParentBackgroundShowsUnderAChild) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = parentErasesRedWithBlueSquare;
  wc.lpszClassName = u"ZrThemeParent";
  RegisterClassW(&wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrThemeChild";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"ZrThemeParent", u"", WS_POPUP, 0, 0, 80, 60, nullptr, nullptr,
                                nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"ZrThemeChild", u"", WS_CHILD, 25, 25, 20, 20, parent, nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  // Made larger than the 20 x 20 child on purpose, so that pixels past its client area can be
  // checked for stray painting.
  HBITMAP bm = CreateCompatibleBitmap(mem, 30, 30);
  HGDIOBJ old = SelectObject(mem, bm);
  ASSERT_EQ(DrawThemeParentBackground(child, mem, nullptr), S_OK);
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 7, 7), RGB(0, 0, 255)) << "the parent's square at (30, 30) shows at (5, 5)";
  // This is (41, 41) in the parent, just past the blue square, which ends at 39.
  EXPECT_EQ(GetPixel(mem, 16, 16), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 25, 25), RGB(0, 0, 0)) << "nothing beyond the child's client area";
  EXPECT_EQ(DrawThemeParentBackground(parent, mem, nullptr), E_HANDLE) << "a window without a parent";
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  // Destroying the parent destroys the child too, which leaves both classes free to be
  // unregistered.
  DestroyWindow(parent);
  UnregisterClassW(u"ZrThemeChild", nullptr);
  UnregisterClassW(u"ZrThemeParent", nullptr);
}

// ---- layered windows ----

LRESULT CALLBACK paintsWhiteWithBlueSquare(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint validate the window; without them WM_PAINT would keep arriving.
  HDC dc = BeginPaint(h, &ps);
  RECT c, sq{0, 0, 5, 5};
  GetClientRect(h, &c);
  FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &sq, blue);
  DeleteObject(blue);
  EndPaint(h, &ps);
  return 0;
}

class UiLayered : public UiGdiplus {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = paintsWhiteWithBlueSquare;
    wc.lpszClassName = u"ZrLayeredTest";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // Windows go first, because a class cannot be unregistered while one of its windows exists.
    for (HWND h : made) DestroyWindow(h);
    UnregisterClassW(u"ZrLayeredTest", nullptr);
  }
  // Creates a hidden 20 x 10 popup and records it, so TearDown destroys it even when an ASSERT
  // ends the test early.
  HWND make(DWORD exStyle) {
    HWND h = CreateWindowExW(exStyle, u"ZrLayeredTest", u"layered", WS_POPUP, 10, 10, 20, 10, nullptr, nullptr, nullptr,
                             nullptr);
    made.push_back(h);
    return h;
  }
  static QImage saved(HWND h) {
    std::string file = (dir / "layered.png").string();
    EXPECT_TRUE(zr::ui::SaveWindowImage(h, file.c_str()));
    QImage q(QString::fromStdString(file));
    // This format holds straight, not premultiplied, colour, so red reads near 255 however low the
    // alpha is.
    return q.convertToFormat(QImage::Format_ARGB32);
  }
  std::vector<HWND> made;
};

TEST_F(UiLayered, PerPixelAlphaShowsInTheSavedPicture) {
  HWND h = make(WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  Bitmap art(20, 10, PixelFormat32bppARGB);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) art.SetPixel(x, y, Color{0x80FF0000});
  art.SetPixel(15, 5, Color{0xFF00FF00});
  HBITMAP hbm = nullptr;
  ASSERT_EQ(art.GetHBITMAP(Color{0x00000000}, &hbm), Ok);  // premultiplied, alpha kept
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, hbm);
  // The constant alpha multiplies each pixel's own: 128 x 255 / 255 = 128 in the first case and
  // 128 x 128 / 255, about 64, in the second.
  struct Case {
    BYTE constantAlpha;
    int halfRedAlpha;
  };
  for (Case c : {Case{255, 128}, Case{128, 64}}) {
    BYTE blend[4] = {0 /* over */, 0, c.constantAlpha, 1 /* source alpha */};
    POINT pos{30, 40}, from{0, 0};
    SIZE size{20, 10};
    // One call sets place, size and content, so the window moves from (10, 10) to (30, 40) without
    // a separate move.
    ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &pos, &size, mem, &from, 0, reinterpret_cast<BLENDFUNCTION*>(blend),
                                    ULW_ALPHA));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    QImage q = saved(h);
    ASSERT_EQ(q.size(), QSize(20, 10));
    EXPECT_NEAR(qAlpha(q.pixel(2, 2)), c.halfRedAlpha, 2);
    EXPECT_NEAR(qRed(q.pixel(2, 2)), 255, 4);
    EXPECT_EQ(qAlpha(q.pixel(14, 2)), 0);
    EXPECT_NEAR(qAlpha(q.pixel(15, 5)), c.constantAlpha, 1);
    EXPECT_NEAR(qGreen(q.pixel(15, 5)), 255, 2);
  }
  QWidget* peer = zr::ui::PeerOf(h);
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(peer->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, nullptr, nullptr)) << "shown through UpdateLayeredWindow";

  // A window without the layered style must be refused, with the reason in the last error.
  HWND plain = make(0);
  BYTE blend[4] = {0, 0, 255, 1};
  EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, nullptr, nullptr, mem, nullptr, 0,
                                   reinterpret_cast<BLENDFUNCTION*>(blend), ULW_ALPHA));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(hbm);
}

TEST_F(UiLayered, ConstantAlphaAndColourKeyOfAPaintedWindow) {
  HWND h = make(WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(h, RGB(0, 0, 255), 64, LWA_ALPHA | LWA_COLORKEY));
  ShowWindow(h, SW_SHOWNOACTIVATE);
  // Forces the paint now, so the window has content before it is saved.
  UpdateWindow(h);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(h, &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(0, 0, 255));
  EXPECT_EQ(alpha, 64);
  EXPECT_EQ(flags, DWORD(LWA_ALPHA | LWA_COLORKEY));
  QImage q = saved(h);
  EXPECT_EQ(qAlpha(q.pixel(2, 2)), 0) << "the key colour is clear";
  // White differs from the blue key, so it is kept and gets only the constant alpha of 64.
  EXPECT_NEAR(qAlpha(q.pixel(12, 5)), 64, 1);
  EXPECT_NEAR(qRed(q.pixel(12, 5)), 255, 4);
  EXPECT_FALSE(SetLayeredWindowAttributes(make(0), 0, 10, LWA_ALPHA));
}

}  // namespace
