// Texts of HRESULTs for the user: the converter's own DirectShow texts first, then the system's
// message table, then "Unknown error occurred.".
#pragma once

#include "text/string_depository.h"

// The DirectShow texts, keyed by the HRESULT's 32-bit pattern.
const CZRStringDepository& GetHResultTextTable();
// One entry, 0: "Unknown error occurred.".
const CZRStringDepository& GetHResultDefaultTextTable();

// The sentence for an HRESULT. With bDefaultText false, E_FAIL and codes nobody knows give an
// empty text; with it true, an unknown code gives "Unknown error occurred.". Never throws for
// a code. A system text longer than 399 bytes is cut to the whole characters that fit.
CString GetHResultText(HRESULT hr, BOOL bDefaultText = TRUE);
