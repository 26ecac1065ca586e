/*
 * Carries serialisable objects and ready-made records to a registry value or a file and reads
 * objects back. Registry traffic passes through the memory file of a CZRRegistryBlob, while file
 * traffic goes straight to the archive file helpers. Both routes put a non-empty signature ahead
 * of the object and test it before the object reads anything, so saving and loading must name the
 * same signature. Class-library exceptions raised while an archive is in use are turned into
 * CZRException. Small id tables supply the section and value names.
 */
#include "app/persistence.h"

#include <functional>
#include <unordered_map>

#include "core/exception.h"
#include "win32/system.h"
#include "core/file_utility.h"
#include "storage/archive_file.h"
#include "storage/registry_blob.h"
#include "text/hresult_text.h"
#include "text/string_depository.h"

const char g_szAppStoredVersion[] = "4.0.0.009";

namespace {

const CZRStringDepository& RootTable() {
  static const CZRStringDepository table{{0, "Qeva Solutions, Inc."}, {1, "Qevaline Mobile (3.0)"}};
  return table;
}

const CZRStringDepository& SectionTable() {
  static const CZRStringDepository table{{0, "Settings\\App"},
                                         {1, "Settings\\App\\Startup"},
                                         {2, "Settings\\App\\Version"},
                                         {3, "Settings\\App\\List"}};
  return table;
}

// Ids 0, 2 and 3 share the text "Data", so a value name is unique only together with its section:
// id 2 is "Data" in "Settings\App\Version", id 3 is "Data" in "Settings\App\List".
const CZRStringDepository& ValueTable() {
  static const CZRStringDepository table{{0, "Data"}, {1, "State"}, {2, "Data"}, {3, "Data"}};
  return table;
}

// Value id -> section id.
const std::unordered_map<INT32, INT32>& EntryToSectionMap() {
  static const std::unordered_map<INT32, INT32> map(
      {{QVREG_VALUE_SETTINGS, QVREG_SECTION_APP},
       {QVREG_VALUE_STATE, QVREG_SECTION_STARTUP},
       {QVREG_VALUE_VERSION, QVREG_SECTION_VERSION},
       {QVREG_VALUE_LIST, QVREG_SECTION_LIST}},
      257);
  return map;
}

// Nothing is written for a null or empty signature, not even a marker. Data saved with a signature
// but loaded without one would hand the signature's bytes to the object as its own.
void StoreSignature(CArchive& ar, LPCSTR signature) {
  if (signature != nullptr && *signature != '\0') ar << CString(signature);
}

void CheckSignature(CArchive& ar, LPCSTR signature) {
  if (signature == nullptr || *signature == '\0') return;
  CString stored;
  ar >> stored;
  // Thrown by value, so it passes the CException* handlers around the archive and reaches the
  // caller with its own type.
  if (stored != signature) throw CZRInvalidArgumentException();
}

// A class-library exception (archive or file) as CZRException with an empty text.
[[noreturn]] void RethrowAsZR(CException* e) {
  // Class-library exceptions travel as pointers and are released by whoever handles them last. The
  // inner handler in OverBlob rethrows the same pointer, so it is deleted only here.
  e->Delete();
  throw CZRException("");
}

// Runs body over an archive of the blob's memory file, closed after it (aborted when it throws);
// a class-library exception leaves as CZRException.
void OverBlob(CZRRegistryBlob& blob, UINT mode, const std::function<void(CArchive&)>& body) {
  try {
    CArchive ar(&blob.GetFile(), mode, 4096);
    try {
      body(ar);
      // Flushes what is still in the 4096-byte buffer, so a failure of the last write is caught
      // here instead of coming out of the archive's destructor.
      ar.Close();
    } catch (CException*) {
      // Closes without throwing; otherwise the destructor would try to flush again while the first
      // exception is still on its way out.
      ar.Abort();
      throw;
    }
  } catch (CException* e) {
    RethrowAsZR(e);
  }
}

// Stores the blob's bytes in the value; CZRException with the system's reason when it cannot.
void WriteBlob(CZRRegistryBlob& blob, LPCSTR section, LPCSTR valueName) {
  ::SetLastError(0);
  if (!blob.Write(section, valueName)) {
    // Fetched before another call can replace it. Because the code was set to 0 before the write,
    // an old error from elsewhere is not reported as the reason.
    const DWORD error = ::GetLastError();
    throw CZRException(error != 0 ? static_cast<LPCSTR>(SystemMessageText(error)) : "");
  }
}

}  // namespace

