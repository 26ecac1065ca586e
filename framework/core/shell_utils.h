// Small shared helpers: COM initialisation for an object's life, the error box, menu surgery,
// case-insensitive searches in text arrays, unique names made from GUIDs and look-ups in the
// running object table.
#pragma once

#include <afx.h>
#include <objbase.h>

#include "text/string_depository.h"

// CoInitialize on construction; CoUninitialize on destruction when that succeeded.
class CZRCoInitializer {
 public:
  CZRCoInitializer();
  virtual ~CZRCoInitializer();
  CZRCoInitializer(const CZRCoInitializer&) = delete;
  CZRCoInitializer& operator=(const CZRCoInitializer&) = delete;
  HRESULT GetInitResult() const { return m_hrInit; }

 private:
  HRESULT m_hrInit;
};

// A message box with the text and the error icon; the box's result.
int ShowErrorMessage(LPCSTR text);

// Deletes every item, from the last to the first.
void RemoveAllMenuItems(HMENU menu);
// Deletes separators at the top, then at the bottom, then every one that follows another.
void RemoveRedundantSeparators(HMENU menu);
// Appends copies of the source's items (texts, command numbers, separators and sub-menus;
// no checks, grey states or pictures).
void CopyMenuItems(HMENU destination, HMENU source);

// The last index whose text equals the text ignoring case; -1 when none.
INT_PTR FindStringNoCase(LPCSTR text, const CStringArray& texts);
// The last index whose lower-case text contains the lower-case text; -1 when none.
INT_PTR FindEntryContainingNoCase(LPCSTR text, const CStringArray& texts);

// Entry 0: "%x%x%x-%x%x%x%x%x%x%x%x".
const CZRStringDepository& GetGuidNameFormatTable();
// prefix + the GUID name of a new GUID + suffix (null counts as empty); without a GUID, prefix
// and suffix alone.
CString MakeUniqueNameFromGuid(LPCSTR prefix, LPCSTR suffix);

// The process's running object table, with one reference for the caller; a failure throws
// CZRHRFailedException.
IRunningObjectTable* GetRunningObjectTableOrThrow();
// The first object in the running object table whose moniker's display name is exactly the
// name, queried for riid into *ppv: S_OK; E_FAIL when no name matches; E_INVALIDARG when *ppv
// already holds a pointer (the table is not touched); E_POINTER when ppv is null. A failing call
// on the way (table, enumeration, bind context, display name, object, interface) throws
// CZRHRFailedException.
HRESULT GetRunningObjectByName(LPCSTR name, REFIID riid, void** ppv);
