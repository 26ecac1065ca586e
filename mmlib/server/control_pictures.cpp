// The library's control pictures: drawn here as text (one hexadecimal palette index per pixel,
// top row first), stored as device-independent bitmap resources, loaded with the 3-D colours
// mapped. The library's resource table lists them.
#include "server/control_pictures.h"

#include <array>
#include <cstring>

#include "server/com_module.h"

namespace {

// The 16 standard colours as 0xRRGGBB (stored little-endian: an RGBQUAD's blue, green, red, 0).
constexpr unsigned kPictureColours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A film strip, an arrow and a new page on the button face (7).
constexpr const char* kConvertPicture[15] = {
    "7777777777777777", "7000007777777777", "70F0F07777777777", "7000007777777777", "70CCC07777777777",
    "70CCC07779777777", "70CCC07779977777", "7000007999997777", "70F0F07779977777", "7000007779777777",
    "7777777777777777", "7777777777FFFF87", "777777777FAAAF87", "7777777777FFFF87", "7777777777888887"};

constexpr int kPictureWidth = 16, kPictureHeight = 15;
constexpr size_t kPictureRowBytes = kPictureWidth / 2;  // 4 bits a pixel, rows of whole DWORDs
constexpr size_t kPictureBytes = 40 + 16 * 4 + kPictureRowBytes * kPictureHeight;

constexpr int PictureHexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
constexpr void PicturePutLE(std::array<unsigned char, kPictureBytes>& b, size_t at, unsigned v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

// BITMAPINFOHEADER, palette, then the rows bottom-up.
constexpr std::array<unsigned char, kPictureBytes> MakeControlPicture(const char* const (&rows)[15]) {
  std::array<unsigned char, kPictureBytes> b{};
  PicturePutLE(b, 0, 40, 4);
  PicturePutLE(b, 4, kPictureWidth, 4);
  PicturePutLE(b, 8, kPictureHeight, 4);
  PicturePutLE(b, 12, 1, 2);
  PicturePutLE(b, 14, 4, 2);
  PicturePutLE(b, 20, unsigned(kPictureRowBytes * kPictureHeight), 4);
  PicturePutLE(b, 32, 16, 4);
  for (int i = 0; i < 16; ++i) {
    PicturePutLE(b, 40 + size_t(i) * 4, kPictureColours[i], 4);
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    size_t row = 40 + 64 + size_t(kPictureHeight - 1 - y) * kPictureRowBytes;
    for (int x = 0; x < kPictureWidth; x += 2)
      b[row + size_t(x / 2)] = (unsigned char)((PictureHexDigit(rows[y][x]) << 4) | PictureHexDigit(rows[y][x + 1]));
  }
  return b;
}

constexpr auto kConvertPictureDib = MakeControlPicture(kConvertPicture);


DWORD PictureLittleEndian(const unsigned char* p, int n) {
  DWORD v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The 3-D colour a palette entry stands for, or the entry itself.
COLORREF PictureMapped3DColour(COLORREF c) {
  if (c == RGB(128, 128, 128)) return GetSysColor(COLOR_3DSHADOW);
  if (c == RGB(192, 192, 192)) return GetSysColor(COLOR_3DFACE);
  if (c == RGB(223, 223, 223)) return GetSysColor(COLOR_3DLIGHT);
  return c;
}

}  // namespace

namespace zrmm {

win32::ResourceItem ConvertCtrlPictureResource() {
  return {RT_BITMAP, MAKEINTRESOURCEA(kConvertCtrlBitmap), kConvertPictureDib.data(), DWORD(kConvertPictureDib.size())};
}

HBITMAP LoadLibraryBitmap3D(UINT id) {
  HMODULE module = _AtlModule.GetModuleInstance();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* p = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  DWORD size = SizeofResource(module, found);
  if (!p || size < 40 || PictureLittleEndian(p, 4) != 40) return nullptr;
  LONG width = LONG(PictureLittleEndian(p + 4, 4)), height = LONG(PictureLittleEndian(p + 8, 4));
  WORD bits = WORD(PictureLittleEndian(p + 14, 2));
  DWORD compression = PictureLittleEndian(p + 16, 4), used = PictureLittleEndian(p + 32, 4);
  bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (width <= 0 || width > 256 || height <= 0 || height > 256 || compression != 0) return nullptr;
  if (bits != 4 && bits != 8) return nullptr;
  DWORD colours = used ? used : 1u << bits;
  if (colours > (1u << bits)) return nullptr;
  size_t rowBytes = ((size_t(width) * bits + 31) / 32) * 4;
  size_t pixelsAt = 40 + size_t(colours) * 4;
  if (size < pixelsAt + rowBytes * size_t(height)) return nullptr;

  COLORREF palette[256] = {};
  for (DWORD i = 0; i < colours; ++i) {
    const unsigned char* q = p + 40 + i * 4;
    palette[i] = PictureMapped3DColour(RGB(q[2], q[1], q[0]));
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* out = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &out, nullptr, 0);
  if (!bitmap || !out) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  auto* dst = static_cast<DWORD*>(out);
  for (LONG y = 0; y < height; ++y) {
    const unsigned char* row = p + pixelsAt + rowBytes * size_t(bottomUp ? height - 1 - y : y);
    for (LONG x = 0; x < width; ++x) {
      unsigned index = bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
      COLORREF c = index < colours ? palette[index] : 0;
      dst[size_t(y) * size_t(width) + size_t(x)] = (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
    }
  }
  return bitmap;
}

}  // namespace zrmm
