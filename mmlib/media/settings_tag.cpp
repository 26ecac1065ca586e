// Tag texts of the settings reader.
#include "media/settings_tag.h"

#include <new>

namespace {

// Holds the texts of one tag and compares names, folding A-Z only so that the result does not
// depend on the locale. Changes that may allocate run through NoThrow, which turns exhausted
// memory or an oversized string into false, so the reader can work with plain results.
WCHAR Fold(WCHAR ch) { return ch >= u'A' && ch <= u'Z' ? WCHAR(ch - u'A' + u'a') : ch; }

template <class F>
bool NoThrow(F f) {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

bool SettingsNameEquals(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  return *a == *b;
}

bool IsSettingsSpace(WCHAR ch) { return (ch >= 9 && ch <= 13) || ch == 32; }

bool CTString::Append(WCHAR ch) {
  if (m_text.size() >= kMaxLength) return false;
  return NoThrow([&] { m_text.push_back(ch); });
}

bool CTString::Assign(LPCWSTR text) {
  return NoThrow([&] { m_text.assign(text ? text : u""); });
}

bool CSerializeAttribute::Set(LPCWSTR name, LPCWSTR value) {
  return NoThrow([&] {
    // Both copies are made before the swaps, which cannot throw, so a failure leaves the old name
    // and value intact.
    std::u16string n(name ? name : u""), v(value ? value : u"");
    m_name.swap(n);
    m_value.swap(v);
    m_hasValue = value != nullptr;
  });
}

void CSerializeTag::Clear() {
  // Swapping with an empty string releases the memory, which clear() may keep.
  std::u16string().swap(m_name);
  m_hasName = false;
  m_kind = kNone;
  std::vector<CSerializeAttribute>().swap(m_attributes);
}

bool CSerializeTag::SetName(LPCWSTR name) {
  bool ok = NoThrow([&] { m_name.assign(name ? name : u""); });
  m_hasName = ok;
  return ok;
}

bool CSerializeTag::SetAttribute(LPCWSTR name, LPCWSTR value) {
  for (CSerializeAttribute& a : m_attributes)
    if (SettingsNameEquals(a.Name(), name ? name : u"")) return a.Set(name, value);
  // Checked after the search, so a full tag can still replace an existing attribute.
  if (m_attributes.size() >= kMaxAttributes) return false;
  return NoThrow([&] {
    CSerializeAttribute a;
    if (!a.Set(name, value)) throw std::bad_alloc();
    m_attributes.push_back(std::move(a));
  });
}

const CSerializeAttribute* CSerializeTag::FindAttribute(LPCWSTR name) const {
  for (const CSerializeAttribute& a : m_attributes)
    if (a.Name()[0] && SettingsNameEquals(a.Name(), name)) return &a;
  return nullptr;
}
