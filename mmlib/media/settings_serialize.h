// CSerialize: writes and reads the library's settings texts.
//
// A text starts with its root start tag and CR LF in 8-bit characters; after it every character
// is one byte when the root's version is 1 and two bytes (UTF-16 little-endian) for any other
// version. Parameters are lines <PARAM name="%s" value="%s"/>; the saved state of a filter is
// an element with clsid, moniker and data attributes and its property bag as PARAM lines. The
// reader takes no escapes and no entities: a value runs to the next quote of the kind that
// opened it. Texts written through WriteString and the writers below have a 16-bit body.
//
// The back ends (files, streams, memory handles, strings, asynchronous readers) are in
// settings_backends.h. One object serves one save or one load on the calling thread.
#pragma once

#include <objbase.h>
#include <objidl.h>
#include <oleauto.h>
#include <windows.h>

#include "media/settings_tag.h"

class CParamBag;

class CSerialize {
 public:
  CSerialize() = default;
  CSerialize(const CSerialize&) = delete;
  CSerialize& operator=(const CSerialize&) = delete;

  // The medium. Read reports a short count (S_OK) at the end of the data.
  virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual ~CSerialize();

  // ---- writing ----
  // The text's bytes without terminator; a short write gives E_FAIL.
  HRESULT WriteStringA(LPCSTR text);
  // Two bytes a character, little-endian.
  HRESULT WriteString(LPCWSTR text);
  HRESULT WriteParam(LPCWSTR name, LPCWSTR value);
  HRESULT WriteParamString(LPCWSTR name, LPCWSTR value) { return WriteParam(name, value); }
  HRESULT WriteParamBool(LPCWSTR name, BOOL value);
  HRESULT WriteParamInt(LPCWSTR name, LONG value);
  HRESULT WriteParamDouble(LPCWSTR name, double value);
  // One object element: the object's state (if given) captured into a bag first.
  HRESULT WriteObjectTag(LPCWSTR element, LPCWSTR moniker, IUnknown* object);
  HRESULT WriteMonikerObjectTag(LPCWSTR element, IMoniker* moniker, IUnknown* object);
  // Collection elements (settings_collections.h): the selected item of a compressor-kind
  // collection, or every item of a processor chain.
  template <class Collection>
  HRESULT WriteSelectedItem(LPCWSTR element, Collection* collection);
  template <class Collection>
  HRESULT WriteItemList(LPCWSTR element, Collection* collection);

  // ---- reading ----
  // S_OK for a whole character, S_FALSE at the end of the data.
  HRESULT ReadChar(WCHAR* ch);
  // Reads the next tag into `tag` (the current tag when none); any result but S_OK leaves it
  // cleared. S_FALSE at the end of the data or for a value without an opening quote.
  HRESULT ReadTag(CSerializeTag* tag = nullptr);
  // Reads up to the end tag of `name`, nested elements included.
  HRESULT SkipElement(LPCWSTR name, CSerializeTag* tag = nullptr);
  // 8-bit width again; reads up to a start or empty-element tag named `root`.
  HRESULT FindRoot(LPCWSTR root, CSerializeTag* tag = nullptr);
  // Finds the root and accepts its version (S_FALSE when missing or above `highestVersion`);
  // then the first tag inside it becomes the current tag.
  HRESULT BeginRead(LPCWSTR root, LONG highestVersion);
  // S_FALSE at the parent's end tag; otherwise skips the current element and reads the next tag.
  HRESULT NextTag(LPCWSTR parent);

  // Typed readers of the current tag: S_FALSE unless it is <PARAM name="name" value="..."/>.
  // A result other than S_OK leaves the output untouched.
  // The value as a new text (free it with CoTaskMemFree).
  HRESULT ReadParam(LPCWSTR name, LPWSTR* value);
  HRESULT ReadParamBool(LPCWSTR name, BOOL* value);
  HRESULT ReadParamInt(LPCWSTR name, LONG* value);
  HRESULT ReadParamDouble(LPCWSTR name, double* value);
  HRESULT ReadParamBSTR(LPCWSTR name, BSTR* value);
  // One object element into `bag`; the moniker text (free it with CoTaskMemFree) when asked for.
  // S_FALSE unless the current tag is a start tag named `element`.
  HRESULT ReadObjectTag(LPCWSTR element, LPWSTR* moniker, CParamBag* bag);
  // An object element back into a collection (settings_collections.h).
  template <class Collection>
  HRESULT ReadSelectedItem(LPCWSTR element, Collection* collection);
  template <class Collection>
  HRESULT ReadItemList(LPCWSTR element, Collection* registered, Collection* chain, BOOL* chainCleared);

  const CSerializeTag& CurrentTag() const { return m_tag; }
  bool WideCharacters() const { return m_wide; }

 private:
  HRESULT WriteLine(const std::u16string& line);
  static HRESULT AppendAttribute(std::u16string& line, LPCWSTR name, LPCWSTR value);
  HRESULT WriteObjectTagTo(LPCWSTR element, LPCWSTR moniker, CParamBag& bag);

  CSerializeTag m_tag;
  bool m_wide = false;  // the read side's character width: 16-bit after a version other than 1
};

// Texts of settings values.
namespace settings_text {
// Decimal with whitespace before and an optional sign; no digits give 0; saturating.
LONG ParseDecimal(LPCWSTR text);
// Base from the prefix (0x hexadecimal, 0 octal, else decimal); saturating; no digits give 0.
LONG ParseInteger(LPCWSTR text);
// TRUE, YES, ON (without regard to case) or a non-zero decimal integer.
BOOL ParseBool(LPCWSTR text);
// Decimal floating point with optional exponent, "." as the point; no number gives 0.
double ParseDouble(LPCWSTR text);
}  // namespace settings_text

// S_OK when the object's settings can be saved, S_FALSE when not.
HRESULT CanSaveObject(IUnknown* object);

// The system's MJPEG compressor: its settings are neither saved nor applied.
extern const CLSID kSettingsMjpegCompressor;

// The object data prefix of an element's data attribute.
extern const WCHAR kSettingsDataPrefix[];
constexpr int kSettingsDataPrefixLength = 36;
