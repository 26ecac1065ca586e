/*
 * Stores named objects as streams inside one compound file, with a catalog that maps each file
 * name to a generated stream name. A write serializes the object into memory, copies it to its
 * stream, rewrites the catalog and commits the root, and then tells the observers. A read finds
 * the stream through the catalog and goes the opposite way. Sub-storages are entered and left on a
 * stack whose bottom is the root. m_bCatalogOnDisk records whether the catalog in memory matches
 * the committed one, and Close writes it when it does not. Open must come before the other file
 * operations.
 */
#include "storage/files_storage.h"

#include <string>

#include "core/exception.h"
#include "core/file_utility.h"
#include "core/message.h"
#include "core/shell_utils.h"

int ZRMSG_FILES_STORAGE_CHANGED = NextMessageId();

namespace {

const char kFilesStorage[] = "FILES";
const char kCatalogStorage[] = "CATALOG";
const char kCatalogStream[] = "CZRFILESCATALOG";

const DWORD kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The root is transacted: a change (an entry and the catalog) reaches the file in one write, at
// its commit, rather than at the release of each stream and storage written.
const DWORD kRootMode = kStorageMode | STGM_TRANSACTED;
// STGM_CREATE replaces a stream of the same name, so a rewritten entry starts empty and keeps no
// tail of longer old data.
const DWORD kCreateStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;

const char kErrInvalidFileId[] = "Error:Invalid file ID";
const char kErrStreamNameCollision[] = "Error:Stream name collision";
const char kErrCreate[] = "could not Create Files Storage";
const char kErrOpen[] = "could not open Files Storage";
const char kErrNotOpened[] = "Files storage is not opened";
const char kErrNotFound[] = "Could not find specified file";
const char kErrWriteFile[] = "Error occurred while writing specified file";
const char kErrReadFile[] = "Error occurred while reading specified file";
const char kErrWriteCatalog[] = "Error occurred while writing catalog";
const char kErrReadCatalog[] = "Error occurred while reading catalog";

// Tries for a stream name that no other entry uses.
const int kStreamNameTries = 8;
// Growth of the memory files and buffer of the archives.
const UINT kMemFileGrowth = 1024;
const int kArchiveBuffer = 4096;

// The UTF-16 form of an 8-bit (ANSI code page) text.
std::u16string Wide(LPCSTR text) {
  std::u16string out;
  if (!text || !*text) return out;
  // With length -1 the count includes the terminator: "ab" gives 3, and the string is cut back to
  // 2 at the end.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<LPWSTR>(out.data()), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

CString Narrow(const OLECHAR* text) {
  if (!text) return CString();
  // Length -1 makes the converted text carry its terminator, at which the CString built from it
  // ends.
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return CString();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text), -1, out.data(), n, nullptr, nullptr);
  return CString(out.c_str());
}

// The pointer belongs to s and holds as long as that string lives unchanged, so callers keep the
// wide name in a local variable.
const OLECHAR* Ole(const std::u16string& s) { return reinterpret_cast<const OLECHAR*>(s.c_str()); }

void CheckFileName(LPCSTR fileName) {
  if (!fileName || !*fileName) throw CZRException(kErrInvalidFileId);
}

// Runs an archive over a memory file and closes it; an exception aborts it first.
template <class F>
void RunArchive(CArchive& ar, F&& body) {
  try {
    body();
  } catch (...) {
    // Abort drops the buffered data without flushing, so the partial record is not written on and
    // the first exception is the one that travels.
    ar.Abort();
    throw;
  }
  // Close flushes the archive's buffer into the memory file; the callers must not read or measure
  // that file before this.
  ar.Close();
}

// Turns any failure (the framework's and the class library's exceptions) into one text.
template <class F>
void Reported(LPCSTR text, F&& body) {
  try {
    body();
  } catch (CException* e) {
    // Class library exceptions are thrown by pointer and have to be deleted by whoever stops them.
    // The inner text is replaced: an unknown name in ReadFile reaches the caller as kErrReadFile,
    // not kErrNotFound.
    e->Delete();
    throw CZRException(text);
  } catch (...) {
    throw CZRException(text);
  }
}

}  // namespace

