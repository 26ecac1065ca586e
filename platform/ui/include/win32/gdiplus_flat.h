// The GDI+ flat API: functions over opaque native objects. The wrapper classes
// (gdiplus_objects.h, gdiplus_image.h, gdiplus_graphics.h) hold these objects and call them.
#pragma once

#include "objidl.h"
#include "win32/gdi.h"
#include "win32/gdiplus_types.h"

namespace Gdiplus {

// These names are declared but not defined here, so code that includes this header can hold
// pointers to the objects but can't read their fields, take their size or copy them by value. An
// object comes out through the last pointer argument of a create, clone or load call and goes back
// to the delete or dispose call for its kind, not to C++ delete.
class GpGraphics;
class GpImage;
class GpBrush;
class GpPen;
class GpPath;
class GpRegion;
class GpMatrix;
class GpFontFamily;
class GpFont;
class GpFontCollection;
class GpStringFormat;
class GpImageAttributes;
// An alias makes no new type: GpBitmap and GpImage are one type to the compiler, so the bitmap
// calls accept an image of another kind without a cast or a warning. GdipGetImageType tells the
// kind at run time.
typedef GpImage GpBitmap;
// The four brush aliases below are likewise all GpBrush. A brush made by GdipCreateTexture
// compiles as an argument of GdipSetLineColors, so code that receives a brush from elsewhere has
// to ask GdipGetBrushType before it uses the calls of one kind.
typedef GpBrush GpSolidFill;
typedef GpBrush GpLineGradient;
typedef GpBrush GpPathGradient;
typedef GpBrush GpTexture;
typedef Status GpStatus;
// The Gp geometry names are the same types as Rect, RectF, Point and PointF, so pointers to them,
// and arrays of points, pass through these functions without conversion.
typedef Rect GpRect;
typedef RectF GpRectF;
typedef Point GpPoint;
typedef PointF GpPointF;
// A callback gets back the callbackData pointer given with the drawing call, and a TRUE answer
// asks for the operation to stop. It has to be declared WINAPI, since a function with another
// calling convention doesn't match the pointer type where the two differ.
typedef BOOL(WINAPI* DrawImageAbort)(void* data);
typedef BOOL(WINAPI* GetThumbnailImageAbort)(void* data);

// Startup comes before the other GDI+ calls, and its token must be kept for GdiplusShutdown. These
// two stand outside the extern "C" block, so they have C++ linkage inside namespace Gdiplus,
// unlike the Gdip functions below.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Objects have to be deleted before this call. A static or global wrapper object is a trap here:
// its destructor runs after main returns and would then call a delete function when GDI+ is
// already shut down.
void WINAPI GdiplusShutdown(ULONG_PTR token);

namespace DllExports {
extern "C" {

// ---- graphics ----
GpStatus WINAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus WINAPI GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics);
// The graphics draws into the pixels of the image, so the image must outlive it. Delete the
// graphics first, then dispose of the image.
GpStatus WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics);
GpStatus WINAPI GdipFlush(GpGraphics* graphics, FlushIntention intention);
// From here until GdipReleaseDC the graphics is lent out to GDI, and GDI+ calls on it in between
// fail as busy. Every path out of the caller's code, error paths included, has to reach the
// release.
GpStatus WINAPI GdipGetDC(GpGraphics* graphics, HDC* hdc);
GpStatus WINAPI GdipReleaseDC(GpGraphics* graphics, HDC hdc);
GpStatus WINAPI GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus WINAPI GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
GpStatus WINAPI GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
GpStatus WINAPI GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
GpStatus WINAPI GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
GpStatus WINAPI GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);
GpStatus WINAPI GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality);
GpStatus WINAPI GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality);
GpStatus WINAPI GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
GpStatus WINAPI GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
GpStatus WINAPI GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
GpStatus WINAPI GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode);
GpStatus WINAPI GdipSetPageUnit(GpGraphics* graphics, Unit unit);
GpStatus WINAPI GdipGetPageUnit(GpGraphics* graphics, Unit* unit);
// The page scale multiplies the page unit after the world transform has been applied. With inches
// as the unit, a scale of 2 and 96 dots per inch, a length of 1 becomes 1 * 2 * 96 = 192 pixels.
GpStatus WINAPI GdipSetPageScale(GpGraphics* graphics, REAL scale);
GpStatus WINAPI GdipGetPageScale(GpGraphics* graphics, REAL* scale);
GpStatus WINAPI GdipGetDpiX(GpGraphics* graphics, REAL* dpi);
GpStatus WINAPI GdipGetDpiY(GpGraphics* graphics, REAL* dpi);
// The state written here is a token for GdipRestoreGraphics and not a copy the caller can read.
// Saves nest: after saving A and then B, restoring A also drops B, so B can't be restored
// afterwards.
GpStatus WINAPI GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state);
GpStatus WINAPI GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state);
// An ARGB value holds alpha in the top byte, then red, green and blue: 0xFFFF0000 is opaque red. A
// GDI COLORREF has red in the lowest byte and no alpha, so passing one here swaps red with blue
// and gives a fully transparent colour.
GpStatus WINAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
// transform
GpStatus WINAPI GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus WINAPI GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus WINAPI GdipResetWorldTransform(GpGraphics* graphics);
GpStatus WINAPI GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order);
// The order decides whether the new step acts before or after the transform already set. With a
// scale of 2 in place, translating by 10 with prepend order takes x = 1 to (1 + 10) * 2 = 22,
// while append order takes it to 1 * 2 + 10 = 12.
GpStatus WINAPI GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order);
GpStatus WINAPI GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order);
// Angles are in degrees and, as y grows downwards, positive ones turn clockwise on screen: 90
// takes the point (1, 0) to (0, 1).
GpStatus WINAPI GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order);
// clip
GpStatus WINAPI GdipSetClipGraphics(GpGraphics* graphics, GpGraphics* source, CombineMode mode);
GpStatus WINAPI GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode);
// Functions with C linkage can't be overloaded, so an integer form needs a name of its own, ending
// in I. The wrapper classes can offer both forms under one name, but calls made directly have to
// pick the right one.
GpStatus WINAPI GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode);
GpStatus WINAPI GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode);
GpStatus WINAPI GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode);
GpStatus WINAPI GdipResetClip(GpGraphics* graphics);
GpStatus WINAPI GdipTranslateClip(GpGraphics* graphics, REAL dx, REAL dy);
// The clip is written into a region that must already exist, so create one with GdipCreateRegion
// first; unlike the create calls, this takes a plain pointer and hands out no new object.
GpStatus WINAPI GdipGetClip(GpGraphics* graphics, GpRegion* region);
GpStatus WINAPI GdipGetClipBounds(GpGraphics* graphics, GpRectF* rect);
// The status says whether the question could be answered, and the answer itself is in result. Read
// result after checking the status, as with the other calls that have a BOOL out parameter.
GpStatus WINAPI GdipIsClipEmpty(GpGraphics* graphics, BOOL* result);
// drawing
GpStatus WINAPI GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus WINAPI GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2);
// Here count is the number of points, not of lines: 4 points give 3 joined segments.
// GdipDrawPolygon adds the closing one, so the same 4 points give it 4 sides.
GpStatus WINAPI GdipDrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count);
GpStatus WINAPI GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count);
// The rectangle bounds the whole ellipse of which the arc is a part, and the angles run clockwise
// in degrees from the positive x axis. In the box (0, 0, 100, 100), start 0 and sweep 90 draw from
// (100, 50) to (50, 100). The second angle is a sweep, not an end angle.
GpStatus WINAPI GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                            REAL sweepAngle);
// The curve starts at point 1 and ends at point 4; points 2 and 3 pull it towards them and in
// general don't lie on it.
GpStatus WINAPI GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                               REAL x4, REAL y4);
GpStatus WINAPI GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
// The outline runs along the edges, so with default settings a one-pixel pen on (0, 0, 10, 10)
// marks columns 0 to 10, while filling the same rectangle covers 0 to 9. To frame a filled area
// from the inside, pass the width and height less 1.
GpStatus WINAPI GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus WINAPI GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus WINAPI GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count);
GpStatus WINAPI GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count);
GpStatus WINAPI GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
GpStatus WINAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus WINAPI GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
// The fill mode matters when the outline crosses itself. The centre of a five-pointed star drawn
// in one stroke is wound round twice: alternate mode counts an even number of crossings and leaves
// a hole, winding mode fills it.
GpStatus WINAPI GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count,
                                FillMode fillMode);
