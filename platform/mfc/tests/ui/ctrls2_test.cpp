// Image lists, bitmaps and icons from a module's resource tables, the DC's text members, the
// date and time picker, and OLE drop targets of views.
#include <afxwin.h>
#include <afxcmn.h>
#include <afxole.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// The ids tie the resource table built in SetUpTestSuite to the tests that load from it. The value
// 101 also appears as the text "#101" in one load case, so changing it here means changing that
// string too.
constexpr UINT kIdStrip = 101;      // packed DIB: three 2 x 2 images
constexpr UINT kIdTestSrc = 102;    // .bmp file made by ffmpeg
constexpr UINT kIdIcon = 103;       // .ico file made by ffmpeg
constexpr UINT kIdTruncated = 104;  // a DIB whose pixels are cut short
const COLORREF kMaskColour = RGB(192, 192, 192);

std::vector<BYTE> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A 24-bit bottom-up packed DIB of the rows given top to bottom.
std::vector<BYTE> PackedDib(const std::vector<std::vector<COLORREF>>& rows) {
  // The width comes from the first row, so the rows must not be empty and must share one length.
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  // DIB rows are padded to a multiple of four bytes. For the six-pixel strip, 6 * 24 = 144 bits,
  // (144 + 31) / 32 = 5, times 4 gives 20 bytes: 18 of pixels and 2 of padding, left at zero by
  // the vector.
  const int stride = ((w * 24 + 31) / 32) * 4;
  // A positive height marks the rows as stored bottom-up, and BI_RGB allows the image size field
  // to stay 0.
  BITMAPINFOHEADER hdr{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> out(sizeof hdr + size_t(stride) * h);
  std::memcpy(out.data(), &hdr, sizeof hdr);
  for (int y = 0; y < h; ++y) {
    // The top row goes last in memory. With two rows, y = 0 lands one stride past the header and y
    // = 1 directly after it.
    BYTE* row = out.data() + sizeof hdr + size_t(stride) * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // A 24-bit DIB stores blue, green, red, the reverse of the order of RGB's arguments.
      row[3 * x] = GetBValue(rows[y][x]);
      row[3 * x + 1] = GetGValue(rows[y][x]);
      row[3 * x + 2] = GetRValue(rows[y][x]);
    }
  }
  return out;
}

const COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), M = kMaskColour;
// Image 0 red, image 1 blue with one mask pixel, image 2 green.
const std::vector<std::vector<COLORREF>> kStripRows = {{R, R, M, B, G, G}, {R, R, B, B, G, G}};

// Its address is handed to the resource registration as an identity; the value stored in it plays
// no part in the tests.
int g_resourceAnchor;

// The application object: its idle time frees the thread's temporary objects.
class CCtrlsApp : public CWinApp {};
CCtrlsApp theApp;

// A white 24-bit memory DC to draw on and read back.
class Canvas {
 public:
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.Attach(::CreateCompatibleBitmap(dc, w, h));
    old = ::SelectObject(dc, bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // The bitmap must leave the DC before the members are destroyed. They go in reverse order,
  // bitmap before dc, and GDI does not delete a bitmap that is still selected into a DC.
  ~Canvas() { ::SelectObject(dc, old); }
  CDC dc;
  CBitmap bitmap;
  HGDIOBJ old;
};

// The bitmap must not be selected into another DC at the time, because GDI allows a bitmap in one
// memory DC at once. The old object is selected back before returning, so the caller can delete
// the bitmap afterwards.
COLORREF PixelOfBitmap(HBITMAP bm, int x, int y) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bm);
  COLORREF c = dc.GetPixel(x, y);
  ::SelectObject(dc, old);
  return c;
}

