// Registry and text helpers shared by the platform's DirectShow libraries.
#include "registry_util.h"

#include <objbase.h>

namespace zrdshow {

// Closing first lets one object be opened again and again without leaking the handle it held. The
// result is the registry's own error code, which RegResult() turns into an HRESULT.
LONG RegKey::Open(HKEY root, const std::u16string& path, REGSAM access) {
  Close();
  return RegOpenKeyExW(root, path.c_str(), 0, access, &h_);
}

LONG RegKey::Create(HKEY root, const std::u16string& path) {
  Close();
  return RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_, nullptr);
}

void RegKey::Close() {
  if (h_) RegCloseKey(h_);
  h_ = nullptr;
}

// Reads in two calls: the first, without a buffer, yields only the type and size, the second
// fetches the bytes. A value that grew in between makes the second call fail; one that shrank is
// cut to its real size by the last resize. An empty value passes a null buffer, since there is no
// first byte to point at.
LONG RegKey::ReadRaw(const char16_t* name, DWORD* type, std::basic_string<BYTE>* out) const {
  DWORD size = 0;
  LONG err = RegQueryValueExW(h_, name, nullptr, type, nullptr, &size);
  if (err != ERROR_SUCCESS) return err;
  out->assign(size, 0);
  err = RegQueryValueExW(h_, name, nullptr, type, size ? &(*out)[0] : nullptr, &size);
  if (err == ERROR_SUCCESS) out->resize(size);
  return err;
}

LONG RegKey::ReadString(const char16_t* name, std::u16string* out) const {
  DWORD type = 0;
  std::basic_string<BYTE> raw;
  LONG err = ReadRaw(name, &type, &raw);
  if (err != ERROR_SUCCESS) return err;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
  // The byte count is halved into UTF-16 units, so an odd last byte is dropped: 7 bytes give 3
  // units. Stored terminators are then stripped, as the registry does not promise exactly one.
  out->assign(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / sizeof(char16_t));
  while (!out->empty() && out->back() == 0) out->pop_back();
  return ERROR_SUCCESS;
}

LONG RegKey::ReadDword(const char16_t* name, DWORD* out) const {
  DWORD type = 0;
  std::basic_string<BYTE> raw;
  LONG err = ReadRaw(name, &type, &raw);
  if (err != ERROR_SUCCESS) return err;
  if (type != REG_DWORD || raw.size() != 4) return ERROR_UNSUPPORTED_TYPE;
  *out = DWORD(raw[0]) | DWORD(raw[1]) << 8 | DWORD(raw[2]) << 16 | DWORD(raw[3]) << 24;
  return ERROR_SUCCESS;
}

LONG RegKey::WriteString(const char16_t* name, const std::u16string& value) const {
  // The size is in bytes and counts the terminator: "ab" is stored as 6 bytes.
  return RegSetValueExW(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD((value.size() + 1) * sizeof(char16_t)));
}

LONG RegKey::WriteDword(const char16_t* name, DWORD value) const {
  // Lowest byte first, the order ReadDword() puts together again: 0x12345678 becomes 78 56 34 12.
  BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return RegSetValueExW(h_, name, 0, REG_DWORD, bytes, 4);
}

LONG RegKey::WriteRaw(const char16_t* name, DWORD type, const BYTE* data, DWORD size) const {
  return RegSetValueExW(h_, name, 0, type, data, size);
}

std::vector<std::u16string> RegKey::SubKeys() const {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    // The call overwrites n with the name's length, so the full capacity must be set again for
    // each key.
    DWORD n = 512;
    LONG err = RegEnumKeyExW(h_, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    // Any other error also ends the list, and the caller gets the names found so far with no sign
    // of the failure.
    if (err != ERROR_SUCCESS) break;
    names.emplace_back(name, n);
  }
  return names;
}

std::u16string GuidText(REFGUID g) {
  // The text form takes 38 characters with its braces, plus the terminator.
  char16_t text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

bool ParseGuid(const std::u16string& text, GUID* out) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  return SUCCEEDED(IIDFromString(text.c_str(), out));
}

std::string Narrow(const std::u16string& s) { return win32::Utf16ToUtf8(s); }
std::u16string Widen(const std::string& s) { return win32::Utf8ToUtf16(s); }

}  // namespace zrdshow