GpStatus WINAPI GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count,
                                 FillMode fillMode);
GpStatus WINAPI GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
GpStatus WINAPI GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region);
// Without a target size the image keeps its physical size, which depends on its resolution. An
// image 96 pixels wide at 192 dots per inch covers half an inch, so 48 pixels on a surface at 96.
// Use GdipDrawImageRect with the pixel size to get one pixel for one.
GpStatus WINAPI GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y);
GpStatus WINAPI GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y);
GpStatus WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
// The source part is stretched to the destination rectangle: a 16 by 16 source drawn to 32 by 32
// doubles in size. Mind the order, destination first and source second, since the compiler can't
// notice swapped groups of numbers. Attributes and callback may be null.
GpStatus WINAPI GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                                      REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                                      const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData);
GpStatus WINAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                       INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                                       const GpImageAttributes* attributes, DrawImageAbort callback,
                                       void* callbackData);
// A length of -1 means the text runs up to its terminator. A layout width or height of 0 sets no
// limit in that direction, so nothing wraps or is cut off there. The format may be null.
GpStatus WINAPI GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                               const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush);
// The result matches what GdipDrawString draws when font, layout rectangle, format and the
// rendering settings of the graphics are the same. The two counts are optional and tell how much
// of the text fitted the rectangle.
GpStatus WINAPI GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                                  const RectF* layoutRect, const GpStringFormat* format, RectF* boundingBox,
                                  INT* codepointsFitted, INT* linesFilled);

