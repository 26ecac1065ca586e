// The task rows' pictures (remove buttons, kind icons, status icons), drawn here pixel by pixel
// into bitmap resources of the program; grey RGB(192, 192, 192) is their transparent colour.
#include <windows.h>

#include <cmath>
#include <functional>
#include <vector>

#include "views/job_item_draw.h"
#include "win32/resource.h"

namespace {

// Draws small square pictures in memory and offers them to the program as bitmap resources. A
// Canvas starts out filled with kMask, so whatever no shape covers stays transparent; shapes are
// painted in order, later ones over earlier ones, and Dib packs the result. The finished pictures
// are vectors at namespace level that kItems is built from, so the drawing is done while the
// program's static objects are initialised.
struct Rgb {
  BYTE r, g, b;
};

constexpr Rgb kMask = {192, 192, 192};

// A square picture; x to the right, y downwards from the top-left corner.
class Canvas {
 public:
  explicit Canvas(int size) : n_(size), px_(size_t(size) * size_t(size), kMask) {}
  void Set(int x, int y, Rgb c) {
    // Points outside the picture are dropped, so shapes may reach over the edge without harming
    // memory.
    if (x >= 0 && y >= 0 && x < n_ && y < n_) px_[size_t(y) * size_t(n_) + size_t(x)] = c;
  }
  // Every pixel whose centre the test accepts.
  void Fill(const std::function<bool(double, double)>& inside, Rgb c) {
    for (int y = 0; y < n_; ++y)
      for (int x = 0; x < n_; ++x)
        if (inside(x + 0.5, y + 0.5)) Set(x, y, c);
  }
  void Line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    // A line is the set of pixels within half the width of the segment, which gives it round ends.
    Fill([=](double x, double y) { return Distance(x, y, x0, y0, x1, y1) <= width / 2; }, c);
  }
  void Rect(int left, int top, int right, int bottom, Rgb c) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) Set(x, y, c);
  }
  // A packed DIB: BITMAPINFOHEADER and 24-bit rows bottom-up.
  std::vector<BYTE> Dib() const {
    // DIB rows are padded to a multiple of 4 bytes: a size of 5 would need 15 bytes and get 16.
    const size_t row = size_t((n_ * 3 + 3) / 4 * 4);
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + row * size_t(n_), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = n_;
    h.biHeight = n_;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(row * size_t(n_));
    BYTE* out = dib.data();
    const BYTE* from = reinterpret_cast<const BYTE*>(&h);
    for (size_t i = 0; i < sizeof h; ++i) out[i] = from[i];
    for (int y = 0; y < n_; ++y)
      for (int x = 0; x < n_; ++x) {
        const Rgb c = px_[size_t(y) * size_t(n_) + size_t(x)];
        // The top row of the canvas goes last: with a size of 20, y = 0 lands in row 19 of the
        // DIB.
        BYTE* p = out + sizeof h + size_t(n_ - 1 - y) * row + size_t(x) * 3;
        // 24-bit DIB pixels are stored blue first.
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
    return dib;
  }
  static double Distance(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // t is the place of the nearest point along the segment, 0 at its start and 1 at its end; a
    // segment of no length uses its start, which avoids dividing by zero.
    double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
    // Without the clamp the distance would be to the endless line, and strokes would run across
    // the whole picture.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
  }

 private:
  int n_;
  std::vector<Rgb> px_;
};

std::vector<BYTE> Cross(int size, double margin, double width, Rgb c) {
  Canvas k(size);
  // With size 16 and margin 4 the strokes run between 4 and 12 on both axes.
  const double a = margin, b = size - margin;
  k.Line(a, a, b, b, width, c);
  k.Line(b, a, a, b, width, c);
  return k.Dib();
}

// A strip of film with its holes around a picture frame holding a question mark.
std::vector<BYTE> FilmQuestion() {
  Canvas k(48);
  const Rgb film = {46, 48, 58}, hole = {236, 236, 236}, frame = {150, 190, 232}, mark = {20, 40, 120};
  k.Rect(6, 3, 42, 45, film);
  // Six holes on each side, at y = 6, 12, 18, 24, 30 and 36.
  for (int y = 6; y + 3 <= 43; y += 6) {
    k.Rect(8, y, 11, y + 3, hole);
    k.Rect(37, y, 40, y + 3, hole);
  }
  k.Rect(13, 6, 35, 42, frame);
  // The question mark: the upper ring, the stem and the dot.
  k.Fill([&](double x, double y) {
    const double r = std::hypot(x - 24, y - 18);
    // Keeps the upper half of the ring and its lower right quarter; the open lower left quarter
    // makes the hook.
    return r >= 4 && r <= 7 && (y <= 18 || x >= 24) && !(x < 24 && y > 18);
  }, mark);
  k.Rect(23, 24, 26, 31, mark);
  k.Fill([](double x, double y) { return std::hypot(x - 24.5, y - 35) <= 2.0; }, mark);
  return k.Dib();
}