// ---- CZRStreamFile ----

CZRStreamFile::~CZRStreamFile() { Close(); }

// Takes over the caller's reference without adding one, after releasing the stream held so far.
void CZRStreamFile::Attach(IStream* stream) {
  Close();
  m_pStream = stream;
}

// Hands the reference back to the caller, so a later Close or the destructor no longer releases
// it.
IStream* CZRStreamFile::Detach() {
  IStream* s = m_pStream;
  m_pStream = nullptr;
  return s;
}

// Fewer bytes than asked for is a normal result at the end of the stream and is returned, not
// thrown; a failed call or a file without a stream throws.
UINT CZRStreamFile::Read(void* buffer, UINT count) {
  if (!m_pStream) AfxThrowFileException(CFileException::genericException);
  ULONG got = 0;
  HRESULT hr = m_pStream->Read(buffer, count, &got);
  if (FAILED(hr)) AfxThrowFileException(CFileException::genericException, hr);
  return got;
}

void CZRStreamFile::Write(const void* buffer, UINT count) {
  if (!m_pStream) AfxThrowFileException(CFileException::genericException);
  ULONG done = 0;
  HRESULT hr = m_pStream->Write(buffer, count, &done);
  if (FAILED(hr)) AfxThrowFileException(CFileException::genericException, hr);
  // A short write can come with a success code, so it is turned into an error here.
  if (done != count) AfxThrowFileException(CFileException::diskFull);
}

ULONGLONG CZRStreamFile::Seek(LONGLONG offset, UINT from) {
  if (!m_pStream) AfxThrowFileException(CFileException::genericException);
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER pos;
  pos.QuadPart = 0;
  // The CFile origins (begin, current, end) have the same values 0, 1 and 2 as the stream's, so
  // from passes through unchanged.
  HRESULT hr = m_pStream->Seek(move, from, &pos);
  if (FAILED(hr)) AfxThrowFileException(CFileException::badSeek, hr);
  return pos.QuadPart;
}

ULONGLONG CZRStreamFile::GetPosition() const {
  if (!m_pStream) return 0;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  pos.QuadPart = 0;
  // Moving by zero from the current place reports the position without changing it.
  m_pStream->Seek(zero, STREAM_SEEK_CUR, &pos);
  return pos.QuadPart;
}

ULONGLONG CZRStreamFile::GetLength() const {
  if (!m_pStream) return 0;
  STATSTG st{};
  // STATFLAG_NONAME keeps the call from allocating a name that would have to be freed here.
  if (FAILED(m_pStream->Stat(&st, STATFLAG_NONAME))) return 0;
  return st.cbSize.QuadPart;
}

void CZRStreamFile::SetLength(ULONGLONG length) {
  if (!m_pStream) AfxThrowFileException(CFileException::genericException);
  ULARGE_INTEGER size;
  size.QuadPart = length;
  HRESULT hr = m_pStream->SetSize(size);
  if (FAILED(hr)) AfxThrowFileException(CFileException::genericException, hr);
}

void CZRStreamFile::Flush() {
  // Under a transacted root this alone does not reach the file; the root's own commit does that.
  if (m_pStream) m_pStream->Commit(STGC_DEFAULT);
}

void CZRStreamFile::Close() {
  if (m_pStream) {
    IStream* s = m_pStream;
    // Cleared before the release, so a repeated Close finds nothing left to do.
    m_pStream = nullptr;
    s->Release();
  }
}

// ---- CZRStructuredStorageFile ----

CZRStructuredStorageFile::~CZRStructuredStorageFile() { Close(); }