// The box of pixels darker than mid grey, empty when none.
CRect InkBox(CDC& dc, const CRect& area) {
  // The box starts inside out so that the first dark pixel sets all four sides. Right and bottom
  // are exclusive: a single dark pixel at (5, 7) gives 5, 7, 6, 8.
  CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      COLORREF c = dc.GetPixel(x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
  // left still holds INT_MAX only when no pixel passed the test; the inside-out box is then
  // replaced by an empty one.
  return box.left == INT_MAX ? CRect() : box;
}

// Handles what is already queued and returns when the queue is empty, since PeekMessage does not
// wait as GetMessage does.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// The resources are made once for the whole suite and shared through static pointers, so tests
// must treat them as read-only. TearDown then clears per-test leftovers, namely queued messages
// and temporary MFC objects.
class MfcCtrls2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt reads this variable when its application object is created, so it is set before the UI is
    // initialized. The final 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    s_dir = new zrtest::TempDir;
    const std::string bmp = s_dir->file("testsrc.bmp"), raw = s_dir->file("testsrc.rgb"), ico = s_dir->file("c.ico");
    ASSERT_TRUE(RunQuiet("ffmpeg -v error -y -f lavfi -i testsrc=s=16x8 -frames:v 1 -pix_fmt bgr24 " + bmp));
    // ffmpeg decodes its own .bmp to raw RGB, giving expected pixels that do not depend on the
    // bitmap loader under test.
    ASSERT_TRUE(RunQuiet("ffmpeg -v error -y -i " + bmp + " -f rawvideo -pix_fmt rgb24 " + raw));
    ASSERT_TRUE(RunQuiet("ffmpeg -v error -y -f lavfi -i color=c=0x3050A0:s=16x16 -frames:v 1 -c:v bmp -pix_fmt bgra " + ico));
    const std::string icoRgb = s_dir->file("c.rgb");
    ASSERT_TRUE(RunQuiet("ffmpeg -v error -y -i " + ico + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + icoRgb));
    const std::vector<BYTE> icoPixels = ReadFileBytes(icoRgb);
    // Three bytes for each of 16 x 16 pixels, 768 in all. The check also guards the reads of the
    // first three bytes below.
    ASSERT_EQ(16u * 16 * 3, icoPixels.size());
    // The icon is one flat colour, so its first pixel stands for the whole. It is read back from
    // the decoded file because pixel format conversion may shift the colour given on the command
    // line.
    s_iconColour = RGB(icoPixels[0], icoPixels[1], icoPixels[2]);
    // The order matters: the table below refers to these buffers by index, 0 for the strip, 1 for
    // the .bmp, 2 for the .ico and 3 for the DIB to be shortened.
    s_bytes = new std::vector<std::vector<BYTE>>{PackedDib(kStripRows), ReadFileBytes(bmp), ReadFileBytes(ico),
                                                 PackedDib(kStripRows)};
    s_testSrcRgb = new std::vector<BYTE>(ReadFileBytes(raw));
    ASSERT_EQ(16u * 8 * 3, s_testSrcRgb->size());
    auto& d = *s_bytes;
    // Cuts the 80-byte DIB to 76. Its header still announces two rows of 20 bytes, but only 36
    // bytes of pixels remain. This must come before the table is built, which takes the size from
    // the vector.
    d[3].resize(d[3].size() - 4);
    // The entries point into the vectors of s_bytes without copying them, so those buffers must
    // not be resized or freed while the registration exists. The last entry offers the strip's
    // bytes a second time under a name.
    const win32::ResourceItem items[] = {
        win32::BitmapResource(kIdStrip, d[0].data(), DWORD(d[0].size())),
        win32::BitmapResource(kIdTestSrc, d[1].data(), DWORD(d[1].size())),
        win32::IconResource(kIdIcon, d[2].data(), DWORD(d[2].size())),
        win32::BitmapResource(kIdTruncated, d[3].data(), DWORD(d[3].size())),
        {RT_BITMAP, "STRIP", d[0].data(), DWORD(d[0].size())},
    };
    s_resources = new win32::ResourceRegistration(&g_resourceAnchor, items, std::size(items), nullptr, 0);
  }
  static void TearDownTestSuite() {
    // The registration goes first because its items point into s_bytes. If set-up stopped early,
    // the pointers not yet set are null and deleting them does nothing.
    delete s_resources;
    delete s_bytes;
    delete s_testSrcRgb;
    delete s_dir;
    zr::ui::Shutdown();
  }
  void TearDown() override {
    // Pending messages are handled before the idle call, so temporary objects made while handling
    // them are freed as well.
    Pump();
    theApp.OnIdle(1);
  }

  static zrtest::TempDir* s_dir;
  static std::vector<std::vector<BYTE>>* s_bytes;
  static std::vector<BYTE>* s_testSrcRgb;
  static win32::ResourceRegistration* s_resources;
  static COLORREF s_iconColour;  // as ffmpeg decodes the icon
};
COLORREF MfcCtrls2::s_iconColour;
zrtest::TempDir* MfcCtrls2::s_dir;
std::vector<std::vector<BYTE>>* MfcCtrls2::s_bytes;
std::vector<BYTE>* MfcCtrls2::s_testSrcRgb;
win32::ResourceRegistration* MfcCtrls2::s_resources;