// ---- images ----
GpStatus WINAPI GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
GpStatus WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image);
GpStatus WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
GpStatus WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
GpStatus WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE palette, GpBitmap** bitmap);
GpStatus WINAPI GdipCreateBitmapFromHICON(HICON hicon, GpBitmap** bitmap);
// The stride is the bytes from one row to the next and a multiple of 4: 10 pixels of 24 bits take
// 30 bytes, so 32. With scan0 given, the bitmap works on the caller's buffer, which must stay
// alive until the bitmap is disposed of; with null, it has memory of its own.
GpStatus WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                          GpBitmap** bitmap);
GpStatus WINAPI GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* target, GpBitmap** bitmap);
// The caller owns the HBITMAP and frees it with DeleteObject, apart from the GDI+ bitmap, which
// still needs its own dispose call. The background colour shows through where pixels are
// transparent.
GpStatus WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, ARGB background);
GpStatus WINAPI GdipCloneImage(GpImage* image, GpImage** cloneImage);
GpStatus WINAPI GdipCloneBitmapArea(REAL x, REAL y, REAL width, REAL height, PixelFormat format, GpBitmap* srcBitmap,
                                    GpBitmap** dstBitmap);
GpStatus WINAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* srcBitmap,
                                     GpBitmap** dstBitmap);
// Bitmaps are released here too, as GpBitmap is the same type and has no dispose call of its own.
// Thumbnails and clones are separate images and each need this call as well.
GpStatus WINAPI GdipDisposeImage(GpImage* image);
GpStatus WINAPI GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus WINAPI GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus WINAPI GdipGetImageDimension(GpImage* image, REAL* width, REAL* height);
GpStatus WINAPI GdipGetImageBounds(GpImage* image, GpRectF* srcRect, Unit* srcUnit);
GpStatus WINAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
GpStatus WINAPI GdipGetImageRawFormat(GpImage* image, GUID* format);
GpStatus WINAPI GdipGetImageType(GpImage* image, ImageType* type);
GpStatus WINAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution);
GpStatus WINAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution);
GpStatus WINAPI GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi);
GpStatus WINAPI GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumbImage,
                                      GetThumbnailImageAbort callback, void* callbackData);