// Takes ownership of root in either case: it becomes the bottom of the stack or is released. On
// failure the object stays closed.
bool CZRStructuredStorageFile::Adopt(HRESULT hr, IStorage* root, LPCSTR path) {
  if (FAILED(hr) || !root) {
    if (root) root->Release();
    return false;
  }
  m_stack.push_back(root);
  m_bOpen = true;
  m_strFileName = path;
  return true;
}

bool CZRStructuredStorageFile::Open(LPCSTR path, DWORD mode) {
  // The old file is closed before the new one is tried, so a failed Open leaves no file open.
  Close();
  std::u16string wide = Wide(path);
  IStorage* root = nullptr;
  HRESULT hr = StgOpenStorage(reinterpret_cast<const WCHAR*>(wide.c_str()), nullptr, mode, nullptr, 0, &root);
  return Adopt(hr, root, path);
}

bool CZRStructuredStorageFile::Create(LPCSTR path, DWORD mode) {
  Close();
  std::u16string wide = Wide(path);
  IStorage* root = nullptr;
  HRESULT hr = StgCreateDocfile(reinterpret_cast<const WCHAR*>(wide.c_str()), mode, 0, &root);
  return Adopt(hr, root, path);
}

// Releases the storages from the innermost outward, the root last. Nothing is committed here:
// changes to a transacted root that were not committed before are lost.
void CZRStructuredStorageFile::Close() {
  if (!m_bOpen) return;
  while (ExitStorage()) {
  }
  if (!m_stack.empty()) {
    m_stack.back()->Release();
    m_stack.clear();
  }
  m_bOpen = false;
  m_strFileName.Empty();
}

bool CZRStructuredStorageFile::Commit() {
  if (m_stack.empty()) return false;
  // The front of the stack is the root, so the whole file is committed even while a sub-storage is
  // current.
  return SUCCEEDED(m_stack.front()->Commit(STGC_DEFAULT));
}

IStorage* CZRStructuredStorageFile::GetCurrentStorage() const { return m_stack.empty() ? nullptr : m_stack.back(); }

// Refuses to leave the root, which ends the loops that call it: with three storages on the stack
// two calls return true and the third false.
bool CZRStructuredStorageFile::ExitStorage() {
  if (m_stack.size() <= 1) return false;
  m_stack.back()->Release();
  m_stack.pop_back();
  return true;
}

bool CZRStructuredStorageFile::CreateStorage(LPCSTR name, bool enter, DWORD mode) {
  IStorage* current = GetCurrentStorage();
  if (!current) return false;
  std::u16string wide = Wide(name);
  IStorage* created = nullptr;
  if (FAILED(current->CreateStorage(Ole(wide), mode, 0, 0, &created)) || !created) return false;
  // The stack takes over the reference when the storage is entered; otherwise the reference is
  // dropped and the new storage just stays in its parent.
  if (enter) m_stack.push_back(created);
  else created->Release();
  return true;
}

bool CZRStructuredStorageFile::OpenStorage(LPCSTR name, DWORD mode) {
  IStorage* current = GetCurrentStorage();
  if (!current) return false;
  std::u16string wide = Wide(name);
  IStorage* opened = nullptr;
  if (FAILED(current->OpenStorage(Ole(wide), nullptr, mode, nullptr, 0, &opened)) || !opened) return false;
  // Now the current storage: names given to later calls are looked up inside it until ExitStorage.
  m_stack.push_back(opened);
  return true;
}

bool CZRStructuredStorageFile::DestroyElement(LPCSTR name) {
  IStorage* current = GetCurrentStorage();
  if (!current) return false;
  std::u16string wide = Wide(name);
  return SUCCEEDED(current->DestroyElement(Ole(wide)));
}

bool CZRStructuredStorageFile::CreateStream(LPCSTR name, CZRStreamFile& stream, DWORD mode) {
  IStorage* current = GetCurrentStorage();
  if (!current) return false;
  std::u16string wide = Wide(name);
  IStream* s = nullptr;
  if (FAILED(current->CreateStream(Ole(wide), mode, 0, 0, &s)) || !s) return false;
  // The stream object takes over the reference; on the failure paths above it still holds whatever
  // it held before.
  stream.Attach(s);
  return true;
}

