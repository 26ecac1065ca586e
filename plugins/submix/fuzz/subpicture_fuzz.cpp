// What reaches the mixer from outside: subpictures with the sizes and placement their media
// types claim, blended into a frame of another claimed type; the resize engine and the
// subpicture resizer on sizes the input asks for.
#include <cstdint>
#include <cstring>
#include <vector>

#include <dvdmedia.h>

#include "resize_engine.h"
#include "submix.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t Next(uint32_t mod) {
    uint32_t v = 0;
    for (int i = 0; i < 2 && n; ++i, ++p, --n) v = (v << 8) | *p;
    return mod ? v % mod : v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // The engine.
  const int dw = 1 + int(in.Next(48)), dh = 1 + int(in.Next(48)), sw = 1 + int(in.Next(48)), sh = 1 + int(in.Next(48));
  // Pixel size and layout: bytes, YUY2, 5-6-5, 5-5-5, 16-bit samples, 12-bit packed, bits.
  static const int kLayouts[][2] = {{8, 0},  {24, 0}, {32, 0},  {16, kResizeFormatYuy2}, {16, kResizeFormatRgb565},
                                    {16, 0}, {16, kResizeFormatEven16}, {16, kResizeFormatWord16},
                                    {12, kResizeFormatPacked12}, {1, 0}, {4, 0}};
  const int mode = int(in.Next(4));
  const int* layout = kLayouts[in.Next(sizeof kLayouts / sizeof kLayouts[0])];
  const int bits = layout[0];
  const int srcRow = (sw * bits + 7) / 8, dstRow = (dw * bits + 7) / 8;
  std::vector<uint8_t> src(size_t(srcRow) * sh, 0x5A), dst(size_t(dstRow) * dh);
  ResizeContext* c = nullptr;
  if (CreateResizeContext(&c, dw, dh, bits, sw, sh, srcRow, dstRow, layout[1], mode) == 1)
    ResizeFrame(dst.data(), src.data(), c);
  if (c) FreeResizeContext(c);

  CSubpictureResizer r;
  r.SetDstWidth(dw), r.SetDstHeight(dh), r.SetSrcWidth(sw), r.SetSrcHeight(sh), r.SetBitsPerPixel(32);
  r.SetSrcStride(sw * 4), r.SetDstStride(dw * 4), r.SetMode(1), r.SetFormat(0);
  std::vector<uint8_t> ayuv(r.GetSrcSize(), 0x80), out(r.GetDstSize());
  if (!ayuv.empty() && !out.empty()) r.Resize(ayuv.data(), out.data());

  // The blend: claimed sizes and rectangles against the real buffers.
  VIDEOINFOHEADER vih = {};
  vih.rcTarget = {LONG(in.Next(0)) - 100, LONG(in.Next(0)) - 100, LONG(in.Next(0)), LONG(in.Next(0))};
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = LONG(int16_t(in.Next(0)));
  vih.bmiHeader.biHeight = LONG(int16_t(in.Next(0)));
  vih.bmiHeader.biBitCount = 16;
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_YUY2;
  mt.formattype = FORMAT_VideoInfo;
  mt.cbFormat = sizeof(vih);
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  std::vector<BYTE> frame(in.Next(4096));
  StoredSubpicture sub;
  sub.width = LONG(int16_t(in.Next(0)));
  sub.rows = LONG(int16_t(in.Next(0)));
  sub.stride = in.Next(1024);
  sub.target = {LONG(in.Next(0)) - 100, LONG(in.Next(0)) - 100, LONG(in.Next(0)), LONG(in.Next(0))};
  std::vector<BYTE> pixels(in.p, in.p + in.n);
  sub.data = pixels.data();
  sub.length = pixels.size();
  if (!frame.empty() && !pixels.empty()) BlendSubpicture(sub, mt, frame.data(), frame.size());
  return 0;
}
