// The module ZMMkvDmx: its class table, type library and self-registration. The file source
// hands streams that begin with the EBML magic to the demultiplexer by the check bytes written
// here; only what this module writes is removed again.
#include <uuids.h>
#include <zr_typeinfo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mkvdmx_filter.h"
#include "mkvdmx_guids.h"
#include "zr_typelib.h"

namespace zmkv {
namespace {

// Offset, length, mask and value, the form the file source expects: the four bytes at offset 0
// must be 1A 45 DF A3, and the empty mask leaves every bit compared. Unregistering compares the
// same text, so a key written with a different one stays in the registry.
constexpr const char* kCheckBytes = "0,4,,1A45DFA3";

std::string GuidText(REFGUID g) {
  // A GUID in braces takes 38 characters, 39 with the terminator, so 40 is enough for both
  // buffers.
  OLECHAR w[40];
  StringFromGUID2(g, w, 40);
  char a[40] = {};
  WideCharToMultiByte(CP_ACP, 0, w, -1, a, int(sizeof a), nullptr, nullptr);
  return a;
}

std::string StreamKey(REFGUID subtype) {
  return "Media Type\\" + GuidText(MEDIATYPE_Stream) + "\\" + GuidText(subtype);
}

std::string ReadString(HKEY key, const char* name) {
  char buf[256] = {};
  // The size is given one short of the buffer, so a value stored without its terminator still ends
  // at a zero byte. A value longer than 255 bytes fails to read and comes back empty, which the
  // caller takes as not ours.
  DWORD type = 0, size = sizeof buf - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(buf, strnlen(buf, size));
}

}  // namespace

HRESULT RegisterMkvSourceFilter(REFCLSID sourceFilter, REFGUID subtype, const char* const* checks, int count) {
  std::string key = StreamKey(subtype);
  std::string source = GuidText(sourceFilter);
  for (int i = 0; i < count; ++i) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
      continue;
    char name[16];
    // The patterns are stored under the names "0", "1" and so on; UnregisterMkvSourceFilter builds
    // the same names to find them again.
    std::snprintf(name, sizeof name, "%d", i);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(checks[i]), DWORD(std::strlen(checks[i]) + 1));
    RegSetValueExA(k, "Source Filter", 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                   DWORD(source.size() + 1));
    RegCloseKey(k);
  }
  return S_OK;
}

HRESULT UnregisterMkvSourceFilter(REFCLSID sourceFilter, REFGUID subtype, const char* const* checks, int count) {
  // Another product may have taken the key over since: it goes only while it holds our values.
  std::string key = StreamKey(subtype);
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return S_OK;
  // One missing or different value is enough to keep the key; the comparison is exact, letter case
  // included.
  bool ours = ReadString(k, "Source Filter") == GuidText(sourceFilter);
  for (int i = 0; i < count && ours; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    ours = ReadString(k, name) == checks[i];
  }
  RegCloseKey(k);
  if (!ours) return S_OK;
  std::string parent = "Media Type\\" + GuidText(MEDIATYPE_Stream);
  HKEY p = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, parent.c_str(), 0, KEY_ALL_ACCESS, &p) != ERROR_SUCCESS) return S_OK;
  // A key is deleted by name through its parent. RegDeleteKeyA takes the values with it but
  // refuses a key that has subkeys.
  RegDeleteKeyA(p, GuidText(subtype).c_str());
  RegCloseKey(p);
  return S_OK;
}

const zr::typeinfo::LibraryDesc& TypeLibrary() {
  // The library holds pointers to these two descriptions, so they are statics too and are built
  // before it.
  static const zr::typeinfo::TypeDesc kDispatch =
      zr::typeinfo::DispInterface(u"IZMMkvDmx", IID_IZMMkvDmx).Doc(u"IZMMkvDmx Interface");
  static const zr::typeinfo::TypeDesc kClass = zr::typeinfo::CoClass(u"ZMMkvDmx", CLSID_ZMMkvDmx)
                                                   .Doc(u"ZMMkvDmx Class")
                                                   .Implements(IID_IZMMkvDmx, IMPLTYPEFLAG_FDEFAULT);
  static const zr::typeinfo::LibraryDesc library = [] {
    zr::typeinfo::LibraryDesc d;
    d.libid = LIBID_ZMMkvDmxLib;
    d.major = 1;
    d.minor = 0;
    d.name = u"ZMMkvDmxLib";
    d.doc = u"ZMMkvDmx 1.0 Type Library";
    d.types = {&kDispatch, &kClass};
    return d;
  }();
  return library;
}

}  // namespace zmkv

// The DirectShow base classes find this table by the names g_Templates and g_cTemplates; the count
// has to grow with the table.
CFactoryTemplate g_Templates[] = {
    {zmkv::kFilterName, &zmkv::CLSID_ZMMkvDmx, zmkv::CZMMkvDmx::CreateInstance, nullptr, &zmkv::kSetupData}};
int g_cTemplates = 1;

ZR_EXPORT_TYPELIB(zmkv::TypeLibrary())

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() {
  return win32::RegisterInBatch([] {
    zmkv::RegisterMkvSourceFilter(CLSID_AsyncReader, zmkv::MEDIASUBTYPE_ZMMatroska, &zmkv::kCheckBytes, 1);
    // A failure here is returned before the filter itself is registered, while the source filter
    // keys above are already written.
    HRESULT hr = RegisterModuleTypeLibrary(g_hInst, FALSE);
    if (FAILED(hr)) return hr;
    return AMovieDllRegisterServer2(TRUE);
  });
}

STDAPI DllUnregisterServer() {
  return win32::RegisterInBatch([] {
    zmkv::UnregisterMkvSourceFilter(CLSID_AsyncReader, zmkv::MEDIASUBTYPE_ZMMatroska, &zmkv::kCheckBytes, 1);
    // The result is not looked at, so the filter's own entries are removed even when the type
    // library is already gone.
    Z_UnRegisterTypeLibrary(zmkv::LIBID_ZMMkvDmxLib);
    return AMovieDllRegisterServer2(FALSE);
  });
}
