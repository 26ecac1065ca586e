// What the controls' tests share: a Qt-backed window layer, pictures drawn here (the splash's
// artwork, a round command button with transparent corners) registered as the program's
// resources, pixel reading and error-box capture (the dialogs' one).
#pragma once

#include <afxwin.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win32/resource.h"
#include "zr_ui.h"
#include "zr_uipeer.h"
#include "message_pump.h"
#include "dialog_test_support.h"

// Fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace uitest {

constexpr UINT kSplashPng = 43434;  // the splash's picture
constexpr UINT kButtonPng = 2001;   // a round play button, transparent outside its circle
constexpr UINT kHoverPng = 2002;    // the same, lighter
constexpr UINT kButtonBmp = 2003;   // a 16 x 8 bitmap: left half red, right half blue
constexpr UINT kCmdFromStrings = 32001;  // a command whose tip comes from its string

inline std::vector<BYTE> PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// The splash artwork: a deep blue to teal field, a rounded badge with a play mark turning into
// an arrow (conversion), the product's name and a thin light rule above the status line.
inline QImage SplashArt() {
  QImage image(639, 422, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient field(0, 0, 639, 422);
  field.setColorAt(0, QColor(18, 42, 92));
  field.setColorAt(1, QColor(14, 128, 140));
  p.fillRect(image.rect(), field);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 28));
  p.drawEllipse(QPointF(520, 80), 190, 190);
  QPainterPath badge;
  badge.addRoundedRect(QRectF(64, 120, 150, 150), 34, 34);
  p.fillPath(badge, QColor(255, 255, 255, 235));
  QPainterPath play;
  play.moveTo(112, 160);
  play.lineTo(112, 230);
  play.lineTo(172, 195);
  play.closeSubpath();
  p.fillPath(play, QColor(14, 128, 140));
  p.setPen(QPen(QColor(255, 196, 0), 8, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(88, 144, 102, 102), 200 * 16, 120 * 16);
  p.setPen(Qt::white);
  QFont name("DejaVu Sans", 28, QFont::Bold);
  p.setFont(name);
  p.drawText(QRectF(240, 140, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, "Qevaline Mobile");
  QFont tag("DejaVu Sans", 14);
  p.setFont(tag);
  p.setPen(QColor(220, 236, 240));
  p.drawText(QRectF(242, 200, 380, 40), Qt::AlignLeft | Qt::AlignVCenter, "Video converter for mobile devices");
  p.fillRect(QRectF(20, 392, 599, 1), QColor(255, 255, 255, 90));
  return image;
}

// A 40 x 40 round button: a filled circle with a white play mark; transparent outside.
inline QImage ButtonArt(QColor face) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawEllipse(QRectF(1, 1, 38, 38));
  QPainterPath play;
  play.moveTo(15, 11);
  play.lineTo(15, 29);
  play.lineTo(29, 20);
  play.closeSubpath();
  p.fillPath(play, Qt::white);
  return image;
}

// A packed bottom-up 24-bit DIB of 16 x 8: left half red, right half blue.
inline std::vector<BYTE> BitmapArt() {
  const int w = 16, h = 8, stride = w * 3;
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + size_t(stride * h));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  BYTE* pixels = dib.data() + sizeof(BITMAPINFOHEADER);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* px = pixels + y * stride + x * 3;  // blue, green, red
      px[0] = x < w / 2 ? 0 : 255;
      px[2] = x < w / 2 ? 255 : 0;
    }
  return dib;
}

inline const void* ResourceAnchor() {
  static const char anchor = 0;
  return &anchor;
}

// The window layer, and the pictures and strings above as the program's resources.
class Environment {
 public:
  static void SetUp() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    if (registration_) return;
    splash_ = PngOf(SplashArt());
    button_ = PngOf(ButtonArt(QColor(30, 110, 200)));
    hover_ = PngOf(ButtonArt(QColor(70, 160, 240)));
    bitmap_ = BitmapArt();
    items_ = {{RT_RCDATA, MAKEINTRESOURCEA(kSplashPng), splash_.data(), DWORD(splash_.size())},
              {RT_RCDATA, MAKEINTRESOURCEA(kButtonPng), button_.data(), DWORD(button_.size())},
              {RT_RCDATA, MAKEINTRESOURCEA(kHoverPng), hover_.data(), DWORD(hover_.size())},
              win32::BitmapResource(kButtonBmp, bitmap_.data(), DWORD(bitmap_.size()))};
    static const win32::StringItem strings[] = {{kCmdFromStrings, "Starts the queue\nStart\nConverts the queued tasks"}};
    registration_ = new win32::ResourceRegistration(ResourceAnchor(), items_.data(), items_.size(), strings, 1);
  }

 private:
  static inline std::vector<BYTE> splash_, button_, hover_, bitmap_;
  static inline std::vector<win32::ResourceItem> items_;
  static inline win32::ResourceRegistration* registration_ = nullptr;
};

inline void Pump() { zrtest::PumpMessages(); }

// The window's client area as painted.
inline QImage Shot(HWND hwnd) {
  ::UpdateWindow(hwnd);
  return zr::ui::BackingStore(hwnd);
}

inline COLORREF Pixel(const QImage& image, int x, int y) {
  if (!image.rect().contains(x, y)) return CLR_NONE;
  QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

inline int Distance(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

// Pixels of the rectangle near (within 60) the colour.
inline int CountNear(const QImage& image, const RECT& r, COLORREF c, int within = 60) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (image.rect().contains(x, y) && Distance(Pixel(image, x, y), c) < within) ++n;
  return n;
}

// Drawing into a 32-bit memory DC that the test reads back.
class MemoryCanvas {
 public:
  MemoryCanvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~MemoryCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  int CountNear(const RECT& r, COLORREF c, int within = 60) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Distance(at(x, y), c) < within) ++n;
    return n;
  }
  RECT all() const { return RECT{0, 0, width_, height_}; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

using fwtest::BoxCapture;

// Writes the window's picture into the screens folder when one is asked for (ZR_SCREENS_DIR).
inline void SaveScreen(HWND hwnd, const char* name) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (!folder || !*folder) return;
  std::string path = std::string(folder) + "/" + name + ".png";
  zr::ui::SaveWindowImage(hwnd, path.c_str());
}

}  // namespace uitest
