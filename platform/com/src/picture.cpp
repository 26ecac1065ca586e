// The OLE picture object over a bitmap: its handle, type and size in HIMETRIC, through
// IPicture and, for scripts, the IPictureDisp properties.
#include <atomic>
#include <cstring>

#include "oleauto.h"
#include "zr_picture.h"

namespace {

// 96 pixels per inch, 2540 HIMETRIC units per inch.
LONG ToHimetric(LONG pixels) { return LONG(LONGLONG(pixels) * 2540 / 96); }

// One object behind two interfaces: IPicture for native callers, and IPictureDisp, whose Invoke
// reads its values through the IPicture getters. The count starts at zero, so whoever creates a
// Picture must take a reference before passing it through code that releases one.
class Picture final : public IPicture, public IPictureDisp {
 public:
  Picture(HBITMAP bitmap, HPALETTE palette, BOOL own) : bitmap_(bitmap), palette_(palette), own_(own) {
    BITMAP bm{};
    // The size is read once and kept in pixels. The getters convert it on request, and it stays 0
    // by 0 if the handle cannot be described.
    if (GetObjectW(bitmap, sizeof bm, &bm)) {
      width_ = bm.bmWidth;
      height_ = bm.bmHeight;
    }
  }
  ~Picture() {
    // Without ownership the bitmap belongs to the caller and must outlive this object.
    if (own_) DeleteObject(bitmap_);
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is reached through both bases, so one has to be chosen. Answering with the IPicture
    // side each time keeps COM's identity rule, by which two pointers to one object compare equal
    // as IUnknown.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPicture))
      *ppv = static_cast<IPicture*>(this);
    else if (IsEqualIID(riid, IID_IPictureDisp) || IsEqualIID(riid, IID_IDispatch))
      *ppv = static_cast<IPictureDisp*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The result of the atomic decrement is kept in a local. Just one thread can see it reach
    // zero, and refs_ must not be read after the delete.
    ULONG n = ULONG(--refs_);
    if (n == 0) delete this;
    return n;
  }

  // IPicture
  STDMETHODIMP get_Handle(OLE_HANDLE* p) override {
    if (!p) return E_POINTER;
    *p = OLE_HANDLE(reinterpret_cast<uintptr_t>(bitmap_));
    return S_OK;
  }
  STDMETHODIMP get_hPal(OLE_HANDLE* p) override {
    if (!p) return E_POINTER;
    *p = OLE_HANDLE(reinterpret_cast<uintptr_t>(palette_));
    return S_OK;
  }
  STDMETHODIMP get_Type(SHORT* p) override {
    if (!p) return E_POINTER;
    *p = PICTYPE_BITMAP;
    return S_OK;
  }
  // The stored pixels are scaled with integer division, which drops the fraction: 96 pixels give
  // 2540, and 100 pixels give 254000 / 96 = 2645.
  STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* p) override {
    if (!p) return E_POINTER;
    *p = ToHimetric(width_);
    return S_OK;
  }
  STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* p) override {
    if (!p) return E_POINTER;
    *p = ToHimetric(height_);
    return S_OK;
  }
  STDMETHODIMP Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC, OLE_XSIZE_HIMETRIC,
                      OLE_YSIZE_HIMETRIC, LPCRECT) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP set_hPal(OLE_HANDLE h) override {
    palette_ = reinterpret_cast<HPALETTE>(uintptr_t(h));
    return S_OK;
  }
  STDMETHODIMP get_CurDC(HDC* p) override {
    if (!p) return E_POINTER;
    *p = nullptr;
    return S_OK;
  }
  STDMETHODIMP SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_KeepOriginalFormat(BOOL* p) override {
    if (!p) return E_POINTER;
    *p = keep_;
    return S_OK;
  }
  STDMETHODIMP put_KeepOriginalFormat(BOOL keep) override {
    // The flag is stored and read back, and no other method here acts on it.
    keep_ = keep;
    return S_OK;
  }
  STDMETHODIMP PictureChanged() override { return S_OK; }
  STDMETHODIMP SaveAsFile(LPSTREAM, BOOL, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Attributes(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = 0;
    return S_OK;
  }

  // IDispatch: the read-only properties by their DISPIDs.
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    // A count of zero tells script hosts that there is no type information, so they have to use
    // GetIDsOfNames and Invoke.
    if (!p) return E_POINTER;
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const struct {
      const char16_t* name;
      DISPID id;
    } kNames[] = {{u"Handle", DISPID_PICT_HANDLE}, {u"hPal", DISPID_PICT_HPAL}, {u"Type", DISPID_PICT_TYPE},
                  {u"Width", DISPID_PICT_WIDTH}, {u"Height", DISPID_PICT_HEIGHT}};
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      // Each slot starts as unknown, so a null or unmatched name leaves a defined value.
      ids[i] = DISPID_UNKNOWN;
      for (const auto& n : kNames)
        if (names[i] && lstrcmpiW(names[i], n.name) == 0) ids[i] = n.id;
      // The loop carries on after a miss, so the other names are still resolved. Asking for
      // "Width" and "Foo" fills in the width id and DISPID_UNKNOWN, and returns
      // DISP_E_UNKNOWNNAME.
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // Tests for the bit, not for equality, because a caller may combine property get with a method
    // call. Property writes alone are refused.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = S_OK;
    switch (id) {
      case DISPID_PICT_HANDLE: {
        OLE_HANDLE h = 0;
        hr = get_Handle(&h);
        // The handle travels to scripts as a signed 32-bit integer, so a large value may appear
        // negative.
        v.vt = VT_I4;
        v.lVal = LONG(h);
        break;
      }
      case DISPID_PICT_HPAL: {
        OLE_HANDLE h = 0;
        hr = get_hPal(&h);
        v.vt = VT_I4;
        v.lVal = LONG(h);
        break;
      }
      case DISPID_PICT_TYPE:
        // The type is a SHORT, so it needs VT_I2 and iVal, where the sizes use VT_I4 and lVal.
        v.vt = VT_I2;
        hr = get_Type(&v.iVal);
        break;
      case DISPID_PICT_WIDTH:
        v.vt = VT_I4;
        hr = get_Width(&v.lVal);
        break;
      case DISPID_PICT_HEIGHT:
        v.vt = VT_I4;
        hr = get_Height(&v.lVal);
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // The caller may not want the value. The variant holds a plain number, so copying it by
    // assignment shares no resource and v needs no clearing.
    if (result) *result = v;
    return hr;
  }

 private:
  std::atomic<LONG> refs_{0};
  HBITMAP bitmap_;
  HPALETTE palette_;
  BOOL own_;
  BOOL keep_ = TRUE;
  LONG width_ = 0, height_ = 0;
};

}  // namespace

STDAPI OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL fOwn, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!desc || desc->picType != PICTYPE_BITMAP || desc->cbSizeofstruct < sizeof(PICTDESC)) return E_INVALIDARG;
  BITMAP bm{};
  // Checked before a Picture exists, so an invalid handle is refused without the object ever
  // taking ownership.
  if (!GetObjectW(desc->bmp.hbitmap, sizeof bm, &bm)) return E_INVALIDARG;
  Picture* picture = new (std::nothrow) Picture(desc->bmp.hbitmap, desc->bmp.hpal, fOwn);
  if (!picture) return E_OUTOFMEMORY;
  // Takes the count from 0 to 1 for the length of this function. A successful QueryInterface makes
  // it 2 and the Release leaves the caller's 1. If riid is not supported, the Release reaches zero
  // and destroys the picture.
  picture->AddRef();
  HRESULT hr = picture->QueryInterface(riid, out);
  picture->Release();
  return hr;
}