// On success lockedData describes the locked area, with row y starting at Scan0 + y * Stride. For
// a stride of 400 and 4 bytes a pixel, pixel (5, 3) is at 3 * 400 + 5 * 4 = 1220. Step by the
// stride and not by width times pixel size, because rows may be padded and the stride may be
// negative.
GpStatus WINAPI GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                   BitmapData* lockedData);
// Pass the same BitmapData that the lock filled in. After this call its Scan0 pointer must no
// longer be used, and changes made under a write lock count as stored in the bitmap only now.
GpStatus WINAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* lockedData);
GpStatus WINAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
GpStatus WINAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
// The encoder is chosen by its class id, taken from the GdipGetImageEncoders list, and not by the
// extension of the file name. The parameters may be null for the encoder's defaults.
GpStatus WINAPI GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* clsidEncoder,
                                    const EncoderParameters* params);
GpStatus WINAPI GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* clsidEncoder,
                                      const EncoderParameters* params);
// Call this first and allocate size bytes. That is more than numEncoders times the size of
// ImageCodecInfo, because the strings and signatures the entries point to are stored in the same
// block behind the array.
GpStatus WINAPI GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
// Pass the two values exactly as the size call gave them. The entries point into the block itself,
// so copy out what is needed, such as the class id, before freeing it.
GpStatus WINAPI GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
GpStatus WINAPI GdipGetImageDecodersSize(UINT* numDecoders, UINT* size);
GpStatus WINAPI GdipGetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders);

// ---- image attributes ----
GpStatus WINAPI GdipCreateImageAttributes(GpImageAttributes** attributes);
GpStatus WINAPI GdipCloneImageAttributes(const GpImageAttributes* attributes, GpImageAttributes** clone);
GpStatus WINAPI GdipDisposeImageAttributes(GpImageAttributes* attributes);
GpStatus WINAPI GdipResetImageAttributes(GpImageAttributes* attributes, ColorAdjustType type);
// FALSE in enableFlag switches the adjustment off for that type. In the 5 by 5 matrix the diagonal
// scales red, green, blue and alpha: 0.5 in the fourth diagonal place with 1 in the others turns
// alpha 200 into 100. The gray matrix may be null unless the flags ask for separate treatment of
// grays.
GpStatus WINAPI GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enableFlag,
                                                  const ColorMatrix* colorMatrix, const ColorMatrix* grayMatrix,
                                                  ColorMatrixFlags flags);
// A pixel turns transparent when its red, green and blue each lie between those of the two
// colours. Passing the same colour twice keys out just that colour.
GpStatus WINAPI GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enableFlag,
                                                ARGB colorLow, ARGB colorHigh);
GpStatus WINAPI GdipSetImageAttributesGamma(GpImageAttributes* attributes, ColorAdjustType type, BOOL enableFlag,
                                            REAL gamma);
GpStatus WINAPI GdipSetImageAttributesWrapMode(GpImageAttributes* attributes, WrapMode wrap, ARGB argb, BOOL clamp);

