// Loading type libraries from modules and their registration under HKEY_CLASSES_ROOT.
#include <cstdio>
#include <new>
#include <vector>

#include "typelib_internal.h"

namespace {

// The proxy-stub class of automation interfaces (the universal marshaler's).
const char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

// Gives lower-case hexadecimal digits without prefix or leading zeros, the form used in version
// and locale keys: 0x409 becomes "409" and 10 becomes "a". The digits are ASCII, so widening them
// one by one is enough.
std::u16string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

std::u16string VersionKey(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

// Creates the key or opens an existing one, then replaces the value. A null name writes the key's
// default value. The registry error is returned so that callers can chain writes.
LONG SetString(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hk = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // The size is in bytes and counts the terminating zero: "abc" is stored as 8 bytes.
  r = RegSetValueExW(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hk);
  return r;
}

// Reads a string value in two queries, the first for type and size, the second for the data. Other
// types and sizes of 1 MiB or more are refused, and *out is written only on success.
bool ReadString(const std::u16string& key, const char16_t* name, std::u16string* out) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  LONG r = RegQueryValueExW(hk, name, nullptr, &type, nullptr, &size);
  std::u16string buf;
  if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size < (1u << 20)) {
    // One spare character covers an odd byte count. For "abc" stored with its zero, size is 8 and
    // buf gets 5 characters; after the read it is cut to 4, then to 3 as the zero is dropped.
    buf.resize(size / 2 + 1);
    r = RegQueryValueExW(hk, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  } else if (r == ERROR_SUCCESS) {
    r = ERROR_INVALID_DATA;
  }
  RegCloseKey(hk);
  if (r != ERROR_SUCCESS) return false;
  buf.resize(size / 2);
  while (!buf.empty() && buf.back() == 0) buf.pop_back();
  *out = buf;
  return true;
}

// Values count as well as subkeys, so a key that still holds data of its own is not taken as
// empty. A key that cannot be opened gives false.
bool HasSubKeys(const std::u16string& key) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKeyW(hk, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(hk);
  return subKeys > 0 || values > 0;
}

void DeleteTree(const std::u16string& key) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

// Parses "<major hex>.<minor hex>".
bool ParseVersion(const std::u16string& s, unsigned* major, unsigned* minor) {
  size_t dot = s.find(u'.');
  // Both sides need at least one digit, so ".5" and "1." fail. Only the first dot splits; in
  // "1.2.3" the second one reaches the digit loop and is refused there.
  if (dot == std::u16string::npos || dot == 0 || dot + 1 >= s.size() || s.size() > 16) return false;
  auto parse = [](std::u16string_view t, unsigned* v) {
    *v = 0;
    for (char16_t c : t) {
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                                           : -1;
      if (d < 0) return false;
      *v = *v * 16 + unsigned(d);
    }
    return *v <= 0xFFFF;
  };
  std::u16string_view v(s);
  return parse(v.substr(0, dot), major) && parse(v.substr(dot + 1), minor);
}

// The registered version key: the exact major and the highest minor at least minor.
bool FindVersion(const std::u16string& libKey, WORD major, WORD minor, std::u16string* out) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
  // Minors are compared as numbers, not as text. With 1.2, 1.a and 1.10 registered and 1.3 asked
  // for, best ends at 16 and the key "1.10" wins; a 2.0 key is not considered.
  int best = -1;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    // Buffer size going in, name length coming out, hence set anew on each turn.
    DWORD n = 64;
    if (RegEnumKeyExW(hk, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    unsigned ma = 0, mi = 0;
    if (!ParseVersion(std::u16string(name, n), &ma, &mi)) continue;
    if (ma == major && mi >= minor && int(mi) > best) {
      best = int(mi);
      *out = std::u16string(name, n);
    }
  }
  RegCloseKey(hk);
  return best >= 0;
}

}  // namespace

