// The four video processors' class factories (the module's templates).
#pragma once

#include <streams.h>

namespace zmv {

CUnknown* CALLBACK CreateResize(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CALLBACK CreateCrop(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CALLBACK CreateDeinterlace(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CALLBACK CreateFrameRateCtrl(LPUNKNOWN outer, HRESULT* phr);

// Makes T (a ProcFilter) for a factory template.
template <class T>
CUnknown* CreateProcessor(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) T(outer);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

}  // namespace zmv