bool CZRStructuredStorageFile::OpenStream(LPCSTR name, CZRStreamFile& stream, DWORD mode) {
  IStorage* current = GetCurrentStorage();
  if (!current) return false;
  std::u16string wide = Wide(name);
  IStream* s = nullptr;
  if (FAILED(current->OpenStream(Ole(wide), nullptr, mode, 0, &s)) || !s) return false;
  stream.Attach(s);
  return true;
}

// ---- CZRFilesNamesCatalog ----

bool CZRFilesNamesCatalog::Contains(LPCSTR fileName) const {
  // A null or empty name throws instead of answering false.
  CheckFileName(fileName);
  return m_map.PLookup(CZRStringMapKey(fileName)) != nullptr;
}

CString CZRFilesNamesCatalog::GetStreamName(LPCSTR fileName) const {
  CheckFileName(fileName);
  CString streamName;
  if (!m_map.Lookup(CZRStringMapKey(fileName), streamName)) throw CZRException();
  return streamName;
}

bool CZRFilesNamesCatalog::StreamNameUsed(const CString& streamName) const {
  // m_streams is keyed by folded names because a compound file ignores case in element names: two
  // names that differ in case alone would share one stream.
  return m_streams.count(ZRFoldText(streamName)) != 0;
}

// Keeps the two maps inverse to each other, so that a stream belongs to one file name at most.
// With a on S1 and b on S2, entering a on S2 removes b, forgets S1 and leaves the single entry a
// on S2. The latest entry wins.
void CZRFilesNamesCatalog::Enter(const CString& fileName, const CString& streamName) {
  CZRStringMapKey key(fileName);
  std::u32string stream = ZRFoldText(streamName);
  auto owner = m_streams.find(stream);
  // Compares the entries themselves, so the map's own rule decides whether the two keys are the
  // same name.
  if (owner != m_streams.end() && m_map.PLookup(key) != m_map.PLookup(owner->second)) {
    m_map.RemoveKey(owner->second);
    m_streams.erase(owner);
  }
  // Frees the stream name this file used until now; the new one is recorded below, even if it is
  // the same.
  if (const auto* old = m_map.PLookup(key)) m_streams.erase(ZRFoldText(old->value));
  const auto& entry = m_map.SetAt(key, streamName);
  m_streams.insert_or_assign(std::move(stream), entry.key);
}

// Cut to 12 characters, the text is no longer unique by itself, so AddFile checks it against the
// names in use. It also stays within the 31 characters a compound file allows.
CString CZRFilesNamesCatalog::NewStreamName() { return MakeUniqueNameFromGuid(nullptr, nullptr).Left(12); }

// A name already in the catalog would be moved to a new stream, so WriteFile asks Contains first.
CString CZRFilesNamesCatalog::AddFile(LPCSTR fileName) {
  CheckFileName(fileName);
  for (int i = 0; i < kStreamNameTries; ++i) {
    CString streamName = NewStreamName();
    if (streamName.IsEmpty()) break;  // no GUID to be had
    if (StreamNameUsed(streamName)) continue;
    Enter(fileName, streamName);
    return streamName;
  }
  throw CZRException(kErrStreamNameCollision);
}

void CZRFilesNamesCatalog::Remove(LPCSTR fileName) {
  CheckFileName(fileName);
  CZRStringMapKey key(fileName);
  // The stream name has to be read from the entry before RemoveKey takes the entry away.
  if (const auto* entry = m_map.PLookup(key)) m_streams.erase(ZRFoldText(entry->value));
  m_map.RemoveKey(key);
}

void CZRFilesNamesCatalog::RemoveAll() {
  m_map.RemoveAll();
  m_streams.clear();
}