// ---- resources ----

TEST_F(MfcCtrls2, ImagesLoadFromTheProgramsResourceTables) {
  // One row per way of naming a resource and per kind of failure. The error column counts only for
  // rows that must fail.
  struct Case {
    const char* what;
    LPCSTR name;
    UINT type;
    UINT flags;
    bool loads;
    DWORD error;
  } cases[] = {
      {"packed DIB by id", MAKEINTRESOURCEA(kIdStrip), IMAGE_BITMAP, 0, true, 0},
      {"packed DIB as a DIB section", MAKEINTRESOURCEA(kIdStrip), IMAGE_BITMAP, LR_CREATEDIBSECTION, true, 0},
      {"by name, any case", "strip", IMAGE_BITMAP, 0, true, 0},
      {"by number as text", "#101", IMAGE_BITMAP, 0, true, 0},
      {".bmp file", MAKEINTRESOURCEA(kIdTestSrc), IMAGE_BITMAP, 0, true, 0},
      {".ico file", MAKEINTRESOURCEA(kIdIcon), IMAGE_ICON, LR_DEFAULTSIZE, true, 0},
      {"no such id", MAKEINTRESOURCEA(999), IMAGE_BITMAP, 0, false, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a bitmap is not an icon", MAKEINTRESOURCEA(kIdStrip), IMAGE_ICON, 0, false, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"pixels cut short", MAKEINTRESOURCEA(kIdTruncated), IMAGE_BITMAP, 0, false, ERROR_INVALID_DATA},
      {"an id cannot be a file", MAKEINTRESOURCEA(kIdStrip), IMAGE_BITMAP, LR_LOADFROMFILE, false,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the thread's last error so that a code left by an earlier row cannot satisfy the
    // check below.
    SetLastError(0);
    HANDLE h = LoadImageA(nullptr, c.name, c.type, 0, 0, c.flags);
    EXPECT_EQ(c.loads, h != nullptr);
    if (!c.loads) {
      EXPECT_EQ(c.error, GetLastError());
    }
    if (h != nullptr && c.type == IMAGE_BITMAP) {
      BITMAP bm{};
      ASSERT_NE(0, GetObject(h, sizeof bm, &bm));
      // The names can be compared as pointers because MAKEINTRESOURCE puts the id itself in the
      // pointer value. The ffmpeg bitmap is 16 pixels wide; the other rows that load a bitmap get
      // the six-pixel strip.
      EXPECT_EQ(c.name == MAKEINTRESOURCEA(kIdTestSrc) ? 16 : 6, bm.bmWidth);
      DeleteObject(h);
    } else if (h != nullptr) {
      DestroyIcon(static_cast<HICON>(h));
    }
  }
}

TEST_F(MfcCtrls2, LoadedBitmapsHaveTheStoredPixels) {
  HBITMAP strip = LoadBitmap(nullptr, MAKEINTRESOURCEA(kIdStrip));
  ASSERT_NE(nullptr, strip);
  // The stored rows are bottom-up, so comparing from the top also proves that the loader turns
  // them the right way round.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(kStripRows[y][x], PixelOfBitmap(strip, x, y)) << x << "," << y;
  DeleteObject(strip);

  // The .bmp made by ffmpeg against ffmpeg's own decoding of it.
  CBitmap testSrc;
  ASSERT_TRUE(testSrc.LoadBitmap(kIdTestSrc));
  const std::vector<BYTE>& rgb = *s_testSrcRgb;
  // Mismatches are counted so that a bad decode gives one failure instead of up to 128.
  int wrong = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const BYTE* p = &rgb[size_t(y * 16 + x) * 3];
      if (PixelOfBitmap(testSrc, x, y) != RGB(p[0], p[1], p[2])) ++wrong;
    }
  EXPECT_EQ(0, wrong);
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(999));
}

