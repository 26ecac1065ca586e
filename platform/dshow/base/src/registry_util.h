// Registry and text helpers shared by the platform's DirectShow libraries.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace zrdshow {

// Registry texts.
std::u16string GuidText(REFGUID g);
bool ParseGuid(const std::u16string& text, GUID* out);
std::string Narrow(const std::u16string& s);
std::u16string Widen(const std::string& s);

// A registry key that closes itself.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  LONG Open(HKEY root, const std::u16string& path, REGSAM access = KEY_READ);
  LONG Create(HKEY root, const std::u16string& path);
  void Close();
  HKEY get() const { return h_; }

  LONG ReadString(const char16_t* name, std::u16string* out) const;
  LONG ReadDword(const char16_t* name, DWORD* out) const;
  // Any value's bytes with its type.
  LONG ReadRaw(const char16_t* name, DWORD* type, std::basic_string<BYTE>* out) const;
  LONG WriteString(const char16_t* name, const std::u16string& value) const;
  LONG WriteDword(const char16_t* name, DWORD value) const;
  LONG WriteRaw(const char16_t* name, DWORD type, const BYTE* data, DWORD size) const;
  // Names of the subkeys, in the registry's order.
  std::vector<std::u16string> SubKeys() const;

 private:
  HKEY h_ = nullptr;
};

inline HRESULT RegResult(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(err)); }

}  // namespace zrdshow