void CZRFilesNamesCatalog::GetNames(CStringArray& names) const {
  names.RemoveAll();
  // The array stays empty; the second argument sets its growth step to the number of entries,
  // which spares reallocations.
  names.SetSize(0, m_map.GetCount());
  m_map.ForEach([&](const auto& entry) { names.Add(entry.key.m_strKey); });
}

// The record is the entry count, then a pair of file name and stream name for each entry. Loading
// goes through Enter, so repeated names collapse: three pairs of which two share a stream load as
// two entries. An exception midway leaves the entries read so far.
void CZRFilesNamesCatalog::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_map.GetCount());
    m_map.ForEach([&](const auto& entry) { ar << entry.key.m_strKey << entry.value; });
    return;
  }
  RemoveAll();
  DWORD count = 0;
  ar >> count;
  for (DWORD i = 0; i < count; ++i) {
    CString fileName, streamName;
    ar >> fileName >> streamName;
    Enter(fileName, streamName);
  }
}

// ---- CZRFilesStorage ----

CZRFilesStorage::CZRFilesStorage() : m_catalog(new CZRFilesNamesCatalog) {}

// No exception may leave a destructor. When the final commit in Close fails, the file is still
// open at that point and is closed below without it.
CZRFilesStorage::~CZRFilesStorage() {
  try {
    Close();
  } catch (...) {
  }
  m_file.Close();
  m_catalog.Reset();
}

void CZRFilesStorage::Open(LPCSTR path) {
  m_strPath = path ? path : "";
  if (!FileExists(m_strPath)) {
    if (!m_file.Create(m_strPath, kRootMode | STGM_CREATE)) throw CZRException(kErrCreate);
    m_file.CreateStorage(kFilesStorage, false, kStorageMode);
    m_file.CreateStorage(kCatalogStorage, false, kStorageMode);
    m_catalog->RemoveAll();
    // The new file is complete on disk at once: both storages and an empty catalog.
    try {
      // A failure is not reported here: m_bCatalogOnDisk stays false, so Close tries the commit
      // again.
      CommitChange();
    } catch (...) {
    }
    return;
  }
  if (m_file.IsOpen()) return;
  if (!m_file.Open(m_strPath, kRootMode)) throw CZRException(kErrOpen);
  try {
    ReadCatalog();
  } catch (...) {
    // Staying open would write an empty catalog over the unreadable one at Close.
    m_file.Close();
    // Drops the entries that were read before the failure.
    m_catalog->RemoveAll();
    throw;
  }
}

void CZRFilesStorage::Close() {
  if (!m_file.IsOpen()) return;
  // Also reached after a load that found no catalog or dropped repeated entries. If the commit
  // throws, the file stays open.
  if (!m_bCatalogOnDisk) CommitChange();
  m_file.Close();
  m_bCatalogOnDisk = false;
}

void CZRFilesStorage::EnterSubStorage(LPCSTR name) {
  if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
  // Starting from the root makes name independent of the storage that was current; an empty name
  // just selects the root.
  ExitToRoot();
  if (name && *name && !m_file.OpenStorage(name, kStorageMode)) throw CZRException();
}

void CZRFilesStorage::ExitToRoot() {
  if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
  while (m_file.ExitStorage()) {
  }
}

// Lists one level, the elements directly inside the current storage, either its streams or its
// storages.
void CZRFilesStorage::ListElements(CStringArray& names, bool streams) {
  names.RemoveAll();
  IStorage* current = m_file.GetCurrentStorage();
  if (!current) throw CZRException(kErrNotOpened);
  IEnumSTATSTG* items = nullptr;
  HRESULT hr = current->EnumElements(0, nullptr, 0, &items);
  if (FAILED(hr) || !items) throw CZRHRFailedException(FAILED(hr) ? hr : E_FAIL);
  STATSTG st{};
  ULONG fetched = 0;
  while (items->Next(1, &st, &fetched) == S_OK && fetched == 1) {
    DWORD wanted = streams ? STGTY_STREAM : STGTY_STORAGE;
    if (st.type == wanted) {
      try {
        names.Add(Narrow(st.pwcsName));
      } catch (...) {
        // The enumerator allocates the name and the caller owns it, so it is freed on this path as
        // well as after a normal round.
        CoTaskMemFree(st.pwcsName);
        items->Release();
        throw;
      }
    }
    CoTaskMemFree(st.pwcsName);
    st.pwcsName = nullptr;
  }
  items->Release();
}

