// The library's control pictures: drawn here as text (one hexadecimal palette index per pixel,
// top row first), stored as device-independent bitmap resources, loaded by LoadImage with the
// 3-D colours mapped. The library's resource table lists them.
#include "server/control_pictures.h"

#include <array>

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

// A screen with a play triangle on the button face (7).
constexpr const char* kPlayPicture[15] = {
    "7777777777777777", "7000000000000077", "70CCCCCCCCCCC077", "70CCC9CCCCCCC077", "70CCC99CCCCCC077",
    "70CCC999CCCCC077", "70CCC9999CCCC077", "70CCC999CCCCC077", "70CCC99CCCCCC077", "70CCC9CCCCCCC077",
    "70CCCCCCCCCCC077", "7000000000000077", "7777770007777777", "7777000000077777", "7777777777777777"};

// A camera with a red recording light on the button face (7).
constexpr const char* kCapturePicture[15] = {
    "7777777777777777", "7777777777777777", "7777000077777777", "7770888807777777", "7000000000000077",
    "7088888888880777", "708880000888077C", "70880FFFF08807CC", "70880FFFF0880CCC", "70880FFFF08807CC",
    "708880000888077C", "7088888888889077", "7000000000000077", "7777777777777777", "7777777777777777"};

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
constexpr auto kPlayPictureDib = MakeControlPicture(kPlayPicture);
constexpr auto kCapturePictureDib = MakeControlPicture(kCapturePicture);

// The 3-D colour a colour of a picture stands for, or the colour itself.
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

win32::ResourceItem CaptureCtrlPictureResource() {
  return {RT_BITMAP, MAKEINTRESOURCEA(kCaptureCtrlBitmap), kCapturePictureDib.data(), DWORD(kCapturePictureDib.size())};
}

win32::ResourceItem PlayCtrlPictureResource() {
  return {RT_BITMAP, MAKEINTRESOURCEA(kPlayCtrlBitmap), kPlayPictureDib.data(), DWORD(kPlayPictureDib.size())};
}

HBITMAP LoadLibraryBitmap3D(UINT id) {
  HMODULE module = _AtlModule.GetModuleInstance();
  auto* loaded =
      static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!loaded) return nullptr;
  // A 32-bit section whatever the resource's depth: its pixels are mapped one by one.
  auto* bitmap = static_cast<HBITMAP>(CopyImage(loaded, IMAGE_BITMAP, 0, 0, LR_COPYDELETEORG | LR_CREATEDIBSECTION));
  if (!bitmap) {
    DeleteObject(loaded);
    return nullptr;
  }
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof(section), &section) != int(sizeof(section)) || !section.dsBm.bmBits ||
      section.dsBm.bmBitsPixel != 32 || section.dsBm.bmWidth <= 0 || section.dsBm.bmHeight <= 0 ||
      section.dsBm.bmWidthBytes < section.dsBm.bmWidth * 4) {
    DeleteObject(bitmap);
    return nullptr;
  }
  for (LONG y = 0; y < section.dsBm.bmHeight; ++y) {
    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(section.dsBm.bmBits) +
                                         size_t(y) * size_t(section.dsBm.bmWidthBytes));
    for (LONG x = 0; x < section.dsBm.bmWidth; ++x) {
      DWORD v = row[x];
      COLORREF c = PictureMapped3DColour(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
      row[x] = (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
    }
  }
  return bitmap;
}

}  // namespace zrmm
