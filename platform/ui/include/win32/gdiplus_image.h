// GDI+ wrapper classes of pictures: Image, Bitmap and the ImageAttributes that change them as
// they are drawn.
#pragma once

#include "win32/gdiplus_objects.h"

namespace Gdiplus {

// Loads, creates, copies, reads and saves pictures by passing one owned native handle to the flat
// GDI+ functions. A constructor fills the handle and records the status, so a picture that failed
// to load is still an object, and callers check GetLastStatus before using it. Bitmap shares
// Image's handle and destructor and adds pixel access and area copies. ImageAttributes is a
// separate object with its own handle, and TextureBrush reads the handle of an existing Image to
// build a brush. Objects from the static factories and the Clone methods come from new and belong
// to the caller.
class Image : public GdiplusBase {
 public:
  explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE) {
    (void)useEmbeddedColorManagement;
    SetStatus(GdipLoadImageFromFile(filename, &native));
  }
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE) {
    (void)useEmbeddedColorManagement;
    SetStatus(GdipLoadImageFromStream(stream, &native));
  }
  // Virtual because Bitmap objects are also held through Image pointers, as Bitmap::Clone returns
  // one. Bitmap has no destructor of its own, so this one releases the handle for both.
  virtual ~Image() { GdipDisposeImage(native); }
  // A member-wise copy would leave two destructors disposing of one handle. Clone makes a second
  // native image instead.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  static Image* FromFile(const WCHAR* filename, BOOL useICM = FALSE) { return new Image(filename, useICM); }
  static Image* FromStream(IStream* stream, BOOL useICM = FALSE) { return new Image(stream, useICM); }
  // Bitmap overrides this, so a copy made through an Image pointer is still a Bitmap.
  virtual Image* Clone() const {
    GpImage* c = nullptr;
    if (SetStatus(GdipCloneImage(native, &c)) != Ok) return nullptr;
    return new Image(c, lastResult);
  }
  UINT GetWidth() const {
    // The start value is what callers see when the call fails, so a width of 0 can mean an error.
    // The getters below work the same way.
    UINT v = 0;
    SetStatus(GdipGetImageWidth(native, &v));
    return v;
  }
  UINT GetHeight() const {
    UINT v = 0;
    SetStatus(GdipGetImageHeight(native, &v));
    return v;
  }
  PixelFormat GetPixelFormat() const {
    PixelFormat f = PixelFormatUndefined;
    SetStatus(GdipGetImagePixelFormat(native, &f));
    return f;
  }
  Status GetRawFormat(GUID* format) const { return SetStatus(GdipGetImageRawFormat(native, format)); }
  ImageType GetType() const {
    ImageType t = ImageTypeUnknown;
    SetStatus(GdipGetImageType(native, &t));
    return t;
  }
  REAL GetHorizontalResolution() const {
    REAL v = 0;
    SetStatus(GdipGetImageHorizontalResolution(native, &v));
    return v;
  }
  REAL GetVerticalResolution() const {
    REAL v = 0;
    SetStatus(GdipGetImageVerticalResolution(native, &v));
    return v;
  }
  Status GetPhysicalDimension(SizeF* size) const {
    // Without this check the member addresses below would be formed from a null pointer before the
    // flat function is even called.
    if (!size) return SetStatus(InvalidParameter);
    return SetStatus(GdipGetImageDimension(native, &size->Width, &size->Height));
  }
  Status GetBounds(RectF* rect, Unit* unit) const { return SetStatus(GdipGetImageBounds(native, rect, unit)); }
  // Unlike Clone, this returns an object even on failure. Check GetLastStatus on the returned
  // image, not the pointer: the failing status is handed to it as well.
  Image* GetThumbnailImage(UINT width, UINT height, GetThumbnailImageAbort callback = nullptr, void* data = nullptr) {
    GpImage* t = nullptr;
    Status s = SetStatus(GdipGetImageThumbnail(native, width, height, &t, callback, data));
    return new Image(t, s);
  }
  // The encoder is the CLSID of an installed image encoder, not the format GUID that GetRawFormat
  // gives.
  Status Save(const WCHAR* filename, const CLSID* encoder, const EncoderParameters* params = nullptr) {
    return SetStatus(GdipSaveImageToFile(native, filename, encoder, params));
  }
  Status Save(IStream* stream, const CLSID* encoder, const EncoderParameters* params = nullptr) {
    return SetStatus(GdipSaveImageToStream(native, stream, encoder, params));
  }
  GpImage* native = nullptr;

 protected:
  // Lets the Bitmap constructors start with a null handle and fill it through their own create
  // calls.
  Image() = default;
  // Takes ownership of a finished handle and starts with the status of the call that made it.
  Image(GpImage* image, Status status) : native(image) { lastResult = status; }
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* filename, BOOL useICM = FALSE) {
    (void)useICM;
    SetStatus(GdipCreateBitmapFromFile(filename, &native));
  }
  explicit Bitmap(IStream* stream, BOOL useICM = FALSE) {
    (void)useICM;
    SetStatus(GdipCreateBitmapFromStream(stream, &native));
  }
  // Stride 0 with a null scan0 makes GDI+ allocate the pixel memory itself.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB) {
    SetStatus(GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &native));
  }
  // GDI+ works directly on the caller's buffer, so scan0 must outlive the bitmap. The stride is
  // the byte distance between rows and a multiple of 4: ten pixels at 24 bits take 30 bytes, so
  // the stride is 32.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
    SetStatus(GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &native));
  }
  Bitmap(INT width, INT height, Graphics* target);
  Bitmap(HBITMAP hbm, HPALETTE palette) { SetStatus(GdipCreateBitmapFromHBITMAP(hbm, palette, &native)); }
  static Bitmap* FromFile(const WCHAR* filename, BOOL useICM = FALSE) { return new Bitmap(filename, useICM); }
  static Bitmap* FromStream(IStream* stream, BOOL useICM = FALSE) { return new Bitmap(stream, useICM); }
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE palette) { return new Bitmap(hbm, palette); }
  explicit Bitmap(HICON icon) { SetStatus(GdipCreateBitmapFromHICON(icon, &native)); }
  static Bitmap* FromHICON(HICON icon) { return new Bitmap(icon); }
  // The object is a Bitmap although the return type is Image*. The area overloads below return
  // Bitmap* directly.
  Image* Clone() const override {
    GpImage* c = nullptr;
    Status s = SetStatus(GdipCloneImage(native, &c));
    return s == Ok ? new Bitmap(c, s) : nullptr;
  }
  Bitmap* Clone(const Rect& r, PixelFormat format) const { return Clone(r.X, r.Y, r.Width, r.Height, format); }
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const {
    GpBitmap* c = nullptr;
    Status s = SetStatus(GdipCloneBitmapAreaI(x, y, width, height, format, native, &c));
    return s == Ok ? new Bitmap(c, s) : nullptr;
  }
  Bitmap* Clone(const RectF& r, PixelFormat format) const { return Clone(r.X, r.Y, r.Width, r.Height, format); }
  Bitmap* Clone(REAL x, REAL y, REAL width, REAL height, PixelFormat format) const {
    GpBitmap* c = nullptr;
    Status s = SetStatus(GdipCloneBitmapArea(x, y, width, height, format, native, &c));
    return s == Ok ? new Bitmap(c, s) : nullptr;
  }
  // Opens an area for direct pixel access. The same BitmapData must go to UnlockBits, which ends
  // the access and completes any writes.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    return SetStatus(GdipBitmapLockBits(native, rect, flags, format, data));
  }
  Status UnlockBits(BitmapData* data) { return SetStatus(GdipBitmapUnlockBits(native, data)); }
  Status GetPixel(INT x, INT y, Color* color) const {
    ARGB v = 0;
    Status s = SetStatus(GdipBitmapGetPixel(native, x, y, &v));
    // On failure the caller's colour keeps its old value.
    if (color && s == Ok) color->SetValue(v);
    return s;
  }
  Status SetPixel(INT x, INT y, const Color& color) {
    return SetStatus(GdipBitmapSetPixel(native, x, y, color.GetValue()));
  }
  Status SetResolution(REAL xdpi, REAL ydpi) { return SetStatus(GdipBitmapSetResolution(native, xdpi, ydpi)); }
  // The new HBITMAP belongs to the caller, who frees it with DeleteObject. The background colour
  // shows where the picture is transparent.
  Status GetHBITMAP(const Color& background, HBITMAP* out) {
    return SetStatus(GdipCreateHBITMAPFromBitmap(native, out, background.GetValue()));
  }

 private:
  Bitmap(GpImage* image, Status status) : Image(image, status) {}
};

