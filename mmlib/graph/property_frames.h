// Showing the property pages of objects in the library's modal property frame.
#pragma once

#include <dshow.h>

#include <string>

// The pages of a none-terminated list of objects (each distinct object once): S_OK once shown,
// E_POINTER for no list, E_FAIL when no page could be added or the dialog not shown. About pages
// show only for a single object.
HRESULT ShowPropertyFrame(IUnknown** objects, HWND parent, LPCWSTR caption);
// The list is the filter followed by its pins.
HRESULT ShowFilterPropertyPages(IBaseFilter* filter, HWND parent, LPCWSTR caption);
HRESULT ShowObjectPropertyPages(IUnknown* object, HWND parent, LPCWSTR caption);
// A frame title: the object's display name (GetFilterName), or the fallback when it has none.
std::u16string PropertyFrameTitle(IUnknown* object, LPCWSTR fallback);
