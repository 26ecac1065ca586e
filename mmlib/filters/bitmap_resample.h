// The library's bitmap resampler: nearest-pixel (the video synchroniser's path) and smooth
// (linear interpolation when enlarging, averaging when reducing; 24- and 32-bit pictures).
#pragma once

#include <streams.h>

enum { RESAMPLE_NEAREST = 0, RESAMPLE_SMOOTH = 2 };

// Scales the source picture into the destination, which has the source's pixel format and a
// stride of dstWidth x bits per pixel rounded up to whole 32-bit words. kind 2 is the smooth
// path, any other the nearest-pixel one. E_OUTOFMEMORY when the smooth path gets no row buffers,
// E_NOTIMPL for 8-bit pictures in the smooth path, E_INVALIDARG for sizes, strides or pixel
// formats it cannot take.
HRESULT ResampleBitmap(const BYTE* src, LONG srcWidth, LONG srcHeight, const BITMAPINFOHEADER* srcHeader,
                       LONG srcStride, BYTE* dst, LONG dstWidth, LONG dstHeight, int kind);

// The nearest-pixel path with both strides given. YUY2 pictures (yuy2 true) go as 32-bit units
// of two pixels. Pixel sizes 1, 4, 8, 12, 16, 24 and 32 bits; E_INVALIDARG otherwise. The caller
// vouches that both pictures lie within their buffers.
HRESULT ResampleNearest(const BYTE* src, LONG srcWidth, LONG srcHeight, LONG srcStride, BYTE* dst, LONG dstWidth,
                        LONG dstHeight, LONG dstStride, int bitsPerPixel, bool yuy2);

// Bytes of one row of a picture, rounded up to whole 32-bit words; -1 when it does not fit.
LONG BitmapStride(LONG width, int bitsPerPixel);

// True for a VIDEOINFOHEADER2 type whose picture aspect is not that of its bitmap's size (its
// pixels are not square): filters that pass pictures on keep such a type rather than drop to a
// VIDEOINFOHEADER.
bool HasPictureAspect(const AM_MEDIA_TYPE& mt);
// The shape a picture of `width` x `height` of the type shows at: the VIDEOINFOHEADER2's picture
// aspect when it states one, else the size itself.
void PictureShape(const AM_MEDIA_TYPE& mt, LONG width, LONG height, int64_t* x, int64_t* y);
