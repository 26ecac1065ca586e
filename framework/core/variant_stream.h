// The stream form of a VARIANT (the form of the ATL variant's stream methods): the 2-byte
// VARTYPE, little-endian, then the data:
//   VT_EMPTY, VT_NULL                                    nothing
//   VT_I1, VT_UI1                                        1 byte
//   VT_I2, VT_UI2, VT_BOOL                               2 bytes
//   VT_I4, VT_UI4, VT_R4, VT_INT, VT_UINT, VT_ERROR      4 bytes
//   VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE                 8 bytes
//   VT_BSTR      a 4-byte byte count (the characters' bytes plus 2 for the terminating null
//                character; 0 for a null string), then the UTF-16 characters and the null
//   other types  their VT_BSTR conversion, converted back to the stored type when read
#pragma once

#include <ole2.h>

// Writes the value at the stream's position. A failing write or conversion answers its HRESULT.
HRESULT ZRWriteVariantToStream(IStream* stream, const VARIANT& value);

// Reads one value from the stream's position into *value (cleared first) on success; on
// failure *value is left as it was. E_FAIL for data that end early, for a string byte count of
// 1 or above 1048576, and the conversion's HRESULT for a refused conversion back.
HRESULT ZRReadVariantFromStream(IStream* stream, VARIANT* value);