// ---- brushes ----
GpStatus WINAPI GdipCloneBrush(GpBrush* brush, GpBrush** clone);
// This is the one delete call for solid, gradient and texture brushes alike, since they share the
// type GpBrush.
GpStatus WINAPI GdipDeleteBrush(GpBrush* brush);
GpStatus WINAPI GdipGetBrushType(GpBrush* brush, BrushType* type);
GpStatus WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus WINAPI GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
GpStatus WINAPI GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
// The colours change along the line between the two points and stay equal across it. From black at
// (0, 0) to white at (100, 0), a point with x = 25 gets a quarter of 255, about 64, whatever its
// y. The points must differ, or there is no direction to follow.
GpStatus WINAPI GdipCreateLineBrush(const GpPointF* point1, const GpPointF* point2, ARGB color1, ARGB color2,
                                    WrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus WINAPI GdipCreateLineBrushI(const GpPoint* point1, const GpPoint* point2, ARGB color1, ARGB color2,
                                     WrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus WINAPI GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                            WrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus WINAPI GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                             WrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus WINAPI GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB color1, ARGB color2, REAL angle,
                                                     BOOL isAngleScalable, WrapMode wrapMode,
                                                     GpLineGradient** lineGradient);
GpStatus WINAPI GdipCreateLineBrushFromRectWithAngleI(const GpRect* rect, ARGB color1, ARGB color2, REAL angle,
                                                      BOOL isAngleScalable, WrapMode wrapMode,
                                                      GpLineGradient** lineGradient);
GpStatus WINAPI GdipSetLineColors(GpLineGradient* brush, ARGB color1, ARGB color2);
// The function writes two values, the start and the end colour, so colors must point to an array
// of at least two and not to a single ARGB.
GpStatus WINAPI GdipGetLineColors(GpLineGradient* brush, ARGB* colors);
GpStatus WINAPI GdipGetLineRect(GpLineGradient* brush, GpRectF* rect);
// Both arrays hold count entries, and the positions rise from 0 to 1. A factor tells how much of
// the second colour is used: factors 0, 1, 0 at positions 0, 0.5, 1 run to the second colour in
// the middle and back.
GpStatus WINAPI GdipSetLineBlend(GpLineGradient* brush, const REAL* blend, const REAL* positions, INT count);
GpStatus WINAPI GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* blend, const REAL* positions, INT count);
GpStatus WINAPI GdipSetLineSigmaBlend(GpLineGradient* brush, REAL focus, REAL scale);
GpStatus WINAPI GdipSetLineLinearBlend(GpLineGradient* brush, REAL focus, REAL scale);
GpStatus WINAPI GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL useGammaCorrection);
GpStatus WINAPI GdipGetLineGammaCorrection(GpLineGradient* brush, BOOL* useGammaCorrection);
GpStatus WINAPI GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrapMode);
GpStatus WINAPI GdipGetLineWrapMode(GpLineGradient* brush, WrapMode* wrapMode);
GpStatus WINAPI GdipCreatePathGradient(const GpPointF* points, INT count, WrapMode wrapMode,
                                       GpPathGradient** polyGradient);
GpStatus WINAPI GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** polyGradient);
GpStatus WINAPI GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color);
GpStatus WINAPI GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* color);
// The count goes both ways: on entry the number of colours in the array, on return the number
// used. It therefore has to be a variable, set again before each call.
GpStatus WINAPI GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count);
GpStatus WINAPI GdipSetPathGradientCenterPoint(GpPathGradient* brush, const GpPointF* point);
GpStatus WINAPI GdipGetPathGradientCenterPoint(GpPathGradient* brush, GpPointF* point);
GpStatus WINAPI GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* blend, const REAL* positions, INT count);
GpStatus WINAPI GdipSetPathGradientLinearBlend(GpPathGradient* brush, REAL focus, REAL scale);
GpStatus WINAPI GdipSetPathGradientSigmaBlend(GpPathGradient* brush, REAL focus, REAL scale);
GpStatus WINAPI GdipCreateTexture(GpImage* image, WrapMode wrapMode, GpTexture** texture);
GpStatus WINAPI GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrapMode);
GpStatus WINAPI GdipTranslateTextureTransform(GpTexture* brush, REAL dx, REAL dy, MatrixOrder order);

// ---- pens ----
GpStatus WINAPI GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen);
GpStatus WINAPI GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen);
GpStatus WINAPI GdipClonePen(GpPen* pen, GpPen** clonepen);
GpStatus WINAPI GdipDeletePen(GpPen* pen);
GpStatus WINAPI GdipSetPenWidth(GpPen* pen, REAL width);
GpStatus WINAPI GdipGetPenWidth(GpPen* pen, REAL* width);
GpStatus WINAPI GdipSetPenColor(GpPen* pen, ARGB argb);
GpStatus WINAPI GdipGetPenColor(GpPen* pen, ARGB* argb);
GpStatus WINAPI GdipSetPenBrushFill(GpPen* pen, GpBrush* brush);
GpStatus WINAPI GdipSetPenDashStyle(GpPen* pen, DashStyle dashstyle);
GpStatus WINAPI GdipGetPenDashStyle(GpPen* pen, DashStyle* dashstyle);
// Lengths alternate between dash and gap and are multiples of the pen width. With {3, 1} and a pen
// 2 wide, dashes are 6 long and gaps 2, so changing the width changes the pattern too.
GpStatus WINAPI GdipSetPenDashArray(GpPen* pen, const REAL* dash, INT count);
GpStatus WINAPI GdipSetPenLineJoin(GpPen* pen, LineJoin lineJoin);
GpStatus WINAPI GdipGetPenLineJoin(GpPen* pen, LineJoin* lineJoin);
GpStatus WINAPI GdipSetPenStartCap(GpPen* pen, LineCap startCap);
GpStatus WINAPI GdipSetPenEndCap(GpPen* pen, LineCap endCap);
GpStatus WINAPI GdipSetPenMode(GpPen* pen, PenAlignment penMode);

