// CBase64: the Base64 coding of object data in settings texts (standard alphabet, "=" padding,
// one unbroken run without line breaks).
#pragma once

#include <windows.h>

class CBase64 {
 public:
  CBase64();
  virtual ~CBase64();

  // Encodes `count` bytes into `text` (wide characters, NUL-terminated). *length is the capacity
  // in characters on entry and the needed length (terminator included) on return, always. With
  // no text buffer only the length is reported; a capacity below it gives E_INVALIDARG.
  HRESULT Encode(LPWSTR text, ULONG* length, const BYTE* bytes, ULONG count) const;
  // Decodes `text` up to its end or its first "=". Characters outside the alphabet are passed
  // over. *length is the capacity in bytes on entry and the count decoded on return; with no
  // buffer only the count is reported. A byte beyond the capacity gives E_INVALIDARG.
  HRESULT Decode(BYTE* bytes, ULONG* length, LPCWSTR text) const;

 protected:
  static const char kAlphabet[65];
  // 0-63 for an alphabet character, kPad for "=", kInvalid for any other byte.
  static constexpr BYTE kPad = 0xFE;
  static constexpr BYTE kInvalid = 0xFF;
  BYTE m_reverse[256];
};
