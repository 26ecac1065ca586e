// VARIANT life cycle, VariantChangeType as a table, variant time.
#include <ole2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// An object that counts references and answers its value property with a fixed number.
class Counted final : public IDispatch {
 public:
  // Clearing dispatch makes the object refuse IDispatch while it still answers IUnknown, which
  // lets a test provoke a failing interface query.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || (riid == IID_IDispatch && dispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes: the tests hold the object on the stack and read refs afterwards to see who
  // still has a reference.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // Only a read of the default property without arguments is answered. The flag is tested with a
    // mask, so a caller that combines DISPATCH_PROPERTYGET with DISPATCH_METHOD is served too.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = 42;
    return S_OK;
  }
  ULONG refs = 1;
  bool dispatch = true;
};

// The builders below start from this and then set the tag and the matching union member. Nothing
// here allocates, so the result needs no VariantClear.
VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}
VARIANT Null() {
  VARIANT v = Empty();
  v.vt = VT_NULL;
  return v;
}
VARIANT I1(CHAR x) {
  VARIANT v = Empty();
  v.vt = VT_I1;
  v.cVal = x;
  return v;
}
VARIANT I2(SHORT x) {
  VARIANT v = Empty();
  v.vt = VT_I2;
  v.iVal = x;
  return v;
}
VARIANT I4(LONG x) {
  VARIANT v = Empty();
  v.vt = VT_I4;
  v.lVal = x;
  return v;
}
VARIANT I8(LONGLONG x) {
  VARIANT v = Empty();
  v.vt = VT_I8;
  v.llVal = x;
  return v;
}
VARIANT UI1(BYTE x) {
  VARIANT v = Empty();
  v.vt = VT_UI1;
  v.bVal = x;
  return v;
}
VARIANT UI2(USHORT x) {
  VARIANT v = Empty();
  v.vt = VT_UI2;
  v.uiVal = x;
  return v;
}
VARIANT UI4(ULONG x) {
  VARIANT v = Empty();
  v.vt = VT_UI4;
  v.ulVal = x;
  return v;
}
VARIANT UI8(ULONGLONG x) {
  VARIANT v = Empty();
  v.vt = VT_UI8;
  v.ullVal = x;
  return v;
}
VARIANT R4(float x) {
  VARIANT v = Empty();
  v.vt = VT_R4;
  v.fltVal = x;
  return v;
}
VARIANT R8(double x) {
  VARIANT v = Empty();
  v.vt = VT_R8;
  v.dblVal = x;
  return v;
}
// VARIANT_TRUE is -1 with all 16 bits set, not 1. That is why the table expects true to become -1
// as VT_I4, 255 as VT_UI1 and 65535 as VT_UI2.
VARIANT Bool(bool x) {
  VARIANT v = Empty();
  v.vt = VT_BOOL;
  v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT Date(double x) {
  VARIANT v = Empty();
  v.vt = VT_DATE;
  v.date = x;
  return v;
}
// Takes the raw currency integer, which counts ten-thousandths: Cy(15000) is 1.5 and Cy(-12345678)
// is -1234.5678.
VARIANT Cy(LONGLONG scaled) {
  VARIANT v = Empty();
  v.vt = VT_CY;
  v.cyVal.int64 = scaled;
  return v;
}
// The value is (hi * 2^64 + lo) / 10^scale, with the sign held apart: Dec(12345, 2, true) is
// -123.45 and Dec(0, 0, false, 1) is 18446744073709551616. decVal overlays the whole VARIANT, its
// reserved word lying where vt is, so the tag is written after the decimal fields.
VARIANT Dec(ULONGLONG lo, BYTE scale, bool neg, ULONG hi = 0) {
  VARIANT v = Empty();
  v.decVal.Lo64 = lo;
  v.decVal.Hi32 = hi;
  v.decVal.scale = scale;
  v.decVal.sign = neg ? DECIMAL_NEG : 0;
  v.vt = VT_DECIMAL;
  return v;
}
VARIANT Error(SCODE x) {
  VARIANT v = Empty();
  v.vt = VT_ERROR;
  v.scode = x;
  return v;
}
// A text variant; the table keeps the BSTRs alive and frees them at the end.
std::vector<BSTR>& Texts() {
  // Built on first use and shared by every call, so whoever fills it must also free and clear it;
  // see the end of the conversion table test.
  static std::vector<BSTR> t;
  return t;
}
// The variant only borrows the string, which the list owns. Calling VariantClear on it would free
// the BSTR a second time when the list is emptied.
VARIANT Str(const char16_t* s) {
  VARIANT v = Empty();
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  Texts().push_back(v.bstrVal);
  return v;
}

// Builds the text for failure messages. Strings are narrowed char by char, which suits the ASCII
// in the table; types without a case of their own are printed as the 64-bit integer member.
std::string Describe(const VARIANT& v) {
  std::string s = "vt=" + std::to_string(v.vt) + " ";
  switch (v.vt) {
    case VT_BSTR: {
      std::u16string w(v.bstrVal, SysStringLen(v.bstrVal));
      return s + "\"" + std::string(w.begin(), w.end()) + "\"";
    }
    case VT_R8:
    case VT_DATE:
      // VT_DATE can share this branch because a date is a double stored in the same place of the
      // union.
      return s + std::to_string(v.dblVal);
    case VT_R4:
      return s + std::to_string(v.fltVal);
    default:
      return s + std::to_string(v.llVal);
  }
}

// Strict equality: the tags must match first, so an I4 of 5 and an I2 of 5 differ. After that only
// the bytes belonging to the type are compared, so whatever lies in the rest of the union has no
// influence.
bool Same(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      // Compares by stored length, not up to a terminator, so embedded nulls count as content.
      return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
             std::u16string(a.bstrVal, SysStringLen(a.bstrVal)) == std::u16string(b.bstrVal, SysStringLen(b.bstrVal));
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
      return a.dblVal == b.dblVal;
    case VT_DATE:
      // Times are fractions of a day and may not come out exact. The tolerance of 1e-9 day is
      // about 0.09 milliseconds, far below the one second that the date texts resolve.
      return std::fabs(a.date - b.date) < 1e-9;
    case VT_DECIMAL:
      // Compares the representation and not the numeric value: 1.5 with scale 1 is not the same as
      // 1.50 with scale 2. This is how the table checks that "123.4500" keeps its trailing zeros
      // as 1234500 with scale 4.
      return a.decVal.Lo64 == b.decVal.Lo64 && a.decVal.Hi32 == b.decVal.Hi32 &&
             a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign;
    case VT_I1:
    case VT_UI1:
      // Signed and unsigned types of one width can share a comparison, because the tags are
      // already known to be equal and only the bits are left to check.
      return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return a.uiVal == b.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return a.ulVal == b.ulVal;
    // Reached by the 64-bit types, VT_I8, VT_UI8 and VT_CY, which fill the whole eight bytes.
    default:
      return a.ullVal == b.ullVal;
  }
}