TEST_F(MfcCtrls2, IconsLoadAtTheSystemSizeAndDraw) {
  HICON icon = LoadIcon(nullptr, MAKEINTRESOURCEA(kIdIcon));
  ASSERT_NE(nullptr, icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObject(info.hbmColor, sizeof bm, &bm);
  // The file holds a 16 x 16 image, while LoadIcon asks for the system icon size, so the loader
  // has to scale it up to 32.
  EXPECT_EQ(32, bm.bmWidth);
  EXPECT_EQ(32, bm.bmHeight);
  // GetIconInfo creates both bitmaps for the caller, who must delete them separately from the
  // icon.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  Canvas canvas(40, 40);
  EXPECT_TRUE(canvas.dc.DrawIcon(4, 4, icon));
  // Drawn at (4, 4) with a side of 32, the icon covers 4 to 35 on both axes. (20, 20) is well
  // inside it and (37, 37) is beyond its corner.
  EXPECT_EQ(s_iconColour, canvas.dc.GetPixel(20, 20));
  EXPECT_EQ(RGB(255, 255, 255), canvas.dc.GetPixel(37, 37));
  DestroyIcon(icon);
  EXPECT_EQ(nullptr, LoadIcon(nullptr, MAKEINTRESOURCEA(kIdStrip)));
}

// ---- image lists ----

TEST_F(MfcCtrls2, AnImageListFromABitmapResourceMasksItsColour) {
  CImageList list;
  // The bitmap is cut into cells 2 pixels wide, so its width of 6 yields three images; the cell
  // height is the bitmap's own.
  ASSERT_TRUE(list.Create(kIdStrip, 2, 0, kMaskColour));
  EXPECT_EQ(3, list.GetImageCount());
  EXPECT_FALSE(list.Create(kIdStrip, 2, 0, kMaskColour)) << "already made";
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(2, cx);
  EXPECT_EQ(2, cy);

  Canvas canvas(8, 4);
  // Images land at x = 0, 3 and 6, one pixel down. Image 1 therefore has its mask pixel at (3, 1),
  // with blue beside it at (4, 1) and below it at (3, 2).
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.Draw(&canvas.dc, i, CPoint(i * 3, 1), ILD_TRANSPARENT));
  EXPECT_EQ(R, canvas.dc.GetPixel(0, 1));
  EXPECT_EQ(RGB(255, 255, 255), canvas.dc.GetPixel(3, 1)) << "the mask colour is transparent";
  EXPECT_EQ(B, canvas.dc.GetPixel(4, 1));
  EXPECT_EQ(B, canvas.dc.GetPixel(3, 2));
  EXPECT_EQ(G, canvas.dc.GetPixel(7, 2));

  CImageList byName, unmasked, none;
  // The same six pixels cut into cells of 3 make two images.
  ASSERT_TRUE(byName.Create("STRIP", 3, 1, kMaskColour));
  EXPECT_EQ(2, byName.GetImageCount());
  ASSERT_TRUE(unmasked.Create(kIdStrip, 2, 0, CLR_NONE));
  Canvas plain(2, 2);
  unmasked.Draw(&plain.dc, 1, CPoint(0, 0), ILD_TRANSPARENT);
  EXPECT_EQ(kMaskColour, plain.dc.GetPixel(0, 0)) << "no mask without a mask colour";
  EXPECT_FALSE(none.Create(999, 2, 0, kMaskColour));
  EXPECT_EQ(nullptr, none.GetSafeHandle());
}

