// Where the converter keeps its state: the registry places (key, sections, value names) and the
// four operations that move a serialisable object to and from a registry value or a file.
#pragma once

#include <afx.h>

#include <string>

#include "core/serializable.h"

// The program version stored in "Settings\App\Startup"/"Data".
extern const char g_szAppStoredVersion[];  // "4.0.0.009"

// Registry root texts: 0 the registry key "Qeva Solutions, Inc.", 1 the application and
// profile name "Qevaline Mobile (3.0)".
CString GetRegistryRootText(INT32 id);
// Sections: 0 "Settings\App", 1 "Settings\App\Startup", 2 "Settings\App\Version",
// 3 "Settings\App\List".
CString GetRegistrySectionText(INT32 id);
// Value names: 0 "Data", 1 "State", 2 "Data", 3 "Data".
CString GetRegistryValueText(INT32 id);
// The section a value id lives in (0->0, 1->1, 2->2, 3->3); CZRInvalidArgumentException for
// another id.
CString GetRegistrySectionOfValue(INT32 valueId);

// Ids of the tables above.
enum {
  QVREG_SECTION_APP = 0,
  QVREG_SECTION_STARTUP = 1,
  QVREG_SECTION_VERSION = 2,
  QVREG_SECTION_LIST = 3,
  QVREG_VALUE_SETTINGS = 0,
  QVREG_VALUE_STATE = 1,
  QVREG_VALUE_VERSION = 2,
  QVREG_VALUE_LIST = 3,
};

// The system's text of a Win32 error code ("Access is denied."), or the code in numbers.
CString SystemMessageText(DWORD error);

// The object as a REG_BINARY value of the application key (CRC-32 in front); the signature,
// when not empty, is stored first. CZRException (with the system's reason when it has one) when
// it cannot be stored; the value stored before is then left as it was.
void SaveObjectToRegistry(LPCSTR section, LPCSTR valueName, IZRSerializable* object, LPCSTR signature);
// Loads it back: CZRException when the value is missing or damaged (the object is untouched),
// CZRInvalidArgumentException for another signature; a record that ends early throws
// CZRException after the object read what it could.
// A record made before (the object's bytes as the archive writes them, the signature first when
// it has one) stored as SaveObjectToRegistry stores the object.
void SaveRecordToRegistry(LPCSTR section, LPCSTR valueName, const std::string& record);
void LoadObjectFromRegistry(LPCSTR section, LPCSTR valueName, IZRSerializable* object, LPCSTR signature);
// The object in a file, replaced whole (a temporary file renamed over it), so that a failure
// leaves the old file. CZRInvalidArgumentException for an empty path, CZRException when it
// cannot be written.
void SaveObjectToFile(LPCSTR path, IZRSerializable* object, LPCSTR signature);
// A record made before, written as SaveObjectToFile writes the object.
void SaveRecordToFile(LPCSTR path, const std::string& record);
// CZRInvalidArgumentException for an empty path or a missing file; CZRException when it cannot
// be read or ends early; CZRInvalidArgumentException for another signature.
void LoadObjectFromFile(LPCSTR path, IZRSerializable* object, LPCSTR signature);

// The crash guard across runs, read and written in "Settings\App\Startup".
// What start-up found: whether the stored version matched, the State read, and whether the
// settings and the tasks loaded.
struct QVConvLoadResult {
  bool versionMatched = false;
  DWORD previousState = 0;
  bool settingsLoaded = false;
  bool tasksLoaded = false;
};