HRESULT LoadTypeLibEx(LPCOLESTR file, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!file || !*file) return E_INVALIDARG;
  HMODULE module = LoadLibraryW(file);
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  // The module must export a function that returns its descriptor. A module without one, or whose
  // function returns null, is unloaded and reported like a file that could not be loaded.
  auto get = reinterpret_cast<ZRGETTYPELIBRARY>(GetProcAddress(module, ZR_TYPELIB_EXPORT_NAME));
  const zr::typeinfo::LibraryDesc* desc = get ? get() : nullptr;
  if (!desc) {
    FreeLibrary(module);
    return TYPE_E_CANTLOADLIBRARY;
  }
  // Once built, the object holds the module handle, so later failures release the object and do
  // not call FreeLibrary here.
  auto* lib = new (std::nothrow) zrcom::TypeLib(desc, module);
  if (!lib) {
    FreeLibrary(module);
    return E_OUTOFMEMORY;
  }
  // Registration comes before *pptlib is set, so a failed one leaves the caller with null.
  if (regkind == REGKIND_REGISTER) {
    HRESULT hr = RegisterTypeLib(lib, file, nullptr);
    if (FAILED(hr)) {
      lib->Release();
      return hr;
    }
  }
  *pptlib = lib;
  return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** pptlib) { return LoadTypeLibEx(file, REGKIND_NONE, pptlib); }

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT major, USHORT minor, LCID lcid, BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  std::u16string libKey = u"TypeLib\\" + zrcom::GuidText(guid);
  std::u16string version;
  if (!FindVersion(libKey, major, minor, &version)) return TYPE_E_LIBNOTREGISTERED;
  std::u16string base = libKey + u"\\" + version + u"\\";
  std::u16string value;
  // The locale asked for, its language, the neutral one, then whichever is registered.
  std::vector<std::u16string> locales = {Hex(lcid), Hex(lcid & 0x3FF), u"0"};
  // Adds the version's own subkeys as a last resort. FLAGS and HELPDIR get in too, but
  // RegisterTypeLib puts no platform key below them, so ReadString fails and the search moves on.
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (libKey + u"\\" + version).c_str(), 0, KEY_READ, &hk) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      WCHAR name[64];
      DWORD n = 64;
      if (RegEnumKeyExW(hk, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      locales.emplace_back(name, n);
    }
    RegCloseKey(hk);
  }
  // For lcid 0x409 the order is 409, 9, 0, then the enumerated keys, with win64 before win32 under
  // each. The first value that can be read ends the search.
  for (const std::u16string& l : locales) {
    for (const char16_t* platform : {u"\\win64", u"\\win32"})
      if (ReadString(base + l + platform, nullptr, &value)) {
        *path = SysAllocStringLen(value.data(), UINT(value.size()));
        return *path ? S_OK : E_OUTOFMEMORY;
      }
  }
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT LoadRegTypeLib(REFGUID guid, WORD major, WORD minor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(guid, major, minor, lcid, &path);
  if (FAILED(hr)) return hr;
  hr = LoadTypeLib(path, pptlib);
  SysFreeString(path);
  return hr;
}

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  if (!lib || !fullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  std::u16string libid = zrcom::GuidText(attr->guid);
  std::u16string versionText = std::u16string(Hex(attr->wMajorVerNum)) + u"." + Hex(attr->wMinorVerNum);
  std::u16string key = u"TypeLib\\" + libid + u"\\" + VersionKey(attr->wMajorVerNum, attr->wMinorVerNum);
  LCID lcid = attr->lcid;
  WORD flags = attr->wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN);
  lib->ReleaseTLibAttr(attr);

  BSTR doc = nullptr, name = nullptr;
  // Index -1 asks for the documentation of the library itself. The result is not checked: both
  // strings start as null, and the description falls back from doc string to name to empty.
  lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  std::u16string description = doc ? doc : name ? name : u"";
  SysFreeString(doc);
  SysFreeString(name);

  // Each write runs only if the one before it succeeded. Keys already written stay when a later
  // one fails.
  LONG r = SetString(key, nullptr, description);
  if (r == ERROR_SUCCESS) r = SetString(key + u"\\FLAGS", nullptr, Hex(flags));
  if (r == ERROR_SUCCESS) r = SetString(key + u"\\HELPDIR", nullptr, helpDir ? helpDir : u"");
  if (r == ERROR_SUCCESS) r = SetString(key + u"\\" + Hex(lcid) + u"\\win32", nullptr, fullPath);
  if (r != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;

  // Interfaces that automation reaches through the library.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* ta = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&ta))) {
      if (ta->typekind == TKIND_DISPATCH || (ta->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION))) {
        BSTR itfName = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &itfName, nullptr, nullptr, nullptr);
        std::u16string ik = u"Interface\\" + zrcom::GuidText(ta->guid);
        r = SetString(ik, nullptr, itfName ? itfName : u"");
        if (r == ERROR_SUCCESS) r = SetString(ik + u"\\ProxyStubClsid", nullptr, kAutomationProxy);
        if (r == ERROR_SUCCESS) r = SetString(ik + u"\\ProxyStubClsid32", nullptr, kAutomationProxy);
        if (r == ERROR_SUCCESS) r = SetString(ik + u"\\TypeLib", nullptr, libid);
        if (r == ERROR_SUCCESS) r = SetString(ik + u"\\TypeLib", u"Version", versionText);
        SysFreeString(itfName);
      }
      info->ReleaseTypeAttr(ta);
    }
    info->Release();
    // Checked after both releases, so an error leaks neither the attributes nor the type
    // information. For a type that wrote no keys, r still holds ERROR_SUCCESS from before.
    if (r != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  }
  return S_OK;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD major, WORD minor, LCID lcid, SYSKIND) {
  std::u16string libKey = u"TypeLib\\" + zrcom::GuidText(libID);
  std::u16string key = libKey + u"\\" + VersionKey(major, minor);
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  RegCloseKey(hk);

  // The interface keys that point at this library (found through the library itself).
  std::u16string path;
  ITypeLib* lib = nullptr;
  // The path is read and the library loaded while the version key still exists; deleting first
  // would lose the way to its interfaces. If this fails, the Interface keys are left alone and the
  // version key is still removed below.
  if ((ReadString(key + u"\\" + Hex(lcid) + u"\\win32", nullptr, &path) ||
       ReadString(key + u"\\0\\win32", nullptr, &path)) &&
      SUCCEEDED(LoadTypeLib(path.c_str(), &lib))) {
    std::u16string libText = zrcom::GuidText(libID);
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(lib->GetTypeInfo(i, &info))) continue;
      TYPEATTR* ta = nullptr;
      if (SUCCEEDED(info->GetTypeAttr(&ta))) {
        std::u16string ik = u"Interface\\" + zrcom::GuidText(ta->guid);
        std::u16string owner;
        // Only keys that name this library; another library's registration stays.
        if (ReadString(ik + u"\\TypeLib", nullptr, &owner) && zrcom::SameName(owner, libText.c_str())) DeleteTree(ik);
        info->ReleaseTypeAttr(ta);
      }
      info->Release();
    }
    lib->Release();
  }
  DeleteTree(key);
  // Other registered versions keep the parent key alive; it goes once the last of them has been
  // removed.
  if (!HasSubKeys(libKey)) DeleteTree(libKey);
  return S_OK;
}