TEST_F(MfcCtrls2, AnImageListOwnsItsHandleUnlessDetached) {
  CImageList list;
  ASSERT_TRUE(list.Create(20, 20, ILC_COLOR24 | ILC_MASK, 2, 0));
  EXPECT_EQ(0, list.GetImageCount());
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(kIdStrip));
  CImageList small;
  ASSERT_TRUE(small.Create(2, 2, ILC_COLOR24 | ILC_MASK, 3, 0));
  // Add returns the index of the first new image. The one bitmap holds three 2-pixel cells, so the
  // count rises from 0 to 3.
  EXPECT_EQ(0, small.Add(&strip, kMaskColour));
  EXPECT_EQ(3, small.GetImageCount());

  // An icon out and back in.
  HICON icon = small.ExtractIcon(2);
  ASSERT_NE(nullptr, icon);
  // Image 2, the green one, comes back as image 3. The icon is destroyed before drawing, so the
  // green pixel below shows that the list keeps its own copy.
  EXPECT_EQ(3, small.Add(icon));
  DestroyIcon(icon);
  Canvas canvas(2, 2);
  small.Draw(&canvas.dc, 3, CPoint(0, 0), ILD_NORMAL);
  EXPECT_EQ(G, canvas.dc.GetPixel(1, 1));
  EXPECT_TRUE(small.Remove(0));
  // Four images less the removed one; the later ones move down by one index.
  EXPECT_EQ(3, small.GetImageCount());

  // A temporary object for a handle leaves the list alone.
  CImageList* temp = CImageList::FromHandle(small.GetSafeHandle());
  EXPECT_EQ(temp, CImageList::FromHandle(small));
  EXPECT_EQ(3, temp->GetImageCount());
  // The idle call frees the temporary object, so temp must not be used after this line. The list
  // itself has to survive, because small still owns the handle.
  theApp.OnIdle(1);
  EXPECT_EQ(3, small.GetImageCount());

  // After Detach the handle belongs to the test, and small has nothing left to delete. Attach
  // hands ownership to again, which refuses a second handle while it holds one.
  HIMAGELIST h = small.Detach();
  EXPECT_EQ(nullptr, small.GetSafeHandle());
  EXPECT_FALSE(small.DeleteImageList());
  CImageList again;
  EXPECT_TRUE(again.Attach(h));
  EXPECT_FALSE(again.Attach(h));
  EXPECT_EQ(3, again.GetImageCount());
}

// ---- text on a DC ----

