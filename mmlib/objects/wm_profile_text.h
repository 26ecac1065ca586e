// The one-line system-profile reference that the profile manager writes for a system profile
// and reads back: <profile-system guid="{...}"/>.
#pragma once

#include "win32/types.h"

#include <string>

// True when the text matches the reference's pattern, with the identifier text (quotes taken
// off) in *id.
bool ParseSystemProfileReference(const char16_t* text, std::u16string* id);
// The reference line for a profile identifier.
std::u16string SystemProfileReference(REFGUID id);
