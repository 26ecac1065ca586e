// The current tag of a settings reader: its name, kind and attributes, gathered as wide texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A growable wide text; names and values are gathered into it one character at a time.
class CTString {
 public:
  CTString() = default;
  // False when memory runs out (or the text reached its bound).
  bool Append(WCHAR ch);
  bool Assign(LPCWSTR text);
  void Clear() { m_text.clear(); }
  LPCWSTR c_str() const { return m_text.c_str(); }
  size_t Length() const { return m_text.size(); }
  const std::u16string& str() const { return m_text; }

  // Longest text gathered; a name or value beyond it is refused like memory running out.
  static constexpr size_t kMaxLength = 1 << 20;

 private:
  std::u16string m_text;
};

// Letters A-Z equal a-z; every other character compares by its code.
bool SettingsNameEquals(LPCWSTR a, LPCWSTR b);
bool IsSettingsSpace(WCHAR ch);

class CSerializeAttribute {
 public:
  // Replaces both texts; a null value makes an attribute without value. False when out of memory.
  bool Set(LPCWSTR name, LPCWSTR value);
  LPCWSTR Name() const { return m_name.c_str(); }
  // None when the attribute has no value.
  LPCWSTR Value() const { return m_hasValue ? m_value.c_str() : nullptr; }
  bool HasValue() const { return m_hasValue; }

 private:
  std::u16string m_name;
  std::u16string m_value;
  bool m_hasValue = false;
};

class CSerializeTag {
 public:
  enum Kind { kNone = 0, kStart = 1, kEnd = 2, kEmpty = 3 };

  // Frees all texts; kind 0, no name.
  void Clear();
  // Copies the name; false only when memory runs out.
  bool SetName(LPCWSTR name);
  // Replaces the value and spelling of an attribute of the same name (without regard to case), in
  // its position, or appends one; false when memory runs out or the tag holds kMaxAttributes.
  bool SetAttribute(LPCWSTR name, LPCWSTR value);
  // The first attribute of that name; attributes without a name are passed over.
  const CSerializeAttribute* FindAttribute(LPCWSTR name) const;

  // None when cleared.
  LPCWSTR Name() const { return m_hasName ? m_name.c_str() : nullptr; }
  bool Is(Kind kind, LPCWSTR name) const { return m_kind == kind && m_hasName && SettingsNameEquals(m_name.c_str(), name); }
  Kind GetKind() const { return m_kind; }
  void SetKind(Kind kind) { m_kind = kind; }
  const std::vector<CSerializeAttribute>& Attributes() const { return m_attributes; }

  static constexpr size_t kMaxAttributes = 1024;

 private:
  std::u16string m_name;
  bool m_hasName = false;
  Kind m_kind = kNone;
  std::vector<CSerializeAttribute> m_attributes;
};