// ---- paths ----
GpStatus WINAPI GdipCreatePath(FillMode brushMode, GpPath** path);
GpStatus WINAPI GdipClonePath(GpPath* path, GpPath** clonePath);
GpStatus WINAPI GdipDeletePath(GpPath* path);
GpStatus WINAPI GdipResetPath(GpPath* path);
GpStatus WINAPI GdipGetPointCount(GpPath* path, INT* count);
GpStatus WINAPI GdipGetPathFillMode(GpPath* path, FillMode* fillmode);
GpStatus WINAPI GdipSetPathFillMode(GpPath* path, FillMode fillmode);
// This begins a new figure and leaves the previous one open. GdipClosePathFigure draws the line
// back to the start of the current figure as well, and GdipClosePathFigures does so for all open
// ones.
GpStatus WINAPI GdipStartPathFigure(GpPath* path);
GpStatus WINAPI GdipClosePathFigure(GpPath* path);
GpStatus WINAPI GdipClosePathFigures(GpPath* path);
// Within an open figure a new line is joined to the end of the last one. Adding (0, 0)-(10, 0) and
// then (10, 10)-(0, 10) also gives the side from (10, 0) to (10, 10). Four corner arcs make a
// rounded rectangle the same way; start a new figure to avoid the join.
GpStatus WINAPI GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus WINAPI GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2);
GpStatus WINAPI GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count);
GpStatus WINAPI GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
GpStatus WINAPI GdipAddPathArcI(GpPath* path, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
GpStatus WINAPI GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
GpStatus WINAPI GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT width, INT height);
GpStatus WINAPI GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus WINAPI GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT width, INT height);
GpStatus WINAPI GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count);
GpStatus WINAPI GdipAddPathPath(GpPath* path, const GpPath* addingPath, BOOL connect);
GpStatus WINAPI GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family, INT style,
                                  REAL emSize, const RectF* layoutRect, const GpStringFormat* format);
// The matrix and the pen may be null. With a matrix the bounds are those of the transformed path,
// and with a pen they grow to take in its stroke; the path itself isn't changed.
GpStatus WINAPI GdipGetPathWorldBounds(GpPath* path, GpRectF* bounds, const GpMatrix* matrix, const GpPen* pen);
GpStatus WINAPI GdipTransformPath(GpPath* path, GpMatrix* matrix);
// The path is replaced by the outline of its stroke, so clone it first if the original is still
// needed. A smaller flatness follows curves more closely with more points.
GpStatus WINAPI GdipWidenPath(GpPath* nativePath, GpPen* pen, GpMatrix* matrix, REAL flatness);
GpStatus WINAPI GdipIsVisiblePathPoint(GpPath* path, REAL x, REAL y, GpGraphics* graphics, BOOL* result);