TEST_F(MfcCtrls2, TheDcMeasuresAndDrawsTextInItsFont) {
  Canvas canvas(200, 60);
  CDC& dc = canvas.dc;
  LOGFONTA lf{};
  // A negative height asks for the character height without internal leading. tmHeight includes
  // that leading, which is why it is checked as at least 16.
  lf.lfHeight = -16;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  // The old font is kept to be selected back at the end. font is declared after canvas and so is
  // destroyed first, and it must not still be in the DC by then.
  CFont* oldFont = dc.SelectObject(&font);
  EXPECT_EQ(static_cast<HFONT>(font), static_cast<HFONT>(*dc.GetCurrentFont()));

  const CString text("Hello, text");
  SIZE direct{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, text, text.GetLength(), &direct));
  const CSize extent = dc.GetTextExtent(text);
  EXPECT_EQ(direct.cx, extent.cx);
  EXPECT_EQ(direct.cy, extent.cy);
  EXPECT_GT(extent.cx, dc.GetTextExtent("Hello", 5).cx);
  TEXTMETRICA tm{};
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_GE(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmHeight, extent.cy);
  CString face;
  EXPECT_GT(dc.GetTextFace(face), 0);
  EXPECT_FALSE(face.IsEmpty());

  CRect calc(0, 0, 0, 0);
  // DT_CALCRECT grows the rectangle to fit the text instead of drawing, and the return value is
  // the text height.
  const int height = dc.DrawText(text, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(extent.cx, calc.Width());
  EXPECT_EQ(extent.cy, height);
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(5, 5)) << "measuring draws nothing";

  struct Case {
    const char* what;
    std::function<void()> draw;
    CRect inside;  // the ink lies within
  } cases[] = {
      {"centred in a rectangle",
       [&] {
         // The permitted area is the centred text box with a pixel to spare on every side. For an
         // extent of 80 by 19 it would be 59, 19, 141, 40.
         CRect r(0, 0, 200, 60);
         dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
       },
       CRect((200 - extent.cx) / 2 - 1, (60 - extent.cy) / 2 - 1, (200 + extent.cx) / 2 + 1, (60 + extent.cy) / 2 + 1)},
      {"right-aligned by the DC",
       [&] {
         // SetTextAlign returns the previous setting, which shows that the DC starts out left and
         // top aligned. With TA_RIGHT, x = 150 is the right edge of the text. The setting is put
         // back for the later draws.
         EXPECT_EQ(UINT(TA_LEFT | TA_TOP), dc.SetTextAlign(TA_RIGHT | TA_TOP));
         dc.TextOut(150, 10, text);
         dc.SetTextAlign(TA_LEFT | TA_TOP);
       },
       CRect(150 - extent.cx - 1, 10, 151, 10 + extent.cy)},
      {"clipped to a rectangle",
       [&] {
         CRect clip(10, 10, 40, 40);
         dc.ExtTextOut(10, 10, ETO_CLIPPED, &clip, text, nullptr);
       },
       CRect(10, 10, 40, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dc.FillSolidRect(0, 0, 200, 60, RGB(255, 255, 255));
    c.draw();
    CRect ink = InkBox(dc, CRect(0, 0, 200, 60));
    // An empty rectangle is ignored by UnionRect, so without this check a case that drew nothing
    // would pass.
    ASSERT_FALSE(ink.IsRectEmpty());
    CRect both;
    both.UnionRect(&ink, &c.inside);
    // The union equals the permitted area exactly when the ink does not reach beyond it.
    EXPECT_EQ(c.inside, both) << "ink " << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
  }

  // An opaque rectangle takes the background colour.
  dc.FillSolidRect(0, 0, 200, 60, RGB(255, 255, 255));
  dc.SetBkColor(RGB(0, 128, 0));
  CRect box(100, 30, 190, 55);
  dc.ExtTextOut(100, 30, ETO_OPAQUE, &box, CString(""), nullptr);
  // Right and bottom are exclusive, so (189, 54) is the last pixel inside the box, while x = 99
  // lies just left of it.
  EXPECT_EQ(RGB(0, 128, 0), dc.GetPixel(189, 54));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(99, 30));
  dc.SelectObject(oldFont);
}

// ---- date and time picker ----

class CHostWnd : public CWnd {
 public:
  BOOL Make(int x, int y, int w, int h) {
    return CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
  }
};

TEST_F(MfcCtrls2, TheDateTimePickerTakesAndGivesTimes) {
  CHostWnd host;
  ASSERT_TRUE(host.Make(0, 0, 300, 120));
  CDateTimeCtrl time;
  // DTS_SHOWNONE is what lets this picker hold no time at all; the date picker below is made
  // without it to show the refusal.
  ASSERT_TRUE(time.Create(WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT | DTS_UPDOWN | DTS_SHOWNONE, CRect(10, 10, 150, 32),
                          &host, 1136));
  // The quoted parts of the format are literal text. hh is the 12-hour clock and tt the AM or PM
  // mark, so 10:16:40 shows as 10:16 AM, without its seconds.
  EXPECT_TRUE(time.SetFormat("hh':'mm' 'tt"));
  EXPECT_TRUE(time.SetTime(CTime(2026, 12, 15, 10, 16, 40)));
  CString shown;
  time.GetWindowText(shown);
  EXPECT_EQ("10:16 AM", std::string(shown));
  CTime got;
  EXPECT_EQ(DWORD(GDT_VALID), time.GetTime(got));
  EXPECT_EQ(10, got.GetHour());
  EXPECT_EQ(16, got.GetMinute());
  EXPECT_EQ(2026, got.GetYear());
  SYSTEMTIME st{};
  EXPECT_EQ(DWORD(GDT_VALID), time.GetTime(&st));
  EXPECT_EQ(15, st.wDay);

  // No time shown: GetTime says so and leaves the CTime as it was.
  EXPECT_TRUE(time.SetTime(static_cast<const CTime*>(nullptr)));
  CTime kept(2000, 1, 2, 3, 4, 5);
  EXPECT_EQ(DWORD(GDT_NONE), time.GetTime(kept));
  EXPECT_EQ(2000, kept.GetYear());

  CDateTimeCtrl date;
  ASSERT_TRUE(date.Create(WS_CHILD | WS_VISIBLE | DTS_LONGDATEFORMAT, CRect(10, 40, 250, 62), &host, 1137));
  EXPECT_FALSE(date.SetTime(static_cast<const SYSTEMTIME*>(nullptr))) << "clearing needs DTS_SHOWNONE";
  CTime low(2020, 1, 1, 0, 0, 0), high(2030, 12, 31, 0, 0, 0);
  EXPECT_TRUE(date.SetRange(&low, &high));
  CTime gotLow, gotHigh;
  // The result says which bounds are set; both flags appear because SetRange was given both
  // pointers.
  EXPECT_EQ(DWORD(GDTR_MIN | GDTR_MAX), date.GetRange(&gotLow, &gotHigh));
  EXPECT_EQ(2020, gotLow.GetYear());
  EXPECT_EQ(2030, gotHigh.GetYear());
  EXPECT_TRUE(date.SetTime(CTime(2027, 3, 4, 0, 0, 0)));
  EXPECT_EQ(DWORD(GDT_VALID), date.GetTime(got));
  EXPECT_EQ(4, got.GetDay());
  // This destroys the two pickers' windows as well, while their C++ objects are still in scope.
  host.DestroyWindow();
}

