// Registration of a filter module's own type library (the tables it exports, zr_typeinfo.h).
#pragma once

#include <oleauto.h>

// Loads the type library of the file and registers it; with `showErrors` a failure is also
// shown in a message box. The HRESULT of the step that failed, else RegisterTypeLib's.
HRESULT Z_RegisterTypeLibrary(LPCWSTR fileName, BOOL showErrors);
// The type library of the module's own file.
HRESULT RegisterModuleTypeLibrary(HMODULE module, BOOL showErrors);
// Removes the registration of version 1.0 of the library.
HRESULT Z_UnRegisterTypeLibrary(REFGUID libid);
