// The search of the registry for a file's source filter: by check bytes under
// HKCR\Media Type\{major}\{subtype}, and by extension under HKCR\Media Type\Extensions.
#include <cstring>
#include <string>
#include <vector>

#include "server/utility.h"

namespace {

// Finds a file's media type, source filter and animation text in the registry, either from bytes
// of its content or from the extension of its name or URL. Both searches clear the caller's
// outputs before they look, so a miss leaves them empty, and both answer S_FALSE when nothing is
// registered. The byte search walks the GUID-named keys and hands their string values to the
// matcher, which parses and compares one quadruple after another. The extension search reduces a
// URL to its path, takes the text from the last dot and reads a single key.
void ClearOutputs(AM_MEDIA_TYPE* pmt, CLSID* pSource, WCHAR* pszText, int cchText) {
  if (pmt) std::memset(pmt, 0, sizeof(*pmt));
  if (pSource) *pSource = GUID_NULL;
  if (pszText && cchText > 0) pszText[0] = 0;
}

void CopyText(WCHAR* dst, int cch, const std::u16string& src) {
  if (!dst || cch <= 0) return;
  // Cuts the text to cch - 1 characters so that the terminator still fits: with cch 4, "clip"
  // becomes "cli".
  size_t n = std::min(src.size(), size_t(cch - 1));
  std::memcpy(dst, src.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

// A key name or value in registry form ("{...}") only; a ProgID never reaches the class lookup.
bool ParseGuid(const std::u16string& text, GUID* guid) {
  return text.size() == 38 && text.front() == u'{' && SUCCEEDED(IIDFromString(text.c_str(), guid));
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A field's text: from p up to the next comma or the end.
struct Field {
  const WCHAR* begin;
  const WCHAR* end;
};

// A decimal number not below 0; false for anything else (a sign, no digits, overflow past limit).
bool ParseCount(Field f, long long limit, long long* out) {
  const WCHAR* p = f.begin;
  while (p < f.end && IsBlank(*p)) ++p;
  if (p == f.end) return false;
  long long v = 0;
  for (; p < f.end; ++p) {
    if (*p < u'0' || *p > u'9') {
      // Blanks may trail the number.
      while (p < f.end && IsBlank(*p)) ++p;
      if (p != f.end) return false;
      break;
    }
    // A number above the limit does not fail the parse; it comes out as limit + 1, which the
    // caller sees as out of range. With limit 10, "250" gives 2, then 25 cut to 11, then 110 cut
    // to 11.
    v = v * 10 + (*p - u'0');
    if (v > limit) v = limit + 1;  // stays above the limit without overflowing
  }
  *out = v;
  return true;
}

// The next byte of a mask or value text: two digits, blanks before a digit skipped; a missing or
// non-hexadecimal digit counts as F.
BYTE NextHexByte(const WCHAR*& p, const WCHAR* end) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    while (p < end && IsBlank(*p)) ++p;
    // F is the default for each digit, so an empty mask field reads as FF for every byte and
    // compares all bits, and a lone "5" reads as 5F.
    int d = 15;
    if (p < end) {
      int h = HexDigit(*p++);
      if (h >= 0) d = h;
    }
    value = value * 16 + d;
  }
  return BYTE(value);
}

}  // namespace

// An entry is a list of offset,length,mask,value quadruples that must all hold. For
// "0,4,,52494646" the empty mask gives FF four times, and bytes 0 to 3 must be 52, 49, 46 and 46.
// An empty entry does not match.
bool CheckBytesMatch(LPCWSTR pszEntry, const BYTE* pBytes, LONG cbBytes) {
  if (!pszEntry) return false;
  const long long available = cbBytes > 0 && pBytes ? cbBytes : 0;
  const WCHAR* p = pszEntry;
  const WCHAR* const end = p + std::char_traits<char16_t>::length(p);
  bool all = true;
  for (;;) {
    Field fields[4];
    for (int i = 0; i < 4; ++i) {
      const WCHAR* q = p;
      while (q < end && *q != u',') ++q;
      fields[i] = {p, q};
      if (i < 3) {
        if (q == end) return false;  // a quadruple cut short
        p = q + 1;
      } else {
        p = q;
      }
    }
    long long offset = 0, length = 0;
    if (!ParseCount(fields[0], available, &offset) || !ParseCount(fields[1], available, &length)) return false;
    // A quadruple that reaches past the data fails the entry without a read: offset 6 and length 4
    // need 10 bytes. Both numbers are at most available + 1, so the sum cannot overflow.
    if (offset + length > available) {
      all = false;
    } else {
      const WCHAR* mask = fields[2].begin;
      const WCHAR* value = fields[3].begin;
      for (long long i = 0; i < length; ++i) {
        BYTE m = NextHexByte(mask, fields[2].end);
        BYTE v = NextHexByte(value, fields[3].end);
        // The value is compared as written, without the mask. With mask F0 a data byte 52 becomes
        // 50, so the value must say 50; a value of 52 could not match.
        if ((pBytes[offset + i] & m) != v) {
          all = false;
          break;
        }
      }
    }
    // The fourth field ends at the end of the text or at a comma. After a trailing comma the next
    // round finds an empty first field with nothing behind it and returns false.
    if (p == end) return all;
    ++p;  // the comma before the next quadruple
  }
}

HRESULT FindSourceFilterByCheckBytes(const BYTE* pBytes, LONG cbBytes, AM_MEDIA_TYPE* pmt, CLSID* pSource,
                                     WCHAR* pszText, int cchText) {
  ClearOutputs(pmt, pSource, pszText, cchText);
  if (!pBytes || cbBytes <= 0) return S_FALSE;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Media Type", 0, KEY_READ, &root) != ERROR_SUCCESS) return S_FALSE;
  HRESULT result = S_FALSE;
  WCHAR majorName[521];
  for (DWORD i = 0; result == S_FALSE; ++i) {
    // RegEnumKeyExW replaces the size with the length of the name it returns, so the full size is
    // set again for each key.
    DWORD cch = 521;
    if (RegEnumKeyExW(root, i, majorName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    GUID major;
    HKEY majorKey = nullptr;
    // A key whose name is no GUID, such as Extensions, is passed over before it is opened, so the
    // continue leaves no handle behind.
    if (!ParseGuid(majorName, &major) || RegOpenKeyExW(root, majorName, 0, KEY_READ, &majorKey) != ERROR_SUCCESS)
      continue;
    WCHAR subName[521];
    for (DWORD j = 0; result == S_FALSE; ++j) {
      DWORD cchSub = 521;
      if (RegEnumKeyExW(majorKey, j, subName, &cchSub, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      GUID sub;
      HKEY subKey = nullptr;
      if (!ParseGuid(subName, &sub) || RegOpenKeyExW(majorKey, subName, 0, KEY_READ, &subKey) != ERROR_SUCCESS)
        continue;
      CLSID source = GUID_NULL;
      std::u16string text;
      bool matched = false;
      // One matching entry is enough, but the loop still reads the remaining values, because
      // Source Filter or Animation may be enumerated after the entry that matched.
      for (DWORD k = 0;; ++k) {
        WCHAR valueName[521];
        DWORD cchName = 521, type = 0, cbData = 0;
        if (RegEnumValueW(subKey, k, valueName, &cchName, nullptr, &type, nullptr, &cbData) != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        std::vector<BYTE> data(cbData + sizeof(WCHAR), 0);
        // The first call asked only for type and size and left the name's length in cchName; the
        // second call needs the full buffer size again.
        cchName = 521;
        DWORD cbRead = cbData;
        if (RegEnumValueW(subKey, k, valueName, &cchName, nullptr, &type, data.data(), &cbRead) != ERROR_SUCCESS)
          continue;
        std::u16string value(reinterpret_cast<const WCHAR*>(data.data()), cbRead / sizeof(WCHAR));
        value = value.c_str();  // up to the terminator
        if (lstrcmpiW(valueName, u"Source Filter") == 0) {
          if (!ParseGuid(value, &source)) source = GUID_NULL;
        } else if (lstrcmpiW(valueName, u"Animation") == 0) {
          text = value.substr(0, 259);
        } else if (!matched) {
          matched = CheckBytesMatch(value.c_str(), pBytes, cbBytes);
        }
      }
      RegCloseKey(subKey);
      if (matched) {
        if (pmt) {
          pmt->majortype = major;
          pmt->subtype = sub;
        }
        if (pSource) *pSource = source;
        CopyText(pszText, cchText, text);
        result = S_OK;
      }
    }
    RegCloseKey(majorKey);
  }
  RegCloseKey(root);
  return result;
}

// ---- by extension ----

namespace {

// The path part of a URL ("scheme://authority/path?query#fragment") with its escapes decoded, or
// the whole text when it is a plain file name; false when it cannot be split.
bool UrlPath(const std::u16string& url, std::u16string* path) {
  size_t colon = url.find(u"://");
  bool scheme = colon != std::u16string::npos && colon > 1;
  for (size_t i = 0; scheme && i < colon; ++i) {
    WCHAR c = url[i];
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && ((c >= u'0' && c <= u'9') ||
                                                                             c == u'+' || c == u'-' || c == u'.'))))
      scheme = false;
  }
  if (!scheme) {
    *path = url;
    return true;
  }
  size_t start = url.find(u'/', colon + 3);
  if (start == std::u16string::npos) {
    path->clear();
    return true;
  }
  // The query and fragment are cut off before escapes are decoded, so an escaped "%3F" stays in
  // the path as a question mark.
  size_t stop = url.find_first_of(u"?#", start);
  std::u16string raw = url.substr(start, stop == std::u16string::npos ? std::u16string::npos : stop - start);
  path->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    // Needs two hexadecimal digits after the percent sign; otherwise the sign is copied as it
    // stands. Each escape yields one character, so "%2Edvp" becomes ".dvp".
    if (raw[i] == u'%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 && HexDigit(raw[i + 2]) >= 0) {
      *path += WCHAR(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
      i += 2;
    } else {
      *path += raw[i];
    }
  }
  return true;
}

bool ReadStringValue(HKEY key, LPCWSTR name, std::u16string* out) {
  WCHAR data[261] = {};
  // The 520 bytes are 260 characters, one fewer than the buffer holds, which leaves room for the
  // terminator set below. A longer value makes the query fail, and *out is then left alone.
  DWORD type = 0, cb = 520;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  data[std::min<DWORD>(cb / sizeof(WCHAR), 260)] = 0;
  *out = data;
  return true;
}

}  // namespace

HRESULT GetUrlExtension(LPCWSTR pszUrl, std::u16string* pExtension) {
  if (!pszUrl || !pExtension) return E_POINTER;
  pExtension->clear();
  std::u16string path;
  if (!UrlPath(pszUrl, &path) || path.empty() || path.size() > 259) return S_FALSE;
  size_t dot = path.size();
  // Scans back from the end and gives up at a separator, so a dot in a folder name does not count:
  // "/a.b/clip" has no extension, while "/a.b/clip.dvp" gives ".dvp".
  while (dot > 0) {
    WCHAR c = path[dot - 1];
    if (c == u'/' || c == u':' || c == u'\\') return S_FALSE;
    if (c == u'.') break;
    --dot;
  }
  if (dot == 0) return S_FALSE;
  *pExtension = path.substr(dot - 1);
  return S_OK;
}

HRESULT FindSourceFilterByExtension(LPCWSTR pszUrl, AM_MEDIA_TYPE* pmt, CLSID* pSource, WCHAR* pszText,
                                    int cchText) {
  if (!pszUrl) return E_POINTER;
  ClearOutputs(pmt, pSource, pszText, cchText);
  std::u16string extension;
  if (GetUrlExtension(pszUrl, &extension) != S_OK) return S_FALSE;
  // The extension starts with its dot and cannot contain a backslash, since the scan stops there,
  // so the name stays one level below Extensions.
  std::u16string keyName = u"Media Type\\Extensions\\" + extension;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return S_FALSE;
  std::u16string value;
  if (pmt) {
    // A missing value leaves the zeros from ClearOutputs, and a malformed one is set back to
    // GUID_NULL. Neither changes the result, which is S_OK once the key has opened.
    if (ReadStringValue(key, u"Media Type", &value) && !ParseGuid(value, &pmt->majortype)) pmt->majortype = GUID_NULL;
    if (ReadStringValue(key, u"Subtype", &value) && !ParseGuid(value, &pmt->subtype)) pmt->subtype = GUID_NULL;
  }
  if (pSource && ReadStringValue(key, u"Source Filter", &value) && !ParseGuid(value, pSource)) *pSource = GUID_NULL;
  if (ReadStringValue(key, u"Animation", &value)) CopyText(pszText, cchText, value);
  RegCloseKey(key);
  return S_OK;
}
