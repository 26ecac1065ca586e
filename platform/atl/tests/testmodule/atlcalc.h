// The ATL test server: class ZRTest.Calc (dual IZRCalc2 over IZRCalc, events _IZRCalcEvents,
// aggregatable) and ZRTest.Counter (not aggregatable), with their type library.
#pragma once

#include <ocidl.h>
#include <oleauto.h>

typedef enum ZRCalcMode : LONG { zrModeFast = 1, zrModeExact = 2 } ZRCalcMode;

ZR_INTERFACE(IZRCalc, "6E1B0A11-52C4-4D6B-9F0A-3C1D2E4F5A61") : public IDispatch {
  // DISPID 1. sum = a + b; E_INVALIDARG with error information when it does not fit.
  STDMETHOD(Add)(LONG a, LONG b, LONG * sum) PURE;
  // DISPID 2.
  STDMETHOD(get_Name)(BSTR * name) PURE;
  STDMETHOD(put_Name)(BSTR name) PURE;
  // DISPID 3 (a VARIANT_BOOL).
  STDMETHOD(get_Enabled)(VARIANT_BOOL * on) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL on) PURE;
  // DISPID 4: x * factor (factor defaults to 2).
  STDMETHOD(Scale)(double x, LONG factor, double* result) PURE;
  // DISPID 5: "missing" for an omitted value, else the value's text.
  STDMETHOD(Describe)(VARIANT value, BSTR * text) PURE;
  // DISPID 6: exchanges two numbers held by the caller.
  STDMETHOD(Swap)(LONG * a, LONG * b) PURE;
  // DISPID_VALUE: an indexed property over 4 cells; DISP_E_BADINDEX outside 0..3.
  STDMETHOD(get_Item)(LONG index, LONG * value) PURE;
  STDMETHOD(put_Item)(LONG index, LONG value) PURE;
  // DISPID 7: fires Pinged(n), then KeyDown(code, 0) and answers the code as the sinks left it.
  STDMETHOD(Ping)(LONG n, SHORT code, SHORT * result) PURE;
  // DISPID 8.
  STDMETHOD(get_Mode)(ZRCalcMode * mode) PURE;
  STDMETHOD(put_Mode)(ZRCalcMode mode) PURE;
  // DISPID 9: the other calculator's cell 0 plus ours.
  STDMETHOD(Combine)(IZRCalc * other, LONG * sum) PURE;
};

ZR_INTERFACE(IZRCalc2, "6E1B0A12-52C4-4D6B-9F0A-3C1D2E4F5A61") : public IZRCalc {
  // DISPID 20.
  STDMETHOD(Negate)(LONG a, LONG * result) PURE;
};

DEFINE_GUID(LIBID_ZRCalcLib, 0x6E1B0A10, 0x52C4, 0x4D6B, 0x9F, 0x0A, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x61);
DEFINE_GUID(DIID__IZRCalcEvents, 0x6E1B0A13, 0x52C4, 0x4D6B, 0x9F, 0x0A, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x61);
DEFINE_GUID(CLSID_ZRCalc, 0x6E1B0A14, 0x52C4, 0x4D6B, 0x9F, 0x0A, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x61);
DEFINE_GUID(CLSID_ZRCounter, 0x6E1B0A15, 0x52C4, 0x4D6B, 0x9F, 0x0A, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x61);
DEFINE_GUID(GUID_ZRCalcConstants, 0x6E1B0A16, 0x52C4, 0x4D6B, 0x9F, 0x0A, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x61);

// Event DISPIDs of _IZRCalcEvents.
#define DISPID_ZRCALC_PINGED 1
#define DISPID_ZRCALC_KEYDOWN (-602)
