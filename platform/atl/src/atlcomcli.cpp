// The smart types' out-of-line parts: string appends, variant comparison and the variant stream
// form, and the dispatch driver's calls.
#include <atlcomcli.h>

#include <cstring>
#include <vector>

#include "win32/text.h"

namespace ATL {

namespace {

// Implements string, variant and dispatch helpers over the system's BSTR, VARIANT and IDispatch
// calls. A variant is streamed as a two-byte type followed by nothing, by a scalar's bytes, or by
// a four-byte count and UTF-16 text; numbers are stored low byte first. WriteToStream,
// ReadFromStream and GetSizeMax must agree on that layout. Dispatch calls all pass through
// CComDispatchDriver::Call, which expects its arguments already in reverse order.
constexpr ULONG kMaxStreamString = 1048576;  // bytes, terminator included

// A stream may report success after delivering fewer bytes than asked, so a short read is turned
// into an error here.
HRESULT ReadExact(IStream* s, void* buf, ULONG n) {
  ULONG got = 0;
  HRESULT hr = s->Read(buf, n, &got);
  if (FAILED(hr)) return hr;
  return got == n ? S_OK : STG_E_READFAULT;
}

HRESULT WriteExact(IStream* s, const void* buf, ULONG n) {
  ULONG put = 0;
  HRESULT hr = s->Write(buf, n, &put);
  if (FAILED(hr)) return hr;
  return put == n ? S_OK : STG_E_WRITEFAULT;
}

// Writes the low n bytes, lowest first: 0x0102 with n 2 gives 02 01. n must not exceed 8, the size
// of the value; GetLE is the inverse.
void PutLE(BYTE* out, ULONGLONG v, ULONG n) {
  for (ULONG i = 0; i < n; ++i) out[i] = BYTE(v >> (8 * i));
}

ULONGLONG GetLE(const BYTE* in, ULONG n) {
  ULONGLONG v = 0;
  for (ULONG i = 0; i < n; ++i) v |= ULONGLONG(in[i]) << (8 * i);
  return v;
}

}  // namespace

// ---- CComBSTR ----

CComBSTR::CComBSTR(LPCSTR s) {
  // A null source leaves the string null; an empty one allocates an empty BSTR.
  if (!s) return;
  std::u16string w = win32::Utf8ToUtf16(s);
  m_str = ::SysAllocStringLen(w.data(), UINT(w.size()));
}

bool CComBSTR::operator==(LPCOLESTR s) const {
  unsigned n = Length();
  size_t m = 0;
  if (s)
    while (s[m]) ++m;
  // With either side null, the two are equal when neither has characters.
  if (!m_str || !s) return n == 0 && m == 0;  // a null BSTR is an empty string
  // Compares by length first, so a BSTR with an embedded null does not equal the shorter text
  // before it.
  return n == m && std::memcmp(m_str, s, n * sizeof(OLECHAR)) == 0;
}

HRESULT CComBSTR::CopyTo(VARIANT* out) const {
  if (!out) return E_POINTER;
  VariantInit(out);
  out->bstrVal = Copy();
  // The type is still VT_EMPTY at this point, so a failed copy leaves a variant that can be
  // cleared.
  if (m_str && !out->bstrVal) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR s, int len) {
  if (len < 0) return E_INVALIDARG;
  // Adding nothing succeeds without allocating, so a null string stays null.
  if (len == 0) return S_OK;
  unsigned n = Length();
  BSTR r = ::SysAllocStringLen(nullptr, n + UINT(len));
  if (!r) return E_OUTOFMEMORY;
  if (n) std::memcpy(r, m_str, n * sizeof(OLECHAR));
  // Copied before the old string is freed, so s may point into this very string.
  std::memcpy(r + n, s, size_t(len) * sizeof(OLECHAR));
  ::SysFreeString(m_str);
  m_str = r;
  return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR s) {
  int n = 0;
  if (s)
    while (s[n]) ++n;
  return Append(s, n);
}

// Changes the letters A to Z in place; other characters, accented letters included, stay as they
// are.
HRESULT CComBSTR::ToLower() {
  for (unsigned i = 0; i < Length(); ++i)
    if (m_str[i] < 0x80 && m_str[i] >= u'A' && m_str[i] <= u'Z') m_str[i] = OLECHAR(m_str[i] - u'A' + u'a');
  return S_OK;
}

HRESULT CComBSTR::ToUpper() {
  for (unsigned i = 0; i < Length(); ++i)
    if (m_str[i] >= u'a' && m_str[i] <= u'z') m_str[i] = OLECHAR(m_str[i] - u'a' + u'A');
  return S_OK;
}

std::string CComBSTR::ToUtf8() const { return win32::Utf16ToUtf8(std::u16string_view(m_str ? m_str : u"", Length())); }

// ---- CComVariant ----

CComVariant::CComVariant(LPCSTR s) {
  ::VariantInit(this);
  // Unlike the CComBSTR constructor, null text gives an empty string here, still typed VT_BSTR.
  std::u16string w = win32::Utf8ToUtf16(s ? s : "");
  bstrVal = ::SysAllocStringLen(w.data(), UINT(w.size()));
  vt = VT_BSTR;
}

// Stores v cut to the width of the type: 300 as VT_UI1 becomes 44. VT_BOOL takes the number as
// given, so VARIANT_TRUE has to arrive as -1. A type not listed becomes VT_I4.
void CComVariant::SetInt(LONGLONG v, VARTYPE t) {
  ::VariantInit(this);
  switch (t) {
    case VT_I1:
    case VT_UI1:
      bVal = BYTE(v);
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      iVal = SHORT(v);
      break;
    case VT_I8:
    case VT_UI8:
      llVal = v;
      break;
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
    case VT_UI4:
      lVal = LONG(v);
      break;
    default:
      t = VT_I4;
      lVal = LONG(v);
      break;
  }
  vt = t;
}

bool CComVariant::operator==(const VARIANT& o) const {
  // No conversion takes place: 5 as VT_I2 differs from 5 as VT_I4.
  if (vt != o.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      UINT a = ::SysStringByteLen(bstrVal), b = ::SysStringByteLen(o.bstrVal);
      return a == b && (a == 0 || std::memcmp(bstrVal, o.bstrVal, a) == 0);
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // Compares the pointers themselves, without asking the objects for their identity.
      return punkVal == o.punkVal;
    default: {
      ULONG n = zr::VariantScalarSize(vt);
      if (n) return std::memcmp(&llVal, &o.llVal, n) == 0;
      return std::memcmp(&llVal, &o.llVal, sizeof(void*)) == 0;
    }
  }
}

HRESULT CComVariant::CopyTo(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  *out = ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), ::SysStringByteLen(bstrVal));
  // A null result is a failure just when there was a string to copy.
  return *out || !bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CComVariant::WriteToStream(IStream* stream) const {
  if (!stream) return E_INVALIDARG;
  BYTE head[2];
  PutLE(head, vt, 2);
  HRESULT hr = WriteExact(stream, head, 2);
  if (FAILED(hr) || vt == VT_EMPTY || vt == VT_NULL) return hr;
  if (ULONG n = zr::VariantScalarSize(vt)) {
    BYTE data[8];
    ULONGLONG v = 0;
    std::memcpy(&v, &llVal, n);
    PutLE(data, v, n);
    return WriteExact(stream, data, n);
  }
  // Everything else travels as its text.
  CComVariant text;
  const VARIANT* src = this;
  if (vt != VT_BSTR) {
    hr = ::VariantChangeType(&text, this, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    src = &text;
  }
  BSTR s = src->bstrVal;
  // The count includes the terminator: "ab" is written as type 08 00, count 06 00 00 00, then 61
  // 00 62 00 00 00. A null BSTR has count 0, an empty one count 2.
  ULONG bytes = s ? ::SysStringByteLen(s) + ULONG(sizeof(OLECHAR)) : 0;
  BYTE count[4];
  PutLE(count, bytes, 4);
  hr = WriteExact(stream, count, 4);
  if (FAILED(hr) || bytes == 0) return hr;
  std::vector<BYTE> data(bytes);
  ULONG chars = bytes / 2;
  // Stops before the last unit; the vector starts zeroed, so that unit is the terminator.
  for (ULONG i = 0; i + 1 < chars; ++i) PutLE(&data[2 * i], s[i], 2);
  return WriteExact(stream, data.data(), bytes);
}

HRESULT CComVariant::ReadFromStream(IStream* stream) {
  if (!stream) return E_INVALIDARG;
  BYTE head[2];
  HRESULT hr = ReadExact(stream, head, 2);
  if (FAILED(hr)) return hr;
  VARTYPE type = VARTYPE(GetLE(head, 2));
  // Everything is read into this local and moved over at the end, so a failed read leaves the
  // current value unchanged.
  CComVariant value;
  if (type == VT_EMPTY || type == VT_NULL) {
    value.vt = type;
  } else if (ULONG n = zr::VariantScalarSize(type)) {
    BYTE data[8];
    hr = ReadExact(stream, data, n);
    if (FAILED(hr)) return hr;
    ULONGLONG v = GetLE(data, n);
    std::memcpy(&value.llVal, &v, n);
    value.vt = type;
  } else {
    BYTE count[4];
    hr = ReadExact(stream, count, 4);
    if (FAILED(hr)) return hr;
    ULONG bytes = ULONG(GetLE(count, 4));
    // A count that cannot hold UTF-16 text with its terminator, or an oversized one, is damage.
    if (bytes == 1 || bytes > kMaxStreamString || (bytes % 2) != 0) return E_INVALIDARG;
    std::vector<BYTE> data(bytes);
    if (bytes) {
      hr = ReadExact(stream, data.data(), bytes);
      if (FAILED(hr)) return hr;
    }
    // Drops the terminator: 6 bytes give 2 characters. A count of 0 gives an empty string, so a
    // null BSTR comes back as an empty one.
    UINT chars = bytes ? UINT(bytes / 2 - 1) : 0;
    BSTR s = ::SysAllocStringLen(nullptr, chars);
    if (!s) return E_OUTOFMEMORY;
    for (UINT i = 0; i < chars; ++i) s[i] = OLECHAR(GetLE(&data[2 * i], 2));
    value.vt = VT_BSTR;
    value.bstrVal = s;
    // Other types were written as text, so the text is converted back to the type named in the
    // stream.
    if (type != VT_BSTR) {
      hr = ::VariantChangeType(&value, &value, 0, type);
      if (FAILED(hr)) return hr;
    }
  }
  *this = std::move(value);
  return S_OK;
}

HRESULT CComVariant::GetSizeMax(ULARGE_INTEGER* size) const {
  if (!size) return E_POINTER;
  ULONGLONG n = 2;
  if (ULONG f = zr::VariantScalarSize(vt)) {
    n += f;
  } else if (vt == VT_BSTR) {
    // Type, count, text and terminator: "ab" needs 2 + 4 + 4 + 2 = 12 bytes, as WriteToStream
    // produces.
    n += 4 + (bstrVal ? ::SysStringByteLen(bstrVal) + 2 : 0);
  } else if (vt != VT_EMPTY && vt != VT_NULL) {
    CComVariant text;
    // A value that cannot become text counts for its type alone, and the call still succeeds.
    if (SUCCEEDED(::VariantChangeType(&text, this, 0, VT_BSTR))) n += 4 + ::SysStringByteLen(text.bstrVal) + 2;
  }
  size->QuadPart = n;
  return S_OK;
}

// ---- CComDispatchDriver ----

HRESULT CComDispatchDriver::Call(DISPID id, WORD flags, VARIANT* reversed, UINT n, VARIANT* result) const {
  if (!p) return E_POINTER;
  DISPPARAMS dp = {reversed, nullptr, n, 0};
  // A property put must name its new value with this id. The variable has to live until Invoke
  // returns, because dp points to it.
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    dp.rgdispidNamedArgs = &put;
    dp.cNamedArgs = 1;
  }
  // result must be initialised beforehand, since clearing releases whatever it holds.
  if (result) VariantClear(result);  // an initialised variant, whose old value goes
  return p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, nullptr, nullptr);
}

HRESULT CComDispatchDriver::PutProperty(DISPID id, VARIANT* value) const {
  return Call(id, DISPATCH_PROPERTYPUT, value, 1, nullptr);
}

HRESULT CComDispatchDriver::InvokeN(DISPID id, VARIANT* args, int n, VARIANT* result) const {
  if (n < 0 || (n && !args)) return E_INVALIDARG;
  std::vector<VARIANT> reversed(size_t(n) + 1);
  // IDispatch takes the last argument first: with three arguments, args[0] goes to reversed[2].
  // The plain VARIANT copies are not cleared, so the caller keeps ownership.
  for (int i = 0; i < n; ++i) reversed[size_t(n - 1 - i)] = args[i];  // borrowed, not copied
  // Both flags are passed, so one call can reach a method or read a property that takes arguments.
  return Call(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, n ? reversed.data() : nullptr, UINT(n), result);
}

}  // namespace ATL
