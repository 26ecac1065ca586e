// Base64 of the object data in settings texts.
#include "media/settings_base64.h"

// Turns bytes into Base64 text and back. The constructor derives the reverse table from the
// alphabet, so Decode reads the characters that Encode writes. Both are meant for two passes: a
// call without a buffer reports the length, and a second call fills a buffer of that size.
const char CBase64::kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

CBase64::CBase64() {
  for (BYTE& r : m_reverse) r = kInvalid;
  for (int i = 0; i < 64; ++i) m_reverse[BYTE(kAlphabet[i])] = BYTE(i);
  m_reverse[BYTE('=')] = kPad;
}

CBase64::~CBase64() = default;

HRESULT CBase64::Encode(LPWSTR text, ULONG* length, const BYTE* bytes, ULONG count) const {
  if (!length) return E_POINTER;
  // Each started group of 3 bytes takes 4 characters, plus one for the terminator: 4 bytes give (4
  // + 2) / 3 * 4 + 1 = 9. The 64-bit sum keeps a large count from wrapping.
  ULONGLONG needed = (ULONGLONG(count) + 2) / 3 * 4 + 1;
  if (needed > 0xFFFFFFFFull) return E_OUTOFMEMORY;
  ULONG capacity = *length;
  *length = ULONG(needed);
  if (!text) return S_OK;
  if (capacity < needed) return E_INVALIDARG;
  if (count && !bytes) return E_POINTER;
  WCHAR* out = text;
  ULONG i = 0;
  for (; i + 3 <= count; i += 3) {
    DWORD group = DWORD(bytes[i]) << 16 | DWORD(bytes[i + 1]) << 8 | bytes[i + 2];
    *out++ = WCHAR(kAlphabet[group >> 18]);
    *out++ = WCHAR(kAlphabet[(group >> 12) & 63]);
    *out++ = WCHAR(kAlphabet[(group >> 6) & 63]);
    *out++ = WCHAR(kAlphabet[group & 63]);
  }
  // One byte left over, such as 0x4D, becomes "TQ==": its upper 6 bits, its lower 2 bits shifted
  // up, then two pads.
  if (ULONG rest = count - i) {
    DWORD group = DWORD(bytes[i]) << 16 | (rest == 2 ? DWORD(bytes[i + 1]) << 8 : 0);
    *out++ = WCHAR(kAlphabet[group >> 18]);
    *out++ = WCHAR(kAlphabet[(group >> 12) & 63]);
    *out++ = rest == 2 ? WCHAR(kAlphabet[(group >> 6) & 63]) : u'=';
    *out++ = u'=';
  }
  *out = 0;
  return S_OK;
}

HRESULT CBase64::Decode(BYTE* bytes, ULONG* length, LPCWSTR text) const {
  if (!length) return E_POINTER;
  ULONG capacity = *length;
  ULONG written = 0;
  auto put = [&](BYTE b) {
    if (bytes) {
      if (written >= capacity) return false;
      bytes[written] = b;
    }
    ++written;
    return true;
  };
  DWORD group = 0;
  int have = 0;  // alphabet characters in `group`
  for (const WCHAR* p = text; p && *p; ++p) {
    // Characters from 256 up would index past the table.
    BYTE v = *p < 256 ? m_reverse[*p] : kInvalid;
    if (v == kPad) break;
    if (v == kInvalid) continue;  // no bits of its own; the group goes on after it
    group = group << 6 | v;
    if (++have == 4) {
      if (!put(BYTE(group >> 16)) || !put(BYTE(group >> 8)) || !put(BYTE(group))) return E_INVALIDARG;
      group = 0;
      have = 0;
    }
  }
  // Two characters carry 12 bits, the top 8 of them a byte: "TQ" gives 0x4D. A lone character has
  // only 6 bits and is dropped.
  if (have == 2) {
    if (!put(BYTE(group >> 4))) return E_INVALIDARG;
  } else if (have == 3) {
    if (!put(BYTE(group >> 10)) || !put(BYTE(group >> 2))) return E_INVALIDARG;
  }
  *length = written;
  return S_OK;
}
