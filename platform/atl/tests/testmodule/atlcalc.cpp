// The ATL test server (see atlcalc.h), written as the library's servers are: ATL objects,
// registry scripts, an object map and type-library tables.
#include "atlcalc.h"

#include <atlcom.h>

#include <string>

namespace {

// ---- type library ----

namespace ti = zr::typeinfo;

// Each entry ties a C++ method to its DISPID, name and parameter names. Booleans are spelled out
// because VARIANT_BOOL is just a short in C++, and its type alone would not tell it from VT_I2. A
// property's getter and putter must share one DISPID. The default factor 2 is what turns
// Scale(1.5) into 3.0.
const ti::TypeDesc kIZRCalc =
    ti::Dual<IZRCalc>(u"IZRCalc")
        .Doc(u"A small calculator")
        .Method<&IZRCalc::Add>(1, u"Add", {u"a", u"b"})
        .PropGet<&IZRCalc::get_Name>(2, u"Name")
        .PropPut<&IZRCalc::put_Name>(2, u"Name", {u"name"})
        .PropGet<&IZRCalc::get_Enabled>(3, u"Enabled", {ti::Ret(VT_BOOL)})
        .PropPut<&IZRCalc::put_Enabled>(3, u"Enabled", {ti::Arg(u"on", VT_BOOL)})
        .Method<&IZRCalc::Scale>(4, u"Scale", {u"x", ti::Def(u"factor", 2)})
        .Method<&IZRCalc::Describe>(5, u"Describe", {ti::Opt(u"value")})
        .Method<&IZRCalc::Swap>(6, u"Swap", {u"a", u"b"})
        .PropGet<&IZRCalc::get_Item>(DISPID_VALUE, u"Item", {u"index"})
        .PropPut<&IZRCalc::put_Item>(DISPID_VALUE, u"Item", {u"index", u"value"})
        .Method<&IZRCalc::Ping>(7, u"Ping", {u"n", u"code"})
        .PropGet<&IZRCalc::get_Mode>(8, u"Mode")
        .PropPut<&IZRCalc::put_Mode>(8, u"Mode", {u"mode"})
        .Method<&IZRCalc::Combine>(9, u"Combine", {u"other"});

// The inherited members keep their DISPIDs, so a new one must avoid 0 to 9. The base table has to
// be defined first, since initialization follows the order in the file.
const ti::TypeDesc kIZRCalc2 =
    ti::Dual<IZRCalc2>(u"IZRCalc2").Inherits(kIZRCalc).Method<&IZRCalc2::Negate>(20, u"Negate", {u"a"});

// No C++ interface stands behind the events, so their signatures are written out as function
// types. The parameter order is the declared one; the proxy fills its array in reverse.
const ti::TypeDesc kEvents = ti::DispInterface(u"_IZRCalcEvents", DIID__IZRCalcEvents)
                                 .DispMethod<void(LONG)>(DISPID_ZRCALC_PINGED, u"Pinged", {u"n"})
                                 .DispMethod<void(SHORT*, SHORT)>(DISPID_ZRCALC_KEYDOWN, u"KeyDown",
                                                                 {u"KeyCode", u"Shift"});

const ti::TypeDesc kMode = ti::Enum(u"ZRCalcMode").Const(u"zrModeFast", 1).Const(u"zrModeExact", 2);

const ti::TypeDesc kConstants = ti::Module(u"ZRCalcConstants", GUID_ZRCalcConstants)
                                    .Const(u"zrCalcFormat_Text", u"{E436EB83-524F-11CE-9F53-0020AF0BA770}")
                                    .Const(u"zrCalcDontCare", u"Don't Care");

const ti::TypeDesc kFunctions =
    ti::Module(u"ZRCalcFunctions", GUID_NULL, u"ZRTESTATL.DLL")
        .Doc(u"ZRCalc Functions")
        .DllFunc(u"ZRCalcErrorText", 10, VT_BSTR, {ti::Arg(u"errorcode", VT_I4)});

// The order counts: clients reach these by index, IZRCalc2 at 0 and the event source at 1.
const ti::TypeDesc kCalcClass = ti::CoClass(u"ZRCalc", CLSID_ZRCalc)
                                    .Implements(__uuidof(IZRCalc2), IMPLTYPEFLAG_FDEFAULT)
                                    .Implements(DIID__IZRCalcEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);

// Built once when the module is loaded, after the tables above. It keeps only pointers to them, so
// they must live as long as the library does. The locale 0x409 appears in the registry as the key
// 409 below version 1.0.
const ti::LibraryDesc kLibrary = [] {
  ti::LibraryDesc l;
  l.libid = LIBID_ZRCalcLib;
  l.major = 1;
  l.minor = 0;
  l.lcid = 0x409;
  l.name = u"ZRCalcLib";
  l.doc = u"ZR Test Calculator Library";
  l.helpFile = u"ZRCalc.chm";
  l.types = {&kIZRCalc, &kIZRCalc2, &kEvents, &kMode, &kConstants, &kFunctions, &kCalcClass};
  return l;
}();

// ---- registry scripts ----

ZR_REGISTRY_SCRIPT(101, uR"(HKCR
{
  %PROGID% = s '%NAME%'
  {
    CLSID = s '%CLSID%'
  }
  %VIPROGID% = s '%NAME%'
  {
    CLSID = s '%CLSID%'
    CurVer = s '%PROGID%'
  }
  NoRemove CLSID
  {
    ForceRemove %CLSID% = s '%NAME%'
    {
      ProgID = s '%PROGID%'
      VersionIndependentProgID = s '%VIPROGID%'
      ForceRemove 'Programmable'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
      TypeLib = s '%TYPELIB%'
    }
  }
})");

// The class ID is written out here, so it must stay in step with CLSID_ZRCounter; only %MODULE% is
// filled in. CLSID is marked NoRemove because other classes register below it too, while the
// ProgID key may go entirely.
ZR_REGISTRY_SCRIPT(102, uR"(HKCR
{
  ZRTest.Counter = s 'ZRTest Counter'
  {
    CLSID = s '{6E1B0A15-52C4-4D6B-9F0A-3C1D2E4F5A61}'
  }
  NoRemove CLSID
  {
    ForceRemove {6E1B0A15-52C4-4D6B-9F0A-3C1D2E4F5A61} = s 'ZRTest Counter'
    {
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
    }
  }
})");

// ---- the event proxy ----

template <class T>
class CProxy_IZRCalcEvents : public IConnectionPointImpl<T, &DIID__IZRCalcEvents> {
 public:
  void Fire_Pinged(LONG n) { this->FireDispatch(DISPID_ZRCALC_PINGED, n); }
  // The key code travels by reference: sinks may change it.
  void Fire_KeyDown(SHORT* code, SHORT shift) {
    // The array runs backwards: the key code, the first parameter, sits at 1 and the shift state
    // at 0. Neither variant owns memory, so nothing is cleared afterwards.
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_I2 | VT_BYREF;
    // Every sink gets the caller's own variable, so changes add up from one sink to the next. The
    // pointer is good only during the call.
    args[1].piVal = code;
    args[0].vt = VT_I2;
    args[0].iVal = shift;
    this->FireDispatchArgs(DISPID_ZRCALC_KEYDOWN, args, 2);
  }
};

// ---- the calculator ----

class ATL_NO_VTABLE CZRCalc : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CZRCalc, &CLSID_ZRCalc>,
                              public IDispatchImpl<IZRCalc2, &__uuidof(IZRCalc2), &LIBID_ZRCalcLib>,
                              public ISupportErrorInfoImpl<&__uuidof(IZRCalc2)>,
                              public IProvideClassInfo2Impl<&CLSID_ZRCalc, &DIID__IZRCalcEvents, &LIBID_ZRCalcLib>,
                              public IConnectionPointContainerImpl<CZRCalc>,
                              public CProxy_IZRCalcEvents<CZRCalc> {
 public:
  // Serves both directions, chosen by the flag. These names fill the placeholders of script 101,
  // except %MODULE%, which the module object itself has to provide.
  static HRESULT WINAPI UpdateRegistry(BOOL reg) {
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"CLSID", _AtlGuidText(CLSID_ZRCalc)},
                                          {u"PROGID", u"ZRTest.Calc.1"},
                                          {u"VIPROGID", u"ZRTest.Calc"},
                                          {u"NAME", u"ZRCalc Class"},
                                          {u"TYPELIB", _AtlGuidText(LIBID_ZRCalcLib)}};
    // The count must match the entries in the map: a new placeholder needs a new row and a higher
    // number here.
    return _pAtlModule->UpdateRegistryFromResource(101, reg, map, 5);
  }

  BEGIN_COM_MAP(CZRCalc)
  COM_INTERFACE_ENTRY(IZRCalc2)
  COM_INTERFACE_ENTRY(IZRCalc)
  COM_INTERFACE_ENTRY2(IDispatch, IZRCalc2)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IProvideClassInfo)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CZRCalc)
  CONNECTION_POINT_ENTRY(DIID__IZRCalcEvents)
  END_CONNECTION_POINT_MAP()

  STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    // Added in 64 bits so that the sum itself cannot overflow: 2147483647 + 1 is 2147483648, which
    // the next line rejects. The sum is then left untouched, and the error text reaches a dispatch
    // caller as an exception with E_INVALIDARG as its code.
    int64_t s = int64_t(a) + b;
    if (s < INT32_MIN || s > INT32_MAX) return Error(u"The sum does not fit in 32 bits.", __uuidof(IZRCalc2), E_INVALIDARG);
    *sum = LONG(s);
    return S_OK;
  }
  // The caller receives a copy and frees it; the stored name stays with the object.
  STDMETHODIMP get_Name(BSTR* name) override { return name_.CopyTo(name); }
  STDMETHODIMP put_Name(BSTR name) override {
    // The assignment copies the string, so the caller's argument remains the caller's.
    name_ = name;
    return S_OK;
  }
  STDMETHODIMP get_Enabled(VARIANT_BOOL* on) override {
    if (!on) return E_POINTER;
    *on = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP put_Enabled(VARIANT_BOOL on) override {
    // Any nonzero value counts as true, not only VARIANT_TRUE; reading the property back gives the
    // proper -1.
    enabled_ = on != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Scale(double x, LONG factor, double* result) override {
    if (!result) return E_POINTER;
    *result = x * factor;
    return S_OK;
  }
  STDMETHODIMP Describe(VARIANT value, BSTR* text) override {
    if (!text) return E_POINTER;
    // An omitted optional argument arrives as this error value and not as an empty variant.
    if (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND) {
      *text = SysAllocString(u"missing");
      return S_OK;
    }
    // The conversion goes into a separate variant, so the caller's value is not altered, and that
    // variant is cleaned up on each way out. A 7 becomes "7"; a value that has no text form
    // returns the conversion's error.
    CComVariant copy;
    HRESULT hr = VariantChangeType(&copy, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    return copy.CopyTo(text);
  }
  STDMETHODIMP Swap(LONG* a, LONG* b) override {
    if (!a || !b) return E_POINTER;
    std::swap(*a, *b);
    return S_OK;
  }
  STDMETHODIMP get_Item(LONG index, LONG* value) override {
    if (!value) return E_POINTER;
    // There are four cells, 0 to 3, and the index comes straight from the client, so both ends are
    // checked before the array is touched.
    if (index < 0 || index > 3) return DISP_E_BADINDEX;
    *value = cells_[index];
    return S_OK;
  }
  STDMETHODIMP put_Item(LONG index, LONG value) override {
    if (index < 0 || index > 3) return DISP_E_BADINDEX;
    cells_[index] = value;
    return S_OK;
  }
  STDMETHODIMP Ping(LONG n, SHORT code, SHORT* result) override {
    if (!result) return E_POINTER;
    Fire_Pinged(n);
    // The sinks work on this method's own copy of the code, which is why the result is read only
    // after they have all run: 5 with two sinks adding 100 each gives 205.
    Fire_KeyDown(&code, 0);
    *result = code;
    return S_OK;
  }
  STDMETHODIMP get_Mode(ZRCalcMode* mode) override {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }
  STDMETHODIMP put_Mode(ZRCalcMode mode) override {
    // A client can send any integer as the mode, 5 for example, so the value is compared with the
    // two known constants and a bad one leaves the old mode in place.
    if (mode != zrModeFast && mode != zrModeExact) return E_INVALIDARG;
    mode_ = mode;
    return S_OK;
  }
  STDMETHODIMP Combine(IZRCalc* other, LONG* sum) override {
    if (!other || !sum) return E_POINTER;
    LONG theirs = 0;
    // The other object is reached only through its interface, so it need not be of this class.
    HRESULT hr = other->get_Item(0, &theirs);
    if (FAILED(hr)) return hr;
    *sum = theirs + cells_[0];
    return S_OK;
  }
  STDMETHODIMP Negate(LONG a, LONG* result) override {
    if (!result) return E_POINTER;
    *result = -a;
    return S_OK;
  }

 private:
  CComBSTR name_{u"calc"};
  bool enabled_ = false;
  LONG cells_[4] = {};
  ZRCalcMode mode_ = zrModeFast;
};

// ---- a plain counter (not aggregatable, entered automatically) ----

ZR_INTERFACE(IZRCounter, "6E1B0A17-52C4-4D6B-9F0A-3C1D2E4F5A61") : public IUnknown {
  STDMETHOD(Next)(LONG * value) PURE;
};

// The interface map holds only IZRCounter, so a query for IDispatch or the event interface fails;
// the server test uses this for a sink that cannot connect.
class ATL_NO_VTABLE CZRCounter : public CComObjectRootEx<CComSingleThreadModel>,
                                 public CComCoClass<CZRCounter, &CLSID_ZRCounter>,
                                 public IZRCounter {
 public:
  // Creation with an outer object is answered with CLASS_E_NOAGGREGATION.
  DECLARE_NOT_AGGREGATABLE(CZRCounter)
  DECLARE_REGISTRY_RESOURCEID(102)

  BEGIN_COM_MAP(CZRCounter)
  COM_INTERFACE_ENTRY(IZRCounter)
  END_COM_MAP()

  STDMETHODIMP Next(LONG* value) override {
    if (!value) return E_POINTER;
    *value = ++n_;
    return S_OK;
  }

 private:
  // Incremented before it is returned, so the first call to Next gives 1.
  LONG n_ = 0;
};

// This entry puts the class on the module's list by itself, so the counter does not appear in the
// object map below.
OBJECT_ENTRY_AUTO(CLSID_ZRCounter, CZRCounter);

// ---- the module ----

class CZRCalcModule : public CAtlDllModuleT<CZRCalcModule> {
 public:
  DECLARE_LIBID(LIBID_ZRCalcLib)
};

// The single module object. The exported functions below all go through it, and so does the
// calculator's registration by way of _pAtlModule.
CZRCalcModule _AtlModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ZRCalc, CZRCalc)
END_OBJECT_MAP()

}  // namespace

ZR_EXPORT_TYPELIB(kLibrary)

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
  // The module has to know its object map and handle before anything else uses it, so it is set up
  // on attach, ahead of the call that passes the event on.
  if (reason == DLL_PROCESS_ATTACH) _AtlModule.Init(ObjectMap, hinst, &LIBID_ZRCalcLib);
  return _AtlModule.DllMain(reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
// Answers S_OK only once no object or class object is held any more.
STDAPI DllCanUnloadNow(void) { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllRegisterServer(void) { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer(void) { return _AtlModule.DllUnregisterServer(); }
