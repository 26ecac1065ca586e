// CSubpictureResizer (see subpicture_resizer.h).
#include "subpicture_resizer.h"

#include <cstdlib>

namespace {

// Scales pictures through contexts that are built on demand and kept between frames. Resize calls
// Build when rebuild_ is set, then runs the main context and, for planar formats, one chroma
// context for both chroma planes. A failure in either step frees the contexts and leaves rebuild_
// set, so the next Resize starts afresh. Result codes of the resize functions become HRESULTs in
// MapCode.
HRESULT MapCode(int code) {
  if (code == 1) return S_OK;
  if (code == -1) return E_OUTOFMEMORY;
  if (code == -814) return E_POINTER;
  return E_FAIL;
}

// Halved strides of the chroma planes: rounded up for top-down rows, an arithmetic shift for
// bottom-up ones.
int HalfStride(int s) { return s > 0 ? (s + 1) / 2 : s >> 1; }

}  // namespace

CSubpictureResizer::~CSubpictureResizer() {
  FreeResizeContext(main_);
  FreeResizeContext(chroma_);
}

bool CSubpictureResizer::Planar(int format) {
  return format == 14 || format == 19 || format == 22 || format == 23 || format == 25;
}

// Returns 0 when the stride is -1, the height is negative or the total exceeds 32 bits, so callers
// must treat 0 as unusable.
DWORD CSubpictureResizer::GetDstSize() const {
  if (dstStride_ == -1 || dstHeight_ < 0) return 0;
  uint64_t size = uint64_t(std::abs(int64_t(dstStride_))) * uint64_t(dstHeight_);
  // Two chroma planes of a quarter size each add half: 720x480 gives 345600 + 172800 = 518400
  // bytes.
  if (Planar(format_)) size += size / 2;
  return size > 0xFFFFFFFFull ? 0 : DWORD(size);
}

DWORD CSubpictureResizer::GetSrcSize() const {
  if (srcStride_ == -1 || srcHeight_ < 0) return 0;
  uint64_t size = uint64_t(std::abs(int64_t(srcStride_))) * uint64_t(srcHeight_);
  if (Planar(format_)) size += size / 2;
  return size > 0xFFFFFFFFull ? 0 : DWORD(size);
}

void CSubpictureResizer::FreeContexts() {
  FreeResizeContext(main_);
  FreeResizeContext(chroma_);
  main_ = chroma_ = nullptr;
  rebuild_ = true;
}

HRESULT CSubpictureResizer::Build() {
  FreeContexts();
  int code;
  if (!Planar(format_)) {
    if ((format_ == 12 || format_ == 13) && ((dstWidth_ & 1) || (srcWidth_ & 1))) return E_INVALIDARG;
    code = CreateResizeContext(&main_, dstWidth_, dstHeight_, bitsPerPixel_, srcWidth_, srcHeight_, srcStride_,
                               dstStride_, format_, mode_);
  } else {
    // The OR has its lowest bit set if any of the four sizes is odd, since halved chroma planes
    // need even ones.
    if ((dstWidth_ | dstHeight_ | srcWidth_ | srcHeight_) & 1) return E_INVALIDARG;
    code = CreateResizeContext(&main_, dstWidth_, dstHeight_, 8, srcWidth_, srcHeight_, srcStride_, dstStride_,
                               kResizeFormat8Bit, mode_);
    if (code == 1)
      code = CreateResizeContext(&chroma_, (dstWidth_ + 1) / 2, (dstHeight_ + 1) / 2, 8, (srcWidth_ + 1) / 2,
                                 (srcHeight_ + 1) / 2, HalfStride(srcStride_), HalfStride(dstStride_),
                                 kResizeFormat8Bit, mode_);
  }
  if (code != 1) {
    // Also releases main_ when only the chroma context failed, so no half-built pair remains.
    FreeContexts();
    return MapCode(code);
  }
  rebuild_ = false;
  return S_OK;
}

HRESULT CSubpictureResizer::Resize(const BYTE* source, BYTE* destination) {
  if (mode_ != 0 && mode_ != 1 && mode_ != 2) return E_INVALIDARG;
  if (rebuild_) {
    HRESULT hr = Build();
    if (FAILED(hr)) return hr;
  }
  int code = ResizeFrame(destination, source, main_);
  if (code == 1 && chroma_) {
    // The chroma planes follow the main plane directly. With a stride of 720 and 480 rows, the
    // first starts at 345600 and the second 86400 bytes later, at 432000.
    const std::ptrdiff_t dstPlane = std::ptrdiff_t(dstStride_) * dstHeight_, srcPlane = std::ptrdiff_t(srcStride_) * srcHeight_;
    BYTE* dstU = destination + dstPlane;
    const BYTE* srcU = source + srcPlane;
    code = ResizeFrame(dstU, srcU, chroma_);
    if (code == 1) code = ResizeFrame(dstU + dstPlane / 4, srcU + srcPlane / 4, chroma_);
  }
  if (code != 1) {
    FreeContexts();
    return MapCode(code);
  }
  return S_OK;
}