// Colour settings are kept per ColorAdjustType, so a Clear or Reset call must name the same type
// as the Set call it undoes.
class ImageAttributes : public GdiplusBase {
 public:
  ImageAttributes() { SetStatus(GdipCreateImageAttributes(&native)); }
  ~ImageAttributes() { GdipDisposeImageAttributes(native); }
  ImageAttributes(const ImageAttributes&) = delete;
  ImageAttributes& operator=(const ImageAttributes&) = delete;
  ImageAttributes* Clone() const {
    GpImageAttributes* c = nullptr;
    if (SetStatus(GdipCloneImageAttributes(native, &c)) != Ok) return nullptr;
    return new ImageAttributes(c);
  }
  Status Reset(ColorAdjustType type = ColorAdjustTypeDefault) {
    return SetStatus(GdipResetImageAttributes(native, type));
  }
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault) {
    return SetStatus(GdipSetImageAttributesColorMatrix(native, type, TRUE, matrix, nullptr, flags));
  }
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault) {
    // FALSE turns the adjustment off, which is why no matrix is needed.
    return SetStatus(GdipSetImageAttributesColorMatrix(native, type, FALSE, nullptr, nullptr, ColorMatrixFlagsDefault));
  }
  // A colour is drawn transparent when each component lies between low and high. With low
  // (250,250,250) and high (255,255,255), (252,255,251) disappears and (240,255,255) stays.
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType type = ColorAdjustTypeDefault) {
    return SetStatus(GdipSetImageAttributesColorKeys(native, type, TRUE, low.GetValue(), high.GetValue()));
  }
  Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault) {
    return SetStatus(GdipSetImageAttributesColorKeys(native, type, FALSE, 0, 0));
  }
  Status SetGamma(REAL gamma, ColorAdjustType type = ColorAdjustTypeDefault) {
    return SetStatus(GdipSetImageAttributesGamma(native, type, TRUE, gamma));
  }
  Status SetWrapMode(WrapMode wrap, const Color& color = Color(), BOOL clamp = FALSE) {
    return SetStatus(GdipSetImageAttributesWrapMode(native, wrap, color.GetValue(), clamp));
  }
  GpImageAttributes* native = nullptr;

 private:
  explicit ImageAttributes(GpImageAttributes* a) : native(a) {}
};

// A brush that repeats a picture.
class TextureBrush : public Brush {
 public:
  // The handle is stored in the native field inherited from Brush, whose destructor releases it.
  // The image object itself stays with the caller.
  explicit TextureBrush(Image* image, WrapMode wrap = WrapModeTile) {
    SetStatus(GdipCreateTexture(image ? image->native : nullptr, wrap, &native));
  }
  Status SetWrapMode(WrapMode wrap) { return SetStatus(GdipSetTextureWrapMode(native, wrap)); }
  // Shifts the pattern, not the filled shape. Tiles start at the world origin, so a shift of (5,
  // 3) puts a tile corner at (5, 3).
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipTranslateTextureTransform(native, dx, dy, order));
  }
};

}  // namespace Gdiplus
