// Readable names of media GUIDs, written by the graph log in front of every media GUID it dumps.
#pragma once

#include <oleauto.h>

// S_OK with a new BSTR: the constant name of a known major type, subtype or format type, the
// wave-format tag of a wave subtype, the four characters of a FOURCC subtype, else "Unknown".
// E_POINTER for no output.
HRESULT GuidToName(REFGUID guid, BSTR* pbstrName);