CString GetRegistryRootText(INT32 id) { return RootTable().GetString(id); }
CString GetRegistrySectionText(INT32 id) { return SectionTable().GetString(id); }
CString GetRegistryValueText(INT32 id) { return ValueTable().GetString(id); }

CString GetRegistrySectionOfValue(INT32 valueId) {
  const auto& map = EntryToSectionMap();
  auto it = map.find(valueId);
  if (it == map.end()) throw CZRInvalidArgumentException();
  return GetRegistrySectionText(it->second);
}

// Code 5 is looked up as HRESULT 0x80070005; if that has no text the result is "Error 5". Code 0
// skips the lookup and gives "Error 0".
CString SystemMessageText(DWORD error) {
  if (error != 0) {
    const CString message = GetHResultText(HRESULT_FROM_WIN32(error), FALSE);
    if (!message.IsEmpty()) return message;
  }
  CString number;
  number.Format("Error %lu", static_cast<unsigned long>(error));
  return number;
}

void SaveObjectToRegistry(LPCSTR section, LPCSTR valueName, IZRSerializable* object, LPCSTR signature) {
  CZRRegistryBlob blob;
  // The object is serialised completely into memory first, so an exception from it leaves before
  // WriteBlob touches the registry.
  OverBlob(blob, CArchive::store, [&](CArchive& ar) {
    StoreSignature(ar, signature);
    object->Serialize(ar);
  });
  WriteBlob(blob, section, valueName);
}

void SaveRecordToRegistry(LPCSTR section, LPCSTR valueName, const std::string& record) {
  CZRRegistryBlob blob;
  // The record already holds the archive's bytes, signature included, so it goes in without an
  // archive and without StoreSignature.
  blob.GetFile().Write(record.data(), static_cast<UINT>(record.size()));
  WriteBlob(blob, section, valueName);
}

void LoadObjectFromRegistry(LPCSTR section, LPCSTR valueName, IZRSerializable* object, LPCSTR signature) {
  CZRRegistryBlob blob;
  if (!blob.Read(section, valueName)) throw CZRException("");
  OverBlob(blob, CArchive::load, [&](CArchive& ar) {
    // Comes before Serialize so that a foreign signature leaves the object unchanged.
    CheckSignature(ar, signature);
    object->Serialize(ar);
  });
}

void SaveObjectToFile(LPCSTR path, IZRSerializable* object, LPCSTR signature) {
  if (path == nullptr || *path == '\0') throw CZRInvalidArgumentException();
  try {
    SaveArchiveFile(path, [&](CArchive& ar) {
      StoreSignature(ar, signature);
      object->Serialize(ar);
    });
  } catch (CException* e) {
    RethrowAsZR(e);
  }
}

void SaveRecordToFile(LPCSTR path, const std::string& record) {
  if (path == nullptr || *path == '\0') throw CZRInvalidArgumentException();
  SaveFileBytes(path, record);
}

void LoadObjectFromFile(LPCSTR path, IZRSerializable* object, LPCSTR signature) {
  if (path == nullptr || *path == '\0' || !FileExists(path)) throw CZRInvalidArgumentException();
  try {
    LoadArchiveFile(path, [&](CArchive& ar) {
      CheckSignature(ar, signature);
      object->Serialize(ar);
    });
  } catch (CException* e) {
    RethrowAsZR(e);
  }
}