// One row of the conversion table: the source, the requested type and flags, and what must come
// back.
struct Case {
  VARIANT from;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;       // expected result
  VARIANT expected;  // when hr is S_OK
};

Case Ok(VARIANT from, VARTYPE to, VARIANT expected, USHORT flags = 0) { return {from, to, flags, S_OK, expected}; }
// The expected value is only a filler here, since the loop compares values on success alone.
Case Fails(VARIANT from, VARTYPE to, HRESULT hr, USHORT flags = 0) { return {from, to, flags, hr, Empty()}; }

// Runs every row through VariantChangeType into a fresh variant. A failure message names the row
// by its index, so inserting a row shifts the numbers of those after it.
TEST(VariantChangeType, ConversionTable) {
  // NaN compares false with every bound, so a range check written as "below minimum or above
  // maximum" would let it through. Its row demands an overflow error instead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves round to the even neighbour in all number types: 2.5 gives 2, 3.5 gives 4, and the
  // currency text 0.00025 gives 2 units while 0.00035 gives 4. Anything past the half goes up, so
  // 2.5000001 gives 3. The range is judged after rounding: 2147483647.4 still fits VT_I4, and -0.5
  // becomes 0, but -0.6 becomes -1 and overflows VT_UI4. Text that is no number is a type
  // mismatch, while a number that is too large is an overflow.
  std::vector<Case> cases = {
      // integers and text
      Ok(I4(123), VT_BSTR, Str(u"123")),
      Ok(I4(-5), VT_BSTR, Str(u"-5")),
      Ok(I1(-128), VT_BSTR, Str(u"-128")),
      Ok(UI8(18446744073709551615ull), VT_BSTR, Str(u"18446744073709551615")),
      Ok(I8(-9223372036854775807LL - 1), VT_BSTR, Str(u"-9223372036854775808")),
      Ok(Str(u"42"), VT_I4, I4(42)),
      Ok(Str(u" -17 "), VT_I2, I2(-17)),
      Ok(Str(u"+8"), VT_UI1, UI1(8)),
      Ok(Str(u"1,234"), VT_I4, I4(1234)),
      Ok(Str(u"1e3"), VT_I4, I4(1000)),
      Ok(Str(u"2.5"), VT_I4, I4(2)),
      Ok(Str(u"3.5"), VT_I4, I4(4)),
      Ok(Str(u"-2.5"), VT_I4, I4(-2)),
      Ok(Str(u"2.5000001"), VT_I4, I4(3)),
      Ok(Str(u"255"), VT_UI1, UI1(255)),
      Ok(Str(u"9223372036854775807"), VT_I8, I8(9223372036854775807LL)),
      Ok(Str(u"18446744073709551615"), VT_UI8, UI8(18446744073709551615ull)),
      Fails(Str(u"40000"), VT_I2, DISP_E_OVERFLOW),
      Fails(Str(u"256"), VT_UI1, DISP_E_OVERFLOW),
      Fails(Str(u"-1"), VT_UI1, DISP_E_OVERFLOW),
      Fails(Str(u"9223372036854775808"), VT_I8, DISP_E_OVERFLOW),
      Fails(Str(u"1e30"), VT_I4, DISP_E_OVERFLOW),
      Fails(Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(u""), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(u"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH),
      Fails(Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH),
      // integers between themselves
      Ok(I4(65535), VT_UI2, UI2(65535)),
      Ok(UI4(4294967295u), VT_I8, I8(4294967295LL)),
      Ok(I2(-1), VT_I4, I4(-1)),
      Fails(I4(300), VT_UI1, DISP_E_OVERFLOW),
      Fails(I4(-1), VT_UI2, DISP_E_OVERFLOW),
      Fails(I4(-129), VT_I1, DISP_E_OVERFLOW),
      Fails(UI4(4294967295u), VT_I4, DISP_E_OVERFLOW),
      Fails(I8(-1), VT_UI8, DISP_E_OVERFLOW),
      // floating point
      Ok(R8(1.5), VT_BSTR, Str(u"1.5")),
      Ok(R8(0.1), VT_BSTR, Str(u"0.1")),
      Ok(R8(1.0 / 3), VT_BSTR, Str(u"0.333333333333333")),
      Ok(R8(123456789012345.0), VT_BSTR, Str(u"123456789012345")),
      Ok(R8(1e15), VT_BSTR, Str(u"1E+15")),
      Ok(R8(1e20), VT_BSTR, Str(u"1E+20")),
      Ok(R8(-2.5e-7), VT_BSTR, Str(u"-2.5E-07")),
      Ok(R8(0.0001), VT_BSTR, Str(u"0.0001")),
      Ok(R8(0.0), VT_BSTR, Str(u"0")),
      Ok(R4(0.1f), VT_BSTR, Str(u"0.1")),
      Ok(R4(3.14159274f), VT_BSTR, Str(u"3.141593")),
      Ok(Str(u"3.25"), VT_R8, R8(3.25)),
      Ok(Str(u"-1.5E+3"), VT_R8, R8(-1500.0)),
      Ok(Str(u".5"), VT_R4, R4(0.5f)),
      Fails(Str(u"1e400"), VT_R8, DISP_E_OVERFLOW),
      Fails(Str(u"1e39"), VT_R4, DISP_E_OVERFLOW),
      Fails(R8(1e39), VT_R4, DISP_E_OVERFLOW),
      Ok(R8(2.5), VT_I4, I4(2)),
      Ok(R8(3.5), VT_I4, I4(4)),
      Ok(R8(-0.5), VT_I4, I4(0)),
      Ok(R8(-1.5), VT_I2, I2(-2)),
      Ok(R8(2147483647.4), VT_I4, I4(2147483647)),
      Ok(R4(255.4f), VT_UI1, UI1(255)),
      Fails(R8(2147483648.0), VT_I4, DISP_E_OVERFLOW),
      Fails(R8(-0.6), VT_UI4, DISP_E_OVERFLOW),
      Fails(R8(nan), VT_I4, DISP_E_OVERFLOW),
      Ok(I4(7), VT_R8, R8(7.0)),
      Ok(I8(1LL << 53), VT_R8, R8(9007199254740992.0)),
      // Boolean
      Ok(Bool(true), VT_BSTR, Str(u"-1")),
      Ok(Bool(false), VT_BSTR, Str(u"0")),
      Ok(Bool(true), VT_BSTR, Str(u"True"), VARIANT_ALPHABOOL),
      Ok(Bool(false), VT_BSTR, Str(u"False"), VARIANT_ALPHABOOL),
      Ok(Bool(true), VT_BSTR, Str(u"True"), VARIANT_LOCALBOOL),
      Ok(Str(u"True"), VT_BOOL, Bool(true)),
      Ok(Str(u" FALSE "), VT_BOOL, Bool(false)),
      Ok(Str(u"0"), VT_BOOL, Bool(false)),
      Ok(Str(u"-1"), VT_BOOL, Bool(true)),
      Ok(Str(u"2.5"), VT_BOOL, Bool(true)),
      Fails(Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Ok(Bool(true), VT_I4, I4(-1)),
      Ok(Bool(true), VT_UI1, UI1(255)),
      Ok(Bool(true), VT_UI2, UI2(65535)),
      Ok(Bool(true), VT_R8, R8(-1.0)),
      Ok(Bool(false), VT_I2, I2(0)),
      Ok(I4(0), VT_BOOL, Bool(false)),
      Ok(I4(7), VT_BOOL, Bool(true)),
      Ok(R8(0.0), VT_BOOL, Bool(false)),
      Ok(R8(0.1), VT_BOOL, Bool(true)),
      // empty and null
      Ok(Empty(), VT_I4, I4(0)),
      Ok(Empty(), VT_BSTR, Str(u"")),
      Ok(Empty(), VT_BOOL, Bool(false)),
      Ok(Empty(), VT_R8, R8(0.0)),
      Ok(Empty(), VT_DATE, Date(0.0)),
      Ok(Empty(), VT_NULL, Null()),
      Ok(I4(5), VT_EMPTY, Empty()),
      Ok(Null(), VT_NULL, Null()),
      Fails(Null(), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Null(), VT_BSTR, DISP_E_TYPEMISMATCH),
      Fails(Null(), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(I4(1), VT_NULL, DISP_E_TYPEMISMATCH),
      // dates
      Ok(Date(46023.5), VT_BSTR, Str(u"01/01/2026 12:00:00")),
      Ok(Date(46023.0), VT_BSTR, Str(u"01/01/2026")),
      Ok(Date(0.25), VT_BSTR, Str(u"06:00:00")),
      Ok(Date(0.0), VT_BSTR, Str(u"00:00:00")),
      Ok(Date(-1.25), VT_BSTR, Str(u"12/29/1899 06:00:00")),
      Ok(Str(u"01/01/2026 12:00:00"), VT_DATE, Date(46023.5)),
      Ok(Str(u"1/1/2026"), VT_DATE, Date(46023.0)),
      Ok(Str(u"2026-01-01"), VT_DATE, Date(46023.0)),
      Ok(Str(u"2026-01-01T06:00:00"), VT_DATE, Date(46023.25)),
      Ok(Str(u"6:00 PM"), VT_DATE, Date(0.75)),
      Ok(Str(u"12:00 am"), VT_DATE, Date(0.0)),
      Ok(Str(u"12/30/1899"), VT_DATE, Date(0.0)),
      Fails(Str(u"13/01/2026"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(u"02/30/2026"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(u"25:00"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(u"tomorrow"), VT_DATE, DISP_E_TYPEMISMATCH),
      Ok(Date(46023.5), VT_R8, R8(46023.5)),
      Ok(R8(1.0), VT_DATE, Date(1.0)),
      Ok(I4(2), VT_DATE, Date(2.0)),
      Ok(Date(46023.7), VT_I4, I4(46024)),
      Fails(R8(3e6), VT_DATE, DISP_E_OVERFLOW),
      Fails(R8(-700000.0), VT_DATE, DISP_E_OVERFLOW),
      // currency
      Ok(I4(5), VT_CY, Cy(50000)),
      Ok(R8(1.23456), VT_CY, Cy(12346)),
      Ok(Str(u"0.00025"), VT_CY, Cy(2)),
      Ok(Str(u"0.00035"), VT_CY, Cy(4)),
      Ok(Str(u"-1234.5678"), VT_CY, Cy(-12345678)),
      Ok(Cy(15000), VT_BSTR, Str(u"1.5")),
      Ok(Cy(-12345678), VT_BSTR, Str(u"-1234.5678")),
      Ok(Cy(20000), VT_BSTR, Str(u"2")),
      Ok(Cy(10000), VT_I4, I4(1)),
      Ok(Cy(25000), VT_I4, I4(2)),
      Ok(Cy(35000), VT_I4, I4(4)),
      Ok(Cy(12345), VT_R8, R8(1.2345)),
      Fails(R8(1e15), VT_CY, DISP_E_OVERFLOW),
      Fails(Str(u"922337203685478"), VT_CY, DISP_E_OVERFLOW),
      // decimal
      Ok(I4(-42), VT_DECIMAL, Dec(42, 0, true)),
      Ok(Str(u"123.4500"), VT_DECIMAL, Dec(1234500, 4, false)),
      Ok(Str(u"79228162514264337593543950335"), VT_DECIMAL, Dec(0xFFFFFFFFFFFFFFFFull, 0, false, 0xFFFFFFFFu)),
      Fails(Str(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW),
      Ok(R8(0.1), VT_DECIMAL, Dec(1, 1, false)),
      Ok(Cy(15000), VT_DECIMAL, Dec(15000, 4, false)),
      Ok(Dec(12345, 2, false), VT_BSTR, Str(u"123.45")),
      Ok(Dec(12345, 2, true), VT_BSTR, Str(u"-123.45")),
      Ok(Dec(12345, 2, false), VT_I4, I4(123)),
      Ok(Dec(25, 1, false), VT_I4, I4(2)),
      Ok(Dec(35, 1, true), VT_I4, I4(-4)),
      Ok(Dec(0, 0, false, 1), VT_R8, R8(18446744073709551616.0)),
      Fails(Dec(0, 0, false, 1), VT_I8, DISP_E_OVERFLOW),
      // objects and errors
      Fails(Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(I4(5), VT_ERROR, DISP_E_TYPEMISMATCH),
      Ok(Error(E_FAIL), VT_ERROR, Error(E_FAIL)),
      Fails(I4(5), VT_UNKNOWN, DISP_E_TYPEMISMATCH),
      Fails(Str(u"x"), VT_DISPATCH, DISP_E_TYPEMISMATCH),
      // types that are not conversion targets
      Fails(I4(5), VT_VARIANT, DISP_E_BADVARTYPE),
      Fails(I4(5), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE),
      Fails(I4(5), 0x55, DISP_E_BADVARTYPE),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Case& c = cases[i];
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << "case " << i << ": " << Describe(c.from) << " -> " << c.to;
    // The value is compared only when the result code was the expected success; otherwise the
    // check above has already reported the row.
    if (SUCCEEDED(hr) && hr == c.hr) {
      EXPECT_TRUE(Same(out, c.expected)) << "case " << i << ": " << Describe(c.from) << " -> " << Describe(out)
                                         << ", expected " << Describe(c.expected);
    }
    // out began empty, so after a failed conversion it must still be empty: no half-written result
    // may remain.
    if (FAILED(c.hr)) {
      EXPECT_EQ(out.vt, VT_EMPTY) << "case " << i;
    }
    // Frees only what the conversion produced. The source and expected strings stay with the list
    // until after the loop.
    VariantClear(&out);
  }
  for (BSTR b : Texts()) SysFreeString(b);
  // Dropping the freed pointers keeps a repeated run of this test in the same process from freeing
  // them again.
  Texts().clear();
}

TEST(VariantChangeType, FailureLeavesTheDestinationAlone) {
  VARIANT dest;
  VariantInit(&dest);
  dest.vt = VT_BSTR;
  dest.bstrVal = SysAllocString(u"keep");
  // Keeps the pointer so the check can tell that the very same allocation survived, not merely an
  // equal text.
  BSTR kept = dest.bstrVal;
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocString(u"not a number");
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_EQ(dest.bstrVal, kept);
  VariantClear(&dest);
  VariantClear(&src);
}

TEST(VariantChangeType, InPlaceAndThroughReferences) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12");
  // Source and destination are one variant, so the string has to be read before it is released and
  // overwritten by the number. The way back, from 12 to "12", replaces a value that owns nothing.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(v.bstrVal), u"12");
  VariantClear(&v);

  LONG target = 77;
  VARIANT ref;
  VariantInit(&ref);
  // The variant holds only the address of target, so the conversion must follow the pointer to
  // find 77.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &target;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"77");
  VariantClear(&out);
  // Converting a reference in place replaces it with the value; the referenced data stays.
  ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_R8), S_OK);
  EXPECT_EQ(ref.vt, VT_R8);
  EXPECT_EQ(ref.dblVal, 77.0);
  EXPECT_EQ(target, 77);
}

TEST(VariantChangeType, ObjectsUseTheirValueProperty) {
  Counted obj;
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_DISPATCH;
  // src borrows the object without AddRef and is never cleared, so the counts checked below come
  // from the conversions alone.
  src.pdispVal = &obj;
  VARIANT out;
  VariantInit(&out);
  // The object has no text of its own: the default property yields the VT_I4 42, which is then
  // converted to the string.
  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"42");
  VariantClear(&out);
  // The flag forbids asking for the default property, and without it an object has no number to
  // offer.
  EXPECT_EQ(VariantChangeType(&out, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // Between object types: a query for the interface.
  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&obj));
  // One reference for the test and one for out. The query back to VT_DISPATCH adds a third, which
  // clearing back gives up again.
  EXPECT_EQ(obj.refs, 2u);
  VARIANT back;
  VariantInit(&back);
  ASSERT_EQ(VariantChangeType(&back, &out, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  VariantClear(&back);
  obj.dispatch = false;
  // The object now answers the query with E_NOINTERFACE, and the conversion reports that as a type
  // mismatch. No reference may leak on this path, or the final count would not return to 1.
  EXPECT_EQ(VariantChangeType(&back, &out, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  VariantClear(&out);
  EXPECT_EQ(obj.refs, 1u);
}

TEST(VariantChangeType, ArraysOnlyToTheSameType) {
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_ARRAY | VT_I4;
  src.parray = SafeArrayCreateVector(VT_I4, 0, 3);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_ARRAY | VT_I4), S_OK);
  // The copy must have its own descriptor, because both variants are cleared and each clear
  // destroys its array.
  EXPECT_NE(out.parray, src.parray);
  EXPECT_EQ(out.parray->rgsabound[0].cElements, 3u);
  VariantClear(&out);
  EXPECT_EQ(VariantChangeType(&out, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out, &src, 0, VT_ARRAY | VT_BSTR), DISP_E_TYPEMISMATCH);
  VariantClear(&src);
}

TEST(Variant, ClearFreesWhatTheVariantOwns) {
  Counted obj;
  // Gives the variant a reference of its own, making two. VariantClear releases that one and
  // leaves the test's.
  obj.AddRef();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = &obj;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(obj.refs, 1u);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"freed by VariantClear");  // the leak checker would see it otherwise
  EXPECT_EQ(VariantClear(&v), S_OK);

  // References are not owned.
  IUnknown* held = &obj;
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = &held;
  // Clearing a by-reference variant drops the address only; releasing the object behind it would
  // bring the count to 0.
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(obj.refs, 1u);

  v.vt = 0x7F;
  v.lVal = 3;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  // An unknown type is refused and the variant left as it was, tag included.
  EXPECT_EQ(v.vt, 0x7F);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, ClearRefusesALockedArray) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
  // A locked array cannot be destroyed. The variant keeps its tag and thus its ownership, so the
  // same call succeeds once the lock is gone.
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyIsDeep) {
  // The null in the middle shows whether the copy goes by the stored length: one that stopped at a
  // terminator would have length 1, not 3.
  const OLECHAR text[] = {u'a', 0, u'b'};
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocStringLen(text, 3);
  VARIANT dst;
  VariantInit(&dst);
  dst.vt = VT_BSTR;
  // The destination already owns a string, which VariantCopy has to free before storing the new
  // one.
  dst.bstrVal = SysAllocString(u"replaced");
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_EQ(SysStringLen(dst.bstrVal), 3u);
  EXPECT_EQ(std::u16string(dst.bstrVal, 3), std::u16string(text, 3));
  // Copying a variant onto itself must not free the string first, since that would destroy the
  // source as well.
  EXPECT_EQ(VariantCopy(&dst, &dst), S_OK);
  VariantClear(&dst);
  VariantClear(&src);

  Counted obj;
  src.vt = VT_DISPATCH;
  // Borrowed without AddRef. src is later given a new tag rather than cleared, so the test's own
  // reference is not released.
  src.pdispVal = &obj;
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_EQ(obj.refs, 2u);
  VariantClear(&dst);
  EXPECT_EQ(obj.refs, 1u);

  src.vt = VT_ARRAY | VT_BSTR;
  // The lower bound is 1 and the length 2, so the valid indices are 1 and 2, and index 2 lies at
  // pvData[1].
  src.parray = SafeArrayCreateVector(VT_BSTR, 1, 2);
  LONG i = 2;
  BSTR item = SysAllocString(u"two");
  SafeArrayPutElement(src.parray, &i, item);
  // SafeArrayPutElement stores its own copy of the string, so item remains the caller's to free.
  // SafeArrayGetElement likewise hands out a copy, which is freed below.
  SysFreeString(item);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(dst.parray, &i, &got), S_OK);
  EXPECT_EQ(std::u16string(got), u"two");
  SysFreeString(got);
  BSTR* a = static_cast<BSTR*>(src.parray->pvData);
  BSTR* b = static_cast<BSTR*>(dst.parray->pvData);
  // Different pointers in the slot for index 2 show that the strings themselves were copied, not
  // just the array of pointers.
  EXPECT_NE(a[1], b[1]);
  VariantClear(&dst);
  VariantClear(&src);

  src.vt = 0x7F;
  EXPECT_EQ(VariantCopy(&dst, &src), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyIndFollowsOneReference) {
  BSTR text = SysAllocString(u"by reference");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  // The result owns a new string, so clearing out leaves text intact for the checks that follow.
  EXPECT_NE(out.bstrVal, text);
  EXPECT_EQ(std::u16string(out.bstrVal), u"by reference");
  VariantClear(&out);

  // VariantCopy keeps the reference.
  ASSERT_EQ(VariantCopy(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR | VT_BYREF);
  EXPECT_EQ(out.pbstrVal, &text);
  // Releases nothing, as out holds just the address; text stays valid until it is freed at the end
  // of the test.
  VariantClear(&out);

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_R8;
  inner.dblVal = 2.5;
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  ASSERT_EQ(VariantCopyInd(&out, &outer), S_OK);
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 2.5);

  DECIMAL d{};
  d.Lo64 = 5;
  d.scale = 1;
  // ref can be retagged without a clear because a reference owns nothing. The decimal behind it is
  // 5 with scale 1, that is 0.5.
  ref.vt = VT_DECIMAL | VT_BYREF;
  ref.pdecVal = &d;
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_DECIMAL);
  EXPECT_EQ(out.decVal.Lo64, 5u);
  EXPECT_EQ(out.decVal.scale, 1);

  VARIANT twice;
  VariantInit(&twice);
  twice.vt = VT_VARIANT | VT_BYREF;
  twice.pvarVal = &outer;
  // twice points to outer, which is itself a reference to inner. Only one level may be followed,
  // so this chain is refused rather than resolved to 2.5.
  EXPECT_EQ(VariantCopyInd(&out, &twice), E_INVALIDARG);
  SysFreeString(text);
}

// The whole part of a date counts days from 30 December 1899 and the fraction is the time of day,
// which runs forward even for negative dates: -1.25 is one day earlier at 06:00, not 18:00 two
// days earlier. The rows for the years 100 and 9999 are the ends of the range. dayOfWeek counts
// from Sunday as 0, so 6 is Saturday.
TEST(VariantTime, SystemTimeRoundTrips) {
  struct Case {
    WORD y, mo, d, h, mi, s;
    double date;
    WORD dayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0, 6},       {1900, 1, 1, 0, 0, 0, 2.0, 1},
      {2026, 1, 1, 12, 0, 0, 46023.5, 4},   {1899, 12, 29, 6, 0, 0, -1.25, 5},
      {100, 1, 1, 0, 0, 0, -657434.0, 5},   {9999, 12, 31, 0, 0, 0, 2958465.0, 5},
      {2000, 2, 29, 18, 0, 0, 36585.75, 2},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    st.wYear = c.y;
    st.wMonth = c.mo;
    st.wDay = c.d;
    st.wHour = c.h;
    st.wMinute = c.mi;
    st.wSecond = c.s;
    st.wMilliseconds = 999;  // ignored
    // Differs from every expected date, so a call that reports success without writing the result
    // is noticed.
    double v = -1;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &v)) << c.y;
    EXPECT_DOUBLE_EQ(v, c.date) << c.y << "-" << c.mo << "-" << c.d;
    SYSTEMTIME back{};
    // Starts from the table's date rather than from v, so an error in one direction cannot cancel
    // out in the other.
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.wYear, c.y);
    EXPECT_EQ(back.wMonth, c.mo);
    EXPECT_EQ(back.wDay, c.d);
    EXPECT_EQ(back.wHour, c.h);
    EXPECT_EQ(back.wMinute, c.mi);
    EXPECT_EQ(back.wSecond, c.s);
    EXPECT_EQ(back.wMilliseconds, 0);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(VariantTime, RoundsToTheSecondAndRejectsBadDates) {
  SYSTEMTIME st{};
  // 23:59:59.7 rounds into the next day.
  ASSERT_TRUE(VariantTimeToSystemTime(46023.0 + (86399.7 / 86400.0), &st));
  // 46023 is 1 January 2026. The time rounds to 86400 seconds, a full day, which must carry into
  // the date instead of showing as hour 24.
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wHour, 0);
  // One day past 31 December 9999 (2958465); the next check is one day before 1 January 100
  // (-657434).
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
  SYSTEMTIME bad{};
  double v;
  // SYSTEMTIME lists the day of the week before the day, so the third number is the weekday and
  // the fourth the day of the month.
  bad = {2026, 2, 0, 29, 0, 0, 0, 0};  // 29 February of a common year
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &v));
  bad = {2026, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &v));
  // Year 99 lies just below the first supported year, 100, and is not taken as 1999.
  bad = {99, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &v));
  // Hours run from 0 to 23; 24 is refused rather than carried into the next day.
  bad = {2026, 1, 0, 1, 24, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &v));
}

}  // namespace
