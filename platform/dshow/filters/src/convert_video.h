// Color Space Converter (CLSID_Colour): converts between the uncompressed video subtypes with
// libswscale.
//
// Subtypes, in and out: RGB555, RGB565, RGB24, RGB32, ARGB32, YUY2, UYVY, YVYU, I420, IYUV, YV12
// and NV12, with FORMAT_VideoInfo or FORMAT_VideoInfo2. RGB rows are bottom-up for a positive
// biHeight and top-down for a negative one; YUV pictures are always top-down. Rows of the packed
// formats lie DWORD-aligned (biWidth x bits rounded up to 32 bits); the planar formats have a
// luma stride of biWidth, so a downstream pin may ask for a wider buffer by a wider biWidth.
//
// Rectangles: the picture in an input buffer is the input type's rcTarget (the whole bitmap when
// empty). The output type's rcSource picks part of that picture (all of it when empty) and its
// rcTarget places it in the output buffer (all of it when empty), scaling where the sizes differ;
// an empty rcTarget with a wider biWidth and the same height only pads the rows. Whatever of the
// output bitmap lies outside the target is painted black.
//
// Output types offered: an RGB input first as it is (pass-through), then RGB24, RGB32, RGB565,
// RGB555, ARGB32, then the YUV subtypes (a YUV input's own first among them). Any of the
// subtypes a downstream pin proposes is accepted, also while running (QueryAccept, then the
// type on a delivery buffer), and so is a changed type on an input sample.
#pragma once

#include <streams.h>
#include <streams/transfrm.h>

#include <cstdint>
#include <vector>

struct SwsContext;

namespace zrconv {

// Where one picture lies in a buffer: the planes' offsets and strides, its rows from the top.
struct PictureLayout {
  const GUID* subtype = nullptr;
  int pixelFormat = -1;  // AVPixelFormat
  int width = 0;         // biWidth
  int height = 0;        // |biHeight|
  bool bottomUp = false;
  int planes = 1;
  // Per plane: offset in the buffer, stride from one buffer row to the next, and the plane's
  // subsampling.
  LONG offset[3] = {};
  LONG stride[3] = {};
  int shiftX[3] = {}, shiftY[3] = {};
  int bytesPerPixel[3] = {};  // of a plane's (sub)pixel row unit; 0 for packed 4:2:2
  DWORD imageSize = 0;
  RECT picture{};  // the picture inside the bitmap (the type's rcTarget, or all of it)
  RECT source{};   // the type's rcSource
  bool sourceGiven = false, targetGiven = false;
};

// The layout of a video media type this converter handles; false for any other type, or for
// a malformed format block.
bool LayoutOfType(const AM_MEDIA_TYPE* mt, PictureLayout* layout);

class ColourConverter final : public CTransformFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~ColourConverter() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
  HRESULT BreakConnect(PIN_DIRECTION direction) override;
  HRESULT StopStreaming() override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

 private:
  ColourConverter(LPUNKNOWN outer, HRESULT* phr);
  // The conversion between the current types, made when first needed after a type change.
  HRESULT Prepare();

  SwsContext* sws_ = nullptr;
  bool prepared_ = false;
  PictureLayout in_, out_;
  RECT from_{}, to_{};  // the source rectangle in the input picture, the target in the output
  bool fillOutside_ = false;
  std::vector<uint8_t> scratch_;  // rows reversed between a bottom-up and a top-down picture
};

}  // namespace zrconv