// ---- regions ----
GpStatus WINAPI GdipCreateRegion(GpRegion** region);
GpStatus WINAPI GdipCreateRegionRect(const GpRectF* rect, GpRegion** region);
GpStatus WINAPI GdipCreateRegionRectI(const GpRect* rect, GpRegion** region);
GpStatus WINAPI GdipCreateRegionPath(GpPath* path, GpRegion** region);
GpStatus WINAPI GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region);
// The caller owns the HRGN and frees it with DeleteObject. A null handle together with a success
// status stands for an infinite region, which GDI can't express, so it doesn't mean empty.
GpStatus WINAPI GdipGetRegionHRgn(GpRegion* region, GpGraphics* graphics, HRGN* hrgn);
GpStatus WINAPI GdipCloneRegion(GpRegion* region, GpRegion** cloneRegion);
GpStatus WINAPI GdipDeleteRegion(GpRegion* region);
GpStatus WINAPI GdipSetInfinite(GpRegion* region);
// Empty and infinite are opposites: a union with an empty region gives the other operand, while an
// intersection with it stays empty. To gather rectangles by union start from here, as a region
// fresh from GdipCreateRegion is infinite and would swallow them.
GpStatus WINAPI GdipSetEmpty(GpRegion* region);
GpStatus WINAPI GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, CombineMode combineMode);
GpStatus WINAPI GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode combineMode);
GpStatus WINAPI GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode combineMode);
GpStatus WINAPI GdipCombineRegionRegion(GpRegion* region, GpRegion* region2, CombineMode combineMode);
GpStatus WINAPI GdipTranslateRegion(GpRegion* region, REAL dx, REAL dy);
GpStatus WINAPI GdipTranslateRegionI(GpRegion* region, INT dx, INT dy);
GpStatus WINAPI GdipTransformRegion(GpRegion* region, GpMatrix* matrix);
GpStatus WINAPI GdipGetRegionBounds(GpRegion* region, GpGraphics* graphics, GpRectF* rect);
GpStatus WINAPI GdipIsEmptyRegion(GpRegion* region, GpGraphics* graphics, BOOL* result);
GpStatus WINAPI GdipIsInfiniteRegion(GpRegion* region, GpGraphics* graphics, BOOL* result);
GpStatus WINAPI GdipIsEqualRegion(GpRegion* region, GpRegion* region2, GpGraphics* graphics, BOOL* result);
GpStatus WINAPI GdipIsVisibleRegionPoint(GpRegion* region, REAL x, REAL y, GpGraphics* graphics, BOOL* result);

// ---- matrices ----
GpStatus WINAPI GdipCreateMatrix(GpMatrix** matrix);
// A point maps to x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy. With 2, 0, 0, 3, 5,
// 7 the point (1, 1) goes to (7, 10).
GpStatus WINAPI GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
GpStatus WINAPI GdipCloneMatrix(GpMatrix* matrix, GpMatrix** cloneMatrix);
GpStatus WINAPI GdipDeleteMatrix(GpMatrix* matrix);
GpStatus WINAPI GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
// Six values are written in the order GdipCreateMatrix2 takes them, so matrixOut needs room for
// six.
GpStatus WINAPI GdipGetMatrixElements(const GpMatrix* matrix, REAL* matrixOut);
GpStatus WINAPI GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* matrix2, MatrixOrder order);
GpStatus WINAPI GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, MatrixOrder order);
GpStatus WINAPI GdipScaleMatrix(GpMatrix* matrix, REAL scaleX, REAL scaleY, MatrixOrder order);
GpStatus WINAPI GdipRotateMatrix(GpMatrix* matrix, REAL angle, MatrixOrder order);
// The matrix is inverted in place, which fails when m11 * m22 - m12 * m21 is 0, as after scaling
// one axis by 0. GdipIsMatrixInvertible tests for that beforehand.
GpStatus WINAPI GdipInvertMatrix(GpMatrix* matrix);
GpStatus WINAPI GdipTransformMatrixPoints(GpMatrix* matrix, GpPointF* pts, INT count);
GpStatus WINAPI GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result);
GpStatus WINAPI GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result);

// ---- fonts and string formats ----
GpStatus WINAPI GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* fontCollection,
                                             GpFontFamily** fontFamily);
