// Registration of the encoder modules.
#include "enc_module.h"

#include <string>

namespace zmenc {

// pins[] points at the in and out members of this same object, so a copy would still refer to the
// source's members. Without isoSubtype the output count is 1, which keeps the half-filled out[1]
// from being read.
EncoderPins::EncoderPins(const GUID* major, const GUID* inSubtype, const GUID* outSubtype, const GUID* isoSubtype)
    : in{major, inSubtype}, out{{major, outSubtype}, {major, isoSubtype}} {
  pins[0] = {0, 1, 1, &in, 0, nullptr, &GUID_NULL};
  pins[1] = {REG_PINFLAG_B_OUTPUT, 1, UINT(isoSubtype ? 2 : 1), out, 0, nullptr, &GUID_NULL};
}

// Registering stops at the first failure. Removal carries on past failures, so one bad entry does
// not leave the others behind, and returns the first error met.
HRESULT RegisterModule(const FilterEntry* entries, int count, BOOL reg) {
  HRESULT hr = S_OK;
  if (reg) {
    hr = AMovieDllRegisterServer2(TRUE);
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
      const FilterEntry& e = entries[i];
      hr = AMovieSetupRegisterFilterIn(*e.clsid, e.name, e.merit, e.pinCount, e.pins, *e.category, e.instance, TRUE);
    }
    return hr;
  }
  for (int i = count - 1; i >= 0; --i) {
    const FilterEntry& e = entries[i];
    HRESULT h = AMovieSetupRegisterFilterIn(*e.clsid, e.name, e.merit, e.pinCount, e.pins, *e.category, e.instance,
                                            FALSE);
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
  }
  HRESULT h = AMovieDllRegisterServer2(FALSE);
  return FAILED(hr) ? hr : h;
}

HRESULT RegisterEncoderModule(const EncoderModule& m, BOOL reg) {
  // The entry holds a pointer into pins, so pins must live until RegisterModule returns.
  const EncoderPins pins(m.major, m.inSubtype, m.outSubtype, m.isoSubtype);
  const FilterEntry entry{m.clsid, m.name, m.category, m.listedByName ? m.name : nullptr, MERIT_DO_NOT_USE, pins.pins, 2};
  return RegisterModule(&entry, 1, reg);
}

HRESULT RegisterCodecEntry(REFCLSID clsid, REFCLSID category, const WCHAR* instance, const WCHAR* friendlyName,
                           BOOL reg) {
  // GUID text is 38 characters and a null, which fits in 40.
  OLECHAR cat[40], cls[40];
  StringFromGUID2(category, cat, 40);
  StringFromGUID2(clsid, cls, 40);
  std::u16string path = std::u16string(u"Software\\Microsoft\\ActiveMovie\\devenum\\") + cat + u"\\" + instance;
  if (!reg) {
    LSTATUS err = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    return err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(err);
  }
  HKEY key = nullptr;
  LSTATUS err = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  std::u16string name = friendlyName;
  std::u16string clsText = cls;
  // REG_SZ sizes are in bytes and include the terminating null: a name of 4 UTF-16 units is stored
  // as (4 + 1) * 2 = 10 bytes.
  err = RegSetValueExW(key, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       DWORD((name.size() + 1) * 2));
  if (err == ERROR_SUCCESS)
    err = RegSetValueExW(key, u"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsText.c_str()),
                         DWORD((clsText.size() + 1) * 2));
  RegCloseKey(key);
  return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

}  // namespace zmenc
