// Shared between the VARIANT, conversion and SAFEARRAY sources.
#pragma once

#include <oleauto.h>

namespace zrcom {

bool IsValidVariantType(VARTYPE vt);
// Bytes of a fixed-size scalar type (0 for the others).
size_t ScalarSize(VARTYPE base);
// A copy of a BSTR with its exact byte length; *hr E_OUTOFMEMORY on failure.
BSTR CopyBstr(BSTR b, HRESULT* hr);
// Deep copy into an uninitialised variant (references stay references).
HRESULT CopyValue(VARIANT* out, const VARIANT* in);
// The value behind a VT_BYREF variant, copied into an uninitialised variant.
HRESULT CopyIndirect(VARIANT* out, const VARIANT* in);
// SafeArrayCopy that records the element type when the source descriptor does not carry one.
HRESULT SafeArrayCopyAs(SAFEARRAY* psa, VARTYPE elementType, SAFEARRAY** out);

}  // namespace zrcom
