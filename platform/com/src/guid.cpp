/*
 * Converts GUIDs to and from their braced text form and makes new random ones. GuidText and
 * ParseGuidText do the text work, and the public functions add argument checks, error codes and
 * the ownership rules for the result. CLSIDFromString also takes a ProgID, which it hands to
 * CLSIDFromProgID, while IIDFromString accepts the braced form only.
 */
#include <sys/random.h>

#include <cstdio>

#include "com_internal.h"

namespace {

const char16_t kHex[] = u"0123456789ABCDEF";

int HexValue(OLECHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly n digits, highest first: "1F" gives 1, then 1 * 16 + 15 = 31. The value holds up
// to 16 digits, and out is written only on success.
bool ReadHex(const OLECHAR* s, int n, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = HexValue(s[i]);
    if (d < 0) return false;
    v = (v << 4) | uint64_t(d);
  }
  *out = v;
  return true;
}

}  // namespace

namespace zrcom {

std::u16string GuidText(REFGUID g) {
  std::u16string s = u"{";
  auto put = [&s](uint64_t v, int digits) {
    // Emits the top digit first and keeps leading zeros: 0x2B with 4 digits gives "002B".
    for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (4 * i)) & 0xF];
  };
  put(g.Data1, 8);
  s += u'-';
  put(g.Data2, 4);
  s += u'-';
  put(g.Data3, 4);
  s += u'-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  s += u'-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  s += u'}';
  return s;
}

bool ParseGuidText(const OLECHAR* s, size_t n, GUID* out) {
  // 38 is 32 digits, 4 dashes and 2 braces. Checking the length first makes the fixed indexes
  // below valid.
  if (!s || n != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
      s[24] != '-')
    return false;
  uint64_t d1, d2, d3, b0, b1;
  if (!ReadHex(s + 1, 8, &d1) || !ReadHex(s + 10, 4, &d2) || !ReadHex(s + 15, 4, &d3) || !ReadHex(s + 20, 2, &b0) ||
      !ReadHex(s + 22, 2, &b1))
    return false;
  GUID g;
  g.Data1 = DWORD(d1);
  g.Data2 = WORD(d2);
  g.Data3 = WORD(d3);
  g.Data4[0] = BYTE(b0);
  g.Data4[1] = BYTE(b1);
  for (int i = 0; i < 6; ++i) {
    uint64_t b;
    if (!ReadHex(s + 25 + 2 * i, 2, &b)) return false;
    g.Data4[2 + i] = BYTE(b);
  }
  *out = g;
  return true;
}

}  // namespace zrcom

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // 39 is the 38 characters plus the terminating zero, which the returned count includes.
  if (!lpsz || cchMax < 39) return 0;
  std::u16string s = zrcom::GuidText(rguid);
  std::memcpy(lpsz, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  return int(s.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = zrcom::TaskString(zrcom::GuidText(rclsid));
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!lpsz) return S_OK;
  if (lpsz[0] == '{') return zrcom::ParseGuidText(lpsz, zrcom::WLen(lpsz), pclsid) ? S_OK : CO_E_CLASSSTRING;
  if (!lpsz[0]) return CO_E_CLASSSTRING;
  // A local receives the lookup, so a failed one leaves GUID_NULL in *pclsid.
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(lpsz, &clsid))) return CO_E_CLASSSTRING;
  *pclsid = clsid;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  GUID g;
  // Unlike CLSIDFromString, a parse failure leaves the caller's value untouched.
  if (!zrcom::ParseGuidText(lpsz, zrcom::WLen(lpsz), &g)) return E_INVALIDARG;
  *lpiid = g;
  return S_OK;
}

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  BYTE b[16];
  size_t got = 0;
  while (got < sizeof b) {
    // getrandom may deliver fewer bytes than asked, so the loop continues from got. On an error,
    // /dev/urandom must supply all the remaining bytes.
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) {
      FILE* f = std::fopen("/dev/urandom", "rb");
      if (!f) return E_FAIL;
      size_t r = std::fread(b + got, 1, sizeof b - got, f);
      std::fclose(f);
      if (r != sizeof b - got) return E_FAIL;
      got = sizeof b;
      break;
    }
    got += size_t(n);
  }
  GUID g;
  std::memcpy(&g, b, sizeof g);
  // The mask works on the value, not on bytes in memory: 0xABCD becomes 0x4BCD, so the third group
  // of the text starts with 4.
  g.Data3 = WORD((g.Data3 & 0x0FFF) | 0x4000);      // version 4: random
  g.Data4[0] = BYTE((g.Data4[0] & 0x3F) | 0x80);     // RFC 4122 variant
  *pguid = g;
  return S_OK;
}
