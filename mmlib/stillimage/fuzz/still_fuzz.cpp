// libFuzzer target of the still-image encoder's entry: header fields, quality, type and output
// capacity from the input, pixels from the rest. The pixel array and the output buffer are heap
// blocks of exactly the sizes the header and the capacity claim, so any access past them is
// caught by AddressSanitizer. Every input runs at every SIMD level, and at levels 1 and 2 in
// every vector form the processor runs, which must all write the portable form's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "still_simd.h"
#include "stillimage/still_image.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
  uint32_t Dword() { return uint32_t(Word()) | (uint32_t(Word()) << 16); }
};

constexpr size_t kMaxPixelBytes = 1 << 20;
constexpr size_t kMaxCapacity = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t bitsSel = in.Byte();
  const uint8_t compSel = in.Byte();
  const uint8_t dimSel = in.Byte();
  int32_t width = int16_t(in.Word());
  int32_t height = int16_t(in.Word());
  const uint8_t qualitySel = in.Byte();
  const uint8_t typeSel = in.Byte();
  const uint32_t capacityRaw = in.Dword();
  const int32_t xPels = int32_t(in.Dword());
  const int32_t yPels = int32_t(in.Dword());
  const uint8_t nullSel = in.Byte();

  static const int kBits[] = {8, 12, 16, 24, 32, 0, 1, 4, 15, 48};
  static const uint32_t kCompressions[] = {BI_RGB, zrstill::kFourccGrey, zrstill::kFourccYuy2,
                                           zrstill::kFourccUyvy, BI_BITFIELDS, BI_JPEG};
  static const int32_t kTypes[] = {zrstill::kTypeCmp, zrstill::kTypeJpeg444, zrstill::kTypeJpeg411,
                                   zrstill::kTypeJpeg422};
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biBitCount = WORD(kBits[bitsSel % 10]);
  h.biCompression = kCompressions[compSel % 6];
  // Mostly small pictures; now and then sizes at and beyond the limits.
  if (dimSel % 64 == 0) {
    width = (dimSel & 0x40) ? 65535 : 65536 + (width & 0xFF);
    height %= 3;
  } else if (dimSel % 64 == 1) {
    height = (dimSel & 0x40) ? -65535 : ((dimSel & 0x80) ? -65536 : INT32_MIN);
    width %= 3;
  } else {
    width %= 70;
    height %= 70;
  }
  h.biWidth = width;
  h.biHeight = height;
  h.biXPelsPerMeter = xPels;
  h.biYPelsPerMeter = yPels;

  int32_t quality;
  switch (qualitySel % 4) {
    case 0:
      quality = int32_t(qualitySel / 4) - 10;  // presets, 0, 1 and small factors
      break;
    case 1:
      quality = 0;
      break;
    case 2:
      quality = qualitySel;
      break;
    default:
      quality = int32_t(capacityRaw ^ 0x5A5A5A5Au);
      break;
  }
  const int32_t type = (typeSel & 0x80) ? int32_t(typeSel & 0x7F) : kTypes[typeSel % 4];

  // The pixel array the header describes: packed YUV rows hold two bytes per pixel.
  const bool packedYuv = h.biCompression == zrstill::kFourccYuy2 || h.biCompression == zrstill::kFourccUyvy;
  const int64_t bits = packedYuv ? 16 : h.biBitCount;
  const int64_t absHeight = height < 0 ? -int64_t(height) : int64_t(height);
  const int64_t stride = width > 0 ? (bits * width + 31) / 32 * 4 : 0;
  int64_t pixelBytes = stride * absHeight;
  if (absHeight > 65535 || width > 65535) pixelBytes = 16;  // refused before any pixel is read
  if (pixelBytes > int64_t(kMaxPixelBytes)) return 0;
  if (pixelBytes == 0) pixelBytes = 1;
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(pixelBytes)));
  for (int64_t i = 0; i < pixelBytes; ++i) pixels[i] = in.n ? in.p[size_t(i) % in.n] : uint8_t(i * 7);

  // Mostly room for the stream, now and then a buffer that ends inside it.
  const size_t capacity = (capacityRaw & 0x80000000u) ? capacityRaw % 2048 : capacityRaw % kMaxCapacity;
  uint8_t* output = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
  std::vector<uint8_t> reference;  // the portable form's stream at this level
  for (int level = 0; level <= 2; ++level) {
    zrstill::OverrideSimdLevel(level);
    LONG referenceRc = 0;
    for (int impl = 0; impl < (level ? zrstill::kSimdImplCount : 1); ++impl) {
      if (!zrstill::SimdKernelsOf(zrstill::SimdImpl(impl))) continue;
      zrstill::OverrideSimdImpl(impl);
      DWORD sizeValue = DWORD(capacity);
      const LONG rc = CompressStillImage((nullSel & 1) ? nullptr : pixels, (nullSel & 2) ? nullptr : &h,
                                         (nullSel & 4) ? nullptr : output,
                                         (nullSel & 8) ? nullptr : &sizeValue, quality, 0, type, nullptr, 0);
      if (impl == 0) referenceRc = rc;
      if (rc != referenceRc) std::abort();
      if (rc == zrstill::kOk) {
        if (sizeValue > capacity || sizeValue < 4) std::abort();
        // Every stream ends with EOI (CMP streams masked).
        const uint8_t mask = type == zrstill::kTypeCmp ? zrstill::kCmpMaskByte : 0;
        if ((output[sizeValue - 2] ^ mask) != 0xFF || (output[sizeValue - 1] ^ mask) != 0xD9) std::abort();
        // The vector forms of a level write the bytes of its portable form.
        if (impl == 0) {
          reference.assign(output, output + sizeValue);
        } else if (reference.size() != sizeValue || std::memcmp(reference.data(), output, sizeValue) != 0) {
          std::abort();
        }
      } else {
        if (rc >= 0 || sizeValue != capacity) std::abort();
      }
    }
  }
  zrstill::OverrideSimdImpl(-1);
  zrstill::OverrideSimdLevel(-1);
  std::free(output);
  std::free(pixels);
  return 0;
}