// ---- drop targets ----

std::vector<std::string> DroppedNames(COleDataObject* data) {
  std::vector<std::string> names;
  HGLOBAL h = data->GetGlobalData(CF_HDROP);
  if (h == nullptr) return names;
  auto drop = static_cast<HDROP>(GlobalLock(h));
  if (drop != nullptr) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFile(reinterpret_cast<HDROP>(h), 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char name[260];
      DragQueryFile(reinterpret_cast<HDROP>(h), i, name, sizeof name);
      names.push_back(name);
    }
    GlobalUnlock(h);
  }
  GlobalFree(h);
  return names;
}

// A view that takes files and records what it is told.
class CDropView : public CView {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> names;
  CPoint at;
  DROPEFFECT dropped = DROPEFFECT_NONE;

  void OnDraw(CDC*) override {}
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD, CPoint point) override {
    calls.push_back("enter");
    at = point;
    return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD, CPoint point) override {
    calls.push_back("over");
    at = point;
    return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  void OnDragLeave() override { calls.push_back("leave"); }
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    calls.push_back("drop");
    at = point;
    dropped = effect;
    names = DroppedNames(data);
    // Reports the drop as failed when no names could be read from the data.
    return !names.empty();
  }
};

const std::vector<std::string> kDragged = {"/tmp/a clip.avi", "/tmp/b.mp4"};

