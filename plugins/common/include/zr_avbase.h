// The name the makers' filters give their About page and help topic.
#pragma once

#include <objbase.h>
#include <oleauto.h>

ZR_INTERFACE(IZMAVBase, "E2B7DB3E-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(GetName)(BSTR * name) PURE;
};