GpStatus WINAPI GdipGetGenericFontFamilySansSerif(GpFontFamily** nativeFamily);
GpStatus WINAPI GdipGetGenericFontFamilySerif(GpFontFamily** nativeFamily);
GpStatus WINAPI GdipGetGenericFontFamilyMonospace(GpFontFamily** nativeFamily);
GpStatus WINAPI GdipCloneFontFamily(GpFontFamily* fontFamily, GpFontFamily** clonedFontFamily);
GpStatus WINAPI GdipDeleteFontFamily(GpFontFamily* fontFamily);
// The 32 in the parameter isn't checked, as an array parameter is just a pointer in C and C++. The
// caller has to supply a buffer of at least 32 characters, terminator included.
GpStatus WINAPI GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID language);
GpStatus WINAPI GdipIsStyleAvailable(const GpFontFamily* family, INT style, BOOL* isStyleAvailable);
GpStatus WINAPI GdipGetEmHeight(const GpFontFamily* family, INT style, UINT16* emHeight);
// The family metrics are in design units and have to be scaled by the em height from
// GdipGetEmHeight for the same style. An ascent of 1536 in an em of 2048 gives 1536 * 16 / 2048 =
// 12 pixels for a 16-pixel font.
GpStatus WINAPI GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* cellAscent);
GpStatus WINAPI GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* cellDescent);
GpStatus WINAPI GdipGetLineSpacing(const GpFontFamily* family, INT style, UINT16* lineSpacing);
GpStatus WINAPI GdipCreateFont(const GpFontFamily* fontFamily, REAL emSize, INT style, Unit unit, GpFont** font);
GpStatus WINAPI GdipCreateFontFromDC(HDC hdc, GpFont** font);
GpStatus WINAPI GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font);
GpStatus WINAPI GdipCloneFont(GpFont* font, GpFont** cloneFont);
GpStatus WINAPI GdipDeleteFont(GpFont* font);
// The family handed out belongs to the caller and needs its own GdipDeleteFontFamily, apart from
// deleting the font.
GpStatus WINAPI GdipGetFamily(GpFont* font, GpFontFamily** family);
GpStatus WINAPI GdipGetFontStyle(GpFont* font, INT* style);
GpStatus WINAPI GdipGetFontSize(GpFont* font, REAL* size);
GpStatus WINAPI GdipGetFontUnit(GpFont* font, Unit* unit);
GpStatus WINAPI GdipGetFontHeight(const GpFont* font, const GpGraphics* graphics, REAL* height);
// The height is the line spacing at that resolution, not the em size. A 12-point font has an em of
// 12 * 96 / 72 = 16 pixels at 96 dots per inch, and a line spacing of 2560 in an em of 2048 makes
// that 20.
GpStatus WINAPI GdipGetFontHeightGivenDPI(const GpFont* font, REAL dpi, REAL* height);
GpStatus WINAPI GdipCreateStringFormat(INT formatAttributes, LANGID language, GpStringFormat** format);
GpStatus WINAPI GdipStringFormatGetGenericDefault(GpStringFormat** format);
GpStatus WINAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format);
GpStatus WINAPI GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** newFormat);
GpStatus WINAPI GdipDeleteStringFormat(GpStringFormat* format);
// The value replaces the whole set of flags. To add one, read the set with
// GdipGetStringFormatFlags, combine the two with a bitwise or and write the result back.
GpStatus WINAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
GpStatus WINAPI GdipGetStringFormatFlags(const GpStringFormat* format, INT* flags);
// This places text along the line, relative to the reading direction, so near means right for
// right-to-left text. GdipSetStringFormatLineAlign places the lines across the layout rectangle,
// and centring text fully takes both calls.
GpStatus WINAPI GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
GpStatus WINAPI GdipGetStringFormatAlign(const GpStringFormat* format, StringAlignment* align);
GpStatus WINAPI GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
GpStatus WINAPI GdipGetStringFormatLineAlign(const GpStringFormat* format, StringAlignment* align);
GpStatus WINAPI GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
GpStatus WINAPI GdipGetStringFormatTrimming(const GpStringFormat* format, StringTrimming* trimming);
GpStatus WINAPI GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, INT hotkeyPrefix);
GpStatus WINAPI GdipGetStringFormatHotkeyPrefix(const GpStringFormat* format, INT* hotkeyPrefix);

}  // extern "C"
}  // namespace DllExports

using namespace DllExports;

}  // namespace Gdiplus
