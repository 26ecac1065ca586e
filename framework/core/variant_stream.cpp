/*
 * Moves a VARIANT to and from a flat byte record on a stream. Writer and reader mirror each other:
 * the type tag goes first and then selects no data, a fixed-size scalar or a string, and types
 * outside these travel as text. No state is kept between calls, so the reader must start exactly
 * where a writer started.
 */
#include "core/variant_stream.h"

#include <cstring>

namespace {

// Counts the terminator too, so the longest string read back has 524287 characters.
constexpr ULONG kMaxStringBytes = 1048576;

// A stream may report success for a short write, so the count is compared as well.
HRESULT WriteAll(IStream* stream, const void* data, ULONG count) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, count, &written);
  if (FAILED(hr)) return hr;
  return written == count ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadAll(IStream* stream, void* data, ULONG count) {
  ULONG read = 0;
  HRESULT hr = stream->Read(data, count, &read);
  if (FAILED(hr)) return hr;
  return read == count ? S_OK : E_FAIL;
}

// Takes at most 8 bytes, the size of the buffer; 0x0102 in 2 bytes goes out as 02 01.
HRESULT WriteLE(IStream* stream, ULONGLONG v, ULONG bytes) {
  BYTE b[8];
  for (ULONG i = 0; i < bytes; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  return WriteAll(stream, b, bytes);
}

HRESULT ReadLE(IStream* stream, ULONGLONG* v, ULONG bytes) {
  BYTE b[8];
  HRESULT hr = ReadAll(stream, b, bytes);
  if (FAILED(hr)) return hr;
  ULONGLONG r = 0;
  for (ULONG i = 0; i < bytes; ++i) r |= static_cast<ULONGLONG>(b[i]) << (8 * i);
  *v = r;
  return S_OK;
}

// A null string stores count 0 and an empty one count 2, so they stay distinct; "ab" stores 6.
HRESULT WriteBstr(IStream* stream, BSTR text) {
  if (!text) return WriteLE(stream, 0, 4);
  ULONG bytes = SysStringByteLen(text) + sizeof(OLECHAR);
  HRESULT hr = WriteLE(stream, bytes, 4);
  if (FAILED(hr)) return hr;
  return WriteAll(stream, text, bytes);
}

// A new string (null for a stored null string) in *out.
HRESULT ReadBstr(IStream* stream, BSTR* out) {
  ULONGLONG count = 0;
  HRESULT hr = ReadLE(stream, &count, 4);
  if (FAILED(hr)) return hr;
  *out = nullptr;
  if (count == 0) return S_OK;
  if (count == 1 || count > kMaxStringBytes) return E_FAIL;
  ULONG bytes = static_cast<ULONG>(count);
  // The allocation adds a terminator beyond the given length, so all the counted bytes fit: count
  // 6 gives length 4 and room for 6.
  BSTR text = SysAllocStringByteLen(nullptr, bytes - sizeof(OLECHAR));
  if (!text) return E_OUTOFMEMORY;
  hr = ReadAll(stream, text, bytes);
  if (FAILED(hr)) {
    SysFreeString(text);
    return hr;
  }
  // The stored terminator is not trusted.
  reinterpret_cast<BYTE*>(text)[bytes - 2] = 0;
  reinterpret_cast<BYTE*>(text)[bytes - 1] = 0;
  *out = text;
  return S_OK;
}

}  // namespace

HRESULT ZRWriteVariantToStream(IStream* stream, const VARIANT& value) {
  if (!stream) return E_POINTER;
  VARTYPE vt = value.vt;
  HRESULT hr = WriteLE(stream, vt, 2);
  if (FAILED(hr)) return hr;
  if (vt == VT_EMPTY || vt == VT_NULL) return S_OK;
  if (ULONG size = zr::VariantScalarSize(vt)) {
    ULONGLONG data = 0;
    // The scalar members of the union start at one address, so bVal reaches whichever is in use.
    std::memcpy(&data, &value.bVal, size);
    return WriteLE(stream, data, size);
  }
  if (vt == VT_BSTR) return WriteBstr(stream, value.bstrVal);
  VARIANT text;
  VariantInit(&text);
  hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
  if (FAILED(hr)) return hr;
  hr = WriteBstr(stream, text.bstrVal);
  VariantClear(&text);
  return hr;
}

HRESULT ZRReadVariantFromStream(IStream* stream, VARIANT* value) {
  if (!stream || !value) return E_POINTER;
  ULONGLONG type = 0;
  HRESULT hr = ReadLE(stream, &type, 2);
  if (FAILED(hr)) return hr;
  VARTYPE vt = static_cast<VARTYPE>(type);
  VARIANT result;
  VariantInit(&result);
  if (vt == VT_EMPTY || vt == VT_NULL) {
    result.vt = vt;
  } else if (ULONG size = zr::VariantScalarSize(vt)) {
    ULONGLONG data = 0;
    hr = ReadLE(stream, &data, size);
    if (FAILED(hr)) return hr;
    result.vt = vt;
    std::memcpy(&result.bVal, &data, size);
  } else {
    BSTR text = nullptr;
    hr = ReadBstr(stream, &text);
    if (FAILED(hr)) return hr;
    result.vt = VT_BSTR;
    result.bstrVal = text;
    if (vt != VT_BSTR) {
      // Converting in place is allowed; on failure the text is still held and must be cleared.
      hr = VariantChangeType(&result, &result, 0, vt);
      if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
      }
    }
  }
  // Frees what the caller's variant held, so it must have been initialised.
  VariantClear(value);
  *value = result;
  return S_OK;
}
