// Fuzz target: pictures decoded from a stream, then read, cloned, scaled and encoded again.
#include <gdiplus.h>
#include <objbase.h>

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

#include "zr_ui.h"

using namespace Gdiplus;

namespace {

// The static's initialiser runs once per process, so later inputs reuse its result; if start-up
// failed, every input returns at once. The token is dropped because GDI+ stays started until the
// process ends.
bool fuzzReady() {
  static bool ready = [] {
    // Must precede Initialize: Qt reads the platform name when its application object is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // decoders' complaints
    ULONG_PTR token = 0;
    GdiplusStartupInput in;
    return zr::ui::Initialize() && GdiplusStartup(&token, &in, nullptr) == Ok;
  }();
  return ready;
}

const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzReady()) return 0;
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return 0;
  stream->Write(data, ULONG(size), nullptr);
  LARGE_INTEGER zero{};
  // Write left the position at the end; decoding has to start from the first byte.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  GpImage* image = nullptr;
  if (GdipLoadImageFromStream(stream, &image) == Ok) {
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 and pass. 1024 x 1024
    // is the largest square let through.
    if (w > 0 && h > 0 && uint64_t(w) * h <= (1u << 20)) {
      BitmapData locked;
      if (GdipBitmapLockBits(image, nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &locked) == Ok)
        GdipBitmapUnlockBits(image, &locked);
      ARGB pixel;
      GdipBitmapGetPixel(image, INT(w - 1), INT(h - 1), &pixel);
      GpBitmap* part = nullptr;
      // Halves round up, so a 1 x 1 picture still asks for a 1 x 1 area, not an empty one.
      if (GdipCloneBitmapAreaI(0, 0, INT((w + 1) / 2), INT((h + 1) / 2), PixelFormat24bppRGB, image, &part) == Ok)
        GdipDisposeImage(part);
      GpImage* thumb = nullptr;
      if (GdipGetImageThumbnail(image, 8, 8, &thumb, nullptr, nullptr) == Ok) GdipDisposeImage(thumb);
      IStream* out = nullptr;
      if (CreateStreamOnHGlobal(nullptr, TRUE, &out) == S_OK) {
        GdipSaveImageToStream(image, out, &kPngEncoder, nullptr);
        out->Release();
      }
    }
    // Disposed before the stream is released, since GDI+ may read from the stream for as long as
    // the image lives.
    GdipDisposeImage(image);
  }
  stream->Release();
  return 0;
}
