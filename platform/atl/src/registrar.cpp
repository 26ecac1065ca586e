// The registrar: applying parsed registry scripts to the registry (statreg.h).
#include <statreg.h>

#include <winreg.h>

namespace zr::atl {

namespace {

// Walks a parsed script tree and creates or removes the registry keys and values it names.
// ApplyRegistryScript runs the whole walk inside one RegisterInBatch call: registering goes
// forwards and stops at the first failure, while unregistering goes backwards and ignores
// failures. Register and Unregister recurse with the opened key as the next parent. An empty value
// name becomes a null pointer, which addresses the key's default value.
LONG SetValue(HKEY key, const ScriptValue& v) {
  return RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type, v.data.data(),
                        DWORD(v.data.size()));
}

// Both results are dropped, so a key that does not exist counts as deleted.
void DeleteTree(HKEY parent, const std::u16string& name) {
  RegDeleteTreeW(parent, name.c_str());
  RegDeleteKeyW(parent, name.c_str());
}

// Looks at descendants at any depth but not at the flag of k itself, which Unregister tests
// separately.
bool HoldsNoRemove(const ScriptKey& k) {
  for (const ScriptKey& c : k.keys)
    if (c.flag == ScriptKey::kNoRemove || HoldsNoRemove(c)) return true;
  return false;
}

HRESULT Register(HKEY parent, const ScriptKey& k) {
  if (k.flag == ScriptKey::kDelete) {
    DeleteTree(parent, k.name);
    return S_OK;
  }
  // ForceRemove starts from an empty key, so values from an earlier registration do not survive.
  if (k.flag == ScriptKey::kForceRemove) DeleteTree(parent, k.name);
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  HRESULT hr = S_OK;
  for (const ScriptValue& v : k.values) {
    r = SetValue(key, v);
    if (r != ERROR_SUCCESS) {
      hr = HRESULT_FROM_WIN32(r);
      break;
    }
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < k.keys.size(); ++i) hr = Register(key, k.keys[i]);
  RegCloseKey(key);
  return hr;
}

void Unregister(HKEY parent, const ScriptKey& k) {
  if (k.flag == ScriptKey::kDelete) return;
  // The whole subtree can go in one step only when nothing at or below k is marked NoRemove.
  if (k.flag != ScriptKey::kNoRemove && !HoldsNoRemove(k)) {
    DeleteTree(parent, k.name);
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (auto it = k.keys.rbegin(); it != k.keys.rend(); ++it) Unregister(key, *it);
  for (const ScriptValue& v : k.values)
    if (!v.name.empty()) RegDeleteValueW(key, v.name.c_str());
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  // The handle is closed before this delete; a key that still holds a NoRemove child stays.
  if (k.flag != ScriptKey::kNoRemove && subKeys == 0) DeleteTree(parent, k.name);
}

}  // namespace

HRESULT ApplyRegistryScript(const Script& script, bool registering) {
  return win32::RegisterInBatch([&] {
    if (registering) {
      for (const ScriptRoot& root : script.roots)
        for (const ScriptKey& k : root.keys) {
          HRESULT hr = Register(root.root, k);
          if (FAILED(hr)) return hr;
        }
      return S_OK;
    }
    for (auto r = script.roots.rbegin(); r != script.roots.rend(); ++r)
      for (auto k = r->keys.rbegin(); k != r->keys.rend(); ++k) Unregister(r->root, *k);
    return S_OK;
  });
}

HRESULT RunRegistryScript(const char16_t* text, bool registering, const Replacements& replacements) {
  if (!text) return E_INVALIDARG;
  size_t n = 0;
  while (text[n]) ++n;
  Script script;
  HRESULT hr = ParseRegistryScript(std::u16string_view(text, n), replacements, &script);
  if (FAILED(hr)) return hr;
  return ApplyRegistryScript(script, registering);
}

}  // namespace zr::atl
