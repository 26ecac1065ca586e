// The control base's helpers: advise holders for IOleObject::Advise and IDataObject::DAdvise,
// and what the registry says about a control class (MiscStatus, verbs). Included by atlctl.h.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "atlcom.h"

namespace ATL {

// Sinks by cookie (position + 1); a removed sink leaves a hole so cookies stay valid.
class _AtlSinkList {
 public:
  ~_AtlSinkList() {
    for (IAdviseSink* s : m_sinks)
      if (s) s->Release();
  }
  HRESULT Add(IAdviseSink* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_INVALIDARG;
    sink->AddRef();
    m_sinks.push_back(sink);
    *cookie = DWORD(m_sinks.size());
    return S_OK;
  }
  HRESULT Remove(DWORD cookie) {
    if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1]) return OLE_E_NOCONNECTION;
    IAdviseSink* s = m_sinks[cookie - 1];
    m_sinks[cookie - 1] = nullptr;
    s->Release();
    return S_OK;
  }
  // Calls f on each sink, holding a reference during the call (a sink may unadvise itself).
  template <class F>
  void ForEach(F f) {
    for (size_t i = 0; i < m_sinks.size(); ++i) {
      CComPtr<IAdviseSink> s = m_sinks[i];
      if (s) f(s.p);
    }
  }

 private:
  std::vector<IAdviseSink*> m_sinks;
};

class _AtlOleAdviseHolder final : public _AtlOneInterface<IOleAdviseHolder> {
 public:
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) override { return m_sinks.Add(sink, connection); }
  STDMETHOD(Unadvise)(DWORD connection) override { return m_sinks.Remove(connection); }
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) override {
    if (advises) *advises = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(SendOnRename)(IMoniker* moniker) override {
    m_sinks.ForEach([&](IAdviseSink* s) { s->OnRename(moniker); });
    return S_OK;
  }
  STDMETHOD(SendOnSave)() override {
    m_sinks.ForEach([](IAdviseSink* s) { s->OnSave(); });
    return S_OK;
  }
  STDMETHOD(SendOnClose)() override {
    m_sinks.ForEach([](IAdviseSink* s) { s->OnClose(); });
    return S_OK;
  }

 private:
  _AtlSinkList m_sinks;
};

// Data sinks are told that the data changed; no data travels with the notice (ADVF_NODATA).
class _AtlDataAdviseHolder final : public _AtlOneInterface<IDataAdviseHolder> {
 public:
  STDMETHOD(Advise)(IDataObject*, FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection) override {
    return m_sinks.Add(sink, connection);
  }
  STDMETHOD(Unadvise)(DWORD connection) override { return m_sinks.Remove(connection); }
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) override {
    if (advises) *advises = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(SendOnDataChange)(IDataObject*, DWORD, DWORD) override {
    m_sinks.ForEach([](IAdviseSink* s) {
      FORMATETC format{};
      STGMEDIUM medium{};
      s->OnDataChange(&format, &medium);
    });
    return S_OK;
  }

 private:
  _AtlSinkList m_sinks;
};

inline HRESULT AtlCreateOleAdviseHolder(IOleAdviseHolder** holder) {
  if (!holder) return E_POINTER;
  *holder = new (std::nothrow) _AtlOleAdviseHolder();
  return *holder ? S_OK : E_OUTOFMEMORY;
}
inline HRESULT AtlCreateDataAdviseHolder(IDataAdviseHolder** holder) {
  if (!holder) return E_POINTER;
  *holder = new (std::nothrow) _AtlDataAdviseHolder();
  return *holder ? S_OK : E_OUTOFMEMORY;
}

// ---- the registry's word on a class ----

inline std::u16string _AtlClsidKey(REFCLSID clsid, const char16_t* tail) {
  OLECHAR text[40];
  ::StringFromGUID2(clsid, text, 40);
  return std::u16string(u"CLSID\\") + text + tail;
}

// A REG_SZ value as text (empty when missing, not text, or implausibly long).
inline std::u16string _AtlRegText(HKEY key, const char16_t* name) {
  DWORD type = 0, bytes = 0;
  if (::RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ || bytes > 4096)
    return {};
  std::u16string text(bytes / 2 + 1, u'\0');
  if (::RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &bytes) != ERROR_SUCCESS)
    return {};
  text.resize(bytes / 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// A decimal number; false for anything else.
inline bool _AtlParseDecimal(const std::u16string& s, size_t* pos, LONG* out) {
  size_t i = *pos;
  bool negative = i < s.size() && s[i] == u'-';
  if (negative) ++i;
  long long v = 0;
  size_t start = i;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && v < 0x100000000LL) v = v * 10 + (s[i++] - u'0');
  if (i == start || v >= 0x100000000LL) return false;
  *out = LONG(negative ? -v : v);
  *pos = i;
  return true;
}