void CZRFilesStorage::WriteStreamFromFile(LPCSTR streamName, CFile& file) {
  CZRStreamFile stream;
  if (!m_file.CreateStream(streamName, stream, kCreateStreamMode)) throw CZRException();
  // The destination comes first. Both callers rewind the memory file beforehand, because the
  // archive leaves its position at the end.
  if (!CopyFileData(stream, file)) throw CZRException();
  stream.Close();
}

void CZRFilesStorage::ReadStreamToFile(LPCSTR streamName, CFile& file) {
  CZRStreamFile stream;
  if (!m_file.OpenStream(streamName, stream, kStorageMode)) throw CZRException();
  if (!CopyFileData(file, stream)) throw CZRException();
  stream.Close();
}

void CZRFilesStorage::WriteCatalog() {
  Reported(kErrWriteCatalog, [&] {
    CMemFile mem(kMemFileGrowth);
    EnterSubStorage(kCatalogStorage);
    CArchive ar(&mem, CArchive::store, kArchiveBuffer);
    // The catalog is serialized completely before its stream is replaced, so a failure here leaves
    // the stored one alone.
    RunArchive(ar, [&] { m_catalog->Serialize(ar); });
    mem.SeekToBegin();
    WriteStreamFromFile(kCatalogStream, mem);
    ExitToRoot();
  });
}

// A missing catalog storage or stream counts as an empty catalog and is no error; one that is
// present but unreadable throws kErrReadCatalog.
void CZRFilesStorage::ReadCatalog() {
  m_catalog->RemoveAll();
  m_bCatalogOnDisk = false;
  bool present = false;
  try {
    EnterSubStorage(kCatalogStorage);
    CStringArray streams;
    ListElements(streams, true);
    for (INT_PTR i = 0; i < streams.GetSize(); ++i)
      if (streams[i].CompareNoCase(kCatalogStream) == 0) present = true;
  } catch (...) {
    present = false;
  }
  if (!present) return;
  Reported(kErrReadCatalog, [&] {
    EnterSubStorage(kCatalogStorage);
    CMemFile mem(kMemFileGrowth);
    ReadStreamToFile(kCatalogStream, mem);
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load, kArchiveBuffer);
    RunArchive(ar, [&] { m_catalog->Serialize(ar); });
    ExitToRoot();
    // Loading drops entries that repeat a name or a stream: then the stored form is shorter.
    // (The order of the entries may differ, which changes nothing that is read.)
    CMemFile again(kMemFileGrowth);
    CArchive out(&again, CArchive::store, kArchiveBuffer);
    RunArchive(out, [&] { m_catalog->Serialize(out); });
    // If three entries were stored and one repeated a stream, two are written back and the length
    // is smaller. The flag then stays false and Close stores the reduced catalog.
    m_bCatalogOnDisk = again.GetLength() == mem.GetLength();
  });
}

void CZRFilesStorage::CommitChange() {
  // Cleared first, so that a throw from either step leaves the catalog marked as still to be
  // written.
  m_bCatalogOnDisk = false;
  WriteCatalog();
  if (!m_file.Commit()) throw CZRException(kErrWriteCatalog);
  m_bCatalogOnDisk = true;
}

// Called after CommitChange has succeeded, so observers that read back find the change.
void CZRFilesStorage::NotifyChanged() {
  CZRMessage message(ZRMSG_FILES_STORAGE_CHANGED);
  Notify(nullptr, &message);
}

