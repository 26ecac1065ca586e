// Video frames as pictures: the bitmap description of a video media type, a sample's pixels as a
// DIB (RGB kept or made 24-bit, YUV always converted to 24-bit top-down), the packed DIB in global
// memory, BMP files and still-image files (CMP and JPEG through the still-image encoder).
#pragma once

#include <strmif.h>
#include <windows.h>

struct IPictureDisp;

// Still formats (the still-format enumerations' values).
enum : LONG {
  kStillBmp = 0,
  kStillCmp = 1,
  kStillJpeg444 = 2,
  kStillJpeg422 = 3,
  kStillJpeg411 = 4,
  kStillThumbnail = 5,  // 4:2:2 JPEG of the picture fitted into 160 x 120
};

// Row stride of a DIB: whole 32-bit words.
inline LONG DibStride(LONG bitCount, LONG width) { return LONG(((LONGLONG(bitCount) * width + 7) / 8 + 3) & ~3LL); }

// The description (header with colour table or masks) of the picture FrameToDib makes from
// samples of the type; *pSize gets its size in bytes. `info`, when given, holds *pSize bytes
// (ask for the size first). E_POINTER, E_INVALIDARG for a type that is not a supported video
// picture.
HRESULT MediaTypeToBitmapInfo(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* info, LONG* pSize, BOOL toRGB24);
// Fills `bits` (biSizeImage bytes of the description made with the same flag) with the sample's
// picture. E_INVALIDARG also for a sample whose data is smaller than the type's picture.
HRESULT FrameToDib(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, BYTE* bits, BOOL toRGB24);
// A movable global block with the description and the pixels (the clipboard's DIB format).
HRESULT SampleToDIB(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, HGLOBAL* phDib);
// An OLE picture that owns a DIB section of the picture in its source format.
HRESULT SampleToBitmap(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, IPictureDisp** ppPicture);
// A BMP file of the picture in its source format.
HRESULT SaveSampleAsBmp(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, LPCWSTR fileName);
// A still file of one of the still formats; quality as the still-image encoder takes it; flags
// must be 0 (except for BMP, which ignores them).
HRESULT SaveSampleAsStill(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, LPCWSTR fileName, LONG format,
                          LONG quality, DWORD flags);
// Fits a 24-bit picture (malloc'ed, *pBits) into a black frame of the given size (-1 keeps a
// side), centred and aspect kept; updates the description and replaces the buffer.
HRESULT ResizeFrame(BITMAPINFOHEADER* info, BYTE** pBits, LONG width, LONG height);

