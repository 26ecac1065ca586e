// Uncompressed video media types the processors take, and pictures in sample buffers.
#pragma once

#include <streams.h>

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zmv {

// How a media type lays a picture out in a buffer.
struct VideoLayout {
  GUID subtype{};
  AVPixelFormat pix = AV_PIX_FMT_NONE;
  int width = 0, height = 0;
  bool bottomUp = false;  // RGB stored from the last row up
  bool swapUV = false;    // YV12: V plane before U
  bool planar420 = false;
  int bits = 0;
  DWORD imageSize = 0;
  // The pixels' shape (width : height) when they are not square, from a VIDEOINFOHEADER2's
  // picture aspect; 0 : 0 for square pixels.
  int pixelX = 0, pixelY = 0;
};

// A picture seen top-down: plane pointers and strides (negative for bottom-up RGB).
struct Picture {
  AVPixelFormat pix = AV_PIX_FMT_NONE;
  int width = 0, height = 0;
  uint8_t* data[4] = {};
  int linesize[4] = {};
};

// The layout of a video type (FORMAT_VideoInfo or FORMAT_VideoInfo2 with I420, IYUV, YV12,
// YUY2, UYVY, RGB24 or RGB32); VFW_E_TYPE_NOT_ACCEPTED for anything else or a size out of
// 1..16384.
HRESULT LayoutOfType(const AM_MEDIA_TYPE* mt, VideoLayout* out);
// The same layout at another size (the pixels keep their shape).
VideoLayout Resized(const VideoLayout& l, int width, int height);
// The picture's shape as shown: its size with the pixels' shape applied, reduced.
void DisplayShape(const VideoLayout& l, int64_t* width, int64_t* height);
// Frame duration of a video type (0 when unknown).
REFERENCE_TIME FrameTimeOfType(const AM_MEDIA_TYPE* mt);

// The picture in `buf` (at least l.imageSize bytes).
Picture MapPicture(const VideoLayout& l, BYTE* buf);
// The rectangle (x, y, w, h) of a picture; for subsampled formats x and y must be even.
Picture SubPicture(const Picture& p, int x, int y, int w, int h);
// Paints the whole picture in one colour (0xRRGGBB).
void FillPicture(const Picture& p, uint32_t rgb);
// Copies pixels between pictures of the same format and size.
void CopyPicture(const Picture& dst, const Picture& src);

// A FORMAT_VideoInfo type like `in` (major type, subtype) for the layout `l`, with the frame
// time `avgTimePerFrame` (0: as `in`); with `info2`, a FORMAT_VideoInfo2 type that states the
// picture's display aspect (pixels that are not square).
HRESULT MakeVideoType(const AM_MEDIA_TYPE* in, const VideoLayout& l, REFERENCE_TIME avgTimePerFrame,
                      CMediaType* out, bool info2 = false);

// Whether the format subsamples chroma horizontally (x must be even) / vertically (y even).
bool ChromaHalvesWidth(AVPixelFormat pix);
bool ChromaHalvesHeight(AVPixelFormat pix);

}  // namespace zmv