void CZRFilesStorage::WriteFile(IZRSerializable& object, LPCSTR fileName) {
  CString added;  // the file name when this write made its catalog entry
  try {
    Reported(kErrWriteFile, [&] {
      CMemFile mem(kMemFileGrowth);
      EnterSubStorage(kFilesStorage);
      CString streamName;
      if (m_catalog->Contains(fileName)) {
        // A known name keeps its stream name, and the stream's content is replaced.
        streamName = m_catalog->GetStreamName(fileName);
      } else {
        streamName = m_catalog->AddFile(fileName);
        m_bCatalogOnDisk = false;
        // Set after AddFile has returned, so a failure to find a stream name leaves nothing to
        // undo.
        added = fileName;
      }
      CArchive ar(&mem, CArchive::store, kArchiveBuffer);
      // The object is written to memory first: if its Serialize throws, the stored stream has not
      // been touched.
      RunArchive(ar, [&] { object.Serialize(ar); });
      mem.SeekToBegin();
      WriteStreamFromFile(streamName, mem);
      ExitToRoot();
      CommitChange();
    });
  } catch (...) {
    // An entry without its stream is never kept.
    if (!added.IsEmpty()) {
      m_catalog->Remove(added);
      m_bCatalogOnDisk = false;
      if (m_file.IsOpen()) {
        try {
          // A failure here is swallowed in favour of the first exception; the flag stays false, so
          // a later commit writes the catalog.
          CommitChange();
        } catch (...) {
        }
      }
    }
    throw;
  }
  // Outside the try block, so an exception from an observer does not undo the committed write.
  NotifyChanged();
}

void CZRFilesStorage::ReadFile(IZRSerializable& object, LPCSTR fileName) {
  Reported(kErrReadFile, [&] {
    if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
    if (!m_catalog->Contains(fileName)) throw CZRException(kErrNotFound);
    CString streamName = m_catalog->GetStreamName(fileName);
    EnterSubStorage(kFilesStorage);
    CMemFile mem(kMemFileGrowth);
    ReadStreamToFile(streamName, mem);
    // The whole stream is in memory by now, so the storage is back at its root while the object
    // loads.
    ExitToRoot();
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load, kArchiveBuffer);
    RunArchive(ar, [&] { object.Serialize(ar); });
  });
}

void CZRFilesStorage::GetFileNames(CStringArray& names) {
  names.RemoveAll();
  if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
  // Answered from the catalog in memory; whether the streams exist is not checked, as Exists does.
  m_catalog->GetNames(names);
}

void CZRFilesStorage::DeleteFile(LPCSTR fileName) {
  if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
  if (!m_catalog->Contains(fileName)) throw CZRException(kErrNotFound);
  // Looked up before the entry is removed, since the catalog is what links the name to its stream.
  CString streamName = m_catalog->GetStreamName(fileName);
  EnterSubStorage(kFilesStorage);
  m_file.DestroyElement(streamName);  // a missing stream is no obstacle
  ExitToRoot();
  m_catalog->Remove(fileName);
  m_bCatalogOnDisk = false;
  // The removed stream and the shortened catalog reach the file together in this commit.
  CommitChange();
  NotifyChanged();
}

// True when the name has an entry and its stream is really in the file; an entry whose stream is
// gone answers false.
bool CZRFilesStorage::Exists(LPCSTR fileName) {
  if (!m_file.IsOpen()) throw CZRException(kErrNotOpened);
  if (!m_catalog->Contains(fileName)) return false;
  CString streamName = m_catalog->GetStreamName(fileName);
  EnterSubStorage(kFilesStorage);
  CStringArray streams;
  ListElements(streams, true);
  ExitToRoot();
  for (INT_PTR i = 0; i < streams.GetSize(); ++i)
    if (streams[i].CompareNoCase(streamName) == 0) return true;
  return false;
}
