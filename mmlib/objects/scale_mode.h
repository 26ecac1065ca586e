// CVornScaleMode: the coordinate system of the library's visible controls. The scale mode picks
// the unit of every position and size a control reports or accepts: screen pixels, one of six
// physical units at the screen's resolution, or a user rectangle laid over the client area.
// The control T keeps the scale state in its own fields (m_scaleMode, m_scaleLeft, m_scaleTop,
// m_scaleWidth, m_scaleHeight, m_lastClientWidth, m_lastClientHeight); the mix-in converts.
#pragma once

#include <atlbase.h>
#include <windows.h>

#include <cmath>

enum zrmmScaleMode : LONG {
  zrmmUser = 0,
  zrmmTwips = 1,
  zrmmPoints = 2,
  zrmmPixels = 3,
  zrmmCharacters = 4,
  zrmmInches = 5,
  zrmmMillimeters = 6,
  zrmmCentimeters = 7,
};

#ifndef CTL_E_OVERFLOW
#define CTL_E_OVERFLOW ((HRESULT)0x800A0006L)
#endif

template <class T, const CLSID& Clsid>
class CVornScaleMode {
 public:
  explicit CVornScaleMode(T* control) : m_scaleControl(control) {}
  // For a T derived from the mix-in: the control is the object itself.
  CVornScaleMode() = default;

  // Units per inch of a physical mode on one axis; 0 for pixels and the user mode.
  static double UnitsPerInch(LONG mode, bool vertical) {
    switch (mode) {
      case zrmmTwips: return 1440.0;
      case zrmmPoints: return 72.0;
      case zrmmCharacters: return vertical ? 6.0 : 12.0;
      case zrmmInches: return 1.0;
      case zrmmMillimeters: return double(25.4f);
      case zrmmCentimeters: return double(2.54f);
      default: return 0.0;
    }
  }

  // The screen's logical resolution on one axis.
  static double ScreenDpi(bool vertical) {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, vertical ? LOGPIXELSY : LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? double(dpi) : 96.0;
  }

  // A pixel value as a scale value (a size, or a position measured from the client's left or
  // top edge).
  float ToScale(LONG pixels, bool size, bool vertical) const {
    const T* c = Control();
    if (c->m_scaleMode == zrmmPixels) return float(pixels);
    if (c->m_scaleMode == zrmmUser) {
      LONG last = vertical ? c->m_lastClientHeight : c->m_lastClientWidth;
      if (last == 0) return 0.0f;
      float extent = vertical ? c->m_scaleHeight : c->m_scaleWidth;
      float r = float(double(extent) * pixels / last);
      if (!size) r = float(double(r) + (vertical ? c->m_scaleTop : c->m_scaleLeft));
      return r;
    }
    double units = UnitsPerInch(c->m_scaleMode, vertical);
    if (units == 0.0) return float(pixels);
    return float(double(pixels) * units / ScreenDpi(vertical));
  }

  // A scale value as pixels, still fractional. NaN when the user rectangle has no extent on
  // that axis: nothing maps onto pixels then.
  float ToPixels(float value, bool size, bool vertical) const {
    const T* c = Control();
    if (c->m_scaleMode == zrmmPixels) return value;
    if (c->m_scaleMode == zrmmUser) {
      LONG last = vertical ? c->m_lastClientHeight : c->m_lastClientWidth;
      float extent = vertical ? c->m_scaleHeight : c->m_scaleWidth;
      if (extent == 0.0f) return std::nanf("");
      if (size) {
        float r = float(double(last) * value / extent);
        return float(std::ceil(r));
      }
      float offset = float(double(value) - (vertical ? c->m_scaleTop : c->m_scaleLeft));
      return float(double(offset) * last / extent);
    }
    double units = UnitsPerInch(c->m_scaleMode, vertical);
    if (units == 0.0) return value;
    return float(ScreenDpi(vertical) * value / units);
  }

  // ToPixels as a whole number, truncated toward zero. A result outside the signed 32-bit range
  // (or no number at all) fails with CTL_E_OVERFLOW and the error information set.
  HRESULT ToPixelsLong(float value, bool size, bool vertical, LONG* pixels) const {
    double r = ToPixels(value, size, vertical);
    if (!(r < 2147483648.0 && r >= -2147483648.0))
      return ATL::AtlReportError(Clsid, u"Overflow in converting float to long/int", GUID_NULL, CTL_E_OVERFLOW);
    *pixels = LONG(r);
    return S_OK;
  }

  // Recomputes the scale rectangle for a client area of width x height pixels. In the user mode
  // an axis whose size is 0 keeps its scale and its last known size: scaling by 0 would lose
  // the user's unit for good.
  void RecalcScaleFor(LONG width, LONG height) {
    T* c = Control();
    const bool user = c->m_scaleMode == zrmmUser;
    const bool keepWidth = user && width == 0;
    const bool keepHeight = user && height == 0;
    if (c->m_lastClientWidth == 0) c->m_lastClientWidth = width;
    if (c->m_lastClientHeight == 0) c->m_lastClientHeight = height;
    c->m_scaleLeft = ToScale(0, false, false);
    c->m_scaleTop = ToScale(0, false, true);
    if (!keepWidth) c->m_scaleWidth = ToScale(width, true, false);
    if (!keepHeight) c->m_scaleHeight = ToScale(height, true, true);
    if (!keepWidth) c->m_lastClientWidth = width;
    if (!keepHeight) c->m_lastClientHeight = height;
  }

 private:
  T* Control() const {
    return m_scaleControl ? m_scaleControl : static_cast<T*>(const_cast<CVornScaleMode*>(this));
  }
  T* m_scaleControl = nullptr;
};
