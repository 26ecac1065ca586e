// The profile manager's texts: the system-profile reference and, for anything else, the
// runtime's profile text, as the manager hands them on. Input: UTF-16LE bytes.
#include <wmsdk.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "objects/wm_profile_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  text = text.c_str();  // up to the first zero, as the manager sees a BSTR
  static IWMProfileManager* manager = [] {
    IWMProfileManager* m = nullptr;
    WMCreateProfileManager(&m);
    return m;
  }();
  std::u16string id;
  IWMProfile* profile = nullptr;
  if (ParseSystemProfileReference(text.c_str(), &id)) {
    GUID guid;
    if (SUCCEEDED(CLSIDFromString(id.c_str(), &guid)) && manager) manager->LoadProfileByID(guid, &profile);
    if (id.size() > 1023) __builtin_trap();
  } else if (manager) {
    manager->LoadProfileByData(text.c_str(), &profile);
  }
  if (profile) {
    DWORD length = 0;
    if (SUCCEEDED(manager->SaveProfile(profile, nullptr, &length)) && length) {
      std::u16string saved(length, u'\0');
      manager->SaveProfile(profile, saved.data(), &length);
    }
    profile->Release();
  }
  return 0;
}
