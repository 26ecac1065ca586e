// Fuzz target: the profile text, loaded and, when it loads, saved and loaded again to the same
// profile.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wm_profile_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
  zrwmf::ProfileData p;
  if (FAILED(zrwmf::LoadProfileText(text, &p))) return 0;
  std::u16string saved = zrwmf::SaveProfileText(p);
  zrwmf::ProfileData q;
  if (FAILED(zrwmf::LoadProfileText(saved, &q)) || zrwmf::SaveProfileText(q) != saved) std::abort();
  return 0;
}