// Drags the files over the window's widget as Qt does; true when the drop was taken as a copy.
bool DragFiles(HWND hwnd, int x, int y, bool drop) {
  QWidget* w = zr::ui::PeerOf(hwnd);
  if (w == nullptr) return false;
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& n : kDragged) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(n)));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  // Qt sends no further drag events to a widget that refused the enter, so the simulation stops
  // here too.
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(QPoint(x, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  if (!drop) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(w, &leave);
    return false;
  }
  QDropEvent dropped(QPointF(x, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &dropped);
  return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

// Data offering the dragged files as CF_HDROP, or nothing.
class TestData final : public IDataObject {
 public:
  explicit TestData(bool files) : files_(files) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // on the test's stack
  STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* m) override {
    HRESULT hr = QueryGetData(f);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> names;
    for (const std::string& n : kDragged) names.push_back(QString::fromStdString(n).toStdU16String());
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = zr::ui::MakeDropFiles(names.data(), names.size(), POINT{0, 0});
    // A null pUnkForRelease passes ownership of the memory block to the receiver, which frees it.
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* f) override {
    // tymed is a set of flags, so a caller that accepts several kinds of storage still matches as
    // long as global memory is among them.
    return files_ && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  ULONG refs = 1;

 private:
  bool files_;
};

TEST_F(MfcCtrls2, ADropTargetHandsTheDragToItsView) {
  CHostWnd host;
  ASSERT_TRUE(host.Make(50, 60, 240, 140));
  auto* view = new CDropView;  // deletes itself with its window
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 10, 200, 120), &host, AFX_IDW_PANE_FIRST));
  COleDropTarget target, second;
  ASSERT_TRUE(target.Register(view));
  EXPECT_FALSE(target.Register(view)) << "registered already";
  EXPECT_FALSE(second.Register(view)) << "the window has its target";

  // False is expected here because the drag leaves without dropping; the recorded calls show what
  // the view was told.
  EXPECT_FALSE(DragFiles(view->m_hWnd, 7, 8, false));
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "leave"}), view->calls);
  EXPECT_EQ(CPoint(7, 8), view->at) << "client coordinates";

  view->calls.clear();
  EXPECT_TRUE(DragFiles(view->m_hWnd, 30, 40, true));
  // The second "over" comes from the drop itself: the target asks the view once more for its
  // effect before it calls OnDrop.
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "over", "drop"}), view->calls);
  EXPECT_EQ(kDragged, view->names);
  EXPECT_EQ(DROPEFFECT(DROPEFFECT_COPY), view->dropped);
  EXPECT_EQ(CPoint(30, 40), view->at);

  // Calls as the system makes them: data without files are refused and never dropped; a
  // view's answer is kept to what the source allows.
  IDropTarget* ole = target.GetDropTargetInterface();
  POINT screen{25, 26};
  // IDropTarget takes screen coordinates. Starting from client point (25, 26), the view must be
  // given that same point back.
  ClientToScreen(view->m_hWnd, &screen);
  const POINTL pt{screen.x, screen.y};
  struct Case {
    const char* what;
    bool files;
    DWORD allowed;
    DWORD effect;
    std::vector<std::string> calls;
  } cases[] = {
      {"files, copy allowed", true, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY,
       {"enter", "over", "drop"}},
      {"no files", false, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE, {"enter", "over"}},
      {"files, only a move allowed", true, DROPEFFECT_MOVE, DROPEFFECT_NONE, {"enter", "over"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->calls.clear();
    TestData data(c.files);
    DWORD effect = c.allowed;
    EXPECT_EQ(S_OK, ole->DragEnter(&data, 0, pt, &effect));
    EXPECT_EQ(c.effect, effect);
    // The effect is both input and output. DragEnter has overwritten it with its answer, so the
    // allowed effects are put back before Drop.
    effect = c.allowed;
    EXPECT_EQ(S_OK, ole->Drop(&data, 0, pt, &effect));
    EXPECT_EQ(c.effect, effect);
    EXPECT_EQ(c.calls, view->calls);
    EXPECT_EQ(CPoint(25, 26), view->at);
    EXPECT_EQ(1u, data.refs) << "the data object is let go";
  }

  // Revoking frees the window for another target, so the drag finds no taker and second can now
  // register.
  target.Revoke();
  view->calls.clear();
  EXPECT_FALSE(DragFiles(view->m_hWnd, 7, 8, true));
  EXPECT_TRUE(view->calls.empty());
  EXPECT_TRUE(second.Register(view));
  // The handle is saved first because the view object deletes itself with its window, after which
  // view must not be used.
  const HWND viewWnd = view->m_hWnd;
  host.DestroyWindow();  // the view goes, and its registration with it
  EXPECT_FALSE(IsWindow(viewWnd));
  second.Revoke();
}

TEST_F(MfcCtrls2, AWindowThatIsNoViewRefusesDrops) {
  CHostWnd host;
  ASSERT_TRUE(host.Make(50, 60, 200, 100));
  COleDropTarget target;
  EXPECT_FALSE(target.Register(nullptr));
  // Registering works for a plain window too; the refusal comes only when files are dragged over
  // it, as it has no view to ask.
  ASSERT_TRUE(target.Register(&host));
  EXPECT_FALSE(DragFiles(host.m_hWnd, 7, 8, true));
  host.DestroyWindow();
  target.Revoke();
  // The object exists but no window was created for it, so there is no handle to register.
  CHostWnd gone;
  EXPECT_FALSE(target.Register(&gone)) << "no window";
}

}  // namespace
