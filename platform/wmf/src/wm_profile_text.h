// The runtime's profile text (.prx): an XML description of a profile, UTF-16 as the runtime
// hands it out.
#pragma once

#include <string>

#include "wm_profile.h"

namespace zrwmf {

std::u16string SaveProfileText(const ProfileData& p);
// E_INVALIDPROFILE for a text that is not a profile or describes an impossible one.
HRESULT LoadProfileText(const std::u16string& text, ProfileData* out);

}  // namespace zrwmf