// CLSID\{...}\MiscStatus (the aspect's subkey when there is one); 0 when nothing is registered.
inline HRESULT AtlRegGetMiscStatus(REFCLSID clsid, DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(_AtlClsidKey(clsid, u"\\MiscStatus").c_str()), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
    return S_OK;
  std::u16string text;
  HKEY sub = nullptr;
  std::u16string aspectName = std::u16string(1, char16_t(u'0' + (aspect % 10)));
  if (aspect < 10 && ::RegOpenKeyExW(key, reinterpret_cast<LPCWSTR>(aspectName.c_str()), 0, KEY_READ, &sub) ==
                         ERROR_SUCCESS) {
    text = _AtlRegText(sub, nullptr);
    ::RegCloseKey(sub);
  }
  if (text.empty()) text = _AtlRegText(key, nullptr);
  ::RegCloseKey(key);
  size_t pos = 0;
  LONG value = 0;
  if (_AtlParseDecimal(text, &pos, &value) && pos == text.size()) *status = DWORD(value);
  return S_OK;
}

// Verbs are enumerated by copy: the enumerator keeps its own names, and each caller gets names
// of its own to free.
struct _CopyVerb {
  static void AddRef(OLEVERB& v) {
    if (!v.lpszVerbName) return;
    size_t n = std::char_traits<OLECHAR>::length(v.lpszVerbName) + 1;
    auto* name = static_cast<LPOLESTR>(::CoTaskMemAlloc(n * sizeof(OLECHAR)));
    if (name) std::copy(v.lpszVerbName, v.lpszVerbName + n, name);
    v.lpszVerbName = name;
  }
  static void Release(OLEVERB& v) {
    ::CoTaskMemFree(v.lpszVerbName);
    v.lpszVerbName = nullptr;
  }
};

// CLSID\{...}\Verb\<number> = "name,flags,attributes", in number order; OLEOBJ_E_NOVERBS when
// the class registers none. Entries out of that shape are left out.
inline HRESULT AtlRegEnumVerbs(REFCLSID clsid, IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(_AtlClsidKey(clsid, u"\\Verb").c_str()), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
    return OLEOBJ_E_NOVERBS;
  struct Verb {
    LONG id;
    std::u16string name;
    DWORD flags;
    DWORD attribs;
  };
  std::vector<Verb> found;
  for (DWORD i = 0; i < 256; ++i) {
    OLECHAR name[64];
    DWORD length = 64;
    if (::RegEnumKeyExW(key, i, reinterpret_cast<LPWSTR>(name), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    std::u16string number(name, length);
    size_t pos = 0;
    LONG id = 0;
    if (!_AtlParseDecimal(number, &pos, &id) || pos != number.size()) continue;
    HKEY sub = nullptr;
    if (::RegOpenKeyExW(key, reinterpret_cast<LPCWSTR>(number.c_str()), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    std::u16string text = _AtlRegText(sub, nullptr);
    ::RegCloseKey(sub);
    size_t comma = text.find(u',');
    if (comma == std::u16string::npos) continue;
    Verb v{id, text.substr(0, comma), 0, 0};
    pos = comma + 1;
    LONG flags = 0, attribs = 0;
    if (!_AtlParseDecimal(text, &pos, &flags) || pos >= text.size() || text[pos] != u',') continue;
    ++pos;
    if (!_AtlParseDecimal(text, &pos, &attribs) || pos != text.size()) continue;
    v.flags = DWORD(flags);
    v.attribs = DWORD(attribs);
    found.push_back(std::move(v));
  }
  ::RegCloseKey(key);
  if (found.empty()) return OLEOBJ_E_NOVERBS;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::vector<OLEVERB> items;
  for (Verb& v : found) items.push_back({v.id, v.name.data(), v.flags, v.attribs});
  *verbs = new (std::nothrow) _CopyEnum<IEnumOLEVERB, OLEVERB, _CopyVerb>(std::move(items), nullptr);
  return *verbs ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ATL
