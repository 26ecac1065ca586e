/*
 * Checks a Win32-style drawing layer by drawing into small memory bitmaps and comparing single
 * pixels, measured sizes or returned structures with worked-out values. Most pixel tests draw
 * through a memory DC and then read the bitmap's own memory, so a result does not depend on a
 * second drawing call to fetch it. A table pairs drawing functions with the pixels they must
 * leave, and one test runs that table over three bitmap layouts. One test needs the layer not yet
 * started and skips itself otherwise; the fixture starts the layer once for its suite and shuts it
 * down at the end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// A 64x64 DIB section of 32 bits (top-down or bottom-up) or 24 bits (bottom-up) selected into a
// memory DC; pixels are read straight from its bits.
class Canvas {
 public:
  // A negative height in the header asks for rows stored from the top down, a positive one for
  // rows from the bottom up. The rest of the class only has to turn a y into a memory row, in At
  // and Put.
  Canvas(int bits, bool topDown) : bitsPerPixel_(bits), topDown_(topDown) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kSide, topDown ? -kSide : kSide, 1, WORD(bits),
                                      BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // The bitmap that was selected before is kept, because a bitmap has to be out of its DC before
    // it is deleted.
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  BYTE* bits() const { return static_cast<BYTE*>(bits_); }
  // Rows are padded to a multiple of four bytes. With 24 bits, 64 pixels take 1536 bits, (1536 +
  // 31) / 32 = 48 words, so 192 bytes; with 32 bits the result is 256.
  int stride() const { return ((bitsPerPixel_ * kSide + 31) / 32) * 4; }
  // Reads the memory with no flush first, so a drawing call must have finished writing its pixels
  // when it returns. x and y have to lie in 0..63, as nothing here checks them.
  COLORREF At(int x, int y) const {
    // In a bottom-up bitmap y 0 is the last row in memory: y 0 gives row 63 and y 63 gives row 0.
    int row = topDown_ ? y : kSide - 1 - y;
    const BYTE* p = bits() + row * stride() + x * (bitsPerPixel_ / 8);
    // Memory holds blue, green, red in that order, while RGB takes red first, hence the reversed
    // indexes.
    return RGB(p[2], p[1], p[0]);
  }
  // Writes a raw pixel without going through the DC. The value reads as 0xAARRGGBB and lands on a
  // little-endian machine as blue, green, red, alpha; with 24 bits just the first three bytes are
  // copied, so alpha is dropped.
  void Put(int x, int y, DWORD bgra) {
    int row = topDown_ ? y : kSide - 1 - y;
    BYTE* p = bits() + row * stride() + x * (bitsPerPixel_ / 8);
    std::memcpy(p, &bgra, size_t(bitsPerPixel_ / 8));
  }
  static constexpr int kSide = 64;

 private:
  int bitsPerPixel_;
  bool topDown_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  // Points into memory owned by bitmap_, so it is good only until the destructor deletes that
  // bitmap.
  void* bits_ = nullptr;
};

// Compares channel by channel, so a tolerance of 1 accepts 127 for 128 in red, green and blue at
// once. A tolerance of 0 demands equal channels; the top byte of the COLORREF is not looked at.
bool near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Right and bottom are exclusive: 0, 0, 8, 8 covers pixels 0 to 7. The rectangle is in logical
// coordinates and subject to the DC's clip, which the origin and clipping cases below rely on. The
// brush goes straight to FillRect, so the DC's selected brush stays as it was.
void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

// A memory DC over a new compatible bitmap, for sources of transfers.
struct Source {
  Source(int w, int h, COLORREF c) {
    dc = CreateCompatibleDC(nullptr);
    // The cases need this bitmap to hold colour, although the DC it is made for has just its
    // initial bitmap selected; on Windows the same call would give a monochrome bitmap.
    bm = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bm);
    // Gives each pixel a known colour before a case changes single ones with SetPixel.
    fill(dc, 0, 0, w, h, c);
  }
  ~Source() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

// One pixel to look at after a drawing, with the colour it must have and the difference allowed in
// each channel. Cases with rounding or filtering use a tolerance above 0.
struct Probe {
  int x, y;
  COLORREF c;
  int tolerance;
};

// A drawing and the pixels it must leave. The function receives the DC of a new black canvas, so a
// probe for RGB(0, 0, 0) often means that the drawing did not reach that pixel. std::function lets
// closures with captured state, as from ropCase, stand beside plain lambdas.
struct DrawCase {
  const char* name;
  std::function<void(HDC)> draw;
  std::vector<Probe> probes;
};

// The bit patterns are chosen to tell raster operations apart: in the red channel 0x0F and 0x33
// together run through the four pairs of a destination bit and a source bit. SRCAND gives 0x33 &
// 0x0F = 0x03, SRCPAINT 0x3F and SRCINVERT 0x3C.
const COLORREF kDst = RGB(0x0F, 0xF0, 0x55), kSrc = RGB(0x33, 0x33, 0xFF);

// Fills the canvas with kDst, then copies a kSrc block at (0, 0) to (8, 8)-(16, 16) with the operation.
std::function<void(HDC)> ropCase(DWORD rop) {
  // The operation is captured by value, since the lambda runs long after ropCase has returned.
  return [rop](HDC dc) {
    fill(dc, 0, 0, 64, 64, kDst);
    Source s(8, 8, kSrc);
    // MERGECOPY and PATCOPY read this brush, the other operations in the table ignore it.
    // MERGECOPY ands it with the source: 0x33 & 0xF0 = 0x30 in red, 0x33 & 0x0F = 0x03 in green.
    HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0x0F, 0xFF));
    HGDIOBJ old = SelectObject(dc, brush);
    BitBlt(dc, 8, 8, 8, 8, s.dc, 0, 0, rop);
    SelectObject(dc, old);
    DeleteObject(brush);
  };
}

// Built during static initialisation, so the GetSysColor calls among the probes run before the
// fixture has started the layer. The drawing functions themselves run later, from DrawingTable.
const DrawCase kDrawCases[] = {
    {"Ellipse fills inside its box only",
     [](HDC dc) {
       HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
       HGDIOBJ ob = SelectObject(dc, b);
       SelectObject(dc, GetStockObject(NULL_PEN));
       // The circle has its centre at (30, 30) and radius 20. (11, 11) is inside the box but about
       // 27 away from the centre, so it stays black, and x 50 is already past the exclusive right
       // edge.
       Ellipse(dc, 10, 10, 50, 50);
       SelectObject(dc, ob);
       DeleteObject(b);
     },
     {{30, 30, RGB(0, 0, 255), 0}, {11, 11, RGB(0, 0, 0), 0}, {30, 11, RGB(0, 0, 255), 0}, {50, 30, RGB(0, 0, 0), 0}}},
    {"RoundRect keeps its corners",
     [](HDC dc) {
       SelectObject(dc, GetStockObject(WHITE_BRUSH));
       // The default black pen draws the outline, which is why (20, 0) is black. The corners (0,
       // 0) and (39, 39) are black for another reason: they lie outside the rounding, whose radius
       // is 10.
       RoundRect(dc, 0, 0, 40, 40, 20, 20);
     },
     {{0, 0, RGB(0, 0, 0), 0}, {20, 0, RGB(0, 0, 0), 0}, {20, 20, RGB(255, 255, 255), 0}, {39, 39, RGB(0, 0, 0), 0}}},
    {"Polygon fills its triangle",
     [](HDC dc) {
       // The slanted side runs where x + y is 60: (5, 5) sums to 10 and is filled, (40, 40) sums
       // to 80 and is not.
       POINT pts[] = {{0, 0}, {60, 0}, {0, 60}};
       SelectObject(dc, GetStockObject(WHITE_BRUSH));
       Polygon(dc, pts, 3);
     },
     {{5, 5, RGB(255, 255, 255), 0}, {50, 50, RGB(0, 0, 0), 0}, {40, 40, RGB(0, 0, 0), 0}}},
    {"Pie of the upper right quarter",
     [](HDC dc) {
       SelectObject(dc, GetStockObject(WHITE_BRUSH));
       SelectObject(dc, GetStockObject(NULL_PEN));
       // The two radials point right, to (64, 32), and up, to (32, 0). Arcs run counterclockwise
       // by default, so going from the first to the second sweeps the upper right quarter;
       // swapping the points would fill the other three.
       Pie(dc, 0, 0, 64, 64, 64, 32, 32, 0);
     },
     {{48, 16, RGB(255, 255, 255), 0}, {16, 16, RGB(0, 0, 0), 0}, {48, 48, RGB(0, 0, 0), 0}}},
    {"R2_NOT inverts what a rectangle covers",
     [](HDC dc) {
       fill(dc, 0, 0, 64, 64, RGB(10, 20, 30));
       // This mode inverts the destination whatever the brush colour is: 10, 20, 30 becomes 245,
       // 235, 225.
       SetROP2(dc, R2_NOT);
       SelectObject(dc, GetStockObject(NULL_PEN));
       Rectangle(dc, 0, 0, 20, 20);
       SetROP2(dc, R2_COPYPEN);
     },
     {{5, 5, RGB(245, 235, 225), 0}, {30, 30, RGB(10, 20, 30), 0}}},
    {"R2_XORPEN twice restores",
     [](HDC dc) {
       fill(dc, 0, 0, 64, 64, RGB(10, 20, 30));
       // Row 5 is drawn once and row 6 twice. One pass turns 10, 20, 30 into 10 ^ 255 = 245, 20 ^
       // 0 = 20 and 30 ^ 255 = 225; the second pass on row 6 undoes the first.
       SetROP2(dc, R2_XORPEN);
       HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
       HGDIOBJ old = SelectObject(dc, pen);
       MoveToEx(dc, 0, 5, nullptr);
       LineTo(dc, 40, 5);
       MoveToEx(dc, 0, 6, nullptr);
       LineTo(dc, 40, 6);
       MoveToEx(dc, 0, 6, nullptr);
       LineTo(dc, 40, 6);
       SelectObject(dc, old);
       DeleteObject(pen);
       SetROP2(dc, R2_COPYPEN);
     },
     {{10, 5, RGB(245, 20, 225), 0}, {10, 6, RGB(10, 20, 30), 0}}},
    {"InvertRect and PatBlt DSTINVERT",
     [](HDC dc) {
       fill(dc, 0, 0, 64, 64, RGB(0, 100, 200));
       RECT r{0, 0, 10, 10};
       InvertRect(dc, &r);
       // Must give the same result as InvertRect: 0, 100, 200 becomes 255, 155, 55 in both
       // squares.
       PatBlt(dc, 20, 0, 10, 10, DSTINVERT);
       PatBlt(dc, 40, 0, 10, 10, WHITENESS);
     },
     {{5, 5, RGB(255, 155, 55), 0}, {25, 5, RGB(255, 155, 55), 0}, {45, 5, RGB(255, 255, 255), 0},
      {15, 5, RGB(0, 100, 200), 0}}},
    {"FrameRect draws one pixel of border",
     [](HDC dc) {
       RECT r{10, 10, 20, 20};
       HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
       // The border is drawn inside the rectangle with the brush, not with the pen. As right and
       // bottom are exclusive, (19, 19) is border and (20, 20) is untouched.
       FrameRect(dc, &r, b);
       DeleteObject(b);
     },
     {{10, 10, RGB(255, 0, 0), 0}, {19, 19, RGB(255, 0, 0), 0}, {15, 10, RGB(255, 0, 0), 0}, {15, 15, RGB(0, 0, 0), 0},
      {11, 11, RGB(0, 0, 0), 0}, {20, 20, RGB(0, 0, 0), 0}}},
    {"DrawFocusRect twice leaves nothing",
     [](HDC dc) {
       RECT r{4, 4, 30, 30};
       // The frame is combined with the target by exclusive or, so an identical second call
       // removes it.
       DrawFocusRect(dc, &r);
       DrawFocusRect(dc, &r);
     },
     {{4, 4, RGB(0, 0, 0), 0}, {5, 4, RGB(0, 0, 0), 0}}},
    {"DrawFocusRect dots every other pixel",
     [](HDC dc) {
       RECT r{4, 4, 30, 30};
       // The dots start at the corner: x 4 and x 6 are inverted from black to white, x 5 is
       // skipped.
       DrawFocusRect(dc, &r);
     },
     {{4, 4, RGB(255, 255, 255), 0}, {5, 4, RGB(0, 0, 0), 0}, {6, 4, RGB(255, 255, 255), 0}, {10, 10, RGB(0, 0, 0), 0}}},
    {"DrawEdge sunken: shadow above, highlight below",
     [](HDC dc) {
       RECT r{0, 0, 20, 20};
       // A sunken edge is two rings: the outer one has the shadow at the top left and the
       // highlight at the bottom right, and (1, 1) belongs to the darker inner ring. BF_MIDDLE
       // fills what remains with the face colour.
       DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
     },
     {{0, 0, GetSysColor(COLOR_BTNSHADOW), 0}, {19, 19, GetSysColor(COLOR_BTNHIGHLIGHT), 0},
      {1, 1, GetSysColor(COLOR_3DDKSHADOW), 0}, {10, 10, GetSysColor(COLOR_BTNFACE), 0}}},
    {"SRCAND", ropCase(SRCAND), {{10, 10, RGB(0x03, 0x30, 0x55), 0}, {20, 20, kDst, 0}}},
    {"SRCPAINT", ropCase(SRCPAINT), {{10, 10, RGB(0x3F, 0xF3, 0xFF), 0}}},
    {"SRCINVERT", ropCase(SRCINVERT), {{10, 10, RGB(0x3C, 0xC3, 0xAA), 0}}},
    {"NOTSRCCOPY", ropCase(NOTSRCCOPY), {{10, 10, RGB(0xCC, 0xCC, 0x00), 0}}},
    {"SRCERASE", ropCase(SRCERASE), {{10, 10, RGB(0x30, 0x03, 0xAA), 0}}},
    {"MERGECOPY", ropCase(MERGECOPY), {{10, 10, RGB(0x30, 0x03, 0xFF), 0}}},
    {"PATCOPY", ropCase(PATCOPY), {{10, 10, RGB(0xF0, 0x0F, 0xFF), 0}}},
    {"BLACKNESS", ropCase(BLACKNESS), {{10, 10, RGB(0, 0, 0), 0}, {7, 7, kDst, 0}}},
    {"IntersectClipRect limits drawing",
     [](HDC dc) {
       // With no clip set before, the intersection is the rectangle itself. The fill then covers
       // the whole canvas, and (20, 20) stays black because the clip's right and bottom are
       // exclusive.
       IntersectClipRect(dc, 10, 10, 20, 20);
       fill(dc, 0, 0, 64, 64, RGB(255, 255, 255));
       SelectClipRgn(dc, nullptr);
     },
     {{15, 15, RGB(255, 255, 255), 0}, {5, 5, RGB(0, 0, 0), 0}, {20, 20, RGB(0, 0, 0), 0}}},
    {"ExcludeClipRect leaves a hole",
     [](HDC dc) {
       ExcludeClipRect(dc, 10, 10, 20, 20);
       fill(dc, 0, 0, 64, 64, RGB(255, 255, 255));
       SelectClipRgn(dc, nullptr);
     },
     {{15, 15, RGB(0, 0, 0), 0}, {5, 5, RGB(255, 255, 255), 0}, {20, 20, RGB(255, 255, 255), 0}}},
    {"An elliptic clip region",
     [](HDC dc) {
       HRGN r = CreateEllipticRgn(0, 0, 64, 64);
       SelectClipRgn(dc, r);
       // Selecting a clip region copies it into the DC, so the handle can be deleted before the
       // drawing that uses the clip.
       DeleteObject(r);
       fill(dc, 0, 0, 64, 64, RGB(255, 255, 255));
       SelectClipRgn(dc, nullptr);
     },
     {{32, 32, RGB(255, 255, 255), 0}, {1, 1, RGB(0, 0, 0), 0}, {62, 62, RGB(0, 0, 0), 0}}},
    {"Viewport and window origins move drawing",
     [](HDC dc) {
       SetViewportOrgEx(dc, 20, 20, nullptr);
       // A device coordinate is the logical one minus the window origin plus the viewport origin:
       // 5 - 5 + 20 = 20.
       SetWindowOrgEx(dc, 5, 5, nullptr);
       fill(dc, 5, 5, 10, 10, RGB(255, 255, 255));  // device (20, 20)-(25, 25)
       SetViewportOrgEx(dc, 0, 0, nullptr);
       SetWindowOrgEx(dc, 0, 0, nullptr);
     },
     {{20, 20, RGB(255, 255, 255), 0}, {24, 24, RGB(255, 255, 255), 0}, {25, 25, RGB(0, 0, 0), 0}, {5, 5, RGB(0, 0, 0), 0}}},
    {"RestoreDC brings back brush and origin",
     [](HDC dc) {
       int saved = SaveDC(dc);
       SetViewportOrgEx(dc, 30, 30, nullptr);
       SelectObject(dc, GetStockObject(WHITE_BRUSH));
       // Has to undo the origin set after SaveDC. If (30, 30) were still in force, the fill below
       // would cover (31, 31), which must stay black.
       RestoreDC(dc, saved);
       RECT r{0, 0, 4, 4};
       FillRect(dc, &r, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
       PatBlt(dc, 10, 0, 4, 4, PATCOPY);
     },
     {{1, 1, RGB(255, 255, 255), 0}, {31, 31, RGB(0, 0, 0), 0}, {11, 1, RGB(255, 255, 255), 0}}},
    {"Horizontal gradient",
     [](HDC dc) {
       // Vertex colours have 16 bits a channel, so 0xFF00 stands for 255. Red falls from 255 to 0
       // over 64 columns: about 128 at x 32 and 255 / 64, about 4, at x 63.
       TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0}, {64, 10, 0, 0, 0xFF00, 0}};
       // Indexes of the two opposite corners in the vertex array.
       GRADIENT_RECT g{0, 1};
       GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
     },
     {{0, 5, RGB(255, 0, 0), 0}, {32, 5, RGB(128, 0, 128), 1}, {63, 5, RGB(4, 0, 251), 1}, {32, 10, RGB(0, 0, 0), 0}}},
    {"Vertical gradient",
     [](HDC dc) {
       TRIVERTEX v[] = {{0, 0, 0, 0, 0, 0}, {10, 64, 0, 0xFF00, 0, 0}};
       GRADIENT_RECT g{0, 1};
       GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
     },
     {{5, 0, RGB(0, 0, 0), 0}, {5, 32, RGB(0, 128, 0), 1}, {5, 63, RGB(0, 251, 0), 1}}},
    {"Gradient triangle",
     [](HDC dc) {
       // A pixel's colour is the three corner colours weighted by its position, taken at the
       // pixel's centre. For (1, 1) the centre is (1.5, 1.5), so red is 255 * (1 - 3 / 60), about
       // 242, and green and blue are 255 * 1.5 / 60, about 6.
       TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0}, {60, 0, 0, 0xFF00, 0, 0}, {0, 60, 0, 0, 0xFF00, 0}};
       GRADIENT_TRIANGLE t{0, 1, 2};
       GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE);
     },
     {{1, 1, RGB(242, 6, 6), 2}, {29, 0, RGB(128, 126, 0), 3}, {50, 50, RGB(0, 0, 0), 0}}},
    {"AlphaBlend with a constant alpha",
     [](HDC dc) {
       fill(dc, 0, 0, 64, 64, RGB(0, 0, 200));
       Source s(4, 4, RGB(200, 100, 0));
       // The last field is 0, so the source's own alpha is ignored and 128 / 255 applies to the
       // whole block: red 200 * 0.502 is about 100, and the blue below keeps 200 * 0.498, also
       // about 100.
       BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
       AlphaBlend(dc, 0, 0, 4, 4, s.dc, 0, 0, 4, 4, bf);
     },
     {{1, 1, RGB(100, 50, 100), 1}, {5, 5, RGB(0, 0, 200), 0}}},
    {"StretchBlt doubles pixels",
     [](HDC dc) {
       Source s(2, 1, RGB(255, 0, 0));
       SetPixel(s.dc, 1, 0, RGB(0, 0, 255));
       // This mode copies pixels without mixing them, so the probes can ask for exact colours.
       SetStretchBltMode(dc, COLORONCOLOR);
       StretchBlt(dc, 0, 0, 4, 2, s.dc, 0, 0, 2, 1, SRCCOPY);
       StretchBlt(dc, 10, 0, -4, 2, s.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored into (6, 0)-(10, 2)
     },
     {{0, 0, RGB(255, 0, 0), 0}, {1, 1, RGB(255, 0, 0), 0}, {2, 0, RGB(0, 0, 255), 0}, {3, 1, RGB(0, 0, 255), 0},
      {6, 0, RGB(0, 0, 255), 0}, {9, 0, RGB(255, 0, 0), 0}, {4, 0, RGB(0, 0, 0), 0}}},
    {"StretchBlt in HALFTONE mode blends neighbours",
     [](HDC dc) {
       Source s(2, 1, RGB(255, 0, 0));
       SetPixel(s.dc, 1, 0, RGB(0, 0, 255));
       // Neighbouring pixels are mixed here, and the exact filter is left open by wide tolerances.
       // The middle probe still rules out pure red and pure blue, since each is more than 60 away
       // from 128 in two channels.
       SetStretchBltMode(dc, HALFTONE);
       StretchBlt(dc, 0, 0, 16, 1, s.dc, 0, 0, 2, 1, SRCCOPY);
       SetStretchBltMode(dc, BLACKONWHITE);
     },
     {{0, 0, RGB(255, 0, 0), 40}, {8, 0, RGB(128, 0, 128), 60}, {15, 0, RGB(0, 0, 255), 40}}},
    {"TransparentBlt skips its key colour",
     [](HDC dc) {
       fill(dc, 0, 0, 64, 64, RGB(1, 2, 3));
       Source s(4, 4, RGB(255, 0, 255));
       SetPixel(s.dc, 1, 1, RGB(0, 255, 0));
       // Source pixels equal to the last argument are skipped, so just the green one at (1, 1)
       // replaces the background.
       TransparentBlt(dc, 0, 0, 4, 4, s.dc, 0, 0, 4, 4, RGB(255, 0, 255));
     },
     {{1, 1, RGB(0, 255, 0), 0}, {0, 0, RGB(1, 2, 3), 0}, {3, 3, RGB(1, 2, 3), 0}}},
    {"A monochrome source takes the text and background colours",
     [](HDC dc) {
       // The top four bits are 1 and the lower four 0. In the copy 1 bits take the destination's
       // background colour, so x 0 to 3 turn green, and 0 bits take its text colour, so x 4 to 7
       // turn red. The second byte is there because rows of such a bitmap are padded to 16 bits.
       const BYTE row[2] = {0xF0, 0};
       HBITMAP mono = CreateBitmap(8, 1, 1, 1, row);
       HDC m = CreateCompatibleDC(dc);
       HGDIOBJ old = SelectObject(m, mono);
       SetTextColor(dc, RGB(255, 0, 0));
       SetBkColor(dc, RGB(0, 255, 0));
       BitBlt(dc, 0, 0, 8, 1, m, 0, 0, SRCCOPY);
       SetTextColor(dc, RGB(0, 0, 0));
       SetBkColor(dc, RGB(255, 255, 255));
       SelectObject(m, old);
       DeleteObject(mono);
       DeleteDC(m);
     },
     {{0, 0, RGB(0, 255, 0), 0}, {3, 0, RGB(0, 255, 0), 0}, {4, 0, RGB(255, 0, 0), 0}, {7, 0, RGB(255, 0, 0), 0}}},
    {"A colour source into a monochrome bitmap keys on its background colour",
     [](HDC dc) {
       Source s(4, 1, RGB(9, 9, 9));
       SetPixel(s.dc, 1, 0, RGB(1, 2, 3));
       // The background colour of the source DC decides the conversion: pixels equal to it become
       // 1 and the others 0. Here only x 1 matches, and the second copy shows it as white.
       SetBkColor(s.dc, RGB(1, 2, 3));
       HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
       HDC m = CreateCompatibleDC(dc);
       HGDIOBJ old = SelectObject(m, mono);
       BitBlt(m, 0, 0, 4, 1, s.dc, 0, 0, SRCCOPY);
       BitBlt(dc, 0, 0, 4, 1, m, 0, 0, SRCCOPY);  // black text colour, white background
       SelectObject(m, old);
       DeleteObject(mono);
       DeleteDC(m);
     },
     {{0, 0, RGB(0, 0, 0), 0}, {1, 0, RGB(255, 255, 255), 0}, {2, 0, RGB(0, 0, 0), 0}}},
    {"ExtTextOut with ETO_OPAQUE fills its rectangle",
     [](HDC dc) {
       SetBkColor(dc, RGB(0, 0, 255));
       RECT r{0, 0, 30, 30};
       // With no text to draw, the flag alone makes the call fill the rectangle in the background
       // colour.
       ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
       SetBkColor(dc, RGB(255, 255, 255));
     },
     {{0, 0, RGB(0, 0, 255), 0}, {29, 29, RGB(0, 0, 255), 0}, {30, 30, RGB(0, 0, 0), 0}}},
    {"FrameRgn borders a region, InvertRgn inverts one",
     [](HDC dc) {
       HRGN r = CreateRectRgn(10, 10, 20, 20);
       HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
       // The vertical sides are 2 wide and the horizontal ones 1 high, so (11, 15) is border while
       // (15, 11) is not.
       FrameRgn(dc, r, b, 2, 1);
       // Moves the same region to x 30 to 40 for the inversion, which leaves the gap at (25, 15)
       // black.
       OffsetRgn(r, 20, 0);
       InvertRgn(dc, r);
       DeleteObject(b);
       DeleteObject(r);
     },
     {{10, 15, RGB(255, 0, 0), 0}, {11, 15, RGB(255, 0, 0), 0}, {12, 15, RGB(0, 0, 0), 0}, {15, 10, RGB(255, 0, 0), 0},
      {15, 11, RGB(0, 0, 0), 0}, {19, 19, RGB(255, 0, 0), 0}, {35, 15, RGB(255, 255, 255), 0}, {25, 15, RGB(0, 0, 0), 0}}},
    {"PolyPolygon fills each polygon; Chord cuts at its chord",
     [](HDC dc) {
       POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 0}, {30, 0}, {30, 10}, {20, 10}};
       // Splits the eight points into two polygons of four. If they were joined, the gap at (15,
       // 5) could be filled.
       INT counts[] = {4, 4};
       SelectObject(dc, GetStockObject(WHITE_BRUSH));
       SelectObject(dc, GetStockObject(NULL_PEN));
       PolyPolygon(dc, pts, counts, 2);
       // The arc runs counterclockwise from the right end of the middle line to its left end,
       // which is over the top.
       Chord(dc, 0, 20, 40, 60, 40, 40, 0, 40);  // the upper half
     },
     {{5, 5, RGB(255, 255, 255), 0}, {15, 5, RGB(0, 0, 0), 0}, {25, 5, RGB(255, 255, 255), 0},
      {20, 30, RGB(255, 255, 255), 0}, {20, 50, RGB(0, 0, 0), 0}}},
    {"A pattern brush repeats from the brush origin",
     [](HDC dc) {
       const BYTE rows[4] = {0x80, 0, 0x40, 0};  // 2x2: white at (0, 0) and (1, 1)
       HBITMAP pat = CreateBitmap(2, 2, 1, 1, rows);
       HBRUSH b = CreatePatternBrush(pat);
       HGDIOBJ old = SelectObject(dc, b);
       SetTextColor(dc, RGB(255, 0, 0));     // the pattern's 0 bits
       SetBkColor(dc, RGB(255, 255, 255));   // its 1 bits
       PatBlt(dc, 0, 0, 8, 8, PATCOPY);
       // Moves the pattern one pixel to the right, so its column 0 falls on odd x: (11, 0) becomes
       // white and (10, 0) takes column 1, which is red there.
       SetBrushOrgEx(dc, 1, 0, nullptr);
       PatBlt(dc, 10, 0, 8, 8, PATCOPY);
       SetBrushOrgEx(dc, 0, 0, nullptr);
       SetTextColor(dc, RGB(0, 0, 0));
       SelectObject(dc, old);
       DeleteObject(b);
       DeleteObject(pat);
     },
     {{0, 0, RGB(255, 255, 255), 0}, {1, 0, RGB(255, 0, 0), 0}, {2, 2, RGB(255, 255, 255), 0},
      {11, 0, RGB(255, 255, 255), 0}, {10, 0, RGB(255, 0, 0), 0}}},
};

// Before the layer is started (no application object): bitmaps and shapes draw, text fails
// instead of reaching Qt's font database.
TEST(UiGdiBeforeStart, DrawingWorksAndTextFailsCleanly) {
  // Once an application object exists, the state this test is about cannot be had again in the
  // process, so it skips rather than fails.
  if (QCoreApplication::instance()) GTEST_SKIP() << "the layer is already started";
  Canvas c(32, true);
  fill(c.dc(), 0, 0, 8, 8, RGB(1, 2, 3));
  EXPECT_EQ(c.At(4, 4), RGB(1, 2, 3));
  // Creating and selecting a font must work this early; measuring and drawing with it are what
  // fail.
  HFONT f = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
  EXPECT_NE(f, nullptr);
  SelectObject(c.dc(), f);
  SIZE sz;
  EXPECT_FALSE(GetTextExtentPoint32W(c.dc(), u"x", 1, &sz));
  // Read directly after the failing call, because a later call could replace the error code.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  EXPECT_FALSE(TextOutW(c.dc(), 0, 0, u"x", 1));
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(c.dc(), u"x", 1, &r, DT_CALCRECT), 0);
  TEXTMETRICW tm;
  EXPECT_FALSE(GetTextMetricsW(c.dc(), &tm));
  // Puts another font in the DC, so that f is no longer selected when it is deleted.
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// Shares one started layer between the tests of the suite. Whatever a test registers, such as
// fonts or a window class, would stay for the next one, so the tests below take back what they
// add.
class UiGdi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(zr::ui::Initialize()); }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
};

// Runs the whole table on three memory layouts, so a mistake in row order or in the pixel size
// shows as a failure in one layout and not in the others.
TEST_F(UiGdi, DrawingTable) {
  struct Layout {
    int bits;
    bool topDown;
  } layouts[] = {{32, true}, {32, false}, {24, false}};
  for (const Layout& l : layouts) {
    for (const DrawCase& c : kDrawCases) {
      // A new canvas for each case: several cases leave a null pen or a stock brush selected, and
      // that must not reach the next one.
      Canvas canvas(l.bits, l.topDown);
      c.draw(canvas.dc());
      for (const Probe& p : c.probes) {
        COLORREF got = canvas.At(p.x, p.y);
        // The check does not stop the test, so one run reports every wrong pixel. The hexadecimal
        // values in the message are COLORREFs, with red in the lowest byte: pure red prints as ff
        // and pure blue as ff0000.
        EXPECT_TRUE(near(got, p.c, p.tolerance))
            << c.name << " (" << l.bits << (l.topDown ? " top-down" : " bottom-up") << ") at " << p.x << "," << p.y
            << ": got " << std::hex << got << " want " << p.c;
      }
    }
  }
}

TEST_F(UiGdi, AlphaBlendOfPremultipliedPixels) {
  Canvas dst(32, true), src(32, true);
  fill(dst.dc(), 0, 0, 64, 64, RGB(0, 0, 200));
  src.Put(0, 0, 0x80800000);  // red at half alpha, premultiplied
  src.Put(1, 0, 0x00000000);  // transparent
  src.Put(2, 0, 0xFF00FF00);  // opaque green
  // A constant alpha of 255 changes nothing, so only the alpha stored in each source pixel counts.
  // As the source is premultiplied, its colour is added as it is: red stays 128, and the blue
  // below becomes 200 * (1 - 128 / 255), about 100.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, bf));
  EXPECT_TRUE(near(dst.At(0, 0), RGB(128, 0, 100), 1)) << std::hex << dst.At(0, 0);
  EXPECT_TRUE(near(dst.At(1, 0), RGB(0, 0, 200), 0)) << std::hex << dst.At(1, 0);
  EXPECT_TRUE(near(dst.At(2, 0), RGB(0, 255, 0), 0)) << std::hex << dst.At(2, 0);
  // The source rectangle must lie inside the source.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 3, 1, src.dc(), 62, 0, 3, 1, bf));
}

TEST_F(UiGdi, DibSectionBitsAndDrawingAreTheSamePixels) {
  for (bool topDown : {true, false}) {
    Canvas c(32, topDown);
    c.Put(3, 4, 0x00102030);
    EXPECT_EQ(GetPixel(c.dc(), 3, 4), RGB(0x10, 0x20, 0x30)) << topDown;
    SetPixel(c.dc(), 5, 6, RGB(1, 2, 3));
    EXPECT_EQ(c.At(5, 6), RGB(1, 2, 3)) << topDown;
    DIBSECTION ds;
    // The returned size shows that the handle is a DIB section: a plain bitmap fills in just the
    // BITMAP part, as LoadImageFromFiles checks.
    ASSERT_EQ(int(sizeof ds), GetObjectW(c.bitmap(), sizeof ds, &ds));
    EXPECT_EQ(ds.dsBm.bmBits, c.bits());
    // The sign of the height survives, so a caller can tell the row order from the description.
    EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -64 : 64);
  }
  // A palette section: drawing stores the nearest entry's index.
  struct {
    BITMAPINFOHEADER h;
    // Entries are stored blue, green, red, so the table below holds black, red, green and blue as
    // indexes 0 to 3. The header's colour count of 4 matches the length of this array.
    RGBQUAD colours[4];
  } info{{sizeof(BITMAPINFOHEADER), 8, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0},
         {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}};
  void* bits = nullptr;
  HBITMAP pal = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(pal, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, pal);
  // No entry is 250, 0, 0; the nearest is red, so index 1 is stored and GetPixel later answers
  // 255, 0, 0.
  fill(dc, 0, 0, 4, 1, RGB(250, 0, 0));  // top row, the last scanline of a bottom-up section
  fill(dc, 4, 1, 8, 2, RGB(0, 0, 240));
  const BYTE* b = static_cast<const BYTE*>(bits);
  // Eight pixels of one byte need no padding, so a row takes 8 bytes and the top row starts at
  // byte 8. The blue pixels of the bottom row are therefore found at b[4].
  EXPECT_EQ(b[8 + 0], 1);  // red
  EXPECT_EQ(b[8 + 4], 0);
  EXPECT_EQ(b[4], 3);  // blue
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(pal);
}

// SetDIBits then GetDIBits gives the same rows back, for every depth and both orientations
// (palette formats use the table GetDIBits answers, so that every index names its own colour).
TEST_F(UiGdi, DibRoundTrips) {
  const int w = 5, h = 3;
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits top-down" : " bits bottom-up"));
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
      } info{};
      // The same buffer serves for asking and for passing pixels, so it has room for the 256
      // colours of the 8-bit format. The sign of the height carries the orientation under test.
      info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
      auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
      // With no pixel buffer the call only completes the header and, for palette formats, the
      // colour table. It has to come before SetDIBits, which reads that table to turn indexes into
      // colours.
      ASSERT_NE(0, GetDIBits(dc, bm, 0, h, nullptr, bi, DIB_RGB_COLORS));
      // For 24 bits and 5 pixels a row is (120 + 31) / 32 = 4 words, so 16 bytes, and three rows
      // make 48.
      EXPECT_EQ(info.h.biSizeImage, DWORD(((bits * w + 31) / 32) * 4 * h));
      int stride = ((bits * w + 31) / 32) * 4;
      // The bytes that hold pixels, without the padding: 4 bits times 5 pixels are 20 bits, so 3
      // bytes.
      int rowBits = bits * w, rowBytes = (rowBits + 7) / 8;
      // The output starts as 0xEE, so bytes that GetDIBits fails to write show up in the
      // comparison.
      std::vector<BYTE> in(size_t(stride * h), 0), out(size_t(stride * h), 0xEE);
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i) {
          // Makes the bytes differ between rows and along a row, so swapped rows or shifted pixels
          // are noticed. Sums above 255 just wrap.
          BYTE v = BYTE(y * 50 + i * 13 + 1);
          if (bits == 16 && i % 2) v &= 0x7F;      // 5-5-5 leaves the top bit clear
          if (bits == 32 && i % 4 == 3) v = 0xFF;  // what drawing leaves in the fourth byte
          // Clears the unused low bits of a last byte that is partly filled, since they belong to
          // no pixel and need not come back. With 1 bit and 5 pixels the mask is 0xF8, with 4 bits
          // it is 0xF0.
          if (bits < 8 && i == rowBytes - 1 && rowBits % 8) v &= BYTE(0xFF << (8 - rowBits % 8));
          in[size_t(y * stride + i)] = v;
        }
      ASSERT_EQ(h, SetDIBits(dc, bm, 0, h, in.data(), bi, DIB_RGB_COLORS));
      ASSERT_EQ(h, GetDIBits(dc, bm, 0, h, out.data(), bi, DIB_RGB_COLORS));
      // Compares the pixel bytes alone; the padding at the end of a row is not part of the
      // promise.
      for (int y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&in[size_t(y * stride)], &out[size_t(y * stride)], size_t(rowBytes))) << "row " << y;
      // The other orientation gives the rows in the other order.
      auto flipped = info;
      flipped.h.biHeight = -info.h.biHeight;
      std::vector<BYTE> rev(size_t(stride * h));
      ASSERT_EQ(h, GetDIBits(dc, bm, 0, h, rev.data(), reinterpret_cast<BITMAPINFO*>(&flipped), DIB_RGB_COLORS));
      for (int y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&in[size_t(y * stride)], &rev[size_t((h - 1 - y) * stride)], size_t(rowBytes)));
      // Part of the rows: scanlines 1 and 2 only.
      std::vector<BYTE> part(size_t(stride * 2));
      // Asks for five rows from scanline 1 of a bitmap with three. Two are left, so 2 is returned
      // and part needs room for no more than two rows. Scanline 1 is the middle row in both
      // orientations, so one comparison serves both.
      ASSERT_EQ(2, GetDIBits(dc, bm, 1, 5, part.data(), bi, DIB_RGB_COLORS));
      EXPECT_EQ(0, std::memcmp(&in[size_t(stride)], part.data(), size_t(rowBytes)));
      DeleteObject(bm);
      DeleteDC(dc);
    }
  }
}

TEST_F(UiGdi, DibsToTheDevice) {
  // A 2x2 bottom-up DIB: bottom row red, blue; top row green, white.
  struct {
    BITMAPINFOHEADER h;
  } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
  // A row is 2 * 3 = 6 bytes of pixels padded to 8, and the bottom row comes first.
  const BYTE bits[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};
  Canvas c(32, true);
  EXPECT_EQ(2, SetDIBitsToDevice(c.dc(), 10, 10, 2, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&info),
                                 DIB_RGB_COLORS));
  EXPECT_EQ(c.At(10, 10), RGB(0, 255, 0));
  EXPECT_EQ(c.At(11, 10), RGB(255, 255, 255));
  EXPECT_EQ(c.At(10, 11), RGB(255, 0, 0));
  EXPECT_EQ(c.At(11, 11), RGB(0, 0, 255));
  // Each source pixel becomes a 2x2 block, so (21, 21) is still the green top left one and (22,
  // 23) is in the blue bottom right one. The result counts source rows, 2, not the 4 rows drawn.
  EXPECT_EQ(2, StretchDIBits(c.dc(), 20, 20, 4, 4, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info),
                             DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(c.At(21, 21), RGB(0, 255, 0));
  EXPECT_EQ(c.At(22, 23), RGB(0, 0, 255));
  // Masks of BI_BITFIELDS reaching the top bit.
  struct {
    BITMAPINFOHEADER h;
    // With BI_BITFIELDS the masks for red, green and blue follow the header where a colour table
    // would be.
    DWORD masks[3];
  } fields{{sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xFF000000, 0x00FF0000, 0x0000FF00}};
  // Under these masks red is 0x12, green 0x34 and blue 0x56; the low byte belongs to no channel.
  const DWORD pixel = 0x12345600;
  EXPECT_EQ(1, SetDIBitsToDevice(c.dc(), 40, 40, 1, 1, 0, 0, 0, 1, &pixel, reinterpret_cast<BITMAPINFO*>(&fields),
                                 DIB_RGB_COLORS));
  EXPECT_EQ(c.At(40, 40), RGB(0x12, 0x34, 0x56));
}

TEST_F(UiGdi, RegionAlgebra) {
  // The operand regions are (0, 0)-(10, 10) and (5, 5)-(15, 15), so they overlap in (5, 5)-(10,
  // 10). Each case gives the kind of the result, its bounding box, a point inside and a point
  // outside. For RGN_OR, (12, 2) lies in the box but in neither square.
  struct Case {
    int mode;
    int kind;
    RECT box;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
  };
  for (const Case& c : cases) {
    // The target d has to be a valid region before CombineRgn, which replaces its contents.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(c.kind, CombineRgn(d, a, b, c.mode)) << c.mode;
    RECT box;
    EXPECT_EQ(c.kind, GetRgnBox(d, &box));
    EXPECT_EQ(std::memcmp(&box, &c.box, sizeof box), 0) << c.mode << ": " << box.left << "," << box.top << ","
                                                         << box.right << "," << box.bottom;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(3, 3, 13, 13);
  EXPECT_FALSE(EqualRgn(a, b));
  // Moves b from (3, 3) onto a, after which the two must compare equal.
  EXPECT_EQ(SIMPLEREGION, OffsetRgn(b, -3, -3));
  EXPECT_TRUE(EqualRgn(a, b));
  // The second rectangle starts at (10, 10), the exclusive corner of a, so they touch without
  // sharing a pixel.
  RECT inside{8, 8, 20, 20}, outside{10, 10, 20, 20};
  EXPECT_TRUE(RectInRegion(a, &inside));
  EXPECT_FALSE(RectInRegion(a, &outside));
  HRGN e = CreateEllipticRgn(0, 0, 20, 20);
  EXPECT_TRUE(PtInRegion(e, 10, 10));
  EXPECT_FALSE(PtInRegion(e, 1, 1));
  POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(p, 2, 2));
  EXPECT_FALSE(PtInRegion(p, 15, 15));
  // Has height but no width, which must count as an empty region.
  HRGN empty = CreateRectRgn(5, 5, 5, 9);
  RECT box;
  EXPECT_EQ(NULLREGION, GetRgnBox(empty, &box));
  for (HRGN r : {a, b, e, p, empty}) DeleteObject(r);
}

TEST_F(UiGdi, ClipQueries) {
  Canvas c(32, true);
  SetViewportOrgEx(c.dc(), 10, 20, nullptr);
  // Relative to the origin (10, 20) these become (11, 22) and (0, 0) on the device; the way back
  // must restore them.
  POINT pts[] = {{1, 2}, {-10, -20}};
  ASSERT_TRUE(LPtoDP(c.dc(), pts, 2));
  EXPECT_EQ(pts[0].x, 11);
  EXPECT_EQ(pts[1].y, 0);
  ASSERT_TRUE(DPtoLP(c.dc(), pts, 2));
  EXPECT_EQ(pts[0].y, 2);
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  RECT box;
  EXPECT_EQ(SIMPLEREGION, GetClipBox(c.dc(), &box));
  EXPECT_EQ(box.right, 64);
  // GetClipRgn copies into a region that already exists, so an empty one is made first. It returns
  // 0 while no clip has been set and 1 once one has; the bitmap's own bounds do not count as a
  // clip, though GetClipBox reports them.
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(0, GetClipRgn(c.dc(), r)) << "no clip of the application's yet";
  IntersectClipRect(c.dc(), 4, 4, 8, 8);
  EXPECT_EQ(1, GetClipRgn(c.dc(), r));
  EXPECT_TRUE(PtInRegion(r, 5, 5));
  EXPECT_EQ(SIMPLEREGION, GetClipBox(c.dc(), &box));
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.bottom, 8);
  EXPECT_TRUE(PtVisible(c.dc(), 5, 5));
  EXPECT_FALSE(PtVisible(c.dc(), 9, 9));
  DeleteObject(r);
}

TEST_F(UiGdi, FontsFromLogFonts) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A negative height asks for an em size, a positive one for the height of the whole cell. The
  // expected family is what the layer picks for the requested name, so the DejaVu fonts must be
  // installed where the test runs.
  struct Case {
    LONG height;
    LONG weight;
    const char16_t* face;
    const char16_t* expectFamily;
  } cases[] = {{-20, FW_NORMAL, u"Tahoma", u"DejaVu Sans Condensed"},
               {24, FW_BOLD, u"Courier New", u"DejaVu Sans Mono"},
               {-13, FW_NORMAL, u"No Such Face", u"DejaVu Sans"},
               {-16, FW_NORMAL, u"DejaVu Serif", u"DejaVu Serif"}};
  for (const Case& c : cases) {
    HFONT f = CreateFontW(c.height, 0, 0, 0, c.weight, TRUE, TRUE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
    ASSERT_NE(f, nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // Cell height less internal leading is the em size, so -20 must give about 20. For a positive
    // height the cell may be up to 2 smaller than asked but not larger.
    if (c.height < 0)
      EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, -c.height, 1) << "em size";
    else
      EXPECT_TRUE(tm.tmHeight <= c.height && tm.tmHeight >= c.height - 2) << "cell height " << tm.tmHeight;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_TRUE(tm.tmItalic);
    EXPECT_TRUE(tm.tmUnderlined);
    WCHAR face[LF_FACESIZE];
    ASSERT_GT(GetTextFaceW(dc, LF_FACESIZE, face), 0);
    // The DC names the family really in use, while the font object further down still answers the
    // name that was asked for.
    EXPECT_EQ(std::u16string(face), std::u16string(c.expectFamily));
    LOGFONTW lf;
    ASSERT_EQ(int(sizeof lf), GetObjectW(f, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(c.face));
    LOGFONTA lfa;
    ASSERT_EQ(int(sizeof lfa), GetObjectA(f, sizeof lfa, &lfa));
    EXPECT_EQ(lfa.lfWeight, c.weight);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  // Extents: the whole string, the characters that fit, each character's end.
  HFONT f = CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans Mono");
  SelectObject(dc, f);
  SIZE one, all;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "WWWW", 4, &all));
  EXPECT_EQ(all.cx, 4 * one.cx) << "a fixed pitch";
  int fit = 0, dx[4] = {};
  // The limit leaves room for two characters and one pixel more, so fit is 2. The running widths
  // in dx are still filled for the whole string, and the last one equals its extent.
  ASSERT_TRUE(GetTextExtentExPointW(dc, u"WWWW", 4, 2 * one.cx + 1, &fit, dx, &all));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[3], all.cx);
  int widths[2];
  // The range includes both ends, so 'i' to 'j' fills two entries; in a fixed pitch font 'i' is as
  // wide as 'W'.
  ASSERT_TRUE(GetCharWidth32W(dc, 'i', 'j', widths));
  EXPECT_EQ(widths[0], one.cx);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(f);
  DeleteDC(dc);

  NONCLIENTMETRICSW ncm{};
  // The structure's size has to be set before the call.
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_LT(ncm.lfMessageFont.lfHeight, 0);
  HFONT message = CreateFontIndirectW(&ncm.lfMessageFont);
  EXPECT_NE(message, nullptr);
  DeleteObject(message);
  LOGFONTW gui;
  EXPECT_EQ(int(sizeof gui), GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui));
}

TEST_F(UiGdi, FontsAddedAtRunTime) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here if the font file is not installed, because the rest needs its bytes.
  ASSERT_FALSE(bytes.empty());
  DWORD fonts = 0;
  HANDLE h = AddFontMemResourceEx(bytes.data(), DWORD(bytes.size()), nullptr, &fonts);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fonts, 1u);
  EXPECT_TRUE(RemoveFontMemResourceEx(h));
  // The handle is used up by the first removal, so a second one must fail; the same holds for the
  // file name below.
  EXPECT_FALSE(RemoveFontMemResourceEx(h));
  char junk[64] = "not a font";
  EXPECT_EQ(AddFontMemResourceEx(junk, sizeof junk, nullptr, &fonts), nullptr);
  EXPECT_EQ(1, AddFontResourceExA(path, FR_PRIVATE, nullptr));
  EXPECT_TRUE(RemoveFontResourceExA(path, FR_PRIVATE, nullptr));
  EXPECT_FALSE(RemoveFontResourceExA(path, FR_PRIVATE, nullptr));
  EXPECT_EQ(0, AddFontResourceExA(path, 0, nullptr)) << "only private fonts";
  // Modules that look the functions up by name in the system's drawing module find them.
  HMODULE gdi = GetModuleHandleA("gdi32.dll");
  ASSERT_NE(gdi, nullptr);
  typedef HANDLE (*AddMemFn)(PVOID, DWORD, PVOID, DWORD*);
  typedef BOOL (*RemoveMemFn)(HANDLE);
  typedef int (*AddFileFn)(LPCSTR, DWORD, PVOID);
  typedef BOOL (*RemoveFileFn)(LPCSTR, DWORD, PVOID);
  auto addMem = reinterpret_cast<AddMemFn>(GetProcAddress(gdi, "AddFontMemResourceEx"));
  auto removeMem = reinterpret_cast<RemoveMemFn>(GetProcAddress(gdi, "RemoveFontMemResourceEx"));
  auto addFile = reinterpret_cast<AddFileFn>(GetProcAddress(gdi, "AddFontResourceExA"));
  auto removeFile = reinterpret_cast<RemoveFileFn>(GetProcAddress(gdi, "RemoveFontResourceExA"));
  // Stops the test if a lookup failed, as the pointers are called next.
  ASSERT_TRUE(addMem && removeMem && addFile && removeFile);
  HANDLE again = addMem(bytes.data(), DWORD(bytes.size()), nullptr, &fonts);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(removeMem(again));
  EXPECT_EQ(1, addFile(path, FR_PRIVATE, nullptr));
  EXPECT_TRUE(removeFile(path, FR_PRIVATE, nullptr));
}

// DrawText's measuring against the extents of the same text.
TEST_F(UiGdi, DrawTextLayout) {
  Canvas c(32, true);
  HDC dc = c.dc();
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  auto extent = [&](const char16_t* s) {
    SIZE sz;
    GetTextExtentPoint32W(dc, s, int(std::char_traits<char16_t>::length(s)), &sz);
    return int(sz.cx);
  };
  SIZE avg;
  GetTextExtentPoint32W(dc, u"x", 1, &avg);
  struct Case {
    const char16_t* text;
    UINT format;
    int width;        // the rectangle's width for DT_WORDBREAK
    int expectWidth;  // of the DT_CALCRECT rectangle
    int lines;
  } cases[] = {
      {u"Hello", DT_SINGLELINE, 100, extent(u"Hello"), 1},
      {u"a&bc", DT_SINGLELINE, 100, extent(u"abc"), 1},
      {u"a&bc", DT_SINGLELINE | DT_NOPREFIX, 100, extent(u"a&bc"), 1},
      {u"a&&b", DT_SINGLELINE, 100, extent(u"a&b"), 1},
      {u"one\ntwo2", 0, 100, extent(u"two2"), 2},
      {u"one\r\ntwo", DT_SINGLELINE, 100, extent(u"one\r\ntwo"), 1},
      {u"aaa bbb ccc", DT_WORDBREAK, extent(u"aaa bbb") + 1, extent(u"aaa bbb"), 2},
      {u"aaa bbb ccc", DT_WORDBREAK, extent(u"aaa") + 1, extent(u"aaa"), 3},
      {u"aaaaaaaa", DT_WORDBREAK, extent(u"aaa"), extent(u"aaaaaaaa"), 1},
      {u"aaaaaa", DT_WORDBREAK | DT_EDITCONTROL, extent(u"aaa"), extent(u"aaa"), 2},
  };
  for (const Case& k : cases) {
    // The height of 10 is smaller than the text may need; DT_CALCRECT has to replace it, and the
    // width, with the measured size.
    RECT r{0, 0, k.width, 10};
    int height = DrawTextW(dc, k.text, -1, &r, k.format | DT_CALCRECT);
    EXPECT_EQ(height, k.lines * tm.tmHeight) << std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text));
    EXPECT_EQ(r.right, k.expectWidth) << k.format;
    EXPECT_EQ(r.bottom, height);
  }
  // Tabs go to the next stop of eight average characters.
  RECT r{0, 0, 200, 10};
  DrawTextW(dc, u"a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
  // The width of "a" does not count, since the tab moves on to the stop and "b" begins there.
  EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + extent(u"b"));
  // Vertical placement answers the offset to the bottom of the text.
  r = RECT{0, 0, 60, 40};
  // Half of the free space lies above the text, rounded down, and the height of the line is added
  // to it.
  EXPECT_EQ(DrawTextW(dc, u"x", 1, &r, DT_SINGLELINE | DT_VCENTER), (40 - tm.tmHeight) / 2 + tm.tmHeight);
  EXPECT_EQ(DrawTextW(dc, u"x", 1, &r, DT_SINGLELINE | DT_BOTTOM), 40);
  EXPECT_EQ(DrawTextW(dc, u"x", 1, &r, DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(DrawTextW(dc, u"", 0, &r, DT_SINGLELINE), 0);
}

TEST_F(UiGdi, DrawTextEllipses) {
  Canvas c(32, true);
  HDC dc = c.dc();
  auto extent = [&](const std::u16string& s) {
    SIZE sz;
    GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &sz);
    return int(sz.cx);
  };
  struct Case {
    std::u16string text;
    UINT format;
    std::u16string fitting;  // the rectangle is as wide as this
    std::u16string expect;
  } cases[] = {
      {u"abcdefghij", DT_END_ELLIPSIS, u"abc...", u"abc..."},
      {u"abcdefghij", DT_WORD_ELLIPSIS, u"abcd...", u"abcd..."},
      {u"c:\\dir\\longname\\file.txt", DT_PATH_ELLIPSIS, u"c:\\d...\\file.txt", u"c:\\d...\\file.txt"},
      {u"short", DT_END_ELLIPSIS, u"short", u"short"},
  };
  for (const Case& k : cases) {
    std::vector<char16_t> buffer(k.text.begin(), k.text.end());
    // DT_MODIFYSTRING may write a text longer than the one given, so there is room for four more
    // characters and a final zero. The zeros also end the string when it is read back.
    buffer.resize(k.text.size() + 5, 0);
    RECT r{0, 0, extent(k.fitting), 20};
    // The length passed is that of the text, without the spare room.
    DrawTextW(dc, buffer.data(), int(k.text.size()), &r, k.format | DT_SINGLELINE | DT_MODIFYSTRING);
    EXPECT_EQ(std::u16string(buffer.data()), k.expect);
  }
  // The narrow form writes back too.
  char narrow[32] = "abcdefghij";
  RECT r{0, 0, extent(u"abc..."), 20};
  DrawTextA(dc, narrow, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_STREQ(narrow, "abc...");
}

// A prefix '&' underlines the next character; DT_HIDEPREFIX hides the line.
TEST_F(UiGdi, DrawTextPrefixUnderline) {
  TEXTMETRICW tm;
  // Draws white on black with no background and counts the white pixels in a row just below the
  // baseline. The letter m does not reach below the line, so a rise in the count comes from the
  // underline.
  auto underlineRow = [&](const char16_t* text, UINT extra) {
    Canvas c(32, true);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(255, 255, 255));
    GetTextMetricsW(c.dc(), &tm);
    RECT r{0, 0, 64, 64};
    DrawTextW(c.dc(), text, -1, &r, DT_SINGLELINE | extra);
    int lit = 0;
    for (int x = 0; x < 64; ++x) lit += c.At(x, tm.tmAscent + 1) == RGB(255, 255, 255);
    return lit;
  };
  int plain = underlineRow(u"mm", 0);
  EXPECT_GT(underlineRow(u"&mm", 0), plain + 3);
  EXPECT_EQ(underlineRow(u"&mm", DT_HIDEPREFIX), plain);
}

TEST_F(UiGdi, TextAlignment) {
  Canvas c(32, true);
  HDC dc = c.dc();
  SetBkColor(dc, RGB(0, 0, 255));  // the opaque background marks the text's box
  SIZE sz;
  GetTextExtentPoint32W(dc, u"W", 1, &sz);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  // The reference point (40, 40) is the exclusive bottom right corner of the text's box: the
  // background starts at 40 - width and ends at column and row 39.
  ExtTextOutW(dc, 40, 40, 0, nullptr, u"W", 1, nullptr);
  EXPECT_EQ(c.At(40 - sz.cx, 40 - tm.tmHeight), RGB(0, 0, 255));
  EXPECT_EQ(c.At(40, 40), RGB(0, 0, 0));
  EXPECT_EQ(c.At(40 - sz.cx - 1, 39), RGB(0, 0, 0));
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_UPDATECP);
  MoveToEx(dc, 2, 2, nullptr);
  // With TA_UPDATECP the coordinates given here are ignored. Drawing starts at the current
  // position, x 2, and leaves it at the end of the text, which the next MoveToEx hands back as the
  // old position.
  TextOutW(dc, 0, 0, u"W", 1);
  POINT at;
  MoveToEx(dc, 0, 0, &at);
  EXPECT_EQ(at.x, 2 + sz.cx);
  // TA_LEFT and TA_TOP are both 0, so just the one flag remains.
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_UPDATECP));
}

TEST_F(UiGdi, IconsDrawByMaskOrAlpha) {
  // A 4x4 icon: the mask keeps the target in the left half (where the colour is black, so that
  // the colour's exclusive or leaves the target as it is); red in the right half.
  Source colour(4, 4, RGB(255, 0, 0));
  fill(colour.dc, 0, 0, 2, 4, RGB(0, 0, 0));
  // 0xC0 sets the two left pixels of each row. Where the mask is 1 the target is kept, then the
  // colour is combined by exclusive or: blue with black stays blue. Where it is 0 the target is
  // cleared first, so red comes out pure.
  const BYTE maskRows[8] = {0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0};
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, maskRows);
  ICONINFO ii{TRUE, 0, 0, mask, colour.bm};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  Canvas c(32, true);
  fill(c.dc(), 0, 0, 64, 64, RGB(0, 0, 255));
  // A width and height of 0 without DI_DEFAULTSIZE mean the icon's own size, 4 by 4.
  ASSERT_TRUE(DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.At(3, 3), RGB(255, 0, 0));
  // Drawn at twice the size, so red reaches the last pixel, (17, 17), and the left half still
  // shows the target.
  ASSERT_TRUE(DrawIconEx(c.dc(), 10, 10, icon, 8, 8, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(17, 17), RGB(255, 0, 0));
  EXPECT_EQ(c.At(10, 10), RGB(0, 0, 255));
  ICONINFO back;
  // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted after each call.
  ASSERT_TRUE(GetIconInfo(icon, &back));
  BITMAP bm;
  ASSERT_EQ(int(sizeof bm), GetObjectW(back.hbmColor, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 4);
  ASSERT_EQ(int(sizeof bm), GetObjectW(back.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(back.hbmColor);
  DeleteObject(back.hbmMask);
  HICON big = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 16, 16, 0));
  ASSERT_TRUE(GetIconInfo(big, &back));
  GetObjectW(back.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  DeleteObject(back.hbmColor);
  DeleteObject(back.hbmMask);
  EXPECT_TRUE(DestroyIcon(big));
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is no longer valid after the first call, and a second one has to report that.
  EXPECT_FALSE(DestroyIcon(icon));
  // The icon holds its own copies, so the mask is still this test's to delete.
  DeleteObject(mask);
}

TEST_F(UiGdi, DrawStateOfIconsAndText) {
  Source colour(4, 4, RGB(255, 0, 0));
  // A mask bit of 0 means the icon covers the pixel, so the whole 4x4 square is opaque.
  const BYTE opaque[8] = {};
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, opaque);
  ICONINFO ii{TRUE, 0, 0, mask, colour.bm};
  HICON icon = CreateIconIndirect(&ii);
  Canvas c(32, true);
  fill(c.dc(), 0, 0, 64, 64, RGB(255, 255, 255));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  ASSERT_TRUE(DrawStateW(c.dc(), nullptr, nullptr, LPARAM(icon), 0, 0, 0, 0, 0, DST_ICON | DSS_NORMAL));
  // A disabled icon is drawn as its shape twice, the highlight shifted by one pixel and the shadow
  // over it. The shadow covers x 10 to 13 and the highlight 11 to 14, so at (13, 3) the shadow
  // wins and at (14, 4) the highlight shows.
  ASSERT_TRUE(DrawStateW(c.dc(), nullptr, nullptr, LPARAM(icon), 0, 10, 0, 0, 0, DST_ICON | DSS_DISABLED));
  // DSS_MONO paints the shape with the brush, so the icon's red does not appear.
  ASSERT_TRUE(DrawStateW(c.dc(), green, nullptr, LPARAM(icon), 0, 20, 0, 0, 0, DST_ICON | DSS_MONO));
  EXPECT_EQ(c.At(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(c.At(10, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(13, 3), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(14, 4), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the highlight one pixel down and right";
  EXPECT_EQ(c.At(21, 1), RGB(0, 255, 0));
  EXPECT_EQ(c.At(24, 4), RGB(255, 255, 255));
  // Disabled text: its shape in the shadow colour, nothing in the text colour.
  SetTextColor(c.dc(), RGB(255, 0, 0));
  // A length of 0 makes the call find the end of the string itself.
  ASSERT_TRUE(DrawStateA(c.dc(), nullptr, nullptr, LPARAM("Wm"), 0, 0, 30, 0, 0, DST_TEXT | DSS_DISABLED));
  int shadow = 0, red = 0;
  for (int y = 30; y < 50; ++y)
    for (int x = 0; x < 40; ++x) {
      shadow += c.At(x, y) == GetSysColor(COLOR_BTNSHADOW);
      red += c.At(x, y) == RGB(255, 0, 0);
    }
  EXPECT_GT(shadow, 5);
  EXPECT_EQ(red, 0);
  EXPECT_FALSE(DrawStateW(c.dc(), nullptr, nullptr, 0, 0, 0, 0, 5, 5, DST_COMPLEX)) << "a drawing needs its callback";
  DeleteObject(green);
  DestroyIcon(icon);
  DeleteObject(mask);
}

// Files written byte by byte: a 2x2 24-bit .bmp and a 2x2 32-bit .ico with alpha.
TEST_F(UiGdi, LoadImageFromFiles) {
  zrtest::TempDir dir;
  // Writes the low byte first, as the file formats require whatever the machine's own order.
  auto put16 = [](std::vector<BYTE>& v, unsigned x) { v.push_back(BYTE(x)); v.push_back(BYTE(x >> 8)); };
  auto put32 = [&](std::vector<BYTE>& v, unsigned x) { put16(v, x & 0xFFFF); put16(v, x >> 16); };
  // Writes the 40 bytes of an info header: three 32-bit fields and two 16-bit ones make 16, and
  // six zero fields add 24.
  auto infoHeader = [&](std::vector<BYTE>& v, int w, int h, int bits) {
    put32(v, 40); put32(v, unsigned(w)); put32(v, unsigned(h)); put16(v, 1); put16(v, unsigned(bits));
    for (int i = 0; i < 6; ++i) put32(v, 0);
  };
  std::vector<BYTE> bmp{'B', 'M'};
  // File header of 14 bytes, info header of 40 and two rows of 8 bytes: 70 in all. The pixels
  // therefore start at byte 54.
  put32(bmp, 14 + 40 + 16);
  put32(bmp, 0);
  put32(bmp, 14 + 40);
  infoHeader(bmp, 2, 2, 24);
  const BYTE px[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};  // bottom: red blue; top: green white
  bmp.insert(bmp.end(), px, px + 16);
  std::string bmpPath = dir.file("two.bmp");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before LoadImageA opens it.
  std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  for (UINT flags : {UINT(LR_LOADFROMFILE), UINT(LR_LOADFROMFILE | LR_CREATEDIBSECTION)}) {
    HBITMAP h = static_cast<HBITMAP>(LoadImageA(nullptr, bmpPath.c_str(), IMAGE_BITMAP, 0, 0, flags));
    ASSERT_NE(h, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, h);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DIBSECTION ds;
    // Shows which kind of bitmap was made: a DIB section fills the larger structure, an ordinary
    // bitmap only a BITMAP.
    EXPECT_EQ(GetObjectW(h, sizeof ds, &ds), (flags & LR_CREATEDIBSECTION) ? int(sizeof ds) : int(sizeof(BITMAP)));
    DeleteObject(h);
  }
  // A width and height other than 0 ask for the picture to be scaled to that size.
  HBITMAP scaled = static_cast<HBITMAP>(LoadImageA(nullptr, bmpPath.c_str(), IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE));
  BITMAP bm;
  ASSERT_EQ(int(sizeof bm), GetObjectW(scaled, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 6);
  DeleteObject(scaled);

  std::vector<BYTE> ico;
  put16(ico, 0); put16(ico, 1); put16(ico, 1);
  ico.insert(ico.end(), {2, 2, 0, 0});
  put16(ico, 1); put16(ico, 32);
  // Size of the image data: the header's 40 bytes, four pixels of 4 bytes and two mask rows padded
  // to 4 bytes each. It starts at 22, after the 6-byte directory and its one 16-byte entry.
  put32(ico, 40 + 16 + 8);
  put32(ico, 6 + 16);
  // The height counts the colour rows and the mask rows together, so a 2x2 icon says 4.
  infoHeader(ico, 2, 4, 32);
  put32(ico, 0xFFFF0000);  // bottom row: opaque red, transparent
  put32(ico, 0x00000000);
  put32(ico, 0xFF00FF00);  // top row: opaque green, half blue (premultiplied)
  put32(ico, 0x80000080);
  for (int i = 0; i < 8; ++i) ico.push_back(0);  // AND rows
  std::string icoPath = dir.file("two.ico");
  std::ofstream(icoPath, std::ios::binary).write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, icoPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  Canvas c(32, true);
  fill(c.dc(), 0, 0, 64, 64, RGB(0, 0, 0));
  DrawIcon(c.dc(), 0, 0, icon);
  EXPECT_EQ(c.At(0, 0), RGB(0, 255, 0));
  // The stored blue is already multiplied by its alpha, so over black it comes out as 128 and not
  // as 64.
  EXPECT_TRUE(near(c.At(1, 0), RGB(0, 0, 128), 1));
  EXPECT_EQ(c.At(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  DestroyIcon(icon);
  // Damaged files give nothing.
  std::vector<BYTE> cut(ico.begin(), ico.begin() + 40);
  std::ofstream(icoPath, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(cut.data()), 40);
  EXPECT_EQ(LoadImageA(nullptr, icoPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, dir.file("none.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(UiGdi, WindowShapes) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrGdiShape";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"ZrGdiShape", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  // The answer for a window without a shape of its own.
  EXPECT_EQ(ERROR, GetWindowRgn(w, probe));
  // The window takes over the region, so the handle is neither kept nor deleted here. GetWindowRgn
  // later copies the shape into probe, which stays the test's own.
  EXPECT_TRUE(SetWindowRgn(w, CreateEllipticRgn(0, 0, 40, 40), TRUE));
  EXPECT_EQ(COMPLEXREGION, GetWindowRgn(w, probe));
  EXPECT_TRUE(PtInRegion(probe, 20, 20));
  EXPECT_FALSE(PtInRegion(probe, 1, 1));
  EXPECT_TRUE(SetWindowRgn(w, nullptr, FALSE));
  EXPECT_EQ(ERROR, GetWindowRgn(w, probe));
  DeleteObject(probe);
  DestroyWindow(w);
  // A window shaped before it is shown gets a widget masked by the shape.
  HWND later = CreateWindowExW(0, u"ZrGdiShape", u"", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  SetWindowRgn(later, CreateRectRgn(0, 0, 20, 40), FALSE);
  ShowWindow(later, SW_SHOW);
  ASSERT_NE(zr::ui::PeerOf(later), nullptr);
  // QRect takes a width and height where RECT takes right and bottom; the numbers agree because
  // the shape starts at 0, 0.
  EXPECT_EQ(zr::ui::PeerOf(later)->mask().boundingRect(), QRect(0, 0, 20, 40));
  DestroyWindow(later);
  // Comes after both windows are destroyed, since a class with living windows cannot be removed.
  UnregisterClassW(u"ZrGdiShape", nullptr);
}

TEST_F(UiGdi, ObjectsDescribeThemselves) {
  HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  LOGPEN lp;
  ASSERT_EQ(int(sizeof lp), GetObjectW(pen, sizeof lp, &lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  LOGBRUSH lb{BS_SOLID, RGB(9, 9, 9), 0};
  HPEN geometric = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 6, &lb, 0, nullptr);
  ASSERT_NE(geometric, nullptr);
  EXPECT_EQ(GetObjectType(geometric), DWORD(OBJ_EXTPEN));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  LOGBRUSH got;
  ASSERT_EQ(int(sizeof got), GetObjectW(hatch, sizeof got, &got));
  EXPECT_EQ(got.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(got.lbHatch, ULONG_PTR(HS_CROSS));
  EXPECT_EQ(GetObjectType(hatch), DWORD(OBJ_BRUSH));
  // A bitmap made without a DC must have 32 bits a pixel here.
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 3, 2);
  BITMAP b;
  ASSERT_EQ(int(sizeof b), GetObjectW(bm, sizeof b, &b));
  EXPECT_EQ(b.bmWidth, 3);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(GetObjectType(bm), DWORD(OBJ_BITMAP));
  // A geometric pen's flat ends stop at the end points.
  Canvas c(32, true);
  HGDIOBJ old = SelectObject(c.dc(), geometric);
  MoveToEx(c.dc(), 10, 10, nullptr);
  LineTo(c.dc(), 30, 10);
  // Takes the pen out of the DC, so that its DeleteObject below can succeed.
  SelectObject(c.dc(), old);
  EXPECT_EQ(c.At(20, 10), RGB(9, 9, 9));
  // A pen 6 wide reaches about 3 pixels to each side of row 10, so row 12 is still covered.
  EXPECT_EQ(c.At(20, 12), RGB(9, 9, 9));
  EXPECT_EQ(c.At(6, 10), RGB(0, 0, 0));
  for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(geometric), HGDIOBJ(hatch), HGDIOBJ(bm)}) EXPECT_TRUE(DeleteObject(o));
}

TEST_F(UiGdi, HatchesLeaveGapsInTheBackgroundColour) {
  Canvas c(32, true);
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
  // The background mode is opaque by default, so the gaps between the lines are filled with this
  // colour instead of showing the black canvas.
  SetBkColor(c.dc(), RGB(0, 255, 0));
  RECT r{0, 0, 16, 16};
  FillRect(c.dc(), &r, hatch);
  int hatchRows = 0, gapRows = 0;
  for (int y = 0; y < 16; ++y) {
    if (c.At(4, y) == RGB(255, 0, 0)) ++hatchRows;
    if (c.At(4, y) == RGB(0, 255, 0)) ++gapRows;
  }
  EXPECT_GE(hatchRows, 2);
  // Each of the 16 rows must be exactly a line or a gap, with no blended colours between them.
  EXPECT_EQ(hatchRows + gapRows, 16);
  DeleteObject(hatch);
}

TEST_F(UiGdi, FrameControls) {
  Canvas c(32, true);
  RECT r{0, 0, 30, 20};
  // DFCS_ADJUSTRECT shrinks r to the inside of the two-pixel edge: left goes from 0 to 2 and
  // bottom from 20 to 18. The probes below therefore use the original size.
  ASSERT_TRUE(DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 18);
  EXPECT_EQ(c.At(15, 10), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c.At(29, 19), GetSysColor(COLOR_3DDKSHADOW));
  RECT check{0, 30, 13, 43};
  ASSERT_TRUE(DrawFrameControl(c.dc(), &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  int dark = 0;
  // Looks inside the box's two-pixel edge alone: 13 less 2 on each side leaves 9 by 9, from (2,
  // 32) to (10, 40).
  for (int y = 32; y < 41; ++y)
    for (int x = 2; x < 11; ++x) dark += c.At(x, y) == GetSysColor(COLOR_BTNTEXT);
  EXPECT_GT(dark, 5) << "the check mark";
}

}  // namespace

TEST_F(UiGdi, TabbedTextGoesToItsStops) {
  Canvas c(32, true);
  HDC dc = c.dc();
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  auto extent = [&](const char16_t* s) {
    SIZE sz;
    GetTextExtentPoint32W(dc, s, int(std::char_traits<char16_t>::length(s)), &sz);
    return int(sz.cx);
  };
  const int b = extent(u"b"), ab = extent(u"ab");
  // A single stop repeats at its own distance: 30, then 60 for a second tab. With no stops given
  // they come every eight average characters.
  const INT every30[] = {30};
  const INT listed[] = {20, 40};
  // A negative stop aligns the text to its right: "ab" must end at 40, so the total width is 40.
  // The next tab then goes to the ordinary stop at 50.
  const INT rightThenLeft[] = {-40, 50};
  struct Case {
    const char16_t* text;
    int count;
    const INT* stops;
    int width;
  } cases[] = {
      {u"ab", 0, nullptr, ab},
      {u"a\tb", 0, nullptr, 8 * tm.tmAveCharWidth + b},
      {u"a\tb", 1, every30, 30 + b},
      {u"a\t\tb", 1, every30, 60 + b},
      {u"a\tb\tb", 2, listed, 40 + b},
      {u"a\tab", 2, rightThenLeft, 40},
      {u"a\tb\tb", 2, rightThenLeft, 50 + b},
  };
  for (const Case& k : cases) {
    const int n = int(std::char_traits<char16_t>::length(k.text));
    // The width comes back in the low word and the height in the high word.
    DWORD size = GetTabbedTextExtentW(dc, k.text, n, k.count, k.stops);
    EXPECT_EQ(int(LOWORD(size)), k.width) << n << " " << k.count;
    EXPECT_EQ(int(HIWORD(size)), tm.tmHeight);
  }
  // Stops count from the origin given: text starting 10 right of it reaches the 30 stop after 20.
  fill(dc, 0, 0, 64, 64, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  // The last argument is the origin of the stops, 0, while the text starts at x 10. The tab thus
  // advances 20 to reach 30, and the result counts from the start of the text.
  LONG drawn = TabbedTextOutW(dc, 10, 0, u"\tW", 2, 1, every30, 0);
  EXPECT_EQ(int(LOWORD(drawn)), 20 + extent(u"W"));
  bool inkBefore = false, inkAfter = false;
  // Stops at 64 rows as well, because the canvas has no more.
  for (int y = 0; y < tm.tmHeight && y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The wide tolerance also counts the grey edge pixels of smoothed letters as ink.
      if (!near(c.At(x, y), RGB(0, 0, 0), 100)) continue;
      if (x < 30) inkBefore = true;
      else inkAfter = true;
    }
  EXPECT_FALSE(inkBefore) << "the tab leaves its space empty";
  EXPECT_TRUE(inkAfter);
  // The A form counts bytes of UTF-8 text; a bad call fails.
  EXPECT_EQ(GetTabbedTextExtentA(dc, "a\tb", 3, 1, every30), GetTabbedTextExtentW(dc, u"a\tb", 3, 1, every30));
  EXPECT_EQ(0, TabbedTextOutW(dc, 0, 0, nullptr, 2, 0, nullptr, 0));
  EXPECT_EQ(0u, GetTabbedTextExtentW(nullptr, u"a", 1, 0, nullptr));
}