// A loudspeaker with two sound waves.
std::vector<BYTE> Loudspeaker() {
  Canvas k(48);
  const Rgb body = {60, 64, 72}, wave = {40, 110, 190};
  k.Rect(7, 18, 16, 30, body);
  // The cone widens by one pixel up and down for each pixel to the right: from 12 high at x = 16
  // to 34 high at x = 27.
  k.Fill([](double x, double y) { return x >= 16 && x <= 27 && y >= 18 - (x - 16) && y <= 30 + (x - 16); }, body);
  for (double radius : {8.0, 14.0})
    k.Fill([=](double x, double y) {
      const double r = std::hypot(x - 27, y - 24);
      // The last test cuts both rings down to a wedge opening to the right, so that arcs remain.
      return x > 29 && std::fabs(r - radius) <= 1.3 && std::fabs(y - 24) < (x - 27) * 1.2;
    }, wave);
  return k.Dib();
}

// A silver disc with a rainbow sheen and its centre hole.
std::vector<BYTE> Disc() {
  Canvas k(48);
  // This disc is one pixel larger in radius than the next one, which leaves a dark rim.
  k.Fill([](double x, double y) { return std::hypot(x - 24, y - 24) <= 22; }, Rgb{96, 100, 112});
  k.Fill([](double x, double y) { return std::hypot(x - 24, y - 24) <= 21; }, Rgb{214, 218, 226});
  k.Fill([](double x, double y) {
    const double r = std::hypot(x - 24, y - 24);
    return r <= 19 && r >= 9 && x > y;
  }, Rgb{200, 222, 244});
  k.Fill([](double x, double y) {
    const double r = std::hypot(x - 24, y - 24);
    return r <= 19 && r >= 9 && x < y && x + y < 48;
  }, Rgb{236, 222, 196});
  k.Fill([](double x, double y) { return std::hypot(x - 24, y - 24) <= 7.5; }, Rgb{170, 174, 184});
  // Painting the mask colour over the middle makes the hole transparent.
  k.Fill([](double x, double y) { return std::hypot(x - 24, y - 24) <= 3.5; }, kMask);
  return k.Dib();
}

std::vector<BYTE> Hourglass() {
  Canvas k(20);
  const Rgb wood = {120, 80, 30}, glass = {226, 236, 244}, sand = {222, 170, 50};
  k.Rect(3, 2, 17, 4, wood);
  k.Rect(3, 16, 17, 18, wood);
  // The glass is narrowest at y = 10, one pixel to either side of the middle, and reaches 6.4
  // pixels at y = 4 and y = 16.
  k.Fill([](double x, double y) { return y >= 4 && y <= 16 && std::fabs(x - 10) <= std::fabs(y - 10) * 0.9 + 1; }, glass);
  k.Fill([](double x, double y) { return y >= 12 && y <= 16 && std::fabs(x - 10) <= std::fabs(y - 10) * 0.9; }, sand);
  k.Fill([](double x, double y) { return y >= 5 && y <= 8 && std::fabs(x - 10) <= std::fabs(y - 10) * 0.9 - 1; }, sand);
  return k.Dib();
}

std::vector<BYTE> Tick() {
  Canvas k(20);
  const Rgb green = {30, 150, 40};
  // Both strokes share the point (8, 14.5), where their round ends close the corner.
  k.Line(3.5, 10, 8, 14.5, 3.2, green);
  k.Line(8, 14.5, 16.5, 4.5, 3.2, green);
  return k.Dib();
}

// These vectors must stay above kItems: objects in one source file are initialised in order, and
// kItems takes their data pointers and sizes.
const std::vector<BYTE> kRemove = Cross(16, 4, 2.4, Rgb{96, 96, 96});
const std::vector<BYTE> kRemoveHot = Cross(16, 4, 2.4, Rgb{210, 30, 30});
const std::vector<BYTE> kVideo = FilmQuestion();
const std::vector<BYTE> kAudio = Loudspeaker();
const std::vector<BYTE> kDvd = Disc();
const std::vector<BYTE> kQueued = Hourglass();
const std::vector<BYTE> kSucceeded = Tick();
const std::vector<BYTE> kFailed = Cross(20, 4, 3.2, Rgb{200, 30, 30});

win32::ResourceItem Item(UINT id, const std::vector<BYTE>& dib) {
  return win32::BitmapResource(id, dib.data(), DWORD(dib.size()));
}

const win32::ResourceItem kItems[] = {
    Item(IDB_QV_ITEM_REMOVE_HOT, kRemoveHot), Item(IDB_QV_ITEM_REMOVE, kRemove),
    Item(IDB_QV_ITEM_VIDEO, kVideo),          Item(IDB_QV_ITEM_AUDIO, kAudio),
    Item(IDB_QV_ITEM_DVD, kDvd),              Item(IDB_QV_STATUS_QUEUED, kQueued),
    Item(IDB_QV_STATUS_SUCCEEDED, kSucceeded), Item(IDB_QV_STATUS_FAILED, kFailed),
};
ZR_DECLARE_RESOURCE_ITEMS(kItems);

}  // namespace
